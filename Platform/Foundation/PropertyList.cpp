#include "Foundation/PropertyList.h"

#include "Foundation/AtomicFile.h"
#include "Foundation/UTF8.h"

#include <plist/plist.h>

#include <unistd.h>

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
// Deeper nesting is refused rather than followed down the stack.
constexpr int maximumDepth = 256;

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
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = (value << 8) | at[i];
    return value;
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
        std::uint8_t const marker = bytes[at++];
        unsigned const kind = marker >> 4;
        if (kind != 5 && kind != 6)
            continue;
        std::uint64_t length = marker & 0x0F;
        if (length == 0x0F) {
            // The length follows as an integer object of 2^n bytes.
            if (at >= end || (bytes[at] >> 4) != 1 || (bytes[at] & 0x0F) > 3)
                return false;
            std::size_t const width = std::size_t{1} << (bytes[at] & 0x0F);
            if (width > end - at - 1)
                return false;
            length = bigEndian(bytes.data() + at + 1, width);
            at += 1 + width;
        }
        std::uint64_t const unit = kind == 5 ? 1 : 2;
        if (length > (end - at) / unit)
            return false;
        for (std::uint64_t c = 0; c < length; ++c)
            if ((unit == 1 && bytes[at + c] == 0) || (unit == 2 && bytes[at + 2 * c] == 0 && bytes[at + 2 * c + 1] == 0))
                return false;
    }
    return true;
}

std::optional<Value> toValue(plist_t node, int depth)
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
        std::uint32_t const count = plist_array_get_size(node);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::optional<Value> item = toValue(plist_array_get_item(node, i), depth + 1);
            if (!item)
                return std::nullopt;
            array.push_back(std::move(*item));
        }
        return std::optional<Value>(std::in_place, std::move(array));
    }
    case PLIST_DICT: {
        Dictionary dictionary;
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
            std::optional<Value> value = toValue(item, depth + 1);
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

// A string or key the library writes so that it reads back: UTF-8 without
// a NUL character (the binary form holds other text as UTF-16, made from
// the UTF-8).
bool writable(std::string const& text)
{
    return text.find('\0') == std::string::npos && isUTF8(text);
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
                return nullptr;
            // The binary form stores the time as one number, which the
            // library reads back as its whole seconds towards zero and a
            // fraction that counts back before 2001: the seconds go towards
            // zero here too. The last second before 2001, whose sign that
            // reading loses, keeps its whole second.
            if (format == PropertyList::Format::Binary && seconds < 0 && micro > 0) {
                if (seconds == -1) {
                    micro = 0;
                } else {
                    ++seconds;
                    micro -= 1000000;
                }
            }
            return plist_new_date(static_cast<std::int32_t>(seconds), static_cast<std::int32_t>(micro));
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

} // namespace

std::optional<Value> PropertyList::fromData(std::span<std::uint8_t const> bytes)
{
    if (bytes.empty() || bytes.size() > maximumSize || !binaryStringsWithoutNul(bytes))
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<char const*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &root);
    Node const owned(root);
    return toValue(root, 0);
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
    Node const root(toNode(value, format));
    if (!root)
        return std::nullopt;
    char* bytes = nullptr;
    std::uint32_t length = 0;
    if (format == Format::XML)
        plist_to_xml(root.get(), &bytes, &length);
    else
        plist_to_bin(root.get(), &bytes, &length);
    Owned<char> const owned(bytes);
    if (bytes == nullptr)
        return std::nullopt;
    auto const* begin = reinterpret_cast<std::uint8_t const*>(bytes);
    return Data(begin, begin + length);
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
