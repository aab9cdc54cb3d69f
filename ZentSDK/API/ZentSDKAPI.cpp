// The exported entry points: each forwards to its body with the library's
// one handle table. The library's global state lives here, built when the
// library is loaded and destroyed in reverse order when it is unloaded.
#include "ZentSDK/API/ZentSDKAPI.h"

#include "ZentSDK/API/_ZentSDKMiscAPI.h"
#include "ZentSDK/API/object_map.h"

namespace {

ZENTCORE::object_map obj_map;

} // namespace

extern "C" {

int _ZENT_GetVersion(wchar_t* buffer, unsigned int size, unsigned int* needed)
{
    return ZENTCORE::_ZENT_GetVersion(&obj_map, buffer, size, needed);
}

int _ZENT_GetSdkMode(void* mode)
{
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
    return ZENTCORE::_ZENT_GetLastError(&obj_map);
}

int32_t _ZENT_GetLastErrorWithMessage(wchar_t* buffer, unsigned int size, unsigned int* needed)
{
    return ZENTCORE::_ZENT_GetLastErrorWithMessage(&obj_map, buffer, size, needed);
}

void _ZENT_SetLastError(int32_t code)
{
    ZENTCORE::_ZENT_SetLastError(&obj_map, code);
}

void _ZENT_SetLastErrorWithMessage(int32_t code, const wchar_t* message)
{
    ZENTCORE::_ZENT_SetLastErrorWithMessage(&obj_map, code, message);
}

} // extern "C"
