// How the timecode runs from an entry of the LTC change table on.
#pragma once

#include "ZentSDK/XML/DataTypes/GenericEnumDataType.h"

#include <cstdint>

namespace ZENTCORE::GDXML::NS_NRTMETA {

namespace NS_LTCCHANGE {

enum LtcChangeStatusTypeValue : std::uint32_t {
    LTCCHANGE_NOT_SET = 0,
    LTCCHANGE_INCREMENT = 1,
    LTCCHANGE_STILL,
    LTCCHANGE_END,
    LTCCHANGE_INCREASE,
    LTCCHANGE_DECREASE,
    LTCCHANGE_OVER,
};

inline constexpr wchar_t const* Texts[] = {
    L"increment", L"still", L"end", L"increase", L"decrease", L"over",
};
inline constexpr EnumTable Table{.texts = Texts, .invalidPrefix = L"LtcChange status=\""};

} // namespace NS_LTCCHANGE

class LtcChangeStatusType : public EnumeratedType<NS_LTCCHANGE::LtcChangeStatusTypeValue, NS_LTCCHANGE::Table> {
public:
    using EnumeratedType::EnumeratedType;
};

} // namespace ZENTCORE::GDXML::NS_NRTMETA
