/*
 * Supplies the values a view binds to for a source: stored titles and description, and values
 * worked out on demand such as size, date and lock state. One key table drives the plain bindings,
 * the searchable columns and the mapping between them. A lookup tries the getter or setter table
 * here first, then the base class. Size and date come from the facts last fetched, or straight
 * from the file system when none are stored. Catalogue rows are found by the source's persistent
 * ID, so saving needs a source whose ID is not zero.
 */
#include "ConverterApplication/core/media/sources/LumoSourceDisplayMetadata.h"

#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoDisplayTransformers.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterLibrary/UTF16Text.h"
#include "Foundation/Bundle.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <functional>
#include <map>

using Foundation::Dictionary;
using Foundation::Value;
using OptionalValue = LumoDisplayMetadata::OptionalValue;

namespace {

// A searchable entry also gets a lower-case binding in both tables below and a place in
// searchableMetadataKeys(); the others are only translated between key and column.
struct SourceKey {
    char const* metadataKey;
    char const* column;
    bool searchable;
    bool revertable;
};
// The strings are literals, so the getters and setters built from this table can keep bare
// pointers to them for the life of the program.
constexpr SourceKey SourceKeys[] = {
    {"SourceAsciiTitle", "ASCIITITLE", true, true},
    {"SourceInternationalTitle", "INTERNATIONALTITLE", true, true},
    {"SourceAsciiSubtitle", "ASCIISUBTITLE", true, true},
    {"SourceInternationalSubtitle", "INTERNATIONALSUBTITLE", true, true},
    {"SourceDescription", "DESCRIPTION", true, true},
    {"SourceUserDiscId", "USERDISCID", true, false},
    {"SourceUserDateType", "USERDATETYPE", false, false},
    {"SourceUserDate", "USERDATE", false, false},
    {"SourceKeyframeClipId", "KEYFRAMECLIPID", false, false},
    {"SourceKeyframe", "KEYFRAME", false, false},
};

// Kept out of TextRules because validateValue() treats the name by itself: the source accepts or
// refuses it, not a length test here.
constexpr LumoDisplayMetadata::TextRule NameRule{"sourceName", 103, 0, "<not localized - Invalid Source Name>",
                            "<not localized - The source cannot be renamed. The name is limited to 32 bytes. This "
                            "will correspond to 32 characters or less depending on the language used.>"};
constexpr LumoDisplayMetadata::TextRule TextRules[] = {
    {"sourceDisplayTitle", 101, 127, "<not localized - Invalid Source Title>",
     "<not localized - The title is limited to 127 bytes. This will correspond to 127 characters or less depending "
     "on the language used.>"},
    {"sourceDescription", 102, 2047, "<not localized - Invalid Source Comment>",
     "<not localized - The comment is limited to 2047 bytes. This will correspond to 2047 characters or less "
     "depending on the language used.>"},
};

// The cast is unchecked. The tables that use it are reached through getter() and setter() of
// LumoSourceDisplayMetadata, and the object passed must be of that class.
LumoSourceDisplayMetadata const& self(LumoDisplayMetadata const& metadata)
{
    return static_cast<LumoSourceDisplayMetadata const&>(metadata);
}

std::optional<std::string> rootOf(LumoDisplayMetadata const& metadata)
{
    MXFFileSource const* source = self(metadata).source();
    return source != nullptr ? source->rootPath() : std::nullopt;
}

// Seconds and nanoseconds are added before the cast, so 10 s and 500000000 ns make 10.5 s;
// anything finer than the date's own duration is then cut off.
Foundation::Date dateOf(timespec const& at)
{
    return Foundation::Date(std::chrono::duration_cast<Foundation::Date::duration>(
        std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec)));
}

bool hasText(OptionalValue const& value)
{
    return value && value->is<std::string>() && !value->as<std::string>().empty();
}

using Getter = std::function<OptionalValue(LumoDisplayMetadata const&)>;
using Setter = std::function<void(LumoDisplayMetadata&, OptionalValue const&)>;

// The binding of a storage key is the key with its first letter in lower case.
std::string bindingOf(char const* key)
{
    std::string binding = key;
    // Needs a key that starts with an ASCII capital: for 'S' the sum is 83 - 65 + 97 = 115, which
    // is 's', so "SourceDescription" becomes "sourceDescription".
    binding[0] = char(binding[0] - 'A' + 'a');
    return binding;
}

// Built once on first use and not changed afterwards, so getter() can hand out pointers to its
// entries.
std::map<std::string, Getter> const& sourceGetters()
{
    static std::map<std::string, Getter> const getters = [] {
        std::map<std::string, Getter> table;
        for (SourceKey const& entry : SourceKeys)
            if (entry.searchable) {
                char const* key = entry.metadataKey;
                table[bindingOf(key)] = [key](LumoDisplayMetadata const& m) { return m.objectForKey(key); };
            }
        // The name the sources list gives the source: a folder's own name
        // where the medium names none.
        table["sourceName"] = [](LumoDisplayMetadata const& m) -> OptionalValue {
            MXFFileSource* const source = self(m).source();
            if (source != nullptr)
                if (std::string const name = source->displayName(); !name.empty())
                    return Value(name);
            return m.objectForKey("sourceName");
        };
        table["sourceMediaType"] = [](LumoDisplayMetadata const& m) -> OptionalValue {
            MXFFileSource const* source = self(m).source();
            std::optional<std::string> const type = source != nullptr ? source->displayType() : std::nullopt;
            return type ? OptionalValue(Value(*type)) : std::nullopt;
        };
        // A fetched date is preferred, so the value can lag behind the folder until
        // fetchFilesystemProperties() runs again. Without one the folder is read now, and if that
        // fails too there is no value.
        table["sourceModificationDate"] = [](LumoDisplayMetadata const& m) -> OptionalValue {
            OptionalValue date = m.valueForKeyPath("SourceFilesystemRootProperties.NSFileModificationDate");
            if (!date)
                if (std::optional<std::string> const root = rootOf(m))
                    if (std::optional<Dictionary> const now = LumoSourceDisplayMetadata::filesystemRootProperties(*root))
                        date = Foundation::valueForKey(*now, "NSFileModificationDate");
            return date;
        };
        table["sourceSizeDescription"] = [](LumoDisplayMetadata const& m) -> OptionalValue {
            OptionalValue total = m.valueForKeyPath("SourceFilesystemProperties.NSFileSystemSize");
            OptionalValue free = m.valueForKeyPath("SourceFilesystemProperties.NSFileSystemFreeSize");
            if (!total || !free)
                if (std::optional<std::string> const root = rootOf(m))
                    if (std::optional<Dictionary> const now = LumoSourceDisplayMetadata::filesystemProperties(*root)) {
                        // Both figures are replaced even if just one was missing, so total and
                        // free space come from the same reading.
                        total = Foundation::valueForKey(*now, "NSFileSystemSize");
                        free = Foundation::valueForKey(*now, "NSFileSystemFreeSize");
                    }
            // A stored null ends here as "--"; unlike an absent value it does not cause a new
            // reading above.
            if (!total || !free || total->isNull() || free->isNull())
                return Value("--");
            std::string text = Foundation::Bundle::main().localizedString("%@, %@ available");
            // Each round replaces the first "%@" still left: the total takes the first place, the
            // free space the second. A translation must keep that order, and one with a single
            // "%@" would show only the total.
            for (OptionalValue const* size : {&total, &free})
                if (std::size_t const at = text.find("%@"); at != std::string::npos)
                    text.replace(at, 2, LumoFileSizeFormatter::stringForObjectValue(*size));
            return Value(text);
        };
        table["sourceLockedState"] = [](LumoDisplayMetadata const& m) -> OptionalValue {
            // A flag fetched earlier wins over the source's present state. With neither a flag nor
            // a source, canWrite is false and the result is locked.
            OptionalValue writable = m.objectForKey("SourceFilesystemWritable");
            MXFFileSource const* source = self(m).source();
            bool const canWrite = writable ? writable->boolValue() : source != nullptr && source->isWritable();
            return Value(!canWrite);
        };
        // The folder's files that are no clips, a line each with why:
        // "N files are not clips this program reads" over them; empty when
        // every file is a clip's.
        table["sourceUnreadFiles"] = [](LumoDisplayMetadata const& m) -> OptionalValue {
            MXFFileSource* const source = self(m).source();
            if (source == nullptr || !source->isAvailable())
                return Value("");
            std::vector<MXFFileSource::UnreadFile> const unread = source->unreadFiles();
            if (unread.empty())
                return Value("");
            std::string text = MXFFileSource::unreadFilesSummary(unread.size());
            for (MXFFileSource::UnreadFile const& file : unread)
                text += "\n" + file.name + ": " + file.reason;
            return Value(text);
        };
        table["sourceDisplayTitle"] = [](LumoDisplayMetadata const& m) -> OptionalValue {
            // With "Été" as international and "Ete" as ASCII title the result is "Été"; with the
            // first one empty it is "Ete". With neither it is an empty string rather than no
            // value.
            if (OptionalValue international = m.objectForKey("SourceInternationalTitle"); hasText(international))
                return international;
            if (OptionalValue ascii = m.objectForKey("SourceAsciiTitle"); hasText(ascii))
                return ascii;
            return Value("");
        };
        return table;
    }();
    return getters;
}

std::map<std::string, Setter> const& sourceSetters()
{
    static std::map<std::string, Setter> const setters = [] {
        std::map<std::string, Setter> table;
        for (SourceKey const& entry : SourceKeys)
            if (entry.searchable) {
                char const* key = entry.metadataKey;
                table[bindingOf(key)] = [key](LumoDisplayMetadata& m, OptionalValue const& value) {
                    m.setValueDirectly(value, key);
                };
            }
        // Only the international title is written. Clearing it brings a stored ASCII title back
        // into view, because the getter then falls through to that one.
        table["sourceDisplayTitle"] = [](LumoDisplayMetadata& m, OptionalValue const& value) {
            m.setValueDirectly(value, "SourceInternationalTitle");
        };
        // These values are derived, so a write to them is dropped. Without the empty setters the
        // lookup in setter() would go on to the base class.
        for (char const* ignored : {"sourceMediaType", "sourceModificationDate", "sourceSizeDescription",
                                    "sourceLockedState", "sourceUnreadFiles"})
            table[ignored] = [](LumoDisplayMetadata&, OptionalValue const&) {};
        return table;
    }();
    return setters;
}

} // namespace

void LumoSourceDisplayMetadata::setDisplayMetadata(Dictionary display, std::optional<Dictionary> searchable,
                                                   MXFFileSource* source, bool merge)
{
    // The source is assigned after the base call, so any hook the base may run meanwhile still
    // sees the previous source.
    LumoDisplayMetadata::setDisplayMetadata(std::move(display), std::move(searchable), merge);
    source_ = source;
}

std::span<Foundation::Observable::KeyDependency const> LumoSourceDisplayMetadata::keyDependencies() const
{
    // The displayed title is computed from these two bindings, so a change of either has to count
    // as a change of the title, or a view bound to it would keep the old text.
    static KeyDependency const dependencies[] = {{"sourceDisplayTitle", "sourceAsciiTitle"},
                                                 {"sourceDisplayTitle", "sourceInternationalTitle"}};
    return dependencies;
}

LumoDisplayMetadata::Getter const* LumoSourceDisplayMetadata::getter(std::string const& key) const
{
    Getter const* own = entryOf(sourceGetters(), key);
    return own != nullptr ? own : LumoDisplayMetadata::getter(key);
}

LumoDisplayMetadata::Setter const* LumoSourceDisplayMetadata::setter(std::string const& key) const
{
    Setter const* own = entryOf(sourceSetters(), key);
    return own != nullptr ? own : LumoDisplayMetadata::setter(key);
}

std::vector<std::string> const& LumoSourceDisplayMetadata::searchableMetadataKeys() const
{
    static std::vector<std::string> const keys = [] {
        std::vector<std::string> list;
        for (SourceKey const& entry : SourceKeys)
            if (entry.searchable)
                list.emplace_back(entry.metadataKey);
        return list;
    }();
    return keys;
}

// Searches all entries, searchable or not: "SourceKeyframe" gives "KEYFRAME" though
// searchableMetadataKeys() leaves it out. The match is exact, so the binding "sourceKeyframe"
// gives nothing.
std::optional<std::string> LumoSourceDisplayMetadata::mapMetadataKeyToSearchableKey(std::string const& key) const
{
    for (SourceKey const& entry : SourceKeys)
        if (key == entry.metadataKey)
            return std::string(entry.column);
    return std::nullopt;
}

std::optional<std::string> LumoSourceDisplayMetadata::mapSearchableKeyToMetadataKey(std::string const& column) const
{
    for (SourceKey const& entry : SourceKeys)
        if (column == entry.column)
            return std::string(entry.metadataKey);
    return std::nullopt;
}

// An unknown key counts as not revertable. "SourceUserDiscId" shows that a searchable key need not
// be revertable either.
bool LumoSourceDisplayMetadata::searchableKeyIsRevertable(std::string const& key) const
{
    for (SourceKey const& entry : SourceKeys)
        if (key == entry.metadataKey)
            return entry.revertable;
    return false;
}

void LumoSourceDisplayMetadata::metadataWasChangedForKeyPath(std::string const& key)
{
    LumoDisplayMetadata::metadataWasChangedForKeyPath(key);
    if (source_ != nullptr)
        source_->sourceMetadataWasChangedForKeyPath(key);
}

// For the name, validating is the act itself: the source is renamed here, and on success the name
// it settled on replaces the value. Call it only when the rename is wanted. Other keys go to
// validateText(), and one it gives no verdict on is accepted.
bool LumoSourceDisplayMetadata::validateValue(OptionalValue* value, std::string const& key, Foundation::Error* error)
{
    if (value == nullptr)
        return false;
    if (key == NameRule.key) {
        std::string name = *value && (*value)->is<std::string>() ? (*value)->as<std::string>() : std::string();
        // "..Reel.1" becomes "Reel.1", and "..." becomes empty. A value that is not a string also
        // counts as an empty name, and renameSource() is left to decide about it.
        name.erase(0, name.find_first_not_of('.') == std::string::npos ? name.size() : name.find_first_not_of('.'));
        name = UTF16Text::toUTF8(UTF16Text::prefix(UTF16Text::fromUTF8(name), 255));
        std::optional<std::string> const renamed = source_ != nullptr ? source_->renameSource(name) : std::nullopt;
        if (renamed) {
            *value = Value(*renamed);
            return true;
        }
        // Without a source the rename counts as refused. The caller's value is left as it was.
        if (error != nullptr)
            *error = validationError(NameRule.code, NameRule.title, NameRule.message);
        return false;
    }
    return validateText(TextRules, value, key, error).value_or(true);
}

// --- file-system facts and the catalogue ---------------------------------------------

std::optional<Dictionary> LumoSourceDisplayMetadata::filesystemProperties(std::string const& path)
{
    struct statvfs facts {};
    if (::statvfs(path.c_str(), &facts) != 0)
        return std::nullopt;
    // Block counts are in units of f_frsize, so 1000 blocks of 4096 give 4096000 bytes. The free
    // figure uses f_bavail, the blocks open to ordinary users, which can be fewer than all free
    // blocks.
    auto const bytes = [&](fsblkcnt_t blocks) { return Value(static_cast<std::int64_t>(blocks * facts.f_frsize)); };
    return Dictionary{{"NSFileSystemSize", bytes(facts.f_blocks)}, {"NSFileSystemFreeSize", bytes(facts.f_bavail)}};
}

std::optional<Dictionary> LumoSourceDisplayMetadata::filesystemRootProperties(std::string const& path)
{
    // stat() follows symbolic links, so a linked folder gives the facts of its target.
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0)
        return std::nullopt;
    return Dictionary{{"NSFileSize", Value(static_cast<std::int64_t>(facts.st_size))},
                      {"NSFileModificationDate", Value(dateOf(facts.st_mtim))}};
}

// A reading that fails leaves the earlier facts in place, so a folder that has gone away keeps its
// last known size and date. Saving comes last so that the catalogue row holds the new facts.
void LumoSourceDisplayMetadata::fetchFilesystemProperties()
{
    std::optional<std::string> const root = source_ != nullptr ? source_->rootPath() : std::nullopt;
    if (root) {
        if (std::optional<Dictionary> facts = filesystemProperties(*root))
            setObjectIfChanged(Value(std::move(*facts)), "SourceFilesystemProperties");
        if (std::optional<Dictionary> facts = filesystemRootProperties(*root))
            setObjectIfChanged(Value(std::move(*facts)), "SourceFilesystemRootProperties");
    }
    if (source_ != nullptr)
        setObjectIfChanged(Value(source_->isWritable()), "SourceFilesystemWritable");
    saveToDatabase(false);
}

void LumoSourceDisplayMetadata::restoreFromDatabase()
{
    if (source_ == nullptr)
        return;
    LumoDatabase& db = LumoDatabase::sharedDatabase();
    std::optional<Value> const archive = db.discMetadataArchiveForDiscID(source_->persistentSourceID());
    std::optional<LumoDatabaseRow> const record = db.discMetadataForDiscID(source_->persistentSourceID());
    // A missing row, or an archive that is not a dictionary, becomes an empty dictionary. The base
    // version is called because it leaves source_ alone.
    LumoDisplayMetadata::setDisplayMetadata(archive && archive->is<Dictionary>() ? archive->as<Dictionary>() : Dictionary{},
                                            record.value_or(Dictionary{}), false);
}

void LumoSourceDisplayMetadata::saveToDatabase(bool)
{
    // A source whose ID is still 0 is skipped without notice, and its metadata stays in memory
    // only.
    if (source_ == nullptr || source_->persistentSourceID() == 0)
        return;
    LumoDatabase::sharedDatabase().setDiscMetadata(Value(displayMetadata()), searchableMetadata(),
                                                   source_->persistentSourceID());
}

// Hands over just the changes with their mode, under the same ID rule as saveToDatabase(), which
// is what writes the full archive.
void LumoSourceDisplayMetadata::writeChangesToDatabase(Dictionary const& changes, std::int32_t changedMode, bool)
{
    if (source_ == nullptr || source_->persistentSourceID() == 0)
        return;
    LumoDatabase::sharedDatabase().setSearchableDiscMetadata(changes, source_->persistentSourceID(), changedMode);
}
