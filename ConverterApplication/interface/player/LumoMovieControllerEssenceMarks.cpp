// The clip's essence marks as the bar draws them, the mark under the play
// head for the name overlay, and the selection of the list beside the
// preview.
#include "ConverterApplication/interface/player/LumoMovieController.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/interface/player/LumoMovieControllerExtensions.h"

namespace {

// Copies the coalesced marks into a list of their base type. An empty input gives null, which
// callers must test for. In the cache null also means not yet built, so a clip without marks goes
// through the coalescing again at the next request.
LumoClipDisplayCache::Marks essenceMarksShared(std::vector<std::shared_ptr<LumoCoalescedMark>> const& marks)
{
    if (marks.empty())
        return nullptr;
    return std::make_shared<std::vector<std::shared_ptr<LumoEssenceMark>> const>(marks.begin(), marks.end());
}

} // namespace

// Hands out a copy, so the caller may change it without touching the file's list. A clip without
// marks gives an empty list here, never null.
LumoMarkers::Marks LumoMovieController::essenceMarks() const
{
    if (!currentFile_)
        return {};
    LumoClipDisplayCache::Marks const marks = currentFile_->displayEssenceMarks();
    return marks ? *marks : LumoMarkers::Marks{};
}

// Without a bar the width is 0, which coalescedEssenceMarks passes on as a track that has no size
// yet.
double LumoMovieController::trackWidth() const
{
    return outlets_.statusView ? outlets_.statusView->trackbarDrawRect().width : 0;
}

// Keeps one list for drawing and one for searching, each in its own cache slot. The threshold
// depends on the frame count and the track width, but the cached lists do not record it. After
// either changes, clearCoalescedEssenceMarks has to run, or the marks stay grouped for the old
// scale.
LumoClipDisplayCache::Marks LumoMovieController::coalescedEssenceMarks(bool forDrawing)
{
    if (!currentFile_)
        return nullptr;
    LumoClipDisplayCache& cache = currentFile_->displayCache();
    if (LumoClipDisplayCache::Marks cached =
            forDrawing ? cache.coalescedEssenceMarksForDrawing() : cache.coalescedEssenceMarksForSearch())
        return cached;
    // Before the bar has a width no coalescing means anything; nothing is
    // kept, so that the first real width builds the lists.
    std::optional<float> const threshold = LumoMarkers::framesInThreePoints(frameCount(), trackWidth());
    if (!threshold)
        return nullptr;
    LumoClipDisplayCache::Marks const made =
        essenceMarksShared(LumoMarkers::coalesce(essenceMarks(), *threshold, forDrawing));
    if (forDrawing)
        cache.setCoalescedEssenceMarksForDrawing(made);
    else
        cache.setCoalescedEssenceMarksForSearch(made);
    return made;
}

LumoClipDisplayCache::Marks LumoMovieController::essenceMarksForDrawing()
{
    return coalescedEssenceMarks(true);
}

LumoClipDisplayCache::Marks LumoMovieController::essenceMarksForSearch()
{
    return coalescedEssenceMarks(false);
}

// The mark last returned by a search goes together with the two lists. If it stayed,
// essenceMarkForFrame could still answer with a mark from the dropped search list whenever its in
// frame matched.
void LumoMovieController::clearCoalescedEssenceMarks()
{
    if (!currentFile_)
        return;
    LumoClipDisplayCache& cache = currentFile_->displayCache();
    cache.setCoalescedEssenceMarksForDrawing(nullptr);
    cache.setCoalescedEssenceMarksForSearch(nullptr);
    cache.setLastEssenceMarkReturnedBySearch(nullptr);
}

// Looks the frame up in the search list and fills in the alpha and the snap frame only when asked;
// otherwise they stay empty. The slop comes from the width of the given rectangle, while the
// search list was grouped by the width of the bar's drawn track.
std::optional<LumoEssenceMarkFound> LumoMovieController::essenceMarkForFrame(std::int64_t frame, LumoRect rect,
                                                                             bool useSlop, bool addAlpha,
                                                                             bool andSnapFrame)
{
    std::optional<float> const frames = LumoMarkers::framesInThreePoints(frameCount(), rect.width);
    if (!frames || !currentFile_)
        return std::nullopt;
    std::int64_t slop = 0;
    if (useSlop) {
        // A rounded slop of 0 or less becomes 3 frames, so a search with slop always reaches
        // beyond the exact frame. Callers that need the unwidened value work it out themselves, as
        // snapSlop does.
        slop = LumoMarkers::roundedSlop(*frames);
        if (slop <= 0)
            slop = 3;
    }
    LumoClipDisplayCache::Marks const marks = essenceMarksForSearch();
    if (!marks || marks->empty())
        return std::nullopt;
    LumoClipDisplayCache& cache = currentFile_->displayCache();
    std::shared_ptr<LumoEssenceMark> found = cache.lastEssenceMarkReturnedBySearch();
    // The previous answer is reused only when it starts exactly on this frame; any other frame
    // needs a new search. A failed search is stored as null, which forces a search the next time.
    if (!found || LumoMarkers::framesOf(*found).in != frame)
        found = LumoMarkers::search(*marks, frame, slop);
    cache.setLastEssenceMarkReturnedBySearch(found);
    if (!found)
        return std::nullopt;
    LumoEssenceMarkFound result{found, std::nullopt, std::nullopt};
    LumoMarkers::Frames const markFrames = LumoMarkers::framesOf(*found);
    if (addAlpha)
        result.markerAlpha = LumoMarkers::alphaForMarker(markFrames, frame, slop);
    if (andSnapFrame)
        result.snapFrame = LumoMarkers::snapFrameForMarker(markFrames, frame);
    return result;
}

// Has three outcomes: a mark is found and shown with its alpha, none is found during a handle
// drag, or none is found otherwise and the overlay is hidden and emptied.
void LumoMovieController::updateEssenceMarkOverlayDisplay()
{
    LumoEssenceMarkDisplayOverlay* const overlay = outlets_.essenceMarkNameDisplay;
    if (!overlay || !outlets_.statusView)
        return;
    std::optional<LumoEssenceMarkFound> const found =
        essenceMarkForFrame(currentFrame(), outlets_.statusView->trackbarDrawRect(), true, true, false);
    if (found) {
        overlay->setHidden(false);
        // During a handle drag the text is left as it was, and only the fade follows the mark.
        if (!trackingMarkInOut_)
            overlay->setStringValue(found->mark->displayNameUsingShowTitleDefault());
        overlay->setAlphaFade(found->markerAlpha.value_or(1.0f));
    } else if (trackingMarkInOut_) {
        // The overlay stays up at half strength while a handle moves away from any mark, rather
        // than vanishing in the middle of the drag.
        overlay->setHidden(false);
        overlay->setAlphaFade(0.5f);
    } else {
        overlay->setHidden(true);
        overlay->setStringValue("");
        overlay->setAlphaFade(0.0f);
    }
}

// Compares by value because the mark found comes from the coalesced search list, while the
// selection needs the object that the controller itself lists. Among equal entries the first one
// wins.
std::shared_ptr<LumoEssenceMark> LumoMovieController::lookupEssenceMark(LumoInOutMarker const& mark) const
{
    if (!outlets_.essenceMarksController)
        return nullptr;
    for (std::shared_ptr<LumoEssenceMark> const& listed : outlets_.essenceMarksController->arrangedObjects())
        if (listed && mark.compare(*listed) == 0)
            return listed;
    return nullptr;
}

void LumoMovieController::syncEssenceMarkControllerSelection()
{
    // Changing the selection can lead back into this method, and a jump to a mark sets the
    // selection for itself. Either flag therefore stops the sync before it touches the list.
    if (inGoToEssenceMark_ || inSyncEssenceMarks_ || !outlets_.essenceMarksController)
        return;
    Flag const syncing(inSyncEssenceMarks_);
    LumoEssenceMarksController& list = *outlets_.essenceMarksController;
    if (!currentFile_ || !currentFile_->hasEssenceMarks()) {
        list.setSelectedObjects({});
        return;
    }
    std::int64_t const frame = currentFrame();
    // Frame 0 stands for the whole clip, so a mark that starts there is not looked up. If the list
    // has no whole-clip entry, selectWholeClip leaves the selection unchanged.
    if (frame == 0) {
        LumoMovieControllerExtensions::selectWholeClip(list, currentFile_.get());
        return;
    }
    // Asks with slop 0, unlike the name overlay, so being merely close to a mark is not meant to
    // select it. Without a bar there is no rectangle to measure by, and the selection is emptied.
    std::optional<LumoEssenceMarkFound> const found =
        outlets_.statusView
            ? essenceMarkForFrame(frame, outlets_.statusView->trackbarDrawRect(), false, false, false)
            : std::nullopt;
    std::shared_ptr<LumoEssenceMark> const listed = found ? lookupEssenceMark(*found->mark) : nullptr;
    if (listed)
        list.setSelectedObjects({listed});
    else
        list.setSelectedObjects({});
}
