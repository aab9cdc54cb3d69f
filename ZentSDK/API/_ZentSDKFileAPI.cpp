#include "ZentSDK/API/_ZentSDKFileAPI.h"

#include "ZentSDK/API/_ZentSDKUtilsAPI.h"
#include "ZentSDK/SDKCommon/GenericReaderWriter.h"
#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/Volume/FileStructureManager.h"

#include <string>

namespace ZENTCORE {

namespace {

constexpr char InvalidVolumeHandle[] = "invalid volume handle";
constexpr char InvalidFileHandle[] = "invalid file handle";
constexpr std::uint32_t ReadAccess = 0x80000000u;

void checkMap(object_map const* map, char const* file, unsigned long line)
{
    assertionCheck(file, line, map != nullptr, -5, "null object map");
}

// The open file behind a handle checked not to be -1; `message` names the
// wrong kind of handle as each function always has.
std::shared_ptr<GenericReaderWriter> openFile(object_map* map, std::int32_t file, char const* message,
                                              unsigned long line)
{
    return findObject<GenericReaderWriter>(*map, file, message, __FILE__, line);
}

} // namespace

std::int32_t _ZENT_CreateFile(object_map* map, std::int32_t volume, wchar_t const* name, unsigned int desiredAccess,
                               unsigned int shareMode, void* security, unsigned int creationDisposition,
                               unsigned int flagsAndAttributes, void* templateFile)
{
    return callBody(Failure::Handle, [&] {
        checkMap(map, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, volume != -1, -5, InvalidVolumeHandle);
        assertionCheck(__FILE__, __LINE__, name != nullptr, -5, "null filename");
        assertionCheck(__FILE__, __LINE__, name[0] != L'\0', -5, "invalid filename");
        // Volumes are read-only: write access, alone or with read, is refused.
        assertionCheck(__FILE__, __LINE__, desiredAccess == ReadAccess, -5, "unsupported desiredAccess");
        std::shared_ptr<GenericReaderWriter> opened =
            findObject<FileStructureManager>(*map, volume, InvalidVolumeHandle, __FILE__, __LINE__)
                ->CreateFile(std::wstring(name), ReadAccess, shareMode, security, creationDisposition,
                             flagsAndAttributes, templateFile);
        try {
            return map->insert(opened);
        } catch (...) {
            // No handle: the volume must not keep the file open.
            callLocked(opened, [](auto& f) { f.Close(); });
            throw;
        }
    });
}

int _ZENT_CloseHandle(object_map* map, std::int32_t file)
{
    return callBody(Failure::Truth, [&] {
        checkMap(map, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, file != -1, -5, "invalid handle");
        closeHandle<GenericReaderWriter>(*map, file, InvalidFileHandle, __FILE__, __LINE__,
                                         [](auto& opened) { callLocked(opened, [](auto& f) { f.Close(); }); });
        return _ZENT_SUCCESS;
    });
}

int _ZENT_ReadFile(object_map* map, std::int32_t file, void* buffer, unsigned int count, unsigned int* read)
{
    return callBody(Failure::Truth, [&] {
        checkMap(map, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, file != -1, -5, InvalidFileHandle);
        assertionCheck(__FILE__, __LINE__, buffer != nullptr, -5, "null buffer");
        callLocked(openFile(map, file, "invalid reader handle", __LINE__),
                   [&](auto& f) { f.Read(buffer, count, read); });
        return _ZENT_SUCCESS;
    });
}

int _ZENT_WriteFile(object_map* map, std::int32_t file, void const* buffer, unsigned int count, unsigned int* written)
{
    return callBody(Failure::Truth, [&] {
        checkMap(map, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, file != -1, -5, InvalidFileHandle);
        assertionCheck(__FILE__, __LINE__, buffer != nullptr, -5, "null buffer");
        callLocked(openFile(map, file, InvalidVolumeHandle, __LINE__), [&](auto& f) { f.Write(buffer, count, written); });
        return _ZENT_SUCCESS;
    });
}

int _ZENT_SetFilePointer(object_map* map, std::int32_t file, long long distance, long long* newPosition,
                         _ZENT_WHENCE whence)
{
    return callBody(Failure::Truth, [&] {
        checkMap(map, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, file != -1, -5, InvalidFileHandle);
        // Compared unsigned: a negative origin is as invalid as 3.
        assertionCheck(__FILE__, __LINE__, static_cast<std::uint32_t>(whence) <= _ZENT_SEEK_END, -5,
                       "invalid seek reference");
        callLocked(openFile(map, file, InvalidVolumeHandle, __LINE__),
                   [&](auto& f) { f.Seek(distance, newPosition, whence); });
        return _ZENT_SUCCESS;
    });
}

int _ZENT_GetFileSize(object_map* map, std::int32_t file, long long* size)
{
    return callBody(Failure::Truth, [&] {
        checkMap(map, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, file != -1, -5, InvalidFileHandle);
        assertionCheck(__FILE__, __LINE__, size != nullptr, -5, "null file size pointer");
        *size = callLocked(openFile(map, file, InvalidFileHandle, __LINE__), [](auto& f) { return f.GetFileSize(); });
        return _ZENT_SUCCESS;
    });
}

int _ZENT_GetFileType(object_map* map, std::int32_t file, unsigned int* type)
{
    return callBody(Failure::Truth, [&] {
        checkMap(map, __FILE__, __LINE__);
        assertionCheck(__FILE__, __LINE__, file != -1, -5, InvalidFileHandle);
        assertionCheck(__FILE__, __LINE__, type != nullptr, -5, "null file type pointer");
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
        assertionCheck(__FILE__, __LINE__, volume != -1, -5, InvalidVolumeHandle);
        assertionCheck(__FILE__, __LINE__, path != nullptr, -5, "null ZENT path");
        assertionCheck(__FILE__, __LINE__, path[0] != L'\0', -5, "invalid ZENT path");
        assertionCheck(__FILE__, __LINE__, size == 0 || buffer != nullptr, -5, "invalid buffer");
        std::wstring real;
        findObject<FileStructureManager>(*map, volume, InvalidVolumeHandle, __FILE__, __LINE__)
            ->GetDrelPath(std::wstring(path), real);
        copyToBuffer(real, buffer, size, needed);
        return _ZENT_SUCCESS;
    });
}

} // namespace ZENTCORE
