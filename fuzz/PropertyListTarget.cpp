// Property lists (a component folder's Info.plist, a bundle's resources) in
// either form. A list that reads is written in the binary form, which must
// read back into the same value, and in the XML form, which must read back.
// Refusals are normal; a crash, an abort of the library or a written list
// that does not read again is a finding.
#include "Foundation/PropertyList.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The same value, reals to the bit. Dates may come back a microsecond off
// (the binary form stores seconds from 2001 in a double, which the library
// reads back truncated); one in the last second before 2001 keeps its
// whole second.
bool same(Foundation::Value const& a, Foundation::Value const& b)
{
    using namespace Foundation;
    if (a.storage().index() != b.storage().index())
        return false;
    if (a.is<double>()) {
        double const x = a.as<double>(), y = b.as<double>();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (a.is<Date>()) {
        using namespace std::chrono;
        Date const start2001{seconds(978307200)};
        if (a.as<Date>() < start2001 && a.as<Date>() > start2001 - seconds(1))
            return b.as<Date>() == start2001 - seconds(1);
        auto const off = a.as<Date>() - b.as<Date>();
        return off >= -microseconds(1) && off <= microseconds(1);
    }
    if (a.is<Array>()) {
        Array const &x = a.as<Array>(), &y = b.as<Array>();
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!same(x[i], y[i]))
                return false;
        return true;
    }
    if (a.is<Dictionary>()) {
        Dictionary const &x = a.as<Dictionary>(), &y = b.as<Dictionary>();
        if (x.size() != y.size())
            return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
            if (i->first != j->first || !same(i->second, j->second))
                return false;
        return true;
    }
    return a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using Foundation::PropertyList;
    std::optional<Foundation::Value> const value = PropertyList::fromData({data, size});
    if (!value)
        return 0;
    if (std::optional<Foundation::Data> const binary = PropertyList::toData(*value, PropertyList::Format::Binary)) {
        std::optional<Foundation::Value> const again = PropertyList::fromData(*binary);
        if (!again || !same(*value, *again))
            std::abort();
    }
    if (std::optional<Foundation::Data> const xml = PropertyList::toData(*value, PropertyList::Format::XML))
        if (!PropertyList::fromData(*xml))
            std::abort();
    return 0;
}
