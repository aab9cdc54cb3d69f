// The entries of the index's two tables: a "clip" with its essence and
// metadata files, an "editlist" with its playlist and metadata files.
#pragma once

#include "ZentSDK/XML/ChildElementManipulators.h"
#include "ZentSDK/XML/IndexFileComponents/EssenceElements.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ZENTCORE::GDXML::NS_INDEX {

// What clips and edit lists share: an id, a UMID, a file, a duration and a
// channel count (both 0 unless said otherwise), an aspect ratio and metadata
// files.
class GenericMaterialElement : public GenericXMLElement {
public:
    explicit GenericMaterialElement(std::wstring name);
    ~GenericMaterialElement() override = 0;

    // Only a canonical id ("C" or "E" and four digits) is taken from text.
    ZENT_XML_TEXT_FAMILY(Id, id_, IdType)
    ZENT_INDEX_MATERIAL_UMID_FAMILY(umid_)
    ZENT_XML_TEXT_FAMILY(File, file_, StringType)
    ZENT_XML_TEXT_FAMILY(Dur, dur_, IntegerType<unsigned int>)
    ZENT_XML_TEXT_FAMILY(Ch, ch_, IntegerType<unsigned int>)
    ZENT_XML_IS_EMPTY(isAspectRatioEmpty, aspectRatio_)
    ZENT_XML_CLEAR(clearAspectRatio, aspectRatio_)
    ZENT_XML_SET_COPY(setAspectRatio, aspectRatio_, AspectRatioType)
    ZENT_XML_SET_TEXT(setAspectRatio, aspectRatio_)
    // Horizontal and vertical size: "4:3" or "16:9" when the ratio is one of
    // them (compared exactly in 64 bits), else "mixed".
    virtual void setAspectRatio(std::pair<std::int32_t, std::int32_t> const& ratio) { aspectRatio_.setRatio(ratio); }
    ZENT_XML_SET_RAW(setAspectRatio, aspectRatio_, NS_ASPECTRATIO::AspectRatioTypeValue)
    ZENT_XML_GET_OBJECT(getAspectRatio, aspectRatio_, AspectRatioType)
    ZENT_XML_GET_TEXT(getAspectRatioAsString, aspectRatio_)
    ZENT_XML_LIST_FAMILY(Meta, MetaElement, metas_)
    ZENT_INDEX_PEEK_LIST(Meta, MetaElement, metas_)

protected:
    // The id under `idName`, "umid" in its 44-digit short form, "file".
    void pushIdentity(wchar_t const* idName);
    void pushDurAndCh();
    void serializeMetas(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri);

private:
    IdType id_;
    UmidType umid_;
    StringType file_;
    IntegerType<unsigned int> dur_{0};
    IntegerType<unsigned int> ch_{0};
    AspectRatioType aspectRatio_;
    std::vector<std::shared_ptr<MetaElement>> metas_;
};

// "clip": besides the material's values its rate, the edit lists and clips
// that refer to it, whether it can be played, and its files: one video, one
// to eight audio channels, at most one sub-stream, metadata files and one
// real-time metadata file.
class ClipElement : public GenericMaterialElement {
public:
    ClipElement();
    ~ClipElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_XML_ENUM_FAMILY(Fps, fps_, FpsType, NS_FPS::FpsTypeValue)

    virtual unsigned int getNumberOfReferers() const;
    virtual void clearReferers();
    // Every word of the text (split at white space) through insertReferer;
    // all or none.
    virtual void insertReferers(std::wstring const& text);
    // Ascending.
    virtual std::set<std::wstring> const& getReferers() const;
    // The empty text does nothing; a text that is not a canonical id throws
    // "invalid parameter".
    virtual void insertReferer(std::wstring const& id);
    virtual void eraseReferer(std::wstring const& id);

    // "true" or "false" exactly; the empty text does nothing; any other text
    // throws "invalid parameter".
    virtual void setPlayable(std::wstring const& text);
    virtual void setPlayable(bool playable);
    // A literal would otherwise become the bool true.
    void setPlayable(wchar_t const*) = delete;
    virtual bool isPlayable() const;

    ZENT_XML_CHILD_FAMILY(has, Video, VideoElement, video_)
    ZENT_XML_LIST_FAMILY(Audio, AudioElement, audios_)
    ZENT_XML_CHILD_FAMILY(has, SubStream, SubStreamElement, subStream_)
    ZENT_XML_CHILD_FAMILY(has, Rtmeta, RtmetaElement, rtmeta_)
    ZENT_INDEX_PEEK_CHILD(Video, VideoElement, video_)
    ZENT_INDEX_PEEK_LIST(Audio, AudioElement, audios_)
    ZENT_INDEX_PEEK_CHILD(SubStream, SubStreamElement, subStream_)
    ZENT_INDEX_PEEK_CHILD(Rtmeta, RtmetaElement, rtmeta_)

private:
    std::set<std::wstring> referers_;
    FpsType fps_;
    bool playable_ = true;
    std::shared_ptr<VideoElement> video_;
    std::vector<std::shared_ptr<AudioElement>> audios_;
    std::shared_ptr<SubStreamElement> subStream_;
    std::shared_ptr<RtmetaElement> rtmeta_;
};

// "editlist": besides the material's values the rates and video codings it
// uses, its playlist and its metadata files.
class EditlistElement : public GenericMaterialElement {
public:
    EditlistElement();
    ~EditlistElement() override;
    void serialize(xercesc::ContentHandler* handler, wchar_t const* prefix, wchar_t const* uri) override;

    ZENT_INDEX_VALUE_LIST_FAMILY(FpsValues, Fps, fpsValues_, FpsType, NS_FPS::FpsTypeValue)
    ZENT_INDEX_VALUE_LIST_FAMILY(VideoCodecs, VideoCodec, videoCodecs_, VideoCodecType,
                                 NS_VIDEOCODEC::VideoCodecTypeValue)
    ZENT_XML_CHILD_FAMILY(has, Playlist, PlaylistElement, playlist_)
    ZENT_INDEX_PEEK_CHILD(Playlist, PlaylistElement, playlist_)

private:
    std::vector<FpsType> fpsValues_;
    std::vector<VideoCodecType> videoCodecs_;
    std::shared_ptr<PlaylistElement> playlist_;
};

} // namespace ZENTCORE::GDXML::NS_INDEX
