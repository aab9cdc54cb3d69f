// Presses and drags on the controller bar: the hit test, the play head
// following the pointer, the in and out handles keeping the offset at which
// they were grabbed, snapping, the keys that act during a drag and the in
// and out frames shown while a handle moves. The bar widget grabs the mouse
// and the keyboard and feeds the drag's events here, one pass each.
#include "ConverterApplication/interface/player/LumoMovieController.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "ConverterLibrary/LumoSubclip.h"

#include <algorithm>
#include <cmath>

using QuickTime::QTTime;
using QuickTime::QTTimeRange;

namespace {

// Marks that no picture has been fetched for a point, so the next comparison with a real selection
// time differs and fetches one.
QTTime const mouseTrackingIndefinite{0, 0, QuickTime::kQTTimeIsIndefinite};

} // namespace

// Maps x to a time value so that the right edge gives the start of the last sample, not the end of
// the movie. With a track from 0 to 100, duration 3000, sample duration 100 and last value 2900, x
// 50 gives 0.5 * 2900 = 1450 and x 100 gives 2900. The result need not lie on a frame, so callers
// round it.
std::optional<std::int64_t> LumoMovieTime::timeValueForLocation(double x, LumoRect r, std::int64_t duration,
                                                                std::int64_t sampleDuration,
                                                                std::int64_t lastTimeValue)
{
    // Written as a negated comparison so that a width that is not a number is refused along with
    // zero and negative ones.
    if (!(r.width > 0) || duration <= 0)
        return std::nullopt;
    // In double and from an exactly clamped x: in single precision frames
    // past about nine minutes at 30000 a second land one off.
    double const p = (std::clamp(x, r.x, r.x + r.width) - r.x) / r.width;
    double const span = static_cast<double>(std::max<std::int64_t>(duration - sampleDuration, 0));
    return std::min(static_cast<std::int64_t>(std::floor(p * span)), std::max<std::int64_t>(lastTimeValue, 0));
}

// The value is counted in the duration's units and so takes the duration's time scale. When the
// track or the movie has no length, the current time is returned instead, held back to the last
// time value.
QTTime LumoMovieController::movieTimeFromMouseLocation(double x, LumoRect r) const
{
    std::shared_ptr<QuickTime::QTMovie> const movie = currentMovie();
    if (!movie)
        return QuickTime::QTZeroTime;
    std::int64_t const last = std::max<std::int64_t>(LumoMovieUtilities::lastTimeValue(*movie), 0);
    QTTime const duration = movie->duration();
    QTTime time = movie->currentTime();
    if (std::optional<std::int64_t> const value = LumoMovieTime::timeValueForLocation(
            x, r, duration.timeValue, LumoMovieUtilities::sampleDuration(*movie), last))
        return QTTime{*value, duration.timeScale, duration.flags};
    time.timeValue = std::min(time.timeValue, last);
    return time;
}

void LumoMovieController::setMovieToEquivalentTimeForPoint(double x, LumoRect inner)
{
    std::shared_ptr<QuickTime::QTMovie> const movie = currentMovie();
    if (!movie)
        return;
    QTTime time = movieTimeFromMouseLocation(x, inner);
    // Snapping applies only while the pointer is within the track. Beyond either end the time is
    // already clamped to the first or last position, and a nearby mark must not pull the play head
    // away from it.
    if (x >= inner.x && x <= inner.x + inner.width)
        time = nearestSnapTimeForDraggable(1, time, inner);
    movie->setCurrentTime(roundTimeToWholeFrame(time));
    if (outlets_.statusView)
        outlets_.statusView->drawControllerForceDraw(true, 1);
}

// Dragging the in point past the out point carries the out point along. With the out point at 1000
// and the in point dragged to 1200, both end at 1200 and the duration is 0.
void LumoMovieController::setSelectionStartToEquivalentTimeForPoint(double x, LumoRect inner)
{
    std::shared_ptr<QuickTime::QTMovie> const movie = currentMovie();
    if (!movie)
        return;
    // On its whole frame before the duration is taken, so that the in point
    // dragged onto the out point leaves duration 0, not one unit.
    QTTime const start = roundTimeToWholeFrame(
        nearestSnapTimeForDraggable(2, movieTimeFromMouseLocation(std::max(x, 0.0), inner), inner));
    QTTime end = movie->selectionEnd();
    if (LumoMovieTime::compare(end, start) < 0)
        end.timeValue = start.timeValue;
    setCurrentMovieSelection(QTTimeRange{start, QTTime{end.timeValue - start.timeValue, end.timeScale, end.flags}},
                             true);
    if (outlets_.statusView)
        outlets_.statusView->drawControllerForceDraw(true, 2);
}

// Dragging the out point before the in point carries the in point along, but the duration is held
// to at least 1 unit. With the in point at 1000 and the out point dragged to 800, the selection
// becomes 800 with duration 1; the in handle, by contrast, may leave 0.
void LumoMovieController::setSelectionEndToEquivalentTimeForPoint(double x, LumoRect inner)
{
    std::shared_ptr<QuickTime::QTMovie> const movie = currentMovie();
    if (!movie)
        return;
    QTTime const end = roundTimeToWholeFrame(
        nearestSnapTimeForDraggable(4, movieTimeFromMouseLocation(std::max(x, 0.0), inner), inner));
    QTTime const start = movie->selectionStart();
    bool const after = LumoMovieTime::compare(start, end) > 0;
    std::int64_t const from = after ? end.timeValue : start.timeValue;
    std::int64_t const duration = std::max<std::int64_t>(after ? 0 : end.timeValue - start.timeValue, 1);
    setCurrentMovieSelection(
        QTTimeRange{QTTime{from, start.timeScale, start.flags}, QTTime{duration, start.timeScale, start.flags}}, true);
    if (outlets_.statusView)
        outlets_.statusView->drawControllerForceDraw(true, 4);
}

// Tests the handles before the track, so a handle lying over the track wins, and the in handle
// wins where both overlap. The answer is true only when a drag has begun, and trackingDragged then
// does the moving.
bool LumoMovieController::handleMouseDownInControllerAt(LumoPoint point)
{
    LumoMovieTrackbar* const bar = outlets_.statusView;
    if (!bar)
        return false;
    LumoRect const inner = bar->trackbarMouseTrackingRect();
    int code = 0;
    // Only handles the bar draws (an editable current point's) are hit; a
    // press where none is drawn falls through to the track.
    bool const handlesShown = currentMarkInOutPoint_ && currentMarkInOutPoint_->editableAsBool();
    bool const inStart = handlesShown && bar->selectionStartRect(inner).contains(point);
    bool const inEnd = handlesShown && !inStart && bar->selectionEndRect(inner).contains(point);
    try {
        if (inStart || inEnd) {
            // The handles of a clip that takes no points do nothing.
            if (canAddSubclips())
                code = inStart ? 2 : 4;
        } else if (inner.width > 0 && inner.contains(point)) {
            // Moves the play head before the tracking starts, so a plain click already jumps there
            // without any drag.
            setMovieToEquivalentTimeForPoint(point.x, inner);
            code = 1;
        } else if (bar->playHeadRect(inner, true).contains(point)) {
            // The play head's rectangle can reach beyond the track. A press there grabs the head
            // but leaves the time as it is.
            code = 1;
        }
        if (code != 0) {
            beginBarTracking(point, code, inner);
            return true;
        }
    } catch (...) {
        endBarTracking();
        throw;
    }
    // A press that starts nothing is wound up like a drag: the movie view gets the focus and the
    // bar is redrawn with no active handle.
    endBarTracking();
    return false;
}

// Needs a bar, which the caller has checked. The track rectangle is stored once here and used for
// the whole drag, so the mapping from x to time stays the same until the release.
void LumoMovieController::beginBarTracking(LumoPoint point, int code, LumoRect inner)
{
    LumoMovieTrackbar& bar = *outlets_.statusView;
    trackingInner_ = inner;
    double offset = 0;
    if (code == 2) {
        LumoRect const r = bar.selectionStartRect(inner);
        // The distance from the pointer to the point that marks the in time, to be added during
        // the drag. With the handle at 100, a marker offset of 8 and a press at 103, it is 8 - 3 =
        // 5, and 103 + 5 = 108 is the marked position, so the handle does not jump when grabbed.
        offset = bar.selectionMarkerOffset().x - (point.x - r.x);
    } else if (code == 4) {
        // The out time is read at the left edge of its handle, so this offset is subtracted later.
        // A handle at 200 pressed at 204 gives 4, and 204 - 4 leads back to 200.
        offset = point.x - bar.selectionEndRect(inner).x;
    }
    barTracking_ = LumoBarTracking{code, offset, point};
    selectionMask_ = code;
    bar.drawControllerForceDraw(true, code);
    blockPlayheadSyncToSelection_ = true;
    trackingMouse_ = true;
    // The overlay must be shown before the update below, which fetches pictures only once
    // trackingMarkInOut_ is set. For a play head drag the update just clears them.
    if (code != 1)
        showMarkInOutOverlayDisplay();
    updateMarkInOutOverlayWindow();
}

void LumoMovieController::endBarTracking()
{
    // Read before the reset, which discards the code. Without a drag this is false, and the frames
    // overlay is left alone.
    bool const handle = barTracking_ && barTracking_->code != 1;
    barTracking_.reset();
    trackingMouse_ = false;
    blockPlayheadSyncToSelection_ = false;
    selectionMask_ = 0;
    barTrackingDidEnd();
    if (handle)
        hideMarkInOutOverlayDisplay();
    makeMovieViewFirstResponder();
    if (outlets_.statusView)
        outlets_.statusView->drawControllerForceDraw(true, 0);
}

// Runs a step held in a std::function through the same pass that the methods here use with
// lambdas.
void LumoMovieController::runTrackingPass(std::function<void(LumoBarTracking&)> const& step)
{
    trackingPass(step);
}

template <class Step>
void LumoMovieController::trackingPass(Step const& step)
{
    if (!barTracking_)
        return;
    try {
        step(*barTracking_);
        // The step may itself have ended the drag, so the state is tested again before the
        // pictures are refreshed.
        if (barTracking_)
            updateMarkInOutOverlayWindow();
    } catch (...) {
        // The bar never stays grabbed: the drag ends, then the exception
        // goes on.
        endBarTracking();
        throw;
    }
}

// The point is stored first, so that a cancelled drag can finish at the last place seen. The grab
// offset is added for the in handle and subtracted for the out handle, matching how
// beginBarTracking measured each.
void LumoMovieController::trackingDragged(LumoPoint point)
{
    trackingPass([&](LumoBarTracking& tracking) {
        tracking.lastPoint = point;
        if (tracking.code == 1)
            setMovieToEquivalentTimeForPoint(point.x, trackingInner_);
        else if (tracking.code == 2)
            setSelectionStartToEquivalentTimeForPoint(point.x + tracking.grabOffset, trackingInner_);
        else if (tracking.code == 4)
            setSelectionEndToEquivalentTimeForPoint(point.x - tracking.grabOffset, trackingInner_);
    });
}

// Goes through a tracking pass so that a key that changes the selection also refreshes the in and
// out pictures. Whether the handler knew the key is not used.
void LumoMovieController::trackingKeyDown(std::string const& characters)
{
    trackingPass([&](LumoBarTracking&) {
        if (dragKeys_)
            dragKeys_->handleKeyDownWhileDragging(characters);
    });
}

void LumoMovieController::trackingPeriodic()
{
    // The empty step still refreshes the overlay, which picks up selection changes made while the
    // pointer rests.
    trackingPass([](LumoBarTracking&) {});
}

// Does not move anything to the release point; the position stays where the last drag event put
// it.
void LumoMovieController::trackingReleased(LumoPoint point)
{
    if (!barTracking_)
        return;
    barTracking_->lastPoint = point;
    endBarTracking();
}

void LumoMovieController::trackingCancelled()
{
    if (barTracking_)
        trackingReleased(barTracking_->lastPoint);
}

// --- the in/out frames overlay -------------------------------------------------------

void LumoMovieController::showMarkInOutOverlayDisplay()
{
    LumoInOutDisplayOverlay* const overlay = outlets_.inOutEditingDisplay;
    if (!overlay || !currentFile_ || !currentFile_->canSupportMarkInOutOverlay())
        return;
    // Set before the name overlay is updated, since that method reads the flag to choose between
    // the dimmed state and hiding.
    trackingMarkInOut_ = true;
    updateEssenceMarkOverlayDisplay();
    if (outlets_.essenceMarkNameDisplay)
        overlay->setDisplayBackgroundColor(outlets_.essenceMarkNameDisplay->displayBackgroundColor());
    overlay->setMarkInOutImagesHidden(false);
    overlay->setHidden(false);
    markInTime_ = markOutTime_ = mouseTrackingIndefinite;
}

void LumoMovieController::hideMarkInOutOverlayDisplay()
{
    trackingMarkInOut_ = false;
    if (LumoInOutDisplayOverlay* const overlay = outlets_.inOutEditingDisplay) {
        overlay->setHidden(true);
        overlay->setMarkInOutImagesHidden(true);
        overlay->setDisplayBackgroundColor(LumoColor{});
    }
    clearMarkInOutOverlayImages();
}

// Fetches a frame picture only when its point has changed since the last pass, because this runs
// on every drag event. The time is stored after the picture has been set, so an exception on the
// way leaves the old time and the next call tries again.
void LumoMovieController::updateMarkInOutOverlayWindow()
{
    if (!trackingMarkInOut_) {
        clearMarkInOutOverlayImages();
        return;
    }
    std::shared_ptr<QuickTime::QTMovie> const movie = currentMovie();
    LumoInOutDisplayOverlay* const overlay = outlets_.inOutEditingDisplay;
    if (!movie || !overlay)
        return;
    QTTime const start = movie->selectionStart();
    if (LumoMovieTime::compare(start, markInTime_) != 0) {
        overlay->setMarkInImage(LumoMovieUtilities::frameImageAtTimeWithSizeCheck(*movie, start));
        markInTime_ = start;
    }
    QTTime const end = movie->selectionEnd();
    if (LumoMovieTime::compare(end, markOutTime_) != 0) {
        overlay->setMarkOutImage(LumoMovieUtilities::frameImageAtTimeWithSizeCheck(*movie, end));
        markOutTime_ = end;
    }
}

void LumoMovieController::clearMarkInOutOverlayImages()
{
    if (LumoInOutDisplayOverlay* const overlay = outlets_.inOutEditingDisplay) {
        overlay->setMarkInImage(std::nullopt);
        overlay->setMarkOutImage(std::nullopt);
    }
    // The times are reset along with the pictures. Otherwise a later update at an unchanged
    // selection would take the missing pictures for current ones.
    markInTime_ = markOutTime_ = mouseTrackingIndefinite;
}
