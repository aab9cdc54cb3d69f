// The movie layer's environment: entering it per thread, the per-thread
// status of the last movie call, and the system facts the callers ask for.
#pragma once

#include "QuickTime/Types.h"

namespace QuickTime {

// A thread that works on movies brackets its work with these; they count per
// thread and always succeed.
OSErr EnterMoviesOnThread(UInt32 flags);
OSErr ExitMoviesOnThread();

// The status of this thread's last movie call. Every call of the movie
// interface sets it, also those that answer a value.
OSErr GetMoviesError();

// System facts by selector: 'qtim' (the movie layer's version, 7.6) and
// 'sysv' (the system version, 10.6), so that the callers' checks for track
// aperture modes (later than 7.1 or 10.5) pass. Other selectors are unknown.
OSErr Gestalt(OSType selector, SInt32* response);

inline constexpr OSType gestaltQuickTime = fourCC("qtim");
inline constexpr OSType gestaltSystemVersion = fourCC("sysv");

namespace detail {
// Sets this thread's movies error and answers it.
OSErr setMoviesError(OSErr status);
} // namespace detail

} // namespace QuickTime
