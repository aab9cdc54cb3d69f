// The audio track a channel goes to, "CH1" to "CH8".
#pragma once

#include "ZentSDK/XML/DataTypes/GenericEnumDataType.h"

#include <cstdint>

namespace ZENTCORE::GDXML {

namespace NS_TRACK {

enum TrackTypeValue : std::uint32_t {
    TRACK_NOT_SET = 0,
    TRACK_CH1 = 1,
    TRACK_CH2,
    TRACK_CH3,
    TRACK_CH4,
    TRACK_CH5,
    TRACK_CH6,
    TRACK_CH7,
    TRACK_CH8,
};

inline constexpr wchar_t const* Texts[] = {
    L"CH1", L"CH2", L"CH3", L"CH4", L"CH5", L"CH6", L"CH7", L"CH8",
};
inline constexpr EnumTable Table{.texts = Texts, .invalid = "invalid string"};

} // namespace NS_TRACK

class TrackType : public EnumeratedType<NS_TRACK::TrackTypeValue, NS_TRACK::Table> {
public:
    using EnumeratedType::EnumeratedType;

    // 1 to 8 make "CH1" to "CH8"; any other number throws "invalid parameter"
    // and leaves the value as it was.
    virtual void setTrackNumber(int number)
    {
        if (number < 1 || number > 8)
            throw XMLException(__FILE__, __LINE__, "invalid parameter");
        value_ = static_cast<NS_TRACK::TrackTypeValue>(number);
    }
    // 1 to 8; "value is not set" when not set.
    int getTrackNumber() const { return static_cast<int>(knownOrThrow()); }
};

} // namespace ZENTCORE::GDXML
