// The timecode media handler: labels of every frame of a day under each
// counting, the published drop-frame labels, the definition's flags, the
// timecode of movie times through the edit list, source references and
// display options kept in the file.
#include "QuickTime/Model.h"
#include "QuickTime/QuickDraw.h"
#include "QuickTime/TimeCode.h"
#include "TestSupport/ModelText.h"
#include "TestSupport/MovieMaking.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace QuickTime;

namespace {

// Members are built in declaration order, and each initializer uses the ones before it: the track
// needs the movie, the media needs the track and the data reference. Keep that order when adding
// members. The destructor body runs before the members are destroyed, so the movie is disposed
// while the data reference still exists.
struct TimeCodeMovie {
    Movie movie = NewMovie(0);
    Track track = NewMovieTrack(movie, 0, 0, 0);
    HandleOwner memory = handleDataReference();
    // At a scale of 2997 a frame of 100 units gives 29.97 frames a second.
    Media media = NewTrackMedia(track, TimeCodeMediaType, 2997, memory.handle(), HandleDataHandlerSubType);
    MediaHandler handler = GetMediaHandler(media);
    // The movie takes the media's scale, so a movie time and a media time differ by the edit's
    // offset alone, with no rounding between scales.
    TimeCodeMovie() { SetMovieTimeScale(movie, 2997); }
    ~TimeCodeMovie() { DisposeMovie(movie); }
};

TimeCodeDef definition(SInt32 flags, int fps)
{
    // The scale is a hundred times the rate and a frame lasts 100 units, so 30 gives 3000 / 100,
    // exactly 30 frames a second. A rate of 0 passes through unchecked, which the test of unusable
    // definitions relies on.
    return TimeCodeDef{flags, fps * 100, 100, static_cast<UInt8>(fps), 0};
}

// The sign lives in a flag bit of the minutes, so the minutes are masked with 0x7F before
// printing. A semicolon before the frames marks drop-frame counting: minus 1800 frames at 30 drop
// reads "-00:01:00;02".
std::string labelText(TimeCodeRecord const& record, TimeCodeDef const& def)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%02d:%02d:%02d%c%02d", (record.t.minutes & tctNegFlag) ? "-" : "",
                  record.t.hours, record.t.minutes & 0x7F, record.t.seconds, (def.flags & tcDropFrame) ? ';' : ':',
                  record.t.frames);
    return text;
}

// No range is checked here, so a test can also build labels that do not exist, such as 24 hours or
// 60 seconds.
TimeCodeRecord label(int h, int m, int s, int f)
{
    TimeCodeRecord record{};
    record.t = TimeCodeTime{static_cast<UInt8>(h), static_cast<UInt8>(m), static_cast<UInt8>(s), static_cast<UInt8>(f)};
    return record;
}

} // namespace

// Every frame of a day gives a label that gives the frame back, and the
// labels of consecutive frames count up by one frame (skipping only the
// dropped labels).
TEST(TimeCode, EveryFrameOfADayRoundTrips)
{
    TimeCodeMovie tc;
    struct Case {
        int fps;
        bool drop;
        long framesPerDay;
    };
    // Drop-frame skips 2 labels in 54 of an hour's 60 minutes at 30 frames: 108000 - 108 = 107892
    // an hour, times 24 is 2589408. At 60 it skips 4, so 24 * (216000 - 216) = 5178816.
    for (Case const c : {Case{24, false, 2073600}, Case{25, false, 2160000}, Case{30, false, 2592000},
                         Case{30, true, 2589408}, Case{60, true, 5178816}}) {
        SCOPED_TRACE(std::to_string(c.fps) + (c.drop ? " drop" : ""));
        TimeCodeDef def = definition(tc24HourMax | (c.drop ? tcDropFrame : 0), c.fps);
        // The labels skipped at the start of a minute: 30 / 15 = 2 and 60 / 15 = 4.
        int const dropped = c.drop ? c.fps / 15 : 0;
        // The walk starts from the last label of the day, so the label expected for frame 0 comes
        // from the same carry as the others: 23:59:59 plus one frame is 00:00:00.
        TimeCodeRecord previous = label(23, 59, 59, c.fps - 1);
        int failures = 0;
        // Stopping at five failures keeps one wrong rule from printing millions of messages.
        for (long frame = 0; frame < c.framesPerDay && failures < 5; ++frame) {
            TimeCodeRecord record{};
            // No frame of the loop is -1, so a call that leaves this untouched cannot pass as a
            // round trip.
            long back = -1;
            bool ok = TCFrameNumberToTimeCode(tc.handler, frame, &def, &record) == noErr &&
                      TCTimeCodeToFrameNumber(tc.handler, &def, &record, &back) == noErr && back == frame;
            // The next label after the previous one.
            TimeCodeTime next = previous.t;
            if (++next.frames == c.fps) {
                next.frames = 0;
                if (++next.seconds == 60) {
                    next.seconds = 0;
                    if (++next.minutes == 60) {
                        next.minutes = 0;
                        next.hours = static_cast<UInt8>((next.hours + 1) % 24);
                    }
                    // Labels are skipped where a new minute begins, unless its number is a
                    // multiple of ten: 00:00:59;29 is followed by 00:01:00;02, but 00:09:59;29 by
                    // 00:10:00;00. Without drop-frame the count is 0 and this changes nothing.
                    if (next.minutes % 10 != 0)
                        next.frames = static_cast<UInt8>(dropped);
                }
            }
            // The four bytes are hours, minutes, seconds and frames, so a stray negative flag in
            // the minutes would show up here too.
            ok = ok && std::memcmp(&next, &record.t, 4) == 0;
            if (!ok) {
                ADD_FAILURE() << "frame " << frame << " gives " << labelText(record, def) << " back " << back;
                ++failures;
            }
            // The next step starts from the label actually given, so a single wrong label does not
            // make the whole rest of the day fail.
            previous = record;
        }
        // The day wraps.
        TimeCodeRecord record{};
        ASSERT_EQ(TCFrameNumberToTimeCode(tc.handler, c.framesPerDay + 5, &def, &record), noErr);
        EXPECT_EQ(labelText(record, def), labelText(label(0, 0, 0, 5), def));
    }
}

// Labels as the published drop-frame tables give them, and labels that do
// not exist.
TEST(TimeCode, PublishedLabels)
{
    TimeCodeMovie tc;
    struct Case {
        int fps;
        SInt32 flags;
        long frame;
        char const* text;
    };
    // Frame 1800 opens the first minute, whose labels 00 and 01 are skipped. Ten minutes hold 10 *
    // 1800 - 9 * 2 = 17982 frames, and an hour six times that, 107892. At 60 frames the ten
    // minutes hold 36000 - 9 * 4 = 35964.
    for (Case const c : {Case{30, tcDropFrame, 1799, "00:00:59;29"}, Case{30, tcDropFrame, 1800, "00:01:00;02"},
                         Case{30, tcDropFrame, 17981, "00:09:59;29"}, Case{30, tcDropFrame, 17982, "00:10:00;00"},
                         Case{30, tcDropFrame, 17983, "00:10:00;01"}, Case{30, tcDropFrame, 107892, "01:00:00;00"},
                         Case{30, tcDropFrame, 107891, "00:59:59;29"}, Case{60, tcDropFrame, 3600, "00:01:00;04"},
                         Case{60, tcDropFrame, 35964, "00:10:00;00"}, Case{25, 0, 90000, "01:00:00:00"},
                         Case{30, 0, 1800, "00:01:00:00"}, Case{24, 0, 86399, "00:59:59:23"}}) {
        TimeCodeDef def = definition(c.flags | tc24HourMax, c.fps);
        TimeCodeRecord record{};
        ASSERT_EQ(TCFrameNumberToTimeCode(tc.handler, c.frame, &def, &record), noErr);
        EXPECT_EQ(labelText(record, def), c.text) << c.frame;
    }
    TimeCodeDef drop30 = definition(tcDropFrame | tc24HourMax, 30);
    TimeCodeDef drop60 = definition(tcDropFrame | tc24HourMax, 60);
    TimeCodeDef plain25 = definition(tc24HourMax, 25);
    struct Wrong {
        TimeCodeDef* def;
        TimeCodeRecord record;
    };
    // The first three are labels that drop-frame skips, 00 and 01 at 30 frames and 03 at 60. The
    // other four are each one past the range of a field: frames, seconds, minutes, hours.
    for (Wrong w : {Wrong{&drop30, label(0, 1, 0, 0)}, Wrong{&drop30, label(0, 1, 0, 1)},
                    Wrong{&drop60, label(0, 1, 0, 3)}, Wrong{&plain25, label(0, 0, 0, 25)},
                    Wrong{&plain25, label(0, 0, 60, 0)}, Wrong{&plain25, label(0, 60, 0, 0)},
                    Wrong{&plain25, label(24, 0, 0, 0)}}) {
        long frame = 0;
        EXPECT_EQ(TCTimeCodeToFrameNumber(tc.handler, w.def, &w.record, &frame), paramErr)
            << labelText(w.record, *w.def);
    }
    // 00:10:00;00 exists: every tenth minute keeps its labels.
    TimeCodeRecord tenth = label(0, 10, 0, 0);
    long frame = 0;
    EXPECT_EQ(TCTimeCodeToFrameNumber(tc.handler, &drop30, &tenth, &frame), noErr);
    EXPECT_EQ(frame, 17982);
}

// The definition's flags: the 24-hour fold, negative times, the counter;
// definitions that cannot count.
TEST(TimeCode, DefinitionFlags)
{
    TimeCodeMovie tc;
    TimeCodeRecord record{};
    long frame = 0;
    TimeCodeDef open = definition(0, 25);
    // One day and one second at 25 frames. Without the 24-hour flag the hours run on to 24 instead
    // of returning to 0.
    ASSERT_EQ(TCFrameNumberToTimeCode(tc.handler, 2160000 + 25, &open, &record), noErr);
    EXPECT_EQ(labelText(record, open), "24:00:01:00");
    EXPECT_EQ(TCFrameNumberToTimeCode(tc.handler, -1, &open, &record), paramErr);
    // This is hour 256 at 90000 frames an hour, one more than the byte that holds the hours can
    // take.
    EXPECT_EQ(TCFrameNumberToTimeCode(tc.handler, 256L * 90000, &open, &record), paramErr);

    TimeCodeDef day = definition(tcDropFrame | tc24HourMax, 30);
    // With the 24-hour flag, a frame before zero counts back from the end of the day.
    ASSERT_EQ(TCFrameNumberToTimeCode(tc.handler, -1, &day, &record), noErr);
    EXPECT_EQ(labelText(record, day), "23:59:59;29");

    TimeCodeDef negative = definition(tcDropFrame | tc24HourMax | tcNegTimesOK, 30);
    // When negative times are allowed as well, the sign wins over the fold: the label is that of
    // frame 1800 with the negative flag set.
    ASSERT_EQ(TCFrameNumberToTimeCode(tc.handler, -1800, &negative, &record), noErr);
    EXPECT_EQ(labelText(record, negative), "-00:01:00;02");
    ASSERT_EQ(TCTimeCodeToFrameNumber(tc.handler, &negative, &record, &frame), noErr);
    EXPECT_EQ(frame, -1800);
    // The record still holds the negative label from above, and this definition does not allow
    // negative times.
    EXPECT_EQ(TCTimeCodeToFrameNumber(tc.handler, &day, &record, &frame), paramErr);

    TimeCodeDef counter = definition(tcCounter, 25);
    // A counter is a plain number in the record, so 42 comes back as 42 and is not split into
    // hours, minutes, seconds and frames.
    ASSERT_EQ(TCFrameNumberToTimeCode(tc.handler, 42, &counter, &record), noErr);
    EXPECT_EQ(record.c.counter, 42);
    record.c.counter = 4711;
    ASSERT_EQ(TCTimeCodeToFrameNumber(tc.handler, &counter, &record, &frame), noErr);
    EXPECT_EQ(frame, 4711);

    TimeCodeDef noFrames = definition(0, 0);
    TimeCodeDef drop25 = definition(tcDropFrame, 25);
    // With 0 frames a second there is nothing to divide by, and drop-frame has no rule for 25
    // frames. Both are refused on conversion.
    EXPECT_EQ(TCFrameNumberToTimeCode(tc.handler, 1, &noFrames, &record), paramErr);
    EXPECT_EQ(TCFrameNumberToTimeCode(tc.handler, 1, &drop25, &record), paramErr);
    EXPECT_EQ(TCFrameNumberToTimeCode(nullptr, 1, &open, &record), invalidHandler);
    TimeCodeMovie other;
    Track const video = NewMovieTrack(other.movie, 0, 0, 0);
    Media const pictures = NewTrackMedia(video, VideoMediaType, 600, nullptr, 0);
    // A handler of another media type is a bad parameter, while a null handler has an error of its
    // own.
    EXPECT_EQ(TCFrameNumberToTimeCode(GetMediaHandler(pictures), 1, &open, &record), paramErr);
}

// The timecode of movie times: through the edit list to the sample that
// covers them, plus the frames elapsed in it; the current time; the source
// reference that comes with it.
TEST(TimeCode, TimeCodeAtMovieTimes)
{
    TimeCodeMovie tc;
    TimeCodeDescriptionOwner const description = timeCodeDescription(tcDropFrame | tc24HourMax, 2997, 100, 30);
    UserData reel = nullptr;
    ASSERT_EQ(NewUserData(&reel), noErr);
    HandleOwner const name = handleWith({'R', 'e', 'e', 'l', ' ', '7'});
    ASSERT_EQ(AddUserDataText(reel, name.handle(), fourCC("name"), 1, 0), noErr);
    // The source reference goes into the description before the samples are added with it, so the
    // media's copy carries it. The user data can be disposed right afterwards, since the later
    // reads find the name in the description.
    ASSERT_EQ(TCSetSourceRef(tc.handler, description.get(), reel), noErr);
    DisposeUserData(reel);
    // 00:59:59;28 for 10 frames, then 10:00:00;00 for 5.
    HandleOwner const first = handleWith({0x00, 0x01, 0xA5, 0x72});
    // A timecode sample is one big-endian 32-bit frame number. 0x0001A572 is 107890, two frames
    // short of an hour, and 0x00107688 is 1078920, ten hours of 107892.
    HandleOwner const second = handleWith({0x00, 0x10, 0x76, 0x88});
    ASSERT_EQ(AddMediaSample(tc.media, first.handle(), 0, 4, 1000, description.description(), 1, 0, nullptr), noErr);
    ASSERT_EQ(AddMediaSample(tc.media, second.handle(), 0, 4, 500, description.description(), 1, 0, nullptr), noErr);
    // One second of nothing, then the media from its third frame.
    ASSERT_EQ(InsertMediaIntoTrack(tc.track, 2997, 200, 1300, fixed1), noErr);

    struct Case {
        TimeValue time;
        HandlerError status;
        char const* text;
    };
    // The edit begins at movie time 2997 and media time 200, so 2997 + 799 is media time 999: nine
    // whole frames into the first sample, 107890 + 9 = 107899, which reads 01:00:00;07. One unit
    // later the second sample begins. The edit's end, 2997 + 1300, is already outside.
    for (Case const c : {Case{0, timeNotInTrack, ""}, Case{2996, timeNotInTrack, ""}, Case{2997, noErr, "01:00:00;00"},
                         Case{2997 + 99, noErr, "01:00:00;00"}, Case{2997 + 100, noErr, "01:00:00;01"},
                         Case{2997 + 799, noErr, "01:00:00;07"}, Case{2997 + 800, noErr, "10:00:00;00"},
                         Case{2997 + 1299, noErr, "10:00:00;04"}, Case{2997 + 1300, timeNotInTrack, ""}}) {
        SCOPED_TRACE(c.time);
        TimeCodeDef def{};
        TimeCodeRecord record{};
        long frame = 0;
        UserData source = nullptr;
        ASSERT_EQ(TCGetTimeCodeAtTime(tc.handler, c.time, &frame, &def, &record, &source), c.status);
        // Times outside the edit give no timecode to compare and no source to dispose.
        if (c.status != noErr)
            continue;
        EXPECT_EQ(labelText(record, def), c.text);
        EXPECT_EQ(def.numFrames, 30);
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(source->items.size(), 1u);
        EXPECT_EQ(std::string(source->items[0].texts.at(0).text.begin(), source->items[0].texts.at(0).text.end()),
                  "Reel 7");
        // Each successful call hands the caller user data of its own to dispose.
        DisposeUserData(source);
    }
    SetMovieTimeValue(tc.movie, 2997 + 250);
    TimeCodeRecord record{};
    TimeCodeDef def{};
    // Media time 450 lies four frames into the first sample, so the frame is 107894. Outputs that
    // are not wanted may be null.
    ASSERT_EQ(TCGetCurrentTimeCode(tc.handler, nullptr, &def, &record, nullptr), noErr);
    EXPECT_EQ(labelText(record, def), "01:00:00;02");

    // The description's source reference, read back by itself.
    SampleDescriptionHandle const stored = reinterpret_cast<SampleDescriptionHandle>(NewHandle(0));
    GetMediaSampleDescription(tc.media, 1, stored);
    UserData source = nullptr;
    ASSERT_EQ(TCGetSourceRef(tc.handler, reinterpret_cast<TimeCodeDescriptionHandle>(stored), &source), noErr);
    ASSERT_EQ(source->items.size(), 1u);
    EXPECT_EQ(source->items[0].type, fourCC("name"));
    DisposeUserData(source);
    DisposeHandle(reinterpret_cast<Handle>(stored));
}

// Display options and flags, as the movie utilities set them to show the
// track, kept in the written file with the font's name.
TEST(TimeCode, DisplayOptionsAndFlagsAreKept)
{
    // A Pascal string: the first byte is the length, 17 here. A hex escape takes in hex digits
    // that follow it, so this spelling needs a name whose first letter is not one of A to F.
    unsigned char const bold[] = "\x11LucidaGrande-Bold";
    short font = 0;
    GetFNum(bold, &font);
    EXPECT_NE(font, 0);
    unsigned char const unknown[] = "\x07Nothing";
    // Starting from -1 shows that the 0 for an unknown name was written by the call.
    short none = -1;
    GetFNum(unknown, &none);
    EXPECT_EQ(none, 0);

    // The font and size are set on the current drawing state, and the metrics are then read from
    // that state, so these calls must come first.
    TextFont(font);
    TextSize(18);
    FontInfo info{};
    GetFontInfo(&info);
    EXPECT_EQ(info.ascent, 18);
    EXPECT_EQ(info.descent, 5);

    std::string const path = scratchFolder("timecode-display") + "/movie.mov";
    TimeCodeMovie tc;
    TCTextOptions options{};
    ASSERT_EQ(TCGetDisplayOptions(tc.handler, &options), noErr);
    EXPECT_EQ(options.txSize, 12);
    options.txFont = font;
    options.txSize = 18;
    options.foreColor = RGBColor{0x5300, 0x5300, 0x5300};
    options.backColor = RGBColor{0xCA00, 0xD100, 0xAD00};
    ASSERT_EQ(TCSetDisplayOptions(tc.handler, &options), noErr);
    // The last argument is a mask that picks the flags to change. The call at the end of the test
    // clears this flag by passing 0 under the same mask.
    ASSERT_EQ(TCSetTimeCodeFlags(tc.handler, tcdfShowTimeCode, tcdfShowTimeCode), noErr);
    long flags = 0;
    ASSERT_EQ(TCGetTimeCodeFlags(tc.handler, &flags), noErr);
    EXPECT_EQ(flags, tcdfShowTimeCode);
    // The options carry a font number; the name is kept beside it, because the file stores the
    // font by name.
    EXPECT_EQ(tc.media->timeCodeDisplay.fontName, "LucidaGrande-Bold");
    ASSERT_EQ(writeMovieOnly(tc.movie, path), noErr);

    Movie const read = readMovieFile(path);
    ASSERT_NE(read, nullptr);
    MediaHandler const handler = GetMediaHandler(GetTrackMedia(GetMovieIndTrackType(read, 1, TimeCodeMediaType,
                                                                                    movieTrackMediaType)));
    TCTextOptions back{};
    ASSERT_EQ(TCGetDisplayOptions(handler, &back), noErr);
    // The font number must also come out the same after going through the file as a name.
    // Comparing the whole structure covers every field.
    EXPECT_EQ(std::memcmp(&back, &options, sizeof back), 0);
    ASSERT_EQ(TCGetTimeCodeFlags(handler, &flags), noErr);
    EXPECT_EQ(flags, tcdfShowTimeCode);
    EXPECT_EQ(modelText(read, path), modelText(tc.movie, path));
    DisposeMovie(read);
    ASSERT_EQ(TCSetTimeCodeFlags(tc.handler, 0, tcdfShowTimeCode), noErr);
    ASSERT_EQ(TCGetTimeCodeFlags(tc.handler, &flags), noErr);
    EXPECT_EQ(flags, 0);
}
