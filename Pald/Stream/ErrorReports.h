// Reporting a finding to an optional error handler. Warnings and errors let
// the reporter go on; a fatal error is reported and then thrown as
// std::runtime_error with the same text, with or without a handler.
#pragma once

#include "Diagnostics/ErrorHandler.h"
#include "Diagnostics/ErrorId.h"

#include <string>

void reportWarning(ErrorHandler* handler, ErrorId const& id, std::string const& text);
void reportError(ErrorHandler* handler, ErrorId const& id, std::string const& text);
[[noreturn]] void reportFatalError(ErrorHandler* handler, ErrorId const& id, std::string const& text);
