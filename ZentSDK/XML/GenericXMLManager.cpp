#include "ZentSDK/XML/GenericXMLManager.h"

#include "ZentSDK/XML/ParserSupport/SAX2PrettyPrinter.h"
#include "ZentSDK/XML/ParserSupport/StdOutputStream.h"
#include "ZentSDK/XML/ParserSupport/XString.h"
#include "ZentSDK/XML/ParserSupport/XercesScope.h"

#include <xercesc/util/XMLChar.hpp>

#include <sstream>
#include <string>

namespace ZENTCORE::GDXML {

namespace {

// A prefix that keeps the document namespace-correct: a name without a
// colon (the empty text would declare "xmlns:"), none that XML reserves,
// and none that the root binds to another namespace beside the document's
// own (the same attribute twice).
bool isWritablePrefix(std::wstring const& prefix, DocumentKind const& kind)
{
    if (prefix == L"xml" || prefix == L"xmlns")
        return false;
    for (wchar_t const* bound : kind.boundPrefixes)
        if (prefix == bound)
            return false;
    xercesc_x::xstring name;
    try {
        name = xercesc_x::w2x(prefix.c_str());
    } catch (...) {
        return false; // not even text
    }
    return !name.empty() && xercesc::XMLChar1_0::isValidNCName(name.c_str(), name.size());
}

} // namespace

std::string documentText(GenericXMLElement* root, wchar_t const* prefix, DocumentKind const& kind)
{
    assertionCheck(__FILE__, __LINE__, root != nullptr, SDKError::Internal, "no root element");
    assertionCheck(__FILE__, __LINE__, xercesc_x::xercesReady(), SDKError::Internal, "the XML platform is not initialised");
    if (prefix != nullptr && !isWritablePrefix(prefix, kind))
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, L"invalid prefix: \"" + std::wstring(prefix) + L"\"");
    std::ostringstream text;
    managerCall([&] {
        xercesc_x::StdOutputStream stream(text);
        xercesc_x::SAX2PrettyPrinter printer(&stream);
        printer.startDocument();
        root->serialize(&printer, prefix, nullptr);
        printer.endDocument();
    });
    return std::move(text).str();
}

void writeDocument(std::ostream& out, GenericXMLElement* root, wchar_t const* prefix, DocumentKind const& kind)
{
    std::string const bytes = documentText(root, prefix, kind);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    assertionCheck(__FILE__, __LINE__, !out.fail(), SDKError::FileWrite, kind.word);
}

} // namespace ZENTCORE::GDXML
