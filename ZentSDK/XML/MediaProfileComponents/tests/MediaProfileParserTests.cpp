// Reading MEDIAPRO.XML: every refusal with its code and message, what the
// reader accepts, the disc metadata it embeds, and the hostile documents.
#include "ZentSDK/TestSupport/HostileDocuments.h"
#include "ZentSDK/TestSupport/WellFormed.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/DiscMetaComponents/DiscMetaElement.h"
#include "ZentSDK/XML/GenericXMLManager.h"
#include "ZentSDK/XML/MediaProfileComponents/MediaProfileParser.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace ZENTCORE::GDXML;
using namespace ZENTCORE::GDXML::NS_MEDIAPRO;

namespace {

// Leaves the root open, so a case that appends no Close is not well-formed. It carries the
// namespace, creation time and version that the root is checked for, so that a refusal comes from
// what is put inside.
constexpr char Open[] = "<MediaProfile xmlns=\"http://xmlns.vorn.com/pro/metadata/mediaprofile\" "
                        "createdAt=\"2007-03-14T09:26:53Z\" version=\"1.00\">";
constexpr char Close[] = "</MediaProfile>";
// Stands in the helpers' documents because Properties without a System is refused.
constexpr char System[] = "<System systemId=\"0011223344556677\" systemKind=\"k\"/>";

// Each kind as an element that passes its own checks, around `inside`.
std::map<std::string, std::pair<std::string, std::string>> const Valid = {
    {"Properties", {"<Properties>", "</Properties>"}},
    {"Contents", {"<Contents>", "</Contents>"}},
    {"System", {"<System systemId=\"00\" systemKind=\"k\">", "</System>"}},
    {"Attached", {"<Attached mediaId=\"00\">", "</Attached>"}},
    {"Metadata", {"<Metadata>", "</Metadata>"}},
    {"Material", {"<Material uri=\"u\" type=\"MXF\" fps=\"25p\" dur=\"1\" ch=\"0\">", "</Material>"}},
    {"Component", {"<Component uri=\"c\" type=\"MXF\">", "</Component>"}},
    {"Proxy", {"<Proxy uri=\"p\" type=\"MXF\">", "</Proxy>"}},
    {"RelevantInfo", {"<RelevantInfo uri=\"r\" type=\"XML\">", "</RelevantInfo>"}},
};

// The kind must be a key of Valid, otherwise at() throws. The result has the attributes its kind
// needs but none of the children, so around("Properties") has no System and around("Contents") no
// Material.
std::string around(std::string const& kind, std::string const& inside = "")
{
    auto const& [start, end] = Valid.at(kind);
    return start + inside + end;
}

// A document with `inside` in its Properties after the System.
std::string inProperties(std::string const& inside)
{
    return Open + std::string("<Properties>") + System + inside + "</Properties>" + Close;
}

// Puts a complete Properties before the Contents, so a refusal cannot come from a missing
// Properties or System. An empty `inside` gives a Contents without Material, which is itself a
// refused document.
std::string inContents(std::string const& inside)
{
    return Open + std::string("<Properties>") + System + "</Properties><Contents>" + inside + "</Contents>" + Close;
}

// Wraps the text twice, in a Material with its five needed attributes and then in a whole
// document, so that only the children under test can be at fault.
std::string inMaterial(std::string const& inside)
{
    return inContents(around("Material", inside));
}

// Returns the root of the tree. A refused document leaves here as an exception, which
// expectRefusals() turns into an SDKFailure to compare.
std::shared_ptr<MediaProfileElement> read(std::string const& text)
{
    std::istringstream in(text);
    return MediaProfileParser::exec(in);
}

// The document written without prefix from the tree `text` reads as.
std::string rewritten(std::string const& text)
{
    std::ostringstream out;
    // The shared pointer that read() returns lives until the end of this statement, so the raw
    // pointer is valid for the whole call.
    writeDocument(out, read(text).get(), nullptr, MediaProfileDocument);
    EXPECT_EQ(xmllintFindings(out.str()), "");
    return out.str();
}

// `message` is only the part between the parentheses of the full text. `place` is the source file
// that must have raised the failure, and a case leaves it out when that is the parser itself.
struct Refusal {
    std::string name;
    std::string document;
    std::string message;
    std::string place = "MediaProfileParser.cpp";
};

// Requires the same code and the same opening words for each refusal, wherever it was raised, so a
// value type's error inside this document is still reported as an error in MediaProfile content.
// The trace names the case, since the cases share these lines.
void expectRefusals(std::vector<Refusal> const& cases)
{
    for (Refusal const& c : cases) {
        SCOPED_TRACE(c.name);
        SDKFailure const failure = sdkFailure([&] { read(c.document); });
        EXPECT_EQ(failure.code, -2014);
        EXPECT_EQ(failure.text, "Error in MediaProfile content (" + c.message + ")");
        EXPECT_TRUE(failure.place.starts_with(placeOf(c.place))) << failure.place;
    }
}

} // namespace

// Covers what can be judged without looking at the children's attributes: the root's namespace,
// version and time, which elements must be there, and which parent each one may have.
TEST(MediaProfileParser, RefusesTheRootsFormAndTheDocumentsStructure)
{
    // Has no version and no closing bracket, so that each case can add its own ending. With "/>"
    // alone it is the root without a version.
    std::string const root = "<MediaProfile xmlns=\"http://xmlns.vorn.com/pro/metadata/mediaprofile\" "
                             "createdAt=\"2007-03-14T09:26:53Z\"";
    // Errors in content are raised at the start tag. The nested MediaProfile is never closed, yet
    // it is reported as nested and not as the unknown parsing error that the unclosed Properties
    // gives. With both namespace and version missing, the namespace is named first.
    expectRefusals({
        {"well-formed, nothing known", "<Other/>", "no root element", "XMLParserTools.h"},
        {"not well-formed", Open + std::string("<Properties>"), "unknown error on parsing MediaProfile",
         "XMLParserTools.cpp"},
        {"empty stream", "", "unknown error on parsing MediaProfile", "XMLParserTools.cpp"},
        {"undeclared prefix", "<mp:MediaProfile/>", "unknown error on parsing MediaProfile", "XMLParserTools.cpp"},
        {"nested MediaProfile", Open + std::string(Open), "nested MediaProfile element"},
        {"another namespace", "<MediaProfile xmlns=\"http://xmlns.vorn.com/pro/metadata/mediaprofile/\"/>",
         "unknown xmlns attribute: xmlns"},
        {"unsupported version", root + " version=\"1.20\"/>", "unsupported version: 1.20"},
        {"no xmlns and no version", "<MediaProfile createdAt=\"2007-03-14T09:26:53Z\"/>", "no xmlns attribute value"},
        {"only a prefixed declaration",
         "<mp:MediaProfile xmlns:mp=\"http://xmlns.vorn.com/pro/metadata/mediaprofile\" "
         "createdAt=\"2007-03-14T09:26:53Z\"/>",
         "no xmlns attribute value"},
        {"no createdAt", "<MediaProfile version=\"1.10\"/>",
         "CreatedAt attribute insufficient in MediaProfile element"},
        {"no version", root + "/>", "no version attribute value"},
        {"no Properties", Open + std::string("<Note/>") + Close, "Properties element non-existent"},
        {"no System", Open + std::string("<Properties/>") + Close, "System element non-existent"},
        {"Contents without Material", inContents(""), "no <Material> in <Contents>"},
        // Each is judged by its own children, not by those of one read before.
        {"second root without Properties", "<Other>" + inProperties("") + Open + Close + "</Other>",
         "Properties element non-existent"},
        {"second Properties without System", Open + std::string("<Properties>") + System + "</Properties><Properties/>",
         "System element non-existent"},
        {"Properties outside MediaProfile", "<Other>" + around("Properties") + "</Other>",
         "Properties element is not a child of MediaProfile"},
        {"Contents outside MediaProfile", "<Other>" + around("Contents") + "</Other>",
         "Contents element is not a child of MediaProfile"},
        {"System outside Properties", Open + around("System") + Close, "System element is not a child of Properties"},
        {"Attached outside Properties", Open + around("Attached") + Close,
         "Attached element is not a child of Properties"},
        {"Metadata outside Properties", inContents(around("Metadata")),
         "Metadata element is not a child of Properties"},
        {"Material outside Contents", inProperties(around("Material")), "Material element is not a child of Contents"},
        {"nested Properties", inProperties(around("Properties")), "nested Properties element"},
        {"nested Contents", inContents(around("Contents")), "nested Contents element"},
        {"nested System", inProperties(around("System", around("System"))), "nested System element"},
        {"nested Attached", inProperties(around("Attached", around("Attached"))), "nested Attached element"},
        {"nested Material", inMaterial(around("Material")), "nested Material element"},
        {"Properties in Contents", inContents(around("Properties")), "illegal parent of Properties element"},
        {"Contents in Properties", inProperties(around("Contents")), "illegal parent of Contents element"},
        {"System in Attached", inProperties(around("Attached", around("System"))), "illegal parent of System element"},
        {"Attached in System", inProperties(around("System", around("Attached"))),
         "illegal parent of Attached element"},
        {"Metadata in System", inProperties(around("System", around("Metadata"))),
         "illegal parent of Metadata element"},
    });
    // The three children of a Material: outside it, nested, and in each other.
    std::vector<Refusal> children;
    // Makes three cases for each kind, nine in all. For Component they are one directly in
    // Contents, one inside another Component and one inside a Proxy.
    for (std::string const kind : {"Component", "Proxy", "RelevantInfo"}) {
        // The other kind must differ from the one under test, or the case would be reported as
        // nesting and not as an illegal parent. Proxy serves for Component and RelevantInfo, and
        // RelevantInfo for Proxy.
        std::string const other = kind == "Proxy" ? "RelevantInfo" : "Proxy";
        children.push_back({kind + " outside Material", inContents(around(kind)),
                            kind + " element is not a child of Material"});
        children.push_back({"nested " + kind, inMaterial(around(kind, around(kind))), "nested " + kind + " element"});
        children.push_back({kind + " in " + other, inMaterial(around(other, around(kind))),
                            "illegal parent of " + kind + " element"});
    }
    expectRefusals(children);
}

// Goes through missing attributes, attributes that belong to another kind, and values that their
// types refuse. The expected place tells the three apart: the parser's source, the shared parser
// tools or the header of the value type.
TEST(MediaProfileParser, RefusesAttributesEachKindDoesNotTakeOrNeeds)
{
    // A start tag with the needed attributes and no end, so that an appended attribute is the one
    // thing wrong. The case of the negative duration cuts it at " dur" and adds dur=\"-1\" and ch
    // again, which avoids giving the same attribute twice.
    std::string const material = "<Material uri=\"u\" type=\"MXF\" fps=\"25p\" dur=\"1\" ch=\"0\"";
    // The frame rate is a list, so a blank value counts as no value and gives the same message as
    // a missing attribute. An attribute with a prefix is reported by its local name: x:a appears
    // as "a". The unclosed Properties again shows that the start tag is judged before the end of
    // the text.
    expectRefusals({
        {"attribute on Properties", Open + std::string("<Properties version=\"1.00\">"), "no attributes expected"},
        {"attribute on Contents",
         Open + std::string("<Properties>") + System + "</Properties><Contents id=\"1\"/>" + Close,
         "no attributes expected"},
        {"no systemId", inProperties("<System systemKind=\"k\"/>"), "SystemId attribute insufficient in System element"},
        {"no systemKind", inProperties("<System systemId=\"00\"/>"),
         "SystemKind attribute insufficient in System element"},
        {"no mediaId", inProperties("<Attached mediaKind=\"GlimmerDisc\"/>"),
         "MediaId attribute insufficient in Attached element"},
        {"Material without uri", inContents("<Material type=\"MXF\" fps=\"25p\" dur=\"1\" ch=\"0\"/>"),
         "Uri attribute insufficient in Material element"},
        {"Material without type", inContents("<Material uri=\"u\" fps=\"25p\" dur=\"1\" ch=\"0\"/>"),
         "Type attribute insufficient in Material element"},
        {"Material without fps", inContents("<Material uri=\"u\" type=\"MXF\" dur=\"1\" ch=\"0\"/>"),
         "no fps value in Material"},
        {"Material with empty fps", inContents("<Material uri=\"u\" type=\"MXF\" fps=\" \" dur=\"1\" ch=\"0\"/>"),
         "no fps value in Material"},
        {"Material without dur", inContents("<Material uri=\"u\" type=\"MXF\" fps=\"25p\" ch=\"0\"/>"),
         "Dur attribute insufficient in Material element"},
        {"Material without ch", inContents("<Material uri=\"u\" type=\"MXF\" fps=\"25p\" dur=\"1\"/>"),
         "Ch attribute insufficient in Material element"},
        {"Component without uri", inMaterial("<Component type=\"MXF\"/>"),
         "Uri attribute insufficient in Component element"},
        {"Component without type", inMaterial("<Component uri=\"c\"/>"),
         "Type attribute insufficient in Component element"},
        {"Proxy without uri", inMaterial("<Proxy type=\"MXF\"/>"), "Uri attribute insufficient in Proxy element"},
        {"Proxy without type", inMaterial("<Proxy uri=\"p\"/>"), "Type attribute insufficient in Proxy element"},
        {"RelevantInfo without uri", inMaterial("<RelevantInfo type=\"XML\"/>"),
         "Uri attribute insufficient in RelevantInfo element"},
        {"RelevantInfo without type", inMaterial("<RelevantInfo uri=\"r\"/>"),
         "Type attribute insufficient in RelevantInfo element"},
        {"Component with a title", inMaterial("<Component uri=\"c\" type=\"MXF\" title=\"t\"/>"),
         "unknown attribute: title", "XMLParserTools.h"},
        {"RelevantInfo with a videoType", inMaterial("<RelevantInfo uri=\"r\" type=\"XML\" videoType=\"Mivo50\"/>"),
         "unknown attribute: videoType", "XMLParserTools.h"},
        {"Material with a mediaId", inContents(material + " mediaId=\"00\"/>"), "unknown attribute: mediaId",
         "XMLParserTools.h"},
        {"System with a prefixed attribute",
         inProperties("<System xmlns:x=\"urn:x\" x:systemId=\"00\" systemId=\"00\" systemKind=\"k\" x:a=\"1\"/>"),
         "unknown attribute: a", "XMLParserTools.h"},
        {"Metadata with another attribute", inProperties("<Metadata type=\"t\" kind=\"k\"/>"),
         "unknown attribute: kind", "XMLParserTools.h"},
        {"media kind in lower case", inProperties("<Attached mediaId=\"00\" mediaKind=\"glimmerDisc\"/>"),
         "mediaKindType=\"glimmerDisc\" invalid", "MediaKindType.h"},
        {"unknown file type", inMaterial("<Proxy uri=\"p\" type=\"MOV\"/>"), "fileType=\"MOV\" invalid",
         "FileType.h"},
        {"createdAt of month 13",
         "<MediaProfile createdAt=\"2007-13-14T09:26:53Z\" version=\"1.00\"/>", "month out of range",
         "DateTimeType.h"},
        {"systemId not hexadecimal", inProperties("<System systemId=\"0G\" systemKind=\"k\"/>"),
         "hexBinary, invalid character", "HexBinaryType.h"},
        {"negative duration", inContents(material.substr(0, material.find(" dur")) + " dur=\"-1\" ch=\"0\"/>"),
         "value exceeds the limit", "IntegerType.h"},
        {"unknown rate among rates", inContents("<Material uri=\"u\" type=\"MXF\" fps=\"25p 30p\" dur=\"1\" ch=\"0\"/>"),
         "invalid string", "FpsType.h"},
        {"unknown audio coding", inMaterial("<Proxy uri=\"p\" type=\"MXF\" audioType=\"LPCM16 PCM\"/>"),
         "invalid string", "AudioCodecType.h"},
        {"UMID of 43 digits", inMaterial("<Proxy uri=\"p\" type=\"MXF\" umid=\"" + std::string(43, '0') + "\"/>"),
         "invalid string length", "UmidType.h"},
        {"unknown status", inContents(material + " status=\"ok\"/>"), "invalid string", "ClipStatusType.h"},
    });
}

// Starts from the smallest accepted document, then varies the root, and last puts unknown elements
// and foreign declarations around known ones.
TEST(MediaProfileParser, ReadsAMinimalDocumentAndTheFormsItAccepts)
{
    // A Properties with its System is enough. Contents and Attached are optional, and their
    // absence can be asked for without an error.
    auto const minimal = read(inProperties(""));
    EXPECT_FALSE(minimal->testContents());
    EXPECT_EQ(minimal->getCreatedAtAsString(), L"2007-03-14T09:26:53Z");
    EXPECT_EQ(minimal->getVersion(), L"1.00");
    auto const system = minimal->getProperties()->getSystem();
    EXPECT_EQ(system->getSystemIdAsString(), L"0011223344556677");
    EXPECT_EQ(system->getSystemKindAsString(), L"k");
    EXPECT_FALSE(minimal->getProperties()->testAttached());

    std::string const body = std::string("<Properties>") + System + "</Properties>" + Close;
    // The output of the minimal document is the measure for the other roots, which enclose the
    // same Properties.
    std::string const expected = rewritten(inProperties(""));
    for (std::string const root : {
             // Version 1.10 names the document without its namespace.
             "<MediaProfile createdAt=\"2007-03-14T09:26:53Z\" version=\"1.10\">",
             // Prefixed, with an offset, and other attributes the root does not know.
             "<mp:MediaProfile xmlns:mp=\"http://xmlns.vorn.com/pro/metadata/mediaprofile\" version=\"1.00\" "
             "createdAt=\"2007-03-14T18:26:53+09:00\" note=\"n\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
             "xsi:schemaLocation=\"a b\">",
         }) {
        SCOPED_TRACE(root);
        std::string text = root + body;
        // The body ends in an unprefixed end tag, which would not match a prefixed root. The last
        // "</MediaProfile>", 15 characters long, is replaced; the children keep their unprefixed
        // names and are accepted like that.
        if (text.starts_with("<mp:"))
            text.replace(text.rfind("</MediaProfile>"), 15, "</mp:MediaProfile>");
        std::string const written = rewritten(text);
        // Only the text from Properties on is compared, because the roots themselves differ, for
        // example in version 1.10 against 1.00.
        EXPECT_EQ(written.substr(written.find("<Properties>")), expected.substr(expected.find("<Properties>")));
    }
    // The version is kept as it was read and not raised or lowered to a fixed one.
    EXPECT_EQ(read("<MediaProfile createdAt=\"2007-03-14T09:26:53Z\" version=\"1.10\">" + body)->getVersion(),
              L"1.10");

    // Unknown elements are passed over, and what they hold is judged as if
    // they were not there; declarations on the children are no attributes.
    auto const profile = read(Open + std::string("<Note><Properties xmlns:x=\"urn:x\"><Note/>") + System +
                              "<Attached xmlns=\"urn:other\" mediaId=\"0A\"/></Properties></Note>" +
                              "<Contents><x:Material xmlns:x=\"urn:x\" uri=\"u\" type=\"MXF\" fps=\"59.94i \t 29.97p\" "
                              "dur=\"1\" ch=\"2\"><Note>text</Note></x:Material></Contents>" +
                              Close);
    // The Attached was found although it declares a namespace of its own and its Properties sits
    // inside an unknown Note. Without a mediaKind it reads as GlimmerDisc.
    auto const attached = profile->getProperties()->getAttached();
    EXPECT_EQ(attached->getMediaKindAsString(), L"GlimmerDisc");
    // A short identifier is filled with zeros on the right: the two digits 0A become 32.
    EXPECT_EQ(attached->getMediaIdAsString(), L"0A000000000000000000000000000000");
    auto const material = profile->getContents()->getMaterial(0);
    // Blanks and tabs in any run separate the rates, and the values come back in the order of the
    // document with one space between them.
    EXPECT_EQ(material->getFpsValuesAsString(), L"59.94i 29.97p");
    EXPECT_EQ(material->getNumberOfFps(), 2u);
}

// Gives the children of a Material their attributes and reads them back as text, so a value stored
// under the wrong attribute or lost on the way is seen. The Proxy has just the two it needs.
TEST(MediaProfileParser, ReadsEveryAttributeOfTheMaterials)
{
    // The full form of 64 digits, where the manager's tests start from the last 44. It has to come
    // back digit for digit.
    std::string const umid = "060A2B340101010501010D43130000000011223344556677" "8899AABBCCDDEEFF";
    auto const root = read(inMaterial(
        "<Component mediaId=\"00112233445566778899AABBCCDDEEFF\" mediaKind=\"Unknown\" mediaName=\"n\" uri=\"c\" "
        "type=\"BiM\" videoType=\"Mivo50\" audioType=\"LPCM16 LPCM24\" fps=\"50i\" dur=\"10\" ch=\"2\" "
        "aspectRatio=\"4:3\" offset=\"3\" umid=\"" +
        umid +
        "\"/>"
        "<Proxy uri=\"p\" type=\"MP4\"/>"
        "<RelevantInfo mediaId=\"01\" mediaKind=\"TesselMemoryCard\" mediaName=\"m\" uri=\"r\" type=\"PPN\" "
        "dur=\"5\" offset=\"6\"/>"));
    auto const material = root->getContents()->getMaterial(0);
    // Stops the test when there is no Component, because the next line takes the first one by
    // index.
    ASSERT_EQ(material->getNumberOfComponent(), 1u);
    auto const component = material->getComponent(0);
    EXPECT_EQ(component->getMediaKindAsString(), L"Unknown");
    EXPECT_EQ(component->getMediaNameAsString(), L"n");
    EXPECT_EQ(component->getTypeAsString(), L"BiM");
    EXPECT_EQ(component->getVideoTypeAsString(), L"Mivo50");
    EXPECT_EQ(component->getAudioTypeValuesAsString(), L"LPCM16 LPCM24");
    EXPECT_EQ(component->getFpsAsString(), L"50i");
    EXPECT_EQ(component->getAspectRatioAsString(), L"4:3");
    EXPECT_EQ(component->getOffsetAsString(), L"3");
    // Widening character by character is enough here, as the text holds only hexadecimal digits.
    EXPECT_EQ(component->getUmidAsString(), std::wstring(umid.begin(), umid.end()));
    EXPECT_EQ(material->getProxy(0)->getTypeAsString(), L"MP4");
    // A RelevantInfo takes a duration and an offset on reading, along with the identity of its
    // medium, though the manager's tests show that the writer leaves some of these out.
    auto const info = material->getRelevantInfo(0);
    EXPECT_EQ(info->getMediaNameAsString(), L"m");
    EXPECT_EQ(info->getDurAsString(), L"5");
    EXPECT_EQ(info->getOffsetAsString(), L"6");
    EXPECT_EQ(info->getMediaKindAsString(), L"TesselMemoryCard");
}

namespace {

// The default declaration names the namespace with its version at the end, while discMeta() binds
// a prefix to the name without a version. Both are accepted, so the tests cover the two forms.
constexpr char DiscMetaNamespaces[] = "xmlns=\"urn:schemas-glimmerDisc:discMeta:ver.1.00\" "
                                      "xmlns:lib=\"urn:schemas-glimmerDisc:lib\"";
// The children that the accepted documents share. Leaving out InitializedDate is refused, as the
// cases at the end of the next test show, so further children are appended to these and do not
// replace them.
constexpr char DiscMetaChildren[] = "<MidunIdRef value=\"00112233445566778899AABBCCDDEEFF\"/>"
                                    "<InitializedDate value=\"2007-03-14T09:26:53Z\"/>";

// A DiscMeta whose names carry `prefix`; the library prefix names the
// library namespace, and "xml" is bound without a declaration.
std::string discMeta(std::string const& prefix, std::string const& children = DiscMetaChildren)
{
    if (prefix.empty())
        return "<DiscMeta " + std::string(DiscMetaNamespaces) + ">" + children + "</DiscMeta>";
    // Declared on the prefixed forms too, so the library prefix is bound whichever prefix the
    // names carry.
    std::string const library = "xmlns:lib=\"urn:schemas-glimmerDisc:lib\"";
    // For "lib" a second declaration would repeat the attribute xmlns:lib and make the text not
    // well-formed, and for "xml" none is needed. In both cases the names are therefore not in the
    // disc metadata's namespace. For "dm" the declaration of xmlns:dm comes in front of the
    // library's.
    std::string const namespaces = prefix == "lib" || prefix == "xml"
                                       ? library
                                       : "xmlns:" + prefix + "=\"urn:schemas-glimmerDisc:discMeta\" " + library;
    std::string text = "<DiscMeta " + namespaces + ">" + children + "</DiscMeta>";
    // Puts the prefix behind each "<" or "</": with "dm", <DiscMeta becomes <dm:DiscMeta and
    // </DiscMeta> becomes </dm:DiscMeta>. `at` stays on the bracket during the insertion, so
    // moving on by one cannot find the same bracket again. The children must hold no comments or
    // other markup that starts with "<" but has no name.
    for (std::size_t at = 0; (at = text.find('<', at)) != std::string::npos; ++at)
        text.insert(at + (text[at + 1] == '/' ? 2 : 1), prefix + ":");
    return text;
}

// Reads a document around the given text and expects exactly one Metadata in it, so elements of
// the same name further inside must not be counted. The pointer returned is of the first one.
std::shared_ptr<MetadataElement> onlyMetadata(std::string const& metadata)
{
    auto const root = read(inProperties(metadata));
    EXPECT_EQ(root->getProperties()->getNumberOfMetadata(), 1u);
    return root->getProperties()->getMetadata(0);
}

} // namespace

// Covers which DiscMeta is taken as the embedded one, the prefix kept for it, what is ignored
// around it, and how the errors of the disc metadata's own parser come out through this one.
TEST(MediaProfileParser, ReadsTheDiscMetadataThatAMetadataElementEmbeds)
{
    // Its type, and a DiscMeta directly inside under the prefix of its name.
    struct Case {
        // The prefix used in the document, empty for the default namespace.
        std::string prefix;
        // The prefix the tree keeps. It is the document's own except for "lib", which is bound to
        // the library namespace and is replaced by "dm".
        std::wstring held;
    } const cases[] = {{"", L""}, {"dm", L"dm"}, {"disc", L"disc"}, {"lib", L"dm"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.prefix);
        auto const metadata = onlyMetadata("<Metadata type=\"text/xml; charset=utf-8\">" +
                                           discMeta(c.prefix, DiscMetaChildren + std::string("<UserDiscId value=\"u\"/>"
                                                                                            "<Description>a &amp; b"
                                                                                            "</Description>")) +
                                           "</Metadata>");
        EXPECT_EQ(metadata->getType(), L"text/xml; charset=utf-8");
        EXPECT_EQ(metadata->getXMLMetadataPrefix(), c.held);
        // The Metadata holds its content under a more general type, so the cast shows that a
        // DiscMeta element was made. It gives null for another type or for no content, hence the
        // check before its members are used.
        auto const held = std::dynamic_pointer_cast<NS_DISCMETA::DiscMetaElement>(metadata->getXMLMetadata());
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->getUserDiscId()->getValueAsString(), L"u");
        // The entity is resolved on reading, so the tree holds the bare character.
        EXPECT_EQ(held->getDescription()->getValueAsString(), L"a & b");
    }

    // Anything else inside is passed over, known names included; a DiscMeta
    // deeper down is not the one embedded, and a later one replaces an earlier.
    auto const skipped = onlyMetadata("<Metadata><Other><Material/><Metadata/><System/>" + discMeta("") +
                                      "</Other>text<Contents/></Metadata>");
    // A missing type reads as an empty text and is no error.
    EXPECT_EQ(skipped->getType(), L"");
    // The DiscMeta here sits inside Other and not directly in the Metadata, so nothing is held,
    // although it would be complete by itself.
    EXPECT_EQ(skipped->getXMLMetadata(), nullptr);
    // The two differ in prefix and content: the first has no prefix and no UserDiscId, the second
    // has "b" and the value 2. Element and prefix must both come from the second, so the two
    // cannot be replaced separately.
    auto const second = onlyMetadata("<Metadata>" + discMeta("") + "<Note/>" +
                                     discMeta("b", DiscMetaChildren + std::string("<UserDiscId value=\"2\"/>")) +
                                     "</Metadata>");
    auto const held = std::dynamic_pointer_cast<NS_DISCMETA::DiscMetaElement>(second->getXMLMetadata());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->getUserDiscId()->getValueAsString(), L"2");
    EXPECT_EQ(second->getXMLMetadataPrefix(), L"b");
    // An empty Metadata is accepted and simply holds nothing.
    EXPECT_EQ(onlyMetadata("<Metadata/>")->getXMLMetadata(), nullptr);

    // The disc metadata's own rules, with this document's code.
    expectRefusals({
        {"DiscMeta without InitializedDate",
         inProperties("<Metadata><DiscMeta><MidunIdRef value=\"00\"/></DiscMeta></Metadata>"),
         "InitializedDate element non-existent", "DiscMetaParser.cpp"},
        {"DiscMeta in DiscMeta", inProperties("<Metadata>" + discMeta("", DiscMetaChildren + discMeta("")) + "</Metadata>"),
         "nested DiscMeta element", "DiscMetaParser.cpp"},
        {"DiscMeta of another version",
         inProperties("<Metadata><DiscMeta xmlns=\"urn:schemas-glimmerDisc:discMeta:ver.2.00\"/></Metadata>"),
         "unknown xmlns attribute value: urn:schemas-glimmerDisc:discMeta:ver.2.00", "DiscMetaParser.cpp"},
        {"DiscMeta with a bad key frame",
         inProperties("<Metadata>" +
                      discMeta("", DiscMetaChildren + std::string("<DiscKeyFrame clipId=\"C0000\" frameCount=\"1\"/>")) +
                      "</Metadata>"),
         "invalid id", "IdType.h"},
    });
}

// Compares the first writing with the second and not with the input, since the input need not be
// in the writer's form. What has been written once must stay the same from then on.
TEST(MediaProfileParser, WhatItReadsIsWrittenSoThatItReadsBack)
{
    // The two blanks between the audio codecs are on purpose: the list is read as two values.
    std::string const text = inMaterial("<Component uri=\"c\" type=\"MXF\" audioType=\"LPCM16  A-Law\"/>"
                                        "<Proxy uri=\"p\" type=\"MXF\" fps=\"24p\"/><RelevantInfo uri=\"r\" type=\"XML\"/>");
    // Two Metadata elements, with the names under "lib" and under "xml", neither of which is bound
    // to the disc metadata's namespace in the input.
    std::string const prefixed =
        inProperties("<Metadata type=\"t\">" + discMeta("lib", DiscMetaChildren) + "</Metadata>" +
                     "<Metadata type=\"u\">" + discMeta("xml") + "</Metadata>");
    // The inner rewritten() also passes its output through xmllint, so a prefix that was written
    // without being declared would be found there.
    for (std::string const& document : {text, prefixed}) {
        std::string const once = rewritten(document);
        EXPECT_EQ(rewritten(once), once);
    }
    // The output has to declare "dm" on the DiscMeta itself, because the enclosing document has no
    // such prefix. This is the replacement for "lib" seen in the test above.
    EXPECT_NE(rewritten(prefixed).find("<dm:DiscMeta xmlns:dm="), std::string::npos);
}

// Hands the shared hostile documents to this parser. The shape tells the helper how to build a
// media profile around its own attributes and text.
TEST(MediaProfileParser, HostileDocumentsAreRefused)
{
    // The document is complete apart from what is inserted, so a refusal is owed to the insertion.
    // The text goes into a Metadata because plain text is passed over there and is no error by
    // itself. The attributes come right behind the root's name, before its own.
    DocumentShape const shape{"MediaProfile", [](std::string const& attributes, std::string const& text) {
                                  return "<MediaProfile" + attributes +
                                         " xmlns=\"http://xmlns.vorn.com/pro/metadata/mediaprofile\" "
                                         "createdAt=\"2007-03-14T09:26:53Z\" version=\"1.00\"><Properties>"
                                         "<System systemId=\"00\" systemKind=\"k\"/><Metadata type=\"t\">" +
                                         text + "</Metadata></Properties></MediaProfile>";
                              }};
    // The tree is dropped, as only the refusal counts here.
    expectHostileDocumentsRefused(shape, MediaProfileDocument, [](std::istream& in) { MediaProfileParser::exec(in); });
}
