// A small document on the framework, for tests and the fuzz entry point: the
// elements use the accessor families, the parser the shared reading pattern,
// the manager the shared writing.
//
//   <R xmlns="urn:test" note="...">     TestRootElement, optional "note"
//     <A a="..."/>                      TestAttributeElement, required "a"
//     <C><E/>...</C>                    TestContainerElement of TestEmptyElement
//     <T>text</T>                       TestTextElement, written only when set
//   </R>
//
// TestValue is a value type like the document layer's: text with a set
// flag; it refuses the text "bad" with XMLException "invalid value".
#pragma once

#include "ZentSDK/XML/AttributeManipulators.h"
#include "ZentSDK/XML/ChildElementManipulators.h"
#include "ZentSDK/XML/GenericXMLElement.h"
#include "ZentSDK/XML/GenericXMLManager.h"
#include "ZentSDK/XML/XMLParserTools.h"

#include <memory>
#include <string>
#include <vector>

namespace TestDocument {

using ZENTCORE::GDXML::DocumentKind;
using ZENTCORE::GDXML::GenericXMLElement;

// The document's kind in messages: DISCMETA's code and word.
inline constexpr DocumentKind const& Kind = ZENTCORE::GDXML::DiscMetaDocument;

class TestValue {
public:
    std::wstring toString() const;
    void fromString(std::wstring const& text);
    bool isEmpty() const { return !set_; }
    void clear();

private:
    std::wstring text_;
    bool set_ = false;
};

class TestAttributeElement : public GenericXMLElement {
public:
    TestAttributeElement() : GenericXMLElement(L"A") {}
    ~TestAttributeElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_TEXT_FAMILY(A, a_, TestValue)

private:
    TestValue a_;
};

class TestEmptyElement : public GenericXMLElement {
public:
    TestEmptyElement() : GenericXMLElement(L"E") {}
    ~TestEmptyElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;
};

class TestContainerElement : public GenericXMLElement {
public:
    TestContainerElement() : GenericXMLElement(L"C") {}
    ~TestContainerElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_LIST_FAMILY(E, TestEmptyElement, entries_)

private:
    std::vector<std::shared_ptr<TestEmptyElement>> entries_;
};

class TestTextElement : public GenericXMLElement {
public:
    TestTextElement() : GenericXMLElement(L"T") {}
    ~TestTextElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_TEXT_FAMILY(Value, value_, TestValue)

private:
    TestValue value_;
};

class TestRootElement : public GenericXMLElement {
public:
    TestRootElement() : GenericXMLElement(L"R") {}
    ~TestRootElement() override;
    // An attribute-only A and an empty container C.
    void createChildElements() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    std::wstring const& getXmlns() const { return xmlns_; }
    void setXmlns(std::wstring const& xmlns) { xmlns_ = xmlns; }
    ZENT_XML_TEXT_FAMILY(Note, note_, TestValue)
    ZENT_XML_CHILD_FAMILY(has, A, TestAttributeElement, a_)
    ZENT_XML_CHILD_FAMILY(has, C, TestContainerElement, c_)
    ZENT_XML_CHILD_FAMILY(has, T, TestTextElement, t_)

private:
    std::wstring xmlns_ = L"urn:test";
    TestValue note_;
    std::shared_ptr<TestAttributeElement> a_;
    std::shared_ptr<TestContainerElement> c_;
    std::shared_ptr<TestTextElement> t_;
};

// Builds the tree; a top-level element other than "R" builds nothing, an
// unknown element inside "R" fails with the kind's code ("unknown element: "),
// and elements inside "T" are passed over (its text is all of its text).
class TestParser : public ZENTCORE::GDXML::DocumentParser<TestRootElement> {
public:
    explicit TestParser(xercesc::SAX2XMLReader* parent) : DocumentParser(parent) {}

    static std::shared_ptr<TestRootElement> exec(std::istream& in);

    void startElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                      xercesc::Attributes const& attributes) override;
    void endElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname) override;
    void characters(XMLCh const* chars, XMLSize_t length) override;

private:
    std::shared_ptr<TestContainerElement> container_;
    std::shared_ptr<TestTextElement> text_;
    xercesc_x::xstring collected_;
    bool inText_ = false;
};

// A manager that keeps the template's parse and serialize.
class BareManager : public ZENTCORE::GDXML::GenericXMLManager<TestRootElement> {};

class TestManager : public BareManager {
public:
    void parse(std::istream& in) override;
    void serialize(std::ostream& out, wchar_t const* prefix) override;
};

} // namespace TestDocument
