// One entry of the alias list: a canonical clip or edit-list id, the UMID of
// what it names and the alias text ("value") that the volume shows in place
// of the id. Written as one empty element whose id attribute is "clipId" for
// a clip id and "editlistId" for any other.
#pragma once

#include "ZentSDK/XML/AttributeManipulators.h"
#include "ZentSDK/XML/DataTypes/IdType.h"
#include "ZentSDK/XML/DataTypes/StringType.h"
#include "ZentSDK/XML/DataTypes/UmidType.h"
#include "ZentSDK/XML/GenericXMLElement.h"

namespace ZENTCORE::GDXML::NS_ALIAS {

class AliasElement : public GenericXMLElement {
public:
    AliasElement();
    ~AliasElement() override;

    // Every value is required: an unset one throws "value is not set".
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_TEXT_FAMILY(Id, id_, IdType)

    ZENT_XML_IS_EMPTY(isUmidEmpty, umid_)
    ZENT_XML_CLEAR(clearUmid, umid_)
    // Bytes 10 to 31 as 44 hexadecimal digits.
    virtual void setUmidFromShortString(std::wstring const& text);
    ZENT_XML_SET_COPY(setUmid, umid_, UmidType)
    // 64 digits (the first 20 not read) or 44.
    ZENT_XML_SET_TEXT(setUmid, umid_)
    // Kept in the basic 32-byte form.
    virtual void setUmid(UMID const& umid);
    ZENT_XML_GET_OBJECT(getUmid, umid_, UmidType)
    ZENT_XML_GET_TEXT(getUmidAsString, umid_)
    virtual UMID getUmidAsUmid() const;

    ZENT_XML_TEXT_FAMILY(Value, value_, StringType)

private:
    IdType id_;
    UmidType umid_;
    StringType value_;
};

} // namespace ZENTCORE::GDXML::NS_ALIAS
