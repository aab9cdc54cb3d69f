#include "ZentSDK/XML/SMIComponents/SMIElements.h"

#include <string_view>
#include <utility>

namespace ZENTCORE::GDXML::NS_GD_EDL {

namespace {

constexpr std::wstring_view UmidUrn = L"urn:smpte:umid:";

} // namespace

// Every element of the format but the root is written as a start tag and an
// end tag with a line feed after each, also when it has no children.

MediaProtoAttrsElement::MediaProtoAttrsElement(std::wstring name) : GenericXMLElement(std::move(name)) {}

MediaProtoAttrsElement::~MediaProtoAttrsElement() = default;

std::wstring MediaProtoAttrsElement::getSrcAsUmidString() const
{
    if (src_.isEmpty())
        return {};
    std::wstring const src = src_.toString();
    return src.starts_with(UmidUrn) ? src.substr(UmidUrn.size()) : std::wstring();
}

void MediaProtoAttrsElement::pushMediaAttributes(bool withSystemComponent)
{
    pushOptionalAttribute(L"src", src_);
    if (withSystemComponent)
        pushOptionalAttribute(L"systemComponent", systemComponent_);
    pushOptionalAttribute(L"clipBegin", clipBegin_);
    pushOptionalAttribute(L"clipEnd", clipEnd_);
    pushOptionalAttribute(L"begin", begin_);
    pushOptionalAttribute(L"end", end_);
    pushOptionalAttribute(L"header", header_);
    pushOptionalAttribute(L"id", id_);
    pushOptionalAttribute(L"title", title_);
    pushOptionalAttribute(L"alt", alt_);
}

RefElement::RefElement() : MediaProtoAttrsElement(RefElementName) {}

RefElement::~RefElement() = default;

void RefElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushOptionalAttribute(L"src", getSrc());
    pushOptionalAttribute(L"type", type_);
    pushOptionalAttribute(L"begin", getBegin());
    pushOptionalAttribute(L"clipBegin", getClipBegin());
    pushOptionalAttribute(L"clipEnd", getClipEnd());
    startElement(true);
    endElement(true);
}

MetastreamElement::MetastreamElement() : MediaProtoAttrsElement(MetastreamElementName) {}

MetastreamElement::~MetastreamElement() = default;

void MetastreamElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushMediaAttributes(true);
    pushOptionalAttribute(L"type", type_);
    startElement(true);
    endElement(true);
}

AudioElement::AudioElement() : MediaProtoAttrsElement(AudioElementName) {}

AudioElement::~AudioElement() = default;

void AudioElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushMediaAttributes(true);
    pushOptionalAttribute(L"type", type_);
    pushOptionalAttribute(L"trackDst", trackDst_);
    startElement(true);
    endElement(true);
}

VideoElement::VideoElement() : MediaProtoAttrsElement(VideoElementName) {}

VideoElement::~VideoElement() = default;

void VideoElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushMediaAttributes(false);
    pushOptionalAttribute(L"type", type_);
    pushOptionalAttribute(L"aspectRatio", aspectRatio_);
    pushOptionalAttribute(L"decBegin", decBegin_);
    pushOptionalAttribute(L"decEnd", decEnd_);
    pushOptionalAttribute(L"preDecDur", preDecDur_);
    pushOptionalAttribute(L"postDecDur", postDecDur_);
    startElement(true);
    endElement(true);
}

MetadataElement::MetadataElement() : GenericXMLElement(MetadataElementName) {}

MetadataElement::~MetadataElement() = default;

void MetadataElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    startElement(true);
    serializeChildren(refs_, handler, prefix, uri);
    endElement(true);
}

HeadElement::HeadElement() : GenericXMLElement(HeadElementName) {}

HeadElement::~HeadElement() = default;

void HeadElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    startElement(true);
    serializeChildren(metadata_, handler, prefix, uri);
    endElement(true);
}

ParElement::ParElement() : GenericXMLElement(ParElementName) {}

ParElement::~ParElement() = default;

void ParElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    startElement(true);
    serializeChildren(refs_, handler, prefix, uri);
    serializeChildren(videos_, handler, prefix, uri);
    serializeChildren(audios_, handler, prefix, uri);
    serializeChildren(metastreams_, handler, prefix, uri);
    endElement(true);
}

BodyElement::BodyElement() : GenericXMLElement(BodyElementName) {}

BodyElement::~BodyElement() = default;

void BodyElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    startElement(true);
    serializeChild(par_, handler, prefix, uri);
    endElement(true);
}

SmilElement::SmilElement() : GenericXMLElement(SmilElementName) {}

SmilElement::~SmilElement() = default;

void SmilElement::createChildElements() {}

void SmilElement::setXmlns(std::wstring const& xmlns)
{
    if (xmlns == XMLNS1_20_CLIP) {
        xmlns_ = xmlns;
        documentKind_ = ClipInfo;
    } else if (xmlns == XMLNS1_20_TAKE) {
        xmlns_ = xmlns;
        documentKind_ = TakeInfo;
    } else {
        xmlns_ = XMLNS1_20;
        documentKind_ = EditList;
    }
}

void SmilElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const*)
{
    setXmlns(xmlns_);
    beginSerialize(handler, nullptr, nullptr);
    std::wstring const declaration = prefix == nullptr ? L"xmlns" : std::wstring(L"xmlns:") + prefix;
    pushAttribute(declaration.c_str(), xmlns_.c_str());
    pushRequiredAttribute(L"umid", umid_);
    startElement(true);
    serializeChild(head_, handler, prefix, xmlns_.c_str());
    serializeChild(body_, handler, prefix, xmlns_.c_str());
    endElement(true);
}

} // namespace ZENTCORE::GDXML::NS_GD_EDL
