// The DIF blocks of one DV frame's sequences, built one sequence after the
// other: block IDs, the header block, the subcode blocks with the frame's
// time code, binary groups and absolute track numbers, VAUX and video blocks
// from payloads, and silent audio blocks.
#pragma once

#include "ZentSDK/Reader/InterleavedFileSynthesizer/DVFrame/DIFConstants.h"

#include "KLV/MXFTypes.h"

#include <array>
#include <cstdint>

namespace tolk {

class CDIFSequence {
public:
    CDIFSequence(DVLINESYSTEM lineSystem, DVCHANNEL channel, std::array<unsigned char, 4> const& binaryGroup,
                 std::int64_t frameNumber)
        : lineSystem_(lineSystem), channel_(channel), binaryGroup_(binaryGroup), frameNumber_(frameNumber)
    {
    }

    std::uint8_t sequenceNumber() const { return sequenceNumber_; }
    // After a whole sequence is built.
    void nextSequence() { ++sequenceNumber_; }

    // The three ID octets of a block of section `sct`, block number `dbn`.
    void generateDIFSectionId(unsigned char* block, DIF_SCT sct, std::uint8_t dbn) const;
    // Each writes a whole 80-octet block.
    void getDIFHeaderSection(unsigned char* block) const;
    void getDIFSubCodeSection(unsigned char* block, std::uint8_t dbn, unsigned char const* timecodePack) const;
    // `vaux` holds the frame's VAUX payloads, three a sequence.
    void getDIFVAUXSection(unsigned char* block, std::uint8_t dbn, unsigned char const* vaux) const;
    void getDIFAudioSection(unsigned char* block, std::uint8_t dbn) const;
    // `payload` holds the block's 77 octets.
    void getDIFVideoSection(unsigned char* block, std::uint8_t dbn, unsigned char const* payload) const;

    // Five-octet packs.
    static void constructFiveBytePackHeader(unsigned char* pack, unsigned char header, unsigned char const* data);
    static void getTimeCodePackData(unsigned char* pack, unsigned char const* timecode);
    void getBinaryGroupPack(unsigned char* pack) const;
    void getVAUXSourcePack(unsigned char* pack) const;
    static void getVAUXSourceControlPack(unsigned char* pack, MXFRational aspectRatio, bool flag);

    // First half of the frame's sequences.
    bool getSubCodeFRId() const;
    // Absolute track number of this sequence's first track.
    std::uint32_t getAbsoluteTrackNo() const;
    // The octet of 2 x the absolute track number that sync block j carries.
    unsigned char getSSYBAbsoluteTrackNo(unsigned int syncBlock) const;
    static std::uint32_t getTrackNo(std::uint32_t sequence);
    bool IsOddDIFSequence() const { return (sequenceNumber_ & 1) != 0; }
    bool IsEvenDIFSequence() const { return (sequenceNumber_ & 1) == 0; }

private:
    DVLINESYSTEM lineSystem_;
    std::uint8_t sequenceNumber_ = 0;
    DVCHANNEL channel_;
    std::array<unsigned char, 4> binaryGroup_;
    std::int64_t frameNumber_;
};

} // namespace tolk
