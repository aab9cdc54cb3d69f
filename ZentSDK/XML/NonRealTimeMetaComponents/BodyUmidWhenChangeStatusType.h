// How the "when" part of a body UMID runs from an entry of its change table on.
#pragma once

#include "ZentSDK/XML/DataTypes/GenericEnumDataType.h"

#include <cstdint>

namespace ZENTCORE::GDXML::NS_NRTMETA {

namespace NS_BODYUMIDWHENCHANGE {

enum BodyUmidWhenChangeStatusTypeValue : std::uint32_t {
    BODYUMIDWHENCHANGE_NOT_SET = 0,
    BODYUMIDWHENCHANGE_NONE = 1,
    BODYUMIDWHENCHANGE_INCREMENT,
    BODYUMIDWHENCHANGE_STILL,
    BODYUMIDWHENCHANGE_END,
    BODYUMIDWHENCHANGE_INCREASE,
    BODYUMIDWHENCHANGE_DECREASE,
    BODYUMIDWHENCHANGE_IRREGULAR,
    BODYUMIDWHENCHANGE_OVER,
};

inline constexpr wchar_t const* Texts[] = {
    L"none", L"increment", L"still", L"end", L"increase", L"decrease", L"irregular", L"over",
};
inline constexpr EnumTable Table{.texts = Texts, .invalid = "BodyUmidWhenChange status, invalid string"};

} // namespace NS_BODYUMIDWHENCHANGE

class BodyUmidWhenChangeStatusType
    : public EnumeratedType<NS_BODYUMIDWHENCHANGE::BodyUmidWhenChangeStatusTypeValue, NS_BODYUMIDWHENCHANGE::Table> {
public:
    using EnumeratedType::EnumeratedType;
};

} // namespace ZENTCORE::GDXML::NS_NRTMETA
