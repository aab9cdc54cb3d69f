// The movie source: the movie check at open, one table of movies that each
// break one step; the metadata of each codec; the byte order of the sound
// forms; the D-10 sound element; synthesized time stamps; a D-10 frame whose
// length runs past its sample.
#include "Export/MovieSource.h"
#include "Export/QTMXFExport.h"

#include "ExportMovies.h"
#include "FrontEnd/PaldMasterMetadata.h"
#include "TestSupport/MovieMaking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using QuickTime::fourCC;

namespace {

struct RecordingCallback : MovieSource::Callback {
    void progress(long long done, long long total) override { progressed.emplace_back(done, total); }
    void error(std::string const& text, long code) override
    {
        errors.push_back(text);
        codes.push_back(code);
    }
    std::vector<std::pair<long long, long long>> progressed;
    std::vector<std::string> errors;
    std::vector<long> codes;
};

std::string moviePath(std::string const& name)
{
    return scratchFolder("export-source-" + name) + "/movie.mov";
}

struct Opened {
    std::shared_ptr<MovieSource> source = std::make_shared<MovieSource>();
    RecordingCallback callback;
    std::string failure;
};

std::unique_ptr<Opened> openMovie(ExportMovieSpec const& spec, std::string const& name,
                                  int anamorphic = MovieSource::AnamorphicNotGiven)
{
    std::string const path = moviePath(name);
    makeExportMovie(spec, path);
    auto opened = std::make_unique<Opened>();
    try {
        opened->source->open(exportProductIdentification(), path, anamorphic, &opened->callback, false);
    } catch (std::exception const& failure) {
        opened->failure = failure.what();
    }
    return opened;
}

// One edit unit, its buffers released before the next as the driver does.
struct EditUnit {
    SMPTE326MDateTime stamp;
    std::vector<unsigned char> picture;
    std::vector<unsigned char> sound;
};

EditUnit nextUnit(MovieSource& source)
{
    EXPECT_TRUE(source.nextEditUnit());
    EditUnit unit;
    unit.stamp = source.getTimestamp();
    auto const metadata = source.getMasterMetadata();
    if (metadata->getEssenceFormat() == PaldEssenceFormat::D10) {
        auto const picture = source.getD10PictureBuffer();
        unit.picture.assign(picture->data(), picture->data() + picture->size());
        auto const sound = source.getD10SoundBuffer();
        unit.sound.assign(sound->data(), sound->data() + sound->size());
    } else {
        auto const sound = source.getAES3ChannelBuffer(0);
        unit.sound.assign(sound->data(), sound->data() + sound->size());
    }
    return unit;
}

// The 24-bit sample of channel `ch` at sample `i` of a D-10 sound element.
std::uint32_t elementSample(std::vector<unsigned char> const& element, std::size_t i, unsigned ch)
{
    unsigned char const* w = element.data() + 4 + (i * 8 + ch) * 4;
    std::uint32_t const word = w[0] | (w[1] << 8) | (w[2] << 16) | (std::uint32_t{w[3]} << 24);
    EXPECT_EQ(word & 0x7, ch);
    return (word >> 4) & 0xFFFFFF;
}

} // namespace

TEST(MovieSource, MovieCheckRefusesWhatTheFormatsCannotCarry)
{
    // Two seconds, the least: it opens.
    ExportMovieSpec least;
    least.frames = 50;
    auto const opens = openMovie(least, "two-seconds");
    EXPECT_EQ(opens->failure, "");
    EXPECT_TRUE(opens->callback.errors.empty());
    // Each refusal says what the movie is, in words, and the callback hears
    // the same; the condition stays readable to code.
    for (RefusedExportMovie const& refused : refusedExportMovies()) {
        SCOPED_TRACE(refused.name);
        ExportMovieSpec spec;
        refused.change(spec);
        std::string const path = moviePath(refused.name);
        makeExportMovie(spec, path);
        MovieSource source;
        RecordingCallback callback;
        try {
            source.open(exportProductIdentification(), path, MovieSource::AnamorphicNotGiven, &callback, false);
            ADD_FAILURE() << "opened";
        } catch (util::assertion_failure const& failure) {
            EXPECT_EQ(std::string(failure.what()), refused.sentence);
            EXPECT_TRUE(failure.isRefusal());
            EXPECT_FALSE(failure.check().empty());
        }
        ASSERT_EQ(callback.errors.size(), 1u);
        EXPECT_EQ(callback.errors[0], refused.sentence);
        EXPECT_EQ(callback.codes[0], 0);
    }
}

TEST(MovieSource, MetadataOfAD10Movie)
{
    ExportMovieSpec spec;
    spec.timecodeStart = 900000; // 10:00:00:00 at 25 frames
    auto const opened = openMovie(spec, "d10-metadata");
    ASSERT_EQ(opened->failure, "");
    auto const metadata = opened->source->getMasterMetadata();
    EXPECT_EQ(metadata->getEssenceFormat(), PaldEssenceFormat::D10);
    EXPECT_EQ(metadata->getEditRate(), (MXFRational{25, 1}));
    EXPECT_EQ(metadata->getBitRate(), 50000000u);
    EXPECT_EQ(metadata->getProfileAndLevel(), 0x85);
    EXPECT_EQ(metadata->getChannelCount(), 4u);
    EXPECT_EQ(metadata->getQuantizationBits(), 24u);
    EXPECT_EQ(metadata->getAspectRatio(), (MXFRational{4, 3}));
    EXPECT_FALSE(metadata->isDropFrame());
    EXPECT_EQ(metadata->getStartTimecode(), 900000);
    EXPECT_EQ(metadata->getDuration(), 50);
    EXPECT_EQ(metadata->getProductIdentification().companyName, L"VORN");

    EditUnit const unit = nextUnit(*opened->source);
    // 10:00:00:00 in BCD, type 0x81.
    EXPECT_EQ(unit.stamp[0], 0x81);
    EXPECT_EQ(unit.stamp[1], 0x00);
    EXPECT_EQ(unit.stamp[4], 0x10);
    // The picture is the KLV item's value, header gone.
    std::vector<std::uint8_t> const sample = d10Sample(0);
    EXPECT_EQ(unit.picture, std::vector<unsigned char>(sample.begin() + 20, sample.end()));
    // 4 channels: flags 0x0F, 1920 samples, channels 4-7 silent.
    ASSERT_EQ(unit.sound.size(), 4u + 32 * 1920);
    EXPECT_EQ(unit.sound[0], 0);
    EXPECT_EQ(unit.sound[1] | (unit.sound[2] << 8), 1920);
    EXPECT_EQ(unit.sound[3], 0x0F);
    for (std::size_t i : {std::size_t{0}, std::size_t{1919}}) {
        for (unsigned ch = 0; ch < 4; ++ch)
            EXPECT_EQ(elementSample(unit.sound, i, ch), exportSoundSample(static_cast<int>(ch), static_cast<long>(i), 3));
        for (unsigned ch = 4; ch < 8; ++ch)
            EXPECT_EQ(elementSample(unit.sound, i, ch), 0u);
    }
    EXPECT_EQ(opened->callback.progressed.back(), (std::pair<long long, long long>{1, 50}));
}

// Each accepted codec gives its row of the metadata: essence format, bit
// rate, scan, profile and level, GOP and B pictures; DV and MPEG HD sound
// carries a channel status block per channel (professional, 48 kHz). The aspect ratio comes from
// the track's dimensions, 4:3 becoming 16:9 only when asked as anamorphic.
TEST(MovieSource, EachCodecGivesItsMetadataRow)
{
    using Format = PaldEssenceFormat::Enum;
    struct Case {
        char codec[5];
        int width;
        int height;
        Format format;
        std::uint32_t bitRate;
        bool progressive;
        std::uint8_t profileAndLevel;
        std::uint16_t maxGOP;
        int anamorphic;
        MXFRational aspect;
    };
    Format const d10 = PaldEssenceFormat::D10;
    Format const dv = PaldEssenceFormat::DV;
    Format const hd = PaldEssenceFormat::MPEGHD;
    int const notGiven = MovieSource::AnamorphicNotGiven;
    MXFRational const wide{16, 9};
    MXFRational const standard{4, 3};
    Case const cases[] = {
        {"dvc ", 720, 480, dv, 25000000, false, 0, 0, notGiven, standard},
        {"dvcp", 720, 576, dv, 25000000, false, 0, 0, MovieSource::AnamorphicYes, wide},
        {"hdv2", 1440, 1080, hd, 25000000, false, 0x46, 15, MovieSource::AnamorphicYes, wide},
        {"hdv3", 1440, 1080, hd, 25000000, false, 0x46, 12, notGiven, standard},
        {"hdv6", 1920, 1080, hd, 25000000, true, 0x46, 12, notGiven, wide},
        {"hdv7", 1920, 1080, hd, 25000000, true, 0x46, 12, notGiven, wide},
        {"hdv8", 1920, 1080, hd, 25000000, true, 0x46, 15, MovieSource::AnamorphicNo, wide},
        {"mx3n", 720, 512, d10, 30000000, false, 0x85, 0, notGiven, standard},
        {"mx3p", 720, 608, d10, 30000000, false, 0x85, 0, notGiven, standard},
        {"mx4n", 720, 512, d10, 40000000, false, 0x85, 0, notGiven, standard},
        {"mx4p", 720, 608, d10, 40000000, false, 0x85, 0, MovieSource::AnamorphicYes, wide},
        {"mx5n", 720, 512, d10, 50000000, false, 0x85, 0, MovieSource::AnamorphicNo, standard},
        {"mx5p", 720, 608, d10, 50000000, false, 0x85, 0, notGiven, standard},
        {"xdv2", 1920, 1080, hd, 35000000, false, 0x44, 15, notGiven, wide},
        {"xdv3", 1440, 1080, hd, 35000000, false, 0x44, 12, notGiven, standard},
        {"xdv6", 1920, 1080, hd, 35000000, true, 0x44, 12, notGiven, wide},
        {"xdv7", 1920, 1080, hd, 35000000, true, 0x44, 12, notGiven, wide},
        {"xdv8", 1920, 1080, hd, 35000000, true, 0x44, 15, notGiven, wide},
        {"xd5b", 1920, 1080, hd, 50000000, false, 0x82, 15, notGiven, wide},
        {"xd5c", 1920, 1080, hd, 50000000, false, 0x82, 12, notGiven, wide},
        {"xd5d", 1920, 1080, hd, 50000000, true, 0x82, 12, notGiven, wide},
        {"xd5e", 1920, 1080, hd, 50000000, true, 0x82, 12, notGiven, wide},
        {"xd5f", 1920, 1080, hd, 50000000, true, 0x82, 15, notGiven, wide},
        {"xd54", 1280, 720, hd, 50000000, true, 0x82, 12, notGiven, wide},
        {"xd55", 1280, 720, hd, 50000000, true, 0x82, 12, notGiven, wide},
        {"xd51", 1280, 720, hd, 50000000, true, 0x82, 15, notGiven, wide},
        {"xd5a", 1280, 720, hd, 50000000, true, 0x82, 12, notGiven, wide},
        {"xd59", 1280, 720, hd, 50000000, true, 0x82, 15, notGiven, wide},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.codec);
        ExportMovieSpec spec;
        spec.codec = fourCC(c.codec);
        spec.width = c.width;
        spec.height = c.height;
        spec.bytesPerSample = 2;
        auto const opened = openMovie(spec, std::string("codec-") + c.codec, c.anamorphic);
        ASSERT_EQ(opened->failure, "");
        auto const metadata = opened->source->getMasterMetadata();
        EXPECT_EQ(metadata->getEssenceFormat(), c.format);
        EXPECT_EQ(metadata->getBitRate(), c.bitRate);
        EXPECT_EQ(metadata->isProgressive(), c.progressive);
        EXPECT_EQ(metadata->getProfileAndLevel(), c.profileAndLevel);
        EXPECT_EQ(metadata->getMaxGOP(), c.maxGOP);
        EXPECT_EQ(metadata->getPictureLines(), c.height == 720 ? 720u : 1080u);
        EXPECT_EQ(metadata->getBPictureCount(), c.format == hd ? 2 : 0);
        EXPECT_EQ(metadata->getAspectRatio(), c.aspect);
        EXPECT_EQ(metadata->getChannelCount(), 4u);
        // Four 16-bit D-10 tracks travel in the 24-bit words of four channels.
        EXPECT_EQ(metadata->getQuantizationBits(), c.format == d10 ? 24u : 16u);
        if (c.format != d10) {
            EXPECT_EQ(metadata->getFixedChannelStatusData(3)[0], 0x85);
        }
        EXPECT_EQ(metadata->getDuration(), 50);
        EXPECT_EQ(metadata->getEditRate(), (MXFRational{25, 1}));
    }
}

// Every sound form gives its samples little-endian.
TEST(MovieSource, SoundFormsGiveTheirByteOrder)
{
    struct Case {
        char const* name;
        ExportSound sound;
        unsigned bytes;
    };
    Case const cases[] = {
        {"twos", ExportSound::Twos, 2},
        {"sowt", ExportSound::Sowt, 2},
        {"lpcm-little", ExportSound::LpcmLittle, 3},
        {"lpcm-big", ExportSound::LpcmBig, 3},
        {"in24-enda0", ExportSound::In24EndaZero, 3},
        {"in24-enda1", ExportSound::In24EndaOne, 3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ExportMovieSpec spec;
        spec.sound = c.sound;
        spec.bytesPerSample = c.bytes;
        spec.soundTracks = 1;
        auto const opened = openMovie(spec, std::string("form-") + c.name);
        ASSERT_EQ(opened->failure, "");
        EditUnit const unit = nextUnit(*opened->source);
        for (std::size_t i : {std::size_t{0}, std::size_t{7}}) {
            std::uint32_t const expected = exportSoundSample(0, static_cast<long>(i), c.bytes);
            // Two-byte samples are the upper 16 of the 24 bits.
            EXPECT_EQ(elementSample(unit.sound, i, 0), c.bytes == 3 ? expected : expected << 8);
        }
    }
}

// At 30000/1001 the units carry 1602, 1601, 1602, 1601, 1602 samples and
// sequence numbers 1 to 5; drop frame follows the rate.
TEST(MovieSource, NTSCUnitsFollowTheFiveFrameSequence)
{
    ExportMovieSpec spec;
    spec.codec = fourCC("mx5n");
    spec.height = 512;
    spec.timeScale = 2997;
    spec.sampleDuration = 100;
    spec.frames = 61;
    spec.soundTracks = 2;
    auto const opened = openMovie(spec, "ntsc");
    ASSERT_EQ(opened->failure, "");
    EXPECT_TRUE(opened->source->getMasterMetadata()->isDropFrame());
    long const expected[] = {1602, 1601, 1602, 1601, 1602, 1602};
    long first = 0;
    for (int u = 0; u < 6; ++u) {
        SCOPED_TRACE(u);
        EditUnit const unit = nextUnit(*opened->source);
        EXPECT_EQ(unit.sound[0], u % 5 + 1);
        EXPECT_EQ(unit.sound[1] | (unit.sound[2] << 8), expected[u]);
        EXPECT_EQ(unit.sound.size(), 4u + 32 * static_cast<std::size_t>(expected[u]));
        // The first sample of each unit continues the last.
        EXPECT_EQ(elementSample(unit.sound, 0, 1), exportSoundSample(1, first, 3));
        first += expected[u];
        EXPECT_EQ(unit.stamp[1] & 0x40, 0x40);
    }
}

// 720-line 4:2:2 movies at 50 and 59.94 pictures a second: the sound of
// each unit (960, or 801, 801, 801, 801, 800 samples), and time stamps
// that count frame pairs, the second of each pair flagged in the hours' top
// bit at 50 and the seconds' at 59.94 (drop-frame, as its track says).
TEST(MovieSource, FiftyAndSixtyPictureRatesCountFramePairs)
{
    struct Case {
        char const* name;
        QuickTime::OSType codec;
        QuickTime::TimeScale timeScale;
        int frames;
        std::vector<long> samples;
        std::size_t flagByte;
        bool dropFrame;
    } const cases[] = {
        {"xd5a", fourCC("xd5a"), 5000, 100, {960, 960, 960, 960, 960, 960}, 4, false},
        {"xd59", fourCC("xd59"), 5994, 120, {801, 801, 801, 801, 800, 801}, 2, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ExportMovieSpec spec;
        spec.codec = c.codec;
        spec.width = 1280;
        spec.height = 720;
        spec.timeScale = c.timeScale;
        spec.sampleDuration = 100;
        spec.frames = c.frames;
        spec.soundTracks = 1;
        spec.timecodeStart = 0;
        spec.dropFrame = c.dropFrame;
        auto const opened = openMovie(spec, std::string("pairs-") + c.name);
        ASSERT_EQ(opened->failure, "");
        auto const metadata = opened->source->getMasterMetadata();
        EXPECT_EQ(metadata->getPictureLines(), 720u);
        EXPECT_EQ(metadata->isDropFrame(), c.dropFrame);
        for (int u = 0; u < 6; ++u) {
            SCOPED_TRACE(u);
            EditUnit const unit = nextUnit(*opened->source);
            EXPECT_EQ(unit.sound.size(), static_cast<std::size_t>(c.samples[static_cast<std::size_t>(u)]) * 3);
            EXPECT_EQ(unit.stamp[1] & 0x3F, u / 2);
            EXPECT_EQ(unit.stamp[c.flagByte] & 0x80, u % 2 != 0 ? 0x80 : 0);
            EXPECT_EQ(unit.stamp[6 - c.flagByte] & 0x80, 0);
        }
    }
}

// A timecode track in another time scale is not used: the stamps count from
// 00:00:00:00 at the video origin.
TEST(MovieSource, UnusableTimecodeGivesSynthesizedStamps)
{
    ExportMovieSpec spec;
    spec.timecodeStart = 900000;
    spec.timecodeScale = 50;
    auto const opened = openMovie(spec, "tc-scale");
    ASSERT_EQ(opened->failure, "");
    EXPECT_EQ(opened->source->getMasterMetadata()->getStartTimecode(), 0);
    EditUnit const first = nextUnit(*opened->source);
    EXPECT_EQ(std::vector<unsigned char>(first.stamp.begin(), first.stamp.begin() + 5),
              (std::vector<unsigned char>{0x81, 0, 0, 0, 0}));
    EditUnit const second = nextUnit(*opened->source);
    EXPECT_EQ(second.stamp[1], 0x01);
}

// Pictures past the timecode track's end (a long-GOP movie's last pictures
// in stream order lie past the last one shown, where its timecode track
// ends) take time stamps that count on from the track's last one, over a
// second's end, and the movie exports to its last picture.
TEST(MovieSource, PicturesPastTheTimecodeTracksEndCountOn)
{
    ExportMovieSpec spec;
    spec.timecodeStart = 900000 + 3; // 10:00:00:03 at 25 frames
    spec.timecodeFrames = 46;
    auto const opened = openMovie(spec, "tc-short");
    ASSERT_EQ(opened->failure, "");
    auto const bcd = [](int value) { return static_cast<unsigned char>(value / 10 * 16 + value % 10); };
    for (int u = 0; u < 50; ++u) {
        EditUnit const unit = nextUnit(*opened->source);
        int const frame = 3 + u;
        EXPECT_EQ(std::vector<unsigned char>(unit.stamp.begin() + 1, unit.stamp.begin() + 5),
                  (std::vector<unsigned char>{bcd(frame % 25), bcd(frame / 25), 0x00, 0x10}))
            << "unit " << u;
    }
    EXPECT_FALSE(opened->source->nextEditUnit());
    EXPECT_TRUE(opened->callback.errors.empty());
}

// The origin counts the pictures decoded before the first one the track
// shows, from the first the media shows: a movie that shows every picture a
// frame after its decode time and starts its track there (ffmpeg's long-GOP
// movies) has none, and its clip starts with its first picture.
TEST(MovieSource, TheOriginCountsThePicturesShownBeforeTheTrack)
{
    struct Case {
        char const* name;
        int shownLater;
        int origin;
    } const cases[] = {
        {"shown as decoded", 0, 0},
        {"shown a frame later", 1, 0},
        {"two pictures before the track", 0, 2},
        {"shown two frames later, one before the track", 2, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ExportMovieSpec spec;
        spec.frames = 60;
        spec.shownLater = c.shownLater;
        spec.origin = c.origin;
        auto const opened = openMovie(spec, std::string("origin-") + std::to_string(&c - cases));
        ASSERT_EQ(opened->failure, "");
        auto const metadata = opened->source->getMasterMetadata();
        EXPECT_EQ(metadata->getOrigin(), c.origin);
    }
}

// The pictures of the origin, decoded before the first one shown, take the
// time codes before the first one's, counted back over midnight, with a
// timecode track as without one; the first picture shown takes the track's
// first time code.
TEST(MovieSource, TheOriginsPicturesCountBackFromTheFirstTimeCode)
{
    using Stamp = std::vector<unsigned char>;
    struct Case {
        char const* name;
        std::optional<long> timecodeStart;
        Stamp first, shown, next;
    } const cases[] = {
        {"a timecode track from 10:00:00:00", 900000, {0x23, 0x59, 0x59, 0x09}, {0x00, 0x00, 0x00, 0x10},
         {0x01, 0x00, 0x00, 0x10}},
        {"no timecode track: from 00:00:00:00", std::nullopt, {0x23, 0x59, 0x59, 0x23}, {0x00, 0x00, 0x00, 0x00},
         {0x01, 0x00, 0x00, 0x00}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ExportMovieSpec spec;
        spec.frames = 60;
        spec.origin = 2;
        spec.timecodeStart = c.timecodeStart;
        auto const opened = openMovie(spec, std::string("origin-tc-") + std::to_string(&c - cases));
        ASSERT_EQ(opened->failure, "");
        std::vector<Stamp> stamps;
        for (int u = 0; u < 4; ++u) {
            EditUnit const unit = nextUnit(*opened->source);
            stamps.emplace_back(unit.stamp.begin() + 1, unit.stamp.begin() + 5);
        }
        EXPECT_EQ(stamps[0], c.first);
        EXPECT_EQ(stamps[2], c.shown);
        EXPECT_EQ(stamps[3], c.next);
        EXPECT_TRUE(opened->callback.errors.empty());
    }
}

// A D-10 frame whose KLV length claims more than its sample holds fails,
// rather than reading past the buffer; the callback hears it.
TEST(MovieSource, D10LengthPastTheSampleFails)
{
    ExportMovieSpec spec;
    spec.frames = 50;
    spec.d10LengthPastSample = 1;
    auto const opened = openMovie(spec, "d10-length");
    ASSERT_EQ(opened->failure, "");
    std::string failure;
    try {
        for (int u = 0; u < 50; ++u)
            nextUnit(*opened->source);
    } catch (std::exception const& error) {
        failure = error.what();
    }
    EXPECT_EQ(failure, "A D-10 picture of the movie is damaged: it is neither an MPEG-2 frame nor one element whose "
                       "length fits its sample");
    ASSERT_EQ(opened->callback.errors.size(), 1u);
    EXPECT_EQ(opened->callback.codes[0], 0);
    EXPECT_FALSE(opened->source->nextEditUnit());
}

TEST(MovieSource, TimeStampSettersCheckTheirTens)
{
    SMPTE326MDateTime stamp{};
    stamp[1] = 0x40;
    TimeStamp::setFrames(stamp, 29);
    TimeStamp::setHours(stamp, 23);
    EXPECT_EQ(stamp[1], 0x40 | 0x29);
    EXPECT_EQ(stamp[4], 0x23);
    EXPECT_THROW(TimeStamp::setFrames(stamp, 40), util::assertion_failure);
    EXPECT_THROW(TimeStamp::setMinutes(stamp, 80), util::assertion_failure);
    EXPECT_EQ(channelStatus(1, 48000)[0], 0x85);
    EXPECT_THROW(channelStatus(1, 22050), util::assertion_failure);
}

// Sound tracks shorter than the video give silence for the units past their end.
TEST(MovieSource, ShortSoundTracksEndInSilence)
{
    ExportMovieSpec spec;
    spec.soundTracks = 2;
    spec.soundFrames = 49;
    auto const opened = openMovie(spec, "short-sound");
    ASSERT_EQ(opened->failure, "");
    EditUnit unit;
    for (int u = 0; u < 50; ++u)
        unit = nextUnit(*opened->source);
    ASSERT_EQ(unit.sound.size(), 4u + 32 * 1920);
    for (std::size_t i : {std::size_t{0}, std::size_t{1919}})
        EXPECT_EQ(elementSample(unit.sound, i, 1), 0u);
    EXPECT_FALSE(opened->source->nextEditUnit());
    EXPECT_EQ(opened->callback.progressed.back().first, -1);
}

// DV pictures: the display mode of every DIF sequence's source control pack
// follows the anamorphic flag (2 or 7 by broadcast system, else 0), and a
// 4:3 picture exported as anamorphic is 16:9.
TEST(MovieSource, DVPicturesTakeTheAnamorphicDisplayMode)
{
    // Two DIF sequences: the first finds its pack 453 bytes in (system 0),
    // the second 248 bytes in (system 1).
    auto const frame = [](int) {
        std::vector<std::uint8_t> dif(24000, 0);
        dif[0] = 0x1F;
        dif[453] = 0x61;
        dif[453 + 2] = 0x05;
        dif[12000] = 0x1F;
        dif[12001] = 0x10;
        dif[12000 + 248] = 0x61;
        dif[12000 + 248 + 3] = 0x01;
        return dif;
    };
    struct Case {
        int anamorphic;
        int modeSystem0;
        int modeSystem1;
        MXFRational aspect;
    };
    Case const cases[] = {
        {MovieSource::AnamorphicYes, 2, 7, {16, 9}},
        {MovieSource::AnamorphicNo, 0, 0, {4, 3}},
        {MovieSource::AnamorphicNotGiven, 5, 0, {4, 3}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.anamorphic);
        ExportMovieSpec spec;
        spec.codec = fourCC("dvcp");
        spec.height = 576;
        spec.soundTracks = 1;
        spec.bytesPerSample = 2;
        spec.picture = frame;
        auto const opened = openMovie(spec, "dv-" + std::to_string(c.anamorphic), c.anamorphic);
        ASSERT_EQ(opened->failure, "");
        auto const metadata = opened->source->getMasterMetadata();
        EXPECT_EQ(metadata->getEssenceFormat(), PaldEssenceFormat::DV);
        EXPECT_EQ(metadata->getAspectRatio(), c.aspect);
        EXPECT_EQ(metadata->getFixedChannelStatusData(0)[0], 0x85);
        ASSERT_TRUE(opened->source->nextEditUnit());
        auto const picture = opened->source->getDVBuffer();
        ASSERT_EQ(picture->size(), 24000u);
        EXPECT_EQ(picture->data()[453 + 2] & 0x07, c.modeSystem0);
        EXPECT_EQ(picture->data()[12000 + 248 + 2] & 0x07, c.modeSystem1);
    }
}

// A sample table that claims a video sample larger than the whole movie file
// fails at the size query, before the picture buffer is grown to the claim.
TEST(MovieSource, VideoSampleSizePastTheDataFileFails)
{
    std::string const path = moviePath("sample-size");
    makeExportMovie({}, path);
    std::vector<char> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The video track comes first: its 'stsz' is the first. After the type:
    // version and flags, the constant size (0 when each has its own), the
    // count, the sizes.
    char const type[] = "stsz";
    auto const found = std::search(bytes.begin(), bytes.end(), type, type + 4);
    ASSERT_NE(found, bytes.end());
    std::size_t const at = static_cast<std::size_t>(found - bytes.begin()) + 4;
    auto const word = [&](std::size_t offset) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset]) << 24 |
                                          static_cast<unsigned char>(bytes[offset + 1]) << 16 |
                                          static_cast<unsigned char>(bytes[offset + 2]) << 8 |
                                          static_cast<unsigned char>(bytes[offset + 3]));
    };
    std::size_t const sizeField = word(at + 4) != 0 ? at + 4 : at + 12;
    std::uint32_t const claim = static_cast<std::uint32_t>(bytes.size()) + 1;
    for (int b = 0; b < 4; ++b)
        bytes[sizeField + static_cast<std::size_t>(b)] = static_cast<char>(claim >> (24 - 8 * b));
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    auto const source = std::make_shared<MovieSource>();
    RecordingCallback callback;
    source->open(exportProductIdentification(), path, MovieSource::AnamorphicNotGiven, &callback, false);
    std::string failure;
    try {
        source->nextEditUnit();
    } catch (quicktime_failure const& error) {
        failure = error.what();
        EXPECT_EQ(error.code(), -50);
    }
    EXPECT_EQ(failure, "assertion failure: GetMediaSample2() succeeded (video sample size) (-50)");
    ASSERT_EQ(callback.codes.size(), 1u);
    EXPECT_EQ(callback.codes[0], -50);
}
