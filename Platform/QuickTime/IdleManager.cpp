/*
 * Keeps one wanted idle time per manager, as microseconds of the steady clock. The three setters
 * all store through one locked helper, each replacing the earlier request, and the getter reads
 * under the same lock. Closing deletes the record and its lock, so no other call may still be
 * using the manager.
 */
#include "QuickTime/IdleManager.h"

#include <chrono>
#include <limits>
#include <mutex>
#include <new>
#include <optional>

namespace QuickTime {

// A component may ask from its own threads while the client reads.
struct IdleManagerRecord {
    std::mutex lock;
    // Empty until the first request, which keeps "nothing asked" apart from "never".
    std::optional<std::int64_t> next;
};

namespace {

constexpr TimeScale microseconds = 1000000;
constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();

std::int64_t now()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

OSErr ask(IdleManager im, std::int64_t at)
{
    if (im == nullptr)
        return paramErr;
    std::lock_guard<std::mutex> lock(im->lock);
    im->next = at;
    return noErr;
}

} // namespace

IdleManager QTIdleManagerOpen()
{
    return new (std::nothrow) IdleManagerRecord;
}

OSErr QTIdleManagerClose(IdleManager im)
{
    if (im == nullptr)
        return paramErr;
    delete im;
    return noErr;
}

OSErr QTIdleManagerSetNextIdleTimeDelta(IdleManager im, TimeValue64 duration, TimeScale scale)
{
    if (scale <= 0 || duration < 0)
        return paramErr;
    // The product is formed in 128 bits so a long duration cannot overflow it. A duration of 1 at
    // scale 4 gives 250000 microseconds.
    __int128 const delta = static_cast<__int128>(duration) * microseconds / scale;
    std::int64_t const start = now();
    // Comparing with the room left before the largest time avoids overflow in the addition; a
    // delta too long to represent becomes "never".
    return ask(im, delta >= never - start ? never : start + static_cast<std::int64_t>(delta));
}

OSErr QTIdleManagerSetNextIdleTimeNow(IdleManager im)
{
    return ask(im, now());
}

OSErr QTIdleManagerSetNextIdleTimeNever(IdleManager im)
{
    return ask(im, never);
}

OSErr QTIdleManagerGetNextIdleTime(IdleManager im, TimeRecord* nextIdle)
{
    if (im == nullptr || nextIdle == nullptr)
        return paramErr;
    std::lock_guard<std::mutex> lock(im->lock);
    *nextIdle = im->next ? TimeRecord{*im->next, microseconds, nullptr} : TimeRecord{0, 0, nullptr};
    return noErr;
}

} // namespace QuickTime
