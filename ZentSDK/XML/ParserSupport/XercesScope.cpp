/*
 * Ties the Xerces platform to the lifetime of one namespace-scope object, whose ready_ flag
 * records whether the start succeeded and is what xercesReady() reports.
 */
#include "ZentSDK/XML/ParserSupport/XercesScope.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

#include <cstdio>

namespace xercesc_x {

namespace {

class XercesScope {
public:
    XercesScope()
    {
        // An exception leaving the constructor of such an object would end the program, so the
        // failure is printed and remembered instead.
        try {
            xercesc::XMLPlatformUtils::Initialize();
            ready_ = true;
        } catch (xercesc::XMLException const&) {
            std::fputs("ZentSDK: the XML platform could not be initialised\n", stderr);
        }
    }
    ~XercesScope()
    {
        // Terminate() must only match an Initialize() that succeeded.
        if (ready_)
            xercesc::XMLPlatformUtils::Terminate();
    }
    XercesScope(XercesScope const&) = delete;
    XercesScope& operator=(XercesScope const&) = delete;

    bool ready() const { return ready_; }

private:
    bool ready_ = false;
};

XercesScope const scope;

} // namespace

bool xercesReady()
{
    return scope.ready();
}

} // namespace xercesc_x
