// MPEG-2 video frames for tests: small synthetic ones with the headers that
// readers of picture types look at, and the frames of an elementary stream.
#pragma once

#include <cstddef>
#include <vector>

// A frame with the headers the indexer reads and a payload that holds no
// start code: an optional sequence header, an optional GOP header (gop < 0
// none, 0 open, 1 closed), the picture header, then `payload` octets.
inline std::vector<unsigned char> syntheticPicture(unsigned codingType, unsigned temporalReference,
                                                   bool sequenceHeader, int gop, std::size_t payload = 16)
{
    std::vector<unsigned char> frame;
    if (sequenceHeader)
        frame.insert(frame.end(), {0x00, 0x00, 0x01, 0xB3, 0x78, 0x04, 0x38, 0x35, 0xFF, 0xFF, 0xE0, 0x18});
    if (gop >= 0)
        frame.insert(frame.end(), {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00,
                                   static_cast<unsigned char>(gop > 0 ? 0x40 : 0x00)});
    frame.insert(frame.end(), {0x00, 0x00, 0x01, 0x00, static_cast<unsigned char>(temporalReference >> 2),
                               static_cast<unsigned char>(((temporalReference & 3) << 6) | (codingType << 3)), 0xFF,
                               0xF8});
    for (std::size_t i = 0; i < payload; ++i)
        frame.push_back(static_cast<unsigned char>(0x11 + i % 0xE0));
    return frame;
}

// Splits an elementary stream into its frames: a frame begins at the first
// sequence, GOP or picture header after the previous frame's picture header;
// everything else (extensions, user data, slices, the sequence end) stays
// with the frame it follows.
inline std::vector<std::vector<unsigned char>> splitMPEG2Frames(std::vector<unsigned char> const& stream)
{
    std::vector<std::vector<unsigned char>> frames;
    std::size_t frameStart = 0;
    bool sawPicture = false;
    for (std::size_t i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1)
            continue;
        unsigned char const code = stream[i + 3];
        if (code != 0x00 && code != 0xB3 && code != 0xB8)
            continue;
        if (sawPicture) {
            frames.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(frameStart),
                                stream.begin() + static_cast<std::ptrdiff_t>(i));
            frameStart = i;
            sawPicture = false;
        }
        if (code == 0x00)
            sawPicture = true;
    }
    if (sawPicture)
        frames.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(frameStart), stream.end());
    return frames;
}
