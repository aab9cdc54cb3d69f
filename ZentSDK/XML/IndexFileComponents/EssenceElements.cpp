/*
 * Writes the leaf elements of the index document, each as a single tag without children. Each
 * serialize opens the element, pushes its attributes in output order and closes with emptyElement.
 * The three essence kinds share one routine in their base class and hand it the values they hold
 * themselves. A required value that is not set throws out of serialize; under writeDocument,
 * managerCall turns that into an SDKException before any byte reaches the output stream.
 */
#include "ZentSDK/XML/IndexFileComponents/EssenceElements.h"

#include "ZentSDK/XML/IndexFileComponents/IndexFileConstants.h"

#include <utility>

namespace ZENTCORE::GDXML::NS_INDEX {

GenericEssenceElement::GenericEssenceElement(std::wstring name) : GenericXMLElement(std::move(name)) {}

// Pure virtual in the class, yet defined here, because the destructors of the derived elements
// call it.
GenericEssenceElement::~GenericEssenceElement() = default;

// `type` and `last` come in as references to the common value interface, since each derived class
// keeps them in a type of its own.
void GenericEssenceElement::serializeEssence(xercesc::ContentHandler* handler, wchar_t const* prefix,
                                             wchar_t const* uri, GenericDataTypeInterface const& type,
                                             wchar_t const* lastName, GenericDataTypeInterface const& last,
                                             Last written)
{
    beginSerialize(handler, prefix, uri);
    pushAttribute(UmidAttributeName, umid_.toShortString().c_str());
    pushRequiredAttribute(FileAttributeName, file_);
    pushRequiredAttribute(TypeAttributeName, type);
    pushRequiredAttribute(HeaderAttributeName, header_);
    // With Always an unset value stops the writing; with WhenSet the attribute is left out.
    if (written == Last::Always)
        pushRequiredAttribute(lastName, last);
    else
        pushOptionalAttribute(lastName, last);
    emptyElement(true);
}

VideoElement::VideoElement() : GenericEssenceElement(VideoElementName) {}

VideoElement::~VideoElement() = default;

void VideoElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    // clipBegin_ starts at 0, so a new video element writes clipBegin="0".
    serializeEssence(handler, prefix, uri, type_, ClipBeginAttributeName, clipBegin_, Last::WhenSet);
}

AudioElement::AudioElement() : GenericEssenceElement(AudioElementName) {}

AudioElement::~AudioElement() = default;

void AudioElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    // The track has to be set before writing, as it is required here.
    serializeEssence(handler, prefix, uri, type_, TrackDstAttributeName, trackDst_, Last::Always);
}

SubStreamElement::SubStreamElement() : GenericEssenceElement(SubStreamElementName) {}

SubStreamElement::~SubStreamElement() = default;

void SubStreamElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    // Unlike in video, clipBegin_ has no initial value, so the attribute is absent until one is
    // set.
    serializeEssence(handler, prefix, uri, type_, ClipBeginAttributeName, clipBegin_, Last::WhenSet);
}

MetaElement::MetaElement() : GenericXMLElement(MetaElementName) {}

MetaElement::~MetaElement() = default;

void MetaElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushRequiredAttribute(FileAttributeName, file_);
    pushRequiredAttribute(TypeAttributeName, type_);
    emptyElement(true);
}

RtmetaElement::RtmetaElement() : GenericXMLElement(RtmetaElementName) {}

RtmetaElement::~RtmetaElement() = default;

void RtmetaElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushRequiredAttribute(FileAttributeName, file_);
    pushRequiredAttribute(TypeAttributeName, type_);
    // No default of 0 here, unlike the essence header: the caller must set it first.
    pushRequiredAttribute(HeaderAttributeName, header_);
    emptyElement(true);
}

PlaylistElement::PlaylistElement() : GenericXMLElement(PlaylistElementName) {}

PlaylistElement::~PlaylistElement() = default;

void PlaylistElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushRequiredAttribute(FileAttributeName, file_);
    emptyElement(true);
}

} // namespace ZENTCORE::GDXML::NS_INDEX
