// A video rate with its scan: "i" interlaced (the rate names fields), "p" progressive.
#pragma once

#include "ZentSDK/XML/DataTypes/GenericEnumDataType.h"

#include <cstdint>
#include <utility>

namespace ZENTCORE::GDXML {

namespace NS_FPS {

enum FpsTypeValue : std::uint32_t {
    FPS_NOT_SET = 0,
    FPS_50I = 1,
    FPS_59_94I,
    FPS_23_98P,
    FPS_59_94P,
    FPS_25P,
    FPS_29_97P,
    FPS_50P,
    FPS_24P,
};

inline constexpr wchar_t const* Texts[] = {
    L"50i", L"59.94i", L"23.98p", L"59.94p", L"25p", L"29.97p", L"50p", L"24p",
};
inline constexpr EnumTable Table{.texts = Texts, .invalid = "invalid string"};

} // namespace NS_FPS

class FpsType : public EnumeratedType<NS_FPS::FpsTypeValue, NS_FPS::Table> {
public:
    using EnumeratedType::EnumeratedType;

    // Frames per second as numerator and denominator: an interlaced rate
    // gives its frame rate ("50i" is 25/1). "value is not set" when not set.
    virtual std::pair<std::uint32_t, std::uint32_t> getFrameRate() const
    {
        static constexpr std::pair<std::uint32_t, std::uint32_t> rates[] = {
            {25, 1}, {30000, 1001}, {24000, 1001}, {60000, 1001}, {25, 1}, {30000, 1001}, {50, 1}, {24, 1}};
        return rates[knownOrThrow() - 1];
    }
    // The four tests are false when no value is set.
    virtual bool isProgressive() const { return known() >= NS_FPS::FPS_23_98P; }
    virtual bool isInterlaced() const { return known() != 0 && !isProgressive(); }
    // The 1000/1001 rates that count timecode in drop frame ("23.98p" does not).
    virtual bool isDropFrameRate() const
    {
        return value_ == NS_FPS::FPS_59_94I || value_ == NS_FPS::FPS_59_94P || value_ == NS_FPS::FPS_29_97P;
    }
    virtual bool isNonDropFrameRate() const { return known() != 0 && !isDropFrameRate(); }
};

} // namespace ZENTCORE::GDXML
