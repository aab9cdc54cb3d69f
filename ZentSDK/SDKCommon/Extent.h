// A range of T values: `size` values from `start`; sup() is the first value
// after it.
#pragma once

namespace ZENTCORE::ZentExtent {

template <class T>
struct Extent {
    T start;
    T size;

    constexpr T sup() const { return start + size; }
};

} // namespace ZENTCORE::ZentExtent
