// What the clip reader's tests share: the library exception a call ends with,
// and UMIDs as the tools print them.
#pragma once

#include "KLV/Identifiers.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <cstdio>
#include <functional>
#include <string>

// "code: message" of the SDKException that `action` throws, "" when it
// throws none. The message is what the thrower gave, without the code's
// fixed text and the place of the throw.
inline std::string sdkRefusal(std::function<void()> const& action)
{
    try {
        action();
    } catch (ZENTCORE::SDKException const& exception) {
        std::string const text = exception.what();
        std::size_t const open = text.find(" (");
        std::size_t const close = text.rfind(") @");
        bool const framed = open != std::string::npos && close != std::string::npos && open < close;
        std::string const message = framed ? text.substr(open + 2, close - open - 2) : text;
        return std::to_string(exception.error()) + ": " + message;
    }
    return "";
}

// A basic UMID as ffprobe prints it: "0x" and 32 octets in upper-case
// hexadecimal.
inline std::string umidText(UMID const& umid)
{
    std::string text = "0x";
    char octet[3];
    for (std::size_t i = 0; i < 32; ++i) {
        std::snprintf(octet, sizeof octet, "%02X", umid.data()[i]);
        text += octet;
    }
    return text;
}
