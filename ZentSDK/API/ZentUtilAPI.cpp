/*
 * Refuses each request with one shared exception, which either reaches the caller or is turned
 * into a failure result by callBody.
 */
#include "ZentSDK/API/ZentUtilAPI.h"

#include "ZentSDK/API/_ZentSDKUtilsAPI.h"
#include "ZentSDK/SDKCommon/SDKException.h"

namespace {

[[noreturn]] void unsupported(unsigned long line)
{
    // The line comes in as an argument because __LINE__ written here would name this helper, not
    // the function that refused.
    throw ZENTCORE::SDKException(__FILE__, line, ZENTCORE::SDKError::NotSupported, std::string("unsupported operation"));
}

} // namespace

void _ZENTUTIL_CheckVolume(wchar_t const*, std::int32_t, unsigned*)
{
    unsupported(__LINE__);
}

std::int32_t _ZENTUTIL_GetGlimmerDiscDrives(unsigned*)
{
    return ZENTCORE::callBody(ZENTCORE::Failure::Truth, []() -> std::int32_t { unsupported(__LINE__); });
}

std::int32_t _ZENTUTIL_IsGlimmerDiscDrive(wchar_t const*)
{
    return ZENTCORE::callBody(ZENTCORE::Failure::Truth, []() -> std::int32_t { unsupported(__LINE__); });
}
