// What the application adds to arrays, dictionaries and data blocks: tests
// over all or any element, prefix and intersection, filtering by a
// predicate, and zlib compression of blocks. Each element is asked its
// question through a predicate.
#pragma once

#include "Foundation/Value.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace LumoExtensions {

// Yes for an empty array; stops at the first element that fails.
template <class T, class Predicate>
bool trueForAll(std::vector<T> const& array, Predicate&& predicate)
{
    return std::all_of(array.begin(), array.end(), std::forward<Predicate>(predicate));
}

// No for an empty array; stops at the first element that passes.
template <class T, class Predicate>
bool trueForAny(std::vector<T> const& array, Predicate&& predicate)
{
    return std::any_of(array.begin(), array.end(), std::forward<Predicate>(predicate));
}

// No when the prefix is longer; otherwise whether its elements equal the
// array's first ones.
template <class T>
bool arrayStartsWithArray(std::vector<T> const& array, std::vector<T> const& prefix)
{
    return prefix.size() <= array.size() && std::equal(prefix.begin(), prefix.end(), array.begin());
}

template <class T>
T const* firstObject(std::vector<T> const& array)
{
    return array.empty() ? nullptr : &array.front();
}

// The array's elements that the other contains, in the array's order,
// duplicates kept.
template <class T>
std::vector<T> intersectionWithArray(std::vector<T> const& array, std::vector<T> const& other)
{
    std::vector<T> both;
    for (T const& element : array)
        if (std::find(other.begin(), other.end(), element) != other.end())
            both.push_back(element);
    return both;
}

// Hands each element, in order, to the target's action.
template <class T, class Action>
void makeObjectPerformSelector(std::vector<T> const& array, Action&& action)
{
    for (T const& element : array)
        action(element);
}

template <class T, class Predicate>
std::vector<T> subarrayFilteredUsingSelector(std::vector<T> const& array, Predicate&& predicate)
{
    std::vector<T> kept;
    std::copy_if(array.begin(), array.end(), std::back_inserter(kept), std::forward<Predicate>(predicate));
    return kept;
}

template <class T, class Predicate>
std::vector<T> subarrayFilteredUsingNotSelector(std::vector<T> const& array, Predicate&& predicate)
{
    std::vector<T> kept;
    for (T const& element : array)
        if (!predicate(element))
            kept.push_back(element);
    return kept;
}

// The elements' values (those that have one), in order or as a set.
template <class T, class Accessor, class V = typename std::invoke_result_t<Accessor, T const&>::value_type>
std::vector<V> arrayWithValuesForKeyPath(std::vector<T> const& array, Accessor&& value)
{
    std::vector<V> values;
    for (T const& element : array)
        if (std::optional<V> found = value(element))
            values.push_back(std::move(*found));
    return values;
}

template <class T, class Accessor, class V = typename std::invoke_result_t<Accessor, T const&>::value_type>
std::set<V> setWithValuesForKeyPath(std::vector<T> const& array, Accessor&& value)
{
    std::vector<V> const values = arrayWithValuesForKeyPath(array, std::forward<Accessor>(value));
    return std::set<V>(values.begin(), values.end());
}

// Orders two column arrangements by their "index" values: -1, 0 or 1.
int compareIdentifiers(Foundation::Dictionary const& a, Foundation::Dictionary const& b);

// Whether the whole text matches the pattern, case-sensitively: "*" stands
// for any run of characters, "?" for one character (one code point of the
// UTF-8 text), anything else for itself.
bool matchesLikePattern(std::string const& text, std::string const& pattern);

} // namespace LumoExtensions

namespace LumoOfflineSourcesControllerExtensions {

// A null value removes "enabled"; any other is stored under it.
void setEnabledKey(Foundation::Dictionary& dictionary, Foundation::Value value);

} // namespace LumoOfflineSourcesControllerExtensions

namespace LumoCompression {

// zlib at level 9; none when it fails.
std::optional<Foundation::Data> compress(Foundation::Data const& data);
// Exactly `expectedLength` bytes or none: none when the block is damaged,
// inflates to another length, or promises more than any block of its size
// can hold (so that a length from a file never allocates unbounded).
std::optional<Foundation::Data> decompress(Foundation::Data const& data, std::uint64_t expectedLength);

} // namespace LumoCompression
