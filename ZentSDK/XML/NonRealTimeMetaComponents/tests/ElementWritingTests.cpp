// What each element class of the non-real-time metadata writes: the exact
// tag with its attributes in order, the optional ones only when set, and no
// element at all when an attribute it always writes is not set. Each row
// sets attributes through the element's own attribute table from texts, as
// a reader does.
#include "ElementWriting.h"

#include "ZentSDK/XML/NonRealTimeMetaComponents/NonRealTimeMetaElement.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace ZENTCORE::GDXML;
using namespace ZENTCORE::GDXML::NS_NRTMETA;
using namespace NonRealTimeMetaTests;

namespace {

// Checks the written form of the element classes from a table of rows. The templates row and plain
// put the class behind a factory function, so that one vector can hold rows for different classes,
// and writerRows lists them with their expected texts. The test asks each row's factory for a new
// element per writing, passes it to write, which also runs xmllint over what came out, and
// compares text and failure. Which attributes are required comes from the class's own table, so
// the rows supply only values and results.
constexpr wchar_t Umid[] = L"060A2B340101010501010D43130000001A2B3C4D5E6F708192A3B4C5D6E7F801";

// The class is known only inside make. The remaining members are plain data, so the test can treat
// the rows alike.
struct WriterRow {
    // Used only to name the row in failure traces; no expectation compares it.
    std::string element;
    // Attribute names of the class's table, by how they are written.
    std::vector<std::wstring> always;
    // Kept apart from "always" because the test leaves out the two kinds with different results:
    // without these the element is still written, without one of the others it is not.
    std::vector<std::wstring> optional;
    // A new element with the named attributes set from the row's texts.
    std::function<std::shared_ptr<GenericXMLElement>(std::vector<std::wstring> const&)> make;
    // Compared character for character with what write returns after the prolog, so the line end
    // after the closing tag belongs to it.
    std::string minimal; // with the "always" attributes
    // Equal to minimal for a class that has no optional attribute, such as Duration.
    std::string full;    // with all of them
    // An unset "always" attribute drops the element without a failure.
    bool unsetWritesNothing = false;
};

// The texts need an entry for each attribute in E's table. The optional complete function runs on
// each element made, after its attributes are set, and supplies what is not an attribute, such as
// the text of an Alias.
template <class E>
WriterRow row(std::map<std::wstring, std::wstring> texts, std::string minimal, std::string full,
              std::function<void(E&)> complete = {})
{
    // The three empty braces stand for always, optional and make. The first two are filled from
    // the table below, and make stays an empty function until it is assigned.
    WriterRow r{narrow(E().getName()), {}, {}, {}, std::move(minimal), std::move(full)};
    // The table itself decides which list a name goes to, so a change of an attribute's kind in
    // the class alters which elements the test makes, without an edit to the row.
    for (auto const& attribute : E::attributeTable()) {
        (attribute.written == Written::Always ? r.always : r.optional).push_back(attribute.name);
        // An EXPECT because the function returns a value, which gtest's ASSERT macros do not
        // allow. A missing text is reported here by name; asking make for that attribute later
        // throws from texts.at.
        EXPECT_TRUE(texts.contains(attribute.name)) << narrow(attribute.name);
    }
    // Captured by value: the test calls make long after row has returned, when its parameters are
    // gone.
    r.make = [texts, complete](std::vector<std::wstring> const& names) {
        // A new element for each call, so an attribute set for one writing cannot show up in the
        // next.
        auto const element = std::make_shared<E>();
        // Attributes are set in the order of the names given, and one that is not named stays as
        // it is in a new element. That is how the test gets an element with a value missing.
        for (std::wstring const& name : names)
            findAttribute(E::attributeTable(), name)->setText(*element, texts.at(name));
        // Calling an empty std::function throws std::bad_function_call, and most rows pass none.
        if (complete)
            complete(*element);
        return element;
    };
    return r;
}

// A class without attributes: what a new element writes.
template <class E>
WriterRow plain(std::string text, std::function<void(E&)> complete = {})
{
    // With no attributes, the minimal and the full text are the same, and the two name lists stay
    // empty, so the test's loop over missing attributes does nothing for such a row.
    WriterRow r{narrow(E().getName()), {}, {}, {}, text, text};
    // The names are ignored, but the parameter has to be there to match the type of make.
    r.make = [complete](std::vector<std::wstring> const&) {
        auto const element = std::make_shared<E>();
        if (complete)
            complete(*element);
        return element;
    };
    return r;
}

// Takes and returns the row by value, so it can be wrapped around a row call inside the list.
// VornLenz uses it: without its value the element is skipped and no exception comes.
WriterRow writesNothingWhenUnset(WriterRow r)
{
    r.unsetWritesNothing = true;
    return r;
}

std::vector<WriterRow> writerRows()
{
    // Some texts are written differently from how they are set, on purpose: 10:00:00+09:00 comes
    // out as 01:00:00Z, and the hex digits of TypicalUbit in upper case. Classes that can hold
    // children write a start and an end tag on separate lines even when they are empty; the others
    // close themselves.
    std::vector<WriterRow> rows = {
        // The identity, dates and words.
        row<TargetMaterialElement>(
            {{L"umidRef", Umid}, {L"status", L"KEEP"}},
            "<TargetMaterial umidRef=\"060A2B340101010501010D43130000001A2B3C4D5E6F708192A3B4C5D6E7F801\"/>\n",
            "<TargetMaterial umidRef=\"060A2B340101010501010D43130000001A2B3C4D5E6F708192A3B4C5D6E7F801\" "
            "status=\"KEEP\"/>\n"),
        row<DurationElement>({{L"value", L"1500"}}, "<Duration value=\"1500\"/>\n", "<Duration value=\"1500\"/>\n"),
        row<CreationDateElement>({{L"value", L"2004-02-29T10:00:00+09:00"}},
                                 "<CreationDate value=\"2004-02-29T01:00:00Z\"/>\n",
                                 "<CreationDate value=\"2004-02-29T01:00:00Z\"/>\n"),
        row<LastUpdateElement>({{L"value", L"2007-12-31T23:59:59Z"}}, "<LastUpdate value=\"2007-12-31T23:59:59Z\"/>\n",
                               "<LastUpdate value=\"2007-12-31T23:59:59Z\"/>\n"),
        row<TypicalUbitElement>({{L"value", L"0123456789abcdef"}}, "<TypicalUbit value=\"0123456789ABCDEF\"/>\n",
                                "<TypicalUbit value=\"0123456789ABCDEF\"/>\n"),
        row<KeyFrameElement>({{L"frameCount", L"42"}}, "<KeyFrame frameCount=\"42\"/>\n",
                             "<KeyFrame frameCount=\"42\"/>\n"),
        row<TitleElement>({{L"usAscii", L"Harbour at dawn"}}, "<Title usAscii=\"Harbour at dawn\"/>\n",
                          "<Title usAscii=\"Harbour at dawn\"/>\n"),
        row<AliasElement>(
            {{L"xml:lang", L"fr"}}, "<lib:Alias>Port &amp; aube</lib:Alias>\n",
            "<lib:Alias xml:lang=\"fr\">Port &amp; aube</lib:Alias>\n",
            [](AliasElement& alias) { alias.setValue(std::wstring(L"Port & aube")); }),
        plain<DescriptionElement>("<Description>Quay, east side</Description>\n", [](DescriptionElement& description) {
            // The description is element content and not an attribute, so only the complete
            // function can set it.
            description.setValue(std::wstring(L"Quay, east side"));
        }),
        row<CreatorElement>({{L"name", L"A. Operator"}}, "<Creator name=\"A. Operator\"/>\n",
                            "<Creator name=\"A. Operator\"/>\n"),
        row<ElementElement>({{L"hardware", L"HW 1.0"}, {L"software", L""}},
                            "<Element hardware=\"HW 1.0\" software=\"\"/>\n",
                            "<Element hardware=\"HW 1.0\" software=\"\"/>\n"),

        // The change tables and KLV packets.
        row<LtcChangeTableElement>({{L"tcFps", L"30"}, {L"halfStep", L"false"}},
                                   "<LtcChangeTable tcFps=\"30\">\n</LtcChangeTable>\n",
                                   "<LtcChangeTable tcFps=\"30\" halfStep=\"false\">\n</LtcChangeTable>\n"),
        row<LtcChangeElement>({{L"frameCount", L"0"}, {L"value", L"01020304"}, {L"status", L"increment"}},
                              "<LtcChange frameCount=\"0\" status=\"increment\"/>\n",
                              "<LtcChange frameCount=\"0\" value=\"01020304\" status=\"increment\"/>\n"),
        plain<BodyUmidBasicChangeTableElement>("<BodyUmidBasicChangeTable>\n</BodyUmidBasicChangeTable>\n"),
        row<BodyUmidBasicChangeElement>(
            {{L"frameCount", L"7"}, {L"value", Umid}, {L"status", L"start"}},
            "<BodyUmidBasicChange frameCount=\"7\" status=\"start\"/>\n",
            "<BodyUmidBasicChange frameCount=\"7\" "
            "value=\"060A2B340101010501010D43130000001A2B3C4D5E6F708192A3B4C5D6E7F801\" status=\"start\"/>\n"),
        plain<BodyUmidWhenChangeTableElement>("<BodyUmidWhenChangeTable>\n</BodyUmidWhenChangeTable>\n"),
        row<BodyUmidWhenChangeElement>(
            {{L"frameCount", L"7"}, {L"value", L"0011223344556677"}, {L"status", L"irregular"}},
            "<BodyUmidWhenChange frameCount=\"7\" status=\"irregular\"/>\n",
            "<BodyUmidWhenChange frameCount=\"7\" value=\"0011223344556677\" status=\"irregular\"/>\n"),
        plain<BodyUmidWhereChangeTableElement>("<BodyUmidWhereChangeTable>\n</BodyUmidWhereChangeTable>\n"),
        row<BodyUmidWhereChangeElement>(
            {{L"frameCount", L"7"}, {L"value", L"00112233445566778899AABB"}, {L"status", L"over"}},
            "<BodyUmidWhereChange frameCount=\"7\" status=\"over\"/>\n",
            "<BodyUmidWhereChange frameCount=\"7\" value=\"00112233445566778899AABB\" status=\"over\"/>\n"),
        plain<BodyUmidWhoChangeTableElement>("<BodyUmidWhoChangeTable>\n</BodyUmidWhoChangeTable>\n"),
        row<BodyUmidWhoChangeElement>(
            {{L"frameCount", L"7"}, {L"value", L"FFEEDDCCBBAA998877665544"}, {L"status", L"none"}},
            "<BodyUmidWhoChange frameCount=\"7\" status=\"none\"/>\n",
            "<BodyUmidWhoChange frameCount=\"7\" value=\"FFEEDDCCBBAA998877665544\" status=\"none\"/>\n"),
        plain<KlvPacketTableElement>("<KlvPacketTable>\n</KlvPacketTable>\n"),
        row<KlvPacketElement>({{L"key", L"060E2B34010101010101010101010101"},
                               {L"frameCount", L"12"},
                               {L"lengthValue", L"020102"},
                               {L"status", L"spot"}},
                              "<KlvPacket frameCount=\"12\" status=\"spot\"/>\n",
                              "<KlvPacket key=\"060E2B34010101010101010101010101\" frameCount=\"12\" "
                              "lengthValue=\"020102\" status=\"spot\"/>\n"),

        // The formats.
        plain<VideoFormatElement>("<VideoFormat>\n</VideoFormat>\n"),
        row<VideoRecPortElement>({{L"port", L"SDTI-CP"}}, "<VideoRecPort port=\"SDTI-CP\"/>\n",
                                 "<VideoRecPort port=\"SDTI-CP\"/>\n"),
        row<VideoFrameElement>({{L"videoCodec", L"Mivo50"},
                                {L"captureFps", L"59.94i"},
                                {L"recFps", L"29.97"},
                                {L"formatFps", L"59.94i"},
                                {L"clipBegin", L"0"}},
                               "<VideoFrame videoCodec=\"Mivo50\" formatFps=\"59.94i\"/>\n",
                               "<VideoFrame videoCodec=\"Mivo50\" captureFps=\"59.94i\" recFps=\"29.97\" "
                               "formatFps=\"59.94i\" clipBegin=\"0\"/>\n"),
        row<VideoLayoutElement>({{L"pixel", L"720"}, {L"numOfVerticalLine", L"512"}, {L"aspectRatio", L"16:9"}},
                                "<VideoLayout pixel=\"720\" numOfVerticalLine=\"512\">\n</VideoLayout>\n",
                                "<VideoLayout pixel=\"720\" numOfVerticalLine=\"512\" aspectRatio=\"16:9\">\n"
                                "</VideoLayout>\n"),
        row<PullDownSettingElement>({{L"pullDownKind", L"2-3"}, {L"aFramePhase", L"07-1"}},
                                    "<PullDownSetting pullDownKind=\"2-3\" aFramePhase=\"07-1\"/>\n",
                                    "<PullDownSetting pullDownKind=\"2-3\" aFramePhase=\"07-1\"/>\n"),
        row<AudioFormatElement>({{L"numOfChannel", L"4"}}, "<AudioFormat numOfChannel=\"4\">\n</AudioFormat>\n",
                                "<AudioFormat numOfChannel=\"4\">\n</AudioFormat>\n"),
        row<AudioRecPortElement>({{L"port", L"AES-EBU"}, {L"audioCodec", L"LPCM24"}, {L"trackDst", L"CH2"}},
                                 "<AudioRecPort port=\"AES-EBU\" audioCodec=\"LPCM24\" trackDst=\"CH2\"/>\n",
                                 "<AudioRecPort port=\"AES-EBU\" audioCodec=\"LPCM24\" trackDst=\"CH2\"/>\n"),
        row<SubStreamElement>({{L"codec", L"GD-SubStream"}, {L"clipBegin", L"0"}},
                              "<SubStream codec=\"GD-SubStream\" clipBegin=\"0\"/>\n",
                              "<SubStream codec=\"GD-SubStream\" clipBegin=\"0\"/>\n"),

        // The device, lens and recording mode.
        row<DeviceElement>({{L"manufacturer", L"Maker"}, {L"modelName", L"CAM-1"}, {L"serialNo", L"0042"}},
                           "<Device manufacturer=\"Maker\" modelName=\"CAM-1\" serialNo=\"0042\">\n</Device>\n",
                           "<Device manufacturer=\"Maker\" modelName=\"CAM-1\" serialNo=\"0042\">\n</Device>\n"),
        row<LensElement>({{L"modelName", L"Zoom 14x"}}, "<Lens modelName=\"Zoom 14x\"/>\n",
                         "<Lens modelName=\"Zoom 14x\"/>\n"),
        row<RecordingModeElement>({{L"type", L"intervalRec"}, {L"cacheRec", L"true"}},
                                  "<RecordingMode type=\"intervalRec\" cacheRec=\"true\"/>\n",
                                  "<RecordingMode type=\"intervalRec\" cacheRec=\"true\"/>\n"),

        // The maker's extension, under "vorn" whatever the document's prefix.
        plain<VornCameraElement>("<vorn:Camera>\n</vorn:Camera>\n"),
        row<VornCameraLayoutElement>({{L"pixel", L"1920"},
                                      {L"numOfVerticalLine", L"1080"},
                                      {L"ImageRev", L"true"},
                                      {L"blackSetUpLevel", L"75"}},
                                     "<vorn:CameraLayout pixel=\"1920\" numOfVerticalLine=\"1080\" "
                                     "blackSetUpLevel=\"75\"/>\n",
                                     "<vorn:CameraLayout pixel=\"1920\" numOfVerticalLine=\"1080\" ImageRev=\"true\" "
                                     "blackSetUpLevel=\"75\"/>\n"),
        writesNothingWhenUnset(row<VornLenzElement>({{L"value", L"Prime 35"}}, "<vorn:Lenz value=\"Prime 35\"/>\n",
                                                    "<vorn:Lenz value=\"Prime 35\"/>\n")),
        plain<VornCamDeviceElement>("<vorn:CamDevice>\n\t<vorn:CamElement hardware=\"H\" software=\"S\"/>\n"
                                    "</vorn:CamDevice>\n",
                                    [](VornCamDeviceElement& device) {
                                        // Made anew on each call, so the devices made for the two
                                        // writings do not share a child.
                                        auto const part = std::make_shared<VornCamElementElement>();
                                        // The child needs both hardware and software. Both are
                                        // "always" attributes of its class, and its own row
                                        // expects a failure when either is missing.
                                        part->setHardware(std::wstring(L"H"));
                                        part->setSoftware(std::wstring(L"S"));
                                        // The child has to come out one tab deeper than its
                                        // parent, which shows that the indentation follows the
                                        // nesting.
                                        device.push_backCamElement(part);
                                    }),
        row<VornCamElementElement>({{L"hardware", L"Block 2"}, {L"software", L"3.1"}},
                                   "<vorn:CamElement hardware=\"Block 2\" software=\"3.1\"/>\n",
                                   "<vorn:CamElement hardware=\"Block 2\" software=\"3.1\"/>\n"),
        row<VornGpsElement>({{L"ref", L"N35.6 E139.7"}}, "<vorn:Gps ref=\"N35.6 E139.7\"/>\n",
                            "<vorn:Gps ref=\"N35.6 E139.7\"/>\n"),
    };
    return rows;
}

} // namespace

TEST(NonRealTimeMetaWriting, EveryElementClassWritesItsAttributesInOrder)
{
    // The range-for keeps the returned vector alive until the loop ends, so r stays valid
    // throughout.
    for (WriterRow const& r : writerRows()) {
        SCOPED_TRACE(r.element);
        std::vector<std::wstring> all = r.always;
        // The setting order can differ from the writing order. VideoFrame gets videoCodec and
        // formatFps before captureFps, yet captureFps has to be written ahead of formatFps.
        all.insert(all.end(), r.optional.begin(), r.optional.end());

        // The shared pointer from make is a temporary that lives until the whole expression is
        // done, so the element exists for as long as write uses it.
        Writing const minimal = write(*r.make(r.always));
        // Checked apart from the text, since write catches the XMLException and returns whatever
        // had been written by then.
        EXPECT_EQ(minimal.failure, "");
        EXPECT_EQ(minimal.text, r.minimal);
        Writing const full = write(*r.make(all));
        EXPECT_EQ(full.failure, "");
        EXPECT_EQ(full.text, r.full);

        // Each "always" attribute left unset: nothing of the element is written.
        for (std::wstring const& unset : r.always) {
            SCOPED_TRACE(narrow(unset));
            // One attribute is missing at a time and the optional ones are set. VideoFrame gives
            // two such elements, one without videoCodec and one without formatFps.
            std::vector<std::wstring> others;
            for (std::wstring const& name : all)
                if (name != unset)
                    others.push_back(name);
            Writing const refused = write(*r.make(others));
            // Either way nothing is written; the row's flag only decides whether the caller also
            // hears of it through an exception.
            EXPECT_EQ(refused.failure, r.unsetWritesNothing ? "" : "value is not set");
            // An empty text means that the prolog was written and nothing after it, because write
            // would otherwise return a text that starts with "no prolog: ". So the missing value
            // has to be noticed before the start tag goes out.
            EXPECT_EQ(refused.text, "");
        }
    }
}
