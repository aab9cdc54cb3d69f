// A range of T values: `size` values from `start`; sup() is the first value
// after it. Byte ranges of a file are Extent<long long>, ranges of edit units
// and of 64 KiB blocks Extent<unsigned int>.
#pragma once

namespace ZENTCORE::ZentExtent {

template <class T>
struct Extent {
    T start;
    T size;

    constexpr T sup() const { return start + size; }
};

// The part of `extent` inside `bound`, starting at the later of the two
// starts. Its size is 0 when either is empty or they do not overlap; the
// start is then the extent's own.
template <class T>
constexpr Extent<T> trim(Extent<T> const& extent, Extent<T> const& bound)
{
    Extent<T> result = extent;
    if (extent.size == 0 || bound.size == 0) {
        result.size = 0;
        return result;
    }
    T const boundEnd = bound.start + bound.size;
    if (extent.start + extent.size <= bound.start || extent.start >= boundEnd) {
        result.size = 0;
        return result;
    }
    if (extent.start + extent.size > boundEnd)
        result.size = boundEnd - extent.start;
    if (result.start < bound.start) {
        result.size -= bound.start - result.start;
        result.start = bound.start;
    }
    return result;
}

} // namespace ZENTCORE::ZentExtent
