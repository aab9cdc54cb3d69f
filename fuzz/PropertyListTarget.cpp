// Property lists (a component folder's Info.plist, a bundle's resources) in
// either form. A list that reads is written in the binary form, which must
// read back into the same value, and in the XML form, which must read back;
// the part of a list under a path of keys, read alone, must be what reading
// the whole gives there. Refusals are normal; a crash, an abort of the
// library or a written list that does not read again is a finding.
#include "Foundation/PropertyList.h"
#include "SameValue.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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

// The paths read alone: each of the top level's first keys, and under each
// that holds a dictionary its first key, beside a key no list holds.
void checkPartsRead(std::span<std::uint8_t const> bytes, Foundation::Value const& whole)
{
    using Foundation::PropertyList;
    // (A list may hold that key too.)
    std::vector<std::vector<std::string>> keys{{"\x01 no such key"}};
    std::vector<std::optional<Foundation::Value>> expected{std::nullopt};
    if (whole.is<Foundation::Dictionary>()) {
        auto const held = whole.as<Foundation::Dictionary>().find(keys[0][0]);
        if (held != whole.as<Foundation::Dictionary>().end())
            expected[0] = held->second;
        std::size_t taken = 0;
        for (auto const& [key, value] : whole.as<Foundation::Dictionary>()) {
            if (taken++ == 6)
                break;
            keys.push_back({key});
            expected.push_back(value);
            if (value.is<Foundation::Dictionary>() && !value.as<Foundation::Dictionary>().empty()) {
                auto const& [inner, innerValue] = *value.as<Foundation::Dictionary>().begin();
                keys.push_back({key, inner});
                expected.push_back(innerValue);
            }
        }
    }
    std::vector<std::vector<std::string_view>> views;
    for (std::vector<std::string> const& path : keys)
        views.emplace_back(path.begin(), path.end());
    std::vector<PropertyList::KeyPath> paths(views.begin(), views.end());
    std::vector<PropertyList::Found> const found = PropertyList::valuesAtKeys(bytes, paths);
    if (found.size() != paths.size())
        std::abort();
    for (std::size_t i = 0; i < found.size(); ++i) {
        bool const inDictionary = whole.is<Foundation::Dictionary>();
        if (found[i].inDictionary != inDictionary || found[i].value.has_value() != expected[i].has_value() ||
            (expected[i] && !same(*expected[i], *found[i].value)))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using Foundation::PropertyList;
    std::optional<Foundation::Value> const value = PropertyList::fromData({data, size});
    if (!value) {
        // A list refused whole may still give a part; it must not crash.
        static constexpr std::string_view key[] = {"Properties"};
        PropertyList::KeyPath const path[] = {key};
        (void)PropertyList::valuesAtKeys({data, size}, path);
        return 0;
    }
    checkPartsRead({data, size}, *value);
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
