// The accessors of the non-real-time metadata elements where they do more
// than forward to a value: checked time stamps, the bytes of a KLV packet,
// indexed getters past the count, the change entries' value and status
// seen through their base, the camera's image-reversal flag, and the
// creator's name beside the element's own.
#include "ElementWriting.h"

#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/NonRealTimeMetaElement.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

using namespace ZENTCORE::GDXML;
using namespace ZENTCORE::GDXML::NS_NRTMETA;
using namespace NonRealTimeMetaTests;

namespace {

template <class Element>
concept RenamedFromText = requires(Element& element) { element.setName(std::wstring()); };

} // namespace

TEST(NonRealTimeMetaAccessors, TimeStampRecordsAreCheckedLikeTheirValueType)
{
    struct Case {
        char const* name;
        _ZENT_TIMESTAMP record;
        std::string failure;
        std::wstring text; // held afterwards
    } const cases[] = {
        {"valid", {0, 2004, 2, 29, 23, 59, 60, 999}, "", L"2004-02-29T23:59:60Z"},
        {"month 13", {0, 2007, 13, 1, 0, 0, 0, 0}, "invalid time stamp value", L"2001-01-01T00:00:00Z"},
        {"29 February 2007", {0, 2007, 2, 29, 0, 0, 0, 0}, "invalid time stamp value", L"2001-01-01T00:00:00Z"},
        {"hour 24", {0, 2007, 1, 1, 24, 0, 0, 0}, "invalid time stamp value", L"2001-01-01T00:00:00Z"},
        {"year 0", {0, 0, 1, 1, 0, 0, 0, 0}, "invalid time stamp value", L"2001-01-01T00:00:00Z"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        NonRealTimeMetaElement root;
        root.setLastUpdateAttribute(std::wstring(L"2001-01-01T00:00:00Z"));
        EXPECT_EQ(xmlFailure([&] { root.setLastUpdateAttribute(c.record); }), c.failure);
        EXPECT_EQ(root.getLastUpdateAttributeAsString(), c.text);

        CreationDateElement date;
        date.setValue(std::wstring(L"2001-01-01T00:00:00Z"));
        EXPECT_EQ(xmlFailure([&] { date.setValue(c.record); }), c.failure);
        EXPECT_EQ(date.getValueAsString(), c.text);
    }
    // An unset value stays unset.
    LastUpdateElement date;
    EXPECT_EQ(xmlFailure([&] { date.setValue(_ZENT_TIMESTAMP{0, 2007, 13, 1, 0, 0, 0, 0}); }),
              "invalid time stamp value");
    EXPECT_TRUE(date.isValueEmpty());
}

TEST(NonRealTimeMetaAccessors, KlvPacketBytesFromText)
{
    struct Case {
        std::wstring text;
        std::vector<unsigned char> bytes; // held afterwards (the packet starts with 7F)
        std::wstring written;
        std::string failure;
    } const cases[] = {
        {L"ABC", {0x0A, 0xBC}, L"0ABC", ""},
        {L"abc", {0x0A, 0xBC}, L"0ABC", ""},
        {L"0", {0x00}, L"00", ""},
        {L"F", {0x0F}, L"0F", ""},
        {L"83000102", {0x83, 0x00, 0x01, 0x02}, L"83000102", ""},
        {L"", {}, L"", ""},
        // Refused whole, wherever the bad character stands.
        {L"1g", {0x7F}, L"7F", "hexBinary, invalid character"},
        {L"g1", {0x7F}, L"7F", "hexBinary, invalid character"},
        {L"AB CD", {0x7F}, L"7F", "hexBinary, invalid character"},
        {L"0A0\u00e9", {0x7F}, L"7F", "hexBinary, invalid character"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        KlvPacketElement packet;
        packet.setLengthValue(std::vector<unsigned char>{0x7F});
        EXPECT_EQ(xmlFailure([&] { packet.setLengthValue(c.text); }), c.failure);
        EXPECT_EQ(packet.getLengthValue(), c.bytes);
        EXPECT_EQ(packet.getLengthValueAsString(), c.written);
        EXPECT_EQ(&packet.getLengthValueValue(), &packet.getLengthValue());
    }

    // No bytes: no lengthValue attribute; no key: no key attribute.
    KlvPacketElement packet;
    packet.setFrameCount(std::wstring(L"3"));
    packet.setStatus(std::wstring(L"spot"));
    packet.setLengthValue(std::wstring());
    EXPECT_TRUE(packet.isLengthValueEmpty());
    EXPECT_EQ(packet.getStatusValue(), NS_KLVPACKET::KLVPACKET_SPOT);
    EXPECT_EQ(write(packet).text, "<KlvPacket frameCount=\"3\" status=\"spot\"/>\n");
    EXPECT_EQ(xmlFailure([&] { packet.getKeyAsString(); }), "value is not set");
}

TEST(NonRealTimeMetaAccessors, IndexedGettersPastTheCountGiveNoElement)
{
    auto ltc = std::make_shared<LtcChangeTableElement>();
    ltc->push_backLtcChange(std::make_shared<LtcChangeElement>());
    BodyUmidWhoChangeTableElement who;
    who.push_backBodyUmidWhoChange(std::make_shared<BodyUmidWhoChangeElement>());
    KlvPacketTableElement klv;
    klv.push_backKlvPacket(std::make_shared<KlvPacketElement>());
    AudioFormatElement audio;
    audio.push_backAudioRecPort(std::make_shared<AudioRecPortElement>());
    DeviceElement device;
    device.push_backElement(std::make_shared<ElementElement>());
    VornCamDeviceElement camDevice;
    camDevice.push_backCamElement(std::make_shared<VornCamElementElement>());

    struct Case {
        char const* name;
        std::function<bool(unsigned int)> present;
    } const cases[] = {
        {"getChange", [&](unsigned int i) { return ltc->getChange(i) != nullptr; }},
        {"getLtcChange", [&](unsigned int i) { return ltc->getLtcChange(i) != nullptr; }},
        {"getBodyUmidWhoChange", [&](unsigned int i) { return who.getBodyUmidWhoChange(i) != nullptr; }},
        {"getKlvPacket", [&](unsigned int i) { return klv.getKlvPacket(i) != nullptr; }},
        {"getAudioRecPort", [&](unsigned int i) { return audio.getAudioRecPort(i) != nullptr; }},
        {"getElement", [&](unsigned int i) { return device.getElement(i) != nullptr; }},
        {"getCamElement", [&](unsigned int i) { return camDevice.getCamElement(i) != nullptr; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.present(0));
        EXPECT_FALSE(c.present(1));
        EXPECT_FALSE(c.present(0xFFFFFFFF));
    }
}

TEST(NonRealTimeMetaAccessors, ChangeEntriesThroughTheirBase)
{
    // Entries are held, never copied: the base points into the entry.
    static_assert(!std::is_copy_constructible_v<LtcChangeElement>);
    static_assert(!std::is_copy_assignable_v<BodyUmidBasicChangeElement>);

    auto const where = std::make_shared<BodyUmidWhereChangeElement>();
    GenericChangeElement& entry = *where;
    entry.setValue(std::wstring(L"00112233445566778899AABB"));
    entry.setStatus(std::wstring(L"start"));
    EXPECT_EQ(where->getValueAsVector().size(), 12u);
    EXPECT_EQ(where->getStatusValue(), NS_BODYUMIDCHANGE::BODYUMIDCHANGE_START);
    // A refused text leaves the value whole, not its first bytes replaced.
    EXPECT_EQ(xmlFailure([&] { entry.setValue(std::wstring(L"FFFFFFFFx")); }), "hexBinary, invalid character");
    EXPECT_EQ(entry.getValueAsString(), L"00112233445566778899AABB");
    // The Where and Who changes share the BodyUmidBasicChange status texts.
    EXPECT_EQ(xmlFailure([&] { entry.setStatus(std::wstring(L"spot")); }),
              "BodyUmidBasicChange status=\"spot\" invalid");
    EXPECT_EQ(entry.getStatusAsString(), L"start");
    entry.clearValue();
    entry.clearStatus();
    EXPECT_TRUE(entry.isValueEmpty());
    EXPECT_TRUE(where->getStatus().isEmpty());

    BodyUmidBasicChangeElement basic;
    UMID umid(UMID::Extended);
    basic.setValue(umid);
    EXPECT_EQ(basic.getValueValue().size(), 32u);
    basic.setStatus(NS_BODYUMIDCHANGE::BODYUMIDCHANGE_OVER);
    EXPECT_EQ(basic.getStatusAsString(), L"over");

    LtcChangeElement ltc;
    ltc.setValue(std::vector<unsigned char>{0x40, 0x00, 0x00, 0x10});
    EXPECT_EQ(ltc.getValueAsString(), L"40000010");
    ltc.setStatus(LtcChangeStatusType(NS_LTCCHANGE::LTCCHANGE_STILL));
    EXPECT_EQ(ltc.getStatusAsString(), L"still");
}

TEST(NonRealTimeMetaAccessors, StatusesAndBytesOfTheIdentityElements)
{
    TargetMaterialElement target;
    EXPECT_EQ(xmlFailure([&] { target.getStatusAsString(); }), "TargetMaterial status value is not set");
    EXPECT_EQ(xmlFailure([&] { target.setStatus(std::wstring(L"ok")); }), "TargetMaterial status=\"ok\" invalid");
    EXPECT_TRUE(target.isStatusEmpty());
    target.setStatus(std::wstring(L"KEEP"));
    EXPECT_EQ(target.getStatusValue(), NS_TARGETMATERIAL::TARGETMATERIAL_KEEP);
    EXPECT_EQ(target.getStatusValue(), 3u);

    TypicalUbitElement ubit;
    ubit.setValue(std::vector<unsigned char>{0xAB, 0xCD, 0xEF});
    EXPECT_EQ(ubit.getValueAsString(), L"ABCDEF0000000000");
    EXPECT_EQ(xmlFailure([&] { ubit.setValue(std::vector<unsigned char>{}); }), "invalid value");
    EXPECT_EQ(xmlFailure([&] { ubit.setValue(static_cast<unsigned char const*>(nullptr)); }), "invalid pointer");
    EXPECT_EQ(ubit.getValueAsString(), L"ABCDEF0000000000");
}

TEST(NonRealTimeMetaAccessors, CameraImageReversalAndRecordingMode)
{
    struct Case {
        std::wstring text;
        std::string failure;
        bool imageRev; // from true
        std::string written;
    } const cases[] = {
        {L"", "", false, "<vorn:CameraLayout pixel=\"1920\" numOfVerticalLine=\"1080\" blackSetUpLevel=\"0\"/>\n"},
        {L"false", "", false, "<vorn:CameraLayout pixel=\"1920\" numOfVerticalLine=\"1080\" blackSetUpLevel=\"0\"/>\n"},
        {L"true", "", true,
         "<vorn:CameraLayout pixel=\"1920\" numOfVerticalLine=\"1080\" ImageRev=\"true\" blackSetUpLevel=\"0\"/>\n"},
        {L"TRUE", "unsupported value", true,
         "<vorn:CameraLayout pixel=\"1920\" numOfVerticalLine=\"1080\" ImageRev=\"true\" blackSetUpLevel=\"0\"/>\n"},
        {L"1", "unsupported value", true,
         "<vorn:CameraLayout pixel=\"1920\" numOfVerticalLine=\"1080\" ImageRev=\"true\" blackSetUpLevel=\"0\"/>\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        VornCameraLayoutElement layout;
        layout.setPixel(static_cast<unsigned short>(1920));
        layout.setNumOfVerticalLine(static_cast<unsigned short>(1080));
        layout.setBlackSetUpLevel(static_cast<unsigned short>(0));
        layout.setImageRev(true);
        EXPECT_EQ(xmlFailure([&] { layout.setImageRev(c.text); }), c.failure);
        EXPECT_EQ(layout.getImageRev(), c.imageRev);
        EXPECT_EQ(layout.isImageRevEmpty(), !c.imageRev);
        EXPECT_EQ(layout.getImageRevAsString(), c.imageRev ? L"true" : L"false");
        EXPECT_EQ(write(layout, L"nrt").text, c.written);
    }

    RecordingModeElement mode;
    mode.setType(NS_RECORDINGMODE::RECORDINGMODE_FRAMEREC);
    mode.setCacheRec(true);
    EXPECT_EQ(write(mode).text, "<RecordingMode type=\"frameRec\" cacheRec=\"true\"/>\n");
    mode.clearCacheRec();
    EXPECT_TRUE(mode.isCacheRecEmpty());
    EXPECT_EQ(mode.getTypeValue(), NS_RECORDINGMODE::RECORDINGMODE_FRAMEREC);
    EXPECT_EQ(xmlFailure([&] { mode.getCacheRecValue(); }), "value is not set");
}

TEST(NonRealTimeMetaAccessors, CreatorNameBesideTheElementName)
{
    CreatorElement creator;
    creator.setNameAttribute(std::wstring(L"A. Operator"));
    EXPECT_EQ(creator.getNameAsString(), L"A. Operator");
    EXPECT_EQ(creator.getNameAttribute().toString(), L"A. Operator");
    EXPECT_EQ(creator.getName(), L"Creator");
    StringType other;
    other.fromString(L"B. Operator");
    creator.setName(other);
    EXPECT_EQ(write(creator).text, "<Creator name=\"B. Operator\"/>\n");
    creator.clearName();
    EXPECT_TRUE(creator.isNameEmpty());
    // Setting the attribute from text under the element's own setter name
    // does not compile, rather than renaming the element.
    static_assert(!RenamedFromText<CreatorElement>);
    static_assert(RenamedFromText<GenericXMLElement>);
}
