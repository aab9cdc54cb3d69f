// Timecode values, texts and counts, and the expansion of LTC change tables
// into timecode samples. Tracks written into movie files and read by
// ffprobe are in the fixture tests.
#include "WriterTestSupport.h"

#include "ConverterLibrary/LumoLtcChangeTable.h"
#include "ConverterLibrary/LumoTimecode.h"
#include "ConverterLibrary/LumoTimecodeTrackBuilder.h"

#include "KLV/Assertion.h"
#include "QuickTime/Movies.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Checks timecode values and their texts, and the expansion of LTC change tables into timecode
// samples. Tables written with this helper reach LumoTimecodeTrackBuilder in two ways, as an array
// and as a source that hands over one change at a time, and both must give the same samples,
// compared as text. Other tests ask a builder for the timecode of single frames, which needs the
// time scale and the sample duration set first. The rest cover frame arithmetic, field flags, a
// movie without a timecode track, and reading a change table from XML.
Foundation::Dictionary change(long long frame, char const* value, char const* status)
{
    return {{"frameCount", Foundation::Value(frame)}, {"value", Foundation::Value(value)},
            {"status", Foundation::Value(status)}};
}

// A sample as text: frame, timecode and length in frames.
std::vector<std::string> samplesOf(Foundation::Array const& table, int numerator = 25, int denominator = 1)
{
    std::vector<std::string> out;
    // A frame lasts 100 units here, so the duration divided by 100 below is the length in frames.
    for (LumoTimecodeTrackSample const& s :
         LumoTimecodeTrackBuilder::samplesForLTCChangeTable(table, 100, numerator, denominator))
        out.push_back(std::to_string(s.frame) + " " + (s.timecode ? s.timecode->description() : "none") + " x" +
                      std::to_string(s.duration / 100) + (s.dropFrame ? " drop" : ""));
    return out;
}

// The same made by a builder that reads the table where it is held, a
// change at a time, as a clip's document gives it.
std::vector<std::string> samplesFromASourceOf(Foundation::Array const& table, int numerator = 25, int denominator = 1)
{
    PaldLtcChanges changes;
    for (Foundation::Value const& entry : table) {
        // at() throws when a key is missing, so tables given to this helper need all three fields
        // in each entry.
        Foundation::Dictionary const& fields = entry.as<Foundation::Dictionary>();
        changes.push_back({fields.at("frameCount").integerValue(), fields.at("value").as<std::string>(),
                           fields.at("status").as<std::string>()});
    }
    // The source refers to the local list and does not own it. The list is declared before the
    // builder and so outlives it.
    LumoTimecodeTrackBuilder builder(
        PaldLtcChangeSource([&](PaldLtcChangeVisitor const& visit) {
            // Each visit gets its own copy, so the list stays the same however often the source is
            // read.
            for (PaldLtcChange change : changes)
                if (!visit(change))
                    return;
        }),
        numerator, denominator);
    // The same 100 units a frame as in samplesOf, so that the two lists of texts can be compared.
    builder.setSampleDuration(100);
    std::vector<std::string> out;
    for (LumoTimecodeTrackSample const& s : builder.ltcChangeTableToTimecodes())
        out.push_back(std::to_string(s.frame) + " " + (s.timecode ? s.timecode->description() : "none") + " x" +
                      std::to_string(s.duration / 100) + (s.dropFrame ? " drop" : ""));
    return out;
}

// Adds nothing but a type of its own, to show that equality looks at the class as well as the four
// fields.
class Subclass : public LumoSMPTE12MTimecode {
    using LumoSMPTE12MTimecode::LumoSMPTE12MTimecode;
};

} // namespace

TEST(Timecode, TextsAndEquality)
{
    EXPECT_EQ(LumoTimecodeUtilities::timecodeDisplayForHours(1, 2, 3, 4), "01:02:03:04");
    // Two digits are a minimum, so larger values are written in full and not cut.
    EXPECT_EQ(LumoTimecodeUtilities::timecodeDisplayForHours(100, 0, 7, 123), "100:00:07:123");
    QuickTime::TimeCodeDef counter{};
    // With the counter flag the record is read as a plain number, written with at least four
    // digits, and not as hours, minutes, seconds and frames.
    counter.flags = QuickTime::tcCounter;
    QuickTime::TimeCodeRecord record{};
    record.c.counter = 42;
    EXPECT_EQ(LumoTimecodeUtilities::timecodeDisplayStringForRecord(&record, &counter), "0042");

    LumoSMPTE12MTimecode const a(1, 2, 3, 4);
    EXPECT_TRUE(a.isEqual(*a.copy()));
    EXPECT_FALSE(a.isEqual(LumoSMPTE12MTimecode(1, 2, 3, 5)));
    // Equal fields are not enough when the classes differ. The next line asks the other way round,
    // so that equality stays symmetric.
    EXPECT_FALSE(a.isEqual(Subclass(1, 2, 3, 4)));
    EXPECT_FALSE(Subclass(1, 2, 3, 4).isEqual(a));
    // Eight bits a field, as set.
    EXPECT_EQ(LumoSMPTE12MTimecode(256 + 10, 0, 0, 0).hours(), 10);
}

TEST(Timecode, AbsoluteFramesAndDurationTexts)
{
    using namespace LumoTimecodeUtilities;
    // Input that cannot be counted gives 0 frames: hour 24, a denominator of 0, or drop frame at
    // 25. A caller cannot tell this from midnight by the number alone. The dropped label
    // 00:01:00:00 still counts, as 1800.
    struct Frames {
        int h, m, s, f, num, den;
        bool drop;
        std::uint64_t frames;
    } const frames[] = {
        {0, 1, 0, 0, 30000, 1001, true, 1800},   {0, 1, 0, 0, 30000, 1001, false, 1800},
        {0, 10, 0, 0, 30000, 1001, true, 17982}, {0, 1, 0, 0, 30000, 1001, true, 1800},
        {24, 0, 0, 0, 25, 1, false, 0},          {0, 0, 1, 0, 25, 0, false, 0},
        {1, 0, 0, 0, 25, 1, true, 0},
    };
    for (Frames const& c : frames)
        EXPECT_EQ(absoluteFramesFrom(c.h, c.m, c.s, c.f, c.num, c.den, c.drop), c.frames) << c.h << ":" << c.m;

    // A duration is written as a label, so it folds at a day: 24 * 90000 + 3 frames at 25 give
    // 00:00:00:03. A rate that cannot be counted, such as drop frame at 25 or a denominator of 0,
    // gives all zeros.
    struct Duration {
        std::uint64_t frames;
        int num, den;
        bool drop;
        char const* text;
    } const durations[] = {
        {17982, 30000, 1001, true, "00:10:00:00"}, {90000, 25, 1, false, "01:00:00:00"},
        {1800, 30000, 1001, true, "00:01:00:02"},  {1234, 25, 1, true, "00:00:00:00"},
        {24 * 90000 + 3, 25, 1, false, "00:00:00:03"}, {5, 25, 0, false, "00:00:00:00"},
    };
    for (Duration const& c : durations)
        EXPECT_EQ(timecodeDisplayForDuration(c.frames, c.num, c.den, c.drop), c.text) << c.frames;
    Foundation::Dictionary const metadata{{"EditRateNumerator", Foundation::Value(30000)},
                                          {"EditRateDenominator", Foundation::Value(1001)},
                                          {"IsDropFrame", Foundation::Value(true)}};
    // The rate and the drop-frame flag come from the three metadata keys, and the result matches
    // the first duration row above.
    EXPECT_EQ(timecodeDurationFromDuration(17982, metadata), "00:10:00:00");
}

TEST(Timecode, AddFramesCountsOnAndBack)
{
    std::unique_ptr<TimecodeCalculator> const thirty = createTimecodeCalculator(30, false, false);
    // Counting back folds at midnight: one second is frame 30, and 31 frames back from it is the
    // last frame of the day. Counting on does not fold, so one frame after 23:59:59:29 is
    // 24:00:00:00. In the last row 30 * 61 frames are 61 seconds.
    struct Case {
        LumoSMPTE12MTimecode from;
        std::int32_t count;
        char const* to;
    } const cases[] = {
        {{0, 0, 0, 0}, -1, "23:59:59:29"},
        {{0, 0, 1, 0}, -31, "23:59:59:29"},
        {{23, 59, 59, 29}, 1, "24:00:00:00"},
        {{10, 0, 0, 0}, 30 * 61, "10:01:01:00"},
    };
    for (Case const& c : cases) {
        LumoSMPTE12MTimecode timecode = c.from;
        // The parameter is unsigned, so -1 arrives as 2^32 - 1. The expected labels show that it
        // still counts as one frame back.
        timecode.addFrames(static_cast<std::uint32_t>(c.count), thirty.get());
        EXPECT_EQ(timecode.description(), c.to) << c.from.description() << " " << c.count;
    }
    LumoSMPTE12MTimecode unchanged(1, 2, 3, 4);
    // Without a calculator there is no rate to count by, and the timecode keeps its value.
    unchanged.addFrames(5, nullptr);
    EXPECT_EQ(unchanged.description(), "01:02:03:04");
    // Frame 40 does not exist at 30 frames a second. Such a start is refused, not carried over
    // into the next second.
    LumoSMPTE12MTimecode outOfRange(1, 2, 3, 40);
    EXPECT_THROW(outOfRange.addFrames(1, thirty.get()), std::exception);
}

TEST(Timecode, FieldFlagsAndTimeDictionaries)
{
    SMPTE12MTimecode value;
    // The field flag is the top bit of a byte that depends on the system: the last byte at 25, the
    // second byte at 24. The same bytes therefore give different answers for different systems.
    value.bytes[3] = 0x80;
    EXPECT_TRUE(value.field(SMPTE12MTimecode::system(25)));
    EXPECT_FALSE(value.field(SMPTE12MTimecode::system(30)));
    value.bytes = {0, 0x80, 0, 0};
    EXPECT_TRUE(value.field(SMPTE12MTimecode::system(24)));
    EXPECT_FALSE(value.field(SMPTE12MTimecode::system(25)));
    EXPECT_THROW(SMPTE12MTimecode::system(29), util::assertion_failure);

    // An empty dictionary gives a zero time and does not throw.
    EXPECT_EQ(LumoQTTimeExtensions::asQTTime({}), (QuickTime::QTTime{0, 0, 0}));
    Foundation::Dictionary dictionary;
    // The value needs more than 32 bits and the flags are not zero, so a loss of either on the way
    // through the dictionary would show.
    QuickTime::QTTime const time{1LL << 40, 30000, QuickTime::kQTTimeIsIndefinite};
    EXPECT_EQ(LumoQTTimeExtensions::asQTTime(LumoQTTimeExtensions::fromQTTime(dictionary, time)), time);
}

TEST(Timecode, MovieWithoutTimecodeTrack)
{
    // The movie has no tracks at all. Each lookup below answers with its own mark for nothing
    // found and does not throw.
    QuickTime::Movie const movie = QuickTime::NewMovie(0);
    using namespace LumoTimecodeUtilities;
    EXPECT_EQ(timecodeMediaHandler(nullptr), nullptr);
    EXPECT_EQ(timecodeDisplayString(movie), kUnknownTimecode);
    EXPECT_EQ(timecodeDisplayString(movie, 100), kUnknownTimecode);
    EXPECT_EQ(timecodeDisplayStringForFrame(movie, 3), kUnknownTimecode);
    // The mark is -1 because 0 is a real frame number.
    EXPECT_EQ(frameNumberForTimecode(LumoTimecode{}, movie), -1);
    // A time scale of 0 tells the caller that the structure holds no timecode definition.
    EXPECT_EQ(timecodeStructure(movie, 0).definition.fTimeScale, 0);
    QuickTime::DisposeMovie(movie);
}

// An increment run becomes one sample, since the timecode counts on inside it. Still and decrease
// runs need a sample for each frame, and an end makes one sample of one frame. A run reaches up to
// the next change that is not ignored, so the last one makes no sample unless it is an end.
TEST(TimecodeTrackBuilder, RunsOfAChangeTable)
{
    using Table = Foundation::Array;
    using Samples = std::vector<std::string>;
    // A value holds two digits each for frames, seconds, minutes and hours, in that order:
    // "05040302" is 02:03:04:05. The still row shows the steps: frames 10 to 12 repeat that label,
    // the increment at 13 gives one sample of 20 - 13 = 7 frames, and the end at 20 adds one
    // frame.
    struct Case {
        char const* what;
        Table table;
        Samples samples;
    } const cases[] = {
        {"increment then end", {change(0, "00000001", "increment"), change(100, "24000001", "end")},
         {"0 01:00:00:00 x100", "100 01:00:00:24 x1"}},
        {"still", {change(10, "05040302", "still"), change(13, "08040302", "increment"), change(20, "15040302", "end")},
         {"10 02:03:04:05 x1", "11 02:03:04:05 x1", "12 02:03:04:05 x1", "13 02:03:04:08 x7", "20 02:03:04:15 x1"}},
        {"decrease", {change(20, "05100000", "decrease"), change(23, "00000000", "over")},
         {"20 00:00:10:05 x1", "21 00:00:10:04 x1", "22 00:00:10:03 x1"}},
        {"decrease below midnight", {change(0, "00000000", "decrease"), change(2, "00000000", "over")},
         {"0 00:00:00:00 x1", "1 23:59:59:24 x1"}},
        {"increase ignored", {change(0, "00000010", "increment"), change(5, "99999999", "increase"),
                              change(10, "10000010", "end")},
         {"0 10:00:00:00 x10", "10 10:00:00:10 x1"}},
        {"last run open", {change(0, "00000010", "increment"), change(50, "00000011", "increment")},
         {"0 10:00:00:00 x50"}},
        {"over and unknown words close runs", {change(0, "00000010", "increment"), change(4, "", "over"),
                                               change(6, "00000011", "increment"), change(9, "", "jump")},
         {"0 10:00:00:00 x4", "6 11:00:00:00 x3"}},
        // No timecode in the value: the run before ends there and none
        // starts.
        {"value that is no timecode", {change(0, "00000010", "increment"), change(5, "0A000010", "increment"),
                                       change(8, "00000010", "still"), change(9, "00006010", "end"),
                                       change(12, "00000012", "end")},
         {"0 10:00:00:00 x5", "8 10:00:00:00 x1", "12 12:00:00:00 x1"}},
        // Frame counts that fall or stand: no run of no frames.
        {"counts that do not rise", {change(10, "00000010", "increment"), change(5, "00000011", "still"),
                                     change(3, "00000012", "decrease"), change(3, "00000013", "end")},
         {"3 13:00:00:00 x1"}},
        {"empty", {}, {}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(samplesOf(c.table), c.samples) << c.what;
        // The second way must give the same samples, so a table gives one result whether it is
        // held as an array or read change by change.
        EXPECT_EQ(samplesFromASourceOf(c.table), c.samples) << c.what;
    }
}

// A table's frame counts are the document's word: with the clip's frames
// known, runs end and changes stop there, so a still run to frame 2^32 - 1
// makes a sample for each of the clip's frames, not four billion.
TEST(TimecodeTrackBuilder, RunsEndWithTheClip)
{
    LumoTimecodeTrackBuilder builder({change(0, "05040302", "still"), change(4294967295, "08040302", "end")}, 25, 1);
    builder.setSampleDuration(100);
    // Must be set before the expansion. The still run then stops at frame 3, and the end change,
    // which lies past the clip, makes no sample.
    builder.setClipFrames(3);
    std::vector<std::string> samples;
    for (LumoTimecodeTrackSample const& s : builder.ltcChangeTableToTimecodes())
        samples.push_back(std::to_string(s.frame) + " " + s.timecode->description() + " x" +
                          std::to_string(s.duration / 100));
    EXPECT_EQ(samples, (std::vector<std::string>{"0 02:03:04:05 x1", "1 02:03:04:05 x1", "2 02:03:04:05 x1"}));
}

TEST(TimecodeTrackBuilder, RatesDropFrameAndHalfStep)
{
    using Samples = std::vector<std::string>;
    // LTC 00:01:00;02 with its field flag at 60000/1001: two ticks an LTC
    // frame, counted at 60 drop frame.
    EXPECT_EQ(samplesOf({change(0, "42800100", "end")}, 60000, 1001), (Samples{"0 00:01:00:05 x1 drop"}));
    // The first byte, 42, is the drop-frame bit 40 plus frame 02; the third byte is minute 01.
    EXPECT_EQ(samplesOf({change(0, "42000100", "end")}, 30000, 1001), (Samples{"0 00:01:00:02 x1 drop"}));
    // The drop-frame flag of the first change sets the calculators' counting.
    EXPECT_EQ(samplesFromASourceOf({change(0, "42000100", "increment"), change(1800, "00000200", "end")}, 30000, 1001),
              samplesOf({change(0, "42000100", "increment"), change(1800, "00000200", "end")}, 30000, 1001));
    // 50/1 reads the 25-frame field flag of byte 3; 25/1 ignores it, and the
    // drop-frame flag counts for NTSC rates only.
    EXPECT_EQ(samplesOf({change(0, "00010080", "end")}, 50, 1), (Samples{"0 00:00:01:01 x1"}));
    // Without the flag the same second starts at frame 00. With it, above, the label is one
    // 50-frame picture later.
    EXPECT_EQ(samplesOf({change(0, "00010000", "end")}, 50, 1), (Samples{"0 00:00:01:00 x1"}));
    // The first byte carries the drop-frame bit and the last byte the field bit, yet at 25/1
    // neither changes the sample.
    EXPECT_EQ(samplesOf({change(0, "40010080", "end")}, 25, 1), (Samples{"0 00:00:01:00 x1"}));

    // The value carries the drop-frame bit, but the rate is not an NTSC one, so the builder still
    // has a calculator and counts without dropping.
    LumoTimecodeTrackBuilder builder({change(0, "40000000", "increment")}, 25, 1);
    EXPECT_NE(builder.timecodeCalculator(), nullptr);
    EXPECT_FALSE(builder.dropFrame());
    EXPECT_FALSE(builder.halfStep());
}

TEST(TimecodeTrackBuilder, TimecodeOfAFrame)
{
    LumoTimecodeTrackBuilder builder({change(10, "00000001", "increment"), change(100, "00000002", "end")}, 25, 1);
    // The time scale is checked before the sample duration, so with neither set the message names
    // the time scale. Each must be set before a frame can be asked for.
    EXPECT_EQ(raisedBy([&] { builder.timecodeTicksForFrame(0); }).reason,
              "Time scale must be set in timecode track builder");
    builder.setTimeScale(2500);
    Raised const raised = raisedBy([&] { builder.timecodeTicksForFrame(0); });
    EXPECT_EQ(raised.status, -50);
    EXPECT_EQ(raised.reason, "Sample duration must be set in timecode track builder");
    builder.setSampleDuration(100);
    // 01:00:00:00 at 25 is 3600 * 25 = 90000 ticks. Frame 60 lies 50 frames into the run and gives
    // 90050.
    EXPECT_EQ(builder.timecodeTicksForFrame(10), 90000);
    EXPECT_EQ(builder.timecodeTicksForFrame(60), 90050);
    // The end change brings its own timecode. Counting on from the run would have given
    // 01:00:03:15.
    EXPECT_EQ(builder.timecodeForFrame(100)->description(), "02:00:00:00");
    // The end covers one frame only, so the next has no timecode: -1 as ticks and null as a
    // timecode.
    EXPECT_EQ(builder.timecodeTicksForFrame(101), -1);
    EXPECT_EQ(builder.timecodeForFrame(101), nullptr);
    // Frames before the first change count back from it: frame 4 is six frames before 01:00:00:00.
    EXPECT_EQ(builder.timecodeForFrame(4)->description(), "00:59:59:19");

    LumoTimecodeTrackBuilder midnight({change(10, "00000000", "increment"), change(20, "00000000", "end")}, 25, 1);
    midnight.setTimeScale(2500);
    midnight.setSampleDuration(100);
    // Counting back across midnight lands at the end of the day before: five frames before
    // 00:00:00:00 is 23:59:59:20.
    EXPECT_EQ(midnight.timecodeForFrame(5)->description(), "23:59:59:20");

    LumoTimecodeTrackBuilder none(Foundation::Array{}, 25, 1);
    none.setTimeScale(2500);
    none.setSampleDuration(100);
    // An empty table gives tick 0, unlike a frame past the end of a table, which gives -1.
    EXPECT_EQ(none.timecodeTicksForFrame(7), 0);
    // A denominator of 0 does not stop the builder from being made. The refusal comes when a frame
    // is asked for, once the time scale and sample duration are set.
    LumoTimecodeTrackBuilder noRate({change(0, "00000000", "end")}, 25, 0);
    noRate.setTimeScale(2500);
    noRate.setSampleDuration(100);
    EXPECT_EQ(raisedBy([&] { noRate.timecodeTicksForFrame(0); }).reason,
              "There is no timecode calculator in timecode track builder");
    // The static form checks the sample duration even when the table is empty and there is nothing
    // to expand.
    EXPECT_EQ(raisedBy([] { LumoTimecodeTrackBuilder::samplesForLTCChangeTable({}, 0, 25, 1); }).reason,
              "Sample duration must be set in timecode track builder");
}

// A clip document's change table: elements in document order in the
// document's own namespace, frame counts read as numbers are read, a missing
// value ending its entry after the frame count; other tables and other
// nodes ignored.
TEST(LtcChangeTable, FromTheClipDocument)
{
    // The entries show how odd attributes are read. " +120x" gives 120, since reading skips the
    // space and stops at the x. An entry without a value loses its status too. A missing frame
    // count becomes 0, and one too large for 64 bits becomes the largest value.
    auto const document = Foundation::XMLDocument::parse(R"(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:schemas-glimmerDisc:nonRealTimeMeta:ver.1.30">
  <LtcChangeTable tcFps="30" halfStep="false">
    <LtcChange frameCount="0" value="55151413" status="increment"/>
    <!-- a comment -->
    <LtcChange frameCount=" +120x" value="00000000" status="end"/>
    <LtcChange frameCount="-3" status="end"/>
    <LtcChange value="01000000"/>
    <LtcChange frameCount="99999999999999999999" value="" status="spot"/>
  </LtcChangeTable>
  <KlvPacketTable><LtcChange frameCount="7" value="1" status="x"/></KlvPacketTable>
</NonRealTimeMeta>)");
    ASSERT_NE(document, nullptr);
    Foundation::Array const expected{
        change(0, "55151413", "increment"),
        change(120, "00000000", "end"),
        Foundation::Dictionary{{"frameCount", Foundation::Value(-3)}},
        Foundation::Dictionary{{"frameCount", Foundation::Value(0)}, {"value", Foundation::Value("01000000")}},
        change(std::numeric_limits<long long>::max(), "", "spot"),
    };
    // The comparison covers the order as well as the fields. Neither the comment nor the LtcChange
    // inside KlvPacketTable may add an entry.
    EXPECT_EQ(LumoLtcChangeTable::ltcChangeTableFromXML(*document), expected);
    // This document declares no namespace, and its table has no entries. The result is an empty
    // array.
    auto const empty = Foundation::XMLDocument::parse("<NonRealTimeMeta><LtcChangeTable/></NonRealTimeMeta>");
    EXPECT_TRUE(LumoLtcChangeTable::ltcChangeTableFromXML(*empty).empty());
}
