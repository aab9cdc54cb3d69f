// The leaf elements of INDEX.XML: a clip's essence files ("video", "audio",
// "subStream"), its metadata files ("meta", "rtmeta") and an edit list's
// "playlist". None has children; each writes itself as one empty-element tag
// with its attributes in a fixed order, and a required attribute that is not
// set makes the writing fail with "value is not set".
#pragma once

#include "ZentSDK/XML/DataTypes/DataTypes.h"
#include "ZentSDK/XML/GenericXMLElement.h"
#include "ZentSDK/XML/IndexFileComponents/IndexAccessors.h"

#include <string>

namespace ZENTCORE::GDXML::NS_INDEX {

// What every essence file has: its UMID, its file name and the size of its
// header (0 unless said otherwise).
class GenericEssenceElement : public GenericXMLElement {
public:
    explicit GenericEssenceElement(std::wstring name);
    ~GenericEssenceElement() override = 0;

    ZENT_INDEX_ESSENCE_UMID_FAMILY(umid_)
    ZENT_XML_TEXT_FAMILY(File, file_, StringType)
    ZENT_XML_TEXT_FAMILY(Header, header_, IntegerType<long long>)

protected:
    // The one shape of the three: "umid" in its 44-digit short form, "file",
    // "type", "header", then the element's last attribute, always or only
    // when set.
    enum class Last { Always, WhenSet };
    void serializeEssence(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri,
                          GenericDataTypeInterface const& type, wchar_t const* lastName,
                          GenericDataTypeInterface const& last, Last written);

private:
    UmidType umid_;
    StringType file_;
    IntegerType<long long> header_{0};
};

// "video": umid, file, type, header, and clipBegin (0 unless said otherwise;
// written when set).
class VideoElement : public GenericEssenceElement {
public:
    VideoElement();
    ~VideoElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_ENUM_FAMILY(Type, type_, VideoCodecType, NS_VIDEOCODEC::VideoCodecTypeValue)
    ZENT_XML_TEXT_FAMILY(ClipBegin, clipBegin_, IntegerType<unsigned int>)

private:
    VideoCodecType type_;
    IntegerType<unsigned int> clipBegin_{0};
};

// "audio", one per channel: umid, file, type, header, trackDst.
class AudioElement : public GenericEssenceElement {
public:
    AudioElement();
    ~AudioElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_ENUM_FAMILY(Type, type_, AudioCodecType, NS_AUDIOCODEC::AudioCodecTypeValue)
    ZENT_XML_IS_EMPTY(isTrackDstEmpty, trackDst_)
    ZENT_XML_CLEAR(clearTrackDst, trackDst_)
    ZENT_XML_SET_COPY(setTrackDst, trackDst_, TrackType)
    ZENT_XML_SET_TEXT(setTrackDst, trackDst_)
    // A track number from 1 to 8; any other throws "invalid parameter".
    virtual void setTrackDst(int number) { trackDst_.setTrackNumber(number); }
    ZENT_XML_SET_RAW(setTrackDst, trackDst_, NS_TRACK::TrackTypeValue)
    ZENT_XML_GET_OBJECT(getTrackDst, trackDst_, TrackType)
    ZENT_XML_GET_TEXT(getTrackDstAsString, trackDst_)

private:
    AudioCodecType type_;
    TrackType trackDst_;
};

// "subStream", the proxy: umid, file, type, header, and clipBegin (written
// when set; no default).
class SubStreamElement : public GenericEssenceElement {
public:
    SubStreamElement();
    ~SubStreamElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_ENUM_FAMILY(Type, type_, SubStreamCodecType, NS_SUBSTREAMCODEC::SubStreamCodecTypeValue)
    ZENT_XML_TEXT_FAMILY(ClipBegin, clipBegin_, IntegerType<unsigned int>)

private:
    SubStreamCodecType type_;
    IntegerType<unsigned int> clipBegin_;
};

// "meta", a non-real-time metadata or picture pointer file: file, type.
class MetaElement : public GenericXMLElement {
public:
    MetaElement();
    ~MetaElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_TEXT_FAMILY(File, file_, StringType)
    ZENT_XML_ENUM_FAMILY(Type, type_, MetaKindType, NS_METAKIND::MetaKindTypeValue)

private:
    StringType file_;
    MetaKindType type_;
};

// "rtmeta", the real-time metadata file: file, type, header (no default).
class RtmetaElement : public GenericXMLElement {
public:
    RtmetaElement();
    ~RtmetaElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_TEXT_FAMILY(File, file_, StringType)
    ZENT_XML_ENUM_FAMILY(Type, type_, RtMetaKindType, NS_RTMETAKIND::RtMetaKindTypeValue)
    ZENT_XML_TEXT_FAMILY(Header, header_, IntegerType<long long>)

private:
    StringType file_;
    RtMetaKindType type_;
    IntegerType<long long> header_;
};

// "playlist" of an edit list: file.
class PlaylistElement : public GenericXMLElement {
public:
    PlaylistElement();
    ~PlaylistElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_TEXT_FAMILY(File, file_, StringType)

private:
    StringType file_;
};

} // namespace ZENTCORE::GDXML::NS_INDEX
