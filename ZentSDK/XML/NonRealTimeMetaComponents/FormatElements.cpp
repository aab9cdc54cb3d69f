/*
 * Writes the video, audio and sub stream format of a clip as XML. VideoFormat and AudioFormat are
 * containers that write a start tag, their children in a fixed order and an end tag; VideoLayout
 * does the same around one optional child. The remaining elements are single tags whose attributes
 * come from their row tables. A container calls serialize on its children in turn, so an unset
 * "always" attribute deep in the tree stops the whole writing.
 */
#include "ZentSDK/XML/NonRealTimeMetaComponents/FormatElements.h"

#include "ZentSDK/XML/NonRealTimeMetaComponents/NonRealTimeMetaNames.h"

namespace ZENTCORE::GDXML::NS_NRTMETA {

VideoRecPortElement::VideoRecPortElement() : AttributesOnlyElement(VideoRecPortElementName) {}

VideoRecPortElement::~VideoRecPortElement() = default;

std::span<AttributeRow<VideoRecPortElement> const> VideoRecPortElement::attributeTable()
{
    static constexpr AttributeRow<VideoRecPortElement> Table[] = {
        attribute<&VideoRecPortElement::port_>(PortAttributeName, Written::Always),
    };
    return Table;
}

VideoFrameElement::VideoFrameElement() : AttributesOnlyElement(VideoFrameElementName) {}

VideoFrameElement::~VideoFrameElement() = default;

std::span<AttributeRow<VideoFrameElement> const> VideoFrameElement::attributeTable()
{
    // With only videoCodec and formatFps set, the tag has those two attributes in that order.
    // Setting captureFps as well puts it between them, since the rows fix the order and not the
    // sequence of the setter calls.
    static constexpr AttributeRow<VideoFrameElement> Table[] = {
        attribute<&VideoFrameElement::videoCodec_>(VideoCodecAttributeName, Written::Always),
        attribute<&VideoFrameElement::captureFps_>(CaptureFpsAttributeName, Written::WhenSet),
        attribute<&VideoFrameElement::recFps_>(RecFpsAttributeName, Written::WhenSet),
        attribute<&VideoFrameElement::formatFps_>(FormatFpsAttributeName, Written::Always),
        attribute<&VideoFrameElement::clipBegin_>(ClipBeginAttributeName, Written::WhenSet),
    };
    return Table;
}

PullDownSettingElement::PullDownSettingElement() : AttributesOnlyElement(PullDownSettingElementName) {}

PullDownSettingElement::~PullDownSettingElement() = default;

std::span<AttributeRow<PullDownSettingElement> const> PullDownSettingElement::attributeTable()
{
    static constexpr AttributeRow<PullDownSettingElement> Table[] = {
        attribute<&PullDownSettingElement::pullDownKind_>(PullDownKindAttributeName, Written::Always),
        attribute<&PullDownSettingElement::aFramePhase_>(AFramePhaseAttributeName, Written::Always),
    };
    return Table;
}

VideoLayoutElement::VideoLayoutElement() : GenericXMLElement(VideoLayoutElementName) {}

VideoLayoutElement::~VideoLayoutElement() = default;

void VideoLayoutElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    // Pushed before startElement so that pixel, numOfVerticalLine and, when set, aspectRatio
    // become part of the start tag. An unset pixel or numOfVerticalLine throws here, before the
    // tag is written.
    pushAttributes<VideoLayoutElement>(*this, attributeTable());
    startElement(true);
    // An empty pointer writes nothing, which leaves VideoLayout as a start and end tag with its
    // attributes alone. When the child is present, both its pullDownKind and its aFramePhase must
    // be set.
    serializeChild(pullDownSetting_, handler, prefix, uri);
    endElement(true);
}

std::span<AttributeRow<VideoLayoutElement> const> VideoLayoutElement::attributeTable()
{
    static constexpr AttributeRow<VideoLayoutElement> Table[] = {
        attribute<&VideoLayoutElement::pixel_>(PixelAttributeName, Written::Always),
        attribute<&VideoLayoutElement::numOfVerticalLine_>(NumOfVerticalLineAttributeName, Written::Always),
        attribute<&VideoLayoutElement::aspectRatio_>(AspectRatioAttributeName, Written::WhenSet),
    };
    return Table;
}

VideoFormatElement::VideoFormatElement() : GenericXMLElement(VideoFormatElementName) {}

VideoFormatElement::~VideoFormatElement() = default;

// Creates the VideoFrame only; videoRecPort_ and videoLayout_ stay as they are. A second call
// replaces the held VideoFrame with a new one, so values set on the earlier one are no longer
// written by this element. The caller must see that videoCodec and formatFps are set before
// serialize, which throws otherwise.
void VideoFormatElement::createChildElements()
{
    videoFrame_ = std::make_shared<VideoFrameElement>();
    videoFrame_->createChildElements();
}

void VideoFormatElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    startElement(true);
    // The children go out as VideoRecPort, VideoFrame, VideoLayout, whatever order they were set
    // in, and one whose pointer is empty is left out. With only a VideoFrame, the output is the
    // VideoFormat tags around that single child.
    serializeChild(videoRecPort_, handler, prefix, uri);
    serializeChild(videoFrame_, handler, prefix, uri);
    serializeChild(videoLayout_, handler, prefix, uri);
    endElement(true);
}

AudioRecPortElement::AudioRecPortElement() : AttributesOnlyElement(AudioRecPortElementName) {}

AudioRecPortElement::~AudioRecPortElement() = default;

std::span<AttributeRow<AudioRecPortElement> const> AudioRecPortElement::attributeTable()
{
    static constexpr AttributeRow<AudioRecPortElement> Table[] = {
        attribute<&AudioRecPortElement::port_>(PortAttributeName, Written::Always),
        attribute<&AudioRecPortElement::audioCodec_>(AudioCodecAttributeName, Written::Always),
        attribute<&AudioRecPortElement::trackDst_>(TrackDstAttributeName, Written::Always),
    };
    return Table;
}

AudioFormatElement::AudioFormatElement() : GenericXMLElement(AudioFormatElementName) {}

AudioFormatElement::~AudioFormatElement() = default;

void AudioFormatElement::serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri)
{
    beginSerialize(handler, prefix, uri);
    pushAttributes<AudioFormatElement>(*this, attributeTable());
    startElement(true);
    // The ports are written in list order. One that lacks its port, audioCodec or trackDst throws
    // here, so the ports before it are already written and endElement is not reached.
    serializeChildren(audioRecPorts_, handler, prefix, uri);
    endElement(true);
}

std::span<AttributeRow<AudioFormatElement> const> AudioFormatElement::attributeTable()
{
    // The channel count is written as it was set; serialize neither derives it from the number of
    // AudioRecPorts nor compares the two, so code that adds a port must also update it.
    static constexpr AttributeRow<AudioFormatElement> Table[] = {
        attribute<&AudioFormatElement::numOfChannel_>(NumOfChannelAttributeName, Written::Always),
    };
    return Table;
}

SubStreamElement::SubStreamElement() : AttributesOnlyElement(SubStreamElementName) {}

SubStreamElement::~SubStreamElement() = default;

std::span<AttributeRow<SubStreamElement> const> SubStreamElement::attributeTable()
{
    // Unlike in VideoFrame, clipBegin is an "always" row here, so a SubStream without it cannot be
    // written.
    static constexpr AttributeRow<SubStreamElement> Table[] = {
        attribute<&SubStreamElement::codec_>(CodecAttributeName, Written::Always),
        attribute<&SubStreamElement::clipBegin_>(ClipBeginAttributeName, Written::Always),
    };
    return Table;
}

} // namespace ZENTCORE::GDXML::NS_NRTMETA
