// The essence formats of a clip's non-real-time metadata: the video format
// (recording port, frame, layout and pull-down), the audio format with one
// port per recorded channel, and the sub-stream.
#pragma once

#include "ZentSDK/XML/AttributeManipulators.h"
#include "ZentSDK/XML/ChildElementManipulators.h"
#include "ZentSDK/XML/DataTypes/AspectRatioType.h"
#include "ZentSDK/XML/DataTypes/AudioCodecType.h"
#include "ZentSDK/XML/DataTypes/AudioPortType.h"
#include "ZentSDK/XML/DataTypes/FpsType.h"
#include "ZentSDK/XML/DataTypes/IntegerType.h"
#include "ZentSDK/XML/DataTypes/SubStreamCodecType.h"
#include "ZentSDK/XML/DataTypes/TrackType.h"
#include "ZentSDK/XML/DataTypes/VideoCodecType.h"
#include "ZentSDK/XML/DataTypes/VideoPortType.h"
#include "ZentSDK/XML/GenericXMLElement.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/AFramePhaseType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/AttributeTable.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/NumericalFpsType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/NumericalFpsWithScanType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/PullDownKindType.h"

#include <memory>
#include <span>
#include <vector>

namespace ZENTCORE::GDXML::NS_NRTMETA {

// <VideoRecPort port="..."/>
class VideoRecPortElement : public AttributesOnlyElement<VideoRecPortElement> {
public:
    VideoRecPortElement();
    ~VideoRecPortElement() override;

    // The family makes isPortEmpty, clearPort, getPort, getPortAsString and getPortValue, and a
    // setPort for a VideoPortType, for text and for the raw enum value. TargetMaterialElement
    // spells out the same set for its status.
    ZENT_XML_VALUE_FAMILY(Port, port_, VideoPortType, NS_VIDEOPORT::VideoPortTypeValue)

    static std::span<AttributeRow<VideoRecPortElement> const> attributeTable();

private:
    // The attribute table is static and shared by all objects of the class, so a row is handed the
    // element and reaches this field through it.
    VideoPortType port_;
};

// <VideoFrame videoCodec="..." captureFps="59.94i" recFps="29.97"
// formatFps="59.94i" clipBegin="0"/>: the rates and clipBegin only when set.
class VideoFrameElement : public AttributesOnlyElement<VideoFrameElement> {
public:
    VideoFrameElement();
    ~VideoFrameElement() override;

    ZENT_XML_VALUE_FAMILY(VideoCodec, videoCodec_, VideoCodecType, NS_VIDEOCODEC::VideoCodecTypeValue)
    ZENT_XML_TEXT_FAMILY(CaptureFps, captureFps_, NumericalFpsWithScanType)
    ZENT_XML_VALUE_FAMILY(RecFps, recFps_, NumericalFpsType, double)
    ZENT_XML_VALUE_FAMILY(FormatFps, formatFps_, FpsType, NS_FPS::FpsTypeValue)
    ZENT_XML_VALUE_FAMILY(ClipBegin, clipBegin_, IntegerType<unsigned int>, unsigned int)

    static std::span<AttributeRow<VideoFrameElement> const> attributeTable();

private:
    VideoCodecType videoCodec_;
    // The scan letter is part of the value, so the rate is set and read as text, with no raw
    // number as recFps_ has. The two can differ in number for one clip: 59.94 interlaced fields a
    // second make 29.97 frames, hence captureFps="59.94i" beside recFps="29.97".
    NumericalFpsWithScanType captureFps_;
    NumericalFpsType recFps_;
    // The raw form is an enum value, so a rate can be given that way only if it has an enumerator;
    // recFps_ takes a double instead.
    FpsType formatFps_;
    // Zero and unset are different states: a value set to 0 is written as clipBegin="0", a cleared
    // one leaves the attribute out.
    IntegerType<unsigned int> clipBegin_;
};

// <PullDownSetting pullDownKind="2-3" aFramePhase="00"/>
class PullDownSettingElement : public AttributesOnlyElement<PullDownSettingElement> {
public:
    PullDownSettingElement();
    ~PullDownSettingElement() override;

    ZENT_XML_VALUE_FAMILY(PullDownKind, pullDownKind_, PullDownKindType, NS_PULLDOWNKIND::PullDownKindTypeValue)
    ZENT_XML_TEXT_FAMILY(AFramePhase, aFramePhase_, AFramePhaseType)

    static std::span<AttributeRow<PullDownSettingElement> const> attributeTable();

private:
    PullDownKindType pullDownKind_;
    // Handled as text, not as a number, which would lose the leading zero of "00".
    AFramePhaseType aFramePhase_;
};

// <VideoLayout pixel="1920" numOfVerticalLine="1080" aspectRatio="16:9">
// its PullDownSetting </VideoLayout>, with start and end tags also without
// one; aspectRatio only when set.
class VideoLayoutElement : public GenericXMLElement {
public:
    VideoLayoutElement();
    ~VideoLayoutElement() override;
    // Overridden because this element has a child besides its attributes: the attributes belong to
    // the start tag, and PullDownSetting has to come between the start and end tags.
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_VALUE_FAMILY(Pixel, pixel_, IntegerType<unsigned short>, unsigned short)
    ZENT_XML_VALUE_FAMILY(NumOfVerticalLine, numOfVerticalLine_, IntegerType<unsigned short>, unsigned short)
    ZENT_XML_VALUE_FAMILY(AspectRatio, aspectRatio_, AspectRatioType, NS_ASPECTRATIO::AspectRatioTypeValue)
    ZENT_XML_CHILD_FAMILY(has, PullDownSetting, PullDownSettingElement, pullDownSetting_)

    static std::span<AttributeRow<VideoLayoutElement> const> attributeTable();

private:
    // Sizes are unsigned short. A larger number passed as a raw value is converted before it is
    // stored: with 16 bits, 65537 arrives as 1.
    IntegerType<unsigned short> pixel_;
    IntegerType<unsigned short> numOfVerticalLine_;
    AspectRatioType aspectRatio_;
    // Null when the layout has no pull-down. The pointer is shared, so a change made through
    // another copy of it shows up in this layout too.
    std::shared_ptr<PullDownSettingElement> pullDownSetting_;
};

// <VideoFormat> VideoRecPort, VideoFrame, VideoLayout, each when held
// </VideoFormat>, with start and end tags also when empty.
class VideoFormatElement : public GenericXMLElement {
public:
    VideoFormatElement();
    ~VideoFormatElement() override;
    // A new, empty VideoFrame, the child every video format needs; the port
    // and the layout stay as they are.
    void createChildElements() override;
    // The element has no attribute table, as it has no attributes of its own: everything it says
    // about the video is in its children.
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_CHILD_FAMILY(has, VideoRecPort, VideoRecPortElement, videoRecPort_)
    ZENT_XML_CHILD_FAMILY(has, VideoFrame, VideoFrameElement, videoFrame_)
    ZENT_XML_CHILD_FAMILY(has, VideoLayout, VideoLayoutElement, videoLayout_)

private:
    std::shared_ptr<VideoRecPortElement> videoRecPort_;
    // createChildElements puts a new object here. Code that still holds the earlier pointer then
    // changes a frame that no longer belongs to this format.
    std::shared_ptr<VideoFrameElement> videoFrame_;
    std::shared_ptr<VideoLayoutElement> videoLayout_;
};

// <AudioRecPort port="..." audioCodec="..." trackDst="CH1"/>
class AudioRecPortElement : public AttributesOnlyElement<AudioRecPortElement> {
public:
    AudioRecPortElement();
    ~AudioRecPortElement() override;

    ZENT_XML_VALUE_FAMILY(Port, port_, AudioPortType, NS_AUDIOPORT::AudioPortTypeValue)
    ZENT_XML_VALUE_FAMILY(AudioCodec, audioCodec_, AudioCodecType, NS_AUDIOCODEC::AudioCodecTypeValue)
    ZENT_XML_VALUE_FAMILY(TrackDst, trackDst_, TrackType, NS_TRACK::TrackTypeValue)

    static std::span<AttributeRow<AudioRecPortElement> const> attributeTable();

private:
    AudioPortType port_;
    AudioCodecType audioCodec_;
    // The destination track is stored with the port, so moving a port within its AudioFormat does
    // not change where it goes.
    TrackType trackDst_;
};

// <AudioFormat numOfChannel="4"> its AudioRecPorts </AudioFormat>, with
// start and end tags also when it has none.
class AudioFormatElement : public GenericXMLElement {
public:
    AudioFormatElement();
    ~AudioFormatElement() override;
    // Writes from both fields: the channel count goes into the start tag, and the ports follow as
    // children before the end tag.
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_VALUE_FAMILY(NumOfChannel, numOfChannel_, IntegerType<unsigned int>, unsigned int)
    ZENT_XML_LIST_FAMILY(AudioRecPort, AudioRecPortElement, audioRecPorts_)

    static std::span<AttributeRow<AudioFormatElement> const> attributeTable();

private:
    // A field of its own beside audioRecPorts_. The list family is not given it, so code that adds
    // or removes ports has to set the count as well to keep the two in step.
    IntegerType<unsigned int> numOfChannel_;
    std::vector<std::shared_ptr<AudioRecPortElement>> audioRecPorts_;
};

// <SubStream codec="GD-SubStream" clipBegin="0"/>
class SubStreamElement : public AttributesOnlyElement<SubStreamElement> {
public:
    SubStreamElement();
    ~SubStreamElement() override;

    ZENT_XML_VALUE_FAMILY(Codec, codec_, SubStreamCodecType, NS_SUBSTREAMCODEC::SubStreamCodecTypeValue)
    ZENT_XML_VALUE_FAMILY(ClipBegin, clipBegin_, IntegerType<unsigned int>, unsigned int)

    static std::span<AttributeRow<SubStreamElement> const> attributeTable();

private:
    SubStreamCodecType codec_;
    // Unsigned, so a start before frame 0 cannot be expressed; a negative raw value would turn
    // into a very large one.
    IntegerType<unsigned int> clipBegin_;
};

} // namespace ZENTCORE::GDXML::NS_NRTMETA
