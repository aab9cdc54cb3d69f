#include "ZentSDK/XML/DiscMetaComponents/DiscMetaElement.h"

#include "ZentSDK/XML/DiscMetaComponents/DiscMetaConstants.h"

namespace ZENTCORE::GDXML::NS_DISCMETA {

DiscMetaElement::DiscMetaElement()
    : GenericXMLElement(DiscMetaElementName), xmlns_(XMLNS), abbreviatedXmlns_(XMLNS_ABBREV), xmlnsLib_(XMLNS_LIB)
{
}

DiscMetaElement::~DiscMetaElement() = default;

void DiscMetaElement::createChildElements()
{
    midunIdRef_ = std::make_shared<MidunIdRefElement>();
    midunIdRef_->createChildElements();
    initializedDate_ = std::make_shared<InitializedDateElement>();
    initializedDate_->createChildElements();
}

void DiscMetaElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const*)
{
    wchar_t const* const uri = xmlns_.c_str();
    beginSerialize(handler, prefix, uri);
    std::wstring const declaration =
        prefix == nullptr ? std::wstring(XmlnsAttributeName) : std::wstring(XmlnsAttributeName) + L":" + prefix;
    pushAttribute(declaration.c_str(), uri);
    pushAttribute(XmlnsLibAttributeName, xmlnsLib_.c_str());
    startElement(true);
    serializeChild(midunIdRef_, handler, prefix, uri);
    serializeChild(initializedDate_, handler, prefix, uri);
    serializeChild(mainTitle_, handler, prefix, uri);
    serializeChildren(subTitles_, handler, prefix, uri);
    serializeChild(discKeyFrame_, handler, prefix, uri);
    serializeChildren(userSpecificDates_, handler, prefix, uri);
    serializeChild(userDiscId_, handler, prefix, uri);
    serializeChild(description_, handler, prefix, uri);
    endElement(true);
}

std::wstring const& DiscMetaElement::getXmlns() const
{
    return xmlns_;
}

std::wstring const& DiscMetaElement::getAbbreviatedXmlns() const
{
    return abbreviatedXmlns_;
}

std::wstring const& DiscMetaElement::getXmlnsLib() const
{
    return xmlnsLib_;
}

} // namespace ZENTCORE::GDXML::NS_DISCMETA
