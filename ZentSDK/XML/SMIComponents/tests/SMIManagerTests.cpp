// The SMIL document object: its answers on the clip and take information
// fixtures, every failure of its searches with its code, and round trips of
// both fixtures.
#include "ZentSDK/TestSupport/WellFormed.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/SMIManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

using namespace ZENTCORE::GDXML;
using namespace ZENTCORE::GDXML::NS_GD_EDL;

namespace {

// A fixture that cannot be opened gives an empty text, so the trouble first appears as a failure
// of the parse that follows.
std::string fixture(char const* name)
{
    std::ifstream in(std::string(SMI_FIXTURE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Failures of the reader and of the searches that a parse runs afterwards both pass through here,
// so a throw does not mean that the manager still holds its former root.
void parse(SMIManager& manager, std::string const& document)
{
    std::istringstream in(document);
    manager.parse(in);
}

std::string written(SMIManager& manager, wchar_t const* prefix)
{
    std::ostringstream out;
    manager.serialize(out, prefix);
    return out.str();
}

// Each character is widened by itself, which is right for the ASCII digits and names used here but
// would not decode UTF-8. The braces select the constructor that takes two iterators.
std::wstring wide(std::string const& text)
{
    return {text.begin(), text.end()};
}

// Every value of a tree, each set attribute by name, children in order: two
// trees are equal when their descriptions are.
std::string describe(MediaProtoAttrsElement const& e)
{
    std::wostringstream text;
    // Attributes that are not set are left out of the description altogether, so a value lost or
    // gained on the way changes the text. The generic parameter lets one lambda serve the
    // different attribute types.
    auto value = [&](wchar_t const* name, auto const& v) {
        if (!v.isEmpty())
            text << L" " << name << L"=" << v.toString();
    };
    value(L"src", e.getSrc());
    value(L"systemComponent", e.getSystemComponent());
    value(L"clipBegin", e.getClipBegin());
    value(L"clipEnd", e.getClipEnd());
    value(L"begin", e.getBegin());
    value(L"end", e.getEnd());
    value(L"header", e.getHeader());
    value(L"id", e.getId());
    value(L"title", e.getTitle());
    value(L"alt", e.getAlt());
    // The type attribute belongs to the derived elements, each with its own kind of value, so it
    // can only be reached after finding out which element this is. The same holds for the video
    // and audio attributes below.
    if (auto const* ref = dynamic_cast<RefElement const*>(&e))
        value(L"type", ref->getType());
    if (auto const* video = dynamic_cast<VideoElement const*>(&e)) {
        value(L"type", video->getType());
        value(L"aspectRatio", video->getAspectRatio());
        value(L"decBegin", video->getDecBegin());
        value(L"decEnd", video->getDecEnd());
        value(L"preDecDur", video->getPreDecDur());
        value(L"postDecDur", video->getPostDecDur());
    }
    if (auto const* audio = dynamic_cast<AudioElement const*>(&e)) {
        value(L"type", audio->getType());
        value(L"aspectRatio", audio->getAspectRatio());
        value(L"trackDst", audio->getTrackDst());
    }
    if (auto const* metastream = dynamic_cast<MetastreamElement const*>(&e))
        value(L"type", metastream->getType());
    std::wstring const w = text.str();
    return std::string(w.begin(), w.end());
}

std::string describe(SmilElement const& root)
{
    auto narrow = [](std::wstring const& w) { return std::string(w.begin(), w.end()); };
    // The root needs a UMID here, because getUmidAsString throws when none is set. Narrowing
    // character by character is enough for ASCII texts.
    std::string text = "smil " + narrow(root.getXmlns()) + " " + narrow(root.getUmidAsString()) + "\n";
    if (auto const head = root.getHead()) {
        text += " head\n";
        for (unsigned m = 0; m < head->getMetadataCount(); ++m) {
            text += "  metadata\n";
            // The entries are dereferenced without a test, so this is for trees that come from the
            // reader. A list can hold a null entry, as the search tests below show, and such a
            // tree must not be described.
            for (unsigned r = 0; r < head->getMetadata(m)->getRefCount(); ++r)
                text += "   ref" + describe(*head->getMetadata(m)->getRef(r)) + "\n";
        }
    }
    if (auto const body = root.getBody()) {
        text += " body\n";
        if (auto const par = body->getPar()) {
            text += "  par\n";
            // The par keeps one list for each kind of child. The description therefore shows the
            // order within a kind, but not how children of different kinds were mixed in the
            // document.
            for (unsigned i = 0; i < par->getRefCount(); ++i)
                text += "   ref" + describe(*par->getRef(i)) + "\n";
            for (unsigned i = 0; i < par->getVideoCount(); ++i)
                text += "   video" + describe(*par->getVideo(i)) + "\n";
            for (unsigned i = 0; i < par->getAudioCount(); ++i)
                text += "   audio" + describe(*par->getAudio(i)) + "\n";
            for (unsigned i = 0; i < par->getMetastreamCount(); ++i)
                text += "   metastream" + describe(*par->getMetastream(i)) + "\n";
        }
    }
    return text;
}

// The UMIDs are narrow strings because they are pasted into XML documents below; comparisons with
// the manager's answers go through wide().
std::string const ClipUmid = "060A2B340101010501010D4313000000A1B2C3D4E5F60718293A4B5C6D7E8F90";
// The second halves and the last digits differ, so a table that is out of order or repeats an
// entry cannot pass for the expected one.
std::string const TakeUmids[] = {
    "060A2B340101010501010D43130000001111111111111111111111111111111A",
    "060A2B340101010501010D43130000002222222222222222222222222222222B",
    "060A2B340101010501010D43130000003333333333333333333333333333333C",
};

} // namespace

TEST(SMIManager, AnswersOfAClipInformationDocument)
{
    SMIManager manager;
    parse(manager, fixture("smi-clipinfo.smi"));
    EXPECT_TRUE(manager.getIsClip());
    EXPECT_EQ(manager.getXmlns(), XMLNS1_20_CLIP);
    EXPECT_EQ(manager.getUMIDAsString(), wide(ClipUmid));
    UMID const umid = manager.getUmidAsUmid();
    EXPECT_EQ(umid.size(), 32u);
    // Byte 10 comes from digits 21 and 22 of the text, 0D, and byte 31 from the last two, 90.
    // Checking both ends shows that the whole text was converted in order.
    EXPECT_EQ(umid[10], 0x0D);
    EXPECT_EQ(umid[31], 0x90);
    EXPECT_EQ(manager.getClipInfoVideoSrc(), L"C0001V01.MXF");
    // The first metadata's NonRealTimeMeta ref, among refs of other types;
    // the second metadata is not looked at.
    EXPECT_EQ(manager.getClipInfoNonRealTimeMetadata(), L"C0001M01.XML");
    EXPECT_TRUE(manager.getTakeInfoRefUMIDs().empty());
}

TEST(SMIManager, AnswersOfATakeInformationDocument)
{
    SMIManager manager;
    parse(manager, fixture("smi-takeinfo.smi"));
    EXPECT_FALSE(manager.getIsClip());
    EXPECT_EQ(manager.getXmlns(), XMLNS1_20_TAKE);
    std::vector<std::wstring> expected;
    for (std::string const& umid : TakeUmids)
        expected.push_back(wide(umid));
    EXPECT_EQ(manager.getTakeInfoRefUMIDs(), expected);
    // The clip information searches are not run for a take information document, so their answers
    // stay empty.
    EXPECT_EQ(manager.getClipInfoVideoSrc(), L"");

    // The table grows with every take information parse, and a clip
    // information parse leaves it alone.
    parse(manager, fixture("smi-takeinfo.smi"));
    parse(manager, fixture("smi-clipinfo.smi"));
    // Two take information parses add three entries each, making six. Index 5 is then the third
    // entry of the second parse. Code that wants the table of one document alone needs a new
    // manager.
    EXPECT_EQ(manager.getTakeInfoRefUMIDs().size(), 6u);
    EXPECT_EQ(manager.getTakeInfoRefUMIDs()[5], expected[2]);
    EXPECT_EQ(manager.getClipInfoVideoSrc(), L"C0001V01.MXF");
}

TEST(SMIManager, SearchesOfDocumentsTheReaderLetsThrough)
{
    std::string const head = "<head><metadata><ref src=\"C0001M01.XML\" type=\"NonRealTimeMeta\"/></metadata></head>";
    std::string const par = "<par><video src=\"urn:smpte:umid:V\" type=\"Mivo50\" clipBegin=\"0\" clipEnd=\"1\"/>"
                            "<audio src=\"A\" trackDst=\"CH1\"/><metastream src=\"R\"/></par>";
    // The body with its par is the same in each document, so the cases differ only in the head
    // given as `h`.
    auto clip = [&](std::string const& h) {
        return "<smil xmlns=\"urn:schemas-glimmerDisc:edl:ver.1.20:clipInfo\" umid=\"" + ClipUmid + "\">" + h +
               "<body>" + par + "</body></smil>";
    };
    auto take = [&](std::string const& src) {
        return "<smil xmlns=\"urn:schemas-glimmerDisc:edl:ver.1.20:takeInfo\" umid=\"" + ClipUmid +
               "\"><body><par><ref src=\"" + src + "\" begin=\"0\" clipBegin=\"0\"/></par></body></smil>";
    };

    // A clip information document without head: the root and the video
    // source are the new document's all the same.
    SMIManager manager;
    // The failure comes from the metadata search, after the root has been stored and the video
    // source has been found. That order is why the answers below already belong to the document
    // whose parse failed.
    SDKFailure failure = sdkFailure([&] { parse(manager, clip("")); });
    EXPECT_EQ(failure.code, -1);
    EXPECT_EQ(failure.text, "Internal ZentSDK error (no Head element)");
    EXPECT_TRUE(manager.getIsClip());
    EXPECT_EQ(manager.getClipInfoVideoSrc(), L"urn:smpte:umid:V"); // as written, nothing removed

    struct Case {
        char const* name;
        std::string document;
        std::wstring nonRealTimeMetadata;
    } const clips[] = {
        {"refs of other types only",
         "<head><metadata><ref src=\"a\" type=\"GD-Meta\"/><ref src=\"b\" type=\"GD-PP\"/></metadata>"
         "<metadata><ref src=\"c\" type=\"NonRealTimeMeta\"/></metadata></head>",
         L""},
        {"the last of two wins",
         "<head><metadata><ref src=\"first\" type=\"NonRealTimeMeta\"/><ref src=\"x\" type=\"GD-PP\"/>"
         "<ref src=\"second\" type=\"NonRealTimeMeta\"/></metadata></head>",
         L"second"},
    };
    for (Case const& c : clips) {
        // In the first case the matching ref stands in the second metadata and is not found. In
        // the second, the search goes on after "first" and overwrites it with "second", so it must
        // run to the end of the first metadata.
        parse(manager, clip(c.document));
        EXPECT_EQ(manager.getClipInfoNonRealTimeMetadata(), c.nonRealTimeMetadata) << c.name;
    }

    SMIManager takes;
    // This src is just the 15 characters of the prefix, so what remains is empty. It is still
    // entered in the table, as an empty text.
    parse(takes, take("urn:smpte:umid:"));
    EXPECT_EQ(takes.getTakeInfoRefUMIDs(), std::vector<std::wstring>{L""});
    // With 13 characters the src is shorter than the prefix to be removed. The search refuses it
    // before entering anything, so the table keeps the one entry of the parse before.
    failure = sdkFailure([&] { parse(takes, take("urn:smpte:umi")); });
    EXPECT_EQ(failure.code, -2013);
    EXPECT_EQ(failure.text, "Error in Smi content (invalid src in Ref)");
    EXPECT_EQ(takes.getTakeInfoRefUMIDs().size(), 1u);
}

TEST(SMIManager, SearchesFailOnTreesWithoutWhatTheyLookFor)
{
    // The trees are built in code and handed over with setRoot, which allows shapes that a parse
    // would not deliver, such as a null entry or a ref without src.
    auto const withUmid = [] {
        auto root = std::make_shared<SmilElement>();
        root->setUmidFromString(std::wstring(ClipUmid.begin(), ClipUmid.end()));
        return root;
    };
    auto const withPar = [&](std::function<void(ParElement&)> const& fill) {
        auto root = withUmid();
        auto body = std::make_shared<BodyElement>();
        auto par = std::make_shared<ParElement>();
        fill(*par);
        body->setPar(par);
        root->setBody(body);
        return root;
    };
    auto const withMetadata = [&](std::function<void(MetadataElement&)> const& fill) {
        auto root = withUmid();
        auto head = std::make_shared<HeadElement>();
        auto metadata = std::make_shared<MetadataElement>();
        fill(*metadata);
        head->pushBackMetadata(metadata);
        root->setHead(head);
        return root;
    };
    // The type has to be set for the search to care about this ref at all, since refs of other
    // types are passed over.
    auto const nonRealTimeRef = [](bool withSrc) {
        auto ref = std::make_shared<RefElement>();
        ref->setTypeValue(NS_MEDIAOBJECTKIND::MEDIAOBJECTKIND_NONREALTIMEMETA);
        if (withSrc)
            ref->setSrcFromString(L"M");
        return ref;
    };

    // Inside this test TakeUmids names the enumerator and hides the array of the same name
    // declared above.
    enum Search { VideoSrc, NonRealTimeMetadata, TakeUmids };
    struct Case {
        char const* name;
        std::shared_ptr<SmilElement> root;
        Search search;
        std::int32_t code;
        // This is only the part in parentheses; the standard text before it follows from the code.
        // A missing part of the tree is an internal error (-1), while a missing or too short src
        // is an error of the content (-2013).
        char const* message;
    } const cases[] = {
        {"no root", nullptr, VideoSrc, -1, "no root element"},
        {"no root", nullptr, NonRealTimeMetadata, -1, "no root element"},
        {"no root", nullptr, TakeUmids, -1, "no root element"},
        {"no body", withUmid(), VideoSrc, -1, "no Body element"},
        {"no body", withUmid(), TakeUmids, -1, "no Body element"},
        {"no par",
         [&] {
             auto r = withUmid();
             r->setBody(std::make_shared<BodyElement>());
             return r;
         }(),
         VideoSrc, -1, "no Par element"},
        {"no par",
         [&] {
             auto r = withUmid();
             r->setBody(std::make_shared<BodyElement>());
             return r;
         }(),
         TakeUmids, -1, "no Par element"},
        {"no video", withPar([](ParElement&) {}), VideoSrc, -1, "no Video element"},
        {"video without src", withPar([](ParElement& p) { p.pushBackVideo(std::make_shared<VideoElement>()); }),
         VideoSrc, -2013, "no src in Video"},
        {"no head", withUmid(), NonRealTimeMetadata, -1, "no Head element"},
        {"no metadata",
         [&] {
             auto r = withUmid();
             r->setHead(std::make_shared<HeadElement>());
             return r;
         }(),
         NonRealTimeMetadata, -1, "no Metadata element"},
        {"empty metadata entry", withMetadata([](MetadataElement& m) { m.pushBackRef(nullptr); }), NonRealTimeMetadata,
         -1, "no Ref element"},
        {"metadata ref without src", withMetadata([&](MetadataElement& m) { m.pushBackRef(nonRealTimeRef(false)); }),
         NonRealTimeMetadata, -2013, "no src in Ref"},
        {"empty par entry", withPar([](ParElement& p) { p.pushBackRef(nullptr); }), TakeUmids, -1, "no Ref element"},
        {"par ref without src", withPar([](ParElement& p) { p.pushBackRef(std::make_shared<RefElement>()); }),
         TakeUmids, -2013, "no src in Ref"},
        {"par ref of 14 characters", withPar([](ParElement& p) {
             // "urn:smpte:umid" lacks the final colon. At 14 characters it is one short of the
             // prefix, the longest src that is refused for its length; 15 characters pass, as the
             // test above shows.
             auto ref = std::make_shared<RefElement>();
             ref->setSrcFromString(L"urn:smpte:umid");
             p.pushBackRef(ref);
         }),
         TakeUmids, -2013, "invalid src in Ref"},
    };
    for (Case const& c : cases) {
        // A new manager for each case keeps the root and the table of one case out of the next.
        // The searches are called directly, so no other search of a parse can fail first and hide
        // the one under test.
        SMIManager manager;
        manager.setRoot(c.root);
        SDKFailure const failure = sdkFailure([&] {
            switch (c.search) {
            case VideoSrc:
                manager.getVideoSrc();
                break;
            case NonRealTimeMetadata:
                manager.getNonRealTimeMetadata();
                break;
            case TakeUmids:
                manager.generateTakeInfoUmidTable();
                break;
            }
        });
        EXPECT_EQ(failure.code, c.code) << c.name;
        std::string const standard = c.code == -1 ? "Internal ZentSDK error" : "Error in Smi content";
        EXPECT_EQ(failure.text, standard + " (" + c.message + ")") << c.name;
    }

    // What the other searches of those trees find.
    SMIManager manager;
    // The same tree that fails without a src succeeds with one, so the failures above come from
    // the missing value and not from the way the trees are built.
    manager.setRoot(withMetadata([&](MetadataElement& m) { m.pushBackRef(nonRealTimeRef(true)); }));
    EXPECT_EQ(manager.getNonRealTimeMetadata(), L"M");
}

TEST(SMIManager, QueriesNeedARootWithAUmid)
{
    SMIManager manager;
    // The lambdas hold the manager by reference. The same queries can therefore run twice, first
    // without a root and then on the one created below. Their positions matter, because the second
    // loop picks them by index.
    std::function<void()> const queries[] = {
        [&] { written(manager, nullptr); }, [&] { manager.getXmlns(); },      [&] { manager.getIsClip(); },
        [&] { manager.getUMIDAsString(); }, [&] { manager.getUmidAsUmid(); },
    };
    for (auto const& query : queries) {
        SDKFailure const failure = sdkFailure(query);
        EXPECT_EQ(failure.code, -1);
        EXPECT_EQ(failure.text, "Internal ZentSDK error (no root element)");
    }

    manager.createChildElements();
    EXPECT_FALSE(manager.getIsClip());
    EXPECT_EQ(manager.getXmlns(), XMLNS1_20);
    EXPECT_FALSE(manager.getRoot()->hasHead());
    EXPECT_FALSE(manager.getRoot()->hasBody());
    // Indexes 0, 3 and 4 are writing and the two UMID getters, the queries that need the UMID
    // itself. The namespace text and the kind have defaults, so queries 1 and 2 already succeed on
    // the new root.
    for (std::size_t i : {0u, 3u, 4u}) {
        SDKFailure const failure = sdkFailure(queries[i]);
        EXPECT_EQ(failure.code, -1) << i;
        EXPECT_EQ(failure.text, "Internal ZentSDK error (value is not set)") << i;
        // The place shows that the failure is raised by the UMID value and passes through the
        // manager unchanged.
        EXPECT_TRUE(failure.place.starts_with(placeOf("UmidType.h"))) << failure.place;
    }

    parse(manager, fixture("smi-takeinfo.smi"));
    // Holding the former root keeps its tree alive. Without that, the new root could be allocated
    // at the same address and the comparison of pointers would prove nothing.
    auto const read = manager.getRoot();
    manager.createRoot();
    EXPECT_NE(manager.getRoot(), read);
    EXPECT_TRUE(manager.getRoot()->isUmidEmpty());
}

TEST(SMIManager, BothFixturesReadBackAsWritten)
{
    for (char const* name : {"smi-clipinfo.smi", "smi-takeinfo.smi"}) {
        SCOPED_TRACE(name);
        SMIManager first;
        parse(first, fixture(name));
        std::string const once = written(first, nullptr);
        EXPECT_EQ(xmllintFindings(once), "");

        SMIManager second;
        parse(second, once);
        // The trees are compared value by value, and the second writing is compared with the first
        // and not with the fixture. The fixture's own layout therefore does not matter, only that
        // writing is stable once a document has been read.
        EXPECT_EQ(describe(*second.getRoot()), describe(*first.getRoot()));
        EXPECT_EQ(written(second, nullptr), once);

        // A prefixed document declares its namespace with the prefix only,
        // which the reader does not take for the document's.
        std::string const prefixed = written(first, L"edl");
        EXPECT_EQ(xmllintFindings(prefixed), "");
        SMIManager third;
        // The written document is well formed, yet it cannot be read back: the prefix form suits
        // other consumers of the XML, not a round trip through this manager.
        SDKFailure const failure = sdkFailure([&] { parse(third, prefixed); });
        EXPECT_EQ(failure.code, -2013);
        EXPECT_EQ(failure.text, "Error in Smi content (no xmlns attribute value)");
    }
}
