// Where one frame's picture and sound lie in a card clip, and the buffers
// its essence is read into.
#pragma once

#include <cstdint>
#include <vector>

namespace nsFrameParameters {

// One sound track's part of a frame.
struct AudioTrackParameters {
    // 48 kHz samples per channel in this frame.
    std::uint32_t sampleCount = 0;
    // Bytes of this frame's sound in the track, all channels.
    std::uint32_t size = 0;
    std::uint64_t offset = 0;
};

struct FrameParameters {
    std::uint64_t videoOffset = 0;
    std::int64_t videoSize = 0;
    // Media sample flags: 0x40000000 the clip's first picture, 0x40010001 a
    // later I picture, 0x40000001 a P picture, 0x08000001 a B picture, 0 for
    // a sample of no known coding type.
    std::uint32_t flags = 0;
    // 1 I, 2 B, 3 P, 0 other.
    std::uint8_t pictureType = 0;
    // One per sound track, in file order.
    std::vector<AudioTrackParameters> audio;
};

} // namespace nsFrameParameters

namespace nsWexoFile {

// A buffer that GetFrameData fills.
class WexoFileBuffer {
public:
    virtual ~WexoFileBuffer() = default;
    std::vector<unsigned char> buffer;
};

} // namespace nsWexoFile
