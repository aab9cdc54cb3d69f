/*
 * Holds the id, UMID and alias text of one entry and writes them to a SAX handler as the
 * attributes of an empty element. The UMID setters and getter leave conversion to the value type.
 */
#include "ZentSDK/XML/AliasListComponents/AliasElement.h"

#include "ZentSDK/SDKCommon/SDKPath.h"
#include "ZentSDK/XML/AliasListComponents/AliasListConstants.h"

namespace ZENTCORE::GDXML::NS_ALIAS {

AliasElement::AliasElement() : GenericXMLElement(AliasElementName) {}

AliasElement::~AliasElement() = default;

void AliasElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    // Kept in a local because it both picks the attribute's name and supplies its value through
    // c_str().
    std::wstring const id = id_.toString();
    pushAttribute(PATH::isClipId(id) ? ClipIdAttributeName : EditlistIdAttributeName, id.c_str());
    pushRequiredAttribute(UmidAttributeName, umid_);
    pushRequiredAttribute(ValueAttributeName, value_);
    emptyElement(true);
}

void AliasElement::setUmidFromShortString(std::wstring const& text)
{
    // The type checks the whole text before it changes anything.
    umid_.fromShortString(text);
}

void AliasElement::setUmid(UMID const& umid)
{
    umid_.setValue(umid);
}

UMID AliasElement::getUmidAsUmid() const
{
    return umid_.getValue();
}

} // namespace ZENTCORE::GDXML::NS_ALIAS
