// Look-ups from master-metadata values to header-metadata values: the element
// keys from which track numbers are made, the number of sound elements, and
// the picture values of MPEG HD (MPEG-2 long GOP) and proxy (MPEG-4 visual,
// 352 pixels wide) clips. Each throws util::assertion_failure for a value
// outside its table. Edit rates and aspect ratios match as fractions; one
// with a zero or negative denominator matches nothing.
#pragma once

#include "FrontEnd/PaldMasterMetadata.h"
#include "KLV/KLVKey.h"
#include "KLV/MXFTypes.h"

#include <cstdint>
#include <utility>
#include <vector>

// The key of the format's picture element (element number 00); octets 12 to
// 15 are the picture track's number. Fails "valid essence format" outside 0-3.
KLVKey const& getPictureEssenceElement(PaldEssenceFormat::Enum format);

// The format's sound element key as a mask: D-10's eight-channel AES3 element,
// the AES3 frame-wrapped element for DV and MPEG HD, the A-law custom-wrapped
// element above that. Octets 13 (element count) and 15 (element number) are
// left open where the key has them zero. Fails "valid essence format" below 0.
KLVKeyMask getSoundEssenceElement(PaldEssenceFormat::Enum format);

// The number of sound elements of the container: 1 for D-10 (all channels in
// one element), one per channel for DV and MPEG HD (only the low octet of the
// count is kept: callers check the count first), 4 for proxy, which must have
// 8 channels ("valid channelCount"). Fails "valid essence format" below 0.
std::uint8_t getAudioTracks(PaldEssenceFormat::Enum format, std::uint32_t channelCount);

// The format whose picture container the label is; "recognized essence
// container" for any other label.
PaldEssenceFormat::Enum getEssenceFormat(KLVKey const& essenceContainer);

namespace mpeg {
// 1440 for 0x44 (MP@HL) and 0x46 (MP@H-14), 1920 for 0x82 (422P@HL); any
// other profile and level fails "recognized profileAndLevel".
std::uint32_t getWidth(unsigned char profileAndLevel);
// Horizontal and vertical chroma subsampling: (2, 2) for 0x44 and 0x46, (2, 1)
// for 0x82.
std::pair<std::uint32_t, std::uint32_t> getMPEGSubsampling(unsigned char profileAndLevel);
// The long-GOP coding label: 0x44, 0x46, 0x48, 0x82 and 0x85 at full height;
// only 0x44 and 0x46 at half height, with organisation-registered labels.
KLVKey const& getPictureEssenceCoding(unsigned char profileAndLevel, bool halfVerticalResolution);
// 42, 0 for a progressive picture; 21, 584 for an interlaced one.
std::vector<std::int32_t> getVideoLineMap(bool progressive);
} // namespace mpeg

namespace proxy {
// 240 lines at 30000/1001 and 24000/1001, 288 at 25/1; "valid editRate" else.
std::uint32_t getStoredHeight(MXFRational const& editRate);
// 23, 286 at 30000/1001; 23, 336 at 25/1; 0, 0 at any other rate.
std::vector<std::int32_t> getVideoLineMap(MXFRational const& editRate);
// The 18-octet MPEG-4 visual decoder configuration of the proxy picture: a
// video object start code and a video object layer header for the rate's
// picture size, time base and pixel aspect. 16:9 at 24000/1001, 4:3 and 16:9
// at 30000/1001 and 25/1; any other pair fails "valid combination of editRate
// and aspectRatio".
std::vector<unsigned char> getDecoderSpecificInfo(MXFRational const& editRate, MXFRational const& aspectRatio);
} // namespace proxy
