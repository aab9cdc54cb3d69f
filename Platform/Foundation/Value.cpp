/*
 * Turns the number kinds of a Value into one another and looks values up by key; realValue and
 * boolValue lean on integerValue, which settles Booleans and gives 0 for what is no number.
 */
#include "Foundation/Value.h"

#include <cmath>
#include <limits>

namespace Foundation {

std::int64_t Value::integerValue() const
{
    if (auto const* i = std::get_if<std::int64_t>(&storage_))
        return *i;
    if (auto const* d = std::get_if<double>(&storage_)) {
        // A real beyond the integers (or not a number) from a file counts as
        // the nearest one it can hold.
        if (std::isnan(*d))
            return 0;
        if (*d >= 0x1p63)
            return std::numeric_limits<std::int64_t>::max();
        if (*d < -0x1p63)
            return std::numeric_limits<std::int64_t>::min();
        // Drops the fraction, so -2.7 gives -2; the checks above come first because casting a real
        // that does not fit is undefined.
        return static_cast<std::int64_t>(*d);
    }
    if (auto const* b = std::get_if<bool>(&storage_))
        return *b ? 1 : 0;
    return 0;
}

double Value::realValue() const
{
    if (auto const* d = std::get_if<double>(&storage_))
        return *d;
    return static_cast<double>(integerValue());
}

bool Value::boolValue() const
{
    // The real is asked too because 0.5 truncates to 0 and yet counts as yes.
    return integerValue() != 0 || realValue() != 0.0;
}

Value const& valueForKey(Dictionary const& dictionary, std::string const& key)
{
    // One null for the life of the process, so that a missing key can be answered by reference.
    static Value const null;
    auto const found = dictionary.find(key);
    return found == dictionary.end() ? null : found->second;
}

} // namespace Foundation
