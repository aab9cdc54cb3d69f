// The one sink to which readers, parsers and validators report what they find
// wrong in a file. A client that wants reading to stop throws from it.
#pragma once

#include "Diagnostics/ErrorId.h"
#include "Diagnostics/Locator.h"

#include <string>

class ErrorHandler {
public:
    virtual ~ErrorHandler() = default;
    // Position source of the reporter, start and end of its run; the reporter
    // calls them, most sinks need not care.
    virtual void setLocator(Locator& locator) {}
    virtual void start() {}
    virtual void end() {}
    // A deviation that does not stop reading.
    virtual void warning(ErrorId const& id, std::string const& text) = 0;
    // A violation; reading goes on.
    virtual void error(ErrorId const& id, std::string const& text) = 0;
    // Reading cannot go on; the reporter throws after the call.
    virtual void fatalError(ErrorId const& id, std::string const& text) = 0;
};
