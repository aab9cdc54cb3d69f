// The movie utilities over small movies built in memory: frame arithmetic,
// channel layouts, aperture conforming, the timecode track's display, the
// placeholder track (written and read back), temporary movie files, the
// wired action and the checks on frame images.
#include "ConverterLibrary/LumoMovieUtilities.h"

#include "QuickTime/CoreAudio.h"
#include "QuickTime/DataHandlers.h"
#include "QuickTime/Environment.h"
#include "QuickTime/MovieFile.h"
#include "QuickTime/Properties.h"
#include "QuickTime/QuickDraw.h"
#include "QuickTime/Samples.h"
#include "QuickTime/TimeCode.h"
#include "TestSupport/ModelText.h"
#include "TestSupport/MovieMaking.h"
#include "TestSupport/ScopedEnvironment.h"
#include "TestSupport/TemporaryFolder.h"

#include "Foundation/Bundle.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

using namespace QuickTime;
namespace fs = std::filesystem;

namespace {

// An empty movie and the wrapper the utilities take, made together, so that a test can build
// through the Movie and ask through the QTMovie. Both stand for one movie: a track added to
// `movie` is seen through `wrapper`.
struct MovieOwner {
    Movie movie = NewMovie(0);
    // Members are initialised in the order they are declared, and this initialiser reads `movie`;
    // declared the other way round, it would wrap an indeterminate movie.
    std::shared_ptr<QTMovie> wrapper = QTMovie::movieWithQuickTimeMovie(movie, true, false, nullptr);
};

// A track of the media type whose media keeps its samples in memory.
std::pair<QuickTime::Track, Media> newTrack(Movie movie, OSType type, TimeScale scale, Fixed width = 0, Fixed height = 0)
{
    // Static, so that one data reference, made at the first call, serves the tracks of all tests
    // and outlives the movies built on it.
    static HandleOwner const memory = handleDataReference();
    QuickTime::Track const track = NewMovieTrack(movie, width, height, 0);
    // The handle and HandleDataHandlerSubType belong together: the subtype tells the media which
    // kind of reference the handle holds.
    return {track, NewTrackMedia(track, type, scale, memory.handle(), HandleDataHandlerSubType)};
}

// A video track of `count` pictures lasting `duration` each.
std::pair<QuickTime::Track, Media> addVideo(Movie movie, int count, TimeValue64 duration, int width = 720, int height = 576,
                                 TimeScale scale = 2500)
{
    // The size goes in twice, as Fixed for the track and as whole pixels for the sample
    // description, so the two agree until a test sets other dimensions.
    auto const [track, media] = newTrack(movie, VideoMediaType, scale, IntToFixed(width), IntToFixed(height));
    ImageDescriptionOwner const description = imageDescription(fourCC("dvcp"), width, height);
    // Four bytes do for a picture, as the tests here need its duration and description and not its
    // contents. The durations are in the media's own scale. Checked with EXPECT, since a fatal
    // assertion cannot stand in a function that returns a value.
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(AddMediaSample2(media, reinterpret_cast<UInt8 const*>("pict"), 4, duration, 0,
                                  description.description(), 1, 0, nullptr),
                  noErr);
    // With a count of 0 the track keeps an empty media and gets no edit, which is how a video
    // track without samples is made.
    if (count > 0) {
        // The length inserted is in the media's scale, while the track's duration is in the
        // movie's: 5 pictures of 512 in 12800 are 2560 units of media, 0.2 s, and so 500 units in
        // a movie of 2500.
        EXPECT_EQ(InsertMediaIntoTrack(track, 0, 0, static_cast<TimeValue>(GetMediaDecodeDuration(media)), fixed1),
                  noErr);
    }
    return {track, media};
}

// A sound track of one second of silence with `channels` channels.
QuickTime::Track addSound(Movie movie, int channels)
{
    // With a media scale of 48000 one sound frame lasts one unit, so the sample count below is
    // also the duration.
    auto const [track, media] = newTrack(movie, SoundMediaType, 48000);
    SoundDescriptionOwner const description = soundDescriptionV0(fourCC("twos"), channels, 16, 48000);
    // Two bytes for each 16-bit sample of each channel: 192000 bytes for stereo.
    std::vector<UInt8> const silence(static_cast<std::size_t>(48000 * 2 * channels), 0);
    EXPECT_EQ(AddMediaSample2(media, silence.data(), silence.size(), 1, 0, description.description(), 48000, 0,
                              nullptr),
              noErr);
    EXPECT_EQ(InsertMediaIntoTrack(track, 0, 0, 48000, fixed1), noErr);
    return track;
}

// A timecode track of one sample, 1000 units of 2500 long: 0.4 s, the same as ten pictures of 100.
// It is made without a size or a place, so what a test later finds there was set by the code it
// tests.
QuickTime::Track addTimecode(Movie movie)
{
    auto const [track, media] = newTrack(movie, TimeCodeMediaType, 2500);
    // The numbers must fit each other: 2500 units a second over 100 a frame make 25 frames.
    TimeCodeDescriptionOwner const description = timeCodeDescription(0, 2500, 100, 25);
    // A timecode sample is a big-endian 32-bit frame number, here 1.
    UInt8 const frame[4] = {0, 0, 0, 1};
    EXPECT_EQ(AddMediaSample2(media, frame, 4, 1000, 0, description.description(), 1, 0, nullptr), noErr);
    EXPECT_EQ(InsertMediaIntoTrack(track, 0, 0, 1000, fixed1), noErr);
    return track;
}

// Reads one of a track's aperture sizes, width in x and height in y, still in Fixed; callers
// compare these raw or round them with FixedToInt.
FixedPoint dimensionsOf(QuickTime::Track track, QTPropertyID property)
{
    FixedPoint dimensions;
    EXPECT_EQ(QTGetTrackProperty(track, kQTPropertyClass_Visual, property, sizeof dimensions, &dimensions, nullptr),
              noErr);
    return dimensions;
}

// Sets what dimensionsOf reads. A failing ASSERT leaves this helper only, and the test that called
// it goes on.
void setDimensions(QuickTime::Track track, QTPropertyID property, double width, double height)
{
    FixedPoint const dimensions{DoubleToFixed(width), DoubleToFixed(height)};
    ASSERT_EQ(QTSetTrackProperty(track, kQTPropertyClass_Visual, property, sizeof dimensions, &dimensions), noErr);
}

// Gives a track a channel layout of any shape. The three leading fields are copied in at their
// byte offsets, 0, 4 and 8, and the channel descriptions after them stay zero, so a test can vary
// their number but not their labels.
void setLayout(QuickTime::Track track, UInt32 tag, UInt32 bitmap, UInt32 descriptions)
{
    // Sized for the number of descriptions, as the layout ends in an array of that length; five
    // descriptions need a larger buffer than none.
    std::vector<std::uint8_t> layout(AudioChannelLayoutSize(descriptions), 0);
    std::memcpy(layout.data(), &tag, 4);
    std::memcpy(layout.data() + 4, &bitmap, 4);
    std::memcpy(layout.data() + 8, &descriptions, 4);
    ASSERT_EQ(QTSetTrackProperty(track, kQTPropertyClass_Audio, kQTAudioPropertyID_ChannelLayout, layout.size(),
                                 layout.data()),
              noErr);
}

Boolean booleanProperty(QuickTime::Track track, QTPropertyID property)
{
    // Neither true nor false, so a call that writes nothing cannot pass for either answer.
    Boolean value = 2;
    EXPECT_EQ(QTGetTrackProperty(track, kQTPropertyClass_Audio, property, sizeof value, &value, nullptr), noErr);
    return value;
}

// The paths begin with the folder just as it was passed, so they can be compared with paths put
// together from the same string.
std::set<std::string> filesIn(std::string const& folder)
{
    std::set<std::string> files;
    for (auto const& entry : fs::directory_iterator(folder))
        files.insert(entry.path().string());
    return files;
}

} // namespace

// The first video sample's duration drives the frame arithmetic; without
// a usable one the frame is 100 units long.
TEST(MovieUtilities, FrameArithmetic)
{
    // The expected frame is the time over the frame's duration, cut to a whole number: 3003 / 1001
    // = 3, 3003 / 100 = 30, 3003 / 83 = 36. The duration itself is scaled to the movie and cut
    // too: 512 * 2500 / 12800 = 100, and 1001 * 2500 / 30000 = 83.4, so 83.
    struct Case {
        char const* name;
        int pictures; // -1: no video track at all
        TimeValue64 duration;
        TimeScale mediaScale;
        TimeValue64 sampleDuration; // in the movie's 2500
        std::int64_t frameAt3003;
        // A piece that the log must contain; when empty, nothing at all may be logged.
        std::string log;
    } const cases[] = {
        {"1001 units", 5, 1001, 2500, 1001, 3, ""},
        // Media of another scale, as other programs write them.
        {"512 units of 12800", 5, 512, 12800, 100, 30, ""},
        {"1001 units of 30000", 5, 1001, 30000, 83, 36, ""},
        {"70000 units", 2, 70000, 2500, 100, 30, "GetMediaSample2 returned unlikely sampleDuration 70000\n"},
        {"no video track", -1, 0, 2500, 100, 30, ""},
        {"a video track without samples", 0, 0, 2500, 100, 30, ""},
        // Pictures that last nothing cover no decode time, so none is found
        // at time 0.
        {"0 units", 3, 0, 2500, 100, 30, "GetMediaSample2 returned an error -2032\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        MovieOwner owner;
        // The durations in the table are in the movie's units, so its scale has to be the 2500
        // they were worked out for.
        SetMovieTimeScale(owner.movie, 2500);
        // A count of 0 still adds the track, which keeps "no track" and "a track without samples"
        // two separate cases.
        if (c.pictures >= 0)
            addVideo(owner.movie, c.pictures, c.duration, 720, 576, c.mediaScale);
        // One second of sound gives the movie a length of at least 2500 units, even in the cases
        // whose pictures give it none.
        addSound(owner.movie, 1);
        QTMovie const& movie = *owner.wrapper;
        // One capture spans both calls, since both need the sample's duration and may log about
        // it. The check looks for the text anywhere in the log, so it does not matter how often it
        // was written.
        testing::internal::CaptureStderr();
        EXPECT_EQ(LumoMovieUtilities::sampleDuration(movie), c.sampleDuration);
        EXPECT_EQ(LumoMovieUtilities::frameForTime(movie, QTMakeTime(3003, 2500)), c.frameAt3003);
        std::string const log = testing::internal::GetCapturedStderr();
        if (c.log.empty()) {
            EXPECT_EQ(log, "");
        } else {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
        // Counts the samples and not the time they cover: three pictures that last nothing are
        // still 3, and so are two whose duration was refused still 2. The -1 that stands for no
        // track becomes 0.
        EXPECT_EQ(LumoMovieUtilities::frameCount(movie), std::max(c.pictures, 0));
        // The next calls may log the same messages again; they are captured and dropped below to
        // keep them out of the test's output.
        testing::internal::CaptureStderr();
        // The last frame starts one frame before the movie's end: five pictures of 1001 end at
        // 5005, so it starts at 4004. Without video the sound's 2500 units give 2400.
        EXPECT_EQ(LumoMovieUtilities::lastTimeValue(movie), movie.duration().timeValue - c.sampleDuration);
        // Beyond the end of the shorter movies, some of which last only 2500 units. The frame is
        // expected from the time as it was set, so 5005 / 100 = 50 there and 5005 / 1001 = 5 in
        // the first case.
        SetMovieTimeValue(owner.movie, 5005);
        EXPECT_EQ(LumoMovieUtilities::currentFrame(movie), 5005 / c.sampleDuration);
        testing::internal::GetCapturedStderr();
    }
}

// Channels counted from a track's layout, and layouts that enable some.
TEST(MovieUtilities, ChannelCountsAndLayouts)
{
    MovieOwner owner;
    QTMovie const& movie = *owner.wrapper;
    QuickTime::Track const first = addSound(owner.movie, 2);
    QuickTime::Track const second = addSound(owner.movie, 2);
    QTTrack const firstTrack(first);
    QTTrack const secondTrack(second);
    // Without a layout of its own a track counts its description's channels.
    EXPECT_EQ(LumoMovieUtilities::countAudioChannelsOnTrack(movie, firstTrack), 2u);

    // The tag decides where the count comes from: the bits set in the bitmap (0b1011 has 3), the
    // number of descriptions (5, whatever the bitmap holds), or the low 16 bits of any other tag,
    // which are 8 in the second row and 2 for stereo.
    struct Case {
        UInt32 tag;
        UInt32 bitmap;
        UInt32 descriptions;
        unsigned channels;
    } const counts[] = {
        {kAudioChannelLayoutTag_UseChannelBitmap, 0b1011, 0, 3},
        {(147u << 16) | 8, 0, 0, 8},
        {kAudioChannelLayoutTag_UseChannelDescriptions, 0b1111, 5, 5},
        {kAudioChannelLayoutTag_Stereo, 0, 0, 2},
    };
    for (Case const& c : counts) {
        // The track's sound stays stereo throughout, so a count of 3, 5 or 8 can only come from
        // the layout.
        setLayout(first, c.tag, c.bitmap, c.descriptions);
        EXPECT_EQ(LumoMovieUtilities::countAudioChannelsOnTrack(movie, firstTrack), c.channels) << std::hex << c.tag;
    }
    // Makes the first track stereo again whatever row the table ends with, since the labels
    // expected below are for two channels.
    setLayout(first, kAudioChannelLayoutTag_Stereo, 0, 0);

    // Each track takes bits 0 and 1 of the bitmap: left, then nothing.
    LumoMovieUtilities::setEnabledAudioChannels(movie, 0b0101);
    for (QuickTime::Track const track : {first, second}) {
        // A channel that is not enabled keeps its place with the label Unused instead of being
        // dropped, so the layout still has two channels, as the sound does.
        EXPECT_EQ(channelLayoutOf(track), (std::vector<UInt32>{0, 0, kAudioChannelLabel_Left, kAudioChannelLabel_Unused}));
        EXPECT_EQ(booleanProperty(track, kQTAudioPropertyID_Mute), 0);
    }
    // Bit 1 alone turns on the second channel, so left and right swap roles from the call before.
    // Only the track passed is meant to change.
    LumoMovieUtilities::setEnabledChannels(movie, 0b10, secondTrack);
    EXPECT_EQ(channelLayoutOf(second), (std::vector<UInt32>{0, 0, kAudioChannelLabel_Unused, kAudioChannelLabel_Right}));
    // A bitmap of 0 mutes the track and leaves its layout as it was.
    LumoMovieUtilities::setEnabledChannels(movie, 0, secondTrack);
    EXPECT_EQ(booleanProperty(second, kQTAudioPropertyID_Mute), 1);
    EXPECT_EQ(channelLayoutOf(second), (std::vector<UInt32>{0, 0, kAudioChannelLabel_Unused, kAudioChannelLabel_Right}));

    // Takes the movie and no track, so both sound tracks have to be metered afterwards.
    LumoMovieUtilities::enableTrackVolumeMonitoring(movie);
    EXPECT_EQ(booleanProperty(first, kQTAudioPropertyID_VolumeMeteringEnabled), 1);
    EXPECT_EQ(booleanProperty(second, kQTAudioPropertyID_VolumeMeteringEnabled), 1);
    LumoMovieUtilities::disableTrackVolumeMonitoring(movie);
    EXPECT_EQ(booleanProperty(first, kQTAudioPropertyID_VolumeMeteringEnabled), 0);

    // There is no sound output whose layout could be read.
    EXPECT_EQ(LumoMovieUtilities::deviceChannelCount(movie), 0u);
    // A wrapper without a movie is answered with 0 like a movie without a device layout.
    EXPECT_EQ(LumoMovieUtilities::deviceChannelCount(QTMovie(nullptr, false)), 0u);

    // A video track has no layout: counted 0, with the status logged.
    auto const video = addVideo(owner.movie, 1, 100);
    testing::internal::CaptureStderr();
    EXPECT_EQ(LumoMovieUtilities::countAudioChannelsOnTrack(movie, QTTrack(video.first)), 0u);
    // The whole log is compared, so a second message or another status would fail as well.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "LumoMovieUtilities error in -countAudioChannelsOnTrack: -2195\n");
}

// Every video track takes the apertures of the tallest, the first of two
// equally tall ones; the others are left alone.
TEST(MovieUtilities, ConformVideoTrackDimensions)
{
    MovieOwner owner;
    QTMovie const& movie = *owner.wrapper;
    // The first two are equally tall and differ in width, which shows which of them was taken; the
    // third is the lower one that has to change.
    struct Shape {
        int width;
        int height;
    } const shapes[] = {{1440, 1080}, {1920, 1080}, {720, 480}};
    std::vector<QuickTime::Track> tracks;
    for (Shape const& shape : shapes) {
        QuickTime::Track const track = addVideo(owner.movie, 1, 100, shape.width, shape.height).first;
        // A production width of its own for each track: 1440 gives 1920, 1920 gives 2560 and 720
        // gives 960. The factor is a double, so the product is not cut before it becomes Fixed.
        setDimensions(track, kQTVisualPropertyID_ProductionApertureDimensions, shape.width * 4.0 / 3, shape.height);
        // The classic aperture is not set here, though the loop below compares it too.
        setDimensions(track, kQTVisualPropertyID_CleanApertureDimensions, shape.width - 24, shape.height - 18);
        setDimensions(track, kQTVisualPropertyID_EncodedPixelsDimensions, shape.width, shape.height);
        tracks.push_back(track);
    }
    QuickTime::Track const sound = addSound(owner.movie, 2);
    LumoMovieUtilities::conformVideoTrackDimensions(movie);
    // The first track is compared with itself as well. The loop proves that the tracks agree, not
    // whose apertures they took; the check for 1920 after it does that.
    for (QuickTime::Track const track : tracks)
        for (QTPropertyID const property :
             {kQTVisualPropertyID_ProductionApertureDimensions, kQTVisualPropertyID_CleanApertureDimensions,
              kQTVisualPropertyID_ClassicApertureDimensions, kQTVisualPropertyID_EncodedPixelsDimensions}) {
            FixedPoint const got = dimensionsOf(track, property);
            FixedPoint const want = dimensionsOf(tracks[0], property);
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.y, want.y);
        }
    // 1920 is the first track's production width. Had the second of the equally tall tracks been
    // taken it would be 2560, and the third track's own was 960.
    EXPECT_EQ(FixedToInt(dimensionsOf(tracks[2], kQTVisualPropertyID_ProductionApertureDimensions).x), 1920);
    // The sound track came through the conforming with its channels readable as before.
    EXPECT_EQ(LumoMovieUtilities::countAudioChannelsOnTrack(movie, QTTrack(sound)), 2u);

    // Nothing is copied from a track whose apertures cannot be read, nor
    // when no track has a height.
    MovieOwner flat;
    // The tallest track, and so the one to copy from, but it has no aperture dimensions. The lower
    // one has a width of 640 that would change if anything were copied.
    QuickTime::Track const without = addVideo(flat.movie, 1, 100, 720, 576).first;
    QuickTime::Track const with = addVideo(flat.movie, 1, 100, 720, 480).first;
    setDimensions(with, kQTVisualPropertyID_ProductionApertureDimensions, 640, 480);
    LumoMovieUtilities::conformVideoTrackDimensions(*flat.wrapper);
    EXPECT_EQ(FixedToInt(dimensionsOf(with, kQTVisualPropertyID_ProductionApertureDimensions).x), 640);
    // Starts as 1, so the 0 expected below has to come from the property itself: the track without
    // apertures was not given any either.
    Boolean has = 1;
    QTGetTrackProperty(without, kQTPropertyClass_Visual, kQTVisualPropertyID_HasApertureModeDimensions, sizeof has, &has,
                       nullptr);
    EXPECT_EQ(has, 0);
    // Takes the height from the video tracks, so that none is the tallest; the production aperture
    // set above is a property apart and must still read 640.
    LumoMovieUtilities::setTrackDimensions(*flat.wrapper, 0, 0);
    LumoMovieUtilities::conformVideoTrackDimensions(*flat.wrapper);
    EXPECT_EQ(FixedToInt(dimensionsOf(with, kQTVisualPropertyID_ProductionApertureDimensions).x), 640);
}

// Shown, the timecode track lies below the picture, one line of its font
// high; hidden, only its display flag changes; shown again, it is where
// the first showing put it.
TEST(MovieUtilities, TimecodeTrackVisibility)
{
    MovieOwner owner;
    QTMovie const& movie = *owner.wrapper;
    addVideo(owner.movie, 10, 100, 720, 576);
    QuickTime::Track const timecode = addTimecode(owner.movie);
    MediaHandler const handler = GetMediaHandler(GetTrackMedia(timecode));

    // All that a shown timecode track must look like, in one place because it is checked after the
    // first showing and again after hiding and showing. The ASSERT in it leaves only the lambda.
    auto const expectShown = [&] {
        Fixed width = 0;
        Fixed height = 0;
        GetTrackDimensions(timecode, &width, &height);
        // The picture's width; the track was made with none.
        EXPECT_EQ(FixedToInt(width), 720);
        EXPECT_EQ(FixedToInt(height), 18 + 5); // ascent and descent of 18 points
        MatrixRecord matrix;
        GetTrackMatrix(timecode, &matrix);
        // The bottom row of the matrix holds the translation, vertical in [2][1] and horizontal in
        // [2][0]. 576 is the picture's height, so the line of text begins where the picture ends.
        EXPECT_EQ(matrix.matrix[2][1], IntToFixed(576));
        EXPECT_EQ(matrix.matrix[2][0], 0);
        EXPECT_TRUE(GetTrackEnabled(timecode));
        long flags = 0;
        TCGetTimeCodeFlags(handler, &flags);
        // Masked, so that other flags of the handler do not matter.
        EXPECT_EQ(flags & tcdfShowTimeCode, tcdfShowTimeCode);
        TCTextOptions options{};
        ASSERT_EQ(TCGetDisplayOptions(handler, &options), noErr);
        EXPECT_EQ(FontNameForNumber(options.txFont), "LucidaGrande-Bold");
        EXPECT_EQ(options.txSize, 18);
        // Colour components have 16 bits. One or two of each colour are checked, enough to tell
        // text and background apart.
        EXPECT_EQ(options.foreColor.red, 0x5300);
        EXPECT_EQ(options.backColor.green, 0xD100);
        EXPECT_EQ(options.backColor.blue, 0xAD00);
    };
    LumoMovieUtilities::setTimecodeTrackVisibility(movie, true);
    expectShown();
    LumoMovieUtilities::setTimecodeTrackVisibility(movie, false);
    // Starts with the show flag set, so a call that wrote nothing would fail the check.
    long flags = 1;
    TCGetTimeCodeFlags(handler, &flags);
    EXPECT_EQ(flags & tcdfShowTimeCode, 0);
    EXPECT_TRUE(GetTrackEnabled(timecode));
    LumoMovieUtilities::setTimecodeTrackVisibility(movie, true);
    // The place must come from the picture alone. Measured with the timecode line already below
    // it, the height would be 576 + 23 = 599 and the track would move down with each showing.
    expectShown();

    // No timecode track: nothing happens.
    MovieOwner plain;
    addVideo(plain.movie, 1, 100);
    LumoMovieUtilities::setTimecodeTrackVisibility(*plain.wrapper, true);
    // Still just the video track: asking to show a timecode does not make a track for it.
    EXPECT_EQ(GetMovieTrackCount(plain.movie), 1);
}

// A time lies in a video track from the track's start to its end, in any
// time scale.
TEST(MovieUtilities, TimeWithinVideoTrackRange)
{
    MovieOwner owner;
    SetMovieTimeScale(owner.movie, 2500);
    QuickTime::Track const video = addVideo(owner.movie, 10, 100).first;
    // Ten pictures of 100 moved by 500 cover 500 up to, but not including, 1500.
    SetTrackOffset(video, 500);
    // The sound runs from 0 to 2500, so 499 and 1500 lie inside the movie and are refused only
    // because the video does not reach them.
    addSound(owner.movie, 1);
    // The two times in other scales sit on the borders: 1/5 s is 500 of 2500, the first time
    // inside, and 6/10 s is 1500, the first after the end. An indefinite time is refused though
    // its value 500 would fit, and a scale of 0 is refused as it gives no time.
    struct Case {
        QTTime time;
        bool within;
    } const cases[] = {
        {QTMakeTime(499, 2500), false}, {QTMakeTime(500, 2500), true},  {QTMakeTime(1499, 2500), true},
        {QTMakeTime(1500, 2500), false}, {QTMakeTime(1, 5), true},       {QTMakeTime(6, 10), false},
        {QTTime{500, 2500, kQTTimeIsIndefinite}, false},                 {QTMakeTime(500, 0), false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(LumoMovieUtilities::timeWithinVideoTrackRange(*owner.wrapper, c.time), c.within)
            << c.time.timeValue << "/" << c.time.timeScale;
    MovieOwner soundOnly;
    addSound(soundOnly.movie, 1);
    EXPECT_FALSE(LumoMovieUtilities::timeWithinVideoTrackRange(*soundOnly.wrapper, QTMakeTime(0, 600)));
}

// Frame images larger than 2000 pixels a side, or empty, are dropped.
TEST(MovieUtilities, FrameImagesAreSizeChecked)
{
    // A grabber that decodes nothing and answers with an image of the size last set, so that sizes
    // no real movie here has can be tried. A negative width makes it answer that there is no
    // picture.
    struct SizedGrabber : FrameGrabber {
        int width = 0;
        int height = 0;
        std::optional<Image> imageAtTime(Movie, TimeValue64) override
        {
            if (width < 0)
                return std::nullopt;
            return Image{width, height, {}};
        }
    };
    // Kept here as well as handed over, so that the loop can change the size between calls.
    auto const grabber = std::make_shared<SizedGrabber>();
    SetFrameGrabber(grabber);
    MovieOwner owner;
    struct Case {
        int width;
        int height;
        // The limit holds for each side and includes 2000 itself: 2000 x 2000 is kept, one pixel
        // more on either side is not.
        bool kept;
    } const cases[] = {{1920, 1080, true}, {2001, 1080, false}, {2000, 2000, true}, {1920, 2001, false},
                       {0, 1080, false},   {1920, 0, false},     {-1, 0, false}};
    for (Case const& c : cases) {
        grabber->width = c.width;
        grabber->height = c.height;
        EXPECT_EQ(LumoMovieUtilities::frameImageAtTimeWithSizeCheck(*owner.wrapper, QTMakeTime(0, 600)).has_value(),
                  c.kept)
            << c.width << "x" << c.height;
    }
    // The grabber is set for the whole program and not for a movie, so it has to be taken away
    // again before other tests ask for pictures.
    SetFrameGrabber(nullptr);
}

// What the movie wrapper's category sets and counts.
TEST(MovieUtilities, TracksHintsAndAttributes)
{
    MovieOwner owner;
    QTMovie& movie = *owner.wrapper;
    addVideo(owner.movie, 1, 100);
    addSound(owner.movie, 2);
    addSound(owner.movie, 1);
    // Two tracks of the type, one behind the other: a removal that walked the track indexes
    // upwards while deleting would step over the second.
    addTimecode(owner.movie);
    addTimecode(owner.movie);
    EXPECT_EQ(LumoMovieUtilities::countTracksOfType(movie, SoundMediaType), 2);
    EXPECT_EQ(LumoMovieUtilities::countTracksOfType(movie, TimeCodeMediaType), 2);
    EXPECT_EQ(LumoMovieUtilities::countTracksOfType(movie, fourCC("text")), 0);
    LumoMovieUtilities::removeTimecodeTracks(movie);
    EXPECT_EQ(LumoMovieUtilities::countTracksOfType(movie, TimeCodeMediaType), 0);
    // The type is given here as its four characters; "soun" is SoundMediaType. Only the video
    // track is left for the checks that follow.
    LumoMovieUtilities::removeTracksOfType(movie, "soun");
    EXPECT_EQ(GetMovieTrackCount(owner.movie), 1);

    // NewMovie was called without the flag that makes a new movie active.
    EXPECT_FALSE(LumoMovieUtilities::active(movie));
    LumoMovieUtilities::setActive(movie, true);
    EXPECT_TRUE(LumoMovieUtilities::active(movie));
    EXPECT_FALSE(LumoMovieUtilities::active(QTMovie(nullptr, false)));
    LumoMovieUtilities::setPlayHints(movie, 0x0F, 0x05);
    // The hints set are the bits the two numbers share: 0x0F & 0x05 = 0x05.
    EXPECT_EQ(GetMoviePlayHints(owner.movie), 0x05);

    // A half pixel, to show that the fraction survives into Fixed: 640.5 * 65536 = 41975808. The
    // height goes in as a whole number.
    LumoMovieUtilities::setTrackDimensions(movie, 640.5, 360);
    Fixed width = 0;
    Fixed height = 0;
    GetTrackDimensions(GetMovieIndTrack(owner.movie, 1), &width, &height);
    EXPECT_EQ(width, DoubleToFixed(640.5));
    EXPECT_EQ(height, IntToFixed(360));

    // The mode's name sets both the dimensions and the wrapper's mode.
    LumoMovieUtilities::setApertureDimensionsAndMode(movie, "encodedPixels");
    EXPECT_EQ(movie.apertureMode(), "encodedPixels");
    // The track was 640.5 wide a moment ago, so 720 shows that the dimensions were worked out
    // again from the pictures.
    GetTrackDimensions(GetMovieIndTrack(owner.movie, 1), &width, &height);
    EXPECT_EQ(FixedToInt(width), 720);
}

// The movie-changed action reaches the movie's observers once.
TEST(MovieUtilities, MovieChangedWiredAction)
{
    MovieOwner owner;
    int changes = 0;
    // The observer holds a reference to `changes`, and the movie, declared before it, outlives it.
    // That is why the observer is removed at the end of the test.
    long const observer = AddMovieChangedObserver(owner.movie, [&](Movie) { ++changes; });
    testing::internal::CaptureStderr();
    LumoMovieUtilities::triggerMovieChangedWiredAction(owner.movie);
    // Without a movie the call does nothing and logs nothing; the count stays at the 1 of the call
    // before.
    LumoMovieUtilities::triggerMovieChangedWiredAction(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(changes, 1);
    RemoveMovieChangedObserver(owner.movie, observer);
}

// Samples added to a track's end, with what they cover inserted there.
TEST(MovieUtilities, AddTracksAndSamples)
{
    MovieOwner owner;
    // The same scale as the media below, so the samples' durations and the track's can be added up
    // one to one.
    SetMovieTimeScale(owner.movie, 2500);
    std::shared_ptr<QTDataReference> const memory = LumoMovieUtilities::handleDataReference();
    QuickTime::Track track = nullptr;
    ASSERT_EQ(Lumo::addTrackToMovie(owner.movie, IntToFixed(720), IntToFixed(576), 0, 2500, TimeCodeMediaType, *memory,
                                    &track),
              noErr);
    ASSERT_NE(track, nullptr);
    TimeCodeDescriptionOwner const description = timeCodeDescription(0, 2500, 100, 25);
    // Two samples of four bytes each, the big-endian frame numbers 1 and 2.
    UInt8 const frames[8] = {0, 0, 0, 1, 0, 0, 0, 2};
    EXPECT_EQ(Lumo::addSamplesToTrack(track, frames, 4, description.description(), 100, 1), noErr);
    // Placed after the first by the track's own end: 100 + 300 = 400.
    EXPECT_EQ(Lumo::addSamplesToTrack(track, frames + 4, 4, description.description(), 300, 1), noErr);
    EXPECT_EQ(GetTrackDuration(track), 400);
    EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(track)), 2);
    // Two samples at once cover two durations.
    EXPECT_EQ(Lumo::addSamplesToTrack(track, frames, 8, description.description(), 100, 2), noErr);
    // 400 + 2 * 100. The byte count passed is that of both samples together.
    EXPECT_EQ(GetTrackDuration(track), 600);
    // A count of 0 is refused before anything is added, which the unchanged 600 below shows.
    EXPECT_EQ(Lumo::addSamplesToTrack(track, frames, 8, description.description(), 100, 0), paramErr);
    EXPECT_EQ(GetTrackDuration(track), 600);
    EXPECT_EQ(Lumo::addSamplesToTrack(nullptr, frames, 4, description.description(), 100, 1), invalidTrack);

    // A failed media leaves no track behind.
    QuickTime::Track untouched = nullptr;
    EXPECT_EQ(Lumo::addTrackToMovie(nullptr, 0, 0, 0, 600, VideoMediaType, *memory, &untouched), invalidMovie);
    // The movie is good and the time scale is not, so the failure comes with the media, after a
    // track could already have been made. The count of 1 below shows that none stayed, and the
    // caller's variable is still null.
    EXPECT_EQ(Lumo::addTrackToMovie(owner.movie, 0, 0, 0, -1, VideoMediaType, *memory, &untouched), paramErr);
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(GetMovieTrackCount(owner.movie), 1);
    Lumo::RemoveTracksOfType(owner.movie, TimeCodeMediaType);
    EXPECT_EQ(GetMovieTrackCount(owner.movie), 0);
}

// The placeholder track shows the main bundle's composition behind the
// other tracks; written into a movie file and read back, it is the same.
TEST(MovieUtilities, PlaceholderTrackWrittenAndReadBack)
{
    std::string const composition = Foundation::Bundle::main().pathForResource("TestPlaceholder", "qtz");
    // Fatal, since the placeholder is made from this file and its size is compared with the
    // sample's further down.
    ASSERT_FALSE(composition.empty()) << "the test composition is made into the test program's resources";
    TemporaryFolder folder;
    MovieOwner owner;
    SetMovieTimeScale(owner.movie, 2500);
    addVideo(owner.movie, 10, 100, 720, 576);
    std::shared_ptr<QTDataReference> const memory = LumoMovieUtilities::handleDataReference();
    QuickTime::Track placeholder = nullptr;
    ASSERT_EQ(Lumo::AddPlaceholderTrackToMovie(owner.movie, IntToFixed(320), IntToFixed(240), 1000, "TestPlaceholder",
                                               *memory, &placeholder),
              noErr);
    ASSERT_NE(placeholder, nullptr);
    Media const media = GetTrackMedia(placeholder);
    OSType type = 0;
    GetMediaHandlerDescription(media, &type, nullptr, nullptr);
    EXPECT_EQ(type, kQTQuartzComposerMediaType);
    // Tracks with higher layer numbers are drawn first, so 100 puts the placeholder behind the
    // video track, whose layer was not changed.
    EXPECT_EQ(GetTrackLayer(placeholder), 100);
    Fixed width = 0;
    Fixed height = 0;
    GetTrackDimensions(placeholder, &width, &height);
    EXPECT_EQ(width, IntToFixed(320));
    EXPECT_EQ(height, IntToFixed(240));
    EXPECT_EQ(GetTrackOffset(placeholder), 0);
    EXPECT_EQ(GetTrackDuration(placeholder), 1000);

    std::string const path = folder.path() + "/movie.mov";
    ASSERT_EQ(writeMovieOnly(owner.movie, path), noErr);
    expectReadBackEqual(owner.movie, path);

    // A second movie, apart from the one built above, so that what follows is read from the file
    // and not from memory.
    Movie const read = readMovieFile(path);
    ASSERT_NE(read, nullptr);
    QuickTime::Track const readTrack = GetMovieIndTrackType(read, 1, kQTQuartzComposerMediaType, movieTrackMediaType);
    ASSERT_NE(readTrack, nullptr);
    Media const readMedia = GetTrackMedia(readTrack);
    EXPECT_EQ(GetTrackLayer(readTrack), 100);
    short references = 0;
    GetMediaDataRefCount(readMedia, &references);
    // One reference more than the media was made with; the second is the composition's.
    ASSERT_EQ(references, 2);
    Handle reference = nullptr;
    OSType referenceType = 0;
    long attributes = 0;
    ASSERT_EQ(GetMediaDataRef(readMedia, 2, &reference, &referenceType, &attributes), noErr);
    EXPECT_EQ(referenceType, AliasDataHandlerSubType);
    // An alias keeps its target by reference, so the file must also have been found when the movie
    // was read.
    EXPECT_EQ(attributes & dataRefWasNotResolved, 0);
    // The handle is a copy made for the caller, who has to dispose of it.
    DisposeHandle(reference);
    // One sample: the whole composition file, for the whole duration, in a
    // 16-byte description that names the composition's reference.
    SampleDescriptionHandle const description = reinterpret_cast<SampleDescriptionHandle>(NewHandle(0));
    ByteCount size = 0;
    TimeValue64 duration = 0;
    // No buffer and a size of 0: the sample's bytes are not wanted, only how many there are, how
    // long they last and how they are described.
    ASSERT_EQ(GetMediaSample2(readMedia, nullptr, 0, &size, 0, nullptr, &duration, nullptr, description, nullptr, 1,
                              nullptr, nullptr),
              noErr);
    EXPECT_EQ(size, fs::file_size(composition));
    EXPECT_EQ(duration, 1000);
    EXPECT_EQ(GetMediaSampleCount(readMedia), 1);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(description)), 16);
    EXPECT_EQ((**description).descSize, 16);
    EXPECT_EQ((**description).dataFormat, 0u);
    // The index counts from 1 and leads to the alias read above.
    EXPECT_EQ((**description).dataRefIndex, 2);
    DisposeHandle(reinterpret_cast<Handle>(description));
    DisposeMovie(read);

    // A composition the bundle lacks raises, and leaves no track.
    long const tracks = GetMovieTrackCount(owner.movie);
    // A missing composition raises, while a null movie, tried last, is reported by status; a
    // caller has to be ready for both.
    try {
        Lumo::AddPlaceholderTrackToMovie(owner.movie, 0, 0, 100, "Missing", *memory, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (Foundation::Exception const& exception) {
        EXPECT_EQ(exception.reason(), "Could not load composition 'Missing'");
    }
    EXPECT_EQ(GetMovieTrackCount(owner.movie), tracks);
    EXPECT_EQ(Lumo::AddPlaceholderTrackToMovie(nullptr, 0, 0, 100, "TestPlaceholder", *memory, nullptr),
              invalidMovie);
}

// Temporary movies are made in files of their own, new each time, that
// only their owner may read and write; nothing is left when making fails.
TEST(MovieUtilities, TemporaryMovieFiles)
{
    TemporaryFolder folder;
    // A file that is there before the temporary ones are made. It must be neither reused nor
    // emptied, which is checked by reading it again near the end.
    std::string const kept = folder.path() + "/LumoMovieAAAAAA";
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before anything else looks at the folder.
    std::ofstream(kept) << "someone else's";
    // Sends the temporary files into the test's own folder, where they can be counted and are
    // cleared away with it.
    ScopedEnvironment const temporary("TMPDIR", folder.path());

    std::set<std::string> before = filesIn(folder.path());
    DataHandler handler = nullptr;
    // Not noErr, so the success below must have been written by the call.
    OSErr status = 1;
    Movie const first = LumoMovieUtilities::quicktimeMovieFromTempFile(&handler, &status);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(status, noErr);
    ASSERT_NE(handler, nullptr);
    std::set<std::string> after = filesIn(folder.path());
    ASSERT_EQ(after.size(), before.size() + 1);
    // The new file's name is not known beforehand; it is the one path that was not in the folder
    // before.
    std::string created;
    for (std::string const& file : after)
        if (!before.count(file))
            created = file;
    struct stat info {};
    // lstat does not follow links: a symbolic link would show up as one here and not as the
    // regular file it leads to.
    ASSERT_EQ(::lstat(created.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The mask takes in the set-id and sticky bits too, so exactly 0600 means that none of them is
    // set.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_size, 0);
    // The handler writes that file.
    char const bytes[4] = {'m', 'o', 'o', 'v'};
    wide offset = 0;
    // No completion routine is passed, so the bytes are written when the call returns and the
    // file's size can be read at once.
    EXPECT_EQ(DataHWrite64(handler, const_cast<Ptr>(bytes), &offset, 4, nullptr, 0), noErr);
    EXPECT_EQ(fs::file_size(created), 4u);
    // The caller was given the handler and closes it; disposing of the movie is a separate step.
    EXPECT_EQ(CloseComponent(handler), noErr);
    DisposeMovie(first);

    // The next one is another file; the editable empty movie one more.
    Movie const second = LumoMovieUtilities::quicktimeMovieFromTempFile(nullptr, nullptr);
    // Neither out parameter is needed: both were null and the movie was made all the same.
    ASSERT_NE(second, nullptr);
    DisposeMovie(second);
    std::shared_ptr<QTMovie> const editable = LumoMovieUtilities::editableEmptyMovie();
    ASSERT_TRUE(editable);
    EXPECT_TRUE(editable->isEditable());
    EXPECT_FALSE(GetMovieActive(editable->quickTimeMovie()));
    EXPECT_EQ(GetMovieTrackCount(editable->quickTimeMovie()), 0);
    std::set<std::string> const files = filesIn(folder.path());
    // The file that was there and three new ones: disposing of the first two movies did not remove
    // their files, and the third belongs to the editable movie.
    EXPECT_EQ(files.size(), before.size() + 3);
    for (std::string const& file : files) {
        ASSERT_EQ(::lstat(file.c_str(), &info), 0);
        // The kept file was made by the test itself, with a mode that depends on the process's
        // umask.
        if (file != kept) {
            EXPECT_EQ(info.st_mode & 07777, 0600u) << file;
        }
    }
    std::ifstream in(kept);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "someone else's");

    // No folder to make a file in: -1 and no movie.
    ScopedEnvironment const nowhere("TMPDIR", folder.path() + "/missing");
    // Set to the value of success, so that -1 has to come from the call.
    status = 0;
    EXPECT_EQ(LumoMovieUtilities::quicktimeMovieFromTempFile(&handler, &status), nullptr);
    EXPECT_EQ(status, -1);
    // The variable still held the handler closed earlier, so null shows that it is cleared on
    // failure and leaves no stale handler behind.
    EXPECT_EQ(handler, nullptr);
    EXPECT_FALSE(LumoMovieUtilities::editableEmptyMovie());
}
