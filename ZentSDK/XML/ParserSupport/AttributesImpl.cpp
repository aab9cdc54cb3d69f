/*
 * Answers Xerces' attribute queries from a vector held in memory. String lookups by position go
 * through at and those by name through a find overload; either yields an entry or null, which text
 * turns into a string pointer or null. The scans run from the front, so the earliest of several
 * equal names wins. Changing the vector through impl can invalidate pointers handed out before.
 */
#include "ZentSDK/XML/ParserSupport/AttributesImpl.h"

namespace xercesc_x {

namespace {

// A null name matches nothing, not even an empty stored string: an attribute kept with an empty
// uri is found by passing an empty string, not null.
bool same(xstring const& stored, XMLCh const* name)
{
    return name != nullptr && stored == name;
}

// A missing attribute gives null, while one whose field is empty gives a pointer to an empty
// string, so callers can tell the two apart.
XMLCh const* text(Attribute const* attribute, xstring Attribute::*field)
{
    return attribute == nullptr ? nullptr : (attribute->*field).c_str();
}

} // namespace

AttributesImpl::AttributesImpl(std::vector<Attribute> const& attributes) : attributes_(attributes) {}

AttributesImpl::~AttributesImpl() = default;

XMLSize_t AttributesImpl::getLength() const
{
    return attributes_.size();
}

Attribute const* AttributesImpl::at(XMLSize_t index) const
{
    // Valid positions end one below the size: with two entries, index 1 gives the second and index
    // 2 gives null.
    return index < attributes_.size() ? &attributes_[index] : nullptr;
}

XMLCh const* AttributesImpl::getURI(XMLSize_t index) const
{
    return text(at(index), &Attribute::uri);
}

XMLCh const* AttributesImpl::getLocalName(XMLSize_t index) const
{
    return text(at(index), &Attribute::localName);
}

XMLCh const* AttributesImpl::getQName(XMLSize_t index) const
{
    return text(at(index), &Attribute::qName);
}

XMLCh const* AttributesImpl::getType(XMLSize_t index) const
{
    return text(at(index), &Attribute::type);
}

XMLCh const* AttributesImpl::getValue(XMLSize_t index) const
{
    return text(at(index), &Attribute::value);
}

// Writes index only on a match; after a miss the caller's variable keeps its old value, so the
// result must be tested first.
Attribute const* AttributesImpl::find(XMLCh const* uri, XMLCh const* localPart, XMLSize_t& index) const
{
    for (XMLSize_t i = 0; i < attributes_.size(); ++i)
        if (same(attributes_[i].uri, uri) && same(attributes_[i].localName, localPart)) {
            index = i;
            return &attributes_[i];
        }
    return nullptr;
}

Attribute const* AttributesImpl::find(XMLCh const* qName, XMLSize_t& index) const
{
    for (XMLSize_t i = 0; i < attributes_.size(); ++i)
        if (same(attributes_[i].qName, qName)) {
            index = i;
            return &attributes_[i];
        }
    return nullptr;
}

bool AttributesImpl::getIndex(XMLCh const* uri, XMLCh const* localPart, XMLSize_t& index) const
{
    return find(uri, localPart, index) != nullptr;
}

int AttributesImpl::getIndex(XMLCh const* uri, XMLCh const* localPart) const
{
    XMLSize_t index = 0;
    // The pointer decides, not index, which is 0 both after a miss and for a match at the first
    // entry.
    return find(uri, localPart, index) != nullptr ? static_cast<int>(index) : -1;
}

bool AttributesImpl::getIndex(XMLCh const* qName, XMLSize_t& index) const
{
    return find(qName, index) != nullptr;
}

int AttributesImpl::getIndex(XMLCh const* qName) const
{
    XMLSize_t index = 0;
    return find(qName, index) != nullptr ? static_cast<int>(index) : -1;
}

XMLCh const* AttributesImpl::getType(XMLCh const* uri, XMLCh const* localPart) const
{
    XMLSize_t index = 0;
    return text(find(uri, localPart, index), &Attribute::type);
}

XMLCh const* AttributesImpl::getType(XMLCh const* qName) const
{
    XMLSize_t index = 0;
    return text(find(qName, index), &Attribute::type);
}

XMLCh const* AttributesImpl::getValue(XMLCh const* uri, XMLCh const* localPart) const
{
    XMLSize_t index = 0;
    return text(find(uri, localPart, index), &Attribute::value);
}

XMLCh const* AttributesImpl::getValue(XMLCh const* qName) const
{
    XMLSize_t index = 0;
    return text(find(qName, index), &Attribute::value);
}

std::vector<Attribute>& AttributesImpl::impl()
{
    return attributes_;
}

std::vector<Attribute> const& AttributesImpl::impl() const
{
    return attributes_;
}

} // namespace xercesc_x
