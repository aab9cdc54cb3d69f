/*
 * Checks the arguments of the file, search and path calls, finds the object behind the handle and
 * passes the call on to it. The first failed step throws, and the frame around the body turns that
 * into the thread's last error and a result of 0, or -1 where a handle is returned. Opening a file
 * or starting a search puts a new object in the handle table; later calls look it up there and run
 * under its lock, and the close calls take it out again. The table is the state these functions
 * share, and the reference a lookup gives keeps the object alive while the call runs.
 */
#include "ZentSDK/API/_ZentSDKFileAPI.h"

#include "ZentSDK/API/_ZentSDKUtilsAPI.h"
#include "ZentSDK/SDKCommon/GenericReaderWriter.h"
#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/Volume/FileStructureManager.h"
#include "ZentSDK/Volume/Finder.h"

#include <cstring>
#include <string>

namespace ZENTCORE {

namespace {

// These texts go into the exceptions thrown below, whose what() becomes the last-error message, so
// changing one changes what callers can read.
constexpr char InvalidFileHandle[] = "invalid file handle";
constexpr char InvalidFindHandle[] = "invalid find handle";
constexpr char NullFindData[] = "null finddata structure";
// Compared for equality, not tested as a bit, so 0 and 0x80000001 are refused too.
constexpr std::uint32_t ReadAccess = 0x80000000u;

// Has to run before any lookup, because openFile and mountedVolume dereference the table pointer
// without a test of their own.
void checkMap(object_map const* map, char const* file, unsigned long line)
{
    assertionCheck(file, line, map != nullptr, SDKError::InvalidParameter, "null object map");
}

// The open file behind a handle checked not to be -1; `message` names the
// wrong kind of handle as each function always has.
std::shared_ptr<GenericReaderWriter> openFile(object_map* map, std::int32_t file, char const* message,
                                              unsigned long line)
{
    // An unknown handle and a handle of another kind both end in code -4; `message` is used only
    // for the second. `line` is the caller's, so the error names the function that was called and
    // not this helper.
    return findObject<GenericReaderWriter>(*map, file, message, __FILE__, line);
}

// The returned reference lasts to the end of the statement that uses it, so the volume outlives
// the call made through it even if another thread drops its handle meanwhile. No lock is taken
// here, unlike the calls on files and searches.
std::shared_ptr<FileStructureManager> mountedVolume(object_map* map, std::int32_t volume, unsigned long line)
{
    return findObject<FileStructureManager>(*map, volume, InvalidVolumeHandle, __FILE__, line);
}

// A text argument: not null, then not empty.
void checkText(wchar_t const* text, char const* nullMessage, char const* emptyMessage, unsigned long line)
{
    // The null test must come first, since the next line reads text[0]. Two checks instead of one
    // also let the caller tell a null pointer from an empty string.
    assertionCheck(__FILE__, line, text != nullptr, SDKError::InvalidParameter, nullMessage);
    assertionCheck(__FILE__, line, text[0] != L'\0', SDKError::InvalidParameter, emptyMessage);
}

// The checks every modification shares (the volume handle, then its one
// path): the table, -1, the path.
void checkModification(object_map const* map, std::int32_t volume, wchar_t const* path, char const* minusOne,
                       char const* nullMessage, char const* emptyMessage, unsigned long line)
{
    // The order decides which error is reported when several arguments are wrong: volume -1
    // together with a null path gives the `minusOne` text, not the path's.
    checkMap(map, __FILE__, line);
    assertionCheck(__FILE__, line, volume != -1, SDKError::InvalidParameter, minusOne);
    checkText(path, nullMessage, emptyMessage, line);
}

} // namespace

// Opens a file in two steps, first in the volume and then in the handle table. The caller gets a
// handle only when both succeed; otherwise the result is -1.
std::int32_t _ZENT_CreateFile(object_map* map, std::int32_t volume, wchar_t const* name, unsigned int desiredAccess,
                               unsigned int shareMode, void* security, unsigned int creationDisposition,
                               unsigned int flagsAndAttributes, void* templateFile)
{
    return callBody(Failure::Handle, [&] {
        checkMap(map, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, volume != -1, SDKError::InvalidParameter, InvalidVolumeHandle);
        checkText(name, "null filename", "invalid filename", __LINE__);
        // Volumes are read-only: write access, alone or with read, is refused.
        assertionCheck(__FILE__, __LINE__, desiredAccess == ReadAccess, SDKError::InvalidParameter, "unsupported desiredAccess");
        // From here the file is open in the volume but has no handle yet, so the code up to the
        // insertion has to undo the opening itself if it fails.
        std::shared_ptr<GenericReaderWriter> opened =
            mountedVolume(map, volume, __LINE__)
                ->CreateFile(std::wstring(name), ReadAccess, shareMode, security, creationDisposition,
                             flagsAndAttributes, templateFile);
        try {
            return map->insert(opened);
        } catch (...) {
            // No handle: the volume must not keep the file open.
            callLocked(opened, [](auto& f) { f.Close(); });
            // Rethrown so that callBody records the insertion's own error and returns -1.
            throw;
        }
    });
}

int _ZENT_CloseHandle(object_map* map, std::int32_t file)
{
    return callBody(Failure::Truth, [&] {
        checkMap(map, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, file != -1, SDKError::InvalidParameter, "invalid handle");
        // The lookup, the check of the kind and the erasing happen inside closeHandle, which hands
        // the lambda the typed object. If the object is of another kind or Close throws, the
        // handle is not erased and can be closed again.
        closeHandle<GenericReaderWriter>(*map, file, InvalidFileHandle, __FILE__, __LINE__,
                                         [](auto& opened) { callLocked(opened, [](auto& f) { f.Close(); }); });
        return _ZENT_SUCCESS;
    });
}

int _ZENT_ReadFile(object_map* map, std::int32_t file, void* buffer, unsigned int count, unsigned int* read)
{
    return callBody(Failure::Truth, [&] {
        checkMap(map, __FILE__, __LINE__);
        // -1 is caught before the lookup and gives code -5, while other bad values reach the table
        // and give -4. For example, -1 is reported as "invalid file handle", but the handle of a
        // volume as "invalid reader handle".
        assertionCheck(__FILE__, __LINE__, file != -1, SDKError::InvalidParameter, InvalidFileHandle);
        // Refused even when `count` is 0.
        assertionCheck(__FILE__, __LINE__, buffer != nullptr, SDKError::InvalidParameter, "null buffer");
        // The lock covers this one call only. A seek followed by a read is two calls, so another
        // thread using the same handle can get in between them.
        callLocked(openFile(map, file, "invalid reader handle", __LINE__),
                   [&](auto& f) { f.Read(buffer, count, read); });
        return _ZENT_SUCCESS;
    });
}

int _ZENT_SendFile(object_map* map, std::int32_t file, int output, unsigned int count, unsigned int* sent)
{
    return callBody(Failure::Truth, [&] {
        checkMap(map, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, file != -1, SDKError::InvalidParameter, InvalidFileHandle);
        // Only the sign is tested, so 0 passes; whether the descriptor is open is not checked
        // here.
        assertionCheck(__FILE__, __LINE__, output >= 0, SDKError::InvalidParameter, "invalid output descriptor");
        callLocked(openFile(map, file, "invalid reader handle", __LINE__),
                   [&](auto& f) { f.Send(output, count, sent); });
        return _ZENT_SUCCESS;
    });
}

int _ZENT_WriteFile(object_map* map, std::int32_t file, void const* buffer, unsigned int count, unsigned int* written)
{
    return callBody(Failure::Truth, [&] {
        checkMap(map, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, file != -1, SDKError::InvalidParameter, InvalidFileHandle);
        assertionCheck(__FILE__, __LINE__, buffer != nullptr, SDKError::InvalidParameter, "null buffer");
        // The file object decides whether the write is possible; whatever it throws ends as a
        // result of 0 with the error recorded.
        callLocked(openFile(map, file, InvalidVolumeHandle, __LINE__), [&](auto& f) { f.Write(buffer, count, written); });
        return _ZENT_SUCCESS;
    });
}

int _ZENT_SetFilePointer(object_map* map, std::int32_t file, long long distance, long long* newPosition,
                         _ZENT_WHENCE whence)
{
    return callBody(Failure::Truth, [&] {
        checkMap(map, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, file != -1, SDKError::InvalidParameter, InvalidFileHandle);
        // Compared unsigned: a negative origin is as invalid as 3.
        assertionCheck(__FILE__, __LINE__, static_cast<std::uint32_t>(whence) <= _ZENT_SEEK_END, SDKError::InvalidParameter,
                       "invalid seek reference");
        // Moving and reporting through `newPosition` happen under one lock, so a call on the same
        // handle from another thread cannot fall between the two.
        callLocked(openFile(map, file, InvalidVolumeHandle, __LINE__),
                   [&](auto& f) { f.Seek(distance, newPosition, whence); });
        return _ZENT_SUCCESS;
    });
}

int _ZENT_GetFileSize(object_map* map, std::int32_t file, long long* size)
{
    return callBody(Failure::Truth, [&] {
        checkMap(map, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, file != -1, SDKError::InvalidParameter, InvalidFileHandle);
        // Needed because the result is stored here and not by the file object. The store follows
        // the locked call, so a failure leaves `*size` as it was.
        assertionCheck(__FILE__, __LINE__, size != nullptr, SDKError::InvalidParameter, "null file size pointer");
        *size = callLocked(openFile(map, file, InvalidFileHandle, __LINE__), [](auto& f) { return f.GetFileSize(); });
        return _ZENT_SUCCESS;
    });
}

int _ZENT_GetFileType(object_map* map, std::int32_t file, unsigned int* type)
{
    return callBody(Failure::Truth, [&] {
        checkMap(map, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, file != -1, SDKError::InvalidParameter, InvalidFileHandle);
        assertionCheck(__FILE__, __LINE__, type != nullptr, SDKError::InvalidParameter, "null file type pointer");
        *type = callLocked(openFile(map, file, "invalid readerwriter handle", __LINE__),
                           [](auto& f) { return f.GetFileType(); });
        return _ZENT_SUCCESS;
    });
}

int _ZENT_GetDrelPath(object_map* map, std::int32_t volume, wchar_t const* path, wchar_t* buffer, unsigned int size,
                      unsigned int* needed)
{
    return callBody(Failure::Truth, [&] {
        checkMap(map, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, volume != -1, SDKError::InvalidParameter, InvalidVolumeHandle);
        checkText(path, "null ZENT path", "invalid ZENT path", __LINE__);
        // A null buffer is allowed with size 0, which lets a caller ask for the needed length
        // first and call again with a buffer that fits.
        assertionCheck(__FILE__, __LINE__, size == 0 || buffer != nullptr, SDKError::InvalidParameter, "invalid buffer");
        std::wstring real;
        mountedVolume(map, volume, __LINE__)->GetDrelPath(std::wstring(path), real);
        // A short buffer is not a failure. For a real path of 12 characters and a size of 8, the
        // caller gets 7 characters and a terminator, `needed` becomes 13 and the result is still
        // success, so callers must compare `needed` with their size.
        copyToBuffer(real, buffer, size, needed);
        return _ZENT_SUCCESS;
    });
}

std::int32_t _ZENT_FindFirstFile(object_map* map, std::int32_t volume, wchar_t const* pattern, _ZENT_FIND_DATA* data)
{
    // The search form of the frame is used so that a pattern without a match is recorded as -3000
    // and not as the -2 of a plain body.
    return callSearchBody(Failure::Handle, [&] {
        checkMap(map, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, volume != -1, SDKError::InvalidParameter, InvalidVolumeHandle);
        checkText(pattern, "null filename", "invalid filename", __LINE__);
        assertionCheck(__FILE__, __LINE__, data != nullptr, SDKError::InvalidParameter, NullFindData);
        std::shared_ptr<FileStructureManager> const mounted = mountedVolume(map, volume, __LINE__);
        // Cleared after the volume has been found, so a bad argument or handle leaves the caller's
        // record untouched, while a search without a match leaves it zeroed.
        std::memset(data, 0, sizeof *data);
        // When nothing matches this throws before there is a finder, so no handle is made and the
        // caller has nothing to close.
        std::shared_ptr<FSM::Finder> const finder = mounted->FindFirstFile(std::wstring(pattern), data);
        try {
            return map->insert(finder);
        } catch (...) {
            // No handle: the volume must not keep the search open.
            callLocked(finder, [](auto& f) { f.Close(); });
            throw;
        }
    });
}

int _ZENT_FindNextFile(object_map* map, std::int32_t find, _ZENT_FIND_DATA* data)
{
    // With three matches, the first comes from _ZENT_FindFirstFile, two calls here succeed and the
    // next returns 0 with -3000. The end of the listing does not erase the handle; _ZENT_FindClose
    // still has to be called.
    return callSearchStepBody(Failure::Truth, [&] {
        checkMap(map, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, find != -1, SDKError::InvalidParameter, "invalid handle");
        assertionCheck(__FILE__, __LINE__, data != nullptr, SDKError::InvalidParameter, NullFindData);
        std::shared_ptr<FSM::Finder> const finder =
            findObject<FSM::Finder>(*map, find, InvalidFindHandle, __FILE__, __LINE__);
        // Wiped before the step so that fields of the previous match cannot be taken for a new one
        // when the step fails.
        std::memset(data, 0, sizeof *data);
        callLocked(finder, [&](auto& f) { f.Find(data); });
        return _ZENT_SUCCESS;
    });
}

int _ZENT_FindClose(object_map* map, std::int32_t find)
{
    return callBody(Failure::Truth, [&] {
        checkMap(map, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, find != -1, SDKError::InvalidParameter, "invalid handle");
        // The handle of an open file fails the check of the kind with -4 before anything is
        // closed, so that file stays open.
        closeHandle<FSM::Finder>(*map, find, InvalidFindHandle, __FILE__, __LINE__,
                                 [](auto& finder) { callLocked(finder, [](auto& f) { f.Close(); }); });
        return _ZENT_SUCCESS;
    });
}

int _ZENT_GetFileAttributes(object_map* map, std::int32_t volume, wchar_t const* path, unsigned int* attributes)
{
    return callBody(Failure::Truth, [&] {
        checkMap(map, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, volume != -1, SDKError::InvalidParameter, InvalidVolumeHandle);
        checkText(path, "null filename", "invalid filename", __LINE__);
        assertionCheck(__FILE__, __LINE__, attributes != nullptr, SDKError::InvalidParameter, "invalid fileAttributes structure");
        // The volume fills a local first, and the caller's variable is written only once the call
        // has returned, so a failure leaves it unchanged.
        std::uint32_t found = 0;
        mountedVolume(map, volume, __LINE__)->GetFileAttributes(std::wstring(path), &found);
        *attributes = found;
        return _ZENT_SUCCESS;
    });
}

int _ZENT_CreateDirectory(object_map* map, std::int32_t volume, wchar_t const* path, void* security)
{
    return callBody(Failure::Truth, [&] {
        // The only one that calls a volume handle of -1 just "invalid handle".
        checkModification(map, volume, path, "invalid handle", "null pathname", "invalid pathname", __LINE__);
        // The volume refuses by throwing, which callBody turns into 0; the success line is reached
        // only if the call returns normally. The other modifications below work the same way.
        mountedVolume(map, volume, __LINE__)->CreateDirectory(std::wstring(path), security);
        return _ZENT_SUCCESS;
    });
}

int _ZENT_RemoveDirectory(object_map* map, std::int32_t volume, wchar_t const* path)
{
    return callBody(Failure::Truth, [&] {
        checkModification(map, volume, path, InvalidVolumeHandle, "null pathname", "invalid pathname", __LINE__);
        mountedVolume(map, volume, __LINE__)->RemoveDirectory(std::wstring(path));
        return _ZENT_SUCCESS;
    });
}

int _ZENT_DeleteFile(object_map* map, std::int32_t volume, wchar_t const* name)
{
    return callBody(Failure::Truth, [&] {
        checkModification(map, volume, name, InvalidVolumeHandle, "null filename", "invalid filename", __LINE__);
        mountedVolume(map, volume, __LINE__)->DeleteFile(std::wstring(name));
        return _ZENT_SUCCESS;
    });
}

int _ZENT_MoveFile(object_map* map, std::int32_t volume, wchar_t const* existingName, wchar_t const* newName)
{
    return callBody(Failure::Truth, [&] {
        checkModification(map, volume, existingName, InvalidVolumeHandle, "null existing filename",
                          "invalid existing filename", __LINE__);
        // Checked after the existing name, so with both names null the error speaks of the
        // existing one.
        checkText(newName, "null existing newfilename", "invalid existing newfilename", __LINE__);
        mountedVolume(map, volume, __LINE__)->MoveFile(std::wstring(existingName), std::wstring(newName));
        return _ZENT_SUCCESS;
    });
}

int _ZENT_ReplaceFile(object_map* map, std::int32_t volume, wchar_t const* replacedName,
                      wchar_t const* replacementName, wchar_t const* backupName, unsigned int flags, void* exclude,
                      void* reserved)
{
    return callBody(Failure::Truth, [&] {
        checkModification(map, volume, replacedName, InvalidVolumeHandle, "null replaced file",
                          "invalid replaced file", __LINE__);
        checkText(replacementName, "null replacement file", "invalid replacement file", __LINE__);
        // The backup name is optional and has no check above, so null must be replaced here:
        // building a std::wstring from a null pointer is undefined.
        mountedVolume(map, volume, __LINE__)
            ->ReplaceFile(std::wstring(replacedName), std::wstring(replacementName),
                          backupName != nullptr ? std::wstring(backupName) : std::wstring(), flags, exclude,
                          reserved);
        return _ZENT_SUCCESS;
    });
}

int _ZENT_SetFileAttributes(object_map* map, std::int32_t volume, wchar_t const* name, unsigned int attributes)
{
    return callBody(Failure::Truth, [&] {
        checkModification(map, volume, name, InvalidVolumeHandle, "null filename", "invalid filename", __LINE__);
        // The attribute bits are passed on as given; only the handle and the name are checked
        // here.
        mountedVolume(map, volume, __LINE__)->SetFileAttributes(std::wstring(name), attributes);
        return _ZENT_SUCCESS;
    });
}

} // namespace ZENTCORE
