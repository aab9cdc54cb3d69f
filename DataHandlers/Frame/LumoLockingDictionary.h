// A dictionary that a reader thread and the host's thread share: every read
// and write holds the object's own lock.
#pragma once

#include "Foundation/Value.h"

#include <mutex>
#include <optional>
#include <string>

namespace DataHandlers {

class LumoLockingDictionary {
public:
    LumoLockingDictionary() = default;
    explicit LumoLockingDictionary(Foundation::Dictionary properties);

    // None for a key that is not there.
    std::optional<Foundation::Value> objectForKey(std::string const& key) const;
    void setObject(Foundation::Value value, std::string const& key);
    Foundation::Dictionary snapshot() const;

private:
    mutable std::mutex lock_;
    Foundation::Dictionary properties_;
};

} // namespace DataHandlers
