// The calling thread's last error and its echo on standard error.
#include "ZentSDK/API/_ZentSDKMiscAPI.h"
#include "ZentSDK/API/_ZentSDKUtilsAPI.h"

#include "ZentSDK/SDKCommon/StringUtils.h"

#include <cstdio>
#include <optional>
#include <string>

namespace ZENTCORE {

namespace {

constexpr wchar_t NoError[] = L"No error";

struct LastError {
    std::int32_t code = 0;
    std::wstring message;
};

// Absent on a thread that never recorded an error.
thread_local std::optional<LastError> err;

} // namespace

void recordLastError(std::int32_t code, std::wstring const& message, bool echo) noexcept
{
    try {
        if (!err)
            err.emplace();
        err->code = code;
        err->message = message;
        if (!echo)
            return;
        // One write per line, so that lines of several threads do not mix.
        std::string const line = "Zent Error: " + util::narrow(message) + " (" + std::to_string(code) + ")\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    } catch (...) {
        // Out of memory: the record keeps what it could take.
    }
}

std::int32_t _ZENT_GetLastError(object_map*)
{
    return err ? err->code : 0;
}

std::int32_t _ZENT_GetLastErrorWithMessage(object_map*, wchar_t* buffer, unsigned int size, unsigned int* needed)
{
    copyToBuffer(err ? err->message : NoError, buffer, size, needed);
    return err ? err->code : 0;
}

void _ZENT_SetLastError(object_map* map, std::int32_t code)
{
    _ZENT_SetLastErrorWithMessage(map, code, code == 0 ? NoError : L"");
}

void _ZENT_SetLastErrorWithMessage(object_map*, std::int32_t code, wchar_t const* message)
{
    recordLastError(code, message != nullptr ? message : L"");
}

} // namespace ZENTCORE
