/*
 * Keeps a list ordered by last use and cuts it to its capacity after each batch of additions,
 * telling the objects cut off.
 */
#include "ConverterApplication/core/support/LumoLRU.h"

#include <algorithm>

void LumoLRU::addObjectAndPurge(std::shared_ptr<LumoLRUClient> const& object)
{
    if (object)
        addObjectsAndPurge({object});
}

void LumoLRU::addObjectsAndPurge(std::vector<std::shared_ptr<LumoLRUClient>> const& objects)
{
    for (std::shared_ptr<LumoLRUClient> const& object : objects) {
        if (!object)
            continue;
        // Taken out before it goes in again, so an object is listed once. With capacity 2 and A, B
        // listed, adding C gives C, A, B, and B leaves.
        std::erase(lru_, object);
        lru_.insert(lru_.begin(), object);
    }
    if (lru_.size() <= capacity_)
        return;
    // Told first, removed after: a client may look at the list it leaves.
    std::vector<std::shared_ptr<LumoLRUClient>> const leaving(lru_.begin() + static_cast<std::ptrdiff_t>(capacity_),
                                                              lru_.end());
    for (std::shared_ptr<LumoLRUClient> const& object : leaving)
        object->removedFromLRU(*this);
    lru_.resize(capacity_);
}
