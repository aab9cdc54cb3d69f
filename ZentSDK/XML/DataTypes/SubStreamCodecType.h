// The coding of a clip's sub-stream (proxy) file.
#pragma once

#include "ZentSDK/XML/DataTypes/DataTypeTexts.h"
#include "ZentSDK/XML/DataTypes/GenericEnumDataType.h"

#include <cstdint>

namespace ZENTCORE::GDXML {

namespace NS_SUBSTREAMCODEC {

enum SubStreamCodecTypeValue : std::uint32_t {
    SUBSTREAMCODEC_NOT_SET = 0,
    SUBSTREAMCODEC_GD_SUBSTREAM = 1,
};

// The text at index i belongs to value i + 1, because 0 means not set and has no text; the one
// entry here goes with value 1. A new enumerator needs its text at the matching index.
inline constexpr wchar_t const* Texts[] = {
    NS_DATATYPES::DT_SUBSTREAMCODEC_GD_SUBSTREAM,
};
inline constexpr EnumTable Table{.texts = Texts, .invalid = "invalid string"};

} // namespace NS_SUBSTREAMCODEC

class SubStreamCodecType : public EnumeratedType<NS_SUBSTREAMCODEC::SubStreamCodecTypeValue, NS_SUBSTREAMCODEC::Table> {
public:
    using EnumeratedType::EnumeratedType;
};

} // namespace ZENTCORE::GDXML
