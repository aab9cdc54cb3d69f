// A SAX2 content handler that writes the events as XML text through a Xerces
// formatter into a BinOutputStream (not owned). The prolog is written by the
// constructor; a start tag stays open until content arrives, so an element
// without content is closed as an empty-element tag.
//
// Runs of ASCII characters that the formatter would write unchanged (all of
// them in names and markup; in attribute values and character data those it
// does not escape) bypass it: they are the bulk of every document, and the
// formatter's per-character work was most of a document's writing. Every
// other character still goes through the formatter, so the bytes are the
// same. The bytes of one event reach the stream together, when it ends.
#pragma once

#include <xercesc/framework/BinOutputStream.hpp>
#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

#include <string>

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
    // Writes `length` characters (a NUL-terminated text without a length)
    // with the formatter's escapes of `escapes`.
    void write(XMLCh const* text, XMLSize_t length, xercesc::XMLFormatter::EscapeFlags escapes);
    void write(XMLCh const* text, xercesc::XMLFormatter::EscapeFlags escapes = xercesc::XMLFormatter::NoEscapes);
    // Hands the bytes written so far to the stream.
    void flush() override;

private:
    void writeName(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname);

    xercesc::BinOutputStream* out_;
    xercesc::XMLFormatter formatter_;
    bool expandNamespaces_;
    bool startTagOpen_ = false;
    std::string pending_;
};

} // namespace xercesc_x
