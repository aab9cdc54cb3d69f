// The drive utilities refuse on this platform, whatever their arguments.
#include "ZentSDK/API/ZentUtilAPI.h"

#include "ZentSDK/SDKCommon/SDKException.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// The array converts to a string up to its first null, so the helper relies on the call having
// terminated the message within 256 characters.
std::wstring lastUtilMessage()
{
    wchar_t buffer[256];
    _ZENT_GetLastErrorWithMessage(buffer, 256, nullptr);
    return buffer;
}

} // namespace

TEST(ZentUtilAPI, DriveQueriesRecordUnsupportedOnTheCallingThreadOnly)
{
    // A nonzero start makes any write visible at the end of the test, even a count of 0.
    unsigned drives = 7;
    wchar_t const device[] = L"/dev/sr0";
    std::function<std::int32_t()> const calls[] = {
        [] { return _ZENTUTIL_GetGlimmerDiscDrives(nullptr); },
        [&] { return _ZENTUTIL_GetGlimmerDiscDrives(&drives); },
        [] { return _ZENTUTIL_IsGlimmerDiscDrive(nullptr); },
        [&] { return _ZENTUTIL_IsGlimmerDiscDrive(device); },
    };
    for (auto const& call : calls) {
        // Clearing the code first means a -6 left by the previous call cannot pass for this one's.
        _ZENT_SetLastError(0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(call(), 0);
        std::string const echo = testing::internal::GetCapturedStderr();
        EXPECT_EQ(_ZENT_GetLastError(), -6);
        std::wstring const message = lastUtilMessage();
        // The expected text stops at the colon after the number, so whatever follows it in the
        // message may vary.
        EXPECT_TRUE(message.starts_with(
            L"API call was not supported on the supplied handle (unsupported operation) @3016:"))
            << echo;
        EXPECT_TRUE(echo.starts_with("Zent Error: API call was not supported")) << echo;
        EXPECT_TRUE(echo.ends_with(" (-6)\n")) << echo;
    }
    EXPECT_EQ(drives, 7u);

    // Starting from 1 proves that the 0 was read in the new thread, while this thread still holds
    // -6 from the last call.
    std::int32_t other = 1;
    std::thread([&] { other = _ZENT_GetLastError(); }).join();
    EXPECT_EQ(other, 0);
}

TEST(ZentUtilAPI, CheckingAVolumeThrowsAndLeavesTheLastError)
{
    unsigned result = 3;
    for (bool const nulls : {true, false}) {
        // A known code and message are planted so that the checks after the catch show that the
        // throwing call replaced neither.
        _ZENT_SetLastErrorWithMessage(-5, L"before");
        try {
            if (nulls)
                _ZENTUTIL_CheckVolume(nullptr, 0, nullptr);
            else
                _ZENTUTIL_CheckVolume(L"/media/disc", 1, &result);
            // This records a failure without throwing, so the checks below still run.
            ADD_FAILURE() << "no exception";
        } catch (ZENTCORE::SDKException const& exception) {
            EXPECT_EQ(exception.error(), -6);
            EXPECT_TRUE(std::string(exception.what())
                            .starts_with("API call was not supported on the supplied handle (unsupported operation) "
                                         "@3016:"));
        }
        EXPECT_EQ(_ZENT_GetLastError(), -5);
        EXPECT_EQ(lastUtilMessage(), L"before");
    }
    EXPECT_EQ(result, 3u);
}
