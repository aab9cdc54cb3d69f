#include "Foundation/PropertyList.h"

#include "Foundation/AtomicFile.h"
#include "Foundation/UTF8.h"

#include <plist/plist.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

namespace Foundation {

namespace {

// Property lists count dates in seconds from 2001-01-01 UTC.
constexpr std::int64_t secondsFrom1970To2001 = 978307200;
// What a list read from a file may hold, as a message on the bus may:
// containers nested deeper, more entries of arrays and dictionaries over
// the whole list, or more octets of strings and data over it are refused.
// An object the binary form refers to from several places counts each
// time it is referred to, as it is read (once for every place).
constexpr int maximumDepth = 32;
constexpr std::uint64_t maximumElements = 65536;
constexpr std::uint64_t maximumOctets = std::uint64_t{64} << 20;

struct Totals {
    std::uint64_t elements = 0;
    std::uint64_t octets = 0;
    bool add(std::uint64_t moreElements, std::uint64_t moreOctets)
    {
        elements += std::min(moreElements, maximumElements + 1);
        octets += std::min(moreOctets, maximumOctets + 1);
        return elements <= maximumElements && octets <= maximumOctets;
    }
};

struct NodeDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

struct Freer {
    void operator()(void* memory) const { std::free(memory); }
};
template <class T>
using Owned = std::unique_ptr<T, Freer>;

std::uint64_t bigEndian(std::uint8_t const* at, std::size_t width)
{
    // The widths of most offsets and references, read without a loop.
    if (width == 1)
        return at[0];
    if (width == 2)
        return (std::uint64_t{at[0]} << 8) | at[1];
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = (value << 8) | at[i];
    return value;
}

// The count after the marker at `at` (its low nibble, or an integer object
// after it), `at` moved past them; false when it does not lie within the
// objects, which end at `end`.
bool countAfterMarker(std::span<std::uint8_t const> bytes, std::uint64_t end, std::uint64_t& at, std::uint64_t& n)
{
    n = bytes[at] & 0x0F;
    ++at;
    if (n != 0x0F)
        return true;
    if (at >= end || (bytes[at] >> 4) != 1 || (bytes[at] & 0x0F) > 3)
        return false;
    std::size_t const width = std::size_t{1} << (bytes[at] & 0x0F);
    if (width > end - at - 1)
        return false;
    n = bigEndian(bytes.data() + at + 1, width);
    at += 1 + width;
    return true;
}

// Whether the strings of a binary property list are free of NUL characters.
// The library aborts the process on reading a string or key that holds one
// (its XML reader refuses them itself), so such lists are refused before it
// reads them; so is a list whose object table does not lie within it.
bool binaryStringsWithoutNul(std::span<std::uint8_t const> bytes)
{
    if (bytes.size() < 8 + 32 || std::memcmp(bytes.data(), "bplist", 6) != 0)
        return true;
    std::uint8_t const* const trailer = bytes.data() + bytes.size() - 32;
    std::size_t const offsetSize = trailer[6];
    std::uint64_t const objects = bigEndian(trailer + 8, 8);
    std::uint64_t const table = bigEndian(trailer + 24, 8);
    std::size_t const end = bytes.size() - 32;
    if (offsetSize < 1 || offsetSize > 8 || table > end || objects > (end - table) / offsetSize)
        return false;
    for (std::uint64_t i = 0; i < objects; ++i) {
        std::uint64_t at = bigEndian(bytes.data() + table + i * offsetSize, offsetSize);
        if (at >= end)
            return false;
        unsigned const kind = bytes[at] >> 4;
        if (kind != 5 && kind != 6)
            continue;
        std::uint64_t length = 0;
        if (!countAfterMarker(bytes, end, at, length))
            return false;
        std::uint64_t const unit = kind == 5 ? 1 : 2;
        if (length > (end - at) / unit)
            return false;
        if (unit == 1) {
            if (std::memchr(bytes.data() + at, 0, std::size_t(length)) != nullptr)
                return false;
            continue;
        }
        for (std::uint64_t c = 0; c < length; ++c)
            if (bytes[at + 2 * c] == 0 && bytes[at + 2 * c + 1] == 0)
                return false;
    }
    return true;
}

// What the binary form's object graph holds once read, every reference
// followed: the library reads an object again for each reference to it, so
// a small list that refers to one array many times at several levels would
// be read into more than any memory. Walked before the library reads it,
// each object once (what it holds is kept), no deeper than the bound.
class BinaryExtent {
public:
    explicit BinaryExtent(std::span<std::uint8_t const> bytes) : bytes_(bytes) {}

    bool withinBounds()
    {
        if (bytes_.size() < 8 + 32 || std::memcmp(bytes_.data(), "bplist", 6) != 0)
            return true; // the XML form, counted as it is read
        std::uint8_t const* const trailer = bytes_.data() + bytes_.size() - 32;
        offsetSize_ = trailer[6];
        referenceSize_ = trailer[7];
        objects_ = bigEndian(trailer + 8, 8);
        std::uint64_t const top = bigEndian(trailer + 16, 8);
        table_ = bigEndian(trailer + 24, 8);
        end_ = bytes_.size() - 32;
        if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8 || table_ > end_ ||
            objects_ > (end_ - table_) / offsetSize_ || top >= objects_)
            return false;
        // The table of what each object holds: a small list's is the
        // thread's own, kept from list to list (a listing checks thousands of
        // small archives); a larger one's goes with the check.
        constexpr std::uint64_t keptObjects = 4096;
        thread_local std::vector<Extent> kept;
        std::vector<Extent> own;
        std::vector<Extent>& table = objects_ <= keptObjects ? kept : own;
        known_ = &table;
        table.assign(std::size_t(objects_), Extent{});
        std::optional<Extent> const whole = extent(top, 0);
        return whole && whole->elements <= maximumElements && whole->octets <= maximumOctets;
    }

private:
    struct Extent {
        bool known = false;
        int height = 0; // levels below this object on the longest way down (0 for a scalar)
        std::uint64_t elements = 0, octets = 0;
    };

    bool count(std::uint64_t& at, std::uint64_t& n) const { return countAfterMarker(bytes_, end_, at, n); }

    std::optional<Extent> extent(std::uint64_t object, int depth)
    {
        if (object >= objects_ || depth > maximumDepth)
            return std::nullopt;
        Extent& known = (*known_)[std::size_t(object)];
        if (known.known)
            return depth + known.height <= maximumDepth ? std::optional(known) : std::nullopt;
        std::uint64_t at = bigEndian(bytes_.data() + table_ + object * offsetSize_, offsetSize_);
        if (at >= end_)
            return std::nullopt;
        unsigned const kind = bytes_[at] >> 4;
        Extent made;
        made.known = true;
        std::uint64_t n = 0;
        if (kind == 0x4 || kind == 0x5 || kind == 0x6 || kind == 0x7) {
            if (!count(at, n))
                return std::nullopt;
            made.octets = kind == 0x6 && n <= maximumOctets ? n * 2 : n;
        } else if (kind == 0xA || kind == 0xC || kind == 0xD) {
            if (!count(at, n))
                return std::nullopt;
            std::uint64_t const references = kind == 0xD ? n * 2 : n;
            if (n > (end_ - at) / referenceSize_ || references > (end_ - at) / referenceSize_)
                return std::nullopt;
            made.elements = n;
            for (std::uint64_t r = 0; r < references; ++r) {
                std::uint64_t const child = bigEndian(bytes_.data() + at + r * referenceSize_, referenceSize_);
                std::optional<Extent> const inner = extent(child, depth + 1);
                if (!inner)
                    return std::nullopt;
                made.height = std::max(made.height, inner->height + 1);
                made.elements += inner->elements;
                made.octets += inner->octets;
                if (made.elements > maximumElements || made.octets > maximumOctets)
                    return std::nullopt;
            }
        }
        (*known_)[std::size_t(object)] = made;
        return made;
    }

    std::span<std::uint8_t const> bytes_;
    std::size_t offsetSize_ = 0, referenceSize_ = 0;
    std::uint64_t objects_ = 0, table_ = 0, end_ = 0;
    std::vector<Extent>* known_ = nullptr;
};

std::optional<Value> toValue(plist_t node, int depth, Totals& totals)
{
    if (node == nullptr || depth > maximumDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        return Value(flag != 0);
    }
    case PLIST_UINT: {
        // Held as 64 bits; negative integers come back through the cast.
        std::uint64_t number = 0;
        plist_get_uint_val(node, &number);
        return Value(static_cast<long long>(number));
    }
    case PLIST_REAL: {
        double number = 0;
        plist_get_real_val(node, &number);
        return Value(number);
    }
    case PLIST_STRING: {
        std::uint64_t length = 0;
        char const* const text = plist_get_string_ptr(node, &length);
        if (!totals.add(0, length))
            return std::nullopt;
        std::string string = text ? std::string(text, static_cast<std::size_t>(length)) : std::string();
        // The library reads bytes that are no UTF-8 into a string that it
        // cannot write again in the binary form: refused, as on writing.
        if (!isUTF8(string))
            return std::nullopt;
        return Value(std::move(string));
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        Owned<char> const owned(bytes);
        if (!totals.add(0, length))
            return std::nullopt;
        auto const* begin = reinterpret_cast<std::uint8_t const*>(bytes);
        return Value(bytes ? Data(begin, begin + length) : Data());
    }
    case PLIST_DATE: {
        std::int32_t seconds = 0;
        std::int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // A stored time that is no number or lies far beyond the 32-bit
        // seconds gives the library no fraction of a second.
        if (microseconds <= -1000000 || microseconds >= 1000000)
            return std::nullopt;
        // The library reads a stored time before 2001 as its whole seconds
        // towards zero and the size of its fraction: the fraction counts
        // back. (In the last second before 2001 the seconds are 0 and the
        // sign is lost; such a time reads as after 2001.)
        if (seconds < 0)
            microseconds = -microseconds;
        using namespace std::chrono;
        return Value(Date(duration_cast<Date::duration>(std::chrono::seconds(std::int64_t{seconds} + secondsFrom1970To2001)) +
                          duration_cast<Date::duration>(std::chrono::microseconds(microseconds))));
    }
    case PLIST_ARRAY: {
        Array array;
        if (!totals.add(plist_array_get_size(node), 0))
            return std::nullopt;
        array.reserve(plist_array_get_size(node));
        // Walked by the iterator: fetching the items by index counts through
        // the list from its head each time, a time that grows with the
        // square of the count (minutes for 200,000 items).
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        Owned<void> const ownedIterator(it);
        for (;;) {
            plist_t element = nullptr;
            plist_array_next_item(node, it, &element);
            if (element == nullptr)
                break;
            std::optional<Value> item = toValue(element, depth + 1, totals);
            if (!item)
                return std::nullopt;
            array.push_back(std::move(*item));
        }
        return std::optional<Value>(std::in_place, std::move(array));
    }
    case PLIST_DICT: {
        Dictionary dictionary;
        if (!totals.add(plist_dict_get_size(node), 0))
            return std::nullopt;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        Owned<void> const ownedIterator(it);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (key == nullptr)
                break;
            Owned<char> const ownedKey(key);
            if (!isUTF8(key))
                return std::nullopt;
            if (!totals.add(0, std::strlen(key)))
                return std::nullopt;
            std::optional<Value> value = toValue(item, depth + 1, totals);
            if (!value)
                return std::nullopt;
            dictionary.insert_or_assign(key, std::move(*value));
        }
        return std::optional<Value>(std::in_place, std::move(dictionary));
    }
    default:
        return std::nullopt;
    }
}

// A part of a binary list read without the rest: the objects under the
// keys of nested dictionaries, as the library and toValue would read them.
// Containers, Booleans, integers of up to 8 octets, reals, data and ASCII
// strings are read here; a date or a UTF-16 string is handed to the library
// alone (a list of that one object), so that it reads as it would within
// the whole. Anything else, and a dictionary with a key twice, is left to
// the whole list's reading (`unsure`). The list's strings and bounds are
// checked before (fromData's own checks).
class BinaryPart {
public:
    struct Found {
        bool unsure = false;
        PropertyList::Found found;
    };

    explicit BinaryPart(std::span<std::uint8_t const> bytes) : bytes_(bytes)
    {
        std::uint8_t const* const trailer = bytes_.data() + bytes_.size() - 32;
        offsetSize_ = trailer[6];
        referenceSize_ = trailer[7];
        top_ = bigEndian(trailer + 16, 8);
        table_ = bigEndian(trailer + 24, 8);
        end_ = bytes_.size() - 32;
    }

    Found at(std::span<std::string_view const> keys)
    {
        Found const unsure{true, {}};
        std::uint64_t object = top_;
        bool inDictionary = false;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            std::string_view const key = keys[k];
            std::uint64_t at = offset(object);
            // No dictionary on the way: nothing, as a walk of the whole finds.
            if ((bytes_[at] >> 4) != 0xD)
                return {};
            std::uint64_t n = 0;
            if (!count(at, n))
                return unsure;
            std::optional<std::uint64_t> found;
            for (std::uint64_t i = 0; i < n; ++i) {
                std::uint64_t const keyObject = reference(at, i);
                // An ASCII key is compared where it lies; only a UTF-16
                // one is made a string.
                std::optional<std::string> owned;
                std::optional<std::string_view> name = asciiKeyAt(keyObject);
                if (!name && (owned = keyAt(keyObject)))
                    name = *owned;
                if (!name)
                    return unsure;
                if (*name == key) {
                    if (found)
                        return unsure;
                    found = reference(at, n + i);
                }
            }
            inDictionary = true;
            // A missing key: its level was a dictionary only for the last.
            if (!found)
                return {false, {k + 1 == keys.size(), std::nullopt}};
            object = *found;
        }
        std::optional<Value> value = read(object, 0);
        if (!value)
            return unsure;
        return {false, {inDictionary, std::move(value)}};
    }

private:
    // The bounds were checked with the list's extent, so every offset and
    // reference met lies within it.
    std::uint64_t offset(std::uint64_t object) const
    {
        return bigEndian(bytes_.data() + table_ + object * offsetSize_, offsetSize_);
    }
    std::uint64_t reference(std::uint64_t at, std::uint64_t index) const
    {
        return bigEndian(bytes_.data() + at + index * referenceSize_, referenceSize_);
    }

    bool count(std::uint64_t& at, std::uint64_t& n) const { return countAfterMarker(bytes_, end_, at, n); }

    // The bytes of a key of the ASCII form when they are UTF-8; nothing
    // for any other key.
    std::optional<std::string_view> asciiKeyAt(std::uint64_t object) const
    {
        std::uint64_t at = offset(object);
        std::uint64_t n = 0;
        if ((bytes_[at] >> 4) != 0x5 || !count(at, n) || n > end_ - at)
            return std::nullopt;
        std::string_view const text(reinterpret_cast<char const*>(bytes_.data() + at), std::size_t(n));
        if (!isUTF8(text))
            return std::nullopt;
        return text;
    }

    // An ASCII key as it is; a UTF-16 one through the library.
    std::optional<std::string> keyAt(std::uint64_t object)
    {
        std::uint64_t at = offset(object);
        unsigned const kind = bytes_[at] >> 4;
        if (kind == 0x6) {
            std::optional<Value> const text = alone(object);
            if (!text || !text->is<std::string>())
                return std::nullopt;
            return text->as<std::string>();
        }
        std::uint64_t n = 0;
        if (kind != 0x5 || !count(at, n) || n > end_ - at)
            return std::nullopt;
        std::string text(reinterpret_cast<char const*>(bytes_.data() + at), std::size_t(n));
        if (!isUTF8(text))
            return std::nullopt;
        return text;
    }

    std::optional<Value> read(std::uint64_t object, int depth)
    {
        if (depth > maximumDepth)
            return std::nullopt;
        std::uint64_t at = offset(object);
        std::uint8_t const marker = bytes_[at];
        unsigned const kind = marker >> 4;
        unsigned const size = marker & 0x0F;
        if (marker == 0x08 || marker == 0x09)
            return Value(marker == 0x09);
        if (kind == 0x1) {
            // 1, 2 and 4 octets unsigned, 8 as the two's complement.
            if (size > 3 || (std::size_t{1} << size) > end_ - at - 1)
                return std::nullopt;
            return Value(static_cast<long long>(bigEndian(bytes_.data() + at + 1, std::size_t{1} << size)));
        }
        if (kind == 0x2) {
            if ((size != 2 && size != 3) || (std::size_t{1} << size) > end_ - at - 1)
                return std::nullopt;
            std::uint64_t const bits = bigEndian(bytes_.data() + at + 1, std::size_t{1} << size);
            if (size == 2)
                return Value(double(std::bit_cast<float>(static_cast<std::uint32_t>(bits))));
            return Value(std::bit_cast<double>(bits));
        }
        if (marker == 0x33 || kind == 0x6)
            return alone(object);
        std::uint64_t n = 0;
        if (kind == 0x4 || kind == 0x5) {
            if (!count(at, n) || n > end_ - at)
                return std::nullopt;
            auto const* const begin = bytes_.data() + at;
            if (kind == 0x4)
                return Value(Data(begin, begin + n));
            std::string text(reinterpret_cast<char const*>(begin), std::size_t(n));
            if (!isUTF8(text))
                return std::nullopt;
            return Value(std::move(text));
        }
        if (kind == 0xA) {
            if (!count(at, n))
                return std::nullopt;
            Array array;
            array.reserve(std::size_t(n));
            for (std::uint64_t i = 0; i < n; ++i) {
                std::optional<Value> item = read(reference(at, i), depth + 1);
                if (!item)
                    return std::nullopt;
                array.push_back(std::move(*item));
            }
            return std::optional<Value>(std::in_place, std::move(array));
        }
        if (kind == 0xD) {
            if (!count(at, n))
                return std::nullopt;
            Dictionary dictionary;
            for (std::uint64_t i = 0; i < n; ++i) {
                std::optional<std::string> key = keyAt(reference(at, i));
                if (!key)
                    return std::nullopt;
                std::optional<Value> item = read(reference(at, n + i), depth + 1);
                if (!item)
                    return std::nullopt;
                // Keys come in ascending order from the writers of these
                // lists: each goes at the end without a search (any other
                // order still finds its place).
                std::size_t const held = dictionary.size();
                dictionary.try_emplace(dictionary.end(), std::move(*key), std::move(*item));
                if (dictionary.size() == held)
                    return std::nullopt;
            }
            return std::optional<Value>(std::in_place, std::move(dictionary));
        }
        return std::nullopt;
    }

    // The object as the library reads it from a list of its own: the
    // object's octets, an offset table of one entry and the trailer.
    std::optional<Value> alone(std::uint64_t object)
    {
        std::uint64_t at = offset(object);
        unsigned const kind = bytes_[at] >> 4;
        std::uint64_t begin = at, n = 8;
        if (kind == 0x6 && (!count(at, n) || n > (end_ - at) / 2))
            return std::nullopt;
        std::uint64_t const length = kind == 0x6 ? at - begin + 2 * n : 9;
        if (length > end_ - begin)
            return std::nullopt;
        Data list(bytes_.data(), bytes_.data() + 8);
        list.insert(list.end(), bytes_.data() + begin, bytes_.data() + begin + length);
        std::uint64_t const table = list.size();
        for (int shift = 56; shift >= 0; shift -= 8)
            list.push_back(std::uint8_t(std::uint64_t{8} >> shift));
        std::uint8_t trailer[32] = {};
        trailer[6] = 8;
        trailer[7] = 1;
        trailer[15] = 1;
        for (int i = 0; i < 8; ++i)
            trailer[24 + i] = std::uint8_t(table >> (56 - 8 * i));
        list.insert(list.end(), trailer, trailer + 32);
        plist_t root = nullptr;
        plist_from_memory(reinterpret_cast<char const*>(list.data()), static_cast<std::uint32_t>(list.size()), &root);
        Node const owned(root);
        Totals totals;
        return toValue(root, 0, totals);
    }

    std::span<std::uint8_t const> bytes_;
    std::size_t offsetSize_ = 0, referenceSize_ = 0;
    std::uint64_t top_ = 0, table_ = 0, end_ = 0;
};

// A string or key the library writes so that it reads back: UTF-8 without
// a NUL character (the binary form holds other text as UTF-16, made from
// the UTF-8).
bool writable(std::string_view text)
{
    return text.find('\0') == std::string::npos && isUTF8(text);
}

// The seconds from 2001 and the microseconds after them that a date is
// stored as; none beyond the 32-bit seconds.
std::optional<std::pair<std::int32_t, std::int32_t>> storedDate(Date const& date, PropertyList::Format format)
{
    using namespace std::chrono;
    auto const sinceEpoch = duration_cast<microseconds>(date.time_since_epoch()).count();
    // Whole seconds towards the past, then the microseconds after them.
    std::int64_t seconds = sinceEpoch / 1000000;
    std::int64_t micro = sinceEpoch % 1000000;
    if (micro < 0) {
        micro += 1000000;
        --seconds;
    }
    seconds -= secondsFrom1970To2001;
    if (seconds < std::numeric_limits<std::int32_t>::min() || seconds > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    // The binary form stores the time as one number, which the library
    // reads back as its whole seconds towards zero and a fraction that
    // counts back before 2001: the seconds go towards zero here too. The
    // last second before 2001, whose sign that reading loses, keeps its
    // whole second.
    if (format == PropertyList::Format::Binary && seconds < 0 && micro > 0) {
        if (seconds == -1) {
            micro = 0;
        } else {
            ++seconds;
            micro -= 1000000;
        }
    }
    return std::pair(static_cast<std::int32_t>(seconds), static_cast<std::int32_t>(micro));
}

plist_t toNode(Value const& value, PropertyList::Format format)
{
    struct Visitor {
        PropertyList::Format format;

        plist_t operator()(std::monostate) const { return nullptr; }
        plist_t operator()(bool flag) const { return plist_new_bool(flag ? 1 : 0); }
        plist_t operator()(std::int64_t number) const { return plist_new_uint(static_cast<std::uint64_t>(number)); }
        plist_t operator()(double number) const { return plist_new_real(number); }
        plist_t operator()(std::string const& text) const
        {
            return writable(text) ? plist_new_string(text.c_str()) : nullptr;
        }
        plist_t operator()(Data const& bytes) const
        {
            return plist_new_data(reinterpret_cast<char const*>(bytes.data()), bytes.size());
        }
        plist_t operator()(Date const& date) const
        {
            std::optional<std::pair<std::int32_t, std::int32_t>> const stored = storedDate(date, format);
            return stored ? plist_new_date(stored->first, stored->second) : nullptr;
        }
        plist_t operator()(Array const& array) const
        {
            Node node(plist_new_array());
            for (Value const& item : array) {
                plist_t child = toNode(item, format);
                if (child == nullptr)
                    return nullptr;
                plist_array_append_item(node.get(), child);
            }
            return node.release();
        }
        plist_t operator()(Dictionary const& dictionary) const
        {
            Node node(plist_new_dict());
            for (auto const& [key, item] : dictionary) {
                plist_t child = writable(key) ? toNode(item, format) : nullptr;
                if (child == nullptr)
                    return nullptr;
                plist_dict_set_item(node.get(), key.c_str(), child);
            }
            return node.release();
        }
    };
    return std::visit(Visitor{format}, value.storage());
}

// The binary form, written here rather than by the library so that no tree
// of its nodes is built for every list, but as the library writes it, byte
// for byte, so that stored lists stay what they were. Objects are numbered
// as a walk meets them (a dictionary, then each key and its value in key
// order, depth first); a scalar equal to one met before (of the same kind, a
// real to the bit; a key is not a string) is not written again but referred
// to. No array or dictionary is shared, and no data: the library shares
// equal data only when their addresses happen to hash alike. A dictionary
// lists its keys' references, then its values'. References take as many
// octets as the object count needs, offsets as many as the offset table's
// own position needs (1, 2, 3, 4 or 8).
class BinaryWriter {
public:
    // Each null is written as `nullForm`, or refuses the list without one.
    explicit BinaryWriter(Value const* nullForm) : nullForm_(nullForm) {}

    // The root's number, or none for a value without a binary form.
    std::optional<std::uint32_t> add(Value const& value)
    {
        struct Visitor {
            BinaryWriter& writer;
            std::optional<std::uint32_t> operator()(std::monostate) const
            {
                if (writer.nullForm_ == nullptr)
                    return std::nullopt;
                return writer.add(*writer.nullForm_);
            }
            std::optional<std::uint32_t> operator()(bool flag) const
            {
                return writer.scalar(Kind::Boolean, {}, flag ? 1 : 0);
            }
            std::optional<std::uint32_t> operator()(std::int64_t number) const
            {
                return writer.scalar(Kind::Integer, {}, static_cast<std::uint64_t>(number));
            }
            std::optional<std::uint32_t> operator()(double number) const
            {
                return writer.scalar(Kind::Real, {}, std::bit_cast<std::uint64_t>(number));
            }
            std::optional<std::uint32_t> operator()(std::string const& text) const
            {
                if (!writable(text))
                    return std::nullopt;
                return writer.scalar(Kind::String, text, 0);
            }
            std::optional<std::uint32_t> operator()(Data const& bytes) const
            {
                // Never shared, even when equal to data met before.
                writer.objects_.push_back(Object{
                    Kind::Data, std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()), 0, 0, 0});
                writer.textBytes_ += bytes.size();
                return static_cast<std::uint32_t>(writer.objects_.size() - 1);
            }
            std::optional<std::uint32_t> operator()(Date const& date) const
            {
                std::optional<std::pair<std::int32_t, std::int32_t>> const stored =
                    storedDate(date, PropertyList::Format::Binary);
                if (!stored)
                    return std::nullopt;
                // One number of seconds, as the library keeps it.
                double const seconds =
                    static_cast<double>(stored->first) + static_cast<double>(stored->second) / 1000000;
                return writer.scalar(Kind::Date, {}, std::bit_cast<std::uint64_t>(seconds));
            }
            std::optional<std::uint32_t> operator()(Array const& array) const
            {
                std::uint32_t const self = writer.container(Kind::Array, array.size());
                std::size_t const first = writer.objects_[self].first;
                for (std::size_t i = 0; i < array.size(); ++i) {
                    std::optional<std::uint32_t> const item = writer.add(array[i]);
                    if (!item)
                        return std::nullopt;
                    writer.references_[first + i] = *item;
                }
                return self;
            }
            std::optional<std::uint32_t> operator()(Dictionary const& dictionary) const
            {
                std::uint32_t const self = writer.container(Kind::Dictionary, dictionary.size());
                std::size_t const first = writer.objects_[self].first;
                std::size_t i = 0;
                for (auto const& [key, item] : dictionary) {
                    if (!writable(key))
                        return std::nullopt;
                    writer.references_[first + i] = writer.scalar(Kind::Key, key, 0);
                    std::optional<std::uint32_t> const value = writer.add(item);
                    if (!value)
                        return std::nullopt;
                    writer.references_[first + dictionary.size() + i] = *value;
                    ++i;
                }
                return self;
            }
        };
        return std::visit(Visitor{*this}, value.storage());
    }

    // A dictionary of entries given in key order: the root of a keyed
    // archive, whose values are the caller's.
    std::optional<std::uint32_t> addDictionary(std::span<PropertyList::Entry const> entries)
    {
        std::uint32_t const self = container(Kind::Dictionary, entries.size());
        std::size_t const first = objects_[self].first;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!writable(entries[i].key))
                return std::nullopt;
            references_[first + i] = scalar(Kind::Key, entries[i].key, 0);
            std::optional<std::uint32_t> const value = add(*entries[i].value);
            if (!value)
                return std::nullopt;
            references_[first + entries.size() + i] = *value;
        }
        return self;
    }

    Data finish() const
    {
        std::vector<std::uint8_t> out;
        out.reserve(64 + textBytes_ + objects_.size() * 10 + references_.size() * 2);
        out.insert(out.end(), {'b', 'p', 'l', 'i', 's', 't', '0', '0'});
        unsigned const referenceSize = neededBytes(objects_.size());
        std::vector<std::uint64_t> offsets;
        offsets.reserve(objects_.size());
        for (Object const& object : objects_) {
            offsets.push_back(out.size());
            switch (object.kind) {
            case Kind::Boolean:
                out.push_back(object.bits != 0 ? 0x09 : 0x08);
                break;
            case Kind::Integer:
                // Negative numbers take all eight octets.
                integer(out, object.bits);
                break;
            case Kind::Real: {
                double const number = std::bit_cast<double>(object.bits);
                if (static_cast<double>(static_cast<float>(number)) == number) {
                    out.push_back(0x22);
                    bigEndian(out, std::bit_cast<std::uint32_t>(static_cast<float>(number)), 4);
                } else {
                    out.push_back(0x23);
                    bigEndian(out, object.bits, 8);
                }
                break;
            }
            case Kind::Date:
                out.push_back(0x33);
                bigEndian(out, object.bits, 8);
                break;
            case Kind::Data:
                header(out, 0x40, object.bytes.size());
                out.insert(out.end(), object.bytes.begin(), object.bytes.end());
                break;
            case Kind::Key:
            case Kind::String:
                text(out, object.bytes);
                break;
            case Kind::Array:
            case Kind::Dictionary: {
                std::size_t const references = object.kind == Kind::Array ? object.count : 2 * object.count;
                header(out, object.kind == Kind::Array ? 0xA0 : 0xD0, object.count);
                for (std::size_t i = 0; i < references; ++i)
                    bigEndian(out, references_[object.first + i], referenceSize);
                break;
            }
            }
        }
        std::uint64_t const table = out.size();
        unsigned const offsetSize = neededBytes(table);
        for (std::uint64_t offset : offsets)
            bigEndian(out, offset, offsetSize);
        out.insert(out.end(), 6, 0);
        out.push_back(static_cast<std::uint8_t>(offsetSize));
        out.push_back(static_cast<std::uint8_t>(referenceSize));
        bigEndian(out, objects_.size(), 8);
        bigEndian(out, 0, 8);
        bigEndian(out, table, 8);
        return Data(std::move(out));
    }

private:
    enum class Kind : std::uint8_t { Boolean, Integer, Real, Date, Data, Key, String, Array, Dictionary };
    struct Object {
        Kind kind;
        // Scalars: their octets (text, data) or bits (the rest).
        std::string_view bytes;
        std::uint64_t bits = 0;
        // Containers: their references, from `first` on in references_.
        std::size_t first = 0;
        std::size_t count = 0;
    };

    static unsigned neededBytes(std::uint64_t value)
    {
        return value < 0x100 ? 1 : value < 0x10000 ? 2 : value < 0x1000000 ? 3 : value < 0x100000000 ? 4 : 8;
    }
    static void bigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, unsigned width)
    {
        for (unsigned i = width; i-- > 0;)
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    // An integer object of 1, 2, 4 or 8 octets.
    static void integer(std::vector<std::uint8_t>& out, std::uint64_t value)
    {
        unsigned const width = neededBytes(value) == 3 ? 4 : neededBytes(value);
        out.push_back(static_cast<std::uint8_t>(0x10 | std::countr_zero(width)));
        bigEndian(out, value, width);
    }
    // A marker with its count, which from 15 on follows as an integer.
    static void header(std::vector<std::uint8_t>& out, std::uint8_t marker, std::size_t count)
    {
        out.push_back(static_cast<std::uint8_t>(marker | (count < 15 ? count : 0x0F)));
        if (count >= 15)
            integer(out, count);
    }
    // ASCII as it is, other text as UTF-16 (big-endian, counted in units).
    static void text(std::vector<std::uint8_t>& out, std::string_view utf8)
    {
        if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            header(out, 0x50, utf8.size());
            out.insert(out.end(), utf8.begin(), utf8.end());
            return;
        }
        std::vector<std::uint16_t> units;
        units.reserve(utf8.size());
        for (std::size_t i = 0; i < utf8.size();) {
            // Well-formed UTF-8 (checked before it was taken).
            auto const at = [&](std::size_t k) {
                return static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[k]));
            };
            std::uint32_t const lead = at(i);
            std::uint32_t code;
            if (lead < 0x80) {
                code = lead;
                i += 1;
            } else if (lead < 0xE0) {
                code = ((lead & 0x1F) << 6) | (at(i + 1) & 0x3F);
                i += 2;
            } else if (lead < 0xF0) {
                code = ((lead & 0x0F) << 12) | ((at(i + 1) & 0x3F) << 6) | (at(i + 2) & 0x3F);
                i += 3;
            } else {
                code = ((lead & 0x07) << 18) | ((at(i + 1) & 0x3F) << 12) | ((at(i + 2) & 0x3F) << 6) |
                       (at(i + 3) & 0x3F);
                i += 4;
            }
            if (code >= 0x10000) {
                code -= 0x10000;
                units.push_back(static_cast<std::uint16_t>(0xD800 | (code >> 10)));
                units.push_back(static_cast<std::uint16_t>(0xDC00 | (code & 0x3FF)));
            } else {
                units.push_back(static_cast<std::uint16_t>(code));
            }
        }
        header(out, 0x60, units.size());
        for (std::uint16_t unit : units)
            bigEndian(out, unit, 2);
    }

    std::uint32_t container(Kind kind, std::size_t count)
    {
        std::size_t const first = references_.size();
        references_.resize(first + (kind == Kind::Array ? count : 2 * count));
        objects_.push_back(Object{kind, {}, 0, first, count});
        return static_cast<std::uint32_t>(objects_.size() - 1);
    }

    // The number of an equal scalar met before, or of this one, new.
    std::uint32_t scalar(Kind kind, std::string_view bytes, std::uint64_t bits)
    {
        if (slots_.empty())
            slots_.assign(64, empty);
        else if (2 * (scalars_ + 1) > slots_.size())
            grow();
        std::size_t const hash = hashOf(kind, bytes, bits);
        for (std::size_t slot = hash & (slots_.size() - 1);; slot = (slot + 1) & (slots_.size() - 1)) {
            std::uint32_t const found = slots_[slot];
            if (found == empty) {
                objects_.push_back(Object{kind, bytes, bits, 0, 0});
                textBytes_ += bytes.size();
                ++scalars_;
                return slots_[slot] = static_cast<std::uint32_t>(objects_.size() - 1);
            }
            Object const& object = objects_[found];
            if (object.kind == kind && object.bits == bits && object.bytes == bytes)
                return found;
        }
    }
    static std::size_t hashOf(Kind kind, std::string_view bytes, std::uint64_t bits)
    {
        std::size_t const seed = std::hash<std::string_view>{}(bytes) ^ (bits * 0x9E3779B97F4A7C15ull);
        return seed ^ (static_cast<std::size_t>(kind) * 0xC2B2AE3D27D4EB4Full) ^ (seed >> 29);
    }
    void grow()
    {
        std::vector<std::uint32_t> old(slots_.size() * 2, empty);
        old.swap(slots_);
        for (std::uint32_t index : old) {
            if (index == empty)
                continue;
            Object const& object = objects_[index];
            std::size_t slot = hashOf(object.kind, object.bytes, object.bits) & (slots_.size() - 1);
            while (slots_[slot] != empty)
                slot = (slot + 1) & (slots_.size() - 1);
            slots_[slot] = index;
        }
    }

    static constexpr std::uint32_t empty = std::numeric_limits<std::uint32_t>::max();
    Value const* nullForm_;
    std::vector<Object> objects_;
    std::vector<std::size_t> references_;
    // The scalars' open-addressed table of object numbers.
    std::vector<std::uint32_t> slots_;
    std::size_t scalars_ = 0;
    std::size_t textBytes_ = 0;
};

} // namespace

std::optional<Value> PropertyList::fromData(std::span<std::uint8_t const> bytes)
{
    if (bytes.empty() || bytes.size() > maximumSize || !binaryStringsWithoutNul(bytes) ||
        !BinaryExtent(bytes).withinBounds())
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<char const*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &root);
    Node const owned(root);
    Totals totals;
    return toValue(root, 0, totals);
}

std::vector<PropertyList::Found> PropertyList::valuesAtKeys(std::span<std::uint8_t const> bytes,
                                                           std::span<KeyPath const> paths, bool listChecked)
{
    std::vector<Found> values(paths.size());
    if (!listChecked && (bytes.empty() || bytes.size() > maximumSize || !binaryStringsWithoutNul(bytes) ||
                         !BinaryExtent(bytes).withinBounds()))
        return values;
    if (bytes.size() >= 8 + 32 && std::memcmp(bytes.data(), "bplist00", 8) == 0) {
        BinaryPart part(bytes);
        bool unsure = false;
        for (std::size_t i = 0; i < paths.size() && !unsure; ++i) {
            BinaryPart::Found found = part.at(paths[i]);
            unsure = found.unsure;
            values[i] = std::move(found.found);
        }
        if (!unsure)
            return values;
    }
    std::optional<Value> const whole = fromData(bytes);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        values[i] = Found{};
        Value const* level = whole ? &*whole : nullptr;
        for (std::string_view const key : paths[i]) {
            if (level == nullptr || !level->is<Dictionary>()) {
                level = nullptr;
                values[i].inDictionary = false;
                break;
            }
            values[i].inDictionary = true;
            auto const found = level->as<Dictionary>().find(std::string(key));
            level = found != level->as<Dictionary>().end() ? &found->second : nullptr;
        }
        if (level != nullptr)
            values[i].value = *level;
    }
    return values;
}

std::optional<Value> PropertyList::fromFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    Data bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        if (bytes.size() > maximumSize)
            return std::nullopt;
    }
    return fromData(bytes);
}

std::optional<Data> PropertyList::toData(Value const& value, Format format)
{
    if (format == Format::Binary) {
        BinaryWriter writer(nullptr);
        if (!writer.add(value))
            return std::nullopt;
        return writer.finish();
    }
    Node const root(toNode(value, format));
    if (!root)
        return std::nullopt;
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &bytes, &length);
    Owned<char> const owned(bytes);
    if (bytes == nullptr)
        return std::nullopt;
    auto const* begin = reinterpret_cast<std::uint8_t const*>(bytes);
    return Data(begin, begin + length);
}

std::optional<Data> PropertyList::binaryDictionary(std::span<Entry const> entries, Value const& nullForm)
{
    BinaryWriter writer(&nullForm);
    if (!writer.addDictionary(entries))
        return std::nullopt;
    return writer.finish();
}

bool PropertyList::toFile(Value const& value, std::string const& path, Format format)
{
    std::optional<Data> const bytes = toData(value, format);
    if (!bytes)
        return false;
    // Synced before the rename, so that a crash leaves the old document or
    // the new one under the name, never a name without its bytes.
    return replaceFile(path, std::span(bytes->data(), bytes->size()), path + ".part-" + std::to_string(::getpid()));
}

} // namespace Foundation
