/*
 * Builds the root of the alias list tree and writes it to a content handler. The calls in
 * serialize follow the order of the output: attributes are pushed before the start tag goes out,
 * and the tables come between the start and end tags.
 */
#include "ZentSDK/XML/AliasListComponents/AliasListElement.h"

#include "ZentSDK/XML/AliasListComponents/AliasListConstants.h"

namespace ZENTCORE::GDXML::NS_ALIAS {

AliasListElement::AliasListElement()
    : GenericXMLElement(AliasListElementName), xmlns_(XMLNS), abbreviatedXmlns_(XMLNS_ABBREV)
{
}

AliasListElement::~AliasListElement() = default;

void AliasListElement::createChildElements()
{
    clipTable_ = std::make_shared<ClipTableElement>();
    clipTable_->createChildElements();
    editlistTable_ = std::make_shared<EditlistTableElement>();
    editlistTable_->createChildElements();
}

void AliasListElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const*)
{
    beginSerialize(handler, prefix, xmlns_.c_str());
    // Without a prefix the name is "xmlns"; with "al" it is "xmlns:al". The uri passed in is
    // ignored, since the root hands its own namespace down.
    std::wstring const declaration =
        prefix == nullptr ? std::wstring(XmlnsAttributeName) : std::wstring(XmlnsAttributeName) + L":" + prefix;
    pushAttribute(declaration.c_str(), xmlns_.c_str());
    pushRequiredAttribute(MidunIdRefAttributeName, midunIdRef_);
    startElement(true);
    // A table that is not held writes nothing.
    serializeChild(clipTable_, handler, prefix, xmlns_.c_str());
    serializeChild(editlistTable_, handler, prefix, xmlns_.c_str());
    endElement(true);
}

std::wstring const& AliasListElement::getXmlns() const
{
    return xmlns_;
}

std::wstring const& AliasListElement::getAbbreviatedXmlns() const
{
    return abbreviatedXmlns_;
}

} // namespace ZENTCORE::GDXML::NS_ALIAS
