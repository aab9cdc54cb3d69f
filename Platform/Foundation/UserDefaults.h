// Settings of a domain that outlive the process and are shared with the
// other processes of the user: one XML property list per domain at
// $XDG_CONFIG_HOME/<domain>.plist (~/.config when that is unset), over a
// registration domain of defaults that lives in memory only. Every change is
// written at once: under a lock shared with the other processes the file is
// read again, the change applied and the file replaced whole, so that two
// processes writing different keys keep each other's. Reads answer what this
// object last read or wrote; `synchronize` reads the file again.
#pragma once

#include "Foundation/NotificationCenter.h"
#include "Foundation/Value.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Foundation {

class UserDefaults {
public:
    // Of one key whose value changed: the values as `objectForKey` answered
    // them before and after (registered defaults included; null for none).
    struct Change {
        std::string key;
        Value oldValue;
        Value newValue;
    };
    using Observer = std::function<void(Change const&)>;
    using Observation = NotificationCenter::Observation;

    // The domain in the folder (empty: $XDG_CONFIG_HOME, else ~/.config, as
    // they are now). A domain that is empty, holds "/" or is "." or ".."
    // raises a Foundation::Exception "UserDefaults".
    explicit UserDefaults(std::string domain, std::string folder = {});
    UserDefaults(UserDefaults const&) = delete;
    UserDefaults& operator=(UserDefaults const&) = delete;

    // The defaults of the main bundle's identifier ("CFBundleIdentifier" of
    // its information, "com.vorn.quel.skiffa" without one), made on first use.
    static UserDefaults& standard();

    std::string const& domain() const { return domain_; }
    std::string const& path() const { return path_; }

    // Adds the values to the registration domain (never written).
    void registerDefaults(Dictionary const& defaults);

    // The stored value, else the registered one, else null.
    Value objectForKey(std::string const& key) const;
    // Numbers by value; strings "YES", "true" or "1" in any case are yes;
    // anything else, and no value, is no.
    bool boolForKey(std::string const& key) const;
    // Numbers by value, strings by the number they begin with; else 0.
    std::int64_t integerForKey(std::string const& key) const;
    double doubleForKey(std::string const& key) const;
    // Values of that kind only; nothing for another kind or no value.
    std::optional<std::string> stringForKey(std::string const& key) const;
    std::optional<Data> dataForKey(std::string const& key) const;
    std::optional<Array> arrayForKey(std::string const& key) const;
    std::optional<Dictionary> dictionaryForKey(std::string const& key) const;
    // The stored values, without the registered ones.
    Dictionary persistentDomain() const;

    // Stores the value (null removes the key) and writes the file. No when
    // the file could not be written: the value then stays unchanged.
    bool setObject(Value value, std::string const& key);
    bool removeObject(std::string const& key);
    // Reads the file again; observers hear of the keys another process
    // changed. No when the file exists and cannot be read.
    bool synchronize();

    // Calls the observer, on the thread that made or found the change, for
    // every change of the key's value: set here, or by another process as a
    // write or `synchronize` of this object finds it.
    Observation addObserver(std::string const& key, Observer observer);

private:
    struct Loaded {
        Dictionary values;
        bool readable = true;
    };
    Loaded load() const;
    // Takes the file's values as the stored ones and gives the changes they
    // make; under mutex_.
    std::vector<Change> adopt(Dictionary values);
    Value effective(std::string const& key) const;
    void tell(std::vector<Change> const& changes);

    std::string const domain_;
    std::string folder_;
    std::string path_;
    mutable std::mutex mutex_;
    Dictionary registered_;
    Dictionary stored_;
    NotificationCenter observers_;
};

} // namespace Foundation
