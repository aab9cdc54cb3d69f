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

// Where each frame of an elementary stream lies: a frame begins at the first
// sequence, GOP or picture header after the previous frame's picture header;
// everything else (extensions, user data, slices, the sequence end) stays
// with the frame it follows.
struct MPEG2FrameExtent {
    std::size_t offset = 0;
    std::size_t size = 0;
};

inline std::vector<MPEG2FrameExtent> mpeg2FrameExtents(unsigned char const* stream, std::size_t size)
{
    std::vector<MPEG2FrameExtent> frames;
    std::size_t frameStart = 0;
    bool sawPicture = false;
    for (std::size_t i = 0; i + 3 < size; ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1)
            continue;
        unsigned char const code = stream[i + 3];
        if (code != 0x00 && code != 0xB3 && code != 0xB8)
            continue;
        if (sawPicture) {
            frames.push_back({frameStart, i - frameStart});
            frameStart = i;
            sawPicture = false;
        }
        if (code == 0x00)
            sawPicture = true;
    }
    if (sawPicture)
        frames.push_back({frameStart, size - frameStart});
    return frames;
}

// Splits an elementary stream into its frames, as above.
inline std::vector<std::vector<unsigned char>> splitMPEG2Frames(std::vector<unsigned char> const& stream)
{
    std::vector<std::vector<unsigned char>> frames;
    for (MPEG2FrameExtent const& frame : mpeg2FrameExtents(stream.data(), stream.size()))
        frames.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(frame.offset),
                            stream.begin() + static_cast<std::ptrdiff_t>(frame.offset + frame.size));
    return frames;
}

// What the headers of one frame (as split above) say of its picture.
struct MPEG2PictureHeader {
    // 1 I, 2 P, 3 B; 0 when the frame has no picture header.
    unsigned codingType = 0;
    unsigned temporalReference = 0;
    bool sequenceHeader = false;
    bool gopHeader = false;
    bool closedGOP = false;
};

inline MPEG2PictureHeader mpeg2PictureHeader(unsigned char const* frame, std::size_t size)
{
    MPEG2PictureHeader header;
    for (std::size_t i = 0; i + 5 < size; ++i) {
        if (frame[i] != 0 || frame[i + 1] != 0 || frame[i + 2] != 1)
            continue;
        unsigned char const code = frame[i + 3];
        if (code == 0xB3) {
            header.sequenceHeader = true;
        } else if (code == 0xB8 && i + 7 < size) {
            header.gopHeader = true;
            header.closedGOP = (frame[i + 7] & 0x40) != 0;
        } else if (code == 0x00) {
            header.temporalReference = static_cast<unsigned>(frame[i + 4]) << 2 | frame[i + 5] >> 6;
            header.codingType = (frame[i + 5] >> 3) & 7;
            break;
        }
    }
    return header;
}
