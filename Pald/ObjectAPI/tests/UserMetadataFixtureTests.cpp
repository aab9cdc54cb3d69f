/*
 * Checks the user metadata dictionary that an essence reader builds from real clips against the
 * answers of mediainfo and ffprobe for the same files. feed() reads a fixture with a
 * MetadataFeeder as the handler, which passes the first model to its own essence reader and keeps
 * the result. The accepted D-10 clip is then compared value by value, with small helpers that
 * print numbers and package identifiers the way the probes do. The other clips must be refused
 * with a fixed exception text and leave no dictionary. Both probe programs have to be runnable for
 * the first test.
 */
#include "ObjectAPI/PaldMXFEssenceReader.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"

#include "FixtureSupport.h"
#include "TestSupport/Probes.h"
#include "ValuePrinting.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using Foundation::Dictionary;
using Foundation::Value;
using Foundation::valueForKey;
namespace A = PaldMXFUserMetadataAccessors;

// Hands the first header metadata of a read to an essence reader.
struct MetadataFeeder : PaldMetadataHandler {
    PaldMXFEssenceReader reader;
    // Three states in two layers: an empty outer optional means that no model arrived, an empty
    // inner one that the reader accepted the model, and a filled inner one holds the reason for
    // the refusal. Test the outer layer before reading the inner one.
    std::optional<std::optional<Foundation::Exception>> outcome;
    bool xml = false;
    void startMetadata() override {}
    void endMetadata() override {}
    void model(MetadataModel const& objects) override
    {
        // A read may deliver more than one model. Without this guard a later one would replace
        // both the outcome and the dictionary under test.
        if (!outcome)
            outcome = reader.addMetadataModel(objects);
    }
    void xmlMetadata(unsigned char const* bytes, unsigned long size) override
    {
        xml = true;
        reader.addNRTMetadata(bytes, static_cast<long long>(size));
    }
};

// The feeder is shared with the reader as its handler and returned after the read, so that the
// tests can look at the outcome and at the essence reader inside it.
std::shared_ptr<MetadataFeeder> feed(std::string const& name)
{
    auto feeder = std::make_shared<MetadataFeeder>();
    readFixture(name, [&](PaldReader& reader) { reader.setMetadataHandler(feeder); });
    return feeder;
}

// mediainfo's answers, one field per item, for the track kind.
std::vector<std::string> mediainfo(std::string const& name, std::string const& kind,
                                   std::vector<std::string> const& fields)
{
    // Each field is followed by a bar, so item i of the split answer belongs to fields[i]. Width
    // and Height for Video give "Video;%Width%|%Height%|".
    std::string inform = kind + ";";
    for (std::string const& field : fields)
        inform += "%" + field + "%|";
    // The doubled backslash leaves a literal \n for mediainfo to expand, which ends the answer for
    // a track. Only the first line is used, so a clip with several tracks of one kind is judged by
    // the first, and at(0) throws if nothing was printed.
    CommandOutput const out = runCommand("mediainfo --Inform='" + inform + "\\n' '" + fixturePath(name) + "'");
    return splitText(out.lines.at(0), '|');
}

std::string upperHex(Value const& data)
{
    std::string text = "0x" + A::umidToString(data).value();
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The loop has raised the x of the prefix as well. Putting it back gives 0xAB... for bytes
    // that start with AB, the form in which ffprobe prints the identifiers.
    text[1] = 'x';
    return text;
}

// Three decimals, as mediainfo prints rates and ratios: 25 becomes "25.000". Comparing texts
// avoids a tolerance for floating-point values.
std::string fixed3(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string text(Value const& value) { return value.as<std::string>(); }
std::string number(Value const& value) { return std::to_string(value.integerValue()); }

} // namespace

// ffmpeg's D-10 clip deviates from the house profile in ways the dictionary
// shows as they are: two sound channels (the house has four or eight), and
// package dates left zero, which are no dates: the keys are absent.
TEST(UserMetadataFixture, D10ClipAgreesWithTheProbes)
{
    char const name[] = "d10_50_625.mxf";
    auto const feeder = feed(name);
    ASSERT_TRUE(feeder->outcome.has_value());
    ASSERT_EQ(*feeder->outcome, std::nullopt);
    EXPECT_FALSE(feeder->xml);
    EXPECT_EQ(feeder->reader.nrtMetadata(), nullptr);
    Dictionary const& m = feeder->reader.userMetadata().value();
    Dictionary const& derived = valueForKey(m, "Derived").as<Dictionary>();

    std::vector<std::string> const video =
        mediainfo(name, "Video",
                  {"Width", "Height", "Height_Original", "ScanType", "FrameRate", "FrameCount", "BitRate",
                   "DisplayAspectRatio", "Format_Settings_Wrapping"});
    EXPECT_EQ(number(valueForKey(derived, "DisplayWidth")), video[0]);
    EXPECT_EQ(number(valueForKey(derived, "DisplayHeight")), video[1]);
    // The stored height of an interlaced picture counts the lines of one field, while mediainfo
    // counts the frame. A stored 304 has to match 608.
    EXPECT_EQ(std::to_string(2 * A::storedHeight(m).integerValue()), video[2]);
    EXPECT_EQ(A::progressive(m), video[3] == "Progressive");
    EXPECT_EQ(fixed3(A::editRate(m).realValue()), video[4]);
    EXPECT_EQ(number(A::duration(m)), video[5]);
    EXPECT_EQ(number(A::bitRate(m)), video[6]);
    EXPECT_EQ(fixed3(A::aspectRatio(m).realValue()), video[7]);
    // mediainfo surrounds the format name with other words, so the test looks for the name in
    // brackets instead of comparing the whole answer.
    EXPECT_NE(video[8].find("(" + A::essenceFormatString(m).value() + ")"), std::string::npos) << video[8];

    std::vector<std::string> const audio = mediainfo(name, "Audio", {"Channels", "SamplingRate", "BitDepth"});
    EXPECT_EQ(number(A::channelCount(m)), audio[0]);
    EXPECT_EQ(number(A::samplingFrequency(m)), audio[1]);
    EXPECT_EQ(number(A::quantizationBits(m)), audio[2]);

    std::vector<std::string> const timecode =
        mediainfo(name, "Other", {"TimeCode_FirstFrame", "TimeCode_LastFrame", "Delay_DropFrame"});
    EXPECT_EQ(text(valueForKey(derived, "StartTimecodeDisplay")), timecode[0]);
    EXPECT_EQ(text(valueForKey(derived, "EndTimecodeDisplay")), timecode[1]);
    EXPECT_EQ(text(valueForKey(derived, "StartTimecodeDisplay")), ffprobeTag(fixturePath(name), "format", "timecode"));
    EXPECT_FALSE(A::dropFrame(m));

    std::vector<std::string> const product =
        mediainfo(name, "General",
                  {"Encoded_Application_CompanyName", "Encoded_Application_Name", "Encoded_Application_Version"});
    EXPECT_EQ(text(A::companyName(m)), product[0]);
    EXPECT_EQ(text(A::productName(m)), product[1]);
    Dictionary const& identification = valueForKey(m, "ProductIdentification").as<Dictionary>();
    // The five version numbers are joined with dots in this order, so 1, 2, 3, 4 and 5 would read
    // "1.2.3.4.5". A swapped pair in the dictionary shows up here.
    EXPECT_EQ(number(valueForKey(identification, "VersionMajor")) + "." +
                  number(valueForKey(identification, "VersionMinor")) + "." +
                  number(valueForKey(identification, "VersionTertiary")) + "." +
                  number(valueForKey(identification, "VersionBuild")) + "." +
                  number(valueForKey(identification, "VersionRelease")),
              product[2]);
    EXPECT_EQ(text(A::versionString(m)), ffprobeTag(fixturePath(name), "format", "product_version"));
    EXPECT_EQ(text(valueForKey(derived, "DeviceModelName")), product[1]);

    EXPECT_EQ(upperHex(A::umid(m)), ffprobeTag(fixturePath(name), "format", "material_package_umid"));
    EXPECT_EQ(upperHex(A::sourceUmid(m)), ffprobeTag(fixturePath(name), "stream", "file_package_umid"));

    EXPECT_EQ(m.count("MaterialCreationTime"), 0u);
    EXPECT_EQ(m.count("SourceModificationTime"), 0u);
}

TEST(UserMetadataFixture, ClipsOutsideTheHouseProfileAreReported)
{
    // What the user reads: what the file is, and what this system reads.
    std::string const severalChannels = FixtureSeveralChannelsRefusal;
    std::string const otherContainer = FixtureOtherContainerRefusal;
    struct Case {
        char const* name;
        std::string reason;
    } const cases[] = {
        // One two-channel AES3 descriptor, where the house has one per channel.
        {"dv25_625.mxf", severalChannels},
        {"dv25_525.mxf", severalChannels},
        // ffmpeg's long-GOP container label is not the house's.
        {"mpeg2_422_1080.mxf", otherContainer},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const feeder = feed(c.name);
        ASSERT_TRUE(feeder->outcome.has_value());
        // The checks below dereference the inner optional, so an accepted clip has to end the test
        // here.
        ASSERT_TRUE(feeder->outcome->has_value());
        EXPECT_EQ((*feeder->outcome)->name(), "Metadata Exception");
        EXPECT_EQ((*feeder->outcome)->reason(), c.reason);
        // The feeder's reader is new for each clip, so a refusal must leave it without any
        // dictionary, not even a partly filled one.
        EXPECT_FALSE(feeder->reader.userMetadata().has_value());
    }
}
