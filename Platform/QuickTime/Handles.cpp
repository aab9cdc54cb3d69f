/*
 * Hands out resizable byte blocks through a small record whose first field is the data pointer, so
 * the address a caller holds converts straight back to the record. Creation, sizing and disposal
 * each leave a status for the calling thread, which MemError reads without changing.
 */
#include "QuickTime/Handles.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace QuickTime {

namespace {

// The master pointer is the block's first field, so a Handle (the address of
// the master pointer) is also the address of its block record.
struct HandleBlock {
    char* bytes;
    Size size;
};
static_assert(offsetof(HandleBlock, bytes) == 0);

thread_local OSErr lastMemoryError = noErr;

HandleBlock* blockOf(Handle handle)
{
    return reinterpret_cast<HandleBlock*>(handle);
}

Handle makeHandle(Size size, bool clear)
{
    if (size < 0) {
        lastMemoryError = paramErr;
        return nullptr;
    }
    auto* block = new (std::nothrow) HandleBlock{nullptr, size};
    // A block of at least one byte, so that the master pointer is never null.
    char* bytes = block ? static_cast<char*>(clear ? std::calloc(static_cast<std::size_t>(size) + 1, 1)
                                                   : std::malloc(static_cast<std::size_t>(size) + 1))
                        : nullptr;
    // One path serves both failed allocations: when the record itself is missing, block is null
    // and deleting it does nothing.
    if (bytes == nullptr) {
        delete block;
        lastMemoryError = memFullErr;
        return nullptr;
    }
    block->bytes = bytes;
    lastMemoryError = noErr;
    return &block->bytes;
}

} // namespace

Handle NewHandle(Size size)
{
    return makeHandle(size, false);
}

Handle NewHandleClear(Size size)
{
    return makeHandle(size, true);
}

Size GetHandleSize(Handle handle)
{
    if (handle == nullptr) {
        lastMemoryError = nilHandleErr;
        return 0;
    }
    lastMemoryError = noErr;
    return blockOf(handle)->size;
}

void SetHandleSize(Handle handle, Size size)
{
    if (handle == nullptr) {
        lastMemoryError = nilHandleErr;
        return;
    }
    if (size < 0) {
        lastMemoryError = paramErr;
        return;
    }
    HandleBlock* const block = blockOf(handle);
    // The result goes into a separate pointer because a failed realloc leaves the old block
    // allocated; the handle then keeps its old bytes and size.
    char* const bytes = static_cast<char*>(std::realloc(block->bytes, static_cast<std::size_t>(size) + 1));
    if (bytes == nullptr) {
        lastMemoryError = memFullErr;
        return;
    }
    // Growing from 4 to 10 bytes clears bytes 4 to 9. The spare byte is not counted in the size
    // and is not cleared here.
    if (size > block->size)
        std::memset(bytes + block->size, 0, static_cast<std::size_t>(size - block->size));
    block->bytes = bytes;
    block->size = size;
    lastMemoryError = noErr;
}

void DisposeHandle(Handle handle)
{
    if (handle == nullptr) {
        lastMemoryError = nilHandleErr;
        return;
    }
    HandleBlock* const block = blockOf(handle);
    std::free(block->bytes);
    delete block;
    lastMemoryError = noErr;
}

OSErr MemError()
{
    return lastMemoryError;
}

// With size 0 the source is not read, so it may be null.
Handle NewHandleWithBytes(void const* bytes, Size size)
{
    Handle const handle = NewHandle(size);
    if (handle != nullptr && size > 0)
        std::memcpy(*handle, bytes, static_cast<std::size_t>(size));
    return handle;
}

} // namespace QuickTime
