// Whether a value read back is the value written: the same kinds all the
// way down, reals to the bit (a NaN is itself), dates by the caller's rule.
#pragma once

#include "Foundation/Value.h"

#include <cstring>

namespace fuzz {

template <class SameDate>
bool sameValue(Foundation::Value const& a, Foundation::Value const& b, SameDate const& sameDate)
{
    using namespace Foundation;
    if (a.storage().index() != b.storage().index())
        return false;
    if (a.is<double>()) {
        double const x = a.as<double>(), y = b.as<double>();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (a.is<Date>())
        return sameDate(a.as<Date>(), b.as<Date>());
    if (a.is<Array>()) {
        Array const &x = a.as<Array>(), &y = b.as<Array>();
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!sameValue(x[i], y[i], sameDate))
                return false;
        return true;
    }
    if (a.is<Dictionary>()) {
        Dictionary const &x = a.as<Dictionary>(), &y = b.as<Dictionary>();
        if (x.size() != y.size())
            return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
            if (i->first != j->first || !sameValue(i->second, j->second, sameDate))
                return false;
        return true;
    }
    return a == b;
}

} // namespace fuzz
