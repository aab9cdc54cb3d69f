// The bit rate and edit rate texts, and that their figures are the same
// whatever the locale.
#include "ConverterApplication/core/support/LumoFormatters.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

using Foundation::Value;

// The unit follows from the rate before any rounding: below 1000 it is bit/s, below 1000000 kbps,
// and Mbps from there on. That is why 999999 gives 1000.00 kbps and not 1.00 Mbps.
TEST(LumoFormatters, BitRateTexts)
{
    struct Case {
        std::uint32_t rate;
        bool vbr;
        bool abbreviated;
        char const* text;
    };
    // Megabit figures come in two shapes. Rates such as 12500000, 17500000 and 50000000 print
    // short, as 12.5, 17.5 and 50, while 18000000 and 1000000 keep two places, as 18.00 and 1.00.
    // Abbreviating drops the brackets throughout but the unit only for megabits, so 128000 still
    // says kbps.
    Case const cases[] = {
        {50000000, false, false, "50 Mbps (CBR)"},
        {50000000, false, true, "50 CBR"},
        {18000000, true, false, "18.00 Mbps (VBR)"},
        {18000000, true, true, "18.00 VBR"},
        {128000, true, true, "128.00 kbps VBR"},
        {128000, false, false, "128.00 kbps (CBR)"},
        {999, false, false, "999 bit/s (CBR)"},
        {999, true, true, "999 bit/s VBR"},
        {0, false, true, "0 bit/s CBR"},
        {1000, false, true, "1.00 kbps CBR"},
        {999999, false, true, "1000.00 kbps CBR"},
        {1000000, false, false, "1.00 Mbps (CBR)"},
        {8750000, false, false, "8.75 Mbps (CBR)"},
        {12500000, false, false, "12.5 Mbps (CBR)"},
        {17500000, true, false, "17.5 Mbps (VBR)"},
        {25000000, false, true, "25 CBR"},
        {30000000, false, false, "30 Mbps (CBR)"},
        {35000000, true, false, "35 Mbps (VBR)"},
        {40000000, false, true, "40 CBR"},
        {4294967295u, false, true, "4294.97 CBR"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LumoBitRateFormatter::stringForBitRate(c.rate, c.vbr, c.abbreviated), c.text);
    }
    // A bare number has no mode with it and gets the long text marked CBR.
    EXPECT_EQ(LumoBitRateFormatter::stringForObjectValue(Value(25000000)), "25 Mbps (CBR)");
    // Read as an unsigned 32-bit number.
    EXPECT_EQ(LumoBitRateFormatter::stringForObjectValue(Value(-1)), "4294.97 Mbps (CBR)");
    // A dictionary's display text is handed back as it stands; without a string under that key the
    // answer is the dashes below.
    EXPECT_EQ(LumoBitRateFormatter::stringForObjectValue(Value(Foundation::Dictionary{{"display", Value("x")}})), "x");
    for (Value const& other : {Value(), Value("50000000"), Value(Foundation::Dictionary{}),
                               Value(Foundation::Dictionary{{"display", Value(3)}})})
        EXPECT_EQ(LumoBitRateFormatter::stringForObjectValue(other), "---");
}

TEST(LumoFormatters, EditRateTexts)
{
    struct Case {
        std::int64_t numerator;
        bool progressive;
        char const* text;
    };
    Case const cases[] = {
        {25, false, "50i"},    {30000, false, "59.94i"}, {30000, true, "29.97p"}, {24000, false, ""},
        {24000, true, "23.98p"}, {25, true, "25p"},      {50, true, "50p"},       {60000, true, "59.94p"},
        {12000, false, "23.98i"}, {0, true, ""},         {-25, false, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.numerator);
        EXPECT_EQ(LumoEditRateFormatter::stringForEditRateNumerator(c.numerator, c.progressive), c.text);
    }
    EXPECT_EQ(LumoEditRateFormatter::stringForObjectValue(Value(Foundation::Dictionary{{"display", Value("25p")}})),
              "25p");
    // Unlike the bit rate formatter, this one does not take a bare number as an object value.
    EXPECT_EQ(LumoEditRateFormatter::stringForObjectValue(Value(25)), "---");
}

// The two-place figures equal printf's of the same values in the C locale,
// also while the program's locale writes a decimal comma.
TEST(LumoFormatters, FiguresAreThoseOfPrintfInTheCLocaleWhateverTheLocale)
{
    // Several rates fall on or next to a rounding tie, where a hand-made rounding would differ
    // from printf: 2125 is exactly 2.125, while 1005 gives 1.005, which a double holds slightly
    // too low.
    std::uint32_t const rates[] = {1000, 1005, 1015, 2125, 128000, 999999, 1000000, 1234567, 18000000, 18005000,
                                   4294967295u};
    // Copied into a string, because the next setlocale call may overwrite the text the pointer
    // leads to.
    std::string const before = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    std::vector<std::string> printed;
    for (std::uint32_t const rate : rates) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", rate >= 1000000 ? rate / 1000000.0 : rate / 1000.0);
        printed.push_back(text);
    }
    // A failed call returns null and leaves the C locale set, so the loop below still compares
    // something.
    bool const german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    for (std::size_t i = 0; i < std::size(rates); ++i) {
        SCOPED_TRACE(rates[i]);
        std::string const text = LumoBitRateFormatter::stringForBitRate(rates[i], true, true);
        // The figure ends at the first space, whether a unit or the mode follows it.
        EXPECT_EQ(text.substr(0, text.find(' ')), printed[i]);
    }
    // The locale belongs to the whole process, so later tests would inherit the German one.
    std::setlocale(LC_ALL, before.c_str());
    if (!german)
        GTEST_LOG_(INFO) << "no de_DE.UTF-8 locale on this machine: the C locale alone was compared";
}
