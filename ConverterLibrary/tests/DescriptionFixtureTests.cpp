// The engine's picture extensions and sound descriptions in movies written
// by the movie layer, as ffprobe and ffmpeg read them.
#include "ConverterLibrary/FourCharCode.h"
#include "ConverterLibrary/ImageExtensions.h"
#include "ConverterLibrary/SoundDescriptions.h"

#include "TestSupport/AtomWalker.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"
#include "WrittenMovies.h"

#include <gtest/gtest.h>

#include <array>

using namespace QuickTime;
using namespace Pald::ImageExtensions;
using Pald::CleanAperture;
using Pald::ColorInfo;
using Pald::FieldInfo;
using Pald::PixelAspectRatio;
using Pald::StandardDefinitionExtensions;

namespace {

// The clean aperture as the movie's first description holds it in the
// file: eight big-endian numbers after the 'clap' atom's header.
std::vector<std::uint64_t> writtenCleanAperture(std::string const& path)
{
    // Gives back an empty list when the sample description atom is missing. No case in the table
    // expects an empty list, so the comparison in the test fails there.
    std::optional<WalkedAtom> const stsd = firstAtomAt(walkAtoms(path), "moov/trak/mdia/minf/stbl/stsd");
    if (!stsd)
        return {};
    // A reference into the walked atom, valid while stsd lives, which is until the function
    // returns.
    std::vector<std::uint8_t> const& bytes = stsd->payload;
    // Version and flags, the count, then the first description; its
    // extension atoms follow the 86-byte image description record.
    std::size_t const entryEnd = 8 + beField(bytes, 8, 4);
    // The bound keeps the 8-byte header of an extension inside both the description and the bytes
    // read. With a 'clap' atom alone, the description's size is 86 + 40 = 126, so entryEnd is 134.
    // The walk then starts at 94, and the eight numbers fill bytes 102 to 133.
    for (std::size_t at = 8 + sizeof(ImageDescription); at + 8 <= std::min(entryEnd, bytes.size());) {
        std::size_t const size = beField(bytes, at, 4);
        // A size below 8 cannot cover the atom's own header. A size of 0 would also leave the walk
        // at the same place for good.
        if (size < 8)
            break;
        // 40 bytes are the 8-byte header and eight numbers of 4 bytes.
        if (beField(bytes, at + 4, 4) == fourCharCode("clap") && size == 40) {
            std::vector<std::uint64_t> values;
            for (std::size_t i = 0; i < 8; ++i)
                values.push_back(beField(bytes, at + 8 + 4 * i, 4));
            return values;
        }
        // Other extensions are stepped over by their own size, so the order in which they were
        // written does not matter.
        at += size;
    }
    return {};
}

// Borrowed pointers to the records of one case. A null pointer means that the description gets no
// such extension, since setExtension skips it.
struct Extensions {
    CleanAperture const* cleanAperture;
    PixelAspectRatio const* pixelAspectRatio;
    ColorInfo const* colorInfo;
    FieldInfo const* fieldInfo;
};

// The two shapes of a format differ in the pixel aspect ratio alone. The result points into the
// record, so the record must outlive it; a temporary passed here would leave dangling pointers in
// the case table.
Extensions standardDefinition(StandardDefinitionExtensions const& record, bool wide)
{
    return {&record.cleanAperture, wide ? &record.pixelAspectRatio16x9 : &record.pixelAspectRatio4x3,
        &record.colorInfo, &record.fieldInfo};
}

// Turns a record into its extension bytes through extensionData and stores them under the given
// property. The compiler does not check that the property fits the record's type, so the caller
// must pair them rightly.
template <class Record>
void setExtension(ImageDescriptionHandle description, QTPropertyID id, Record const* record)
{
    if (record == nullptr)
        return;
    Foundation::Data const data = Pald::extensionData(*record);
    // ASSERT_EQ leaves this helper alone, not the test that called it. After a failure here the
    // movie is still written and probed, so more failures may follow from the same cause.
    ASSERT_EQ(ICMImageDescriptionSetProperty(description, kQTPropertyClass_ImageDescription, id, data.size(),
                  data.data()),
        noErr);
}

} // namespace

// Every record on DV pictures: ffprobe reports the pixel aspect ratio,
// field order and colour each says; the clean aperture is read from the
// written atom.
TEST(DescriptionFixtures, PictureExtensionsOfEveryFormatReachFfprobe)
{
    // The three names are the primaries, the transfer and the matrix, in the order in which the
    // checks below index them.
    std::array<char const*, 3> const sd625{"bt470bg", "bt709", "smpte170m"};
    std::array<char const*, 3> const sd525{"smpte170m", "bt709", "smpte170m"};
    std::array<char const*, 3> const hd{"bt709", "bt709", "bt709"};
    std::uint32_t const card = fourCharCode("xdvc");
    struct Case {
        char const* name;
        // For D-10, DV and proxy the pointers come from standardDefinition; the HD and card rows
        // give theirs directly, some of them looked up by codec.
        Extensions extensions;
        char const* aspect;
        char const* fieldOrder;
        std::array<char const*, 3> colour;
        // Four fractions, numerator first: width, height, then the horizontal and vertical
        // offsets. Width times pixel aspect gives the display shape: 41472/59 times 59/54 is 768,
        // and 768 by 576 is 4:3. For 1080 interlaced, 1416 times 4/3 is 1888, and 1888 by 1062 is
        // 16:9. Check a new row in the same way.
        std::vector<std::uint64_t> cleanAperture;
    } const cases[] = {
        {"D-10 525 4:3", standardDefinition(D10_525, false), "10:11", "bt", sd525, {704, 1, 480, 1, 0, 1, 0, 1}},
        {"D-10 525 16:9", standardDefinition(D10_525, true), "40:33", "bt", sd525, {704, 1, 480, 1, 0, 1, 0, 1}},
        {"D-10 625 4:3", standardDefinition(D10_625, false), "59:54", "tb", sd625, {41472, 59, 576, 1, 0, 1, 0, 1}},
        {"D-10 625 16:9", standardDefinition(D10_625, true), "118:81", "tb", sd625, {41472, 59, 576, 1, 0, 1, 0, 1}},
        {"DV 525 4:3", standardDefinition(DV_525, false), "10:11", "bt", sd525, {704, 1, 480, 1, 0, 1, 0, 1}},
        {"DV 525 16:9", standardDefinition(DV_525, true), "40:33", "bt", sd525, {704, 1, 480, 1, 0, 1, 0, 1}},
        {"DV 625 4:3", standardDefinition(DV_625, false), "59:54", "bt", sd625, {41472, 59, 576, 1, 0, 1, 0, 1}},
        {"DV 625 16:9", standardDefinition(DV_625, true), "118:81", "bt", sd625, {41472, 59, 576, 1, 0, 1, 0, 1}},
        {"proxy 525 4:3", standardDefinition(GDProxy_525, false), "10:11", "progressive", sd525,
            {352, 1, 240, 1, 0, 1, 0, 1}},
        {"proxy 525 16:9", standardDefinition(GDProxy_525, true), "40:33", "progressive", sd525,
            {352, 1, 240, 1, 0, 1, 0, 1}},
        {"proxy 625 4:3", standardDefinition(GDProxy_625, false), "59:54", "progressive", sd625,
            {20736, 59, 288, 1, 0, 1, 0, 1}},
        {"proxy 625 16:9", standardDefinition(GDProxy_625, true), "118:81", "progressive", sd625,
            {20736, 59, 288, 1, 0, 1, 0, 1}},
        {"HD 1080 interlaced",
            {&CleanAperture1080, &PixelAspect4x3, Pald::ColorInfoForCodec(fourCharCode("xdv3")), &TopFieldFirst},
            "4:3", "tb", hd, {1416, 1, 1062, 1, 0, 1, 0, 1}},
        {"HD half height",
            {&CleanApertureHalfHeight, &PixelAspectHalfHeight, Pald::ColorInfoForCodec(fourCharCode("xdhd")),
                &Progressive},
            "2:3", "progressive", hd, {1416, 1, 531, 1, 0, 1, 0, 1}},
        {"HD 720", {&CleanAperture720, &SquarePixels, Pald::ColorInfoForCodec(fourCharCode("hdv1")), &Progressive},
            "1:1", "progressive", hd, {1248, 1, 702, 1, 0, 1, 0, 1}},
        {"card 1080i50",
            {Klob::ClearApertureForCodec(card), Klob::PixelAspectRatioForCodec(card), Pald::ColorInfoForCodec(card),
                Klob::FieldInfoForCodec(card)},
            "1:1", "tb", hd, {1888, 1, 1062, 1, 0, 1, 0, 1}},
    };
    TemporaryFolder const folder;
    for (Case const& c : cases) {
        // Names the case in failures raised anywhere in this round, those inside setExtension
        // included.
        SCOPED_TRACE(c.name);
        std::string const path = folder.path() + "/movie.mov";
        writeDVMovie(path, [&](ImageDescriptionHandle description) {
            // These four calls are where property and record are paired. A swapped pair would
            // still compile and would store bytes of the wrong layout.
            setExtension(description, kICMImageDescriptionPropertyID_CleanAperture, c.extensions.cleanAperture);
            setExtension(description, kICMImageDescriptionPropertyID_PixelAspectRatio, c.extensions.pixelAspectRatio);
            setExtension(description, kICMImageDescriptionPropertyID_NCLCColorInfo, c.extensions.colorInfo);
            setExtension(description, kICMImageDescriptionPropertyID_FieldInfo, c.extensions.fieldInfo);
        });
        auto const probe = ffprobeValues(path, "-show_streams");
        EXPECT_EQ(probe.at("streams.stream.0.sample_aspect_ratio"), c.aspect);
        EXPECT_EQ(probe.at("streams.stream.0.field_order"), c.fieldOrder);
        EXPECT_EQ(probe.at("streams.stream.0.color_primaries"), c.colour[0]);
        EXPECT_EQ(probe.at("streams.stream.0.color_transfer"), c.colour[1]);
        EXPECT_EQ(probe.at("streams.stream.0.color_space"), c.colour[2]);
        // Compares the numbers as stored, not the fractions' values: 1408/2 in place of 704/1
        // would fail.
        EXPECT_EQ(writtenCleanAperture(path), c.cleanAperture);
    }
}

// The linear PCM descriptions of the disc (little-endian) and the card
// (big-endian): ffprobe names the format, and the sound comes out as it
// went in.
TEST(DescriptionFixtures, LinearPCMDescriptionsReachFfprobe)
{
    using Maker = OSStatus (*)(double, UInt32, UInt32, UInt32, SoundDescriptionHandle*);
    // Both libraries' functions have the same signature, so one pointer type lets a single loop
    // test them.
    struct Case {
        char const* name;
        Maker make;
        char const* fixture;
        // The name ffmpeg needs to read the fixture, which has no header to tell it. It must agree
        // with the fixture's byte order and sample size.
        char const* rawFormat;
        unsigned bytes;
        char const* codec;
    } const cases[] = {
        {"disc 16", Pald::HDV::GetFullAudioDescription, "qt_s16le.pcm", "s16le", 2, "pcm_s16le"},
        {"disc 24", Pald::HDV::GetFullAudioDescription, "qt_s24le.pcm", "s24le", 3, "pcm_s24le"},
        {"card 16", Klob::GetFullAudioDescription, "qt_s16be.pcm", "s16be", 2, "pcm_s16be"},
        {"card 24", Klob::GetFullAudioDescription, "qt_s24be.pcm", "s24be", 3, "pcm_s24be"},
    };
    TemporaryFolder const folder;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        SoundDescriptionHandle description = nullptr;
        // The 24-bit rows pass 48000.0, 3, 1 and 24, and ffprobe must then report 24 bits a
        // sample. A failure ends the test, as the description could not be used further on.
        ASSERT_EQ(c.make(48000.0, c.bytes, 1, c.bytes * 8, &description), noErr);
        std::string const path = folder.path() + "/sound.mov";
        writeSoundMovie(path, c.fixture, c.bytes, description);
        // The test owns the handle, and the movie has been written by now. What follows reads the
        // file alone.
        DisposeHandle(reinterpret_cast<Handle>(description));

        auto const probe = ffprobeValues(path, "-show_streams");
        EXPECT_EQ(probe.at("streams.stream.0.codec_name"), c.codec);
        EXPECT_EQ(probe.at("streams.stream.0.channels"), "1");
        EXPECT_EQ(probe.at("streams.stream.0.sample_rate"), "48000");
        EXPECT_EQ(probe.at("streams.stream.0.bits_per_sample"), std::to_string(c.bytes * 8));
        // With "-c copy" the samples are hashed as stored, without a decoder in between. Equal
        // sums for the fixture and the movie therefore mean equal sound bytes.
        CommandOutput const source = runCommand(std::string("ffmpeg -v error -f ") + c.rawFormat
            + " -ar 48000 -ac 1 -i '" + fixturePath(c.fixture) + "' -c copy -f md5 -");
        CommandOutput const written = runCommand("ffmpeg -v error -i '" + path + "' -map 0:a -c copy -f md5 -");
        // If both commands failed and printed nothing, two empty outputs would compare as equal.
        ASSERT_FALSE(source.lines.empty());
        EXPECT_EQ(written.lines, source.lines);
    }
}
