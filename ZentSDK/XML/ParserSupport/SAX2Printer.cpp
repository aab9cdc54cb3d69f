/*
 * Turns SAX2 events into XML bytes collected in pending_, which flush() hands to the stream at the
 * end of an event. Text takes one of two ways into that buffer: write() appends plain ASCII
 * directly and gives the rest to formatter_, which calls back into writeChars(). Both append to
 * the same string, so the order of the text is kept. startTagOpen_ links the events: what follows
 * a start tag decides whether it is finished with ">" or "/>".
 */
#include "ZentSDK/XML/ParserSupport/SAX2Printer.h"

#include <xercesc/sax2/Attributes.hpp>

#include <cstddef>
#include <string>

namespace xercesc_x {

using xercesc::XMLFormatter;

namespace {

// True for a character that the formatter writes as the one byte of its
// value under `escapes`: ASCII, and in attribute values and character data
// no character it may escape (markup characters, quotes, controls; the line
// feeds of character data excepted, which are plain there).
bool isPlain(XMLCh c, XMLFormatter::EscapeFlags escapes)
{
    if (escapes == XMLFormatter::NoEscapes)
        return c < 0x80;
    // A literal line feed in an attribute value would be read back as a space, so there it goes to
    // the formatter to become a character reference.
    if (c == u'\n')
        return escapes == XMLFormatter::CharEscapes;
    return c >= 0x20 && c < 0x7F && c != u'&' && c != u'<' && c != u'>' && c != u'"' && c != u'\'';
}

} // namespace

SAX2Printer::SAX2Printer(xercesc::BinOutputStream* out, char const* encoding, XMLFormatter::UnRepFlags unRepFlags,
                         bool expandNamespaces)
    : out_(out),
      formatter_(encoding, static_cast<char const*>(nullptr), this, XMLFormatter::NoEscapes, unRepFlags),
      expandNamespaces_(expandNamespaces)
{
    // The formatter is given this object before pending_ is constructed, so the first output has
    // to wait for the constructor's body.
    formatter_ << XMLFormatter::NoEscapes << u"<?xml version=\"1.0\" encoding=\"" << formatter_.getEncodingName()
               << u"\"?>\n";
    flush();
}

SAX2Printer::~SAX2Printer()
{
    // An exception must not leave a destructor. The stream is still used here and so has to
    // outlive the printer.
    try {
        flush();
    } catch (...) {
        // The stream's own failure; what reached it stays.
    }
}

void SAX2Printer::startDocument()
{
    startTagOpen_ = false;
}

void SAX2Printer::endDocument()
{
    flush();
}

void SAX2Printer::startElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                               xercesc::Attributes const& attributes)
{
    closeStartTag();
    writeStartTag(uri, localname, qname, attributes);
}

void SAX2Printer::endElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname)
{
    // No closeStartTag() here: writeEndTag() needs to see the open tag to write the short form.
    writeEndTag(uri, localname, qname);
}

void SAX2Printer::characters(XMLCh const* chars, XMLSize_t length)
{
    // Happens even for a length of 0, so an empty text turns <T/> into <T></T>.
    closeStartTag();
    write(chars, length, XMLFormatter::CharEscapes);
    flush();
}

// Dropped without closing an open start tag, so an element holding nothing else still ends as an
// empty-element tag.
void SAX2Printer::ignorableWhitespace(XMLCh const*, XMLSize_t) {}

void SAX2Printer::processingInstruction(XMLCh const* target, XMLCh const* data)
{
    closeStartTag();
    write(u"<?");
    write(target);
    if (data != nullptr) {
        write(u" ");
        write(data);
    }
    write(u"?>");
    flush();
}

void SAX2Printer::writeChars(XMLByte const* toWrite, XMLSize_t count, XMLFormatter*)
{
    pending_.append(reinterpret_cast<char const*>(toWrite), count);
}

void SAX2Printer::write(XMLCh const* text, XMLSize_t length, XMLFormatter::EscapeFlags escapes)
{
    // Alternates between a plain run and a run for the formatter, either of which may be empty.
    // For a&b in character data, a is appended, & comes back from the formatter as &amp;, then b
    // is appended. Neither half of a surrogate pair is plain, so a pair reaches the formatter in
    // one call.
    XMLSize_t at = 0;
    while (at < length) {
        XMLSize_t end = at;
        while (end < length && isPlain(text[end], escapes))
            ++end;
        for (XMLSize_t i = at; i < end; ++i)
            pending_.push_back(static_cast<char>(text[i]));
        at = end;
        while (end < length && !isPlain(text[end], escapes))
            ++end;
        if (end > at)
            formatter_.formatBuf(text + at, end - at, escapes);
        at = end;
    }
}

void SAX2Printer::write(XMLCh const* text, XMLFormatter::EscapeFlags escapes)
{
    if (text != nullptr)
        write(text, std::char_traits<XMLCh>::length(text), escapes);
}

void SAX2Printer::flush()
{
    if (pending_.empty())
        return;
    out_->writeBytes(reinterpret_cast<XMLByte const*>(pending_.data()), pending_.size());
    // Cleared only after the write: if the stream throws, the bytes stay and the next flush tries
    // them again.
    pending_.clear();
}

void SAX2Printer::closeStartTag()
{
    if (startTagOpen_) {
        write(u">");
        startTagOpen_ = false;
    }
}

void SAX2Printer::writeName(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname)
{
    if (!expandNamespaces_) {
        write(qname);
        return;
    }
    // A name without a namespace is written bare, with no leading colon; urn:x and r give urn:x:r.
    if (uri != nullptr && *uri != 0) {
        write(uri);
        write(u":");
    }
    write(localname);
}

void SAX2Printer::writeStartTag(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                                xercesc::Attributes const& attributes)
{
    write(u"<");
    writeName(uri, localname, qname);
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        write(u" ");
        writeName(attributes.getURI(i), attributes.getLocalName(i), attributes.getQName(i));
        write(u"=\"");
        write(attributes.getValue(i), XMLFormatter::AttrEscapes);
        write(u"\"");
    }
    // The ">" is held back until the next event shows whether the element has content.
    startTagOpen_ = true;
    flush();
}

void SAX2Printer::writeEndTag(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname)
{
    if (startTagOpen_) {
        write(u"/>");
        startTagOpen_ = false;
    } else {
        write(u"</");
        writeName(uri, localname, qname);
        write(u">");
    }
    flush();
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
