// Bodies of the exported file functions: open a file of a mounted volume,
// read, seek, size, type, write and close it, and ask a volume for the real
// path behind a virtual one. Each takes the handle table first; the exported
// function of the same name forwards to it.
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
int _ZENT_SetFilePointer(object_map* map, std::int32_t file, long long distance, long long* newPosition,
                         _ZENT_WHENCE whence);
int _ZENT_GetFileSize(object_map* map, std::int32_t file, long long* size);
int _ZENT_GetFileType(object_map* map, std::int32_t file, unsigned int* type);
int _ZENT_GetDrelPath(object_map* map, std::int32_t volume, wchar_t const* path, wchar_t* buffer, unsigned int size,
                      unsigned int* needed);
// In the miscellaneous functions' source, whose place it reports.
int _ZENT_GetClipId(object_map* map, std::int32_t file, wchar_t* buffer, unsigned int size, unsigned int* needed);

} // namespace ZENTCORE
