/*
 * Indents the XML that SAX2Printer writes. depth_ counts the elements still open and gives the
 * number of tabs before a tag; content_ remembers what followed the last tag and decides whether
 * the next end tag gets tabs. A processing instruction passes through the base class and changes
 * neither, so start and end events must come in pairs for the depth to stay right.
 */
#include "ZentSDK/XML/ParserSupport/SAX2PrettyPrinter.h"

namespace xercesc_x {

using xercesc::XMLFormatter;

SAX2PrettyPrinter::SAX2PrettyPrinter(xercesc::BinOutputStream* out)
    : SAX2Printer(out, "UTF-8", XMLFormatter::UnRep_CharRef, false)
{
}

void SAX2PrettyPrinter::startElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                                     xercesc::Attributes const& attributes)
{
    // A start tag still open is closed; the depth it set is kept, so its
    // children stay one level further in.
    closeStartTag();
    writeTabs();
    ++depth_;
    writeStartTag(uri, localname, qname, attributes);
    content_ = Content::Nothing;
}

void SAX2PrettyPrinter::endElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname)
{
    // Lowered before the tabs are written, so an end tag lines up with its start tag: an element
    // begun at depth 1 raised it to 2 and ends at 1 again.
    if (depth_ > 0)
        --depth_;
    if (!startTagOpen() && (content_ == Content::ChildElements || content_ == Content::LineFeed))
        writeTabs();
    writeEndTag(uri, localname, qname);
    content_ = Content::ChildElements;
}

void SAX2PrettyPrinter::characters(XMLCh const* chars, XMLSize_t length)
{
    // ChildElements is left alone: the line feed after a child must not stop the parent's end tag
    // from being indented.
    if (content_ == Content::Nothing)
        content_ = length == 1 && chars[0] == u'\n' ? Content::LineFeed : Content::Text;
    else if (content_ == Content::LineFeed)
        content_ = Content::Text;
    SAX2Printer::characters(chars, length);
}

void SAX2PrettyPrinter::writeTabs()
{
    for (int i = 0; i < depth_; ++i)
        write(u"\t");
}

void SAX2PrettyPrinter::insertTabsIntoOutput(XMLFormatter& formatter)
{
    formatter << XMLFormatter::NoEscapes;
    for (int i = 0; i < depth_; ++i)
        formatter << u"\t";
    flush();
}

} // namespace xercesc_x
