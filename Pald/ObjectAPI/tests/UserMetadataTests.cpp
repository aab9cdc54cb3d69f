/*
 * Tests how the user metadata dictionary is made from a metadata model, and how its values are
 * read back through the accessors. Most tests start from record(), which fills a summary with
 * fixed numbers, and modelOf(), which turns it into the sets of a file. The FromSummary tests keep
 * both the summary and the sets, change one or the other, and build a new dictionary to see the
 * effect. Others call the timecode, product name and accessor functions directly. One test feeds
 * an essence reader models it must refuse, and checks that its earlier dictionary survives.
 */
#include "FrontEnd/PaldMetadataModelBuilder.h"
#include "Model/ContentStorage.h"
#include "ObjectAPI/PaldMXFEssenceReader.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"

#include "ValuePrinting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using namespace PaldEssenceFormat;
using Foundation::Array;
using Foundation::Data;
using Foundation::Dictionary;
using Foundation::Value;
using Foundation::valueForKey;

// Gives the summary that the expected values below are worked out from. At 25 frames a second the
// start of 90000 frames is one hour (90000 / 25 = 3600 seconds) and the duration of 250 frames is
// ten seconds. Changing a number here means changing those expectations too.
std::shared_ptr<PaldDefaultMetadata> record(Enum format)
{
    auto r = std::make_shared<PaldDefaultMetadata>();
    r->productIdentification.companyName = L"Company";
    r->productIdentification.productName = L"Camera";
    r->productIdentification.productVersion = {1, 2, 3, 4, 5};
    r->productIdentification.versionString = L"1.2";
    r->productIdentification.productUID = MXFUID(MXFUID::Octets{0x11, 0x22});
    r->essenceFormat = format;
    r->editRate = {25, 1};
    r->bitRate = format == D10 ? 50000000 : format == DV ? 25000000 : 35000000;
    r->progressive = format == MPEGHD || format == Proxy;
    r->aspectRatio = {16, 9};
    r->closedGOP = true;
    r->maxGOP = 12;
    r->bPictureCount = 2;
    r->profileAndLevel = format == MPEGHD ? 0x82 : 0;
    r->channelCount = format == MPEGHD ? 2 : format == Proxy ? 8 : 4;
    r->quantizationBits = format == Proxy ? 8 : 16;
    AES3ChannelStatusData block;
    // 0x85 is 1000 0101 in binary. From the lowest bit: 1 for professional use, 0 for audio, 001
    // for emphasis 1, 0 for locked, and 10 in the top two bits for 48 kHz. EachFormatGivesItsKeys
    // expects just these values.
    block[0] = 0x85;
    // Only one block is given, whatever the channel count, so that the tests can see what the
    // remaining channels get.
    r->fixedChannelStatusData = {block};
    r->startTimecode = 90000;
    r->origin = 3;
    r->duration = 250;
    r->indexSID = 2;
    r->bodySID = 1;
    return r;
}

// The Preface comes first in the result; FromSummary casts the front element to it and would
// dereference null otherwise.
MetadataModel modelOf(std::shared_ptr<PaldMasterMetadata const> const& metadata)
{
    return {createPaldMetadataModel(metadata)};
}

// The result refers into the dictionary passed in, so that dictionary must outlive it. With a
// temporary, as in sub(make(), "Derived"), use it only within the same full expression.
Dictionary const& sub(Dictionary const& dictionary, char const* key)
{
    return valueForKey(dictionary, key).as<Dictionary>();
}

bool has(Dictionary const& dictionary, char const* key) { return dictionary.count(key) != 0; }

// Adds the time of day to the calendar day, without any time zone, at whole seconds.
Foundation::Date utc(int year, unsigned month, unsigned day, int hour, int minute, int second)
{
    using namespace std::chrono;
    return sys_days(std::chrono::year(year) / month / day) + hours(hour) + minutes(minute) + seconds(second);
}

} // namespace

TEST(UserMetadata, EachFormatGivesItsKeys)
{
    // These keys must appear together for MPEGHD and be missing together for the other formats.
    char const* const mpegKeys[] = {"IsSingleSequence", "IsConstantBFrames", "IsLowDelay", "IsClosedGOP",
                                    "IsIdenticalGOP",   "MaxGOP",            "BPictureCount", "ProfileAndLevel",
                                    "IsHalfVerticalResolution"};
    // The block count follows the channel count of record(): 4 for DV and 2 for MPEGHD. D10 and
    // Proxy have channels too, 4 and 8, but must not get the channel status key at all.
    struct Case {
        Enum format;
        bool mpeg;
        std::size_t channelStatusBlocks;
        bool decoderSpecificInfo;
    } const cases[] = {
        {D10, false, 0, false}, {DV, false, 4, false}, {MPEGHD, true, 2, false}, {Proxy, false, 0, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.format);
        auto const in = record(c.format);
        Dictionary const m = makePaldMXFUserMetadata(modelOf(in));
        for (char const* key : mpegKeys)
            EXPECT_EQ(has(m, key), c.mpeg) << key;
        EXPECT_EQ(has(m, "AES3ChannelStatusData"), c.channelStatusBlocks != 0);
        // The block is entered only where blocks are expected, because the key is absent for the
        // other formats. The size is asserted first, since front() and blocks[1] below need two
        // elements.
        if (c.channelStatusBlocks != 0) {
            Array const& blocks = valueForKey(m, "AES3ChannelStatusData").as<Array>();
            ASSERT_EQ(blocks.size(), c.channelStatusBlocks);
            // Professional, emphasis 1, 48 kHz.
            Dictionary const& first = blocks.front().as<Dictionary>();
            EXPECT_EQ(valueForKey(first, "ProfessionalUse"), Value(true));
            EXPECT_EQ(valueForKey(first, "NonAudioUse"), Value(false));
            EXPECT_EQ(valueForKey(first, "Emphasis"), Value(1));
            EXPECT_EQ(valueForKey(first, "Unlocked"), Value(false));
            EXPECT_EQ(valueForKey(first, "SamplingFrequency"), Value(48000));
            EXPECT_EQ(valueForKey(first, "Data").as<Data>().size(), 24u);
            // The summary holds one block, so the second channel gets an entry whose sampling
            // frequency is 0, which the accessors treat as not given.
            EXPECT_EQ(valueForKey(blocks[1].as<Dictionary>(), "SamplingFrequency"), Value(0));
        }
        EXPECT_EQ(has(m, "DecoderSpecificInfo"), c.decoderSpecificInfo);

        EXPECT_EQ(valueForKey(m, "PaldMetadataVersion"), Value(1));
        EXPECT_EQ(valueForKey(m, "EssenceFormat"), Value(static_cast<int>(c.format)));
        EXPECT_EQ(valueForKey(m, "MaterialPackageUID"), Value(Data(in->materialPackageUID.bytes())));
        EXPECT_EQ(valueForKey(m, "SourcePackageUID"), Value(Data(in->sourcePackageUID.bytes())));
        EXPECT_EQ(valueForKey(m, "EditRate"), Value(25.0));
        EXPECT_EQ(valueForKey(m, "EditRateNumerator"), Value(25));
        EXPECT_EQ(valueForKey(m, "EditRateDenominator"), Value(1));
        // The division is done in float and then widened. 16.0 / 9.0 in double differs in the last
        // digits and would fail this exact comparison.
        EXPECT_EQ(valueForKey(m, "AspectRatio"), Value(static_cast<double>(16.0f / 9.0f)));
        EXPECT_EQ(valueForKey(m, "IsProgressive"), Value(in->progressive));
        EXPECT_EQ(valueForKey(m, "ChannelCount"), Value(in->channelCount));
        EXPECT_EQ(valueForKey(m, "AudioSamplingRate"), Value(c.format == Proxy ? 8000.0 : 48000.0));
        EXPECT_EQ(valueForKey(m, "IsDropFrame"), Value(false));
        EXPECT_EQ(valueForKey(m, "StartTimecode"), Value(90000));
        EXPECT_EQ(valueForKey(m, "Duration"), Value(250));
        // The end is the last frame, not the one after it: 90000 + 250 - 1 = 90249, shown below as
        // 01:00:09:24.
        EXPECT_EQ(valueForKey(m, "EndTimecode"), Value(90249));
        EXPECT_EQ(valueForKey(m, "Origin"), Value(3));
        EXPECT_EQ(valueForKey(m, "IndexSID"), Value(2));
        EXPECT_EQ(valueForKey(m, "BodySID"), Value(1));
        // Comparing the whole dictionary also catches a surplus key. The identifier was made from
        // two octets, and the other fourteen must be zero.
        EXPECT_TRUE(sub(m, "ProductIdentification") ==
                    (Dictionary{{"CompanyName", "Company"},
                                {"ProductName", "Camera"},
                                {"VersionString", "1.2"},
                                {"VersionMajor", 1},
                                {"VersionMinor", 2},
                                {"VersionTertiary", 3},
                                {"VersionBuild", 4},
                                {"VersionRelease", 5},
                                {"ProductUID", Data{0x11, 0x22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}));
        Dictionary const& derived = sub(m, "Derived");
        EXPECT_EQ(valueForKey(derived, "DeviceModelName"), Value("Camera"));
        EXPECT_EQ(valueForKey(derived, "EditRateDisplay"), Value("25Hz"));
        EXPECT_EQ(valueForKey(derived, "StartTimecodeDisplay"), Value("01:00:00:00"));
        EXPECT_EQ(valueForKey(derived, "DurationDisplay"), Value("00:00:10:00"));
        EXPECT_EQ(valueForKey(derived, "EndTimecodeDisplay"), Value("01:00:09:24"));
    }
}

// Values from the master metadata, over the sets of one model.
class FromSummary : public ::testing::Test {
protected:
    // The members are initialised in the order they are declared, and each needs the one before:
    // the summary makes the model, the model's Preface yields the sources, and the sources hold
    // the picture descriptor. Keep this order.
    std::shared_ptr<PaldDefaultMetadata> summary = record(MPEGHD);
    MetadataModel model = modelOf(summary);
    PaldMXFUserMetadataSources sources =
        findPaldMXFUserMetadataSources(*std::dynamic_pointer_cast<Preface>(model.front()));
    // The sources hand out the sets as const. Casting that away lets a test change the very set
    // that make() reads.
    std::shared_ptr<PictureDescriptor> picture = std::const_pointer_cast<PictureDescriptor>(sources.pictureDescriptor);

    // Builds a new dictionary from the present state at each call, so changes to the summary or
    // the sets show only in dictionaries made afterwards. The model is not built again from the
    // summary.
    Dictionary make() const { return makePaldMXFUserMetadata(*summary, sources); }
};

TEST_F(FromSummary, DisplaySizeCountsBothFields)
{
    // The display size is used where it is set, the stored size otherwise, and the height is
    // doubled unless the picture is progressive. So 540 gives 1080, 720 progressive stays 720, and
    // a stored 1440 by 540 with a display size of 1920 by 544 gives 1920 by 1088.
    struct Case {
        std::uint32_t storedWidth, storedHeight;
        std::optional<std::uint32_t> displayWidth, displayHeight;
        bool progressive;
        int width, height;
    } const cases[] = {
        {1920, 540, std::nullopt, std::nullopt, false, 1920, 1080},
        {1280, 720, std::nullopt, std::nullopt, true, 1280, 720},
        {1440, 540, 1920, 544, false, 1920, 1088},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.height);
        picture->setStoredWidth(c.storedWidth);
        picture->setStoredHeight(c.storedHeight);
        // All cases share one descriptor, so a value that is not given has to be reset, or the one
        // from an earlier case would stay in force.
        c.displayWidth ? picture->setDisplayWidth(*c.displayWidth) : picture->resetDisplayWidth();
        c.displayHeight ? picture->setDisplayHeight(*c.displayHeight) : picture->resetDisplayHeight();
        summary->progressive = c.progressive;
        Dictionary const m = make();
        EXPECT_EQ(valueForKey(sub(m, "Derived"), "DisplayWidth"), Value(c.width));
        EXPECT_EQ(valueForKey(sub(m, "Derived"), "DisplayHeight"), Value(c.height));
        Dictionary const& stored = sub(m, "PictureDescriptor");
        // The descriptor's own dictionary keeps the raw numbers: the height is not doubled, and a
        // display height that was not set is not filled in from the stored one.
        EXPECT_EQ(valueForKey(stored, "StoredHeight"), Value(c.storedHeight));
        EXPECT_EQ(has(stored, "DisplayHeight"), c.displayHeight.has_value());
    }
}

TEST_F(FromSummary, RatesAndTimecodeTexts)
{
    // The start is 90000 frames throughout. At 30000/1001 with drop-frame, ten minutes hold 17982
    // frames, so five such blocks take 89910 and the 90 left are three seconds: 00:50:03:00. The
    // end is frame 90000 + 1800 - 1 = 91799, or 00:51:03:01. At 24000/1001 the count runs at 24 a
    // second, and 90000 / 24 = 3750 seconds gives 01:02:30:00.
    struct Case {
        MXFRational rate;
        bool dropFrame;
        std::int64_t duration;
        char const* rateText; // nullptr: absent
        char const* start;
        char const* durationText;
        char const* end;
    } const cases[] = {
        {{25, 1}, false, 250, "25Hz", "01:00:00:00", "00:00:10:00", "01:00:09:24"},
        {{30000, 1001}, true, 1800, "29.97Hz", "00:50:03:00", "00:01:00:02", "00:51:03:01"},
        {{24000, 1001}, false, 24, "23.98Hz", "01:02:30:00", "00:00:01:00", "01:02:30:23"},
        {{50, 1}, false, 50, "50.00Hz", "00:30:00:00", "00:00:01:00", "00:30:00:49"},
        // The duration is not known: no end.
        {{25, 1}, false, -1, "25Hz", "01:00:00:00", "Unknown", nullptr},
        // Rates without timecode: the texts are left out, nothing else.
        {{1, 10}, false, 250, "0.10Hz", nullptr, nullptr, nullptr},
        {{25, 1}, true, 250, "25Hz", nullptr, nullptr, nullptr},
        {{25, 0}, false, 250, nullptr, nullptr, nullptr, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate.numerator) + "/" + std::to_string(c.rate.denominator));
        summary->editRate = c.rate;
        summary->dropFrame = c.dropFrame;
        summary->duration = c.duration;
        Dictionary const m = make();
        Dictionary const& derived = sub(m, "Derived");
        // A null text means that the key must be missing. The value is read only when the key is
        // there, so an absent key is reported once and the remaining checks still run.
        auto expectText = [&](char const* key, char const* text) {
            EXPECT_EQ(has(derived, key), text != nullptr) << key;
            if (text != nullptr && has(derived, key)) {
                EXPECT_EQ(valueForKey(derived, key), Value(text)) << key;
            }
        };
        expectText("EditRateDisplay", c.rateText);
        expectText("StartTimecodeDisplay", c.start);
        expectText("DurationDisplay", c.durationText);
        expectText("EndTimecodeDisplay", c.end);
        // A zero denominator leaves the rate itself out, while a rate that merely has no timecode,
        // such as 1/10, keeps its number and its display text.
        EXPECT_EQ(has(m, "EditRate"), c.rate.denominator != 0);
        // A duration of -1 means unknown. It stays in the dictionary as -1, but no end can be
        // worked out from it.
        EXPECT_EQ(has(m, "EndTimecode"), c.duration != -1);
        EXPECT_EQ(valueForKey(m, "Duration"), Value(c.duration));
        EXPECT_TRUE(has(m, "IndexSID") && has(m, "BodySID") && has(derived, "DeviceModelName"));
    }
}

TEST(UserMetadata, TimecodeTexts)
{
    // A count of -1 wraps to the last frame of the day. Only the low 32 bits of the count matter,
    // so 2^32 + 25 reads as 25 frames, one second. With drop-frame the numbers 00 and 01 are
    // skipped at the start of minute one, so frame 1800 is 00:01:00:02 instead of 00:01:00:00.
    // Drop-frame at 25/1 gives no text, nor do the rates 1/3, 256/1 and 25/0.
    struct Case {
        std::int64_t frames;
        MXFRational rate;
        bool dropFrame;
        std::optional<std::string> text;
    } const cases[] = {
        {1500, {25, 1}, false, "00:01:00:00"},
        {-1, {25, 1}, false, "23:59:59:24"},
        {(1ll << 32) + 25, {25, 1}, false, "00:00:01:00"},
        {1800, {30000, 1001}, true, "00:01:00:02"},
        {1800, {30000, 1001}, false, "00:01:00:00"},
        {3, {1, 3}, false, std::nullopt},
        {3, {256, 1}, false, std::nullopt},
        {3, {25, 1}, true, std::nullopt},
        {3, {25, 0}, false, std::nullopt},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.frames);
        EXPECT_EQ(paldTimecodeText(c.frames, c.rate, c.dropFrame), c.text);
    }
}

TEST_F(FromSummary, TextsAndDates)
{
    // Text ends at the first null character, so "rest" must not appear. The two characters before
    // it become two and four bytes of UTF-8.
    summary->productIdentification.productName = std::wstring(L"Kamera \u00E9\U0001F3A5") + L'\0' + L"rest";
    // A lone surrogate is no character. It must come out as the replacement character, EF BF BD in
    // UTF-8, and not make the dictionary fail.
    summary->productIdentification.companyName = std::wstring(1, static_cast<wchar_t>(0xD800));
    auto material = std::const_pointer_cast<MaterialPackage>(sources.materialPackage);
    auto source = std::const_pointer_cast<SourcePackage>(sources.sourcePackage);
    material->setName(L"Material \u00FC");
    source->resetName();
    // The last field, 249, is a fraction of a second, and the expected time has whole seconds
    // only.
    material->setPackageCreationDate({2006, 10, 31, 23, 59, 59, 249});
    // Month 0 counts as the month before January, so this stamp is expected as 1 December 2006 and
    // not treated as missing.
    material->setPackageModifiedDate({2007, 0, 1, 0, 0, 0, 0});
    source->setPackageCreationDate({0, 0, 0, 0, 0, 0, 0});
    Dictionary const m = make();
    Dictionary const& product = sub(m, "ProductIdentification");
    EXPECT_EQ(valueForKey(product, "ProductName"), Value("Kamera \xC3\xA9\xF0\x9F\x8E\xA5"));
    EXPECT_EQ(valueForKey(product, "CompanyName"), Value("\xEF\xBF\xBD"));
    EXPECT_EQ(valueForKey(sub(m, "Derived"), "DeviceModelName"), Value("Kamera \xC3\xA9\xF0\x9F\x8E\xA5"));
    EXPECT_EQ(valueForKey(m, "MaterialPackageName"), Value("Material \xC3\xBC"));
    EXPECT_FALSE(has(m, "SourcePackageName"));
    EXPECT_EQ(valueForKey(m, "MaterialCreationTime"), Value(utc(2006, 10, 31, 23, 59, 59)));
    EXPECT_EQ(valueForKey(m, "MaterialModificationTime"), Value(utc(2006, 12, 1, 0, 0, 0)));
    // An unset stamp (all zero, as some writers leave it) is no date: the
    // key is absent, so that the metadata can be archived and the clip
    // listed; so is one outside the years 1 to 9999, or outside those the
    // clock's dates hold (a year 30 stamp overflowed its nanoseconds).
    EXPECT_FALSE(has(m, "SourceCreationTime"));
    // A signed 64-bit count of nanoseconds from 1970 reaches roughly from 1677 to 2262. 1600 and
    // 2300 lie just outside on either side, and 1700 below is inside and must give a date.
    for (std::int16_t const year : {32767, 30, 1600, 2300}) {
        source->setPackageModifiedDate({year, 12, 31, 23, 59, 59, 0});
        EXPECT_FALSE(has(make(), "SourceModificationTime")) << year;
    }
    source->setPackageModifiedDate({1700, 1, 1, 0, 0, 0, 0});
    EXPECT_EQ(valueForKey(make(), "SourceModificationTime"), Value(utc(1700, 1, 1, 0, 0, 0)));

    summary->productIdentification.productName.clear();
    // An empty product name still gives a device model name, so a reader of the derived values
    // need not handle a missing key.
    EXPECT_EQ(valueForKey(sub(make(), "Derived"), "DeviceModelName"), Value("Unknown"));
}

// Octets are counted from 0, so octet 7 is the eighth. The first two lookups differ from the first
// entry only there and find it. The second equals the Model B entry exactly, yet gives Model A,
// because the first match in the table wins. A difference in the ninth octet, 10 instead of 9,
// finds nothing.
TEST(UserMetadata, ProductNamesIgnoreOctetSeven)
{
    std::vector<PaldProductName> const table = {
        {MXFUID(MXFUID::Octets{1, 2, 3, 4, 5, 6, 7, 3, 9}), "Model A"},
        {MXFUID(MXFUID::Octets{1, 2, 3, 4, 5, 6, 7, 8, 9}), "Model B"},
    };
    EXPECT_EQ(lookupPaldProductName(MXFUID(MXFUID::Octets{1, 2, 3, 4, 5, 6, 7, 0x42, 9}), table), "Model A");
    EXPECT_EQ(lookupPaldProductName(MXFUID(MXFUID::Octets{1, 2, 3, 4, 5, 6, 7, 8, 9}), table), "Model A");
    EXPECT_EQ(lookupPaldProductName(MXFUID(MXFUID::Octets{1, 2, 3, 4, 5, 6, 7, 3, 10}), table), std::nullopt);
}

TEST(UserMetadata, ModelsWithoutADictionaryLeaveTheOldOneAndAreReported)
{
    PaldMXFEssenceReader reader;
    // No exception means that the model was accepted. This gives the reader a dictionary that the
    // refused models could damage.
    EXPECT_EQ(reader.addMetadataModel(modelOf(record(D10))), std::nullopt);
    ASSERT_TRUE(reader.userMetadata().has_value());
    // This has to be a copy. A reference would follow the reader's dictionary, and the comparison
    // in the loop could not show a change.
    Dictionary const before = *reader.userMetadata();

    MetadataModel const notPreface = {ContentStorage::create()};
    struct Case {
        char const* name;
        MetadataModel model;
        char const* reason;
    } const cases[] = {
        {"empty", {}, "assertion failure: model starts with Preface"},
        {"not a Preface first", notPreface, "assertion failure: model starts with Preface"},
        {"no identification", {Preface::create()}, "assertion failure: model has Identifications"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The same reader takes every refused model in turn, so the last check also shows that
        // several failures in a row leave the first dictionary as it was.
        std::optional<Foundation::Exception> const failure = reader.addMetadataModel(c.model);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->name(), "Metadata Exception");
        EXPECT_EQ(failure->reason(), c.reason);
        EXPECT_TRUE(*reader.userMetadata() == before);
    }
}

TEST(UserMetadata, Accessors)
{
    namespace A = PaldMXFUserMetadataAccessors;
    // The dictionary is written by hand instead of being made from a model, so that it can hold
    // what a model would not give, such as an identifier that is already text.
    Dictionary channelStatus{{"SamplingFrequency", 48000}};
    Dictionary const base{{"EssenceFormat", 2},
                          {"ProfileAndLevel", 0x44},
                          {"MaterialPackageUID", Data(32, 0xAB)},
                          {"SourcePackageUID", "given as text"},
                          {"IsDropFrame", true},
                          {"ProductIdentification", Dictionary{{"ProductName", "Camera"}}},
                          {"PictureDescriptor", Dictionary{{"StoredWidth", 1920}}},
                          {"AES3ChannelStatusData", Array{channelStatus}}};
    EXPECT_TRUE(A::vbr(base));
    std::string hex;
    // Each of the 32 bytes of 0xAB gives two lower-case digits, 64 in all. The source identifier
    // is text and has to pass through unchanged.
    for (int i = 0; i < 32; ++i)
        hex += "ab";
    EXPECT_EQ(A::umidString(base), hex);
    EXPECT_EQ(A::sourceUmidString(base), "given as text");
    EXPECT_EQ(A::umidToString(Value()), std::nullopt);
    EXPECT_TRUE(A::dropFrame(base));
    // A missing flag reads as false, and a missing text or number as a null value, even when the
    // dictionary around it is there.
    EXPECT_FALSE(A::progressive(base));
    EXPECT_EQ(A::productName(base), Value("Camera"));
    EXPECT_TRUE(A::companyName(base).isNull());
    EXPECT_EQ(A::storedWidth(base), Value(1920));
    EXPECT_TRUE(A::displayWidth(base).isNull());
    EXPECT_EQ(A::samplingFrequency(base), Value(48000));

    // Bit rate is variable only for format 2, MPEG HD, and there unless the level says otherwise:
    // 0x44 or no profile gives true, 0x46 false. The sampling frequency comes from
    // AudioSamplingRate if present, so 44100 wins over the 48000 of the channel status. Otherwise
    // the channel status decides, where 0 or an empty array gives a null value.
    struct Case {
        char const* name;
        std::function<void(Dictionary&)> change;
        bool vbr;
        std::optional<std::string> format;
        Value samplingFrequency;
    } const cases[] = {
        {"High-1440 level", [](Dictionary& m) { m["ProfileAndLevel"] = 0x46; }, false, "MPEG HD", Value(48000)},
        {"no profile", [](Dictionary& m) { m.erase("ProfileAndLevel"); }, true, "MPEG HD", Value(48000)},
        {"D-10", [](Dictionary& m) { m["EssenceFormat"] = 0; }, false, "D-10", Value(48000)},
        {"DV", [](Dictionary& m) { m["EssenceFormat"] = 1; }, false, "DV", Value(48000)},
        {"proxy", [](Dictionary& m) { m["EssenceFormat"] = 3; }, false, "GDProxy", Value(48000)},
        {"unknown format", [](Dictionary& m) { m["EssenceFormat"] = 7; }, false, std::nullopt, Value(48000)},
        {"no format", [](Dictionary& m) { m.erase("EssenceFormat"); }, false, std::nullopt, Value(48000)},
        {"sampling rate of the descriptor", [](Dictionary& m) { m["AudioSamplingRate"] = 44100.0; }, true, "MPEG HD",
         Value(44100.0)},
        {"no sampling frequency in the channel status",
         [](Dictionary& m) { m["AES3ChannelStatusData"] = Array{Dictionary{{"SamplingFrequency", 0}}}; }, true,
         "MPEG HD", Value()},
        {"no channel status", [](Dictionary& m) { m["AES3ChannelStatusData"] = Array{}; }, true, "MPEG HD", Value()},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case changes its own copy, so one that erases a key does not affect the next.
        Dictionary m = base;
        c.change(m);
        EXPECT_EQ(A::vbr(m), c.vbr);
        EXPECT_EQ(A::essenceFormatString(m), c.format);
        EXPECT_EQ(A::samplingFrequency(m), c.samplingFrequency);
    }
}
