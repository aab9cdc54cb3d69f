/*
 * Tests the clip list timecodes and the reader that turns a disc's SMIL edit list into references.
 * The timecode tests cover parsing, the exact failure texts, frame counts and stepping, with
 * drop-frame cases among them. The reader tests parse one shared list from memory and from a file,
 * then check its UMID, its ranges, its persisted form and how missing or broken files are told
 * apart.
 */
#include "ConverterApplication/clips/LumoOmbraClipList.h"

#include "Foundation/Exception.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace {

using Timecode = LumoOmbraClipListTimecode;

std::string const ReferenceFailure = "<not localized - Invalid Clip List reference>";

// Gives the name and reason of the exception raised. A call that raises nothing gives two empty
// strings, so a missing failure shows up as a mismatch; an exception of another type passes
// through.
std::pair<std::string, std::string> listFailureOf(std::function<void()> const& call)
{
    try {
        call();
    } catch (Foundation::Exception const& e) {
        return {e.name(), e.reason()};
    }
    return {};
}

// A clip list as a disc's edit folder holds it.
std::string const ClipList = R"(<?xml version="1.0" encoding="UTF-8"?>
<smil xmlns="urn:schemas-glimmerDisc:edl:ver.1.20" umid="0D2313000000E5C5C98AAAB15687F877F4551E438DAD">
 <body><par>
  <ref src="urn:smpte:umid:060A2B340101010501010D43130000001A2B3C4D5E6F708192A3B4C5D6E7F801"
       begin="smpte-25=00:00:00:00" end="smpte-25=00:00:10:00"
       clipBegin="smpte-25=00:00:00:00" clipEnd="smpte-25=00:00:10:00"/>
  <!-- a forward reference: where the clip ends is not known yet -->
  <ref src="C0002.SMI" begin="smpte-25=00:00:10:00" clipBegin="smpte-25=00:00:05:00"/>
  <video src="urn:smpte:umid:00" clipBegin="smpte-25=00:00:00:00"/>
 </par></body>
</smil>)";

} // namespace

TEST(ClipListTimecode, RatesTimesAndTheirFailures)
{
    struct Case {
        char const* text;
        int numerator, denominator;
        bool dropFrame;
        int hours, minutes, seconds, frame;
    };
    // The rate in the text is nominal: 24, 30 and 60 stand for the 1001-based rates, while 25 and
    // 50 are exact. The drop-frame flag comes only from the "-drop" suffix.
    Case const cases[] = {
        {"smpte-24=01:02:03:04", 24000, 1001, false, 1, 2, 3, 4},
        {"smpte-25=00:00:10:00", 25, 1, false, 0, 0, 10, 0},
        {"smpte-30=10:00:00:29", 30000, 1001, false, 10, 0, 0, 29},
        {"smpte-30-drop=00:01:00:02", 30000, 1001, true, 0, 1, 0, 2},
        {"smpte-50=00:00:00:49", 50, 1, false, 0, 0, 0, 49},
        {"smpte-60=23:59:59:59", 60000, 1001, false, 23, 59, 59, 59},
        {"smpte-60-drop=00:10:00:00", 60000, 1001, true, 0, 10, 0, 0},
    };
    for (Case const& c : cases) {
        Timecode const timecode(c.text);
        EXPECT_EQ(timecode, Timecode(c.hours, c.minutes, c.seconds, c.frame, c.numerator, c.denominator, c.dropFrame))
            << c.text;
    }
    EXPECT_EQ(Timecode("smpte-30-drop=00:01:00:02").description(), "00:01:00:02@30000/1001 (drop frame)");
    // The denominator is padded to two digits, hence "25/01".
    EXPECT_EQ(Timecode("smpte-25=00:00:10:00").description(), "00:00:10:00@25/01");

    struct Failure {
        char const* text;
        char const* reason;
    };
    // The text must split at one "=" into rate and time, and the time must have four numeric
    // fields. Each reason quotes the piece that was refused: the whole text, the rate, or the
    // time. The last case has digits only, but a number too large for 32 bits.
    Failure const failures[] = {
        {"smpte-29.97=00:00:00:00", "<not localized - Did not recognise the edit rate string 'smpte-29.97'>"},
        {"00:00:00:00", "<not localized - Could not split the timecode '00:00:00:00'>"},
        {"smpte-25=00:00=00:00", "<not localized - Could not split the timecode 'smpte-25=00:00=00:00'>"},
        {"smpte-25=00:00:00", "<not localized - Did not recognise the timecode string '00:00:00'>"},
        {"smpte-25=00:00:00:00:00", "<not localized - Did not recognise the timecode string '00:00:00:00:00'>"},
        {"smpte-25=00:0a:00:00", "<not localized - Did not recognise the timecode string '00:0a:00:00'>"},
        {"smpte-25=99999999999:00:00:00",
         "<not localized - Did not recognise the timecode string '99999999999:00:00:00'>"},
    };
    for (Failure const& f : failures)
        EXPECT_EQ(listFailureOf([&] { Timecode{f.text}; }), std::make_pair(ReferenceFailure, std::string(f.reason)))
            << f.text;
}

TEST(ClipListTimecode, CountsAndArithmeticAtEveryMode)
{
    // Published drop-frame counts at 29.97.
    struct Count {
        char const* text;
        std::uint64_t frames;
    };
    // Drop-frame skips two frame numbers each minute except every tenth. So 00:01:00:02 is 1802 -
    // 2 = 1800, ten minutes are 18000 - 9 * 2 = 17982, and an hour is six times that, 107892. The
    // last frame of the day is 24 * 107892 - 1 = 2589407.
    Count const counts[] = {
        {"smpte-30-drop=00:01:00:02", 1800},   {"smpte-30-drop=00:10:00:00", 17982},
        {"smpte-30-drop=01:00:00:00", 107892}, {"smpte-30-drop=23:59:59:29", 2589407},
        {"smpte-25=00:00:10:00", 250},         {"smpte-30=00:01:00:00", 1800},
        {"smpte-25=25:00:00:00", 0}, // out of range: cannot be counted
    };
    for (Count const& c : counts)
        EXPECT_EQ(Timecode(c.text).absoluteFrame(), c.frames) << c.text;

    // Stepping wraps at midnight in both directions.
    EXPECT_EQ(Timecode("smpte-25=23:59:59:24").timecodeByAddingFrames(1), Timecode("smpte-25=00:00:00:00"));
    EXPECT_EQ(Timecode("smpte-25=00:00:00:00").timecodeByAddingFrames(-1), Timecode("smpte-25=23:59:59:24"));
    // Numbers 00 and 01 do not exist at the start of minute one, so the frame after 00:00:59:29 is
    // numbered 02.
    EXPECT_EQ(Timecode("smpte-30-drop=00:00:59:29").timecodeByAddingFrames(1), Timecode("smpte-30-drop=00:01:00:02"));
    // Seventy seconds pass the parser, which checks the form only; the range matters once frames
    // are counted, and the answer is then nothing.
    EXPECT_EQ(Timecode("smpte-25=00:00:70:00").timecodeByAddingFrames(1), std::nullopt);
    // Unlike adding -1, removing the last timecode does not wrap from zero to the end of the day.
    Timecode start("smpte-25=00:00:00:00");
    start.removeLastTimecode();
    EXPECT_EQ(start, Timecode("smpte-25=00:00:00:00")); // frame 0 stays
    Timecode drop("smpte-30-drop=00:01:00:02");
    drop.removeLastTimecode();
    // Count 1800 steps back to 1799, which is 59 * 30 + 29.
    EXPECT_EQ(drop, Timecode("smpte-30-drop=00:00:59:29"));
    Timecode broken("smpte-25=00:00:99:00");
    broken.removeLastTimecode();
    EXPECT_EQ(broken, Timecode("smpte-25=00:00:99:00")); // unchanged when it cannot be counted
}

TEST(ClipListReader, ReferencesRangesAndTheListsOwnUmid)
{
    LumoOmbraClipListReader const reader = LumoOmbraClipListReader::readerWithData(ClipList);
    // 44 digits, as the index stores them: the first ten bytes come back.
    EXPECT_EQ(reader.umid(), "060a2b340101010501010d2313000000e5c5c98aaab15687f877f4551e438dad");
    ASSERT_TRUE(reader.references().has_value());
    ASSERT_EQ(reader.references()->size(), 2u); // the video element is no reference
    LumoOmbraClipListReference const& first = reader.references()->at(0);
    // A reference's UMID keeps the case of the file, unlike the list's own.
    EXPECT_EQ(first.umid, "060A2B340101010501010D43130000001A2B3C4D5E6F708192A3B4C5D6E7F801");
    // The file gives an end just past the range, 00:00:10:00, and the reader keeps the last frame
    // inside it, 00:00:09:24. The duration counts both ends: frames 0 to 249 are 250.
    EXPECT_EQ(first.clipEnd, Timecode("smpte-25=00:00:09:24"));
    EXPECT_EQ(first.end, Timecode("smpte-25=00:00:09:24"));
    EXPECT_EQ(first.clipDuration(), 250);
    EXPECT_FALSE(first.isForwardReference());
    // The second reference names a file and has no clipEnd, so it has no UMID, no known end and a
    // duration of 0.
    LumoOmbraClipListReference const& forward = reader.references()->at(1);
    EXPECT_EQ(forward.umid, std::nullopt); // not a UMID reference
    EXPECT_TRUE(forward.isForwardReference());
    EXPECT_EQ(forward.clipDuration(), 0);
    EXPECT_EQ(forward.description(), "(null): clipBegin=00:00:05:00@25/01, clipEnd=(null), "
                                     "begin=00:00:10:00@25/01, end=(null)");

    // The persisted forms read back to the same references.
    Foundation::Value const form = LumoOmbraClipListReader::referencesForm(*reader.references());
    // Reading back must give equal references, including the forward one with its absent values.
    EXPECT_EQ(LumoOmbraClipListReader::referencesFromForm(form), reader.references());
    Foundation::Dictionary const timecode = first.clipEnd->archiveForm();
    EXPECT_EQ(Foundation::valueForKey(timecode, "$class"), Foundation::Value("LumoOmbraClipListTimecode"));
    EXPECT_EQ(Foundation::valueForKey(first.archiveForm(), "$class"), Foundation::Value("LumoOmbraClipListReference"));
    // The right class name is not enough: a form without its fields gives nothing instead of a
    // timecode of zeros.
    EXPECT_EQ(LumoOmbraClipListTimecode::fromArchiveForm(Foundation::Dictionary{{"$class", "LumoOmbraClipListTimecode"}}),
              std::nullopt);
    EXPECT_EQ(LumoOmbraClipListReference::fromArchiveForm(Foundation::Value("text")), std::nullopt);

    // Other forms of the list's UMID: lower-cased as it is, or none.
    struct Case {
        char const* root;
        std::optional<std::string> umid;
    };
    Case const cases[] = {
        {"<smil umid=\"060A2B340101010501010D2313000000E5C5C98AAAB15687F877F4551E438DAD\"/>",
         "060a2b340101010501010d2313000000e5c5c98aaab15687f877f4551e438dad"},
        {"<smil/>", std::nullopt},
    };
    for (Case const& c : cases)
        EXPECT_EQ(LumoOmbraClipListReader::readerWithData(c.root).umid(), c.umid) << c.root;
}

TEST(ClipListReader, MissingFilesGiveNothingAndBadOnesRaise)
{
    // No path and a path to no file both give absent references rather than an empty list, and
    // neither raises.
    EXPECT_EQ(LumoOmbraClipListReader::readerWithPath(std::nullopt).references(), std::nullopt);
    EXPECT_EQ(LumoOmbraClipListReader::readerWithPath("/nonexistent/E0001E01.SMI").references(), std::nullopt);
    TemporaryFolder const folder;
    std::string const broken = folder.write("E0002E01.SMI", std::string("<smil><body>"));
    auto const [name, reason] = listFailureOf([&] { LumoOmbraClipListReader::readerWithPath(broken); });
    EXPECT_EQ(name, "<not localized - Invalid Clip List>");
    // Only the line number is looked for, which leaves the rest of the parser's wording open.
    EXPECT_NE(reason.find("line 1"), std::string::npos) << reason;
    std::string const badRate = folder.write("E0003E01.SMI",
        std::string("<smil><body><par><ref clipBegin=\"smpte-29.97=00:00:00:00\"/></par></body></smil>"));
    // This XML is well formed, so the failure comes from the timecode and carries the reference's
    // name, not that of an invalid list.
    EXPECT_EQ(listFailureOf([&] { LumoOmbraClipListReader::readerWithPath(badRate); }).first, ReferenceFailure);
    std::string const good = folder.write("E0004E01.SMI", ClipList);
    EXPECT_EQ(LumoOmbraClipListReader::readerWithPath(good).references()->size(), 2u);
}
