/*
 * Forwards metadata events to a wrapped handler and, for each model, first runs a walk that
 * compares the object tree with the layout of its essence kind. The cross validator is asked
 * early, because the primary container key it returns decides the kind, and the kind decides how
 * many tracks and sub-descriptors to expect. Edit rate, origin and duration are read from the file
 * package's first track and then serve as expected values for the packages and descriptors. Most
 * mismatches are only reported; a missing part also ends the checks that depend on it.
 */
#include "FrontEnd/PaldMetadataValidator.h"

#include "FrontEnd/PaldValidationReports.h"
#include "Labels/CommonLabels.h"
#include "Labels/EssenceLabels.h"
#include "Labels/FrontEndLabels.h"
#include "Model/MultipleDescriptor.h"
#include "Model/Preface.h"
#include "Stream/ErrorReports.h"

#include <algorithm>

// checkEssenceContainerData reports its UID mismatch directly under PaldUnexpectedValueErrorId, so
// the build stops if the two constants ever drift apart.
static_assert(PaldUnexpectedValueErrorId == PaldEditRateErrorId,
              "the unexpected-value findings share their identifier with the edit-rate findings");

using namespace PaldValidationReports;

namespace {

// The essence kind that the primary container names. None holds before the
// cross validator has accepted a batch with a primary container.
struct EssenceKind {
    // With no flag set the walk still runs: Layout falls back to four sound tracks, and
    // checkDescriptors asks for a sound descriptor without looking into it.
    bool d10;
    bool dv;
    bool mpegHD;
    bool proxy;

    explicit EssenceKind(KLVKey const& primary)
        : d10(isD10EssenceContainer(primary)), dv(isDVEssenceContainer(primary)),
          mpegHD(primary == MPEGESVideo0FrameWrappedLabel), proxy(primary == MPEGProxyContainerLabel)
    {
    }
};

// The tracks, sound tracks and sub-descriptors a clip of the kind has.
struct Layout {
    // The sub-descriptors are one picture plus the sound ones. The tracks are timecode, picture
    // and the sound tracks, plus one data track for DV.
    std::uint32_t soundTracks;
    std::uint32_t subDescriptors;
    std::uint32_t tracks;

    // Each member is computed from the one before, so the declaration order above must stay as it
    // is. D-10 gives 1, 2 and 3 (sound tracks, sub-descriptors, tracks), DV gives 4, 5 and 7, and
    // the other kinds 4, 5 and 6.
    explicit Layout(EssenceKind const& kind)
        : soundTracks(kind.d10 ? 1 : 4), subDescriptors(soundTracks + 1), tracks(subDescriptors + (kind.dv ? 2 : 1))
    {
    }

    // MPEG HD carries one sound track per channel, one to eight: as many as
    // the package's tracks of sound, at least one.
    void fitSoundTracks(GenericPackage const& package)
    {
        std::uint32_t sound = 0;
        for (std::size_t i = 0; i < package.countTracks(); ++i) {
            auto const track = package.getTrack(i);
            // A missing track or segment is simply not counted here.
            auto const segment = track ? track->segment() : nullptr;
            if (segment && segment->dataDefinition() == DataDefinitionSound)
                ++sound;
        }
        // Two sound tracks give a layout of 2, 3 and 4; none gives 1, 2 and 3; ten are cut to
        // eight and give 8, 9 and 10. The other two members must be recomputed, since they still
        // hold the values for four sound tracks.
        soundTracks = std::clamp<std::uint32_t>(sound, 1, 8);
        subDescriptors = soundTracks + 1;
        tracks = soundTracks + 2;
    }
};

// The first entry of a list that is a T, or null.
template <class T, class Get>
std::shared_ptr<T const> firstOf(std::size_t count, Get get)
{
    // The cast turns a null entry into null as well, so empty slots and objects of other types are
    // passed over alike.
    for (std::size_t i = 0; i < count; ++i)
        if (auto found = std::dynamic_pointer_cast<T const>(get(i)))
            return found;
    return nullptr;
}

template <class T>
std::shared_ptr<T const> firstPackage(ContentStorage const& storage)
{
    return firstOf<T>(storage.countPackages(), [&](std::size_t i) { return storage.getPackage(i); });
}

template <class T>
std::shared_ptr<T const> firstSubDescriptor(MultipleDescriptor const& multiple)
{
    return firstOf<T>(multiple.countSubDescriptors(), [&](std::size_t i) { return multiple.getSubDescriptor(i); });
}

// The state of one walk over one model. A new object is made for each model, so rates, origin,
// duration and package UID never leak from one model into the next; only the cross validator
// outlives it.
class Walk {
public:
    Walk(PaldCrossValidator& crossValidator, ErrorHandler* errorHandler)
        : cross_(crossValidator), errorHandler_(errorHandler)
    {
    }

    void run(std::vector<std::shared_ptr<MetadataRoot>> const& models)
    {
        // An empty list has no Preface either; nothing is read out of range.
        std::shared_ptr<Preface const> const preface =
            models.empty() ? nullptr : std::dynamic_pointer_cast<Preface const>(models.front());
        // The cast also yields null when the first object is of another type, so that case gives
        // the same finding as an empty list.
        if (!checkRequiredPropertyPresent(preface != nullptr, "Preface", errorHandler_))
            return;
        checkPropertyValueError(preface->version() == 0x0102, "Preface.version", errorHandler_);

        // This must come before the two getters: the keys they return depend on the containers
        // accepted here, and every later choice by kind rests on them.
        cross_.validateEssenceContainers(preface->essenceContainers());
        primary_ = cross_.getPrimaryEssenceKey();
        sound_ = cross_.getSoundEssenceKey();
        EssenceKind const kind(primary_);
        cross_.validateOperationalPattern(preface->operationalPattern());

        std::size_t const identifications = preface->countIdentifications();
        // No identification is a missing property; two or more only give the count warning.
        if (checkRequiredPropertyPresent(identifications != 0, "Preface.identifications", errorHandler_))
            checkPropertyCountWarning(identifications == 1, "Preface.identifications", errorHandler_);

        std::shared_ptr<ContentStorage const> const storage = preface->contentStorage();
        if (!checkRequiredPropertyPresent(storage != nullptr, "Preface.contentStorage", errorHandler_))
            return;
        checkPropertyCountWarning(storage->countPackages() == 2, "ContentStorage.packages", errorHandler_);
        // The property is optional in the model but the profile needs it: its
        // absence is a finding, not a reason to stop.
        std::size_t essenceContainerData = 0;
        // The count stays 0 both when the property is absent and when its list is empty, and that
        // keeps item 0 from being fetched below. With two or more items the count is reported and
        // the first is still examined.
        if (checkRequiredPropertyPresent(storage->hasEssenceContainerData(), "ContentStorage.essenceContainerData",
                                         errorHandler_)) {
            essenceContainerData = storage->countEssenceContainerData();
            checkPropertyCountError(essenceContainerData == 1, "ContentStorage.essenceContainerData", errorHandler_);
        }

        std::shared_ptr<SourcePackage const> const source = firstPackage<SourcePackage>(*storage);
        if (checkRequiredPropertyPresent(source != nullptr, "SourcePackage", errorHandler_)) {
            // Must be set before the material package is validated, because its source clips are
            // compared with this UID.
            expectedPackageUID_ = source->packageUID();
            if (essenceContainerData != 0)
                checkEssenceContainerData(storage->getEssenceContainerDataItem(0), *source);
            // Fills editRate_, origin_ and duration_, which both package checks and all descriptor
            // checks below take as expected values, so it has to run first.
            findTimeline(*source, kind);
        }

        Layout layout(kind);
        std::shared_ptr<MaterialPackage const> const material = firstPackage<MaterialPackage>(*storage);
        if (checkRequiredPropertyPresent(material != nullptr, "MaterialPackage", errorHandler_)) {
            // For MPEG HD the material package sets the sound track count, and the file package is
            // then held to the same count. A file package with a different number of sound tracks
            // therefore does not match the layout.
            if (kind.mpegHD)
                layout.fitSoundTracks(*material);
            // The material package is held to origin 0, while the file package further down is
            // held to the origin read from its own first track.
            PaldMetadataValidator::validatePackage(material, layout.tracks, layout.soundTracks, expectedPackageUID_,
                                                   editRate_, 0, duration_, errorHandler_);
        }
        if (!source)
            return;
        // Without a material package the file package's own sound tracks are the only source for
        // the count.
        if (!material && kind.mpegHD)
            layout.fitSoundTracks(*source);
        PaldMetadataValidator::validatePackage(source, layout.tracks, layout.soundTracks, UMID(UMID::Basic),
                                               editRate_, origin_, duration_, errorHandler_);

        checkDescriptors(*source, kind, layout);
    }

private:
    void checkEssenceContainerData(std::shared_ptr<EssenceContainerData const> const& data,
                                   SourcePackage const& source)
    {
        if (!checkRequiredPropertyPresent(data != nullptr, "ContentStorage.essenceContainerData", errorHandler_))
            return;
        // A mismatch is only a warning, and the stream identifiers below are still passed to the
        // cross validator.
        if (!(data->linkedPackageUID() == source.packageUID()))
            reportWarning(errorHandler_, PaldUnexpectedValueErrorId,
                          "inconsistent EssenceContainerData.linkedPackageUID and SourcePackage.packageUID");
        cross_.validateBodySID(data->bodySID());
        if (checkOptionalPropertyPresent(data->hasIndexSID(), "EssenceContainerData.indexSID", errorHandler_))
            cross_.validateIndexSID(data->indexSID());
    }

    // The clip's edit rate, origin and duration come from the file package's
    // first track; without a timeline track there they stay unknown and the
    // cross validator is not asked.
    void findTimeline(SourcePackage const& source, EssenceKind const& kind)
    {
        // Guards the access to track 0.
        if (source.countTracks() == 0)
            return;
        auto const track = std::dynamic_pointer_cast<TimelineTrack const>(source.getTrack(0));
        if (!track)
            return;
        // The film rate is accepted for MPEG HD and proxy, the double rates for MPEG HD alone:
        // 50/1 passes for MPEG HD but is a finding for DV.
        PaldMetadataValidator::findTimelineParameters(track, kind.mpegHD || kind.proxy, kind.mpegHD, editRate_,
                                                      origin_, duration_, errorHandler_);
        cross_.validateEditRate(editRate_);
    }

    void checkDescriptors(SourcePackage const& source, EssenceKind const& kind, Layout const& layout)
    {
        auto const multiple = std::dynamic_pointer_cast<MultipleDescriptor const>(source.descriptor());
        if (!checkRequiredPropertyPresent(multiple != nullptr, "MultipleDescriptor", errorHandler_))
            return;
        std::size_t const subDescriptors = multiple->countSubDescriptors();
        checkPropertyCountWarning(subDescriptors == layout.subDescriptors, "MultipleDescriptor.subDescriptors",
                                  errorHandler_);
        // A D-10 multiple descriptor must carry the primary container label itself; for every
        // other kind it must carry the multiple-wrappings label, and the primary label is expected
        // on the picture descriptor.
        PaldMetadataValidator::validateFileDescriptor(multiple, editRate_,
                                                      kind.d10 ? primary_ : GenericContainerMultipleWrappings,
                                                      errorHandler_);

        auto const picture = firstSubDescriptor<PictureDescriptor>(*multiple);
        if (checkRequiredPropertyPresent(picture != nullptr, "PictureDescriptor", errorHandler_)) {
            if (kind.mpegHD)
                PaldMetadataValidator::validateMPEGDescriptor(picture, editRate_, primary_, errorHandler_);
            else
                PaldMetadataValidator::validateCDCIDescriptor(picture, editRate_, primary_, errorHandler_);
        }

        auto const sound = firstSubDescriptor<SoundDescriptor>(*multiple);
        if (!checkRequiredPropertyPresent(sound != nullptr, "SoundDescriptor", errorHandler_))
            return;
        // The separate sound descriptors are visited only up to the number the
        // layout expects.
        std::size_t const visited = std::min<std::size_t>(subDescriptors, layout.subDescriptors);
        // D-10 has a single sound descriptor for all channels, so only the first one is checked.
        if (kind.d10) {
            PaldMetadataValidator::validateD10SoundDescriptor(sound, editRate_, sound_, errorHandler_);
        } else if (kind.dv || kind.mpegHD) {
            // The first sound descriptor sets the bit depth for all AES3 descriptors. If it says
            // 24 in an MPEG HD clip, a later one with 16 is reported; in a DV clip 24 is itself a
            // finding, and the others are still compared with 24.
            unsigned int const bits = sound->quantizationBits();
            checkPropertyValueError(bits == 16 || (kind.mpegHD && bits == 24), "SoundDescriptor.quantizationBits",
                                    errorHandler_);
            std::uint32_t found = 0;
            for (std::size_t i = 0; i < visited; ++i) {
                auto const aes3 = std::dynamic_pointer_cast<AES3AudioDescriptor const>(multiple->getSubDescriptor(i));
                if (!aes3)
                    continue;
                ++found;
                PaldMetadataValidator::validateAES3Descriptor(aes3, editRate_, sound_, bits, errorHandler_);
            }
            // Sub-descriptors of other types were skipped above, so they show up here as a
            // shortfall: a DV clip with three AES3 descriptors and one plain sound descriptor has
            // 3 found against 4 expected.
            checkRequiredPropertyPresent(found == layout.soundTracks, "AES3AudioDescriptor", errorHandler_);
        } else if (kind.proxy) {
            std::uint32_t found = 0;
            for (std::size_t i = 0; i < visited; ++i) {
                // The cast is to the base type, so an AES3 descriptor counts here too and is held
                // to the proxy sound values.
                auto const aLaw = std::dynamic_pointer_cast<SoundDescriptor const>(multiple->getSubDescriptor(i));
                if (!aLaw)
                    continue;
                ++found;
                PaldMetadataValidator::validateALawSoundDescriptor(aLaw, editRate_, sound_, errorHandler_);
            }
            checkRequiredPropertyPresent(found == layout.soundTracks, "SoundDescriptor", errorHandler_);
        }
    }

    PaldCrossValidator& cross_;
    ErrorHandler* const errorHandler_;
    // Copies of the cross validator's keys, taken once in run: primary_ is the label expected of
    // the picture, sound_ that of the sound descriptors.
    KLVKey primary_;
    KLVKey sound_;
    // Unknown until the file package's first track tells them.
    MXFRational editRate_{0, 0};
    std::int64_t origin_ = 0;
    std::int64_t duration_ = -1;
    // What the material package's source clips must reference: the file
    // package's UID, or one that no package has when there is no file package.
    UMID expectedPackageUID_;
};

} // namespace

PaldMetadataValidator::PaldMetadataValidator(PaldMetadataHandler& handler, PaldCrossValidator& crossValidator)
    : handler_(handler), crossValidator_(crossValidator)
{
}

void PaldMetadataValidator::startMetadata()
{
    handler_.startMetadata();
}

void PaldMetadataValidator::endMetadata()
{
    handler_.endMetadata();
}

void PaldMetadataValidator::model(std::vector<std::shared_ptr<MetadataRoot>> const& models)
{
    // The walk comes first, so its findings reach the error handler before the wrapped handler
    // sees the model.
    validate(models, crossValidator_, errorHandler_);
    handler_.model(models);
}

void PaldMetadataValidator::xmlMetadata(unsigned char const* bytes, unsigned long size)
{
    handler_.xmlMetadata(bytes, size);
}

void PaldMetadataValidator::setErrorHandler(ErrorHandler& errorHandler)
{
    errorHandler_ = &errorHandler;
}

void PaldMetadataValidator::validate(std::vector<std::shared_ptr<MetadataRoot>> const& models,
                                     PaldCrossValidator& crossValidator, ErrorHandler* errorHandler)
{
    Walk(crossValidator, errorHandler).run(models);
}
