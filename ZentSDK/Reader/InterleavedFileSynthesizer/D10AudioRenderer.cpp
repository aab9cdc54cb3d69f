#include "ZentSDK/Reader/InterleavedFileSynthesizer/D10AudioRenderer.h"

#include "ZentSDK/Reader/InterleavedFileSynthesizer/ElementHeaders.h"
#include "ZentSDK/SDKCommon/MXFUtil.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <boost/crc.hpp>

#include <algorithm>
#include <string>

namespace ZENTCORE::NS_ClipReader {

namespace {

constexpr unsigned int Slots = 8;
constexpr unsigned int WordSize = 4;

// The bits of a subframe word read as a little-endian 32-bit number: the
// slot and the block-start flag below the 24-bit audio value, validity and
// user bits clear, the channel-status bit, and the even parity over the 27
// bits from the audio value's first bit to the channel-status bit on top.
constexpr unsigned int ValueShift = 4;
constexpr unsigned int StatusShift = 30;
constexpr unsigned int ParityShift = 31;
constexpr std::uint32_t ParityCovered = 0x7FFFFFF0u;
constexpr std::uint32_t BlockStartFlag = 0x08u;

} // namespace

unsigned char aes3ChannelStatusCRC(unsigned char const* data, std::size_t size)
{
    boost::crc_optimal<8, 0x1D, 0xFF, 0, true, true> crc;
    crc.process_bytes(data, size);
    return static_cast<unsigned char>(crc.checksum());
}

D10AudioRenderer::D10AudioRenderer(unsigned int channels, unsigned int bytesPerSample,
                                   std::vector<bool> const& nonAudio)
    : channels_(std::min(channels, Slots)), bytesPerSample_(bytesPerSample)
{
    for (unsigned int slot = 0; slot < Slots; ++slot) {
        AES3ChannelStatusData& status = channelStatus_[slot];
        // Professional use, no emphasis, locked, 48 kHz; two-channel mode;
        // reliability flags for octets 6 to 21; the CRC.
        status[0] = 0x01;
        if (slot < nonAudio.size() && nonAudio[slot])
            status[0] |= 0x02;
        status[0] |= 0x04;
        status.setSamplingFrequency(48000);
        status[1] = 0x08;
        status[22] = 0xE0;
        status[23] = aes3ChannelStatusCRC(status.data(), 23);
        for (unsigned int bit = 0; bit < AES3ChannelStatusLength; ++bit)
            statusBits_[bit] = static_cast<std::uint8_t>(statusBits_[bit] | (status[bit / 8] >> (bit % 8) & 1u) << slot);
    }
}

std::shared_ptr<D10AudioRenderer> D10AudioRenderer::create(unsigned int channels, unsigned int bytesPerSample,
                                                           std::vector<bool> const& nonAudio)
{
    assertionCheck(__FILE__, __LINE__, bytesPerSample == 2 || bytesPerSample == 3, -1,
                   "audio sample size = " + std::to_string(bytesPerSample));
    return std::shared_ptr<D10AudioRenderer>(new D10AudioRenderer(channels, bytesPerSample, nonAudio));
}

D10AudioRenderer::~D10AudioRenderer() = default;

long long D10AudioRenderer::renderEditUnit(std::vector<unsigned char const*> const& sources,
                                           unsigned char* destination, std::uint32_t samples,
                                           std::uint32_t fiveSequence, long long sampleOffset) const
{
    unsigned char* value = writeD10SoundElementHeader(samples, destination);
    long long statusBit = sampleOffset % AES3ChannelStatusLength;
    if (statusBit < 0)
        statusBit += AES3ChannelStatusLength;
    multiplexD10Audio(sources, value, samples, fiveSequence, static_cast<unsigned int>(statusBit));
    long long const written = static_cast<long long>(ElementHeaderSize) + 4 + 32LL * samples;
    return written + MXF::addFiller(written, destination + written, 512, 0);
}

void D10AudioRenderer::multiplexD10Audio(std::vector<unsigned char const*> const& sources,
                                         unsigned char* destination, std::uint32_t samples,
                                         std::uint32_t fiveSequence, unsigned int statusBit) const
{
    // FVUCP valid and the five-sequence count; the sample count, least
    // significant octet first; every channel marked valid, so that silent
    // slots are read as zero samples rather than as missing ones.
    destination[0] = static_cast<unsigned char>(0x80 | (fiveSequence & 7));
    destination[1] = static_cast<unsigned char>(samples);
    destination[2] = static_cast<unsigned char>(samples >> 8);
    destination[3] = 0xFF;
    unsigned char* word = destination + 4;
    unsigned int const channels = std::min<unsigned int>(channels_, static_cast<unsigned int>(sources.size()));
    unsigned int bit = statusBit % AES3ChannelStatusLength;
    for (std::uint32_t s = 0; s < samples; ++s) {
        std::uint32_t const blockStart = bit == 0 ? BlockStartFlag : 0;
        std::uint32_t const statuses = statusBits_[bit];
        for (unsigned int c = 0; c < Slots; ++c, word += WordSize) {
            std::uint32_t v = 0;
            if (c < channels) {
                unsigned char const* sample = sources[c] + static_cast<std::size_t>(s) * bytesPerSample_;
                if (bytesPerSample_ == 3)
                    v = sample[0] | static_cast<std::uint32_t>(sample[1]) << 8 |
                        static_cast<std::uint32_t>(sample[2]) << 16;
                else
                    v = static_cast<std::uint32_t>(sample[0]) << 8 | static_cast<std::uint32_t>(sample[1]) << 16;
            }
            std::uint32_t const status = statuses >> c & 1u;
            std::uint32_t w = c | blockStart | v << ValueShift | status << StatusShift;
            w |= static_cast<std::uint32_t>(__builtin_parity(w & ParityCovered)) << ParityShift;
            word[0] = static_cast<unsigned char>(w);
            word[1] = static_cast<unsigned char>(w >> 8);
            word[2] = static_cast<unsigned char>(w >> 16);
            word[3] = static_cast<unsigned char>(w >> 24);
        }
        if (++bit == AES3ChannelStatusLength)
            bit = 0;
    }
}

} // namespace ZENTCORE::NS_ClipReader
