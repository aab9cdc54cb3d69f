/*
 * Forwards each finding to the matching handler callback, with the null test kept here so that
 * callers need none.
 */
#include "Stream/ErrorReports.h"

#include <stdexcept>

void reportWarning(ErrorHandler* handler, ErrorId const& id, std::string const& text)
{
    if (handler != nullptr)
        handler->warning(id, text);
}

void reportError(ErrorHandler* handler, ErrorId const& id, std::string const& text)
{
    if (handler != nullptr)
        handler->error(id, text);
}

void reportFatalError(ErrorHandler* handler, ErrorId const& id, std::string const& text)
{
    if (handler != nullptr)
        handler->fatalError(id, text);
    // Reached only if the handler returns; an exception from fatalError() takes the place of this
    // one.
    throw std::runtime_error(text);
}
