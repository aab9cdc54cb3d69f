// The checks of the two packages of a clip and of everything below their tracks.
#include "FrontEnd/PaldMetadataValidator.h"

#include "FrontEnd/PaldValidationReports.h"
#include "KLV/Assertion.h"
#include "Labels/CommonLabels.h"

#include <algorithm>
#include <limits>

using namespace PaldValidationReports;

namespace {

// Track roles follow from position alone: timecode first, picture second, then the sound tracks,
// and data for whatever comes after. With soundTrackCount 4, positions 2 to 5 are sound and
// position 6 is data; with 0, data starts at position 2.
KLVKey const& dataDefinitionAt(std::uint32_t position, std::uint32_t soundTrackCount)
{
    if (position == 0)
        return DataDefinitionTimecode;
    if (position == 1)
        return DataDefinitionPicture;
    if (position < soundTrackCount + 2)
        return DataDefinitionSound;
    return DataDefinitionData;
}

// The edit rate rounded half up to whole frames per second; 0 for a rate
// without a denominator or one too large for a timecode base.
std::uint16_t roundedTimecodeBase(MXFRational const& editRate)
{
    if (editRate.denominator == 0)
        return 0;
    // The numerator becomes a double before the division so that the fraction survives: 30000/1001
    // gives 29.97, plus 0.5 is 30.47, which the cast below cuts to 30.
    double const rounded = static_cast<double>(editRate.numerator) / editRate.denominator + 0.5;
    // The range is tested before the cast because converting a double that does not fit the
    // integer type is undefined. The bounds reach one beyond the limits since the cast drops the
    // fraction: 2147483647.5 still becomes 2147483647.
    if (!(rounded > std::numeric_limits<std::int32_t>::min() - 1.0 &&
          rounded < std::numeric_limits<std::int32_t>::max() + 1.0))
        return 0;
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(rounded));
}

// Holds a component that states its duration to the expected one. Where none is stated, the value
// is not read, and a differing value is only a warning.
void checkDuration(Component const& component, std::int64_t const& duration, ErrorHandler* errorHandler)
{
    if (checkOptionalPropertyPresent(component.hasDuration(), "Component.duration", errorHandler))
        checkPropertyValueWarning(component.duration() == duration, "Component.duration", errorHandler);
}

} // namespace

// Edit rate, origin, duration and source package ID are the expected values, and every examined
// track is held to the same ones. Only the data definition varies, by the track's position.
void PaldMetadataValidator::validatePackage(std::shared_ptr<GenericPackage const> const& package,
                                            std::uint32_t trackCount, std::uint32_t soundTrackCount,
                                            UMID sourcePackageID, MXFRational editRate, std::int64_t origin,
                                            std::int64_t duration, ErrorHandler* errorHandler)
{
    util::assertion_check(package != nullptr, "is not null");
    std::size_t const tracks = package->countTracks();
    checkPropertyCountWarning(tracks == trackCount, "GenericPackage.tracks", errorHandler);
    // Only positions that both exist and are expected are visited. With 3 tracks where 5 are
    // expected, 3 are checked; with 8 tracks, the last 3 show up in the count finding alone.
    std::size_t const examined = std::min<std::size_t>(tracks, trackCount);
    for (std::uint32_t i = 0; i < examined; ++i) {
        // A track of another class keeps its position: the next one is held
        // to the role of its own.
        auto const track = std::dynamic_pointer_cast<TimelineTrack const>(package->getTrack(i));
        if (!checkRequiredPropertyPresent(track != nullptr, "TimelineTrack", errorHandler))
            continue;
        validateEssenceTrack(track, dataDefinitionAt(i, soundTrackCount), editRate, origin, duration,
                             sourcePackageID, errorHandler);
    }
}

void PaldMetadataValidator::validateEssenceTrack(std::shared_ptr<TimelineTrack const> const& track,
                                                 KLVKey const& dataDefinition, MXFRational const& editRate,
                                                 std::int64_t const& origin, std::int64_t const& duration,
                                                 UMID const& sourcePackageID, ErrorHandler* errorHandler)
{
    util::assertion_check(track != nullptr, "is not null");
    checkPropertyValueWarning(track->origin() == origin, "TimelineTrack.origin", errorHandler);
    checkPropertyValueWarning(sameRate(track->editRate(), editRate), "TimelineTrack.editRate", errorHandler);

    std::shared_ptr<Segment const> const segment = track->segment();
    if (!checkRequiredPropertyPresent(segment != nullptr, "Track.segment", errorHandler))
        return;
    // A wrong data definition is an error, whereas a wrong origin, edit rate or duration is a
    // warning.
    checkPropertyValueError(segment->dataDefinition() == dataDefinition, "Component.dataDefinition", errorHandler);
    checkDuration(*segment, duration, errorHandler);

    // The definition and duration were checked on the segment before this cast, so a segment that
    // is not a sequence still gets those findings.
    auto const sequence = std::dynamic_pointer_cast<Sequence const>(segment);
    if (!checkRequiredPropertyPresent(sequence != nullptr, "Sequence", errorHandler))
        return;
    std::size_t const components = sequence->countComponents();
    // Exactly one component is expected. Extra ones lead to this warning and stay unexamined. With
    // none, the return below keeps getComponent(0) from asking for an entry that does not exist.
    checkPropertyCountWarning(components == 1, "Sequence.component", errorHandler);
    if (components == 0)
        return;
    std::shared_ptr<Component const> const component = sequence->getComponent(0);

    // The position decides what the component must be, not what the file says.
    if (dataDefinition == DataDefinitionTimecode) {
        auto const timecode = std::dynamic_pointer_cast<TimecodeComponent const>(component);
        if (checkRequiredPropertyPresent(timecode != nullptr, "TimecodeComponent", errorHandler))
            validateTimecodeComponent(timecode, dataDefinition, editRate, duration, errorHandler);
    } else {
        auto const clip = std::dynamic_pointer_cast<SourceClip const>(component);
        if (checkRequiredPropertyPresent(clip != nullptr, "SourceClip", errorHandler))
            validateSourceClip(clip, dataDefinition, track->trackID(), duration, sourcePackageID, errorHandler);
    }
}

// The base is derived from the expected edit rate, not from the track's own. For an expected 25/1
// it must be 25, for 30000/1001 it must be 30.
void PaldMetadataValidator::validateTimecodeComponent(std::shared_ptr<TimecodeComponent const> const& timecodeComponent,
                                                      KLVKey const& dataDefinition, MXFRational const& editRate,
                                                      std::int64_t const& duration, ErrorHandler* errorHandler)
{
    util::assertion_check(timecodeComponent != nullptr, "is not null");
    validateComponent(timecodeComponent, dataDefinition, duration, errorHandler);
    checkPropertyValueError(timecodeComponent->roundedTimecodeBase() == roundedTimecodeBase(editRate),
                            "TimecodeComponent.roundedTimecodeBase", errorHandler);
}

// sourcePackageID is the value the clip should carry, and the expected track ID depends on it
// rather than on what the clip itself names. A clip on track 3 must refer to source track 3,
// unless the expected package ID equals UMID(UMID::Basic), when it must refer to track 0.
void PaldMetadataValidator::validateSourceClip(std::shared_ptr<SourceClip const> const& sourceClip,
                                               KLVKey const& dataDefinition, std::uint32_t const& trackID,
                                               std::int64_t const& duration, UMID const& sourcePackageID,
                                               ErrorHandler* errorHandler)
{
    util::assertion_check(sourceClip != nullptr, "is not null");
    validateComponent(sourceClip, dataDefinition, duration, errorHandler);
    checkPropertyValueWarning(sourceClip->sourcePackageID() == sourcePackageID, "SourceReference.sourcePackageID",
                              errorHandler);
    // A clip that ends the reference chain names no track.
    std::uint32_t const expectedTrackID = sourcePackageID == UMID(UMID::Basic) ? 0 : trackID;
    checkPropertyValueWarning(sourceClip->sourceTrackID() == expectedTrackID, "SourceReference.sourceTrackID",
                              errorHandler);
    checkPropertyValueWarning(sourceClip->startPosition() == 0, "SourceClip.startPosition", errorHandler);
}

// Checks shared by timecode components and source clips. They repeat on the component what
// validateEssenceTrack checked on the enclosing sequence, because each states its own definition
// and duration and the two can disagree.
void PaldMetadataValidator::validateComponent(std::shared_ptr<Component const> const& component,
                                              KLVKey const& dataDefinition, std::int64_t const& duration,
                                              ErrorHandler* errorHandler)
{
    util::assertion_check(component != nullptr, "is not null");
    checkPropertyValueError(component->dataDefinition() == dataDefinition, "Component.dataDefinition", errorHandler);
    checkDuration(*component, duration, errorHandler);
}

// Hands back the timeline values of one track. origin and editRate are overwritten before the rate
// is judged, but duration is written only when the segment states one, so the caller must give it
// a value beforehand.
void PaldMetadataValidator::findTimelineParameters(std::shared_ptr<TimelineTrack const> const& track,
                                                   bool acceptFilmRate, bool acceptDoubleRates,
                                                   MXFRational& editRate, std::int64_t& origin,
                                                   std::int64_t& duration, ErrorHandler* errorHandler)
{
    util::assertion_check(track != nullptr, "is not null");
    origin = track->origin();
    editRate = track->editRate();
    // Rate25 and Rate2997 pass whatever the flags; Rate23976 needs acceptFilmRate, and Rate50 and
    // Rate5994 need acceptDoubleRates. A rejected rate is reported but still returned.
    bool const accepted = matchesRatio(editRate, Rate25) || matchesRatio(editRate, Rate2997) ||
                          (acceptFilmRate && matchesRatio(editRate, Rate23976)) ||
                          (acceptDoubleRates && (matchesRatio(editRate, Rate50) || matchesRatio(editRate, Rate5994)));
    checkPropertyValueError(accepted, "TimelineTrack.editRate", errorHandler);

    std::shared_ptr<Segment const> const segment = track->segment();
    if (!checkRequiredPropertyPresent(segment != nullptr, "Track.segment", errorHandler))
        return;
    if (checkOptionalPropertyPresent(segment->hasDuration(), "Component.duration", errorHandler))
        duration = segment->duration();
}
