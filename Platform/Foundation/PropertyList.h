// Property lists: values stored as documents in the XML form or the binary
// form, read in either. A property list holds Booleans, integers, reals,
// strings, data, dates, arrays and dictionaries; it has no null.
#pragma once

#include "Foundation/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Foundation {

class PropertyList {
public:
    enum class Format { XML, Binary };

    // Inputs larger than this are refused unread.
    static constexpr std::size_t maximumSize = 64 * 1024 * 1024;

    // The value of a property list in either form; none for bytes that are
    // not one, or that are larger than the maximum. Strings and keys that
    // hold a NUL character or are not UTF-8 are refused with their list, and
    // so is a list that holds, once read, more than 32 levels, 65,536
    // entries of arrays and dictionaries or 64 MiB of strings, keys and data
    // (an object the binary form refers to several times counts each time).
    static std::optional<Value> fromData(std::span<std::uint8_t const> bytes);
    static std::optional<Value> fromFile(std::string const& path);
    // What fromData followed by each path of keys of nested dictionaries
    // gives, without reading the rest of a binary list: a clip's display
    // properties are read from its catalogue archive this way, its whole
    // package only when asked for. The list is refused (every path found in
    // no dictionary) as fromData refuses it, for its size, its strings and
    // its bounds; an object outside the parts read that fromData would
    // refuse is not looked at.
    using KeyPath = std::span<std::string_view const>;
    struct Found {
        // Whether the path's last key was looked up in a dictionary (every
        // level before it one); false for an empty path.
        bool inDictionary = false;
        // The value there: nothing where a key is missing or a level is no
        // dictionary.
        std::optional<Value> value;
    };
    // With `listChecked` the caller says these very bytes were read before
    // and not refused: their size, strings and bounds are not checked
    // again (a clip's archive is checked once, then read a key at a time).
    static std::vector<Found> valuesAtKeys(std::span<std::uint8_t const> bytes, std::span<KeyPath const> paths,
                                           bool listChecked = false);

    // The value in the given form; none when it holds a null, a string or key
    // with a NUL character or that is not UTF-8, or a date
    // before 1933 or after 2069 (the stored form counts seconds from 2001
    // in 32 bits). The XML form keeps dates to the second, the binary form
    // to the microsecond: it stores seconds in a double, which the library
    // reads back truncated, so a date may come back one microsecond nearer
    // to 2001 each time it is written and read; a date in the last second
    // before 2001 keeps its whole second.
    static std::optional<Data> toData(Value const& value, Format format);
    // The binary form of a dictionary given as its entries, keys in
    // ascending order and values referred to rather than copied, with each
    // null within them written as `nullForm`: how the keyed archive writes
    // its root around the value it archives. None as toData gives none.
    struct Entry {
        std::string_view key;
        Value const* value;
    };
    static std::optional<Data> binaryDictionary(std::span<Entry const> entries, Value const& nullForm);
    // Writes beside the file, then renames it over the file, so that a
    // failure never leaves a cut document in place of a good one.
    static bool toFile(Value const& value, std::string const& path, Format format);
};

} // namespace Foundation
