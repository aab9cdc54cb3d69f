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

// Whether the value holds a dictionary that would read back as a null. The
// property list layer bounds the depth of what it reads, so the recursion
// here stays as shallow as the lists it takes.
bool holdsNullForm(Value const& value)
{
    if (value.is<Array>()) {
        for (Value const& item : value.as<Array>())
            if (holdsNullForm(item))
                return true;
        return false;
    }
    if (!value.is<Dictionary>())
        return false;
    Dictionary const& entries = value.as<Dictionary>();
    if (isNullForm(entries))
        return true;
    for (auto const& entry : entries)
        if (holdsNullForm(entry.second))
            return true;
    return false;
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
    if (holdsNullForm(value))
        return std::nullopt;
    // The value is written where it is, each null as the null form.
    static Value const nullForm(Dictionary{{nullKey, Value(true)}});
    Value const archiver(archiverName);
    Value const version(archiveVersion);
    PropertyList::Entry const root[] = {{"$archiver", &archiver}, {"$top", &value}, {"$version", &version}};
    std::optional<Data> archived = PropertyList::binaryDictionary(root, nullForm);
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
