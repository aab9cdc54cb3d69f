// D-10 and DV essence containers: what their labels say about the picture
// (bit rate, line system, picture coding, chroma subsampling), and builders
// that turn a container label into the complete CDCI picture descriptor.
//
// Every function takes the essence-container label. Those other than the
// label tests require a label of their kind ("valid D-10 essence container",
// "valid DV essence container") and look at its octet 14, the variant.
#pragma once

#include "KLV/KLVKey.h"
#include "Labels/EssenceLabels.h"
#include "Model/PictureDescriptors.h"

#include <cstdint>
#include <memory>
#include <utility>

std::uint32_t getD10BitRate(KLVKey const& container);
// Variants 01, 03 and 05: 625 lines at 25 frames per second.
bool isD10625Line(KLVKey const& container);
inline bool is25HzD10EssenceContainer(KLVKey const& container)
{
    return isD10625Line(container);
}
KLVKey getD10PictureEssenceCoding(KLVKey const& container);

// Fails "defined DV bit rate" for the two undefined-source variants (3F, 7F).
std::uint32_t getDVBitRate(KLVKey const& container);
// Variants 01, 03, 40 and 50.
bool isDV525Line(KLVKey const& container);
// Variants 02, 04, 41 and 51. The 100 Mb/s and undefined-source variants are
// neither 525-line nor 625-line.
bool isDV625Line(KLVKey const& container);
inline bool is25HzDVEssenceContainer(KLVKey const& container)
{
    return isDV625Line(container);
}
KLVKey getDVPictureEssenceCoding(KLVKey const& container);
// Horizontal and vertical chroma subsampling; (0, 0) for the undefined sources.
std::pair<std::uint32_t, std::uint32_t> getDVSubsampling(KLVKey const& container);

// A new descriptor of the standard-definition picture that the container
// carries: separate fields at BT.601 sampling, 4:3, 8 bits. D-10 pictures keep
// the VBI lines (stored 720x304 or 720x256).
std::shared_ptr<CDCIPictureDescriptor> createD10PictureDescriptor(KLVKey const& container);
// Only 525-line and 625-line variants are supported ("supported DV essence
// container").
std::shared_ptr<CDCIPictureDescriptor> createDVPictureDescriptor(KLVKey const& container);
