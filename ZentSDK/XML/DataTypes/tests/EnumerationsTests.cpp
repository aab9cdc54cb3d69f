// Every enumeration of the disc documents: its texts in value order, how it
// refuses a text, and the operations that derive technical parameters.
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/XML/DataTypes/AspectRatioType.h"
#include "ZentSDK/XML/DataTypes/AudioCodecType.h"
#include "ZentSDK/XML/DataTypes/AudioPortType.h"
#include "ZentSDK/XML/DataTypes/ClipStatusType.h"
#include "ZentSDK/XML/DataTypes/FpsType.h"
#include "ZentSDK/XML/DataTypes/MediaObjectKindType.h"
#include "ZentSDK/XML/DataTypes/MetaKindType.h"
#include "ZentSDK/XML/DataTypes/RtMetaKindType.h"
#include "ZentSDK/XML/DataTypes/SubStreamCodecType.h"
#include "ZentSDK/XML/DataTypes/SysCompAttrType.h"
#include "ZentSDK/XML/DataTypes/TrackType.h"
#include "ZentSDK/XML/DataTypes/VideoCodecType.h"
#include "ZentSDK/XML/DataTypes/VideoPortType.h"
#include "ZentSDK/XML/MediaProfileComponents/FileType.h"
#include "ZentSDK/XML/MediaProfileComponents/MediaKindType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/BodyUmidChangeStatusType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/BodyUmidWhenChangeStatusType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/KlvPacketStatusType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/LtcChangeStatusType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/PullDownKindType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/RecordingModeTypeType.h"
#include "ZentSDK/XML/NonRealTimeMetaComponents/TargetMaterialStatusType.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

using namespace ZENTCORE::GDXML;

namespace {

// Runs one shared check, checkEnumeration, over a list of texts for the enumeration classes, then
// holds the operations derived from their values against tables of expected results. The place of
// a text in its list, counted from 1, is the number the class must give it, so the order of the
// lists is itself under test; 0 stands for a value that is not set. Failures are compared as
// strings: xmlFailure runs a call and hands back the message, and a Refusal builds the message
// expected from a class. utf8 gives the narrow form of the texts for these messages and for the
// traces.
std::string utf8(std::wstring const& text)
{
    std::string out;
    for (wchar_t const c : text) {
        // wchar_t is signed on some platforms; as an unsigned number a negative character cannot
        // pass for ASCII in the comparison below.
        auto const u = static_cast<std::uint32_t>(c);
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else {
            // The tests use nothing beyond U+07FF.
            out += static_cast<char>(0xC0 | (u >> 6));
            // The low six bits go into the trailing byte. U+00FC, used below, becomes C3 BC: 0xFC
            // >> 6 is 3, and 0xFC & 0x3F is 0x3C.
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// How a class refuses a text: one plain message, or a prefix that the text
// in double quotes and " invalid" follow.
struct Refusal {
    // When this is not empty it is the whole message, and prefix is not looked at.
    std::string plain;
    std::string prefix;
    std::string messageFor(std::wstring const& text) const
    {
        // With the prefix audioPortType= and the text XLR this gives audioPortType="XLR" invalid.
        // An empty text still shows its pair of quotes.
        return plain.empty() ? prefix + "\"" + utf8(text) + "\" invalid" : plain;
    }
};
// For classes whose message does not repeat the text. The prefix stays empty, and messageFor then
// returns the same message for any text.
Refusal plain(std::string message)
{
    return {std::move(message), {}};
}
// For classes that repeat the text. The empty first member is what makes messageFor build the
// message from the prefix.
Refusal quoted(std::string prefix)
{
    return {{}, std::move(prefix)};
}

// The text with the case of its letters turned round ("Mivo30" "mIVO30").
std::wstring otherCase(std::wstring text)
{
    // Characters without case come back as they were, so a text such as "4:3" is returned
    // unchanged and the caller has to check for that.
    for (wchar_t& c : text)
        c = std::iswupper(c) ? std::towlower(c) : std::towupper(c);
    return text;
}

// Takes one class through its whole life: not set, out of range, read, refused, copied, cleared
// and set again. T needs a default constructor, one from its enumeration type, and the reading and
// writing methods used here. The texts must be complete and in value order, since both the
// expected numbers and the first number without a text come from the list.
template <class T>
void checkEnumeration(char const* name, std::vector<std::wstring> const& texts, Refusal const& refusal,
                      std::string const& notSet = "value is not set")
{
    SCOPED_TRACE(name);
    using E = decltype(T().getValue());

    T const empty;
    EXPECT_TRUE(empty.isEmpty());
    // Zero is kept for the unset state, which is why the numbers of the texts start at 1.
    EXPECT_EQ(empty.getValue(), 0u);
    EXPECT_EQ(xmlFailure([&] { empty.toString(); }), notSet);
    EXPECT_EQ(xmlFailure([&] { empty.toCString(); }), notSet);
    // The first number past the list. If a class gained a text at its end that the list lacks,
    // toString would succeed here and the check would fail. Such a number counts as set, because
    // isEmpty is false for it, yet it is reported with the message of an unset value.
    T const beyond(static_cast<E>(texts.size() + 1));
    EXPECT_FALSE(beyond.isEmpty());
    EXPECT_EQ(xmlFailure([&] { beyond.toString(); }), notSet);

    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::wstring const& text = texts[i];
        SCOPED_TRACE(utf8(text));
        T value;
        value.fromString(text);
        EXPECT_EQ(value.getValue(), i + 1);
        // Reading and writing must agree in both directions: from text to number above, and from
        // number to text here, through the string, the C string and a value built from the number
        // alone.
        EXPECT_EQ(value.toString(), text);
        EXPECT_EQ(std::wstring(value.toCString()), text);
        EXPECT_EQ(T(static_cast<E>(i + 1)).toString(), text);
        EXPECT_TRUE(value == T(static_cast<E>(i + 1)));
        // A set value differs from an unset one, so equality must not treat the unset state as
        // matching anything.
        EXPECT_FALSE(value == empty);

        // Case counts, and a refused text leaves the value.
        std::wstring const turned = otherCase(text);
        // Skipped where turning the case changes nothing, as in "16:9", and where the turned text
        // is itself in the list and would rightly be accepted.
        if (turned != text && std::find(texts.begin(), texts.end(), turned) == texts.end()) {
            EXPECT_EQ(xmlFailure([&] { value.fromString(turned); }), refusal.messageFor(turned));
            EXPECT_EQ(value.getValue(), i + 1);
        }
        // A trailing blank is not trimmed away. The blank also has to appear inside the quotes of
        // a message that repeats the text.
        EXPECT_EQ(xmlFailure([&] { value.fromString(text + L" "); }), refusal.messageFor(text + L" "));
        EXPECT_EQ(xmlFailure([&] { value.fromString(L""); }), refusal.messageFor(L""));
        // A character outside ASCII must reach a quoted message as UTF-8, here as the bytes C3 BC,
        // and not cut down to one byte.
        EXPECT_EQ(xmlFailure([&] { value.fromString(L"\u00FCber"); }), refusal.messageFor(L"\u00FCber"));
        // The value has now been through the refusals above and must still be the one read at the
        // start of the round.
        EXPECT_EQ(value.getValue(), i + 1);

        // The copy is taken before clear, so its number afterwards shows that it shares no state
        // with the original.
        T copy = value;
        value.clear();
        EXPECT_TRUE(value.isEmpty());
        EXPECT_EQ(copy.getValue(), i + 1);
        // A cleared object can be used again; setValue brings back number and text together.
        value.setValue(static_cast<E>(i + 1));
        EXPECT_EQ(value.toString(), text);
    }
}

} // namespace

TEST(Enumerations, EveryClassReadsItsTextsAndRefusesOthers)
{
    // The 17 texts shared by VideoCodecType, MediaObjectKindType and SysCompAttrType. They come
    // first in all three lists, so numbers 1 to 17 mean the same in each. Inserting or moving a
    // text here shifts the expected numbers of all three classes at once.
    std::vector<std::wstring> const video17 = {
        L"DV25DATA_411",
        L"DV25DATA_420",
        L"Mivo30",
        L"Mivo40",
        L"Mivo50",
        L"MPEG2HD25CBR_1440_1080_MP@H-14",
        L"MPEG2HD12.5CBR_1440_540_MP@H-14",
        L"MPEG2HD17.5_1440_1080_MP@HL",
        L"MPEG2HD25_1440_1080_MP@HL",
        L"MPEG2HD35_1440_1080_MP@HL",
        L"MPEG2HD8.75_1440_540_MP@HL",
        L"MPEG2HD12.5_1440_540_MP@HL",
        L"MPEG2HD17.5_1440_540_MP@HL",
        L"MPEG2HD35_1280_720_MP@HL",
        L"MPEG2HD35_1920_1080_MP@HL",
        L"MPEG2HD35_1920_1080_422P@HL",
        L"MPEG2HD50_1920_1080_422P@HL",
    };
    // The first list is taken by value, so appending to it leaves video17 as it is for the next
    // caller.
    auto joined = [](std::vector<std::wstring> a, std::vector<std::wstring> const& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::string const invalid = "invalid string";

    checkEnumeration<AudioCodecType>("AudioCodecType", {L"LPCM16", L"LPCM24", L"NonLPCM16", L"NonLPCM24", L"A-Law"},
                                     plain(invalid));
    checkEnumeration<TrackType>("TrackType", {L"CH1", L"CH2", L"CH3", L"CH4", L"CH5", L"CH6", L"CH7", L"CH8"},
                                plain(invalid));
    checkEnumeration<FpsType>("FpsType", {L"50i", L"59.94i", L"23.98p", L"59.94p", L"25p", L"29.97p", L"50p", L"24p"},
                              plain(invalid));
    checkEnumeration<AspectRatioType>("AspectRatioType", {L"4:3", L"16:9", L"mixed"}, plain(invalid));
    // From 18 on the numbers belong to this class alone: 18 is MPEG2HD25_1920_540_422P@HL here,
    // while GD_Proxy_Video, 18 in the two other classes, is the last one here with 23.
    checkEnumeration<VideoCodecType>("VideoCodecType",
                                     joined(video17, {L"MPEG2HD25_1920_540_422P@HL", L"MPEG2HD50CBR_1920_1080_422P@HL",
                                                      L"MPEG2HD25CBR_1920_540_422P@HL", L"MPEG2HD50_1280_720_422P@HL",
                                                      L"MPEG2HD50CBR_1280_720_422P@HL", L"GD_Proxy_Video"}),
                                     plain(invalid));
    checkEnumeration<RtMetaKindType>("RtMetaKindType",
                                     {L"basic", L"s436m_anc512", L"s436m_anc1024", L"s436m_anc1536", L"s436m_anc2048",
                                      L"s436m_anc2560", L"s436m_anc3072", L"s436m_anc3584", L"s436m_anc4096",
                                      L"s436m_anc4608", L"s436m_anc5120", L"s436m_anc5632", L"cameraMeta"},
                                     plain(invalid));
    checkEnumeration<MetaKindType>("MetaKindType", {L"GD-Meta", L"GD-PP"}, plain(invalid));
    checkEnumeration<SubStreamCodecType>("SubStreamCodecType", {L"GD-SubStream"}, plain(invalid));
    // The text "none" is an ordinary value, number 4, and not the unset state, which is 0.
    checkEnumeration<ClipStatusType>("ClipStatusType", {L"OK", L"NG", L"KEEP", L"none"}, plain(invalid));
    // This class repeats the refused text in its message, whereas VideoPortType below answers with
    // the plain one although many of their texts are the same.
    checkEnumeration<AudioPortType>(
        "AudioPortType", {L"AES-EBU", L"ANALOG", L"DIRECT", L"K-TRUNK", L"MXF", L"SDI", L"SDTI", L"SDTI-CP", L"OTHERS"},
        quoted("audioPortType="));
    checkEnumeration<VideoPortType>("VideoPortType",
                                    {L"ANALOG-COMPONENT", L"ANALOG-COMPOSITE", L"DIGITAL-COMPONENT",
                                     L"DIGITAL-COMPOSITE", L"DIRECT", L"K-TRUNK", L"MXF", L"SDTI", L"SDTI-CP",
                                     L"OTHERS"},
                                    plain(invalid));
    // The audio codecs follow the proxy video, so LPCM16 is 19 here but 1 in AudioCodecType, and
    // A-Law is 23 here but 5 there. A number must not be carried from one class to the other
    // without that shift of 18.
    checkEnumeration<MediaObjectKindType>(
        "MediaObjectKindType",
        joined(video17, {L"GD_Proxy_Video", L"LPCM16", L"LPCM24", L"NonLPCM16", L"NonLPCM24", L"A-Law", L"GD-SubStream",
                         L"GD-Meta", L"GD-PP", L"NonRealTimeMeta", L"PicturePointerKlob", L"GD-EDL"}),
        plain(invalid));
    // The message names the attribute but not the refused text, so it is passed as a plain one.
    checkEnumeration<SysCompAttrType>("SysCompAttrType",
                                      joined(video17, {L"GD_Proxy_Video", L"GD-SubStream", L"audioOnly"}),
                                      plain("sysCompAttrType, invalid string"));
    checkEnumeration<NS_MEDIAPRO::MediaKindType>("MediaKindType", {L"GlimmerDisc", L"TesselMemoryCard", L"Unknown"},
                                                 quoted("mediaKindType="));
    checkEnumeration<NS_MEDIAPRO::FileType>("FileType", {L"MXF", L"XML", L"BiM", L"KLV", L"GD-EDL", L"MP4", L"PPN"},
                                            quoted("fileType="));
    checkEnumeration<NS_NRTMETA::KlvPacketStatusType>("KlvPacketStatusType", {L"none", L"start", L"spot", L"over"},
                                                      quoted("KlvPacket status="));
    // The one class here whose message for an unset value carries its own name, hence the fourth
    // argument.
    checkEnumeration<NS_NRTMETA::TargetMaterialStatusType>("TargetMaterialStatusType", {L"OK", L"NG", L"KEEP"},
                                                           quoted("TargetMaterial status="),
                                                           "TargetMaterial status value is not set");
    checkEnumeration<NS_NRTMETA::LtcChangeStatusType>(
        "LtcChangeStatusType", {L"increment", L"still", L"end", L"increase", L"decrease", L"over"},
        quoted("LtcChange status="));
    checkEnumeration<NS_NRTMETA::BodyUmidChangeStatusType>("BodyUmidChangeStatusType", {L"none", L"start", L"over"},
                                                           quoted("BodyUmidBasicChange status="));
    // Texts that recur among the status classes do not keep their number: "over" is 8 here, 4 for
    // the KLV packet, 6 for the LTC change and 3 for the basic body UMID change.
    checkEnumeration<NS_NRTMETA::BodyUmidWhenChangeStatusType>(
        "BodyUmidWhenChangeStatusType",
        {L"none", L"increment", L"still", L"end", L"increase", L"decrease", L"irregular", L"over"},
        plain("BodyUmidWhenChange status, invalid string"));
    checkEnumeration<NS_NRTMETA::PullDownKindType>(
        "PullDownKindType", {L"1-1", L"2-2", L"2-3", L"2-3-3-2", L"24-25", L"other"}, quoted("pullDownKind="));
    checkEnumeration<NS_NRTMETA::RecordingModeTypeType>("RecordingModeTypeType",
                                                        {L"normal", L"intervalRec", L"frameRec", L"slowAndQuickMotion"},
                                                        quoted("RecordingMode type="));
}

// Spells out whole messages by hand, so that a mistake in Refusal::messageFor cannot hide the same
// mistake in a class.
TEST(Enumerations, TheRefusedTextStandsInTheMessage)
{
    NS_NRTMETA::PullDownKindType kind;
    EXPECT_EQ(xmlFailure([&] { kind.fromString(L"2-3-3-3"); }), "pullDownKind=\"2-3-3-3\" invalid");
    // An object that was never set stays unset after a refusal; the shared check refuses texts
    // only on objects already set.
    EXPECT_TRUE(kind.isEmpty());
    AudioPortType port;
    EXPECT_EQ(xmlFailure([&] { port.fromString(L"XLR"); }), "audioPortType=\"XLR\" invalid");
    NS_NRTMETA::RecordingModeTypeType mode;
    EXPECT_EQ(xmlFailure([&] { mode.fromString(L"Normal"); }), "RecordingMode type=\"Normal\" invalid");
    // A refusal does not spoil the object: it reads the next good text, and the named constant
    // confirms which number that text stands for.
    mode.fromString(L"normal");
    EXPECT_EQ(mode.getValue(), NS_NRTMETA::NS_RECORDINGMODE::RECORDINGMODE_NORMAL);

    // Failures name the class's own header.
    try {
        FpsType().toString();
        // Reached only when toString returns, which would otherwise let the test pass without
        // having looked at an exception.
        ADD_FAILURE() << "no exception";
    } catch (XMLException const& exception) {
        // Only the end of the path is compared, because the directories before it depend on where
        // the sources are built.
        EXPECT_TRUE(std::string(exception.getFile()).ends_with("DataTypes/FpsType.h")) << exception.getFile();
        EXPECT_GT(exception.getLine(), 0u);
    }
}

// Covers all 23 codecs, one row each. The family, bit rate, profile byte and line count are
// written out for each row, so a wrong case in one operation shows up under the trace of its text.
TEST(Enumerations, VideoCodecs)
{
    enum Family { DV, D10, HD, Proxy };
    struct Row {
        std::wstring text;
        Family family;
        // In bits per second: the 8.75 in a text is 8750000 here.
        std::uint32_t bitRate;
        // In the table this goes with the end of the text: MP@H-14 has 0x46, MP@HL has 0x44 and
        // 422P@HL has 0x82. The three Mivo rows have 0x85.
        int profileAndLevel; // -1: irrelevant
        // True for the texts with 540 as their second size. The 720-line codecs are false, as are
        // DV, Mivo and the proxy.
        bool lines540;
    };
    Row const rows[] = {
        {L"DV25DATA_411", DV, 25000000, -1, false},
        {L"DV25DATA_420", DV, 25000000, -1, false},
        {L"Mivo30", D10, 30000000, 0x85, false},
        {L"Mivo40", D10, 40000000, 0x85, false},
        {L"Mivo50", D10, 50000000, 0x85, false},
        {L"MPEG2HD25CBR_1440_1080_MP@H-14", HD, 25000000, 0x46, false},
        {L"MPEG2HD12.5CBR_1440_540_MP@H-14", HD, 12500000, 0x46, true},
        {L"MPEG2HD17.5_1440_1080_MP@HL", HD, 17500000, 0x44, false},
        {L"MPEG2HD25_1440_1080_MP@HL", HD, 25000000, 0x44, false},
        {L"MPEG2HD35_1440_1080_MP@HL", HD, 35000000, 0x44, false},
        {L"MPEG2HD8.75_1440_540_MP@HL", HD, 8750000, 0x44, true},
        {L"MPEG2HD12.5_1440_540_MP@HL", HD, 12500000, 0x44, true},
        {L"MPEG2HD17.5_1440_540_MP@HL", HD, 17500000, 0x44, true},
        {L"MPEG2HD35_1280_720_MP@HL", HD, 35000000, 0x44, false},
        {L"MPEG2HD35_1920_1080_MP@HL", HD, 35000000, 0x44, false},
        {L"MPEG2HD35_1920_1080_422P@HL", HD, 35000000, 0x82, false},
        {L"MPEG2HD50_1920_1080_422P@HL", HD, 50000000, 0x82, false},
        {L"MPEG2HD25_1920_540_422P@HL", HD, 25000000, 0x82, true},
        {L"MPEG2HD50CBR_1920_1080_422P@HL", HD, 50000000, 0x82, false},
        {L"MPEG2HD25CBR_1920_540_422P@HL", HD, 25000000, 0x82, true},
        {L"MPEG2HD50_1280_720_422P@HL", HD, 50000000, 0x82, false},
        {L"MPEG2HD50CBR_1280_720_422P@HL", HD, 50000000, 0x82, false},
        {L"GD_Proxy_Video", Proxy, 1500000, -1, false},
    };
    for (Row const& row : rows) {
        // Cutting each wide character to a char is enough here, since the texts of the table are
        // plain ASCII.
        SCOPED_TRACE(std::string(row.text.begin(), row.text.end()));
        VideoCodecType codec;
        codec.fromString(row.text);
        EXPECT_EQ(codec.isDV(), row.family == DV);
        EXPECT_EQ(codec.isMivo(), row.family == D10);
        // SD is the union of the DV and Mivo families and not a family of its own, so two of these
        // questions are true for an SD codec and one for the others.
        EXPECT_EQ(codec.isSD(), row.family == DV || row.family == D10);
        EXPECT_EQ(codec.isMPEG2HD(), row.family == HD);
        EXPECT_EQ(codec.isProxy(), row.family == Proxy);
        EXPECT_EQ(codec.getBitRate(), row.bitRate);
        // DV and proxy codecs are set but have no profile, and their message differs from the one
        // for an unset codec tested below.
        if (row.profileAndLevel < 0)
            EXPECT_EQ(xmlFailure([&] { codec.getProfileAndLevel(); }), "irrelevant video codec");
        else
            EXPECT_EQ(codec.getProfileAndLevel(), row.profileAndLevel);
        EXPECT_EQ(codec.is540Line(), row.lines540);
    }

    VideoCodecType codec;
    // On an unset codec the yes-or-no questions answer false and do not throw. The two numeric
    // operations after them do throw, as they have no number to return.
    for (bool const test :
         {codec.isDV(), codec.isMivo(), codec.isSD(), codec.isMPEG2HD(), codec.isProxy(), codec.is540Line()})
        EXPECT_FALSE(test);
    EXPECT_EQ(xmlFailure([&] { codec.getBitRate(); }), "value is not set");
    EXPECT_EQ(xmlFailure([&] { codec.getProfileAndLevel(); }), "value is not set");

    // The older spelling reads as value 6 and is written the usual way.
    codec.fromString(L"MPEG2HD25CBR_1440_1080_MP@H14L");
    EXPECT_EQ(codec.getValue(), NS_VIDEOCODEC::VIDEOCODEC_MPEG2HD25CBR_1440_1080_MP_H_14);
    EXPECT_EQ(codec.toString(), L"MPEG2HD25CBR_1440_1080_MP@H-14");

    // The media object and system-component kinds stop following the codecs
    // after 17.
    MediaObjectKindType objectKind;
    objectKind.fromString(L"GD_Proxy_Video");
    SysCompAttrType attribute;
    attribute.fromString(L"GD_Proxy_Video");
    // Both classes give the proxy 18, while VideoCodecType gives it 23. Code that maps a codec to
    // one of these kinds has to treat it apart.
    EXPECT_EQ(objectKind.getValue(), 18u);
    EXPECT_EQ(attribute.getValue(), 18u);
}

TEST(Enumerations, FrameRates)
{
    struct Row {
        std::wstring text;
        // The rate counts frames and not fields: 50i is 25/1 and 59.94i is 30000/1001, while
        // 59.94p is 60000/1001.
        std::uint32_t numerator, denominator;
        bool progressive, drop;
    };
    // Drop-frame does not follow from the denominator alone: 23.98p has 1001 below the line as
    // well, yet it is a non-drop rate.
    Row const rows[] = {
        {L"50i", 25, 1, false, false},         {L"59.94i", 30000, 1001, false, true},
        {L"23.98p", 24000, 1001, true, false}, {L"59.94p", 60000, 1001, true, true},
        {L"25p", 25, 1, true, false},          {L"29.97p", 30000, 1001, true, true},
        {L"50p", 50, 1, true, false},          {L"24p", 24, 1, true, false},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(std::string(row.text.begin(), row.text.end()));
        FpsType fps;
        fps.fromString(row.text);
        EXPECT_EQ(fps.getFrameRate(), std::make_pair(row.numerator, row.denominator));
        EXPECT_EQ(fps.isProgressive(), row.progressive);
        // For a set value the two scan questions are opposites, as are the two drop-frame
        // questions.
        EXPECT_EQ(fps.isInterlaced(), !row.progressive);
        EXPECT_EQ(fps.isDropFrameRate(), row.drop);
        EXPECT_EQ(fps.isNonDropFrameRate(), !row.drop);
    }
    FpsType fps;
    // Unset, all four are false, so neither question of a pair may be written as the plain
    // negation of the other.
    EXPECT_FALSE(fps.isProgressive() || fps.isInterlaced() || fps.isDropFrameRate() || fps.isNonDropFrameRate());
    EXPECT_EQ(xmlFailure([&] { fps.getFrameRate(); }), "value is not set");
}

// setRatio sorts a pair of numbers into one of three texts, and getRatio gives the numbers back
// from the text.
TEST(Enumerations, AspectRatios)
{
    struct Row {
        std::int32_t numerator, denominator;
        std::wstring text;
    };
    // Any pair in the right proportion counts, not just the reduced one: 1920/1080 is 16/9 times
    // 120, and 720/540 is 4/3 times 180. Two negative numbers cancel out, and 0/0 counts as 4:3
    // without failing. What is neither ratio is mixed, even at the largest 32-bit numerator, where
    // a 32-bit product with 9 would overflow.
    Row const rows[] = {
        {1920, 1080, L"16:9"}, {720, 540, L"4:3"}, {1440, 1080, L"4:3"}, {0, 0, L"4:3"},
        {2, 1, L"mixed"},      {16, 9, L"16:9"},   {-4, -3, L"4:3"},     {2147483647, 1, L"mixed"},
    };
    for (Row const& row : rows) {
        AspectRatioType ratio;
        ratio.setRatio({row.numerator, row.denominator});
        EXPECT_EQ(ratio.toString(), row.text) << row.numerator << "/" << row.denominator;
    }
    AspectRatioType ratio;
    EXPECT_EQ(xmlFailure([&] { ratio.getRatio(); }), "value is not set");
    // "mixed" gives 0/0, and that pair does not lead back: setRatio turns 0/0 into 4:3, as the
    // table above shows. std::pair deduces pointers from the literals, so the entries have one
    // type in spite of their different lengths.
    for (auto const& [text, expected] : {std::pair{L"4:3", std::pair{4, 3}}, std::pair{L"16:9", std::pair{16, 9}},
                                         std::pair{L"mixed", std::pair{0, 0}}}) {
        ratio.fromString(text);
        EXPECT_EQ(ratio.getRatio(), expected);
    }
}

TEST(Enumerations, AudioCodecsTracksKindsAndStatuses)
{
    struct Codec {
        std::wstring text;
        bool lpcm, nonLpcm, aLaw;
        // A-Law has 8 bits, so for it both is16Bit and is24Bit are false.
        unsigned bits;
    };
    Codec const codecs[] = {
        {L"LPCM16", true, false, false, 16},    {L"LPCM24", true, false, false, 24},
        {L"NonLPCM16", false, true, false, 16}, {L"NonLPCM24", false, true, false, 24},
        {L"A-Law", false, false, true, 8},
    };
    for (Codec const& c : codecs) {
        AudioCodecType codec;
        codec.fromString(c.text);
        EXPECT_EQ(codec.isLPCM(), c.lpcm);
        EXPECT_EQ(codec.isNonLPCM(), c.nonLpcm);
        EXPECT_EQ(codec.isALaw(), c.aLaw);
        EXPECT_EQ(codec.is16Bit(), c.bits == 16);
        EXPECT_EQ(codec.is24Bit(), c.bits == 24);
        EXPECT_EQ(codec.getBitsPerSample(), c.bits);
    }
    // Unlike the track number below, the sample size of an unset codec is 0 and no exception.
    EXPECT_EQ(AudioCodecType().getBitsPerSample(), 0u);

    TrackType track;
    EXPECT_EQ(xmlFailure([&] { track.getTrackNumber(); }), "value is not set");
    // Track numbers count from 1 and match the digit in the text, CH1 to CH8.
    for (int number = 1; number <= 8; ++number) {
        track.setTrackNumber(number);
        EXPECT_EQ(track.toString(), L"CH" + std::to_wstring(number));
        EXPECT_EQ(track.getTrackNumber(), number);
    }
    // The two neighbours of the valid range and a negative number. Letting 0 through would turn
    // the track into an unset one.
    for (int const wrong : {0, 9, -1}) {
        EXPECT_EQ(xmlFailure([&] { track.setTrackNumber(wrong); }), "invalid parameter");
        // The loop above ended on 8, and a refused number leaves it in place.
        EXPECT_EQ(track.getTrackNumber(), 8);
    }

    // Indexed by value - 1. Values 2 to 12 give (value - 1) * 512, so 4 gives 1536 and 12 gives
    // 5632; the first and last kinds, basic and cameraMeta, carry none of this data.
    std::uint64_t const sizes[] = {0, 512, 1024, 1536, 2048, 2560, 3072, 3584, 4096, 4608, 5120, 5632, 0};
    for (std::uint32_t value = 1; value <= 13; ++value)
        EXPECT_EQ(RtMetaKindType(static_cast<NS_RTMETAKIND::RtMetaKindTypeValue>(value)).getS436MDataSize(),
                  sizes[value - 1]);
    // 0 is a proper answer for two kinds, so an unset kind has to throw to be told apart from
    // them.
    EXPECT_EQ(xmlFailure([] { RtMetaKindType().getS436MDataSize(); }), "value is not set");

    ClipStatusType status;
    // isNone asks for the text "none"; for an object that holds nothing it is false like the
    // others.
    EXPECT_FALSE(status.isOK() || status.isNG() || status.isKeep() || status.isNone());
    // The loop variable is a std::wstring so that the comparisons below compare characters and not
    // the addresses of literals.
    for (std::wstring const text : {L"OK", L"NG", L"KEEP", L"none"}) {
        status.fromString(text);
        EXPECT_EQ(status.isOK(), text == L"OK");
        EXPECT_EQ(status.isNG(), text == L"NG");
        EXPECT_EQ(status.isKeep(), text == L"KEEP");
        EXPECT_EQ(status.isNone(), text == L"none");
    }
}
