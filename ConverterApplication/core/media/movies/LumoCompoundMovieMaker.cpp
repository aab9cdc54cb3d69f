/*
 * Joins the parts of a card take into one QuickTime movie and, separately, re-points file
 * references inside an existing movie. The joining runs in two passes. The first walks the list's
 * references and collects, in order, either a part's movie or the bare reference where no movie
 * can be had. The second turns those references into placeholders, once the picture size is known,
 * and the results are appended to a fresh movie. A clip that is no list skips this and gives its
 * own movie. The re-pointing shares no state with the joining and works directly on the movie's
 * tracks.
 */
#include "ConverterApplication/core/media/movies/LumoCompoundMovieMaker.h"

#include "ConverterApplication/core/media/clips/LumoClipListBase.h"
#include "ConverterApplication/core/media/clips/LumoOmbraClipList.h"
#include "ConverterApplication/core/media/movies/LumoReferenceMovieBuilder.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/core/media/sources/MXFKlobFileSource.h"
#include "ConverterLibrary/MovieFormats.h"
#include "Foundation/Exception.h"
#include "Foundation/PathStrings.h"
#include "QuickTime/Movies.h"

#include <limits>
#include <variant>

std::shared_ptr<LumoCompoundMovieMaker> LumoCompoundMovieMaker::compoundMovieMakerWithClip(
    std::shared_ptr<LumoMediaObject> clip)
{
    return std::make_shared<LumoCompoundMovieMaker>(std::move(clip));
}

std::shared_ptr<QuickTime::QTMovie> LumoCompoundMovieMaker::referenceMovieForClip(LumoMediaObject& clip)
{
    // A clip may have no source at all; it then counts as unavailable and takes the placeholder
    // path.
    MXFFileSource* const source = clip.source();
    return source != nullptr && source->isAvailable() ? clip.fullResMovie() : clip.placeholderMovie();
}

std::shared_ptr<LumoPlaceholderMovie> LumoCompoundMovieMaker::placeholderMovieForReference(
    LumoOmbraClipListReference const& reference, QuickTime::Fixed width, QuickTime::Fixed height)
{
    std::int64_t const frames = reference.clipDuration();
    if (frames <= 0) {
        Foundation::log("placeholderMovieForReference : [reference clipDuration] == 0");
        return nullptr;
    }
    // The rate comes from the reference's first clip. Without one both numbers stay 0, and the
    // result is null with no log line, unlike the other two rejections.
    int const numerator = reference.clipBegin ? reference.clipBegin->editRateNumerator() : 0;
    int const denominator = reference.clipBegin ? reference.clipBegin->editRateDenominator() : 0;
    if (numerator == 0 || denominator == 0)
        return nullptr;
    int const format = Pald::GetMovieFormatFromEditRate(numerator, denominator);
    if (format == 0) {
        Foundation::log("Unknown format while building placeholder movie (%d, %d)", numerator, denominator);
        return nullptr;
    }
    // Counted in 64 bits and checked before the cast to TimeValue below. With a sample duration of
    // 1001, for example, 250 frames give 250250 units of the format's timescale.
    std::int64_t const duration = frames * Pald::GetSampleDurationFromMovieFormat(format);
    if (duration > std::numeric_limits<QuickTime::TimeValue>::max())
        return nullptr;
    std::shared_ptr<LumoPlaceholderMovie> placeholder =
        LumoPlaceholderMovie::placeholderMovie(Pald::GetTimescaleFromMovieFormat(format));
    if (!placeholder ||
        placeholder->addQuartzTrackWithResourceName("NoMedia", width, height, static_cast<QuickTime::TimeValue>(duration)) !=
            QuickTime::noErr)
        return nullptr;
    return placeholder;
}

std::shared_ptr<QuickTime::QTMovie> LumoCompoundMovieMaker::referenceMovie()
{
    // Only a list has parts to join. The cast also yields null for a null clip_, so the next
    // branch has to tell the two cases apart.
    auto* const list = dynamic_cast<LumoClipListBase*>(clip_.get());
    if (list == nullptr)
        return clip_ ? referenceMovieForClip(*clip_) : nullptr;
    std::vector<LumoOmbraClipListReference> const references =
        list->clipReferences().value_or(std::vector<LumoOmbraClipListReference>());
    // Fixed holds the whole part in the upper 16 bits, so 1920 becomes 125829120. These sizes hold
    // only if no part of the take is available.
    QuickTime::Fixed width = 1920 << 16;
    QuickTime::Fixed height = 1080 << 16;
    // Placeholders can't be made during this walk, because a missing first part must take its size
    // from a part found later. The references are kept in their places until the size is settled.
    std::vector<std::variant<std::shared_ptr<QuickTime::QTMovie>, LumoOmbraClipListReference>> items;
    for (std::size_t i = 0; i < references.size(); ++i) {
        LumoOmbraClipListReference const& reference = references[i];
        if (reference.isForwardReference()) {
            // A forward reference ends the walk wherever it stands, so references behind it are
            // left out of the movie. The log line marks that case.
            if (i + 1 != references.size())
                Foundation::log("Forward reference is not the last object in the take!");
            break;
        }
        std::shared_ptr<LumoMediaObject> const clip = list->clipReferenceAsClip(reference);
        MXFFileSource* const source = clip ? clip->source() : nullptr;
        auto const* const card = dynamic_cast<MXFKlobFileSource const*>(source);
        // A card that is about to go offline is treated as absent already, so its part becomes a
        // placeholder although its source still answers as available.
        if (source != nullptr && source->isAvailable() && (card == nullptr || !card->isSourceGoingOffline())) {
            std::shared_ptr<QuickTime::QTMovie> movie = referenceMovieForClip(*clip);
            // The size is taken even when the movie turns out null; the part then falls through to
            // a placeholder of its own dimensions, unless a later part changes them.
            std::tie(width, height) = clip->placeholderTrackDimensions();
            if (movie) {
                items.emplace_back(std::move(movie));
                continue;
            }
        }
        items.emplace_back(reference);
    }

    // The placeholders take the size of the last part there is.
    std::vector<std::shared_ptr<LumoPlaceholderMovie>> placeholders;
    std::vector<std::shared_ptr<QuickTime::QTMovie>> segments;
    for (auto const& item : items) {
        if (auto const* movie = std::get_if<std::shared_ptr<QuickTime::QTMovie>>(&item)) {
            // A reference for which no placeholder can be made is dropped here, and the parts
            // after it move forward in the joined movie.
            segments.push_back(*movie);
        } else if (std::shared_ptr<LumoPlaceholderMovie> placeholder =
                       placeholderMovieForReference(std::get<LumoOmbraClipListReference>(item), width, height)) {
            segments.push_back(placeholder->movie());
            // Keeps the placeholder objects alive until the function returns, past the appending
            // that reads their movies.
            placeholders.push_back(std::move(placeholder));
        }
    }
    if (segments.empty())
        return nullptr;

    // A movie of its own, so that no part's movie is changed by the joining.
    std::shared_ptr<QuickTime::QTMovie> const compound =
        QuickTime::QTMovie::movieWithQuickTimeMovie(QuickTime::NewMovie(0), true, false, nullptr);
    if (!compound)
        return nullptr;
    // The first segment sets the time scale for the whole movie, and it is set while the movie is
    // still empty.
    QuickTime::SetMovieTimeScale(compound->quickTimeMovie(), segments.front()->duration().timeScale);
    compound->setEditable(true);
    for (std::shared_ptr<QuickTime::QTMovie> const& segment : segments) {
        // appendSelectionFromMovie copies just the selected range, so each segment is selected
        // from 0 over its full duration. This changes the selection of the part's own movie, but
        // not its content.
        segment->setSelection({QuickTime::QTMakeTime(0, segment->duration().timeScale), segment->duration()});
        // A failed part is logged and skipped; the joining goes on, so the result can be shorter
        // than the take.
        if (QuickTime::OSErr const status = compound->appendSelectionFromMovie(*segment); status != QuickTime::noErr)
            Foundation::log("A part could not be added to the take's movie (%d)", static_cast<int>(status));
    }
    // Added after the segments and before editing is switched off, since it changes the movie.
    list->addMovieTimecodeTrack(*compound);
    compound->setEditable(false);
    return compound;
}

namespace LumoDataReferenceHelper {

void resetMovieDataReferences(QuickTime::QTMovie& movie, std::vector<std::shared_ptr<LumoMediaObject>> const& clips)
{
    QuickTime::Movie const qt = movie.quickTimeMovie();
    if (qt == nullptr)
        return;
    // QuickTime counts tracks from 1, and the data references below as well, so both loops include
    // their upper bound.
    for (long index = 1; index <= QuickTime::GetMovieTrackCount(qt); ++index) {
        QuickTime::Track const track = QuickTime::GetMovieIndTrack(qt, index);
        QuickTime::Media const media = track ? QuickTime::GetTrackMedia(track) : nullptr;
        if (media == nullptr)
            continue;
        QuickTime::OSType kind = 0;
        QuickTime::GetMediaHandlerDescription(media, &kind, nullptr, nullptr);
        if (kind != QuickTime::VideoMediaType && kind != QuickTime::SoundMediaType)
            continue;
        short count = 0;
        if (QuickTime::GetMediaDataRefCount(media, &count) != QuickTime::noErr)
            continue;
        for (short ref = 1; ref <= count; ++ref) {
            QuickTime::Handle handle = nullptr;
            QuickTime::OSType type = 0;
            if (QuickTime::GetMediaDataRef(media, ref, &handle, &type, nullptr) != QuickTime::noErr || handle == nullptr)
                continue;
            std::shared_ptr<QuickTime::QTDataReference> const current =
                QuickTime::QTDataReference::dataReferenceWithDataRef(handle, QuickTime::StringFromOSType(type));
            // GetMediaDataRef hands out a copy of the handle that the caller must dispose of. From
            // here on only current is used.
            QuickTime::DisposeHandle(handle);
            std::optional<std::string> const target =
                type == QuickTime::AliasDataHandlerSubType && current ? current->referenceFile() : std::nullopt;
            if (!target)
                continue;
            // Folders are ignored and just the file name is compared, exactly. A reference to
            // CLIP01.MP4 on one volume thus matches a clip whose path ends in CLIP01.MP4 on
            // another.
            std::string const name = PathStrings::lastPathComponent(*target);
            for (std::shared_ptr<LumoMediaObject> const& clip : clips) {
                std::optional<std::string> const path = clip ? clip->pathNoValidate() : std::nullopt;
                if (!path || PathStrings::lastPathComponent(*path) != name)
                    continue;
                std::shared_ptr<QuickTime::QTDataReference> const moved =
                    QuickTime::QTDataReference::dataReferenceWithReferenceToFile(*path);
                if (moved)
                    QuickTime::SetMediaDataRef(media, ref, moved->dataRef(), QuickTime::AliasDataHandlerSubType);
                // The first clip with the name decides, even if no data reference could be made
                // for its path; in that case the old reference stays.
                break;
            }
        }
    }
}

} // namespace LumoDataReferenceHelper
