/*
 * Guards a property dictionary with one lock so that threads can share it. Lookups and snapshots
 * return by value, copied while the lock is held, so no caller keeps a reference into the
 * dictionary while setObject adds or replaces an entry.
 */
#include "DataHandlers/Frame/LumoLockingDictionary.h"

#include <utility>

namespace DataHandlers {

LumoLockingDictionary::LumoLockingDictionary(Foundation::Dictionary properties) : properties_(std::move(properties)) {}

std::optional<Foundation::Value> LumoLockingDictionary::objectForKey(std::string const& key) const
{
    std::lock_guard const hold(lock_);
    auto const found = properties_.find(key);
    if (found == properties_.end())
        return std::nullopt;
    return found->second;
}

void LumoLockingDictionary::setObject(Foundation::Value value, std::string const& key)
{
    std::lock_guard const hold(lock_);
    properties_.insert_or_assign(key, std::move(value));
}

Foundation::Dictionary LumoLockingDictionary::snapshot() const
{
    std::lock_guard const hold(lock_);
    return properties_;
}

} // namespace DataHandlers
