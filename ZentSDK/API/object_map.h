// The handle table: plain numbers for the library's live objects. It refers
// to its objects weakly; their owners (the volume manager for volumes, a
// volume for its files and searches) keep them alive. An entry whose object
// is gone stays, dead, until it is erased or cleaned. Handles count from 0
// and are never handed out twice; -1 is never a handle.
//
// Every operation holds the table's lock from start to end; insert takes the
// fresh object's lock after it. erase may destroy the object under the
// table's lock, so no destructor may call into the table.
#pragma once

#include "ZentSDK/API/object.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace ZENTCORE {

class object_map {
public:
    object_map() = default;
    object_map(object_map const&) = delete;
    object_map& operator=(object_map const&) = delete;
    // Warns on standard error when handles were never erased: "Warning: 3
    // objects were not explicitly released".
    virtual ~object_map();

    // Gives the object the next handle and returns it; an object that
    // already has one is refused (-1).
    virtual std::int32_t insert(std::shared_ptr<object> const& obj);
    // The handle's object, kept alive for as long as the caller holds it;
    // -4 "handle not found", or -4 "handle specifies invalid object" when the
    // object is gone.
    virtual std::shared_ptr<object> find(std::int32_t handle) const;
    // Ends the handle for good. -4 "handle not found"; -7 "handle in use"
    // while anyone else holds the object. A dead entry is simply removed.
    virtual void erase(std::int32_t handle);
    virtual void clear();
    // Removes every dead entry.
    virtual void clean();
    // Entries, dead ones included.
    virtual std::size_t size() const;
    virtual bool empty() const;

    // Removes the handle's entry when its object is gone; true when it did.
    // Closing a handle whose object went with its volume reports the dead
    // handle and leaves nothing behind.
    bool eraseIfDead(std::int32_t handle);

private:
    mutable std::mutex mutex_;
    std::map<std::int32_t, std::weak_ptr<object>> map_;
    std::int32_t next_ = 0;
};

} // namespace ZENTCORE
