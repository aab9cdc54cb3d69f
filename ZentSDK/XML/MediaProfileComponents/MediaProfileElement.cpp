/*
 * Builds and writes the element tree of a media profile. Each serialize keeps one order:
 * beginSerialize, then the attributes, then either emptyElement or startElement, the children and
 * endElement. Handler, prefix and namespace URI travel down from the root, which puts its own URI
 * in place of the caller's. createChildElements makes just the part no profile can do without, the
 * Properties with its System; the rest is added by the caller.
 */
#include "ZentSDK/XML/MediaProfileComponents/MediaProfileElement.h"

#include "ZentSDK/XML/MediaProfileComponents/MediaProfileConstants.h"

namespace ZENTCORE::GDXML::NS_MEDIAPRO {

SystemElement::SystemElement() : GenericXMLElement(SystemElementName) {}

SystemElement::~SystemElement() = default;

void SystemElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushRequiredAttribute(SystemIdAttributeName, systemId_);
    pushRequiredAttribute(SystemKindAttributeName, systemKind_);
    emptyElement(true);
}

// The parser asks an Attached only for its mediaId, so one read without mediaKind keeps the kind
// set here and is written with it.
AttachedElement::AttachedElement() : GenericXMLElement(AttachedElementName), mediaKind_(NS_MEDIAKINDTYPE::MEDIAKIND_GLIMMERDISC)
{
}

AttachedElement::~AttachedElement() = default;

void AttachedElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushRequiredAttribute(MediaIdAttributeName, mediaId_);
    pushRequiredAttribute(MediaKindAttributeName, mediaKind_);
    emptyElement(true);
}

MetadataElement::MetadataElement() : GenericXMLElement(MetadataElementName) {}

MetadataElement::~MetadataElement() = default;

void MetadataElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    // Tested before beginSerialize, so that no half-begun element reaches the handler; the type
    // held is then not written either.
    if (!xmlMetadata_)
        return;
    beginSerialize(handler, prefix, uri);
    pushAttribute(TypeAttributeName, type_.c_str());
    startElement(true);
    // An empty held prefix means none of its own, so the embedded element takes the prefix of the
    // profile, which may be null. The URI handed on is that of the profile around it.
    xmlMetadata_->serialize(handler, xmlMetadataPrefix_.empty() ? prefix : xmlMetadataPrefix_.c_str(), uri);
    endElement(true);
}

void MetadataElement::setType(std::wstring const& type)
{
    type_ = type;
}

std::wstring const& MetadataElement::getType() const
{
    return type_;
}

void MetadataElement::setXMLMetadata(std::shared_ptr<GenericXMLElement> const& element, wchar_t const* prefix)
{
    // A wstring must not be assigned a null pointer, so the test comes before either member
    // changes.
    if (prefix == nullptr)
        throw XMLException(__FILE__, __LINE__, "invalid pointer");
    xmlMetadata_ = element;
    xmlMetadataPrefix_ = prefix;
}

std::shared_ptr<GenericXMLElement> MetadataElement::getXMLMetadata() const
{
    return xmlMetadata_;
}

std::wstring const& MetadataElement::getXMLMetadataPrefix() const
{
    return xmlMetadataPrefix_;
}

void MetadataElement::clearXMLMetadata()
{
    xmlMetadata_.reset();
    xmlMetadataPrefix_.clear();
}

PropertiesElement::PropertiesElement() : GenericXMLElement(PropertiesElementName) {}

PropertiesElement::~PropertiesElement() = default;

void PropertiesElement::createChildElements()
{
    // Only the System is replaced; an Attached or a Metadata already held stays.
    system_ = std::make_shared<SystemElement>();
    system_->createChildElements();
}

void PropertiesElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    startElement(true);
    // The order is fixed here: a document read with Attached before System is written with System
    // first.
    serializeChild(system_, handler, prefix, uri);
    serializeChild(attached_, handler, prefix, uri);
    serializeChildren(metadata_, handler, prefix, uri);
    endElement(true);
}

ContentsElement::ContentsElement() : GenericXMLElement(ContentsElementName) {}

ContentsElement::~ContentsElement() = default;

void ContentsElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    // The parser refuses a Contents without a Material, so an empty one must not be written.
    if (materials_.empty())
        return;
    beginSerialize(handler, prefix, uri);
    startElement(true);
    serializeChildren(materials_, handler, prefix, uri);
    endElement(true);
}

MediaProfileElement::MediaProfileElement()
    : GenericXMLElement(MediaProfileElementName), xmlns_(XMLNS), xmlnsAbbrev_(XMLNS_ABBREV), version_(VERSION)
{
}

MediaProfileElement::~MediaProfileElement() = default;

void MediaProfileElement::createChildElements()
{
    properties_ = std::make_shared<PropertiesElement>();
    properties_->createChildElements();
}

void MediaProfileElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const*)
{
    // The pointer stays good for the whole write, since xmlns_ is set in the constructor alone.
    wchar_t const* const uri = xmlns_.c_str();
    beginSerialize(handler, prefix, uri);
    // A null prefix gives "xmlns", the prefix "mp" gives "xmlns:mp".
    std::wstring const declaration =
        prefix == nullptr ? std::wstring(XmlnsAttributeName) : std::wstring(XmlnsAttributeName) + L":" + prefix;
    pushAttribute(declaration.c_str(), uri);
    pushRequiredAttribute(CreatedAtAttributeName, createdAt_);
    pushAttribute(VersionAttributeName, version_.c_str());
    startElement(true);
    serializeChild(properties_, handler, prefix, uri);
    serializeChild(contents_, handler, prefix, uri);
    endElement(true);
}

std::wstring const& MediaProfileElement::getXmlns() const
{
    return xmlns_;
}

std::wstring const& MediaProfileElement::getAbbreviatedXmlns() const
{
    return xmlnsAbbrev_;
}

void MediaProfileElement::setVersion(std::wstring const& version)
{
    // The parser takes back only "1.00" and "1.10".
    version_ = version;
}

std::wstring const& MediaProfileElement::getVersion() const
{
    return version_;
}

} // namespace ZENTCORE::GDXML::NS_MEDIAPRO
