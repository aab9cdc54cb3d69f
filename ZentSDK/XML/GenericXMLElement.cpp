/*
 * Turns one element into SAX2 events: a start tag with its attributes, text if there is some, and
 * an end tag. beginSerialize comes first, since it stores the handler the later calls write to and
 * resets what an earlier writing left. Attributes then collect in one list until startElement
 * sends and releases it, so they must be pushed before that call. Name, prefix and URI must stay
 * the same until endElement, which builds the tag name again.
 */
#include "ZentSDK/XML/GenericXMLElement.h"

#include <utility>

namespace ZENTCORE::GDXML {

using xercesc_x::w2x;

// Taken by value: an element made with a constant name makes its text once.
GenericXMLElement::GenericXMLElement(std::wstring name) : name_(std::move(name)) {}

// Pure virtual in the class, yet it needs this body because the destructor of every derived class
// calls it.
GenericXMLElement::~GenericXMLElement() = default;

void GenericXMLElement::setName(std::wstring const& name)
{
    name_ = name;
}

std::wstring const& GenericXMLElement::getName() const
{
    return name_;
}

void GenericXMLElement::createChildElements() {}

void GenericXMLElement::serialize(xercesc::ContentHandler*, wchar_t const*, wchar_t const*) {}

void GenericXMLElement::setContentHandler(xercesc::ContentHandler* handler)
{
    handler_ = handler;
}

void GenericXMLElement::clearContentHandler()
{
    handler_ = nullptr;
}

void GenericXMLElement::setUri(wchar_t const* uri)
{
    uri_ = uri;
}

void GenericXMLElement::clearUri()
{
    uri_.clear();
}

void GenericXMLElement::setPrefix(wchar_t const* prefix)
{
    prefix_ = prefix;
}

void GenericXMLElement::clearPrefix()
{
    prefix_.clear();
}

void GenericXMLElement::clearAttributes()
{
    attributes_.impl().clear();
}

void GenericXMLElement::pushAttribute(wchar_t const* name, wchar_t const* value)
{
    std::vector<xercesc_x::Attribute>& attributes = attributes_.impl();
    // The list goes once its start tag is written: room for a start tag's
    // usual attributes at its first, rather than growing at 1, 2, 4 and 8.
    if (attributes.capacity() == 0)
        attributes.reserve(16);
    xercesc_x::xstring qName = w2x(name);
    // Without a namespace prefix both names are the same text; the copy must be made before qName
    // is moved from.
    xercesc_x::xstring localName = qName;
    attributes.push_back({{}, std::move(localName), std::move(qName), u"CDATA", w2x(value)});
}

void GenericXMLElement::startElement(bool newline)
{
    xercesc_x::xstring const qName = w2x(getPrefixedName());
    handler_->startElement(w2x(uri_).c_str(), qName.c_str(), qName.c_str(), attributes_);
    // Written: a tree kept after its writing (a volume's media profile)
    // holds no second copy of its values.
    std::vector<xercesc_x::Attribute>().swap(attributes_.impl());
    if (newline)
        lineFeed();
}

void GenericXMLElement::endElement(bool newline)
{
    xercesc_x::xstring const qName = w2x(getPrefixedName());
    handler_->endElement(w2x(uri_).c_str(), qName.c_str(), qName.c_str());
    if (newline)
        lineFeed();
}

void GenericXMLElement::emptyElement(bool newline)
{
    // No line feed here, as it would become content between the two tags.
    startElement(false);
    endElement(newline);
}

std::wstring GenericXMLElement::getPrefixedName() const
{
    // With prefix "lib" and name "Alias" this gives "lib:Alias".
    return prefix_.empty() ? name_ : prefix_ + L":" + name_;
}

void GenericXMLElement::beginSerialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    setContentHandler(handler);
    // Null means none and has to be tested, because a std::wstring can't be assigned from a null
    // pointer.
    if (uri != nullptr)
        setUri(uri);
    else
        clearUri();
    if (prefix != nullptr)
        setPrefix(prefix);
    else
        clearPrefix();
    clearAttributes();
}

void GenericXMLElement::writeTextContent(std::wstring const& text)
{
    // Converted before the start tag goes out, so a failing conversion leaves no open tag.
    xercesc_x::xstring const chars = w2x(text);
    startElement(false);
    handler_->characters(chars.c_str(), chars.size());
    endElement(true);
}

xercesc::ContentHandler* GenericXMLElement::getContentHandler() const
{
    return handler_;
}

void GenericXMLElement::lineFeed()
{
    handler_->characters(u"\n", 1);
}

} // namespace ZENTCORE::GDXML
