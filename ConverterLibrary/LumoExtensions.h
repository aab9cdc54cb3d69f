// The string, number and data extensions that every deliverable built on the
// engine shares: byte-size display, file-kind guesses, file and folder
// queries and changes at a path, path-string rules, escaping, the clean-up
// of clip names for the disc, the XML date form, four-character codes,
// hexadecimal text, localised button words and the common way to raise a
// message. Each function takes its receiver first and keeps no state; paths
// are POSIX paths; texts are UTF-8, and "characters" are counted in UTF-16
// units as the platform counted them (see UTF16Text.h).
#pragma once

#include "Foundation/Value.h"
#include "QuickTime/Files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace LumoExtensions {

// --- sizes and file kinds ----------------------------------------------------

// "1 byte", "%llu bytes" below 1024, then "%.2f" of the value in KB, MB, GB,
// TB, PB and EB, each unit 1024 times the one below.
std::string displaySize(std::uint64_t bytes);
// displaySize of the file's size; nothing when the size cannot be read.
std::optional<std::string> displaySize(std::string const& path);
// Of the file at the path, links followed; nothing when it cannot be read.
std::optional<std::uint64_t> fileSize(std::string const& path);
std::optional<Foundation::Date> fileModificationDate(std::string const& path);
// By the lower-cased extension; never for a name that begins with "." (the
// resource-fork companions "._NAME" that other systems leave on media).
bool looksLikeMXF(std::string const& path);
bool looksLikeXML(std::string const& path);
bool looksLikeSMI(std::string const& path);

// --- files and folders at the path -------------------------------------------

bool fileExists(std::string const& path);
bool directoryExists(std::string const& path);
bool isDirectory(std::string const& path);
// The last path component.
std::string displayName(std::string const& path);
// Makes every missing folder of the path, taken as absolute; raises through
// throwString with "<not localized - Failed to create directory at '%@'>"
// (localised) and the path that failed, keeping the folders already made.
void createDirectories(std::string const& path);
// Locked = the owner may not write the item; no when it cannot be read.
bool isLocked(std::string const& path);
// Gives or takes the owner's write permission; 0, or -43 (no such item),
// -54 (not permitted), -36 (any other failure).
int setIsLocked(std::string const& path, bool locked);
// The item lies inside a trash folder: the user's ($XDG_DATA_HOME/Trash) or
// its volume's (".Trash-<uid>" or ".Trash/<uid>" at the volume's top).
bool isInTrash(std::string const& path);
// No such flag exists here: does nothing.
void setFinderInvisibilityFlag(std::string const& path, bool invisible);
// Opens the item's folder in the desktop's file viewer (xdg-open); yes when
// the item exists and the viewer was opened.
bool selectInFinder(std::string const& path);
// Gives the item a new name in its own folder: the name cut to 255
// characters. Nothing when the name is empty, holds "/" or NUL, is "." or
// "..", already names an item there, or the rename fails; else the name.
std::optional<std::string> renamePathTo(std::string const& path, std::string const& newName);
// The entries of the folder, sorted by name; entries that are folders are
// replaced by their own listing `depth` levels down. Relative paths are the
// full paths less as many characters as the receiver has.
std::vector<std::string> shallowDirectoryListing(std::string const& path, int depth, bool absolute);
// The same listing, or nothing when any folder of the walk cannot be opened
// or read: an unreadable folder is not an empty one.
std::optional<std::vector<std::string>> checkedDirectoryListing(std::string const& path, int depth, bool absolute);
// "file://" and the path percent-encoded (RFC 3986's unreserved characters,
// the sub-delimiters, ":", "@" and "/" kept); a folder's ends in "/".
std::string fileURLString(std::string const& path, bool isFolder);

// --- aliases -------------------------------------------------------------------

// The alias record of the item at the path (the movie layer's record of its
// absolute path); nothing when no item is there or no record can hold it.
std::optional<Foundation::Data> alias(std::string const& path);
// The path of the item an alias record names; nothing for a damaged record
// or when no item is there. There is nothing to mount here, so the mount
// flags change nothing.
std::optional<std::string> resolveAliasWithFlags(Foundation::Data const& alias, unsigned long mountFlags);
std::optional<std::string> resolveAlias(Foundation::Data const& alias);

// --- file references -----------------------------------------------------------

// The movie layer's file reference of the item at the path; all zero (an
// empty path, device and inode 0) when no item is there.
QuickTime::FSRef fsRef(std::string const& path);
// The absolute path of the item a file specification names, through a file
// reference; nothing for none, for no item there, or for a path longer than
// the system's path limit.
std::optional<std::string> fileSpecToString(QuickTime::FSSpec const* spec);

// --- path strings ------------------------------------------------------------

std::string stringByAddingPrefixToLastPathComponent(std::string const& path, std::string const& prefix);
std::string stringByRemovingPrefixFromLastPathComponent(std::string const& path, std::string const& prefix);
// Without the extension when it equals `extension` ignoring case.
std::string stringByDeletingPathExtensionIfExists(std::string const& path, std::string const& extension);
// With "." and the extension unless the path is empty, there is no
// extension to add, or the path already ends in it (ignoring case).
std::string stringByAppendingPathExtensionIfNotExists(
    std::string const& path, std::optional<std::string> const& extension);
// Split at every "/", empty parts kept.
std::vector<std::string> pathComponents(std::string const& path);
std::string replaceColonsWithForwardSlashes(std::string const& text);
// Every "/" becomes ":", so that a name can be one path component.
std::string makePathSeparatorSafe(std::string const& text);

// --- text --------------------------------------------------------------------

// Every occurrence of `target` replaced (nothing = empty); the receiver when
// the target is empty.
std::string stringByReplacing(
    std::string const& text, std::string const& target, std::optional<std::string> const& replacement);
// Every "'" doubled, for a literal in SQL text (which the catalogue does not
// build this way: it binds its parameters).
std::string quoteSingleQuotes(std::string const& text);
// "&", "<", ">", "'" and '"' as entities.
std::string makeXMLSafe(std::string const& text);
// The longest start of the name, at most 60 characters, in which the
// characters that the disc refuses ('"', "*", "/", ":", "<", ">", "?", "\",
// "|", controls) are "-", that passes encodedLengthOKForOmbra; "" when none.
std::string sanitizeForOmbra(std::string const& name);
// The name with ".MXF" (appended unless it ends so) fits 60 bytes of UTF-8.
bool encodedLengthOKForOmbra(std::string const& name);
// "2007-03-01T12:00:00Z" as "2007-03-01 12:00:00 +0000", a zone "+09:00" as
// " +0900", none as " +0000"; text without a "T" unchanged.
std::string xmlDateToNSDate(std::string const& text);
// The decimal digits (of any script) that end the text; nothing when it does
// not end in one.
std::optional<std::string> numericSuffix(std::string const& text);
// The value (0 to 9) of a decimal digit of any script; -1 for anything else.
int decimalDigitValue(char32_t codePoint);
// -1, 0 or 1; runs of digits compare as numbers ("Clip9" < "Clip10").
int compareNumerically(std::string const& text, std::string const& other);
// The same over UTF-16 text, for sorts that convert each name once.
int compareNumerically(std::u16string_view a, std::u16string_view b);
void appendStringIfNotNil(std::string& text, std::optional<std::string> const& addition);

// --- codes and bytes -----------------------------------------------------------

// The first four bytes, the first the most significant; 0 when the text has
// fewer than 4 characters or any that is not ASCII.
std::uint32_t stringToOSType(std::string const& text);
// The four bytes, most significant first (bytes from 0x80 as U+0080-U+00FF).
std::string ostypeToString(std::uint32_t code);
// Pairs of hexadecimal digits, high digit first; any other character counts
// as 0 and a lone last character is dropped.
Foundation::Data stringToData(std::string const& text);
// Lower-case hexadecimal, two digits a byte.
std::string dataToString(Foundation::Data const& data);
// A new UUID as upper-case 8-4-4-4-12 text, from Foundation's UUID source.
std::string uuid();

// --- messages ------------------------------------------------------------------

// Raises a Foundation::Exception named "Exception" whose reason is the text.
[[noreturn]] void throwString(std::string const& text);
// U+2026.
std::string ellipsis();
// The main bundle's words for the buttons (their keys when untranslated).
std::string localisedYes();
std::string localisedNo();
std::string localisedOK();
std::string localisedCancel();

} // namespace LumoExtensions
