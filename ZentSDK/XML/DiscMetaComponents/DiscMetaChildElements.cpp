/*
 * Writes the children of the disc metadata root as XML through a SAX content handler. Each
 * constructor only fixes the element's name; the values come later through the setters. A
 * serialize opens with beginSerialize, whose handler, prefix and uri serve the calls after it,
 * then pushes the attributes, and last emits the tag or the text. The attributes must come before
 * the tag, since SAX hands them over together with the start of an element. A title is the one
 * element here that nests another, and passes handler, prefix and uri on to its Alias.
 */
#include "ZentSDK/XML/DiscMetaComponents/DiscMetaChildElements.h"

#include "ZentSDK/XML/DiscMetaComponents/DiscMetaConstants.h"

#include <utility>

namespace ZENTCORE::GDXML::NS_DISCMETA {

MidunIdRefElement::MidunIdRefElement() : GenericXMLElement(MidunIdRefElementName) {}

MidunIdRefElement::~MidunIdRefElement() = default;

void MidunIdRefElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushRequiredAttribute(ValueAttributeName, value_);
    emptyElement(true);
}

InitializedDateElement::InitializedDateElement() : GenericXMLElement(InitializedDateElementName) {}

InitializedDateElement::~InitializedDateElement() = default;

void InitializedDateElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushRequiredAttribute(ValueAttributeName, value_);
    emptyElement(true);
}

AliasElement::AliasElement() : GenericXMLElement(AliasElementName) {}

AliasElement::~AliasElement() = default;

void AliasElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    // Tested before beginSerialize, so a skipped Alias leaves no trace in the output. The second
    // test catches a text that was set to zero length, which the set flag alone would let through.
    if (value_.isEmpty() || value_.toString().empty())
        return;
    // The prefix argument only says whether the document's namespace has a
    // prefix; then the library namespace is declared here as well.
    beginSerialize(handler, LibPrefix, uri);
    if (prefix != nullptr)
        pushAttribute(XmlnsLibAttributeName, XMLNS_LIB);
    pushOptionalAttribute(XmlLangAttributeName, xmlLang_);
    writeTextContent(value_.toString());
}

GenericTitleElement::GenericTitleElement(std::wstring name) : GenericXMLElement(std::move(name)) {}

// Pure in the class to keep it abstract, yet defined here because the destructors of
// MainTitleElement and SubTitleElement call it.
GenericTitleElement::~GenericTitleElement() = default;

void GenericTitleElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushRequiredAttribute(UsAsciiAttributeName, usAscii_);
    if (!alias_) {
        emptyElement(true);
        return;
    }
    startElement(true);
    // The prefix goes along though the Alias never carries it: under "dm" the title is
    // dm:MainTitle and the Alias inside is still lib:Alias, but with its own xmlns:lib.
    alias_->serialize(handler, prefix, uri);
    endElement(true);
}

MainTitleElement::MainTitleElement() : GenericTitleElement(MainTitleElementName) {}

MainTitleElement::~MainTitleElement() = default;

SubTitleElement::SubTitleElement() : GenericTitleElement(SubTitleElementName) {}

SubTitleElement::~SubTitleElement() = default;

DiscKeyFrameElement::DiscKeyFrameElement() : GenericXMLElement(DiscKeyFrameElementName) {}

DiscKeyFrameElement::~DiscKeyFrameElement() = default;

void DiscKeyFrameElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    // Both values are required, so an unset clip id or frame count ends the write before
    // emptyElement is reached.
    pushRequiredAttribute(ClipIdAttributeName, clipId_);
    pushRequiredAttribute(FrameCountAttributeName, frameCount_);
    emptyElement(true);
}

UserSpecificDateElement::UserSpecificDateElement() : GenericXMLElement(UserSpecificDateElementName) {}

UserSpecificDateElement::~UserSpecificDateElement() = default;

void UserSpecificDateElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushRequiredAttribute(TypeAttributeName, type_);
    pushRequiredAttribute(ValueAttributeName, value_);
    emptyElement(true);
}

UserDiscIdElement::UserDiscIdElement() : GenericXMLElement(UserDiscIdElementName) {}

UserDiscIdElement::~UserDiscIdElement() = default;

void UserDiscIdElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    // Only the set flag counts here: a text set to zero length is still written, as value="",
    // unlike in the Alias and the Description.
    if (value_.isEmpty())
        return;
    beginSerialize(handler, prefix, uri);
    pushRequiredAttribute(ValueAttributeName, value_);
    emptyElement(true);
}

DescriptionElement::DescriptionElement() : GenericXMLElement(DescriptionElementName) {}

DescriptionElement::~DescriptionElement() = default;

void DescriptionElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    if (value_.isEmpty() || value_.toString().empty())
        return;
    beginSerialize(handler, prefix, uri);
    writeTextContent(value_.toString());
}

} // namespace ZENTCORE::GDXML::NS_DISCMETA
