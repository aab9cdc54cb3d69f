/*
 * Turns bit rates and edit rates into short display texts. Both formatters first try a table of
 * known figures; an unlisted bit rate is then worked out to two places, while an unlisted edit
 * rate gives an empty text. For loosely typed values they share one helper, which takes a
 * dictionary's ready-made text or falls back to the missing-value text.
 */
#include "ConverterApplication/core/support/LumoFormatters.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <utility>

namespace {

// "%.2f" without the locale's decimal separator.
std::string twoPlaces(double value)
{
    char text[64];
    auto const [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    // The largest 32-bit rate comes out as "4294.97", far within the buffer; a number too long for
    // it would give an empty text.
    return error == std::errc() ? std::string(text, end) : std::string();
}

std::string displayText(Foundation::Value const& value)
{
    if (value.is<Foundation::Dictionary>()) {
        Foundation::Value const& display = Foundation::valueForKey(value.as<Foundation::Dictionary>(), "display");
        if (display.is<std::string>())
            return display.as<std::string>();
    }
    return LumoNoValueText;
}

} // namespace

std::string LumoBitRateFormatter::stringForBitRate(std::uint32_t bitRate, bool vbr, bool abbreviated)
{
    // Only exact matches use these figures: 25000000 gives "25 Mbps", while 18000000 is not listed
    // and gives "18.00 Mbps". The unit is chosen before rounding, so 999999 gives "1000.00 kbps".
    static constexpr std::pair<std::uint32_t, char const*> FixedRates[] = {
        {8750000, "8.75"}, {12500000, "12.5"}, {17500000, "17.5"}, {25000000, "25"},
        {30000000, "30"},  {35000000, "35"},   {40000000, "40"},   {50000000, "50"},
    };
    // Abbreviating drops only this unit; 640000 still reads "640.00 kbps CBR".
    std::string const megabits = abbreviated ? "" : " Mbps";
    std::string rate;
    if (auto const fixed = std::find_if(std::begin(FixedRates), std::end(FixedRates),
                                        [&](auto const& entry) { return entry.first == bitRate; });
        fixed != std::end(FixedRates))
        rate = fixed->second + megabits;
    else if (bitRate >= 1000000)
        rate = twoPlaces(bitRate / 1000000.0) + megabits;
    else if (bitRate >= 1000)
        rate = twoPlaces(bitRate / 1000.0) + " kbps";
    else
        rate = std::to_string(bitRate) + " bit/s";
    char const* const mode = vbr ? "VBR" : "CBR";
    return abbreviated ? rate + " " + mode : rate + " (" + mode + ")";
}

std::string LumoBitRateFormatter::stringForObjectValue(Foundation::Value const& value)
{
    if (value.is<std::int64_t>() || value.is<double>() || value.is<bool>())
        return stringForBitRate(static_cast<std::uint32_t>(value.integerValue()), false, false);
    return displayText(value);
}

std::string LumoEditRateFormatter::stringForEditRateNumerator(std::int64_t numerator, bool progressive)
{
    static constexpr std::pair<std::int64_t, char const*> Rates[] = {
        {24000, "23.98"}, {25, "25"}, {50, "50"}, {30000, "29.97"}, {60000, "59.94"},
    };
    // Interlaced material is named by its field rate.
    std::int64_t const rate = progressive ? numerator : numerator * 2;
    // An interlaced 25 is doubled to 50 and reads "50i"; a progressive 25 reads "25p". An
    // interlaced 50 becomes 100, matches nothing and gives an empty text.
    for (auto const& [known, text] : Rates)
        if (rate == known)
            return std::string(text) + (progressive ? "p" : "i");
    return {};
}

std::string LumoEditRateFormatter::stringForObjectValue(Foundation::Value const& value)
{
    return displayText(value);
}
