#include "Foundation/KeyedArchive.h"

#include "Foundation/PropertyList.h"

#include <algorithm>
#include <vector>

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

// Each null form within the value turned into a null, in place.
void decode(Value& value)
{
    if (value.is<Array>()) {
        for (Value& item : value.as<Array>())
            decode(item);
        return;
    }
    if (!value.is<Dictionary>())
        return;
    if (isNullForm(value.as<Dictionary>())) {
        value = Value();
        return;
    }
    for (auto& entry : value.as<Dictionary>())
        decode(entry.second);
}

Value decoded(Value value)
{
    decode(value);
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
    std::optional<Value> root = PropertyList::fromData(bytes);
    if (!root || !root->is<Dictionary>())
        return std::nullopt;
    Dictionary& entries = root->as<Dictionary>();
    Value const& archiver = valueForKey(entries, "$archiver");
    Value const& version = valueForKey(entries, "$version");
    auto const top = entries.find("$top");
    if (!archiver.is<std::string>() || archiver.as<std::string>() != archiverName || !version.is<std::int64_t>() ||
        version.as<std::int64_t>() != archiveVersion || top == entries.end())
        return std::nullopt;
    return decoded(std::move(top->second));
}

namespace {

// What the part read finds at the keys within the archived value; nothing
// for bytes that are no archive of this archiver and version.
std::optional<PropertyList::Found> foundInArchive(std::span<std::uint8_t const> bytes,
                                                  std::span<std::string_view const> keys, bool listChecked)
{
    std::vector<std::string_view> inTop{"$top"};
    inTop.insert(inTop.end(), keys.begin(), keys.end());
    static constexpr std::string_view archiverKey[] = {"$archiver"}, versionKey[] = {"$version"};
    PropertyList::KeyPath const paths[] = {archiverKey, versionKey, inTop};
    std::vector<PropertyList::Found> found = PropertyList::valuesAtKeys(bytes, paths, listChecked);
    std::optional<Value> const& archiver = found[0].value;
    std::optional<Value> const& version = found[1].value;
    if (!archiver || !archiver->is<std::string>() || archiver->as<std::string>() != archiverName || !version ||
        !version->is<std::int64_t>() || version->as<std::int64_t>() != archiveVersion)
        return std::nullopt;
    return std::move(found[2]);
}

} // namespace

std::optional<std::optional<Value>> unarchiveAtKeys(std::span<std::uint8_t const> bytes,
                                                    std::span<std::string_view const> keys, bool listChecked)
{
    std::optional<PropertyList::Found> found = foundInArchive(bytes, keys, listChecked);
    if (!found)
        return std::nullopt;
    using Answer = std::optional<std::optional<Value>>;
    if (keys.empty())
        return found->value ? Answer(std::in_place, decoded(std::move(*found->value))) : std::nullopt;
    bool const throughNullForm = std::find(keys.begin(), keys.end(), std::string_view(nullKey)) != keys.end();
    if (found->value && !throughNullForm)
        return Answer(std::in_place, decoded(std::move(*found->value)));
    if (!found->inDictionary && !throughNullForm)
        return std::nullopt;
    // A key missing from a dictionary, which may be a null's form, or a
    // path through such a form: the whole value read and walked.
    std::optional<Value> const whole = unarchive(bytes);
    Value const* level = whole ? &*whole : nullptr;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (level == nullptr || !level->is<Dictionary>())
            return std::nullopt;
        auto const entry = level->as<Dictionary>().find(std::string(keys[k]));
        if (entry == level->as<Dictionary>().end())
            return k + 1 == keys.size() ? Answer(std::in_place) : std::nullopt;
        level = &entry->second;
    }
    return Answer(std::in_place, *level);
}

bool archivesDictionary(std::span<std::uint8_t const> bytes)
{
    static constexpr std::string_view nullInTop[] = {nullKey};
    std::optional<PropertyList::Found> const found = foundInArchive(bytes, nullInTop, false);
    return found && found->inDictionary && !found->value;
}

std::optional<Value> unarchivedValueAtKeys(std::span<std::uint8_t const> bytes, std::span<std::string_view const> keys,
                                           bool listChecked)
{
    // A path through a null's form is told by the whole read.
    if (keys.empty() || std::find(keys.begin(), keys.end(), std::string_view(nullKey)) != keys.end()) {
        std::optional<std::optional<Value>> found = unarchiveAtKeys(bytes, keys, listChecked);
        return found ? std::move(*found) : std::nullopt;
    }
    std::optional<PropertyList::Found> found = foundInArchive(bytes, keys, listChecked);
    if (!found || !found->value)
        return std::nullopt;
    return decoded(std::move(*found->value));
}

std::optional<std::string> className(Dictionary const& dictionary)
{
    Value const& name = valueForKey(dictionary, classKey);
    if (!name.is<std::string>())
        return std::nullopt;
    return name.as<std::string>();
}

} // namespace Foundation::KeyedArchive
