// Where a dragged play head or in/out handle snaps: to essence marks, to the
// starts of clip-list segments, and to the other handles.
#include "ConverterApplication/interface/player/LumoMovieController.h"

#include "ConverterApplication/interface/player/LumoMarkers.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterLibrary/LumoMovieUtilities.h"

#include "Foundation/UserDefaults.h"

using QuickTime::QTMovie;
using QuickTime::QTTime;

// Gives nothing when the scale cannot be worked out. The result may be 0, which the callers treat
// in their own ways.
std::optional<std::int64_t> LumoMovieController::snapSlop(LumoRect rect) const
{
    std::optional<float> const frames = LumoMarkers::framesInThreePoints(frameCount(), rect.width);
    if (!frames)
        return std::nullopt;
    return LumoMarkers::roundedSlop(*frames);
}

// Goes from time to frame, looks for a mark, checks that one of its ends is near, and turns the
// snap frame back into time. Snap frame 40 with a sample duration of 100 gives 4000.
std::optional<std::int64_t> LumoMovieController::essenceMarkSnapTime(QTTime movieTime, LumoRect rect)
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    std::optional<std::int64_t> const slop = snapSlop(rect);
    if (!movie || !slop)
        return std::nullopt;
    std::int64_t const frame = LumoMovieUtilities::frameForTime(*movie, movieTime);
    std::optional<LumoEssenceMarkFound> const found = essenceMarkForFrame(frame, rect, true, false, true);
    if (!found)
        return std::nullopt;
    LumoMarkers::Frames const frames = LumoMarkers::framesOf(*found->mark);
    std::int64_t const out = LumoMarkers::lastFrameOf(frames);
    std::int64_t const s = *slop;
    // The distance must be smaller than the slop, so with slop 3 a distance of 2 snaps and 3 does
    // not. The sign is tested first, because a negative slop cast to unsigned would become huge.
    auto const within = [s](std::uint64_t distance) { return s > 0 && static_cast<std::uint64_t>(s) > distance; };
    // The search above widens a slop of 0 to 3 frames, so nearness is checked again with the real
    // value. At slop 0 only the exact first or last frame of the mark counts.
    bool const near = within(LumoMarkers::distanceBetween(frames.in, frame)) || within(LumoMarkers::distanceBetween(out, frame)) ||
                      (s == 0 && (frame == frames.in || frame == out));
    if (!near || !found->snapFrame)
        return std::nullopt;
    return *found->snapFrame * LumoMovieUtilities::sampleDuration(*movie);
}

// Only the starts of segments attract. On a tie the earlier listed segment wins: with starts at
// 100 and 104, frame 102 and slop 3, both are 2 away and 100 is kept. The result is capped at the
// movie's last time value, as a segment may start beyond it.
std::optional<std::int64_t> LumoMovieController::clipListSnapTime(QTTime movieTime, LumoRect rect)
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    std::optional<std::int64_t> const slop = snapSlop(rect);
    if (!movie || !slop)
        return std::nullopt;
    std::optional<Markers> const segments = clipListSegments();
    if (!segments)
        return std::nullopt;
    std::int64_t const frame = LumoMovieUtilities::frameForTime(*movie, movieTime);
    std::optional<std::int64_t> nearest;
    for (std::shared_ptr<LumoInOutMarker> const& segment : *segments) {
        std::int64_t const in = LumoMarkers::framesOf(*segment).in;
        std::uint64_t const distance = LumoMarkers::distanceBetween(in, frame);
        if (*slop > 0 && static_cast<std::uint64_t>(*slop) > distance &&
            (!nearest || distance < LumoMarkers::distanceBetween(*nearest, frame)))
            nearest = in;
    }
    if (!nearest)
        return std::nullopt;
    return std::min(*nearest * LumoMovieUtilities::sampleDuration(*movie), LumoMovieUtilities::lastTimeValue(*movie));
}

// Offers the play head (1), the in point (2) or the out point (4) as a target. Unlike the marks, a
// distance equal to the slop still counts, so at slop 0 a target on the same frame is offered.
std::optional<std::int64_t> LumoMovieController::snapTime(int snappable, QTTime movieTime, LumoRect rect)
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    std::optional<std::int64_t> const slop = snapSlop(rect);
    if (!movie || !slop)
        return std::nullopt;
    QTTime target;
    switch (snappable) {
    case 1:
        target = movie->currentTime();
        break;
    case 2:
        target = selectionStart();
        break;
    case 4:
        target = selectionEnd();
        break;
    default:
        return std::nullopt;
    }
    std::int64_t const targetFrame = LumoMovieUtilities::frameForTime(*movie, target);
    // A target on frame 0 never attracts, which also leaves out points resting at the start of the
    // movie.
    if (targetFrame <= 0)
        return std::nullopt;
    std::int64_t const frame = LumoMovieUtilities::frameForTime(*movie, movieTime);
    if (*slop < 0 || LumoMarkers::distanceBetween(frame, targetFrame) > static_cast<std::uint64_t>(*slop))
        return std::nullopt;
    return std::min(target.timeValue, LumoMovieUtilities::lastTimeValue(*movie));
}

// The play head can snap to both handles, but a handle snaps only to the play head and not to the
// other handle. Marks and segment starts are offered to all of them.
std::vector<std::int64_t> LumoMovieController::snapTimesForDraggable(int draggable, QTTime movieTime, LumoRect rect)
{
    std::vector<std::int64_t> candidates;
    auto const add = [&](std::optional<std::int64_t> const& candidate) {
        if (candidate)
            candidates.push_back(*candidate);
    };
    add(essenceMarkSnapTime(movieTime, rect));
    add(clipListSnapTime(movieTime, rect));
    if (draggable == 1) {
        add(snapTime(2, movieTime, rect));
        add(snapTime(4, movieTime, rect));
    } else if (draggable == 2 || draggable == 4) {
        add(snapTime(1, movieTime, rect));
    }
    return candidates;
}

// Does nothing unless the user's setting is on. The nearest candidate is chosen by its distance
// from the unrounded pointer time. Only the value is replaced while scale and flags stay, so
// candidates must be counted in the units of movieTime. Callers round to a whole frame afterwards.
QTTime LumoMovieController::nearestSnapTimeForDraggable(int draggable, QTTime movieTime, LumoRect rect)
{
    if (!LumoDefaults::sharedDefaults().userDefaults().boolForKey("SnapToObjectsInTimeline"))
        return movieTime;
    std::optional<std::int64_t> const nearest =
        LumoMarkers::nearestCandidate(snapTimesForDraggable(draggable, movieTime, rect), movieTime.timeValue);
    return nearest ? QTTime{*nearest, movieTime.timeScale, movieTime.flags} : movieTime;
}
