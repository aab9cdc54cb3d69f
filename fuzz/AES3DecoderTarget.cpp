// The AES3 audio decoder through its component interface: the input's
// first two bytes choose the input and the output format (valid ones and
// ones it must refuse), the rest is a script of calls: each step's first
// byte appends a piece of the bytes after it (its size from the next two
// bytes) or produces output with a fuzzed packet count and room. Every
// call answers a status; output is never written past the room given;
// production consumes whole packets only; and a valid pair makes what the
// decoding core makes of the same bytes.
#include "AudioDecoder/Decode331M.h"
#include "AudioDecoder/SMPTE331MAudioDecoder.h"
#include "QuickTime/AudioCodec.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace QuickTime;

namespace {

[[noreturn]] void finding(char const* what)
{
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

CAStreamBasicDescription described(UInt32 format, UInt32 flags, UInt32 channels, UInt32 bits, UInt32 bytesPerFrame,
                                   Float64 rate = 48000, UInt32 framesPerPacket = 1)
{
    return {rate, format, bytesPerFrame, framesPerPacket, bytesPerFrame, channels, bits, flags};
}

constexpr UInt32 aes3 = fourCC("8Aes");
constexpr UInt32 lpcm = kAudioFormatLinearPCM;

CAStreamBasicDescription const inputs[] = {
    described(aes3, 0x80000000u, 8, 24, 32), described(aes3, 0, 4, 16, 32), described(aes3, 0, 8, 16, 7),
    described(aes3, 0, 4, 24, 0), described(aes3, 0, 2, 24, 32), described(aes3, 0, 0, 0, 0),
    described(aes3, 0, 8, 24, 32, 44100), described(lpcm, 4, 8, 24, 24), described(aes3, 0, 0xFFFFFFFFu, 24, 32),
};
CAStreamBasicDescription const outputs[] = {
    described(lpcm, 4, 8, 24, 24), described(lpcm, 4, 8, 16, 16), described(lpcm, 4, 4, 24, 12),
    described(lpcm, 4, 4, 16, 8), described(lpcm, 4, 8, 24, 12), described(lpcm, 4, 8, 24, 24, 44100),
    described(lpcm, 12, 8, 24, 24), described(lpcm, 4, 2, 16, 4), described(lpcm, 4, 8, 24, 24, 48000, 2),
    described(lpcm, 4, 0x80000000u, 24, 0), described(aes3, 0, 8, 24, 32),
};

Component decoder()
{
    static Component const registered = [] {
        ComponentDescription description{kAudioDecoderComponentType, aes3, fourCC("Vorn"), 0, 0};
        return RegisterComponent(&description, ACCodecDispatch<AudioDecoder::SMPTE331MAudioDecoder>, 0, nullptr,
                                 nullptr, nullptr);
    }();
    return registered;
}

UInt32 used(AudioCodec codec)
{
    UInt32 value = 0;
    UInt32 size = sizeof value;
    if (AudioCodecGetProperty(codec, kAudioCodecPropertyUsedInputBufferSize, &size, &value) != noErr)
        finding("the used input is not answered");
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 2)
        return 0;
    CAStreamBasicDescription const& in = inputs[data[0] % std::size(inputs)];
    CAStreamBasicDescription const& out = outputs[data[1] % std::size(outputs)];
    data += 2;
    size -= 2;
    ComponentInstance codec = nullptr;
    if (OpenAComponent(decoder(), &codec) != noErr)
        finding("the decoder does not open");
    bool const initialised = AudioCodecInitialize(codec, &in, &out, nullptr, 0) == noErr;

    std::vector<std::uint8_t> appended, made, room;
    constexpr std::uint8_t canary = 0xC5;
    while (size >= 3) {
        std::uint8_t const step = data[0];
        std::size_t const amount = std::size_t{data[1]} << 8 | data[2];
        data += 3;
        size -= 3;
        if ((step & 1) == 0) {
            // Append a piece of what follows (a null pointer now and then).
            auto piece = static_cast<UInt32>(std::min(amount, size));
            UInt32 packets = piece / 32;
            UInt32 const before = initialised ? used(codec) : 0;
            bool const null = (step & 0x0E) == 0x0E;
            ComponentResult const status =
                AudioCodecAppendInputData(codec, null ? nullptr : data, &piece, &packets, nullptr);
            if (status == noErr) {
                if (null && piece != 0)
                    finding("a null piece was taken");
                if (piece > std::min(amount, size) || used(codec) != before + piece)
                    finding("the bytes taken disagree with the buffer");
                appended.insert(appended.end(), data, data + piece);
                data += piece;
                size -= piece;
            } else if (initialised) {
                finding("an initialised decoder refused input");
            }
        } else {
            // Produce: a packet count and a room of their own, the room
            // followed by a canary.
            auto count = static_cast<UInt32>(amount % 1200);
            auto bytes = static_cast<UInt32>((std::size_t{step} << 8 | amount) % 40000);
            room.assign(bytes + 64, canary);
            UInt32 const before = initialised ? used(codec) : 0;
            UInt32 result = 0;
            bool const null = (step & 0x0E) == 0x0E;
            ComponentResult const status =
                AudioCodecProduceOutputPackets(codec, null ? nullptr : room.data(), &bytes, &count, nullptr, &result);
            for (std::size_t i = room.size() - 64; i < room.size(); ++i)
                if (room[i] != canary)
                    finding("output written past the room given");
            if (status != noErr) {
                if (initialised && used(codec) != before)
                    finding("a refused production consumed input");
                continue;
            }
            if (!initialised || null)
                finding("output made without formats or without a buffer");
            if (before - used(codec) != count * 32 || bytes != count * out.mBytesPerFrame)
                finding("production consumed or made other than whole packets");
            made.insert(made.end(), room.begin(), room.begin() + bytes);
        }
    }
    if (initialised) {
        std::size_t const packets = made.size() / out.mBytesPerFrame;
        std::vector<std::uint8_t> expected(packets * out.mBytesPerFrame);
        if (packets * 32 > appended.size() ||
            AudioDecoder::decode331M(appended.data(), packets, out.mChannelsPerFrame, out.mBitsPerChannel,
                                     expected.data()) != expected.size() ||
            expected != made)
            finding("the decoder made other than the core makes");
    }
    CloseComponent(codec);
    return 0;
}
