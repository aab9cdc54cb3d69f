/*
 * Writes the creator, title, alias and description elements as SAX events and lists their
 * attributes in static tables. A serialize call first opens the element with beginSerialize, then
 * pushes its attributes, then writes text, children or an empty tag, and that order must be kept.
 * The title hands its handler, prefix and namespace on to its alias, which decides for itself
 * whether it appears.
 */
#include "ZentSDK/XML/NonRealTimeMetaComponents/TextElements.h"

#include "ZentSDK/XML/NonRealTimeMetaComponents/NonRealTimeMetaNames.h"

#include <utility>

namespace ZENTCORE::GDXML::NS_NRTMETA {

AliasElement::AliasElement() : GenericXMLElement(AliasElementName) {}

AliasElement::~AliasElement() = default;

void AliasElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    // Leaving before beginSerialize means that an alias without text produces no tag at all, even
    // when its language is set.
    if (value_.isEmpty())
        return;
    // The caller's prefix is not used for the tag; below it only decides whether the declaration
    // is added.
    beginSerialize(handler, XMLNS_LIB_PREFIX, uri);
    // Without a document prefix the root has bound "lib" already.
    if (prefix != nullptr)
        pushAttribute(XmlnsLibAttributeName, XMLNS_LIB_NO_VER);
    pushAttributes<AliasElement>(*this, attributeTable());
    writeTextContent(value_.toString());
}

std::span<AttributeRow<AliasElement> const> AliasElement::attributeTable()
{
    // Static storage keeps the returned span valid after the call.
    static constexpr AttributeRow<AliasElement> Table[] = {
        attribute<&AliasElement::xmlLang_>(XmlLangAttributeName, Written::WhenSet),
    };
    return Table;
}

GenericTitleElement::GenericTitleElement(std::wstring name) : GenericXMLElement(std::move(name)) {}

GenericTitleElement::~GenericTitleElement() = default;

void GenericTitleElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushAttributes<GenericTitleElement>(*this, attributeTable());
    // The test is on the pointer, not on the alias's text: an alias present but without text still
    // gives a start and an end tag, with nothing between them.
    if (!alias_) {
        emptyElement(true);
        return;
    }
    startElement(true);
    alias_->serialize(handler, prefix, uri);
    endElement(true);
}

std::span<AttributeRow<GenericTitleElement> const> GenericTitleElement::attributeTable()
{
    static constexpr AttributeRow<GenericTitleElement> Table[] = {
        attribute<&GenericTitleElement::usAscii_>(UsAsciiAttributeName, Written::Always),
    };
    return Table;
}

TitleElement::TitleElement() : GenericTitleElement(TitleElementName) {}

TitleElement::~TitleElement() = default;

DescriptionElement::DescriptionElement() : GenericXMLElement(DescriptionElementName) {}

DescriptionElement::~DescriptionElement() = default;

void DescriptionElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    if (value_.isEmpty())
        return;
    beginSerialize(handler, prefix, uri);
    writeTextContent(value_.toString());
}

CreatorElement::CreatorElement() : AttributesOnlyElement(CreatorElementName) {}

CreatorElement::~CreatorElement() = default;

std::span<AttributeRow<CreatorElement> const> CreatorElement::attributeTable()
{
    static constexpr AttributeRow<CreatorElement> Table[] = {
        attribute<&CreatorElement::name_>(NameAttributeName, Written::Always),
    };
    return Table;
}

} // namespace ZENTCORE::GDXML::NS_NRTMETA
