// The pull-down that maps the capture rate to the recording rate.
#pragma once

#include "ZentSDK/XML/DataTypes/GenericEnumDataType.h"

#include <cstdint>

namespace ZENTCORE::GDXML::NS_NRTMETA {

namespace NS_PULLDOWNKIND {

// Zero is kept for the unset state, and the real kinds run without a gap from 1 to 6.
enum PullDownKindTypeValue : std::uint32_t {
    PULLDOWNKIND_NOT_SET = 0,
    PULLDOWNKIND_1_1 = 1,
    PULLDOWNKIND_2_2,
    PULLDOWNKIND_2_3,
    PULLDOWNKIND_2_3_3_2,
    PULLDOWNKIND_24_25,
    PULLDOWNKIND_OTHER,
};

// Same order as the enumerators but with no entry for NOT_SET, so an index is one below its value:
// "2-3-3-2" at index 3 belongs to value 4.
inline constexpr wchar_t const* Texts[] = {
    L"1-1", L"2-2", L"2-3", L"2-3-3-2", L"24-25", L"other",
};
inline constexpr EnumTable Table{.texts = Texts, .invalidPrefix = L"pullDownKind=\""};

} // namespace NS_PULLDOWNKIND

class PullDownKindType : public EnumeratedType<NS_PULLDOWNKIND::PullDownKindTypeValue, NS_PULLDOWNKIND::Table> {
public:
    using EnumeratedType::EnumeratedType;
};

} // namespace ZENTCORE::GDXML::NS_NRTMETA
