// The SMIL elements: what the root's namespace text makes of a document, the
// accessor blocks, and how a tree is written (an edit list built in code
// against its golden files, with and without prefix).
#include "ZentSDK/TestSupport/WellFormed.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/GenericXMLManager.h"
#include "ZentSDK/XML/SMIComponents/SMIElements.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace ZENTCORE::GDXML;
using namespace ZENTCORE::GDXML::NS_GD_EDL;

namespace {

// These 64 hexadecimal digits stand for the 32 bytes of a UMID, two digits to a byte. The short
// text leaves out the first 20 of them, so substr(20), the 44 digits from 0D43 on, gives the same
// value in the tests below.
constexpr wchar_t Umid[] = L"060A2B340101010501010D4313000000"
                           L"00112233445566778899AABBCCDDEEFF";

// Binary mode keeps the line ends as they are in the golden file, since the comparison is byte for
// byte. A file that cannot be opened gives an empty text, so a missing one shows as a failed
// comparison and not as an error of its own.
std::string fixture(char const* name)
{
    std::ifstream in(std::string(SMI_FIXTURE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A null `prefix` writes the elements without one. A failure during writing passes through to the
// caller, which the test of a root without UMID relies on.
std::string written(std::shared_ptr<SmilElement> const& root, wchar_t const* prefix)
{
    std::ostringstream out;
    writeDocument(out, root.get(), prefix, SmiDocument);
    return out.str();
}

IntegerType<unsigned int> number(unsigned int value)
{
    return IntegerType<unsigned int>(value);
}

// An edit list of two clip parts. The par's children are added across the
// lists out of their written order, and some set values are of a kind the
// element does not write (a ref's title, a video's systemComponent, an
// audio's text aspect ratio).
std::shared_ptr<SmilElement> editList()
{
    // The UMID has to be set before the tree is written, because a root without one fails with
    // code -1.
    auto const root = std::make_shared<SmilElement>();
    root->setUmidFromString(Umid);
    auto const par = std::make_shared<ParElement>();

    auto const audio = std::make_shared<AudioElement>();
    audio->setSrcFromString(L"C0001A01.MXF");
    audio->setSystemComponentFromString(L"audioOnly");
    audio->setClipBegin(number(0));
    audio->setClipEnd(number(450));
    audio->setTypeValue(NS_AUDIOCODEC::AUDIOCODEC_LPCM16);
    audio->setAspectRatioFromString(L"16:9");
    audio->setTrackDstFromString(L"CH1");
    par->pushBackAudio(audio);

    char const* const clips[] = {"C0001", "C0002"};
    unsigned int begin = 0;
    for (char const* clip : clips) {
        auto const ref = std::make_shared<RefElement>();
        // The range takes exactly five characters, the length of both names, so C0001 becomes
        // C0001.SMI. A name of another length needs this number changed with it.
        ref->setSrcFromString(std::wstring(clip, clip + 5) + L".SMI");
        ref->setTypeValue(NS_MEDIAOBJECTKIND::MEDIAOBJECTKIND_GD_EDL);
        ref->setBegin(number(begin));
        ref->setClipBeginFromString(L"30");
        ref->setClipEnd(number(255));
        ref->setTitleFromString(L"not written");
        par->pushBackRef(ref);
        // Each part runs from 30 to 255 and is 225 long, so the second begins where the first
        // ends: begin is 0, then 225. Together they fill the 450 that the audio and the video give
        // as their clipEnd.
        begin += 225;
    }

    auto const video = std::make_shared<VideoElement>();
    video->setSrcFromString(L"C0001V01.MXF");
    video->setSystemComponentFromString(L"Mivo50");
    video->setClipBegin(number(0));
    video->setClipEnd(number(450));
    video->setHeaderValue(65536);
    video->setTypeFromString(L"Mivo50");
    video->setAspectRatioFromRatio({720, 540});
    video->setDecBegin(number(2));
    video->setPostDecDurValue(3);
    par->pushBackVideo(video);

    auto const metastream = std::make_shared<MetastreamElement>();
    metastream->setSrcFromString(L"C0001R01.BIM");
    metastream->setSystemComponentValue(NS_SYSCOMPATTR::SYSCOMPATTR_GD_SUBSTREAM);
    // The title holds characters that cannot stand bare in an attribute value, so both the golden
    // text and the xmllint check depend on the writer escaping them.
    metastream->setTitleFromString(L"<Rain & \"Wind\">");
    metastream->setTypeValue(NS_RTMETAKIND::RTMETAKIND_BASIC);
    par->pushBackMetastream(metastream);

    auto const body = std::make_shared<BodyElement>();
    body->setPar(par);
    root->setBody(body);
    return root;
}

} // namespace

TEST(SMIElements, AnEditListBuiltInCodeIsWrittenAsItsGoldenFiles)
{
    std::string const plain = written(editList(), nullptr);
    EXPECT_EQ(plain, fixture("smi-editlist.smi"));
    EXPECT_EQ(xmllintFindings(plain), "");

    // The root stays bare and declares the prefix; its descendants carry it.
    std::string const prefixed = written(editList(), L"edl");
    EXPECT_EQ(prefixed, fixture("smi-editlist-prefixed.smi"));
    EXPECT_EQ(xmllintFindings(prefixed), "");
}

TEST(SMIElements, ARootIsWrittenOnlyWithItsUmid)
{
    auto const root = std::make_shared<SmilElement>();
    // A new root already has a namespace text but no UMID, so the UMID is the value that this
    // failure speaks of.
    SDKFailure const failure = sdkFailure([&] { written(root, nullptr); });
    EXPECT_EQ(failure.code, -1);
    EXPECT_EQ(failure.text, "Internal ZentSDK error (value is not set)");

    root->setUmidFromString(Umid);
    std::string const bare = written(root, nullptr);
    // With neither head nor body set, nothing stands between the tags, and the root is still
    // written as a start tag and an end tag on lines of their own.
    EXPECT_EQ(bare, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<smil xmlns=\"urn:schemas-glimmerDisc:edl:ver.1.20\" "
                    "umid=\"060A2B340101010501010D431300000000112233445566778899AABBCCDDEEFF\">\n"
                    "</smil>\n");
    EXPECT_EQ(xmllintFindings(bare), "");
}

TEST(SMIElements, OnlyTheTwoInformationTextsGiveTheirKinds)
{
    struct Case {
        std::wstring text;
        SmilDocumentKind kind;
        std::wstring kept;
    } const cases[] = {
        {XMLNS1_20, EditList, XMLNS1_20},
        {L"", EditList, XMLNS1_20},
        {L"urn:other", EditList, XMLNS1_20},
        {XMLNS1_20_CLIP, ClipInfo, XMLNS1_20_CLIP},
        {XMLNS1_20_TAKE, TakeInfo, XMLNS1_20_TAKE},
        {std::wstring(XMLNS1_20_CLIP) + L" ", EditList, XMLNS1_20},
        {L"urn:schemas-glimmerDisc:edl:ver.1.20:TAKEINFO", EditList, XMLNS1_20},
    };
    for (Case const& c : cases) {
        SmilElement root;
        // Starting from the take information text makes the edit list rows tell something: the
        // second call has to bring the root back to EditList and XMLNS1_20. On a fresh root those
        // rows would pass even if the text were simply ignored.
        root.setXmlns(XMLNS1_20_TAKE);
        root.setXmlns(c.text);
        EXPECT_EQ(root.getDocumentKind(), c.kind) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(root.getXmlns(), c.kept);
    }
    SmilElement const fresh;
    EXPECT_EQ(fresh.getDocumentKind(), EditList);
    EXPECT_EQ(fresh.getXmlns(), XMLNS1_20);
    EXPECT_TRUE(fresh.isUmidEmpty());
}

TEST(SMIElements, UmidsAreReadFromTheirLongAndShortTexts)
{
    SmilElement longText;
    longText.setUmidFromString(Umid);
    SmilElement shortText;
    // The 44 digits go through the same setter as the 64, which tells the two forms apart by
    // length. The setter for short texts accepts no long text, as the failure further down shows.
    shortText.setUmidFromString(std::wstring(Umid).substr(20));
    SmilElement shortOnly;
    shortOnly.setUmidFromShortString(std::wstring(Umid).substr(20));
    EXPECT_EQ(longText.getUmidAsUmid(), shortText.getUmidAsUmid());
    EXPECT_EQ(longText.getUmidAsUmid(), shortOnly.getUmidAsUmid());
    EXPECT_EQ(shortText.getUmidAsString(), Umid);

    // The lengths lie just beside the accepted 64 and 44, plus the empty text. The digits
    // themselves are valid, so the length alone is what gets refused.
    for (std::size_t length : {63u, 45u, 0u})
        EXPECT_EQ(xmlFailure([&] { longText.setUmidFromString(std::wstring(length, L'A')); }), "invalid string length")
            << length;
    EXPECT_EQ(xmlFailure([&] { longText.setUmidFromShortString(std::wstring(Umid)); }), "invalid string length");
    // The refused texts above have left the value set at the start of the test untouched.
    EXPECT_EQ(longText.getUmidAsString(), Umid);

    UMID extended(UMID::Extended);
    extended[0] = 0x06;
    // An extended UMID is accepted, but what the element gives back is the basic size of 32 bytes.
    longText.setUmidValue(extended);
    EXPECT_EQ(longText.getUmidAsUmid().size(), 32u);
    EXPECT_EQ(longText.getUmidAsString().substr(0, 2), L"06");
    longText.clearUmid();
    EXPECT_EQ(xmlFailure([&] { longText.getUmidAsString(); }), "value is not set");
}

TEST(SMIElements, AccessorBlocksKeepTheirValues)
{
    VideoElement video;
    video.setHeaderFromString(L"512");
    EXPECT_EQ(video.getHeaderValue(), 512u);
    video.setPreDecDurValue(7);
    EXPECT_EQ(video.getPreDecDurAsString(), L"7");
    video.setTypeFromString(L"MPEG2HD25_1440_1080_MP@HL");

    // A refused text leaves the value as it was.
    EXPECT_EQ(xmlFailure([&] { video.setHeaderFromString(L"-1"); }), "value exceeds the limit");
    // This name is a type that a ref accepts. Each element kind has its own set of type names, so
    // a video refuses it.
    EXPECT_EQ(xmlFailure([&] { video.setTypeFromString(L"NonRealTimeMeta"); }), "invalid string");
    EXPECT_EQ(xmlFailure([&] { video.setIdFromString(L"C0000"); }), "invalid id");
    EXPECT_EQ(video.getHeaderValue(), 512u);
    EXPECT_EQ(video.getTypeAsString(), L"MPEG2HD25_1440_1080_MP@HL");
    EXPECT_TRUE(video.isIdEmpty());

    struct Ratio {
        std::int32_t numerator, denominator;
        wchar_t const* text;
    } const ratios[] = {{4, 3, L"4:3"},     {16, 9, L"16:9"}, {1920, 1080, L"16:9"},
                        {720, 540, L"4:3"}, {2, 1, L"mixed"}, {0, 1, L"mixed"}};
    // The ratio is judged by its value and not by its two numbers: 1920/1080 divided by 120 is
    // 16/9, and 720/540 divided by 180 is 4/3. Other ratios, 0/1 among them, become "mixed" and do
    // not empty the attribute; only the not-set value below does that.
    for (Ratio const& r : ratios) {
        video.setAspectRatioFromRatio({r.numerator, r.denominator});
        EXPECT_EQ(video.getAspectRatioAsString(), r.text) << r.numerator << "/" << r.denominator;
    }
    video.setAspectRatioValue(NS_ASPECTRATIO::ASPECTRATIO_NOT_SET);
    EXPECT_TRUE(video.isAspectRatioEmpty());

    RefElement ref;
    struct Src {
        wchar_t const* src;
        wchar_t const* umid;
    } const sources[] = {
        {L"urn:smpte:umid:060A2B340101010501010D43130000000F1E2D3C4B5A69788796A5B4C3D2E1F0",
         L"060A2B340101010501010D43130000000F1E2D3C4B5A69788796A5B4C3D2E1F0"},
        {L"urn:smpte:umid:", L""},
        {L"URN:SMPTE:UMID:0A", L""},
        {L"C0001V01.MXF", L""},
        {L"", L""},
    };
    EXPECT_EQ(ref.getSrcAsUmidString(), L"");
    // The UMID text is what follows the 15 characters "urn:smpte:umid:", matched with their case.
    // A source without that prefix gives an empty text and no failure, as does an element whose
    // src was never set.
    for (Src const& s : sources) {
        ref.setSrcFromString(s.src);
        EXPECT_EQ(ref.getSrcAsUmidString(), s.umid);
    }
}

TEST(SMIElements, ListsKeepTheirOrderAndGiveNothingPastTheirCount)
{
    ParElement par;
    auto const first = std::make_shared<RefElement>();
    auto const second = std::make_shared<RefElement>();
    par.pushBackRef(first);
    par.pushBackRef(second);
    EXPECT_EQ(par.getRefCount(), 2u);
    EXPECT_EQ(par.getRef(0), first);
    EXPECT_EQ(par.getRef(1), second);
    // Index 2 is the first one past the two refs. Reading past the count gives null and does not
    // throw, so callers have to test the pointer.
    EXPECT_EQ(par.getRef(2), nullptr);
    EXPECT_EQ(par.getVideo(0), nullptr);
    EXPECT_EQ(par.getAudio(0), nullptr);
    EXPECT_EQ(par.getMetastream(0), nullptr);
    par.clearRefs();
    EXPECT_EQ(par.getRefCount(), 0u);

    HeadElement head;
    EXPECT_EQ(head.getMetadata(0), nullptr);
    MetadataElement metadata;
    EXPECT_EQ(metadata.getRef(0), nullptr);

    BodyElement body;
    EXPECT_FALSE(body.hasPar());
    auto const par1 = std::make_shared<ParElement>();
    auto const par2 = std::make_shared<ParElement>();
    body.setPar(par1);
    // A body holds one par, so the second call replaces the first par where a list would have
    // grown.
    body.setPar(par2);
    EXPECT_EQ(body.getPar(), par2);
    body.clearPar();
    EXPECT_EQ(body.getPar(), nullptr);
}
