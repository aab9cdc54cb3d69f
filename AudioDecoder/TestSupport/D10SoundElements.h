// D-10 sound out of an MXF file, read with the KLV reader, and (for tests)
// the D-10 MXF files ffmpeg makes of known PCM.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace AudioDecoder::Testing {

// Calls `element` with the value of each D-10 sound element of the stream,
// in order; every other value is skipped unread.
void forEachD10SoundElement(std::istream& stream,
                            std::function<void(std::uint8_t const* value, std::size_t size)> const& element);

struct D10SoundElement {
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> value;
};

// The sound a test asks ffmpeg for: `channels` (4 or 8) of `bits` (16 or
// 24) under a D-10 625 (25 frames a second) or 525 (30000/1001) picture
// stream; a noise source of its own per channel, then a second of the
// full-scale extremes, in whole frames of the picture rate.
struct D10SoundSpec {
    unsigned channels = 8;
    unsigned bits = 24;
    bool lines525 = false;
};

struct D10Sound {
    std::string mxf;              // made by ffmpeg's D-10 muxer, cached in the build's fixtures
    std::vector<std::uint8_t> pcm; // the interleaved little-endian PCM given to ffmpeg
    std::vector<D10SoundElement> elements;
};

// Made once per spec into the fixtures folder; a failure of ffmpeg fails
// the calling test (and answers an empty `mxf`).
D10Sound makeD10SoundElements(D10SoundSpec const& spec);

} // namespace AudioDecoder::Testing
