// The elements of the SMIL documents (".SMI"): edit lists, and the clip
// information and take information documents that sit beside a clip or a
// take. The three share one tree under "smil" and differ by the root's
// namespace text:
//
//   <smil xmlns="..." umid="64 hex digits">
//     <head>                     at most one
//       <metadata>               any number
//         <ref src type/>        any number
//     <body>                     at most one
//       <par>                    at most one
//         <ref/> ... <video/> ... <audio/> ... <metastream/> ...
//
// Which document kind may hold which element, and which attributes each
// accepts when read, is the reader's business (SMIParser); the elements hold
// whatever they are given and write it.
//
// Accessor blocks (X the attribute, T its value type):
//   T  isXEmpty clearX setX(T) setXFromString getX getXAsString
//   E  as T, with setXValue(enumerator) after setXFromString
//   V  as E with setXValue(unsigned int), then getXValue
//   R  as E, with setXFromRatio(numerator, denominator) before setXValue
// Indexed list getters give an empty pointer past the count.
#pragma once

#include "ZentSDK/XML/AttributeManipulators.h"
#include "ZentSDK/XML/ChildElementManipulators.h"
#include "ZentSDK/XML/DataTypes/AspectRatioType.h"
#include "ZentSDK/XML/DataTypes/AudioCodecType.h"
#include "ZentSDK/XML/DataTypes/IdType.h"
#include "ZentSDK/XML/DataTypes/IntegerType.h"
#include "ZentSDK/XML/DataTypes/MediaObjectKindType.h"
#include "ZentSDK/XML/DataTypes/RtMetaKindType.h"
#include "ZentSDK/XML/DataTypes/StringType.h"
#include "ZentSDK/XML/DataTypes/SysCompAttrType.h"
#include "ZentSDK/XML/DataTypes/UmidType.h"
#include "ZentSDK/XML/DataTypes/VideoCodecType.h"
#include "ZentSDK/XML/GenericXMLElement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#define ZENT_SMI_T_BLOCK(X, member, T)                                                                                 \
    ZENT_XML_IS_EMPTY(is##X##Empty, member)                                                                            \
    ZENT_XML_CLEAR(clear##X, member)                                                                                   \
    ZENT_XML_SET_COPY(set##X, member, T)                                                                               \
    ZENT_XML_SET_TEXT(set##X##FromString, member)                                                                      \
    ZENT_XML_GET_OBJECT(get##X, member, T)                                                                             \
    ZENT_XML_GET_TEXT(get##X##AsString, member)

#define ZENT_SMI_E_BLOCK(X, member, T, V)                                                                              \
    ZENT_XML_IS_EMPTY(is##X##Empty, member)                                                                            \
    ZENT_XML_CLEAR(clear##X, member)                                                                                   \
    ZENT_XML_SET_COPY(set##X, member, T)                                                                               \
    ZENT_XML_SET_TEXT(set##X##FromString, member)                                                                      \
    ZENT_XML_SET_RAW(set##X##Value, member, V)                                                                         \
    ZENT_XML_GET_OBJECT(get##X, member, T)                                                                             \
    ZENT_XML_GET_TEXT(get##X##AsString, member)

#define ZENT_SMI_V_BLOCK(X, member)                                                                                    \
    ZENT_SMI_E_BLOCK(X, member, IntegerType<unsigned int>, unsigned int)                                               \
    ZENT_XML_GET_RAW(get##X##Value, member, unsigned int)

// The list operations of one kind of child: pushBackX getX(index) getXCount clearXs.
#define ZENT_SMI_LIST(X, C, member)                                                                                    \
    ZENT_XML_LIST_PUSH_BACK(pushBack##X, C, member)                                                                    \
    ZENT_XML_LIST_GET(get##X, C, member)                                                                               \
    ZENT_XML_LIST_COUNT(get##X##Count, member)                                                                         \
    ZENT_XML_LIST_CLEAR(clear##X##s, member)

namespace ZENTCORE::GDXML::NS_GD_EDL {

inline constexpr wchar_t SmilElementName[] = L"smil";
inline constexpr wchar_t HeadElementName[] = L"head";
inline constexpr wchar_t MetadataElementName[] = L"metadata";
inline constexpr wchar_t BodyElementName[] = L"body";
inline constexpr wchar_t ParElementName[] = L"par";
inline constexpr wchar_t RefElementName[] = L"ref";
inline constexpr wchar_t VideoElementName[] = L"video";
inline constexpr wchar_t AudioElementName[] = L"audio";
inline constexpr wchar_t MetastreamElementName[] = L"metastream";

// The namespace texts of the three document kinds.
inline constexpr wchar_t XMLNS1_20[] = L"urn:schemas-glimmerDisc:edl:ver.1.20";
inline constexpr wchar_t XMLNS1_20_CLIP[] = L"urn:schemas-glimmerDisc:edl:ver.1.20:clipInfo";
inline constexpr wchar_t XMLNS1_20_TAKE[] = L"urn:schemas-glimmerDisc:edl:ver.1.20:takeInfo";

// A document's kind, as the root's namespace text gives it.
enum SmilDocumentKind : std::int32_t {
    EditList = 0,
    ClipInfo = 1,
    TakeInfo = 2,
};

// The attributes that refs, videos, audios and metastreams share. Writing
// them is the derived elements' choice: a ref writes a few of them only.
class MediaProtoAttrsElement : public GenericXMLElement {
public:
    ~MediaProtoAttrsElement() override = 0;

    ZENT_SMI_T_BLOCK(Src, src_, StringType)
    // The text after "urn:smpte:umid:" when the src starts with it, else "".
    virtual std::wstring getSrcAsUmidString() const;
    ZENT_SMI_E_BLOCK(SystemComponent, systemComponent_, SysCompAttrType, NS_SYSCOMPATTR::SysCompAttrTypeValue)
    ZENT_SMI_T_BLOCK(ClipBegin, clipBegin_, IntegerType<unsigned int>)
    ZENT_SMI_T_BLOCK(ClipEnd, clipEnd_, IntegerType<unsigned int>)
    ZENT_SMI_T_BLOCK(Begin, begin_, IntegerType<unsigned int>)
    ZENT_SMI_T_BLOCK(End, end_, IntegerType<unsigned int>)
    ZENT_SMI_V_BLOCK(Header, header_)
    ZENT_SMI_T_BLOCK(Id, id_, IdType)
    ZENT_SMI_T_BLOCK(Title, title_, StringType)
    ZENT_SMI_T_BLOCK(Alt, alt_, StringType)

protected:
    explicit MediaProtoAttrsElement(std::wstring name);
    // src, [systemComponent,] clipBegin, clipEnd, begin, end, header, id,
    // title, alt: each when set.
    void pushMediaAttributes(bool withSystemComponent);

private:
    StringType src_;
    SysCompAttrType systemComponent_;
    IntegerType<unsigned int> clipBegin_;
    IntegerType<unsigned int> clipEnd_;
    IntegerType<unsigned int> begin_;
    IntegerType<unsigned int> end_;
    IntegerType<unsigned int> header_;
    IdType id_;
    StringType title_;
    StringType alt_;
};

// A ref of a metadata (clip information) or of a par (take information,
// edit list).
class RefElement : public MediaProtoAttrsElement {
public:
    RefElement();
    ~RefElement() override;
    // src, type, begin, clipBegin, clipEnd: each when set.
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_SMI_E_BLOCK(Type, type_, MediaObjectKindType, NS_MEDIAOBJECTKIND::MediaObjectKindTypeValue)

private:
    MediaObjectKindType type_;
};

class MetastreamElement : public MediaProtoAttrsElement {
public:
    MetastreamElement();
    ~MetastreamElement() override;
    // The shared attributes with systemComponent, then type.
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_SMI_E_BLOCK(Type, type_, RtMetaKindType, NS_RTMETAKIND::RtMetaKindTypeValue)

private:
    RtMetaKindType type_;
};

class AudioElement : public MediaProtoAttrsElement {
public:
    AudioElement();
    ~AudioElement() override;
    // The shared attributes with systemComponent, then type and trackDst.
    // The text aspect ratio is held but not written: nothing sets it, and
    // an audio element carrying it could not be read.
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_SMI_E_BLOCK(Type, type_, AudioCodecType, NS_AUDIOCODEC::AudioCodecTypeValue)
    ZENT_SMI_T_BLOCK(AspectRatio, aspectRatio_, StringType)
    ZENT_SMI_T_BLOCK(TrackDst, trackDst_, StringType)

private:
    AudioCodecType type_;
    StringType aspectRatio_;
    StringType trackDst_;
};

class VideoElement : public MediaProtoAttrsElement {
public:
    VideoElement();
    ~VideoElement() override;
    // The shared attributes without systemComponent (a video carrying it
    // could not be read), then type, aspectRatio, decBegin, decEnd,
    // preDecDur, postDecDur.
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_SMI_E_BLOCK(Type, type_, VideoCodecType, NS_VIDEOCODEC::VideoCodecTypeValue)
    ZENT_XML_IS_EMPTY(isAspectRatioEmpty, aspectRatio_)
    ZENT_XML_CLEAR(clearAspectRatio, aspectRatio_)
    ZENT_XML_SET_COPY(setAspectRatio, aspectRatio_, AspectRatioType)
    ZENT_XML_SET_TEXT(setAspectRatioFromString, aspectRatio_)
    // 4:3 and 16:9 (compared crosswise) give their values, any other ratio "mixed".
    virtual void setAspectRatioFromRatio(std::pair<std::int32_t, std::int32_t> const& ratio)
    {
        aspectRatio_.setRatio(ratio);
    }
    ZENT_XML_SET_RAW(setAspectRatioValue, aspectRatio_, NS_ASPECTRATIO::AspectRatioTypeValue)
    ZENT_XML_GET_OBJECT(getAspectRatio, aspectRatio_, AspectRatioType)
    ZENT_XML_GET_TEXT(getAspectRatioAsString, aspectRatio_)
    ZENT_SMI_T_BLOCK(DecBegin, decBegin_, IntegerType<unsigned int>)
    ZENT_SMI_T_BLOCK(DecEnd, decEnd_, IntegerType<unsigned int>)
    ZENT_SMI_V_BLOCK(PreDecDur, preDecDur_)
    ZENT_SMI_V_BLOCK(PostDecDur, postDecDur_)

private:
    VideoCodecType type_;
    AspectRatioType aspectRatio_;
    IntegerType<unsigned int> decBegin_;
    IntegerType<unsigned int> decEnd_;
    IntegerType<unsigned int> preDecDur_;
    IntegerType<unsigned int> postDecDur_;
};

class MetadataElement : public GenericXMLElement {
public:
    MetadataElement();
    ~MetadataElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_SMI_LIST(Ref, RefElement, refs_)

private:
    std::vector<std::shared_ptr<RefElement>> refs_;
};

class HeadElement : public GenericXMLElement {
public:
    HeadElement();
    ~HeadElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_SMI_LIST(Metadata, MetadataElement, metadata_)

private:
    std::vector<std::shared_ptr<MetadataElement>> metadata_;
};

// Written refs first, then videos, audios and metastreams, whatever the
// order they were added in across the lists.
class ParElement : public GenericXMLElement {
public:
    ParElement();
    ~ParElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_SMI_LIST(Ref, RefElement, refs_)
    ZENT_SMI_LIST(Video, VideoElement, videos_)
    ZENT_SMI_LIST(Audio, AudioElement, audios_)
    ZENT_SMI_LIST(Metastream, MetastreamElement, metastreams_)

private:
    std::vector<std::shared_ptr<RefElement>> refs_;
    std::vector<std::shared_ptr<VideoElement>> videos_;
    std::vector<std::shared_ptr<AudioElement>> audios_;
    std::vector<std::shared_ptr<MetastreamElement>> metastreams_;
};

class BodyElement : public GenericXMLElement {
public:
    BodyElement();
    ~BodyElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_CHILD_FAMILY(has, Par, ParElement, par_)

private:
    std::shared_ptr<ParElement> par_;
};

// The root. Its tag is written bare, with the namespace declared on it
// ("xmlns", or "xmlns:" + prefix when written with a prefix) and its UMID,
// which must be set; the descendants carry the prefix and the namespace.
class SmilElement : public GenericXMLElement {
public:
    // An edit list: kind EditList, its namespace text, no UMID, no children.
    SmilElement();
    ~SmilElement() override;
    // Adds nothing: a document's head and body are its writer's choice.
    void createChildElements() override;
    // Ignores `uri`: the root writes its own namespace text.
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    virtual std::wstring const& getXmlns() const { return xmlns_; }
    ZENT_XML_CHILD_FAMILY(has, Head, HeadElement, head_)
    ZENT_XML_CHILD_FAMILY(has, Body, BodyElement, body_)
    ZENT_XML_IS_EMPTY(isUmidEmpty, umid_)
    ZENT_XML_CLEAR(clearUmid, umid_)
    // Exactly 44 digits (bytes 10 to 31); a refused text keeps the UMID.
    virtual void setUmidFromShortString(std::wstring const& text) { umid_.fromShortString(text); }
    ZENT_XML_SET_COPY(setUmid, umid_, UmidType)
    // 64 digits (the first 20 unread) or 44.
    ZENT_XML_SET_TEXT(setUmidFromString, umid_)
    // Stores the basic 32-byte form.
    ZENT_XML_SET_RAW(setUmidValue, umid_, UMID const&)
    ZENT_XML_GET_OBJECT(getUmid, umid_, UmidType)
    ZENT_XML_GET_TEXT(getUmidAsString, umid_)
    ZENT_XML_GET_RAW(getUmidAsUmid, umid_, UMID)

    // The clip or take information text gives its kind; any other text, the
    // empty one included, is an edit list's.
    void setXmlns(std::wstring const& xmlns);
    SmilDocumentKind getDocumentKind() const { return documentKind_; }

private:
    SmilDocumentKind documentKind_ = EditList;
    std::wstring xmlns_ = XMLNS1_20;
    UmidType umid_;
    std::shared_ptr<HeadElement> head_;
    std::shared_ptr<BodyElement> body_;
};

} // namespace ZENTCORE::GDXML::NS_GD_EDL
