// The SMPTE 331M decoder: its decoding core over hand-made channel words;
// the component Chanmix opened by name from the built components folder,
// its production, refusals, states and properties; appending in uneven
// pieces; D-10 sound that ffmpeg muxed, decoded as ffmpeg decodes it; and
// the movie layer's D-10 sound played and read through it.
#include "AudioDecoder/Decode331M.h"
#include "AudioDecoder/SMPTE331MAudioCodec.h"
#include "AudioDecoder/TestSupport/D10SoundElements.h"
#include "DataHandlers/Frame/LumoQuickTimeComponent.h"
#include "QuickTime/AudioCodec.h"
#include "QuickTime/Player/Sound.h"
#include "QuickTime/QuickTime.h"

#include "TestSupport/Command.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/MovieMaking.h"
#include "TestSupport/PictureMovies.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

using namespace QuickTime;
using AudioDecoder::aes3PacketBytes;
using AudioDecoder::decode331M;
using Bytes = std::vector<std::uint8_t>;

namespace {

using Words = std::array<std::array<std::uint8_t, 4>, 8>;

// Lays the eight words end to end, so word j starts at byte 4 x j of the 32-byte packet.
Bytes packetOf(Words const& words)
{
    Bytes packet;
    for (auto const& w : words)
        packet.insert(packet.end(), w.begin(), w.end());
    return packet;
}

// The description the reference movies over D-10 clips give their sound.
AudioStreamBasicDescription aes3(UInt32 channels, UInt32 bits = 24)
{
    // The packet and frame stay at 32 bytes for 4 channels too, because `channels` tells how many
    // of the eight words count and not how many are present.
    return CAStreamBasicDescription(48000, fourCC("8Aes"), 32, 1, 32, channels, bits, kAudioFormatFlagsAreAllClear);
}

// The defaults describe packed little-endian PCM as the decoder accepts it. A `bytesPerFrame`
// other than 0 replaces the computed size for both frame and packet, which lets a test describe a
// layout that does not add up.
AudioStreamBasicDescription lpcm(UInt32 channels, UInt32 bits, UInt32 flags = kAudioFormatFlagIsSignedInteger,
                                 Float64 rate = 48000, UInt32 bytesPerFrame = 0)
{
    UInt32 const bytes = bytesPerFrame != 0 ? bytesPerFrame : channels * bits / 8;
    return CAStreamBasicDescription(rate, kAudioFormatLinearPCM, bytes, 1, bytes, channels, bits, flags);
}

// Reaches the codec through the component it holds, so the object has to stay in scope for as long
// as the codec is used. The tests check codec() against null before the first call.
class Chanmix {
public:
    Chanmix() : component_(DataHandlers::LumoQuickTimeComponent::componentWithName("Chanmix")) {}
    AudioCodec codec() const { return component_.component(); }

private:
    DataHandlers::LumoQuickTimeComponent component_;
};

// Reads how many appended bytes the codec has not consumed yet, including a last piece shorter
// than a packet.
UInt32 usedInput(AudioCodec codec)
{
    UInt32 used = 0;
    UInt32 size = sizeof used;
    EXPECT_EQ(AudioCodecGetProperty(codec, kAudioCodecPropertyUsedInputBufferSize, &size, &used), noErr);
    return used;
}

// Appends everything (in the pieces the codec takes) and produces it all.
Bytes decodeThrough(AudioCodec codec, std::uint8_t const* data, std::size_t size, UInt32 bytesPerFrame)
{
    Bytes out;
    // Room for 1000 frames, as many as the codec's input buffer holds, so one call can empty a
    // full buffer.
    Bytes room(1000 * bytesPerFrame);
    // Goes on after the data has run out until less than one whole packet is buffered. A remainder
    // under 32 bytes cannot be produced, and waiting for it would never end.
    while (size > 0 || usedInput(codec) >= aes3PacketBytes) {
        // The codec counts bytes in 32 bits, so a larger size is offered in parts.
        UInt32 piece = static_cast<UInt32>(std::min<std::size_t>(size, 0xFFFFFFFF));
        UInt32 packets = piece / 32;
        EXPECT_EQ(AudioCodecAppendInputData(codec, data, &piece, &packets, nullptr), noErr);
        // `piece` now holds what the codec took, which is less than was offered when its buffer
        // fills up; the rest is offered again on the next round.
        data += piece;
        size -= piece;
        UInt32 bytes = static_cast<UInt32>(room.size());
        UInt32 count = 1000;
        UInt32 status = 0;
        EXPECT_EQ(AudioCodecProduceOutputPackets(codec, room.data(), &bytes, &count, nullptr, &status), noErr);
        // `bytes` has been lowered from the size of the room to what was written, so old content
        // further on is not copied.
        out.insert(out.end(), room.begin(), room.begin() + bytes);
        // A round that neither takes nor gives anything would repeat forever, so it ends the loop
        // and leaves the caller's comparison to fail.
        if (count == 0 && piece == 0)
            break;
    }
    return out;
}

} // namespace

// Runs the core directly, without a component, over words whose samples are known. Each case is
// decoded as two equal packets into a buffer with a guard value behind it, which shows wrong steps
// between packets as well as writes past the end.
TEST(SMPTE331MDecoding, ChannelWordsToSamples)
{
    std::array<std::uint8_t, 4> const zero{0, 0, 0, 0};
    // As a sample this would come out as AA 35 CC, bytes that none of the expected outputs
    // contain.
    std::array<std::uint8_t, 4> const canary{0xA5, 0x5A, 0xC3, 0x3C};
    // The word is 0x08000000; shifted by 4 it is 0x800000, the lowest 24-bit value.
    Words const lowest{{{0x00, 0x00, 0x00, 0x08}, zero, zero, zero, zero, zero, zero, zero}};
    // 0x07FFFFF0 and 0xF7FFFFFF differ just in their outer nibbles, and both must give 0x7FFFFF.
    Words const highest{{{0xF0, 0xFF, 0xFF, 0x07}, {0xFF, 0xFF, 0xFF, 0xF7}, zero, zero, zero, zero, zero, zero}};
    // Word j holds the sample 0x123450 + j, with noise in the nibbles
    // around it.
    Words counting;
    // For j = 2 the word is 0xA123452F, whose bits 4 to 27 are 0x123452. The channel number sits
    // in the lowest sample byte, so the 24-bit case shows the channel order; in 16 bits that byte
    // is dropped and the channels look alike.
    for (unsigned j = 0; j < 8; ++j)
        counting[j] = {static_cast<std::uint8_t>(0x0F | (j << 4)), 0x45, 0x23, 0xA1};
    Words skipped = counting;
    // With 4 channels these words must be stepped over and not decoded, both within a packet and
    // on the way to the next one.
    for (unsigned j = 4; j < 8; ++j)
        skipped[j] = canary;
    // `expected` is the output of one packet; the loop doubles it for the two packets it decodes.
    struct Case {
        char const* name;
        Words words;
        unsigned channels;
        unsigned bits;
        Bytes expected;
    } const cases[] = {
        {"-8388608 in 16 bits", lowest, 4, 16, {0x00, 0x80, 0, 0, 0, 0, 0, 0}},
        {"-8388608 in 24 bits", lowest, 4, 24, {0x00, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"8388607 whatever the outer nibbles, 24 bits", highest, 4, 24,
         {0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0}},
        {"8388607 whatever the outer nibbles, 16 bits", highest, 4, 16, {0xFF, 0x7F, 0xFF, 0x7F, 0, 0, 0, 0}},
        {"eight channels in order, 24 bits", counting, 8, 24,
         {0x50, 0x34, 0x12, 0x51, 0x34, 0x12, 0x52, 0x34, 0x12, 0x53, 0x34, 0x12, 0x54, 0x34, 0x12, 0x55, 0x34, 0x12,
          0x56, 0x34, 0x12, 0x57, 0x34, 0x12}},
        {"eight channels in order, 16 bits", counting, 8, 16,
         {0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12}},
        {"four channels skip words 4 to 7", skipped, 4, 24,
         {0x50, 0x34, 0x12, 0x51, 0x34, 0x12, 0x52, 0x34, 0x12, 0x53, 0x34, 0x12}},
        {"another channel count decodes nothing", counting, 2, 24, {}},
        {"another depth decodes nothing", counting, 8, 20, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes const in = packetOf(c.words);
        // Two packets: the second must follow the first exactly.
        Bytes twice = in;
        twice.insert(twice.end(), in.begin(), in.end());
        // Two packets of the largest frame, 2 x 24 bytes, and one byte more as a guard.
        Bytes out(2 * 24 + 1, 0xEE);
        std::size_t const written = decode331M(twice.data(), 2, c.channels, c.bits, out.data());
        Bytes expected = c.expected;
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        ASSERT_EQ(written, expected.size());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + written), expected);
        // The byte right after the output must keep its filler. For the refused counts and depths
        // `written` is 0, so this looks at the very first byte.
        EXPECT_EQ(out[written], 0xEE);
    }
}

// Checks how many packets one call makes when it is asked for more, fewer or as many as are
// buffered, which status goes with each, and what stays in the buffer. The bytes made are compared
// with the core's own output for the same input.
TEST(SMPTE331MDecoding, ProducesWholePacketsIntoTheCallersRoom)
{
    Bytes input(100);
    // 37 is odd, so the 100 values are all different modulo 256 and a packet read from the wrong
    // offset shows.
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<std::uint8_t>(i * 37 + 11);
    struct Case {
        char const* name;
        // Bytes put into the codec first; 100 is three packets and 4 bytes over.
        UInt32 appended;
        UInt32 asked;
        // The room given: the need, plus this (-1 one byte short).
        int roomBeyondNeed;
        // What the component call returns; `result` below is the separate production status
        // written through the pointer.
        ComponentResult status;
        UInt32 produced;
        UInt32 result;
        // Bytes still buffered afterwards, whether production succeeded or was refused.
        UInt32 left;
    } const cases[] = {
        {"100 bytes, 5 packets asked", 100, 5, 0, noErr, 3, kAudioCodecProduceOutputPacketNeedsMoreInputData, 4},
        {"96 bytes, 2 packets asked", 96, 2, 0, noErr, 2, kAudioCodecProduceOutputPacketSuccessHasMore, 32},
        {"96 bytes, 3 packets asked", 96, 3, 0, noErr, 3, kAudioCodecProduceOutputPacketSuccess, 0},
        {"0 packets asked", 100, 0, 0, noErr, 0, kAudioCodecProduceOutputPacketSuccess, 100},
        {"a room one byte short", 96, 3, -1, kAudioCodecNotEnoughBufferSpaceError, 3, 0, 96},
        {"a room larger than the need", 64, 2, 50, noErr, 2, kAudioCodecProduceOutputPacketSuccess, 0},
    };
    // The widest and the narrowest output frame, 24 and 8 bytes, so the sizes are shown to follow
    // the output format and not the 32-byte packet.
    for (auto const& [outChannels, bits] : {std::pair{8u, 24u}, std::pair{4u, 16u}}) {
        UInt32 const bytesPerFrame = outChannels * bits / 8;
        for (Case const& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(outChannels) + " channels of " +
                         std::to_string(bits) + " bits");
            // A new object for each case, so that input left over from one case does not count in
            // the next.
            Chanmix chanmix;
            ASSERT_NE(chanmix.codec(), nullptr);
            AudioStreamBasicDescription const in = aes3(outChannels, bits);
            AudioStreamBasicDescription const out = lpcm(outChannels, bits);
            ASSERT_EQ(AudioCodecInitialize(chanmix.codec(), &in, &out, nullptr, 0), noErr);
            UInt32 size = c.appended;
            UInt32 packets = c.appended / 32;
            ASSERT_EQ(AudioCodecAppendInputData(chanmix.codec(), input.data(), &size, &packets, nullptr), noErr);
            EXPECT_EQ(size, c.appended);
            EXPECT_EQ(packets, c.appended / 32);
            // For 5 packets asked and 100 bytes appended this is min(5, 3) x 24 = 72 bytes at 8
            // channels of 24 bits.
            std::size_t const need = std::min(c.asked, c.appended / 32) * bytesPerFrame;
            // The vector is 64 bytes larger than the need, so a write past the end stays inside it
            // and shows as a changed filler byte.
            Bytes room(need + 64, 0xEE);
            // The size told to the codec, not the vector's own: one byte short means 71 of the 72
            // needed.
            UInt32 bytes = static_cast<UInt32>(static_cast<int>(need) + c.roomBeyondNeed);
            UInt32 count = c.asked;
            UInt32 result = 0;
            EXPECT_EQ(AudioCodecProduceOutputPackets(chanmix.codec(), room.data(), &bytes, &count, nullptr, &result),
                      c.status);
            EXPECT_EQ(usedInput(chanmix.codec()), c.left);
            // A refused call has no output to compare, so `produced` and `result` of that case are
            // not looked at.
            if (c.status != noErr) {
                EXPECT_EQ(result, kAudioCodecProduceOutputPacketFailure);
                // The room must be refused before the first write, not after part of the frames.
                EXPECT_EQ(room[0], 0xEE);
                continue;
            }
            EXPECT_EQ(count, c.produced);
            EXPECT_EQ(result, c.result);
            ASSERT_EQ(bytes, c.produced * bytesPerFrame);
            // One byte longer than the output, so the comparison below covers the filler byte that
            // follows it too.
            Bytes expected(bytes + 1, 0xEE);
            decode331M(input.data(), c.produced, outChannels, bits, expected.data());
            EXPECT_EQ(Bytes(room.begin(), room.begin() + bytes + 1), expected);
        }
    }
}

// Refusals come from two places: a setter turns down a single format it cannot take, and the check
// after both are set turns down a pair that does not agree. The table reaches both; 44100 Hz, for
// one, passes the output setter and fails against the input's 48000.
TEST(SMPTE331MDecoding, RefusesFormatsItCannotMake)
{
    struct Case {
        char const* name;
        AudioStreamBasicDescription in;
        AudioStreamBasicDescription out;
        ComponentResult status;
    } const cases[] = {
        {"eight channels in, eight out", aes3(8), lpcm(8, 24), noErr},
        {"four 16-bit channels in, four 24-bit out", aes3(4, 16), lpcm(4, 24), noErr},
        {"eight channels in, four out", aes3(8), lpcm(4, 24), kAudioCodecUnsupportedFormatError},
        {"a 44100 Hz output", aes3(8), lpcm(8, 24, kAudioFormatFlagIsSignedInteger, 44100),
         kAudioCodecUnsupportedFormatError},
        {"signed and packed output flags", aes3(8), lpcm(8, 24, 12), kAudioCodecUnsupportedFormatError},
        {"big-endian output", aes3(8), lpcm(8, 16, 6), kAudioCodecUnsupportedFormatError},
        {"20-bit output", aes3(8), lpcm(8, 20), kAudioCodecUnsupportedFormatError},
        {"two channels out", aes3(2), lpcm(2, 16), kAudioCodecUnsupportedFormatError},
        {"eight channels of 12 bytes a frame", aes3(8), lpcm(8, 24, kAudioFormatFlagIsSignedInteger, 48000, 12),
         kAudioCodecUnsupportedFormatError},
        {"an input that is not AES3", lpcm(8, 24), lpcm(8, 24), kAudioCodecUnsupportedFormatError},
        {"two channels in, the output's count kept", aes3(2), lpcm(8, 16), kAudioCodecUnsupportedFormatError},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Chanmix chanmix;
        ASSERT_NE(chanmix.codec(), nullptr);
        EXPECT_EQ(AudioCodecInitialize(chanmix.codec(), &c.in, &c.out, nullptr, 0), c.status);
        // Starts as neither 0 nor 1, so a property call that wrote nothing would not pass for an
        // answer.
        UInt32 initialised = 7;
        UInt32 size = sizeof initialised;
        EXPECT_EQ(AudioCodecGetProperty(chanmix.codec(), kAudioCodecPropertyIsInitialized, &size, &initialised),
                  noErr);
        // A refused pair must leave the codec uninitialised, so it cannot go on to produce with
        // formats that do not fit.
        EXPECT_EQ(initialised, c.status == noErr ? 1u : 0u);
    }
}

// Takes one codec through its life: refused before initialisation, fixed while initialised,
// emptied by Reset, and open to new formats after Uninitialize. The steps build on each other,
// since the bytes appended in one are counted in a later one.
TEST(SMPTE331MDecoding, StatesAndNullPointers)
{
    Chanmix chanmix;
    AudioCodec const codec = chanmix.codec();
    ASSERT_NE(codec, nullptr);
    AudioStreamBasicDescription const in = aes3(8);
    AudioStreamBasicDescription const out = lpcm(8, 24);
    // Two packets of input; decoded to 8 channels of 24 bits they need 48 bytes, so the room of 64
    // is never the reason for a refusal here.
    Bytes input(64, 0x10), room(64);
    UInt32 size = 64, packets = 2, bytes = 64, count = 2, result = 0;
    // Nothing is made or taken before initialisation.
    EXPECT_EQ(AudioCodecProduceOutputPackets(codec, room.data(), &bytes, &count, nullptr, &result),
              kAudioCodecStateError);
    EXPECT_EQ(AudioCodecAppendInputData(codec, input.data(), &size, &packets, nullptr), kAudioCodecStateError);
    ASSERT_EQ(AudioCodecInitialize(codec, &in, &out, nullptr, 0), noErr);
    // Formats are fixed while initialised.
    AudioStreamBasicDescription const other = lpcm(8, 16);
    // Each of these two calls gives one format and null for the other, so each setter is shown to
    // refuse by itself.
    EXPECT_EQ(AudioCodecInitialize(codec, nullptr, &other, nullptr, 0), kAudioCodecStateError);
    EXPECT_EQ(AudioCodecInitialize(codec, &in, nullptr, nullptr, 0), kAudioCodecStateError);
    // A null data pointer with a size takes nothing.
    size = 64;
    packets = 2;
    // The call succeeds, so a caller learns that nothing was taken just from the sizes, which come
    // back as 0.
    EXPECT_EQ(AudioCodecAppendInputData(codec, nullptr, &size, &packets, nullptr), noErr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(packets, 0u);
    size = 64;
    packets = 2;
    EXPECT_EQ(AudioCodecAppendInputData(codec, input.data(), &size, &packets, nullptr), noErr);
    // The size pointer is required and its absence is an error, unlike the null data above.
    EXPECT_EQ(AudioCodecAppendInputData(codec, input.data(), nullptr, &packets, nullptr), paramErr);
    // Nothing to write into: refused, nothing consumed.
    bytes = 64;
    count = 2;
    // The three calls leave out the output, its size and the packet count in turn, with everything
    // else valid.
    EXPECT_EQ(AudioCodecProduceOutputPackets(codec, nullptr, &bytes, &count, nullptr, &result),
              kAudioCodecUnsupportedFormatError);
    EXPECT_EQ(AudioCodecProduceOutputPackets(codec, room.data(), nullptr, &count, nullptr, &result),
              kAudioCodecUnsupportedFormatError);
    EXPECT_EQ(AudioCodecProduceOutputPackets(codec, room.data(), &bytes, nullptr, nullptr, &result),
              kAudioCodecUnsupportedFormatError);
    // Two packets were appended above and none of the refused calls may have consumed them.
    EXPECT_EQ(usedInput(codec), 64u);
    // Reset empties the buffer and keeps the formats.
    EXPECT_EQ(AudioCodecReset(codec), noErr);
    // The codec stays initialised: the append further down works without another Initialize.
    EXPECT_EQ(usedInput(codec), 0u);
    AudioStreamBasicDescription current{};
    UInt32 formatSize = sizeof current;
    EXPECT_EQ(AudioCodecGetProperty(codec, kAudioCodecPropertyCurrentOutputFormat, &formatSize, &current), noErr);
    EXPECT_TRUE(CAStreamBasicDescription(current) == CAStreamBasicDescription(out));
    // Uninitialised, a new pair is taken.
    size = 64;
    // Fills the buffer again, so that the empty buffer after Uninitialize is the work of that call
    // and not of the Reset before it.
    EXPECT_EQ(AudioCodecAppendInputData(codec, input.data(), &size, &packets, nullptr), noErr);
    EXPECT_EQ(AudioCodecUninitialize(codec), noErr);
    EXPECT_EQ(usedInput(codec), 0u);
    AudioStreamBasicDescription const in4 = aes3(4);
    AudioStreamBasicDescription const out4 = lpcm(4, 16);
    EXPECT_EQ(AudioCodecInitialize(codec, &in4, &out4, nullptr, 0), noErr);
    // The input's packet fields are fixed whatever the description said.
    AudioStreamBasicDescription odd = aes3(4);
    // Values that fit no AES3 packet; the setter stores them as they are and FixFormats replaces
    // them during Initialize.
    odd.mBytesPerPacket = 7;
    odd.mBytesPerFrame = 0;
    odd.mFramesPerPacket = 3;
    EXPECT_EQ(AudioCodecUninitialize(codec), noErr);
    // The output is null, so the 4-channel, 16-bit format from the step before stays current, and
    // it matches the 4 channels of `odd`.
    EXPECT_EQ(AudioCodecInitialize(codec, &odd, nullptr, nullptr, 0), noErr);
    EXPECT_EQ(AudioCodecGetProperty(codec, kAudioCodecPropertyCurrentInputFormat, &formatSize, &current), noErr);
    EXPECT_EQ(current.mBytesPerPacket, 32u);
    EXPECT_EQ(current.mBytesPerFrame, 32u);
    EXPECT_EQ(current.mFramesPerPacket, 1u);
    // The channel count is the caller's and must survive the correction of the packet fields.
    EXPECT_EQ(current.mChannelsPerFrame, 4u);
    // Selectors past the interface are not served.
    EXPECT_EQ(CallComponentCanDo(codec, kAudioCodecResetSelect), 1);
    // Reset has the highest selector served, so the next number up must be denied.
    EXPECT_EQ(CallComponentCanDo(codec, kAudioCodecResetSelect + 1), 0);
    EXPECT_EQ(detail::callComponentWith(codec, 99), badComponentSelector);
    // Reset takes nothing besides the codec; an extra argument is refused and not ignored.
    EXPECT_EQ(detail::callComponentWith(codec, kAudioCodecResetSelect, 1), paramErr);
}

// Reads properties through the component before any Initialize, so the current formats seen at the
// end are those the constructor set. Sizes that are too small and too large are both tried,
// because the codec's own properties ask for an exact match.
TEST(SMPTE331MDecoding, Properties)
{
    Chanmix chanmix;
    AudioCodec const codec = chanmix.codec();
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(CallComponentVersion(codec), 0x10000);
    struct Case {
        AudioCodecPropertyID property;
        UInt32 size;
        ComponentResult status;
        // Holds the number expected from a 4-byte answer; the rows with a text are compared
        // through `text` instead.
        std::uint64_t value; // a number, or the text's first bytes as a number (0: a text)
        char const* text;
    } const cases[] = {
        {kAudioCodecPropertyFormatCFString, sizeof(char const*), noErr, 0, "SMPTE 331M Audio"},
        {kAudioCodecPropertyNameCFString, sizeof(char const*), noErr, 0, "SMPTE 331M Audio decoder"},
        {kAudioCodecPropertyFormatCFString, 4, kAudioCodecBadPropertySizeError, 0, nullptr},
        {kAudioCodecPropertyNameCFString, sizeof(char const*) + 1, kAudioCodecBadPropertySizeError, 0, nullptr},
        {kAudioCodecPropertyMaximumPacketByteSize, 4, noErr, 32, nullptr},
        {kAudioCodecPropertyRequiresPacketDescription, 4, noErr, 0, nullptr},
        {kAudioCodecPropertyHasVariablePacketByteSizes, 4, noErr, 0, nullptr},
        {kAudioCodecPropertyPacketFrameSize, 4, noErr, 1, nullptr},
        {kAudioCodecPropertyMaximumPacketByteSize, 3, kAudioCodecBadPropertySizeError, 0, nullptr},
        {kAudioCodecPropertyRequiresPacketDescription, 5, kAudioCodecBadPropertySizeError, 0, nullptr},
        {kAudioCodecPropertyHasVariablePacketByteSizes, 8, kAudioCodecBadPropertySizeError, 0, nullptr},
        {kAudioCodecPropertyPacketFrameSize, 3, kAudioCodecBadPropertySizeError, 0, nullptr},
        {kAudioCodecPropertyInputBufferSize, 4, noErr, 32000, nullptr},
        {fourCC("none"), 4, kAudioCodecUnknownPropertyError, 0, nullptr},
    };
    for (Case const& c : cases) {
        // Shows the property by its four bytes as they lie in memory, followed by the size asked
        // for.
        SCOPED_TRACE(std::string(reinterpret_cast<char const*>(&c.property), 4) + " of " + std::to_string(c.size));
        // Larger than the greatest size in the table, one byte more than a pointer.
        std::array<std::uint8_t, 16> data{};
        UInt32 size = c.size;
        EXPECT_EQ(AudioCodecGetProperty(codec, c.property, &size, data.data()), c.status);
        if (c.status != noErr)
            continue;
        if (c.text != nullptr) {
            char const* text = nullptr;
            // The answer is a pointer stored in a byte array, so it is copied out; the array need
            // not be aligned for reading a pointer in place.
            std::memcpy(&text, data.data(), sizeof text);
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, c.text);
        } else {
            UInt32 value = 0;
            std::memcpy(&value, data.data(), 4);
            EXPECT_EQ(value, c.value);
        }
    }
    for (AudioCodecPropertyID const property :
         {kAudioCodecPropertyMaximumPacketByteSize, kAudioCodecPropertyRequiresPacketDescription,
          kAudioCodecPropertyHasVariablePacketByteSizes, kAudioCodecPropertyPacketFrameSize}) {
        UInt32 size = 0;
        Boolean writable = 1;
        EXPECT_EQ(AudioCodecGetPropertyInfo(codec, property, &size, &writable), noErr);
        // The size told here is the exact one that GetProperty insists on, and the property cannot
        // be written.
        EXPECT_EQ(size, 4u);
        EXPECT_EQ(writable, 0);
    }
    // Only the decoder has a name; the codec it is built on has none.
    struct PlainCodec : AudioDecoder::SMPTE331MAudioCodec {
        // Not called in this test, which asks the object for properties alone.
        UInt32 ProduceOutputPackets(void*, UInt32&, UInt32&, AudioStreamPacketDescription*) override { return 1; }
    } plain;
    char const* text = nullptr;
    UInt32 size = sizeof text;
    // The request falls through to ACSimpleCodec, which throws. The call is made on the class
    // itself, so the exception arrives here and not as a result code.
    EXPECT_THROW(plain.GetProperty(kAudioCodecPropertyNameCFString, size, &text), AudioCodecError);
    EXPECT_NO_THROW(plain.GetProperty(kAudioCodecPropertyFormatCFString, size, &text));

    // The formats: the registered ones in order, the current ones as made.
    auto const readFormats = [&](AudioCodecPropertyID property, std::size_t room) {
        // `room` is the number of descriptions offered, which may be more than the codec has.
        std::vector<AudioStreamBasicDescription> formats(room);
        UInt32 bytes = static_cast<UInt32>(room * sizeof(AudioStreamBasicDescription));
        EXPECT_EQ(AudioCodecGetProperty(codec, property, &bytes, formats.data()), noErr);
        // The codec puts the bytes it wrote into `bytes`, and the list is cut to that many
        // entries.
        formats.resize(bytes / sizeof(AudioStreamBasicDescription));
        return formats;
    };
    // Room for 6 with 4 expected, so the count checked below comes from the codec and not from the
    // room.
    std::vector<AudioStreamBasicDescription> const outputs = readFormats(kAudioCodecPropertySupportedOutputFormats, 6);
    // Channels and bits in the order of registration; the first pair is also the current output
    // checked at the end.
    std::pair<UInt32, UInt32> const order[] = {{8, 16}, {4, 24}, {4, 16}, {8, 24}};
    ASSERT_EQ(outputs.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(CAStreamBasicDescription(outputs[i]) == CAStreamBasicDescription(lpcm(order[i].first, order[i].second)))
            << i;
    std::vector<AudioStreamBasicDescription> const inputs = readFormats(kAudioCodecPropertySupportedInputFormats, 2);
    CAStreamBasicDescription const madeInput(48000, fourCC("8Aes"), 32, 1, 32, 8, 24, 0);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_TRUE(CAStreamBasicDescription(inputs[0]) == madeInput);
    // Nothing has been set on this codec, so this is the input format from the constructor, equal
    // to the registered one.
    EXPECT_TRUE(CAStreamBasicDescription(readFormats(kAudioCodecPropertyCurrentInputFormat, 1).at(0)) == madeInput);
    EXPECT_TRUE(CAStreamBasicDescription(readFormats(kAudioCodecPropertyCurrentOutputFormat, 1).at(0)) ==
                CAStreamBasicDescription(lpcm(8, 16)));
}

// Feeds the codec in pieces that do not respect packet borders and takes the output in changing
// amounts. The joined output must equal one decode of the whole input, so no byte may be lost,
// repeated or moved at a seam.
TEST(SMPTE331MDecoding, UnevenPiecesGiveWhatOneCallGives)
{
    // A fixed seed, so a failure comes back with the same bytes.
    std::mt19937 random(331);
    // 6250 packets and 17 bytes, 200017 in all: more than six times the codec's buffer, with an
    // end that makes no packet.
    Bytes input(6250 * aes3PacketBytes + 17);
    for (std::uint8_t& byte : input)
        byte = static_cast<std::uint8_t>(random());
    std::size_t const packets = input.size() / aes3PacketBytes;
    Bytes expected(packets * 24);
    decode331M(input.data(), packets, 8, 24, expected.data());

    Chanmix chanmix;
    AudioCodec const codec = chanmix.codec();
    ASSERT_NE(codec, nullptr);
    AudioStreamBasicDescription const in = aes3(8);
    AudioStreamBasicDescription const out = lpcm(8, 24);
    ASSERT_EQ(AudioCodecInitialize(codec, &in, &out, nullptr, 0), noErr);
    // 1 and 31 bytes join into one packet, 33 leaves one byte over, 32000 is the whole buffer and
    // 40000 is more than it can hold.
    UInt32 const pieces[] = {1, 31, 33, 32000, 40000};
    // Used in step with the pieces. They ask for less and for more than is buffered; 2000 is twice
    // what the buffer can hold.
    UInt32 const counts[] = {1, 7, 1000, 333, 2000};
    Bytes decoded, room(2000 * 24);
    std::size_t offset = 0;
    for (std::size_t call = 0; offset < input.size() || usedInput(codec) >= aes3PacketBytes; ++call) {
        // Stops the test if the codec stalls, since the loop ends just when all input has been
        // taken and produced.
        ASSERT_LT(call, 100000u);
        // Measured before the append. On the fourth call one byte is left from the 33, so 31999 of
        // the 32000 offered are taken.
        UInt32 const free = 32000 - usedInput(codec);
        UInt32 const piece = static_cast<UInt32>(std::min<std::size_t>(pieces[call % 5], input.size() - offset));
        UInt32 size = piece;
        // Goes in as 0 although bytes are offered; the byte count alone decides how much is taken.
        UInt32 taken = 0;
        ASSERT_EQ(AudioCodecAppendInputData(codec, input.data() + offset, &size, &taken, nullptr), noErr);
        // A piece bigger than the free room is taken in part.
        EXPECT_EQ(size, std::min(piece, free));
        // Moves on by what was taken and not by the piece, so the refused part is offered again.
        offset += size;
        UInt32 bytes = static_cast<UInt32>(room.size());
        UInt32 count = counts[call % 5];
        UInt32 result = 0;
        ASSERT_EQ(AudioCodecProduceOutputPackets(codec, room.data(), &bytes, &count, nullptr, &result), noErr);
        decoded.insert(decoded.end(), room.begin(), room.begin() + bytes);
    }
    // The bytes that make no whole packet stay buffered and are neither decoded nor dropped.
    EXPECT_EQ(usedInput(codec), 17u);
    EXPECT_TRUE(decoded == expected);
}

// D-10 MXF files ffmpeg makes of known PCM, one per channel count, depth
// and picture rate in pairs, so each of the four appears at both rates.
class D10SoundAsFfmpegDecodes : public testing::TestWithParam<AudioDecoder::Testing::D10SoundSpec> {};

// Decodes real D-10 sound elements and compares the result twice: with ffmpeg's own decoding of
// the same file, and with the PCM the file was made from. The element sizes are checked first, so
// a file laid out differently fails there and not as a difference in sound.
TEST_P(D10SoundAsFfmpegDecodes, ByteForByte)
{
    AudioDecoder::Testing::D10SoundSpec const spec = GetParam();
    AudioDecoder::Testing::D10Sound const sound = AudioDecoder::Testing::makeD10SoundElements(spec);
    // An empty path means that the fixture could not be made, and there is nothing to decode.
    ASSERT_FALSE(sound.mxf.empty());
    ASSERT_FALSE(sound.elements.empty());
    // Element sizes: 4 + 32 x the picture's samples, 1920 at 25 frames a
    // second, 1602 and 1601 in a sequence of five at 30000/1001.
    std::size_t samples = 0;
    for (std::size_t i = 0; i < sound.elements.size(); ++i) {
        std::size_t const size = sound.elements[i].value.size();
        // Past the first 4 bytes an element must hold whole packets, or the decoding below would
        // carry a remainder into the next element.
        ASSERT_EQ((size - 4) % 32, 0u) << i;
        std::size_t const frame = (size - 4) / 32;
        // At 30000/1001 the elements go 1602, 1601, 1602, 1601, 1602, which is 8008 samples in
        // five frames.
        if (spec.lines525)
            EXPECT_EQ(frame, i % 5 == 1 || i % 5 == 3 ? 1601u : 1602u) << i;
        else
            EXPECT_EQ(frame, 1920u) << i;
        samples += frame;
    }
    UInt32 const bytesPerFrame = spec.channels * spec.bits / 8;
    // The file must hold as many frames as the PCM given to ffmpeg; sound left out by the muxer
    // would show here.
    EXPECT_EQ(samples * bytesPerFrame, sound.pcm.size());

    Chanmix chanmix;
    ASSERT_NE(chanmix.codec(), nullptr);
    AudioStreamBasicDescription const in = aes3(spec.channels, spec.bits);
    AudioStreamBasicDescription const out = lpcm(spec.channels, spec.bits);
    ASSERT_EQ(AudioCodecInitialize(chanmix.codec(), &in, &out, nullptr, 0), noErr);
    Bytes decoded;
    for (AudioDecoder::Testing::D10SoundElement const& element : sound.elements) {
        // Skips the 4 bytes in front of the packets. One codec serves all the elements, and each
        // starts with an empty buffer because the one before it was whole packets.
        Bytes const part = decodeThrough(chanmix.codec(), element.value.data() + 4, element.value.size() - 4,
                                         bytesPerFrame);
        decoded.insert(decoded.end(), part.begin(), part.end());
    }
    // Asks for raw samples of the same depth on standard output, so the two can be compared
    // without a header or a conversion.
    CommandOutput const ffmpeg = runCommand("ffmpeg -hide_banner -loglevel error -i '" + sound.mxf + "' -map 0:a -f " +
                                            (spec.bits == 24 ? "s24le" : "s16le") + " -");
    ASSERT_EQ(ffmpeg.status, 0);
    // Sizes first, since memcmp below reads as many bytes as were decoded from both buffers.
    ASSERT_EQ(decoded.size(), ffmpeg.text.size());
    EXPECT_TRUE(std::memcmp(decoded.data(), ffmpeg.text.data(), decoded.size()) == 0);
    EXPECT_TRUE(decoded == sound.pcm);
}

INSTANTIATE_TEST_SUITE_P(SMPTE331MDecoding, D10SoundAsFfmpegDecodes,
                         testing::Values(AudioDecoder::Testing::D10SoundSpec{8, 24, false},
                                         AudioDecoder::Testing::D10SoundSpec{4, 16, false},
                                         AudioDecoder::Testing::D10SoundSpec{8, 16, true},
                                         AudioDecoder::Testing::D10SoundSpec{4, 24, true}),
                         [](testing::TestParamInfo<AudioDecoder::Testing::D10SoundSpec> const& info) {
                             // Gives names such as 8ch24_625; a test name may hold just letters,
                             // digits and underscores.
                             return std::to_string(info.param.channels) + "ch" + std::to_string(info.param.bits) +
                                    (info.param.lines525 ? "_525" : "_625");
                         });

namespace {

// A movie of one sound track holding `frames` of the bytes, described by
// the stream description (version 2), in memory.
void addSoundTrack(Movie movie, AudioStreamBasicDescription const& format, Bytes const& bytes)
{
    // The volume 0x0100 is 1.0 in 8.8 fixed point, and the width and height are 0 because sound
    // has no picture.
    Track const track = NewMovieTrack(movie, 0, 0, 0x0100);
    HandleOwner const reference = handleDataReference();
    // The media's time scale equals the sample rate, so one audio frame lasts one unit.
    Media const media = NewTrackMedia(track, SoundMediaType, 48000, reference.handle(), HandleDataHandlerSubType);
    SoundDescriptionHandle description = nullptr;
    ASSERT_EQ(QTSoundDescriptionCreate(&format, nullptr, 0, nullptr, 0, kQTSoundDescriptionKind_Movie_Version2,
                                       &description),
              noErr);
    // Works for both kinds of track: 32 bytes a frame for AES3, channels x bits / 8 for PCM.
    std::size_t const frames = bytes.size() / format.mBytesPerFrame;
    // Added as `frames` samples that share one description and last one time unit each.
    ASSERT_EQ(AddMediaSample2(media, bytes.data(), bytes.size(), 1, 0,
                              reinterpret_cast<SampleDescriptionHandle>(description), frames, 0, nullptr),
              noErr);
    DisposeHandle(reinterpret_cast<Handle>(description));
    insertWhole(track);
}

// Mixes from time 0 with a mixer of its own, so two movies can be compared without state carried
// from one to the other. Gives interleaved 16-bit samples, two for each frame.
std::vector<std::int16_t> mixedFromStart(Movie movie, std::size_t frames)
{
    SoundMixer mixer(movie, nullptr);
    mixer.refresh(1, false);
    AudioFormat format;
    mixer.start(0, format);
    std::vector<std::int16_t> out(frames * 2);
    mixer.render(out.data(), frames);
    return out;
}

} // namespace

// The player finds the decoder by type and subtype: a movie of D-10 sound
// mixes as a movie of the PCM it was made of.
TEST(SMPTE331MDecoding, ThePlayerMixesD10SoundThroughTheDecoder)
{
    // Must come before the mixing: the movies name no component, so the decoder has to be loaded
    // for the search by type to find it.
    ASSERT_TRUE(DataHandlers::LumoQuickTimeComponent::loadComponent("Chanmix"));
    for (AudioDecoder::Testing::D10SoundSpec const spec :
         {AudioDecoder::Testing::D10SoundSpec{8, 24, false}, AudioDecoder::Testing::D10SoundSpec{4, 16, true}}) {
        SCOPED_TRACE(std::to_string(spec.channels) + " channels of " + std::to_string(spec.bits) + " bits");
        AudioDecoder::Testing::D10Sound const sound = AudioDecoder::Testing::makeD10SoundElements(spec);
        ASSERT_FALSE(sound.elements.empty());
        Bytes packets;
        // Drops the 4 bytes in front of each element's packets, so the track holds an unbroken run
        // of 32-byte frames.
        for (AudioDecoder::Testing::D10SoundElement const& element : sound.elements)
            packets.insert(packets.end(), element.value.begin() + 4, element.value.end());
        std::size_t const frames = packets.size() / 32;

        // The same sound twice, once as AES3 packets and once as the PCM that ffmpeg was given, so
        // the mixes can differ just through the decoding.
        OwnedMovie coded, plain;
        addSoundTrack(coded.movie, aes3(spec.channels, spec.bits), packets);
        addSoundTrack(plain.movie, lpcm(spec.channels, spec.bits), sound.pcm);
        std::vector<std::int16_t> const heard = mixedFromStart(coded.movie, frames);
        EXPECT_TRUE(heard == mixedFromStart(plain.movie, frames));
        // Two silent mixes would also be equal, so some sample must be other than 0.
        EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](std::int16_t s) { return s != 0; }));
        // From the middle of a window on, too.
        SoundMixer mixer(coded.movie, nullptr);
        mixer.refresh(1, false);
        AudioFormat format;
        // Movie time 200 of 600 a second: frame 16000.
        mixer.start(200, format);
        std::vector<std::int16_t> later(2 * 5000);
        mixer.render(later.data(), 5000);
        // 200 / 600 of a second at 48000 is frame 16000, and two samples a frame put it at index
        // 32000 of the mix from the start.
        EXPECT_TRUE(std::equal(later.begin(), later.end(), heard.begin() + 2 * 16000));
    }
}

// Through the movie layer: the reference movie Kavim makes over a D-10 clip
// of our writer's (AES3 sound), its sound samples decoded by Chanmix.
TEST(SMPTE331MDecoding, KavimsReferenceMovieSoundDecodesAsFfmpegDecodes)
{
    struct Case {
        char const* fixture;
        UInt32 channels;
        UInt32 bits;
    } const cases[] = {{"conv_d10_50_4ch.mxf", 4, 16}, {"conv_d10_50_8ch24_wide.mxf", 8, 24}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.fixture);
        TemporaryFolder folder;
        // The clip lies in a temporary folder, and so does the movie saved next to it further
        // down.
        std::string const clip = folder.path() + "/clip.mxf";
        copyAsHouseFile(c.fixture, clip);
        DataHandlers::LumoQuickTimeComponent const kavim = DataHandlers::LumoQuickTimeComponent::componentWithName("Kavim");
        ASSERT_NE(kavim.component(), nullptr);
        std::vector<std::uint8_t> const alias = NewAliasRecord(clip);
        Handle const reference = NewHandleWithBytes(alias.data(), static_cast<Size>(alias.size()));
        OwnedMovie movie;
        long flags = 0;
        // Builds the movie from a reference to the clip's file, so the sound read later comes from
        // the MXF file.
        ASSERT_EQ(MovieImportDataRef(kavim.component(), reference, AliasDataHandlerSubType, movie.movie, nullptr,
                                     nullptr, 0, nullptr, 0, &flags),
                  noErr);
        DisposeHandle(reference);
        Media sound = nullptr;
        // Track numbers start at 1. The loop does not stop at a match, so with several sound
        // tracks the last one would be used.
        for (long t = 1; t <= GetMovieTrackCount(movie.movie); ++t) {
            Media const media = GetTrackMedia(GetMovieIndTrack(movie.movie, t));
            OSType type = 0;
            GetMediaHandlerDescription(media, &type, nullptr, nullptr);
            if (type == SoundMediaType)
                sound = media;
        }
        ASSERT_NE(sound, nullptr);
        // The movie describes its sound as the decoder takes it.
        Handle const description = NewHandle(0);
        GetMediaSampleDescription(sound, 1, reinterpret_cast<SampleDescriptionHandle>(description));
        SoundFormatResult const described = soundFormatOf(
            std::span<std::uint8_t const>(reinterpret_cast<std::uint8_t const*>(*description),
                                          static_cast<std::size_t>(GetHandleSize(description))));
        DisposeHandle(description);
        // Needed before the checks below, which look into `format`; a refusal is printed as the
        // reason.
        ASSERT_TRUE(described.format) << described.refusal;
        EXPECT_TRUE(described.format->coding == SoundFormat::Coding::AES3);
        EXPECT_EQ(described.format->channels, c.channels);
        EXPECT_EQ(described.format->bits, c.bits);

        DataHandlers::LumoQuickTimeComponent const chanmix =
            DataHandlers::LumoQuickTimeComponent::componentWithName("Chanmix");
        ASSERT_NE(chanmix.component(), nullptr);
        AudioStreamBasicDescription const in = aes3(c.channels, c.bits);
        AudioStreamBasicDescription const out = lpcm(c.channels, c.bits);
        ASSERT_EQ(AudioCodecInitialize(chanmix.component(), &in, &out, nullptr, 0), noErr);
        Bytes decoded, sample;
        // The end in media time units, which the loop below steps through frame by frame.
        TimeValue64 const end = GetMediaDuration(sound);
        for (TimeValue64 time = 0; time < end;) {
            ByteCount size = 0;
            TimeValue64 duration = 0;
            ItemCount count = 0;
            // The first call passes no buffer and just learns the size; the second reads the same
            // samples into a buffer of that size.
            ASSERT_EQ(GetMediaSample2(sound, nullptr, 0, &size, time, nullptr, &duration, nullptr, nullptr, nullptr,
                                      100000, &count, nullptr),
                      noErr);
            // A count of 0 would leave `time` where it is and the loop would not end.
            ASSERT_GT(count, 0u);
            sample.resize(size);
            ASSERT_EQ(GetMediaSample2(sound, sample.data(), sample.size(), &size, time, nullptr, &duration, nullptr,
                                      nullptr, nullptr, 100000, &count, nullptr),
                      noErr);
            // Every sample is one 32-byte frame.
            ASSERT_EQ(size, count * 32);
            // The read is whole packets, so the codec's buffer is empty again when the next read
            // begins.
            Bytes const part = decodeThrough(chanmix.component(), sample.data(), size, c.channels * c.bits / 8);
            decoded.insert(decoded.end(), part.begin(), part.end());
            // One sample is one frame and lasts one unit of media time, so the count is also the
            // step in time.
            time += static_cast<TimeValue64>(count);
        }
        CommandOutput const ffmpeg = runCommand("ffmpeg -hide_banner -loglevel error -i '" + clip + "' -map 0:a -f " +
                                                (c.bits == 24 ? "s24le" : "s16le") + " -");
        ASSERT_EQ(ffmpeg.status, 0);
        ASSERT_EQ(decoded.size(), ffmpeg.text.size());
        // Compared with ffmpeg's decoding of the clip itself, which goes past the movie and its
        // sample table, so a wrong offset in either shows as well.
        EXPECT_TRUE(std::memcmp(decoded.data(), ffmpeg.text.data(), decoded.size()) == 0);

        // qtplay finds the decoder in its layout's components folder: the
        // movie plays without a silent track.
        std::string const saved = folder.path() + "/clip.mov";
        ASSERT_EQ(writeMovieOnly(movie.movie, saved), noErr);
        CommandOutput const played = runCommand(std::string(QTPLAY_PROGRAM) + " '" + saved + "' --play 0.3", true);
        EXPECT_EQ(played.status, 0) << played.text;
        // Searched in addition to the exit status, so a run that ends with 0 but reports a silent
        // track still fails.
        EXPECT_EQ(played.text.find("plays silent"), std::string::npos) << played.text;
    }
}
