/*
 * Does the frame arithmetic for in/out marks: how far a mark is from a frame, how strongly it
 * shows, where it snaps, and which mark a position picks. Marks are reduced to a pair of signed
 * frames, and the other functions read the end through lastFrameOf or test it for being above
 * zero. coalesce merges neighbours into wider copies that can keep their members in a group;
 * search picks a copy first and then a member of it. nearestCandidate works apart from this, on
 * bare times.
 */
#include "ConverterApplication/interface/player/LumoMarkers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace LumoMarkers {

namespace {

// A group never grows past this many marks, so that a search filters a
// bounded list however dense the marks are.
constexpr std::size_t markersGroupLimit = 500;

std::int64_t markersDistance(std::int64_t a, std::int64_t b)
{
    return a > b ? a - b : b - a;
}


} // namespace

Frames framesOf(LumoInOutMarker const& marker)
{
    return Frames{static_cast<std::int64_t>(marker.frameInAsLongLong()),
                  static_cast<std::int64_t>(marker.frameOutAsLongLong())};
}

// An out of zero or less means a mark with no end, which then counts as a single frame: in 40, out
// 0 gives 40.
std::int64_t lastFrameOf(Frames marker)
{
    return marker.out > 0 ? marker.out : marker.in;
}

std::int64_t distanceFromFrame(std::int64_t frame, Frames marker)
{
    std::int64_t const out = lastFrameOf(marker);
    // For a mark from 10 to 20, frame 15 gives 0 and frame 23 gives 3. The edges themselves also
    // give 0, through the minimum below.
    if (marker.in < frame && frame < out)
        return 0;
    return std::min(markersDistance(marker.in, frame), markersDistance(out, frame));
}

float alphaForMarker(Frames marker, std::int64_t frame, std::int64_t slop)
{
    // At least 1, so a slop of zero cannot divide by zero. The fade is linear and not clamped:
    // with slop 10 and a mark starting at 100, frame 96 gives 0.6 and frame 85 gives -0.5.
    float const s = static_cast<float>(std::max<std::int64_t>(slop, 1));
    std::int64_t const out = lastFrameOf(marker);
    if (marker.in > frame)
        return (s - static_cast<float>(marker.in - frame)) / s;
    if (out < frame)
        return (s - static_cast<float>(frame - out)) / s;
    return 1.0f;
}

std::int64_t snapFrameForMarker(Frames marker, std::int64_t frame)
{
    std::int64_t const out = lastFrameOf(marker);
    // A tie goes to the end: frame 15 in a mark from 10 to 20 snaps to 20.
    return markersDistance(marker.in, frame) < markersDistance(out, frame) ? marker.in : out;
}

bool inSearchWindow(Frames marker, std::int64_t frame, std::int64_t slop)
{
    std::int64_t const lo = frame - slop;
    std::int64_t const hi = frame + slop;
    // The out test needs a positive out, or a mark without an end would match near frame 0. The
    // last case catches a mark that covers the whole window: 10 to 90 around frame 50 with slop 5
    // has neither end in 45 to 55.
    return (marker.in >= lo && marker.in <= hi) || (marker.out > 0 && marker.out >= lo && marker.out <= hi) ||
           (marker.in <= lo && marker.out >= hi);
}

std::shared_ptr<LumoEssenceMark> closestMarker(Marks const& marks, std::int64_t frame)
{
    std::shared_ptr<LumoEssenceMark> closest;
    std::int64_t best = 0;
    for (std::shared_ptr<LumoEssenceMark> const& mark : marks) {
        std::int64_t const distance = distanceFromFrame(frame, framesOf(*mark));
        // With <=, the later of equally close marks wins, for instance the last of several that
        // contain the frame. An empty list gives null.
        if (!closest || distance <= best) {
            closest = mark;
            best = distance;
        }
    }
    return closest;
}

std::optional<float> framesInThreePoints(std::int64_t frameCount, double width)
{
    // Written as a negation so that a NaN width is refused too. For 1000 frames over a width of
    // 600 the result is 5 frames.
    if (!(width > 0))
        return std::nullopt;
    return static_cast<float>(3.0f * static_cast<float>(frameCount) / static_cast<float>(width));
}

std::int64_t roundedSlop(float frames)
{
    // Halves round away from zero, so 2.5 becomes 3, while anything under half a frame becomes 0.
    return static_cast<std::int64_t>(std::round(frames));
}

// Each mark is compared only with the newest copy, so the list's order decides what merges. A copy
// keeps the in of its first mark.
std::vector<std::shared_ptr<LumoCoalescedMark>> coalesce(Marks const& marks, float threshold, bool forDrawing)
{
    std::vector<std::shared_ptr<LumoCoalescedMark>> result;
    auto const startCopy = [&](std::shared_ptr<LumoEssenceMark> const& mark) {
        auto copy = std::make_shared<LumoCoalescedMark>(mark->properties());
        if (!forDrawing)
            copy->group.push_back(mark);
        result.push_back(std::move(copy));
    };
    if (marks.empty())
        return result;
    startCopy(marks.front());
    std::int64_t const firstIn = framesOf(*marks.front()).in;
    std::int64_t previousIn = firstIn;
    for (std::size_t i = 1; i < marks.size(); ++i) {
        std::shared_ptr<LumoEssenceMark> const& mark = marks[i];
        LumoCoalescedMark& copy = *result.back();
        Frames const copyFrames = framesOf(copy);
        // A copy without an end falls back to the in of the mark before.
        std::int64_t const copyOut = copyFrames.out > 0 ? copyFrames.out : previousIn;
        Frames const markFrames = framesOf(*mark);
        std::int64_t const markOut = lastFrameOf(markFrames);
        // For drawing, only neighbouring ins count, so 10, 12 and 14 chain into one copy at
        // threshold 3. Otherwise the gap from the copy's end counts: at threshold 5, 23 to 30
        // joins 10 to 20, and the copy then ends at 30.
        bool const merges =
            forDrawing
                ? static_cast<double>(markersDistance(markFrames.in, previousIn)) < threshold
                : (static_cast<double>(markersDistance(markFrames.in, copyOut)) < threshold ||
                   (firstIn <= markFrames.in && markOut <= copyOut)) &&
                      copy.group.size() < markersGroupLimit;
        if (merges) {
            // The maximum keeps a short mark inside the copy from pulling its end back.
            copy.setObject(Foundation::Value(std::max(copyOut, markOut)), LumoSubclipKeys::kMarkFrameOutKey);
            if (!forDrawing)
                copy.group.push_back(mark);
        } else {
            startCopy(mark);
        }
        previousIn = markFrames.in;
    }
    return result;
}

std::shared_ptr<LumoEssenceMark> search(Marks const& coalesced, std::int64_t frame, std::int64_t slop)
{
    auto const window = [&](Marks const& marks) {
        Marks kept;
        for (std::shared_ptr<LumoEssenceMark> const& mark : marks)
            if (inSearchWindow(framesOf(*mark), frame, slop))
                kept.push_back(mark);
        return kept;
    };
    std::shared_ptr<LumoEssenceMark> const closest = closestMarker(window(coalesced), frame);
    if (!closest)
        return nullptr;
    auto const* const merged = dynamic_cast<LumoCoalescedMark const*>(closest.get());
    // A plain mark, or a copy made for drawing, has no members to search and is the answer itself.
    if (!merged || merged->group.empty())
        return closest;
    // The members are filtered again because a copy also spans the gaps between them. With 10 to
    // 20 and 23 to 30 merged, frame 21 at slop 0 hits the copy but no member, and the result is
    // null.
    return closestMarker(window(merged->group), frame);
}

std::uint64_t distanceBetween(std::int64_t a, std::int64_t b)
{
    // Converting before subtracting keeps the result exact over the whole 64-bit range, where a
    // signed difference could overflow.
    return a > b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                 : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}

std::optional<std::int64_t> nearestCandidate(std::vector<std::int64_t> const& candidates, std::int64_t time)
{
    std::optional<std::int64_t> best;
    // The strict comparison keeps the first of equally near candidates: 10 and 20 around 15 give
    // 10. An empty list gives no value.
    for (std::int64_t const candidate : candidates)
        if (!best || distanceBetween(candidate, time) < distanceBetween(*best, time))
            best = candidate;
    return best;
}

} // namespace LumoMarkers
