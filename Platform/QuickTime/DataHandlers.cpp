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

struct Handler {
    SInt16 selector;
    ComponentFunctionUPP function;
};

ComponentResult fileCanDo(FileDataHandler*, SInt16 selector);

std::array<Handler, 9> const& fileHandlers()
{
    static std::array<Handler, 9> const handlers{{
        {kComponentOpenSelect, NewComponentFunctionUPP(fileOpen)},
        {kComponentCloseSelect, NewComponentFunctionUPP(fileClose)},
        {kComponentCanDoSelect, NewComponentFunctionUPP(fileCanDo)},
        {kComponentVersionSelect, NewComponentFunctionUPP(fileVersion)},
        {kDataHSetDataRefSelect, NewComponentFunctionUPP(fileSetDataRef)},
        {kDataHCreateFileSelect, NewComponentFunctionUPP(fileCreateFile)},
        {kDataHOpenForWriteSelect, NewComponentFunctionUPP(fileOpenForWrite)},
        {kDataHCloseForWriteSelect, NewComponentFunctionUPP(fileCloseForWrite)},
        {kDataHWrite64Select, NewComponentFunctionUPP(fileWrite64)},
    }};
    return handlers;
}

ComponentResult fileCanDo(FileDataHandler*, SInt16 selector)
{
    for (Handler const& handler : fileHandlers())
        if (handler.selector == selector)
            return 1;
    return 0;
}

ComponentResult fileDataHandlerEntry(ComponentParameters* params, Handle storage)
{
    for (Handler const& handler : fileHandlers())
        if (handler.selector == params->what)
            return CallComponentFunctionWithStorage(storage, params, handler.function);
    return badComponentSelector;
}

} // namespace

std::vector<detail::BuiltInComponent> detail::builtInComponents()
{
    // Found also by writers that look for file data handlers with flags.
    return {{{DataHandlerType, AliasDataHandlerSubType, fourCC("appl"), 64, 0}, fileDataHandlerEntry,
             "File data handler"}};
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

} // namespace QuickTime
