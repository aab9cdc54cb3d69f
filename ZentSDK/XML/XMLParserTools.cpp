#include "ZentSDK/XML/XMLParserTools.h"

#include "ZentSDK/XML/ParserSupport/DullErrorHandler.h"
#include "ZentSDK/XML/ParserSupport/StdInputSource.h"
#include "ZentSDK/XML/ParserSupport/XercesScope.h"
#include "ZentSDK/XML/XMLException.h"

#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <stdexcept>
#include <string_view>

namespace ZENTCORE::GDXML {

namespace {

// Entity expansions a document may make; predefined entities and character
// references do not count.
constexpr XMLSize_t EntityExpansionLimit = 100;

// A document from a medium reaches nothing outside itself. With external
// DTD loading and default resolution off, Xerces still reads an external
// entity through a resolver and silently drops references to the entities
// of an external DTD it did not load: both end the read here instead.
class DocumentGuard : public xercesc::DefaultHandler {
public:
    xercesc::InputSource* resolveEntity(XMLCh const*, XMLCh const*) override
    {
        throw xercesc::SAXException("external entity refused");
    }

    void startDTD(XMLCh const*, XMLCh const* publicId, XMLCh const* systemId) override
    {
        if ((publicId != nullptr && *publicId != 0) || (systemId != nullptr && *systemId != 0))
            throw xercesc::SAXException("external document type definition refused");
    }
};

} // namespace

void runReading(DocumentKind const& kind, std::function<void()> const& read)
{
    try {
        read();
    } catch (XMLException const& failure) {
        throw SDKException(failure.getFile(), failure.getLine(), kind.code, std::string(failure.what()));
    } catch (SDKException const&) {
        throw;
    } catch (...) {
        throw SDKException(__FILE__, __LINE__, kind.code, std::string("unknown error on parsing ") + kind.word);
    }
}

void readThroughFilter(
    std::istream& in,
    std::function<std::unique_ptr<xercesc::SAX2XMLFilterImpl>(xercesc::SAX2XMLReader*)> const& makeParser,
    std::function<void(xercesc::SAX2XMLFilterImpl&)> const& finish)
{
    if (!xercesc_x::xercesReady())
        throw std::runtime_error("the XML platform is not initialised");
    xercesc::SecurityManager security;
    security.setEntityExpansionLimit(EntityExpansionLimit);
    DocumentGuard guard;
    xercesc_x::DullErrorHandler errors;
    xercesc_x::StdInputSource source(in);

    std::unique_ptr<xercesc::SAX2XMLReader> const reader(xercesc::XMLReaderFactory::createXMLReader());
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, true);
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpacePrefixes, true);
    reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    reader->setProperty(xercesc::XMLUni::fgXercesSecurityManager, &security);

    std::unique_ptr<xercesc::SAX2XMLFilterImpl> const parser = makeParser(reader.get());
    parser->setErrorHandler(&errors);
    parser->setEntityResolver(&guard);
    // The filter passes no lexical events on: the guard listens to the reader.
    reader->setLexicalHandler(&guard);
    parser->parse(source);
    if (source.limitReached())
        throw std::length_error("document larger than the limit");
    finish(*parser);
}

bool isNamespaceDeclaration(XMLCh const* qName)
{
    if (qName == nullptr)
        return false;
    std::u16string_view const name(qName);
    return name == u"xmlns" || name.starts_with(u"xmlns:");
}

} // namespace ZENTCORE::GDXML
