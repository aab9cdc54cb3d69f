// The document object of a volume's INDEX.XML: it reads the index, writes it
// back, and answers what the library asks about a clip or an edit list by
// its id.
//
// A volume parses the index once and then shares the manager, read-only,
// with its tree builders and every clip reader it opens. Reads never change
// the tree, so they may overlap; what they return by reference (the
// namespace, the id lists, the typed values) points into the tree and stays
// valid while the tree is neither replaced nor changed. Parsing, the
// setters and the erasers change the tree and must not overlap anything.
//
// Every failure is SDKException with code -1: the manager's own ("no root
// element", "no clip element", ...) and, with their own file, line and
// message, the XMLExceptions of the values ("value is not set", "invalid
// parameter", ...). Only parse fails otherwise: with the reader's -2001, and
// then the earlier document stays.
#pragma once

#include "ZentSDK/XML/GenericXMLManager.h"
#include "ZentSDK/XML/IndexFileComponents/IndexFileElement.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace ZENTCORE::GDXML {

class IndexFileManager : public GenericXMLManager<NS_INDEX::IndexFileElement> {
public:
    IndexFileManager();
    ~IndexFileManager() override;

    void parse(std::istream& in) override;
    // Under `prefix` ("if") when it is not null, else unprefixed; always with
    // the newest namespace and with UMIDs in their 44-digit form.
    void serialize(std::ostream& out, wchar_t const* prefix) override;
    // createRoot (the base's) gives a root with no Midun id and no tables;
    // createChildElements, a root when there is none, with new empty tables.

    virtual std::wstring const& getXmlns() const;
    // Digit pairs from the first byte; the rest of the 16 bytes zero.
    virtual void setMidunId(std::wstring const& text);
    // The first 16 bytes; the rest zero.
    virtual void setMidunId(std::vector<unsigned char> const& bytes);
    // 32 upper-case hexadecimal digits.
    virtual std::wstring getMidunId() const;
    virtual std::vector<unsigned char> getMidunIdAsVector() const;

    virtual void setCLPRPath(std::wstring const& path);
    virtual std::wstring getCLPRPath() const;
    virtual unsigned int getNumberOfClips() const;
    // In document order.
    virtual std::vector<std::wstring> const& getClipIds() const;
    virtual void clearClips();
    virtual bool testClip(std::wstring const& id) const;
    // Nothing for an id the table does not hold.
    virtual void eraseClip(std::wstring const& id);
    virtual void setEDTRPath(std::wstring const& path);
    virtual std::wstring getEDTRPath() const;
    virtual unsigned int getNumberOfEditlists() const;
    virtual std::vector<std::wstring> const& getEditlistIds() const;
    virtual void clearEditlists();
    virtual bool testEditlist(std::wstring const& id) const;
    virtual void eraseEditlist(std::wstring const& id);

    // The queries. Typed values come by reference and read as not set when
    // the document does not give them; texts, UMIDs and numbers are copies,
    // and "value is not set" when absent. Audio and meta elements are
    // counted from 0; a position at or past the count fails ("no audio
    // element", "no meta element").
    virtual UMID getClipUmid(std::wstring const& id) const;
    virtual FpsType const& getClipFps(std::wstring const& id) const;
    virtual unsigned int getClipDur(std::wstring const& id) const;
    virtual unsigned int getClipCh(std::wstring const& id) const;
    virtual AspectRatioType const& getClipAspectRatio(std::wstring const& id) const;
    virtual bool testVideo(std::wstring const& id) const;
    virtual unsigned int getNumberOfAudio(std::wstring const& id) const;
    virtual bool testSubStream(std::wstring const& id) const;
    virtual unsigned int getNumberOfClipMeta(std::wstring const& id) const;
    virtual bool testRtmeta(std::wstring const& id) const;
    virtual UMID getEditlistUmid(std::wstring const& id) const;
    // Empty when the document gives no rate.
    virtual std::vector<FpsType> const& getEditlistFps(std::wstring const& id) const;
    virtual unsigned int getEditlistDur(std::wstring const& id) const;
    virtual unsigned int getEditlistCh(std::wstring const& id) const;
    virtual AspectRatioType const& getEditlistAspectRatio(std::wstring const& id) const;
    virtual std::vector<VideoCodecType> const& getEditlistVideoCodecs(std::wstring const& id) const;
    virtual bool testPlaylist(std::wstring const& id) const;
    virtual unsigned int getNumberOfEditlistMeta(std::wstring const& id) const;
    virtual UMID getVideoUmid(std::wstring const& id) const;
    virtual std::wstring getVideoFile(std::wstring const& id) const;
    virtual VideoCodecType const& getVideoType(std::wstring const& id) const;
    virtual long long getVideoHeader(std::wstring const& id) const;
    // 0 when the document gives none.
    virtual unsigned int getVideoClipBegin(std::wstring const& id) const;
    virtual UMID getAudioUmid(std::wstring const& id, unsigned int n) const;
    virtual std::wstring getAudioFile(std::wstring const& id, unsigned int n) const;
    virtual AudioCodecType const& getAudioType(std::wstring const& id, unsigned int n) const;
    virtual long long getAudioHeader(std::wstring const& id, unsigned int n) const;
    virtual TrackType const& getAudioTrackDst(std::wstring const& id, unsigned int n) const;
    virtual UMID getSubStreamUmid(std::wstring const& id) const;
    virtual std::wstring getSubStreamFile(std::wstring const& id) const;
    virtual SubStreamCodecType const& getSubStreamType(std::wstring const& id) const;
    virtual long long getSubStreamHeader(std::wstring const& id) const;
    virtual unsigned int getSubStreamClipBegin(std::wstring const& id) const;
    // The clip's metas for a clip id ("C..."), else the edit list's.
    virtual std::wstring getMetaFile(std::wstring const& id, unsigned int n) const;
    virtual MetaKindType const& getMetaType(std::wstring const& id, unsigned int n) const;
    virtual std::wstring getRtmetaFile(std::wstring const& id) const;
    virtual RtMetaKindType const& getRtmetaType(std::wstring const& id) const;
    virtual long long getRtmetaHeader(std::wstring const& id) const;
    // Bytes of ancillary data per frame of the rtmeta's kind (1024 for
    // "s436m_anc1024", 0 for "basic" and "cameraMeta").
    virtual std::uint64_t getRtmetaS436MDataSize(std::wstring const& id) const;
    virtual std::wstring getPlaylistFile(std::wstring const& id) const;

private:
    NS_INDEX::IndexFileElement& rootElement() const;
    NS_INDEX::ClipTableElement const& clipTable() const;
    NS_INDEX::EditlistTableElement const& editlistTable() const;
    NS_INDEX::ClipTableElement& changeClipTable();
    NS_INDEX::EditlistTableElement& changeEditlistTable();
    NS_INDEX::ClipElement const& clip(std::wstring const& id) const;
    NS_INDEX::EditlistElement const& editlist(std::wstring const& id) const;
    NS_INDEX::VideoElement const& video(std::wstring const& id) const;
    NS_INDEX::AudioElement const& audio(std::wstring const& id, unsigned int n) const;
    NS_INDEX::SubStreamElement const& subStream(std::wstring const& id) const;
    NS_INDEX::MetaElement const& meta(std::wstring const& id, unsigned int n) const;
    NS_INDEX::RtmetaElement const& rtmeta(std::wstring const& id) const;
    NS_INDEX::PlaylistElement const& playlist(std::wstring const& id) const;
};

} // namespace ZENTCORE::GDXML
