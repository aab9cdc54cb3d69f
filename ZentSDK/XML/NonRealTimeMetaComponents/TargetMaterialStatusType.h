// The mark of the material a clip's metadata points at.
#pragma once

#include "ZentSDK/XML/DataTypes/GenericEnumDataType.h"

#include <cstdint>

namespace ZENTCORE::GDXML::NS_NRTMETA {

namespace NS_TARGETMATERIAL {

enum TargetMaterialStatusTypeValue : std::uint32_t {
    TARGETMATERIAL_NOT_SET = 0,
    TARGETMATERIAL_OK = 1,
    TARGETMATERIAL_NG,
    TARGETMATERIAL_KEEP,
};

// Holds no text for NOT_SET, so "OK" at index 0 pairs with value 1 and "KEEP" at index 2 with
// value 3; a new status must be added at the same place in both lists.
inline constexpr wchar_t const* Texts[] = {
    L"OK",
    L"NG",
    L"KEEP",
};
// This table also supplies its own message for a status that is not set.
inline constexpr EnumTable Table{
    .texts = Texts, .invalidPrefix = L"TargetMaterial status=\"", .notSet = "TargetMaterial status value is not set"};

} // namespace NS_TARGETMATERIAL

class TargetMaterialStatusType
    : public EnumeratedType<NS_TARGETMATERIAL::TargetMaterialStatusTypeValue, NS_TARGETMATERIAL::Table> {
public:
    using EnumeratedType::EnumeratedType;
};

} // namespace ZENTCORE::GDXML::NS_NRTMETA
