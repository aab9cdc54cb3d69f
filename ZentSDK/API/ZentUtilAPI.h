// The disc-drive utilities. No drive of that kind is reachable on this
// platform, so each refuses with -6 "unsupported operation" and reads none of
// its arguments. Exported with C++ linkage.
#pragma once

#include "ZentSDK/API/ZentSDKAPI.h"

#include <cstdint>

// Throws the SDKException; the last error is left as it was.
ZENT_API void _ZENTUTIL_CheckVolume(wchar_t const* volumePath, std::int32_t options, unsigned* result);
// Return 0 with the last error -6.
ZENT_API std::int32_t _ZENTUTIL_GetGlimmerDiscDrives(unsigned* drives);
ZENT_API std::int32_t _ZENTUTIL_IsGlimmerDiscDrive(wchar_t const* device);
