// Whole non-real-time metadata documents: the root's namespaces with and
// without a prefix, its default children, the order of its children, the
// change to version 1.10, and what the containers write around what they
// hold. Every document written here is held against xmllint.
#include "ElementWriting.h"

#include "ZentSDK/TestSupport/WellFormed.h"
#include "ZentSDK/XML/GenericXMLManager.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/NonRealTimeMetaElement.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

using namespace ZENTCORE::GDXML;
using namespace ZENTCORE::GDXML::NS_NRTMETA;
using namespace NonRealTimeMetaTests;

namespace {

constexpr char RootStart[] = "<NonRealTimeMeta xmlns=\"urn:schemas-glimmerDisc:nonRealTimeMeta:ver.1.30\" "
                             "xmlns:vorn=\"urn:schemas-vorn-com:pro:nrtExtention:2003\" "
                             "xmlns:lib=\"urn:schemas-glimmerDisc:lib\" lastUpdate=\"2008-03-14T09:30:00Z\"";

// The root's writing; a whole document is also held against xmllint.
Writing document(NonRealTimeMetaElement& root, wchar_t const* prefix = nullptr)
{
    Writing const writing = write(root, prefix, nullptr);
    if (writing.failure.empty()) {
        EXPECT_EQ(xmllintFindings(Prolog + writing.text), "") << writing.text;
    }
    return writing;
}

std::shared_ptr<NonRealTimeMetaElement> newRoot()
{
    auto const root = std::make_shared<NonRealTimeMetaElement>();
    root->setLastUpdateAttribute(std::wstring(L"2008-03-14T09:30:00Z"));
    return root;
}

template <class E>
std::shared_ptr<E> make(std::function<void(E&)> const& fill)
{
    auto const element = std::make_shared<E>();
    fill(*element);
    return element;
}

// The four children every document has, complete.
void fillMandatory(NonRealTimeMetaElement& root)
{
    root.createChildElements();
    root.getTargetMaterial()->setUmidRef(
        std::wstring(L"060A2B340101010501010D43130000001A2B3C4D5E6F708192A3B4C5D6E7F801"));
    root.getTargetMaterial()->setStatus(std::wstring(L"OK"));
    root.getDuration()->setValue(1500u);
    root.getLtcChangeTable()->setTcFps(std::wstring(L"30"));
    root.getCreationDate()->setValue(std::wstring(L"2008-03-14T09:00:00Z"));
}

std::shared_ptr<GenericChangeElement> change(std::shared_ptr<GenericChangeElement> entry, wchar_t const* frame,
                                             wchar_t const* value, wchar_t const* status)
{
    entry->setFrameCount(std::wstring(frame));
    if (value != nullptr)
        entry->setValue(std::wstring(value));
    entry->setStatus(std::wstring(status));
    return entry;
}

std::shared_ptr<KlvPacketElement> packet(wchar_t const* key, wchar_t const* frame, wchar_t const* lengthValue,
                                         wchar_t const* status)
{
    auto const klv = std::make_shared<KlvPacketElement>();
    if (key != nullptr)
        klv->setKey(std::wstring(key));
    klv->setFrameCount(std::wstring(frame));
    klv->setLengthValue(std::wstring(lengthValue));
    klv->setStatus(std::wstring(status));
    return klv;
}

// Every element kind and all 23 children of the root, with the optional
// attributes set; written without a prefix it is the golden document.
std::shared_ptr<NonRealTimeMetaElement> completeDocument()
{
    auto const root = newRoot();
    fillMandatory(*root);

    LtcChangeTableElement& ltc = *root->getLtcChangeTable();
    ltc.setHalfStep(false);
    // The first value carries the drop-frame flag (bit 6 of its frames byte).
    ltc.push_backChange(change(std::make_shared<LtcChangeElement>(), L"0", L"40000010", L"increment"));
    ltc.push_backChange(change(std::make_shared<LtcChangeElement>(), L"900", L"00003010", L"still"));
    ltc.push_backChange(change(std::make_shared<LtcChangeElement>(), L"1499", L"29590011", L"end"));

    root->setLastUpdate(make<LastUpdateElement>([](auto& e) { e.setValue(std::wstring(L"2008-03-14T09:30:00Z")); }));
    root->setTypicalUbit(make<TypicalUbitElement>([](auto& e) { e.setValue(std::wstring(L"0123456789ABCDEF")); }));
    root->setKeyFrame(make<KeyFrameElement>([](auto& e) { e.setFrameCount(120u); }));
    root->setBodyUmidBasicChangeTable(make<BodyUmidBasicChangeTableElement>([](auto& table) {
        table.push_backChange(
            change(std::make_shared<BodyUmidBasicChangeElement>(), L"0",
                   L"060A2B340101010501010D43130000001A2B3C4D5E6F708192A3B4C5D6E7F801", L"start"));
        table.push_backChange(change(std::make_shared<BodyUmidBasicChangeElement>(), L"1499", nullptr, L"over"));
    }));
    root->setBodyUmidWhenChangeTable(make<BodyUmidWhenChangeTableElement>([](auto& table) {
        table.push_backChange(
            change(std::make_shared<BodyUmidWhenChangeElement>(), L"0", L"0011223344556677", L"increment"));
    }));
    root->setBodyUmidWhereChangeTable(make<BodyUmidWhereChangeTableElement>([](auto& table) {
        table.push_backChange(
            change(std::make_shared<BodyUmidWhereChangeElement>(), L"0", L"00112233445566778899AABB", L"start"));
    }));
    root->setBodyUmidWhoChangeTable(make<BodyUmidWhoChangeTableElement>([](auto& table) {
        table.push_backChange(change(std::make_shared<BodyUmidWhoChangeElement>(), L"0", nullptr, L"none"));
    }));
    root->setKlvPacketTable(make<KlvPacketTableElement>([](auto& table) {
        table.push_backKlvPacket(packet(L"060E2B34010101010101010101010101", L"0", L"020102", L"start"));
        table.push_backKlvPacket(packet(L"060E2B34010101010101010101010102", L"300", L"0", L"spot"));
        table.push_backKlvPacket(packet(nullptr, L"600", L"", L"none"));
        table.push_backKlvPacket(packet(L"060E2B34010101010101010101010101", L"900", L"abc", L"over"));
    }));

    root->setVideoFormat(make<VideoFormatElement>([](auto& format) {
        format.createChildElements();
        format.setVideoRecPort(make<VideoRecPortElement>([](auto& e) { e.setPort(std::wstring(L"SDTI-CP")); }));
        VideoFrameElement& frame = *format.getVideoFrame();
        frame.setVideoCodec(std::wstring(L"MPEG2HD50_1920_1080_422P@HL"));
        frame.setCaptureFps(std::wstring(L"59.94i"));
        frame.setRecFps(29.97);
        frame.setFormatFps(std::wstring(L"59.94i"));
        frame.setClipBegin(0u);
        format.setVideoLayout(make<VideoLayoutElement>([](auto& layout) {
            layout.setPixel(std::wstring(L"1920"));
            layout.setNumOfVerticalLine(std::wstring(L"1080"));
            layout.setAspectRatio(std::wstring(L"16:9"));
            layout.setPullDownSetting(make<PullDownSettingElement>([](auto& e) {
                e.setPullDownKind(std::wstring(L"2-3"));
                e.setAFramePhase(std::wstring(L"00"));
            }));
        }));
    }));
    root->setAudioFormat(make<AudioFormatElement>([](auto& format) {
        format.setNumOfChannel(4u);
        for (wchar_t const* track : {L"CH1", L"CH2", L"CH3", L"CH4"})
            format.push_backAudioRecPort(make<AudioRecPortElement>([track](auto& port) {
                port.setPort(std::wstring(L"SDTI-CP"));
                port.setAudioCodec(std::wstring(L"LPCM24"));
                port.setTrackDst(std::wstring(track));
            }));
    }));
    root->setSubStream(make<SubStreamElement>([](auto& e) {
        e.setCodec(std::wstring(L"GD-SubStream"));
        e.setClipBegin(0u);
    }));
    root->setVornCamera(make<VornCameraElement>([](auto& camera) {
        camera.createChildElements();
        VornCameraLayoutElement& layout = *camera.getCameraLayout();
        layout.setPixel(std::wstring(L"1920"));
        layout.setNumOfVerticalLine(std::wstring(L"1080"));
        layout.setImageRev(std::wstring(L"true"));
        layout.setBlackSetUpLevel(std::wstring(L"75"));
        camera.setLenz(make<VornLenzElement>([](auto& e) { e.setValue(std::wstring(L"Prime 35")); }));
        camera.setCamDevice(make<VornCamDeviceElement>([](auto& device) {
            for (wchar_t const* part : {L"Head", L"Recorder"})
                device.push_backCamElement(make<VornCamElementElement>([part](auto& e) {
                    e.setHardware(std::wstring(part));
                    e.setSoftware(std::wstring(L"2.10"));
                }));
        }));
    }));
    root->setDevice(make<DeviceElement>([](auto& device) {
        device.setManufacturer(std::wstring(L"Maker"));
        device.setModelName(std::wstring(L"CAM-1"));
        device.setSerialNo(std::wstring(L"0042"));
        for (wchar_t const* part : {L"Body", L"Drive"})
            device.push_backElement(make<ElementElement>([part](auto& e) {
                e.setHardware(std::wstring(part));
                e.setSoftware(std::wstring(L"1.00"));
            }));
    }));
    root->setLens(make<LensElement>([](auto& e) { e.setModelName(std::wstring(L"Zoom 14x")); }));
    root->setCreator(make<CreatorElement>([](auto& e) { e.setNameAttribute(std::wstring(L"A. Operator")); }));
    root->setTitle(make<TitleElement>([](auto& title) {
        title.setUsAscii(std::wstring(L"Harbour at dawn"));
        title.setAlias(make<AliasElement>([](auto& alias) {
            alias.setXmlLang(std::wstring(L"fr"));
            alias.setValue(std::wstring(L"Port & aube \u00e0 l'est"));
        }));
    }));
    root->setDescription(
        make<DescriptionElement>([](auto& e) { e.setValue(std::wstring(L"Quay, east side <early>")); }));
    root->setRecordingMode(make<RecordingModeElement>([](auto& e) {
        e.setType(std::wstring(L"normal"));
        e.setCacheRec(false);
    }));
    root->setVornGps(make<VornGpsElement>([](auto& e) { e.setRef(std::wstring(L"N35.6 E139.7")); }));
    return root;
}

std::string fixture(char const* name)
{
    std::ifstream in(std::string(NRTMETA_FIXTURE_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), {}};
}

// The lines of `text` that hold `part`.
std::string linesWith(std::string const& text, std::string const& part)
{
    std::istringstream lines(text);
    std::string line, found;
    while (std::getline(lines, line))
        if (line.find(part) != std::string::npos)
            found += line + "\n";
    return found;
}

std::string replaceAll(std::string text, std::string const& from, std::string const& to)
{
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

TEST(NonRealTimeMetaDocument, RootAloneWithItsNamespaces)
{
    struct Case {
        char const* name;
        wchar_t const* prefix;
        bool lastUpdate;
        std::string text;
        std::string failure;
    } const cases[] = {
        {"no prefix", nullptr, true, std::string(RootStart) + ">\n</NonRealTimeMeta>\n", ""},
        // Under a prefix the root binds "vorn" and "lib" as well, which the
        // maker's elements and the alias keep using.
        {"prefix", L"nrt", true,
         "<nrt:NonRealTimeMeta xmlns:nrt=\"urn:schemas-glimmerDisc:nonRealTimeMeta:ver.1.30\" "
         "xmlns:vorn=\"urn:schemas-vorn-com:pro:nrtExtention:2003\" xmlns:lib=\"urn:schemas-glimmerDisc:lib\" "
         "lastUpdate=\"2008-03-14T09:30:00Z\">\n</nrt:NonRealTimeMeta>\n",
         ""},
        {"no lastUpdate", nullptr, false, "", "value is not set"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const root = c.lastUpdate ? newRoot() : std::make_shared<NonRealTimeMetaElement>();
        // A root without lastUpdate fails before any child is asked.
        if (!c.lastUpdate)
            root->setTargetMaterial(std::make_shared<TargetMaterialElement>());
        Writing const writing = document(*root, c.prefix);
        EXPECT_EQ(writing.failure, c.failure);
        EXPECT_EQ(writing.text, c.text);
    }
}

TEST(NonRealTimeMetaDocument, DefaultChildrenInTheirOrder)
{
    auto const root = newRoot();
    root->setKeyFrame(std::make_shared<KeyFrameElement>());
    root->createChildElements();
    EXPECT_TRUE(root->hasTargetMaterial() && root->hasDuration() && root->hasLtcChangeTable() &&
                root->hasCreationDate());
    EXPECT_TRUE(root->hasKeyFrame());
    EXPECT_FALSE(root->hasLastUpdate() || root->hasVideoFormat() || root->hasLens());
    EXPECT_EQ(root->getLtcChangeTable()->getNumberOfLtcChange(), 0u);

    // The first child is the first to need its values.
    Writing const refused = document(*root);
    EXPECT_EQ(refused.failure, "value is not set");
    EXPECT_EQ(refused.text, std::string(RootStart) + ">\n");

    root->clearKeyFrame();
    fillMandatory(*root);
    EXPECT_EQ(document(*root).text,
              std::string(RootStart) +
                  ">\n"
                  "\t<TargetMaterial umidRef=\"060A2B340101010501010D43130000001A2B3C4D5E6F708192A3B4C5D6E7F801\" "
                  "status=\"OK\"/>\n"
                  "\t<Duration value=\"1500\"/>\n"
                  "\t<LtcChangeTable tcFps=\"30\">\n"
                  "\t</LtcChangeTable>\n"
                  "\t<CreationDate value=\"2008-03-14T09:00:00Z\"/>\n"
                  "</NonRealTimeMeta>\n");
}

TEST(NonRealTimeMetaDocument, VersionOneTen)
{
    struct Case {
        char const* name;
        std::wstring xmlns;
        bool withTable;
        int calls;
        std::wstring xmlnsAfter;
        std::wstring libAfter;
        bool lensAfter;
    } const cases[] = {
        {"1.30 with a Lens", XMLNS1_30, true, 1, XMLNS1_10, XMLNS_LIB1_10, false},
        {"twice", XMLNS1_30, true, 2, XMLNS1_10, XMLNS_LIB1_10, false},
        {"without an LtcChangeTable", XMLNS1_30, false, 1, XMLNS1_10, XMLNS_LIB1_10, false},
        {"already 1.10", XMLNS1_10, true, 1, XMLNS1_10, XMLNS_LIB_NO_VER, true},
        {"unversioned", XMLNS_NO_VER, true, 1, XMLNS1_10, XMLNS_LIB1_10, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const root = completeDocument();
        root->setXmlns(c.xmlns);
        if (!c.withTable)
            root->clearLtcChangeTable();
        for (int call = 0; call < c.calls; ++call)
            root->setVersion1_10();
        EXPECT_EQ(root->getXmlns(), c.xmlnsAfter);
        EXPECT_EQ(root->getXmlnsLib(), c.libAfter);
        EXPECT_EQ(root->getXmlnsVorn(), XMLNS_VORN);
        EXPECT_EQ(root->hasLens(), c.lensAfter);
        EXPECT_EQ(root->hasRecordingMode(), c.lensAfter);
        if (c.withTable) {
            EXPECT_EQ(root->getLtcChangeTable()->isHalfStepEmpty(), !c.lensAfter);
        }
        std::string const text = document(*root).text;
        EXPECT_EQ(text.find("<Lens ") != std::string::npos, c.lensAfter);
        EXPECT_EQ(text.find("halfStep") != std::string::npos, c.lensAfter && c.withTable);
        EXPECT_NE(text.find("xmlns=\"" + narrow(c.xmlnsAfter) + "\""), std::string::npos);
    }
}

TEST(NonRealTimeMetaDocument, WhatContainersWriteAroundWhatTheyHold)
{
    struct Case {
        char const* name;
        std::function<void(NonRealTimeMetaElement&)> set;
        std::string children; // the root's content
    } const cases[] = {
        {"Lens between Device and Creator, RecordingMode between Description and Gps",
         [](NonRealTimeMetaElement& root) {
             root.setVornGps(make<VornGpsElement>([](auto& e) { e.setRef(std::wstring(L"g")); }));
             root.setRecordingMode(make<RecordingModeElement>([](auto& e) {
                 e.setType(NS_RECORDINGMODE::RECORDINGMODE_NORMAL);
                 e.setCacheRec(false);
             }));
             root.setDescription(make<DescriptionElement>([](auto& e) { e.setValue(std::wstring(L"d")); }));
             root.setCreator(make<CreatorElement>([](auto& e) { e.setNameAttribute(std::wstring(L"c")); }));
             root.setLens(make<LensElement>([](auto& e) { e.setModelName(std::wstring(L"l")); }));
             root.setDevice(make<DeviceElement>([](auto& e) {
                 e.setManufacturer(std::wstring(L"m"));
                 e.setModelName(std::wstring(L"n"));
                 e.setSerialNo(std::wstring(L"s"));
             }));
         },
         "\t<Device manufacturer=\"m\" modelName=\"n\" serialNo=\"s\">\n\t</Device>\n"
         "\t<Lens modelName=\"l\"/>\n"
         "\t<Creator name=\"c\"/>\n"
         "\t<Description>d</Description>\n"
         "\t<RecordingMode type=\"normal\" cacheRec=\"false\"/>\n"
         "\t<vorn:Gps ref=\"g\"/>\n"},
        {"Title without an Alias",
         [](NonRealTimeMetaElement& root) {
             root.setTitle(make<TitleElement>([](auto& e) { e.setUsAscii(std::wstring(L"t")); }));
         },
         "\t<Title usAscii=\"t\"/>\n"},
        {"Title whose Alias has no text",
         [](NonRealTimeMetaElement& root) {
             root.setTitle(make<TitleElement>([](auto& e) {
                 e.setUsAscii(std::wstring(L"t"));
                 e.setAlias(make<AliasElement>([](auto& alias) { alias.setXmlLang(std::wstring(L"en")); }));
             }));
         },
         "\t<Title usAscii=\"t\">\n\t</Title>\n"},
        {"Alias with an empty text, Description without text",
         [](NonRealTimeMetaElement& root) {
             root.setTitle(make<TitleElement>([](auto& e) {
                 e.setUsAscii(std::wstring(L"t"));
                 e.setAlias(make<AliasElement>([](auto& alias) { alias.setValue(std::wstring()); }));
             }));
             root.setDescription(std::make_shared<DescriptionElement>());
         },
         "\t<Title usAscii=\"t\">\n\t\t<lib:Alias></lib:Alias>\n\t</Title>\n"},
        {"Camera whose CamDevice is empty and whose Lenz is not set",
         [](NonRealTimeMetaElement& root) {
             root.setVornCamera(make<VornCameraElement>([](auto& camera) {
                 camera.setLenz(std::make_shared<VornLenzElement>());
                 camera.setCamDevice(std::make_shared<VornCamDeviceElement>());
             }));
         },
         "\t<vorn:Camera>\n\t</vorn:Camera>\n"},
        {"an LtcChange in a BodyUmid table is written, a BodyUmid change in the LTC table is not",
         [](NonRealTimeMetaElement& root) {
             root.createChildElements();
             root.clearTargetMaterial();
             root.clearDuration();
             root.clearCreationDate();
             LtcChangeTableElement& ltc = *root.getLtcChangeTable();
             ltc.setTcFps(static_cast<unsigned char>(25));
             ltc.push_backChange(change(std::make_shared<BodyUmidBasicChangeElement>(), L"1", nullptr, L"start"));
             ltc.push_backChange(change(std::make_shared<LtcChangeElement>(), L"2", L"00000010", L"increment"));
             root.setBodyUmidBasicChangeTable(make<BodyUmidBasicChangeTableElement>([](auto& table) {
                 table.push_backChange(change(std::make_shared<LtcChangeElement>(), L"3", nullptr, L"end"));
             }));
             EXPECT_EQ(ltc.getNumberOfLtcChange(), 2u);
             EXPECT_EQ(ltc.getLtcChange(0), nullptr);
             EXPECT_NE(ltc.getLtcChange(1), nullptr);
         },
         "\t<LtcChangeTable tcFps=\"25\">\n"
         "\t\t<LtcChange frameCount=\"2\" value=\"00000010\" status=\"increment\"/>\n"
         "\t</LtcChangeTable>\n"
         "\t<BodyUmidBasicChangeTable>\n"
         "\t\t<LtcChange frameCount=\"3\" status=\"end\"/>\n"
         "\t</BodyUmidBasicChangeTable>\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const root = newRoot();
        c.set(*root);
        Writing const writing = document(*root);
        EXPECT_EQ(writing.failure, "");
        EXPECT_EQ(writing.text, std::string(RootStart) + ">\n" + c.children + "</NonRealTimeMeta>\n");
    }
}

TEST(NonRealTimeMetaDocument, CompleteDocumentEqualsTheGoldenFile)
{
    std::ostringstream out;
    writeDocument(out, completeDocument().get(), nullptr, NonRealTimeMetaDocument);
    EXPECT_EQ(out.str(), fixture("nrtmeta-complete.xml"));
    EXPECT_EQ(xmllintFindings(out.str()), "");
}

TEST(NonRealTimeMetaDocument, CompleteDocumentUnderAPrefix)
{
    std::ostringstream out;
    writeDocument(out, completeDocument().get(), L"nrt", NonRealTimeMetaDocument);
    std::string const text = out.str();
    EXPECT_EQ(xmllintFindings(text), "");

    // The document's elements take the prefix, the maker's keep "vorn", and
    // the alias declares "lib" itself.
    EXPECT_EQ(linesWith(text, "NonRealTimeMeta "),
              "<nrt:NonRealTimeMeta xmlns:nrt=\"urn:schemas-glimmerDisc:nonRealTimeMeta:ver.1.30\" "
              "xmlns:vorn=\"urn:schemas-vorn-com:pro:nrtExtention:2003\" xmlns:lib=\"urn:schemas-glimmerDisc:lib\" "
              "lastUpdate=\"2008-03-14T09:30:00Z\">\n");
    EXPECT_EQ(linesWith(text, "VideoRecPort"), "\t\t<nrt:VideoRecPort port=\"SDTI-CP\"/>\n");
    EXPECT_EQ(linesWith(text, "Gps"), "\t<vorn:Gps ref=\"N35.6 E139.7\"/>\n");
    EXPECT_EQ(linesWith(text, "CamElement"),
              "\t\t\t<vorn:CamElement hardware=\"Head\" software=\"2.10\"/>\n"
              "\t\t\t<vorn:CamElement hardware=\"Recorder\" software=\"2.10\"/>\n");
    EXPECT_EQ(linesWith(text, "Alias"), "\t\t<lib:Alias xmlns:lib=\"urn:schemas-glimmerDisc:lib\" xml:lang=\"fr\">"
                                        "Port &amp; aube \xC3\xA0 l'est</lib:Alias>\n");
    // Apart from the prefix, the same document.
    std::string unprefixed = replaceAll(text, "nrt:", "");
    unprefixed = replaceAll(unprefixed, "xmlns:nrt=", "xmlns=");
    unprefixed = replaceAll(unprefixed, "<lib:Alias xmlns:lib=\"urn:schemas-glimmerDisc:lib\"", "<lib:Alias");
    EXPECT_EQ(unprefixed, fixture("nrtmeta-complete.xml"));
}
