// The frame of a data handler component: an entry point that turns each
// call into an operation of one handler object per instance (DataHandling),
// made by the component's factory:
//
//   struct Factory {
//       static std::shared_ptr<DataHandling> createDataHandler(ComponentInstance self);
//       static char const* handlerName();
//   };
//
// The instance's storage is a handle holding a pointer to a
// std::shared_ptr<DataHandling>. Every table function answers paramErr
// without storage or for a null result pointer; selectors outside the table
// go to the handler's delegate, or answer badComponentSelector. No
// exception leaves the entry point: a call that throws answers paramErr.
// A module exports the frame's functions under their own names with
// SKIFFA_DATA_HANDLER_EXPORTS(Factory).
#pragma once

#include "DataHandlers/Frame/DataHandling.h"
#include "DataHandlers/Frame/LumoQuickTimeComponent.h"

#include <array>
#include <cstdint>
#include <memory>

namespace DataHandlers {

// The handler of a storage handle; null for none.
DataHandling* handlerOf(QuickTime::Handle storage);
// A storage handle holding the handler; null when memory runs out.
QuickTime::Handle newHandlerStorage(std::shared_ptr<DataHandling> handler);
// Deletes the shared_ptr the handle refers to, then the handle. The handler itself dies here only
// when no other shared_ptr owns it. Null is accepted and does nothing; a disposed handle must not
// be passed again.
void disposeHandlerStorage(QuickTime::Handle storage);
// The delegate path: the call passed on to the handler's delegate, or
// badComponentSelector.
QuickTime::ComponentResult delegateCall(QuickTime::ComponentParameters* params, QuickTime::Handle storage);

// The 32-bit calls' sizes: a size that does not fit is refused, not cut.
QuickTime::ComponentResult storeSize32(QuickTime::wide size, long* fileSize);

inline constexpr QuickTime::ComponentResult dataHandlerVersion = 0x00010001;

// Holds no instance state: its functions are static, and those that need the handler look it up
// from the storage handle passed in. A component call runs from dispatcher through
// dispatchSelector and the table to a table function, and from there to a DataHandling operation.
// Within an instance, open must come first, as it creates the storage, and close last, as it frees
// it.
template <class Factory>
struct DataHandlerFrame {
    using ComponentResult = QuickTime::ComponentResult;
    using Handle = QuickTime::Handle;
    using wide = QuickTime::wide;

    // The incoming storage is ignored, since this call is what creates it; the Component Manager
    // hands the new handle to later calls on self. If the factory throws, no handle has been
    // allocated yet. A null handler and a failed allocation both end as memFullErr.
    static ComponentResult open(Handle, QuickTime::ComponentInstance self)
    {
        Handle const storage = newHandlerStorage(Factory::createDataHandler(self));
        if (storage == nullptr)
            return QuickTime::memFullErr;
        QuickTime::SetComponentInstanceStorage(self, storage);
        return QuickTime::noErr;
    }

    // Drops the instance's share of the handler and frees the handle. Null storage also gets
    // noErr, so closing an instance whose open failed succeeds.
    static ComponentResult close(Handle storage, QuickTime::ComponentInstance)
    {
        disposeHandlerStorage(storage);
        return QuickTime::noErr;
    }

    // Needs no storage and does not ask the delegate: a selector outside the list gets 0 even when
    // the delegate would serve it.
    static ComponentResult canDo(Handle, QuickTime::SInt16 selector)
    {
        // The selectors callers ask about; the others served are not listed.
        switch (selector) {
        case -4: case -3: case -2: case -1: case 13: case 48: case 78:
            return 1;
        default:
            return 0;
        }
    }

    static ComponentResult version(Handle) { return dataHandlerVersion; }

    // Like the other plain forwards here, returns the handler's status unchanged, so paramErr can
    // mean missing storage or the handler's own refusal.
    static ComponentResult openForRead(Handle storage)
    {
        DataHandling* const h = handlerOf(storage);
        return h == nullptr ? QuickTime::paramErr : h->openForRead();
    }

    static ComponentResult closeForRead(Handle storage)
    {
        DataHandling* const h = handlerOf(storage);
        return h == nullptr ? QuickTime::paramErr : h->closeForRead();
    }

    static ComponentResult setDataRef(Handle storage, Handle dataRef)
    {
        DataHandling* const h = handlerOf(storage);
        return h == nullptr ? QuickTime::paramErr : h->setDataRef(dataRef);
    }

    // The verdict goes out through equal, and the status only says whether the question could be
    // asked: a mismatch is still noErr, with 0 in equal. On paramErr equal is not written.
    static ComponentResult compareDataRef(Handle storage, Handle dataRef, QuickTime::Boolean* equal)
    {
        DataHandling* const h = handlerOf(storage);
        if (h == nullptr || equal == nullptr)
            return QuickTime::paramErr;
        *equal = h->compareDataRef(dataRef);
        return QuickTime::noErr;
    }

    static ComponentResult task(Handle storage)
    {
        DataHandling* const h = handlerOf(storage);
        if (h == nullptr)
            return QuickTime::paramErr;
        // idle() reports no status, so a handler can signal trouble here only by throwing, which
        // dispatcher turns into paramErr. The same holds for setTimeBase, setIdleManager and
        // playbackHints.
        h->idle();
        return QuickTime::noErr;
    }

    // Both scheduling calls end here. The offset, schedule and completion pointers are passed on
    // unchecked, so a null one is the handler's to deal with. The frame neither waits for the data
    // nor calls completion itself.
    static ComponentResult scheduleData64(Handle storage, QuickTime::Ptr buffer, wide const* offset, long size,
                                          long refCon, QuickTime::DataHSchedulePtr schedule,
                                          QuickTime::DataHCompletionUPP completion)
    {
        DataHandling* const h = handlerOf(storage);
        return h == nullptr ? QuickTime::paramErr : h->scheduleData(buffer, offset, size, refCon, schedule, completion);
    }

    static ComponentResult scheduleData(Handle storage, QuickTime::Ptr buffer, long offset, long size, long refCon,
                                        QuickTime::DataHSchedulePtr schedule, QuickTime::DataHCompletionUPP completion)
    {
        // The low 32 bits of the word, unsigned: 0x80000000 is 2 GiB.
        wide const offset64 = static_cast<std::uint32_t>(offset);
        // offset64 is a local, so the pointer given to the handler is good only until this call
        // returns; a handler that reads later must copy the offset first. An offset of -1 arrives
        // as 4294967295.
        return scheduleData64(storage, buffer, &offset64, size, refCon, schedule, completion);
    }

    static ComponentResult finishData(Handle storage, QuickTime::Ptr buffer, QuickTime::Boolean cancel)
    {
        DataHandling* const h = handlerOf(storage);
        if (h == nullptr || buffer == nullptr)
            return QuickTime::paramErr;
        // Any nonzero cancel counts as true, not just 1.
        return h->finishData(buffer, cancel != 0);
    }

    static ComponentResult getFileSize(Handle storage, long* fileSize)
    {
        DataHandling* const h = handlerOf(storage);
        if (h == nullptr || fileSize == nullptr)
            return QuickTime::paramErr;
        // storeSize32 accepts 0 to 0x7FFFFFFF: a size of 2147483647 is stored, while 2147483648
        // gives paramErr and leaves fileSize untouched, so larger files need the 64-bit call.
        return storeSize32(h->fileSize(), fileSize);
    }

    // The flags travel through useFlags, so a reference the handler cannot use is still noErr,
    // with 0 stored.
    static ComponentResult canUseDataRef(Handle storage, Handle dataRef, long* useFlags)
    {
        DataHandling* const h = handlerOf(storage);
        if (h == nullptr || useFlags == nullptr)
            return QuickTime::paramErr;
        *useFlags = h->canUseDataRef(dataRef);
        return QuickTime::noErr;
    }

    static ComponentResult getVolumeList(Handle storage, QuickTime::DataHVolumeList* volumeList)
    {
        DataHandling* const h = handlerOf(storage);
        return h == nullptr ? QuickTime::paramErr : h->getVolumeList(volumeList);
    }

    static ComponentResult setTimeBase(Handle storage, QuickTime::TimeBase timeBase)
    {
        DataHandling* const h = handlerOf(storage);
        if (h == nullptr)
            return QuickTime::paramErr;
        h->setTimeBase(timeBase);
        return QuickTime::noErr;
    }

    // Has no range limit: a size of 3000000000 is stored as it is, where getFileSize answers
    // paramErr.
    static ComponentResult getFileSize64(Handle storage, wide* fileSize)
    {
        DataHandling* const h = handlerOf(storage);
        if (h == nullptr || fileSize == nullptr)
            return QuickTime::paramErr;
        *fileSize = h->fileSize();
        return QuickTime::noErr;
    }

    // Asynchronous in signature only: the size is found before the return, and completion runs
    // inside this call, on the caller's thread. Callers must therefore be ready for the callback
    // before the call comes back. A null completion makes this a plain getFileSize64.
    static ComponentResult getFileSizeAsync(Handle storage, wide* fileSize, QuickTime::DataHCompletionUPP completion,
                                            long refCon)
    {
        ComponentResult const status = getFileSize64(storage, fileSize);
        // Only success reaches the callback; after a failure the returned status is the sole
        // report. The size is already written when completion runs, so it can read the value
        // through the pointer it receives.
        if (status == QuickTime::noErr && completion != nullptr)
            completion(reinterpret_cast<QuickTime::Ptr>(fileSize), refCon, QuickTime::noErr);
        return status;
    }

    static ComponentResult setIdleManager(Handle storage, QuickTime::IdleManager manager)
    {
        DataHandling* const h = handlerOf(storage);
        if (h == nullptr)
            return QuickTime::paramErr;
        h->setIdleManager(manager);
        return QuickTime::noErr;
    }

    static ComponentResult playbackHints(Handle storage, long flags, unsigned long minOffset, unsigned long maxOffset,
                                         long bytesPerSecond)
    {
        DataHandling* const h = handlerOf(storage);
        if (h == nullptr)
            return QuickTime::paramErr;
        // The casts go through an unsigned type so that a bound with its top bit set stays
        // positive: 0xFFFFFFFF arrives as 4294967295, not -1, and the maximum does not fall below
        // the minimum.
        wide const min64 = static_cast<std::uint32_t>(minOffset);
        wide const max64 = static_cast<std::uint32_t>(maxOffset);
        // The bounds are locals here, so the handler must copy the values it wants to keep, not
        // the pointers.
        h->playbackHints(flags, &min64, &max64, bytesPerSecond);
        return QuickTime::noErr;
    }

    // The bounds come from the caller as pointers, so null is refused here. A handler can thus
    // read both without a check of its own, whichever form of the call was used.
    static ComponentResult playbackHints64(Handle storage, long flags, wide const* minOffset, wide const* maxOffset,
                                           long bytesPerSecond)
    {
        DataHandling* const h = handlerOf(storage);
        if (h == nullptr || minOffset == nullptr || maxOffset == nullptr)
            return QuickTime::paramErr;
        h->playbackHints(flags, minOffset, maxOffset, bytesPerSecond);
        return QuickTime::noErr;
    }

    struct Entry {
        QuickTime::SInt16 selector;
        QuickTime::ComponentFunctionUPP function;
    };

    // The routine descriptors, made once on first use.
    static std::array<Entry, 22> const& table()
    {
        using QuickTime::NewComponentFunctionUPP;
        // The first call builds the rows under the language's thread-safe initialisation;
        // afterwards they are only read. The count must match the rows: a smaller one does not
        // compile, and a larger one leaves zeroed entries at the end that would match selector 0
        // with a null function. A new function's parameters after storage must match what callers
        // of its selector pass. The available-size selectors share the file-size functions, so the
        // full size is reported as available.
        static std::array<Entry, 22> const entries{{
            {QuickTime::kComponentOpenSelect, NewComponentFunctionUPP(open)},
            {QuickTime::kComponentCloseSelect, NewComponentFunctionUPP(close)},
            {QuickTime::kComponentCanDoSelect, NewComponentFunctionUPP(canDo)},
            {QuickTime::kDataHOpenForReadSelect, NewComponentFunctionUPP(openForRead)},
            {QuickTime::kDataHCloseForReadSelect, NewComponentFunctionUPP(closeForRead)},
            {QuickTime::kDataHSetDataRefSelect, NewComponentFunctionUPP(setDataRef)},
            {QuickTime::kDataHCompareDataRefSelect, NewComponentFunctionUPP(compareDataRef)},
            {QuickTime::kDataHTaskSelect, NewComponentFunctionUPP(task)},
            {QuickTime::kDataHScheduleDataSelect, NewComponentFunctionUPP(scheduleData)},
            {QuickTime::kDataHFinishDataSelect, NewComponentFunctionUPP(finishData)},
            {QuickTime::kDataHGetFileSizeSelect, NewComponentFunctionUPP(getFileSize)},
            {QuickTime::kDataHGetAvailableFileSizeSelect, NewComponentFunctionUPP(getFileSize)},
            {QuickTime::kDataHCanUseDataRefSelect, NewComponentFunctionUPP(canUseDataRef)},
            {QuickTime::kDataHGetVolumeListSelect, NewComponentFunctionUPP(getVolumeList)},
            {QuickTime::kDataHSetTimeBaseSelect, NewComponentFunctionUPP(setTimeBase)},
            {QuickTime::kDataHScheduleData64Select, NewComponentFunctionUPP(scheduleData64)},
            {QuickTime::kDataHGetFileSize64Select, NewComponentFunctionUPP(getFileSize64)},
            {QuickTime::kDataHGetAvailableFileSize64Select, NewComponentFunctionUPP(getFileSize64)},
            {QuickTime::kDataHGetFileSizeAsyncSelect, NewComponentFunctionUPP(getFileSizeAsync)},
            {QuickTime::kDataHSetIdleManagerSelect, NewComponentFunctionUPP(setIdleManager)},
            {QuickTime::kDataHPlaybackHintsSelect, NewComponentFunctionUPP(playbackHints)},
            {QuickTime::kDataHPlaybackHints64Select, NewComponentFunctionUPP(playbackHints64)},
        }};
        return entries;
    }

    // Routes a call in a fixed order: the info flags answer, the delegate for what the handler
    // hands over, the frame's table, then the delegate again for what the table lacks. Asking the
    // handler before the table lets it give away even a selector the frame serves: if
    // shouldDelegateMessage is true for kDataHTaskSelect, the task row is not reached and the
    // delegate gets the call.
    static ComponentResult dispatchSelector(QuickTime::ComponentParameters* params, Handle storage)
    {
        QuickTime::SInt16 const selector = params->what;
        // Answered before any handler lookup, so it needs no storage, and neither the handler nor
        // its delegate sees it.
        if (selector == QuickTime::kDataHGetInfoFlagsSelect)
            return QuickTime::noErr;
        // These three must stay with the frame: at open there is no handler to ask yet, and a
        // delegated close would leave the handler and its handle unfreed.
        bool const lifecycle = selector == QuickTime::kComponentOpenSelect ||
                               selector == QuickTime::kComponentCloseSelect ||
                               selector == QuickTime::kComponentCanDoSelect;
        if (!lifecycle) {
            // Goes to the delegate without asking the handler. With no handler or no delegate the
            // answer is badComponentSelector, not paramErr.
            if (selector == -13)
                return delegateCall(params, storage);
            // Without a handler this test fails and the call falls through, so a table selector
            // still reaches its function and gets that function's answer for missing storage.
            if (DataHandling* const h = handlerOf(storage); h != nullptr && h->shouldDelegateMessage(selector))
                return delegateCall(params, storage);
        }
        // The first matching row wins, so a selector listed twice would use only the earlier one.
        // The storage becomes the function's first argument and the rest come from params.
        for (Entry const& entry : table())
            if (entry.selector == selector)
                return QuickTime::CallComponentFunctionWithStorage(storage, params, entry.function);
        return delegateCall(params, storage);
    }

    // Since this is noexcept, an exception that got past it would end the process, so the
    // catch-all must enclose everything that can throw. dispatchSelector and the table functions
    // let a throw pass up to here. An open whose factory throws, std::bad_alloc included, thus
    // answers paramErr, not memFullErr.
    static ComponentResult dispatcher(QuickTime::ComponentParameters* params, Handle storage) noexcept
    {
        ComponentResult result = QuickTime::paramErr;
        try {
            result = dispatchSelector(params, storage);
        } catch (...) {
            result = QuickTime::paramErr;
        }
        return result;
    }
};

} // namespace DataHandlers

// The module's exported functions, under their own names, over the frame of
// the factory: the entry point the Info.plist names and the table functions.
#define SKIFFA_DATA_HANDLER_EXPORT extern "C" __attribute__((visibility("default")))
// Use it at global scope in one source file per module: the functions have fixed extern "C" names,
// so a second use would clash at link time. The alias sits in an unnamed namespace to stay local
// to that file. MXFDataHandlerDispatcher is the wrapper that goes through the catch-all; the
// others call straight into the frame. A new table row is not exported by itself but needs its own
// wrapper here, and each line except the last must end in a backslash.
#define SKIFFA_DATA_HANDLER_EXPORTS(Factory)                                                                           \
    namespace {                                                                                                        \
    using SkiffaFrame = ::DataHandlers::DataHandlerFrame<Factory>;                                                     \
    }                                                                                                                  \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult MXFDataHandlerDispatcher(QuickTime::ComponentParameters* p,  \
                                                                                   QuickTime::Handle s)                \
    {                                                                                                                  \
        return SkiffaFrame::dispatcher(p, s);                                                                          \
    }                                                                                                                  \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult DispatchSelector(QuickTime::ComponentParameters* p,          \
                                                                           QuickTime::Handle s)                        \
    {                                                                                                                  \
        return SkiffaFrame::dispatchSelector(p, s);                                                                    \
    }                                                                                                                  \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult DataHandlerVersion(QuickTime::Handle s)                      \
    {                                                                                                                  \
        return SkiffaFrame::version(s);                                                                                \
    }                                                                                                                  \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult DataHandlerOpen(QuickTime::Handle s, QuickTime::ComponentInstance self) \
    { \
        return SkiffaFrame::open(s, self); \
    } \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult DataHandlerClose(QuickTime::Handle s, QuickTime::ComponentInstance self) \
    { \
        return SkiffaFrame::close(s, self); \
    } \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult DataHandlerCanDo(QuickTime::Handle s, QuickTime::SInt16 selector) \
    { \
        return SkiffaFrame::canDo(s, selector); \
    } \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult DataHandlerOpenForRead(QuickTime::Handle s) \
    { \
        return SkiffaFrame::openForRead(s); \
    } \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult DataHandlerCloseForRead(QuickTime::Handle s) \
    { \
        return SkiffaFrame::closeForRead(s); \
    } \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult DataHandlerSetDataRef(QuickTime::Handle s, QuickTime::Handle ref) \
    { \
        return SkiffaFrame::setDataRef(s, ref); \
    } \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult DataHandlerCompareDataRef(QuickTime::Handle s, QuickTime::Handle ref, QuickTime::Boolean* equal) \
    { \
        return SkiffaFrame::compareDataRef(s, ref, equal); \
    } \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult DataHandlerTask(QuickTime::Handle s) \
    { \
        return SkiffaFrame::task(s); \
    } \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult DataHandlerScheduleData(QuickTime::Handle s, QuickTime::Ptr b, long o, long n, long r, QuickTime::DataHSchedulePtr sc, QuickTime::DataHCompletionUPP c) \
    { \
        return SkiffaFrame::scheduleData(s, b, o, n, r, sc, c); \
    } \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult DataHandlerFinishData(QuickTime::Handle s, QuickTime::Ptr b, QuickTime::Boolean cancel) \
    { \
        return SkiffaFrame::finishData(s, b, cancel); \
    } \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult DataHandlerGetFileSize(QuickTime::Handle s, long* size) \
    { \
        return SkiffaFrame::getFileSize(s, size); \
    } \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult DataHandlerCanUseDataRef(QuickTime::Handle s, QuickTime::Handle ref, long* flags) \
    { \
        return SkiffaFrame::canUseDataRef(s, ref, flags); \
    } \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult DataHandlerGetVolumeList(QuickTime::Handle s, QuickTime::DataHVolumeList* list) \
    { \
        return SkiffaFrame::getVolumeList(s, list); \
    } \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult DataHandlerSetTimeBase(QuickTime::Handle s, QuickTime::TimeBase tb) \
    { \
        return SkiffaFrame::setTimeBase(s, tb); \
    } \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult DataHandlerScheduleData64(QuickTime::Handle s, QuickTime::Ptr b, QuickTime::wide const* o, long n, long r, QuickTime::DataHSchedulePtr sc, QuickTime::DataHCompletionUPP c) \
    { \
        return SkiffaFrame::scheduleData64(s, b, o, n, r, sc, c); \
    } \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult DataHandlerGetFileSize64(QuickTime::Handle s, QuickTime::wide* size) \
    { \
        return SkiffaFrame::getFileSize64(s, size); \
    } \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult DataHandlerGetFileSizeAsync(QuickTime::Handle s, QuickTime::wide* size, QuickTime::DataHCompletionUPP c, long r) \
    { \
        return SkiffaFrame::getFileSizeAsync(s, size, c, r); \
    } \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult DataHandlerSetIdleManager(QuickTime::Handle s, QuickTime::IdleManager im) \
    { \
        return SkiffaFrame::setIdleManager(s, im); \
    } \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult DataHandlerPlaybackHints(QuickTime::Handle s, long f, unsigned long lo, unsigned long hi, long bps) \
    { \
        return SkiffaFrame::playbackHints(s, f, lo, hi, bps); \
    } \
    SKIFFA_DATA_HANDLER_EXPORT QuickTime::ComponentResult DataHandlerPlaybackHints64(QuickTime::Handle s, long f, QuickTime::wide const* lo, QuickTime::wide const* hi, long bps) \
    { \
        return SkiffaFrame::playbackHints64(s, f, lo, hi, bps); \
    }
