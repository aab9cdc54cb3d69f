/*
 * Writes small QuickTime movies for the export tests, with picture, sound and timecode tracks
 * shaped by an ExportMovieSpec. Pictures come from the spec's own function or from d10Sample, and
 * sound values from exportSoundSample, so their bytes can be computed again from the frame, track
 * and sample numbers. makeExportMovie adds the tracks in turn to one movie whose samples lie in
 * the movie's own file, and finishes that file last. The table at the end pairs changes to a spec
 * with the exact sentence expected when such a movie is refused.
 */
#include "ExportMovies.h"

#include "TestSupport/Essence.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/MovieMaking.h"
#include "QuickTime/QuickTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace QuickTime;

// The sample is a 20-byte prefix, made of a 16-byte key, 0x83 and a three-byte big-endian length,
// followed by the value. The length bytes sit at offsets 17 to 19, which d10FixtureSample and
// makeExportMovie overwrite in place, so a change of layout must reach them too.
std::vector<std::uint8_t> d10Sample(int frame, std::size_t valueSize)
{
    std::vector<std::uint8_t> sample{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                     0x0D, 0x01, 0x03, 0x01, 0x18, 0x01, 0x01, 0x00};
    sample.push_back(0x83);
    sample.push_back(static_cast<std::uint8_t>(valueSize >> 16));
    sample.push_back(static_cast<std::uint8_t>(valueSize >> 8));
    sample.push_back(static_cast<std::uint8_t>(valueSize));
    std::vector<std::uint8_t> value(valueSize);
    // Shifting the pattern by 7 a frame makes neighbouring frames differ: byte 10 of frame 2 is 2
    // * 7 + 10 = 24. Values wrap at 256.
    for (std::size_t i = 0; i < valueSize; ++i)
        value[i] = static_cast<std::uint8_t>(frame * 7 + i);
    // These bytes replace the start of the pattern. A value shorter than 8 bytes takes only as
    // many as fit, and an empty one skips the copy, as its data pointer may be null.
    std::uint8_t const header[] = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x60, 0x23};
    if (valueSize > 0)
        std::memcpy(value.data(), header, std::min(sizeof header, valueSize));
    sample.insert(sample.end(), value.begin(), value.end());
    return sample;
}

// Wraps a real picture from the fixture stream in the prefix d10Sample builds. Frames past the
// last picture start over: with ten pictures, frame 23 gets picture 3.
std::vector<std::uint8_t> d10FixtureSample(int frame)
{
    // Read and split once, on the first call, then shared by later calls. The pictures are copied
    // out because the stream they are cut from ends with the lambda.
    static std::vector<std::vector<std::uint8_t>> const pictures = [] {
        std::ifstream file(fixturePath("export_d10_625.m2v"), std::ios::binary);
        std::vector<unsigned char> const stream{std::istreambuf_iterator<char>(file), {}};
        std::vector<std::vector<std::uint8_t>> split;
        for (EssenceFrame const& picture : mpeg2Frames(stream))
            split.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(picture.offset),
                               stream.begin() + static_cast<std::ptrdiff_t>(picture.offset + picture.size));
        return split;
    }();
    // An EXPECT, since a fatal assertion cannot be used in a function that returns a value. The
    // fallback below then keeps the modulo from dividing by zero.
    EXPECT_EQ(pictures.size(), 10u);
    if (pictures.empty())
        return d10Sample(frame);
    std::vector<std::uint8_t> const& picture = pictures[static_cast<std::size_t>(frame) % pictures.size()];
    // A value size of 0 yields the bare prefix, whose zero length is then replaced by the
    // picture's size.
    std::vector<std::uint8_t> sample = d10Sample(frame, 0);
    std::size_t const size = picture.size();
    sample[17] = static_cast<std::uint8_t>(size >> 16);
    sample[18] = static_cast<std::uint8_t>(size >> 8);
    sample[19] = static_cast<std::uint8_t>(size);
    sample.insert(sample.end(), picture.begin(), picture.end());
    return sample;
}

// The value depends on track and index alone, so a reader can check any sample without the file.
// Track 0 starts at 0x010101 and goes on to 0x010402, while track 1 starts at 0x020202. With two
// bytes the low 16 bits remain, so 0x010402 becomes 0x0402.
std::uint32_t exportSoundSample(int track, long index, unsigned bytesPerSample)
{
    std::uint32_t const value = static_cast<std::uint32_t>((track + 1) * 0x10101 + index * 0x0301) & 0xFFFFFF;
    return bytesPerSample == 3 ? value : (value & 0xFFFF);
}

namespace {

// Builds the description that declares a track's format. The byte order declared here must agree
// with bigEndianForm, which decides how makeExportMovie lays out the bytes.
OwnedHandle<SoundDescription> soundDescription(ExportSound form, unsigned bytes, int channels, unsigned rate)
{
    switch (form) {
    case ExportSound::Twos:
        return soundDescriptionV1(fourCC("twos"), channels, static_cast<int>(bytes * 8), rate,
                                  bytes * static_cast<unsigned>(channels));
    case ExportSound::Sowt:
        return soundDescriptionV1(fourCC("sowt"), channels, static_cast<int>(bytes * 8), rate,
                                  bytes * static_cast<unsigned>(channels));
    case ExportSound::Ima4:
        return soundDescriptionV1(fourCC("ima4"), channels, 16, rate, bytes);
    case ExportSound::LpcmLittle:
    case ExportSound::LpcmBig: {
        AudioStreamBasicDescription format{};
        format.mSampleRate = rate;
        format.mFormatID = fourCC("lpcm");
        // Byte order is the only difference between the two lpcm forms: without the big-endian
        // flag the samples are little-endian.
        format.mFormatFlags = kAudioFormatFlagIsSignedInteger |
                              (form == ExportSound::LpcmBig ? UInt32{kAudioFormatFlagIsBigEndian} : UInt32{0});
        format.mBytesPerPacket = bytes * static_cast<unsigned>(channels);
        format.mFramesPerPacket = 1;
        format.mBytesPerFrame = bytes * static_cast<unsigned>(channels);
        format.mChannelsPerFrame = static_cast<unsigned>(channels);
        format.mBitsPerChannel = bytes * 8;
        SoundDescriptionHandle handle = nullptr;
        EXPECT_EQ(QTSoundDescriptionCreate(&format, nullptr, 0, nullptr, 0, kQTSoundDescriptionKind_Movie_Version2,
                                           &handle),
                  noErr);
        return OwnedHandle<SoundDescription>(handle);
    }
    case ExportSound::In24EndaZero:
    case ExportSound::In24EndaOne: {
        // The sample size is fixed at 24 bits here, whatever bytes says, so a spec using these
        // forms needs three bytes a sample for data and description to agree.
        auto base = soundDescriptionV1(fourCC("in24"), channels, 24, rate, bytes);
        std::vector<std::uint8_t> const bytesOf = detail::descriptionBytes(base.description());
        std::uint8_t const little = form == ExportSound::In24EndaOne ? 1 : 0;
        // Three atoms, each opening with its own size: 12 bytes naming the format, 10 bytes ending
        // in the 16-bit byte-order flag (1 for little-endian), and an 8-byte terminator. A changed
        // atom needs its size changed too.
        std::vector<std::uint8_t> const wave{0, 0, 0, 12, 'f', 'r', 'm', 'a', 'i', 'n', '2', '4',
                                             0, 0, 0, 10, 'e', 'n', 'd', 'a', 0,   little,
                                             0, 0, 0, 8,  0,   0,   0,   0};
        std::vector<std::uint8_t> const extended =
            detail::withExtension(detail::DescriptionKind::Sound, bytesOf, fourCC("wave"),
                                  std::span<std::uint8_t const>(wave));
        return OwnedHandle<SoundDescription>(reinterpret_cast<SoundDescriptionHandle>(
            NewHandleWithBytes(extended.data(), static_cast<Size>(extended.size()))));
    }
    }
    // Reached only by a value outside the enumerators, which gets an empty owner.
    return OwnedHandle<SoundDescription>();
}

// Ima4 counts as little-endian here: its tracks get plain integer samples like the others, and
// only their description says ima4.
bool bigEndianForm(ExportSound form)
{
    return form == ExportSound::Twos || form == ExportSound::LpcmBig || form == ExportSound::In24EndaZero;
}

} // namespace

// The ASSERTs return from this function alone, leaving the file unfinished, so a caller that goes
// on to use the movie should check for a fatal failure first.
void makeExportMovie(ExportMovieSpec const& spec, std::string const& path)
{
    createMovieDataFile(path);
    OwnedMovie owner;
    Movie const movie = owner.movie;
    SetMovieTimeScale(movie, spec.timeScale);
    HandleOwner const self = fileDataReference(path);
    // Nominal length: the extra unit of unevenSamples is not in it. Sound and timecode take their
    // default length from here, even when there is no picture track.
    TimeValue const movieDuration = spec.frames * spec.sampleDuration;

    if (!spec.noVideo) {
        // Track sizes are 16.16 fixed-point numbers, hence the shifts.
        Track const track = NewMovieTrack(movie, spec.width << 16, spec.height << 16, 0);
        // The media shares the movie's time scale, so sample durations and edit times need no
        // conversion between them.
        Media const media = NewTrackMedia(track, VideoMediaType, spec.timeScale, self.handle(), AliasDataHandlerSubType);
        ImageDescriptionOwner const first = imageDescription(spec.codec, spec.width, spec.height);
        ImageDescriptionOwner const second =
            imageDescription(spec.secondVideoCodec != 0 ? spec.secondVideoCodec : spec.codec, spec.width, spec.height);
        TimeValue64 mediaTime = 0;
        for (int frame = 0; frame < spec.frames; ++frame) {
            std::vector<std::uint8_t> sample = spec.picture ? spec.picture(frame) : d10Sample(frame);
            // Only the middle sample claims a wrong length, and its bytes stay as they are. A
            // 120-byte sample holds a 100-byte value; with 5 past the sample, its prefix claims
            // 105. A picture function used with this must return the 20-byte prefix as well.
            if (spec.d10LengthPastSample && frame == spec.frames / 2) {
                std::size_t const claimed = sample.size() - 20 + static_cast<std::size_t>(*spec.d10LengthPastSample);
                sample[17] = static_cast<std::uint8_t>(claimed >> 16);
                sample[18] = static_cast<std::uint8_t>(claimed >> 8);
                sample[19] = static_cast<std::uint8_t>(claimed);
            }
            // One unit more on the first picture is enough to make the durations unequal;
            // mediaTime adds up what was really written.
            TimeValue64 const duration =
                spec.unevenSamples && frame == 0 ? spec.sampleDuration + 1 : spec.sampleDuration;
            // Only the second picture carries the other codec, so the kind changes there and
            // changes back at the third.
            auto const& description = spec.secondVideoCodec != 0 && frame == 1 ? second : first;
            ASSERT_EQ(AddMediaSample2(media, sample.data(), sample.size(), duration,
                                      spec.shownLater * spec.sampleDuration, description.description(), 1, 0, nullptr),
                      noErr);
            mediaTime += duration;
        }
        // The edit starts past the display offset, so no gap opens the movie, and past origin
        // further pictures. With 50 pictures of 100 units, shownLater 1 and origin 2, it starts at
        // 300 and lasts 5000 - 200 = 4800 units, which is 48 pictures.
        TimeValue const skipped = (spec.shownLater + spec.origin) * spec.sampleDuration;
        ASSERT_EQ(InsertMediaIntoTrack(track, 0, skipped,
                                       static_cast<TimeValue>(mediaTime) - spec.origin * spec.sampleDuration, fixed1),
                  noErr);
    }

    TimeValue const soundDuration = spec.soundFrames > 0 ? spec.soundFrames * spec.sampleDuration : movieDuration;
    // The product is taken in 64 bits: 60 pictures of 1001 units at scale 30000 give 60060 *
    // 48000, too much for 32 bits, and 96096 samples after the division.
    long const totalSamples = static_cast<long>(static_cast<long long>(soundDuration) * 48000 / spec.timeScale);
    for (int t = 0; t < spec.soundTracks; ++t) {
        // The spec's odd-one-out settings touch the last track only; with a single track, that is
        // the first one as well.
        bool const last = t == spec.soundTracks - 1;
        ExportSound const form = last && spec.lastTrackSound ? *spec.lastTrackSound : spec.sound;
        unsigned const bytes = last && spec.lastTrackBytesPerSample != 0 ? spec.lastTrackBytesPerSample : spec.bytesPerSample;
        int const channels = spec.stereoTrack && last ? 2 : 1;
        unsigned const rate = spec.rate44100 && last ? 44100 : 48000;
        Track const track = NewMovieTrack(movie, 0, 0, 0x100);
        // With the rate as time scale, one sample lasts one unit, so sample counts serve as
        // durations below.
        Media const media = NewTrackMedia(track, SoundMediaType, static_cast<TimeScale>(rate), self.handle(),
                                          AliasDataHandlerSubType);
        auto const description = soundDescription(form, bytes, channels, rate);
        // Same format, different vendor: the track gets two distinct descriptions although the
        // sound itself never changes form.
        auto const otherDescription = soundDescription(form, bytes, channels, rate);
        (*otherDescription.get())->vendor = static_cast<SInt32>(fourCC("othr"));
        // 441/480 is 44100/48000 reduced, so the track keeps its length in time: 96000 samples
        // become 88200.
        long const samples = rate == 48000 ? totalSamples : totalSamples * 441 / 480;
        // Chunks of a second's tenth, so that edit units span chunks.
        for (long at = 0; at < samples; at += 4800) {
            // The last chunk takes what is left: 96096 samples make twenty chunks of 4800 and one
            // of 96.
            long const n = std::min<long>(4800, samples - at);
            std::vector<std::uint8_t> block(static_cast<std::size_t>(n) * bytes * static_cast<unsigned>(channels));
            for (long i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c) {
                    // The channel plays no part, so both channels of a stereo track carry the same
                    // values.
                    std::uint32_t const value = exportSoundSample(t, at + i, bytes);
                    std::uint8_t* const p = block.data() + (static_cast<std::size_t>(i) * channels + c) * bytes;
                    for (unsigned b = 0; b < bytes; ++b) {
                        // Big-endian puts the highest byte first: 0x010402 in three bytes is
                        // written 01 04 02, and little-endian 02 04 01.
                        unsigned const shift = bigEndianForm(form) ? (bytes - 1 - b) * 8 : b * 8;
                        p[b] = static_cast<std::uint8_t>(value >> shift);
                    }
                }
            // The first chunk keeps the first description and later ones use the other, so a track
            // of 4800 samples or fewer would never change.
            auto const& used = spec.twoSoundDescriptions && last && at > 0 ? otherDescription : description;
            ASSERT_EQ(AddMediaSample2(media, block.data(), block.size(), 1, 0, used.description(), n, 0, nullptr),
                      noErr);
        }
        ASSERT_EQ(InsertMediaIntoTrack(track, 0, 0, static_cast<TimeValue>(samples), fixed1), noErr);
    }

    if (spec.timecodeStart) {
        TimeScale const scale = spec.timecodeScale != 0 ? spec.timecodeScale : spec.timeScale;
        // The doubled duration keeps the frame rate only if timecodeScale is twice the movie's
        // scale: 100 units at 2500 and 200 at 5000 are both 1/25 second.
        TimeValue const frameDuration = spec.timecodeScale != 0 ? spec.sampleDuration * 2 : spec.sampleDuration;
        // Rounded to the nominal count: 30000 / 1001 gives 30.
        int const fps = static_cast<int>(std::lround(static_cast<double>(spec.timeScale) / spec.sampleDuration));
        Track const track = NewMovieTrack(movie, 0, 0, 0);
        Media const media = NewTrackMedia(track, TimeCodeMediaType, scale, self.handle(), AliasDataHandlerSubType);
        TimeCodeDescriptionOwner const description =
            timeCodeDescription(spec.dropFrame ? tcDropFrame : 0, scale, frameDuration, fps);
        // One sample serves the whole track: the starting frame number as a big-endian 32-bit
        // integer, so 90000 is stored as 00 01 5F 90.
        std::uint32_t const start = static_cast<std::uint32_t>(*spec.timecodeStart);
        std::uint8_t const sample[4] = {static_cast<std::uint8_t>(start >> 24), static_cast<std::uint8_t>(start >> 16),
                                        static_cast<std::uint8_t>(start >> 8), static_cast<std::uint8_t>(start)};
        // Worked out in the movie's scale first, then converted to the timecode's. A nonzero
        // timecodeFrames makes this track shorter or longer than the pictures.
        long long const shown = spec.timecodeFrames != 0
                                    ? static_cast<long long>(spec.timecodeFrames) * spec.sampleDuration
                                    : static_cast<long long>(movieDuration);
        TimeValue const duration = static_cast<TimeValue>(shown * scale / spec.timeScale);
        ASSERT_EQ(AddMediaSample2(media, sample, 4, duration, 0, description.description(), 1, 0, nullptr), noErr);
        ASSERT_EQ(InsertMediaIntoTrack(track, 0, 0, duration, fixed1), noErr);
    }
    ASSERT_EQ(finishMovieDataFile(movie, path), noErr);
}

// Each entry holds a name, a change to apply to a fresh ExportMovieSpec, and the sentence
// expected. The outpost test uses the name as the file name and looks for the sentence word for
// word in the alert, so a reworded refusal must be reworded here too.
std::vector<RefusedExportMovie> const& refusedExportMovies()
{
    char const* const pictureRate =
        "The movie's picture rate is not one this system exports: it exports movies of 23.98, 25 or 29.97 pictures "
        "a second (720-line MPEG HD also of 50 or 59.94), each picture as long as the others";
    char const* const soundForm = "A sound track of the movie is not uncompressed PCM of 16 or 24 bits: this system "
                                  "exports movies whose sound tracks are 16- or 24-bit PCM";
    static std::vector<RefusedExportMovie> const movies = {
        {"no-video", [](ExportMovieSpec& s) { s.noVideo = true; },
         "The movie has no picture track: this system exports movies of D-10, DV or MPEG HD pictures"},
        {"scale30", [](ExportMovieSpec& s) { s.timeScale = 30; }, pictureRate},
        {"uneven", [](ExportMovieSpec& s) { s.unevenSamples = true; }, pictureRate},
        {"d10-23976",
         [](ExportMovieSpec& s) {
             s.timeScale = 23976;
             s.sampleDuration = 1000;
             // 48 pictures of 1000 units at scale 23976 last just over 2.002 seconds, so the movie
             // is not also too short.
             s.frames = 48;
         },
         "A D-10 movie of 23.98 pictures a second is not a movie this system exports: D-10 clips are of 25 or 29.97 "
         "pictures a second"},
        {"second-codec", [](ExportMovieSpec& s) { s.secondVideoCodec = fourCC("mx3n"); },
         "The movie's pictures change kind part way: this system exports movies whose pictures are all of one kind, "
         "D-10, DV or MPEG HD"},
        {"avc1", [](ExportMovieSpec& s) { s.codec = fourCC("avc1"); },
         "The movie's pictures are not D-10, DV or MPEG HD, the kinds of picture this system exports"},
        {"short", [](ExportMovieSpec& s) { s.frames = 49; },
         "The movie is shorter than two seconds: this system exports movies of two seconds or more"},
        {"stereo", [](ExportMovieSpec& s) { s.stereoTrack = true; },
         "A movie whose sound tracks carry several channels each is not a movie this system exports: it exports "
         "movies with one channel per sound track"},
        {"44k", [](ExportMovieSpec& s) { s.rate44100 = true; },
         "A sound track of the movie is not sampled at 48 kHz: this system exports movies whose sound is 48 kHz"},
        {"two-descriptions", [](ExportMovieSpec& s) { s.twoSoundDescriptions = true; },
         "A sound track of the movie changes its form part way: this system exports movies whose sound tracks keep "
         "one form throughout"},
        {"2-and-3-bytes", [](ExportMovieSpec& s) { s.lastTrackBytesPerSample = 2; },
         "The movie's sound tracks differ in sample size: this system exports movies whose sound tracks are all "
         "16-bit or all 24-bit"},
        {"twos-beside-sowt", [](ExportMovieSpec& s) { s.lastTrackSound = ExportSound::Twos; },
         "The movie's sound tracks differ in byte order: this system exports movies whose sound tracks all have one "
         "byte order"},
        {"ima4",
         [](ExportMovieSpec& s) {
             s.sound = ExportSound::Ima4;
             s.bytesPerSample = 2;
         },
         soundForm},
        {"nine-tracks",
         [](ExportMovieSpec& s) {
             s.soundTracks = 9;
             // 16-bit samples keep the 24-bit limit of four tracks out of play, leaving the track
             // count as the reason.
             s.bytesPerSample = 2;
         },
         "A movie of more than eight sound tracks is not a movie this system exports: its clips carry at most eight "
         "sound channels, one a track"},
        {"eight-24-bit",
         [](ExportMovieSpec& s) {
             // Eight tracks are within the general limit; it is their 24 bits that exceed what a
             // D-10 clip carries.
             s.soundTracks = 8;
             s.bytesPerSample = 3;
         },
         "A D-10 movie with more than four sound tracks of 24 bits is not a movie this system exports: D-10 clips "
         "carry four sound channels of up to 24 bits or eight of 16 bits"},
        {"hd-without-sound",
         [](ExportMovieSpec& s) {
             // This alters the image description only; the picture bytes still come from the
             // spec's function or d10Sample.
             s.codec = fourCC("xdv2");
             s.soundTracks = 0;
         },
         "An MPEG HD movie without sound tracks is not a movie this system exports: its clips carry at least one "
         "sound channel"},
    };
    return movies;
}
