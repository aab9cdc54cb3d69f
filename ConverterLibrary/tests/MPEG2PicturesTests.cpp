/*
 * Checks how single MPEG-2 frames are classified, using frames put together byte by byte so that
 * the header fields are known in advance. The helpers pack a sequence header, may splice a
 * sequence extension behind it, and end with a synthetic picture. GetCodecFromVideoFrame gets such
 * a frame with the rate mode, scan and bit rate its caller claims, and its status, codec and log
 * text are compared with tables. It can write into the buffer it is given, so the frames passed to
 * it are mutable. The other tests look up start codes and read picture types, GOP starts and
 * sample flags.
 */
#include "ConverterLibrary/FourCharCode.h"
#include "ConverterLibrary/MPEG2Pictures.h"

#include "TestSupport/Hex.h"
#include "TestSupport/MPEG2Frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

namespace {

// A sequence header (4:3 aspect code 2) and a picture after it.
Bytes frameWithSequenceHeader(unsigned width, unsigned height, unsigned frameRateCode, unsigned bitRateValue)
{
    // Width and height have 12 bits each and share the sixth byte: 1920 by 1080 is 0x780 and
    // 0x438, packed as 78 04 38, and a size above 4095 does not fit. The bit rate value has 18
    // bits in units of 400 b/s: two whole bytes and the top two bits of the next, where 0x20 is
    // the marker bit and 0x12 the upper part of the buffer size.
    Bytes frame{0x00, 0x00, 0x01, 0xB3, static_cast<unsigned char>(width >> 4),
        static_cast<unsigned char>((width & 0x0F) << 4 | height >> 8), static_cast<unsigned char>(height & 0xFF),
        static_cast<unsigned char>(0x20 | frameRateCode), static_cast<unsigned char>(bitRateValue >> 10),
        static_cast<unsigned char>(bitRateValue >> 2), static_cast<unsigned char>((bitRateValue & 3) << 6 | 0x20 | 0x12),
        0x00};
    // The picture can follow at once because the header's last byte, 0x00, announces no quantiser
    // matrices.
    Bytes const picture = syntheticPicture(1, 0, false, 1);
    frame.insert(frame.end(), picture.begin(), picture.end());
    return frame;
}

// The same with a sequence extension of the profile and level after the
// header (4:2:2 chroma), cut after `keep` of its bytes.
Bytes frameWithSequenceExtension(unsigned width, unsigned height, unsigned frameRateCode, bool progressive,
    unsigned profileAndLevel, std::size_t keep = 10)
{
    // 125000 x 400 b/s is 50 Mb/s. The header says so in every case, so a case that passes another
    // bit rate shows that the argument decides.
    Bytes frame = frameWithSequenceHeader(width, height, frameRateCode, 125000);
    // Profile and level straddle two bytes: 0x82 leaves its 8 in 0x18 and its 2 in the high half
    // of the next byte. Below that, 0x08 is the progressive flag and 2 << 1 the 4:2:2 chroma
    // format, so with 0x82 the byte is 0x24 for interlaced and 0x2C for progressive. The chroma
    // bits stay the same for a Main Profile case, so they alone must not select the 4:2:2 codecs.
    Bytes extension{0x00, 0x00, 0x01, 0xB5, static_cast<unsigned char>(0x10 | profileAndLevel >> 4),
        static_cast<unsigned char>((profileAndLevel & 0x0F) << 4 | (progressive ? 0x08 : 0) | 2 << 1), 0x00, 0x01,
        0x00, 0x00};
    // Keeping 5 bytes leaves the start code and the first half of the profile and level, so the
    // value cannot be read whole.
    extension.resize(keep);
    // The sequence header built above is exactly 12 bytes long, so the extension lands between it
    // and the picture.
    frame.insert(frame.begin() + 12, extension.begin(), extension.end());
    return frame;
}

// Joins the 18 bits again. The sequence header must begin at the frame's first byte and reach at
// least its eleventh. The bytes 55 73 32 give 87040 + 460 + 0 = 87500.
unsigned bitRateValueOf(Bytes const& frame)
{
    return frame[8] << 10 | frame[9] << 2 | frame[10] >> 6;
}

} // namespace

// These frames have no sequence extension, so scan, rate mode and bit rate come from the arguments
// alone, and size and frame rate code from the header. Code 3 is 25 pictures a second, 4 is 29.97,
// 6 is 50 and 7 is 59.94. A combination the tables do not hold is no error: the status stays 0 and
// the codec is 'mp2v'.
TEST(MPEG2Pictures, CodecOfTheSequenceHeader)
{
    std::string const prefix = "GetFullVideoDescription: ";
    struct Case {
        bool vbr;
        unsigned width, height, frameRateCode;
        bool progressive;
        int bitRate;
        char const* codec;
        // Empty means that nothing may be printed, which also holds for the constant-rate rows
        // that end as 'mp2v' without a message.
        std::string log;
    } const cases[] = {
        // Variable rate, 1080 lines, by the rate given.
        {true, 1440, 1080, 3, false, 35000000, "xdv3", ""},
        {true, 1440, 1080, 3, true, 35000000, "xdv7", ""},
        {true, 1920, 1080, 4, false, 25000000, "xdv2", ""},
        {true, 1920, 1080, 4, true, 35000000, "xdv8", ""},
        {true, 1920, 1080, 1, true, 35000000, "xdv6", ""},
        {true, 1920, 1080, 1, false, 35000000, "mp2v",
            "Got a frame_rate_code for 23.98 but the progressive flag is not set"},
        {true, 1920, 1080, 6, false, 35000000, "xdv3", ""},
        {true, 1920, 1080, 6, true, 35000000, "mp2v", "Got a frame_rate_code for 50 but the progressive flag is set"},
        {true, 1920, 1080, 7, false, 35000000, "xdv2", ""},
        {true, 1920, 1080, 7, true, 35000000, "mp2v",
            "Got a frame_rate_code for 59.94 but the progressive flag is set"},
        {true, 1920, 1080, 5, true, 35000000, "mp2v", "Don't understand frame_rate_code=5"},
        {true, 1920, 1080, 4, false, 50000000, "mp2v", "Don't understand bit rate=50000000"},
        {true, 1440, 540, 4, false, 18000000, "xdhd", ""},
        {true, 1280, 720, 4, true, 35000000, "mp2v", "Don't understand frame with width=1280 and height=720"},
        // Constant rate.
        {false, 1280, 720, 4, true, 0, "hdv1", ""},
        {false, 1280, 720, 3, true, 0, "mp2v", ""},
        {false, 1440, 540, 3, false, 0, "xdhd", ""},
        {false, 1440, 1080, 1, true, 0, "hdv6", ""},
        {false, 1440, 1080, 1, false, 0, "mp2v", "Got a frame_rate_code for 23.98 but the progressive flag is not set"},
        {false, 1440, 1080, 3, false, 0, "hdv3", ""},
        {false, 1440, 1080, 3, true, 0, "hdv7", ""},
        {false, 1440, 1080, 4, false, 0, "hdv2", ""},
        {false, 1440, 1080, 4, true, 0, "hdv8", ""},
        {false, 1440, 1080, 6, false, 0, "mp2v", ""},
        {false, 1920, 1080, 3, false, 0, "mp2v", ""},
    };
    for (auto const& c : cases) {
        // 62500 x 400 b/s is 25 Mb/s in every row, so the differences between the rows cannot come
        // from the header's own rate.
        Bytes frame = frameWithSequenceHeader(c.width, c.height, c.frameRateCode, 62500);
        // The call gets a writable pointer, so a copy is needed to see whether the bytes changed.
        Bytes const before = frame;
        std::uint32_t codec = 0;
        // gtest allows one capture of standard error at a time, so it is ended before the checks
        // and before the next row.
        testing::internal::CaptureStderr();
        int const status =
            Pald::HDV::GetCodecFromVideoFrame(frame.data(), frame.size(), c.vbr, c.progressive, c.bitRate, &codec);
        std::string const logged = testing::internal::GetCapturedStderr();
        SCOPED_TRACE(testing::Message() << (c.vbr ? "VBR " : "CBR ") << c.width << "x" << c.height << " code "
                                        << c.frameRateCode << (c.progressive ? " p " : " i ") << c.bitRate);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(fourCharCodeText(codec), c.codec);
        EXPECT_EQ(logged, c.log.empty() ? "" : prefix + c.log + "\n");
        EXPECT_EQ(frame, before) << "only 17.5 Mb/s frames are rewritten";
    }
}

// A sequence extension that says 4:2:2 Profile at High Level picks the
// 4:2:2 codec of the size, rate, scan and bit rate, whether the essence is
// variable-rate or not; what the 4:2:2 table does not hold stays 'mp2v' and
// is said in words, never labelled as the nearest 4:2:0 format.
TEST(MPEG2Pictures, FourTwoTwoHighLevelFramesTakeTheCodecOfTheirFormat)
{
    std::string const prefix = "GetFullVideoDescription: ";
    struct Case {
        bool vbr;
        unsigned width, height, frameRateCode;
        bool progressive;
        int bitRate;
        unsigned profileAndLevel;
        // 10 is the whole extension; 5 cuts it in the middle of the profile and level.
        std::size_t extensionBytes;
        char const* codec;
        std::string log;
    } const cases[] = {
        {true, 1920, 1080, 3, false, 50000000, 0x82, 10, "xd5c", ""},
        {false, 1920, 1080, 3, false, 50000000, 0x82, 10, "xd5c", ""},
        {true, 1920, 1080, 4, false, 50000000, 0x82, 10, "xd5b", ""},
        {true, 1920, 1080, 1, true, 50000000, 0x82, 10, "xd5d", ""},
        {true, 1920, 1080, 3, true, 50000000, 0x82, 10, "xd5e", ""},
        {true, 1920, 1080, 4, true, 50000000, 0x82, 10, "xd5f", ""},
        {true, 1280, 720, 1, true, 50000000, 0x82, 10, "xd54", ""},
        {true, 1280, 720, 3, true, 50000000, 0x82, 10, "xd55", ""},
        {true, 1280, 720, 4, true, 50000000, 0x82, 10, "xd51", ""},
        {true, 1280, 720, 6, true, 50000000, 0x82, 10, "xd5a", ""},
        {true, 1280, 720, 7, true, 50000000, 0x82, 10, "xd59", ""},
        {true, 1440, 1080, 3, false, 50000000, 0x82, 10, "mp2v",
            "Don't understand 4:2:2 picture of 1440x1080 interlaced at 25 pictures a second, 50000000 b/s"},
        {true, 1920, 1080, 6, true, 50000000, 0x82, 10, "mp2v",
            "Don't understand 4:2:2 picture of 1920x1080 progressive at 50 pictures a second, 50000000 b/s"},
        {true, 1920, 1080, 3, false, 35000000, 0x82, 10, "mp2v",
            "Don't understand 4:2:2 picture of 1920x1080 interlaced at 25 pictures a second, 35000000 b/s"},
        {true, 1280, 720, 5, true, 50000000, 0x82, 10, "mp2v",
            "Don't understand 4:2:2 picture of 1280x720 progressive at an unknown rate of pictures a second, "
            "50000000 b/s"},
        // Main Profile, or an extension cut short: the 4:2:0 tables.
        {true, 1920, 1080, 3, false, 35000000, 0x44, 10, "xdv3", ""},
        {true, 1920, 1080, 3, false, 50000000, 0x44, 10, "mp2v", "Don't understand bit rate=50000000"},
        {true, 1920, 1080, 3, false, 35000000, 0x82, 5, "xdv3", ""},
    };
    for (auto const& c : cases) {
        // The scan goes in twice, as the extension's progressive flag here and as an argument
        // below, and the two agree in every case.
        Bytes frame = frameWithSequenceExtension(c.width, c.height, c.frameRateCode, c.progressive, c.profileAndLevel,
                                                 c.extensionBytes);
        std::uint32_t codec = 0;
        testing::internal::CaptureStderr();
        int const status =
            Pald::HDV::GetCodecFromVideoFrame(frame.data(), frame.size(), c.vbr, c.progressive, c.bitRate, &codec);
        std::string const logged = testing::internal::GetCapturedStderr();
        // Without std::dec the sizes and the bit rate would be printed in hexadecimal too.
        SCOPED_TRACE(testing::Message() << std::hex << c.profileAndLevel << std::dec << " " << c.width << "x"
                                        << c.height << " code " << c.frameRateCode << (c.progressive ? " p " : " i ")
                                        << c.bitRate);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(fourCharCodeText(codec), c.codec);
        EXPECT_EQ(logged, c.log.empty() ? "" : prefix + c.log + "\n");
    }
}

TEST(MPEG2Pictures, SeventeenAndAHalfMegabitFramesAreDeclaredAsThirtyFive)
{
    // 43750 x 400 b/s is 17.5 Mb/s, the same rate that the call claims.
    Bytes frame = frameWithSequenceHeader(1920, 1080, 4, 43750);
    std::uint32_t codec = 0;
    ASSERT_EQ(Pald::HDV::GetCodecFromVideoFrame(frame.data(), frame.size(), true, false, 17500000, &codec), 0);
    EXPECT_EQ(fourCharCodeText(codec), "xdv2");
    // 87500 x 400 b/s is 35 Mb/s, written into the caller's own buffer.
    EXPECT_EQ(bitRateValueOf(frame), 87500u);
    // The rest of the header (marker bit, buffer size) is untouched.
    EXPECT_EQ(frame[10] & 0x3F, 0x32);
    // The rate bytes went from 2A B9 B2 to 55 73 32. Only the top two bits of the third belong to
    // the rate, which is why B2 becomes 32.
    EXPECT_EQ(hexText(frame).substr(0, 24), "000001B37804382455733200");

    // Another value is reported and left.
    Bytes other = frameWithSequenceHeader(1440, 1080, 3, 50000);
    // 50000 is 0xC350, or 20 Mb/s, where 43750, 0xAAE6, is expected. The mismatch costs a log line
    // but not the codec.
    testing::internal::CaptureStderr();
    Pald::HDV::GetCodecFromVideoFrame(other.data(), other.size(), true, false, 17500000, &codec);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "GetFullVideoDescription: expected a bit_rate_value of 0xAAE6 but got 0xC350\n");
    EXPECT_EQ(bitRateValueOf(other), 50000u);
    EXPECT_EQ(fourCharCodeText(codec), "xdv3");

    // At other rates the value is not looked at.
    Bytes at35 = frameWithSequenceHeader(1920, 1080, 4, 43750);
    // Rewriting takes both variable rate and a claimed 17,500,000 b/s. Each of these two calls
    // meets one condition only, so the header keeps its 43750 although that value would qualify.
    Pald::HDV::GetCodecFromVideoFrame(at35.data(), at35.size(), true, false, 35000000, &codec);
    EXPECT_EQ(bitRateValueOf(at35), 43750u);
    Pald::HDV::GetCodecFromVideoFrame(at35.data(), at35.size(), false, false, 17500000, &codec);
    EXPECT_EQ(bitRateValueOf(at35), 43750u);
}

TEST(MPEG2Pictures, CodecNeedsAWholeSequenceHeader)
{
    Bytes const whole = frameWithSequenceHeader(1440, 1080, 3, 62500);
    // The last field needed is the bit rate, which ends in the header's eleventh byte: 11 bytes
    // are enough for a codec and 10 are not.
    struct Case {
        char const* name;
        Bytes frame;
        int status;
        // "none" is the text of a codec that is still 0. A frame without a usable sequence header
        // has status 0 all the same, so callers must look at the codec as well.
        char const* codec;
    } const cases[] = {
        {"no sequence header", syntheticPicture(1, 0, false, 1), 0, "none"},
        {"seven bytes after the code", Bytes(whole.begin(), whole.begin() + 11), 0, "hdv3"},
        {"six bytes after the code", Bytes(whole.begin(), whole.begin() + 10), 0, "none"},
        {"the code cut", Bytes(whole.begin(), whole.begin() + 3), 0, "none"},
        {"after other bytes", [&] {
             // Another start code comes first, and the last zero runs into the header's own to
             // make 00 00 00 01 B3, so the search must cope with one zero too many.
             Bytes f{0x00, 0x00, 0x00, 0x00, 0x01, 0xB5, 0x00};
             f.insert(f.end(), whole.begin(), whole.end());
             return f;
         }(),
            0, "hdv3"},
    };
    for (auto const& c : cases) {
        Bytes frame = c.frame;
        std::uint32_t codec = 0;
        EXPECT_EQ(Pald::HDV::GetCodecFromVideoFrame(frame.data(), frame.size(), false, false, 0, &codec), c.status)
            << c.name;
        EXPECT_EQ(fourCharCodeText(codec), c.codec) << c.name;
    }
    Bytes frame = whole;
    std::uint32_t codec = 0;
    // Each call has one bad argument: no data, no length, no place for the result. These are
    // errors, unlike a frame that merely lacks a header.
    EXPECT_EQ(Pald::HDV::GetCodecFromVideoFrame(nullptr, 10, false, false, 0, &codec), -50);
    EXPECT_EQ(Pald::HDV::GetCodecFromVideoFrame(frame.data(), 0, false, false, 0, &codec), -50);
    EXPECT_EQ(Pald::HDV::GetCodecFromVideoFrame(frame.data(), frame.size(), false, false, 0, nullptr), -50);
    EXPECT_EQ(codec, 0u);
}

TEST(MPEG2Pictures, FindSectionGivesTheFirstByteOfTheFirstStartCode)
{
    // B3 codes start at offsets 1 and 10 and a B8 code at 6. The extra zero in front makes offset
    // 0 a near miss.
    Bytes const bytes = hexBytes("00 00 00 01 B3 11 00 00 01 B8 00 00 01 B3");
    EXPECT_EQ(Pald::FindSectionInFrame(0x000001B3, bytes.data(), bytes.size()), bytes.data() + 1);
    EXPECT_EQ(Pald::FindSectionInFrame(0x000001B8, bytes.data(), bytes.size()), bytes.data() + 6);
    EXPECT_EQ(Pald::FindSectionInFrame(0x00000100, bytes.data(), bytes.size()), nullptr);
    // The first four bytes end with 01, one short of the code. Four bytes from offset 1 hold
    // exactly the code, and that is enough.
    EXPECT_EQ(Pald::FindSectionInFrame(0x000001B3, bytes.data(), 4), nullptr);
    EXPECT_EQ(Pald::FindSectionInFrame(0x000001B3, bytes.data() + 1, 4), bytes.data() + 1);
    EXPECT_EQ(Pald::FindSectionInFrame(0x000001B3, static_cast<std::uint8_t const*>(nullptr), 8), nullptr);
}

TEST(MPEG2Pictures, PictureTypesAndSampleFlags)
{
    // This value and the -7 below are results no case computes, so an output left alone can be
    // told from one set to 0.
    std::uint32_t const untouched = 0xDEADBEEF;
    struct Case {
        char const* name;
        Bytes frame;
        int status;
        std::uint32_t flags;
        // With coding types 0 and 4 the status is -1 and the type and flags are left alone, but
        // temporal reference and GOP start are still given.
        int type;
        // The field has ten bits, so 1023 is its largest value.
        int temporalReference;
        // 1 once a whole GOP header is found, even if no picture follows. The closed flag is in
        // the fourth byte after the start code, so a header that ends before it does not count.
        int gopStart;
    } const cases[] = {
        {"I after a closed GOP", syntheticPicture(1, 2, true, 1), 0, 0x40000000, 1, 2, 1},
        {"I after an open GOP", syntheticPicture(1, 2, false, 0), 0, 0x40010001, 1, 2, 1},
        {"I without a GOP", syntheticPicture(1, 7, false, -1), 0, 0x40010001, 1, 7, 0},
        {"P", syntheticPicture(2, 5, false, -1), 0, 0x40000001, 2, 5, 0},
        {"B", syntheticPicture(3, 1023, false, -1), 0, 0x08000001, 3, 1023, 0},
        {"D picture", syntheticPicture(4, 9, false, 1), -1, untouched, -7, 9, 1},
        {"coding type 0", syntheticPicture(0, 9, false, -1), -1, untouched, -7, 9, 0},
        {"no picture", hexBytes("00 00 01 B3 78 04 38 35"), 0, untouched, -7, -7, 0},
        {"a GOP and no picture", hexBytes("00 00 01 B8 00 08 00 40"), 0, untouched, -7, -7, 1},
        {"a GOP header cut short", hexBytes("00 00 01 B8 00 08 00"), 0, untouched, -7, -7, 0},
        {"a picture header cut short", hexBytes("00 00 01 00 00 08"), 0, untouched, -7, -7, 0},
        {"the first picture counts", [] {
             Bytes f = syntheticPicture(2, 3, false, -1);
             Bytes const second = syntheticPicture(1, 0, false, 1);
             f.insert(f.end(), second.begin(), second.end());
             return f;
         }(),
            0, 0x40000001, 2, 3, 0},
    };
    for (auto const& c : cases) {
        std::uint32_t flags = untouched;
        int type = -7;
        int temporalReference = -7;
        int gopStart = -7;
        EXPECT_EQ(Pald::HDV::DetermineMPEG2FrameType(
                      c.frame.data(), c.frame.size(), &flags, &type, &temporalReference, &gopStart),
            c.status)
            << c.name;
        EXPECT_EQ(flags, c.flags) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(temporalReference, c.temporalReference) << c.name;
        EXPECT_EQ(gopStart, c.gopStart) << c.name;
        // Every output is optional, and leaving them all out does not change the status.
        EXPECT_EQ(Pald::HDV::DetermineMPEG2FrameType(c.frame.data(), c.frame.size(), nullptr, nullptr, nullptr, nullptr),
            c.status)
            << c.name;
    }
    // A null frame is status 0 here, whereas GetCodecFromVideoFrame answers -50.
    EXPECT_EQ(Pald::HDV::DetermineMPEG2FrameType(nullptr, 10, nullptr, nullptr, nullptr, nullptr), 0);
}
