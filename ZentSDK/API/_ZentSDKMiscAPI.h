// Bodies of the exported version, mode, last-error and unsupported file-size
// functions; each takes the handle table first, like every body, and the
// exported function of the same name forwards to it.
#pragma once

#include "ZentSDK/API/object_map.h"

#include <cstdint>

namespace ZENTCORE {

int _ZENT_GetVersion(object_map* map, wchar_t* buffer, unsigned int size, unsigned int* needed);
int _ZENT_GetSdkMode(object_map* map, void* mode);
int _ZENT_SetSdkMode(object_map* map, void* mode);
int _ZENT_SetFileSize(object_map* map, std::int32_t handle, long long size);

std::int32_t _ZENT_GetLastError(object_map* map);
std::int32_t _ZENT_GetLastErrorWithMessage(object_map* map, wchar_t* buffer, unsigned int size, unsigned int* needed);
void _ZENT_SetLastError(object_map* map, std::int32_t code);
void _ZENT_SetLastErrorWithMessage(object_map* map, std::int32_t code, wchar_t const* message);

} // namespace ZENTCORE
