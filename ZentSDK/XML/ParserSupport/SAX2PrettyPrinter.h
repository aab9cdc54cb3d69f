// The printer of every document the library writes: UTF-8, characters the
// encoding cannot hold as character references, one tab per nesting level.
// Line feeds come from the elements, not from the printer.
//
// An end tag is indented only when child elements came before it, or when
// the element's only content is the line feed that follows a start tag
// written with a line break: tabs before an end tag that follows text would
// become part of the text when the document is read back.
#pragma once

#include "ZentSDK/XML/ParserSupport/SAX2Printer.h"

namespace xercesc_x {

class SAX2PrettyPrinter : public SAX2Printer {
public:
    explicit SAX2PrettyPrinter(xercesc::BinOutputStream* out);

    void startElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                      xercesc::Attributes const& attributes) override;
    void endElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname) override;
    void characters(XMLCh const* chars, XMLSize_t length) override;

    // Writes depth tabs through `formatter`.
    void insertTabsIntoOutput(xercesc::XMLFormatter& formatter);

private:
    // Writes depth tabs.
    void writeTabs();

    // What came since the last start or end tag.
    enum class Content { Nothing, ChildElements, LineFeed, Text };

    int depth_ = 0;
    Content content_ = Content::Nothing;
};

} // namespace xercesc_x
