// The index file manager over a hand-written index of three clips (HD with
// a sub-stream and ancillary data, D-10 with eight channels, DV) and two
// edit lists, once unprefixed and once prefixed: every query answered in one
// table, the index written and read back with the same answers, and the
// manager's own operations.
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/WellFormed.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/HexCharUtil.h"
#include "ZentSDK/XML/IndexFileManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

using namespace ZENTCORE::GDXML;
using namespace ZENTCORE::GDXML::NS_INDEX;

namespace {

// Reads a whole fixture file into memory. A file that cannot be opened is recorded as a failure
// but does not stop the test, which then goes on with an empty document.
std::string fixture(char const* name)
{
    std::ifstream file(std::string(INDEX_FIXTURES "/") + name);
    EXPECT_TRUE(file.good()) << name;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Parses the document into a new manager that the caller owns. The stream ends with this function,
// so the tree must not depend on it; a parse that fails throws and no manager is returned.
std::unique_ptr<IndexFileManager> read(std::string const& document)
{
    auto manager = std::make_unique<IndexFileManager>();
    std::istringstream in(document);
    manager->parse(in);
    return manager;
}

// A null prefix writes unprefixed tags. The prolog is kept, so the result is a complete document
// that read can take back.
std::string written(IndexFileManager& manager, wchar_t const* prefix)
{
    std::ostringstream out;
    manager.serialize(out, prefix);
    return out.str();
}

// The text with every `from` replaced by `to`.
std::string replaced(std::string text, std::string const& from, std::string const& to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, since an empty one is found
    // at every position.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The values of the attribute `name` in the order written.
std::vector<std::string> values(std::string const& document, std::string const& name)
{
    std::vector<std::string> found;
    // The leading blank makes the whole attribute name match, so that asking for "file" does not
    // find a longer name that merely ends in it.
    std::string const start = " " + name + "=\"";
    for (std::size_t at = document.find(start); at != std::string::npos; at = document.find(start, at + 1)) {
        std::size_t const begin = at + start.size();
        // The value runs up to the next quote and is taken as written, without resolving entities.
        found.push_back(document.substr(begin, document.find('"', begin) - begin));
    }
    return found;
}

// Entries built in memory that the reader would refuse: a clip and an edit
// list with nothing but their ids (C0009, E0009), and a clip with no
// duration whose video has nothing set (C0008).
void addBareEntries(IndexFileManager& manager)
{
    // The id has to be set before the push, since it is the key under which the table stores the
    // clip.
    auto const clip = std::make_shared<ClipElement>();
    clip->setId(std::wstring(L"C0009"));
    manager.getRoot()->getClipTable()->push_backClip(clip);
    auto const empty = std::make_shared<ClipElement>();
    empty->setId(std::wstring(L"C0008"));
    // A new clip starts with the duration 0, so it must be cleared to make the query for C0008
    // fail with "value is not set".
    empty->clearDur();
    empty->setVideo(std::make_shared<VideoElement>());
    // The begin is cleared too, yet the query for C0008 expects 0. A sub-stream without a begin,
    // as in C0003, is expected to fail instead.
    empty->getVideo()->clearClipBegin();
    manager.getRoot()->getClipTable()->push_backClip(empty);
    auto const editlist = std::make_shared<EditlistElement>();
    editlist->setId(std::wstring(L"E0009"));
    manager.getRoot()->getEditlistTable()->push_backEditlist(editlist);
}

// Answers as text: a typed value's text or "(not set)", a list's entries
// joined, a UMID's 64 digits.
std::wstring text(std::wstring const& value)
{
    return value;
}
std::wstring text(GenericDataTypeInterface const& value)
{
    return value.isEmpty() ? L"(not set)" : value.toString();
}
// Calls text for each element, so the overloads for strings and typed values must be declared
// above this template to be found. An empty list gives an empty text, as expected for the rates of
// E0009.
template <class T>
std::wstring text(std::vector<T> const& values)
{
    std::wstring joined;
    for (T const& value : values)
        joined += (joined.empty() ? L"" : L" ") + text(value);
    return joined;
}
std::wstring text(UMID const& umid)
{
    return hexText(umid.data(), umid.size());
}
// bool is arithmetic too, but a plain function wins over the template below, so answers read
// "true" and "false" instead of 1 and 0.
std::wstring text(bool value)
{
    return value ? L"true" : L"false";
}
// The constraint keeps typed values out. An unconstrained template would match their exact class
// and win over the overload that takes them through their base class.
template <class Number>
    requires std::is_arithmetic_v<Number>
std::wstring text(Number value)
{
    return std::to_wstring(value);
}

// What a failure with code -1 says, as "error: " + its message.
std::wstring error(std::string const& message)
{
    return L"error: " + util::widen(message);
}

// One row of the query table: the source text of the call, which labels a mismatch, the call
// itself, and the text it must answer. The call gets a const manager, so the queries must work
// without changing it.
struct Query {
    char const* call;
    std::function<std::wstring(IndexFileManager const&)> ask;
    std::wstring expected;
};

// The answer of `ask`: its text, or the failure ("error: " + message; any
// code other than -1 is reported as such).
std::wstring answer(Query const& query, IndexFileManager const& manager)
{
    std::wstring result;
    SDKFailure const failure = sdkFailure([&] { result = query.ask(manager); });
    // Code 0 stands for a call that did not throw, so the result was assigned.
    if (failure.code == 0)
        return result;
    std::string const prefix = "Internal ZentSDK error (";
    // Another code or another wording becomes a text that no expectation in the table contains, so
    // it shows up as a mismatch with its message.
    if (failure.code != -1 || !failure.text.starts_with(prefix))
        return L"unexpected failure: " + util::widen(failure.text);
    // Cuts off the opening wording and the closing parenthesis: "Internal ZentSDK error (no clip
    // element)" becomes "error: no clip element", the form the table uses.
    return error(failure.text.substr(prefix.size(), failure.text.size() - prefix.size() - 1));
}

// The full 64-digit form of a 44-digit UMID of the fixture.
std::wstring umid(std::wstring const& shortText)
{
    // 20 digits of prefix and 44 from the document make the 64 that the manager answers, although
    // the document holds the short form.
    return L"060A2B34010101050101" + shortText;
}

// Uses the call twice, once as text for the label and once as code on the manager m. A call with
// several arguments still counts as one macro argument, because its commas stand inside
// parentheses.
#define QUERY(call, expected) {#call, [](IndexFileManager const& m) { return text(m.call); }, expected}

// Every query over the fixture (with the bare entries added), in the
// manager's order.
std::vector<Query> const& queries()
{
    // Built on first use and shared by every test that asks. The index queries try both sides of
    // the limit: C0001 has two audio elements, so index 1 answers and index 2 is an error. The
    // meta queries take clip and edit list ids alike; an id that is neither, such as X0001 or an
    // empty one, is expected to end as "no editlist element".
    static std::vector<Query> const table = {
        QUERY(getClipUmid(L"C0001"), umid(L"0D2313000000FA70449406C9203180E3491AB99A973E")),
        QUERY(getClipUmid(L"C0009"), error("value is not set")),
        QUERY(getClipUmid(L"C0404"), error("no clip element")),
        QUERY(getClipFps(L"C0001"), L"59.94i"),
        QUERY(getClipFps(L"C0002"), L"50i"),
        QUERY(getClipDur(L"C0001"), L"600"),
        QUERY(getClipDur(L"C0003"), L"300"),
        QUERY(getClipDur(L"C0008"), error("value is not set")),
        QUERY(getClipCh(L"C0002"), L"8"),
        QUERY(getClipAspectRatio(L"C0001"), L"16:9"),
        QUERY(getClipAspectRatio(L"C0003"), L"(not set)"),
        QUERY(testVideo(L"C0001"), L"true"),
        QUERY(testVideo(L"C0009"), L"false"),
        QUERY(testVideo(L"C0404"), error("no clip element")),
        QUERY(getNumberOfAudio(L"C0001"), L"2"),
        QUERY(getNumberOfAudio(L"C0002"), L"8"),
        QUERY(getNumberOfAudio(L"C0003"), L"4"),
        QUERY(testSubStream(L"C0001"), L"true"),
        QUERY(testSubStream(L"C0002"), L"false"),
        QUERY(getNumberOfClipMeta(L"C0001"), L"2"),
        QUERY(getNumberOfClipMeta(L"C0002"), L"1"),
        QUERY(testRtmeta(L"C0001"), L"true"),
        QUERY(testRtmeta(L"C0009"), L"false"),
        QUERY(getEditlistUmid(L"E0001"), umid(L"0D23130000002928541374DA7BB7556D8A434069D898")),
        QUERY(getEditlistUmid(L"E0009"), error("value is not set")),
        QUERY(getEditlistUmid(L"C0001"), error("no editlist element")),
        QUERY(getEditlistFps(L"E0001"), L"59.94i 29.97p"),
        QUERY(getEditlistFps(L"E0002"), L"50i 25p"),
        QUERY(getEditlistFps(L"E0009"), L""),
        QUERY(getEditlistDur(L"E0001"), L"900"),
        QUERY(getEditlistCh(L"E0002"), L"8"),
        QUERY(getEditlistAspectRatio(L"E0002"), L"mixed"),
        QUERY(getEditlistAspectRatio(L"E0009"), L"(not set)"),
        QUERY(getEditlistVideoCodecs(L"E0001"), L"MPEG2HD50_1920_1080_422P@HL DV25DATA_411"),
        QUERY(getEditlistVideoCodecs(L"E0002"), L"Mivo50 Mivo40"),
        QUERY(testPlaylist(L"E0001"), L"true"),
        QUERY(testPlaylist(L"E0009"), L"false"),
        QUERY(getNumberOfEditlistMeta(L"E0001"), L"1"),
        QUERY(getNumberOfEditlistMeta(L"E0002"), L"2"),
        QUERY(getVideoUmid(L"C0001"), umid(L"0D2313000000FC7568929DB091B9ECF474C9475DEB08")),
        QUERY(getVideoFile(L"C0002"), L"C0002V01.MXF"),
        QUERY(getVideoFile(L"C0009"), error("no video element")),
        QUERY(getVideoType(L"C0001"), L"MPEG2HD50_1920_1080_422P@HL"),
        QUERY(getVideoType(L"C0003"), L"DV25DATA_411"),
        QUERY(getVideoType(L"C0008"), L"(not set)"),
        QUERY(getVideoHeader(L"C0001"), L"65536"),
        QUERY(getVideoHeader(L"C0003"), L"0"),
        QUERY(getVideoClipBegin(L"C0001"), L"30"),
        QUERY(getVideoClipBegin(L"C0002"), L"0"),
        QUERY(getVideoClipBegin(L"C0008"), L"0"),
        QUERY(getAudioUmid(L"C0001", 1), umid(L"0D23130000000D429C66E6ECBA78A91A469AA4E9AADC")),
        QUERY(getAudioFile(L"C0001", 0), L"C0001A01.MXF"),
        QUERY(getAudioFile(L"C0002", 7), L"C0002A08.MXF"),
        QUERY(getAudioFile(L"C0001", 2), error("no audio element")),
        QUERY(getAudioFile(L"C0003", 4), error("no audio element")),
        QUERY(getAudioType(L"C0001", 0), L"LPCM24"),
        QUERY(getAudioType(L"C0003", 3), L"LPCM16"),
        QUERY(getAudioHeader(L"C0002", 0), L"16384"),
        QUERY(getAudioHeader(L"C0003", 0), L"0"),
        QUERY(getAudioTrackDst(L"C0002", 7), L"CH8"),
        QUERY(getAudioTrackDst(L"C0001", 1), L"CH2"),
        QUERY(getSubStreamUmid(L"C0003"), umid(L"0D2313000000D8A614CF5EFAD69754F09B3F23942EAF")),
        QUERY(getSubStreamFile(L"C0001"), L"C0001S01.MXF"),
        QUERY(getSubStreamFile(L"C0002"), error("no subStream element")),
        QUERY(getSubStreamType(L"C0001"), L"GD-SubStream"),
        QUERY(getSubStreamHeader(L"C0001"), L"8192"),
        QUERY(getSubStreamClipBegin(L"C0001"), L"30"),
        QUERY(getSubStreamClipBegin(L"C0003"), error("value is not set")),
        QUERY(getMetaFile(L"C0001", 0), L"C0001M01.XML"),
        QUERY(getMetaFile(L"C0001", 1), L"C0001I01.PPN"),
        QUERY(getMetaFile(L"C0001", 2), error("no meta element")),
        QUERY(getMetaFile(L"E0002", 1), L"E0002I01.PPN"),
        QUERY(getMetaFile(L"E0001", 1), error("no meta element")),
        QUERY(getMetaFile(L"", 0), error("no editlist element")),
        QUERY(getMetaFile(L"X0001", 0), error("no editlist element")),
        QUERY(getMetaType(L"C0001", 1), L"GD-PP"),
        QUERY(getMetaType(L"E0001", 0), L"GD-Meta"),
        QUERY(getRtmetaFile(L"C0002"), L"C0002R01.BIM"),
        QUERY(getRtmetaFile(L"C0009"), error("no rtmeta element")),
        QUERY(getRtmetaType(L"C0001"), L"s436m_anc1024"),
        QUERY(getRtmetaType(L"C0003"), L"cameraMeta"),
        QUERY(getRtmetaHeader(L"C0001"), L"1024"),
        QUERY(getRtmetaHeader(L"C0003"), L"0"),
        QUERY(getRtmetaS436MDataSize(L"C0001"), L"1024"),
        QUERY(getRtmetaS436MDataSize(L"C0002"), L"0"),
        QUERY(getPlaylistFile(L"E0002"), L"E0002P01.SMI"),
        QUERY(getPlaylistFile(L"E0009"), error("no playlist element")),
    };
    return table;
}

#undef QUERY

// Changes the manager it is given, so counts or a written document must be taken before. Calling
// it twice is harmless to the answers, since the bare entries replace themselves under the same
// ids.
void expectAnswers(IndexFileManager& manager)
{
    // Has to precede the loop, because the rows for C0008, C0009 and E0009 ask for these entries.
    addBareEntries(manager);
    for (Query const& query : queries())
        EXPECT_EQ(answer(query, manager), query.expected) << query.call;
}

} // namespace

TEST(IndexQueries, AnswerForEveryClipEditListAndEssenceOfTheFixture)
{
    for (char const* name : {"index-discs.xml", "index-discs-prefixed.xml"}) {
        SCOPED_TRACE(name);
        // The manager is a temporary that lives until the end of this statement. That is long
        // enough, since the answers are turned into text while it exists.
        expectAnswers(*read(fixture(name)));
    }
}

TEST(IndexQueries, TypedValuesAreReferencesIntoTheTree)
{
    auto const manager = read(fixture("index-discs.xml"));
    auto const clip = manager->getRoot()->getClipTable()->getClip(L"C0001");
    // Compares addresses, not values: an equal copy would not pass. The references therefore show
    // later changes to the tree and are good only as long as the element they point into.
    EXPECT_EQ(&manager->getClipFps(L"C0001"), &clip->getFps());
    EXPECT_EQ(&manager->getAudioTrackDst(L"C0001", 1), &clip->getAudio(1)->getTrackDst());
    EXPECT_EQ(&manager->getEditlistFps(L"E0001"),
              &manager->getRoot()->getEditlistTable()->getEditlist(L"E0001")->getFpsValues());
    // The list of ids is the table's own as well, so a caller that keeps this reference while
    // erasing clips sees the list change.
    EXPECT_EQ(&manager->getClipIds(), &manager->getRoot()->getClipTable()->getIdArray());
    // An absent value reads as not set, and says so only when asked.
    clip->getAudio(0)->clearTrackDst();
    clip->getVideo()->clearType();
    // Asks through a const manager, as the query table does.
    IndexFileManager const& shared = *manager;
    TrackType const& track = shared.getAudioTrackDst(L"C0001", 0);
    EXPECT_TRUE(track.isEmpty());
    EXPECT_EQ(xmlFailure([&] { track.getTrackNumber(); }), "value is not set");
    EXPECT_TRUE(shared.getVideoType(L"C0001").isEmpty());
}

TEST(IndexQueries, TheIndexWrittenBackReadsWithTheSameAnswers)
{
    // One expected document for both fixtures: once parsed, the prefix of the input must leave no
    // trace in the output.
    std::string const golden = fixture("index-discs-written.xml");
    for (char const* name : {"index-discs.xml", "index-discs-prefixed.xml"}) {
        // The cast gives both entries the same type; a bare nullptr beside a string would leave
        // the list without a common one.
        for (wchar_t const* prefix : {static_cast<wchar_t const*>(nullptr), L"if"}) {
            SCOPED_TRACE(std::string(name) + (prefix ? " written with if" : " written unprefixed"));
            auto const first = read(fixture(name));
            std::string const document = written(*first, prefix);
            EXPECT_EQ(xmllintFindings(document), "");
            if (prefix == nullptr) {
                EXPECT_EQ(document, golden);
            } else {
                EXPECT_NE(document.find("<if:indexFile xmlns:if=\"urn:schemas-glimmerDisc:index:ver.1.30\""),
                          std::string::npos);
                // Removing the prefix from the tags leaves one difference, the namespace
                // declaration, so the expected text gets xmlns:if in place of xmlns. Attributes
                // carry no prefix in either form.
                EXPECT_EQ(replaced(replaced(document, "<if:", "<"), "</if:", "</"),
                          replaced(golden, "xmlns=", "xmlns:if="));
            }
            // The writer declares ver.1.30 whatever the document read had declared.
            EXPECT_EQ(document.find("ver.1.20"), std::string::npos);
            std::vector<std::string> const umids = values(document, "umid");
            // 24 in all. The 14 audio elements are the 2, 8 and 4 of the three clips, and the two
            // sub-streams belong to C0001 and C0003.
            EXPECT_EQ(umids.size(), 3u + 2u + 3u + 14u + 2u); // clips, edit lists, video, audio, sub-streams
            for (std::string const& umid : umids)
                EXPECT_EQ(umid.size(), 44u) << umid;
            // One value for three clips: a clip without referers has no such attribute, while
            // playable below is written for each of them.
            EXPECT_EQ(values(document, "referer"), std::vector<std::string>{"E0001 E0002"});
            EXPECT_EQ(values(document, "playable"), (std::vector<std::string>{"true", "false", "true"}));

            auto const second = read(document);
            // Writing what was just read must give the same text again, with the same prefix.
            EXPECT_EQ(written(*second, prefix), document);
            // Stays last, because it adds a clip whose video has no UMID, and with that entry the
            // writing above would fail.
            expectAnswers(*second);
        }
    }
}

TEST(IndexFileManager, ItsOwnOperationsAndTheirFailures)
{
    // How far the manager is set up before the action runs: untouched, with a root only, with a
    // root and two empty tables, or with the unprefixed fixture parsed.
    enum State { Empty, Root, Tables, Fixture };
    // One operation and how it must end. The place names the source file in which the failure has
    // to arise; rows that leave it out expect the manager's own file.
    struct Row {
        char const* name;
        State state;
        std::function<void(IndexFileManager&)> action;
        std::string failure; // "" when the action succeeds
        std::string place = "IndexFileManager.cpp";
    } const rows[] = {
        {"getXmlns, never parsed", Empty, [](IndexFileManager& m) { m.getXmlns(); }, "no root element"},
        {"getNumberOfClips, never parsed", Empty, [](IndexFileManager& m) { m.getNumberOfClips(); },
         "no root_ element"},
        {"getEditlistIds, never parsed", Empty, [](IndexFileManager& m) { m.getEditlistIds(); }, "no root_ element"},
        {"setMidunId, never parsed", Empty, [](IndexFileManager& m) { m.setMidunId(std::wstring(L"00")); },
         "no root element"},
        {"setMidunId bytes, never parsed", Empty,
         [](IndexFileManager& m) { m.setMidunId(std::vector<unsigned char>{1}); }, "no root element"},
        {"getMidunIdAsVector, never parsed", Empty, [](IndexFileManager& m) { m.getMidunIdAsVector(); },
         "no root element"},
        {"serialize, never parsed", Empty, [](IndexFileManager& m) { written(m, nullptr); }, "no root element",
         "GenericXMLManager.cpp"},
        {"getClipUmid, never parsed", Empty, [](IndexFileManager& m) { m.getClipUmid(L"C0001"); },
         "no root_ element"},
        {"getPlaylistFile, never parsed", Empty, [](IndexFileManager& m) { m.getPlaylistFile(L"E0001"); },
         "no root_ element"},
        {"getNumberOfClips, no tables", Root, [](IndexFileManager& m) { m.getNumberOfClips(); },
         "no clipTable element"},
        {"getNumberOfEditlists, no tables", Root, [](IndexFileManager& m) { m.getNumberOfEditlists(); },
         "no editlistTable element"},
        {"setCLPRPath, no tables", Root, [](IndexFileManager& m) { m.setCLPRPath(L"/CLPR/"); },
         "no clipTable element"},
        {"getVideoFile, no tables", Root, [](IndexFileManager& m) { m.getVideoFile(L"C0001"); },
         "no clipTable element"},
        {"getMetaType of an edit list, no tables", Root, [](IndexFileManager& m) { m.getMetaType(L"E0001", 0); },
         "no editlistTable element"},
        {"getMidunId, not set", Root, [](IndexFileManager& m) { m.getMidunId(); }, "value is not set",
         "HexBinaryType.h"},
        {"setMidunId empty", Root, [](IndexFileManager& m) { m.setMidunId(std::wstring()); },
         "hexBinary, invalid string", "HexBinaryType.h"},
        {"setMidunId not hexadecimal", Root, [](IndexFileManager& m) { m.setMidunId(std::wstring(L"12G4")); },
         "hexBinary, invalid character", "HexBinaryType.h"},
        {"setMidunId no bytes", Root, [](IndexFileManager& m) { m.setMidunId(std::vector<unsigned char>()); },
         "invalid value", "HexBinaryType.h"},
        {"serialize without Midun id", Tables, [](IndexFileManager& m) { written(m, nullptr); }, "value is not set",
         "HexBinaryType.h"},
        {"getCLPRPath, never set", Tables, [](IndexFileManager& m) { m.getCLPRPath(); }, "value is not set",
         "StringType.h"},
        {"getEDTRPath, never set", Tables, [](IndexFileManager& m) { m.getEDTRPath(); }, "value is not set",
         "StringType.h"},
        {"getClipUmid without umid", Fixture,
         [](IndexFileManager& m) {
             // Takes the UMID out of the parsed tree first, since the reader's clips have one and
             // the query would otherwise answer.
             m.getRoot()->getClipTable()->getClip(L"C0001")->clearUmid();
             m.getClipUmid(L"C0001");
         },
         "value is not set", "UmidType.h"},
        {"setMidunId abc", Root,
         [](IndexFileManager& m) {
             // An odd number of digits is filled up with a zero on the right: abc becomes the
             // bytes AB C0, and zeros follow until the 16 bytes, or 32 digits, are full. The text
             // comes back in upper case.
             m.setMidunId(std::wstring(L"abc"));
             EXPECT_EQ(m.getMidunId(), L"ABC0" + std::wstring(28, L'0'));
             std::vector<unsigned char> expected(16, 0);
             expected[0] = 0xAB;
             expected[1] = 0xC0;
             EXPECT_EQ(m.getMidunIdAsVector(), expected);
         },
         ""},
        {"setMidunId 40 digits", Root,
         [](IndexFileManager& m) {
             // 40 digits are 20 bytes, of which the first 16 are kept; the last eight digits,
             // 01234567, are dropped without a failure.
             m.setMidunId(std::wstring(L"00112233445566778899aabbccddeeff01234567"));
             EXPECT_EQ(m.getMidunId(), L"00112233445566778899AABBCCDDEEFF");
         },
         ""},
        {"setMidunId 3 bytes", Root,
         [](IndexFileManager& m) {
             // Three bytes give six digits, and 13 zero bytes, or 26 digits, complete the 32.
             m.setMidunId(std::vector<unsigned char>{1, 2, 0xFE});
             EXPECT_EQ(m.getMidunId(), L"0102FE" + std::wstring(26, L'0'));
         },
         ""},
        {"createChildElements on an empty manager", Empty,
         [](IndexFileManager& m) {
             // Creates the missing root along with the tables, so the counts answer 0 instead of
             // failing.
             m.createChildElements();
             EXPECT_EQ(m.getNumberOfClips(), 0u);
             EXPECT_EQ(m.getNumberOfEditlists(), 0u);
             EXPECT_EQ(m.getXmlns(), XMLNS_1_30);
         },
         ""},
        {"createChildElements keeps the root", Fixture,
         [](IndexFileManager& m) {
             // On a loaded manager the tables are replaced by empty ones, while the root and its
             // Midun id stay.
             m.createChildElements();
             EXPECT_EQ(m.getNumberOfClips(), 0u);
             EXPECT_EQ(m.getMidunId(), L"A1B2C3D4E5F60718293A4B5C6D7E8F90");
         },
         ""},
        {"the namespace read is not kept", Fixture,
         [](IndexFileManager& m) { EXPECT_EQ(m.getXmlns(), L"urn:schemas-glimmerDisc:index:ver.1.30"); }, ""},
        {"paths", Fixture,
         [](IndexFileManager& m) {
             EXPECT_EQ(m.getCLPRPath(), L"/CLPR/");
             EXPECT_EQ(m.getEDTRPath(), L"/EDTR/");
             // An empty path counts as set and is returned, whereas a path never set throws.
             m.setCLPRPath(L"");
             EXPECT_EQ(m.getCLPRPath(), L"");
         },
         ""},
        {"testClip and testEditlist compare exactly", Fixture,
         [](IndexFileManager& m) {
             EXPECT_TRUE(m.testClip(L"C0002"));
             // The case matters, and so does the trailing blank tried on the edit list below.
             // E0001 is no clip because each table is asked for its own entries alone.
             EXPECT_FALSE(m.testClip(L"c0002"));
             EXPECT_FALSE(m.testClip(L"E0001"));
             EXPECT_TRUE(m.testEditlist(L"E0001"));
             EXPECT_FALSE(m.testEditlist(L"E0001 "));
         },
         ""},
        {"eraseClip keeps the order of the rest", Fixture,
         [](IndexFileManager& m) {
             // Erasing an id that the table does not hold is no failure and leaves all three clips
             // in place.
             m.eraseClip(L"C0404");
             EXPECT_EQ(m.getNumberOfClips(), 3u);
             m.eraseClip(L"C0002");
             EXPECT_EQ(m.getClipIds(), (std::vector<std::wstring>{L"C0001", L"C0003"}));
             EXPECT_FALSE(m.testClip(L"C0002"));
             m.eraseEditlist(L"E0001");
             EXPECT_EQ(m.getEditlistIds(), std::vector<std::wstring>{L"E0002"});
             m.clearClips();
             m.clearEditlists();
             EXPECT_EQ(m.getNumberOfClips() + m.getNumberOfEditlists(), 0u);
         },
         ""},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // A new manager for each row, so that no row sees what an earlier one changed.
        IndexFileManager manager;
        if (row.state == Root)
            manager.createRoot();
        // No createRoot is needed here, since createChildElements makes a missing root itself.
        if (row.state == Tables)
            manager.createChildElements();
        if (row.state == Fixture) {
            std::istringstream in(fixture("index-discs.xml"));
            manager.parse(in);
        }
        SDKFailure const failure = sdkFailure([&] { row.action(manager); });
        // Rows that must succeed are done once the code is 0; their own expectations already ran
        // inside the action. The checks below would not fit them, as there is no failure to look
        // at.
        if (row.failure.empty()) {
            EXPECT_EQ(failure.code, 0) << failure.text;
            continue;
        }
        EXPECT_EQ(failure.code, -1);
        EXPECT_EQ(failure.text, "Internal ZentSDK error (" + row.failure + ")");
        // Compared as a prefix, so whatever follows the source file in the reported place does not
        // matter.
        EXPECT_TRUE(failure.place.starts_with(placeOf(row.place))) << failure.place;
    }
}

TEST(IndexFileManager, AFailedParseKeepsTheEarlierDocument)
{
    auto const manager = read(fixture("index-discs.xml"));
    // Held to compare identity afterwards: the manager must keep this very root, not an equal one.
    auto const before = manager->getRoot();
    // Takes the attribute off the eighth audio element of C0002, the one at index 7, which leaves
    // well-formed XML that the reader must still refuse.
    std::string const broken = replaced(fixture("index-discs.xml"), "trackDst=\"CH8\"", "");
    std::istringstream in(broken);
    SDKFailure const failure = sdkFailure([&] { manager->parse(in); });
    // A fault in the document's content has its own code and wording, unlike the -1 and "Internal
    // ZentSDK error" of a wrong call.
    EXPECT_EQ(failure.code, -2001);
    EXPECT_EQ(failure.text, "Error in INDEX.XML content (no trackDst in Audio)");
    EXPECT_EQ(manager->getRoot(), before);
    // The earlier document must still answer everything, so nothing of the failed parse may have
    // reached its tree.
    expectAnswers(*manager);
}

TEST(IndexFileManager, WritesANewIndex)
{
    IndexFileManager manager;
    // Comes first because the setters need what it creates: without a root setMidunId fails, and
    // without tables so do the paths.
    manager.createChildElements();
    manager.setMidunId(std::wstring(L"A1B2C3D4E5F60718293A4B5C6D7E8F90"));
    manager.setCLPRPath(L"/CLPR/");
    manager.setEDTRPath(L"/EDTR/");
    std::string const unprefixed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<indexFile xmlns=\"urn:schemas-glimmerDisc:index:ver.1.30\" "
                                   "midunId=\"A1B2C3D4E5F60718293A4B5C6D7E8F90\">\n"
                                   "\t<clipTable path=\"/CLPR/\"/>\n"
                                   "\t<editlistTable path=\"/EDTR/\"/>\n"
                                   "</indexFile>\n";
    std::string const prefixed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<if:indexFile xmlns:if=\"urn:schemas-glimmerDisc:index:ver.1.30\" "
                                 "midunId=\"A1B2C3D4E5F60718293A4B5C6D7E8F90\">\n"
                                 "\t<if:clipTable path=\"/CLPR/\"/>\n"
                                 "\t<if:editlistTable path=\"/EDTR/\"/>\n"
                                 "</if:indexFile>\n";
    // The same manager is written twice with different prefixes, so the first writing must leave
    // nothing behind that affects the second.
    EXPECT_EQ(written(manager, nullptr), unprefixed);
    EXPECT_EQ(written(manager, L"if"), prefixed);
    // No name at all is no prefix: refused like every prefix that would
    // not give a namespace-correct document.
    std::ostringstream out;
    EXPECT_THROW(manager.serialize(out, L""), ZENTCORE::SDKException);
    // The refusal comes before any output, so not even the prolog reaches the stream.
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(xmllintFindings(unprefixed), "");
    EXPECT_EQ(xmllintFindings(prefixed), "");
    // Closes the circle: the prefixed document is read back and gives the Midun id that was set.
    EXPECT_EQ(read(prefixed)->getMidunId(), L"A1B2C3D4E5F60718293A4B5C6D7E8F90");
}
