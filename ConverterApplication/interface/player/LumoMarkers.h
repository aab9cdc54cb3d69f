// The arithmetic of marks on the controller bar, in frames: how far a frame
// lies from a mark, how strongly the mark's name shows there, which of its
// ends a handle snaps to, which marks the bar draws as one because fewer
// than 3 points lie between them, and the search for the mark at a frame.
// Free of the controller and of any movie, so that each rule is tested on
// its own.
#pragma once

#include "ConverterApplication/core/media/clips/LumoEssenceMark.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A copy of a mark standing for the marks merged into it: it spans them all,
// and for search its group holds the marks themselves (at most 500).
class LumoCoalescedMark : public LumoEssenceMark {
public:
    using LumoEssenceMark::LumoEssenceMark;
    std::vector<std::shared_ptr<LumoEssenceMark>> group;
};

// A mark found at a frame, with what the search was asked to add.
struct LumoEssenceMarkFound {
    std::shared_ptr<LumoEssenceMark> mark;
    std::optional<float> markerAlpha;
    std::optional<std::int64_t> snapFrame;
};

namespace LumoMarkers {

using Marks = std::vector<std::shared_ptr<LumoEssenceMark>>;

// An out frame of 0 or less means the marker stands for its in frame alone.
struct Frames {
    std::int64_t in = 0;
    std::int64_t out = 0;
};
Frames framesOf(LumoInOutMarker const& marker);
// The out frame, or the in frame for a marker without one.
std::int64_t lastFrameOf(Frames marker);

// 0 strictly inside, else the distance to the nearer end.
std::int64_t distanceFromFrame(std::int64_t frame, Frames marker);
// 1 on or inside the marker, fading to 0 at `slop` frames (at least 1)
// before or after it.
float alphaForMarker(Frames marker, std::int64_t frame, std::int64_t slop);
// The in frame when it is strictly nearer, else the out frame.
std::int64_t snapFrameForMarker(Frames marker, std::int64_t frame);
// Begins, ends or spans within `slop` frames of the frame.
bool inSearchWindow(Frames marker, std::int64_t frame, std::int64_t slop);
// The nearest by distanceFromFrame, the later of equals; null for none.
std::shared_ptr<LumoEssenceMark> closestMarker(Marks const& marks, std::int64_t frame);

// The frames that 3 points of a track `width` points wide cover for a clip
// of `frameCount` frames, in single precision; nothing for a track of no
// width (collapsed, not laid out yet), where no frame count is meaningful.
std::optional<float> framesInThreePoints(std::int64_t frameCount, double width);
// Rounded half away from zero.
std::int64_t roundedSlop(float frames);

// Marks in their given order, merged where they lie closer than
// `threshold` frames: for drawing by their in frames, for search by the
// previous copy's extent, each search group capped at 500 marks. Empty for
// no marks.
std::vector<std::shared_ptr<LumoCoalescedMark>> coalesce(Marks const& marks, float threshold, bool forDrawing);
// The coalesced mark nearest the frame within `slop` frames, then the
// nearest member of its group; null when none qualifies.
std::shared_ptr<LumoEssenceMark> search(Marks const& coalesced, std::int64_t frame, std::int64_t slop);

// In full: far-apart times differ by more than 32 bits hold, and at the
// extremes by more than a signed 64-bit number holds.
std::uint64_t distanceBetween(std::int64_t a, std::int64_t b);
// The candidate time value nearest the time, the earlier of equals;
// nothing for no candidates. Distances are taken in full 64 bits.
std::optional<std::int64_t> nearestCandidate(std::vector<std::int64_t> const& candidates, std::int64_t time);

} // namespace LumoMarkers
