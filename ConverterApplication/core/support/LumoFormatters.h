// The short texts of a clip's video bit rate and edit rate shown in the clip
// views, the metadata panes and the thumbnail overlays. Numbers are written
// the same whatever the user's locale ("18.00 Mbps", never "18,00").
#pragma once

#include "Foundation/Value.h"

#include <cstdint>
#include <string>

// The text of a missing value.
inline constexpr char LumoNoValueText[] = "---";

class LumoBitRateFormatter {
public:
    // The fixed rates of the media's formats by their figures ("50",
    // "8.75"), others in Mbps or kbps to two places, or bit/s; then the
    // mode: "50 Mbps (CBR)", abbreviated "50 CBR".
    static std::string stringForBitRate(std::uint32_t bitRate, bool vbr, bool abbreviated);
    // A number as a constant rate, not abbreviated; a dictionary's
    // "display" text; "---" for anything else.
    static std::string stringForObjectValue(Foundation::Value const& value);
};

class LumoEditRateFormatter {
public:
    // The field rate of interlaced material, the frame rate of progressive,
    // "25i"... "59.94i", "23.98p"; empty for any other rate.
    static std::string stringForEditRateNumerator(std::int64_t numerator, bool progressive);
    // A dictionary's "display" text; "---" for anything else.
    static std::string stringForObjectValue(Foundation::Value const& value);
};
