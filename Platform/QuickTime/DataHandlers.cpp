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

namespace QuickTime {

using detail::callComponentWith;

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

ComponentResult DataHWrite64(DataHandler dh, Ptr data, wide const* offset, long size, DataHCompletionUPP completion,
                             long refCon)
{
    return callComponentWith(dh, kDataHWrite64Select, data, offset, size, completion, refCon);
}

ComponentResult DataHSetFileSize64(DataHandler dh, wide const* fileSize)
{
    return callComponentWith(dh, kDataHSetFileSize64Select, fileSize);
}

namespace {

// ---- the file data handler ---------------------------------------------------------

struct FileDataHandler {
    std::optional<std::string> path;
    int file = -1;

    ~FileDataHandler()
    {
        if (file >= 0)
            ::close(file);
    }
};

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
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(*dataRef);
    std::optional<std::string> const path =
        AliasRecordPath(std::span<std::uint8_t const>(bytes, static_cast<std::size_t>(GetHandleSize(dataRef))));
    if (!path)
        return couldNotResolveDataRef;
    if (handler->file >= 0)
        ::close(handler->file);
    handler->file = -1;
    handler->path = path;
    return noErr;
}

ComponentResult fileCreateFile(FileDataHandler* handler, OSType, Boolean deleteExisting)
{
    if (handler == nullptr)
        return paramErr;
    if (!handler->path)
        return dataNoDataRef;
    int const flags = O_WRONLY | O_CREAT | O_CLOEXEC | (deleteExisting ? O_TRUNC : 0);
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
    if (handler->file >= 0)
        return noErr;
    handler->file = ::open(handler->path->c_str(), O_WRONLY | O_CLOEXEC);
    return handler->file < 0 ? ComponentResult{detail::statusOfErrno(errno)} : ComponentResult{noErr};
}

ComponentResult fileCloseForWrite(FileDataHandler* handler)
{
    if (handler == nullptr)
        return paramErr;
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
    if (handler == nullptr || offset == nullptr || *offset < 0 || size < 0 || (data == nullptr && size > 0))
        return paramErr;
    OSErr status = noErr;
    if (handler->file < 0) {
        status = dataNotOpenForWrite;
    } else {
        for (long done = 0; done < size;) {
            ssize_t const n = ::pwrite(handler->file, data + done, static_cast<std::size_t>(size - done),
                                       static_cast<off_t>(*offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                status = detail::statusOfErrno(n < 0 ? errno : ENOSPC);
                break;
            }
            done += n;
        }
    }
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
    return ::ftruncate(handler->file, static_cast<off_t>(*fileSize)) == 0 ? ComponentResult{noErr}
                                                                          : ComponentResult{detail::statusOfErrno(errno)};
}

struct Handler {
    SInt16 selector;
    ComponentFunctionUPP function;
};
using HandlerTable = std::array<Handler, 10>;

// CanDo and the entry of a data handler whose selectors the table lists.
template <class Storage, HandlerTable const& (*table)()>
ComponentResult canDoIn(Storage, SInt16 selector)
{
    for (Handler const& handler : table())
        if (handler.selector == selector)
            return 1;
    return 0;
}

template <HandlerTable const& (*table)()>
ComponentResult entryOf(ComponentParameters* params, Handle storage)
{
    for (Handler const& handler : table())
        if (handler.selector == params->what)
            return CallComponentFunctionWithStorage(storage, params, handler.function);
    return badComponentSelector;
}

HandlerTable const& fileHandlers()
{
    static HandlerTable const handlers{{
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
    }};
    return handlers;
}


// ---- the handle data handler ---------------------------------------------------------
// Its reference holds one handle, which stays the caller's: the handler
// writes into it and never disposes of it. The reference must come from the
// process itself (handleDataReference and the like): the handle in it is
// used as it stands.

struct HandleDataHandler {
    Handle target = nullptr;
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
    if (GetHandleSize(dataRef) != static_cast<Size>(sizeof target))
        return couldNotResolveDataRef;
    std::memcpy(&target, *dataRef, sizeof target);
    if (target == nullptr)
        return couldNotResolveDataRef;
    handler->target = target;
    handler->writing = false;
    return noErr;
}

ComponentResult handleCreateFile(HandleDataHandler* handler, OSType, Boolean deleteExisting)
{
    if (handler == nullptr)
        return paramErr;
    if (handler->target == nullptr)
        return dataNoDataRef;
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
    if (size > std::numeric_limits<Size>::max())
        return memFullErr;
    if (GetHandleSize(handle) < size) {
        SetHandleSize(handle, static_cast<Size>(size));
        if (GetHandleSize(handle) != size)
            return memFullErr;
    }
    return noErr;
}

ComponentResult handleWrite64(HandleDataHandler* handler, Ptr data, wide const* offset, long size,
                              DataHCompletionUPP completion, long refCon)
{
    if (handler == nullptr || offset == nullptr || *offset < 0 || size < 0 || (data == nullptr && size > 0) ||
        *offset > std::numeric_limits<wide>::max() - size)
        return paramErr;
    OSErr status = handler->writing ? noErr : dataNotOpenForWrite;
    if (status == noErr)
        status = reserveHandle(handler->target, *offset + size);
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
    OSErr const status = reserveHandle(handler->target, *fileSize);
    if (status == noErr)
        SetHandleSize(handler->target, static_cast<Size>(*fileSize));
    return status;
}

HandlerTable const& handleHandlers()
{
    static HandlerTable const handlers{{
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

std::vector<detail::BuiltInComponent> detail::builtInComponents()
{
    // Found also by writers that look for file data handlers with flags.
    return {{{DataHandlerType, AliasDataHandlerSubType, fourCC("appl"), 64, 0}, entryOf<fileHandlers>,
             "File data handler"},
            {{DataHandlerType, HandleDataHandlerSubType, fourCC("appl"), 0, 0}, entryOf<handleHandlers>,
             "Handle data handler"}};
}

// ---- movie storage ---------------------------------------------------------------------

OSErr CreateMovieStorage(Handle dataRef, OSType dataRefType, OSType creator, ScriptCode, long createMovieFileFlags,
                         DataHandler* outDataHandler, Movie* newmovie)
{
    using detail::setMoviesError;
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
    OSErr status = shortStatus(DataHSetDataRef(handler, dataRef));
    if (status == noErr)
        status = shortStatus(
            DataHCreateFile(handler, creator, (createMovieFileFlags & createMovieFileDeleteCurFile) != 0));
    if (status == noErr)
        status = shortStatus(DataHOpenForWrite(handler));
    Movie movie = nullptr;
    if (status == noErr) {
        movie = NewMovie(createMovieFileFlags & newMovieActive);
        if (movie == nullptr)
            status = GetMoviesError();
        else if (createMovieFileFlags & newMovieActive)
            SetMovieActive(movie, true);
    }
    if (status != noErr) {
        CloseComponent(handler);
        return setMoviesError(status);
    }
    *newmovie = movie;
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
    if (dataRef == nullptr || outDataHandler == nullptr)
        return setMoviesError(paramErr);
    DataHandler handler = nullptr;
    if (OpenADefaultComponent(DataHandlerType, dataRefType, &handler) != noErr)
        return setMoviesError(cantFindHandler);
    OSErr status = shortStatus(DataHSetDataRef(handler, dataRef));
    if (status == noErr && (flags & kDataHCanWrite))
        status = shortStatus(DataHOpenForWrite(handler));
    if (status != noErr) {
        CloseComponent(handler);
        return setMoviesError(status);
    }
    *outDataHandler = handler;
    return setMoviesError(noErr);
}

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
    if (status == noErr && bytes.size() > static_cast<std::size_t>(std::numeric_limits<long>::max()))
        status = paramErr;
    wide const start = 0;
    wide const size = static_cast<wide>(bytes.size());
    if (status == noErr)
        status = shortStatus(DataHWrite64(dh, reinterpret_cast<Ptr>(bytes.data()), &start,
                                          static_cast<long>(bytes.size()), nullptr, 0));
    if (status == noErr)
        status = shortStatus(DataHSetFileSize64(dh, &size));
    return setMoviesError(status);
}

OSErr CloseMovieStorage(DataHandler dh)
{
    if (dh == nullptr)
        return detail::setMoviesError(paramErr);
    DataHCloseForWrite(dh);
    return detail::setMoviesError(detail::shortStatus(CloseComponent(dh)));
}

} // namespace QuickTime
