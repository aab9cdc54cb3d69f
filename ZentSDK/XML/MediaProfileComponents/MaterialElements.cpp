/*
 * Holds the values of the media profile's material entries and writes them out as XML elements. A
 * shared base keeps the attributes common to a material and its files, and the derived elements
 * add their own and decide which are required. Setters and push methods fill the fields first;
 * serialize then opens the element, pushes the attributes in a fixed order and closes it. A
 * material also writes its components, proxies and relevant infos as children, handing them the
 * same handler, prefix and uri.
 */
#include "ZentSDK/XML/MediaProfileComponents/MaterialElements.h"

#include "ZentSDK/XML/MediaProfileComponents/MediaProfileConstants.h"
#include "ZentSDK/XML/ValueLists.h"

#include <limits>
#include <numeric>
#include <utility>

namespace ZENTCORE::GDXML::NS_MEDIAPRO {

MediaProfileMaterialBase::MediaProfileMaterialBase(std::wstring name) : GenericXMLElement(std::move(name)) {}

MediaProfileMaterialBase::~MediaProfileMaterialBase() = default;

void MediaProfileMaterialBase::push_backAudioType(AudioCodecType const& audioType)
{
    audioTypes_.push_back(audioType);
}

void MediaProfileMaterialBase::push_backAudioType(NS_AUDIOCODEC::AudioCodecTypeValue audioType)
{
    audioTypes_.emplace_back(audioType);
}

void MediaProfileMaterialBase::push_backAudioTypeValues(std::wstring const& text)
{
    // Word by word: the words before a refused one stay appended.
    for (std::wstring const& word : ValueLists::words(text))
        audioTypes_.push_back(ValueLists::parsed<AudioCodecType>(word));
}

void MediaProfileMaterialBase::push_backAudioTypeValues(std::vector<AudioCodecType> const& audioTypes)
{
    // Appends to what is there. The argument must not be this element's own list, such as the
    // result of getAudioTypeValues(), because vector::insert does not accept iterators into the
    // vector it grows.
    audioTypes_.insert(audioTypes_.end(), audioTypes.begin(), audioTypes.end());
}

// Returns a copy, since with an empty list there is no stored value to refer to; the caller then
// gets a default-built type. With several types, the first one pushed is the answer.
AudioCodecType MediaProfileMaterialBase::getAudioType() const
{
    return audioTypes_.empty() ? AudioCodecType() : audioTypes_.front();
}

std::vector<AudioCodecType> const& MediaProfileMaterialBase::getAudioTypeValues() const
{
    return audioTypes_;
}

std::wstring MediaProfileMaterialBase::getAudioTypeValuesAsString() const
{
    return ValueLists::joined(audioTypes_);
}

NS_AUDIOCODEC::AudioCodecTypeValue MediaProfileMaterialBase::getAudioTypeValue() const
{
    return audioTypes_.empty() ? NS_AUDIOCODEC::AUDIOCODEC_NOT_SET : audioTypes_.front().getValue();
}

void MediaProfileMaterialBase::setAspectRatio(std::pair<unsigned int, unsigned int> const& ratio)
{
    // Reduced first, so that a pair beyond the signed range the value type
    // compares in keeps its ratio.
    unsigned int const divisor = std::gcd(ratio.first, ratio.second);
    // gcd is 0 just for the pair 0:0, and the test keeps that case from dividing by zero.
    // Otherwise 1920:1080 has divisor 120 and becomes 16:9.
    unsigned int const width = divisor == 0 ? ratio.first : ratio.first / divisor;
    unsigned int const height = divisor == 0 ? ratio.second : ratio.second / divisor;
    constexpr unsigned int limit = std::numeric_limits<std::int32_t>::max();
    // Either side may still be too large after reduction, and casting it would not keep its value.
    // 4294967294:2147483647 reduces to 2:1 and is stored as a ratio, while 4294967295:1 cannot be
    // reduced and is stored as mixed.
    if (width > limit || height > limit)
        aspectRatio_.setValue(NS_ASPECTRATIO::ASPECTRATIO_MIXED);
    else
        aspectRatio_.setRatio({static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)});
}

std::pair<std::int32_t, std::int32_t> MediaProfileMaterialBase::getAspectRatioAsPair() const
{
    return aspectRatio_.getRatio();
}

void MediaProfileMaterialBase::setUmidFromShortString(std::wstring const& text)
{
    // Parsing works on a copy, so if fromShortString throws, umid_ keeps its earlier value instead
    // of a half-read one.
    UmidType parsed = umid_;
    parsed.fromShortString(text);
    umid_ = parsed;
}

std::wstring MediaProfileMaterialBase::getUmidAsShortString() const
{
    return umid_.toShortString();
}

MaterialFileElement::MaterialFileElement(std::wstring name) : MediaProfileMaterialBase(std::move(name)) {}

MaterialFileElement::~MaterialFileElement() = default;

// Attributes must be pushed between beginSerialize and emptyElement, which ends the element. Uri
// and type are the two pushed as required; the rest are optional.
void MaterialFileElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushOptionalAttribute(MediaIdAttributeName, mediaId_);
    pushOptionalAttribute(MediaKindAttributeName, mediaKind_);
    pushRequiredAttribute(UriAttributeName, uri_);
    pushRequiredAttribute(TypeAttributeName, type_);
    pushOptionalAttribute(VideoTypeAttributeName, videoType_);
    // The audio types are a list with no unset state of its own, so the emptiness test does the
    // work of pushOptionalAttribute. The joined text is a temporary that lives until the push
    // returns.
    if (!audioTypes_.empty())
        pushAttribute(AudioTypeAttributeName, getAudioTypeValuesAsString().c_str());
    pushOptionalAttribute(FpsAttributeName, fps_);
    pushOptionalAttribute(DurAttributeName, dur_);
    pushOptionalAttribute(ChAttributeName, ch_);
    pushOptionalAttribute(AspectRatioAttributeName, aspectRatio_);
    pushOptionalAttribute(OffsetAttributeName, offset_);
    pushOptionalAttribute(UmidAttributeName, umid_);
    emptyElement(true);
}

// Differs from ProxyElement in the element name alone; both write themselves through
// MaterialFileElement::serialize, so a change there affects the two of them.
ComponentElement::ComponentElement() : MaterialFileElement(ComponentElementName) {}

ComponentElement::~ComponentElement() = default;

ProxyElement::ProxyElement() : MaterialFileElement(ProxyElementName) {}

ProxyElement::~ProxyElement() = default;

RelevantInfoElement::RelevantInfoElement() : GenericXMLElement(RelevantInfoElementName) {}

RelevantInfoElement::~RelevantInfoElement() = default;

// Builds on GenericXMLElement directly, not on the material base, so it has no codec, rate or
// duration attributes to write.
void RelevantInfoElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushOptionalAttribute(MediaIdAttributeName, mediaId_);
    pushOptionalAttribute(MediaKindAttributeName, mediaKind_);
    pushRequiredAttribute(UriAttributeName, uri_);
    pushRequiredAttribute(TypeAttributeName, type_);
    emptyElement(true);
}

MaterialElement::MaterialElement() : MediaProfileMaterialBase(MaterialElementName) {}

MaterialElement::~MaterialElement() = default;

void MaterialElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushRequiredAttribute(UriAttributeName, uri_);
    pushOptionalAttribute(TitleAttributeName, title_);
    pushRequiredAttribute(TypeAttributeName, type_);
    pushOptionalAttribute(VideoTypeAttributeName, videoType_);
    if (!audioTypes_.empty())
        pushAttribute(AudioTypeAttributeName, getAudioTypeValuesAsString().c_str());
    // Pushed without an emptiness test, so the attribute goes out even when no rate was added,
    // whereas an empty list of audio types is left out.
    pushAttribute(FpsAttributeName, getFpsValuesAsString().c_str());
    pushRequiredAttribute(DurAttributeName, dur_);
    pushRequiredAttribute(ChAttributeName, ch_);
    pushOptionalAttribute(AspectRatioAttributeName, aspectRatio_);
    pushOptionalAttribute(OffsetAttributeName, offset_);
    pushOptionalAttribute(UmidAttributeName, umid_);
    pushOptionalAttribute(StatusAttributeName, status_);
    // A childless material is written as one empty element. The early return matters: emptyElement
    // has already ended the element, and going on would start it a second time.
    if (components_.empty() && proxies_.empty() && relevantInfos_.empty()) {
        emptyElement(true);
        return;
    }
    startElement(true);
    // Children must come after startElement, once the attributes are complete, and before the
    // matching endElement. They are grouped by kind, not by the order in which they were added
    // across kinds.
    serializeChildren(components_, handler, prefix, uri);
    serializeChildren(proxies_, handler, prefix, uri);
    serializeChildren(relevantInfos_, handler, prefix, uri);
    endElement(true);
}

unsigned int MaterialElement::getNumberOfFps() const
{
    return static_cast<unsigned int>(fpsValues_.size());
}

void MaterialElement::clearFps()
{
    fpsValues_.clear();
}

// Each word is parsed and appended in turn, so a refused word ends the call with the earlier words
// already in the list. Call clearFps first to replace the rates rather than add to them.
void MaterialElement::push_backFpsValues(std::wstring const& text)
{
    for (std::wstring const& word : ValueLists::words(text))
        push_backFps(word);
}

void MaterialElement::push_backFpsValues(std::vector<FpsType> const& fps)
{
    fpsValues_.insert(fpsValues_.end(), fps.begin(), fps.end());
}

std::vector<FpsType> const& MaterialElement::getFpsValues() const
{
    return fpsValues_;
}

std::wstring MaterialElement::getFpsValuesAsString() const
{
    return ValueLists::joined(fpsValues_);
}

void MaterialElement::push_backFps(std::wstring const& text)
{
    // Parsing comes before the append, so a refused text adds nothing.
    fpsValues_.push_back(ValueLists::parsed<FpsType>(text));
}

void MaterialElement::push_backFps(FpsType const& fps)
{
    fpsValues_.push_back(fps);
}

void MaterialElement::push_backFps(NS_FPS::FpsTypeValue fps)
{
    fpsValues_.emplace_back(fps);
}

void MaterialElement::eraseFps(std::wstring const& text)
{
    // A text that is not a valid rate fails in parsing, before the list is touched.
    eraseFps(ValueLists::parsed<FpsType>(text));
}

void MaterialElement::eraseFps(FpsType const& fps)
{
    // The other two overloads end here. The push methods do not look for duplicates, so the same
    // rate may stand in the list more than once.
    ValueLists::eraseFirst(fpsValues_, fps);
}

void MaterialElement::eraseFps(NS_FPS::FpsTypeValue fps)
{
    // The conversion to FpsType is needed to choose the overload above; passing the bare
    // enumerator would call this one again without end.
    eraseFps(FpsType(fps));
}

} // namespace ZENTCORE::GDXML::NS_MEDIAPRO
