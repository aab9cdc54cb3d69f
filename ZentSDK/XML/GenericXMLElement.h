// The base of every element class of the disc documents. An element holds
// its local name, the namespace URI and prefix it is written with and its
// attribute list, and writes itself as SAX2 events into a content handler
// (usually the pretty printer). Children are members of the concrete
// classes; reading goes through the document parsers, not through here.
//
// Every concrete serialize(handler, prefix, uri) follows one frame:
//     beginSerialize(handler, prefix, uri);   // a root passes its own URI
//     pushRequiredAttribute(L"dur", dur_);    // fixed order; throws "value is not set"
//     pushOptionalAttribute(L"title", title_);
// then one of the three shapes of content:
//     emptyElement(true);                                     // none
//     startElement(true); serializeChild(child_, handler, prefix, uri); ... endElement(true);
//     writeTextContent(text_.toString());                     // character data
// An element that has nothing to write (an optional text that is not set)
// calls nothing at all.
#pragma once

#include "ZentSDK/XML/ParserSupport/AttributesImpl.h"

#include <xercesc/sax2/ContentHandler.hpp>

#include <memory>
#include <string>
#include <vector>

namespace ZENTCORE::GDXML {

class GenericXMLElement {
public:
    explicit GenericXMLElement(std::wstring name);
    virtual ~GenericXMLElement() = 0;

    virtual void setName(std::wstring const& name);
    virtual std::wstring const& getName() const;
    // Container elements create their default children here.
    virtual void createChildElements();
    // Writes nothing here; every concrete element overrides it. A null
    // prefix writes names without prefix.
    virtual void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri);
    virtual void setContentHandler(xercesc::ContentHandler* handler);
    virtual void clearContentHandler();
    virtual void setUri(wchar_t const* uri);
    virtual void clearUri();
    virtual void setPrefix(wchar_t const* prefix);
    virtual void clearPrefix();
    virtual void clearAttributes();
    // Appends (never replaces) a CDATA attribute without namespace.
    virtual void pushAttribute(wchar_t const* name, wchar_t const* value);
    // The start tag; with `newline`, a line feed after it.
    virtual void startElement(bool newline);
    virtual void endElement(bool newline);
    // startElement(false) then endElement(newline): an empty-element tag.
    virtual void emptyElement(bool newline);

    // "prefix:name", or the name alone when the prefix is empty.
    std::wstring getPrefixedName() const;

protected:
    // Steps 1 to 3 of the frame and the emptied attribute list.
    void beginSerialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri);
    // Always pushed: an unset value makes its toString throw "value is not set".
    template <class Value>
    void pushRequiredAttribute(wchar_t const* name, Value const& value)
    {
        pushAttribute(name, value.toString().c_str());
    }
    // Pushed only when set.
    template <class Value>
    void pushOptionalAttribute(wchar_t const* name, Value const& value)
    {
        if (!value.isEmpty())
            pushRequiredAttribute(name, value);
    }
    // startElement(false), the text as one characters event, endElement(true).
    void writeTextContent(std::wstring const& text);
    // The child's serialize, skipped for an empty pointer.
    template <class Child>
    static void serializeChild(std::shared_ptr<Child> const& child, xercesc::ContentHandler* handler,
                               wchar_t const* prefix, wchar_t const* uri)
    {
        if (child)
            child->serialize(handler, prefix, uri);
    }
    template <class Child>
    static void serializeChildren(std::vector<std::shared_ptr<Child>> const& children,
                                  xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
    {
        for (std::shared_ptr<Child> const& child : children)
            serializeChild(child, handler, prefix, uri);
    }

    xercesc::ContentHandler* getContentHandler() const;

private:
    void lineFeed();

    std::wstring name_;
    std::wstring uri_;
    std::wstring prefix_;
    xercesc::ContentHandler* handler_ = nullptr;
    // The attributes of the start tag being written, from beginSerialize
    // until the start tag is written.
    xercesc_x::AttributesImpl attributes_;
};

} // namespace ZENTCORE::GDXML
