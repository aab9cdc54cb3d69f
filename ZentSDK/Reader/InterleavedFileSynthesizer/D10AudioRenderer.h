// The one sound element of a D-10 edit unit: eight AES3 channel slots of
// 32-bit subframe words behind a four-octet element header, as SMPTE 331M
// lays them out, with each slot's channel-status bits carried across edit
// units by the clip's sample count.
#pragma once

#include "KLV/Identifiers.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZENTCORE::NS_ClipReader {

class D10AudioRenderer {
public:
    // Bits in one channel-status block.
    static constexpr unsigned int AES3ChannelStatusLength = 192;
    using SlotWords = std::array<std::array<std::uint32_t, 8>, AES3ChannelStatusLength>;
    // The same by slot, then bit, run on past the block's end by seven bits
    // (its first seven again), so that four or eight samples' parts from any
    // bit are read at once.
    using SlotParts = std::array<std::array<std::uint32_t, AES3ChannelStatusLength + 7>, 8>;

    // `channels` of the clip (at most eight are carried), `bytesPerSample`
    // of its audio files (2 or 3, else SDKException -1 "audio sample size =
    // N"), and one non-audio flag per slot (missing ones count as false).
    // `wideVectors` false makes the words four samples at a time even where
    // the processor has 256-bit vectors, as it does where it has not.
    static std::shared_ptr<D10AudioRenderer> create(unsigned int channels, unsigned int bytesPerSample,
                                                    std::vector<bool> const& nonAudio, bool wideVectors = true);
    virtual ~D10AudioRenderer();

    // The element of an edit unit of `samples` samples: key, length 4 + 32 x
    // samples, the value, and a fill item to the next multiple of 512.
    // `sources` holds one pointer per clip channel to the edit unit's
    // samples (little-endian, bytesPerSample each); `fiveSequence` is the
    // edit unit's place in the 29.97 cadence (0 outside it) and
    // `sampleOffset` its first sample's number in the clip, which sets where
    // in its 192-bit block each channel-status bit falls. Returns the octets
    // written.
    virtual long long renderEditUnit(std::vector<unsigned char const*> const& sources, unsigned char* destination,
                                     std::uint32_t samples, std::uint32_t fiveSequence,
                                     long long sampleOffset) const;

    // The element value alone: the element header, then per sample the
    // eight slots' subframe words; `statusBit` is the first sample's bit in
    // the channel-status block.
    virtual void multiplexD10Audio(std::vector<unsigned char const*> const& sources, unsigned char* destination,
                                   std::uint32_t samples, std::uint32_t fiveSequence,
                                   unsigned int statusBit) const;

    AES3ChannelStatusData const& channelStatus(unsigned int slot) const { return channelStatus_[slot]; }
    unsigned int bytesPerSample() const { return bytesPerSample_; }

private:
    D10AudioRenderer(unsigned int channels, unsigned int bytesPerSample, std::vector<bool> const& nonAudio,
                     bool wideVectors);

    unsigned int channels_;
    unsigned int bytesPerSample_;
    // The processor runs 256-bit integer vectors (eight samples at a time).
    bool wide_;
    std::array<AES3ChannelStatusData, 8> channelStatus_;
    // Per bit of the block, each slot's word less the sample's value and its
    // parity.
    SlotWords slotWords_{};
    SlotParts slotParts_{};
};

// The CRC of an AES3 channel-status block (CRC-8, polynomial 0x1D, initial
// value 0xFF, reflected, no final XOR) over `size` octets.
unsigned char aes3ChannelStatusCRC(unsigned char const* data, std::size_t size);

} // namespace ZENTCORE::NS_ClipReader
