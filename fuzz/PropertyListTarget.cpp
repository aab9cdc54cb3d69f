// Property lists (a component folder's Info.plist, a bundle's resources) in
// either form. A list that reads is written in the binary form, which must
// read back into the same value, and in the XML form, which must read back.
// Refusals are normal; a crash, an abort of the library or a written list
// that does not read again is a finding.
#include "Foundation/PropertyList.h"
#include "SameValue.h"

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
    return fuzz::sameValue(a, b, [](Foundation::Date x, Foundation::Date y) {
        using namespace std::chrono;
        Foundation::Date const start2001{seconds(978307200)};
        if (x < start2001 && x > start2001 - seconds(1))
            return y == start2001 - seconds(1);
        auto const off = x - y;
        return off >= -microseconds(1) && off <= microseconds(1);
    });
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
