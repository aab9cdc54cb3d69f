// An inclusive range of display frames; {0, -1} is the empty range.
#pragma once

#include <algorithm>
#include <cstdint>

struct FrameRange {
    std::int64_t start = 0;
    std::int64_t end = -1;

    // The frames both ranges hold, or the empty range when they do not meet.
    FrameRange intersect(FrameRange const& other) const
    {
        if (other.end < start || other.start > end)
            return {0, -1};
        return {std::max(start, other.start), std::min(end, other.end)};
    }

    friend bool operator==(FrameRange const&, FrameRange const&) = default;
};
