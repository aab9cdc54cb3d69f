// The reader of the non-real-time metadata document: every check with its
// message (placement of each kind, attributes, namespaces, end tags), the
// versions whose tables may be empty, elements it passes over, text in
// chunks, and documents that try to reach outside themselves.
#include "NrtDocuments.h"

#include "ZentSDK/TestSupport/HostileDocuments.h"
#include "ZentSDK/TestSupport/Streams.h"
#include "ZentSDK/XML/ParserSupport/StdInputStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace ZENTCORE::GDXML::NS_NRTMETA;
using namespace NonRealTimeMetaTests;

namespace {

// One case for checkRows(): a document and how its read must end. Rows that expect a refusal or
// need no look at the tree leave `check` out, and it stays null.
struct Row {
    // Shown with the document when the row fails, since many rows share the same assertion.
    std::string name;
    // The complete text handed to the reader, root included where the case has one.
    std::string document;
    // The message the read ends with; "" when it reads.
    std::string message;
    // What the tree read must hold.
    std::function<void(NonRealTimeMetaElement const&)> check = nullptr;
};

// Runs every row even after one fails, because the comparison is an EXPECT and not an ASSERT.
void checkRows(std::vector<Row> const& rows)
{
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name + ": " + row.document);
        // Fresh for each row. When the read throws, the assignment never happens and the pointer
        // stays null, which is how `check` is skipped for a refused document.
        std::shared_ptr<NonRealTimeMetaElement> tree;
        // The whole text is compared, not a part of it. An empty message has to be matched by ""
        // and not by content(""), because a read that succeeds reports no text at all.
        EXPECT_EQ(contentFailure([&] { tree = read(row.document); }), row.message.empty() ? "" : content(row.message));
        if (tree && row.check)
            row.check(*tree);
    }
}

// Builds messages such as "nested VornCamera element" from the name used in messages, not from the
// tag.
std::string message(Kind const& kind, char const* what)
{
    return std::string(what) + " " + kind.messageName + " element";
}

// Another kind with the same parent, if there is one.
int siblingOf(std::size_t index)
{
    // Takes the first match in table order: TargetMaterial gets Duration, and Duration gets
    // TargetMaterial. LtcChange is the only kind in its table, so it gets -1.
    for (std::size_t other = 0; other < kinds().size(); ++other)
        if (other != index && kinds()[other].parent == kinds()[index].parent)
            return static_cast<int>(other);
    return -1;
}

} // namespace

// Each kind directly outside its parent, inside itself, and inside a kind
// that is not its ancestor. The last is possible only where the parent has
// children of another kind: every other known element fails its own checks
// before it could be open there.
TEST(NonRealTimeMetaParser, EveryKindStandsOnlyDirectlyInItsParent)
{
    // All rows are collected first and run together at the end; each is named after its tag and
    // the place it was put in.
    std::vector<Row> rows;
    for (std::size_t index = 0; index < kinds().size(); ++index) {
        Kind const& kind = kinds()[index];
        std::string const attributes = attributeText(kind.attributes);
        std::string const parentName =
            kind.parent < 0 ? "NonRealTimeMeta" : kinds()[static_cast<std::size_t>(kind.parent)].messageName;
        // The wording expected from a misplaced element, for example "LtcChange element is not a
        // child of LtcChangeTable".
        std::string const notAChild = std::string(kind.messageName) + " element is not a child of " + parentName;
        // A kind whose parent is the root can't be misplaced by putting it in the root, so it
        // becomes the document element instead. It then has to carry the prefix bindings itself,
        // as no root around it declares them. Deeper kinds simply go straight into the root, past
        // their own parent.
        if (kind.parent < 0)
            rows.push_back({std::string(kind.tag) + " as the document",
                            "<" + std::string(kind.tag) + " " + Bindings + attributes + "/>", notAChild});
        else
            rows.push_back(
                {std::string(kind.tag) + " in the root", root(Mandatory + element(index, attributes)), notAChild});
        // The ancestors are complete and correctly placed, so the inner copy is the first thing
        // wrong. Mandatory isn't needed, because the read ends at that inner start tag, before the
        // root's end tag asks for its children.
        rows.push_back({std::string(kind.tag) + " in itself",
                        root(inAncestors(kind.parent, element(index, attributes, element(index, attributes)))),
                        message(kind, "nested")});
        // Kinds that are alone under their parent, such as LtcChange or PullDownSetting, get no
        // such row.
        if (int const sibling = siblingOf(index); sibling >= 0) {
            auto const other = static_cast<std::size_t>(sibling);
            // The sibling stands where it belongs and only the element inside it is wrong.
            // Duration inside TargetMaterial must give "illegal parent of Duration element".
            rows.push_back({std::string(kind.tag) + " in " + kinds()[other].tag,
                            root(inAncestors(kind.parent, element(other, attributeText(kinds()[other].attributes),
                                                                  element(index, attributes)))),
                            std::string("illegal parent of ") + kind.messageName + " element"});
        }
    }
    // The root isn't in the kinds table, so its two nestings are written out: directly in itself,
    // and below a child.
    rows.push_back({"root in the root", root(root("")), "nested NonRealTimeMeta element"});
    rows.push_back({"root in a child", root("<Duration value=\"1\">" + root("") + "</Duration>"),
                    "nested NonRealTimeMeta element"});
    checkRows(rows);
}

TEST(NonRealTimeMetaParser, EveryAttributeIsKnownAndEveryRequiredOneThere)
{
    // The loop derives its rows from the kinds table, so a kind added there is covered without a
    // change here.
    std::vector<Row> rows;
    for (std::size_t index = 0; index < kinds().size(); ++index) {
        Kind const& kind = kinds()[index];
        // Puts the element under complete ancestors and after the mandatory children, so the
        // attribute text passed in is the only thing that can fail. It refers to the loop's
        // variables and is used only within the same round.
        auto const placed = [&](std::string const& attributes) {
            return root(Mandatory + inAncestors(kind.parent, element(index, attributes)));
        };
        // The valid set comes first and the stranger last: Duration is written with value="1500"
        // bogus="1", so no required attribute is missing.
        rows.push_back({std::string(kind.tag) + " with an unknown attribute",
                        placed(attributeText(kind.attributes, nullptr, " bogus=\"1\"")), "unknown attribute: bogus"});
        // Leaves out one required attribute at a time and keeps the rest, so the message must name
        // exactly that one. Optional attributes have no message and add no row.
        for (Attribute const& a : kind.attributes)
            if (a.missing != nullptr)
                rows.push_back({std::string(kind.tag) + " without " + a.name,
                                placed(attributeText(kind.attributes, a.name)), a.missing});
    }
    std::string const date = "lastUpdate=\"2008-03-14T09:30:00Z\"";
    // Cases the table can't express. Attributes count by local name, so o:value satisfies Duration
    // while o:extra is reported as "extra". A missing lastUpdate is reported before the child's
    // own missing value. 2007 was no leap year, so its 29 February is refused. The long
    // Description is two runs of text around an empty element: with a limit of 1048576 they hold
    // 524288 and 524289 characters, one too many together though neither alone passes the limit.
    rows.insert(
        rows.end(),
        {
            {"attribute by its local name",
             root(Mandatory + "<Duration xmlns:o=\"urn:o\" o:value=\"1\" o:extra=\"2\"/>"), "unknown attribute: extra"},
            {"xml:lang on a Title", root(Mandatory + "<Title usAscii=\"T\" xml:lang=\"fr\"/>"),
             "unknown attribute: lang"},
            {"a required text given empty counts",
             root(Mandatory + "<Device manufacturer=\"\" modelName=\"\" serialNo=\"\"/>"), "",
             [](NonRealTimeMetaElement const& tree) { EXPECT_EQ(tree.getDevice()->getManufacturerAsString(), L""); }},
            {"root without lastUpdate, a failing child after it",
             "<NonRealTimeMeta xmlns=\"" + Ns130 + "\"><Duration/></NonRealTimeMeta>",
             "no lastUpdate in NonRealTimeMeta"},
            {"root with a lastUpdate its type refuses", "<NonRealTimeMeta lastUpdate=\"2007-02-29T00:00:00Z\"/>",
             "day out of range"},
            {"a Duration of 10^12", root("<Duration value=\"1000000000000\"/>"), "value exceeds the limit"},
            {"a Duration that is no number", root("<Duration value=\"x\"/>"), "invalid string"},
            {"a Duration of 1e9", root("<Duration value=\"1e9\"/>"), "invalid string"},
            {"a Duration with letters after it", root("<Duration value=\"250x\"/>"), "invalid string"},
            {"a Description past the value limit",
             root(Mandatory + "<Description>" + std::string(ZENTCORE::GDXML::MaximumValueLength / 2, 'd') + "<x/>" +
                  std::string(ZENTCORE::GDXML::MaximumValueLength / 2 + 1, 'd') + "</Description>"),
             "NRTMETA: a text longer than 1048576 characters"},
            {"a status of another table",
             root(Mandatory + "<BodyUmidWhereChangeTable><BodyUmidWhereChange "
                              "frameCount=\"0\" status=\"spot\"/></BodyUmidWhereChangeTable>"),
             "BodyUmidBasicChange status=\"spot\" invalid"},
        });
    checkRows(rows);
}

TEST(NonRealTimeMetaParser, TheRootNamesItsVersionAndItsNamespaces)
{
    // Doesn't use root(), because that already declares vorn and lib. A row declaring either again
    // would repeat an attribute in one tag, which is not well-formed XML.
    auto const withAttributes = [](std::string const& attributes) {
        return "<NonRealTimeMeta " + attributes + " lastUpdate=\"2008-03-14T09:30:00Z\">" + Mandatory +
               "</NonRealTimeMeta>";
    };
    // The expected text is captured by value, since the returned check runs long after this call
    // has ended.
    auto const xmlnsIs = [](std::wstring expected) {
        return [expected](NonRealTimeMetaElement const& tree) { EXPECT_EQ(tree.getXmlns(), expected); };
    };
    // Both its LtcChangeTable and its KlvPacketTable are empty, so the document reads only if the
    // reader takes the version from the namespace bound to the prefix.
    auto const prefixed = [](std::string const& xmlns) {
        return "<nrt:NonRealTimeMeta xmlns:nrt=\"" + xmlns +
               "\" lastUpdate=\"2008-03-14T09:30:00Z\"><nrt:TargetMaterial "
               "umidRef=\"" +
               Umid +
               "\"/><nrt:Duration value=\"1\"/><nrt:LtcChangeTable tcFps=\"25\"/>"
               "<nrt:CreationDate value=\"2008-03-14T09:00:00Z\"/><nrt:KlvPacketTable/></nrt:NonRealTimeMeta>";
    };
    // A root without xmlns reports version 1.30. The lib namespace is matched by its beginning, so
    // "library" passes and "li" does not, whereas a different year at the end of the vorn
    // namespace is refused. For a prefixed root, a plain xmlns with an unknown value is still
    // refused even though the prefix names a known version.
    checkRows({
        {"every version", withAttributes("xmlns=\"" + Ns110 + "\""), "",
         xmlnsIs(L"urn:schemas-glimmerDisc:nonRealTimeMeta:ver.1.10")},
        {"no xmlns: a new root's", withAttributes(""), "",
         xmlnsIs(L"urn:schemas-glimmerDisc:nonRealTimeMeta:ver.1.30")},
        {"unknown version", withAttributes("xmlns=\"" + NsNoVersion + ":ver.1.40\""),
         "unknown xmlns attribute value: urn:schemas-glimmerDisc:nonRealTimeMeta:ver.1.40"},
        {"lib with a version", withAttributes("xmlns:lib=\"urn:schemas-glimmerDisc:lib:ver.1.20\""), "",
         [](NonRealTimeMetaElement const& tree) {
             // The tail is kept: the tree returns the namespace as the document wrote it.
             EXPECT_EQ(tree.getXmlnsLib(), L"urn:schemas-glimmerDisc:lib:ver.1.20");
         }},
        {"lib with any tail", withAttributes("xmlns:lib=\"urn:schemas-glimmerDisc:library\""), ""},
        {"another lib", withAttributes("xmlns:lib=\"urn:schemas-glimmerDisc:li\""),
         "unknown xmlns:lib attribute value: urn:schemas-glimmerDisc:li"},
        {"another maker", withAttributes("xmlns:vorn=\"urn:schemas-vorn-com:pro:nrtExtention:2004\""),
         "unknown xmlns:vorn attribute value: urn:schemas-vorn-com:pro:nrtExtention:2004"},
        {"schema location and other attributes",
         withAttributes("xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"" + Ns130 +
                        " file:///nowhere/nrt.xsd\" other=\"1\""),
         ""},
        // Written under a prefix, the document keeps its version and so its
        // empty tables.
        {"prefixed root", prefixed(Ns120), "", xmlnsIs(L"urn:schemas-glimmerDisc:nonRealTimeMeta:ver.1.20")},
        {"prefixed root, unknown namespace",
         "<nrt:NonRealTimeMeta xmlns:nrt=\"urn:other\" lastUpdate=\"2008-03-14T09:30:00Z\"/>",
         "unknown xmlns attribute value: urn:other"},
        {"prefixed root, its xmlns first",
         "<nrt:NonRealTimeMeta xmlns=\"urn:other\" xmlns:nrt=\"" + Ns130 + "\" lastUpdate=\"2008-03-14T09:30:00Z\"/>",
         "unknown xmlns attribute value: urn:other"},
        {"prefixed root without version", prefixed(NsNoVersion), "no data in LtcChangeTable"},
    });
}

TEST(NonRealTimeMetaParser, OnlyADocumentWithoutVersionMustFillItsTables)
{
    // Pairs a table with its refusal. The messages are listed and not derived, because
    // LtcChangeTable's has a different form from the others.
    struct Table {
        char const* name;
        char const* message;
    } const tables[] = {
        {"LtcChangeTable", "no data in LtcChangeTable"},
        {"BodyUmidBasicChangeTable", "no BodyUmidBasicChange in BodyUmidBasicChangeTable"},
        {"BodyUmidWhenChangeTable", "no BodyUmidWhenChange in BodyUmidWhenChangeTable"},
        {"BodyUmidWhereChangeTable", "no BodyUmidWhereChange in BodyUmidWhereChangeTable"},
        {"BodyUmidWhoChangeTable", "no BodyUmidWhoChange in BodyUmidWhoChangeTable"},
        {"KlvPacketTable", "no KlvPacket in KlvPacketTable"},
    };
    std::vector<Row> rows;
    for (Table const& table : tables) {
        std::string const name = table.name;
        // A copy for each table, since the branch below may cut into it.
        std::string inside = Mandatory;
        // The mandatory children already hold a filled LtcChangeTable, so that one is emptied in
        // place: everything from its start tag up to CreationDate is replaced. The other tables
        // are optional and are just appended.
        if (name == "LtcChangeTable")
            inside.replace(inside.find("<LtcChangeTable"),
                           inside.find("<CreationDate") - inside.find("<LtcChangeTable"),
                           "<LtcChangeTable tcFps=\"25\"></LtcChangeTable>");
        else
            inside += "<" + name + "/>";
        // Five namespaces for each of the six tables make 30 rows. The empty string makes root()
        // write no xmlns, and such a document is held to the same rule as the versionless one,
        // although its tree reports 1.30.
        for (auto const& [xmlns, refused] : {std::pair{std::string(), true}, std::pair{NsNoVersion, true},
                                             std::pair{Ns110, false}, std::pair{Ns120, false}, std::pair{Ns130, false}})
            rows.push_back({name + " empty in \"" + xmlns + "\"", root(inside, xmlns), refused ? table.message : ""});
    }
    checkRows(rows);
}

TEST(NonRealTimeMetaParser, EndTagsCheckWhatTheElementReceived)
{
    // With `ltc`, a building block for roots that lack one mandatory child each.
    std::string const target = "<TargetMaterial umidRef=\"" + Umid + "\"/>";
    // May be empty here because root() writes version 1.30 by default; under the versionless
    // namespace the table itself would be refused first.
    std::string const ltc = "<LtcChangeTable tcFps=\"25\"/>";
    // Missing children are reported one at a time in a fixed order: a root holding only a
    // TargetMaterial lacks three, and Duration is the one named. What the first root in a wrapper
    // received doesn't count for the second. An AudioFormat needs a port even when it announces 0
    // channels, and an empty element inside a Description is no text. The last row reads, because
    // the value of a BodyUmidBasicChange is optional.
    checkRows({
        {"no TargetMaterial", root("<Duration value=\"1\"/>" + ltc + "<CreationDate value=\"2008-03-14T09:00:00Z\"/>"),
         "TargetMaterial element non-existent"},
        {"only a TargetMaterial", root(target), "Duration element non-existent"},
        {"no LtcChangeTable", root(target + "<Duration value=\"1\"/><CreationDate value=\"2008-03-14T09:00:00Z\"/>"),
         "LtcChangeTable element non-existent"},
        {"no CreationDate", root(target + "<Duration value=\"1\"/>" + ltc), "CreationDate element non-existent"},
        // A second root in a wrapper has to have its own.
        {"second root without children", "<w>" + root(Mandatory) + root("") + "</w>",
         "TargetMaterial element non-existent"},
        {"VideoFormat without VideoFrame",
         root(Mandatory + "<VideoFormat><VideoRecPort port=\"SDTI-CP\"/></VideoFormat>"),
         "no VideoFrame in VideoFormat"},
        {"AudioFormat without AudioRecPort", root(Mandatory + "<AudioFormat numOfChannel=\"0\"/>"),
         "no AudioRecPort in AudioFormat"},
        {"Camera without CameraLayout", root(Mandatory + "<vorn:Camera><vorn:Lenz value=\"L\"/></vorn:Camera>"),
         "no VornCameraLayout in VornCamera"},
        {"Alias without text", root(Mandatory + "<Title usAscii=\"T\"><lib:Alias xml:lang=\"fr\"/></Title>"),
         "no data in Alias"},
        {"Description without text", root(Mandatory + "<Description></Description>"), "no data in Description"},
        {"Description with an empty element only", root(Mandatory + "<Description><x/></Description>"),
         "no data in Description"},
        {"BodyUmidBasicChange without value",
         root(Mandatory + "<BodyUmidBasicChangeTable><BodyUmidBasicChange "
                          "frameCount=\"0\" status=\"none\"/></BodyUmidBasicChangeTable>"),
         ""},
    });
}

TEST(NonRealTimeMetaParser, UnknownElementsAndNamespaceDeclarationsArePassedOver)
{
    // Unknown elements are transparent: a TargetMaterial inside one still counts as the root's
    // child, and in that row it is the only one, since the mandatory text is cut to begin at
    // Duration. Known elements are recognised by local name, so Camera without its prefix works. A
    // well-formed document without the root ends with "no root element", while an empty, cut-off
    // or wrongly prefixed one ends with the parser's general error.
    checkRows({
        {"wrong root", "<Other><Thing/></Other>", "no root element"},
        {"empty stream", "", "unknown error on parsing NRTMETA"},
        {"not well-formed", root(Mandatory).substr(0, 200), "unknown error on parsing NRTMETA"},
        {"unbound prefix", root(Mandatory + "<x:Thing/>"), "unknown error on parsing NRTMETA"},
        {"root in a wrapper", "<o:w xmlns:o=\"urn:o\"><o:x/>" + root(Mandatory) + "</o:w>", ""},
        {"unknown elements anywhere",
         root("<o:x xmlns:o=\"urn:o\"><TargetMaterial umidRef=\"" + Umid +
              "\"><o:y><o:z a=\"1\">text</o:z></o:y></TargetMaterial></o:x>" +
              Mandatory.substr(Mandatory.find("<Duration"))),
         "", [](NonRealTimeMetaElement const& tree) { EXPECT_TRUE(tree.hasTargetMaterial()); }},
        {"a known element inside a known one",
         root("<TargetMaterial umidRef=\"" + Umid + "\"><Duration value=\"1\"/></TargetMaterial>"),
         "illegal parent of Duration element"},
        {"known by local name, in any namespace",
         root(Mandatory + "<Camera><o:CameraLayout xmlns:o=\"urn:o\" pixel=\"1\" numOfVerticalLine=\"2\" "
                          "blackSetUpLevel=\"3\"/></Camera>"),
         "", [](NonRealTimeMetaElement const& tree) { EXPECT_TRUE(tree.getVornCamera()->hasCameraLayout()); }},
        // Declarations the writer puts on an Alias under a prefix, or that
        // another writer puts on the maker's elements.
        {"declarations on children",
         root(Mandatory +
              "<vorn:Camera xmlns:vorn=\"urn:schemas-vorn-com:pro:nrtExtention:2003\"><vorn:CameraLayout "
              "pixel=\"1\" numOfVerticalLine=\"2\" blackSetUpLevel=\"3\"/></vorn:Camera><Title usAscii=\"T\">"
              "<lib:Alias xmlns:lib=\"urn:schemas-glimmerDisc:lib\" xml:lang=\"fr\">A</lib:Alias></Title>"),
         "",
         [](NonRealTimeMetaElement const& tree) { EXPECT_EQ(tree.getTitle()->getAlias()->getValueAsString(), L"A"); }},
        {"second TargetMaterial replaces the first",
         root(Mandatory + "<TargetMaterial umidRef=\"" + Umid.substr(0, 63) + "2\"/>"), "",
         [](NonRealTimeMetaElement const& tree) {
             // The two references differ only in their last digit, so a 2 here shows that the
             // later element won.
             EXPECT_EQ(tree.getTargetMaterial()->getUmidRefAsString().back(), L'2');
         }},
        {"LtcChanges in document order",
         root(Mandatory.substr(0, Mandatory.find("</LtcChangeTable>")) +
              "<LtcChange frameCount=\"5\" value=\"00000020\" status=\"end\"/></LtcChangeTable>"
              "<CreationDate value=\"2008-03-14T09:00:00Z\"/>"),
         "",
         [](NonRealTimeMetaElement const& tree) {
             // Has to be an ASSERT: the next line reads the second entry, which exists only if the
             // count is 2. The original change has frame count 0 and the added one 5, so a 5 at
             // index 1 also shows the order.
             ASSERT_EQ(tree.getLtcChangeTable()->getNumberOfLtcChange(), 2u);
             EXPECT_EQ(tree.getLtcChangeTable()->getLtcChange(1)->getFrameCountValue(), 5u);
         }},
    });
}

// Entity and character references, line breaks and CDATA are likely to make the parser deliver one
// text in several pieces; the result must be the same as if it had come at once.
TEST(NonRealTimeMetaParser, TextInChunksIsReadWhole)
{
    // The text as written in the document, and next to it what it must become after the references
    // are resolved.
    std::string references;
    std::wstring expected;
    for (int i = 0; i < 2000; ++i) {
        // Each round writes 24 bytes that read as 7 characters: &#x42; is B, &#99; is c, and the
        // bytes C3 A9 are one é in UTF-8, the encoding XML assumes when none is declared. After
        // 2000 rounds that is 14000 characters.
        references += "a&amp;&#x42;&#99;\xC3\xA9\n&lt;";
        expected += L"a&Bc\u00E9\n<";
    }
    // The same text goes into an Alias and a Description, the two kinds whose own text is read.
    // The Description goes on with an unknown element and a CDATA section.
    auto const tree =
        read(root(Mandatory + "<Title usAscii=\"T\"><lib:Alias>" + references + "</lib:Alias></Title>" +
                  "<Description>" + references + "<o:x xmlns:o=\"urn:o\">!</o:x><![CDATA[&]]></Description>"));
    EXPECT_EQ(tree->getTitle()->getAlias()->getValueAsString(), expected);
    // The text of the unknown element counts as the Description's own, so its "!" comes first and
    // the "&" from the CDATA section after it.
    EXPECT_EQ(tree->getDescription()->getValueAsString(), expected + L"!&");

    // Lines up to the longest text a document may hold (one more is
    // refused: see the reader's refusals).
    std::string const line(1023, 'x');
    std::string big;
    // Stops before a line would pass the limit. Each line is 1024 characters with its break, so a
    // limit of 1048576 takes exactly 1024 of them.
    while (big.size() + line.size() + 1 <= ZENTCORE::GDXML::MaximumValueLength)
        big += line + "\n";
    // Fills the rest up to the exact limit if that is no multiple of 1024; otherwise it changes
    // nothing.
    big.resize(ZENTCORE::GDXML::MaximumValueLength, 'y');
    auto const bigTree = read(root(Mandatory + "<Description>" + big + "</Description>"));
    // Only the length is compared, so a failure doesn't print a megabyte of text.
    EXPECT_EQ(bigTree->getDescription()->getValueAsString().size(), big.size());
}

TEST(NonRealTimeMetaParser, HostileDocumentsEndWithTheDocumentsCodeAndNothingElse)
{
    // Lets the shared helpers build their own documents around this root: `attributes` lands at
    // the end of the start tag and needs its own leading space, and `text` becomes the content of
    // the Description. Everything else is valid, so an unaltered shape reads.
    DocumentShape const shape{"NonRealTimeMeta", [](std::string const& attributes, std::string const& text) {
                                  return "<NonRealTimeMeta xmlns=\"" + Ns130 + "\" " + Bindings +
                                         " lastUpdate=\"2008-03-14T09:30:00Z\"" + attributes + ">" + Mandatory +
                                         "<Description>" + text + "</Description></NonRealTimeMeta>";
                              }};
    // Drops the tree, since these cases only look at how the read ends.
    auto const exec = [](std::istream& in) { NonRealTimeMetaParser::exec(in); };
    expectHostileDocumentsRefused(shape, ZENTCORE::GDXML::NonRealTimeMetaDocument, exec);

    // Refusals by the XML parser itself carry no detail of their own and come out under this
    // general message.
    std::string const unknown = content("unknown error on parsing NRTMETA");
    // The document proper is complete and valid, and XML allows white space after the root, so
    // size is the only reason to refuse it. The length is set 1048576 above the permitted maximum,
    // and the input is generated so the test needn't hold it all in one string.
    GeneratedInput input(shape.body("", "x"), ' ', xercesc_x::MaximumDocumentSize + 1024 * 1024, "");
    // Reads through `input` without owning it, so `input` has to be declared first and outlive the
    // stream.
    std::istream in(&input);
    EXPECT_EQ(contentFailure([&] { exec(in); }), unknown);
    // The counterpart to the refusals: entities nested within the limit must still read. The long
    // Duration is far beyond what 64 bits can hold, about 1.8 * 10^19, and must get the same
    // message as 10^12 instead of wrapping round to a small number.
    checkRows({
        {"nested entities within the limit", nestedEntities(shape, 1), ""},
        {"a value past every limit", root("<Duration value=\"99999999999999999999999999\"/>"),
         "value exceeds the limit"},
    });
}
