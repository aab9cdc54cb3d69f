/*
 * Reads a small XML document into a tree of elements and writes such a tree back through a SAX
 * content handler. TestManager::parse runs TestParser, whose callbacks build the tree from the
 * root down and keep the open container and the open text element as state between calls.
 * TestManager::serialize starts at the root, which passes its own namespace on to its children.
 * Each element's serialize calls beginSerialize first, then pushes its attributes, and only then
 * writes its start, content and end.
 */
#include "TestDocument.h"

#include "ZentSDK/XML/XMLException.h"

namespace TestDocument {

using namespace ZENTCORE::GDXML;
using xercesc_x::x2w;

std::wstring TestValue::toString() const
{
    if (!set_)
        throw XMLException(__FILE__, __LINE__, "value is not set");
    return text_;
}

void TestValue::fromString(std::wstring const& text)
{
    // The refusal comes before the assignments, so a value that was already set keeps its old
    // text.
    if (text == L"bad")
        throw XMLException(__FILE__, __LINE__, "invalid value");
    text_ = text;
    // The flag, not the text, decides isEmpty: an empty text given to fromString still counts as
    // set.
    set_ = true;
}

void TestValue::clear()
{
    text_.clear();
    set_ = false;
}

TestAttributeElement::~TestAttributeElement() = default;

void TestAttributeElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushRequiredAttribute(L"a", a_);
    emptyElement(true);
}

TestEmptyElement::~TestEmptyElement() = default;

void TestEmptyElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    emptyElement(true);
}

TestContainerElement::~TestContainerElement() = default;

void TestContainerElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    startElement(true);
    serializeChildren(entries_, handler, prefix, uri);
    endElement(true);
}

TestTextElement::~TestTextElement() = default;

void TestTextElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    // Leaving before beginSerialize keeps an unset value from producing an element, and keeps
    // toString below from throwing.
    if (value_.isEmpty())
        return;
    beginSerialize(handler, prefix, uri);
    writeTextContent(value_.toString());
}

TestRootElement::~TestRootElement() = default;

void TestRootElement::createChildElements()
{
    // Only A and C are made here; T stays null until it is set.
    a_ = std::make_shared<TestAttributeElement>();
    c_ = std::make_shared<TestContainerElement>();
}

void TestRootElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const*)
{
    // The uri argument is ignored: the root's own namespace is used for itself and handed to the
    // children, so the tree is written in one namespace.
    beginSerialize(handler, prefix, xmlns_.c_str());
    // Without a prefix the attribute is "xmlns"; with the prefix "p" it is "xmlns:p".
    std::wstring const declaration = prefix == nullptr ? L"xmlns" : std::wstring(L"xmlns:") + prefix;
    pushAttribute(declaration.c_str(), xmlns_.c_str());
    pushOptionalAttribute(L"note", note_);
    startElement(true);
    serializeChild(a_, handler, prefix, xmlns_.c_str());
    serializeChild(c_, handler, prefix, xmlns_.c_str());
    serializeChild(t_, handler, prefix, xmlns_.c_str());
    endElement(true);
}

std::shared_ptr<TestRootElement> TestParser::exec(std::istream& in)
{
    return readDocument<TestParser>(in, Kind);
}

void TestParser::startElement(XMLCh const* uri, XMLCh const* localname, XMLCh const*,
                              xercesc::Attributes const& attributes)
{
    // A tag inside a T is skipped, but its characters still reach collected_, because characters
    // looks only at inText_.
    if (inText_)
        return;
    std::wstring const name = x2w(localname);
    if (!root_) {
        if (name != L"R")
            return;
        static AttributeSetter<TestRootElement> const RootAttributes[] = {
            {L"note", [](TestRootElement& root, std::wstring const& text) { root.setNote(text); }},
        };
        root_ = std::make_shared<TestRootElement>();
        root_->setXmlns(x2w(uri));
        readAttributes(attributes, *root_, RootAttributes, Kind);
    } else if (name == L"A") {
        static AttributeSetter<TestAttributeElement> const AAttributes[] = {
            {L"a", [](TestAttributeElement& a, std::wstring const& text) { a.setA(text); }},
        };
        auto const a = std::make_shared<TestAttributeElement>();
        readAttributes(attributes, *a, AAttributes, Kind);
        root_->setA(a);
    } else if (name == L"C") {
        container_ = std::make_shared<TestContainerElement>();
        // The tree and container_ share one object, so each E added later through container_
        // appears in the tree.
        root_->setC(container_);
    } else if (name == L"E" && container_) {
        // An E is accepted only while a C is open; elsewhere it falls through to the unknown
        // element error.
        container_->push_backE(std::make_shared<TestEmptyElement>());
    } else if (name == L"T") {
        text_ = std::make_shared<TestTextElement>();
        // Cleared so that a second T does not begin with the text of the first.
        collected_.clear();
        inText_ = true;
    } else {
        throw ZENTCORE::SDKException(__FILE__, __LINE__, Kind.code, L"unknown element: " + name);
    }
}

void TestParser::endElement(XMLCh const*, XMLCh const* localname, XMLCh const*)
{
    std::wstring const name = x2w(localname);
    if (name == L"C") {
        container_.reset();
    } else if (name == L"T" && inText_) {
        // The value is set only here because a SAX reader may deliver one text in several pieces,
        // which characters joins.
        text_->setValue(x2w(collected_));
        root_->setT(text_);
        inText_ = false;
    }
}

void TestParser::characters(XMLCh const* chars, XMLSize_t length)
{
    if (inText_)
        appendText(collected_, chars, length);
}

void TestManager::parse(std::istream& in)
{
    // If exec throws, setRoot is not reached and the manager's root is not replaced.
    setRoot(TestParser::exec(in));
}

void TestManager::serialize(std::ostream& out, wchar_t const* prefix)
{
    writeDocument(out, getRoot().get(), prefix, Kind);
}

} // namespace TestDocument
