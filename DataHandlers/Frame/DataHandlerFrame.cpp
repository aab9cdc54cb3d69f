/*
 * Keeps a handler alive through a Memory Manager handle whose block holds just a raw pointer to a
 * heap-allocated shared_ptr. newHandlerStorage builds that pair, handlerOf and delegateCall read
 * through it, and disposeHandlerStorage takes it apart, once, after the instance's last call.
 */
#include "DataHandlers/Frame/DataHandlerFrame.h"

#include <cstring>
#include <new>

namespace DataHandlers {

using namespace QuickTime;

namespace {

using Held = std::shared_ptr<DataHandling>;

Held* heldIn(Handle storage)
{
    // The size check turns away a handle of another shape before its bytes are read as a pointer.
    if (storage == nullptr || *storage == nullptr || GetHandleSize(storage) != static_cast<Size>(sizeof(Held*)))
        return nullptr;
    Held* held = nullptr;
    std::memcpy(&held, *storage, sizeof held);
    return held;
}

} // namespace

DataHandling* handlerOf(Handle storage)
{
    Held* const held = heldIn(storage);
    return held == nullptr ? nullptr : held->get();
}

Handle newHandlerStorage(std::shared_ptr<DataHandling> handler)
{
    if (handler == nullptr)
        return nullptr;
    Handle const storage = NewHandleClear(static_cast<Size>(sizeof(Held*)));
    if (storage == nullptr)
        return nullptr;
    Held* const held = new (std::nothrow) Held(std::move(handler));
    if (held == nullptr) {
        DisposeHandle(storage);
        return nullptr;
    }
    std::memcpy(*storage, &held, sizeof held);
    return storage;
}

void disposeHandlerStorage(Handle storage)
{
    // Must come before DisposeHandle, because the pointer lives in the handle's block; a null
    // result makes the delete a no-op.
    delete heldIn(storage);
    if (storage != nullptr)
        DisposeHandle(storage);
}

ComponentResult delegateCall(ComponentParameters* params, Handle storage)
{
    DataHandling* const handler = handlerOf(storage);
    LumoQuickTimeComponent* const delegate = handler == nullptr ? nullptr : handler->delegate();
    if (delegate == nullptr || delegate->component() == nullptr)
        return badComponentSelector;
    return detail::callComponent(delegate->component(), params);
}

ComponentResult storeSize32(wide size, long* fileSize)
{
    if (size < 0 || size > 0x7FFFFFFF)
        return paramErr;
    *fileSize = static_cast<long>(size);
    return noErr;
}

} // namespace DataHandlers
