// The sound half of playback. The mixer's snapshot of the tracks is made on
// the main thread and replaced whole; rendering reads sample bytes through
// the SampleSource in windows of contiguous frames and decodes each frame
// as it mixes it.
#include "QuickTime/Player/Sound.h"

#include "QuickTime/AudioCodec.h"
#include "QuickTime/Bytes.h"
#include "QuickTime/CoreAudio.h"
#include "QuickTime/Descriptions.h"
#include "QuickTime/Model.h"
#include "QuickTime/Player/Resampler.h"

#include "Foundation/Exception.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

namespace QuickTime {

namespace {

// Counts from a monotonic clock, so setting the system's time neither jumps nor rewinds the frames
// a NullAudioSink says it has played.
std::int64_t steadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Guards `installedFactory`, which may be replaced on one thread while another makes a sink.
std::mutex factoryLock;
AudioSinkFactory installedFactory;

} // namespace

// ---- sinks -----------------------------------------------------------------

bool NullAudioSink::open(AudioFormat& format)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A format without a rate is timed at 48000, which also keeps the played count moving in
    // playedLocked().
    rate_ = format.rate > 0 ? format.rate : 48000;
    written_ = playedAtSince_ = 0;
    since_ = steadyMicroseconds();
    running_ = true;
    return true;
}

// Frames heard so far, worked out from elapsed time; the caller holds `mutex_`. While running,
// 500000 microseconds at 48000 Hz add 24000 frames to `playedAtSince_`. The result is capped at
// `written_`, since a sink cannot have played what it was not given.
std::int64_t NullAudioSink::playedLocked()
{
    // Paused, the count stands still at what pause() stored.
    if (!running_)
        return playedAtSince_;
    std::int64_t const elapsed = steadyMicroseconds() - since_;
    std::int64_t const heard = playedAtSince_ + elapsed * static_cast<std::int64_t>(rate_) / 1000000;
    return std::min(heard, written_);
}

std::size_t NullAudioSink::write(void const*, std::size_t count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // An underrun restarts the steady clock from what was heard.
    std::int64_t const played = playedLocked();
    // Everything written has been heard, so time has been passing with nothing to play. Without
    // the restart that gap would count towards the new frames: a second of silence at 48000 Hz
    // would make a block of 1024 frames heard the moment it is written.
    if (running_ && played == written_) {
        playedAtSince_ = played;
        since_ = steadyMicroseconds();
    }
    written_ += static_cast<std::int64_t>(count);
    // Accepts whatever it is given; the feeder holds itself back by bufferedFrames().
    return count;
}

std::int64_t NullAudioSink::framesPlayed()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return playedLocked();
}

std::int64_t NullAudioSink::bufferedFrames()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return written_ - playedLocked();
}

void NullAudioSink::pause()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The count has to be taken before `running_` is cleared, because playedLocked() then answers
    // `playedAtSince_` alone and the time since the last start would be lost.
    playedAtSince_ = playedLocked();
    running_ = false;
}

void NullAudioSink::resume()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Restarting the time here leaves the pause out of the count. A sink already running keeps its
    // `since_`, or the frames heard since then would be forgotten.
    if (!running_) {
        since_ = steadyMicroseconds();
        running_ = true;
    }
}

void NullAudioSink::flush()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Drops what is queued by drawing `written_` back to what was heard. The played count itself
    // does not go back, which SoundClock relies on when it measures from an anchor.
    playedAtSince_ = written_ = playedLocked();
    since_ = steadyMicroseconds();
}

void NullAudioSink::close()
{
    // pause() takes `mutex_` itself, so the lock must not be held here.
    pause();
}

bool ManualAudioSink::open(AudioFormat& format)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A refusal text set beforehand makes the open fail, which takes SoundPlayback down its path
    // to a NullAudioSink.
    if (!refusal_.empty())
        return false;
    format_ = format;
    return true;
}

std::size_t ManualAudioSink::write(void const* frames, std::size_t count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Room is the capacity less what is queued: with a capacity of 4096 and 4000 frames waiting, a
    // write of 1024 takes 96. The feeder keeps the other 928 for later. A full sink takes 0, which
    // ends the feeder's loop.
    auto const room = static_cast<std::int64_t>(capacity_) - (written_ - played_);
    std::size_t const took = std::min(count, static_cast<std::size_t>(std::max<std::int64_t>(0, room)));
    auto const* bytes = static_cast<std::uint8_t const*>(frames);
    // `taken_` is a record of accepted bytes, separate from the counts: flush() leaves it alone,
    // so it can hold frames that were dropped before being played.
    taken_.insert(taken_.end(), bytes, bytes + took * format_.bytesPerFrame());
    written_ += static_cast<std::int64_t>(took);
    return took;
}

std::int64_t ManualAudioSink::framesPlayed()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return played_;
}

std::int64_t ManualAudioSink::bufferedFrames()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return written_ - played_;
}

void ManualAudioSink::pause()
{
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = true;
}

void ManualAudioSink::resume()
{
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = false;
}

void ManualAudioSink::flush()
{
    std::lock_guard<std::mutex> lock(mutex_);
    written_ = played_;
    ++flushes_;
}

// Nothing is released, so the recorded bytes and the counts can still be read afterwards.
void ManualAudioSink::close() {}

// Stands in for time passing: the caller says how many frames were heard. The count stops at
// `written_`, so releasing 1000 with 300 queued plays 300, and a paused sink plays none.
void ManualAudioSink::release(std::int64_t frames)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!paused_)
        played_ = std::min(written_, played_ + frames);
}

// Reads the recorded bytes as 16-bit samples, so it makes sense only when the sink was opened with
// such a format. The samples are interleaved as written, and an incomplete one at the end is left
// out.
std::vector<std::int16_t> ManualAudioSink::takenSamples()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::int16_t> samples(taken_.size() / 2);
    std::memcpy(samples.data(), taken_.data(), samples.size() * 2);
    return samples;
}

// The same record read as 32-bit floats, for a sink opened with `floatSamples`.
std::vector<float> ManualAudioSink::takenFloats()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<float> samples(taken_.size() / 4);
    std::memcpy(samples.data(), taken_.data(), samples.size() * 4);
    return samples;
}

bool ManualAudioSink::paused()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return paused_;
}

int ManualAudioSink::flushes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return flushes_;
}

// Applies to sinks made from now on. A SoundPlayback makes its sink once, at its first start, and
// keeps it whatever is installed later.
void SetAudioSinkFactory(AudioSinkFactory factory)
{
    std::lock_guard<std::mutex> lock(factoryLock);
    installedFactory = std::move(factory);
}

std::unique_ptr<AudioSink> MakeAudioSink()
{
    // The factory is copied under the lock and called outside it, so a factory that takes long, or
    // that installs another one, does not block or deadlock on `factoryLock`.
    AudioSinkFactory factory;
    {
        std::lock_guard<std::mutex> lock(factoryLock);
        factory = installedFactory;
    }
    std::unique_ptr<AudioSink> sink = factory ? factory() : nullptr;
    // No factory, or one that answers null, gives the silent timed sink, so callers can use the
    // result without checking it.
    return sink ? std::move(sink) : std::make_unique<NullAudioSink>();
}

// ---- formats ---------------------------------------------------------------

namespace {

// Limits no real sound passes; past them a description's fields would size
// buffers from a hostile file.
constexpr unsigned maxChannels = 32;
constexpr unsigned maxBits = 64;
constexpr double maxRate = 768000;
constexpr unsigned aes3FrameBytes = 32;

// Whether the description says its samples are little-endian: an 'enda'
// atom, on its own or inside 'wave', holding a non-zero value.
bool littleEndianExtension(std::span<std::uint8_t const> description)
{
    using detail::DescriptionKind;
    // A single non-zero byte is enough: a payload of 00 01 says little-endian, 00 00 does not.
    auto const says = [](std::span<std::uint8_t const> payload) {
        return std::any_of(payload.begin(), payload.end(), [](std::uint8_t b) { return b != 0; });
    };
    // An atom directly on the description decides by itself, even when it says big-endian; 'wave'
    // is looked into only without one.
    if (auto const enda = detail::extension(DescriptionKind::Sound, description, fourCC("enda")))
        return says(*enda);
    auto const wave = detail::extension(DescriptionKind::Sound, description, fourCC("wave"));
    if (!wave)
        return false;
    std::span<std::uint8_t const> rest(*wave);
    // Walks the atoms inside 'wave', each a 4-byte big-endian size that counts its own 8-byte
    // header, then a 4-byte type. A 10-byte 'enda' therefore leaves 2 bytes of payload.
    while (rest.size() >= 8) {
        std::uint64_t const size = detail::loadBE(rest.data(), 4);
        // A size under 8 would not get past the header, and 0 would loop for ever; one larger than
        // what remains would read beyond the atom. Either ends the walk with the default of
        // big-endian.
        if (size < 8 || size > rest.size())
            break;
        if (detail::loadBE(rest.data() + 4, 4) == fourCC("enda"))
            return says(rest.subspan(8, size - 8));
        rest = rest.subspan(size);
    }
    return false;
}

} // namespace

// Turns a sound description into the layout decodeSoundFrame() reads, or a refusal worded to
// follow "plays silent:" in the log. The fields are taken as wide signed numbers first and
// narrowed only after the range checks, so a negative or huge count cannot wrap into a plausible
// one.
SoundFormatResult soundFormatOf(std::span<std::uint8_t const> bytes)
{
    SoundFormatResult result;
    if (bytes.size() < sizeof(SoundDescription)) {
        result.refusal = "its description is too short";
        return result;
    }
    SoundFormat format;
    format.format = detail::loadNative<OSType>(bytes.data() + 4);
    auto const version = detail::loadNative<SInt16>(bytes.data() + 16);
    std::int64_t channels = detail::loadNative<SInt16>(bytes.data() + 24);
    std::int64_t bits = detail::loadNative<SInt16>(bytes.data() + 26);
    // The rate is 16.16 fixed point: 0xAC440000 / 65536 is 44100.
    double rate = detail::loadNative<UInt32>(bytes.data() + 32) / 65536.0;
    // -1 means the description gives no frame size, and the computed one is used. Version 2 sets
    // -2 when a packet is not one frame, which cannot equal the expected size and so is refused
    // below.
    std::int64_t bytesPerFrame = -1;
    UInt32 flags = 0;
    if (version == 1) {
        if (bytes.size() < sizeof(SoundDescriptionV1)) {
            result.refusal = "its description is too short";
            return result;
        }
        bytesPerFrame = detail::loadNative<UInt32>(bytes.data() + 44);
    } else if (version == 2) {
        if (bytes.size() < sizeof(SoundDescriptionV2)) {
            result.refusal = "its description is too short";
            return result;
        }
        // Version 2 keeps its real rate, channel count and sample size in these later fields,
        // which replace the values read above.
        rate = detail::loadNative<Float64>(bytes.data() + 40);
        channels = detail::loadNative<UInt32>(bytes.data() + 48);
        bits = detail::loadNative<UInt32>(bytes.data() + 56);
        flags = detail::loadNative<UInt32>(bytes.data() + 60);
        UInt32 const bytesPerPacket = detail::loadNative<UInt32>(bytes.data() + 64);
        UInt32 const framesPerPacket = detail::loadNative<UInt32>(bytes.data() + 68);
        bytesPerFrame = framesPerPacket == 1 ? bytesPerPacket : -2;
    } else if (version != 0) {
        result.refusal = "its description's version is unknown";
        return result;
    }
    bool const little = littleEndianExtension(bytes);
    switch (format.format) {
    case fourCC("twos"):
        format.coding = SoundFormat::Coding::SignedInt;
        break;
    case fourCC("sowt"):
        format.coding = SoundFormat::Coding::SignedInt;
        format.bigEndian = false;
        break;
    case fourCC("in24"):
    case fourCC("in32"):
        // The format's code fixes the sample size, whatever the description's size field says;
        // byte order comes from 'enda'.
        bits = format.format == fourCC("in24") ? 24 : 32;
        format.bigEndian = !little;
        break;
    case fourCC("fl32"):
    case fourCC("fl64"):
        bits = format.format == fourCC("fl32") ? 32 : 64;
        format.coding = SoundFormat::Coding::Float;
        format.bigEndian = !little;
        break;
    case fourCC("lpcm"):
        // The flags that tell float from integer and give the byte order are read only from
        // version 2, so without it the samples could not be interpreted.
        if (version != 2) {
            result.refusal = "its 'lpcm' description is not of version 2";
            return result;
        }
        format.coding = (flags & kAudioFormatFlagIsFloat) != 0           ? SoundFormat::Coding::Float
                        : (flags & kAudioFormatFlagIsSignedInteger) != 0 ? SoundFormat::Coding::SignedInt
                                                                         : SoundFormat::Coding::UnsignedInt;
        format.bigEndian = (flags & kAudioFormatFlagIsBigEndian) != 0;
        break;
    case fourCC("raw "):
        format.coding = SoundFormat::Coding::UnsignedInt;
        break;
    case fourCC("alaw"):
    case fourCC("ulaw"):
        format.coding = format.format == fourCC("alaw") ? SoundFormat::Coding::ALaw : SoundFormat::Coding::MuLaw;
        // Coded as 8 bits whatever size the description gives decoding.
        bits = 8;
        break;
    case fourCC("8Aes"):
        // Decoded to 4 or 8 channels of 16 or 24 bits at 48 kHz, whatever
        // the description's packet fields say: a frame is 32 bytes.
        if ((channels != 4 && channels != 8) || (bits != 16 && bits != 24) || rate != 48000) {
            result.refusal = "its AES3 sound is not of 4 or 8 channels of 16 or 24 bits at 48 kHz";
            return result;
        }
        format.coding = SoundFormat::Coding::AES3;
        format.bigEndian = false;
        format.channels = static_cast<unsigned>(channels);
        format.bits = static_cast<unsigned>(bits);
        format.bytesPerFrame = aes3FrameBytes;
        format.rate = rate;
        result.format = format;
        // Returns before the general checks because the stored frame does not follow from channels
        // and bits: 8 channels of 24 bits would make 24 bytes, not 32.
        return result;
    default:
        result.refusal = "its sound format has no decoder here";
        return result;
    }
    // Written as `!(rate > 0)` so that a rate that is not a number is refused too. The channel
    // limit is also what the fixed arrays in render() and resampledFrame() are sized by, so
    // raising one means raising the other.
    if (channels < 1 || channels > maxChannels || bits < 1 || bits > maxBits || !(rate > 0) || rate > maxRate) {
        result.refusal = "its description gives a channel count, sample size or rate no sound has";
        return result;
    }
    if (format.coding == SoundFormat::Coding::Float && bits != 32 && bits != 64) {
        result.refusal = "its float samples are neither 32 nor 64 bits";
        return result;
    }
    // decodeSoundFrame() steps by `bits / 8`, so a 12-bit sample would be read as one byte and put
    // each later channel out of place.
    if (bits % 8 != 0) {
        result.refusal = "its samples are not whole bytes";
        return result;
    }
    // Stereo 16-bit sound must have 2 x 2 = 4 bytes to a frame. A description that says 8 has
    // padding or packing the decoder would misread, so it is refused.
    std::int64_t const expected = channels * (bits / 8);
    if (bytesPerFrame == -1)
        bytesPerFrame = expected;
    if (bytesPerFrame != expected) {
        result.refusal = "its bytes per frame disagree with its channels and sample size";
        return result;
    }
    format.channels = static_cast<unsigned>(channels);
    format.bits = static_cast<unsigned>(bits);
    format.bytesPerFrame = static_cast<unsigned>(bytesPerFrame);
    format.rate = rate;
    result.format = format;
    return result;
}

namespace {

// One A-law byte to a float. After the alternate bits are flipped back, the top bit set means
// positive, three bits give the exponent and four the mantissa. For 0xAA the flipped code is 0xFF:
// (15 << 4) + 8 = 248, then (248 + 256) << 6 = 32256, or about 0.984.
float aLaw(std::uint8_t code)
{
    code ^= 0x55;
    int const exponent = (code >> 4) & 7;
    int magnitude = ((code & 15) << 4) + 8;
    // Exponent 0 is the linear segment around zero: it has no implied leading bit and no shift.
    if (exponent != 0)
        magnitude = (magnitude + 0x100) << (exponent - 1);
    return static_cast<float>((code & 0x80) != 0 ? magnitude : -magnitude) / 32768.0f;
}

// One mu-law byte to a float. The code is stored inverted, and here the top bit set means
// negative. 0xFF becomes 0 and gives (0x84 << 0) - 0x84 = 0; 0x00 becomes 0xFF and gives ((120 +
// 132) << 7) - 132 = 32124, negated.
float muLaw(std::uint8_t code)
{
    code = static_cast<std::uint8_t>(~code);
    int const exponent = (code >> 4) & 7;
    int const magnitude = ((((code & 15) << 3) + 0x84) << exponent) - 0x84;
    return static_cast<float>((code & 0x80) != 0 ? -magnitude : magnitude) / 32768.0f;
}

} // namespace

// Decodes one interleaved frame to a float for each channel, integers falling in -1 up to but not
// including 1. `bytes` must hold a whole frame and `channels` room for `format.channels` values.
void decodeSoundFrame(SoundFormat const& format, std::uint8_t const* bytes, float* channels)
{
    // Coded sound cannot be read frame by frame. The mixer passes the PCM format of the track's
    // decoder here instead; the coded format itself yields silence.
    if (format.coding == SoundFormat::Coding::AES3) {
        std::fill(channels, channels + format.channels, 0.0f);
        return;
    }
    unsigned const width = format.bits / 8;
    for (unsigned c = 0; c < format.channels; ++c, bytes += width) {
        switch (format.coding) {
        case SoundFormat::Coding::ALaw:
            channels[c] = aLaw(*bytes);
            continue;
        case SoundFormat::Coding::MuLaw:
            channels[c] = muLaw(*bytes);
            continue;
        default:
            break;
        }
        // Gathers the sample most significant byte first, whichever way it is stored. The
        // little-endian bytes 34 12 give 0x1234, as do the big-endian 12 34.
        std::uint64_t raw = 0;
        for (unsigned i = 0; i < width; ++i)
            raw |= static_cast<std::uint64_t>(bytes[format.bigEndian ? i : width - 1 - i]) << (8 * (width - 1 - i));
        if (format.coding == SoundFormat::Coding::Float) {
            if (width == 4) {
                float value;
                auto const word = static_cast<std::uint32_t>(raw);
                std::memcpy(&value, &word, 4);
                // An infinity or a NaN would spread through the mix's sums, so it becomes silence.
                channels[c] = std::isfinite(value) ? value : 0.0f;
            } else {
                double value;
                std::memcpy(&value, &raw, 8);
                channels[c] = std::isfinite(value) ? static_cast<float>(value) : 0.0f;
            }
            continue;
        }
        // Moving the sample to the top of 64 bits puts its sign bit in place and lets one divisor,
        // 2^63, serve every width. 16-bit 0x4000 becomes 2^62, or 0.5; unsigned 8-bit 0xC0 is
        // first flipped to 0x40 and gives 0.5 as well.
        unsigned const shift = 64 - format.bits;
        // Unsigned samples are offset binary: flipping the top bit makes
        // them signed.
        if (format.coding == SoundFormat::Coding::UnsignedInt)
            raw ^= std::uint64_t{1} << (format.bits - 1);
        auto const value = static_cast<std::int64_t>(raw << shift);
        channels[c] = static_cast<float>(static_cast<double>(value) / 9223372036854775808.0);
    }
}

// How much of each channel goes to the left and the right output. `firstChannel` is the track's
// place in the count of the movie's sound channels. A muted track gets zeros throughout, which
// refresh() reads as not audible.
ChannelGains channelGains(unsigned channels, unsigned firstChannel,
                          std::optional<std::vector<std::uint8_t>> const& layout, bool muted, float gain,
                          float balance)
{
    ChannelGains gains;
    gains.left.assign(channels, 0.0f);
    gains.right.assign(channels, 0.0f);
    if (muted)
        return gains;
    // Balance only lowers the side it moves away from: at 0.5 the left is halved and the right
    // keeps the full gain.
    float const left = gain * std::min(1.0f, 1.0f - balance);
    float const right = gain * std::min(1.0f, 1.0f + balance);
    // The layout's descriptions, when it has them for these channels.
    std::uint32_t described = 0;
    // The count of descriptions is believed only if that many fit in the layout's bytes; otherwise
    // it is taken as 0, so the loop below cannot read past the end.
    if (layout && layout->size() >= AudioChannelLayoutHeaderSize) {
        described = detail::loadNative<UInt32>(layout->data() + 8);
        if (described > (layout->size() - AudioChannelLayoutHeaderSize) / sizeof(AudioChannelDescription))
            described = 0;
    }
    // A layout that names no channels (a tag alone) routes as none.
    bool const laidOut = described > 0;
    for (unsigned c = 0; c < channels; ++c) {
        // A channel labelled unused keeps its zero gains and is heard on neither side.
        if (c < described &&
            detail::loadNative<UInt32>(layout->data() + AudioChannelLayoutSize(c)) == kAudioChannelLabel_Unused)
            continue;
        // Even places go left and odd ones right. With a layout the place is counted over the
        // whole movie, so a mono track after a stereo one has place 2 and plays left only. Without
        // one a track's own channels count from 0, and mono goes to both sides.
        unsigned const place = laidOut ? firstChannel + c : c;
        if (channels == 1 && !laidOut) {
            gains.left[c] = left;
            gains.right[c] = right;
        } else if (place % 2 == 0) {
            gains.left[c] = left;
        } else {
            gains.right[c] = right;
        }
    }
    return gains;
}

// ---- the mixer -------------------------------------------------------------

namespace {

// The audio decoder of a track whose sound is coded (AES3): an instance of
// the first 'adec' component of the format's subtype, initialised to make
// the track's channels at its depth as little-endian PCM. Only the feeding
// thread decodes.
class TrackDecoder {
public:
    // Null (and why in `refusal`) when no decoder is registered or none
    // takes the format.
    static std::shared_ptr<TrackDecoder> open(SoundFormat const& stored, std::string& refusal)
    {
        ComponentInstance instance = nullptr;
        if (OpenADefaultComponent(kAudioDecoderComponentType, stored.format, &instance) != noErr ||
            instance == nullptr) {
            refusal = "its AES3 sound needs the audio decoder, which is not installed";
            return nullptr;
        }
        // The new object owns the component from here on, so the failing return below closes it.
        // The private constructor is why this is not `make_shared`.
        auto decoder = std::shared_ptr<TrackDecoder>(new TrackDecoder(instance, stored));
        AudioStreamBasicDescription input;
        input.mSampleRate = stored.rate;
        input.mFormatID = stored.format;
        input.mFormatFlags = kAudioFormatFlagsAreAllClear;
        // One packet is one stored frame, which lets decodeWhole() turn bytes into packets by a
        // plain division.
        input.mBytesPerPacket = input.mBytesPerFrame = stored.bytesPerFrame;
        input.mFramesPerPacket = 1;
        input.mChannelsPerFrame = stored.channels;
        input.mBitsPerChannel = stored.bits;
        AudioStreamBasicDescription output = input;
        output.mFormatID = kAudioFormatLinearPCM;
        output.mFormatFlags = kAudioFormatFlagIsSignedInteger;
        // The output has its own frame size: 8 channels of 24 bits come out as 24 bytes where 32
        // went in.
        output.mBytesPerPacket = output.mBytesPerFrame = decoder->decoded_.bytesPerFrame;
        if (AudioCodecInitialize(instance, &input, &output, nullptr, 0) != noErr) {
            refusal = "its audio decoder does not take its format";
            return nullptr;
        }
        return decoder;
    }
    ~TrackDecoder() { CloseComponent(instance_); }
    TrackDecoder(TrackDecoder const&) = delete;
    TrackDecoder& operator=(TrackDecoder const&) = delete;

    // The PCM it makes.
    SoundFormat const& decoded() const { return decoded_; }

    // The whole frames of `in` decoded into `out` (reused, so a window's
    // decoding allocates only when it first grows); false when the decoder
    // fails.
    bool decode(std::vector<std::uint8_t> const& in, std::size_t frameBytes, std::vector<std::uint8_t>& out)
    {
        // The failure is remembered in the decoder, which refresh() hands from one snapshot to the
        // next, so a refresh does not start it again.
        if (failed_)
            return false;
        if (!decodeWhole(in, frameBytes, out)) {
            // Once is enough: the track is silent from then on.
            failed_ = true;
            Foundation::log("A sound track of the movie plays silent: its audio decoder failed");
            return false;
        }
        return true;
    }

private:
    // Decodes a window by turns of giving input and taking output until there is a PCM frame for
    // each stored frame. `out` is sized beforehand, and fewer frames than that count as a failure.
    bool decodeWhole(std::vector<std::uint8_t> const& in, std::size_t frameBytes, std::vector<std::uint8_t>& out)
    {
        std::size_t const frames = in.size() / frameBytes;
        out.resize(frames * decoded_.bytesPerFrame);
        // Windows need not follow one another, as after a seek, so nothing held from the last one
        // may run into this one.
        if (AudioCodecReset(instance_) != noErr)
            return false;
        std::size_t taken = 0, made = 0;
        while (made < frames) {
            // Offers at most 1 MiB at a time. The codec writes back into `size` how much it took,
            // and the next turn goes on from there.
            auto size = static_cast<UInt32>(std::min<std::size_t>(frames * frameBytes - taken, 1u << 20));
            UInt32 packets = size / static_cast<UInt32>(frameBytes);
            if (AudioCodecAppendInputData(instance_, in.data() + taken, &size, &packets, nullptr) != noErr)
                return false;
            taken += size;
            auto room = static_cast<UInt32>((frames - made) * decoded_.bytesPerFrame);
            auto count = static_cast<UInt32>(frames - made);
            UInt32 status = 0;
            // `room` and `count` go in as what is left of `out` and come back as what was made. No
            // packets would repeat this loop for ever, and bytes that disagree with the packets
            // would misplace later frames, so both end it.
            if (AudioCodecProduceOutputPackets(instance_, out.data() + made * decoded_.bytesPerFrame, &room, &count,
                                               nullptr, &status) != noErr ||
                count == 0 || room != count * decoded_.bytesPerFrame)
                return false;
            made += count;
        }
        return true;
    }

    // Describes the output as packed little-endian PCM with the stored channels, depth and rate,
    // so a media frame has the same number before and after decoding.
    TrackDecoder(ComponentInstance instance, SoundFormat const& stored) : instance_(instance)
    {
        decoded_.format = kAudioFormatLinearPCM;
        decoded_.coding = SoundFormat::Coding::SignedInt;
        decoded_.channels = stored.channels;
        decoded_.bits = stored.bits;
        decoded_.bytesPerFrame = stored.channels * (stored.bits / 8);
        decoded_.rate = stored.rate;
        decoded_.bigEndian = false;
    }
    ComponentInstance instance_;
    SoundFormat decoded_;
    bool failed_ = false;
};

// What rendering needs to know of one track, copied out of the movie on the main thread. The
// feeding thread works from this and does not look into the movie's records.
struct SoundTrack {
    // Kept as an identity to compare between snapshots and resampling states; the mixer does not
    // follow it.
    TrackRecord const* track = nullptr;
    std::vector<detail::Edit> edits;
    TimeScale mediaScale = 0;
    // As stored, and as mixed (the decoder's PCM for coded sound).
    SoundFormat format;
    // decodeSoundFrame() is given this one, while offsets into the stored data are counted with
    // `format`. For coded sound the two frame sizes differ.
    SoundFormat mixed;
    std::shared_ptr<TrackDecoder> decoder;
    ChannelGains gains;
    std::vector<SampleLocation> locations;
    // Runs of samples of one size and duration lying one after the other
    // (for PCM, a chunk is one run), so an hour of sound is a few thousand
    // records, not one per frame.
    struct Run {
        // For example, a chunk of 4096 stereo 16-bit frames starting at byte 1000 is time 0, count
        // 4096, duration 1, offset 1000, size 4. `location` counts from 1, as data references do.
        std::int64_t time;
        std::uint64_t count;
        std::int64_t duration;
        std::uint64_t offset;
        std::uint64_t size;
        std::uint32_t location;
    };
    // Shared and constant, so a refresh that finds the track unchanged passes the same table on
    // without copying it.
    std::shared_ptr<std::vector<Run> const> runs;
    std::uint64_t sampleCount = 0;
    // The media's data reference changes the locations were gathered at.
    std::uint64_t dataRefChanges = 0;
    bool audible = false;
};

// Not changed once refresh() has published it. A render holds its own reference, so the snapshot
// it is mixing outlives its replacement.
struct Snapshot {
    std::vector<SoundTrack> tracks;
    TimeScale movieScale = 600;
};

// Frames read ahead of a track at once.
constexpr std::uint64_t windowBytes = 1u << 16;

} // namespace

struct SoundMixer::Impl {
    Movie movie;
    std::shared_ptr<SampleSource> source;
    // Guards `snapshot`, `format`, `startTime` and `rendered`. The windows and resampling states
    // below belong to render() alone and are used without it, so two renders must not run at once;
    // SoundPlayback sees to that with its own lock.
    std::mutex mutex;
    std::shared_ptr<Snapshot const> snapshot;
    // Tracks gathered already, with the sample count they had (a table is
    // rebuilt only when a track grows).
    std::vector<std::pair<TrackRecord const*, std::uint64_t>> gathered;
    std::vector<std::string> logged;

    // Rendering.
    AudioFormat format;
    TimeValue64 startTime = 0;
    std::int64_t rendered = 0;
    // The last stretch of bytes read for one track, so that finding the next frame is usually a
    // matter of arithmetic and not of reading.
    struct Window {
        // 0 means the window holds nothing, since references count from 1.
        std::uint32_t location = 0;
        std::uint64_t offset = 0;
        std::vector<std::uint8_t> bytes;
        // The bytes decoded, for a track with a decoder.
        std::vector<std::uint8_t> decoded;
    };
    std::vector<Window> windows;
    // A track at another rate than the output's, resampled on from where
    // it last stopped: the media position (in output frames) of the frame
    // it makes next, and the media frame it reads next.
    struct Resampling {
        TrackRecord const* track = nullptr;
        std::unique_ptr<detail::SoundResampler> resampler;
        // -1 equals no real position, as those are not negative, and so forces a fresh start.
        std::int64_t nextOutput = -1;
        std::int64_t nextInput = 0;
        bool ended = false;
    };
    std::vector<Resampling> resamplings;

    // Called from the render thread and from the main thread's refresh.
    std::mutex loggedMutex;
    // The text itself is the key. Rendering meets the same silent track in every block, and the
    // log would otherwise fill with one line.
    void logOnce(std::string const& message)
    {
        {
            std::lock_guard<std::mutex> lock(loggedMutex);
            if (std::find(logged.begin(), logged.end(), message) != logged.end())
                return;
            logged.push_back(message);
        }
        Foundation::log("%s", message.c_str());
    }
    bool frameBytes(SoundTrack const& track, std::size_t index, std::int64_t mediaFrame, std::uint8_t const*& at);
    // The resampled frame of the track at a media position in output
    // frames, into `channels`; false when there is none (silence).
    bool resampledFrame(SoundTrack const& track, std::size_t index, std::int64_t position, unsigned outputRate,
                        float* channels);
};

SoundMixer::SoundMixer(Movie movie, std::shared_ptr<SampleSource> source)
    : impl_(std::make_unique<Impl>())
{
    impl_->movie = movie;
    // Without a source of the caller's, bytes come from memory references and files.
    impl_->source = source ? std::move(source) : std::make_shared<FileSampleSource>();
}

SoundMixer::~SoundMixer() = default;

// Gathers the movie anew into a snapshot and puts it in place of the last. The work is done
// without the lock, which is held only to copy the old pointer and to set the new one, so a render
// waits for neither.
void SoundMixer::refresh(float volume, bool muted)
{
    Impl& impl = *impl_;
    std::shared_ptr<Snapshot const> previous;
    {
        std::lock_guard<std::mutex> lock(impl.mutex);
        previous = impl.snapshot;
    }
    auto next = std::make_shared<Snapshot>();
    next->movieScale = impl.movie->timeScale;
    float const movieGain = muted ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    // The movie's sound channels are counted over all its sound tracks in
    // order, as a channel mask counts them.
    unsigned firstChannel = 0;
    for (auto const& owned : impl.movie->tracks) {
        TrackRecord const& record = *owned;
        if (!record.media || record.media->type != SoundMediaType)
            continue;
        MediaRecord const& media = *record.media;
        // Counted before the check for `enabled`, so switching a track off does not move the later
        // ones to other channels. After a stereo track, the next begins at 2 either way.
        unsigned const trackFirst = firstChannel;
        if (!media.descriptions.empty())
            firstChannel += std::min<unsigned>(detail::soundChannelCount(media.descriptions.front()), maxChannels);
        if (!record.enabled)
            continue;
        SoundTrack track;
        track.track = &record;
        track.edits = record.edits;
        track.mediaScale = media.timeScale;
        if (media.descriptions.empty())
            continue;
        SoundFormatResult const format = soundFormatOf(media.descriptions.front());
        if (!format.format) {
            impl.logOnce("A sound track of the movie plays silent: " + format.refusal);
            continue;
        }
        track.format = track.mixed = *format.format;
        if (track.format.coding == SoundFormat::Coding::AES3) {
            // A track keeps its decoder from one snapshot to the next.
            if (previous)
                for (SoundTrack const& old : previous->tracks)
                    if (old.track == &record && old.decoder && old.format.channels == track.format.channels &&
                        old.format.bits == track.format.bits)
                        track.decoder = old.decoder;
            std::string refusal;
            // A track whose decoder does not open is left out of the snapshot, so the next refresh
            // tries again; the log still says it once.
            if (!track.decoder)
                track.decoder = TrackDecoder::open(track.format, refusal);
            if (!track.decoder) {
                impl.logOnce("A sound track of the movie plays silent: " + refusal);
                continue;
            }
            track.mixed = track.decoder->decoded();
        }
        // 256 is full volume: 128 gives a gain of 0.5.
        float const trackGain = static_cast<float>(record.volume) / 256.0f;
        // The layout set on the track, else the one its description
        // carries: a movie read from a file has its layout there.
        std::optional<std::vector<std::uint8_t>> layout = record.channelLayout;
        if (!layout)
            if (auto const chan = detail::extension(detail::DescriptionKind::Sound, media.descriptions.front(),
                                                    fourCC("chan")))
                layout = detail::channelLayoutFromAtomPayload(*chan);
        track.gains = channelGains(track.format.channels, trackFirst, layout, record.muted, trackGain * movieGain,
                                   media.soundBalance);
        // With no gain above or below zero the track adds nothing, so render() passes over it
        // without reading or decoding.
        track.audible = std::any_of(track.gains.left.begin(), track.gains.left.end(), [](float g) { return g != 0; }) ||
                        std::any_of(track.gains.right.begin(), track.gains.right.end(), [](float g) { return g != 0; });
        // The sample table is kept from the last snapshot unless the track
        // grew or its data moved.
        detail::SampleStore const& store = media.samples;
        SoundTrack const* kept = nullptr;
        // The count of samples and of data reference changes together stand for the table. When
        // both are as before, the runs and locations are taken over and the walk over the samples
        // is avoided.
        if (previous)
            for (SoundTrack const& old : previous->tracks)
                if (old.track == &record && old.sampleCount == store.sampleCount() &&
                    old.dataRefChanges == media.dataRefChanges)
                    kept = &old;
        track.sampleCount = store.sampleCount();
        track.dataRefChanges = media.dataRefChanges;
        if (kept != nullptr) {
            track.runs = kept->runs;
            track.locations = kept->locations;
        } else {
            track.locations = sampleLocations(media);
            auto runs = std::make_shared<std::vector<SoundTrack::Run>>();
            std::uint64_t const count = store.sampleCount();
            for (std::uint64_t s = 0; s < count;) {
                std::uint64_t const group = store.groupOf(s);
                // A run ends where its group ends or where the duration changes, whichever is
                // first. With 100 samples left in the group and 60 of one duration, it is 60. At
                // least 1 keeps the loop moving.
                std::uint64_t const n =
                    std::max<std::uint64_t>(1, std::min(store.groupFirstSample(group) + store.groupSampleCount(group) - s,
                                                        store.durationRunRemaining(s)));
                std::uint32_t location = 1;
                std::uint32_t const description = store.descriptionIndexOf(s);
                // The reference's number is read from the sample's own description at byte 14.
                // When the description is missing or too short for that, or gives less than 1, the
                // first reference is used.
                if (description >= 1 && description <= media.descriptions.size() &&
                    media.descriptions[description - 1].size() >= 16)
                    location = static_cast<std::uint32_t>(std::max<SInt16>(
                        1, detail::loadNative<SInt16>(media.descriptions[description - 1].data() + 14)));
                runs->push_back({store.decodeTimeOf(s), n, store.durationOf(s), store.offsetOf(s),
                                 store.groupSize(group), location});
                s += n;
            }
            track.runs = std::move(runs);
        }
        next->tracks.push_back(std::move(track));
    }
    std::lock_guard<std::mutex> lock(impl.mutex);
    impl.snapshot = std::move(next);
}

// Whether any track has a gain to play with; false before the first refresh. SoundPlayback opens
// and starts the output only when this holds.
bool SoundMixer::audible() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->snapshot)
        return false;
    return std::any_of(impl_->snapshot->tracks.begin(), impl_->snapshot->tracks.end(),
                       [](SoundTrack const& t) { return t.audible; });
}

// Sets the movie time of the next frame rendered. Resampling states are not cleared here:
// resampledFrame() sees for itself that the position no longer follows on.
void SoundMixer::start(TimeValue64 movieTime, AudioFormat const& format)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->format = format;
    impl_->startTime = movieTime;
    impl_->rendered = 0;
}

// Finds the stored bytes of one media frame and points `at` to them, or to their PCM for coded
// sound. The pointer is good until the next call for the same track, which may refill the window.
// False means silence for this frame.
bool SoundMixer::Impl::frameBytes(SoundTrack const& track, std::size_t index, std::int64_t mediaFrame,
                                  std::uint8_t const*& at)
{
    // The run holding the frame: the last that starts at or before it.
    std::vector<SoundTrack::Run> const& runs = *track.runs;
    auto const found = std::upper_bound(runs.begin(), runs.end(), mediaFrame,
                                        [](std::int64_t t, SoundTrack::Run const& r) { return t < r.time; });
    if (found == runs.begin())
        return false;
    SoundTrack::Run const& run = *(found - 1);
    std::uint64_t const bpf = track.format.bytesPerFrame;
    // A sample of d frames holds d frames' bytes; one of any other size is
    // not sound this player reads.
    if (run.duration <= 0 || run.size != static_cast<std::uint64_t>(run.duration) * bpf || run.location < 1 ||
        run.location > track.locations.size())
        return false;
    // Compared by division, as `run.count * run.duration` is not yet needed. In a run of 4096
    // single frames from time 0, frame 4096 is past the end and lies in a gap before the next run.
    auto const past = static_cast<std::uint64_t>(mediaFrame - run.time);
    if (past / static_cast<std::uint64_t>(run.duration) >= run.count)
        return false;
    // Frames of the run from its start: its samples lie one after another.
    std::uint64_t const offset = run.offset + past * bpf;
    std::uint64_t const rest = (run.count * static_cast<std::uint64_t>(run.duration) - past) * bpf;
    Window& window = windows[index];
    // A frame before the window, beyond it or in another reference needs a new read. Playing
    // forwards with 4-byte frames, that is once in 16384 frames.
    if (window.location != run.location || offset < window.offset ||
        offset + bpf > window.offset + window.bytes.size()) {
        // Read on from this frame to the end of its run, a window's worth
        // at most (whole frames).
        std::uint64_t const size = std::min(rest, std::max<std::uint64_t>(bpf, windowBytes / bpf * bpf));
        window.bytes.clear();
        // Marked empty before the read, so that a read or decoding that fails does not leave a
        // window that later frames would match.
        window.location = 0;
        if (source->read(track.locations[run.location - 1], offset, size, window.bytes) != noErr ||
            window.bytes.size() < bpf)
            return false;
        if (track.decoder && !track.decoder->decode(window.bytes, bpf, window.decoded))
            return false;
        window.location = run.location;
        window.offset = offset;
    }
    // The distance into the window is turned into whole frames and then into decoded bytes: 64
    // bytes of 32-byte frames is frame 2, at byte 48 when the PCM frame is 24.
    if (track.decoder)
        at = window.decoded.data() + (offset - window.offset) / bpf * track.mixed.bytesPerFrame;
    else
        at = window.bytes.data() + (offset - window.offset);
    return true;
}

// Positions are expected one after another; each call then takes one more frame from the same
// filter, which has to see continuous input to join without clicks. `channels` receives that frame
// only when the answer is true.
bool SoundMixer::Impl::resampledFrame(SoundTrack const& track, std::size_t index, std::int64_t position,
                                      unsigned outputRate, float* channels)
{
    Resampling& state = resamplings[index];
    auto const inputRate = static_cast<std::int64_t>(std::lround(track.format.rate));
    if (state.track != track.track || state.nextOutput != position || !state.resampler) {
        // A start, a seek or an edit: the filter starts afresh at the input
        // frame at or before the position, and what it makes before the
        // position is dropped.
        state.track = track.track;
        // From 22050 to 48000 Hz, position 1000 gives input frame 459, and that frame lies at
        // output 999. The loop below then drops one frame before it reaches 1000.
        state.nextInput = position * inputRate / outputRate;
        state.nextOutput = state.nextInput * outputRate / inputRate;
        state.ended = false;
        std::string failure;
        // Laws and integers of up to 16 bits go through the 16-bit path of SoundResampler, wider
        // integers and floats through the float one.
        bool const sixteen = track.mixed.coding == SoundFormat::Coding::ALaw ||
                             track.mixed.coding == SoundFormat::Coding::MuLaw ||
                             (track.mixed.coding != SoundFormat::Coding::Float && track.mixed.bits <= 16);
        state.resampler = detail::SoundResampler::create(track.mixed.channels, static_cast<unsigned>(inputRate),
                                                         outputRate, sixteen, failure);
        if (!state.resampler) {
            logOnce("A sound track of the movie plays silent: its sample rate differs from the output's and it "
                    "cannot be resampled: " + failure);
            state.nextOutput = -1;
            return false;
        }
    }
    constexpr std::size_t block = 256;
    float input[block * maxChannels];
    for (;;) {
        // Takes frames already made, one at a time, passing over those before `position`. On
        // success `nextOutput` has moved one past it, which is what the next call in sequence will
        // ask for.
        while (state.nextOutput <= position) {
            std::size_t const got = state.resampler->pull(channels, 1);
            if (got == 0)
                break;
            if (state.nextOutput++ == position)
                return true;
        }
        if (state.ended) {
            // Past the end of what the track holds: silence from here.
            ++state.nextOutput;
            return false;
        }
        // More input: the frames on from the next one, up to the first the
        // track does not hold, after which the filter gives up what it holds.
        // A low rate makes many frames of each: the block is cut so that
        // one push never makes much more than a block's worth.
        std::size_t const take = static_cast<std::size_t>(
            std::clamp<std::int64_t>(static_cast<std::int64_t>(block) * inputRate / outputRate, 1, block));
        // With 8000 Hz in and 48000 out, `take` is 256 x 8000 / 48000 = 42 frames, which make
        // about 252.
        std::size_t frames = 0;
        for (; frames < take; ++frames) {
            std::uint8_t const* bytes = nullptr;
            if (!frameBytes(track, index, state.nextInput, bytes))
                break;
            decodeSoundFrame(track.mixed, bytes, input + frames * track.mixed.channels);
            ++state.nextInput;
        }
        bool const pushed = state.resampler->push(input, frames);
        // A short block means the track has no frame at `nextInput`. The flush brings out the
        // filter's tail, and the loop goes round again to take it.
        if (frames < take) {
            state.ended = true;
            if (pushed)
                state.resampler->flush();
        }
        // Without a resampler the next call starts over with a new one.
        if (!pushed) {
            state.resampler.reset();
            state.nextOutput = -1;
            return false;
        }
    }
}

// Mixes the next `count` frames as interleaved stereo into `out`, which must have room for them in
// the format given to start(). Frames no track covers are silent.
void SoundMixer::render(void* out, std::size_t count)
{
    Impl& impl = *impl_;
    std::shared_ptr<Snapshot const> snapshot;
    AudioFormat format;
    TimeValue64 startTime = 0;
    std::int64_t first = 0;
    {
        std::lock_guard<std::mutex> lock(impl.mutex);
        snapshot = impl.snapshot;
        format = impl.format;
        startTime = impl.startTime;
        first = impl.rendered;
        // The range is claimed under the same lock that start() takes, so a new start either comes
        // before this block or sets the count back to 0 after it.
        impl.rendered += static_cast<std::int64_t>(count);
    }
    std::vector<float> mixed(count * 2, 0.0f);
    if (snapshot && format.rate > 0 && snapshot->movieScale > 0) {
        impl.windows.resize(snapshot->tracks.size());
        impl.resamplings.resize(snapshot->tracks.size());
        float channels[maxChannels];
        for (std::size_t t = 0; t < snapshot->tracks.size(); ++t) {
            SoundTrack const& track = snapshot->tracks[t];
            if (!track.audible)
                continue;
            // Frames are found by the media's time scale, so it must count
            // the track's frames.
            if (track.mediaScale != static_cast<TimeScale>(std::lround(track.format.rate))) {
                impl.logOnce("A sound track of the movie plays silent: its time scale is not its sample rate");
                continue;
            }
            bool const resampled = std::lround(track.format.rate) != static_cast<long>(format.rate);
            // Movie time in units of 1 / (movie scale x output rate).
            __int128 const perSecond = static_cast<__int128>(snapshot->movieScale) * format.rate;
            for (std::size_t k = 0; k < count; ++k) {
                __int128 const at = static_cast<__int128>(startTime) * format.rate +
                                    static_cast<__int128>(first + static_cast<std::int64_t>(k)) * snapshot->movieScale;
                __int128 editStart = 0;
                std::optional<std::int64_t> mediaFrame;
                for (detail::Edit const& edit : track.edits) {
                    __int128 const length = static_cast<__int128>(edit.trackDuration) * format.rate;
                    // Each edit takes up its duration from the end of the one before. Within it,
                    // 28800600 units from its start are frame 48001 at 48000 Hz. An empty edit,
                    // with a negative media time, leaves `mediaFrame` unset and so is silent, as
                    // is any time after the last edit.
                    if (at >= editStart && at - editStart < length) {
                        // Sound plays at the edit's own pace only at rate 1.
                        // Resampled, the position counts output frames.
                        TimeScale const scale = resampled ? static_cast<TimeScale>(format.rate) : track.mediaScale;
                        if (edit.mediaTime >= 0 && edit.rate == fixed1)
                            mediaFrame = static_cast<std::int64_t>(static_cast<__int128>(edit.mediaTime) * scale /
                                                                   track.mediaScale) +
                                         static_cast<std::int64_t>((at - editStart) * scale / perSecond);
                        break;
                    }
                    editStart += length;
                }
                if (resampled) {
                    if (!mediaFrame || !impl.resampledFrame(track, t, *mediaFrame, format.rate, channels))
                        continue;
                } else {
                    std::uint8_t const* bytes = nullptr;
                    if (!mediaFrame || !impl.frameBytes(track, t, *mediaFrame, bytes))
                        continue;
                    decodeSoundFrame(track.mixed, bytes, channels);
                }
                // Tracks add up in floating point, left at even places and right at odd ones;
                // clipping waits until all are summed.
                for (unsigned c = 0; c < track.mixed.channels; ++c) {
                    mixed[2 * k] += channels[c] * track.gains.left[c];
                    mixed[2 * k + 1] += channels[c] * track.gains.right[c];
                }
            }
        }
    }
    // Sums are clipped, never wrapped.
    if (format.floatSamples) {
        auto* samples = static_cast<float*>(out);
        for (std::size_t i = 0; i < mixed.size(); ++i)
            samples[i] = std::clamp(mixed[i], -1.0f, 1.0f);
    } else {
        auto* samples = static_cast<std::int16_t*>(out);
        for (std::size_t i = 0; i < mixed.size(); ++i)
            samples[i] = static_cast<std::int16_t>(std::clamp(std::lrint(mixed[i] * 32768.0f), -32768L, 32767L));
    }
}

// ---- the sound clock -------------------------------------------------------

namespace {

// A sink that plays nothing for this long has stopped (a suspended device).
constexpr std::int64_t stallMicroseconds = 500000;
// How far ahead of the listener the feeder keeps the sink, and in what
// blocks it renders.
constexpr std::int64_t leadFrames = 12000;
// About 21 ms at 48000 Hz, so a lead of 12000 frames, 250 ms, is some 12 blocks.
constexpr std::size_t blockFrames = 1024;

// One for the whole process, so several movies without an output log it a single time.
std::once_flag noOutputLogged;

} // namespace

// The clock's value in microseconds when the base clock reads `base`; the caller holds `mutex_`.
// With a sink it follows the frames heard: 24000 frames past the anchor at 48000 Hz are 500000.
// Asking can itself change state, as this is where a stall is noticed.
std::int64_t SoundClock::valueLocked(std::int64_t base)
{
    if (sink_ == nullptr)
        return base + offset_;
    std::int64_t const frames = sink_->framesPlayed();
    // Any change in the count is a sign of life and restarts the wait for a stall.
    if (frames != lastFrames_) {
        lastFrames_ = frames;
        lastAdvance_ = base;
    }
    std::int64_t const value = anchorValue_ + (frames - anchorFrames_) * 1000000 / rate_;
    if (base - lastAdvance_ > stallMicroseconds) {
        // The offset is chosen so that `base + offset_` equals the value just worked out. Time
        // goes on from there at the base clock's pace, without a jump.
        sink_ = nullptr;
        offset_ = value - base;
        stalled_ = true;
        if (!loggedStall_) {
            loggedStall_ = true;
            Foundation::log("The sound output stopped playing: the movie goes on without it");
        }
    }
    return value;
}

std::int64_t SoundClock::now()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return valueLocked(base_->now());
}

// Ties the clock to a sink, which must not be null and must live until release() or a stall lets
// go of it.
void SoundClock::follow(AudioSink* sink, unsigned rate)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::int64_t const base = base_->now();
    // Taken by the old way of counting before `sink_` changes, so the value carries on unbroken
    // into the new one.
    anchorValue_ = valueLocked(base);
    sink_ = sink;
    rate_ = rate > 0 ? rate : 48000;
    anchorFrames_ = lastFrames_ = sink->framesPlayed();
    lastAdvance_ = base;
    stalled_ = false;
}

void SoundClock::release()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::int64_t const base = base_->now();
    std::int64_t const value = valueLocked(base);
    sink_ = nullptr;
    // Goes on from the last value by the base clock. `stalled_` is left as it is; only follow()
    // clears it, and update() relies on that to leave a stopped device alone.
    offset_ = value - base;
}

bool SoundClock::following()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Called for its effect: it lets go of a sink that has stalled since the last question, so the
    // answer is up to date.
    valueLocked(base_->now());
    return sink_ != nullptr;
}

bool SoundClock::stalled()
{
    std::lock_guard<std::mutex> lock(mutex_);
    valueLocked(base_->now());
    return stalled_;
}

// ---- playback --------------------------------------------------------------

SoundPlayback::SoundPlayback(Movie movie, std::shared_ptr<SoundClock> clock, std::shared_ptr<SampleSource> source,
                             bool feedThread)
    : movie_(movie), clock_(std::move(clock)), mixer_(movie, std::move(source))
{
    // Looks in every 10 ms, well within the lead kept in the sink. Without the thread, the owner
    // has to call feed() itself.
    if (feedThread)
        feeder_ = std::thread([this] {
            for (;;) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (stopping_)
                        return;
                }
                feed();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
}

SoundPlayback::~SoundPlayback()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        if (playing_)
            stopLocked();
    }
    // Joined without the lock, which the feeder needs in order to see `stopping_`. The sink is
    // closed only afterwards, when no feed can still be writing to it.
    if (feeder_.joinable())
        feeder_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    if (sink_)
        sink_->close();
}

// Silences the sink and gives the clock back to its base; the caller holds `mutex_` and has
// checked `playing_`, so the sink exists. The pending block goes too, or a seek would begin with
// sound from the old place.
void SoundPlayback::stopLocked()
{
    sink_->pause();
    sink_->flush();
    clock_->release();
    playing_ = false;
    pendingFrames_ = pendingDone_ = 0;
}

// Brings the sound into line with the movie's state: it starts, stops or restarts only when
// something calls for it. The refresh comes before the lock, so the feeder can go on filling the
// sink while the tracks are gathered.
void SoundPlayback::update(TimeValue64 time, double rate, bool jumped, float volume, bool muted)
{
    mixer_.refresh(volume, muted);
    std::lock_guard<std::mutex> lock(mutex_);
    bool const changed = jumped || rate != rate_;
    rate_ = rate;
    // A stalled sink is left alone until the next start, seek or change of
    // rate.
    if (playing_ && !changed && clock_->stalled()) {
        // The clock has already let go of the sink by itself, so no release() is needed.
        sink_->pause();
        sink_->flush();
        playing_ = false;
        return;
    }
    // Sound plays only at rate 1. After a stall `playing_` is false and the clock still says
    // stalled, so without a seek or a new rate this stays false and the device is not tried again
    // on every update.
    bool const wanted = rate == 1 && mixer_.audible() && (changed || playing_ || !clock_->stalled());
    if (!changed && wanted == playing_)
        return;
    // A seek during play comes through here as well: the old sound is stopped and flushed, then
    // started below at the new time.
    if (playing_)
        stopLocked();
    if (!wanted)
        return;
    // Tried once for the life of the playback, and not before there is something to hear. If it is
    // refused, the NullAudioSink takes its place for good, and the movie still runs to a sink's
    // count.
    if (!opened_) {
        opened_ = true;
        sink_ = MakeAudioSink();
        format_ = AudioFormat{};
        if (!sink_->open(format_)) {
            std::string const reason = sink_->failure().empty() ? "the device does not open" : sink_->failure();
            std::call_once(noOutputLogged, [&] { Foundation::log("No sound output: %s", reason.c_str()); });
            sink_ = std::make_unique<NullAudioSink>();
            format_ = AudioFormat{};
            sink_->open(format_);
        }
    }
    // The order matters: the queue is emptied, the mixer set to `time` and the clock anchored
    // while nothing is waiting to be played. The frames counted after the anchor are then those
    // rendered from `time` on.
    sink_->flush();
    mixer_.start(time, format_);
    clock_->follow(sink_.get(), format_.rate);
    sink_->resume();
    playing_ = true;
    pendingFrames_ = pendingDone_ = 0;
}

// Tops the sink up to its lead. From empty, 12 blocks of 1024 make 12288 frames, and the loop
// stops.
void SoundPlayback::feed()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!playing_)
        return;
    std::size_t const bytesPerFrame = format_.bytesPerFrame();
    while (sink_->bufferedFrames() < leadFrames) {
        // A new block is rendered only when the last has been taken whole. render() moves the
        // mixer on, so frames a full sink would not take must be kept and offered again, or they
        // would be skipped.
        if (pendingDone_ == pendingFrames_) {
            pending_.resize(blockFrames * bytesPerFrame);
            mixer_.render(pending_.data(), blockFrames);
            pendingFrames_ = blockFrames;
            pendingDone_ = 0;
        }
        std::size_t const took =
            sink_->write(pending_.data() + pendingDone_ * bytesPerFrame, pendingFrames_ - pendingDone_);
        pendingDone_ += took;
        // The sink is full; waiting here would hold the lock against update(), so the rest is left
        // for the next call.
        if (took == 0)
            break;
    }
}

bool SoundPlayback::playing()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return playing_;
}

// Null until the first start. The playback keeps ownership, so the pointer must not be used after
// it is gone.
AudioSink* SoundPlayback::sink()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sink_.get();
}

// Until an output is opened this is the rate a fresh AudioFormat has, not that of a device.
unsigned SoundPlayback::sinkRate()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return format_.rate;
}

} // namespace QuickTime
