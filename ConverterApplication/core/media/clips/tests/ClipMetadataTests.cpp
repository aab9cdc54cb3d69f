// A clip's metadata package and display properties: from non-real-time
// documents, one row per rule, and from MXF clips, held against ffprobe and
// mediainfo.
#include "ConverterApplication/core/media/clips/LumoOmbraClipMedia.h"
#include "ConverterApplication/core/media/clips/MXFFileMetadata.h"
#include "ConverterApplication/TestSupport/MediaFolders.h"

#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/Exception.h"
#include "Foundation/XMLDocument.h"
#include "ObjectAPI/PaldMXFNRTMetadata.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"
#include "ObjectAPI/PaldObjCAPI.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using Foundation::Dictionary;
using Foundation::Value;

namespace {

// A clip's M01.XML with the parts a row changes.
struct Document {
    // Each of these strings is pasted as it stands into the XML, so a row replaces an element's
    // whole attribute list. Leaving out an attribute makes it absent from the document.
    std::string videoFrame = R"(videoCodec="Mivo50" formatFps="25i")";
    std::string layout = R"(pixel="720" numOfVerticalLine="576" aspectRatio="4:3")";
    std::string duration = "250";
    // The value holds its digit pairs in reverse, frames first and hours last: 24090010 reads as
    // 10:00:09:24. The last change sits at frame 249, the final frame of a duration of 250, so a
    // row that changes the length may need to change this table too.
    std::string ltc = R"(<LtcChangeTable tcFps="25" halfStep="false">
    <LtcChange frameCount="0" value="00000010" status="increment"/>
    <LtcChange frameCount="249" value="24090010" status="end"/></LtcChangeTable>)";

    Foundation::Data bytes() const
    {
        // The capture rate, audio, device and texts are fixed; later tests expect exactly these
        // values. The escaped ampersand must come back as a plain one.
        std::string const text = R"(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:schemas-glimmerDisc:nonRealTimeMeta:ver.1.30" lastUpdate="2008-03-14T09:30:00Z">
  <TargetMaterial umidRef="060A2B340101010501010D43130000001A2B3C4D5E6F708192A3B4C5D6E7F801" status="keep"/>
  <Duration value=")" + duration + R"("/>)" + ltc + R"(
  <KeyFrame frameCount="12"/>
  <VideoFormat><VideoFrame )" + videoFrame + R"( captureFps="50i"/><VideoLayout )" + layout + R"(/></VideoFormat>
  <AudioFormat numOfChannel="4"><AudioRecPort port="SDTI-CP" audioCodec="LPCM24" trackDst="CH1"/></AudioFormat>
  <Device manufacturer="Maker" modelName="CAM-1" serialNo="0042"/>
  <Title usAscii="Harbour"/><Creator name="A. Operator"/><Description>Quay &amp; gates</Description>
</NonRealTimeMeta>)";
        return Foundation::Data(text.begin(), text.end());
    }
};

Dictionary userMetadata(Document const& document)
{
    std::optional<LumoMetadataPackage> const package = MXFFileMetadata::fetchMetadataForXML(document.bytes());
    EXPECT_TRUE(package.has_value());
    EXPECT_NE(package->nrtMetadata, nullptr);
    // A package without user metadata reads as an empty dictionary, so each lookup in it gives the
    // null value.
    return package->mxfMetadata.value_or(Dictionary{});
}

// Follows a dotted path, so "Derived.EndTimecodeDisplay" looks up "Derived" and then the key
// inside it. The answer refers into the given dictionary, which has to outlive it. A missing key
// and a step through something that is no dictionary both give the null value, which lets the
// tables write "absent" as an empty Value.
Value const& at(Dictionary const& d, std::string const& path)
{
    // Static because it is returned by reference and must outlive the call.
    static Value const none;
    Dictionary const* level = &d;
    std::size_t start = 0;
    for (std::size_t dot; (dot = path.find('.', start)) != std::string::npos; start = dot + 1) {
        Value const& inner = Foundation::valueForKey(*level, path.substr(start, dot - start));
        if (!inner.is<Dictionary>())
            return none;
        level = &inner.as<Dictionary>();
    }
    return Foundation::valueForKey(*level, path.substr(start));
}

} // namespace

TEST(ClipMetadata, DocumentsGiveTheUserMetadataTheirValuesDerive)
{
    struct Expect {
        char const* key; // "Derived.X" reaches into a dictionary
        Value value;     // null: absent
    };
    struct Row {
        char const* what;
        std::function<void(Document&)> change;
        std::vector<Expect> expect;
    };
    // A row checks only the keys it lists. An interlaced "59.94i" counts fields, so the edit rate
    // is half of it, 30000/1001, while "50p" is taken as 50 frames. The bit rate follows the
    // figure in the codec's name, and DVCAM, which has none, gets no bit rate.
    Row const rows[] = {
        {"formatFps 59.94i", [](Document& d) { d.videoFrame = R"(videoCodec="Mivo50" formatFps="59.94i")"; d.ltc.clear(); },
         {{"EditRateNumerator", 30000}, {"EditRateDenominator", 1001}, {"IsProgressive", false},
          {"Derived.EditRateDisplay", "29.97Hz"}, {"EditRate", 30000.0 / 1001.0}}},
        {"formatFps 50p", [](Document& d) { d.videoFrame = R"(videoCodec="Mivo50" formatFps="50p")"; },
         {{"EditRateNumerator", 50}, {"EditRateDenominator", 1}, {"IsProgressive", true},
          {"Derived.EditRateDisplay", "50Hz"}}},
        {"tcFps 25 at half step", [](Document& d) {
             // Without formatFps the rate falls back to the change table: 25 doubled by the half
             // step gives 50. The flag is accepted in capitals, and whether the picture is
             // progressive stays unknown.
             d.videoFrame = R"(videoCodec="Mivo50")";
             d.ltc = R"(<LtcChangeTable tcFps="25" halfStep="TRUE"/>)";
         },
         {{"EditRateNumerator", 50}, {"EditRateDenominator", 1}, {"IsProgressive", Value()}}},
        {"Mivo 50", [](Document&) {},
         {{"EssenceFormat", 0}, {"BitRate", 50000000}, {"ProfileAndLevel", Value()}, {"IsDropFrame", false},
          {"MaterialPackageUID", "060A2B340101010501010D43130000001A2B3C4D5E6F708192A3B4C5D6E7F801"},
          {"ChannelCount", 4}, {"QuantizationBits", 24}, {"MXFMetadataFromNRT", true},
          {"Derived.DeviceModelName", "CAM-1"}}},
        {"MPEG HD 17.5 at high-1440", [](Document& d) {
             // The 17.5 in the name gives 17500000 bits a second, and the suffix after the frame
             // size decides the profile.
             d.videoFrame = R"(videoCodec="MPEG2HD17.5_1440_1080_MP@H-14" formatFps="59.94i")";
         },
         {{"EssenceFormat", 2}, {"BitRate", 17500000}, {"ProfileAndLevel", 0x46}}},
        {"MPEG HD 50 4:2:2", [](Document& d) {
             // Same essence format as the row before, so the profile and the bit rate are what
             // tell the two apart.
             d.videoFrame = R"(videoCodec="MPEG2HD50_1920_1080_422P@HL" formatFps="59.94i")";
         },
         {{"EssenceFormat", 2}, {"BitRate", 50000000}, {"ProfileAndLevel", 0x82}}},
        {"DV without a rate figure", [](Document& d) { d.videoFrame = R"(videoCodec="DVCAM" formatFps="25i")"; },
         {{"EssenceFormat", 1}, {"BitRate", Value()}}},
        {"interlaced 1080 lines", [](Document& d) {
             // The default format is interlaced, so the picture descriptor holds the height of one
             // field, 1080 / 2 = 540, while the derived display height stays that of the full
             // frame.
             d.layout = R"(pixel="1920" numOfVerticalLine="1080" aspectRatio="16:9")";
         },
         {{"Derived.DisplayHeight", 1080}, {"Derived.DisplayWidth", 1920}, {"PictureDescriptor.StoredHeight", 540},
          {"PictureDescriptor.DisplayHeight", 540}, {"PictureDescriptor.StoredWidth", 1920},
          {"AspectRatioNumerator", 16}, {"AspectRatioDenominator", 9}, {"AspectRatio", 16.0 / 9.0}}},
        // A zero part would make an infinite ratio: none of the three.
        {"aspect ratio 16:0", [](Document& d) { d.layout = R"(pixel="720" numOfVerticalLine="576" aspectRatio="16:0")"; },
         {{"AspectRatioNumerator", Value()}, {"AspectRatioDenominator", Value()}, {"AspectRatio", Value()},
          {"PictureDescriptor.StoredHeight", 288}}},
        {"aspect ratio without figures", [](Document& d) { d.layout = R"(aspectRatio="wide:")"; },
         {{"AspectRatio", Value()}, {"PictureDescriptor.StoredHeight", Value()}}},
        {"duration -1", [](Document& d) { d.duration = "-1"; },
         {{"Duration", -1}, {"Derived.DurationDisplay", Value()}, {"Derived.EndTimecodeDisplay", Value()},
          {"EndTimecode", Value()}}},
        {"continuous LTC", [](Document&) {},
         {{"Duration", 250}, {"StartTimecode", 900000}, {"Derived.StartTimecodeDisplay", "10:00:00:00"},
          {"Derived.DurationDisplay", "00:00:10:00"}, {"Derived.EndTimecodeDisplay", "10:00:09:24"},
          {"EndTimecode", 900249}}},
        // The table moves the timecode at frame 100: the end follows it.
        {"LTC that jumps", [](Document& d) {
             // The timecode restarts at 11:00:00:00 on frame 100. The last frame, 249, comes 149
             // frames later, which is 5 * 25 + 24, so the end is 11:00:05:24, or 990000 + 149 =
             // 990149 in frames. Adding the duration to the start would give 10:00:09:24 instead.
             d.ltc = R"(<LtcChangeTable tcFps="25" halfStep="false">
    <LtcChange frameCount="0" value="00000010" status="increment"/>
    <LtcChange frameCount="100" value="00000011" status="increment"/>
    <LtcChange frameCount="249" value="24050011" status="end"/></LtcChangeTable>)";
         },
         {{"StartTimecode", 900000}, {"Derived.EndTimecodeDisplay", "11:00:05:24"}, {"EndTimecode", 990149}}},
        {"no known rate", [](Document& d) { d.videoFrame = R"(videoCodec="Mivo50" formatFps="48p")"; d.ltc.clear(); },
         {{"EditRate", Value()}, {"StartTimecode", Value()}, {"Duration", 250}, {"Derived.DurationDisplay", Value()}}},
    };
    for (Row const& row : rows) {
        // Every row starts from a fresh default document, so one row's change cannot reach the
        // next.
        Document document;
        row.change(document);
        Dictionary const md = userMetadata(document);
        for (Expect const& e : row.expect)
            EXPECT_EQ(at(md, e.key), e.value) << row.what << ": " << e.key;
    }
    // No bytes and no file both give no package at all, whereas bytes that are not XML, tried
    // below, still give one.
    EXPECT_EQ(MXFFileMetadata::fetchMetadataForXML(Foundation::Data()), std::nullopt);
    EXPECT_EQ(MXFFileMetadata::fetchMetadataForXMLPath("/nonexistent/C0001M01.XML"), std::nullopt);
    // Bytes that are no document: metadata without a document, nothing derived.
    std::string const junk = "not xml";
    std::optional<LumoMetadataPackage> const none =
        MXFFileMetadata::fetchMetadataForXML(Foundation::Data(junk.begin(), junk.end()));
    ASSERT_TRUE(none.has_value());
    // Nothing can be derived from such text, but the mark that the metadata came from a document
    // is still set.
    EXPECT_EQ(at(*none->mxfMetadata, "EssenceFormat"), Value());
    EXPECT_EQ(at(*none->mxfMetadata, "MXFMetadataFromNRT"), Value(true));
}

// Counts beyond what a movie holds are refused with the value named, before
// any use of them can overflow.
TEST(ClipMetadata, ADocumentWhoseCountsAreOutOfRangeIsRefusedNamingTheValue)
{
    struct Row {
        char const* what;
        std::function<void(Document&)> change;
        // The whole reason is compared, so the message has to name the field and repeat the value
        // as written. The accepted counts end at 2147483647, the largest 32-bit signed number, and
        // -1 is let through as an unknown length while -2 is not.
        char const* named; // null: accepted
    } const rows[] = {
        {"the largest duration", [](Document& d) { d.duration = "2147483647"; }, nullptr},
        {"an unknown duration", [](Document& d) { d.duration = "-1"; }, nullptr},
        {"a duration of the largest 64-bit count", [](Document& d) { d.duration = "9223372036854775807"; },
         "<not localized - The clip's document gives Duration the value 9223372036854775807, which is out of its "
         "range.>"},
        {"a duration just past a movie's", [](Document& d) { d.duration = "2147483648"; },
         "<not localized - The clip's document gives Duration the value 2147483648, which is out of its range.>"},
        {"a negative duration", [](Document& d) { d.duration = "-2"; },
         "<not localized - The clip's document gives Duration the value -2, which is out of its range.>"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        Document document;
        row.change(document);
        try {
            std::optional<LumoMetadataPackage> const package = MXFFileMetadata::fetchMetadataForXML(document.bytes());
            // Reached when nothing was raised, so a row that expects a refusal fails here.
            EXPECT_EQ(row.named, nullptr);
            EXPECT_TRUE(package.has_value());
        } catch (Foundation::Exception const& refusal) {
            // Must stop the test here: the comparison below would otherwise read a null text.
            ASSERT_NE(row.named, nullptr) << refusal.reason();
            EXPECT_EQ(refusal.name(), "Invalid File");
            EXPECT_EQ(refusal.reason(), row.named);
        }
    }
    Foundation::Data const whole = Document().bytes();
    std::string text(reinterpret_cast<char const*>(whole.data()), whole.size());
    // The replaced attribute is 16 characters long. If the template ever loses it, find gives npos
    // and replace throws, so the test cannot pass on an unchanged document.
    text.replace(text.find("numOfChannel=\"4\""), 16, "numOfChannel=\"99999999999\"");
    try {
        MXFFileMetadata::fetchMetadataForXML(Foundation::Data(text.begin(), text.end()));
        ADD_FAILURE() << "a channel count past any file's was accepted";
    } catch (Foundation::Exception const& refusal) {
        // The channel count is held to a limit as well, and the message names the XML attribute.
        EXPECT_NE(refusal.reason().find("numOfChannel the value 99999999999"), std::string::npos) << refusal.reason();
    }
}

TEST(ClipMetadata, DisplayPropertiesOfAFullDocument)
{
    std::optional<LumoMetadataPackage> const package = MXFFileMetadata::fetchMetadataForXML(Document().bytes());
    ASSERT_TRUE(package.has_value());
    // The document's 25i shows as 25Hz where frames are counted and as 50i with 50.0 in the rate
    // packages. Channel count and sample bits become text here although the user metadata holds
    // them as numbers. The packages pair a display text with its number.
    Dictionary const expected{
        {"MXFClipDisplayFormat", "Mivo 50"},
        {"MXFClipDisplayAudioFormat", "AES-3"},
        {"MXFClipDisplayTitle", "Harbour"},
        {"MXFClipDisplayCreator", "A. Operator"},
        {"MXFClipDisplayDescription", "Quay & gates"},
        {"MXFClipDisplayDuration", "00:00:10:00"},
        {"MXFClipDisplayDurationPackage", Dictionary{{"display", "00:00:10:00"}, {"duration", 250}}},
        {"MXFClipDisplayStartTimecodePackage", Dictionary{{"display", "10:00:00:00"}, {"duration", 900000}}},
        {"MXFClipDisplayEndTimecodePackage", Dictionary{{"display", "10:00:09:24"}, {"duration", 900249}}},
        {"MXFClipCompanyName", "Maker"},
        {"MXFClipDeviceModelName", "CAM-1"},
        {"MXFClipEditRateDisplay", "25Hz"},
        {"MXFClipAspectRatioDisplay", "4:3"},
        {"MXFClipDisplayDimensions", "720 x 576"},
        {"MXFClipChannelCount", "4"},
        {"MXFClipQuantizationBits", "24"},
        {"MXFClipDisplayBitRatePackage",
         Dictionary{{"bitrate", 50000000}, {"display", "50 Mbps (CBR)"}, {"abbreviated", "50 CBR"}}},
        {"MXFClipDisplayEditRatePackage", Dictionary{{"display", "50i"}, {"editrate", 50.0}}},
        {"MXFClipDisplayCaptureRatePackage",
         Dictionary{{"display", "50i"}, {"captureratetype", "i"}, {"capturerate", 50.0}}},
        {"MXFClipStatusDisplayPackage", Dictionary{{"display", "keep"}, {"order", 1}}},
        {"MXFTimecodeTypeVerboseDisplay", "Non-drop frame"},
        {"MXFClipKeyFrameDisplay", 12},
    };
    Dictionary const properties = MXFFileMetadata::displayPropertiesUsingMetadata(*package);
    // The first loop finds missing or differing entries and the second one extra entries. Together
    // they amount to equality, but a failure names the key.
    for (auto const& [key, value] : expected)
        EXPECT_EQ(at(properties, key), value) << key;
    for (auto const& [key, value] : properties)
        EXPECT_TRUE(expected.contains(key)) << "unexpected " << key;

    // Nothing at all: the texts that have defaults, and nothing else.
    Dictionary const empty = MXFFileMetadata::displayPropertiesUsingMetadata(LumoMetadataPackage{});
    // The timecode type reads as non-drop frame even when nothing is known about the timecode.
    EXPECT_EQ(empty, (Dictionary{{"MXFClipDisplayTitle", ""}, {"MXFClipDisplayCreator", ""},
                                 {"MXFClipDisplayDescription", ""},
                                 {"MXFClipStatusDisplayPackage", Dictionary{{"display", ""}, {"order", 0}}},
                                 {"MXFTimecodeTypeVerboseDisplay", "Non-drop frame"}}));
}

TEST(ClipMetadata, ADocumentIsQueriedAsOftenWhateverItsChangeTableHolds)
{
    // Changes every other frame from 10:00:00:00, ended at frame 249.
    auto const withChanges = [](int changes) {
        Document document;
        document.ltc = R"(<LtcChangeTable tcFps="25" halfStep="false">)";
        for (int i = 0; i < changes; ++i) {
            // Builds the change's value from the frame, frames first: for i = 119 the frame is
            // 238, or 9 * 25 + 13, which gives "13090010". The 120 changes used below stay under
            // the closing change at 249, so the table remains in order.
            int const frame = 2 * i;
            char value[16];
            std::snprintf(value, sizeof value, "%02d%02d0010", frame % 25, frame / 25);
            document.ltc += "<LtcChange frameCount=\"" + std::to_string(frame) + "\" value=\"" + value +
                            "\" status=\"increment\"/>";
        }
        document.ltc += R"(<LtcChange frameCount="249" value="24090010" status="end"/></LtcChangeTable>)";
        return document;
    };
    auto const queries = [&](int changes) {
        // The counter belongs to the thread and keeps growing, so the difference is what this
        // parse and its display properties cost.
        std::uint64_t const before = Foundation::XMLDocument::evaluationsOnThisThread();
        std::optional<LumoMetadataPackage> const package = MXFFileMetadata::fetchMetadataForXML(withChanges(changes).bytes());
        EXPECT_TRUE(package.has_value());
        Dictionary const properties = MXFFileMetadata::displayPropertiesUsingMetadata(package.value_or(LumoMetadataPackage{}));
        // The changes merely repeat a continuous count, so start and end must be the same however
        // many there are. This also makes sure that the display step really used the table.
        EXPECT_EQ(at(properties, "MXFClipDisplayStartTimecodePackage.display"), Value("10:00:00:00"));
        EXPECT_EQ(at(properties, "MXFClipDisplayEndTimecodePackage.display"), Value("10:00:09:24"));
        return Foundation::XMLDocument::evaluationsOnThisThread() - before;
    };
    // A query for each change would make the first count grow with the table, and a long recording
    // with many changes would become slow to open.
    EXPECT_EQ(queries(120), queries(1));
}

TEST(ClipMetadata, ClipListsKeepTheirUmidWithoutADocument)
{
    TemporaryFolder const folder;
    std::string const list = folder.write("E0001E01.SMI",
        std::string("<smil umid=\"0D2313000000E5C5C98AAAB15687F877F4551E438DAD\"><body><par/></body></smil>"));
    // The document named here was never written, so what the list itself gives is kept. The
    // 44-digit UMID comes back with its first ten bytes added and in lower case.
    LumoMetadataPackage const alone = LumoClipListMetadata::fetchMetadataForClipPath(list, folder.path() + "/E0001M01.XML");
    EXPECT_EQ(alone.mxfMetadata, (Dictionary{{"EssenceFormat", -1},
        {"MaterialPackageUID", "060a2b340101010501010d2313000000e5c5c98aaab15687f877f4551e438dad"}}));
    EXPECT_EQ(alone.nrtMetadata, nullptr);
    // Without a UMID there is no user metadata; a document gives its own.
    std::string const plain = folder.write("E0002E01.SMI", std::string("<smil/>"));
    EXPECT_EQ(LumoClipListMetadata::fetchMetadataForClipPath(plain, "/nonexistent").mxfMetadata, std::nullopt);
    Foundation::Data const bytes = Document().bytes();
    std::string const xml = folder.write("E0002M01.XML", std::string(bytes.begin(), bytes.end()));
    // The document's metadata takes the place of the list's: the format is 0 from the document and
    // no longer -1.
    LumoMetadataPackage const documented = LumoClipListMetadata::fetchMetadataForClipPath(plain, xml);
    ASSERT_NE(documented.nrtMetadata, nullptr);
    EXPECT_EQ(at(*documented.mxfMetadata, "EssenceFormat"), Value(0));
}

TEST(ClipMetadata, AHouseClipHasTheLengthStartAndFreshUMIDItWasMadeWith)
{
    TemporaryFolder const folder;
    HouseClipSpec spec = HouseDV25_525;
    // Ten frames keep the clip small while still giving a length that can be counted.
    spec.frames = 10;
    spec.startTimecode = 107892; // 01:00:00;00 at 29.97 drop frame, 01:59:56:12 counted plainly
    HouseClip const first = makeHouseClip(spec, folder.path() + "/Clip A.mxf");
    // The subfolder does not exist yet, so making the clip has to create it. Both names contain a
    // space, which the probe command must cope with.
    HouseClip const second = makeHouseClip(spec, folder.path() + "/Sub/Clip B.mxf");
    EXPECT_EQ(first.frames, 10u);
    // Equal specs must not lead to equal UMIDs, since clips are looked up by them.
    EXPECT_NE(first.umid, second.umid);
    EXPECT_EQ(first.umid.size(), 64u);
    for (HouseClip const& clip : {first, second}) {
        SCOPED_TRACE(clip.path);
        ASSERT_TRUE(PaldObjCAPI::checkSupportedFile(clip.path));
        LumoMetadataPackage const package = MXFFileMetadata::fetchMetadataForPath(clip.path);
        ASSERT_TRUE(package.mxfMetadata.has_value());
        // The UMID reported when the clip was made has to be the one read back from the file's
        // header.
        EXPECT_EQ(PaldMXFUserMetadataAccessors::umidString(*package.mxfMetadata), clip.umid);
        EXPECT_EQ(at(*package.mxfMetadata, "StartTimecode"), Value(107892));
        EXPECT_EQ(at(*package.mxfMetadata, "Duration"), Value(10));
        // Here ffprobe reads and counts the frames itself, so a header that merely claimed ten
        // would not pass.
        std::map<std::string, std::string> probed =
            ffprobeValues(clip.path, "-count_frames -select_streams v:0 -show_entries stream=nb_read_frames");
        EXPECT_EQ(probed["streams.stream.0.nb_read_frames"], "10");
    }
    // A failed attempt must raise and leave neither the clip nor a partial file. The count below
    // sees the top level only, where the first clip and the subfolder make 2.
    EXPECT_THROW(makeHouseClip({"dv", "no such clip.mxf", std::nullopt, 0}, folder.path() + "/C.mxf"), std::exception);
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/C.mxf"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
              2) << "no part is left behind";
}

TEST(ClipMetadata, MXFClipsAgreeWithFfprobeAndMediainfo)
{
    struct Clip {
        std::string path;
        char const* format;
        char const* codec;
    };
    // Every clip is our own writer's, from ffmpeg's essence.
    Clip const clips[] = {{fixturePath("house_dv25_625.mxf"), "DV", "dvcp"},
                          {fixturePath("house_dv25_525.mxf"), "DV", "dvc "},
                          {fixturePath("house_mpeg2_422_1080.mxf"), "MPEG HD", "xd5e"},
                          {fixturePath("house_d10_50_625.mxf"), "Mivo 50", "mx5p"}};
    for (Clip const& clip : clips) {
        std::string const& path = clip.path;
        LumoMetadataPackage const package = MXFFileMetadata::fetchMetadataForPath(path);
        ASSERT_TRUE(package.mxfMetadata.has_value()) << clip.path;
        Dictionary const& md = *package.mxfMetadata;
        std::map<std::string, std::string> probed = ffprobeValues(path,
            "-count_frames -select_streams v:0 -show_entries stream=nb_read_frames,r_frame_rate");
        // The duration in the header is held against the number of frames ffprobe really reads.
        EXPECT_EQ(std::to_string(at(md, "Duration").integerValue()), probed["streams.stream.0.nb_read_frames"])
            << clip.path;
        // Compared as a fraction in text, so 30000/1001 has to match exactly and not just as a
        // rounded decimal.
        EXPECT_EQ(std::to_string(at(md, "EditRateNumerator").integerValue()) + "/" +
                      std::to_string(at(md, "EditRateDenominator").integerValue()),
                  probed["streams.stream.0.r_frame_rate"])
            << clip.path;
        CommandOutput const info =
            runCommand("mediainfo --Inform='Video;%DisplayAspectRatio%|%ScanType%' '" + path + "'");
        char ratio[32];
        // Three decimals, the form in which mediainfo prints the ratio: 4:3 becomes 1.333 and 16:9
        // becomes 1.778.
        std::snprintf(ratio, sizeof ratio, "%.3f", double(at(md, "AspectRatioNumerator").integerValue()) /
                                                     double(at(md, "AspectRatioDenominator").integerValue()));
        std::string const ours = std::string(ratio) + "|" +
            (at(md, "IsProgressive").boolValue() ? "Progressive" : "Interlaced");
        // Empty output from mediainfo becomes an empty text, which fails the comparison instead of
        // reading a line that is not there.
        EXPECT_EQ(info.lines.empty() ? "" : info.lines.front(), ours) << clip.path;
        Dictionary const properties = MXFFileMetadata::displayPropertiesUsingMetadata(package);
        EXPECT_EQ(at(properties, "MXFClipDisplayFormat"), Value(clip.format)) << clip.path;
        std::shared_ptr<LumoOmbraClipMedia> const file = LumoOmbraClipMedia::clipWithPath(path);
        // The clip needs its package before it is asked for its codec. The expected code has four
        // characters, so the trailing space in "dvc " is part of it.
        file->setMetadataPackage(package);
        EXPECT_EQ(file->codec(), LumoExtensions::stringToOSType(clip.codec)) << clip.path;
        EXPECT_FALSE(file->isProxy()) << clip.path;
    }
    // A missing MXF file raises, unlike a missing XML document, which gives nothing.
    EXPECT_THROW(MXFFileMetadata::fetchMetadataForPath("/nonexistent.mxf"), Foundation::Exception);
}
