// The exported entry points: each forwards to its body with the library's
// one handle table. The library's global state lives here, built when the
// library is loaded and destroyed in reverse order when it is unloaded.
#include "ZentSDK/API/ZentSDKAPI.h"

#include "ZentSDK/API/_ZentSDKFileAPI.h"
#include "ZentSDK/API/_ZentSDKMiscAPI.h"
#include "ZentSDK/API/_ZentSDKVolumeAPI.h"
#include "ZentSDK/API/object_map.h"
#include "ZentSDK/Volume/VolumeManager.h"

#include <memory>

namespace {

// Globals of one source file are destroyed in the reverse of their declaration order, so this must
// stay declared ahead of the volume manager. Volume, file and search functions all look up their
// handles in this one table.
ZENTCORE::object_map obj_map;
// Destroyed before the handle table: the volumes still mounted go with it,
// and the table then warns of their handles.
std::shared_ptr<ZENTCORE::VolumeManager> virtualdisks = std::make_shared<ZENTCORE::VolumeManager>();

} // namespace

extern "C" {

// Each volume function holds its own reference to the volume manager until
// its body returns.
int32_t _ZENT_CreateVolume(const wchar_t* path, unsigned int mode)
{
    std::shared_ptr<ZENTCORE::VolumeManager> const disks = virtualdisks;
    // The mode goes on unsplit: alias naming with data items on is 0x00000002 | 0x80000000 =
    // 0x80000002. Here -1 means failure and 0 is a valid handle, while for the truth functions
    // below -1 is success and 0 failure.
    return ZENTCORE::_ZENT_CreateVolume(&obj_map, disks, path, mode);
}

int _ZENT_CloseVolume(int32_t volume)
{
    std::shared_ptr<ZENTCORE::VolumeManager> const disks = virtualdisks;
    // Closing takes the manager as well as the table, because the manager keeps the mounted
    // volumes and the table knows them by handle.
    return ZENTCORE::_ZENT_CloseVolume(&obj_map, disks, volume);
}

int _ZENT_GetVolumeLabel(int32_t volume, wchar_t* buffer, unsigned int size, unsigned int* needed)
{
    std::shared_ptr<ZENTCORE::VolumeManager> const disks = virtualdisks;
    // For a label of 5 characters and a size of 4, needed becomes 6 and the buffer receives 3
    // characters and the terminator. A first call with a null buffer and size 0 tells how much to
    // allocate.
    return ZENTCORE::_ZENT_GetVolumeLabel(&obj_map, disks, volume, buffer, size, needed);
}

int _ZENT_GetVolumeCapacity(int32_t volume, uint64_t* first, uint64_t* second)
{
    std::shared_ptr<ZENTCORE::VolumeManager> const disks = virtualdisks;
    return ZENTCORE::_ZENT_GetVolumeCapacity(&obj_map, disks, volume, first, second);
}

int32_t _ZENT_CreateFile(int32_t volume, const wchar_t* name, unsigned int desiredAccess, unsigned int shareMode,
                         void* security, unsigned int creationDisposition, unsigned int flagsAndAttributes,
                         void* templateFile)
{
    // From here on no manager is passed: the volume is reached through its handle in the table.
    // Test the result against _ZENT_NO_HANDLE, not for zero, since 0 can be a file.
    return ZENTCORE::_ZENT_CreateFile(&obj_map, volume, name, desiredAccess, shareMode, security, creationDisposition,
                                      flagsAndAttributes, templateFile);
}

int _ZENT_CloseHandle(int32_t file)
{
    return ZENTCORE::_ZENT_CloseHandle(&obj_map, file);
}

int _ZENT_ReadFile(int32_t file, void* buffer, unsigned int count, unsigned int* read)
{
    return ZENTCORE::_ZENT_ReadFile(&obj_map, file, buffer, count, read);
}

int _ZENT_SendFile(int32_t file, int output, unsigned int count, unsigned int* sent)
{
    // Only file is a handle of the table; output is a descriptor of the process and is passed on
    // as it is.
    return ZENTCORE::_ZENT_SendFile(&obj_map, file, output, count, sent);
}

int _ZENT_WriteFile(int32_t file, const void* buffer, unsigned int count, unsigned int* written)
{
    return ZENTCORE::_ZENT_WriteFile(&obj_map, file, buffer, count, written);
}

int _ZENT_SetFilePointer(int32_t file, long long distance, long long* newPosition, _ZENT_WHENCE whence)
{
    // The distance is signed: -16 from _ZENT_SEEK_END in a file of 100 bytes is position 84.
    return ZENTCORE::_ZENT_SetFilePointer(&obj_map, file, distance, newPosition, whence);
}

int _ZENT_GetFileSize(int32_t file, long long* size)
{
    return ZENTCORE::_ZENT_GetFileSize(&obj_map, file, size);
}

int _ZENT_GetFileType(int32_t file, unsigned int* type)
{
    return ZENTCORE::_ZENT_GetFileType(&obj_map, file, type);
}

int _ZENT_GetDrelPath(int32_t volume, const wchar_t* path, wchar_t* buffer, unsigned int size, unsigned int* needed)
{
    return ZENTCORE::_ZENT_GetDrelPath(&obj_map, volume, path, buffer, size, needed);
}

int _ZENT_GetClipId(int32_t file, wchar_t* buffer, unsigned int size, unsigned int* needed)
{
    // Takes the handle of an open file, not a volume and a name, so the file must be opened first.
    return ZENTCORE::_ZENT_GetClipId(&obj_map, file, buffer, size, needed);
}

int32_t _ZENT_FindFirstFile(int32_t volume, const wchar_t* pattern, _ZENT_FIND_DATA* data)
{
    // The first match is already in data on return, so a caller uses it before asking for the next
    // one, as ZentVolume::addClipPropertiesWithPattern does with its do-while loop.
    return ZENTCORE::_ZENT_FindFirstFile(&obj_map, volume, pattern, data);
}

int _ZENT_FindNextFile(int32_t find, _ZENT_FIND_DATA* data)
{
    // Any result other than _ZENT_SUCCESS ends the search loop; the find handle still has to be
    // closed afterwards.
    return ZENTCORE::_ZENT_FindNextFile(&obj_map, find, data);
}

int _ZENT_FindClose(int32_t find)
{
    return ZENTCORE::_ZENT_FindClose(&obj_map, find);
}

int _ZENT_GetFileAttributes(int32_t volume, const wchar_t* name, unsigned int* attributes)
{
    // Also serves as an existence test: ZentVolume::virtualClipExists looks only at the result and
    // drops the attribute bits.
    return ZENTCORE::_ZENT_GetFileAttributes(&obj_map, volume, name, attributes);
}

int _ZENT_SetFileAttributes(int32_t volume, const wchar_t* name, unsigned int attributes)
{
    return ZENTCORE::_ZENT_SetFileAttributes(&obj_map, volume, name, attributes);
}

int _ZENT_CreateDirectory(int32_t volume, const wchar_t* path, void* security)
{
    return ZENTCORE::_ZENT_CreateDirectory(&obj_map, volume, path, security);
}

int _ZENT_RemoveDirectory(int32_t volume, const wchar_t* path)
{
    return ZENTCORE::_ZENT_RemoveDirectory(&obj_map, volume, path);
}

int _ZENT_DeleteFile(int32_t volume, const wchar_t* name)
{
    return ZENTCORE::_ZENT_DeleteFile(&obj_map, volume, name);
}

int _ZENT_MoveFile(int32_t volume, const wchar_t* existingName, const wchar_t* newName)
{
    return ZENTCORE::_ZENT_MoveFile(&obj_map, volume, existingName, newName);
}

int _ZENT_ReplaceFile(int32_t volume, const wchar_t* replacedName, const wchar_t* replacementName,
                      const wchar_t* backupName, unsigned int flags, void* exclude, void* reserved)
{
    return ZENTCORE::_ZENT_ReplaceFile(&obj_map, volume, replacedName, replacementName, backupName, flags, exclude,
                                       reserved);
}

int _ZENT_GetVersion(wchar_t* buffer, unsigned int size, unsigned int* needed)
{
    // The version text has 17 characters, so needed becomes 18. The result is the same whatever
    // the buffer holds, so compare needed with size to detect a cut text.
    return ZENTCORE::_ZENT_GetVersion(&obj_map, buffer, size, needed);
}

int _ZENT_GetSdkMode(void* mode)
{
    // The 0 returned here is _ZENT_FAILURE, not the number of a mode.
    return ZENTCORE::_ZENT_GetSdkMode(&obj_map, mode);
}

int _ZENT_SetSdkMode(void* mode)
{
    return ZENTCORE::_ZENT_SetSdkMode(&obj_map, mode);
}

int _ZENT_SetFileSize(int32_t file, long long size)
{
    return ZENTCORE::_ZENT_SetFileSize(&obj_map, file, size);
}

int32_t _ZENT_GetLastError(void)
{
    // The body ignores the table and reads a thread-local record, so a failure must be asked for
    // on the thread that made the failing call.
    return ZENTCORE::_ZENT_GetLastError(&obj_map);
}

int32_t _ZENT_GetLastErrorWithMessage(wchar_t* buffer, unsigned int size, unsigned int* needed)
{
    // Reading does not clear the record, so a call for the length and a second one for the text
    // see the same message, provided no other call on this thread fails in between.
    return ZENTCORE::_ZENT_GetLastErrorWithMessage(&obj_map, buffer, size, needed);
}

void _ZENT_SetLastError(int32_t code)
{
    // Setting 0 makes both queries answer just as on a thread that never recorded an error.
    ZENTCORE::_ZENT_SetLastError(&obj_map, code);
}

void _ZENT_SetLastErrorWithMessage(int32_t code, const wchar_t* message)
{
    // The message is copied into the thread's record, so the caller may release its text after the
    // call.
    ZENTCORE::_ZENT_SetLastErrorWithMessage(&obj_map, code, message);
}

} // extern "C"
