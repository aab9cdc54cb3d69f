// The calling thread's last error as the API tests read it: the code, the
// message and the place (source-file number and line) after its " @".
#pragma once

#include "ZentSDK/API/ZentSDKAPI.h"
#include "ZentSDK/SDKCommon/StringUtils.h"

#include <cstdint>
#include <string>

struct LastError {
    std::int32_t code;
    std::string text;
    std::string place;
};

inline LastError lastError()
{
    wchar_t buffer[512];
    std::int32_t const code = ::_ZENT_GetLastErrorWithMessage(buffer, 512, nullptr);
    std::string const message = util::narrow(buffer);
    std::size_t const at = message.rfind(" @");
    return {code, message.substr(0, at), at == std::string::npos ? "" : message.substr(at + 2)};
}

// The texts of the codes the checks use, before the check's own message.
inline std::string const invalidParameter = "API call was passed some other invalid parameter (";
inline std::string const invalidHandle = "API call was passed an invalid handle (";
