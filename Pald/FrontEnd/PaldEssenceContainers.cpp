/*
 * Turns a clip's format, bit rate and edit rate into container labels through nested switches. The
 * primary lookup is the core: the container list starts from it and the D-10 package label is its
 * result, so both inherit its contract checks. Nothing is kept between calls.
 */
#include "FrontEnd/PaldEssenceContainers.h"

#include "FrontEnd/RationalMatch.h"
#include "KLV/Assertion.h"
#include "Labels/CommonLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"

#include <algorithm>
#include <initializer_list>

namespace {

// DV content packages carry the multiple-wrappings label at registry version 04.
constexpr KLVKey DVContentPackageLabel =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x04, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x7F, 0x01, 0x00);

// Passes when the rate matches one entry of the list the calling format supplies, and fails the
// contract otherwise.
void checkEditRate(MXFRational const& editRate, std::initializer_list<MXFRational> accepted)
{
    bool const valid = std::any_of(accepted.begin(), accepted.end(),
                                   [&](MXFRational const& rate) { return matchesRatio(editRate, rate); });
    util::assertion_check(valid, "valid edit rate");
}

} // namespace

KLVKey getPrimaryEssenceContainer(PaldEssenceFormat::Enum format, unsigned int bitRate, MXFRational editRate)
{
    switch (format) {
    case PaldEssenceFormat::D10: {
        checkEditRate(editRate, {Rate25, Rate2997});
        // After the check just two rates are possible, so "not 25/1" means 30000/1001: 40000000 at
        // that rate gives the 525-line I40 label.
        bool const lines625 = matchesRatio(editRate, Rate25);
        switch (bitRate) {
        case 50000000:
            return lines625 ? D10Container625x50I50Defined : D10Container525x5994I50Defined;
        case 40000000:
            return lines625 ? D10Container625x50I40Defined : D10Container525x5994I40Defined;
        case 30000000:
            return lines625 ? D10Container625x50I30Defined : D10Container525x5994I30Defined;
        default:
            // No break follows, so this call must not return; otherwise control would run on into
            // the DV case.
            util::assertion_fail("valid bit rate");
        }
    }
    case PaldEssenceFormat::DV:
        checkEditRate(editRate, {Rate25, Rate2997});
        util::assertion_check(bitRate == 25000000, "valid bit rate");
        return matchesRatio(editRate, Rate25) ? IECDVContainer625x50I25FrameWrapped
                                              : IECDVContainer525x5994I25FrameWrapped;
    case PaldEssenceFormat::MPEGHD:
        checkEditRate(editRate, {Rate23976, Rate25, Rate2997, Rate50, Rate5994});
        return MPEGESVideo0FrameWrappedLabel;
    case PaldEssenceFormat::Proxy:
        checkEditRate(editRate, {Rate23976, Rate25, Rate2997});
        return MPEGProxyContainerLabel;
    default:
        util::assertion_fail("valid essence format");
    }
}

std::vector<KLVKey> getEssenceContainers(PaldEssenceFormat::Enum format, unsigned int bitRate, MXFRational editRate)
{
    // The lookup comes first, so a bad format or rate fails before a sound label is added. D-10
    // ends with one entry, the other formats with two.
    std::vector<KLVKey> containers{getPrimaryEssenceContainer(format, bitRate, editRate)};
    if (format == PaldEssenceFormat::DV || format == PaldEssenceFormat::MPEGHD)
        containers.push_back(AES3ContainerFrameWrapped);
    else if (format == PaldEssenceFormat::Proxy)
        containers.push_back(ALawContainerCustomWrapped);
    return containers;
}

KLVKey getSystemEssenceContainer(PaldEssenceFormat::Enum format, unsigned int bitRate, MXFRational editRate)
{
    switch (format) {
    case PaldEssenceFormat::D10:
        return getPrimaryEssenceContainer(format, bitRate, editRate);
    case PaldEssenceFormat::DV:
        return DVContentPackageLabel;
    case PaldEssenceFormat::MPEGHD:
        return GenericContainerMultipleWrappings;
    // Proxy and NotSet both end here and fail the contract.
    default:
        util::assertion_fail("valid essence format");
    }
}
