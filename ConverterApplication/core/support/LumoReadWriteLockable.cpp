/*
 * Implements nested acquisition over one pthread read-write lock per lockable. A thread-local map
 * records how often the calling thread holds each lockable and whether it holds it for writing;
 * acquiring and releasing look there first and touch the pthread lock only when the count leaves 0
 * or returns to it. Because the map belongs to one thread it needs no lock of its own, and a hold
 * must be released on the thread that took it.
 */
#include "ConverterApplication/core/support/LumoReadWriteLockable.h"

#include "Foundation/Exception.h"

#include <map>

namespace {

struct Holding {
    int count = 0;
    bool writing = false;
};

// What the calling thread holds, per lockable. An entry lives only while
// its count is above 0, so a lockable's address is never looked up after
// its last release.
std::map<LumoReadWriteLockable const*, Holding>& holdings()
{
    thread_local std::map<LumoReadWriteLockable const*, Holding> held;
    return held;
}

} // namespace

LumoReadWriteLockable::LumoReadWriteLockable()
{
    pthread_rwlock_init(&lock_, nullptr);
}

LumoReadWriteLockable::~LumoReadWriteLockable()
{
    pthread_rwlock_destroy(&lock_);
}

void LumoReadWriteLockable::acquireReadLock()
{
    auto& held = holdings();
    auto const found = held.find(this);
    if (found != held.end()) {
        ++found->second.count;
        return;
    }
    // The entry is made before the lock is taken, so that a failed allocation throws while nothing
    // is locked yet.
    Holding& holding = held[this];
    pthread_rwlock_rdlock(&lock_);
    holding.count = 1;
}

void LumoReadWriteLockable::acquireWriteLock()
{
    auto& held = holdings();
    auto const found = held.find(this);
    if (found != held.end()) {
        if (!found->second.writing)
            Foundation::throwString("LumoReadWriteLockable: write lock requested while the read lock is held");
        ++found->second.count;
        return;
    }
    Holding& holding = held[this];
    pthread_rwlock_wrlock(&lock_);
    holding = Holding{1, true};
}

bool LumoReadWriteLockable::tryAcquireWriteLock()
{
    auto& held = holdings();
    if (held.count(this) != 0) {
        acquireWriteLock();
        return true;
    }
    Holding& holding = held[this];
    if (pthread_rwlock_trywrlock(&lock_) != 0) {
        // The entry made above must go again: left behind with count 0, it would make the thread's
        // next acquisition look nested and skip the real lock.
        held.erase(this);
        return false;
    }
    holding = Holding{1, true};
    return true;
}

void LumoReadWriteLockable::releaseReadWriteLock()
{
    auto& held = holdings();
    auto const found = held.find(this);
    if (found == held.end())
        Foundation::throwString("LumoReadWriteLockable: lock released that the thread does not hold");
    if (--found->second.count > 0)
        return;
    held.erase(found);
    pthread_rwlock_unlock(&lock_);
}

int LumoReadWriteLockable::nestingCount() const
{
    auto const& held = holdings();
    auto const found = held.find(this);
    return found == held.end() ? 0 : found->second.count;
}
