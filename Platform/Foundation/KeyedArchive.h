// The keyed archive: a value kept as bytes (in the catalogue's blobs), a
// binary property list {"$archiver": "SkiffaKeyedArchive", "$version": 1,
// "$top": value}. Property lists have no null, so a null is kept as the
// dictionary {"$null": true}. Objects that are not values are archived by
// their own layers as dictionaries that name their class under "$class";
// here they are dictionaries like any other.
#pragma once

#include "Foundation/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace Foundation::KeyedArchive {

inline constexpr char archiverName[] = "SkiffaKeyedArchive";
inline constexpr std::int64_t archiveVersion = 1;
inline constexpr char nullKey[] = "$null";
inline constexpr char classKey[] = "$class";

// The archive of the value; nothing for a value that a property list cannot
// hold (see PropertyList::toData), one that holds a dictionary
// {"$null": true} of its own, which would come back as a null, or one whose
// archive would be larger than unarchive reads.
std::optional<Data> archivedData(Value const& value);
// The archived value; nothing for bytes that are not an archive of this
// archiver and version (another archiver's, no property list, a list over
// PropertyList::maximumSize).
std::optional<Value> unarchive(std::span<std::uint8_t const> bytes);

// What unarchive followed by the keys of nested dictionaries within the
// archived value gives, reading no more of the archive than that part (see
// PropertyList::valuesAtKeys): nothing when the bytes are no archive or the
// last key's level is no dictionary; else the value there, if any.
// `listChecked` as PropertyList::valuesAtKeys takes it.
std::optional<std::optional<Value>> unarchiveAtKeys(std::span<std::uint8_t const> bytes,
                                                    std::span<std::string_view const> keys, bool listChecked = false);

// Whether the bytes are an archive of this archiver and version whose
// archived value is a dictionary with no "$null" key (never a null's form):
// one that unarchiveAtKeys reads keys of.
bool archivesDictionary(std::span<std::uint8_t const> bytes);
// unarchiveAtKeys's value where a missing key and a level that is no
// dictionary need not be told apart (nothing for both): a key missing from
// the part read is missing from the whole read too, so the whole is never
// read for it.
std::optional<Value> unarchivedValueAtKeys(std::span<std::uint8_t const> bytes, std::span<std::string_view const> keys,
                                           bool listChecked = false);

// The dictionary's class name under "$class", or nothing.
std::optional<std::string> className(Dictionary const& dictionary);

} // namespace Foundation::KeyedArchive
