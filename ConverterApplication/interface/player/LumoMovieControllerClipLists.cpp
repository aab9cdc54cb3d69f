// The boundaries of a clip list's segments, for the bar and the jumps.
#include "ConverterApplication/interface/player/LumoMovieController.h"

#include "ConverterApplication/core/media/clips/LumoClipListBase.h"
#include "ConverterApplication/core/media/clips/LumoOmbraClipList.h"
#include "ConverterLibrary/LumoTimecode.h"

namespace {

// Folds the timecode's fields, its edit rate and its drop-frame flag into one signed frame number,
// the same type that holds the -1 used below for a missing end.
std::int64_t clipListsAbsoluteFrame(LumoOmbraClipListTimecode const& timecode)
{
    return static_cast<std::int64_t>(LumoTimecodeUtilities::absoluteFramesFrom(
        timecode.hours(), timecode.minutes(), timecode.seconds(), timecode.frame(), timecode.editRateNumerator(),
        timecode.editRateDenominator(), timecode.dropFrame()));
}

} // namespace

namespace LumoMovieControllerClipLists {

// Keeps the order of the references and leaves out forward ones. A reference without a begin
// starts at frame 0, and one without an end gets -1 as its out frame, so readers of the
// dictionaries must not take every out value for a real frame.
Foundation::Array segmentsForReferences(std::vector<LumoOmbraClipListReference> const& references)
{
    Foundation::Array segments;
    for (LumoOmbraClipListReference const& reference : references) {
        if (reference.isForwardReference())
            continue;
        std::int64_t const in = reference.begin ? clipListsAbsoluteFrame(*reference.begin) : 0;
        std::int64_t const out = reference.end ? clipListsAbsoluteFrame(*reference.end) : -1;
        Foundation::Dictionary segment;
        segment[LumoSubclipKeys::kMarkFrameInKey] = Foundation::Value(in);
        segment[LumoSubclipKeys::kMarkFrameOutKey] = Foundation::Value(out);
        segments.emplace_back(std::move(segment));
    }
    return segments;
}

} // namespace LumoMovieControllerClipLists

// Answers nothing when there is no file or the file is not a clip list, but an empty list when a
// clip list has no segments. The dictionaries are kept in the file's display cache, while the
// markers are made anew from them at each call.
std::optional<LumoMovieController::Markers> LumoMovieController::clipListSegments()
{
    if (!currentFile_)
        return std::nullopt;
    LumoClipDisplayCache& cache = currentFile_->displayCache();
    LumoClipDisplayCache::Segments segments = cache.clipListSegments();
    if (!segments) {
        auto* const list = dynamic_cast<LumoClipListBase*>(currentFile_.get());
        if (currentFile_->type() != 1 || list == nullptr)
            return std::nullopt;
        std::optional<std::vector<LumoOmbraClipListReference>> const references = list->clipReferences();
        // Missing references are stored as an empty array, not as null. The cache pointer is then
        // set, so the next call skips the references instead of asking the list again.
        segments = std::make_shared<Foundation::Array const>(
            LumoMovieControllerClipLists::segmentsForReferences(references.value_or(
                std::vector<LumoOmbraClipListReference>{})));
        cache.setClipListSegments(segments);
    }
    Markers markers;
    for (Foundation::Value const& segment : *segments) {
        if (!segment.is<Foundation::Dictionary>())
            continue;
        LumoProperties properties;
        for (auto const& [key, value] : segment.as<Foundation::Dictionary>())
            properties.emplace(key, value);
        markers.push_back(LumoInOutMarker::markerWithDictionary(properties));
    }
    return markers;
}
