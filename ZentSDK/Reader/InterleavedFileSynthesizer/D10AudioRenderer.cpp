#include "ZentSDK/Reader/InterleavedFileSynthesizer/D10AudioRenderer.h"

#include "ZentSDK/Reader/InterleavedFileSynthesizer/ElementHeaders.h"
#include "ZentSDK/SDKCommon/MXFUtil.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <boost/crc.hpp>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#define D10_WIDE_VECTORS 1
#define D10_WIDE __attribute__((target("avx2")))
#else
#define D10_WIDE_VECTORS 0
#endif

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
                                   std::vector<bool> const& nonAudio, [[maybe_unused]] bool wideVectors)
    : channels_(std::min(channels, Slots)), bytesPerSample_(bytesPerSample)
#if D10_WIDE_VECTORS
      , wide_(wideVectors && __builtin_cpu_supports("avx2") != 0)
#else
      , wide_(false)
#endif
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
        for (unsigned int bit = 0; bit < slotParts_[slot].size(); ++bit)
            slotParts_[slot][bit] = slotWords_[bit % AES3ChannelStatusLength][slot];
    }
}

std::shared_ptr<D10AudioRenderer> D10AudioRenderer::create(unsigned int channels, unsigned int bytesPerSample,
                                                           std::vector<bool> const& nonAudio, bool wideVectors)
{
    assertionCheck(__FILE__, __LINE__, bytesPerSample == 2 || bytesPerSample == 3, SDKError::Internal,
                   "audio sample size = " + std::to_string(bytesPerSample));
    return std::shared_ptr<D10AudioRenderer>(new D10AudioRenderer(channels, bytesPerSample, nonAudio, wideVectors));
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

// The value of one sample, little-endian in the audio file, as the 24 bits
// above the slot and block start hold it. `Ahead` says that the octet behind
// the sample is its channel's too (the next sample's), so that a 24-bit
// sample is read with one load.
template <unsigned int Width, bool Ahead>
std::uint32_t sampleAt(unsigned char const* sample)
{
    if constexpr (Width == 3 && Ahead && std::endian::native == std::endian::little) {
        std::uint32_t value;
        std::memcpy(&value, sample, sizeof value);
        return value & 0xFFFFFFu;
    } else if constexpr (Width == 3) {
        return sample[0] | static_cast<std::uint32_t>(sample[1]) << 8 | static_cast<std::uint32_t>(sample[2]) << 16;
    } else {
        return static_cast<std::uint32_t>(sample[0]) << 8 | static_cast<std::uint32_t>(sample[1]) << 16;
    }
}

// One sample's eight words: each slot's part for the sample's channel-status
// bit, which is the whole word of a slot the clip lacks (a zero value has
// even parity), and in the carried slots the value above the slot and block
// start, its parity on top added to the channel-status bit's share that the
// part holds (the even parity over both).
template <unsigned int Width, unsigned int Channels, bool Ahead>
void sampleWords(unsigned char const* const* sources, std::size_t at, unsigned char* word,
                 std::array<std::uint32_t, Slots> const& part)
{
    auto const store = [&](unsigned int c, std::uint32_t w) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(word + c * WordSize, &w, WordSize);
        } else {
            for (unsigned int k = 0; k < WordSize; ++k)
                word[c * WordSize + k] = static_cast<unsigned char>(w >> (8 * k));
        }
    };
    for (unsigned int c = 0; c < Channels; ++c) {
        std::uint32_t const value = sampleAt<Width, Ahead>(sources[c] + at);
        store(c, (part[c] | value << ValueShift) ^ static_cast<std::uint32_t>(__builtin_parity(value)) << ParityShift);
    }
    for (unsigned int c = Channels; c < Slots; ++c)
        store(c, part[c]);
}

// Four 32-bit lanes, in the compilers' portable vector form (SSE2 on x86-64,
// NEON on ARM, plain words elsewhere).
using Lanes = std::uint32_t __attribute__((vector_size(16)));

Lanes loadLanes(std::uint32_t const* from)
{
    Lanes lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

// Each lane's even parity over its low 24 bits, in its top bit.
Lanes parityOnTop(Lanes value)
{
    value ^= value >> 16;
    value ^= value >> 8;
    value ^= value >> 4;
    value ^= value >> 2;
    value ^= value >> 1;
    return value << ParityShift;
}

// Four consecutive samples of a channel as the 24 bits above the slot and
// block start hold them, read with two eight-octet loads (24-bit samples:
// the second from the third sample on, so the octets read end within the
// fifth sample) or one (16-bit samples).
using Wide = std::uint64_t __attribute__((vector_size(16)));
using Halves = std::uint16_t __attribute__((vector_size(16)));

template <unsigned int Width>
Lanes fourSampleValues(unsigned char const* sample)
{
    if constexpr (Width == 3) {
        std::uint64_t first;
        std::uint64_t third;
        std::memcpy(&first, sample, sizeof first);
        std::memcpy(&third, sample + 2 * Width, sizeof third);
        Wide const pairs = {first, third};
        Lanes const even = reinterpret_cast<Lanes>(pairs);
        Lanes const odd = reinterpret_cast<Lanes>(pairs >> 24);
        Lanes const all = __builtin_shufflevector(even, odd, 0, 4, 2, 6);
        return all & 0xFFFFFFu;
    } else {
        std::uint64_t four;
        std::memcpy(&four, sample, sizeof four);
        Wide const pairs = {four, 0};
        Halves const halves = reinterpret_cast<Halves>(pairs);
        Halves const widened = __builtin_shufflevector(halves, Halves{}, 0, 8, 1, 8, 2, 8, 3, 8);
        return reinterpret_cast<Lanes>(widened) << 8;
    }
}

// Four samples' words of four slots at once: lanes are samples while the
// words are made (a channel's values, its slot's parts for the samples'
// channel-status bits), then turned so that each sample's four slots are
// stored together. `parts` holds the four slots' parts from the first
// sample's bit on.
template <unsigned int Width, unsigned int Channels, unsigned int First>
void fourSamplesOfFourSlots(unsigned char const* const* sources, std::size_t at, unsigned char* word,
                            std::array<std::uint32_t const*, 4> const& parts)
{
    Lanes slot[4];
    for (unsigned int k = 0; k < 4; ++k) {
        slot[k] = loadLanes(parts[k]);
        if (First + k < Channels) {
            Lanes const value = fourSampleValues<Width>(sources[First + k] + at);
            slot[k] = (slot[k] | value << ValueShift) ^ parityOnTop(value);
        }
    }
    Lanes const low01 = __builtin_shufflevector(slot[0], slot[1], 0, 4, 1, 5);
    Lanes const high01 = __builtin_shufflevector(slot[0], slot[1], 2, 6, 3, 7);
    Lanes const low23 = __builtin_shufflevector(slot[2], slot[3], 0, 4, 1, 5);
    Lanes const high23 = __builtin_shufflevector(slot[2], slot[3], 2, 6, 3, 7);
    Lanes const sample[4] = {__builtin_shufflevector(low01, low23, 0, 1, 4, 5),
                             __builtin_shufflevector(low01, low23, 2, 3, 6, 7),
                             __builtin_shufflevector(high01, high23, 0, 1, 4, 5),
                             __builtin_shufflevector(high01, high23, 2, 3, 6, 7)};
    for (unsigned int s = 0; s < 4; ++s)
        std::memcpy(word + s * Slots * WordSize + First * WordSize, &sample[s], sizeof sample[s]);
}

#if D10_WIDE_VECTORS
// Eight consecutive samples of a channel in 256-bit lanes, as the 24 bits
// above the slot and block start hold them. The loads end at the eighth
// sample's last octet: 24-bit samples are read as the first 16 octets and
// the 16 from the third sample's last octet on, each half spread by a byte
// shuffle; 16-bit ones as 16 octets, widened.
template <unsigned int Width>
D10_WIDE __m256i eightSampleValues(unsigned char const* sample)
{
    if constexpr (Width == 3) {
        __m128i const low = _mm_loadu_si128(reinterpret_cast<__m128i const*>(sample));
        __m128i const high = _mm_loadu_si128(reinterpret_cast<__m128i const*>(sample + 8));
        __m256i const both = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        __m256i const spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, //
                                                4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
        return _mm256_shuffle_epi8(both, spread);
    } else {
        __m128i const all = _mm_loadu_si128(reinterpret_cast<__m128i const*>(sample));
        return _mm256_slli_epi32(_mm256_cvtepu16_epi32(all), 8);
    }
}

// Each lane's even parity over its low 24 bits, in its top bit: the bits
// folded onto the low four, whose parity a byte shuffle looks up.
D10_WIDE inline __m256i wideParityOnTop(__m256i value)
{
    __m256i folded = _mm256_xor_si256(value, _mm256_srli_epi32(value, 16));
    folded = _mm256_xor_si256(folded, _mm256_srli_epi32(folded, 8));
    folded = _mm256_xor_si256(folded, _mm256_srli_epi32(folded, 4));
    folded = _mm256_and_si256(folded, _mm256_set1_epi32(0x0F));
    __m256i const parity = _mm256_setr_epi8(0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0, //
                                            0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0);
    return _mm256_slli_epi32(_mm256_shuffle_epi8(parity, folded), ParityShift);
}

// The words of every sample from the first, eight samples at a time while
// eight remain: lanes are samples while each slot's words are made (its
// parts for the eight channel-status bits from `bit`), then the eight slots
// by eight samples are turned so that each sample's 32 octets are stored
// together. Returns the samples made.
template <unsigned int Width, unsigned int Channels>
D10_WIDE std::uint32_t multiplexEights(unsigned char const* const* sources, unsigned char* word,
                                        std::uint32_t samples, unsigned int bit,
                                        D10AudioRenderer::SlotParts const& slotParts)
{
    std::uint32_t s = 0;
    for (; s + 8 <= samples; s += 8, word += 8 * Slots * WordSize) {
        std::size_t const at = std::size_t{s} * Width;
        __m256i slot[Slots];
        for (unsigned int k = 0; k < Slots; ++k) {
            slot[k] = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(slotParts[k].data() + bit));
            if (k < Channels) {
                __m256i const value = eightSampleValues<Width>(sources[k] + at);
                slot[k] = _mm256_xor_si256(_mm256_or_si256(slot[k], _mm256_slli_epi32(value, ValueShift)),
                                           wideParityOnTop(value));
            }
        }
        // Within each 128-bit half: pairs of slots, then fours; a half's
        // four words are then one sample's four slots (the low half samples
        // 0-3, the high 4-7).
        __m256i pair[Slots];
        for (unsigned int k = 0; k < Slots; k += 4) {
            pair[k] = _mm256_unpacklo_epi32(slot[k], slot[k + 1]);
            pair[k + 1] = _mm256_unpackhi_epi32(slot[k], slot[k + 1]);
            pair[k + 2] = _mm256_unpacklo_epi32(slot[k + 2], slot[k + 3]);
            pair[k + 3] = _mm256_unpackhi_epi32(slot[k + 2], slot[k + 3]);
        }
        __m256i four[Slots];
        for (unsigned int k = 0; k < Slots; k += 4) {
            four[k] = _mm256_unpacklo_epi64(pair[k], pair[k + 2]);
            four[k + 1] = _mm256_unpackhi_epi64(pair[k], pair[k + 2]);
            four[k + 2] = _mm256_unpacklo_epi64(pair[k + 1], pair[k + 3]);
            four[k + 3] = _mm256_unpackhi_epi64(pair[k + 1], pair[k + 3]);
        }
        for (unsigned int n = 0; n < 4; ++n) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(word + n * Slots * WordSize),
                                _mm256_permute2x128_si256(four[n], four[n + 4], 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(word + (n + 4) * Slots * WordSize),
                                _mm256_permute2x128_si256(four[n], four[n + 4], 0x31));
        }
        bit += 8;
        if (bit >= D10AudioRenderer::AES3ChannelStatusLength)
            bit -= D10AudioRenderer::AES3ChannelStatusLength;
    }
    return s;
}
#endif

// The words of every sample, the sample width and the number of carried
// channels fixed so that the loop over the slots has no other branch. A
// D-10 clip's sound is a tenth of its bytes, but word by word it took half
// the time of reading the clip: only the carried slots are computed, and
// four samples at a time where the vector form stores words little-endian
// and the fourth sample is not the unit's last (its value is read with the
// octet behind it).
template <unsigned int Width, unsigned int Channels>
void multiplexWords(unsigned char const* const* sources, unsigned char* word, std::uint32_t samples,
                    unsigned int bit, D10AudioRenderer::SlotWords const& slotWords,
                    D10AudioRenderer::SlotParts const& slotParts, [[maybe_unused]] bool wide)
{
    std::uint32_t s = 0;
#if D10_WIDE_VECTORS
    if (wide) {
        s = multiplexEights<Width, Channels>(sources, word, samples, bit, slotParts);
        word += std::size_t{s} * Slots * WordSize;
        bit = static_cast<unsigned int>((bit + s) % D10AudioRenderer::AES3ChannelStatusLength);
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        for (; s + 4 < samples; s += 4, word += 4 * Slots * WordSize) {
            std::size_t const at = std::size_t{s} * Width;
            auto const parts = [&](unsigned int first) {
                return std::array<std::uint32_t const*, 4>{
                    slotParts[first].data() + bit, slotParts[first + 1].data() + bit,
                    slotParts[first + 2].data() + bit, slotParts[first + 3].data() + bit};
            };
            fourSamplesOfFourSlots<Width, Channels, 0>(sources, at, word, parts(0));
            if constexpr (Channels > 4) {
                fourSamplesOfFourSlots<Width, Channels, 4>(sources, at, word, parts(4));
            } else {
                for (unsigned int k = 0; k < 4; ++k) {
                    unsigned int const at = bit + k;
                    std::memcpy(word + k * Slots * WordSize + 4 * WordSize,
                                slotWords[at < D10AudioRenderer::AES3ChannelStatusLength
                                              ? at
                                              : at - D10AudioRenderer::AES3ChannelStatusLength]
                                        .data() +
                                    4,
                                4 * WordSize);
                }
            }
            bit += 4;
            if (bit >= D10AudioRenderer::AES3ChannelStatusLength)
                bit -= D10AudioRenderer::AES3ChannelStatusLength;
        }
    }
    for (; s < samples; ++s, word += Slots * WordSize) {
        std::size_t const at = std::size_t{s} * Width;
        if (s + 1 < samples)
            sampleWords<Width, Channels, true>(sources, at, word, slotWords[bit]);
        else
            sampleWords<Width, Channels, false>(sources, at, word, slotWords[bit]);
        if (++bit == D10AudioRenderer::AES3ChannelStatusLength)
            bit = 0;
    }
}

template <unsigned int Width, unsigned int... Channels>
void multiplexCarried(std::integer_sequence<unsigned int, Channels...>, unsigned int channels,
                      unsigned char const* const* sources, unsigned char* word, std::uint32_t samples,
                      unsigned int bit, D10AudioRenderer::SlotWords const& slotWords,
                      D10AudioRenderer::SlotParts const& slotParts, bool wide)
{
    ((channels == Channels
          ? multiplexWords<Width, Channels>(sources, word, samples, bit, slotWords, slotParts, wide)
          : void()),
     ...);
}

template <unsigned int Width>
void multiplexSlots(unsigned char const* const* sources, unsigned int channels, unsigned char* word,
                    std::uint32_t samples, unsigned int bit, D10AudioRenderer::SlotWords const& slotWords,
                    D10AudioRenderer::SlotParts const& slotParts, bool wide)
{
    multiplexCarried<Width>(std::make_integer_sequence<unsigned int, Slots + 1>{}, channels, sources, word, samples,
                            bit, slotWords, slotParts, wide);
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
        multiplexSlots<3>(sources.data(), channels, destination + 4, samples, bit, slotWords_, slotParts_, wide_);
    else
        multiplexSlots<2>(sources.data(), channels, destination + 4, samples, bit, slotWords_, slotParts_, wide_);
}

} // namespace ZENTCORE::NS_ClipReader
