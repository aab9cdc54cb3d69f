#include "ZentSDK/XML/ParserSupport/SAX2Printer.h"

#include <xercesc/sax2/Attributes.hpp>

namespace xercesc_x {

using xercesc::XMLFormatter;

SAX2Printer::SAX2Printer(xercesc::BinOutputStream* out, char const* encoding, XMLFormatter::UnRepFlags unRepFlags,
                         bool expandNamespaces)
    : out_(out),
      formatter_(encoding, static_cast<char const*>(nullptr), this, XMLFormatter::NoEscapes, unRepFlags),
      expandNamespaces_(expandNamespaces)
{
    formatter_ << XMLFormatter::NoEscapes << u"<?xml version=\"1.0\" encoding=\"" << formatter_.getEncodingName()
               << u"\"?>\n";
}

SAX2Printer::~SAX2Printer() = default;

void SAX2Printer::startDocument()
{
    startTagOpen_ = false;
}

void SAX2Printer::endDocument() {}

void SAX2Printer::startElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                               xercesc::Attributes const& attributes)
{
    closeStartTag();
    writeStartTag(uri, localname, qname, attributes);
}

void SAX2Printer::endElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname)
{
    writeEndTag(uri, localname, qname);
}

void SAX2Printer::characters(XMLCh const* chars, XMLSize_t length)
{
    closeStartTag();
    formatter_.formatBuf(chars, length, XMLFormatter::CharEscapes);
}

void SAX2Printer::ignorableWhitespace(XMLCh const*, XMLSize_t) {}

void SAX2Printer::processingInstruction(XMLCh const* target, XMLCh const* data)
{
    closeStartTag();
    formatter_ << XMLFormatter::NoEscapes << u"<?" << target;
    if (data != nullptr)
        formatter_ << u" " << data;
    formatter_ << u"?>";
}

void SAX2Printer::writeChars(XMLByte const* toWrite, XMLSize_t count, XMLFormatter*)
{
    out_->writeBytes(toWrite, count);
}

void SAX2Printer::closeStartTag()
{
    if (startTagOpen_) {
        formatter_ << XMLFormatter::NoEscapes << u">";
        startTagOpen_ = false;
    }
}

void SAX2Printer::writeName(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname)
{
    if (!expandNamespaces_) {
        formatter_ << qname;
        return;
    }
    if (uri != nullptr && *uri != 0)
        formatter_ << uri << u":";
    formatter_ << localname;
}

void SAX2Printer::writeStartTag(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                                xercesc::Attributes const& attributes)
{
    formatter_ << XMLFormatter::NoEscapes << u"<";
    writeName(uri, localname, qname);
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        formatter_ << XMLFormatter::NoEscapes << u" ";
        writeName(attributes.getURI(i), attributes.getLocalName(i), attributes.getQName(i));
        formatter_ << u"=\"" << XMLFormatter::AttrEscapes << attributes.getValue(i) << XMLFormatter::NoEscapes
                   << u"\"";
    }
    startTagOpen_ = true;
}

void SAX2Printer::writeEndTag(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname)
{
    formatter_ << XMLFormatter::NoEscapes;
    if (startTagOpen_) {
        formatter_ << u"/>";
        startTagOpen_ = false;
        return;
    }
    formatter_ << u"</";
    writeName(uri, localname, qname);
    formatter_ << u">";
}

bool SAX2Printer::startTagOpen() const
{
    return startTagOpen_;
}

XMLFormatter& SAX2Printer::formatter()
{
    return formatter_;
}

} // namespace xercesc_x
