#include "ZentSDK/XML/GenericXMLManager.h"

#include "ZentSDK/XML/ParserSupport/SAX2PrettyPrinter.h"
#include "ZentSDK/XML/ParserSupport/StdOutputStream.h"
#include "ZentSDK/XML/ParserSupport/XercesScope.h"
#include "ZentSDK/XML/XMLException.h"

#include <sstream>

namespace ZENTCORE::GDXML {

void writeDocument(std::ostream& out, GenericXMLElement* root, wchar_t const* prefix, DocumentKind const& kind)
{
    assertionCheck(__FILE__, __LINE__, root != nullptr, -1, "no root element");
    assertionCheck(__FILE__, __LINE__, xercesc_x::xercesReady(), -1, "the XML platform is not initialised");
    std::ostringstream text;
    try {
        xercesc_x::StdOutputStream stream(text);
        xercesc_x::SAX2PrettyPrinter printer(&stream);
        printer.startDocument();
        root->serialize(&printer, prefix, nullptr);
        printer.endDocument();
    } catch (XMLException const& failure) {
        throw SDKException(failure.getFile(), failure.getLine(), -1, std::string(failure.what()));
    }
    std::string const bytes = std::move(text).str();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    assertionCheck(__FILE__, __LINE__, !out.fail(), -1400, kind.word);
}

} // namespace ZENTCORE::GDXML
