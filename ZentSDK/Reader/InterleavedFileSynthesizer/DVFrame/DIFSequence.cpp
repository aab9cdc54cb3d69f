/*
 * Writes the blocks of a DV frame's sequences into buffers the caller supplies, one block a call.
 * The section methods stamp three ID octets and put the section's content behind them, and the
 * pack methods write the five-octet units that the subcode blocks are filled with. sequenceNumber_
 * ties the calls together: it enters the block ID, the place in the VAUX buffer, the subcode's
 * half-frame flag and the track number. So the blocks of one sequence have to be built before
 * nextSequence is called.
 */
#include "ZentSDK/Reader/InterleavedFileSynthesizer/DVFrame/DIFSequence.h"

#include "KLV/Assertion.h"

#include <cstring>

namespace tolk {

namespace {

constexpr unsigned char TimeCodePackHeader = 0x13;
constexpr unsigned char BinaryGroupPackHeader = 0x14;
constexpr unsigned char VAUXSourcePackHeader = 0x60;
constexpr unsigned char VAUXSourceControlPackHeader = 0x61;

void clearBlock(unsigned char* block)
{
    std::memset(block, 0xFF, DIFBlockSize);
}

} // namespace

void CDIFSequence::generateDIFSectionId(unsigned char* block, DIF_SCT sct, std::uint8_t dbn) const
{
    util::assertion_check(block != nullptr, "pDIFBlockDestBuffer is valid");
    // The section type takes the top three bits and the rest are ones, so a type of 2 gives 0x5F.
    block[0] = static_cast<unsigned char>(sct << 5 | 0x1F);
    // The sequence number takes the high nibble: sequence 3 gives 0x37, or 0x3F once the channel
    // bit below is set. Numbers above 15 would lose their upper bits in the cast.
    block[1] = static_cast<unsigned char>(sequenceNumber_ << 4 | 0x07);
    if (lineSystem_ == DV_625_50 && channel_ == DV_CHANNEL_1)
        block[1] |= 0x08;
    block[2] = dbn;
}

void CDIFSequence::getDIFHeaderSection(unsigned char* block) const
{
    util::assertion_check(block != nullptr, "pDIFBlockDestBuffer is valid");
    clearBlock(block);
    generateDIFSectionId(block, DIF_SCT_HEADER, 0);
    block[3] = lineSystem_ == DV_625_50 ? 0xBF : 0x3F;
    block[4] = 0x08;
    block[5] = block[6] = block[7] = 0x78;
}

void CDIFSequence::getDIFSubCodeSection(unsigned char* block, std::uint8_t dbn, unsigned char const* timecodePack) const
{
    util::assertion_check(block != nullptr, "pDIFBlockDestBuffer is valid");
    util::assertion_check(timecodePack != nullptr, "pTimecodePack is valid");
    clearBlock(block);
    generateDIFSectionId(block, DIF_SCT_SUBCODE, dbn);
    bool const fr = getSubCodeFRId();
    for (unsigned int k = 0; k < SubcodeSyncBlocks; ++k) {
        // Each sync block takes eight octets: two ID octets, one left at 0xFF by clearBlock, and a
        // five-octet pack from sync + 3.
        unsigned char* sync = block + DIFBlockIdSize + 8 * k;
        // Numbered through the sequence's subcode blocks, not within one. It is or-ed unmasked
        // into the low nibble of sync[1], so it must stay below 16.
        unsigned int const j = SubcodeSyncBlocks * dbn + k;
        unsigned char const track = getSSYBAbsoluteTrackNo(j);
        bool const middle = j != 0 && j != 6 && j != 11;
        sync[0] = static_cast<unsigned char>((fr ? 0x80 : 0x00) | (middle ? 0x70 : 0x00) | track >> 4);
        sync[1] = static_cast<unsigned char>((track & 0x0F) << 4 | j);
        // Positions 0 and 3 carry the time code in every sequence. The others are filled in the
        // first half of the frame only; in the second half their packs keep the 0xFF of
        // clearBlock.
        switch (j % 6) {
        case 0:
        case 3:
            getTimeCodePackData(sync + 3, timecodePack);
            break;
        case 1:
        case 4:
            if (fr)
                getBinaryGroupPack(sync + 3);
            break;
        default:
            if (fr)
                getTimeCodePackData(sync + 3, timecodePack);
            break;
        }
    }
}

void CDIFSequence::getDIFVAUXSection(unsigned char* block, std::uint8_t dbn, unsigned char const* vaux) const
{
    util::assertion_check(block != nullptr, "pDIFBlockDestBuffer is valid");
    util::assertion_check(vaux != nullptr, "pVAUXSrcBuffer is valid");
    clearBlock(block);
    generateDIFSectionId(block, DIF_SCT_VAUX, dbn);
    // The buffer holds the whole frame's payloads in sequence order: with three a sequence, block
    // 1 of sequence 2 is payload 7, at octet 539.
    std::memcpy(block + DIFBlockIdSize, vaux + DIFPayloadSize * (VAUXBlocksPerSequence * sequenceNumber_ + dbn),
                DIFPayloadSize);
}

void CDIFSequence::getDIFAudioSection(unsigned char* block, std::uint8_t dbn) const
{
    util::assertion_check(block != nullptr, "pDIFBlockDestBuffer is valid");
    clearBlock(block);
    generateDIFSectionId(block, DIF_SCT_AUDIO, dbn);
    // An empty audio auxiliary pack and silence: the sound travels in its own
    // elements.
    std::memset(block + DIFBlockIdSize + PackSize, 0, DIFBlockSize - DIFBlockIdSize - PackSize);
}

void CDIFSequence::getDIFVideoSection(unsigned char* block, std::uint8_t dbn, unsigned char const* payload) const
{
    util::assertion_check(block != nullptr, "pDIFBlockDestBuffer is valid");
    util::assertion_check(payload != nullptr, "pDIFBlockSrcBuffer is valid");
    // No clearBlock is needed here, as the ID and the payload together cover the whole block.
    generateDIFSectionId(block, DIF_SCT_VIDEO, dbn);
    std::memcpy(block + DIFBlockIdSize, payload, DIFPayloadSize);
}

void CDIFSequence::constructFiveBytePackHeader(unsigned char* pack, unsigned char header, unsigned char const* data)
{
    util::assertion_check(pack != nullptr, "pPackHeaderData is valid");
    pack[0] = header;
    std::memcpy(pack + 1, data, 4);
}

void CDIFSequence::getTimeCodePackData(unsigned char* pack, unsigned char const* timecode)
{
    util::assertion_check(timecode != nullptr, "pTimecodePack is valid");
    constructFiveBytePackHeader(pack, TimeCodePackHeader, timecode);
}

void CDIFSequence::getBinaryGroupPack(unsigned char* pack) const
{
    constructFiveBytePackHeader(pack, BinaryGroupPackHeader, binaryGroup_.data());
}

void CDIFSequence::getVAUXSourcePack(unsigned char* pack) const
{
    unsigned char const data[4] = {0xFF, 0xFF, static_cast<unsigned char>(lineSystem_ == DV_625_50 ? 0xFF : 0xDF),
                                   0x7F};
    constructFiveBytePackHeader(pack, VAUXSourcePackHeader, data);
}

void CDIFSequence::getVAUXSourceControlPack(unsigned char* pack, MXFRational aspectRatio, bool flag)
{
    // Compared as written, not as a ratio: 32/18 does not count as wide.
    bool const wide = aspectRatio.numerator == 16 && aspectRatio.denominator == 9;
    unsigned char const data[4] = {0x3F, static_cast<unsigned char>(wide ? 0xCA : 0xC8),
                                   static_cast<unsigned char>(flag ? 0xFC : 0xEC), 0xFF};
    constructFiveBytePackHeader(pack, VAUXSourceControlPackHeader, data);
}

bool CDIFSequence::getSubCodeFRId() const
{
    // Sequences 0 to 5 for 625/50, 0 to 4 for 525/60.
    return sequenceNumber_ <= (lineSystem_ == DV_625_50 ? 5 : 4);
}

std::uint32_t CDIFSequence::getTrackNo(std::uint32_t sequence)
{
    // One and a half tracks a sequence, rounded up: sequences 0, 1, 2, 3 start at tracks 0, 2, 3,
    // 5.
    return (3 * sequence + 1) / 2;
}

std::uint32_t CDIFSequence::getAbsoluteTrackNo() const
{
    // Agrees with getTrackNo over a whole frame: 12 sequences make 18 tracks, 10 make 15.
    std::int64_t const perFrame = lineSystem_ == DV_625_50 ? 18 : 15;
    return static_cast<std::uint32_t>(frameNumber_ * perFrame + getTrackNo(sequenceNumber_));
}

unsigned char CDIFSequence::getSSYBAbsoluteTrackNo(unsigned int syncBlock) const
{
    // Three successive sync blocks carry the doubled number, lowest octet first. Track 185 doubles
    // to 0x172, sent as 0x72, 0x01, 0x00; bits above the 24th are not carried.
    std::uint32_t const doubled = 2 * getAbsoluteTrackNo();
    return static_cast<unsigned char>(doubled >> (8 * (syncBlock % 3)));
}

} // namespace tolk
