/*
 * Turns the SAX events of an index document into an element tree, driven by a table with one row
 * per element kind. startElement and endElement look the name up in Rules and call that row's
 * steps. A start step has enter test the open_ flags and set its own, fills a new element from the
 * attributes, checks it and attaches it to its parent. The end step clears the flag; for the root
 * and for clips it first checks the children that have arrived. The flags and the latest-element
 * pointers are shared by the steps, so enter must succeed before a parent pointer is dereferenced.
 */
#include "ZentSDK/XML/IndexFileComponents/IndexFileParser.h"

#include "ZentSDK/SDKCommon/SDKException.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ZENTCORE::GDXML::NS_INDEX {

namespace {

using xercesc::Attributes;
using xercesc_x::x2w;
using Parser = IndexFileParser;
using Flags = std::uint32_t;

// One bit per kind, at the kind's place in the enum: Video is 3, so its bit is 8. The eleven kinds
// fit in 32 bits; a 33rd would shift past the width of Flags.
constexpr Flags flag(Parser::Kind kind)
{
    return Flags{1} << kind;
}

template <class... Kinds>
constexpr Flags flags(Kinds... kinds)
{
    // Video and Audio give 8 | 16 = 24. The fold has no starting value, so a call needs at least
    // one kind; a row without illegal kinds says 0 instead.
    return (flag(kinds) | ...);
}

// What an element of one kind may stand in, and its steps.
struct Rule {
    // enter finds its row with Rules[kind], so the rows must stand in the order of the Kind enum.
    // A row out of place would check one element by the rules of another.
    wchar_t const* name;
    // KindCount: no parent is checked.
    Parser::Kind parent;
    // Null where parent is KindCount, since the check that would report it is skipped.
    char const* notAChild;
    char const* nested;
    // Elements that must not be open around it.
    Flags illegal;
    // Null is allowed only where illegal is 0, because then no open element can lead to this
    // message.
    char const* illegalParent;
    // Both steps are called without a null test, so every row must name a start and an end.
    void (Parser::*start)(Attributes const&);
    void (Parser::*end)();
};

// clang-format off
constexpr Rule Rules[Parser::KindCount] = {
    {IndexFileElementName, Parser::KindCount, nullptr, "nested IndexFile element", 0, nullptr,
     &Parser::startIndexFile, &Parser::endIndexFile},
    {ClipTableElementName, Parser::IndexFile, "ClipTable element is not a child of IndexFile",
     "nested ClipTable element",
     flags(Parser::Clip, Parser::Video, Parser::Audio, Parser::SubStream, Parser::Meta, Parser::Rtmeta,
           Parser::EditlistTable, Parser::Editlist, Parser::Playlist),
     "illegal parent of ClipTable element", &Parser::startClipTable, &Parser::endClipTable},
    {ClipElementName, Parser::ClipTable, "Clip element is not a child of ClipTable", "nested Clip element",
     flags(Parser::Video, Parser::Audio, Parser::SubStream, Parser::Meta, Parser::Rtmeta, Parser::EditlistTable,
           Parser::Editlist, Parser::Playlist),
     "illegal parent of Clip element", &Parser::startClip, &Parser::endClip},
    {VideoElementName, Parser::Clip, "Video element is not a child of Clip", "nested Video element",
     flags(Parser::Audio, Parser::SubStream, Parser::Meta, Parser::Rtmeta, Parser::EditlistTable, Parser::Editlist,
           Parser::Playlist),
     "illegal parent of Video element", &Parser::startVideo, &Parser::endVideo},
    {AudioElementName, Parser::Clip, "Audio element is not a child of Clip", "nested Audio element",
     flags(Parser::Video, Parser::SubStream, Parser::Meta, Parser::Rtmeta, Parser::EditlistTable, Parser::Editlist,
           Parser::Playlist),
     "illegal parent of Audio element", &Parser::startAudio, &Parser::endAudio},
    {SubStreamElementName, Parser::Clip, "SubStream element is not a child of Clip", "nested SubStream element",
     flags(Parser::Video, Parser::Audio, Parser::Meta, Parser::Rtmeta, Parser::EditlistTable, Parser::Editlist,
           Parser::Playlist),
     "illegal parent of SubStream element", &Parser::startSubStream, &Parser::endSubStream},
    // A meta joins the latest clip or edit list: its parent is looked at
    // when it is attached.
    {MetaElementName, Parser::KindCount, nullptr, "nested Meta element",
     flags(Parser::Video, Parser::Audio, Parser::SubStream, Parser::Rtmeta, Parser::Playlist),
     "illegal parent of Meta element", &Parser::startMeta, &Parser::endMeta},
    {RtmetaElementName, Parser::Clip, "Rtmeta element is not a child of Clip", "nested Rtmeta element",
     flags(Parser::Video, Parser::Audio, Parser::SubStream, Parser::Meta, Parser::EditlistTable, Parser::Editlist,
           Parser::Playlist),
     "illegal parent of Rtmeta element", &Parser::startRtmeta, &Parser::endRtmeta},
    {EditlistTableElementName, Parser::IndexFile, "EditlistTable element is not a child of IndexFile",
     "nested EditlistTable element",
     flags(Parser::ClipTable, Parser::Clip, Parser::Video, Parser::Audio, Parser::SubStream, Parser::Meta,
           Parser::Rtmeta, Parser::Editlist, Parser::Playlist),
     "illegal parent of EditlistTable element", &Parser::startEditlistTable, &Parser::endEditlistTable},
    {EditlistElementName, Parser::EditlistTable, "Editlist element is not a child of EditlistTable",
     "nested Editlist element",
     flags(Parser::ClipTable, Parser::Clip, Parser::Video, Parser::Audio, Parser::SubStream, Parser::Meta,
           Parser::Rtmeta, Parser::Playlist),
     "illegal parent of Editlist element", &Parser::startEditlist, &Parser::endEditlist},
    {PlaylistElementName, Parser::Editlist, "Playlist element is not a child of Editlist", "nested Playlist element",
     flags(Parser::ClipTable, Parser::Clip, Parser::Video, Parser::Audio, Parser::SubStream, Parser::Meta),
     "illegal parent of Playlist element", &Parser::startPlaylist, &Parser::endPlaylist},
};
// clang-format on

// The rule of the element named `localname`; null for any other name.
Rule const* ruleOf(XMLCh const* localname)
{
    // The name must be a null-terminated string, as the view measures its length. The whole local
    // name is compared, with case: "video" and "Video" are different names.
    std::u16string_view const name(localname);
    for (Rule const& rule : Rules) {
        // The name arrives in 16-bit units and the constants are wchar_t, whose width depends on
        // the platform, so the units are widened and compared one by one. The sizes are compared
        // first because std::equal takes its count from the first range alone and would read past
        // a shorter candidate.
        std::wstring_view const candidate(rule.name);
        if (name.size() == candidate.size() &&
            std::equal(name.begin(), name.end(), candidate.begin(),
                       [](char16_t a, wchar_t b) { return static_cast<wchar_t>(a) == b; }))
            return &rule;
    }
    // Callers take null as "not one of ours" and only pass the event on.
    return nullptr;
}

void fail(char const* message)
{
    // The file and line recorded are those of this helper, so the message is what tells one
    // failure from another.
    throw SDKException(__FILE__, __LINE__, IndexDocument.code, message);
}

void require(bool present, char const* message)
{
    // Every condition goes out with the index's own code, so a start step only has to supply the
    // message.
    assertionCheck(__FILE__, __LINE__, present, IndexDocument.code, message);
}

// The setters come in by reference to keep their array type, and with it the length; by value they
// would decay to a bare pointer.
void read(Attributes const& attributes, auto& element, auto const& setters)
{
    readAttributes(attributes, element, setters, IndexDocument);
}

// The attributes every essence file has.
template <class Essence>
constexpr AttributeSetter<Essence> UmidSetter{
    // A variable template gives each element type its own setter. Clips and edit lists use it too,
    // since all it asks of the type is a setUmidFromShortString. The text is the short form, the
    // one pushIdentity writes for them.
    L"umid", [](Essence& e, std::wstring const& text) { e.setUmidFromShortString(text); }};
template <class Essence>
constexpr AttributeSetter<Essence> FileSetter{L"file", [](Essence& e, std::wstring const& text) { e.setFile(text); }};
template <class Essence>
constexpr AttributeSetter<Essence> TypeSetter{L"type", [](Essence& e, std::wstring const& text) { e.setType(text); }};
template <class Essence>
constexpr AttributeSetter<Essence> HeaderSetter{L"header",
                                                [](Essence& e, std::wstring const& text) { e.setHeader(text); }};
template <class Essence>
constexpr AttributeSetter<Essence> ClipBeginSetter{
    // Part of the list for video and sub-streams only; startAudio has its own list without it.
    L"clipBegin", [](Essence& e, std::wstring const& text) { e.setClipBegin(text); }};

// startVideo and startSubStream both read with this list, so an attribute added here is taken by
// both.
template <class Essence>
constexpr AttributeSetter<Essence> VideoAttributes[] = {UmidSetter<Essence>, FileSetter<Essence>,
                                                        TypeSetter<Essence>, HeaderSetter<Essence>,
                                                        ClipBeginSetter<Essence>};

// The checks of video and sub-stream; the header check always passes, as
// header is 0 unless said otherwise.
template <class Essence>
void requireEssence(Essence const& essence, char const* noUmid, char const* noFile, char const* noType,
                    char const* noHeader)
{
    // Audio runs these checks as well, ahead of its own for trackDst. When several values are
    // missing, the first in this order is the one reported.
    require(!essence.isUmidEmpty(), noUmid);
    require(!essence.isFileEmpty(), noFile);
    require(!essence.isTypeEmpty(), noType);
    require(!essence.isHeaderEmpty(), noHeader);
}

} // namespace

IndexFileParser::IndexFileParser(xercesc::SAX2XMLReader* parent) : DocumentParser(parent) {}

IndexFileParser::~IndexFileParser() = default;

std::shared_ptr<IndexFileElement> IndexFileParser::exec(std::istream& in)
{
    return readDocument<IndexFileParser>(in, IndexDocument);
}

void IndexFileParser::startElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                                   Attributes const& attributes)
{
    // The step runs before the event is passed on, so an element that fails its checks is not
    // forwarded. A name without a rule sets no flag, and its children are checked as if it were
    // not there: a Video inside an unknown element inside a Clip still counts as the clip's.
    if (Rule const* const rule = ruleOf(localname))
        (this->*rule->start)(attributes);
    SAX2XMLFilterImpl::startElement(uri, localname, qname, attributes);
}

void IndexFileParser::endElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname)
{
    // Here too the step comes first, so a Clip with missing children throws before its end is
    // forwarded.
    if (Rule const* const rule = ruleOf(localname))
        (this->*rule->end)();
    SAX2XMLFilterImpl::endElement(uri, localname, qname);
}

// The checks run from parent to nesting to illegal surroundings, and the first that fails picks
// the message. For an Audio inside a Video of a Clip, the parent check passes as Clip is open, no
// other Audio is open, and then the Video flag gives "illegal parent of Audio element".
void IndexFileParser::enter(Kind kind)
{
    Rule const& rule = Rules[kind];
    // An open parent kind may be any ancestor, not just the nearest element, which is why the
    // illegal kinds are needed as well. KindCount has to be ruled out first, as it is one past the
    // end of open_.
    if (rule.parent != KindCount && !open_[rule.parent])
        fail(rule.notAChild);
    if (open_[kind])
        fail(rule.nested);
    // An element fails only for a kind that is both in its illegal set and open now; kinds already
    // closed do not matter.
    for (std::size_t other = 0; other < KindCount; ++other)
        if ((rule.illegal & flag(static_cast<Kind>(other))) != 0 && open_[other])
            fail(rule.illegalParent);
    // Set last, so a failed check leaves the flags as they were. The matching end step must clear
    // it, or the next element of the kind would count as nested.
    open_[kind] = true;
}

void IndexFileParser::startIndexFile(Attributes const& attributes)
{
    enter(IndexFile);
    // The table steps use root_ without a null test. They may do so because enter lets them
    // through only while IndexFile is open.
    root_ = std::make_shared<IndexFileElement>();
    // By qualified name: a prefixed attribute, a prefixed namespace
    // declaration among them, is not the root's and is passed over.
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        std::wstring const name = x2w(attributes.getQName(i));
        if (name == XmlnsAttributeName) {
            // Any value that begins with XMLNS_NO_VER passes, whatever version follows. The value
            // is only checked and not stored, so the root keeps its own namespace. A root without
            // this attribute passes too.
            std::wstring const value = x2w(attributes.getValue(i));
            if (!value.starts_with(XMLNS_NO_VER))
                throw SDKException(__FILE__, __LINE__, IndexDocument.code, L"unknown xmlns attribute value: " + value);
        } else if (name == MidunIdAttributeName) {
            root_->setMidunId(x2w(attributes.getValue(i)));
        }
    }
    // Tested after the loop because attributes may come in any order.
    require(!root_->isMidunIdEmpty(), "no midunId in IndexFile");
}

void IndexFileParser::startClipTable(Attributes const& attributes)
{
    static constexpr AttributeSetter<ClipTableElement> Setters[] = {
        {L"path", [](ClipTableElement& e, std::wstring const& text) { e.setPath(text); }},
    };
    // Comes before any use of root_: a ClipTable outside IndexFile must fail here, when there may
    // be no root yet.
    enter(ClipTable);
    clipTable_ = std::make_shared<ClipTableElement>();
    read(attributes, *clipTable_, Setters);
    require(!clipTable_->isPathEmpty(), "no path in ClipTable");
    // The table is attached once its path is known to be there. Its clips follow later, through
    // clipTable_.
    root_->setClipTable(clipTable_);
}

void IndexFileParser::startClip(Attributes const& attributes)
{
    // The referer text can hold several ids, which insertReferers splits and checks. A clip
    // without a playable attribute keeps the element's default, true.
    static constexpr AttributeSetter<ClipElement> Setters[] = {
        {L"clipId", [](ClipElement& e, std::wstring const& text) { e.setId(text); }},
        UmidSetter<ClipElement>,
        FileSetter<ClipElement>,
        {L"fps", [](ClipElement& e, std::wstring const& text) { e.setFps(text); }},
        {L"dur", [](ClipElement& e, std::wstring const& text) { e.setDur(text); }},
        {L"ch", [](ClipElement& e, std::wstring const& text) { e.setCh(text); }},
        {L"aspectRatio", [](ClipElement& e, std::wstring const& text) { e.setAspectRatio(text); }},
        {L"referer", [](ClipElement& e, std::wstring const& text) { e.insertReferers(text); }},
        {L"playable", [](ClipElement& e, std::wstring const& text) { e.setPlayable(text); }},
    };
    // Once this passes a ClipTable is open, so clipTable_ is set and the push at the end needs no
    // null test.
    enter(Clip);
    clip_ = std::make_shared<ClipElement>();
    read(attributes, *clip_, Setters);
    require(!clip_->isIdEmpty(), "no id in Clip");
    require(!clip_->isUmidEmpty(), "no umid in Clip");
    require(!clip_->isFileEmpty(), "no file in Clip");
    require(!clip_->isFpsEmpty(), "no fps in Clip");
    require(!clip_->isDurEmpty(), "no dur in Clip");
    require(!clip_->isChEmpty(), "no ch in Clip");
    // The clip joins its table before its children are read. What can be judged only with the
    // children there is left to endClip.
    clipTable_->push_backClip(clip_);
}

void IndexFileParser::startVideo(Attributes const& attributes)
{
    // Passing means a Clip is open, so clip_ is the clip being read and not an earlier one.
    enter(Video);
    video_ = std::make_shared<VideoElement>();
    read(attributes, *video_, VideoAttributes<VideoElement>);
    requireEssence(*video_, "no umid in Video", "no file in Video", "no type in Video", "no header in Video");
    clip_->setVideo(video_);
}

void IndexFileParser::startAudio(Attributes const& attributes)
{
    // trackDst is read for audio only, and startAudio checks it after the values all essences
    // share.
    static constexpr AttributeSetter<AudioElement> Setters[] = {
        UmidSetter<AudioElement>,
        FileSetter<AudioElement>,
        TypeSetter<AudioElement>,
        HeaderSetter<AudioElement>,
        {L"trackDst", [](AudioElement& e, std::wstring const& text) { e.setTrackDst(text); }},
    };
    enter(Audio);
    audio_ = std::make_shared<AudioElement>();
    read(attributes, *audio_, Setters);
    requireEssence(*audio_, "no umid in Audio", "no file in Audio", "no type in Audio", "no header in Audio");
    require(!audio_->isTrackDstEmpty(), "no trackDst in Audio");
    // Each Audio element adds one to the number that endClip holds to 1 to 8.
    clip_->push_backAudio(audio_);
}

void IndexFileParser::startSubStream(Attributes const& attributes)
{
    enter(SubStream);
    subStream_ = std::make_shared<SubStreamElement>();
    read(attributes, *subStream_, VideoAttributes<SubStreamElement>);
    requireEssence(*subStream_, "no umid in SubStream", "no file in SubStream", "no type in SubStream",
                   "no header in SubStream");
    // endClip does not ask for a sub-stream, so a clip may go without.
    clip_->setSubStream(subStream_);
}

void IndexFileParser::startMeta(Attributes const& attributes)
{
    static constexpr AttributeSetter<MetaElement> Setters[] = {
        FileSetter<MetaElement>,
        TypeSetter<MetaElement>,
    };
    // Stands before enter so that a Meta ahead of any clip or edit list gets the Internal error
    // and not an index one. The pointers outlive their elements, so one closed clip is enough to
    // pass.
    if (!clip_ && !editlist_)
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "no clip or editlist element");
    enter(Meta);
    meta_ = std::make_shared<MetaElement>();
    read(attributes, *meta_, Setters);
    require(!meta_->isFileEmpty(), "no file in Meta");
    require(!meta_->isTypeEmpty(), "no type in Meta");
    // An open edit list goes first, because clip_ still holds the last clip of a table read
    // earlier. With no edit list open the meta joins the latest clip, even a closed one. The last
    // branch is reached when there is no clip and the only edit lists are closed.
    if (open_[Editlist])
        editlist_->push_backMeta(meta_);
    else if (clip_)
        clip_->push_backMeta(meta_);
    else
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "no clip or editlist element");
}

void IndexFileParser::startRtmeta(Attributes const& attributes)
{
    static constexpr AttributeSetter<RtmetaElement> Setters[] = {
        FileSetter<RtmetaElement>,
        TypeSetter<RtmetaElement>,
        HeaderSetter<RtmetaElement>,
    };
    // Rtmeta names Clip as its parent in the rules, so unlike a Meta it needs no search for an
    // owner and clip_ is the open clip.
    enter(Rtmeta);
    rtmeta_ = std::make_shared<RtmetaElement>();
    read(attributes, *rtmeta_, Setters);
    require(!rtmeta_->isFileEmpty(), "no file in Rtmeta");
    require(!rtmeta_->isTypeEmpty(), "no type in Rtmeta");
    require(!rtmeta_->isHeaderEmpty(), "no header in Rtmeta");
    // endClip looks for this through hasRtmeta, so a clip whose Rtmeta is never attached is
    // refused at its end.
    clip_->setRtmeta(rtmeta_);
}

void IndexFileParser::startEditlistTable(Attributes const& attributes)
{
    static constexpr AttributeSetter<EditlistTableElement> Setters[] = {
        {L"path", [](EditlistTableElement& e, std::wstring const& text) { e.setPath(text); }},
    };
    // Needs IndexFile open and ClipTable closed, so the two tables can stand side by side in
    // either order but not one in the other.
    enter(EditlistTable);
    editlistTable_ = std::make_shared<EditlistTableElement>();
    read(attributes, *editlistTable_, Setters);
    require(!editlistTable_->isPathEmpty(), "no path in EditlistTable");
    root_->setEditlistTable(editlistTable_);
}

void IndexFileParser::startEditlist(Attributes const& attributes)
{
    // An edit list can have several rates and codecs, so fps and videoCodec are added to lists
    // where a clip's fps is a single value.
    static constexpr AttributeSetter<EditlistElement> Setters[] = {
        {L"editlistId", [](EditlistElement& e, std::wstring const& text) { e.setId(text); }},
        UmidSetter<EditlistElement>,
        FileSetter<EditlistElement>,
        {L"fps", [](EditlistElement& e, std::wstring const& text) { e.push_backFpsValues(text); }},
        {L"dur", [](EditlistElement& e, std::wstring const& text) { e.setDur(text); }},
        {L"ch", [](EditlistElement& e, std::wstring const& text) { e.setCh(text); }},
        {L"aspectRatio", [](EditlistElement& e, std::wstring const& text) { e.setAspectRatio(text); }},
        {L"videoCodec", [](EditlistElement& e, std::wstring const& text) { e.push_backVideoCodecs(text); }},
    };
    enter(Editlist);
    editlist_ = std::make_shared<EditlistElement>();
    read(attributes, *editlist_, Setters);
    require(!editlist_->isIdEmpty(), "no id in Editlist");
    require(!editlist_->isUmidEmpty(), "no umid in Editlist");
    require(!editlist_->isFileEmpty(), "no file in Editlist");
    // A new edit list starts with no rates, so a missing fps attribute leaves the count at 0 and
    // fails here. The codec count below works the same way.
    require(editlist_->getNumberOfFpsValues() != 0, "no fps values in Editlist");
    require(!editlist_->isDurEmpty(), "no dur in Editlist");
    require(!editlist_->isChEmpty(), "no ch in Editlist");
    require(editlist_->getNumberOfVideoCodecs() != 0, "no video codec values in Editlist");
    // From here on editlist_ is where a Meta or Playlist goes, until the edit list closes.
    editlistTable_->push_backEditlist(editlist_);
}

void IndexFileParser::startPlaylist(Attributes const& attributes)
{
    static constexpr AttributeSetter<PlaylistElement> Setters[] = {
        FileSetter<PlaylistElement>,
    };
    // Ensures that an edit list is open, so editlist_ is the one this playlist stands in.
    enter(Playlist);
    playlist_ = std::make_shared<PlaylistElement>();
    read(attributes, *playlist_, Setters);
    require(!playlist_->isFileEmpty(), "no file in Playlist");
    editlist_->setPlaylist(playlist_);
}

void IndexFileParser::endIndexFile()
{
    // The pointers are kept when their tables close, so non-null means a table was read at some
    // point. Checking at the root's end is what leaves the order of the two tables free.
    require(clipTable_ != nullptr, "ClipTable element non-existent");
    require(editlistTable_ != nullptr, "EditlistTable element non-existent");
    open_[IndexFile] = false;
}

void IndexFileParser::endClipTable()
{
    // Only the flag goes; clipTable_ must stay for the check in endIndexFile.
    open_[ClipTable] = false;
}

void IndexFileParser::endClip()
{
    // The children can be counted only now, when all of them have been read. A clip without audio
    // fails with "audio channel = 0", one with nine with "audio channel = 9"; 1 and 8 both pass.
    unsigned int const channels = clip_->getNumberOfAudio();
    if (channels < 1 || channels > 8)
        fail(("audio channel = " + std::to_string(channels)).c_str());
    require(clip_->hasVideo(), "no video in Clip");
    require(clip_->hasRtmeta(), "no rtmeta in Clip");
    // clip_ is kept, since a later Meta outside an edit list still joins it.
    open_[Clip] = false;
}

void IndexFileParser::endVideo()
{
    open_[Video] = false;
}

void IndexFileParser::endAudio()
{
    // Clearing this lets the clip's next Audio pass the nesting check.
    open_[Audio] = false;
}

void IndexFileParser::endSubStream()
{
    open_[SubStream] = false;
}

void IndexFileParser::endMeta()
{
    // Until this is cleared the illegal sets keep every kind but the root and Playlist's allowed
    // surroundings from opening inside a Meta.
    open_[Meta] = false;
}

void IndexFileParser::endRtmeta()
{
    open_[Rtmeta] = false;
}

void IndexFileParser::endEditlistTable()
{
    open_[EditlistTable] = false;
}

void IndexFileParser::endEditlist()
{
    // After this a Meta no longer goes to editlist_, although the pointer is kept.
    open_[Editlist] = false;
}

void IndexFileParser::endPlaylist()
{
    open_[Playlist] = false;
}

} // namespace ZENTCORE::GDXML::NS_INDEX
