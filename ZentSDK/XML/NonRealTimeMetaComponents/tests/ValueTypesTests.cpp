// The non-real-time metadata's own value types: numerical frame rates with
// and without a scan letter, and the A-frame phase.
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/AFramePhaseType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/NumericalFpsType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/NumericalFpsWithScanType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace ZENTCORE::GDXML;
using namespace ZENTCORE::GDXML::NS_NRTMETA;

namespace {

// Each wide character is cut down to one char, which is right only for ASCII texts; the result
// serves only as a trace label.
std::string narrow(std::wstring const& text)
{
    return {text.begin(), text.end()};
}

} // namespace

TEST(NonRealTimeMetaValueTypes, NumericalFrameRates)
{
    // Each case starts from 12.34; "held" is what the object holds afterwards
    // (empty when it stays 12.34), "written" its text.
    struct Case {
        std::wstring text;
        std::string message;
        std::wstring written;
    };
    // These cases pin a split at the last point: "29.97.1" is refused for an integer part of
    // "29.97", too long, and leaves 12.34, where a split at the first point would already have
    // stored 29. A fraction has exactly two digits or is left out together with its point, and a
    // leading zero is not written back.
    Case const cases[] = {
        {L"29.97", "", L"29.97"},
        {L"25", "", L"25"},
        {L"30", "", L"30"},
        {L"029.97", "", L"29.97"},
        {L"29.50", "", L"29.50"},
        {L"1.05", "", L"1.05"},
        {L"0", "", L"0"},
        {L"999.99", "", L"999.99"},
        {L"", "numerical fps, empty string", L"12.34"},
        {L".97", "numerical fps, invalid decimal point", L"12.34"},
        {L"1000", "numerical fps, too many integer digits", L"12.34"},
        {L"29.97.1", "numerical fps, too many integer digits", L"12.34"},
        {L"2a", "non decimal digit character", L"12.34"},
        {L"+25", "non decimal digit character", L"12.34"},
        {L" 25", "non decimal digit character", L"12.34"},
        // A bad fraction leaves the integer part, set.
        {L"29.", "numercial fps, invalid fraction digits", L"29"},
        {L"29.9", "numercial fps, invalid fraction digits", L"29"},
        {L"59.9", "numercial fps, invalid fraction digits", L"59"},
        {L"29.970", "numercial fps, invalid fraction digits", L"29"},
        {L"29.9x", "non decimal digit character", L"29"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        NumericalFpsType fps;
        // The known start value tells the two kinds of failure apart: a text refused at once
        // leaves 12.34, while one refused at its fraction leaves the new integer part, as "29.9"
        // leaves 29.
        fps.setValue(12.34);
        EXPECT_EQ(xmlFailure([&] { fps.fromString(c.text); }), c.message);
        EXPECT_EQ(fps.toString(), c.written);
    }

    NumericalFpsType fps;
    // Not set differs from a rate of 0: "0" is a valid text above, but an object without a value
    // throws when read or written.
    EXPECT_TRUE(fps.isEmpty());
    EXPECT_EQ(xmlFailure([&] { fps.toString(); }), "value is not set");
    EXPECT_EQ(xmlFailure([&] { fps.getValue(); }), "value is not set");
    fps.fromString(L"29.97");
    EXPECT_DOUBLE_EQ(fps.getValue(), 29.97);

    // Rates are rounded to hundredths; the written text shows what is held.
    struct Rate {
        double fps;
        std::string message;
        std::wstring written;
    };
    // Rounding comes before the range checks. -0.004 is -0.4 hundredths, becomes 0 and passes,
    // while -0.01 is a whole hundredth below zero and fails; 999.995 rounds up to 1000.00, past
    // the largest rate of 999.99. NaN compares false with both bounds and still has to be refused,
    // here as over the limit.
    Rate const rates[] = {
        {29.97, "", L"29.97"},
        {30000.0 / 1001.0, "", L"29.97"},
        {25.0, "", L"25"},
        {1.049, "", L"1.05"},
        {-0.004, "", L"0"},
        {999.99, "", L"999.99"},
        {-0.01, "negative value", L"12.34"},
        {999.995, "value exceeds the limit", L"12.34"},
        {1000.0, "value exceeds the limit", L"12.34"},
        {std::numeric_limits<double>::infinity(), "value exceeds the limit", L"12.34"},
        {-std::numeric_limits<double>::infinity(), "negative value", L"12.34"},
        {std::nan(""), "value exceeds the limit", L"12.34"},
    };
    for (Rate const& r : rates) {
        SCOPED_TRACE(r.fps);
        // One object serves all the rates, so it is put back to 12.34 each time; a refused rate
        // must leave that value whole.
        fps.fromString(L"12.34");
        EXPECT_EQ(xmlFailure([&] { fps.setValue(r.fps); }), r.message);
        EXPECT_EQ(fps.toString(), r.written);
    }
    fps.clear();
    EXPECT_TRUE(fps.isEmpty());
}

TEST(NonRealTimeMetaValueTypes, FrameRatesWithScan)
{
    struct Case {
        std::wstring text;
        std::string message;
        std::wstring written; // empty: not set
    };
    // The scan letter is judged before the rate, and only in lower case, so "25" and "25P" fail on
    // the letter although 25 is a good rate. What stands before the letter follows the rules of
    // the plain rate and fails with its messages, except that it may be missing: "p" alone is a
    // scan without a rate.
    Case const cases[] = {
        {L"59.94i", "", L"59.94i"},
        {L"29.97p", "", L"29.97p"},
        {L"25p", "", L"25p"},
        {L"p", "", L"p"},
        {L"i", "", L"i"},
        {L"050.00i", "", L"50i"},
        {L"", "numerical fps with scan, empty string", L""},
        {L"25", "numerical fps with scan, invalid scan type", L""},
        {L"25P", "numerical fps with scan, invalid scan type", L""},
        {L"1000p", "numerical fps, too many integer digits", L""},
        {L".5i", "numerical fps, invalid decimal point", L""},
        {L"xi", "non decimal digit character", L""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        // A new object for each case, because after a failed first text it must still count as not
        // set and refuse to be written.
        NumericalFpsWithScanType rate;
        EXPECT_EQ(xmlFailure([&] { rate.fromString(c.text); }), c.message);
        EXPECT_EQ(rate.isEmpty(), c.written.empty());
        if (!c.written.empty())
            EXPECT_EQ(rate.toString(), c.written);
        else
            EXPECT_EQ(xmlFailure([&] { rate.toString(); }), "value is not set");
    }

    // A set value keeps its flag when a later text fails, with the scan and
    // the rate's integer part already taken from that text.
    NumericalFpsWithScanType rate;
    rate.fromString(L"59.94i");
    EXPECT_EQ(xmlFailure([&] { rate.fromString(L"25.5p"); }), "numercial fps, invalid fraction digits");
    EXPECT_EQ(rate.toString(), L"25p");
    // A lone letter also drops the 25 held from the failed text; if it did not, this would write
    // "25p" again.
    rate.fromString(L"p");
    EXPECT_EQ(rate.toString(), L"p");
    rate.clear();
    EXPECT_TRUE(rate.isEmpty());
    // After clear, a lone letter must not bring back a rate from an earlier text.
    rate.fromString(L"i");
    EXPECT_EQ(rate.toString(), L"i");
}

TEST(NonRealTimeMetaValueTypes, AFramePhases)
{
    // Each case starts from "09-1".
    struct Case {
        std::wstring text;
        std::string message;
        std::wstring written;
    };
    // These cases pin a split at the last hyphen: "05-5-1" fails on a frame part of "05-5" and
    // leaves "09-1", where a split at the first would have stored 05. The frame takes exactly two
    // digits and the suffix one, 0 or 1. A text without a suffix drops the old one, so "05" over
    // "09-1" writes "05".
    Case const cases[] = {
        {L"05", "", L"05"},
        {L"05-1", "", L"05-1"},
        {L"00-0", "", L"00-0"},
        {L"99", "", L"99"},
        {L"", "AFramePhase empty string", L"09-1"},
        {L"-1", "AFramePhase no frame digit", L"09-1"},
        {L"-", "AFramePhase no frame digit", L"09-1"},
        {L"05-", "AFramePhase no suffix digit", L"09-1"},
        {L"5-1", "invalid number of digits", L"09-1"},
        {L"005", "invalid number of digits", L"09-1"},
        {L"0a", "non decimal digit character", L"09-1"},
        {L"05-5-1", "invalid number of digits", L"09-1"},
        // A bad suffix leaves the frame just read and the old suffix.
        {L"05-2", "value exceeds the limit", L"05-1"},
        {L"05-10", "invalid number of digits", L"05-1"},
        {L"05-x", "non decimal digit character", L"05-1"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        AFramePhaseType phase;
        // Starting with both parts set shows which of them a failing text has replaced.
        phase.fromString(L"09-1");
        EXPECT_EQ(xmlFailure([&] { phase.fromString(c.text); }), c.message);
        EXPECT_EQ(phase.toString(), c.written);
    }

    AFramePhaseType phase;
    EXPECT_TRUE(phase.isEmpty());
    EXPECT_EQ(xmlFailure([&] { phase.toString(); }), "value is not set");
    phase.fromString(L"07-1");
    phase.clear();
    EXPECT_TRUE(phase.isEmpty());
    // The cleared object held the suffix 1, which must not reappear behind the new frame.
    phase.fromString(L"12");
    EXPECT_EQ(phase.toString(), L"12");
}
