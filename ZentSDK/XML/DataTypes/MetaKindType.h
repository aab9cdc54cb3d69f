// The kind of a metadata file of the media profile.
#pragma once

#include "ZentSDK/XML/DataTypes/DataTypeTexts.h"
#include "ZentSDK/XML/DataTypes/GenericEnumDataType.h"

#include <cstdint>

namespace ZENTCORE::GDXML {

namespace NS_METAKIND {

enum MetaKindTypeValue : std::uint32_t {
    METAKIND_NOT_SET = 0,
    METAKIND_GD_META = 1,
    METAKIND_GD_PP,
};

inline constexpr wchar_t const* Texts[] = {
    NS_DATATYPES::DT_METAKIND_GD_META,
    NS_DATATYPES::DT_METAKIND_GD_PP,
};
inline constexpr EnumTable Table{.texts = Texts, .invalid = "invalid string"};

} // namespace NS_METAKIND

class MetaKindType : public EnumeratedType<NS_METAKIND::MetaKindTypeValue, NS_METAKIND::Table> {
public:
    using EnumeratedType::EnumeratedType;
};

} // namespace ZENTCORE::GDXML
