// The picture aspect ratio of a clip.
#pragma once

#include "ZentSDK/XML/DataTypes/GenericEnumDataType.h"

#include <cstdint>
#include <utility>

namespace ZENTCORE::GDXML {

namespace NS_ASPECTRATIO {

enum AspectRatioTypeValue : std::uint32_t {
    ASPECTRATIO_NOT_SET = 0,
    ASPECTRATIO_4_3 = 1,
    ASPECTRATIO_16_9,
    ASPECTRATIO_MIXED,
};

inline constexpr wchar_t const* Texts[] = {
    L"4:3",
    L"16:9",
    L"mixed",
};
inline constexpr EnumTable Table{.texts = Texts, .invalid = "invalid string"};

} // namespace NS_ASPECTRATIO

class AspectRatioType : public EnumeratedType<NS_ASPECTRATIO::AspectRatioTypeValue, NS_ASPECTRATIO::Table> {
public:
    using EnumeratedType::EnumeratedType;

    // (4, 3), (16, 9), or (0, 0) for "mixed"; "value is not set" when not set.
    std::pair<std::int32_t, std::int32_t> getRatio() const
    {
        static constexpr std::pair<std::int32_t, std::int32_t> ratios[] = {{4, 3}, {16, 9}, {0, 0}};
        return ratios[knownOrThrow() - 1];
    }
    // "4:3" or "16:9" when the ratio equals it, compared crosswise in 64 bits
    // (so 0/0 is "4:3"), else "mixed".
    void setRatio(std::pair<std::int32_t, std::int32_t> const& ratio)
    {
        std::int64_t const numerator = ratio.first;
        std::int64_t const denominator = ratio.second;
        if (numerator * 3 == denominator * 4)
            value_ = NS_ASPECTRATIO::ASPECTRATIO_4_3;
        else if (numerator * 9 == denominator * 16)
            value_ = NS_ASPECTRATIO::ASPECTRATIO_16_9;
        else
            value_ = NS_ASPECTRATIO::ASPECTRATIO_MIXED;
    }
};

} // namespace ZENTCORE::GDXML
