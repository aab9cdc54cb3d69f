/*
 * Numbers live objects, finds them again by number and retires the numbers. Entries are weak, so a
 * lookup has to turn one into a shared pointer and can fail in two ways: the number is unknown, or
 * its object is already destroyed. The operations share one mutex that is not recursive, so none
 * of them may call another.
 */
#include "ZentSDK/API/object_map.h"

#include "ZentSDK/SDKCommon/SDKException.h"

#include <cstdio>
#include <string>

namespace ZENTCORE {

object_map::~object_map()
{
    if (map_.empty())
        return;
    std::size_t const count = map_.size();
    // Dead entries count as well. One entry gives "1 object was", three give "3 objects were".
    std::string const line = "Warning: " + std::to_string(count) + " object" + (count < 2 ? " was" : "s were") +
                             " not explicitly released\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::int32_t object_map::insert(std::shared_ptr<object> const& obj)
{
    std::lock_guard const lock(mutex_);
    assertionCheck(__FILE__, __LINE__, obj != nullptr, SDKError::Internal, "cannot insert an empty object");
    assertionCheck(__FILE__, __LINE__, obj->handle() == -1, SDKError::Internal, "cannot insert an object that already has a handle");
    std::lock_guard const objectLock(obj->mutex());
    std::int32_t const handle = next_++;
    obj->handle_ = handle;
    map_.emplace(handle, obj);
    return handle;
}

std::shared_ptr<object> object_map::find(std::int32_t handle) const
{
    std::lock_guard const lock(mutex_);
    auto const entry = map_.find(handle);
    assertionCheck(__FILE__, __LINE__, entry != map_.end(), SDKError::InvalidHandle, "handle not found");
    std::shared_ptr<object> found = entry->second.lock();
    assertionCheck(__FILE__, __LINE__, found != nullptr, SDKError::InvalidHandle, "handle specifies invalid object");
    return found;
}

void object_map::erase(std::int32_t handle)
{
    std::lock_guard const lock(mutex_);
    auto const entry = map_.find(handle);
    assertionCheck(__FILE__, __LINE__, entry != map_.end(), SDKError::InvalidHandle, "handle not found");
    // The last reference may be this one: the object then goes with it.
    std::shared_ptr<object> const held = entry->second.lock();
    // held is itself one reference, so a count of 1 means nobody else has the object. An owner
    // that still keeps it makes the count 2, and the entry stays.
    assertionCheck(__FILE__, __LINE__, held == nullptr || held.use_count() == 1, SDKError::Busy, "handle in use");
    map_.erase(entry);
}

void object_map::clear()
{
    std::lock_guard const lock(mutex_);
    // next_ is not reset, so numbers handed out before the clearing do not come to mean new
    // objects.
    map_.clear();
}

void object_map::clean()
{
    std::lock_guard const lock(mutex_);
    std::erase_if(map_, [](auto const& entry) { return entry.second.expired(); });
}

std::size_t object_map::size() const
{
    std::lock_guard const lock(mutex_);
    return map_.size();
}

bool object_map::empty() const
{
    std::lock_guard const lock(mutex_);
    return map_.empty();
}

bool object_map::eraseIfDead(std::int32_t handle)
{
    std::lock_guard const lock(mutex_);
    auto const entry = map_.find(handle);
    // False covers both an unknown number and an object that is still alive; a live object's entry
    // is left alone.
    if (entry == map_.end() || !entry->second.expired())
        return false;
    map_.erase(entry);
    return true;
}

} // namespace ZENTCORE
