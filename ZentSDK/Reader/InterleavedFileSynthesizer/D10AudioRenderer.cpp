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

// Even parity over the 27 bits from the audio value's first bit to the
// channel-status bit: bit 7 of the last octet completes it.
unsigned char parityAES3(unsigned char const* word)
{
    unsigned bits = (word[0] & 0xF0u) ^ word[1] ^ word[2] ^ (word[3] & 0x7Fu);
    bits ^= bits >> 4;
    bits ^= bits >> 2;
    bits ^= bits >> 1;
    return static_cast<unsigned char>(bits & 1u);
}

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
            unsigned int const status = channelStatus_[c][bit / 8] >> (bit % 8) & 1u;
            word[0] = static_cast<unsigned char>(c | (bit == 0 ? 0x08 : 0x00) | (v & 0x0F) << 4);
            word[1] = static_cast<unsigned char>(v >> 4);
            word[2] = static_cast<unsigned char>(v >> 12);
            word[3] = static_cast<unsigned char>((v >> 20 & 0x0F) | status << 6);
            word[3] |= static_cast<unsigned char>(parityAES3(word) << 7);
        }
        if (++bit == AES3ChannelStatusLength)
            bit = 0;
    }
}

} // namespace ZENTCORE::NS_ClipReader
