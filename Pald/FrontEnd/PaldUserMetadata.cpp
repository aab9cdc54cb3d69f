/*
 * Maps an essence format, a picture container label, an MPEG-2 profile and level octet, or a proxy
 * clip's rate and aspect to the header values that go with it. The functions keep no state and can
 * be called in any order; the format that getEssenceFormat finds from a label is what the look-ups
 * by format take as input. A value is chosen by a switch or a chain of tests, which ends either in
 * an assertion or in a fallback value.
 */
#include "FrontEnd/PaldUserMetadata.h"

#include "FrontEnd/RationalMatch.h"
#include "KLV/Assertion.h"
#include "Labels/DescriptorLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"

namespace {

// These constants go second in matchesRatio, because only the denominator of its first argument is
// tested.
constexpr MXFRational Aspect4x3{4, 3};
constexpr MXFRational Aspect16x9{16, 9};

} // namespace

KLVKey const& getPictureEssenceElement(PaldEssenceFormat::Enum format)
{
    switch (format) {
    case PaldEssenceFormat::D10:
        return D10PictureElementKey;
    case PaldEssenceFormat::DV:
        return DVFrameWrappedElementKey;
    case PaldEssenceFormat::MPEGHD:
        return MPEGFrameWrappedPictureElementKey;
    case PaldEssenceFormat::Proxy:
        return MPEGCustomWrappedPictureElementKey;
    default:
        util::assertion_fail("valid essence format");
    }
}

KLVKeyMask getSoundEssenceElement(PaldEssenceFormat::Enum format)
{
    // Only the lower bound is tested, so a value that is none of the three formats named below,
    // proxy included, ends at the A-law mask.
    util::assertion_check(format >= 0, "valid essence format");
    if (format == PaldEssenceFormat::D10)
        return KLVKeyMask(D10SoundElementKey);
    if (format == PaldEssenceFormat::DV || format == PaldEssenceFormat::MPEGHD)
        return AES3FrameWrappedSoundElementMask;
    return ALawCustomWrappedSoundElementMask;
}

std::uint8_t getAudioTracks(PaldEssenceFormat::Enum format, std::uint32_t channelCount)
{
    util::assertion_check(format >= 0, "valid essence format");
    // D-10 answers before channelCount is read, so a count of 4 or of 0 gives 1 as well.
    if (format == PaldEssenceFormat::D10)
        return 1;
    // One element per channel: 8 gives 8. Since only the low octet survives, 256 would give 0 and
    // 257 would give 1, which is why the count has to be checked before the call.
    if (format == PaldEssenceFormat::DV || format == PaldEssenceFormat::MPEGHD)
        return static_cast<std::uint8_t>(channelCount & 0xFF);
    // Proxy sound: four elements of two channels each.
    util::assertion_check(channelCount == 8, "valid channelCount");
    return 4;
}

PaldEssenceFormat::Enum getEssenceFormat(KLVKey const& essenceContainer)
{
    // D-10 and DV are recognised by predicates, while MPEG HD and proxy are each compared with a
    // single label.
    if (isD10EssenceContainer(essenceContainer))
        return PaldEssenceFormat::D10;
    if (isDVEssenceContainer(essenceContainer))
        return PaldEssenceFormat::DV;
    if (essenceContainer == MPEGESVideo0FrameWrappedLabel)
        return PaldEssenceFormat::MPEGHD;
    if (essenceContainer == MPEGProxyContainerLabel)
        return PaldEssenceFormat::Proxy;
    util::assertion_fail("recognized essence container");
}

namespace mpeg {

std::uint32_t getWidth(unsigned char profileAndLevel)
{
    // 0x48 and 0x85 have a coding label in getPictureEssenceCoding but no width here, so they fail
    // the assertion.
    switch (profileAndLevel) {
    case 0x44:
    case 0x46:
        return 1440;
    case 0x82:
        return 1920;
    default:
        util::assertion_fail("recognized profileAndLevel");
    }
}

std::pair<std::uint32_t, std::uint32_t> getMPEGSubsampling(unsigned char profileAndLevel)
{
    // (2, 2) is 4:2:0 and (2, 1) is 4:2:2. Both halve the chroma samples across, 1440 to 720 or
    // 1920 to 960; only the first halves the chroma lines too.
    switch (profileAndLevel) {
    case 0x44:
    case 0x46:
        return {2, 2};
    case 0x82:
        return {2, 1};
    default:
        util::assertion_fail("recognized profileAndLevel");
    }
}

KLVKey const& getPictureEssenceCoding(unsigned char profileAndLevel, bool halfVerticalResolution)
{
    // This inner switch returns or asserts in each case, so the full-height switch is reached only
    // with the flag false. 0x82 therefore has a label at full height and fails at half height.
    if (halfVerticalResolution) {
        switch (profileAndLevel) {
        case 0x44:
            return PrivateMPEG2MPHLLongGOP;
        case 0x46:
            return PrivateMPEG2MPH14LongGOP;
        default:
            util::assertion_fail("recognized profileAndLevel");
        }
    }
    switch (profileAndLevel) {
    case 0x48:
        return MPEG2MPMLLongGOP;
    case 0x44:
        return MPEG2MPHLLongGOP;
    case 0x46:
        return MPEG2MPH14LongGOP;
    case 0x85:
        return MPEG2P422MLLongGOP;
    case 0x82:
        return MPEG2P422HLLongGOP;
    default:
        util::assertion_fail("recognized profileAndLevel");
    }
}

std::vector<std::int32_t> getVideoLineMap(bool progressive)
{
    // Both results have two entries, one per field; a progressive picture has a single first line
    // and fills the second entry with 0.
    return progressive ? std::vector<std::int32_t>{42, 0} : std::vector<std::int32_t>{21, 584};
}

} // namespace mpeg

namespace proxy {

std::uint32_t getStoredHeight(MXFRational const& editRate)
{
    if (matchesRatio(editRate, Rate2997) || matchesRatio(editRate, Rate23976))
        return 240;
    // The last rate is asserted, not assumed, so that 50/1 or 0/0 fails instead of getting 288
    // lines.
    util::assertion_check(matchesRatio(editRate, Rate25), "valid editRate");
    return 288;
}

std::vector<std::int32_t> getVideoLineMap(MXFRational const& editRate)
{
    if (matchesRatio(editRate, Rate2997))
        return {23, 286};
    if (matchesRatio(editRate, Rate25))
        return {23, 336};
    // Nothing fails in this look-up: 24000/1001, which getStoredHeight accepts, ends here, and so
    // does 50/1, which it refuses.
    return {0, 0};
}

std::vector<unsigned char> getDecoderSpecificInfo(MXFRational const& editRate, MXFRational const& aspectRatio)
{
    // Video object start code, then a video object layer of object type 10,
    // rectangular, 352 pixels wide, progressive, without fixed VOP rate; they
    // differ in pixel aspect code, time increment resolution and height.
    using Info = std::vector<unsigned char>;
    // An aspect that is neither 16:9 nor 4:3 leaves both flags false, so no branch below is taken
    // and the assertion fails. 32/18 counts as wide.
    bool const wide = matchesRatio(aspectRatio, Aspect16x9);
    bool const narrow = matchesRatio(aspectRatio, Aspect4x3);
    // The order of these tests is free: a value with a positive denominator equals at most one of
    // the rates and one of the aspects, so no two branches can both match.
    if (matchesRatio(editRate, Rate23976) && wide)
        return Info{0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x01, 0x20, 0x05,
                    0x14, 0x57, 0x70, 0x28, 0x58, 0x20, 0xF0, 0xA3, 0x1F};
    if (matchesRatio(editRate, Rate2997) && narrow)
        return Info{0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x01, 0x20, 0x05,
                    0x0C, 0x5D, 0x4C, 0x28, 0x58, 0x20, 0xF0, 0xA3, 0x1F};
    if (matchesRatio(editRate, Rate2997) && wide)
        return Info{0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x01, 0x20, 0x05,
                    0x14, 0x5D, 0x4C, 0x28, 0x58, 0x20, 0xF0, 0xA3, 0x1F};
    if (matchesRatio(editRate, Rate25) && narrow)
        return Info{0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x01, 0x20, 0x05,
                    0x08, 0x40, 0x06, 0x68, 0x58, 0x21, 0x20, 0xA3, 0x1F};
    if (matchesRatio(editRate, Rate25) && wide)
        return Info{0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x01, 0x20, 0x05,
                    0x10, 0x40, 0x06, 0x68, 0x58, 0x21, 0x20, 0xA3, 0x1F};
    util::assertion_fail("valid combination of editRate and aspectRatio");
}

} // namespace proxy
