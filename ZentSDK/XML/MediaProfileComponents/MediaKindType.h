// The medium a media profile describes.
#pragma once

#include "ZentSDK/XML/DataTypes/GenericEnumDataType.h"

#include <cstdint>

namespace ZENTCORE::GDXML::NS_MEDIAPRO {

namespace NS_MEDIAKINDTYPE {

enum MediaKindTypeValue : std::uint32_t {
    MEDIAKIND_NOT_SET = 0,
    MEDIAKIND_GLIMMERDISC = 1,
    MEDIAKIND_TESSELMEMORYCARD,
    MEDIAKIND_UNKNOWN,
};

// The texts stand in the order of the enumerators from 1 on: "GlimmerDisc" at index 0 belongs to
// the value 1, "Unknown" at index 2 to 3. MEDIAKIND_NOT_SET has no text, so a new kind goes at the
// same place in both lists.
inline constexpr wchar_t const* Texts[] = {
    L"GlimmerDisc",
    L"TesselMemoryCard",
    L"Unknown",
};
inline constexpr EnumTable Table{.texts = Texts, .invalidPrefix = L"mediaKindType=\""};

} // namespace NS_MEDIAKINDTYPE

class MediaKindType : public EnumeratedType<NS_MEDIAKINDTYPE::MediaKindTypeValue, NS_MEDIAKINDTYPE::Table> {
public:
    using EnumeratedType::EnumeratedType;
};

} // namespace ZENTCORE::GDXML::NS_MEDIAPRO
