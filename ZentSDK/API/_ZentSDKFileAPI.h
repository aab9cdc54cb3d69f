// Bodies of the exported file functions: open a file of a mounted volume,
// read, seek, size, type, write and close it, and ask a volume for the real
// path behind a virtual one; search a volume, read an entry's attributes and
// ask for modifications, which a mounted volume always refuses. Each takes
// the handle table first; the exported function of the same name forwards to
// it.
#pragma once

#include "ZentSDK/API/ZentTypes.h"
#include "ZentSDK/API/object_map.h"

#include <cstdint>

namespace ZENTCORE {

std::int32_t _ZENT_CreateFile(object_map* map, std::int32_t volume, wchar_t const* name, unsigned int desiredAccess,
                               unsigned int shareMode, void* security, unsigned int creationDisposition,
                               unsigned int flagsAndAttributes, void* templateFile);
int _ZENT_CloseHandle(object_map* map, std::int32_t file);
int _ZENT_ReadFile(object_map* map, std::int32_t file, void* buffer, unsigned int count, unsigned int* read);
int _ZENT_WriteFile(object_map* map, std::int32_t file, void const* buffer, unsigned int count,
                    unsigned int* written);
int _ZENT_SendFile(object_map* map, std::int32_t file, int output, unsigned int count, unsigned int* sent);
int _ZENT_SetFilePointer(object_map* map, std::int32_t file, long long distance, long long* newPosition,
                         _ZENT_WHENCE whence);
int _ZENT_GetFileSize(object_map* map, std::int32_t file, long long* size);
int _ZENT_GetFileType(object_map* map, std::int32_t file, unsigned int* type);
int _ZENT_GetDrelPath(object_map* map, std::int32_t volume, wchar_t const* path, wchar_t* buffer, unsigned int size,
                      unsigned int* needed);

// A search: the first match into `data` and the find handle of the rest; the
// record is zeroed before each step, so it is all zero when nothing (more)
// matches (-3000 "File not found").
std::int32_t _ZENT_FindFirstFile(object_map* map, std::int32_t volume, wchar_t const* pattern, _ZENT_FIND_DATA* data);
int _ZENT_FindNextFile(object_map* map, std::int32_t find, _ZENT_FIND_DATA* data);
int _ZENT_FindClose(object_map* map, std::int32_t find);
int _ZENT_GetFileAttributes(object_map* map, std::int32_t volume, wchar_t const* path, unsigned int* attributes);
// Refused by every mounted volume (-6 with the operation and its paths)
// once the arguments and the handle have been checked.
int _ZENT_CreateDirectory(object_map* map, std::int32_t volume, wchar_t const* path, void* security);
int _ZENT_RemoveDirectory(object_map* map, std::int32_t volume, wchar_t const* path);
int _ZENT_DeleteFile(object_map* map, std::int32_t volume, wchar_t const* name);
int _ZENT_MoveFile(object_map* map, std::int32_t volume, wchar_t const* existingName, wchar_t const* newName);
// A null backup name is accepted as an empty one.
int _ZENT_ReplaceFile(object_map* map, std::int32_t volume, wchar_t const* replacedName,
                      wchar_t const* replacementName, wchar_t const* backupName, unsigned int flags, void* exclude,
                      void* reserved);
int _ZENT_SetFileAttributes(object_map* map, std::int32_t volume, wchar_t const* name, unsigned int attributes);

// In the miscellaneous functions' source, whose place it reports.
int _ZENT_GetClipId(object_map* map, std::int32_t file, wchar_t* buffer, unsigned int size, unsigned int* needed);

} // namespace ZENTCORE
