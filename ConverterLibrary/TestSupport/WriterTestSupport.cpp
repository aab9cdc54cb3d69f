#include "WriterTestSupport.h"

#include "Foundation/Exception.h"
#include "TestSupport/Fixtures.h"

#include <gtest/gtest.h>


#include <cstdio>
#include <fstream>

using namespace QuickTime;

std::vector<std::uint8_t> sampleBytes(std::size_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint8_t& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // No zero bytes: no start codes that a decoder might chase.
        byte = static_cast<std::uint8_t>(state) | 1;
    }
    return bytes;
}

PictureSample pictureSample(std::vector<std::uint8_t> bytes, OSType codec, bool gopStart, MediaSampleFlags flags)
{
    PictureSample sample;
    sample.sample = std::move(bytes);
    sample.description = copyOf(imageDescription(codec, 720, 576));
    sample.sync = true;
    sample.gopStart = gopStart;
    sample.flags = flags;
    return sample;
}

SoundSample soundSample(std::vector<std::uint8_t> bytes, int bytesPerSample)
{
    SoundSample sample;
    sample.count = bytes.size() / static_cast<std::size_t>(bytesPerSample);
    sample.sample = std::move(bytes);
    sample.description = bytesPerSample == 2 ? copyOf(soundDescriptionV0(fourCC("twos"), 1, 16, 48000))
                                             : copyOf(soundDescriptionV1(fourCC("twos"), 1, 24, 48000, 3));
    sample.bytesPerSample = bytesPerSample;
    return sample;
}

TimecodeSample timecodeSample(std::uint32_t frame, TimeScale scale, std::int32_t duration, int framesPerSecond)
{
    TimecodeSample sample;
    std::uint8_t const bytes[4] = {static_cast<std::uint8_t>(frame >> 24), static_cast<std::uint8_t>(frame >> 16),
                                   static_cast<std::uint8_t>(frame >> 8), static_cast<std::uint8_t>(frame)};
    sample.timecode.reset(NewHandleWithBytes(bytes, 4));
    sample.description = copyOf(timeCodeDescription(0, scale, duration, framesPerSecond));
    sample.duration = duration;
    return sample;
}

Raised raisedBy(std::function<void()> const& call)
{
    try {
        call();
    } catch (Foundation::Exception const& exception) {
        return {exception.name(), exception.reason(),
                static_cast<long>(Foundation::valueForKey(exception.userInfo(), "status").integerValue())};
    }
    ADD_FAILURE() << "nothing was raised";
    return {};
}

void copyAsHouseFile(std::string const& fixture, std::string const& path)
{
    std::vector<unsigned char> bytes = readFileBytes(fixturePath(fixture));
    bytes.at(21) = 1;
    bytes.at(23) = 2;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}
