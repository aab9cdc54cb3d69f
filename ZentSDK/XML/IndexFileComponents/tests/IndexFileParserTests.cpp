// Reading INDEX.XML: one row per rule of the reader (parents, nesting,
// illegal parents, required attributes and children, values the types
// refuse) with its code and message, the documents it reads with what they
// give, and the hostile documents of every reader.
#include "ZentSDK/TestSupport/DocumentFuzz.h"
#include "ZentSDK/TestSupport/HostileDocuments.h"
#include "ZentSDK/TestSupport/IndexFileFuzz.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/IndexFileComponents/IndexFileParser.h"
#include "ZentSDK/XML/IndexFileManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

using namespace ZENTCORE::GDXML;
using namespace ZENTCORE::GDXML::NS_INDEX;

namespace {

// Pieces of a small valid index; the rows change them.
std::string const Umid = "umid='0D2313000000FA70449406C9203180E3491AB99A973E'";
// The strings here are built at start-up in the order they stand, and later ones are joined from
// earlier ones, so a piece must stay below the pieces it uses. Attribute values are in single
// quotes throughout because without() looks for that quote to find where a value ends.
std::string const RootAttributes =
    "xmlns='urn:schemas-glimmerDisc:index:ver.1.30' midunId='00112233445566778899AABBCCDDEEFF'";
// Lists just the attributes a clip can't do without. Optional ones such as dur, ch, referer and
// playable are left out, so a row can append " dur='5x'" without repeating an attribute, which XML
// itself would refuse before any rule of the reader was reached.
std::string const ClipAttributes = "clipId='C0001' " + Umid + " file='C0001C01.SMI' fps='59.94i'";
// Both fps and videoCodec may hold several values parted by blanks in an edit list; one of each is
// enough here. There is no aspect ratio, and the reading test relies on that.
std::string const EditlistAttributes =
    "editlistId='E0001' " + Umid + " file='E0001E01.SMI' fps='29.97p' videoCodec='Mivo50'";
// This and the elements below are kept in the empty-element form, with a blank after the name and
// "/>" at the very end, because wrap() cuts them at those two places.
std::string const Video = "<video " + Umid + " file='C0001V01.MXF' type='Mivo50'/>";
std::string const Audio = "<audio " + Umid + " file='C0001A01.MXF' type='LPCM16' trackDst='CH1'/>";
std::string const SubStream = "<subStream " + Umid + " file='C0001S01.MXF' type='GD-SubStream'/>";
// A meta carries no umid, unlike video, audio and subStream, and no row expects one to be asked
// for.
std::string const Meta = "<meta file='C0001M01.XML' type='GD-Meta'/>";
std::string const Rtmeta = "<rtmeta file='C0001R01.BIM' type='basic' header='0'/>";
std::string const Playlist = "<playlist file='E0001P01.SMI'/>";
// The smallest set of children the check at the clip's end tag accepts: one video, one audio and
// one rtmeta. Taking out any of the three gives a row of its own in the refusing test.
std::string const ClipChildren = Video + Audio + Rtmeta;

// The children given replace the default ones and aren't added to them, so a row that wants a clip
// that is valid but for one thing must pass ClipChildren, or its parts, along with the odd piece.
std::string clip(std::string const& attributes = ClipAttributes, std::string const& children = ClipChildren)
{
    return "<clip " + attributes + ">" + children + "</clip>";
}

// An edit list is accepted without children, so the default is empty, whereas a clip has required
// ones.
std::string editlist(std::string const& attributes = EditlistAttributes, std::string const& children = "")
{
    return "<editlist " + attributes + ">" + children + "</editlist>";
}

// Both tables are always written and the root is closed. What is passed for clips and editlists
// goes in unchecked, which lets a row put a video straight into the clip table, or leave a table
// empty with "". Rows that need a table missing or misplaced write the root by hand.
std::string document(std::string const& clips = clip(), std::string const& editlists = "",
                     std::string const& root = RootAttributes)
{
    return "<indexFile " + root + "><clipTable path='/CLPR/'>" + clips + "</clipTable><editlistTable path='/EDTR/'>" +
           editlists + "</editlistTable></indexFile>";
}

// The empty-element tag `tag` holding `inner`.
std::string wrap(std::string const& tag, std::string const& inner)
{
    // The name lies between the "<" and the first blank: for "<video umid=..." the blank is at 6,
    // so five characters from position 1 give "video". A tag without attributes has no blank and
    // would give a wrong name.
    std::string const name = tag.substr(1, tag.find(' ') - 1);
    // Dropping the last two characters takes off "/>", which turns the empty element into a start
    // tag; the inner text and a matching end tag follow.
    return tag.substr(0, tag.size() - 2) + ">" + inner + "</" + name + ">";
}

// The text without the attribute `name` and its value.
std::string without(std::string text, std::string const& name)
{
    // The blank before the name keeps a short name from matching the tail of a longer one. An
    // attribute that opens the text has no blank before it, so that case is tested first and
    // starts at 0. The attribute must be present: otherwise the position is npos and erase()
    // throws std::out_of_range.
    std::size_t const at = text.starts_with(name + "='") ? 0 : text.find(" " + name + "='");
    // The inner search finds the opening quote and the outer one the closing quote. For clipId at
    // the start of ClipAttributes the quotes are at 7 and 13, so 14 characters go and the blank
    // before umid stays.
    std::size_t const end = text.find('\'', text.find('\'', at) + 1);
    return text.erase(at, end + 1 - at);
}

// The text with the value of `name` replaced.
std::string with(std::string const& text, std::string const& name, std::string const& value)
{
    // The old attribute is removed first, since two of the same name would make the document
    // malformed and hide the rule under test. The new one goes to the end of the text, so this
    // works on attribute lists but not on a whole tag such as Video, where it would land behind
    // "/>". The value isn't escaped, which lets a caller pass character references.
    return without(text, name) + " " + name + "='" + value + "'";
}

// Used to step over the limit on audio channels: nine are refused with "audio channel = 9", eight
// are read.
std::string times(int count, std::string const& text)
{
    std::string all;
    for (int i = 0; i < count; ++i)
        all += text;
    return all;
}

// The frame the reader's messages carry with code -2001. Rows hold only the part in parentheses.
std::string indexError(std::string const& message)
{
    return "Error in INDEX.XML content (" + message + ")";
}

// The frame for code -1, which the rows expect when a meta has no clip or edit list to join.
std::string internalError(std::string const& message)
{
    return "Internal ZentSDK error (" + message + ")";
}

} // namespace

// The rows on placement tell three cases apart. An element whose required parent isn't open is
// "not a child of" it, as a clip straight under indexFile. One inside an element of its own kind
// is "nested". One whose required parent is open but with another element between is an "illegal
// parent", as a video inside an audio of a clip.
TEST(IndexFileParser, RefusesWhatBreaksARuleWithItsCodeAndMessage)
{
    // Opens the root and leaves it open; each row using it must write its own "</indexFile>". It
    // serves the documents that document() can't make because that writes both tables.
    std::string const R = "<indexFile " + RootAttributes + ">";
    std::string const Tables = "<clipTable path='p'/><editlistTable path='p'/>";
    struct Row {
        char const* name;
        // Each document should break one rule only, as the reader reports a single failure. The
        // malformed one is the valid document cut after 200 characters, which falls inside the
        // clip's start tag, so the error comes from the XML and not from a missing child.
        std::string document;
        // Numbers fail in different ways. 4294967296 is 2^32, one more than 32 unsigned bits hold,
        // and "exceeds the limit"; so does -1, whose sign is understood. "+5", "1e9", " 5" and
        // "5x" aren't taken as numbers at all and are an "invalid string", while an empty value
        // has an "invalid string length".
        std::string message;
        // Rows that give no code get -2001. Only the two rows for a meta with nothing to join set
        // -1; the second shows that an edit list already closed doesn't take a meta that follows
        // it.
        std::int32_t code = -2001;
    } const rows[] = {
        // Parents.
        {"clipTable outside indexFile", "<foo><clipTable path='p'/></foo>",
         "ClipTable element is not a child of IndexFile"},
        {"clip in indexFile", R + clip() + "</indexFile>", "Clip element is not a child of ClipTable"},
        {"video in clipTable", document(Video), "Video element is not a child of Clip"},
        {"audio in clipTable", document(Audio), "Audio element is not a child of Clip"},
        {"subStream in clipTable", document(SubStream), "SubStream element is not a child of Clip"},
        {"rtmeta in clipTable", document(Rtmeta), "Rtmeta element is not a child of Clip"},
        {"editlistTable outside indexFile", "<foo><editlistTable path='p'/></foo>",
         "EditlistTable element is not a child of IndexFile"},
        {"editlist in indexFile", R + "<clipTable path='p'/>" + editlist() + "</indexFile>",
         "Editlist element is not a child of EditlistTable"},
        {"playlist in editlistTable", document(clip(), Playlist), "Playlist element is not a child of Editlist"},
        // Nesting.
        {"indexFile in indexFile", R + R + Tables + "</indexFile>" + Tables + "</indexFile>",
         "nested IndexFile element"},
        {"clipTable in clipTable", R + "<clipTable path='p'><clipTable path='p'/></clipTable></indexFile>",
         "nested ClipTable element"},
        {"clip in clip", document(clip(ClipAttributes, clip())), "nested Clip element"},
        {"video in video", document(clip(ClipAttributes, wrap(Video, Video))), "nested Video element"},
        {"audio in audio", document(clip(ClipAttributes, wrap(Audio, Audio))), "nested Audio element"},
        {"subStream in subStream", document(clip(ClipAttributes, wrap(SubStream, SubStream))),
         "nested SubStream element"},
        {"meta in meta", document(clip(ClipAttributes, wrap(Meta, Meta))), "nested Meta element"},
        {"rtmeta in rtmeta", document(clip(ClipAttributes, wrap(Rtmeta, Rtmeta))), "nested Rtmeta element"},
        {"editlistTable in editlistTable",
         R + "<clipTable path='p'/><editlistTable path='p'><editlistTable path='p'/></editlistTable></indexFile>",
         "nested EditlistTable element"},
        {"editlist in editlist", document(clip(), editlist(EditlistAttributes, editlist())),
         "nested Editlist element"},
        {"playlist in playlist", document(clip(), editlist(EditlistAttributes, wrap(Playlist, Playlist))),
         "nested Playlist element"},
        // Illegal parents.
        {"clipTable in editlistTable", R + "<editlistTable path='p'><clipTable path='p'/></editlistTable></indexFile>",
         "illegal parent of ClipTable element"},
        {"clip in a meta of the clip table", document(clip() + wrap(Meta, clip())), "illegal parent of Clip element"},
        {"video in audio", document(clip(ClipAttributes, wrap(Audio, Video))), "illegal parent of Video element"},
        {"audio in video", document(clip(ClipAttributes, wrap(Video, Audio))), "illegal parent of Audio element"},
        {"subStream in video", document(clip(ClipAttributes, wrap(Video, SubStream))),
         "illegal parent of SubStream element"},
        {"meta in video", document(clip(ClipAttributes, wrap(Video, Meta))), "illegal parent of Meta element"},
        {"rtmeta in video", document(clip(ClipAttributes, wrap(Video, Rtmeta))), "illegal parent of Rtmeta element"},
        {"editlistTable in clipTable", R + "<clipTable path='p'><editlistTable path='p'/></clipTable></indexFile>",
         "illegal parent of EditlistTable element"},
        {"editlist in a meta of the edit-list table", document(clip(), editlist() + wrap(Meta, editlist())),
         "illegal parent of Editlist element"},
        {"playlist in meta", document(clip(), editlist(EditlistAttributes, wrap(Meta, Playlist))),
         "illegal parent of Playlist element"},
        // A meta with nothing to join.
        {"meta before any clip", document(Meta + clip()), "no clip or editlist element", -1},
        {"meta after an edit list, no clip", document("", editlist() + Meta), "no clip or editlist element", -1},
        // Required attributes.
        {"root without midunId", document(clip(), "", without(RootAttributes, "midunId")), "no midunId in IndexFile"},
        {"root with a prefixed midunId",
         document(clip(), "",
                  without(RootAttributes, "midunId") +
                      " xmlns:if='urn:schemas-glimmerDisc:index' if:midunId='00112233445566778899AABBCCDDEEFF'"),
         "no midunId in IndexFile"},
        {"clipTable without path", R + "<clipTable/>" + "</indexFile>", "no path in ClipTable"},
        {"clip without clipId", document(clip(without(ClipAttributes, "clipId"))), "no id in Clip"},
        {"clip without umid", document(clip(without(ClipAttributes, "umid"))), "no umid in Clip"},
        {"clip without file", document(clip(without(ClipAttributes, "file"))), "no file in Clip"},
        {"clip without fps", document(clip(without(ClipAttributes, "fps"))), "no fps in Clip"},
        {"video without umid", document(clip(ClipAttributes, without(Video, "umid") + Audio + Rtmeta)),
         "no umid in Video"},
        {"video without file", document(clip(ClipAttributes, without(Video, "file") + Audio + Rtmeta)),
         "no file in Video"},
        {"video without type", document(clip(ClipAttributes, without(Video, "type") + Audio + Rtmeta)),
         "no type in Video"},
        {"audio without umid", document(clip(ClipAttributes, Video + without(Audio, "umid") + Rtmeta)),
         "no umid in Audio"},
        {"audio without file", document(clip(ClipAttributes, Video + without(Audio, "file") + Rtmeta)),
         "no file in Audio"},
        {"audio without type", document(clip(ClipAttributes, Video + without(Audio, "type") + Rtmeta)),
         "no type in Audio"},
        {"audio without trackDst", document(clip(ClipAttributes, Video + without(Audio, "trackDst") + Rtmeta)),
         "no trackDst in Audio"},
        {"subStream without umid", document(clip(ClipAttributes, ClipChildren + without(SubStream, "umid"))),
         "no umid in SubStream"},
        {"subStream without file", document(clip(ClipAttributes, ClipChildren + without(SubStream, "file"))),
         "no file in SubStream"},
        {"subStream without type", document(clip(ClipAttributes, ClipChildren + without(SubStream, "type"))),
         "no type in SubStream"},
        {"meta without file", document(clip(ClipAttributes, ClipChildren + without(Meta, "file"))), "no file in Meta"},
        {"meta without type", document(clip(ClipAttributes, ClipChildren + without(Meta, "type"))), "no type in Meta"},
        {"rtmeta without file", document(clip(ClipAttributes, Video + Audio + without(Rtmeta, "file"))),
         "no file in Rtmeta"},
        {"rtmeta without type", document(clip(ClipAttributes, Video + Audio + without(Rtmeta, "type"))),
         "no type in Rtmeta"},
        {"rtmeta without header", document(clip(ClipAttributes, Video + Audio + without(Rtmeta, "header"))),
         "no header in Rtmeta"},
        {"editlistTable without path", R + "<clipTable path='p'/><editlistTable/></indexFile>",
         "no path in EditlistTable"},
        {"editlist without editlistId", document(clip(), editlist(without(EditlistAttributes, "editlistId"))),
         "no id in Editlist"},
        {"editlist without umid", document(clip(), editlist(without(EditlistAttributes, "umid"))),
         "no umid in Editlist"},
        {"editlist without file", document(clip(), editlist(without(EditlistAttributes, "file"))),
         "no file in Editlist"},
        {"editlist without fps", document(clip(), editlist(without(EditlistAttributes, "fps"))),
         "no fps values in Editlist"},
        {"editlist with an empty fps", document(clip(), editlist(with(EditlistAttributes, "fps", " "))),
         "no fps values in Editlist"},
        {"editlist without videoCodec", document(clip(), editlist(without(EditlistAttributes, "videoCodec"))),
         "no video codec values in Editlist"},
        {"playlist without file", document(clip(), editlist(EditlistAttributes, without(Playlist, "file"))),
         "no file in Playlist"},
        // Required children, checked at the end tags.
        {"clip without audio", document(clip(ClipAttributes, Video + Rtmeta)), "audio channel = 0"},
        {"clip with nine audio", document(clip(ClipAttributes, Video + times(9, Audio) + Rtmeta)),
         "audio channel = 9"},
        {"clip without video", document(clip(ClipAttributes, Audio + Rtmeta)), "no video in Clip"},
        {"clip without rtmeta", document(clip(ClipAttributes, Video + Audio)), "no rtmeta in Clip"},
        {"root without tables", R + "</indexFile>", "ClipTable element non-existent"},
        {"root with only a clip table", R + "<clipTable path='p'/></indexFile>", "EditlistTable element non-existent"},
        // Values.
        {"another namespace", document(clip(), "", with(RootAttributes, "xmlns", "urn:schemas-glimmerDisc:indes")),
         "unknown xmlns attribute value: urn:schemas-glimmerDisc:indes"},
        {"midunId not hexadecimal", document(clip(), "", with(RootAttributes, "midunId", "0011xx")),
         "hexBinary, invalid character"},
        {"a 64-digit umid",
         document(clip(with(ClipAttributes, "umid",
                            "060A2B340101010501010D2313000000FA70449406C9203180E3491AB99A973E"))),
         "invalid string length"},
        // Numbers: whole decimal numbers in their type's range only.
        {"a dur of 10^12", document(clip(ClipAttributes + " dur='1000000000000'")), "value exceeds the limit"},
        {"a dur of 2^32", document(clip(ClipAttributes + " dur='4294967296'")), "value exceeds the limit"},
        {"a dur of 1e9", document(clip(ClipAttributes + " dur='1e9'")), "invalid string"},
        {"an empty dur", document(clip(ClipAttributes + " dur=''")), "invalid string length"},
        {"a dur after a blank", document(clip(ClipAttributes + " dur=' 5'")), "invalid string"},
        {"a dur with a letter after it", document(clip(ClipAttributes + " dur='5x'")), "invalid string"},
        {"a dur with a plus sign", document(clip(ClipAttributes + " dur='+5'")), "invalid string"},
        {"a negative ch", document(clip(ClipAttributes + " ch='-1'")), "value exceeds the limit"},
        {"a header of 1.5",
         document(clip(ClipAttributes, "<video " + Umid + " file='v' type='Mivo50' header='1.5'/>" + Audio + Rtmeta)),
         "invalid string"},
        {"an edit list's dur of -1", document(clip(), editlist(EditlistAttributes + " dur='-1'")),
         "value exceeds the limit"},
        {"an unknown attribute", document(clip(ClipAttributes + " color='red'")), "unknown attribute: color"},
        {"playable yes", document(clip(ClipAttributes + " playable='yes'")), "invalid parameter"},
        {"a referer that is no id", document(clip(ClipAttributes + " referer='C0001 X0001'")), "invalid parameter"},
        {"clipId C0000", document(clip(with(ClipAttributes, "clipId", "C0000"))), "invalid id"},
        {"fps 25P", document(clip(with(ClipAttributes, "fps", "25P"))), "invalid string"},
        {"trackDst CH9",
         document(clip(ClipAttributes, Video + "<audio " + Umid + " file='a' type='LPCM16' trackDst='CH9'/>" + Rtmeta)),
         "invalid string"},
        {"an edit list's second codec unknown",
         document(clip(), editlist(with(EditlistAttributes, "videoCodec", "Mivo50 Mivo60"))),
         "invalid string"},
        // The document itself.
        {"empty stream", "", "unknown error on parsing INDEX"},
        {"malformed", document().substr(0, 200), "unknown error on parsing INDEX"},
        {"undeclared prefix", "<if:indexFile/>", "unknown error on parsing INDEX"},
        {"another root", "<foo><bar/></foo>", "no root element"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        std::istringstream in(row.document);
        // A document the reader accepts leaves the code at 0, which no row expects, so a rule that
        // stops being enforced fails its row.
        SDKFailure const failure = sdkFailure([&] { IndexFileParser::exec(in); });
        EXPECT_EQ(failure.code, row.code);
        // The code expected by the row picks the frame, and the whole text is compared, so a
        // change of wording in either part shows here. Both checks are EXPECT, so one bad row
        // doesn't keep the others from running.
        EXPECT_EQ(failure.text, row.code == -1 ? internalError(row.message) : indexError(row.message));
    }
}

// The counterpart of the refusing test, holding the limits from the accepted side. An index
// namespace with version 1.00 or with no version is read, for example, while one with a letter
// changed in "index" is refused above.
TEST(IndexFileParser, ReadsWhatTheRulesAllow)
{
    using Check = std::function<void(IndexFileManager&)>;
    // The checks that use this capture it by reference, which holds because they run before the
    // test body ends.
    auto clipOf = [](IndexFileManager& m, wchar_t const* id) { return m.getRoot()->getClipTable()->getClip(id); };
    struct Row {
        char const* name;
        std::string document;
        // Called three times for a row: on the document as first read, and on what is read back
        // after writing it without and with a prefix. It may therefore only ask for what survives
        // writing, such as the current namespace for a document that came in with an older one.
        Check check;
    } const rows[] = {
        {"an older namespace",
         document(clip(), "", with(RootAttributes, "xmlns", "urn:schemas-glimmerDisc:index:ver.1.00")),
         [](IndexFileManager& m) { EXPECT_EQ(m.getXmlns(), XMLNS_1_30); }},
        {"the namespace without version",
         document(clip(), "", with(RootAttributes, "xmlns", "urn:schemas-glimmerDisc:index")),
         [](IndexFileManager& m) { EXPECT_EQ(m.getNumberOfClips(), 1u); }},
        {"every element prefixed",
         "<if:indexFile xmlns:if='urn:schemas-glimmerDisc:index:ver.1.30' midunId='00112233445566778899AABBCCDDEEFF'>"
         "<if:clipTable path='p'><if:clip " + ClipAttributes + "><if:video " + Umid + " file='v' type='Mivo50'/>"
         "<if:audio " + Umid + " file='a' type='LPCM16' trackDst='CH1'/><if:rtmeta file='r' type='basic' header='0'/>"
         "</if:clip></if:clipTable><if:editlistTable path='p'/></if:indexFile>",
         [](IndexFileManager& m) {
             // The namespace is bound to a prefix here, yet midunId is written without one and is
             // found. The refusing test has the reverse: a prefixed midunId counts as missing.
             EXPECT_EQ(m.getMidunId(), L"00112233445566778899AABBCCDDEEFF");
             EXPECT_EQ(m.getVideoFile(L"C0001"), L"v");
         }},
        {"a clip without dur, ch, header or playable", document(),
         [&](IndexFileManager& m) {
             // A missing dur or ch reads as 0, so these getters give the same answer for an absent
             // value and a written 0.
             EXPECT_EQ(m.getClipDur(L"C0001"), 0u);
             EXPECT_EQ(m.getClipCh(L"C0001"), 0u);
             // The header may be left out of a video or an audio, but an rtmeta without one is
             // refused.
             EXPECT_EQ(m.getVideoHeader(L"C0001"), 0);
             EXPECT_EQ(m.getAudioHeader(L"C0001", 0), 0);
             // A clip is playable unless the attribute says otherwise.
             EXPECT_TRUE(clipOf(m, L"C0001")->isPlayable());
         }},
        {"referers and playable false", document(clip(ClipAttributes + " referer='C0001 E0002' playable='false'")),
         [&](IndexFileManager& m) {
             // The list is split at the blank. E0002 is not in this document, so a referer has to
             // look like an id but needn't name an entry that exists.
             EXPECT_EQ(clipOf(m, L"C0001")->getNumberOfReferers(), 2u);
             EXPECT_FALSE(clipOf(m, L"C0001")->isPlayable());
         }},
        {"eight audio channels", document(clip(ClipAttributes, Video + times(8, Audio) + Rtmeta)),
         [](IndexFileManager& m) { EXPECT_EQ(m.getNumberOfAudio(L"C0001"), 8u); }},
        {"an edit list's rates and codecs, no aspect ratio",
         document(clip(), editlist(with(with(EditlistAttributes, "fps", "29.97p 59.94i"), "videoCodec",
                                        "Mivo50 DV25DATA_411"))),
         [](IndexFileManager& m) {
             auto const& fps = m.getEditlistFps(L"E0001");
             // Stops this check before the two values are indexed if the count is wrong. Inside a
             // lambda the ASSERT leaves only the lambda, and the row goes on to its next step.
             ASSERT_EQ(fps.size(), 2u);
             EXPECT_EQ(fps[0].toString(), L"29.97p");
             EXPECT_EQ(fps[1].toString(), L"59.94i");
             EXPECT_EQ(m.getEditlistVideoCodecs(L"E0001").size(), 2u);
             EXPECT_TRUE(m.getEditlistAspectRatio(L"E0001").isEmpty());
         }},
        {"a meta in an edit list joins it", document(clip(), editlist(EditlistAttributes, Playlist + Meta)),
         [](IndexFileManager& m) {
             // While an edit list is open the meta belongs to it, even though a clip has been read
             // before; the clip's count below must stay 0.
             EXPECT_EQ(m.getNumberOfEditlistMeta(L"E0001"), 1u);
             EXPECT_EQ(m.getNumberOfClipMeta(L"C0001"), 0u);
         }},
        {"a meta in an edit list joins it, the clip table empty", document("", editlist(EditlistAttributes, Meta)),
         [](IndexFileManager& m) { EXPECT_EQ(m.getMetaFile(L"E0001", 0), L"C0001M01.XML"); }},
        {"an unknown element is passed over, its children read",
         document(clip(ClipAttributes, Video + Audio + "<comment color='red'>" + Meta + "</comment>" + Rtmeta)),
         [](IndexFileManager& m) { EXPECT_EQ(m.getNumberOfClipMeta(L"C0001"), 1u); }},
        {"a meta directly in the clip table joins the last clip",
         document(clip() + clip(with(ClipAttributes, "clipId", "C0002")) + Meta),
         [](IndexFileManager& m) {
             // Both clips are already closed when this meta comes, so it goes to the one read
             // last, C0002, and not to the first.
             EXPECT_EQ(m.getNumberOfClipMeta(L"C0001"), 0u);
             EXPECT_EQ(m.getNumberOfClipMeta(L"C0002"), 1u);
         }},
        {"a repeated clipId replaces the clip and moves it last",
         document(clip() + clip(with(ClipAttributes, "clipId", "C0002")) +
                  clip(with(ClipAttributes, "file", "again.SMI"))),
         [](IndexFileManager& m) {
             // The ids come in as C0001, C0002, C0001. The third clip takes the place of the
             // first, but at the end of the order, so two clips are left with C0002 in front.
             EXPECT_EQ(m.getClipIds(), (std::vector<std::wstring>{L"C0002", L"C0001"}));
             // The file name shows that the later clip's values won, not only that its position
             // changed.
             EXPECT_EQ(m.getRoot()->getClipTable()->getClip(L"C0001")->getFileAsString(), L"again.SMI");
         }},
        {"both tables empty", document(""),
         [](IndexFileManager& m) {
             EXPECT_EQ(m.getNumberOfClips(), 0u);
             EXPECT_EQ(m.getNumberOfEditlists(), 0u);
         }},
        {"text and white space between the tags",
         "<?xml version='1.0'?>\n<indexFile " + RootAttributes + ">\n text <clipTable path='p'>x" + clip() +
             "</clipTable>\n<editlistTable path='q'>y</editlistTable></indexFile>",
         [](IndexFileManager& m) { EXPECT_EQ(m.getEDTRPath(), L"q"); }},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // A new manager for each row, so that no clip or edit list of an earlier row can satisfy a
        // check.
        IndexFileManager manager;
        std::istringstream in(row.document);
        SDKFailure const failure = sdkFailure([&] { manager.parse(in); });
        // The check needs a document that was read, so a refusal ends the whole test here and
        // prints the reader's message.
        ASSERT_EQ(failure.code, 0) << failure.text;
        row.check(manager);
        // What the reader accepts writes back, without and under a prefix,
        // and reads back as the same document.
        for (wchar_t const* prefix : {static_cast<wchar_t const*>(nullptr), L"if"}) {
            std::ostringstream out;
            SDKFailure const writing = sdkFailure([&] { manager.serialize(out, prefix); });
            ASSERT_EQ(writing.code, 0) << writing.text;
            IndexFileManager again;
            std::istringstream back(out.str());
            // Not wrapped in sdkFailure(): an exception from reading our own output goes up to
            // GoogleTest and fails the test.
            again.parse(back);
            row.check(again);
            std::ostringstream twice;
            again.serialize(twice, prefix);
            // The second writing is compared with the first and not with the input, since the
            // input may hold things the reader passes over, such as text between tags or unknown
            // elements. Once written, the form must no longer change.
            EXPECT_EQ(twice.str(), out.str());
        }
    }
}

// A small index with the given root attributes and text inside its clip,
// which the reader passes over.
DocumentShape const Shape{"indexFile", [](std::string const& attributes, std::string const& text) {
                              // The extra text goes behind the required children, so the clip
                              // stays complete and a refusal comes from the added piece. The
                              // attributes are joined directly to RootAttributes and must bring
                              // their own leading blank.
                              return document(clip(ClipAttributes, ClipChildren + text), "",
                                              RootAttributes + attributes);
                          }};

TEST(IndexFileParser, RefusesHostileDocuments)
{
    expectHostileDocumentsRefused(Shape, IndexDocument, [](std::istream& in) { IndexFileParser::exec(in); });
}

TEST(IndexFileParser, TheFuzzEntryPointTakesDamagedIndexes)
{
    // The source document has every kind of element the rows use, with the optional subStream,
    // meta and playlist too, so the damage can fall on any of them.
    std::vector<std::string> inputs = DocumentFuzz::damagedCopies(
        document(clip(ClipAttributes, ClipChildren + SubStream + Meta), editlist(EditlistAttributes, Playlist + Meta)));
    // INDEX_FIXTURES must expand to a string literal, because the compiler joins it to the file
    // name.
    std::ifstream file(INDEX_FIXTURES "/index-discs-prefixed.xml");
    inputs.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // The tab is written as a reference because XML turns a literal tab in an attribute value into
    // a blank, while "&#9;" stays a tab. The list also names C0002 twice.
    inputs.push_back(document(clip(ClipAttributes + " referer='C0002&#9;C0001 C0002'")));
    inputs.push_back(nestedEntities(Shape, 3));
    // The references put a tab, a line feed, a carriage return and the characters &, < and \" into
    // the value itself; written literally, the white space would become blanks and the < would
    // make the document malformed.
    inputs.push_back(document(clip(with(ClipAttributes, "file", "a&#9;b&#10;c&#13;&amp;&lt;&quot;"))));
    // Intact and damaged inputs alike must give 0, so the result doesn't tell whether a document
    // was accepted. The length is passed along with the bytes, and the input isn't cut at a zero
    // byte.
    for (std::string const& input : inputs)
        EXPECT_EQ(fuzzIndexFile(reinterpret_cast<std::uint8_t const*>(input.data()), input.size()), 0) << input;
}
