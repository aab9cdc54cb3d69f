// The clip's words in its non-real-time metadata: the creator, the title
// with its alias, and the description. Alias and Description are the only
// elements of the document with text content.
#pragma once

#include "ZentSDK/XML/AttributeManipulators.h"
#include "ZentSDK/XML/ChildElementManipulators.h"
#include "ZentSDK/XML/DataTypes/StringType.h"
#include "ZentSDK/XML/DataTypes/UsAsciiType.h"
#include "ZentSDK/XML/GenericXMLElement.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/AttributeTable.h"

#include <memory>
#include <span>
#include <string>

namespace ZENTCORE::GDXML::NS_NRTMETA {

// <lib:Alias xml:lang="...">text</lib:Alias>, always under the prefix
// "lib" whatever prefix the document is written with. Under a document
// prefix it declares "xmlns:lib" itself; nothing is written while its text
// is not set.
class AliasElement : public GenericXMLElement {
public:
    AliasElement();
    ~AliasElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_TEXT_FAMILY(XmlLang, xmlLang_, StringType)
    ZENT_XML_TEXT_FAMILY(Value, value_, StringType)

    static std::span<AttributeRow<AliasElement> const> attributeTable();

private:
    StringType xmlLang_;
    StringType value_;
};

// <Title usAscii="..."/>, or with its Alias between start and end tags.
class GenericTitleElement : public GenericXMLElement {
public:
    explicit GenericTitleElement(std::wstring name);
    ~GenericTitleElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_TEXT_FAMILY(UsAscii, usAscii_, UsAsciiType)
    ZENT_XML_CHILD_FAMILY(has, Alias, AliasElement, alias_)

    static std::span<AttributeRow<GenericTitleElement> const> attributeTable();

private:
    UsAsciiType usAscii_;
    std::shared_ptr<AliasElement> alias_;
};

class TitleElement : public GenericTitleElement {
public:
    TitleElement();
    ~TitleElement() override;
};

// <Description>text</Description>; nothing while the text is not set.
class DescriptionElement : public GenericXMLElement {
public:
    DescriptionElement();
    ~DescriptionElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_TEXT_FAMILY(Value, value_, StringType)

private:
    StringType value_;
};

// <Creator name="..."/>.
//
// The text family of the "name" attribute would be setName(text) and
// getName(), which are already the element's own operations (its XML name):
// the four accessors that do not collide keep their names, and the other
// two are setNameAttribute(text) and getNameAttribute(), the way the root
// calls its lastUpdate attribute's family LastUpdateAttribute beside its
// LastUpdate child. setName(text) and getName() stay the element's, and
// setName(text) is hidden here, so a call meant for the attribute does not
// compile rather than rename the element.
class CreatorElement : public AttributesOnlyElement<CreatorElement> {
public:
    CreatorElement();
    ~CreatorElement() override;

    ZENT_XML_IS_EMPTY(isNameEmpty, name_)
    ZENT_XML_CLEAR(clearName, name_)
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
    ZENT_XML_SET_COPY(setName, name_, StringType)
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    ZENT_XML_SET_TEXT(setNameAttribute, name_)
    ZENT_XML_GET_OBJECT(getNameAttribute, name_, StringType)
    ZENT_XML_GET_TEXT(getNameAsString, name_)

    static std::span<AttributeRow<CreatorElement> const> attributeTable();

private:
    StringType name_;
};

} // namespace ZENTCORE::GDXML::NS_NRTMETA
