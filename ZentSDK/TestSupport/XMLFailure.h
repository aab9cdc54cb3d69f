// What a call of the document layer throws: the value types' XMLException,
// or the library exception of the readers and managers.
#pragma once

#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/XML/XMLException.h"

#include <cstdint>
#include <functional>
#include <string>

// The message of the XMLException that `action` throws, or "" for none.
inline std::string xmlFailure(std::function<void()> const& action)
{
    try {
        action();
    } catch (ZENTCORE::GDXML::XMLException const& exception) {
        return exception.what();
    }
    return "";
}

struct SDKFailure {
    std::int32_t code = 0; // 0: nothing thrown
    std::string text;      // what() up to the place of the throw
    std::string place;     // the source file's identifier, ":" and the line
};

// How an SDKException thrown from `file` names its place, up to the line:
// the file's identifier and ":".
inline std::string placeOf(std::string const& file)
{
    return ZENTCORE::getSourceFileId(file.c_str()) + ":";
}

// The SDKException that `action` throws, or code 0 for none.
inline SDKFailure sdkFailure(std::function<void()> const& action)
{
    try {
        action();
    } catch (ZENTCORE::SDKException const& exception) {
        std::string const what = exception.what();
        std::size_t const at = what.rfind(" @");
        return {exception.error(), what.substr(0, at), what.substr(at + 2)};
    }
    return {};
}
