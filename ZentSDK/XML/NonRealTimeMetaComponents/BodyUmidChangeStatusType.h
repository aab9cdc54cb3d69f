// How a body UMID holds from an entry of its change table on.
#pragma once

#include "ZentSDK/XML/DataTypes/GenericEnumDataType.h"

#include <cstdint>

namespace ZENTCORE::GDXML::NS_NRTMETA {

namespace NS_BODYUMIDCHANGE {

enum BodyUmidChangeStatusTypeValue : std::uint32_t {
    BODYUMIDCHANGE_NOT_SET = 0,
    BODYUMIDCHANGE_NONE = 1,
    BODYUMIDCHANGE_START,
    BODYUMIDCHANGE_OVER,
};

inline constexpr wchar_t const* Texts[] = {
    L"none",
    L"start",
    L"over",
};
inline constexpr EnumTable Table{.texts = Texts, .invalidPrefix = L"BodyUmidBasicChange status=\""};

} // namespace NS_BODYUMIDCHANGE

class BodyUmidChangeStatusType
    : public EnumeratedType<NS_BODYUMIDCHANGE::BodyUmidChangeStatusTypeValue, NS_BODYUMIDCHANGE::Table> {
public:
    using EnumeratedType::EnumeratedType;
};

} // namespace ZENTCORE::GDXML::NS_NRTMETA
