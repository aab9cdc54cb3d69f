/*
 * Routes data handler calls through the component mechanism and implements two built-in handlers,
 * one for files on disk and one for a block of memory owned by the caller. Each public wrapper
 * packs its arguments with a selector; the component's entry finds that selector in a static table
 * and calls the matching function with the instance's storage. That storage is a heap record made
 * on open and deleted on close, and it carries state between calls: a reference must be set first,
 * then the data opened, before bytes can move. The movie storage functions at the end drive either
 * handler through the same wrappers.
 */
#include "QuickTime/DataHandlers.h"

#include "QuickTime/Alias.h"
#include "QuickTime/Environment.h"
#include "QuickTime/Model.h"
#include "QuickTime/MovieFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace QuickTime {

using detail::callComponentWith;

// The wrappers down to DataHPlaybackHints64 hold no logic: the arguments after the selector must
// stay in the order and types that the implementing functions take after their storage parameter,
// because the selector is the only link between the two sides.
ComponentResult DataHSetDataRef(DataHandler dh, Handle dataRef)
{
    return callComponentWith(dh, kDataHSetDataRefSelect, dataRef);
}

ComponentResult DataHCreateFile(DataHandler dh, OSType creator, Boolean deleteExisting)
{
    return callComponentWith(dh, kDataHCreateFileSelect, creator, deleteExisting);
}

ComponentResult DataHOpenForWrite(DataHandler dh)
{
    return callComponentWith(dh, kDataHOpenForWriteSelect);
}

ComponentResult DataHCloseForWrite(DataHandler dh)
{
    return callComponentWith(dh, kDataHCloseForWriteSelect);
}

// The offset travels as a pointer to a 64-bit value, so the caller's variable has to stay alive
// for the whole call.
ComponentResult DataHWrite64(DataHandler dh, Ptr data, wide const* offset, long size, DataHCompletionUPP completion,
                             long refCon)
{
    return callComponentWith(dh, kDataHWrite64Select, data, offset, size, completion, refCon);
}

ComponentResult DataHSetFileSize64(DataHandler dh, wide const* fileSize)
{
    return callComponentWith(dh, kDataHSetFileSize64Select, fileSize);
}

ComponentResult DataHOpenForRead(DataHandler dh)
{
    return callComponentWith(dh, kDataHOpenForReadSelect);
}

ComponentResult DataHCloseForRead(DataHandler dh)
{
    return callComponentWith(dh, kDataHCloseForReadSelect);
}

ComponentResult DataHGetDataRef(DataHandler dh, Handle* dataRef)
{
    return callComponentWith(dh, kDataHGetDataRefSelect, dataRef);
}

ComponentResult DataHCompareDataRef(DataHandler dh, Handle dataRef, Boolean* equal)
{
    return callComponentWith(dh, kDataHCompareDataRefSelect, dataRef, equal);
}

ComponentResult DataHTask(DataHandler dh)
{
    return callComponentWith(dh, kDataHTaskSelect);
}

ComponentResult DataHScheduleData(DataHandler dh, Ptr placeToPutDataPtr, long fileOffset, long dataSize, long refCon,
                                  DataHSchedulePtr scheduleRec, DataHCompletionUPP completionRtn)
{
    return callComponentWith(dh, kDataHScheduleDataSelect, placeToPutDataPtr, fileOffset, dataSize, refCon,
                             scheduleRec, completionRtn);
}

ComponentResult DataHScheduleData64(DataHandler dh, Ptr placeToPutDataPtr, wide const* fileOffset, long dataSize,
                                    long refCon, DataHSchedulePtr scheduleRec, DataHCompletionUPP completionRtn)
{
    return callComponentWith(dh, kDataHScheduleData64Select, placeToPutDataPtr, fileOffset, dataSize, refCon,
                             scheduleRec, completionRtn);
}

ComponentResult DataHFinishData(DataHandler dh, Ptr placeToPutDataPtr, Boolean cancel)
{
    return callComponentWith(dh, kDataHFinishDataSelect, placeToPutDataPtr, cancel);
}

ComponentResult DataHGetFileSize(DataHandler dh, long* fileSize)
{
    return callComponentWith(dh, kDataHGetFileSizeSelect, fileSize);
}

// The file handler serves this selector with the same function as DataHGetFileSize, so for a file
// the available size and the full size are the same number.
ComponentResult DataHGetAvailableFileSize(DataHandler dh, long* fileSize)
{
    return callComponentWith(dh, kDataHGetAvailableFileSizeSelect, fileSize);
}

ComponentResult DataHGetFileSize64(DataHandler dh, wide* fileSize)
{
    return callComponentWith(dh, kDataHGetFileSize64Select, fileSize);
}

ComponentResult DataHGetAvailableFileSize64(DataHandler dh, wide* fileSize)
{
    return callComponentWith(dh, kDataHGetAvailableFileSize64Select, fileSize);
}

// For the file handler the size is already stored when this returns, and the routine, when given,
// has already run inside the call.
ComponentResult DataHGetFileSizeAsync(DataHandler dh, wide* fileSize, DataHCompletionUPP completionRtn, long refCon)
{
    return callComponentWith(dh, kDataHGetFileSizeAsyncSelect, fileSize, completionRtn, refCon);
}

ComponentResult DataHCanUseDataRef(DataHandler dh, Handle dataRef, long* useFlags)
{
    return callComponentWith(dh, kDataHCanUseDataRefSelect, dataRef, useFlags);
}

ComponentResult DataHGetVolumeList(DataHandler dh, DataHVolumeList* volumeList)
{
    return callComponentWith(dh, kDataHGetVolumeListSelect, volumeList);
}

ComponentResult DataHSetTimeBase(DataHandler dh, TimeBase tb)
{
    return callComponentWith(dh, kDataHSetTimeBaseSelect, tb);
}

ComponentResult DataHGetInfoFlags(DataHandler dh, UInt32* flags)
{
    return callComponentWith(dh, kDataHGetInfoFlagsSelect, flags);
}

ComponentResult DataHSetIdleManager(DataHandler dh, IdleManager im)
{
    return callComponentWith(dh, kDataHSetIdleManagerSelect, im);
}

ComponentResult DataHPlaybackHints(DataHandler dh, long flags, unsigned long minFileOffset, unsigned long maxFileOffset,
                                   long bytesPerSecond)
{
    return callComponentWith(dh, kDataHPlaybackHintsSelect, flags, minFileOffset, maxFileOffset, bytesPerSecond);
}

ComponentResult DataHPlaybackHints64(DataHandler dh, long flags, wide const* minFileOffset, wide const* maxFileOffset,
                                     long bytesPerSecond)
{
    return callComponentWith(dh, kDataHPlaybackHints64Select, flags, minFileOffset, maxFileOffset, bytesPerSecond);
}

namespace {

// ---- the file data handler ---------------------------------------------------------

struct FileDataHandler {
    // Empty until fileSetDataRef succeeds; functions that need a file answer dataNoDataRef while
    // it is empty.
    std::optional<std::string> path;
    // The reference exactly as it was given, kept so that fileGetDataRef can hand back the same
    // bytes instead of building a new alias from the path.
    std::vector<std::uint8_t> alias;
    // The write descriptor, or -1 when not open for writing. Descriptor 0 is valid, which is why
    // the tests compare with 0 rather than for truth.
    int file = -1;
    // The read descriptor, or -1; it is opened and closed independently of the write one.
    int readFile = -1;

    // Closes whatever the caller left open, so closing the component without the matching close
    // calls does not leak descriptors.
    ~FileDataHandler()
    {
        if (file >= 0)
            ::close(file);
        if (readFile >= 0)
            ::close(readFile);
    }
};

// Gives a view into the handle's own block, not a copy: it holds only while the handle is neither
// resized nor disposed of. The handle must not be null, which callers check first.
std::span<std::uint8_t const> handleBytes(Handle handle)
{
    return {reinterpret_cast<std::uint8_t const*>(*handle), static_cast<std::size_t>(GetHandleSize(handle))};
}

// The record is owned by the component instance from here on and is released by fileClose. The
// nothrow form turns a failed allocation into memFullErr instead of an exception crossing the
// component call.
ComponentResult fileOpen(Handle, ComponentInstance self)
{
    auto* const handler = new (std::nothrow) FileDataHandler;
    if (handler == nullptr)
        return memFullErr;
    SetComponentInstanceStorage(self, reinterpret_cast<Handle>(handler));
    return noErr;
}

ComponentResult fileClose(FileDataHandler* handler, ComponentInstance)
{
    // Runs the destructor, which closes any open descriptor; deleting a null pointer does nothing.
    delete handler;
    return noErr;
}

ComponentResult fileVersion(FileDataHandler*)
{
    return 0x00010000;
}

ComponentResult fileSetDataRef(FileDataHandler* handler, Handle dataRef)
{
    if (handler == nullptr || dataRef == nullptr)
        return paramErr;
    std::span<std::uint8_t const> const bytes = handleBytes(dataRef);
    // The alias is decoded before anything in the handler changes, so a reference that cannot be
    // resolved leaves the earlier path and open descriptors in place.
    std::optional<std::string> const path = AliasRecordPath(bytes);
    if (!path)
        return couldNotResolveDataRef;
    // Descriptors opened for the previous reference would still reach the old file, so both are
    // closed; the caller has to open again after changing the reference.
    for (int* file : {&handler->file, &handler->readFile})
        if (*file >= 0) {
            ::close(*file);
            *file = -1;
        }
    handler->path = path;
    handler->alias.assign(bytes.begin(), bytes.end());
    return noErr;
}

ComponentResult fileCreateFile(FileDataHandler* handler, OSType, Boolean deleteExisting)
{
    if (handler == nullptr)
        return paramErr;
    if (!handler->path)
        return dataNoDataRef;
    // Without O_TRUNC an existing file keeps its content, and O_CREAT makes a missing one.
    // O_CLOEXEC keeps the descriptor out of programs started by exec.
    int const flags = O_WRONLY | O_CREAT | O_CLOEXEC | (deleteExisting ? O_TRUNC : 0);
    // The descriptor serves only to make the file exist and is closed at once; writing needs a
    // separate fileOpenForWrite. The mode 0644 is further reduced by the process umask.
    int const file = ::open(handler->path->c_str(), flags, 0644);
    if (file < 0)
        return detail::statusOfErrno(errno);
    ::close(file);
    return noErr;
}

ComponentResult fileOpenForWrite(FileDataHandler* handler)
{
    if (handler == nullptr)
        return paramErr;
    if (!handler->path)
        return dataNoDataRef;
    // Opening twice is harmless: the first descriptor stays in use, and a single close ends it.
    if (handler->file >= 0)
        return noErr;
    // There is no O_CREAT here, so the file has to exist already, normally through fileCreateFile.
    // A failed open stores -1, which is the same as the closed state.
    handler->file = ::open(handler->path->c_str(), O_WRONLY | O_CLOEXEC);
    return handler->file < 0 ? ComponentResult{detail::statusOfErrno(errno)} : ComponentResult{noErr};
}

ComponentResult fileCloseForWrite(FileDataHandler* handler)
{
    if (handler == nullptr)
        return paramErr;
    // The field is reset even when close fails: the descriptor may already be released by then,
    // and a second close could hit an unrelated file that was given the same number.
    if (handler->file >= 0 && ::close(handler->file) != 0) {
        handler->file = -1;
        return ioErr;
    }
    handler->file = -1;
    return noErr;
}

ComponentResult fileWrite64(FileDataHandler* handler, Ptr data, wide const* offset, long size,
                            DataHCompletionUPP completion, long refCon)
{
    // Bad arguments return before the completion routine is considered, so it is not called for
    // them. A null buffer is accepted only for a write of zero bytes.
    if (handler == nullptr || offset == nullptr || *offset < 0 || size < 0 || (data == nullptr && size > 0))
        return paramErr;
    OSErr status = noErr;
    if (handler->file < 0) {
        status = dataNotOpenForWrite;
    } else {
        // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped. With
        // size 10 and a first call that takes 6, the second writes 4 bytes from data + 6 at offset
        // + 6.
        for (long done = 0; done < size;) {
            ssize_t const n = ::pwrite(handler->file, data + done, static_cast<std::size_t>(size - done),
                                       static_cast<off_t>(*offset + done));
            // A signal that interrupts the call before any byte is written is no failure; the same
            // piece is tried again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A result of 0 does not set errno, so errno could hold a stale value; no progress
                // is reported as a full disk instead.
                status = detail::statusOfErrno(n < 0 ? errno : ENOSPC);
                break;
            }
            done += n;
        }
    }
    // The routine runs for failures too, including a handler not open for writing, and gets the
    // same status that the call returns.
    if (completion != nullptr)
        completion(data, refCon, status);
    return status;
}

ComponentResult fileSetFileSize64(FileDataHandler* handler, wide const* fileSize)
{
    if (handler == nullptr || fileSize == nullptr || *fileSize < 0)
        return paramErr;
    if (handler->file < 0)
        return dataNotOpenForWrite;
    // ftruncate works in both directions: a shorter size drops the tail, and a longer one extends
    // the file with zero bytes.
    return ::ftruncate(handler->file, static_cast<off_t>(*fileSize)) == 0 ? ComponentResult{noErr}
                                                                          : ComponentResult{detail::statusOfErrno(errno)};
}

// Reading. The file is opened read-only on its own descriptor, so that a
// writer's descriptor and a reader's never share a mode.
ComponentResult fileOpenForRead(FileDataHandler* handler)
{
    if (handler == nullptr)
        return paramErr;
    if (!handler->path)
        return dataNoDataRef;
    // A second open keeps the existing descriptor. Reads name their offset explicitly, so there is
    // no file position to reset.
    if (handler->readFile >= 0)
        return noErr;
    handler->readFile = ::open(handler->path->c_str(), O_RDONLY | O_CLOEXEC);
    return handler->readFile < 0 ? ComponentResult{detail::statusOfErrno(errno)} : ComponentResult{noErr};
}

ComponentResult fileCloseForRead(FileDataHandler* handler)
{
    if (handler == nullptr)
        return paramErr;
    if (handler->readFile >= 0)
        ::close(handler->readFile);
    handler->readFile = -1;
    return noErr;
}

// Builds a fresh handle from the stored alias bytes, and the caller owns it. The output is set to
// null before the work, so a failure after the argument check leaves no stale handle behind.
ComponentResult fileGetDataRef(FileDataHandler* handler, Handle* dataRef)
{
    if (handler == nullptr || dataRef == nullptr)
        return paramErr;
    *dataRef = nullptr;
    if (!handler->path)
        return dataNoDataRef;
    Handle const copy = NewHandle(static_cast<Size>(handler->alias.size()));
    if (copy == nullptr)
        return memFullErr;
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!handler->alias.empty())
        std::memcpy(*copy, handler->alias.data(), handler->alias.size());
    *dataRef = copy;
    return noErr;
}

// Compares the decoded path strings, not the files themselves: two different paths to one file,
// for example through a symbolic link, count as unequal. An alias that cannot be decoded also
// gives unequal with noErr, not an error.
ComponentResult fileCompareDataRef(FileDataHandler* handler, Handle dataRef, Boolean* equal)
{
    if (handler == nullptr || dataRef == nullptr || equal == nullptr)
        return paramErr;
    std::optional<std::string> const path = AliasRecordPath(handleBytes(dataRef));
    *equal = path && handler->path && *path == *handler->path;
    return noErr;
}

// A reference that cannot be used is a normal answer here: the flags stay 0 and the result is
// noErr. Only bad arguments give an error.
ComponentResult fileCanUseDataRef(FileDataHandler* handler, Handle dataRef, long* useFlags)
{
    if (handler == nullptr || dataRef == nullptr || useFlags == nullptr)
        return paramErr;
    *useFlags = 0;
    std::optional<std::string> const path = AliasRecordPath(handleBytes(dataRef));
    struct stat status{};
    // The path is tested first because the alias may not decode. stat follows symbolic links, so a
    // link to a regular file qualifies, while a directory or a missing file does not.
    if (path && ::stat(path->c_str(), &status) == 0 && S_ISREG(status.st_mode))
        *useFlags = kDataHCanRead;
    return noErr;
}

// Every byte asked for, or as many as the file has (zeros after them and
// eofErr), or ioErr when the read fails.
OSErr readAt(int file, Ptr buffer, wide offset, long size)
{
    long done = 0;
    // pread may return less than asked before the end of the file, so only a result of 0 counts as
    // the end. For a 100-byte file, offset 90 and size 20, the first call gives 10 bytes and the
    // second gives 0.
    while (done < size) {
        ssize_t const n = ::pread(file, buffer + done, static_cast<std::size_t>(size - done),
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ioErr;
        if (n == 0)
            break;
        done += n;
    }
    // A request for zero bytes ends here with noErr, as the loop never ran and the file was never
    // touched.
    if (done == size)
        return noErr;
    // Clears the part that the file could not fill, so the caller never sees old buffer content.
    // In the 100-byte example, bytes 10 to 19 of the buffer become zero.
    std::memset(buffer + done, 0, static_cast<std::size_t>(size - done));
    return eofErr;
}

ComponentResult fileScheduleData64(FileDataHandler* handler, Ptr buffer, wide const* offset, long size, long refCon,
                                   DataHSchedulePtr, DataHCompletionUPP completion)
{
    // The order of the tests matters: size is known not to be negative before it is subtracted
    // from the maximum, so the subtraction cannot overflow, and offset + size then fits 64 bits.
    if (handler == nullptr || offset == nullptr || *offset < 0 || size < 0 || (buffer == nullptr && size > 0) ||
        *offset > std::numeric_limits<wide>::max() - size)
        return paramErr;
    // A handler that is not open for reading answers dataNoDataRef, even when its reference is
    // set.
    OSErr const status = handler->readFile < 0 ? OSErr{dataNoDataRef} : readAt(handler->readFile, buffer, *offset, size);
    // The schedule record is not looked at: a routine that is given is called whether or not a
    // record comes with it, and for eofErr and ioErr as well as success.
    if (completion != nullptr)
        completion(buffer, refCon, status);
    return status;
}

ComponentResult fileScheduleData(FileDataHandler* handler, Ptr buffer, long offset, long size, long refCon,
                                 DataHSchedulePtr schedule, DataHCompletionUPP completion)
{
    // The 32-bit offset is unsigned: 0x80000000 is 2 GiB, not a step back.
    wide const offset64 = static_cast<std::uint32_t>(offset);
    // Passing the address of a local is fine because the read finishes before this returns. Only
    // the low 32 bits of the offset count, so -1 becomes 4294967295; positions beyond that need
    // the 64-bit call.
    return fileScheduleData64(handler, buffer, &offset64, size, refCon, schedule, completion);
}

ComponentResult fileFinishData(FileDataHandler* handler, Ptr, Boolean)
{
    // Reads complete inside their call: nothing is ever outstanding.
    return handler == nullptr ? ComponentResult{paramErr} : ComponentResult{noErr};
}

// Shared by the 32- and 64-bit size calls. The handler must not be null, which both callers check,
// and size is left unchanged on failure.
OSErr fileSizeOf(FileDataHandler* handler, wide& size)
{
    if (!handler->path)
        return dataNoDataRef;
    struct stat status{};
    // An open read descriptor is asked in preference to the path, so the size belongs to the file
    // being read even if the path has since been renamed or replaced. Before opening, the path is
    // enough.
    int const result = handler->readFile >= 0 ? ::fstat(handler->readFile, &status)
                                              : ::stat(handler->path->c_str(), &status);
    if (result != 0)
        return detail::statusOfErrno(errno);
    size = status.st_size;
    return noErr;
}

ComponentResult fileGetFileSize64(FileDataHandler* handler, wide* fileSize)
{
    if (handler == nullptr || fileSize == nullptr)
        return paramErr;
    return fileSizeOf(handler, *fileSize);
}

// A size that does not fit 32 bits is refused rather than cut: a reader
// that trusted a cut size would read a cut file without a word.
ComponentResult fileGetFileSize(FileDataHandler* handler, long* fileSize)
{
    if (handler == nullptr || fileSize == nullptr)
        return paramErr;
    // The full size goes into a local first, so the caller's variable is written only once the
    // value is known to fit.
    wide size = 0;
    OSErr const status = fileSizeOf(handler, size);
    if (status != noErr)
        return status;
    // The limit is the signed 32-bit maximum even where long is wider: 2147483647 bytes pass, and
    // 2147483648 give paramErr.
    if (size > 0x7FFFFFFF)
        return paramErr;
    *fileSize = static_cast<long>(size);
    return noErr;
}

ComponentResult fileGetFileSizeAsync(FileDataHandler* handler, wide* fileSize, DataHCompletionUPP completion,
                                     long refCon)
{
    ComponentResult const status = fileGetFileSize64(handler, fileSize);
    // The routine's first argument is the address of the caller's size variable, cast to Ptr, and
    // the size is already stored there.
    if (completion != nullptr && status == noErr)
        completion(reinterpret_cast<Ptr>(fileSize), refCon, noErr);
    return status;
}

// There is no pending work to advance, so this only checks the storage; fileSetTimeBase and
// filePlaybackHints reuse it for the same check.
ComponentResult fileTask(FileDataHandler* handler)
{
    return handler == nullptr ? ComponentResult{paramErr} : ComponentResult{noErr};
}

ComponentResult fileGetVolumeList(FileDataHandler*, DataHVolumeList*)
{
    // Files here have no volume list to give.
    return paramErr;
}

ComponentResult fileSetTimeBase(FileDataHandler* handler, TimeBase)
{
    return fileTask(handler);
}

ComponentResult fileGetInfoFlags(FileDataHandler* handler, UInt32* flags)
{
    if (handler == nullptr || flags == nullptr)
        return paramErr;
    *flags = 0;
    return noErr;
}

ComponentResult fileSetIdleManager(FileDataHandler* handler, IdleManager manager)
{
    if (handler == nullptr)
        return paramErr;
    // Reads are synchronous: no idle time is ever needed.
    if (manager != nullptr)
        QTIdleManagerSetNextIdleTimeNever(manager);
    return noErr;
}

ComponentResult filePlaybackHints(FileDataHandler* handler, long, unsigned long, unsigned long, long)
{
    return fileTask(handler);
}

// The hints have no effect on later reads; just the pointers are checked, and the offsets behind
// them are not read.
ComponentResult filePlaybackHints64(FileDataHandler* handler, long, wide const* minOffset, wide const* maxOffset, long)
{
    if (handler == nullptr || minOffset == nullptr || maxOffset == nullptr)
        return paramErr;
    return noErr;
}

// One row of a dispatch table. The function takes the instance's storage first, then the arguments
// in the order its wrapper packs them.
struct Handler {
    SInt16 selector;
    ComponentFunctionUPP function;
};
using HandlerTable = std::span<Handler const>;

// CanDo and the entry of a data handler whose selectors the table lists.
template <class Storage, HandlerTable (*table)()>
ComponentResult canDoIn(Storage, SInt16 selector)
{
    // Searches the same table that entryOf dispatches from, so adding a row both serves a selector
    // and reports it as supported. The storage argument is unused but has to be there, since it
    // comes first in each call.
    for (Handler const& handler : table())
        if (handler.selector == selector)
            return 1;
    return 0;
}

// The table is a template argument, so each handler gets its own plain entry function without
// repeating the search. A selector missing from the table gives badComponentSelector.
template <HandlerTable (*table)()>
ComponentResult entryOf(ComponentParameters* params, Handle storage)
{
    for (Handler const& handler : table())
        if (handler.selector == params->what)
            return CallComponentFunctionWithStorage(storage, params, handler.function);
    return badComponentSelector;
}

HandlerTable fileHandlers()
{
    // Built on the first call and then reused, so the returned span stays valid. The row for
    // canDoIn names this very function, which works because only its address is taken during the
    // initialization; calling it there would re-enter the unfinished static.
    static std::array<Handler, 30> const handlers{{
        {kComponentOpenSelect, NewComponentFunctionUPP(fileOpen)},
        {kComponentCloseSelect, NewComponentFunctionUPP(fileClose)},
        {kComponentCanDoSelect, NewComponentFunctionUPP(canDoIn<FileDataHandler*, fileHandlers>)},
        {kComponentVersionSelect, NewComponentFunctionUPP(fileVersion)},
        {kDataHSetDataRefSelect, NewComponentFunctionUPP(fileSetDataRef)},
        {kDataHCreateFileSelect, NewComponentFunctionUPP(fileCreateFile)},
        {kDataHOpenForWriteSelect, NewComponentFunctionUPP(fileOpenForWrite)},
        {kDataHCloseForWriteSelect, NewComponentFunctionUPP(fileCloseForWrite)},
        {kDataHWrite64Select, NewComponentFunctionUPP(fileWrite64)},
        {kDataHSetFileSize64Select, NewComponentFunctionUPP(fileSetFileSize64)},
        {kDataHOpenForReadSelect, NewComponentFunctionUPP(fileOpenForRead)},
        {kDataHCloseForReadSelect, NewComponentFunctionUPP(fileCloseForRead)},
        {kDataHGetDataRefSelect, NewComponentFunctionUPP(fileGetDataRef)},
        {kDataHCompareDataRefSelect, NewComponentFunctionUPP(fileCompareDataRef)},
        {kDataHTaskSelect, NewComponentFunctionUPP(fileTask)},
        {kDataHScheduleDataSelect, NewComponentFunctionUPP(fileScheduleData)},
        {kDataHFinishDataSelect, NewComponentFunctionUPP(fileFinishData)},
        {kDataHGetFileSizeSelect, NewComponentFunctionUPP(fileGetFileSize)},
        {kDataHCanUseDataRefSelect, NewComponentFunctionUPP(fileCanUseDataRef)},
        {kDataHGetVolumeListSelect, NewComponentFunctionUPP(fileGetVolumeList)},
        {kDataHGetAvailableFileSizeSelect, NewComponentFunctionUPP(fileGetFileSize)},
        {kDataHSetTimeBaseSelect, NewComponentFunctionUPP(fileSetTimeBase)},
        {kDataHGetInfoFlagsSelect, NewComponentFunctionUPP(fileGetInfoFlags)},
        {kDataHScheduleData64Select, NewComponentFunctionUPP(fileScheduleData64)},
        {kDataHGetFileSize64Select, NewComponentFunctionUPP(fileGetFileSize64)},
        {kDataHGetFileSizeAsyncSelect, NewComponentFunctionUPP(fileGetFileSizeAsync)},
        {kDataHSetIdleManagerSelect, NewComponentFunctionUPP(fileSetIdleManager)},
        {kDataHGetAvailableFileSize64Select, NewComponentFunctionUPP(fileGetFileSize64)},
        {kDataHPlaybackHintsSelect, NewComponentFunctionUPP(filePlaybackHints)},
        {kDataHPlaybackHints64Select, NewComponentFunctionUPP(filePlaybackHints64)},
    }};
    return handlers;
}


// ---- the handle data handler ---------------------------------------------------------
// Its reference holds one handle, which stays the caller's: the handler
// writes into it and never disposes of it. The reference must come from the
// process itself (handleDataReference and the like): the handle in it is
// used as it stands.

struct HandleDataHandler {
    // Borrowed from the caller, who must keep it alive while this handler uses it; null until a
    // reference is set.
    Handle target = nullptr;
    // True only while target is set: handleOpenForWrite refuses a null target, and
    // handleSetDataRef never stores one. The write and resize functions rely on this and test only
    // this flag.
    bool writing = false;
};

ComponentResult handleOpen(Handle, ComponentInstance self)
{
    auto* const handler = new (std::nothrow) HandleDataHandler;
    if (handler == nullptr)
        return memFullErr;
    SetComponentInstanceStorage(self, reinterpret_cast<Handle>(handler));
    return noErr;
}

ComponentResult handleClose(HandleDataHandler* handler, ComponentInstance)
{
    delete handler;
    return noErr;
}

ComponentResult handleVersion(HandleDataHandler*)
{
    return 0x00010000;
}

ComponentResult handleSetDataRef(HandleDataHandler* handler, Handle dataRef)
{
    if (handler == nullptr || dataRef == nullptr)
        return paramErr;
    Handle target = nullptr;
    // The reference must be exactly as large as one handle value, 8 bytes on a 64-bit system; a
    // shorter block would make the copy below read past its end.
    if (GetHandleSize(dataRef) != static_cast<Size>(sizeof target))
        return couldNotResolveDataRef;
    // The stored bytes are themselves a handle value, and memcpy lifts them out without assuming
    // anything about alignment or type.
    std::memcpy(&target, *dataRef, sizeof target);
    if (target == nullptr)
        return couldNotResolveDataRef;
    handler->target = target;
    // Permission to write belongs to the earlier target, so a new reference has to be opened for
    // writing again.
    handler->writing = false;
    return noErr;
}

ComponentResult handleCreateFile(HandleDataHandler* handler, OSType, Boolean deleteExisting)
{
    if (handler == nullptr)
        return paramErr;
    if (handler->target == nullptr)
        return dataNoDataRef;
    // Empties the caller's block but keeps the handle itself valid, so other holders of it now see
    // zero bytes.
    if (deleteExisting)
        SetHandleSize(handler->target, 0);
    return noErr;
}

ComponentResult handleOpenForWrite(HandleDataHandler* handler)
{
    if (handler == nullptr)
        return paramErr;
    if (handler->target == nullptr)
        return dataNoDataRef;
    handler->writing = true;
    return noErr;
}

ComponentResult handleCloseForWrite(HandleDataHandler* handler)
{
    if (handler == nullptr)
        return paramErr;
    handler->writing = false;
    return noErr;
}

// Grows the handle to at least `size` bytes.
OSErr reserveHandle(Handle handle, std::int64_t size)
{
    // Checked before the cast to Size below, which could otherwise cut a large 64-bit value to a
    // smaller one.
    if (size > std::numeric_limits<Size>::max())
        return memFullErr;
    // Never shrinks: for a 100-byte handle, a request for 60 changes nothing and one for 150 grows
    // it to 150.
    if (GetHandleSize(handle) < size) {
        SetHandleSize(handle, static_cast<Size>(size));
        // Success is judged by reading the size back, so a resize that did not happen becomes
        // memFullErr before anyone writes into the block.
        if (GetHandleSize(handle) != size)
            return memFullErr;
    }
    return noErr;
}

ComponentResult handleWrite64(HandleDataHandler* handler, Ptr data, wide const* offset, long size,
                              DataHCompletionUPP completion, long refCon)
{
    // Excluding overflow here lets offset + size be computed below without a further check.
    if (handler == nullptr || offset == nullptr || *offset < 0 || size < 0 || (data == nullptr && size > 0) ||
        *offset > std::numeric_limits<wide>::max() - size)
        return paramErr;
    OSErr status = handler->writing ? noErr : dataNotOpenForWrite;
    // Writing inside the present data leaves the size alone. For a 10-byte handle, 4 bytes at
    // offset 8 need 12, so it grows to 12; 4 bytes at offset 2 need 6, so it stays at 10.
    if (status == noErr)
        status = reserveHandle(handler->target, *offset + size);
    // The handle is dereferenced only after the resize, since growing may move the block and a
    // pointer taken earlier would be stale.
    if (status == noErr && size > 0)
        std::memcpy(*handler->target + *offset, data, static_cast<std::size_t>(size));
    if (completion != nullptr)
        completion(data, refCon, status);
    return status;
}

ComponentResult handleSetFileSize64(HandleDataHandler* handler, wide const* fileSize)
{
    if (handler == nullptr || fileSize == nullptr || *fileSize < 0)
        return paramErr;
    if (!handler->writing)
        return dataNotOpenForWrite;
    // Growth goes through reserveHandle, which checks both the limit and the outcome. Cutting is
    // left to the SetHandleSize below: from 100 to 40 bytes, the reserve does nothing and the
    // second step cuts.
    OSErr const status = reserveHandle(handler->target, *fileSize);
    if (status == noErr)
        SetHandleSize(handler->target, static_cast<Size>(*fileSize));
    return status;
}

// This table covers writing only. Reading, size and hint selectors have no row, so entryOf answers
// them with badComponentSelector and canDoIn with 0.
HandlerTable handleHandlers()
{
    static std::array<Handler, 10> const handlers{{
        {kComponentOpenSelect, NewComponentFunctionUPP(handleOpen)},
        {kComponentCloseSelect, NewComponentFunctionUPP(handleClose)},
        {kComponentCanDoSelect, NewComponentFunctionUPP(canDoIn<HandleDataHandler*, handleHandlers>)},
        {kComponentVersionSelect, NewComponentFunctionUPP(handleVersion)},
        {kDataHSetDataRefSelect, NewComponentFunctionUPP(handleSetDataRef)},
        {kDataHCreateFileSelect, NewComponentFunctionUPP(handleCreateFile)},
        {kDataHOpenForWriteSelect, NewComponentFunctionUPP(handleOpenForWrite)},
        {kDataHCloseForWriteSelect, NewComponentFunctionUPP(handleCloseForWrite)},
        {kDataHWrite64Select, NewComponentFunctionUPP(handleWrite64)},
        {kDataHSetFileSize64Select, NewComponentFunctionUPP(handleSetFileSize64)},
    }};
    return handlers;
}


} // namespace

// The second field of each description is the reference type the handler serves;
// CreateMovieStorage and OpenMovieStorage pass the caller's reference type when they look a
// handler up. The entry functions differ only in the table they are built on.
std::vector<detail::BuiltInComponent> detail::builtInComponents()
{
    // Found also by writers that look for file data handlers with flags.
    // Bit 0: it reads, which data handlers that delegate to a reader look for.
    return {{{DataHandlerType, AliasDataHandlerSubType, fourCC("appl"), 65, 0}, entryOf<fileHandlers>,
             "File data handler"},
            {{DataHandlerType, HandleDataHandlerSubType, fourCC("appl"), 0, 0}, entryOf<handleHandlers>,
             "Handle data handler"}};
}

// ---- movie storage ---------------------------------------------------------------------

OSErr CreateMovieStorage(Handle dataRef, OSType dataRefType, OSType creator, ScriptCode, long createMovieFileFlags,
                         DataHandler* outDataHandler, Movie* newmovie)
{
    using detail::setMoviesError;
    // Both outputs are cleared before the arguments are checked, so on an error return the caller
    // finds null rather than an old value.
    if (outDataHandler != nullptr)
        *outDataHandler = nullptr;
    if (newmovie != nullptr)
        *newmovie = nullptr;
    if (dataRef == nullptr || newmovie == nullptr)
        return setMoviesError(paramErr);
    DataHandler handler = nullptr;
    if (OpenADefaultComponent(DataHandlerType, dataRefType, &handler) != noErr)
        return setMoviesError(cantFindHandler);
    using detail::shortStatus;
    // Each step runs only if the previous one succeeded, and the order is fixed: creating needs
    // the reference, and opening for writing needs the file to exist.
    OSErr status = shortStatus(DataHSetDataRef(handler, dataRef));
    if (status == noErr)
        status = shortStatus(
            DataHCreateFile(handler, creator, (createMovieFileFlags & createMovieFileDeleteCurFile) != 0));
    if (status == noErr)
        status = shortStatus(DataHOpenForWrite(handler));
    Movie movie = nullptr;
    if (status == noErr) {
        // The movie is made last, so a failure in the storage steps leaves no movie to dispose of.
        movie = NewMovie(createMovieFileFlags & newMovieActive);
        if (movie == nullptr)
            status = GetMoviesError();
        else if (createMovieFileFlags & newMovieActive)
            SetMovieActive(movie, true);
    }
    if (status != noErr) {
        // Closing the component also frees its record and any descriptor it opened. A file that
        // was already created stays on disk.
        CloseComponent(handler);
        return setMoviesError(status);
    }
    *newmovie = movie;
    // Ownership of the open handler passes to a caller who asked for it, to be ended with
    // CloseMovieStorage. Otherwise it is closed here, and the created storage remains.
    if (outDataHandler != nullptr)
        *outDataHandler = handler;
    else
        CloseComponent(handler);
    return setMoviesError(noErr);
}

OSErr OpenMovieStorage(Handle dataRef, OSType dataRefType, long flags, DataHandler* outDataHandler)
{
    using detail::setMoviesError;
    using detail::shortStatus;
    if (outDataHandler != nullptr)
        *outDataHandler = nullptr;
    // Unlike in CreateMovieStorage, the handler output is required, because the open handler is
    // the only result.
    if (dataRef == nullptr || outDataHandler == nullptr)
        return setMoviesError(paramErr);
    DataHandler handler = nullptr;
    if (OpenADefaultComponent(DataHandlerType, dataRefType, &handler) != noErr)
        return setMoviesError(cantFindHandler);
    OSErr status = shortStatus(DataHSetDataRef(handler, dataRef));
    // Nothing is created here, so opening a missing file for writing fails. Without the write flag
    // no open is attempted, and the caller must still call DataHOpenForRead before reading.
    if (status == noErr && (flags & kDataHCanWrite))
        status = shortStatus(DataHOpenForWrite(handler));
    if (status != noErr) {
        CloseComponent(handler);
        return setMoviesError(status);
    }
    *outDataHandler = handler;
    return setMoviesError(noErr);
}

// The handler must already be open for writing, as one from CreateMovieStorage is; the built-in
// handlers otherwise answer dataNotOpenForWrite.
OSErr UpdateMovieInStorage(Movie movie, DataHandler dh)
{
    using detail::setMoviesError;
    using detail::shortStatus;
    if (movie == nullptr)
        return setMoviesError(invalidMovie);
    if (dh == nullptr)
        return setMoviesError(paramErr);
    detail::Bytes bytes;
    OSErr status = detail::movieBytes(movie, bytes);
    // The write call takes its length as a long, so a larger movie is refused before the cast
    // could change the number.
    if (status == noErr && bytes.size() > static_cast<std::size_t>(std::numeric_limits<long>::max()))
        status = paramErr;
    wide const start = 0;
    wide const size = static_cast<wide>(bytes.size());
    if (status == noErr)
        status = shortStatus(DataHWrite64(dh, reinterpret_cast<Ptr>(bytes.data()), &start,
                                          static_cast<long>(bytes.size()), nullptr, 0));
    // The size is set after the write to remove the rest of longer old content: 900 new bytes over
    // 1000 old ones would otherwise leave 100 stale bytes at the end. If the write fails, the size
    // is not touched.
    if (status == noErr)
        status = shortStatus(DataHSetFileSize64(dh, &size));
    return setMoviesError(status);
}

OSErr CloseMovieStorage(DataHandler dh)
{
    if (dh == nullptr)
        return detail::setMoviesError(paramErr);
    // Writing is ended while the instance still exists; CloseComponent then ends the instance, so
    // dh must not be used afterwards. The returned status is the one from CloseComponent.
    DataHCloseForWrite(dh);
    return detail::setMoviesError(detail::shortStatus(CloseComponent(dh)));
}

} // namespace QuickTime
