#include "Foundation/KeyedArchive.h"

#include "Foundation/PropertyList.h"

namespace Foundation::KeyedArchive {

namespace {

bool isNullForm(Dictionary const& dictionary)
{
    if (dictionary.size() != 1)
        return false;
    Value const& marker = valueForKey(dictionary, nullKey);
    return marker.is<bool>() && marker.as<bool>();
}

// False when the value holds a dictionary that reads back as a null. The
// property list layer bounds the depth of what it writes and reads, so the
// recursion here stays as shallow as the lists it takes.
bool encode(Value const& value, Value& out)
{
    if (value.isNull()) {
        out = Value(Dictionary{{nullKey, Value(true)}});
        return true;
    }
    if (value.is<Array>()) {
        Array items;
        items.reserve(value.as<Array>().size());
        for (Value const& item : value.as<Array>()) {
            if (!encode(item, items.emplace_back()))
                return false;
        }
        out = Value(std::move(items));
        return true;
    }
    if (value.is<Dictionary>()) {
        Dictionary const& in = value.as<Dictionary>();
        if (isNullForm(in))
            return false;
        Dictionary entries;
        for (auto const& [key, item] : in) {
            if (!encode(item, entries[key]))
                return false;
        }
        out = Value(std::move(entries));
        return true;
    }
    out = value;
    return true;
}

Value decode(Value const& value)
{
    if (value.is<Array>()) {
        Array items;
        items.reserve(value.as<Array>().size());
        for (Value const& item : value.as<Array>())
            items.push_back(decode(item));
        return Value(std::move(items));
    }
    if (value.is<Dictionary>()) {
        Dictionary const& in = value.as<Dictionary>();
        if (isNullForm(in))
            return Value();
        Dictionary entries;
        for (auto const& [key, item] : in)
            entries.emplace(key, decode(item));
        return Value(std::move(entries));
    }
    return value;
}

} // namespace

std::optional<Data> archivedData(Value const& value)
{
    Value top;
    if (!encode(value, top))
        return std::nullopt;
    Dictionary root{{"$archiver", Value(archiverName)}, {"$version", Value(archiveVersion)}, {"$top", std::move(top)}};
    std::optional<Data> archived = PropertyList::toData(Value(std::move(root)), PropertyList::Format::Binary);
    // An archive that could not be read back is not made.
    if (archived && archived->size() > PropertyList::maximumSize)
        return std::nullopt;
    return archived;
}

std::optional<Value> unarchive(std::span<std::uint8_t const> bytes)
{
    std::optional<Value> const root = PropertyList::fromData(bytes);
    if (!root || !root->is<Dictionary>())
        return std::nullopt;
    Dictionary const& entries = root->as<Dictionary>();
    Value const& archiver = valueForKey(entries, "$archiver");
    Value const& version = valueForKey(entries, "$version");
    auto const top = entries.find("$top");
    if (!archiver.is<std::string>() || archiver.as<std::string>() != archiverName || !version.is<std::int64_t>() ||
        version.as<std::int64_t>() != archiveVersion || top == entries.end())
        return std::nullopt;
    return decode(top->second);
}

std::optional<std::string> className(Dictionary const& dictionary)
{
    Value const& name = valueForKey(dictionary, classKey);
    if (!name.is<std::string>())
        return std::nullopt;
    return name.as<std::string>();
}

} // namespace Foundation::KeyedArchive
