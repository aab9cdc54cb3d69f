// An attribute list that element objects fill for the printer: Xerces'
// Attributes interface over a vector kept in insertion order.
#pragma once

#include "ZentSDK/XML/ParserSupport/XString.h"

#include <xercesc/sax2/Attributes.hpp>

#include <vector>

namespace xercesc_x {

struct Attribute {
    xstring uri;
    xstring localName;
    xstring qName;
    xstring type;
    xstring value;
};

class AttributesImpl : public xercesc::Attributes {
public:
    AttributesImpl() = default;
    explicit AttributesImpl(std::vector<Attribute> const& attributes);
    ~AttributesImpl() override;

    XMLSize_t getLength() const override;
    // By position: null for a position not below getLength(). The pointers
    // stay valid while the list is unchanged.
    XMLCh const* getURI(XMLSize_t index) const override;
    XMLCh const* getLocalName(XMLSize_t index) const override;
    XMLCh const* getQName(XMLSize_t index) const override;
    XMLCh const* getType(XMLSize_t index) const override;
    XMLCh const* getValue(XMLSize_t index) const override;

    // The first attribute whose names equal the arguments unit by unit; -1,
    // or false, when there is none.
    bool getIndex(XMLCh const* uri, XMLCh const* localPart, XMLSize_t& index) const override;
    int getIndex(XMLCh const* uri, XMLCh const* localPart) const override;
    bool getIndex(XMLCh const* qName, XMLSize_t& index) const override;
    int getIndex(XMLCh const* qName) const override;

    // By name: null when there is no such attribute.
    XMLCh const* getType(XMLCh const* uri, XMLCh const* localPart) const override;
    XMLCh const* getType(XMLCh const* qName) const override;
    XMLCh const* getValue(XMLCh const* uri, XMLCh const* localPart) const override;
    XMLCh const* getValue(XMLCh const* qName) const override;

    // The vector itself, for owners that append to it and clear it.
    std::vector<Attribute>& impl();
    std::vector<Attribute> const& impl() const;

private:
    Attribute const* at(XMLSize_t index) const;
    Attribute const* find(XMLCh const* uri, XMLCh const* localPart, XMLSize_t& index) const;
    Attribute const* find(XMLCh const* qName, XMLSize_t& index) const;

    std::vector<Attribute> attributes_;
};

} // namespace xercesc_x
