// The DV-DIF vocabulary of the frame builder: line systems, DIF channels and
// section types, and the sizes of blocks, sequences and the payloads that a
// disc clip's video file keeps of each frame.
#pragma once

#include <cstddef>

namespace tolk {

enum DVLINESYSTEM {
    DV_525_60 = 0, // 10 DIF sequences a frame
    DV_625_50 = 1, // 12 DIF sequences a frame
};

enum DVBITRATE {
    DV_TWO_CHANNELS = 0,
    DV_ONE_CHANNEL = 1,
};

enum DVCHANNEL {
    DV_CHANNEL_0 = 0,
    DV_CHANNEL_1 = 1,
};

enum DIF_SCT {
    DIF_SCT_HEADER = 0,
    DIF_SCT_SUBCODE = 1,
    DIF_SCT_VAUX = 2,
    DIF_SCT_AUDIO = 3,
    DIF_SCT_VIDEO = 4,
};

inline constexpr std::size_t DIFBlockSize = 80;
inline constexpr std::size_t DIFBlockIdSize = 3;
inline constexpr std::size_t DIFPayloadSize = 77;
inline constexpr std::size_t DIFBlocksPerSequence = 150;
inline constexpr std::size_t DIFSequenceSize = DIFBlockSize * DIFBlocksPerSequence;
inline constexpr std::size_t VideoBlocksPerSequence = 135;
inline constexpr std::size_t VAUXBlocksPerSequence = 3;
inline constexpr std::size_t AudioBlocksPerSequence = 9;
inline constexpr std::size_t SubcodeSyncBlocks = 6;
inline constexpr std::size_t PackSize = 5;

// The stored edit unit of a disc clip's DV video file: a 20-octet KLV header,
// the video payloads of every sequence (135 blocks of 77 octets each),
// padded, then the VAUX payloads (3 blocks a sequence).
inline constexpr std::size_t StoredHeaderSize = 20;
inline constexpr std::size_t VideoPayloadsPerSequence = VideoBlocksPerSequence * DIFPayloadSize;
inline constexpr std::size_t VAUXPayloadsPerSequence = VAUXBlocksPerSequence * DIFPayloadSize;

constexpr std::size_t sequencesPerFrame(DVLINESYSTEM system)
{
    return system == DV_625_50 ? 12 : 10;
}

constexpr std::size_t frameSize(DVLINESYSTEM system)
{
    return sequencesPerFrame(system) * DIFSequenceSize;
}

// Where the VAUX payloads start behind the KLV header.
constexpr std::size_t storedVideoSize(DVLINESYSTEM system)
{
    return system == DV_625_50 ? 124928 : 104448;
}

// The least a stored edit unit holds.
constexpr std::size_t storedEditUnitSize(DVLINESYSTEM system)
{
    return StoredHeaderSize + storedVideoSize(system) + sequencesPerFrame(system) * VAUXPayloadsPerSequence;
}

} // namespace tolk
