// The read-write lock of a source, which its clips share. Acquisitions nest
// per thread and per lockable: the first acquisition of a lockable on a
// thread takes its lock in the mode asked for, nested ones only count, and
// the last release frees it. So a thread may hold the locks of several
// lockables at once, each locked for real.
#pragma once

#include <pthread.h>

class LumoReadWriteLocking {
public:
    virtual ~LumoReadWriteLocking() = default;
    virtual void acquireReadLock() = 0;
    virtual void acquireWriteLock() = 0;
    virtual void releaseReadWriteLock() = 0;
};

class LumoReadWriteLockable : public virtual LumoReadWriteLocking {
public:
    LumoReadWriteLockable();
    ~LumoReadWriteLockable() override;
    LumoReadWriteLockable(LumoReadWriteLockable const&) = delete;
    LumoReadWriteLockable& operator=(LumoReadWriteLockable const&) = delete;

    void acquireReadLock() override;
    // Raises when the thread holds this lockable for reading only: the lock
    // cannot be upgraded in place, and going on under the read lock would
    // let the caller write while others read.
    void acquireWriteLock() override;
    // As acquireWriteLock, but no when another thread holds the lock
    // (without waiting for it).
    bool tryAcquireWriteLock();
    // Raises when the thread holds nothing of this lockable.
    void releaseReadWriteLock() override;

    // How often the calling thread holds this lockable (0 when it does not).
    int nestingCount() const;

private:
    pthread_rwlock_t lock_;
};

// Holds a lockable for a scope, for reading or for writing.
class LumoLockScope {
public:
    enum Mode { reading, writing };
    LumoLockScope(LumoReadWriteLocking& lockable, Mode mode) : lockable_(lockable)
    {
        if (mode == writing)
            lockable_.acquireWriteLock();
        else
            lockable_.acquireReadLock();
    }
    ~LumoLockScope() { lockable_.releaseReadWriteLock(); }
    LumoLockScope(LumoLockScope const&) = delete;
    LumoLockScope& operator=(LumoLockScope const&) = delete;

private:
    LumoReadWriteLocking& lockable_;
};
