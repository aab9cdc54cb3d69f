// The most recently used objects, up to a capacity: adding moves an object to
// the front, and those that fall off the end are told before they go, so that
// they can release what they cache. Objects are the same when they are the
// same object. Used on the main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class LumoLRU;

class LumoLRUClient {
public:
    virtual ~LumoLRUClient() = default;
    // The object dropped out of the list; it is still in it during the call.
    virtual void removedFromLRU(LumoLRU& lru) { (void)lru; }
};

class LumoLRU {
public:
    explicit LumoLRU(std::size_t capacity) : capacity_(capacity) {}

    // Null is ignored.
    void addObjectAndPurge(std::shared_ptr<LumoLRUClient> const& object);
    // Each object in turn goes to the front (the last one ends up first);
    // then those beyond the capacity are told, in list order, and removed.
    void addObjectsAndPurge(std::vector<std::shared_ptr<LumoLRUClient>> const& objects);

    // Most recently used first.
    std::vector<std::shared_ptr<LumoLRUClient>> const& objects() const { return lru_; }
    std::size_t capacity() const { return capacity_; }

private:
    std::vector<std::shared_ptr<LumoLRUClient>> lru_;
    std::size_t capacity_;
};
