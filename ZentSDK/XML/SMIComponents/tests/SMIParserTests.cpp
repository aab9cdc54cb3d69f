// Reading clip information and take information documents: one row per rule
// of the reader for each document kind, hostile documents, the shape of the
// tree read, and the fuzz entry point.
#include "ZentSDK/TestSupport/HostileDocuments.h"
#include "ZentSDK/TestSupport/SMIReadingFuzz.h"
#include "ZentSDK/TestSupport/Streams.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/ParserSupport/StdInputStream.h"
#include "ZentSDK/XML/SMIComponents/SMIParser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace ZENTCORE::GDXML;
using namespace ZENTCORE::GDXML::NS_GD_EDL;
using NS_SMI::SMIParser;

namespace {

// These 64 hexadecimal digits are cut to other lengths by the rows: substr(20) leaves 44, which
// the reader also accepts, while substr(1) leaves 63, which it refuses as a wrong length.
// Replacing the last digit with G keeps the length at 64, so that row reaches the check on
// characters.
std::string const Umid = "060A2B340101010501010D4313000000A1B2C3D4E5F60718293A4B5C6D7E8F90";
// The ending after the version tells clip information from take information. Without an ending it
// is the namespace of an edit list, which this reader refuses.
std::string const ClipNs = "urn:schemas-glimmerDisc:edl:ver.1.20:clipInfo";
std::string const TakeNs = "urn:schemas-glimmerDisc:edl:ver.1.20:takeInfo";

// Puts the content inside the root as raw markup, with nothing escaped, so that a row can pass
// misplaced or broken elements. An empty string gives a root without children, enough for rows
// that must fail on the root itself.
std::string smil(std::string const& ns, std::string const& inside)
{
    return "<smil xmlns=\"" + ns + "\" umid=\"" + Umid + "\">" + inside + "</smil>";
}

// A complete clip information document, built from its parts.
std::string const ClipRef = "<ref src=\"C0001M01.XML\" type=\"NonRealTimeMeta\"/>";
// Strings at namespace scope are initialised in the order of their definitions within a file. Each
// part must therefore stay above whatever is built from it: ClipRef above this line, the three
// media elements above ClipPar, and Umid above TakeRef.
std::string const ClipHead = "<head><metadata>" + ClipRef + "</metadata></head>";
// Carries the four attributes that a video can't do without. The rows on missing attributes write
// their own video with one of them left out.
std::string const Video = "<video src=\"C0001V01.MXF\" type=\"Mivo50\" clipBegin=\"0\" clipEnd=\"750\"/>";
std::string const Audio = "<audio src=\"C0001A01.MXF\" type=\"LPCM24\" systemComponent=\"Mivo50\" trackDst=\"CH1\"/>";
std::string const Metastream = "<metastream src=\"C0001R01.BIM\" type=\"basic\" systemComponent=\"audioOnly\"/>";
std::string const ClipPar = "<par>" + Video + Audio + Metastream + "</par>";

// An empty head leaves the element out altogether, which the reader accepts. The second argument
// is the whole content of the body, so it can hold no par, one par or markup that doesn't belong
// there.
std::string clip(std::string const& head, std::string const& par)
{
    return smil(ClipNs, head + "<body>" + par + "</body>");
}
// Keeps the head valid, so that a failure can only come from what the row puts inside the par.
std::string clipPar(std::string const& inside)
{
    return clip(ClipHead, "<par>" + inside + "</par>");
}

// A complete take information document.
std::string const TakeRef = "<ref src=\"urn:smpte:umid:" + Umid + "\" begin=\"0\" clipBegin=\"0\" clipEnd=\"300\"/>";

// Writes no head, since the refs of take information stand in the par. Taking the par as text lets
// a row pass two of them.
std::string take(std::string const& par)
{
    return smil(TakeNs, "<body>" + par + "</body>");
}
std::string takePar(std::string const& inside)
{
    return take("<par>" + inside + "</par>");
}

// "" when the document reads, else the message of its failure, which must
// carry the SMI code.
std::string readFailure(std::string const& document)
{
    // The read runs inside sdkFailure, which hands back the code and text of a failure. Code 0
    // stands for a document that was read to its end.
    SDKFailure const failure = sdkFailure([&] {
        std::istringstream in(document);
        SMIParser::exec(in);
    });
    if (failure.code == 0)
        return "";
    // A wrong code is recorded without leaving the function, so the row's message is still
    // compared and both differences show in one run.
    EXPECT_EQ(failure.code, -2013) << failure.text;
    std::string const prefix = "Error in Smi content (";
    // Text of another form comes back under a label that no row expects, so the row fails and
    // shows the text in full. The prefix ends in an opening bracket and the text must end in a
    // closing one, so at least 23 characters are present and the subtraction below can't wrap
    // round.
    if (!failure.text.starts_with(prefix) || !failure.text.ends_with(")"))
        return "unexpected text: " + failure.text;
    // Strips the 22 characters of the prefix and the closing bracket. For "Error in Smi content
    // (nested Body element)", 42 characters long, 42 - 22 - 1 = 19 remain: "nested Body element".
    return failure.text.substr(prefix.size(), failure.text.size() - prefix.size() - 1);
}

// For documents that must read. Unlike readFailure it lets an exception escape, and the test
// framework then reports the test as failed.
std::shared_ptr<SmilElement> read(std::string const& document)
{
    std::istringstream in(document);
    return SMIParser::exec(in);
}

// The video refers to the entity numbered like the level count, so 2 gives a src of "&e2;". The
// rest of the document is valid, which leaves the expansion of the entities as the only thing that
// can decide the result.
std::string nestedEntities(int levels)
{
    return "<!DOCTYPE smil [" + nestedEntityDeclarations(levels, "C0001") + "]>" +
           clipPar("<video src=\"&e" + std::to_string(levels) + ";\" type=\"Mivo50\" clipBegin=\"0\" clipEnd=\"1\"/>" +
                   Audio + Metastream);
}

// The document is an owned string because most rows build it by concatenation. The two pointers
// refer to text with static lifetime, either literals or Unknown, so they never dangle.
struct Row {
    char const* name;
    std::string document;
    char const* failure; // "" when the document reads
};

// Takes a list so that a test reads as a table. Its temporary strings live until the call returns,
// so they must not be kept beyond it.
void check(std::initializer_list<Row> rows)
{
    // Each mismatch is recorded without stopping the loop, so one broken rule doesn't hide the
    // rows after it. The expected pointer is compared with a std::string, hence by content and not
    // by address.
    for (Row const& row : rows)
        EXPECT_EQ(readFailure(row.document), row.failure) << row.name << "\n" << row.document;
}

// The text shared by failures that don't come from a rule about elements or attributes: empty or
// cut-off input, refused entities, an unknown encoding and an oversized document. A row expecting
// it can't tell these causes apart.
constexpr char Unknown[] = "unknown error on parsing SMI";

} // namespace

// Root attributes are judged in document order, and the first bad one ends the read. With a wrong
// namespace before a bad umid the namespace is reported; swapped round, the umid is. A default
// xmlns is required, so a declaration that only binds a prefix counts as none.
TEST(SMIParser, TheRootDecidesTheDocumentKind)
{
    // The root of the kind need not be the root of the document: a smil inside another element
    // reads, while a document holding no smil at all fails. The row that isn't well-formed cuts at
    // 200 characters, which falls inside the closing metadata tag. Stray text and character
    // entities between elements are ignored.
    check({
        {"clip information", clip(ClipHead, ClipPar), ""},
        {"clip information without head", clip("", ClipPar), ""},
        {"take information", takePar(TakeRef), ""},
        {"edit list", smil("urn:schemas-glimmerDisc:edl:ver.1.20", ""), "unknown xmlns attribute: xmlns"},
        {"other namespace", smil("urn:other", ""), "unknown xmlns attribute: xmlns"},
        {"namespace checked before a later umid", "<smil xmlns=\"urn:other\" umid=\"bad\"><body/></smil>",
         "unknown xmlns attribute: xmlns"},
        {"umid read before a later namespace", "<smil umid=\"bad\" xmlns=\"" + ClipNs + "\"><body/></smil>",
         "invalid string length"},
        {"no xmlns", "<smil umid=\"" + Umid + "\"><body/></smil>", "no xmlns attribute value"},
        {"prefix-only declaration", "<smil xmlns:edl=\"" + ClipNs + "\" umid=\"" + Umid + "\"><edl:body/></smil>",
         "no xmlns attribute value"},
        {"no umid", "<smil xmlns=\"" + ClipNs + "\"><body/></smil>", "Umid attribute insufficient in Smil element"},
        {"umid of 44 digits",
         "<smil xmlns=\"" + TakeNs + "\" umid=\"" + Umid.substr(20) + "\"><body><par>" + TakeRef +
             "</par></body></smil>",
         ""},
        {"umid of 63 digits", "<smil xmlns=\"" + ClipNs + "\" umid=\"" + Umid.substr(1) + "\"/>",
         "invalid string length"},
        {"umid with a non-hexadecimal digit", "<smil xmlns=\"" + ClipNs + "\" umid=\"" + Umid.substr(0, 63) + "G\"/>",
         "invalid character"},
        {"other attributes ignored",
         "<smil version=\"2.0\" xmlns=\"" + TakeNs + "\" title=\"x\" umid=\"" + Umid +
             "\" xmlns:o=\"urn:o\" o:note=\"y\"><body><par>" + TakeRef + "</par></body></smil>",
         ""},
        {"nested smil", smil(ClipNs, smil(ClipNs, "")), "nested Smil element"},
        {"no body", smil(ClipNs, ClipHead), "Body element non-existent"},
        {"root is not smil", "<wrap><other/></wrap>", "no root element"},
        {"smil inside another element", "<wrap>" + clip(ClipHead, ClipPar) + "</wrap>", ""},
        {"empty stream", "", Unknown},
        {"not well-formed", clip(ClipHead, ClipPar).substr(0, 200), Unknown},
        {"text between elements", smil(ClipNs, " text \n\t" + ClipHead + "&amp; more<body>x" + ClipPar + "</body>"),
         ""},
    });
}

// A head may be missing, but one that is present must hold a metadata with a ref. Every head is
// judged by itself, so an empty second head fails although the first was complete. Namespace
// declarations don't count as attributes; any other attribute is refused, even an empty one.
TEST(SMIParser, HeadAndMetadataBelongToClipInformation)
{
    // The nested head and nested metadata rows also lack required content, yet nesting is what
    // gets reported: the inner start tag is refused before the outer element ends and its content
    // is judged. In take information the ref is refused for its parent, because there a ref
    // belongs in a par.
    check({
        {"head outside smil", "<wrap><head/>" + clip(ClipHead, ClipPar) + "</wrap>",
         "Head element is not a child of Smil"},
        {"nested head", clip("<head><head/></head>", ClipPar), "nested Head element"},
        {"head with an attribute", clip("<head id=\"1\"><metadata>" + ClipRef + "</metadata></head>", ClipPar),
         "no attributes expected"},
        {"head with a namespace declaration only",
         clip("<head xmlns:o=\"urn:o\"><metadata>" + ClipRef + "</metadata></head>", ClipPar), ""},
        {"head without metadata", clip("<head></head>", ClipPar), "Metadata element non-existent"},
        {"second head without metadata", clip(ClipHead + "<head/>", ClipPar), "Metadata element non-existent"},
        {"metadata outside head", clip("<metadata>" + ClipRef + "</metadata>", ClipPar),
         "Metadata element is not a child of Head"},
        {"nested metadata", clip("<head><metadata><metadata/></metadata></head>", ClipPar), "nested Metadata element"},
        {"metadata with an attribute", clip("<head><metadata a=\"\">" + ClipRef + "</metadata></head>", ClipPar),
         "no attributes expected"},
        {"metadata without ref", clip("<head><metadata/></head>", ClipPar), "no <ref> in <metadata>"},
        {"metadata ref in take information",
         smil(TakeNs, "<head><metadata>" + TakeRef + "</metadata></head><body><par>" + TakeRef + "</par></body>"),
         "Ref element is not a child of Par"},
    });
}

// Clip information needs a video, an audio and a metastream in its par, in whatever order, and an
// empty par is reported for its video first. Take information needs a ref instead. As with heads,
// a second body must be complete by itself.
TEST(SMIParser, BodyAndPar)
{
    check({
        {"body outside smil", "<wrap><body/>" + clip(ClipHead, ClipPar) + "</wrap>",
         "Body element is not a child of Smil"},
        {"nested body", clip(ClipHead, "<body/>"), "nested Body element"},
        {"body with an attribute", smil(ClipNs, "<body begin=\"0\">" + ClipPar + "</body>"), "no attributes expected"},
        {"body without par", clip(ClipHead, ""), "Par element non-existent"},
        {"second body without par", smil(ClipNs, "<body>" + ClipPar + "</body><body/>"), "Par element non-existent"},
        {"par outside body", smil(ClipNs, ClipPar + "<body>" + ClipPar + "</body>"),
         "Par element is not a child of Body"},
        {"nested par", clip(ClipHead, "<par><par/></par>"), "nested Par element"},
        {"par with an attribute", clip(ClipHead, "<par dur=\"1\">" + Video + Audio + Metastream + "</par>"),
         "no attributes expected"},
        {"clip par without video", clipPar(Audio + Metastream), "no Video element in Par"},
        {"clip par without audio", clipPar(Video + Metastream), "no Audio element in Par"},
        {"clip par without metastream", clipPar(Video + Audio), "no Metastream element in Par"},
        {"clip par without anything", clipPar(""), "no Video element in Par"},
        {"several audios and metastreams", clipPar(Audio + Metastream + Video + Audio + Metastream + Audio), ""},
        {"take par without ref", takePar(""), "no Ref element in Par"},
        {"later par replaces the earlier", take("<par>" + TakeRef + "</par><par>" + TakeRef + "</par>"), ""},
    });
}

// The document kind selects the rules for a ref. In clip information it stands in metadata with
// src and type; in take information it stands in a par with src, begin and clipBegin, and clipEnd
// is optional. Before a smil has been read no kind is known, so a ref there has an illegal parent.
TEST(SMIParser, RefsOfEachKind)
{
    // Only the src is shared, so that each take row can leave out, spoil or add one of the
    // remaining attributes.
    std::string const takeSrc = "src=\"urn:smpte:umid:" + Umid + "\"";
    // An attribute valid for one kind is unknown in the other: begin fails on a clip ref and type
    // on a take ref. An empty number fails on its length and -1 on its range, so the two give
    // different messages.
    check({
        {"ref before any smil", "<wrap>" + ClipRef + "</wrap>", "illegal parent of Ref element"},
        {"ref as the root", TakeRef, "illegal parent of Ref element"},

        {"clip ref in a par", clipPar(Video + Audio + Metastream + ClipRef), "Ref element is not a child of Metadata"},
        {"clip ref nested",
         clip("<head><metadata><ref src=\"a\" type=\"GD-PP\">" + ClipRef + "</ref></metadata></head>", ClipPar),
         "nested Ref element"},
        {"clip ref with begin",
         clip("<head><metadata><ref src=\"a\" type=\"GD-PP\" begin=\"0\"/></metadata></head>", ClipPar),
         "unknown attribute: begin"},
        {"clip ref without src", clip("<head><metadata><ref type=\"GD-PP\"/></metadata></head>", ClipPar),
         "Src attribute insufficient in Ref element"},
        {"clip ref without type", clip("<head><metadata><ref src=\"a\"/></metadata></head>", ClipPar),
         "Type attribute insufficient in Ref element"},
        {"clip ref of an unknown type",
         clip("<head><metadata><ref src=\"a\" type=\"GD-Proxy\"/></metadata></head>", ClipPar), "invalid string"},
        {"clip ref with a namespace declaration",
         clip("<head><metadata><ref xmlns=\"urn:o\" src=\"a\" type=\"GD-PP\"/></metadata></head>", ClipPar), ""},

        {"take ref without clipEnd", takePar("<ref " + takeSrc + " begin=\"0\" clipBegin=\"0\"/>"), ""},
        {"take ref nested", takePar("<ref " + takeSrc + " begin=\"0\" clipBegin=\"0\">" + TakeRef + "</ref>"),
         "nested Ref element"},
        {"take ref with end", takePar("<ref " + takeSrc + " begin=\"0\" clipBegin=\"0\" end=\"9\"/>"),
         "unknown attribute: end"},
        {"take ref with type", takePar("<ref " + takeSrc + " type=\"GD-EDL\" begin=\"0\" clipBegin=\"0\"/>"),
         "unknown attribute: type"},
        {"take ref without src", takePar("<ref begin=\"0\" clipBegin=\"0\"/>"),
         "Src attribute insufficient in Ref element"},
        {"take ref without begin", takePar("<ref " + takeSrc + " clipBegin=\"0\"/>"),
         "Begin attribute insufficient in Ref element"},
        {"take ref without clipBegin", takePar("<ref " + takeSrc + " begin=\"0\"/>"),
         "ClipBegin attribute insufficient in Ref element"},
        {"take ref with an empty number", takePar("<ref " + takeSrc + " begin=\"\" clipBegin=\"0\"/>"),
         "invalid string length"},
        {"take ref with a negative number", takePar("<ref " + takeSrc + " begin=\"-1\" clipBegin=\"0\"/>"),
         "value exceeds the limit"},
    });
}

// The parent is checked in two ways. In clip information a media element directly in the body is
// "not a child of Par", while in take information the same element has an "illegal parent" even
// inside a par, because such a par takes refs.
TEST(SMIParser, VideoAudioAndMetastreamBelongToAClipPar)
{
    // Each element has its own set of attributes and values: systemComponent is unknown on a video
    // but allowed on an audio, trackDst is unknown on a metastream, and LPCM16 isn't a video type.
    // Elements are matched by local name, so a video under a foreign prefix still fills the par's
    // need for one.
    check({
        {"video outside par", smil(ClipNs, "<body>" + Video + ClipPar + "</body>"),
         "Video element is not a child of Par"},
        {"nested video",
         clipPar("<video src=\"a\" type=\"Mivo50\" clipBegin=\"0\" clipEnd=\"1\">" + Video + "</video>" + Audio +
                 Metastream),
         "nested Video element"},
        {"video in take information", takePar(TakeRef + Video), "illegal parent of Video element"},
        {"video with systemComponent",
         clipPar("<video src=\"a\" type=\"Mivo50\" clipBegin=\"0\" clipEnd=\"1\" systemComponent=\"Mivo50\"/>" + Audio +
                 Metastream),
         "unknown attribute: systemComponent"},
        {"video without src", clipPar("<video type=\"Mivo50\" clipBegin=\"0\" clipEnd=\"1\"/>" + Audio + Metastream),
         "Src attribute insufficient in Video element"},
        {"video without type", clipPar("<video src=\"a\" clipBegin=\"0\" clipEnd=\"1\"/>" + Audio + Metastream),
         "Type attribute insufficient in Video element"},
        {"video without clipBegin", clipPar("<video src=\"a\" type=\"Mivo50\" clipEnd=\"1\"/>" + Audio + Metastream),
         "ClipBegin attribute insufficient in Video element"},
        {"video without clipEnd", clipPar("<video src=\"a\" type=\"Mivo50\" clipBegin=\"0\"/>" + Audio + Metastream),
         "ClipEnd attribute insufficient in Video element"},
        {"video of an audio type",
         clipPar("<video src=\"a\" type=\"LPCM16\" clipBegin=\"0\" clipEnd=\"1\"/>" + Audio + Metastream),
         "invalid string"},
        {"video in a foreign namespace",
         clipPar("<o:video xmlns:o=\"urn:o\" src=\"a\" type=\"Mivo50\" clipBegin=\"0\" clipEnd=\"1\"/>" + Audio +
                 Metastream),
         ""},

        {"audio outside par", smil(ClipNs, "<body>" + Audio + ClipPar + "</body>"),
         "Audio element is not a child of Par"},
        {"nested audio", clipPar(Video + "<audio src=\"a\" trackDst=\"CH2\">" + Audio + "</audio>" + Metastream),
         "nested Audio element"},
        {"audio in take information", takePar(TakeRef + Audio), "illegal parent of Audio element"},
        {"audio with every attribute",
         clipPar(Video +
                 "<audio src=\"a\" type=\"A-Law\" systemComponent=\"GD-SubStream\" clipBegin=\"1\" clipEnd=\"2\" "
                 "trackDst=\"CH8\"/>" +
                 Metastream),
         ""},
        {"audio with aspectRatio",
         clipPar(Video + "<audio src=\"a\" trackDst=\"CH1\" aspectRatio=\"4:3\"/>" + Metastream),
         "unknown attribute: aspectRatio"},
        {"audio without src", clipPar(Video + "<audio trackDst=\"CH1\"/>" + Metastream),
         "Src attribute insufficient in Audio element"},
        {"audio without trackDst", clipPar(Video + "<audio src=\"a\"/>" + Metastream),
         "TrackDst attribute insufficient in Audio element"},
        {"audio of an unknown system component",
         clipPar(Video + "<audio src=\"a\" trackDst=\"CH1\" systemComponent=\"video\"/>" + Metastream),
         "sysCompAttrType, invalid string"},

        {"metastream outside par", smil(ClipNs, "<body>" + Metastream + ClipPar + "</body>"),
         "Metastream element is not a child of Par"},
        {"nested metastream", clipPar(Video + Audio + "<metastream src=\"a\">" + Metastream + "</metastream>"),
         "nested Metastream element"},
        {"metastream in take information", takePar(TakeRef + Metastream), "illegal parent of Metastream element"},
        {"metastream with every attribute",
         clipPar(Video + Audio +
                 "<metastream src=\"a\" type=\"s436m_anc5632\" systemComponent=\"GD_Proxy_Video\" clipBegin=\"1\" "
                 "clipEnd=\"2\"/>"),
         ""},
        {"metastream with trackDst", clipPar(Video + Audio + "<metastream src=\"a\" trackDst=\"CH1\"/>"),
         "unknown attribute: trackDst"},
        {"metastream without src", clipPar(Video + Audio + "<metastream type=\"basic\"/>"),
         "Src attribute insufficient in Metastream element"},
    });
}

// Limits on depth and value length name themselves in the message, while failures of the XML layer
// end in the shared text. Either way the code must be the SMI one, which readFailure checks for
// every row.
TEST(SMIParser, HostileDocumentsEndWithTheSmiCode)
{
    // Both external rows put this path into a file URL, one as the value of an entity and one as
    // the DTD.
    std::string const missing = ::testing::TempDir() + "no-such-folder/secret.txt";
    // The 200 elements stand inside smil, body and par, about 203 levels and so below 256, while
    // 257 exceed the limit by themselves. At 300,000 the same message must appear, so the depth
    // check has to stop the read early. The messages spell out 256 and 1048576, so changing a
    // limit means changing these rows too.
    check({
        {"external entity",
         "<!DOCTYPE smil [<!ENTITY e SYSTEM \"file://" + missing + "\">]>" +
             clipPar("<video src=\"&e;\" type=\"Mivo50\" clipBegin=\"0\" clipEnd=\"1\"/>" + Audio + Metastream),
         Unknown},
        {"DTD beside the document", "<!DOCTYPE smil SYSTEM \"file://" + missing + "\">" + clip(ClipHead, ClipPar),
         Unknown},
        {"nested entities over the limit", nestedEntities(2), Unknown},
        {"nested entities within the limit", nestedEntities(1), ""},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"X-NO-SUCH-ENCODING\"?>" + clip(ClipHead, ClipPar),
         Unknown},
        // Foreign elements are passed over, up to the depth limit.
        {"elements nested within the depth limit", clipPar(Video + Audio + Metastream + nestedElements(200)), ""},
        {"elements nested past the depth limit", clipPar(Video + Audio + Metastream + nestedElements(257)),
         "SMI: elements nested deeper than 256 levels"},
        {"elements nested 300,000 deep", clipPar(Video + Audio + Metastream + nestedElements(300000)),
         "SMI: elements nested deeper than 256 levels"},
        {"an attribute value past the length limit",
         clipPar("<video src=\"" + std::string(MaximumValueLength + 1, 'v') +
                 "\" type=\"Mivo50\" clipBegin=\"0\" clipEnd=\"1\"/>" + Audio + Metastream),
         "SMI: the value of attribute src longer than 1048576 characters"},
    });

    // Blanks after the root element are well-formed XML, so size is the only reason for this
    // document to fail. It is fed through a stream buffer and compared by hand, because check
    // takes whole strings and would print one this large on a mismatch.
    GeneratedInput input(clip(ClipHead, ClipPar), ' ', xercesc_x::MaximumDocumentSize + 1024 * 1024, "");
    std::istream in(&input);
    SDKFailure const failure = sdkFailure([&] { SMIParser::exec(in); });
    EXPECT_EQ(failure.code, -2013);
    EXPECT_EQ(failure.text, std::string("Error in Smi content (") + Unknown + ")");
}

TEST(SMIParser, TheTreeHoldsWhatWasRead)
{
    // Foreign elements are passed over, a foreign-namespace video is a
    // video, and the second par of a body replaces the first.
    auto const root =
        read(smil(ClipNs, ClipHead + "<body><o:wrap xmlns:o=\"urn:o\"><par>" + Video + Audio + Metastream +
                              "</par></o:wrap><par><o:video xmlns:o=\"urn:o\" src=\"V2\" "
                              "type=\"DV25DATA_411\" clipBegin=\"5\" clipEnd=\"6\"/>" +
                              Audio + Audio + Metastream + "</par></body>"));
    // The tree is dereferenced from here on, so a null root must end the test instead of merely
    // being recorded.
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getDocumentKind(), ClipInfo);
    EXPECT_EQ(root->getXmlns(), std::wstring(XMLNS1_20_CLIP));
    // Copying character by character widens the digits correctly because they are plain ASCII.
    EXPECT_EQ(root->getUmidAsString(), std::wstring(Umid.begin(), Umid.end()));
    auto const par = root->getBody()->getPar();
    // The first par holds one video and one audio, the second one video and two audios. Merged
    // pars would give 2 and 3; replacement gives 1 and 2. The count is asserted because the next
    // lines use element 0.
    ASSERT_EQ(par->getVideoCount(), 1u);
    EXPECT_EQ(par->getVideo(0)->getSrcAsString(), L"V2");
    EXPECT_EQ(par->getVideo(0)->getTypeAsString(), L"DV25DATA_411");
    EXPECT_EQ(par->getVideo(0)->getClipEndAsString(), L"6");
    EXPECT_EQ(par->getAudioCount(), 2u);
    EXPECT_EQ(par->getAudio(1)->getSystemComponentAsString(), L"Mivo50");
    EXPECT_EQ(par->getAudio(1)->getTrackDstAsString(), L"CH1");
    EXPECT_EQ(par->getMetastream(0)->getTypeAsString(), L"basic");
    auto const ref = root->getHead()->getMetadata(0)->getRef(0);
    EXPECT_EQ(ref->getType().getValue(), NS_MEDIAOBJECTKIND::MEDIAOBJECTKIND_NONREALTIMEMETA);

    // The same reader on the other kind: no head is present, and the ref is reached through the
    // par instead of through metadata.
    auto const takeRoot = read(takePar(TakeRef));
    EXPECT_EQ(takeRoot->getDocumentKind(), TakeInfo);
    EXPECT_FALSE(takeRoot->hasHead());
    auto const takeRef = takeRoot->getBody()->getPar()->getRef(0);
    // The src was written as a URN, and this getter must return the 64 digits without the prefix.
    EXPECT_EQ(takeRef->getSrcAsUmidString(), std::wstring(Umid.begin(), Umid.end()));
    EXPECT_EQ(takeRef->getClipEndAsString(), L"300");
}

// The aim is that no input makes the entry point crash or return something other than 0, whether
// the document reads or is refused. Messages aren't compared here.
TEST(SMIParser, TheFuzzEntryPointTakesDamagedAndHostileDocuments)
{
    std::vector<std::string> inputs;
    for (char const* name : {"smi-clipinfo.smi", "smi-takeinfo.smi", "smi-editlist.smi"}) {
        std::ifstream in(std::string(SMI_FIXTURE_DIR) + "/" + name, std::ios::binary);
        // Braces are needed: with round brackets this line would declare a function instead of
        // building a string.
        std::string const good{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A file that can't be opened reads as an empty string. Without this check both loops
        // would add next to nothing and the test would pass without having tried the fixture.
        ASSERT_FALSE(good.empty()) << name;
        // Cuts the document at every seventh byte, starting with size 0, the empty input.
        for (std::size_t size = 0; size <= good.size(); size += 7)
            inputs.push_back(good.substr(0, size));
        for (std::size_t at = 0; at < good.size(); at += 5) {
            std::string damaged = good;
            // Flipping this bit swaps the case of an ASCII letter, so names stop matching, and
            // turns markup into control characters: '<' (0x3C) becomes 0x1C, which XML doesn't
            // allow.
            damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
            inputs.push_back(damaged);
        }
    }
    // Two levels are already over the entity limit, so three must be refused as well.
    inputs.push_back(nestedEntities(3));
    inputs.push_back(clip(ClipHead + "<head/>", ClipPar));
    inputs.push_back(clip("", ClipPar));
    // Written as character references, the line feed, tab and carriage return survive attribute
    // normalisation and reach the src value, where literal ones would have become spaces.
    inputs.push_back(clipPar("<video src=\"a&#10;b&#9;c&#13;\" type=\"Mivo50\" clipBegin=\"0\" clipEnd=\"1\"/>" +
                             Audio + Metastream));
    for (std::string const& input : inputs)
        EXPECT_EQ(fuzzSMI(reinterpret_cast<std::uint8_t const*>(input.data()), input.size()), 0) << input;
}
