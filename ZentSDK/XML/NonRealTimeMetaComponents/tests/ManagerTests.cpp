// The manager of a clip's non-real-time metadata: its answers from a tree
// and without one, its writing, the timecode base and start timecode from
// the LTC table (drop-frame counts held against libavutil's timecode
// parser), the KLV packet in force at a frame, and a failed parse that
// changes nothing.
#include "NrtDocuments.h"

#include "TestSupport/AvutilTimecode.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/WellFormed.h"
#include "ZentSDK/XML/NonRealTimeMetaManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

using namespace ZENTCORE::GDXML;
using namespace ZENTCORE::GDXML::NS_NRTMETA;
using namespace NonRealTimeMetaTests;

namespace {

// Feeds small documents, put together as strings, to a NonRealTimeMetaManager and checks its
// answers. The helpers nest: packet and ltcTable make elements, klvClip and clip put them into a
// document, and parse hands that to the manager. A parse leaves a tree, a timecode base, an LTC
// table and a KLV table, and the getters answer from one or another of these. Other tests skip the
// parse and set the base or call the table builders directly. Failures are compared as whole
// texts, so a changed message breaks a test.
std::string const Key1 = "060E2B34010101010101010101010101";
// Differs from Key1 in the last byte only, so the lookups have to return the right packet and not
// just a similar one.
std::string const Key2 = "060E2B34010101010101010101010102";

// A clip with the given LtcChangeTable, duration and further children.
std::string clip(std::string const& ltcTable, std::string const& rest = "", std::string const& duration = "100")
{
    // The duration matters to the tables: changes and packets may start at most at that frame.
    // With the default of 100, frame 100 is accepted and 101 refused.
    return root("<TargetMaterial umidRef=\"" + Umid + "\"/><Duration value=\"" + duration + "\"/>" + ltcTable +
                "<CreationDate value=\"2008-03-14T09:00:00Z\"/>" + rest);
}

// Frame numbers and values are passed as text, so a test can also write values that are not valid
// timecodes, such as 1A000000. An empty list gives a table without changes.
std::string ltcTable(std::string const& attributes, std::vector<std::pair<std::string, std::string>> const& changes)
{
    std::string text = "<LtcChangeTable " + attributes + ">";
    for (auto const& [frame, value] : changes)
        text += "<LtcChange frameCount=\"" + frame + "\" value=\"" + value + "\" status=\"increment\"/>";
    return text + "</LtcChangeTable>";
}

// An empty key or lengthValue leaves the attribute out instead of writing it empty. The cases
// about a missing key rely on this.
std::string packet(std::string const& frame, std::string const& status, std::string const& key = "",
                   std::string const& lengthValue = "")
{
    // The parentheses are needed because + binds more tightly than the conditional operator.
    return "<KlvPacket frameCount=\"" + frame + "\" status=\"" + status + "\"" +
           (key.empty() ? "" : " key=\"" + key + "\"") +
           (lengthValue.empty() ? "" : " lengthValue=\"" + lengthValue + "\"") + "/>";
}

std::string klvClip(std::vector<std::string> const& packets, std::string const& duration = "100")
{
    std::string table = "<KlvPacketTable>";
    for (std::string const& p : packets)
        table += p;
    // The LTC table is there so that the parse gets past the timecode part. It gives a base of
    // 25/1, which AFailedParseChangesNothing expects to keep.
    return clip(ltcTable("tcFps=\"25\"", {{"0", "00000000"}}), table + "</KlvPacketTable>", duration);
}

// Catches nothing, so that callers can wrap it in contentFailure and see the manager's exception.
void parse(NonRealTimeMetaManager& manager, std::string const& document)
{
    std::istringstream in(document);
    manager.parse(in);
}

std::vector<unsigned char> bytes(std::string const& hex)
{
    std::vector<unsigned char> made;
    // The bound is written as i + 1 < size because size() - 1 would wrap round for an empty
    // string. "020102" gives the three bytes 02 01 02.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        made.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return made;
}

// A null prefix writes the document's names without one; with L"n" the root becomes
// n:NonRealTimeMeta.
std::string written(NonRealTimeMetaManager& manager, wchar_t const* prefix)
{
    std::ostringstream out;
    manager.serialize(out, prefix);
    return out.str();
}

std::string failure(std::function<void()> const& action)
{
    SDKFailure const f = sdkFailure(action);
    // Code and text in one string, so that one comparison covers both; "" means that the action
    // did not fail.
    return f.code == 0 ? "" : std::to_string(f.code) + " " + f.text;
}

} // namespace

// The manager goes through several states in turn: no tree, a tree of empty elements, a duration
// set and then removed, and a video format without values. Each part needs the state the one
// before it left.
TEST(NonRealTimeMetaManager, WithoutATreeOrWithAnEmptyOne)
{
    NonRealTimeMetaManager manager;
    EXPECT_EQ(manager.getRoot(), nullptr);
    EXPECT_EQ(failure([&] { manager.getXmlns(); }), "-1 Internal ZentSDK error (no root element)");
    // This message says "root_" where the one above says "root"; the texts are compared whole, so
    // the difference counts.
    EXPECT_EQ(failure([&] { manager.getPixel(); }), "-1 Internal ZentSDK error (no root_ element)");
    // With neither a tree nor a timecode base, it is the missing base that is reported.
    EXPECT_EQ(failure([&] { manager.getStartTimecode(); }),
              "-1 Internal ZentSDK error (timecode calculator is not initialized)");
    // Without a base the simple questions get neutral answers, 0/0, 0 and false, and only the
    // start timecode fails.
    EXPECT_EQ(manager.getTimecodeBase(), (std::pair{0, 0}));
    EXPECT_EQ(manager.getRoundedTimecodeBase(), 0);
    EXPECT_FALSE(manager.isDropFrame());
    EXPECT_TRUE(manager.getKlvPacket(0).empty());
    std::ostringstream out;
    EXPECT_EQ(failure([&] { manager.serialize(out, nullptr); }), "-1 Internal ZentSDK error (no root element)");
    // The refusal has to come before the first byte; not even the prolog may reach the stream.
    EXPECT_EQ(out.str(), "");

    // Makes the root too: no createRoot comes before it, yet getXmlns answers afterwards.
    manager.createChildElements();
    EXPECT_EQ(manager.getXmlns(), L"urn:schemas-glimmerDisc:nonRealTimeMeta:ver.1.30");
    // The element exists but is empty, which counts as bad content, -2006. A Duration element that
    // is missing altogether is an internal error, -1, as shown further down.
    EXPECT_EQ(failure([&] { manager.getDuration(); }),
              "-2006 Error in non-real time metadata content (no value in Duration)");
    EXPECT_EQ(failure([&] { manager.getUmidRef(); }),
              "-2006 Error in non-real time metadata content (no umid in TargetMaterial)");
    EXPECT_EQ(failure([&] { manager.getCreationDate(); }), "-1 Internal ZentSDK error (value is not set)");
    EXPECT_EQ(failure([&] { manager.getMetadataLastUpdate(); }), "-1 Internal ZentSDK error (value is not set)");
    EXPECT_EQ(manager.getTcFps(), 0u);
    EXPECT_FALSE(manager.getHalfStep());
    _ZENT_TIMESTAMP const essence = manager.getEssenceLastUpdate();
    // Compares the raw bytes of the structure, so this holds its size to 16 as well as its content
    // to zero.
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(&essence), sizeof essence), std::string(16, '\0'));
    // Elements that a clip may lack read as an empty text or 0 instead of failing.
    EXPECT_EQ(manager.getTitle(), L"");
    EXPECT_EQ(manager.getFormatFpsAsString(), L"");
    EXPECT_EQ(manager.getAspectRatioAsString(), L"");
    EXPECT_EQ(manager.getPixel(), 0);
    EXPECT_EQ(manager.getVideoCodecAsValue(), 0u);

    manager.setDuration(1500);
    EXPECT_EQ(manager.getDuration(), 1500u);
    manager.getRoot()->clearDuration();
    // setDuration fills an existing element and does not create one, so after clearDuration it
    // fails and the tree stays without a Duration.
    EXPECT_EQ(failure([&] { manager.setDuration(1); }), "-1 Internal ZentSDK error (no Duration element)");
    EXPECT_FALSE(manager.getRoot()->hasDuration());

    // A VideoFrame that lacks what it is always written with.
    auto const format = std::make_shared<VideoFormatElement>();
    format->createChildElements();
    manager.getRoot()->setVideoFormat(format);
    EXPECT_EQ(manager.getRecFpsAsString(), L"");
    // Without a VideoFrame the same call gave an empty text. Once the element is there, an unset
    // formatFps is an error because the element cannot be written without it, while the optional
    // recFps still reads as empty.
    EXPECT_EQ(failure([&] { manager.getFormatFpsAsString(); }), "-1 Internal ZentSDK error (value is not set)");
    EXPECT_EQ(manager.getPixel(), 0);
}

TEST(NonRealTimeMetaManager, AnswersFromAReadDocumentAndWritesItBack)
{
    // Opened as binary so that line ends stay as they are: the written text is compared with this
    // one byte for byte.
    std::ifstream file(std::string(NRTMETA_FIXTURE_DIR) + "/nrtmeta-complete.xml", std::ios::binary);
    std::string const document{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A fixture that cannot be opened gives an empty string; stopping here keeps that from showing
    // up as a parse failure.
    ASSERT_FALSE(document.empty());
    auto const manager = std::make_shared<NonRealTimeMetaManager>();
    parse(*manager, document);

    EXPECT_EQ(manager->getUmidRefAsString(), std::wstring(Umid.begin(), Umid.end()));
    EXPECT_EQ(manager->getUmidRef().bytes().size(), 32u);
    EXPECT_EQ(manager->getDuration(), 1500u);
    EXPECT_EQ(manager->getTcFps(), 30u);
    EXPECT_FALSE(manager->getHalfStep());
    EXPECT_EQ(manager->getXmlnsVorn(), L"urn:schemas-vorn-com:pro:nrtExtention:2003");
    EXPECT_EQ(manager->getXmlnsLib(), L"urn:schemas-glimmerDisc:lib");
    EXPECT_EQ(manager->getCreationDate().minute, 0);
    EXPECT_EQ(manager->getEssenceLastUpdate().minute, 30);
    EXPECT_EQ(manager->getMetadataLastUpdate().hour, 9);
    EXPECT_EQ(manager->getTitle(), L"Harbour at dawn");
    EXPECT_EQ(manager->getVideoCodecAsString(), L"MPEG2HD50_1920_1080_422P@HL");
    // Any number but 0 will do, since 0 is the answer when there is no codec.
    EXPECT_NE(manager->getVideoCodecAsValue(), 0u);
    EXPECT_EQ(manager->getCaptureFpsAsString(), L"59.94i");
    EXPECT_EQ(manager->getRecFpsAsString(), L"29.97");
    EXPECT_EQ(manager->getFormatFpsAsString(), L"59.94i");
    EXPECT_EQ(manager->getPixel(), 1920);
    EXPECT_EQ(manager->getPixelAsString(), L"1920");
    EXPECT_EQ(manager->getNumOfVerticalLine(), 1080);
    EXPECT_EQ(manager->getNumOfVerticalLineAsString(), L"1080");
    EXPECT_EQ(manager->getAspectRatioAsString(), L"16:9");
    // 10:00:00;00 with the drop-frame flag at 30.
    EXPECT_TRUE(manager->isDropFrame());
    // Ten hours at 30 are 1080000 frame numbers. Drop frame skips two in 540 of the 600 minutes,
    // 1080 in all, which leaves 1078920.
    EXPECT_EQ(manager->getStartTimecode(), static_cast<unsigned>(avutilTimecodeFrame(30000, 1001, "10:00:00;00")));
    EXPECT_EQ(failure([&] { manager->getTimecode(1); }), "-9999 Not implemented (timecode calculation)");
    EXPECT_EQ(manager->getNumberOfKlvPackets(), 2u);

    EXPECT_EQ(written(*manager, nullptr), document);
    std::string const prefixed = written(*manager, L"n");
    EXPECT_TRUE(prefixed.find("<n:NonRealTimeMeta xmlns:n=\"" + Ns130 + "\"") != std::string::npos) << prefixed;
    EXPECT_EQ(xmllintFindings(prefixed), "");
    // Reading the prefixed form and writing it without a prefix has to give the first document
    // again, so the prefix belongs to one writing and is not kept in the tree.
    NonRealTimeMetaManager again;
    parse(again, prefixed);
    EXPECT_EQ(written(again, nullptr), document);

    // The root binds "vorn" and "lib" itself: the document's own names
    // cannot take them, nor the empty prefix ("xmlns:").
    for (wchar_t const* prefix : {L"vorn", L"lib", L""}) {
        std::string const name = util::narrow(prefix);
        std::ostringstream out;
        EXPECT_EQ(failure([&] { manager->serialize(out, prefix); }),
                  "-1 Internal ZentSDK error (invalid prefix: \"" + name + "\")");
        // The prefix has to be refused before anything is written, as with a missing root.
        EXPECT_EQ(out.str(), "");
    }
}

// Base, drop frame and start count over (tcFps, halfStep, first LTC value):
// 12 34 56 01 is 01:56:34:12 (frames first, in BCD), with the drop-frame
// flag (bit 6 of the frames byte) as 52. Drop-frame counts come from
// libavutil's timecode parser.
TEST(NonRealTimeMetaManager, TimecodeBaseAndStartTimecodeFromTheFirstLtcValue)
{
    struct Case {
        unsigned tcFps;
        // Doubles the start count and leaves the base alone: 01:56:34:12 at 25 is 6994 * 25 + 12 =
        // 174862, and 349724 with half steps.
        bool halfStep;
        char const* value; // null: no LtcChange
        // The drop-frame flag changes the base only at 30 and 60, which become 30000/1001 and
        // 60000/1001. At 24, 25 and 50 the rows with a set flag keep a whole-number base and count
        // without drops.
        std::pair<int, int> base;
        // At 30000/1001 the label 01:56:34;12 is 6994 * 30 + 12 = 209832 less 2 for each of 105 of
        // its 116 full minutes, so 209622.
        unsigned expected;   // 0: counted by libavutil
        // Null where libavutil is not asked: in the rows that fail, and where the flag is set at
        // 25 and the number written in the row is enough.
        char const* avLabel; // libavutil's label of the same timecode
        std::pair<int, int> avRate;
        char const* failure; // the start timecode's, "" for none
    } const cases[] = {
        {25, false, "12345601", {25, 1}, 174862, "01:56:34:12", {25, 1}, ""},
        {25, true, "12345601", {25, 1}, 349724, "01:56:34:12", {25, 1}, ""},
        {25, false, "52345601", {25, 1}, 174862, nullptr, {}, ""},
        {24, false, "52345601", {24, 1}, 0, "01:56:34:12", {24, 1}, ""},
        {50, true, "52345601", {50, 1}, 0, "01:56:34:12", {50, 1}, ""},
        {30, false, "12345601", {30, 1}, 0, "01:56:34:12", {30, 1}, ""},
        {30, false, "52345601", {30000, 1001}, 0, "01:56:34;12", {30000, 1001}, ""},
        {30, true, "52345601", {30000, 1001}, 0, "01:56:34;12", {30000, 1001}, ""},
        {60, false, "12345601", {60, 1}, 0, "01:56:34:12", {60, 1}, ""},
        {60, false, "52345601", {60000, 1001}, 0, "01:56:34;12", {60000, 1001}, ""},
        {60, true, "52345601", {60000, 1001}, 0, "01:56:34;12", {60000, 1001}, ""},
        // Flags above the digits are masked: colour frame, bits of the
        // seconds and minutes, the two top bits of the hours.
        {30, false, "D2B4D6C1", {30000, 1001}, 0, "01:56:34;12", {30000, 1001}, ""},
        {30, false, "40000010", {30000, 1001}, 0, "10:00:00;00", {30000, 1001}, ""},
        // A label that drop frame skips counts as the first frame of its
        // minute.
        {30, false, "40000100", {30000, 1001}, 0, "00:01:00;02", {30000, 1001}, ""},
        {30, false, nullptr, {30, 1}, 0, nullptr, {}, "no ltcChange in LtcChangeTable"},
        {25, false, "1A000000", {25, 1}, 0, nullptr, {}, "ltcValue = 1A000000"},
        {25, false, "000B0000", {25, 1}, 0, nullptr, {}, "ltcValue = 000B0000"},
        // Minutes 70, once the flag bit is masked.
        {25, false, "0000F000", {25, 1}, 0, nullptr, {}, "valid timecode"},
        {25, false, "12345625", {25, 1}, 0, nullptr, {}, "valid timecode"},
        {25, false, "25000000", {25, 1}, 0, nullptr, {}, "valid timecode"},
        {25, true, "00000000", {25, 1}, 0, "00:00:00:00", {25, 1}, ""},
    };
    for (Case const& c : cases) {
        std::string const name = std::to_string(c.tcFps) + (c.halfStep ? " half step " : " ") +
                                 (c.value != nullptr ? c.value : "no LtcChange");
        SCOPED_TRACE(name);
        std::vector<std::pair<std::string, std::string>> changes;
        if (c.value != nullptr)
            changes.push_back({"0", c.value});
        std::string const attributes =
            "tcFps=\"" + std::to_string(c.tcFps) + "\" halfStep=\"" + (c.halfStep ? "true" : "false") + "\"";
        NonRealTimeMetaManager manager;
        parse(manager, clip(ltcTable(attributes, changes)));
        EXPECT_EQ(manager.getTimecodeBase(), c.base);
        EXPECT_EQ(manager.isDropFrame(), c.base.second == 1001);
        // The nominal rate, so 30 also for a base of 30000/1001.
        EXPECT_EQ(manager.getRoundedTimecodeBase(), static_cast<int>(c.tcFps));
        // A value that is no valid timecode does not fail the parse. The base is known by then,
        // and the error comes only when the start timecode is asked for.
        if (*c.failure != 0) {
            EXPECT_EQ(contentFailure([&] { manager.getStartTimecode(); }), content(c.failure));
            continue;
        }
        unsigned expected = c.expected;
        if (c.avLabel != nullptr) {
            // libavutil counts whole frames, so its number is doubled for a half-step clip.
            unsigned const av = static_cast<unsigned>(avutilTimecodeFrame(c.avRate.first, c.avRate.second, c.avLabel)) *
                                (c.halfStep ? 2 : 1);
            // A number written in the row is kept and held against libavutil's; a 0 is replaced by
            // libavutil's. In the last row the 0 is also the true count.
            if (expected == 0)
                expected = av;
            EXPECT_EQ(expected, av) << "libavutil";
        }
        EXPECT_EQ(manager.getStartTimecode(), expected);
    }
}

// Every minute of a day's first hours and its last, at the labels around
// the numbers drop frame skips: the counts are libavutil's.
TEST(NonRealTimeMetaManager, DropFrameCountsAreLibavutils)
{
    // Tens in the upper four bits and units in the lower: 29 becomes 0x29.
    auto const bcd = [](unsigned n) { return static_cast<unsigned char>((n / 10) << 4 | (n % 10)); };
    char label[32];
    // Each rate goes through 3 hours, 60 minutes, 3 seconds and 6 frame numbers, 6480 labels in
    // all for the two rates.
    for (unsigned rate : {30u, 60u}) {
        NonRealTimeMetaManager manager;
        manager.setTimecodeBase(rate, true, false);
        // Frame numbers skipped per minute: 2 at 30 and 4 at 60.
        unsigned const dropped = rate / 15;
        for (unsigned hours : {0u, 1u, 23u})
            for (unsigned minutes = 0; minutes < 60; ++minutes)
                for (unsigned seconds : {0u, 1u, 59u})
                    // LTC holds frame numbers up to 39.
                    for (unsigned frames : {0u, 1u, dropped, dropped + 1, 29u, 39u % rate}) {
                        // Only the first second of a minute has skipped numbers, and minutes 0,
                        // 10, 20 and so on have none.
                        bool const skipped = seconds == 0 && minutes % 10 != 0 && frames < dropped;
                        // For a skipped label libavutil is given the first one that exists in that
                        // minute: 00:01:00;00 is looked up as 00:01:00;02, and both have to count
                        // as 1800.
                        std::snprintf(label, sizeof label, "%02u:%02u:%02u;%02u", hours, minutes, seconds,
                                      skipped ? dropped : frames);
                        // The bytes go in as the LTC stores them, frames first. The 0x40 is the
                        // drop-frame flag, which the count has to mask out: frame 29 arrives as
                        // 0x69.
                        unsigned const count = manager.CalcTimecode(
                            {static_cast<unsigned char>(bcd(frames) | 0x40), bcd(seconds), bcd(minutes), bcd(hours)});
                        // An ASSERT, so the first wrong count ends the test instead of thousands
                        // of lines following it.
                        ASSERT_EQ(count, static_cast<unsigned>(avutilTimecodeFrame(rate * 1000, 1001, label)))
                            << rate << " " << label << (skipped ? " (a skipped label)" : "");
                    }
    }
}

TEST(NonRealTimeMetaManager, SetTimecodeBaseRefusesWhatItCannotCount)
{
    NonRealTimeMetaManager manager;
    manager.setTimecodeBase(30, true, true);
    EXPECT_EQ(manager.getTimecodeBase(), (std::pair{30000, 1001}));
    // 00:01:00 frame 0 is a skipped label and counts as 1800, doubled by the half step. The bytes
    // carry no drop-frame flag, so the setting made above decides, not the value.
    EXPECT_EQ(manager.CalcTimecode(bytes("00000100")), 3600u);
    struct Case {
        unsigned rate;
        bool dropFrame;
        bool halfStep;
        char const* message;
    } const cases[] = {
        {0, false, false, "rounded frame rate = 0, drop frame = false, half step = false"},
        {25, true, false, "rounded frame rate = 25, drop frame = true, half step = false"},
        // Counted in eight bits, 286 would be 30.
        {286, false, false, "rounded frame rate = 286, drop frame = false, half step = false"},
        {256, false, true, "rounded frame rate = 256, drop frame = false, half step = true"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(contentFailure([&] { manager.setTimecodeBase(c.rate, c.dropFrame, c.halfStep); }),
                  content(c.message));
        // A refused rate must leave the earlier base and its counting in force, half step
        // included, which is why both are asked again after each case.
        EXPECT_EQ(manager.getTimecodeBase(), (std::pair{30000, 1001}));
        EXPECT_EQ(manager.CalcTimecode(bytes("00000100")), 3600u);
    }
    // The largest rate accepted here; 256 was refused above.
    manager.setTimecodeBase(255, false, false);
    EXPECT_EQ(manager.getRoundedTimecodeBase(), 255);
    // Three bytes where frames, seconds, minutes and hours need four.
    EXPECT_EQ(contentFailure([&] { manager.CalcTimecode(bytes("000000")); }), content("ltcValue size = 3"));
}

TEST(NonRealTimeMetaManager, TheLtcTableSpansTheClip)
{
    NonRealTimeMetaManager manager;
    parse(manager,
          clip(ltcTable("tcFps=\"25\"", {{"0", "00000010"}, {"100", "40000010"}, {"100", "00000011"}}), "", "250"));
    // A change lasts until the next one starts and the last until the end of the clip: 100 - 0 =
    // 100, 100 - 100 = 0 and 250 - 100 = 150. A change of length 0 keeps its entry, unlike a KLV
    // packet.
    std::vector<ltcElement> const& table = manager.getLtcTable();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ((std::pair{table[0].start, table[0].length}), (std::pair{0u, 100u}));
    EXPECT_EQ((std::pair{table[1].start, table[1].length}), (std::pair{100u, 0u}));
    EXPECT_EQ((std::pair{table[2].start, table[2].length}), (std::pair{100u, 150u}));
    // The four LTC bytes come first in an eight-byte field, and the rest is zero.
    EXPECT_EQ(std::vector<unsigned char>(table[1].value, table[1].value + 8), bytes("4000001000000000"));
    EXPECT_EQ(table[1].status, NS_LTCCHANGE::LTCCHANGE_INCREMENT);
    // The flag of a later value does not make the clip drop frame.
    EXPECT_FALSE(manager.isDropFrame());
}

TEST(NonRealTimeMetaManager, TheKlvPacketInForceAtAFrame)
{
    std::string const lengthValues[] = {"020102", "0103", "00"};
    NonRealTimeMetaManager manager;
    parse(manager, klvClip({packet("10", "start", Key1, lengthValues[0]), packet("20", "spot", Key2, lengthValues[1]),
                            packet("30", "over", Key1), packet("40", "start", Key2, lengthValues[2])}));
    // Four packets give three entries, since "over" only ends something. The spot at 20 has
    // already ended the packet from 10, so the "over" at 30 finds nothing open and is still
    // accepted.
    ASSERT_EQ(manager.getNumberOfKlvPackets(), 3u);
    std::vector<std::pair<unsigned, unsigned>> extents;
    for (KlvTableEntry const& entry : manager.getKlvTable())
        extents.push_back({entry.first.start, entry.first.size});
    // The packet from 10 stops at the next one, 20 - 10 = 10 frames. A spot lasts one frame, and
    // the open packet at 40 runs to the duration, 100 - 40 = 60.
    EXPECT_EQ(extents, (std::vector<std::pair<unsigned, unsigned>>{{10, 10}, {20, 1}, {40, 60}}));
    // An entry holds the key with the length and value bytes right behind it, here 16 + 3 bytes.
    std::vector<unsigned char> const first = bytes(Key1 + lengthValues[0]);
    std::vector<unsigned char> const spot = bytes(Key2 + lengthValues[1]);
    std::vector<unsigned char> const last = bytes(Key2 + lengthValues[2]);
    // The frames sit on both sides of each limit: the start belongs to a packet and start plus
    // size does not, so 19 finds the first packet, 21 nothing, and 99 is the last frame with one.
    struct Lookup {
        unsigned frame;
        std::vector<unsigned char> const* expected; // null: none
    } const lookups[] = {{0, nullptr}, {9, nullptr},   {10, &first},  {15, &first},  {19, &first},
                         {20, &spot},  {21, nullptr},  {30, nullptr}, {39, nullptr}, {40, &last},
                         {99, &last},  {100, nullptr}, {~0u, nullptr}};
    for (Lookup const& l : lookups)
        EXPECT_EQ(manager.getKlvPacket(l.frame), l.expected != nullptr ? *l.expected : std::vector<unsigned char>())
            << l.frame;
    // Into the manager's table, not a copy.
    EXPECT_EQ(&manager.getKlvPacket(15), &manager.getKlvTable()[0].second);

    struct Case {
        char const* name;
        std::vector<std::string> packets;
        // What the table holds after the parse. In the row "at the duration" the spot at 100 keeps
        // its one frame, while the start at 100 would have 100 - 100 = 0 frames and gets no entry.
        std::vector<std::pair<unsigned, unsigned>> extents;
        char const* failure;
    } const cases[] = {
        {"none closes a start", {packet("40", "start", Key1), packet("50", "none")}, {{40, 10}}, ""},
        {"over without key", {packet("40", "start", Key1), packet("50", "over")}, {}, "no key in KlvPacket (over)"},
        {"start without key", {packet("40", "start")}, {}, "no key in KlvPacket (start)"},
        {"spot without key", {packet("40", "spot")}, {}, "no key in KlvPacket (spot)"},
        {"frame before the previous", {packet("30", "spot", Key1), packet("20", "spot", Key1)}, {}, "frameCount = 20"},
        {"frame past the duration", {packet("101", "start", Key1)}, {}, "frameCount = 101"},
        {"at the duration", {packet("100", "spot", Key1), packet("100", "start", Key1)}, {{100, 1}}, ""},
        // Closed where it began, a packet holds no frame: it neither stays
        // open for a later packet to close nor hides the spot at its frame.
        {"closed where it began",
         {packet("10", "spot", Key1), packet("10", "start", Key2), packet("10", "none"), packet("20", "spot", Key2)},
         {{10, 1}, {20, 1}},
         ""},
        {"an empty table", {}, {}, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case, so the table of a failed parse is empty and not left over
        // from the case before.
        NonRealTimeMetaManager each;
        EXPECT_EQ(contentFailure([&] { parse(each, klvClip(c.packets)); }), *c.failure ? content(c.failure) : "");
        // The vector still holds the extents of the earlier check or case.
        extents.clear();
        for (KlvTableEntry const& entry : each.getKlvTable())
            extents.push_back({entry.first.start, entry.first.size});
        EXPECT_EQ(extents, c.extents);
    }
}

// Starts may repeat but not go back, and the clip's duration itself is still allowed as a start.
TEST(NonRealTimeMetaManager, ChangesOutOfOrderAreRefused)
{
    struct Case {
        char const* name;
        std::vector<std::pair<std::string, std::string>> changes;
        char const* failure;
    } const cases[] = {
        {"before the previous", {{"50", "00000010"}, {"40", "00000010"}}, "frameCount = 40"},
        {"past the duration", {{"0", "00000010"}, {"101", "00000010"}}, "frameCount = 101"},
        {"at the duration", {{"0", "00000010"}, {"100", "00000010"}}, ""},
    };
    for (Case const& c : cases) {
        NonRealTimeMetaManager manager;
        EXPECT_EQ(contentFailure([&] { parse(manager, clip(ltcTable("tcFps=\"25\"", c.changes))); }),
                  *c.failure ? content(c.failure) : "")
            << c.name;
    }
}

TEST(NonRealTimeMetaManager, AFailedParseChangesNothing)
{
    NonRealTimeMetaManager manager;
    parse(manager, klvClip({packet("10", "start", Key1, "0101")}));
    // Holds on to the tree itself, so the check below is that the manager keeps the same object
    // and not just an equal one.
    auto const before = manager.getRoot();
    // A copy, because getKlvPacket returns a reference into the manager's table; a reference would
    // only compare that table with itself.
    std::vector<unsigned char> const packetBefore = manager.getKlvPacket(10);
    // The cases fail on different parts of the work: reading the tree, setting the base, building
    // the LTC table and building the KLV table. The LTC case uses a drop-frame clip at 30, so a
    // base taken over too early would show against 25/1.
    struct Case {
        char const* name;
        std::string document;
        char const* failure;
    } const cases[] = {
        {"reader", root(""), "TargetMaterial element non-existent"},
        {"rate 0", clip("<LtcChangeTable tcFps=\"0\"/>"),
         "rounded frame rate = 0, drop frame = true, half step = false"},
        {"LTC order", clip(ltcTable("tcFps=\"30\"", {{"9", "40000000"}, {"8", "00000000"}})), "frameCount = 8"},
        {"KLV key", klvClip({packet("10", "spot")}), "no key in KlvPacket (spot)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(contentFailure([&] { parse(manager, c.document); }), content(c.failure));
        EXPECT_EQ(manager.getRoot(), before);
        EXPECT_EQ(manager.getTimecodeBase(), (std::pair{25, 1}));
        EXPECT_EQ(manager.getNumberOfKlvPackets(), 1u);
        EXPECT_EQ(manager.getKlvPacket(10), packetBefore);
        EXPECT_EQ(manager.getLtcTable().size(), 1u);
    }

    // Another tree leaves what the last parse built.
    manager.createRoot();
    // The packets and the base are answered from what the parse built and not from the tree, so
    // whoever replaces the tree has to run the builders again to bring them into line.
    EXPECT_EQ(manager.getKlvPacket(10), packetBefore);
    EXPECT_EQ(manager.getTimecodeBase(), (std::pair{25, 1}));
}

TEST(NonRealTimeMetaManager, TheTableBuildersOnATreeGivenToIt)
{
    NonRealTimeMetaManager manager;
    // Gives a bare root: the calls below report both Duration and LtcChangeTable as missing.
    manager.createRoot();
    manager.generateKlvMetadataTable(); // no KlvPacketTable: no duration needed
    EXPECT_EQ(manager.getNumberOfKlvPackets(), 0u);
    // An empty table is already enough for the builder to ask for the clip's duration.
    manager.getRoot()->setKlvPacketTable(std::make_shared<KlvPacketTableElement>());
    EXPECT_EQ(failure([&] { manager.generateKlvMetadataTable(); }), "-1 Internal ZentSDK error (no Duration element)");
    // Duration is missing as well, but the missing table is what gets reported.
    EXPECT_EQ(failure([&] { manager.generateLtcTable(); }), "-1 Internal ZentSDK error (no LtcChangeTable element)");
    EXPECT_EQ(failure([&] { manager.getLtcChangeTable(); }), "-1 Internal ZentSDK error (no LtcChangeTable element)");

    // An entry of another kind in the LTC table.
    manager.createChildElements();
    // Possible only now, since createChildElements has added the Duration element that setDuration
    // needs.
    manager.setDuration(10);
    // The table takes change elements of other kinds too, so the builder has to check what it
    // finds.
    manager.getRoot()->getLtcChangeTable()->push_backChange(std::make_shared<BodyUmidWhoChangeElement>());
    EXPECT_EQ(failure([&] { manager.generateLtcTable(); }), "-1 Internal ZentSDK error (no LtcChange element)");
    // Cleared first, or the wrong entry would still be there and fail the builder before the new
    // one is reached.
    manager.getRoot()->getLtcChangeTable()->clearChange();
    manager.getRoot()->getLtcChangeTable()->push_backChange(std::make_shared<LtcChangeElement>());
    // The right kind of element with nothing set is bad content; the wrong kind above was an
    // internal error.
    EXPECT_EQ(contentFailure([&] { manager.generateLtcTable(); }), content("no frameCount in LtcChange"));

    // Packets added by hand: a frame before the open packet fails, one at
    // its start drops it.
    manager.addKlvMetadata(10, 0, bytes(Key1), bytes("00"));
    // The size of 0 given to addKlvMetadata leaves the packet open, and this call closes it at the
    // frame given. Frame 9 lies before its start at 10, so it is refused and the packet stays
    // open.
    EXPECT_EQ(contentFailure([&] { manager.setKlvMetadataPreviousSize(9); }), content("frameCount = 9"));
    EXPECT_TRUE(manager.getKlvPacket(10).empty()) << "an open packet is in force nowhere";
    // The size becomes 12 - 10 = 2, so the packet holds frames 10 and 11.
    manager.setKlvMetadataPreviousSize(12);
    EXPECT_EQ(manager.getKlvPacket(11), bytes(Key1 + "00"));
    manager.addKlvMetadata(12, 0, bytes(Key2), {});
    // Closed at its own start the second packet would have size 0, so it is removed and only the
    // first remains.
    manager.setKlvMetadataPreviousSize(12);
    EXPECT_EQ(manager.getNumberOfKlvPackets(), 1u);
}
