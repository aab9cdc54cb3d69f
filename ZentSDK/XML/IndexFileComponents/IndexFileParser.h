// Reads INDEX.XML into its element tree. Elements are recognised by their
// local name alone (namespace and prefix are not looked at; elements of any
// other name are passed over, their children still read); each is checked
// against its parent and the elements open around it, made from its
// attributes, checked for what it requires and attached to the latest
// element of its parent's kind. Character data is not used.
//
// Every failure is SDKException with the index's code -2001 ("Error in
// INDEX.XML content"), except a "meta" that has no clip or edit list to join
// (-1, "no clip or editlist element").
#pragma once

#include "ZentSDK/XML/IndexFileComponents/IndexFileElement.h"
#include "ZentSDK/XML/XMLParserTools.h"

#include <array>
#include <cstddef>
#include <istream>
#include <memory>

namespace ZENTCORE::GDXML::NS_INDEX {

class IndexFileParser : public DocumentParser<IndexFileElement> {
public:
    explicit IndexFileParser(xercesc::SAX2XMLReader* parent);
    ~IndexFileParser() override;

    // The root of the document read from `in`; reading is the framework's
    // safe reading (no external entities or DTDs, limited expansion and size).
    static std::shared_ptr<IndexFileElement> exec(std::istream& in);

    void startElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                      xercesc::Attributes const& attributes) override;
    void endElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname) override;

    // The steps of each element.
    void startIndexFile(xercesc::Attributes const& attributes);
    void startClipTable(xercesc::Attributes const& attributes);
    void startClip(xercesc::Attributes const& attributes);
    void startVideo(xercesc::Attributes const& attributes);
    void startAudio(xercesc::Attributes const& attributes);
    void startSubStream(xercesc::Attributes const& attributes);
    void startMeta(xercesc::Attributes const& attributes);
    void startRtmeta(xercesc::Attributes const& attributes);
    void startEditlistTable(xercesc::Attributes const& attributes);
    void startEditlist(xercesc::Attributes const& attributes);
    void startPlaylist(xercesc::Attributes const& attributes);
    void endIndexFile();
    void endClipTable();
    void endClip();
    void endVideo();
    void endAudio();
    void endSubStream();
    void endMeta();
    void endRtmeta();
    void endEditlistTable();
    void endEditlist();
    void endPlaylist();

    // The eleven element kinds, in the order of the document's description.
    enum Kind : std::size_t {
        IndexFile,
        ClipTable,
        Clip,
        Video,
        Audio,
        SubStream,
        Meta,
        Rtmeta,
        EditlistTable,
        Editlist,
        Playlist,
        KindCount,
    };

private:
    // The parent, nesting and illegal-parent checks of an element of `kind`,
    // then its flag.
    void enter(Kind kind);

    // True while an element of the kind is open.
    std::array<bool, KindCount> open_{};
    // The latest element of each kind (the root is root_): replaced when the
    // next one starts, kept when it ends.
    std::shared_ptr<ClipTableElement> clipTable_;
    std::shared_ptr<ClipElement> clip_;
    std::shared_ptr<VideoElement> video_;
    std::shared_ptr<AudioElement> audio_;
    std::shared_ptr<SubStreamElement> subStream_;
    std::shared_ptr<MetaElement> meta_;
    std::shared_ptr<RtmetaElement> rtmeta_;
    std::shared_ptr<EditlistTableElement> editlistTable_;
    std::shared_ptr<EditlistElement> editlist_;
    std::shared_ptr<PlaylistElement> playlist_;
};

} // namespace ZENTCORE::GDXML::NS_INDEX
