// D-10 sound decoded by Chanmix: the sound elements of a D-10 MXF file read
// with the KLV reader (every other value skipped unread) and decoded
// through the component, opened by name from the layout's components
// folder, to standard output; or the decoding core alone over the
// elements held in memory.
//
//   audio_decoder file MXF CHANNELS BITS   prints "time S packets N bytes B"
//   audio_decoder core MXF CHANNELS BITS   prints "core MB/s R" (input bytes, the
//                                          first 1 GB of them)
#include "AudioDecoder/Decode331M.h"
#include "AudioDecoder/TestSupport/D10SoundElements.h"
#include "DataHandlers/Frame/LumoQuickTimeComponent.h"
#include "QuickTime/AudioCodec.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace QuickTime;

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int decodeFile(char const* path, UInt32 channels, UInt32 bits)
{
    DataHandlers::LumoQuickTimeComponent const chanmix =
        DataHandlers::LumoQuickTimeComponent::componentWithName("Chanmix");
    if (chanmix.component() == nullptr) {
        std::fprintf(stderr, "audio_decoder: Chanmix does not open\n");
        return 1;
    }
    AudioCodec const codec = chanmix.component();
    UInt32 const frameBytes = channels * bits / 8;
    AudioStreamBasicDescription in, out;
    in.mSampleRate = out.mSampleRate = 48000;
    in.mFormatID = fourCC("8Aes");
    in.mFormatFlags = kAudioFormatFlagsAreAllClear;
    in.mBytesPerPacket = in.mBytesPerFrame = 32;
    in.mFramesPerPacket = out.mFramesPerPacket = 1;
    in.mChannelsPerFrame = out.mChannelsPerFrame = channels;
    in.mBitsPerChannel = out.mBitsPerChannel = bits;
    out.mFormatID = kAudioFormatLinearPCM;
    out.mFormatFlags = kAudioFormatFlagIsSignedInteger;
    out.mBytesPerPacket = out.mBytesPerFrame = frameBytes;
    if (AudioCodecInitialize(codec, &in, &out, nullptr, 0) != noErr) {
        std::fprintf(stderr, "audio_decoder: Chanmix does not take %u channels of %u bits\n", channels, bits);
        return 1;
    }
    std::vector<std::uint8_t> room(1000 * frameBytes);
    std::uint64_t packets = 0, bytes = 0;
    bool failed = false;
    double const start = now();
    std::ifstream file(path, std::ios::binary);
    AudioDecoder::Testing::forEachD10SoundElement(file, [&](std::uint8_t const* value, std::size_t size) {
        if (size < 4)
            return;
        value += 4;
        size -= 4;
        while (size > 0 && !failed) {
            auto piece = static_cast<UInt32>(std::min<std::size_t>(size, 0xFFFFFFFF));
            UInt32 count = piece / 32;
            failed = AudioCodecAppendInputData(codec, value, &piece, &count, nullptr) != noErr;
            value += piece;
            size -= piece;
            for (UInt32 result = kAudioCodecProduceOutputPacketSuccessHasMore;
                 !failed && result == kAudioCodecProduceOutputPacketSuccessHasMore;) {
                auto made = static_cast<UInt32>(room.size());
                UInt32 asked = 1000;
                failed = AudioCodecProduceOutputPackets(codec, room.data(), &made, &asked, nullptr, &result) != noErr ||
                         std::fwrite(room.data(), 1, made, stdout) != made;
                packets += asked;
                bytes += made;
            }
        }
    });
    std::fflush(stdout);
    double const seconds = now() - start;
    if (failed) {
        std::fprintf(stderr, "audio_decoder: decoding failed\n");
        return 1;
    }
    std::fprintf(stderr, "time %.4f packets %llu bytes %llu\n", seconds, static_cast<unsigned long long>(packets),
                 static_cast<unsigned long long>(bytes));
    return 0;
}

int decodeCore(char const* path, unsigned channels, unsigned bits)
{
    std::vector<std::uint8_t> packets;
    std::ifstream file(path, std::ios::binary);
    // The first 1 GB of input: an hour of it would not fit beside its output.
    constexpr std::size_t limit = std::size_t{1} << 30;
    AudioDecoder::Testing::forEachD10SoundElement(file, [&](std::uint8_t const* value, std::size_t size) {
        if (size >= 4 && packets.size() + size - 4 <= limit)
            packets.insert(packets.end(), value + 4, value + size);
    });
    std::size_t const count = packets.size() / 32;
    std::vector<std::uint8_t> out(count * channels * bits / 8);
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        double const start = now();
        AudioDecoder::decode331M(packets.data(), count, channels, bits, out.data());
        best = std::min(best, now() - start);
    }
    // The output is looked at, so that the decoding is not left out.
    unsigned sum = 0;
    for (std::size_t i = 0; i < out.size(); i += 4096)
        sum += out[i];
    std::printf("core MB/s %.0f (%.1f MB in %.4f s, check %u)\n", packets.size() / 1e6 / best, packets.size() / 1e6,
                best, sum);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 || (std::strcmp(argv[1], "file") != 0 && std::strcmp(argv[1], "core") != 0)) {
        std::fprintf(stderr, "usage: audio_decoder file|core MXF CHANNELS BITS\n");
        return 2;
    }
    auto const channels = static_cast<UInt32>(std::atoi(argv[3]));
    auto const bits = static_cast<UInt32>(std::atoi(argv[4]));
    return std::strcmp(argv[1], "file") == 0 ? decodeFile(argv[2], channels, bits) : decodeCore(argv[2], channels, bits);
}
