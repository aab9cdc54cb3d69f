// Small conveniences on values that the engine and the application share:
// padding bytes to a length, and setting dictionary entries only when that
// changes something or when there is a value at all. A null Value stands for
// "no value".
#pragma once

#include "Foundation/Value.h"

#include <cstddef>
#include <string>

namespace Foundation {

namespace LumoDataConstruction {

// A copy of the bytes, zero-filled up to `length` when they are shorter;
// never shorter than the bytes.
Data dataPaddedTo(Data const& data, std::size_t length);

} // namespace LumoDataConstruction

namespace LumoDictionaryExtensions {

// A dictionary whose values are copies of the receiver's: values are values
// here, so this is the receiver itself, kept for the callers that ask.
inline Dictionary copyValues(Dictionary const& dictionary)
{
    return dictionary;
}
// The value, or the null value when there is none.
inline Value objectForKeyOrNull(Dictionary const& dictionary, std::string const& key)
{
    return valueForKey(dictionary, key);
}

// Sets the value only when the key has none yet.
void setObjectIfNotSet(Dictionary& dictionary, std::string const& key, Value value);
// A null value removes the key; otherwise sets it unless the stored value
// is equal. Answers whether the dictionary changed.
bool setObjectIfChanged(Dictionary& dictionary, std::string const& key, Value value);
// Sets the value only when it is not null.
void setObjectIfNotNil(Dictionary& dictionary, std::string const& key, Value value);

} // namespace LumoDictionaryExtensions

} // namespace Foundation
