// A SAX2 content handler that writes the events as XML text through a Xerces
// formatter into a BinOutputStream (not owned). The prolog is written by the
// constructor; a start tag stays open until content arrives, so an element
// without content is closed as an empty-element tag.
#pragma once

#include <xercesc/framework/BinOutputStream.hpp>
#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

namespace xercesc_x {

class SAX2Printer : public xercesc::DefaultHandler, public xercesc::XMLFormatTarget {
public:
    // `expandNamespaces` writes names as namespace URI, ":" and local name
    // instead of the qualified name.
    SAX2Printer(xercesc::BinOutputStream* out, char const* encoding, xercesc::XMLFormatter::UnRepFlags unRepFlags,
                bool expandNamespaces);
    ~SAX2Printer() override;

    void startDocument() override;
    void endDocument() override;
    void startElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                      xercesc::Attributes const& attributes) override;
    void endElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname) override;
    void characters(XMLCh const* chars, XMLSize_t length) override;
    void ignorableWhitespace(XMLCh const* chars, XMLSize_t length) override;
    void processingInstruction(XMLCh const* target, XMLCh const* data) override;

    void writeChars(XMLByte const* toWrite, XMLSize_t count, xercesc::XMLFormatter* formatter) override;

protected:
    // Writes ">" when a start tag is open and marks it closed.
    void closeStartTag();
    // "<", the name and the attributes; the tag is left open.
    void writeStartTag(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                       xercesc::Attributes const& attributes);
    // "/>" when the start tag is open, else "</name>".
    void writeEndTag(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname);
    bool startTagOpen() const;
    xercesc::XMLFormatter& formatter();

private:
    void writeName(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname);

    xercesc::BinOutputStream* out_;
    xercesc::XMLFormatter formatter_;
    bool expandNamespaces_;
    bool startTagOpen_ = false;
};

} // namespace xercesc_x
