/*
 * Builds the reason text for the library's one exception name, and fetches the thread's last
 * message through the exported C interface in two calls, one for the length and one for the text.
 */
#include "ZentSDK/API/ZentSDKException.h"

#include "ZentSDK/API/ZentSDKAPI.h"
#include "ZentSDK/SDKCommon/StringUtils.h"

#include "Foundation/Exception.h"

#include <vector>

namespace ZentSDKException {

void raise(char const* context, std::exception const* failure)
{
    throw Foundation::Exception(Name, failure != nullptr ? std::string("Exception ") + context + ": " + failure->what()
                                                         : std::string("Unknown exception ") + context);
}

std::string lastErrorMessage()
{
    unsigned int needed = 0;
    _ZENT_GetLastErrorWithMessage(nullptr, 0, &needed);
    // needed already counts the terminator: "No error" gives 9, and the buffer gets 10.
    std::vector<wchar_t> buffer(needed + 1, L'\0');
    _ZENT_GetLastErrorWithMessage(buffer.data(), static_cast<unsigned int>(buffer.size()), nullptr);
    return util::narrow(buffer.data());
}

} // namespace ZentSDKException
