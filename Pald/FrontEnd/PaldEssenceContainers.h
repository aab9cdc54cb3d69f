// The essence-container labels of a clip, chosen by its essence format, its
// picture bit rate (bits per second) and its edit rate. Failures are contract
// failures: "valid essence format", then "valid edit rate" (tested before the
// bit rate; a rate with a zero or negative denominator is never valid), then
// "valid bit rate".
#pragma once

#include "FrontEnd/PaldMasterMetadata.h"
#include "KLV/KLVKey.h"
#include "KLV/MXFTypes.h"

#include <vector>

// The container of the picture (of picture and sound for D-10): D-10 at 30, 40
// or 50 Mb/s and DV at 25 Mb/s, each at 25/1 or 30000/1001; MPEG HD at
// 24000/1001, 25/1, 30000/1001, 50/1 or 60000/1001 and proxy at 24000/1001,
// 25/1 or 30000/1001, whatever their bit rate.
KLVKey getPrimaryEssenceContainer(PaldEssenceFormat::Enum format, unsigned int bitRate, MXFRational editRate);

// The primary container, then the separate sound container where the format
// has one (AES3 frame-wrapped for DV and MPEG HD, A-law custom-wrapped for proxy).
std::vector<KLVKey> getEssenceContainers(PaldEssenceFormat::Enum format, unsigned int bitRate, MXFRational editRate);

// The label of a whole content package: the D-10 primary container; for DV and
// MPEG HD the multiple-wrappings label (registry version 04 for DV, 03 for
// MPEG HD) without looking at bit rate or edit rate. Proxy has none.
KLVKey getSystemEssenceContainer(PaldEssenceFormat::Enum format, unsigned int bitRate, MXFRational editRate);
