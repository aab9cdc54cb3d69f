/*
 * Stops a parse by throwing out of the callback, so a validation error ends it just as malformed
 * XML does. No state is kept between parses.
 */
#include "ZentSDK/XML/ParserSupport/DullErrorHandler.h"

#include <xercesc/sax/SAXParseException.hpp>

namespace xercesc_x {

void DullErrorHandler::warning(xercesc::SAXParseException const&) {}

void DullErrorHandler::error(xercesc::SAXParseException const& exception)
{
    throw exception;
}

void DullErrorHandler::fatalError(xercesc::SAXParseException const& exception)
{
    throw exception;
}

void DullErrorHandler::resetErrors() {}

} // namespace xercesc_x
