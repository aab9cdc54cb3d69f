// Turns the first error or fatal error of a parse into an exception (a copy
// of Xerces' SAXParseException); warnings are ignored.
#pragma once

#include <xercesc/sax/ErrorHandler.hpp>

namespace xercesc_x {

class DullErrorHandler : public xercesc::ErrorHandler {
public:
    void warning(xercesc::SAXParseException const& exception) override;
    void error(xercesc::SAXParseException const& exception) override;
    void fatalError(xercesc::SAXParseException const& exception) override;
    void resetErrors() override;
};

} // namespace xercesc_x
