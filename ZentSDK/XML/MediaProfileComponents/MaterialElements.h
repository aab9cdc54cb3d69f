// The materials of a media profile and the files that go with them:
//
//   <Material uri="/Clip/C0001.MXF" title="..." type="MXF" videoType="Mivo50"
//             audioType="LPCM16 LPCM16" fps="59.94i" dur="300" ch="2"
//             aspectRatio="16:9" offset="0" umid="..." status="...">
//     <Component .../> ...      parts of the material (only documents have them)
//     <Proxy uri="/Sub/C0001S01.MXF" type="MXF" .../> ...
//     <RelevantInfo uri="/Clip/C0001M01.XML" type="XML"/> ...
//   </Material>
//
// A Material writes "uri", "type", "fps" (empty when the list is), "dur" and
// "ch" always, the others when set; without children it is an empty
// element. Component and Proxy write every attribute only when set, but
// "uri" and "type" always. RelevantInfo writes "mediaId" and "mediaKind"
// when set, "uri" and "type" always. "mediaName" is never written, nor are
// "dur" and "offset" of a RelevantInfo: a document read and written again
// loses them.
//
// Accessors are the families of AttributeManipulators.h, named after the
// attributes; those of "uri" are ...UriAttribute, since setUri is the
// element's namespace setter.
#pragma once

#include "KLV/Identifiers.h"
#include "ZentSDK/XML/AttributeManipulators.h"
#include "ZentSDK/XML/ChildElementManipulators.h"
#include "ZentSDK/XML/DataTypes/AspectRatioType.h"
#include "ZentSDK/XML/DataTypes/AudioCodecType.h"
#include "ZentSDK/XML/DataTypes/ClipStatusType.h"
#include "ZentSDK/XML/DataTypes/FpsType.h"
#include "ZentSDK/XML/DataTypes/HexBinaryType.h"
#include "ZentSDK/XML/DataTypes/IntegerType.h"
#include "ZentSDK/XML/DataTypes/StringType.h"
#include "ZentSDK/XML/DataTypes/UmidType.h"
#include "ZentSDK/XML/DataTypes/VideoCodecType.h"
#include "ZentSDK/XML/GenericXMLElement.h"
#include "ZentSDK/XML/MediaProfileComponents/FileType.h"
#include "ZentSDK/XML/MediaProfileComponents/MediaKindType.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ZENTCORE::GDXML::NS_MEDIAPRO {

// The attributes that Material, Proxy and Component share.
class MediaProfileMaterialBase : public GenericXMLElement {
public:
    explicit MediaProfileMaterialBase(std::wstring name);
    ~MediaProfileMaterialBase() override = 0;

    ZENT_XML_TEXT_FAMILY(UriAttribute, uri_, StringType)
    ZENT_XML_VALUE_FAMILY(Type, type_, FileType, NS_FILETYPE::FileTypeValue)
    ZENT_XML_VALUE_FAMILY(VideoType, videoType_, VideoCodecType, NS_VIDEOCODEC::VideoCodecTypeValue)

    virtual void push_backAudioType(AudioCodecType const& audioType);
    virtual void push_backAudioType(NS_AUDIOCODEC::AudioCodecTypeValue audioType);
    // Each word of the text (split at white space) in order; the first word
    // that is no audio coding throws, the words before it stay appended.
    virtual void push_backAudioTypeValues(std::wstring const& text);
    virtual void push_backAudioTypeValues(std::vector<AudioCodecType> const& audioTypes);
    // The first entry; an unset value when the list is empty.
    virtual AudioCodecType getAudioType() const;
    virtual std::vector<AudioCodecType> const& getAudioTypeValues() const;
    // The texts of the set entries, one blank between them; empty for none.
    virtual std::wstring getAudioTypeValuesAsString() const;
    // The first entry's value; 0 when the list is empty.
    virtual NS_AUDIOCODEC::AudioCodecTypeValue getAudioTypeValue() const;

    ZENT_XML_VALUE_FAMILY(Dur, dur_, IntegerType<unsigned int>, unsigned int)
    ZENT_XML_VALUE_FAMILY(Ch, ch_, IntegerType<unsigned int>, unsigned int)
    ZENT_XML_VALUE_FAMILY(AspectRatio, aspectRatio_, AspectRatioType, NS_ASPECTRATIO::AspectRatioTypeValue)
    // "4:3" or "16:9" for a pair of that ratio (8:6 is "4:3"), else "mixed".
    virtual void setAspectRatio(std::pair<unsigned int, unsigned int> const& ratio);
    // (4, 3), (16, 9), or (0, 0) for "mixed"; "value is not set" when unset.
    virtual std::pair<std::int32_t, std::int32_t> getAspectRatioAsPair() const;
    ZENT_XML_VALUE_FAMILY(Offset, offset_, IntegerType<unsigned int>, unsigned int)
    // From a text of 64 digits or the 44 of the short form; an extended UMID
    // keeps its first 32 bytes.
    ZENT_XML_VALUE_FAMILY(Umid, umid_, UmidType, UMID)
    // Exactly 44 digits; a refused text leaves the value.
    virtual void setUmidFromShortString(std::wstring const& text);
    virtual std::wstring getUmidAsShortString() const;

protected:
    StringType uri_;
    FileType type_;
    VideoCodecType videoType_;
    std::vector<AudioCodecType> audioTypes_;
    IntegerType<unsigned int> dur_;
    IntegerType<unsigned int> ch_;
    AspectRatioType aspectRatio_;
    IntegerType<unsigned int> offset_;
    UmidType umid_;
};

// A file of a material: its proxy or one of its components. Both hold and
// write the same attributes.
class MaterialFileElement : public MediaProfileMaterialBase {
public:
    explicit MaterialFileElement(std::wstring name);
    ~MaterialFileElement() override = 0;

    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_HEX_FAMILY(MediaId, mediaId_, HexBinaryType<16>)
    ZENT_XML_VALUE_FAMILY(MediaKind, mediaKind_, MediaKindType, NS_MEDIAKINDTYPE::MediaKindTypeValue)
    ZENT_XML_TEXT_FAMILY(MediaName, mediaName_, StringType)
    ZENT_XML_VALUE_FAMILY(Fps, fps_, FpsType, NS_FPS::FpsTypeValue)

private:
    HexBinaryType<16> mediaId_;
    MediaKindType mediaKind_;
    StringType mediaName_;
    FpsType fps_;
};

class ComponentElement : public MaterialFileElement {
public:
    ComponentElement();
    ~ComponentElement() override;
};

class ProxyElement : public MaterialFileElement {
public:
    ProxyElement();
    ~ProxyElement() override;
};

// A file that belongs with a material (its non-real-time metadata).
class RelevantInfoElement : public GenericXMLElement {
public:
    RelevantInfoElement();
    ~RelevantInfoElement() override;

    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_HEX_FAMILY(MediaId, mediaId_, HexBinaryType<16>)
    ZENT_XML_VALUE_FAMILY(MediaKind, mediaKind_, MediaKindType, NS_MEDIAKINDTYPE::MediaKindTypeValue)
    ZENT_XML_TEXT_FAMILY(MediaName, mediaName_, StringType)
    ZENT_XML_TEXT_FAMILY(UriAttribute, uri_, StringType)
    ZENT_XML_VALUE_FAMILY(Type, type_, FileType, NS_FILETYPE::FileTypeValue)
    ZENT_XML_VALUE_FAMILY(Dur, dur_, IntegerType<unsigned int>, unsigned int)
    ZENT_XML_VALUE_FAMILY(Offset, offset_, IntegerType<unsigned int>, unsigned int)

private:
    HexBinaryType<16> mediaId_;
    MediaKindType mediaKind_;
    StringType mediaName_;
    StringType uri_;
    FileType type_;
    IntegerType<unsigned int> dur_;
    IntegerType<unsigned int> offset_;
};

// One clip or edit list of the volume.
class MaterialElement : public MediaProfileMaterialBase {
public:
    MaterialElement();
    ~MaterialElement() override;

    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_TEXT_FAMILY(Title, title_, StringType)

    // The frame rates: a list that takes duplicates.
    virtual unsigned int getNumberOfFps() const;
    virtual void clearFps();
    // Each word of the text in order, as push_backFps does; the first word
    // that is no rate throws, the words before it stay appended.
    virtual void push_backFpsValues(std::wstring const& text);
    virtual void push_backFpsValues(std::vector<FpsType> const& fps);
    virtual std::vector<FpsType> const& getFpsValues() const;
    // The texts of the set entries, one blank between them; empty for none.
    virtual std::wstring getFpsValuesAsString() const;
    // A text that is no rate throws and appends nothing.
    virtual void push_backFps(std::wstring const& text);
    virtual void push_backFps(FpsType const& fps);
    virtual void push_backFps(NS_FPS::FpsTypeValue fps);
    // Erases the first entry equal to the rate; nothing when there is none.
    virtual void eraseFps(std::wstring const& text);
    virtual void eraseFps(FpsType const& fps);
    virtual void eraseFps(NS_FPS::FpsTypeValue fps);

    ZENT_XML_VALUE_FAMILY(Status, status_, ClipStatusType, NS_CLIPSTATUS::ClipStatusTypeValue)

    ZENT_XML_LIST_FAMILY(Component, ComponentElement, components_)
    ZENT_XML_LIST_FAMILY(Proxy, ProxyElement, proxies_)
    ZENT_XML_LIST_FAMILY(RelevantInfo, RelevantInfoElement, relevantInfos_)

private:
    StringType title_;
    std::vector<FpsType> fpsValues_;
    ClipStatusType status_;
    std::vector<std::shared_ptr<ComponentElement>> components_;
    std::vector<std::shared_ptr<ProxyElement>> proxies_;
    std::vector<std::shared_ptr<RelevantInfoElement>> relevantInfos_;
};

} // namespace ZENTCORE::GDXML::NS_MEDIAPRO
