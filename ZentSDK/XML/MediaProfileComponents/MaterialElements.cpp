#include "ZentSDK/XML/MediaProfileComponents/MaterialElements.h"

#include "ZentSDK/XML/MediaProfileComponents/MediaProfileConstants.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <sstream>

namespace ZENTCORE::GDXML::NS_MEDIAPRO {

namespace {

// Each word of the text, split at white space as a wide stream splits it.
template <class Each>
void forEachWord(std::wstring const& text, Each each)
{
    std::wistringstream words(text);
    std::wstring word;
    while (words >> word)
        each(word);
}

// The texts of the set entries of a list, one blank between them.
template <class Value>
std::wstring joinTexts(std::vector<Value> const& values)
{
    std::wstring text;
    for (Value const& value : values) {
        if (value.isEmpty())
            continue;
        if (!text.empty())
            text += L' ';
        text += value.toString();
    }
    return text;
}

} // namespace

MediaProfileMaterialBase::MediaProfileMaterialBase(std::wstring const& name) : GenericXMLElement(name) {}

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
    forEachWord(text, [&](std::wstring const& word) {
        AudioCodecType audioType;
        audioType.fromString(word);
        audioTypes_.push_back(audioType);
    });
}

void MediaProfileMaterialBase::push_backAudioTypeValues(std::vector<AudioCodecType> const& audioTypes)
{
    audioTypes_.insert(audioTypes_.end(), audioTypes.begin(), audioTypes.end());
}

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
    return joinTexts(audioTypes_);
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
    unsigned int const width = divisor == 0 ? ratio.first : ratio.first / divisor;
    unsigned int const height = divisor == 0 ? ratio.second : ratio.second / divisor;
    constexpr unsigned int limit = std::numeric_limits<std::int32_t>::max();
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
    UmidType parsed = umid_;
    parsed.fromShortString(text);
    umid_ = parsed;
}

std::wstring MediaProfileMaterialBase::getUmidAsShortString() const
{
    return umid_.toShortString();
}

MaterialFileElement::MaterialFileElement(std::wstring const& name) : MediaProfileMaterialBase(name) {}

MaterialFileElement::~MaterialFileElement() = default;

void MaterialFileElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushOptionalAttribute(MediaIdAttributeName, mediaId_);
    pushOptionalAttribute(MediaKindAttributeName, mediaKind_);
    pushRequiredAttribute(UriAttributeName, uri_);
    pushRequiredAttribute(TypeAttributeName, type_);
    pushOptionalAttribute(VideoTypeAttributeName, videoType_);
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

ComponentElement::ComponentElement() : MaterialFileElement(ComponentElementName) {}

ComponentElement::~ComponentElement() = default;

ProxyElement::ProxyElement() : MaterialFileElement(ProxyElementName) {}

ProxyElement::~ProxyElement() = default;

RelevantInfoElement::RelevantInfoElement() : GenericXMLElement(RelevantInfoElementName) {}

RelevantInfoElement::~RelevantInfoElement() = default;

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
    pushAttribute(FpsAttributeName, getFpsValuesAsString().c_str());
    pushRequiredAttribute(DurAttributeName, dur_);
    pushRequiredAttribute(ChAttributeName, ch_);
    pushOptionalAttribute(AspectRatioAttributeName, aspectRatio_);
    pushOptionalAttribute(OffsetAttributeName, offset_);
    pushOptionalAttribute(UmidAttributeName, umid_);
    pushOptionalAttribute(StatusAttributeName, status_);
    if (components_.empty() && proxies_.empty() && relevantInfos_.empty()) {
        emptyElement(true);
        return;
    }
    startElement(true);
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

void MaterialElement::push_backFpsValues(std::wstring const& text)
{
    forEachWord(text, [&](std::wstring const& word) { push_backFps(word); });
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
    return joinTexts(fpsValues_);
}

void MaterialElement::push_backFps(std::wstring const& text)
{
    FpsType fps;
    fps.fromString(text);
    fpsValues_.push_back(fps);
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
    FpsType fps;
    fps.fromString(text);
    eraseFps(fps);
}

void MaterialElement::eraseFps(FpsType const& fps)
{
    auto const found = std::find(fpsValues_.begin(), fpsValues_.end(), fps);
    if (found != fpsValues_.end())
        fpsValues_.erase(found);
}

void MaterialElement::eraseFps(NS_FPS::FpsTypeValue fps)
{
    eraseFps(FpsType(fps));
}

} // namespace ZENTCORE::GDXML::NS_MEDIAPRO
