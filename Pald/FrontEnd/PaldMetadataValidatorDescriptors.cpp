// The checks of the file package's multiple descriptor and of the picture and
// sound descriptors below it.
#include "FrontEnd/PaldMetadataValidator.h"

#include "FrontEnd/PaldValidationReports.h"
#include "KLV/Assertion.h"
#include "Labels/FrontEndLabels.h"
#include "Model/MPEGVideoDescriptor.h"

#include <array>
#include <utility>

using namespace PaldValidationReports;

namespace {

// Pairs the name to report with the const member function that tells whether the property is
// there, so that a new property needs only a new table row. The array size in the table's type has
// to grow with it.
template <class T>
using Presence = std::pair<char const*, bool (T::*)() const>;

// The optional picture properties every picture but the proxy's must carry.
std::array<Presence<PictureDescriptor>, 14> const pictureProperties{{
    {"PictureDescriptor.signalStandard", &PictureDescriptor::hasSignalStandard},
    {"PictureDescriptor.sampledWidth", &PictureDescriptor::hasSampledWidth},
    {"PictureDescriptor.sampledHeight", &PictureDescriptor::hasSampledHeight},
    {"PictureDescriptor.sampledXOffset", &PictureDescriptor::hasSampledXOffset},
    {"PictureDescriptor.sampledYOffset", &PictureDescriptor::hasSampledYOffset},
    {"PictureDescriptor.displayHeight", &PictureDescriptor::hasDisplayHeight},
    {"PictureDescriptor.displayWidth", &PictureDescriptor::hasDisplayWidth},
    {"PictureDescriptor.displayXOffset", &PictureDescriptor::hasDisplayXOffset},
    {"PictureDescriptor.displayYOffset", &PictureDescriptor::hasDisplayYOffset},
    {"PictureDescriptor.displayF2Offset", &PictureDescriptor::hasDisplayF2Offset},
    {"PictureDescriptor.captureGamma", &PictureDescriptor::hasCaptureGamma},
    {"PictureDescriptor.imageAlignmentOffset", &PictureDescriptor::hasImageAlignmentOffset},
    {"PictureDescriptor.imageStartOffset", &PictureDescriptor::hasImageStartOffset},
    {"PictureDescriptor.imageEndOffset", &PictureDescriptor::hasImageEndOffset},
}};

// Consulted only once the picture has proved to be a CDCI descriptor, and never for the proxy,
// whose check returns earlier.
std::array<Presence<CDCIPictureDescriptor>, 6> const cdciProperties{{
    {"CDCIPictureDescriptor.colourSiting", &CDCIPictureDescriptor::hasColourSiting},
    {"CDCIPictureDescriptor.reversedByteOrder", &CDCIPictureDescriptor::hasReversedByteOrder},
    {"CDCIPictureDescriptor.paddingBits", &CDCIPictureDescriptor::hasPaddingBits},
    {"CDCIPictureDescriptor.blackReferenceLevel", &CDCIPictureDescriptor::hasBlackReferenceLevel},
    {"CDCIPictureDescriptor.whiteReferenceLevel", &CDCIPictureDescriptor::hasWhiteReferenceLevel},
    {"CDCIPictureDescriptor.colourRange", &CDCIPictureDescriptor::hasColourRange},
}};

// Applied by validateMPEGDescriptor on top of the two tables above. As with those, only presence
// is tested: a maxGOP or bitRate of any value passes.
std::array<Presence<MPEGVideoDescriptor>, 10> const mpegProperties{{
    {"MPEGVideoDescriptor.singleSequence", &MPEGVideoDescriptor::hasSingleSequence},
    {"MPEGVideoDescriptor.constantBFrames", &MPEGVideoDescriptor::hasConstantBFrames},
    {"MPEGVideoDescriptor.codedContentType", &MPEGVideoDescriptor::hasCodedContentType},
    {"MPEGVideoDescriptor.lowDelay", &MPEGVideoDescriptor::hasLowDelay},
    {"MPEGVideoDescriptor.closedGOP", &MPEGVideoDescriptor::hasClosedGOP},
    {"MPEGVideoDescriptor.identicalGOP", &MPEGVideoDescriptor::hasIdenticalGOP},
    {"MPEGVideoDescriptor.maxGOP", &MPEGVideoDescriptor::hasMaxGOP},
    {"MPEGVideoDescriptor.bPictureCount", &MPEGVideoDescriptor::hasBPictureCount},
    {"MPEGVideoDescriptor.bitRate", &MPEGVideoDescriptor::hasBitRate},
    {"MPEGVideoDescriptor.profileAndLevel", &MPEGVideoDescriptor::hasProfileAndLevel},
}};

// T is deduced from both the descriptor and the table, so the two must name exactly the same
// class. To check a derived object against a base table, pass it through a reference to the base,
// as validateCDCIDescriptor does with *picture.
template <class T, std::size_t N>
void checkPresent(T const& descriptor, std::array<Presence<T>, N> const& properties, ErrorHandler* errorHandler)
{
    // Each absent property gives its own finding under its own name, and the loop goes on after
    // it; only an exception from the error handler cuts it short.
    for (auto const& [name, has] : properties)
        checkOptionalPropertyPresent((descriptor.*has)(), name, errorHandler);
}

// Audio sampling rates as numerator and denominator. They are separate from the descriptor's
// sample rate, which validateFileDescriptor compares with the edit rate.
constexpr MXFRational Rate48kHz{48000, 1};
constexpr MXFRational Rate8kHz{8000, 1};

void checkSamplingRate(SoundDescriptor const& sound, MXFRational const& expected, ErrorHandler* errorHandler)
{
    checkPropertyValueError(matchesRatio(sound.audioSamplingRate(), expected), "SoundDescriptor.audioSamplingRate",
                            errorHandler);
}

// Only asks that a level is stated; its value is not looked at. The D-10 and AES3 checks use this,
// the A-law check does not.
void checkReferenceLevel(SoundDescriptor const& sound, ErrorHandler* errorHandler)
{
    checkOptionalPropertyPresent(sound.hasAudioReferenceLevel(), "SoundDescriptor.audioReferenceLevel",
                                 errorHandler);
}

} // namespace

// The common first step of every descriptor check here, and also called directly for the multiple
// descriptor. The caller chooses the expected label: the primary container's for the picture, the
// sound container's for the sound descriptors.
void PaldMetadataValidator::validateFileDescriptor(std::shared_ptr<FileDescriptor const> const& descriptor,
                                                   MXFRational const& editRate, KLVKey const& essenceContainer,
                                                   ErrorHandler* errorHandler)
{
    // A null pointer is a mistake of the caller, not a finding about the file, so it goes to the
    // assertion and not to the error handler. The walk reports missing descriptors itself before
    // it calls any of these methods.
    util::assertion_check(descriptor != nullptr, "is not null");
    // For sound this is the edit rate too, not the audio rate: in a 25/1 clip an AES3 descriptor
    // is expected to have sample rate 25/1 and audio sampling rate 48000/1. A deviation is only a
    // warning, while a wrong container label is an error.
    checkPropertyValueWarning(sameRate(descriptor->sampleRate(), editRate), "FileDescriptor.sampleRate",
                              errorHandler);
    checkPropertyValueError(descriptor->essenceContainer() == essenceContainer, "FileDescriptor.essenceContainer",
                            errorHandler);
}

void PaldMetadataValidator::validateCDCIDescriptor(std::shared_ptr<PictureDescriptor const> const& picture,
                                                   MXFRational const& editRate, KLVKey const& essenceContainer,
                                                   ErrorHandler* errorHandler)
{
    util::assertion_check(picture != nullptr, "is not null");
    validateFileDescriptor(picture, editRate, essenceContainer, errorHandler);
    // Stands before the proxy's return because it is the one optional picture property that the
    // proxy must have as well.
    checkOptionalPropertyPresent(picture->hasPictureEssenceCoding(), "PictureDescriptor.pictureEssenceCoding",
                                 errorHandler);
    // The proxy picture is described by its decoder information instead.
    if (essenceContainer == MPEGProxyContainerLabel)
        return;
    checkPresent(*picture, pictureProperties, errorHandler);
    // Only a picture of fields has a dominant one.
    std::uint8_t const frameLayout = picture->frameLayout();
    // Layouts 1 to 4 ask for a field dominance. Layout 0 and values above 4 do not, and the layout
    // value itself gives no finding here.
    if (frameLayout >= 1 && frameLayout <= 4)
        checkOptionalPropertyPresent(picture->hasFieldDominance(), "PictureDescriptor.fieldDominance", errorHandler);
    // The cast comes after the general picture checks, so a picture that is not CDCI still gets
    // all its findings from the first table, and then one more for the missing CDCI descriptor.
    auto const cdci = std::dynamic_pointer_cast<CDCIPictureDescriptor const>(picture);
    if (!checkRequiredPropertyPresent(cdci != nullptr, "CDCIPictureDescriptor", errorHandler))
        return;
    checkPresent(*cdci, cdciProperties, errorHandler);
}

void PaldMetadataValidator::validateMPEGDescriptor(std::shared_ptr<PictureDescriptor const> const& picture,
                                                   MXFRational const& editRate, KLVKey const& essenceContainer,
                                                   ErrorHandler* errorHandler)
{
    util::assertion_check(picture != nullptr, "is not null");
    // Returns normally even when it has reported findings, so the MPEG part below always follows
    // unless the error handler throws. A picture that is neither CDCI nor MPEG thus gets a finding
    // for each of the two types.
    validateCDCIDescriptor(picture, editRate, essenceContainer, errorHandler);
    auto const mpeg = std::dynamic_pointer_cast<MPEGVideoDescriptor const>(picture);
    // Without the MPEG type there is nothing to ask the table's functions of, so its ten
    // properties are covered by this one finding.
    if (!checkRequiredPropertyPresent(mpeg != nullptr, "MPEGVideoDescriptor", errorHandler))
        return;
    checkPresent(*mpeg, mpegProperties, errorHandler);
}

// The walk calls this for each sound descriptor it visits in a proxy clip, and every one of them
// must have both channels: two descriptors of one channel each give two channel-count findings.
void PaldMetadataValidator::validateALawSoundDescriptor(std::shared_ptr<SoundDescriptor const> const& sound,
                                                        MXFRational const& editRate, KLVKey const& essenceContainer,
                                                        ErrorHandler* errorHandler)
{
    util::assertion_check(sound != nullptr, "is not null");
    validateFileDescriptor(sound, editRate, essenceContainer, errorHandler);
    checkSamplingRate(*sound, Rate8kHz, errorHandler);
    checkPropertyValueError(sound->channelCount() == 2, "SoundDescriptor.channelCount", errorHandler);
    checkPropertyValueError(sound->quantizationBits() == 8, "SoundDescriptor.quantizationBits", errorHandler);
}

void PaldMetadataValidator::validateD10SoundDescriptor(std::shared_ptr<SoundDescriptor const> const& sound,
                                                       MXFRational const& editRate, KLVKey const& essenceContainer,
                                                       ErrorHandler* errorHandler)
{
    util::assertion_check(sound != nullptr, "is not null");
    validateFileDescriptor(sound, editRate, essenceContainer, errorHandler);
    checkSamplingRate(*sound, Rate48kHz, errorHandler);
    checkReferenceLevel(*sound, errorHandler);
    // The channel count selects the bit depth to expect. Four channels with 16 bits give only the
    // bit-depth finding, eight with 16 give none, and two with 16 give only the channel-count
    // finding.
    std::uint32_t const channels = sound->channelCount();
    checkPropertyValueError(channels == 4 || channels == 8, "SoundDescriptor.channelCount", errorHandler);
    // Four channels of 24 bits or eight of 16; another count is only the
    // channel-count finding.
    std::uint32_t const bits = sound->quantizationBits();
    if (channels == 4)
        checkPropertyValueError(bits == 24, "SoundDescriptor.quantizationBits", errorHandler);
    if (channels == 8)
        checkPropertyValueError(bits == 16, "SoundDescriptor.quantizationBits", errorHandler);
}

// Checks one channel's descriptor; the walk counts separately how many there are. The expected bit
// depth is a parameter because it is not fixed by the profile alone: the walk passes the depth of
// the clip's first sound descriptor, so all channels must agree.
void PaldMetadataValidator::validateAES3Descriptor(std::shared_ptr<AES3AudioDescriptor const> const& sound,
                                                   MXFRational const& editRate, KLVKey const& essenceContainer,
                                                   unsigned int const& quantizationBits, ErrorHandler* errorHandler)
{
    util::assertion_check(sound != nullptr, "is not null");
    validateFileDescriptor(sound, editRate, essenceContainer, errorHandler);
    checkSamplingRate(*sound, Rate48kHz, errorHandler);
    checkReferenceLevel(*sound, errorHandler);
    checkPropertyValueError(sound->channelCount() == 1, "SoundDescriptor.channelCount", errorHandler);
    // For the first sound descriptor, when it is itself an AES3 one, this compares the value with
    // itself and holds; whether 16 or 24 is allowed for the kind has already been tested by the
    // walk.
    checkPropertyValueError(sound->quantizationBits() == quantizationBits, "SoundDescriptor.quantizationBits",
                            errorHandler);
    // Both channel-status properties are tested for presence only; their contents are not compared
    // with anything.
    checkOptionalPropertyPresent(sound->hasChannelStatusDataMode(), "AES3AudioDescriptor.channelStatusDataMode",
                                 errorHandler);
    checkOptionalPropertyPresent(sound->hasFixedChannelStatusData(), "AES3AudioDescriptor.fixedChannelStatusData",
                                 errorHandler);
}
