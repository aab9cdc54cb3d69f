// Sound as the player mixes it: in-memory movies of PCM tracks in every
// coding, their frames held against the gains the movie and its tracks set
// (channel masks written as the conversion writes them, balance, volume,
// mute, clipping), and descriptions whose fields no sound has, refused.
#include "QuickTime/Player/DecodingPlayer.h"
#include "QuickTime/Player/Sound.h"

#include "QuickTime/QuickTime.h"
#include "TestSupport/Command.h"
#include "TestSupport/MovieMaking.h"
#include "TestSupport/PictureMovies.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

using namespace QuickTime;

namespace {

// One track: its description and one frame's bytes, repeated.
struct TrackSpec {
    // The defaults describe mono little-endian 16-bit sound at 48 kHz and full volume, so a test
    // sets just the fields its case is about.
    OSType format = fourCC("sowt");
    int channels = 1;
    int bits = 16;
    // One value for each channel, already coded as format says. Its length has to agree with
    // channels and bits, because addTracks repeats these bytes and counts each repeat as one
    // frame.
    std::vector<std::uint8_t> frame;
    // A channel mask over the track's channels, written as the conversion
    // writes one (mute for 0, else a layout marking unused channels).
    std::optional<std::uint32_t> mask;
    // Fixed point with eight fraction bits: 0x0100 is full volume and 0x80 is half.
    short volume = 0x0100;
    // Also serves as the media's time scale in addTracks, so one frame lasts exactly one unit of
    // media time.
    unsigned rate = 48000;
    // Takes precedence in describe: format, bits and bytesPerFrame are then ignored, and frame
    // must hold a 32-bit float for each channel.
    bool lpcmFloat = false;
    // Written as a version 1 description with this many bytes per frame.
    std::optional<unsigned> bytesPerFrame;
};

// Low byte first, as 'sowt' stores samples: 1000 (0x03E8) becomes E8 03. Negative values come out
// in two's complement, so -30000 (0x8AD0) becomes D0 8A.
std::vector<std::uint8_t> le16(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> bytes;
    for (int v : values) {
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    return bytes;
}

// High byte first, as 'twos' stores samples: -3000 (0xF448) becomes F4 48.
std::vector<std::uint8_t> be16(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> bytes;
    for (int v : values) {
        bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    return bytes;
}

// Leaves volume, rate and bytesPerFrame at their defaults, so describe writes a version 0
// description unless the caller sets bytesPerFrame afterwards, as companded does.
TrackSpec pcm(OSType format, int channels, int bits, std::vector<std::uint8_t> frame,
              std::optional<std::uint32_t> mask = std::nullopt)
{
    TrackSpec spec;
    spec.format = format;
    spec.channels = channels;
    spec.bits = bits;
    spec.frame = std::move(frame);
    spec.mask = mask;
    return spec;
}

// The value must fit 16 signed bits, since le16 keeps only the low two bytes. Without a mask, the
// track gets neither a mute property nor a layout.
TrackSpec mono(int value, std::optional<std::uint32_t> mask = std::nullopt)
{
    TrackSpec spec;
    spec.frame = le16({value});
    spec.mask = mask;
    return spec;
}

// The ASSERT macros return from this helper alone: a failure is recorded, but the caller carries
// on with its next statement.
void writeMask(Track track, unsigned channels, std::uint32_t mask)
{
    // Mute is written for a non-zero mask too, as 0, so a track that was muted before is heard
    // again. A mask of 0 needs no layout and returns early.
    Boolean const mute = mask == 0 ? 1 : 0;
    ASSERT_EQ(QTSetTrackProperty(track, kQTPropertyClass_Audio, kQTAudioPropertyID_Mute, sizeof mute, &mute), noErr);
    if (mask == 0)
        return;
    // The zeroed buffer leaves the layout tag at 0, which means the channels are given by
    // descriptions. The count of those descriptions goes at byte 8, after the 4-byte tag and the
    // 4-byte bitmap.
    std::vector<std::uint8_t> layout(AudioChannelLayoutSize(channels), 0);
    std::memcpy(layout.data() + 8, &channels, 4);
    for (unsigned i = 0; i < channels; ++i) {
        // Bit i of the mask stands for channel i. With two channels and mask 0x1, channel 0 is
        // labelled left and channel 1 unused. The shift binds tighter than the &, so this tests
        // (mask >> i) & 1.
        UInt32 const label = (mask >> i & 1u) != 0 ? (i % 2 == 0 ? kAudioChannelLabel_Left : kAudioChannelLabel_Right)
                                                   : kAudioChannelLabel_Unused;
        // The size of a layout with i descriptions is also the offset of description i, and the
        // label is that description's first field.
        std::memcpy(layout.data() + AudioChannelLayoutSize(i), &label, 4);
    }
    ASSERT_EQ(QTSetTrackProperty(track, kQTPropertyClass_Audio, kQTAudioPropertyID_ChannelLayout, layout.size(),
                                 layout.data()),
              noErr);
}

// Picks one of three forms: float gives a version 2 description, a set bytesPerFrame gives version
// 1, and anything else gives version 0. The caller receives an owner for the handle and must keep
// it while the handle is in use.
SoundDescriptionOwner describe(TrackSpec const& spec)
{
    if (spec.lpcmFloat) {
        AudioStreamBasicDescription format;
        format.mSampleRate = spec.rate;
        format.mFormatID = kAudioFormatLinearPCM;
        format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
        // Uncompressed sound has one frame to a packet, so both sizes are the same: 4 bytes for
        // each channel, or 4 in all for mono.
        format.mBytesPerPacket = format.mBytesPerFrame = static_cast<UInt32>(spec.channels * 4);
        format.mFramesPerPacket = 1;
        format.mChannelsPerFrame = static_cast<UInt32>(spec.channels);
        format.mBitsPerChannel = 32;
        SoundDescriptionHandle handle = nullptr;
        // EXPECT is used because ASSERT needs a function returning void. After a failure the
        // function still returns an owner for whatever the handle holds.
        EXPECT_EQ(QTSoundDescriptionCreate(&format, nullptr, 0, nullptr, 0, kQTSoundDescriptionKind_Movie_Version2,
                                           &handle),
                  noErr);
        return SoundDescriptionOwner(handle);
    }
    if (spec.bytesPerFrame)
        return soundDescriptionV1(spec.format, spec.channels, spec.bits, spec.rate, *spec.bytesPerFrame);
    return soundDescriptionV0(spec.format, spec.channels, spec.bits, spec.rate);
}

// Companded sound: coded in a byte per channel, described as 16 bits decoded.
TrackSpec companded(OSType format, std::vector<std::uint8_t> frame)
{
    // The channel count comes from the number of bytes: {0xAA, 0x2A} makes a two-channel track and
    // {0x80} a mono one.
    TrackSpec spec = pcm(format, static_cast<int>(frame.size()), 16, frame);
    // The stated 16 bits would suggest 4 bytes for two channels, while the coded frame holds 2.
    // Giving the size explicitly makes describe write a version 1 description, which carries it.
    spec.bytesPerFrame = static_cast<unsigned>(frame.size());
    return spec;
}

// A movie of the tracks, each `frames` frames long, its samples in memory.
void addTracks(Movie movie, std::vector<TrackSpec> const& tracks, std::size_t frames)
{
    // Tracks are added in the order of the vector, and that order decides the outcome: the mixing
    // cases expect a mono track's side to follow from its place among the movie's channels.
    for (TrackSpec const& spec : tracks) {
        Track const track = NewMovieTrack(movie, 0, 0, spec.volume);
        HandleOwner const reference = handleDataReference();
        // With the sound's rate as time scale, the sample duration of 1 passed below means one
        // frame, and 64 frames last 64 units.
        Media const media = NewTrackMedia(track, SoundMediaType, static_cast<TimeScale>(spec.rate), reference.handle(),
                                          HandleDataHandlerSubType);
        SoundDescriptionOwner const description = describe(spec);
        std::vector<std::uint8_t> bytes;
        for (std::size_t f = 0; f < frames; ++f)
            bytes.insert(bytes.end(), spec.frame.begin(), spec.frame.end());
        // The size covers all the frames together, while the count tells how many samples the
        // bytes divide into. A failure here leaves this helper at once, with the remaining tracks
        // not added.
        ASSERT_EQ(AddMediaSample2(media, bytes.data(), bytes.size(), 1, 0, description.description(), frames, 0,
                                  nullptr),
                  noErr);
        insertWhole(track);
        if (spec.mask)
            writeMask(track, static_cast<unsigned>(spec.channels), *spec.mask);
    }
}

// Frames of the movie mixed from its start onto a manual sink.
std::vector<std::int16_t> mixed(Movie movie, float volume, bool muted, std::size_t frames)
{
    // The frames pass through a sink, and what the sink took is returned, so a caller sees the mix
    // as an output device would receive it.
    ManualAudioSink sink;
    AudioFormat format;
    EXPECT_TRUE(sink.open(format));
    SoundMixer mixer(movie, nullptr);
    // The order matters: refresh reads the movie with the volume and mute to apply, start sets the
    // position and output format, and only then can render produce frames.
    mixer.refresh(volume, muted);
    mixer.start(0, format);
    // Interleaved stereo, two samples to a frame: the left of frame f is at 2 * f and the right at
    // 2 * f + 1.
    std::vector<std::int16_t> out(frames * 2);
    mixer.render(out.data(), frames);
    // The sink has to take all the frames in one write. If it took fewer, the returned vector
    // would be shorter than its callers index.
    EXPECT_EQ(sink.write(out.data(), frames), frames);
    return sink.takenSamples();
}

// A mono 'sowt' track whose frame f holds f % 30000, so the frames mixed
// show where they came from; in blocks of 40 ms, as the converter writes
// sound.
void addRamp(Movie movie, std::size_t frames)
{
    Track const track = NewMovieTrack(movie, 0, 0, 0x0100);
    HandleOwner const reference = handleDataReference();
    Media const media = NewTrackMedia(track, SoundMediaType, 48000, reference.handle(), HandleDataHandlerSubType);
    SoundDescriptionOwner const description = soundDescriptionV0(fourCC("sowt"), 1, 16, 48000);
    // The remainder keeps values within 16 signed bits; a plain count would overflow after 32767.
    // A value therefore repeats every 30000 frames, and frame 48000 holds 18000.
    std::vector<std::int16_t> ramp(frames);
    for (std::size_t f = 0; f < ramp.size(); ++f)
        ramp[f] = static_cast<std::int16_t>(f % 30000);
    // 1920 frames are 40 ms at 48 kHz, so 48000 frames make 25 samples tables entries to walk. The
    // std::min calls shorten the last block when the length is not a multiple of 1920.
    for (std::size_t at = 0; at < ramp.size(); at += 1920)
        ASSERT_EQ(AddMediaSample2(media, reinterpret_cast<UInt8 const*>(ramp.data() + at),
                                  std::min<std::size_t>(1920, frames - at) * 2, 1, 0, description.description(),
                                  std::min<std::size_t>(1920, frames - at), 0, nullptr),
                  noErr);
    insertWhole(track);
}

} // namespace

TEST(SoundMixing, GainsOfTheMovieAndItsTracks)
{
    // The fields left and right are the exact 16-bit values expected in each of the 64 frames,
    // with no tolerance.
    struct Case {
        char const* name;
        std::vector<TrackSpec> tracks;
        float balance;
        float volume;
        bool muted;
        int left;
        int right;
    };
    // Big-endian 24-bit 0x123456. The case expects 0x1234, the upper 16 bits.
    std::vector<std::uint8_t> const in24 = {0x12, 0x34, 0x56};
    // Full scale is 1.0, so a quarter becomes 0.25 * 32768 = 8192, a value that both float and
    // 16-bit samples hold exactly.
    float const quarter = 0.25f;
    std::vector<std::uint8_t> floatFrame(4);
    std::memcpy(floatFrame.data(), &quarter, 4);
    // Tracks without a layout go to both sides: 1000 + 2000 + 4000 + 8000 = 15000. With layouts,
    // even channels go left and odd ones right, counted over all tracks, muted ones included:
    // channels 0 and 2 of four give 1000 + 4000 = 5000 on the left. Balance lowers only the
    // opposite side, so 0.5 halves the left to 500 and keeps 2000 on the right. Sums clip: 60000
    // becomes 32767. An 8-bit 100 is scaled by 256 to 25600, and 'raw ' is centred on 0x80.
    Case const cases[] = {
        {"four mono, no layout: each to both sides", {mono(1000), mono(2000), mono(4000), mono(8000)}, 0, 1, false,
         15000, 15000},
        {"mask 0x0", {mono(1000, 0), mono(2000, 0), mono(4000, 0), mono(8000, 0)}, 0, 1, false, 0, 0},
        {"mask 0x1", {mono(1000, 1), mono(2000, 0), mono(4000, 0), mono(8000, 0)}, 0, 1, false, 1000, 0},
        {"mask 0x3", {mono(1000, 1), mono(2000, 1), mono(4000, 0), mono(8000, 0)}, 0, 1, false, 1000, 2000},
        {"channels 0 and 2 of four", {mono(1000, 1), mono(2000, 0), mono(4000, 1), mono(8000, 0)}, 0, 1, false, 5000,
         0},
        {"mask 0x33 of eight",
         {mono(1000, 1), mono(2000, 1), mono(4000, 0), mono(8000, 0), mono(100, 1), mono(200, 1), mono(400, 0),
          mono(800, 0)},
         0, 1, false, 1100, 2200},
        {"balance -1", {mono(1000, 1), mono(2000, 1)}, -1, 1, false, 1000, 0},
        {"balance +1", {mono(1000, 1), mono(2000, 1)}, 1, 1, false, 0, 2000},
        {"balance 0.5", {mono(1000, 1), mono(2000, 1)}, 0.5f, 1, false, 500, 2000},
        {"volume 0", {mono(1000, 1), mono(2000, 1)}, 0, 0, false, 0, 0},
        {"volume 0.5", {mono(1000, 1), mono(2000, 1)}, 0, 0.5f, false, 500, 1000},
        {"muted", {mono(1000, 1), mono(2000, 1)}, 0, 1, true, 0, 0},
        {"track volume 0.5", {[] { TrackSpec t = mono(1000); t.volume = 0x80; return t; }()}, 0, 1, false, 500, 500},
        {"stereo 'twos'", {pcm(fourCC("twos"), 2, 16, be16({1000, -3000}))}, 0, 1, false, 1000, -3000},
        {"stereo, channel 1 unused", {pcm(fourCC("twos"), 2, 16, be16({1000, -3000}), 0x1)}, 0, 1, false, 1000,
         0},
        {"two full-scale tracks clip high", {mono(30000), mono(30000)}, 0, 1, false, 32767, 32767},
        {"two full-scale tracks clip low", {mono(-30000), mono(-30000)}, 0, 1, false, -32768, -32768},
        {"8-bit 'twos'", {pcm(fourCC("twos"), 1, 8, {100})}, 0, 1, false, 25600, 25600},
        {"8-bit 'raw '", {pcm(fourCC("raw "), 1, 8, {0x80 + 100})}, 0, 1, false, 25600, 25600},
        {"'in24'", {pcm(fourCC("in24"), 1, 24, in24)}, 0, 1, false, 0x1234, 0x1234},
        {"'lpcm' float", {[&] { TrackSpec t; t.frame = floatFrame; t.lpcmFloat = true; return t; }()}, 0, 1, false,
         8192, 8192},
        {"'alaw'", {companded(fourCC("alaw"), {0xAA, 0x2A})}, 0, 1, false, 32256, -32256},
        {"'ulaw'", {companded(fourCC("ulaw"), {0x80})}, 0, 1, false, 32124, 32124},
        {"'8Aes' plays silent without its decoder", {pcm(fourCC("8Aes"), 1, 16, le16({1000})), mono(10)}, 0, 1,
         false, 10, 10},
    };
    // Each case builds a movie of its own, so no balance, mask or volume carries over into the
    // next.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedMovie owner;
        addTracks(owner.movie, c.tracks, 64);
        ASSERT_EQ(SetMovieAudioBalance(owner.movie, c.balance, 0), noErr);
        std::vector<std::int16_t> const frames = mixed(owner.movie, c.volume, c.muted, 64);
        ASSERT_EQ(frames.size(), 128u);
        // The source frames are all alike and already at the output's rate, so the gain has to be
        // right from the very first frame, with no fade at the start.
        for (std::size_t f = 0; f < 64; ++f) {
            ASSERT_EQ(frames[2 * f], c.left) << "frame " << f;
            ASSERT_EQ(frames[2 * f + 1], c.right) << "frame " << f;
        }
    }
}

TEST(SoundMixing, TheMixRunsOnFromAnyTimeAndEndsInSilence)
{
    OwnedMovie owner;
    addRamp(owner.movie, 48000);
    SoundMixer mixer(owner.movie, nullptr);
    mixer.refresh(1, false);
    AudioFormat const format;
    // 0.5 s into the movie (movie time scale 600).
    mixer.start(300, format);
    // Only 24000 frames remain after the starting point, so the room for 24010 leaves 10 frames
    // past the end of the movie.
    std::vector<std::int16_t> out(2 * 24010);
    // Two calls of different lengths: the second must go on at the frame where the first stopped,
    // and it also runs over the end. Starting at frame 24000 falls halfway into a 1920-frame
    // block, since 24000 / 1920 = 12.5.
    mixer.render(out.data(), 10);
    mixer.render(out.data() + 20, 24000);
    for (std::size_t k = 0; k < 24000; ++k) {
        // The values climb from 24000, wrap to 0 at k = 6000 and finish at 17999. A frame lost or
        // doubled between blocks or calls would shift all that follow.
        ASSERT_EQ(out[2 * k], static_cast<std::int16_t>((24000 + k) % 30000)) << k;
        ASSERT_EQ(out[2 * k + 1], out[2 * k]);
    }
    for (std::size_t k = 24000; k < 24010; ++k)
        ASSERT_EQ(out[2 * k], 0) << k;
}

// A track whose data reference is replaced (a proxy written under a name
// of its own, then moved into place) is mixed from where its data is now:
// the table kept from the last refresh named the place it had left.
TEST(SoundMixing, ATrackWhoseDataMovesIsMixedFromWhereItIsNow)
{
    std::string const folder = scratchFolder("moved-sound");
    std::string const writing = folder + "/InProgress-proxy.raw";
    std::string const stored = folder + "/proxy.raw";
    // A file left by an earlier run is removed first, so the sound cannot be found there before
    // this test moves it into place.
    std::filesystem::remove(stored);
    constexpr std::size_t frames = 4800;
    // Values start at 1, so no frame of the data is silent and the all-zero check below cannot be
    // met by real sound.
    std::vector<std::int16_t> ramp(frames);
    for (std::size_t f = 0; f < frames; ++f)
        ramp[f] = static_cast<std::int16_t>(f + 1);
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file closed before it is renamed.
    std::ofstream(writing, std::ios::binary).write(reinterpret_cast<char const*>(ramp.data()), frames * 2);
    OwnedMovie owner;
    Track const track = NewMovieTrack(owner.movie, 0, 0, 0x0100);
    HandleOwner const before = fileDataReference(writing);
    Media const media = NewTrackMedia(track, SoundMediaType, 48000, before.handle(), AliasDataHandlerSubType);
    SoundDescriptionOwner const description = soundDescriptionV0(fourCC("sowt"), 1, 16, 48000);
    // The sample is added by reference: the movie records offset 0 and the byte count, and the
    // sound stays in the file. That is why the rename below matters.
    ASSERT_EQ(AddMediaSampleReference(media, 0, frames * 2, 1, description.description(), frames, 0, nullptr), noErr);
    insertWhole(track);
    std::filesystem::rename(writing, stored);

    SoundMixer mixer(owner.movie, nullptr);
    AudioFormat const format;
    std::vector<std::int16_t> out(2 * 480);
    // Missing data is expected to give silence from render, not a failure of refresh or start.
    mixer.refresh(1, false);
    mixer.start(0, format);
    mixer.render(out.data(), 480);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t v) { return v == 0; }))
        << "the data is no longer where the movie says";

    HandleOwner const after = fileDataReference(stored);
    // Data references are numbered from 1. The offset and size recorded for the sample stay as
    // they were and now apply to the new file.
    ASSERT_EQ(SetMediaDataRef(media, 1, after.handle(), AliasDataHandlerSubType), noErr);
    // The same mixer is used on purpose, since a new one would have nothing kept to replace. start
    // is called again because the silent render had already moved on by 480 frames.
    mixer.refresh(1, false);
    mixer.start(0, format);
    mixer.render(out.data(), 480);
    for (std::size_t k = 0; k < 480; ++k) {
        ASSERT_EQ(out[2 * k], ramp[k]) << k;
        ASSERT_EQ(out[2 * k + 1], ramp[k]) << k;
    }
}

TEST(SoundMixing, DescriptionsNoSoundHasAreRefused)
{
    struct Case {
        char const* name;
        OSType format;
        int channels;
        int bits;
        unsigned rate;
        std::optional<unsigned> bytesPerFrame;
        // Says whether the description must be accepted. The test holds both the presence of a
        // format and the absence of a refusal text against it.
        bool plays;
    };
    // Two channels of 16 bits take 4 bytes a frame, so a version 1 description stating 4 is
    // accepted, while 6 or 0x7FFFFFFF contradicts its own channels and bits. The last two rows
    // have sound fields and are refused for their format alone.
    Case const cases[] = {
        {"16-bit stereo", fourCC("twos"), 2, 16, 48000, std::nullopt, true},
        {"version 1 agreeing", fourCC("sowt"), 2, 16, 48000, 4u, true},
        {"no channels", fourCC("twos"), 0, 16, 48000, std::nullopt, false},
        {"33 channels", fourCC("twos"), 33, 16, 48000, std::nullopt, false},
        {"no bits", fourCC("twos"), 2, 0, 48000, std::nullopt, false},
        {"72 bits", fourCC("twos"), 1, 72, 48000, std::nullopt, false},
        {"rate 0", fourCC("twos"), 2, 16, 0, std::nullopt, false},
        {"bytes per frame disagree", fourCC("sowt"), 2, 16, 48000, 6u, false},
        {"a huge bytes per frame", fourCC("sowt"), 2, 16, 48000, 0x7FFFFFFFu, false},
        {"'8Aes' without its decoder", fourCC("8Aes"), 2, 16, 48000, std::nullopt, false},
        {"a format with no decoder", fourCC("mp4a"), 2, 16, 48000, std::nullopt, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        SoundDescriptionOwner const description =
            c.bytesPerFrame ? soundDescriptionV1(c.format, c.channels, c.bits, c.rate, *c.bytesPerFrame)
                            : soundDescriptionV0(c.format, c.channels, c.bits, c.rate);
        std::vector<std::uint8_t> const bytes = detail::descriptionBytes(description.description());
        SoundFormatResult const result = soundFormatOf(bytes);
        EXPECT_EQ(result.format.has_value(), c.plays) << result.refusal;
        // The refusal text must be empty exactly when a format is returned, so a caller can rely
        // on being given a reason.
        EXPECT_EQ(result.refusal.empty(), c.plays);
    }
    // Rates past 16.16 numbers come in version 2 descriptions.
    for (double const rate : {768000.0, 768001.0, -48000.0, 0.0}) {
        // 768000 is the highest of these rates to be accepted and 768001 is already too high;
        // negative and zero rates are refused too.
        SCOPED_TRACE(rate);
        TrackSpec spec;
        spec.lpcmFloat = true;
        SoundDescriptionOwner const description = describe(spec);
        std::vector<std::uint8_t> bytes = detail::descriptionBytes(description.description());
        // Guards the copy below, which writes at a fixed offset and would run past a shorter
        // description.
        ASSERT_GE(bytes.size(), sizeof(SoundDescriptionV2));
        // The description is created at a valid 48000 and only its rate field is overwritten, so
        // soundFormatOf alone judges the odd rates, not the call that creates descriptions.
        std::memcpy(bytes.data() + offsetof(SoundDescriptionV2, audioSampleRate), &rate, sizeof rate);
        EXPECT_EQ(soundFormatOf(bytes).format.has_value(), rate == 768000.0);
    }
}

TEST(SoundSync, PicturesFollowTheFramesHeard)
{
    OwnedMovie owner;
    // Three seconds of sound, so the seek to 1 s and the stretch at rate 2 stay inside the movie.
    addRamp(owner.movie, 48000 * 3);
    ManualAudioSink* sink = nullptr;
    // The factory holds a reference to the local variable sink, so it has to be replaced before
    // this test returns, as the last statement does.
    SetAudioSinkFactory([&sink] {
        auto made = std::make_unique<ManualAudioSink>(48000);
        // Only a plain pointer is kept; ownership goes to whoever called the factory. The pointer
        // is used only inside the block where the player lives.
        sink = made.get();
        return made;
    });
    auto base = std::make_shared<ManualPlayerClock>();
    auto clock = std::make_shared<SoundClock>(base);
    auto scheduler = std::make_shared<ManualPlayerScheduler>();
    DecodingPlayer::Options options;
    options.convert = false;
    options.sound = true;
    // The test calls feed itself, so the amount fed and heard at each step is fixed and does not
    // depend on a thread's timing.
    options.feedSound = false;
    {
        // The player lives in an inner block, so it is destroyed before the sink factory is
        // cleared.
        DecodingPlayer player(owner.movie, clock, scheduler, options);
        SoundPlayback& sound = *player.sound();
        // Frames heard, fed as the feeding thread would.
        auto const hear = [&](std::int64_t frames) {
            // Frames are released in steps of at most 1000, with a feed before each one to refill
            // the sink. Hearing 24000 frames takes 24 rounds, and the last feed lets the playback
            // run once more after the final release.
            for (std::int64_t done = 0; done < frames; done += 1000) {
                sound.feed();
                sink->release(std::min<std::int64_t>(1000, frames - done));
            }
            sound.feed();
        };

        player.setRate(1);
        ASSERT_NE(sink, nullptr);
        EXPECT_TRUE(sound.playing());
        EXPECT_TRUE(clock->following());
        // The steady clock moving alone moves nothing; 0.5 s heard moves the
        // movie 0.5 s exactly (a time scale of 600).
        base->advance(100000);
        EXPECT_EQ(player.currentTime(), 0);
        hear(24000);
        // 24000 frames at 48 kHz are 0.5 s, which is 300 units at 600 to the second. The 0.1 s the
        // steady clock moved earlier is not counted.
        EXPECT_EQ(player.currentTime(), 300);
        // currentTime answers from the clock directly, while the movie's own time is read only
        // after the scheduled work has run.
        scheduler->fire();
        EXPECT_EQ(GetMovieTime(owner.movie, nullptr), 300);
        std::vector<std::int16_t> const heard = sink->takenSamples();
        ASSERT_GE(heard.size(), 2u * 24000);
        // Sample 2 * 23999 is the left side of frame 23999, still below the wrap at 30000, so its
        // value equals its frame number.
        EXPECT_EQ(heard[2 * 23999], 23999);

        // A seek flushes what was not heard and plays on from the new time.
        int const flushes = sink->flushes();
        // The sink keeps a record of what it took even after a flush, so this length is the index
        // of the first sample taken after the seek.
        std::size_t const before = sink->takenSamples().size();
        player.setCurrentTime(600);
        EXPECT_GT(sink->flushes(), flushes);
        EXPECT_EQ(sink->bufferedFrames(), 0);
        hear(4800);
        std::vector<std::int16_t> const after = sink->takenSamples();
        ASSERT_GT(after.size(), before + 2);
        // Time 600 is 1 s, or frame 48000, whose ramp value is 18000. Anything else here would
        // mean old frames were fed after the seek.
        EXPECT_EQ(after[before], 48000 % 30000);
        // 4800 frames are 0.1 s, which adds 60 units to the time sought.
        EXPECT_EQ(player.currentTime(), 600 + 60);

        // Rate 2 is silent: the sink paused and flushed, the steady clock
        // driving time.
        player.setRate(2);
        EXPECT_FALSE(sound.playing());
        EXPECT_TRUE(sink->paused());
        EXPECT_EQ(sink->bufferedFrames(), 0);
        EXPECT_FALSE(clock->following());
        base->advance(250000);
        // The steady clock counts microseconds: 0.25 s at rate 2 is 0.5 s of the movie, or 300
        // units.
        EXPECT_EQ(player.currentTime(), 660 + 300);

        // Back at rate 1 with a sink that stops taking frames: after half a
        // second the steady clock takes over.
        player.setRate(1);
        EXPECT_TRUE(sound.playing());
        EXPECT_FALSE(sink->paused());
        base->advance(400000);
        // Nothing is released in these 0.4 s, so time stands still while the clock goes on
        // trusting the sound.
        EXPECT_EQ(player.currentTime(), 960);
        EXPECT_TRUE(clock->following());
        base->advance(200000);
        // The stall now totals 0.6 s, past the half second allowed.
        EXPECT_FALSE(clock->following());
        base->advance(500000);
        // Time goes on from 960, where the sound stopped. The 0.6 s spent waiting is not made up;
        // only the 0.5 s after the switch adds 300 units.
        EXPECT_EQ(player.currentTime(), 960 + 300);
        scheduler->fire();
        // The playback is seen to have stopped once the scheduled work has run, which is later
        // than the clock's own switch.
        EXPECT_FALSE(sound.playing());
    }
    // Removes the factory that refers to this test's local variable, so a later test cannot call
    // it.
    SetAudioSinkFactory({});
}

TEST(SoundMixing, OneTrackMixesAsFfmpegDecodesIt)
{
    // Movies ffmpeg writes, each of one track, mixed at balance 0 against
    // ffmpeg's own decoding to 16-bit stereo at 48 kHz. ffmpeg's own upmix
    // of mono lowers it by 3 dB; the player sends mono to both sides whole,
    // so mono is held against ffmpeg's decoding with that routing. At the
    // output's rate the samples are equal; at another (as the proxies' 8 kHz
    // A-law in two channels) within one step of 16 bits of ffmpeg's own
    // resampling (the same resampler at its default filter) over the whole
    // track, the filter's tail included, silence after it, and from a time
    // in the middle, as after a seek, past the filter's first frames.
    std::string const mono = "-af 'pan=stereo|c0=c0|c1=c0'";
    // The length depends on the rate: 0.3 s at 48 kHz gives 14400 output frames, while other rates
    // get 0.5 s, which is 24000 frames once resampled.
    auto const sine = [](int frequency, int rate) {
        return "-f lavfi -i sine=frequency=" + std::to_string(frequency) + ":sample_rate=" + std::to_string(rate) +
               ":duration=" + (rate == 48000 ? "0.3" : "0.5");
    };
    struct Case {
        std::string name;
        std::string making;
        std::string routing;
        // Chooses the expected length and the tolerance, and whether the mix is also tried from
        // the middle.
        bool resampled;
    } const cases[] = {
        {"pcm_s16be", sine(997, 48000) + " -c:a pcm_s16be", mono, false},
        {"pcm_s16le", sine(997, 48000) + " -c:a pcm_s16le", mono, false},
        {"pcm_s24be", sine(997, 48000) + " -c:a pcm_s24be", mono, false},
        {"pcm_s24le", sine(997, 48000) + " -c:a pcm_s24le", mono, false},
        {"pcm_f32le", sine(997, 48000) + " -c:a pcm_f32le", mono, false},
        {"A-law, 8 kHz, two channels",
         sine(440, 8000) + " " + sine(1250, 8000) + " -filter_complex amerge=inputs=2 -c:a pcm_alaw", "", true},
        {"16 bits, 44.1 kHz, mono", sine(997, 44100) + " -c:a pcm_s16le", mono, true},
        {"24 bits, 32 kHz, mono", sine(3000, 32000) + " -c:a pcm_s24le", mono, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const folder = scratchFolder("sound-ffmpeg");
        std::string const movie = folder + "/movie.mov";
        ASSERT_EQ(runCommand("ffmpeg -hide_banner -loglevel error -y " + c.making + " " + movie).status, 0);
        CommandOutput const decoded = runCommand("ffmpeg -hide_banner -loglevel error -i " + movie + " -map 0:a:0 " +
                                                 c.routing + " -f s16le -ac 2 -ar 48000 -");
        ASSERT_EQ(decoded.status, 0);
        // The text holds raw bytes from standard output, 4 for each stereo frame.
        std::size_t const frames = decoded.text.size() / 4;
        ASSERT_EQ(frames, c.resampled ? 24000u : 14400u);
        std::vector<std::int16_t> expected(frames * 2);
        std::memcpy(expected.data(), decoded.text.data(), frames * 4);

        HandleOwner const reference = fileDataReference(movie);
        Movie opened = nullptr;
        ASSERT_EQ(NewMovieFromDataRef(&opened, 0, nullptr, reference.handle(), AliasDataHandlerSubType), noErr);
        // The extra 100 frames reach past the end of the track, where silence is expected.
        std::vector<std::int16_t> const got = mixed(opened, 1, false, frames + 100);
        // Keeps the largest difference over both sides. The subtraction is done in int, so two
        // samples at opposite extremes do not overflow.
        int worst = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, std::abs(got[i] - expected[i]));
        EXPECT_LE(worst, c.resampled ? 1 : 0);
        EXPECT_TRUE(std::all_of(got.begin() + static_cast<std::ptrdiff_t>(expected.size()), got.end(),
                                [](std::int16_t v) { return v == 0; }));
        if (c.resampled) {
            // From 0.25 s on: the filter starts afresh there.
            SoundMixer mixer(opened, nullptr);
            mixer.refresh(1, false);
            AudioFormat format;
            // A quarter of the time scale is 0.25 s, which is frame 12000 of the output. The
            // comparison below adds that offset to the expected samples.
            mixer.start(GetMovieTimeScale(opened) / 4, format);
            std::vector<std::int16_t> later(2 * 4800);
            mixer.render(later.data(), 4800);
            worst = 0;
            // Starts 100 frames in, since a filter started here lacks the earlier input that
            // ffmpeg's continuous run had.
            for (std::size_t i = 2 * 100; i < later.size(); ++i)
                worst = std::max(worst, std::abs(later[i] - expected[2 * 12000 + i]));
            EXPECT_LE(worst, 1);
        }
        DisposeMovie(opened);
    }
}

namespace {

// A sound server of the test's own: a PulseAudio daemon with a null sink,
// its runtime files in a private folder (never the user's server), and what
// the sink plays recorded from its monitor.
class PrivateSoundServer {
public:
    PrivateSoundServer()
    {
        // A writable array is needed because mkdtemp puts the name it chose in place of the X
        // characters. On failure folder_ stays empty and ready() stays false.
        char folder[] = "/tmp/skiffa-sound-XXXXXX";
        if (::mkdtemp(folder) == nullptr)
            return;
        folder_ = folder;
        std::string const environment = "HOME=" + folder_ + " XDG_RUNTIME_DIR=" + folder_ +
                                        " PULSE_RUNTIME_PATH=" + folder_ + " PULSE_STATE_PATH=" + folder_;
        // The daemon runs in the background with its output sent to a log, so the first line the
        // shell prints is its process id. With -n no default script is loaded, leaving just the
        // null sink and the socket, and the idle time of -1 keeps it up while no client is
        // connected.
        CommandOutput const started = runCommand(
            environment + " pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes"
                          " -L 'module-null-sink sink_name=heard' -L 'module-native-protocol-unix socket=" +
            folder_ + "/native' >" + folder_ + "/daemon.log 2>&1 & echo $!");
        if (started.status != 0 || started.lines.empty())
            return;
        daemon_ = started.lines.front();
        server_ = "PULSE_SERVER=unix:" + folder_ + "/native";
        // Up to 100 tries with 50 ms between them, about 5 s and the time the commands take.
        // Setting the default sink succeeds only once the server answers, so it doubles as the
        // readiness test.
        for (int i = 0; i < 100; ++i) {
            if (runCommand(server_ + " pactl set-default-sink heard 2>/dev/null").status == 0) {
                ready_ = true;
                break;
            }
            ::usleep(50000);
        }
    }
    ~PrivateSoundServer()
    {
        // Waits until the process is gone, since the daemon could otherwise still be writing into
        // the folder removed next.
        if (!daemon_.empty())
            runCommand("kill " + daemon_ + "; while kill -0 " + daemon_ + " 2>/dev/null; do sleep 0.05; done");
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }
    bool ready() const { return ready_; }
    std::string const& environment() const { return server_; }

    // Runs the command while the sink's monitor is recorded; answers what
    // was heard, 16-bit stereo at 48 kHz.
    std::vector<std::int16_t> recordWhile(std::string const& command, CommandOutput& output)
    {
        // The same file serves each recording; the shell's redirection empties it before the next
        // one.
        std::string const recording = folder_ + "/heard.raw";
        CommandOutput const recorder =
            runCommand(server_ + " parec --latency-msec=20 -d heard.monitor --raw --format=s16le --rate=48000 --channels=2 >" +
                       recording + " 2>/dev/null & echo $!");
        ::usleep(300000);
        // The recorder gets 0.3 s to connect before the command starts and 0.2 s after it ends, so
        // the beginning and the tail are caught. The recording therefore has silence at both ends,
        // which sideHeard leaves out.
        output = runCommand(server_ + " " + command, true);
        ::usleep(200000);
        if (!recorder.lines.empty())
            runCommand("kill " + recorder.lines.front());
        std::ifstream in(recording, std::ios::binary);
        std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

private:
    std::string folder_;
    std::string daemon_;
    std::string server_;
    bool ready_ = false;
};

// One side of a recording: how loud it is and, from its zero crossings, its
// frequency, over the frames where either side sounds.
struct SideHeard {
    double rms = 0;
    double frequency = 0;
};

SideHeard sideHeard(std::vector<std::int16_t> const& stereo, int side)
{
    std::size_t const frames = stereo.size() / 2;
    // These starting values mean that nothing was found: an empty or silent recording leaves first
    // at or above last, and the zeros of SideHeard are returned.
    std::size_t first = frames;
    std::size_t last = 0;
    for (std::size_t f = 0; f < frames; ++f)
        if (std::abs(stereo[2 * f]) > 300 || std::abs(stereo[2 * f + 1]) > 300) {
            // A frame counts when either side passes 300. A silent side is thus measured over the
            // same stretch as the sounding one and shows a low level there.
            first = std::min(first, f);
            last = f;
        }
    SideHeard heard;
    if (first >= last)
        return heard;
    double sum = 0;
    int crossings = 0;
    for (std::size_t f = first; f <= last; ++f) {
        double const value = stereo[2 * f + static_cast<std::size_t>(side)];
        sum += value * value;
        // Counts changes of sign between neighbouring frames, with zero taken as positive. The
        // first frame is skipped because it has no neighbour inside the stretch.
        if (f > first && (stereo[2 * (f - 1) + static_cast<std::size_t>(side)] < 0) != (value < 0))
            ++crossings;
    }
    double const seconds = static_cast<double>(last - first + 1) / 48000;
    heard.rms = std::sqrt(sum / static_cast<double>(last - first + 1));
    // A sine crosses zero twice in each cycle: 4000 crossings in 2 s give 4000 / 2 / 2 = 1000 Hz.
    heard.frequency = crossings / 2.0 / seconds;
    return heard;
}

} // namespace

TEST(SoundDevice, PlaysThroughASoundServer)
{
    // Without the daemon and its two tools the test is skipped, not failed.
    if (runCommand("command -v pulseaudio && command -v parec && command -v pactl").status != 0)
        GTEST_SKIP() << "no PulseAudio daemon or its tools here";
    PrivateSoundServer server;
    ASSERT_TRUE(server.ready());

    // 1 kHz on channel 0 and 2 kHz on channel 1, one mono track each, routed
    // by the layouts the conversion writes; then the same movie with channel
    // 0 turned off (mask 0x2), and with the balance all to the left.
    std::string const folder = scratchFolder("sound-server");
    std::string const tones = folder + "/tones.mov";
    ASSERT_EQ(runCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=1000:sample_rate=48000:"
                         "duration=3 -f lavfi -i sine=frequency=2000:sample_rate=48000:duration=3 -map 0 -map 1 "
                         "-c:a pcm_s16le " + tones)
                  .status,
              0);
    struct Case {
        char const* name;
        std::uint32_t mask;
        float balance;
        bool left;
        bool right;
    } const cases[] = {
        {"both channels", 0x3, 0, true, true},
        {"mask 0x2", 0x2, 0, false, true},
        {"balance -1", 0x3, -1, true, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        HandleOwner const reference = fileDataReference(tones);
        Movie movie = nullptr;
        ASSERT_EQ(NewMovieFromDataRef(&movie, 0, nullptr, reference.handle(), AliasDataHandlerSubType), noErr);
        ASSERT_EQ(GetMovieTrackCount(movie), 2);
        // ffmpeg leaves all sound tracks but the first disabled, as
        // alternates; the conversion's movies play every channel's track.
        for (long t = 0; t < 2; ++t) {
            SetTrackEnabled(GetMovieIndTrack(movie, t + 1), 1);
            // Each track has a single channel, so it gets one bit of the mask: 0x2 mutes the first
            // track and leaves the second on. Track indexes start at 1, hence t + 1.
            writeMask(GetMovieIndTrack(movie, t + 1), 1, c.mask >> t & 1u);
        }
        ASSERT_EQ(SetMovieAudioBalance(movie, c.balance, 0), noErr);
        std::string const played = folder + "/played.mov";
        // The player program opens this saved movie in a process of its own, so the mutes, layouts
        // and balance must survive being written and read again.
        ASSERT_EQ(writeMovieOnly(movie, played), noErr);
        DisposeMovie(movie);

        CommandOutput output;
        std::vector<std::int16_t> const heard =
            server.recordWhile(std::string(QTPLAY_PROGRAM) + " --sound --play 2 " + played, output);
        EXPECT_EQ(output.status, 0) << output.text;
        EXPECT_EQ(output.text.find("No sound output"), std::string::npos) << output.text;
        SideHeard const left = sideHeard(heard, 0);
        SideHeard const right = sideHeard(heard, 1);
        if (c.left) {
            EXPECT_GT(left.rms, 1000);
            // The two tones differ, so the frequency shows which track reached this side, and
            // swapped channels would fail. The allowance is 2 percent here and for the 2 kHz tone.
            EXPECT_NEAR(left.frequency, 1000, 20);
        } else {
            EXPECT_LT(left.rms, 10);
        }
        if (c.right) {
            EXPECT_GT(right.rms, 1000);
            EXPECT_NEAR(right.frequency, 2000, 40);
        } else {
            EXPECT_LT(right.rms, 10);
        }
        // The pictures' clock is the sound heard: after 2 s the two agree.
        auto const report = std::find_if(output.lines.begin(), output.lines.end(),
                                         [](std::string const& line) { return line.starts_with("heard\t"); });
        // Checked before it is dereferenced. The line must split at tabs into the word and two
        // numbers, which are then compared with each other.
        ASSERT_NE(report, output.lines.end()) << output.text;
        std::vector<std::string> const fields = splitText(*report, '\t');
        ASSERT_EQ(fields.size(), 3u);
        // Makes sure that more than a second was really counted; two values near zero would also
        // agree.
        EXPECT_GT(std::stod(fields[2]), 1.0);
        EXPECT_LT(std::abs(std::stod(fields[1]) - std::stod(fields[2])), 0.04) << *report;
    }
}

TEST(SoundDevice, WithoutAServerPlaysOnTheNullSink)
{
    // A server that is not there: said once, and the pictures are those
    // shown without sound.
    std::string const folder = scratchFolder("sound-none");
    std::string const movie = folder + "/movie.mov";
    ASSERT_EQ(runCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=1000:duration=1 -f lavfi "
                         "-i testsrc=size=64x48:rate=25:duration=1 -c:v mpeg4 -c:a pcm_s16le " + movie)
                  .status,
              0);
    std::string const run = std::string(QTPLAY_PROGRAM) + " --md5 --play 0.3 " + movie;
    // The reference run has the same options apart from --sound, so a difference in its first
    // picture can only come from asking for sound.
    CommandOutput const silent = runCommand(run);
    CommandOutput const aloud =
        runCommand("PULSE_SERVER=unix:" + folder + "/no-such-socket " + run + " --sound", true);
    EXPECT_EQ(aloud.status, 0) << aloud.text;
    std::size_t const said = aloud.text.find("No sound output: ");
    EXPECT_NE(said, std::string::npos) << aloud.text;
    // Searching again from just past the first match shows the message is not repeated. If it was
    // missing altogether, said + 1 wraps to 0 and this search finds nothing either, so only the
    // check above fails.
    EXPECT_EQ(aloud.text.find("No sound output: ", said + 1), std::string::npos) << aloud.text;
    ASSERT_FALSE(silent.lines.empty());
    // The first picture is up before the clock starts, in both runs alike.
    auto const firstPicture = [](CommandOutput const& out) {
        for (std::string const& line : out.lines)
            if (std::vector<std::string> const fields = splitText(line, '\t'); fields.size() == 3)
                return fields[2];
        return std::string();
    };
    // firstPicture returns an empty string when no line fits. Without this check, two runs that
    // showed no picture would compare as equal.
    EXPECT_FALSE(firstPicture(silent).empty());
    EXPECT_EQ(firstPicture(aloud), firstPicture(silent));
}
