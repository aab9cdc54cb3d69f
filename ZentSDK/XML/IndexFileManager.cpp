/*
 * Answers questions about an index document by walking from its root to a table, from the table to
 * a clip or edit list by id, and from there to a child element, with a null check at each step.
 * The private lookups build on one another, so a getter names just the last element it needs, and
 * a gap earlier in the chain stops it with that step's message. Table setters, clears and erasers
 * go through the change variants instead. Calls that may meet an unset or malformed value run
 * inside managerCall, which turns a value's XMLException into the SDKException callers expect. The
 * root lives in the base class, so it must be parsed or created before a query.
 */
#include "ZentSDK/XML/IndexFileManager.h"

#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/SDKPath.h"
#include "ZentSDK/XML/IndexFileComponents/IndexFileParser.h"

#include <string>

namespace ZENTCORE::GDXML {

using namespace NS_INDEX;

namespace {

// The element a lookup found, or `missing` with code -1.
template <class Element>
Element& existing(Element* element, char const* missing)
{
    // The check has to throw on null, since the next line dereferences. File and line are those of
    // this helper for every lookup, so the message alone tells which element was missing.
    assertionCheck(__FILE__, __LINE__, element != nullptr, SDKError::Internal, missing);
    return *element;
}

} // namespace

IndexFileManager::IndexFileManager() = default;

IndexFileManager::~IndexFileManager() = default;

void IndexFileManager::parse(std::istream& in)
{
    // exec finishes before setRoot is entered, so a throw while reading leaves the old root in
    // place. Once setRoot has run, references handed out from the old tree must no longer be used.
    setRoot(IndexFileParser::exec(in));
}

void IndexFileManager::serialize(std::ostream& out, wchar_t const* prefix)
{
    // The root goes on as a bare pointer without the existing() check used elsewhere, so a missing
    // root is left to writeDocument to deal with.
    writeDocument(out, getRoot().get(), prefix, IndexDocument);
}

// The root, the tables and the elements of a clip or an edit list; each
// missing one fails with its own message. The root's own operations say "no
// root element", the tables' "no root_ element". Reads go through the peek
// accessors, which touch no reference count: many threads ask at once.

IndexFileElement& IndexFileManager::rootElement() const
{
    return existing(getRoot().get(), "no root element");
}

ClipTableElement const& IndexFileManager::clipTable() const
{
    // The inner check covers the root, the outer one the table. A root fresh from createRoot
    // passes the first and fails the second with "no clipTable element".
    return existing(existing(getRoot().get(), "no root_ element").peekClipTable(), "no clipTable element");
}

EditlistTableElement const& IndexFileManager::editlistTable() const
{
    return existing(existing(getRoot().get(), "no root_ element").peekEditlistTable(), "no editlistTable element");
}

// For callers that alter the table. Kept apart from clipTable() because it uses the counting
// accessor and gives a mutable element, so it belongs in calls that nothing else overlaps. The
// reference is good for as long as the root holds the table.
ClipTableElement& IndexFileManager::changeClipTable()
{
    return existing(existing(getRoot().get(), "no root_ element").getClipTable().get(), "no clipTable element");
}

EditlistTableElement& IndexFileManager::changeEditlistTable()
{
    return existing(existing(getRoot().get(), "no root_ element").getEditlistTable().get(), "no editlistTable element");
}

ClipElement const& IndexFileManager::clip(std::wstring const& id) const
{
    // peekClip's null for an unknown id becomes an exception here, so the lookups below can use
    // the clip without a test of their own.
    return existing(clipTable().peekClip(id), "no clip element");
}

EditlistElement const& IndexFileManager::editlist(std::wstring const& id) const
{
    return existing(editlistTable().peekEditlist(id), "no editlist element");
}

VideoElement const& IndexFileManager::video(std::wstring const& id) const
{
    // Two failures stay distinct: for an unknown id clip() throws "no clip element" before
    // peekVideo is reached, while a known clip without video gives "no video element".
    return existing(clip(id).peekVideo(), "no video element");
}

AudioElement const& IndexFileManager::audio(std::wstring const& id, unsigned int n) const
{
    return existing(clip(id).peekAudio(n), "no audio element");
}

SubStreamElement const& IndexFileManager::subStream(std::wstring const& id) const
{
    return existing(clip(id).peekSubStream(), "no subStream element");
}

MetaElement const& IndexFileManager::meta(std::wstring const& id, unsigned int n) const
{
    // The form of the id alone picks the branch, not what the tables hold. A clip id that is not
    // in the clip table fails with "no clip element" and is not tried as an edit list; anything
    // that is not a clip id ends in the edit list table. With two metas, n = 0 and 1 succeed and n
    // = 2 gives "no meta element".
    if (PATH::isClipId(id))
        return existing(clip(id).peekMeta(n), "no meta element");
    return existing(editlist(id).peekMeta(n), "no meta element");
}

RtmetaElement const& IndexFileManager::rtmeta(std::wstring const& id) const
{
    return existing(clip(id).peekRtmeta(), "no rtmeta element");
}

PlaylistElement const& IndexFileManager::playlist(std::wstring const& id) const
{
    return existing(editlist(id).peekPlaylist(), "no playlist element");
}

std::wstring const& IndexFileManager::getXmlns() const
{
    return rootElement().getXmlns();
}

void IndexFileManager::setMidunId(std::wstring const& text)
{
    // The lookup sits inside the lambda with the setter, so a missing root and a refused text both
    // leave through managerCall.
    managerCall([&] { rootElement().setMidunId(text); });
}

void IndexFileManager::setMidunId(std::vector<unsigned char> const& bytes)
{
    managerCall([&] { rootElement().setMidunId(bytes); });
}

std::wstring IndexFileManager::getMidunId() const
{
    return managerCall([&] { return rootElement().getMidunIdAsString(); });
}

std::vector<unsigned char> IndexFileManager::getMidunIdAsVector() const
{
    return managerCall([&] { return rootElement().getMidunIdAsVector(); });
}

void IndexFileManager::setCLPRPath(std::wstring const& path)
{
    managerCall([&] { changeClipTable().setPath(path); });
}

std::wstring IndexFileManager::getCLPRPath() const
{
    return managerCall([&] { return clipTable().getPathAsString(); });
}

unsigned int IndexFileManager::getNumberOfClips() const
{
    // Without a clip table this fails rather than giving 0; an empty table is what counts as no
    // clips.
    return clipTable().getNumberOfClips();
}

std::vector<std::wstring> const& IndexFileManager::getClipIds() const
{
    // This is the table's own list, not a copy. A loop that erases clips while walking it needs a
    // copy of the list first.
    return clipTable().getClipIdArray();
}

void IndexFileManager::clearClips()
{
    changeClipTable().clearClips();
}

bool IndexFileManager::testClip(std::wstring const& id) const
{
    // An unknown id gives false here, whereas the getters that take an id throw for it, so this is
    // the question to ask first when the id is uncertain.
    return clipTable().testClip(id);
}

void IndexFileManager::eraseClip(std::wstring const& id)
{
    // The id should not be a reference taken from getClipIds(), because erasing changes the tree
    // that reference points into.
    changeClipTable().eraseClip(id);
}

void IndexFileManager::setEDTRPath(std::wstring const& path)
{
    managerCall([&] { changeEditlistTable().setPath(path); });
}

std::wstring IndexFileManager::getEDTRPath() const
{
    return managerCall([&] { return editlistTable().getPathAsString(); });
}

unsigned int IndexFileManager::getNumberOfEditlists() const
{
    return editlistTable().getNumberOfEditlists();
}

std::vector<std::wstring> const& IndexFileManager::getEditlistIds() const
{
    return editlistTable().getEditlistIdArray();
}

void IndexFileManager::clearEditlists()
{
    changeEditlistTable().clearEditlists();
}

bool IndexFileManager::testEditlist(std::wstring const& id) const
{
    return editlistTable().testEditlist(id);
}

void IndexFileManager::eraseEditlist(std::wstring const& id)
{
    changeEditlistTable().eraseEditlist(id);
}

UMID IndexFileManager::getClipUmid(std::wstring const& id) const
{
    return managerCall([&] { return clip(id).getUmidAsUmid(); });
}

FpsType const& IndexFileManager::getClipFps(std::wstring const& id) const
{
    // Getters that return a reference stay outside managerCall: a lambda written like the others
    // deduces its return type by value, so the result would be a copy and the reference would
    // dangle.
    return clip(id).getFps();
}

unsigned int IndexFileManager::getClipDur(std::wstring const& id) const
{
    // getDur() gives the typed value and getValue() the number in it. An absent duration fails in
    // getValue(), which is why the whole chain is inside managerCall.
    return managerCall([&] { return clip(id).getDur().getValue(); });
}

unsigned int IndexFileManager::getClipCh(std::wstring const& id) const
{
    return managerCall([&] { return clip(id).getCh().getValue(); });
}

AspectRatioType const& IndexFileManager::getClipAspectRatio(std::wstring const& id) const
{
    return clip(id).getAspectRatio();
}

bool IndexFileManager::testVideo(std::wstring const& id) const
{
    // False means a known clip without video. An unknown id still throws "no clip element", as it
    // does for the other tests on a clip's children.
    return clip(id).hasVideo();
}

unsigned int IndexFileManager::getNumberOfAudio(std::wstring const& id) const
{
    return clip(id).getNumberOfAudio();
}

bool IndexFileManager::testSubStream(std::wstring const& id) const
{
    return clip(id).hasSubStream();
}

unsigned int IndexFileManager::getNumberOfClipMeta(std::wstring const& id) const
{
    return clip(id).getNumberOfMeta();
}

bool IndexFileManager::testRtmeta(std::wstring const& id) const
{
    return clip(id).hasRtmeta();
}

UMID IndexFileManager::getEditlistUmid(std::wstring const& id) const
{
    return managerCall([&] { return editlist(id).getUmidAsUmid(); });
}

std::vector<FpsType> const& IndexFileManager::getEditlistFps(std::wstring const& id) const
{
    // Gives a list, unlike getClipFps, as an edit list can carry several rates.
    return editlist(id).getFpsValues();
}

unsigned int IndexFileManager::getEditlistDur(std::wstring const& id) const
{
    return managerCall([&] { return editlist(id).getDur().getValue(); });
}

unsigned int IndexFileManager::getEditlistCh(std::wstring const& id) const
{
    return managerCall([&] { return editlist(id).getCh().getValue(); });
}

AspectRatioType const& IndexFileManager::getEditlistAspectRatio(std::wstring const& id) const
{
    return editlist(id).getAspectRatio();
}

std::vector<VideoCodecType> const& IndexFileManager::getEditlistVideoCodecs(std::wstring const& id) const
{
    return editlist(id).getVideoCodecs();
}

bool IndexFileManager::testPlaylist(std::wstring const& id) const
{
    return editlist(id).hasPlaylist();
}

unsigned int IndexFileManager::getNumberOfEditlistMeta(std::wstring const& id) const
{
    return editlist(id).getNumberOfMeta();
}

UMID IndexFileManager::getVideoUmid(std::wstring const& id) const
{
    return managerCall([&] { return video(id).getUmidAsUmid(); });
}

std::wstring IndexFileManager::getVideoFile(std::wstring const& id) const
{
    return managerCall([&] { return video(id).getFileAsString(); });
}

VideoCodecType const& IndexFileManager::getVideoType(std::wstring const& id) const
{
    return video(id).getType();
}

long long IndexFileManager::getVideoHeader(std::wstring const& id) const
{
    return managerCall([&] { return video(id).getHeader().getValue(); });
}

unsigned int IndexFileManager::getVideoClipBegin(std::wstring const& id) const
{
    VideoElement const& found = video(id);
    // The emptiness test comes first because getValue() fails on an unset value. With it passed
    // there is a value to read, so no managerCall is needed here. getSubStreamClipBegin has no
    // such default and fails when the value is absent.
    return found.isClipBeginEmpty() ? 0 : found.getClipBegin().getValue();
}

UMID IndexFileManager::getAudioUmid(std::wstring const& id, unsigned int n) const
{
    // n is checked in audio(), so a position past the last one fails there, before any value is
    // read.
    return managerCall([&] { return audio(id, n).getUmidAsUmid(); });
}

std::wstring IndexFileManager::getAudioFile(std::wstring const& id, unsigned int n) const
{
    return managerCall([&] { return audio(id, n).getFileAsString(); });
}

AudioCodecType const& IndexFileManager::getAudioType(std::wstring const& id, unsigned int n) const
{
    return audio(id, n).getType();
}

long long IndexFileManager::getAudioHeader(std::wstring const& id, unsigned int n) const
{
    return managerCall([&] { return audio(id, n).getHeader().getValue(); });
}

TrackType const& IndexFileManager::getAudioTrackDst(std::wstring const& id, unsigned int n) const
{
    return audio(id, n).getTrackDst();
}

UMID IndexFileManager::getSubStreamUmid(std::wstring const& id) const
{
    return managerCall([&] { return subStream(id).getUmidAsUmid(); });
}

std::wstring IndexFileManager::getSubStreamFile(std::wstring const& id) const
{
    return managerCall([&] { return subStream(id).getFileAsString(); });
}

SubStreamCodecType const& IndexFileManager::getSubStreamType(std::wstring const& id) const
{
    return subStream(id).getType();
}

long long IndexFileManager::getSubStreamHeader(std::wstring const& id) const
{
    return managerCall([&] { return subStream(id).getHeader().getValue(); });
}

unsigned int IndexFileManager::getSubStreamClipBegin(std::wstring const& id) const
{
    return managerCall([&] { return subStream(id).getClipBegin().getValue(); });
}

std::wstring IndexFileManager::getMetaFile(std::wstring const& id, unsigned int n) const
{
    // meta() settles whether the id means a clip or an edit list, so both kinds share this getter.
    return managerCall([&] { return meta(id, n).getFileAsString(); });
}

MetaKindType const& IndexFileManager::getMetaType(std::wstring const& id, unsigned int n) const
{
    return meta(id, n).getType();
}

std::wstring IndexFileManager::getRtmetaFile(std::wstring const& id) const
{
    return managerCall([&] { return rtmeta(id).getFileAsString(); });
}

RtMetaKindType const& IndexFileManager::getRtmetaType(std::wstring const& id) const
{
    return rtmeta(id).getType();
}

long long IndexFileManager::getRtmetaHeader(std::wstring const& id) const
{
    return managerCall([&] { return rtmeta(id).getHeader().getValue(); });
}

std::uint64_t IndexFileManager::getRtmetaS436MDataSize(std::wstring const& id) const
{
    // The size is worked out from the type value rather than read from an attribute of its own.
    return managerCall([&] { return rtmeta(id).getType().getS436MDataSize(); });
}

std::wstring IndexFileManager::getPlaylistFile(std::wstring const& id) const
{
    // An edit list without a playlist fails with "no playlist element", which testPlaylist can
    // rule out beforehand; a playlist that names no file fails with "value is not set".
    return managerCall([&] { return playlist(id).getFileAsString(); });
}

} // namespace ZENTCORE::GDXML
