#include "ZentSDK/Reader/InterleavedFileSynthesizer/D10AudioRenderer.h"

#include "ZentSDK/Reader/InterleavedFileSynthesizer/ElementHeaders.h"
#include "ZentSDK/SDKCommon/MXFUtil.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <boost/crc.hpp>

#include <algorithm>
#include <bit>
#include <cstring>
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
        // The slot's part of every word: the slot, the block start on the
        // block's first bit, the channel-status bit and its share of the
        // parity.
        for (unsigned int bit = 0; bit < AES3ChannelStatusLength; ++bit) {
            std::uint32_t const statusBit = status[bit / 8] >> (bit % 8) & 1u;
            slotWords_[bit][slot] = slot | (bit == 0 ? BlockStartFlag : 0) | statusBit << StatusShift |
                                    statusBit << ParityShift;
        }
    }
}

std::shared_ptr<D10AudioRenderer> D10AudioRenderer::create(unsigned int channels, unsigned int bytesPerSample,
                                                           std::vector<bool> const& nonAudio)
{
    assertionCheck(__FILE__, __LINE__, bytesPerSample == 2 || bytesPerSample == 3, SDKError::Internal,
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

namespace {

// The eight slots' words of one sample side by side. A D-10 clip's sound is
// a tenth of its bytes, but word by word it took half the time of reading
// the clip; eight lanes at once take a fraction of that.
using Lanes = std::uint32_t __attribute__((vector_size(Slots * WordSize)));

// The words of every sample, the sample width fixed so that the loop over
// the carried channels has no other branch: each word is its slot's part
// for the sample's channel-status bit, the value above the slot and block
// start, and the value's parity on top, added to the channel-status bit's
// share that the slot's part holds (the even parity over both).
template <unsigned int Width>
std::uint32_t sampleAt(unsigned char const* sample)
{
    if constexpr (Width == 3)
        return sample[0] | static_cast<std::uint32_t>(sample[1]) << 8 | static_cast<std::uint32_t>(sample[2]) << 16;
    else
        return static_cast<std::uint32_t>(sample[0]) << 8 | static_cast<std::uint32_t>(sample[1]) << 16;
}

template <unsigned int Width>
void multiplexWords(unsigned char const* const* sources, unsigned int channels, unsigned char* word,
                    std::uint32_t samples, unsigned int bit, D10AudioRenderer::SlotWords const& slotWords)
{
    // A silent slot reads the same zero sample throughout, so that every
    // sample's eight values are read alike.
    static constexpr unsigned char Silence[4] = {};
    std::array<unsigned char const*, Slots> at{};
    std::array<std::size_t, Slots> step{};
    for (unsigned int c = 0; c < Slots; ++c) {
        at[c] = c < channels ? sources[c] : Silence;
        step[c] = c < channels ? Width : 0;
    }
    // The values are gathered a sample ahead: read back as lanes at once,
    // they would wait for the stores that just wrote them.
    alignas(sizeof(Lanes)) std::array<std::array<std::uint32_t, Slots>, 2> values{};
    auto const gather = [&](std::array<std::uint32_t, Slots>& into) {
        for (unsigned int c = 0; c < Slots; ++c) {
            into[c] = sampleAt<Width>(at[c]);
            at[c] += step[c];
        }
    };
    if (samples != 0)
        gather(values[0]);
    for (std::uint32_t s = 0; s < samples; ++s, word += Slots * WordSize) {
        if (s + 1 < samples)
            gather(values[(s + 1) & 1]);
        Lanes v;
        std::memcpy(&v, values[s & 1].data(), sizeof v);
        Lanes part;
        std::memcpy(&part, slotWords[bit].data(), sizeof part);
        Lanes parity = v ^ v >> 16;
        parity ^= parity >> 8;
        parity ^= parity >> 4;
        parity ^= parity >> 2;
        parity ^= parity >> 1;
        Lanes const words = (part | v << ValueShift) ^ (parity & 1u) << ParityShift;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(word, &words, sizeof words);
        } else {
            for (unsigned int c = 0; c < Slots; ++c)
                for (unsigned int k = 0; k < WordSize; ++k)
                    word[c * WordSize + k] = static_cast<unsigned char>(words[c] >> (8 * k));
        }
        if (++bit == D10AudioRenderer::AES3ChannelStatusLength)
            bit = 0;
    }
}

} // namespace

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
    unsigned int const channels = std::min<unsigned int>(channels_, static_cast<unsigned int>(sources.size()));
    unsigned int const bit = statusBit % AES3ChannelStatusLength;
    if (bytesPerSample_ == 3)
        multiplexWords<3>(sources.data(), channels, destination + 4, samples, bit, slotWords_);
    else
        multiplexWords<2>(sources.data(), channels, destination + 4, samples, bit, slotWords_);
}

} // namespace ZENTCORE::NS_ClipReader
