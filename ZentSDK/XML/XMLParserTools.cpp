#include "ZentSDK/XML/XMLParserTools.h"

#include "ZentSDK/XML/ParserSupport/DullErrorHandler.h"
#include "ZentSDK/XML/ParserSupport/StdInputSource.h"
#include "ZentSDK/XML/ParserSupport/XercesScope.h"
#include "ZentSDK/XML/XMLException.h"

#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/common/Grammar.hpp>

#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace ZENTCORE::GDXML {

namespace {

// A document past one of the reading limits, or holding what it could not
// be written with, named in words.
class DocumentLimit : public std::length_error {
public:
    explicit DocumentLimit(std::string const& what) : std::length_error(what) {}
};

// An element or attribute name for a message: its ASCII, others as "?".
std::string narrowed(XMLCh const* text)
{
    std::string out;
    for (; text != nullptr && *text != 0 && out.size() < 64; ++text)
        out += *text < 0x80 && *text >= 0x20 ? static_cast<char>(*text) : '?';
    return out;
}

// A control character that XML 1.0 cannot carry, not even as a character
// reference: every C0 control but tab, line feed and carriage return. An
// XML 1.1 document may hold one; the documents are written as XML 1.0, so
// such a text, once read, could be written only as a document that no
// reader takes (its own reader included).
bool unwritable(XMLCh c)
{
    return c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D;
}

std::string controlName(XMLCh c)
{
    char name[8];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

} // namespace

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

// Holds every document to MaximumDepth and every attribute value to
// MaximumValueLength before the document's parser sees the element, and
// refuses a text or attribute value holding a control character that the
// document could not be written with: a filter between the safe reader and
// that parser, so that no parser has to remember these checks.
class DocumentBounds : public xercesc::SAX2XMLFilterImpl {
public:
    using SAX2XMLFilterImpl::SAX2XMLFilterImpl;

    void startElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                      xercesc::Attributes const& attributes) override
    {
        if (++depth_ > MaximumDepth)
            throw DocumentLimit("elements nested deeper than " + std::to_string(MaximumDepth) + " levels");
        for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
            XMLCh const* const value = attributes.getValue(i);
            XMLSize_t const length = xercesc::XMLString::stringLen(value);
            if (length > MaximumValueLength)
                throw DocumentLimit("the value of attribute " + narrowed(attributes.getLocalName(i)) +
                                    " longer than " + std::to_string(MaximumValueLength) + " characters");
            if (XMLCh const* const control = std::find_if(value, value + length, unwritable); control != value + length)
                throw DocumentLimit("the control character " + controlName(*control) + " in the value of attribute " +
                                    narrowed(attributes.getLocalName(i)));
        }
        SAX2XMLFilterImpl::startElement(uri, localname, qname, attributes);
    }

    void characters(XMLCh const* chars, XMLSize_t length) override
    {
        if (XMLCh const* const control = std::find_if(chars, chars + length, unwritable); control != chars + length)
            throw DocumentLimit("the control character " + controlName(*control) + " in a text");
        SAX2XMLFilterImpl::characters(chars, length);
    }

    void endElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname) override
    {
        --depth_;
        SAX2XMLFilterImpl::endElement(uri, localname, qname);
    }

private:
    unsigned depth_ = 0;
};

} // namespace

void appendText(xercesc_x::xstring& text, XMLCh const* chars, XMLSize_t length)
{
    if (length > MaximumValueLength - text.size())
        throw DocumentLimit("a text longer than " + std::to_string(MaximumValueLength) + " characters");
    text.append(chars, length);
}

void runReading(DocumentKind const& kind, std::function<void()> const& read)
{
    try {
        read();
    } catch (XMLException const& failure) {
        throw SDKException(failure.getFile(), failure.getLine(), kind.code, std::string(failure.what()));
    } catch (SDKException const&) {
        throw;
    } catch (DocumentLimit const& limit) {
        // A limit names itself: the user can tell what the document holds.
        throw SDKException(__FILE__, __LINE__, kind.code, std::string(kind.word) + ": " + limit.what());
    } catch (...) {
        throw SDKException(__FILE__, __LINE__, kind.code, std::string("unknown error on parsing ") + kind.word);
    }
}

namespace {

// Watches the one thing of a document that the reader keeps into the
// next: the XML version its declaration names. The reader makes the next
// document's input by the last version it was told, so a document without
// a declaration (XML 1.0) would be read by XML 1.1's rules after one that
// declared 1.1. Nothing else of the events is wanted here.
class VersionWatch : public xercesc::XMLDocumentHandler {
public:
    // True once a document declared a version other than 1.0.
    bool declaredOther = false;

    void XMLDecl(XMLCh const* version, XMLCh const*, XMLCh const*, XMLCh const*) override
    {
        if (version != nullptr && *version != 0 && std::u16string_view(version) != u"1.0")
            declaredOther = true;
    }
    void docCharacters(XMLCh const*, XMLSize_t, bool) override {}
    void docComment(XMLCh const*) override {}
    void docPI(XMLCh const*, XMLCh const*) override {}
    void endDocument() override {}
    void endElement(xercesc::XMLElementDecl const&, unsigned int, bool, XMLCh const*) override {}
    void endEntityReference(xercesc::XMLEntityDecl const&) override {}
    void ignorableWhitespace(XMLCh const*, XMLSize_t, bool) override {}
    void resetDocument() override {}
    void startDocument() override {}
    void startElement(xercesc::XMLElementDecl const&, unsigned int, XMLCh const*,
                      xercesc::RefVectorOf<xercesc::XMLAttr> const&, XMLSize_t, bool, bool) override
    {
    }
    void startEntityReference(xercesc::XMLEntityDecl const&) override {}
};

// The safe reader of one thread, made once and used for every document
// the thread reads: making a reader (its scanner, buffers and pools) cost
// more than reading a document of a few KiB. Its settings never change; a
// read only puts its filter over it, and takes it off again when it ends.
// A reader that read a document declaring another XML version than 1.0,
// or whose read failed (a declaration may break off after its version),
// is not used again: see `VersionWatch`.
class SafeReader {
public:
    SafeReader() : reader_(xercesc::XMLReaderFactory::createXMLReader())
    {
        reader_->installAdvDocHandler(&version_);
        security_.setEntityExpansionLimit(EntityExpansionLimit);
        reader_->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, true);
        reader_->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpacePrefixes, true);
        reader_->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
        reader_->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
        // A schema location is an attribute like any other: loading the
        // schema it names would reach outside the document (and the guard
        // would refuse the whole document for it).
        reader_->setFeature(xercesc::XMLUni::fgXercesLoadSchema, false);
        reader_->setProperty(xercesc::XMLUni::fgXercesSecurityManager, &security_);
        // The filter passes no lexical events on: the guard listens to the reader.
        reader_->setLexicalHandler(&guard_);
    }

    xercesc::SAX2XMLReader* reader() { return reader_.get(); }
    DocumentGuard& guard() { return guard_; }
    // True when the next document would not be read as by a new reader.
    bool carriesVersion() const { return version_.declaredOther; }
    // True while a read of this thread uses the reader (a document read
    // from within another's events gets a reader of its own).
    bool busy = false;

private:
    xercesc::SecurityManager security_;
    DocumentGuard guard_;
    VersionWatch version_;
    std::unique_ptr<xercesc::SAX2XMLReader> reader_;
};

// Takes the reader for one read, and hands it back with the filter's
// handlers taken off, so that no handler of a finished read stays set.
class ReaderUse {
public:
    explicit ReaderUse(SafeReader& safe) : safe_(safe) { safe_.busy = true; }
    ~ReaderUse()
    {
        xercesc::SAX2XMLReader* const reader = safe_.reader();
        reader->setContentHandler(nullptr);
        reader->setDTDHandler(nullptr);
        reader->setEntityResolver(nullptr);
        reader->setErrorHandler(nullptr);
        // The declarations the document made (its elements, its entities)
        // go now rather than at the next read: between reads a thread holds
        // the reader and nothing of a document.
        try {
            if (xercesc::Grammar* const grammar = reader->getGrammar(xercesc::XMLUni::fgDTDEntityString))
                grammar->reset();
        } catch (...) {
            // Out of memory while the predefined entities were declared
            // again: the next read resets the grammar once more.
        }
        safe_.busy = false;
    }
    ReaderUse(ReaderUse const&) = delete;
    ReaderUse& operator=(ReaderUse const&) = delete;

private:
    SafeReader& safe_;
};

void readWith(SafeReader& safe, std::istream& in,
              std::function<std::unique_ptr<xercesc::SAX2XMLFilterImpl>(xercesc::SAX2XMLReader*)> const& makeParser,
              std::function<void(xercesc::SAX2XMLFilterImpl&)> const& finish)
{
    ReaderUse const use(safe);
    xercesc_x::DullErrorHandler errors;
    xercesc_x::StdInputSource source(in);
    // The filters go before the use ends: its handlers are taken off a
    // reader whose filters still exist. The bounds sit between the reader
    // and the parser.
    DocumentBounds bounds(safe.reader());
    std::unique_ptr<xercesc::SAX2XMLFilterImpl> const parser = makeParser(&bounds);
    parser->setErrorHandler(&errors);
    parser->setEntityResolver(&safe.guard());
    parser->parse(source);
    if (source.limitReached())
        throw std::length_error("document larger than the limit");
    finish(*parser);
}

} // namespace

void readThroughFilter(
    std::istream& in,
    std::function<std::unique_ptr<xercesc::SAX2XMLFilterImpl>(xercesc::SAX2XMLReader*)> const& makeParser,
    std::function<void(xercesc::SAX2XMLFilterImpl&)> const& finish)
{
    if (!xercesc_x::xercesReady())
        throw std::runtime_error("the XML platform is not initialised");
    thread_local std::unique_ptr<SafeReader> cached;
    if (cached == nullptr)
        cached = std::make_unique<SafeReader>();
    if (!cached->busy) {
        try {
            readWith(*cached, in, makeParser, finish);
        } catch (...) {
            cached.reset();
            throw;
        }
        if (cached->carriesVersion())
            cached.reset();
        return;
    }
    SafeReader own;
    readWith(own, in, makeParser, finish);
}

bool isNamespaceDeclaration(XMLCh const* qName)
{
    if (qName == nullptr)
        return false;
    std::u16string_view const name(qName);
    return name == u"xmlns" || name.starts_with(u"xmlns:");
}

} // namespace ZENTCORE::GDXML
