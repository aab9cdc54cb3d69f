/*
 * Tables of inputs and expected answers drive the lookups that turn edit rates, codec codes and
 * picture characteristics into movie formats, names, codecs and description records. Pald and Klob
 * are asked with the same codes where both offer a name, so their differences stand in one row.
 * Where a lookup logs unknown input, both its answer and its text on stderr are compared; logOf
 * captures that text around a call. Later tests look at memory instead: the layout of the
 * extension records and the sound descriptions held in handles.
 */
#include "ConverterLibrary/FourCharCode.h"
#include "ConverterLibrary/ImageExtensions.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/MovieFormats.h"
#include "ConverterLibrary/SoundDescriptions.h"

#include "TestSupport/Hex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

std::uint32_t codeOf(char const* text)
{
    return LumoExtensions::stringToOSType(text);
}

// What the call wrote to the log.
std::string logOf(std::function<void()> const& call)
{
    // GoogleTest allows one stderr capture at a time, and it stays open until GetCapturedStderr
    // ends it. So calls to logOf must not be nested, and the call handed in must return normally.
    testing::internal::CaptureStderr();
    call();
    return testing::internal::GetCapturedStderr();
}

} // namespace

TEST(MovieFormats, FormatsOfTheEditRatesAndTheirTimes)
{
    // Time scale over sample duration gives the edit rate: 2997/125 = 23.976 for 24000/1001,
    // 2997/100 = 29.97, 5994/100 = 59.94. The timecode counts the rounded rate, such as 24 for
    // 23.976.
    struct Case {
        int numerator, denominator;
        int format, timeScale, sampleDuration, timecodeFrames;
    } const cases[] = {
        {24000, 1001, 1, 2997, 125, 24},
        {25, 1, 2, 2500, 100, 25},
        {30000, 1001, 3, 2997, 100, 30},
        {50, 1, 4, 5000, 100, 50},
        {60000, 1001, 5, 5994, 100, 60},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.numerator << "/" << c.denominator);
        int const format = Pald::GetMovieFormatFromEditRate(c.numerator, c.denominator);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(Pald::GetTimescaleFromMovieFormat(format), c.timeScale);
        EXPECT_EQ(Pald::GetSampleDurationFromMovieFormat(format), c.sampleDuration);
        EXPECT_EQ(Pald::GetTimecodeNumFramesFromMovieFormat(format), c.timecodeFrames);
    }
    // Only the exact pairs: not the same rate in other terms, and not a pair
    // whose numbers shifted together would make one of the table's.
    struct Pair {
        // The shifted pair is 0 over (25 << 16 | 1) = 1638401. A key built as numerator << 16 |
        // denominator would be the same for it as for 25/1, so the lookup has to tell the two
        // apart.
        int numerator, denominator;
    } const unknown[] = {{50, 2}, {30, 1}, {24, 1}, {60, 1}, {2997, 100}, {0, 0}, {0, 25 << 16 | 1}, {-25, 1}};
    for (Pair const& p : unknown)
        EXPECT_EQ(Pald::GetMovieFormatFromEditRate(p.numerator, p.denominator), 0)
            << p.numerator << "/" << p.denominator;
}

TEST(MovieFormats, UnknownFormatsAreLoggedAndAnswerZero)
{
    // Known formats run from 1 to 5, so 0 and 6 lie just outside either end and -1 covers negative
    // values.
    for (int format : {0, 6, -1}) {
        // Starts at a value no lookup is expected to give, so the first zero has to come from the
        // call.
        int answer = -7;
        EXPECT_EQ(logOf([&] { answer = Pald::GetTimescaleFromMovieFormat(format); }),
            "GetTimescaleFromMovieFormat: Unknown format=" + std::to_string(format) + "\n");
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(logOf([&] { answer = Pald::GetSampleDurationFromMovieFormat(format); }),
            "GetSampleDurationFromMovieFormat: Unknown format=" + std::to_string(format) + "\n");
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(logOf([&] { answer = Pald::GetTimecodeNumFramesFromMovieFormat(format); }),
            "GetTimecodeNumFramesFromMovieFormat: Unknown format=" + std::to_string(format) + "\n");
        EXPECT_EQ(answer, 0);
    }
    EXPECT_EQ(logOf([] { Pald::GetTimescaleFromMovieFormat(2); }), "");
}

TEST(MovieFormats, CodecNamesOfTheDiscAndTheCard)
{
    // MPEG-2 is the answer for a code without a name of its own. The HDV codes, xdhd and five of
    // the xdv codes are named alike for both, the Wexo names exist for the card alone, and the xd5
    // codes are named for the disc alone. The last three rows have no special name in either; xdvg
    // comes right after the last named xdv code.
    struct Case {
        char const* codec;
        char const* disc;
        char const* card;
    } const cases[] = {
        {"hdv1", "HDV 720p30", "HDV 720p30"},
        {"hdv2", "HDV 1080i60", "HDV 1080i60"},
        {"hdv3", "HDV 1080i50", "HDV 1080i50"},
        {"hdv6", "HDV 1080p24", "HDV 1080p24"},
        {"hdv7", "HDV 1080p25", "HDV 1080p25"},
        {"hdv8", "HDV 1080p30", "HDV 1080p30"},
        {"xdhd", "Ombra HD MPEG-2", "Ombra HD MPEG-2"},
        {"xdv1", "MPEG-2", "Ombra Wexo 720p30 (35 Mb/s VBR)"},
        {"xdv2", "Ombra HD 1080i60 (35 Mb/s VBR)", "Ombra HD 1080i60 (35 Mb/s VBR)"},
        {"xdv3", "Ombra HD 1080i50 (35 Mb/s VBR)", "Ombra HD 1080i50 (35 Mb/s VBR)"},
        {"xdv4", "MPEG-2", "Ombra Wexo 720p24 (35 Mb/s VBR)"},
        {"xdv5", "MPEG-2", "Ombra Wexo 720p25 (35 Mb/s VBR)"},
        {"xdv6", "Ombra HD 1080p24 (35 Mb/s VBR)", "Ombra HD 1080p24 (35 Mb/s VBR)"},
        {"xdv7", "Ombra HD 1080p25 (35 Mb/s VBR)", "Ombra HD 1080p25 (35 Mb/s VBR)"},
        {"xdv8", "Ombra HD 1080p30 (35 Mb/s VBR)", "Ombra HD 1080p30 (35 Mb/s VBR)"},
        {"xdv9", "MPEG-2", "Ombra Wexo 720p60 (35 Mb/s VBR)"},
        {"xdva", "MPEG-2", "Ombra Wexo 720p50 (35 Mb/s VBR)"},
        {"xdvb", "MPEG-2", "Ombra Wexo 1080i60 (35 Mb/s VBR)"},
        {"xdvc", "MPEG-2", "Ombra Wexo 1080i50 (35 Mb/s VBR)"},
        {"xdvd", "MPEG-2", "Ombra Wexo 1080p24 (35 Mb/s VBR)"},
        {"xdve", "MPEG-2", "Ombra Wexo 1080p25 (35 Mb/s VBR)"},
        {"xdvf", "MPEG-2", "Ombra Wexo 1080p30 (35 Mb/s VBR)"},
        {"xd5c", "Ombra HD422 1080i50 (50 Mb/s)", "MPEG-2"},
        {"xd5b", "Ombra HD422 1080i60 (50 Mb/s)", "MPEG-2"},
        {"xd5d", "Ombra HD422 1080p24 (50 Mb/s)", "MPEG-2"},
        {"xd54", "Ombra HD422 720p24 (50 Mb/s)", "MPEG-2"},
        {"xd59", "Ombra HD422 720p60 (50 Mb/s)", "MPEG-2"},
        {"mp2v", "MPEG-2", "MPEG-2"},
        {"dvcp", "MPEG-2", "MPEG-2"},
        {"xdvg", "MPEG-2", "MPEG-2"},
    };
    for (Case const& c : cases) {
        std::uint32_t const code = codeOf(c.codec);
        EXPECT_STREQ(Pald::CodecNameForCodec(code), c.disc) << c.codec;
        EXPECT_STREQ(Klob::CodecNameForCodec(code), c.card) << c.codec;
    }
    EXPECT_STREQ(Pald::CodecNameForCodec(0), "MPEG-2");
}

TEST(MovieFormats, CardCodecsOfTheirCharacteristics)
{
    std::string const prefix = "Ombra Wexo: ";
    struct Case {
        // An interlaced 720 picture is refused first: 720 at 12345 b/s breaks the bit rate rule
        // too, yet the message is about the height. Past that, the edit rate alone decides at 25
        // Mb/s, so 540 lines still give hdv3. At 35 Mb/s the edit rate picks the group, then the
        // height counts, and at 1080 lines the progressive flag separates xdve from xdvc and xdvf
        // from xdvb. At 24000/1001 the flag makes no difference.
        int height, bitRate, numerator, denominator;
        bool progressive;
        char const* codec;
        // Empty where nothing may be logged. The bit rate message has the edit rate's numerator as
        // its second number: 50000000/25 for 25/1 and 0/30000 for 30000/1001.
        std::string log;
    } const cases[] = {
        {720, 35000000, 30000, 1001, false, "none", "720 height must be progressive"},
        {720, 25000000, 25, 1, false, "none", "720 height must be progressive"},
        {720, 12345, 1, 1, false, "none", "720 height must be progressive"},
        {720, 25000000, 25, 1, true, "hdv3", ""},
        {1080, 25000000, 25, 1, false, "hdv3", ""},
        {540, 25000000, 25, 1, true, "hdv3", ""},
        {720, 25000000, 30000, 1001, true, "hdv2", ""},
        {1080, 25000000, 30000, 1001, false, "hdv2", ""},
        {480, 25000000, 30000, 1001, false, "hdv2", ""},
        {1080, 25000000, 24000, 1001, true, "none", "Invalid edit rate for 25Mb/s (24000/1001)"},
        {720, 35000000, 24000, 1001, true, "xdv4", ""},
        {1080, 35000000, 24000, 1001, true, "xdvd", ""},
        {1080, 35000000, 24000, 1001, false, "xdvd", ""},
        {576, 35000000, 24000, 1001, true, "none", "Invalid height for 35Mb/s, 24p (576)"},
        {720, 35000000, 25, 1, true, "xdv5", ""},
        {1080, 35000000, 25, 1, true, "xdve", ""},
        {1080, 35000000, 25, 1, false, "xdvc", ""},
        {576, 35000000, 25, 1, false, "none", "Invalid height for 35Mb/s, 25p/50i (576)"},
        {720, 35000000, 30000, 1001, true, "xdv1", ""},
        {1080, 35000000, 30000, 1001, true, "xdvf", ""},
        {1080, 35000000, 30000, 1001, false, "xdvb", ""},
        {480, 35000000, 30000, 1001, true, "none", "Invalid height for 35Mb/s, 30p/60i (480)"},
        {720, 35000000, 50, 1, true, "xdva", ""},
        {1080, 35000000, 50, 1, true, "none", "Invalid height for 35Mb/s, 50p (1080)"},
        {720, 35000000, 60000, 1001, true, "xdv9", ""},
        {1080, 35000000, 60000, 1001, false, "none", "Invalid height for 35Mb/s, 60p (1080)"},
        {1080, 35000000, 30, 1, false, "none", "Invalid edit rate for 35Mb/s (30/1)"},
        {1080, 50000000, 25, 1, false, "none", "Invalid bit rate (50000000/25)"},
        {1080, 0, 30000, 1001, false, "none", "Invalid bit rate (0/30000)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << (c.progressive ? "p " : "i ") << c.bitRate << " "
                                        << c.numerator << "/" << c.denominator);
        // The width has no say in the answer: a row must give the same codec and log for all four,
        // zero included.
        for (int width : {1280, 1440, 1920, 0}) {
            std::uint32_t codec = 1;
            std::string const logged = logOf([&] {
                codec = Klob::GetCodecForCharacteristics(width, c.height, c.bitRate, c.numerator, c.denominator,
                    c.progressive);
            });
            EXPECT_EQ(fourCharCodeText(codec), c.codec);
            EXPECT_EQ(logged, c.log.empty() ? "" : prefix + c.log + "\n");
        }
    }
}

TEST(ImageExtensions, ColourInformationOfTheHDCodecs)
{
    // These codecs share one set of colour values, and finding it must leave the log empty.
    for (char const* code : {"hdv1", "hdv2", "hdv3", "hdv6", "hdv7", "hdv8", "xdhd", "xdv1", "xdv2", "xdv3", "xdv4",
             "xdv5", "xdv6", "xdv7", "xdv8", "xdv9", "xdva", "xdvb", "xdvc", "xdvd", "xdve", "xdvf"}) {
        Pald::ColorInfo const* info = nullptr;
        EXPECT_EQ(logOf([&] { info = Pald::ColorInfoForCodec(codeOf(code)); }),
            "")
            << code;
        ASSERT_NE(info, nullptr) << code;
        // A copy: the packed field is no place to bind a reference.
        QuickTime::OSType const type = info->colorParamType;
        EXPECT_EQ(type, fourCharCode("nclc"));
        EXPECT_EQ(info->primaries, 1);
        EXPECT_EQ(info->transferFunction, 1);
        EXPECT_EQ(info->matrix, 1);
    }
    for (auto const& [code, text] : {std::pair{fourCharCode("hdv4"), "hdv4"}, std::pair{fourCharCode("mp4v"), "mp4v"},
             std::pair{fourCharCode("mx5p"), "mx5p"}, std::pair{0u, "0"}}) {
        // Starts at a real record, so the null checked below has to come from the call.
        Pald::ColorInfo const* info = &Pald::ImageExtensions::ColorInfoHD;
        char hex[16];
        // Hex without leading zeros, so code 0 is expected as (0). Eight digits and the terminator
        // fit in the buffer.
        std::snprintf(hex, sizeof hex, "%x", code);
        // Here code is a structured binding, which a C++17 lambda can't capture directly; the init
        // capture makes an ordinary copy.
        EXPECT_EQ(logOf([&, code = code] { info = Pald::ColorInfoForCodec(code); }),
            std::string("Pald: Unknown codec (") + hex + ")\n")
            << text;
        EXPECT_EQ(info, nullptr) << text;
    }
}

TEST(ImageExtensions, CardCodecsTakeTheirApertureAspectAndFields)
{
    // Two fields with detail 9 go with the interlaced codecs, one field with detail 0 with the
    // progressive ones. The HDV rows have a narrow picture with wide pixels: 1416 * 4 / 3 = 1888,
    // the clean width of the 1080-line xdv rows, whose pixels are square.
    struct Case {
        char const* codec;
        std::int32_t cleanWidth, cleanHeight, hSpacing, vSpacing;
        std::uint8_t fields, detail;
    } const cases[] = {
        {"hdv2", 1416, 1062, 4, 3, 2, 9},
        {"hdv3", 1416, 1062, 4, 3, 2, 9},
        {"xdv1", 1248, 702, 1, 1, 1, 0},
        {"xdv4", 1248, 702, 1, 1, 1, 0},
        {"xdv5", 1248, 702, 1, 1, 1, 0},
        {"xdv9", 1248, 702, 1, 1, 1, 0},
        {"xdva", 1248, 702, 1, 1, 1, 0},
        {"xdvb", 1888, 1062, 1, 1, 2, 9},
        {"xdvc", 1888, 1062, 1, 1, 2, 9},
        {"xdvd", 1888, 1062, 1, 1, 1, 0},
        {"xdve", 1888, 1062, 1, 1, 1, 0},
        {"xdvf", 1888, 1062, 1, 1, 1, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.codec);
        std::uint32_t const code = codeOf(c.codec);
        Pald::CleanAperture const* clap = Klob::ClearApertureForCodec(code);
        Pald::PixelAspectRatio const* pasp = Klob::PixelAspectRatioForCodec(code);
        Pald::FieldInfo const* fiel = Klob::FieldInfoForCodec(code);
        ASSERT_TRUE(clap && pasp && fiel);
        // Comparing bytes covers all eight numbers at once, among them the two offsets, which must
        // be 0/1. The hex text keeps a mismatch readable.
        EXPECT_EQ(hexText(Pald::extensionData(*clap)),
            hexText(Pald::extensionData(Pald::CleanAperture{c.cleanWidth, 1, c.cleanHeight, 1, 0, 1, 0, 1})));
        EXPECT_EQ(pasp->hSpacing, c.hSpacing);
        EXPECT_EQ(pasp->vSpacing, c.vSpacing);
        EXPECT_EQ(fiel->fields, c.fields);
        EXPECT_EQ(fiel->detail, c.detail);
    }
    // A card name doesn't imply card records: hdv1, xdv2 and xdhd have names in the test above and
    // are unknown here. Each of the three lookups writes its own line, with the same text.
    for (std::uint32_t code : {fourCharCode("hdv1"), fourCharCode("xdv2"), fourCharCode("xdhd"), 0u}) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", code);
        std::string const expected = std::string("Ombra Wexo: Unknown codec (") + hex + ")\n";
        EXPECT_EQ(logOf([&] { EXPECT_EQ(Klob::ClearApertureForCodec(code), nullptr); }), expected);
        EXPECT_EQ(logOf([&] { EXPECT_EQ(Klob::PixelAspectRatioForCodec(code), nullptr); }), expected);
        EXPECT_EQ(logOf([&] { EXPECT_EQ(Klob::FieldInfoForCodec(code), nullptr); }), expected);
    }
}

// The records are handed out in the movie layer's native layout.
TEST(ImageExtensions, RecordsAsDataKeepTheNativeLayout)
{
    using namespace Pald::ImageExtensions;
    Pald::ColorInfo const info = D10_625.colorInfo;
    Foundation::Data const data = Pald::extensionData(info);
    ASSERT_EQ(data.size(), 10u);
    std::uint32_t type = 0;
    std::uint16_t fields[3] = {};
    // The type and the three 16-bit numbers follow each other without padding, 4 + 6 = 10 bytes,
    // in the machine's own byte order. memcpy reads them without relying on the alignment of the
    // data.
    std::memcpy(&type, data.data(), 4);
    std::memcpy(fields, data.data() + 4, 6);
    EXPECT_EQ(type, fourCharCode("nclc"));
    EXPECT_EQ(fields[0], 5);
    EXPECT_EQ(fields[1], 1);
    EXPECT_EQ(fields[2], 6);
    EXPECT_EQ(Pald::extensionData(D10_525.cleanAperture).size(), 32u);
    EXPECT_EQ(Pald::extensionData(GDProxy_625.pixelAspectRatio16x9).size(), 8u);
    EXPECT_EQ(Pald::extensionData(DV_525.fieldInfo), (Foundation::Data{2, 14}));
    // The cast gives the null pointer a record type. No record gives no value at all, which is
    // different from empty data.
    EXPECT_EQ(Pald::extensionData(static_cast<Pald::FieldInfo const*>(nullptr)), std::nullopt);
}

TEST(SoundDescriptions, LinearPCMOfTheDiscAndTheCard)
{
    using QuickTime::SoundDescriptionV2;
    // Both functions share a signature, so a function pointer runs the same checks on each. The
    // flags are the one expected value that differs.
    struct Case {
        char const* name;
        QuickTime::OSStatus (*make)(double, QuickTime::UInt32, QuickTime::UInt32, QuickTime::UInt32,
            QuickTime::SoundDescriptionHandle*);
        QuickTime::UInt32 flags;
    } const cases[] = {
        {"disc", Pald::HDV::GetFullAudioDescription, 12},
        {"card", Klob::GetFullAudioDescription, 6},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        QuickTime::SoundDescriptionHandle description = nullptr;
        // 3, 1 and 24 come back as 3 bytes in a packet, one channel and 24 bits: a frame of one
        // channel takes 24 / 8 = 3 bytes.
        ASSERT_EQ(c.make(48000.0, 3, 1, 24, &description), 0);
        ASSERT_NE(description, nullptr);
        ASSERT_EQ(QuickTime::GetHandleSize(reinterpret_cast<QuickTime::Handle>(description)), 72);
        // A handle points to a pointer to the record, so one dereference reaches it. The size is
        // checked beforehand because the version 2 layout is read through a cast, and the
        // reference holds until the handle is disposed of.
        SoundDescriptionV2 const& record = *reinterpret_cast<SoundDescriptionV2 const*>(*description);
        EXPECT_EQ(record.descSize, 72);
        EXPECT_EQ(record.dataFormat, fourCharCode("lpcm"));
        EXPECT_EQ(record.version, 2);
        EXPECT_EQ(record.audioSampleRate, 48000.0);
        EXPECT_EQ(record.numAudioChannels, 1u);
        EXPECT_EQ(record.constBitsPerChannel, 24u);
        EXPECT_EQ(record.formatSpecificFlags, c.flags);
        EXPECT_EQ(record.constBytesPerAudioPacket, 3u);
        EXPECT_EQ(record.constLPCMFramesPerAudioPacket, 1u);
        QuickTime::DisposeHandle(reinterpret_cast<QuickTime::Handle>(description));

        EXPECT_EQ(c.make(48000.0, 2, 1, 16, nullptr), -1);
        // A failure of the movie layer leaves no description.
        description = reinterpret_cast<QuickTime::SoundDescriptionHandle>(QuickTime::NewHandle(0));
        // The failing call sets description to null, so this second copy of the handle is what
        // lets the test dispose of it.
        QuickTime::Handle const earlier = reinterpret_cast<QuickTime::Handle>(description);
        EXPECT_EQ(c.make(48000.0, 2, 0, 16, &description), QuickTime::paramErr);
        EXPECT_EQ(description, nullptr);
        QuickTime::DisposeHandle(earlier);
    }
}
