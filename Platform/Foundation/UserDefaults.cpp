/*
 * Keeps settings in two layers: stored_, read from the domain's property list, hides registered_,
 * which lives in memory only. Each setObject locks mutex_ and then a lock file, reads the file
 * again, takes in what others changed and writes the whole list back. adopt is where stored_
 * changes after construction, and it works out which visible values differ. Those changes go to
 * observers through tell once the locks are released.
 */
#include "Foundation/UserDefaults.h"

#include "Foundation/Bundle.h"
#include "Foundation/Exception.h"
#include "Foundation/FileLock.h"
#include "Foundation/PropertyList.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace Foundation {

namespace {

std::string configurationFolder()
{
    // A relative or empty XDG_CONFIG_HOME is passed over, so the folder does not depend on the
    // working directory.
    if (char const* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        return config;
    char const* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config";
}

// `word` must be in lower case already; only A to Z in `text` are folded, whatever the locale.
bool equalIgnoringCase(std::string_view text, std::string_view word)
{
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    return true;
}

// The number a text begins with, after spaces; 0 when none.
template <class Number>
Number leadingNumber(std::string const& text)
{
    std::size_t start = text.find_first_not_of(" \t\n");
    if (start == std::string::npos)
        return 0;
    // from_chars takes a minus sign but no plus.
    if (text[start] == '+')
        ++start;
    // Stays 0 when from_chars finds no number or one out of range: "42px" gives 42, "abc" gives 0.
    Number number = 0;
    std::from_chars(text.data() + start, text.data() + text.size(), number);
    return number;
}

} // namespace

UserDefaults::UserDefaults(std::string domain, std::string folder) : domain_(std::move(domain))
{
    // The domain becomes a file name: a slash would lead to another folder, and a NUL would cut
    // the path short in the C calls.
    if (domain_.empty() || domain_ == "." || domain_ == ".." || domain_.find('/') != std::string::npos ||
        domain_.find('\0') != std::string::npos)
        throw Exception("UserDefaults", "Not a defaults domain: \"" + domain_ + "\"");
    folder_ = folder.empty() ? configurationFolder() : std::move(folder);
    path_ = folder_ + "/" + domain_ + ".plist";
    // load reads path_, so this comes last.
    stored_ = load().values;
}

UserDefaults& UserDefaults::standard()
{
    // The identifier is looked up once, on first use; one that is missing, empty or no string
    // gives way to the fixed name.
    static UserDefaults defaults([] {
        Value const& identifier = valueForKey(Bundle::main().infoDictionary(), "CFBundleIdentifier");
        if (identifier.is<std::string>() && !identifier.as<std::string>().empty())
            return identifier.as<std::string>();
        return std::string("com.vorn.quel.skiffa");
    }());
    return defaults;
}

UserDefaults::Loaded UserDefaults::load() const
{
    struct stat status;
    // A file not there yet is normal on a first run, so it is answered before the reader below
    // could log a complaint.
    if (::stat(path_.c_str(), &status) != 0 && errno == ENOENT)
        return {};
    std::optional<Value> const read = PropertyList::fromFile(path_);
    if (!read || !read->is<Dictionary>()) {
        log("UserDefaults: \"%s\" is no property list of settings; it reads as empty", path_.c_str());
        // The false tells setObject to set the file aside before writing, and synchronize to keep
        // what is in memory.
        return {{}, false};
    }
    return {read->as<Dictionary>(), true};
}

// Later registrations replace earlier ones key by key. Nothing is written and no observer is told.
void UserDefaults::registerDefaults(Dictionary const& defaults)
{
    std::lock_guard const lock(mutex_);
    for (auto const& [key, value] : defaults)
        registered_.insert_or_assign(key, value);
}

// The caller holds mutex_. The value is returned as a copy, so it stays good after the lock is
// released.
Value UserDefaults::effective(std::string const& key) const
{
    if (auto const found = stored_.find(key); found != stored_.end())
        return found->second;
    return valueForKey(registered_, key);
}

Value UserDefaults::objectForKey(std::string const& key) const
{
    std::lock_guard const lock(mutex_);
    return effective(key);
}

bool UserDefaults::boolForKey(std::string const& key) const
{
    Value const value = objectForKey(key);
    if (value.is<std::string>()) {
        std::string const& text = value.as<std::string>();
        // "YES" and "True" count as true; any other text, such as "on" or "2", is false.
        return equalIgnoringCase(text, "yes") || equalIgnoringCase(text, "true") || text == "1";
    }
    return value.boolValue();
}

std::int64_t UserDefaults::integerForKey(std::string const& key) const
{
    Value const value = objectForKey(key);
    if (value.is<std::string>())
        return leadingNumber<std::int64_t>(value.as<std::string>());
    return value.integerValue();
}

double UserDefaults::doubleForKey(std::string const& key) const
{
    Value const value = objectForKey(key);
    if (value.is<std::string>())
        return leadingNumber<double>(value.as<std::string>());
    return value.realValue();
}

// Does not convert: a number asked for as a string gives nullopt, not its digits.
template <class T>
static std::optional<T> ofKind(Value const& value)
{
    if (!value.is<T>())
        return std::nullopt;
    return value.as<T>();
}

std::optional<std::string> UserDefaults::stringForKey(std::string const& key) const
{
    return ofKind<std::string>(objectForKey(key));
}

std::optional<Data> UserDefaults::dataForKey(std::string const& key) const
{
    return ofKind<Data>(objectForKey(key));
}

std::optional<Array> UserDefaults::arrayForKey(std::string const& key) const
{
    return ofKind<Array>(objectForKey(key));
}

std::optional<Dictionary> UserDefaults::dictionaryForKey(std::string const& key) const
{
    return ofKind<Dictionary>(objectForKey(key));
}

Dictionary UserDefaults::persistentDomain() const
{
    std::lock_guard const lock(mutex_);
    return stored_;
}

// The caller holds mutex_. Compares what a reader would see before and after, over the keys of
// both sets. With 12 registered and 14 stored, losing the stored value reports 14 to 12; had 12
// been stored, nothing would be reported.
std::vector<UserDefaults::Change> UserDefaults::adopt(Dictionary values)
{
    std::set<std::string> keys;
    for (auto const& entry : stored_)
        keys.insert(entry.first);
    for (auto const& entry : values)
        keys.insert(entry.first);
    std::vector<Change> changes;
    for (std::string const& key : keys) {
        Value before = effective(key);
        Value const& after = valueForKey(values, key);
        // A null counts as absent, so the registered value shows through.
        Value now = after.isNull() ? valueForKey(registered_, key) : after;
        if (!(before == now))
            changes.push_back({key, std::move(before), std::move(now)});
    }
    // Only now, since effective reads stored_ for the values before.
    stored_ = std::move(values);
    return changes;
}

bool UserDefaults::setObject(Value value, std::string const& key)
{
    std::vector<Change> changes;
    bool written = false;
    {
        std::lock_guard const lock(mutex_);
        std::error_code ignored;
        // The lock file lives in this folder, so the folder must exist first; a failure here shows
        // as a failed lock below.
        std::filesystem::create_directories(folder_, ignored);
        // Held from the reading to the writing, so that no other process using this lock can write
        // in between and lose its change. It is a file of its own because the settings file may be
        // renamed away below.
        FileLock const shared(path_ + ".lock");
        if (!shared.locked()) {
            log("UserDefaults: cannot lock \"%s.lock\"", path_.c_str());
            return false;
        }
        Loaded loaded = load();
        if (!loaded.readable) {
            // What could not be read is kept for the user, once, before the
            // first write replaces it.
            std::string const aside = path_ + ".unreadable";
            if (std::rename(path_.c_str(), aside.c_str()) == 0)
                log("UserDefaults: kept the unreadable settings as \"%s\"", aside.c_str());
        }
        // Another process's changes are taken in first, then this one.
        changes = adopt(loaded.values);
        // Changed as a copy: if the write fails, stored_ still matches what was read.
        Dictionary next = stored_;
        if (value.isNull())
            next.erase(key);
        else
            next.insert_or_assign(key, value);
        if (PropertyList::toFile(Value(next), path_, PropertyList::Format::XML)) {
            // One key can appear twice: with 1 in memory, 2 in the file and 3 being set, observers
            // hear 1 to 2, then 2 to 3.
            std::vector<Change> mine = adopt(std::move(next));
            changes.insert(changes.end(), mine.begin(), mine.end());
            written = true;
        } else {
            log("UserDefaults: cannot write \"%s\" of \"%s\"", key.c_str(), path_.c_str());
        }
    }
    // Told after both locks are released, so an observer may read or set defaults itself. After a
    // failed write this still reports what other processes changed.
    tell(changes);
    return written;
}

bool UserDefaults::removeObject(std::string const& key)
{
    return setObject(Value(), key);
}

// Only reads, as setObject writes at once. An unreadable file leaves the values in memory alone.
bool UserDefaults::synchronize()
{
    std::vector<Change> changes;
    bool readable;
    {
        std::lock_guard const lock(mutex_);
        Loaded loaded = load();
        readable = loaded.readable;
        if (readable)
            changes = adopt(std::move(loaded.values));
    }
    tell(changes);
    return readable;
}

UserDefaults::Observation UserDefaults::addObserver(std::string const& key, Observer observer)
{
    // The key serves as the notification's name and this object as its sender; "old" and "new"
    // must match what tell puts in.
    return observers_.addObserver(key, this, [observer = std::move(observer)](Notification const& notification) {
        observer(Change{notification.name, valueForKey(notification.userInfo, "old"),
                        valueForKey(notification.userInfo, "new")});
    });
}

// Call without mutex_ held: observers may come back into methods that lock it.
void UserDefaults::tell(std::vector<Change> const& changes)
{
    for (Change const& change : changes)
        observers_.post(change.key, this, Dictionary{{"old", change.oldValue}, {"new", change.newValue}});
}

} // namespace Foundation
