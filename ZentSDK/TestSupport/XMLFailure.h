// The message of what a call of the document layer throws.
#pragma once

#include "ZentSDK/XML/XMLException.h"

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
