// The labels a synthesized clip file is laid out with: the keys of its
// partition packs and the essence containers its partition packs name. The HD
// layout writes a header, body partitions and a footer; the SD layout (D-10
// and DV) a header and a footer. Every key is closed and complete.
#pragma once

#include "KLV/KLVKey.h"
#include "KLV/MXFTypes.h"

#include <cstdint>
#include <vector>

namespace ZENTCORE::NS_ClipReader {

// Partition 0 is the header, bodyPartitions + 1 the footer, any other a body
// partition.
KLVKey hdPartitionPackKey(unsigned partition, unsigned bodyPartitions);

// MPEG-2 video (elementary stream, frame-wrapped) and AES3 sound
// (frame-wrapped) whatever the number of channels, then the SMPTE 436M ANC
// data container when the clip carries ancillary data (size not 0).
std::vector<KLVKey> hdEssenceContainers(std::uint64_t s436mDataSize);

// Partition 0 is the header, any other the footer.
KLVKey sdPartitionPackKey(unsigned partition);

// The defined-template D-10 container of a clip. The edit rate is checked
// first and must be exactly 25/1 (625 lines) or 30000/1001 (525 lines), as
// written, not merely equal in value; then the video codec, 5 (50 Mb/s), 4
// (40) or 3 (30). Failures throw SDKException -1, "edit rate = N/D" or
// "video codec = C".
KLVKey d10ContainerLabel(MXFRational editRate, int videoCodec);

// The essence containers of an SD clip by its video codec: 3 to 5 the D-10
// container alone (it carries the sound too); 1 and 2 (DV) the IEC-DV
// container of the line standard (the one the header metadata names), then
// AES3 frame-wrapped sound; then the ANC data container when the size is not
// 0. The edit rate is held to the D-10 rule. Any other codec throws
// SDKException -1 "video codec = C", so no file lists no container.
std::vector<KLVKey> sdEssenceContainers(int videoCodec, MXFRational editRate, std::uint64_t s436mDataSize);

} // namespace ZENTCORE::NS_ClipReader
