// The frames of the essence files that ffmpeg makes for the movie tests:
// where each lies in its file and, for MPEG-2 video, its picture type and
// place in display order. The splitting follows the elementary stream's
// start codes, as ffmpeg's own parsers do, so that packet hashes compare.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct EssenceFrame {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    // 'I', 'P' or 'B' for MPEG-2 pictures.
    char type = 'I';
    // A group-of-pictures header precedes the picture, and whether it says
    // the group is closed.
    bool gopStart = false;
    bool closedGop = false;
    // The picture's place in display order over the whole stream.
    std::int64_t displayIndex = 0;
};

// Frames of `frameSize` bytes one after the other (DV, PCM blocks).
std::vector<EssenceFrame> fixedSizeFrames(std::uint64_t fileSize, std::uint64_t frameSize);

// The pictures of an MPEG-2 video elementary stream in decode order: each
// from the first header that precedes it (sequence, group of pictures,
// picture) to the next picture's first header; a sequence end code stays
// with the picture before it.
std::vector<EssenceFrame> mpeg2Frames(std::vector<unsigned char> const& stream);

// The pictures of an MPEG-4 visual elementary stream: each from its first
// header to the next picture's; the stream's leading headers go with the
// first picture.
std::vector<EssenceFrame> mpeg4Frames(std::vector<unsigned char> const& stream);

// The stream's headers before its first picture (the decoder configuration
// of an MPEG-4 visual stream).
std::vector<unsigned char> mpeg4DecoderConfiguration(std::vector<unsigned char> const& stream);
