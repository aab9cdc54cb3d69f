// Handles: owning, resizable blocks of bytes reached through a master
// pointer, so that a caller may hold the handle while the block moves when
// it grows. `*handle` is the block's first byte; a typed handle
// (ImageDescription**) reads the block as that record.
#pragma once

#include "QuickTime/Types.h"

namespace QuickTime {

using Ptr = char*;
using Handle = char**;

// A new block of the size, uncleared or cleared; null when the size is
// negative or the memory cannot be had (MemError tells which).
Handle NewHandle(Size size);
Handle NewHandleClear(Size size);
// The block's size; 0 and nilHandleErr for a null handle.
Size GetHandleSize(Handle handle);
// Grows (the new bytes cleared) or shrinks the block; the master pointer
// follows the block, so `*handle` must be read again afterwards.
void SetHandleSize(Handle handle, Size size);
void DisposeHandle(Handle handle);
// Blocks never move behind a caller's back here: locking is not needed.
inline void HLock(Handle) {}
inline void HUnlock(Handle) {}
// The status of this thread's last handle call.
OSErr MemError();

// A new handle holding a copy of the bytes (null, with MemError, on failure).
Handle NewHandleWithBytes(void const* bytes, Size size);

} // namespace QuickTime
