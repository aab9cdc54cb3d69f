/*
 * Builds the 20-octet headers of sound and DV elements, in the caller's buffer or in a returned
 * array. The sound and DV functions only choose a key and work out a length; writeElementHeader
 * does the writing for them all, so the length check and the octet order live in one place.
 */
#include "ZentSDK/Reader/InterleavedFileSynthesizer/ElementHeaders.h"

#include "KLV/KLVConstants.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <algorithm>
#include <string>

namespace ZENTCORE::NS_ClipReader {

namespace {

// The most a three-octet length holds.
constexpr std::uint64_t LongestLength = 0xFFFFFF;

} // namespace

unsigned char* writeElementHeader(KLVKey const& key, std::uint64_t length, unsigned char* out)
{
    // A longer length would lose its top octets and the element would cover
    // other bytes than it says.
    if (length > LongestLength)
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "KLV length = " + std::to_string(length));
    // 0x83 announces three length octets in BER long form. A length of 144000 is 0x023280, so the
    // octets 83 02 32 80 follow the key.
    out = std::copy(key.data(), key.data() + KLVKey::size(), out);
    *out++ = 0x83;
    *out++ = static_cast<unsigned char>(length >> 16);
    *out++ = static_cast<unsigned char>(length >> 8);
    *out++ = static_cast<unsigned char>(length);
    return out;
}

unsigned char* writeAES3SoundElementHeader(unsigned channel, unsigned channelCount, std::uint64_t length,
                                           unsigned char* out)
{
    return writeElementHeader(aes3SoundElementKey(channel, channelCount), length, out);
}

unsigned char* writeD10SoundElementHeader(std::uint32_t samples, unsigned char* out)
{
    // Widened to 64 bits before the multiplication, so that a huge sample count meets the length
    // check instead of wrapping. 1920 samples give 4 + 61440 = 61444.
    return writeElementHeader(D10SoundElementKey, 4 + 32 * static_cast<std::uint64_t>(samples), out);
}

std::array<unsigned char, ElementHeaderSize> dvElementHeader(std::uint32_t frameSize)
{
    std::array<unsigned char, ElementHeaderSize> header{};
    writeElementHeader(DVFrameWrappedElementKey, frameSize, header.data());
    return header;
}

bool isFillItemKey(KLVKey const& key)
{
    return key == FillItemKey;
}

} // namespace ZENTCORE::NS_ClipReader
