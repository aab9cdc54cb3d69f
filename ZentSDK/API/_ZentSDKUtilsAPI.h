// The frame of every body behind an exported function. A body runs inside
// callBody (or callSearchBody): it checks its arguments (SDKException -5
// naming the argument), finds its object with findObject, makes one call on
// it (callLocked for a file or a search) and writes its outputs last, so a
// failure leaves them untouched. Whatever it throws becomes the calling
// thread's last error and the failure result:
//
//   caught                                 code     message
//   VFS::VFSNotFound (searches only)       -3000    "File not found"
//                                                   (not echoed at the end
//                                                   of a listing)
//   SDKException                           error()  what()
//   std::invalid_argument                  -5       what()
//   any other std::exception               -3       what()
//   anything else (VFSNotFound elsewhere)  -2       "Unexpected error"
//
//   int32_t _ZENT_CloseHandle(object_map* map, int32_t handle)
//   {
//       return callBody(Failure::Truth, [&] {
//           assertionCheck(__FILE__, __LINE__, map != nullptr, SDKError::InvalidParameter, "null object map");
//           assertionCheck(__FILE__, __LINE__, handle != -1, SDKError::InvalidParameter, "invalid file handle");
//           closeHandle<GenericReaderWriter>(*map, handle, "invalid file handle", __FILE__, __LINE__,
//                                            [](auto& file) { callLocked(file, [](auto& f) { f.Close(); }); });
//           return _ZENT_SUCCESS;
//       });
//   }
#pragma once

#include "ZentSDK/API/ZentTypes.h"
#include "ZentSDK/API/cast.h"
#include "ZentSDK/API/object_map.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace ZENTCORE {

// What a failed body returns: 0 for a truth function, -1 for one that
// creates an object and returns its handle.
enum class Failure : std::int32_t { Truth = _ZENT_FAILURE, Handle = _ZENT_NO_HANDLE };

// What kind of body failed: a plain one, the start of a search (where
// VFSNotFound means nothing matched), or a search's next step (where it is
// the end of the listing, which is no error to echo).
enum class Frame { Plain, Search, SearchStep };

// Records the exception being handled by the table above; only inside a
// catch block.
void recordCaughtException(Frame frame) noexcept;

// Runs a body; a failure is recorded and gives the failure result.
template <class Body>
std::int32_t callBody(Failure failure, Body&& body, Frame frame = Frame::Plain) noexcept
{
    try {
        return body();
    } catch (...) {
        recordCaughtException(frame);
        return static_cast<std::int32_t>(failure);
    }
}

// The same for the start of a search, whose VFSNotFound is -3000.
template <class Body>
std::int32_t callSearchBody(Failure failure, Body&& body) noexcept
{
    return callBody(failure, std::forward<Body>(body), Frame::Search);
}

// The same for a search's next step: its VFSNotFound, the end of the
// listing, is recorded as -3000 but not echoed.
template <class Body>
std::int32_t callSearchStepBody(Failure failure, Body&& body) noexcept
{
    return callBody(failure, std::forward<Body>(body), Frame::SearchStep);
}

// The message of a call given a handle that names no volume.
inline constexpr char InvalidVolumeHandle[] = "invalid volume handle";

// The handle's object as kind T: -4 from the table for an unknown or dead
// handle, -4 with the caller's message and place for another kind.
template <class T>
std::shared_ptr<T> findObject(object_map& map, std::int32_t handle, char const* message, char const* file,
                              unsigned long line)
{
    return cast<T>(map.find(handle), message, file, line);
}

// One call on a file or a search under the object's own lock, so that calls
// on one handle never overlap. The library's lock order: a handle's object,
// then its volume, then the volume's metadata cache; the handle table's lock
// is only held inside its own operations.
template <class T, class Call>
decltype(auto) callLocked(std::shared_ptr<T> const& object, Call&& call)
{
    std::lock_guard const lock(object->mutex());
    return call(*object);
}

// Closes the handle's object and ends the handle: `close` makes the object's
// owner let it go, the frame drops its own references, then erases the
// handle, whose entry then holds the last reference. A handle whose object
// already went with its volume is reported (-4 "handle specifies invalid
// object") and erased, so closing everything one opened leaves nothing.
template <class T, class Close>
void closeHandle(object_map& map, std::int32_t handle, char const* message, char const* file, unsigned long line,
                 Close&& close)
{
    std::shared_ptr<object> found;
    try {
        found = map.find(handle);
    } catch (SDKException const&) {
        map.eraseIfDead(handle);
        throw;
    }
    std::shared_ptr<T> typed = cast<T>(found, message, file, line);
    found.reset();
    close(typed);
    typed.reset();
    map.erase(handle);
}

// Returns a text into a caller's buffer: `needed` (when not null) gets its
// length plus one; a buffer of `size` characters (size not 0) gets the text
// as wcsncpy copies it, cut to size - 1 characters and terminated.
void copyToBuffer(std::wstring const& text, wchar_t* buffer, unsigned int size, unsigned int* needed) noexcept;

// The calling thread's last error, set by the frame and the error functions;
// echoed on standard error as "Zent Error: <message> (<code>)" unless
// `echo` is false.
void recordLastError(std::int32_t code, std::wstring const& message, bool echo = true) noexcept;

} // namespace ZENTCORE
