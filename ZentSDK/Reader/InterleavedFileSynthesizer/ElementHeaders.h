// The key and length in front of every element that the renderers of the
// synthesized clip file write, and the fill key by which the ancillary-data
// renderer recognises fill items in what it copies. Each writer fills the
// caller's buffer and allocates nothing.
#pragma once

#include "KLV/KLVKey.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace ZENTCORE::NS_ClipReader {

// Key and length of an element: 16 + 4 octets.
inline constexpr std::size_t ElementHeaderSize = 20;

// The 16 key octets, 0x83, then the length in three octets, most significant
// first. The length always takes this form, even below 128, so that every
// element of a kind has the same header size and the file layout can count
// it in advance. A length of 2^24 or more does not fit and throws
// SDKException -1 "KLV length = N" before anything is written. Returns
// out + 20.
unsigned char* writeElementHeader(KLVKey const& key, std::uint64_t length, unsigned char* out);

// The frame-wrapped AES3 sound element of `channel` (counted from 0) among
// `channelCount` (aes3SoundElementKey), with `length` octets of samples.
unsigned char* writeAES3SoundElementHeader(unsigned channel, unsigned channelCount, std::uint64_t length,
                                           unsigned char* out);

// The D-10 sound element of an edit unit of `samples` samples: its key as
// registered (element number 00 in every edit unit), then 4 + 32 x samples
// octets (the element header, then eight channels of four octets a sample).
unsigned char* writeD10SoundElementHeader(std::uint32_t samples, unsigned char* out);

// The header of every DV element of a clip whose frames have `frameSize`
// octets (144000 at 625 lines, 120000 at 525): the frame-wrapped DV-DIF
// element key as registered (element number 00), then the frame size.
std::array<unsigned char, ElementHeaderSize> dvElementHeader(std::uint32_t frameSize);

// True only for the fill key this system writes, all 16 octets compared, the
// version octet included: a fill item of another version (02, as other
// writers use) is ancillary data like any other item and is kept.
bool isFillItemKey(KLVKey const& key);

} // namespace ZENTCORE::NS_ClipReader
