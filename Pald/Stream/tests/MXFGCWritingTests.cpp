// Writing generic-container bodies: element lengths, blocks padded or aligned
// with fill, and the muxer's position over several body partitions.
#include "KLV/Assertion.h"
#include "KLV/KLVConstants.h"
#include "Labels/CommonLabels.h"
#include "Labels/FrontEndLabels.h"
#include "Stream/MXFGCWriting.h"
#include "Stream/MXFWriter.h"
#include "TestSupport/Hex.h"
#include "TestSupport/KLVLengthVerifier.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

std::string hexOf(std::string const& spaced)
{
    return hexText(hexBytes(spaced));
}

// Keeps the first octets written and counts the rest, so that elements of
// many megabytes can be written without holding them twice.
class HeadBuffer : public std::streambuf {
public:
    std::string head;
    unsigned long long count = 0;

protected:
    std::streamsize xsputn(char const* s, std::streamsize n) override
    {
        for (std::streamsize i = 0; i < n && head.size() < 64; ++i)
            head.push_back(s[i]);
        count += static_cast<unsigned long long>(n);
        return n;
    }
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            char const octet = traits_type::to_char_type(c);
            xsputn(&octet, 1);
        }
        return traits_type::not_eof(c);
    }
};

TEST(KAGElementSize, FitsElementAndFillOnTheGrid)
{
    struct Case {
        std::uint32_t valueLength;
        std::uint32_t size;
    } const cases[] = {
        {0, 512},       // 20 octets, then a fill item to the grid
        {472, 512},     // a fill item of only key and length fits
        {480, 1024},    // 12 octets left: no fill item fits, on to the next step
        {492, 512},     // exactly on the grid: no fill
        {1004, 1024},   // exactly two steps
        {5760, 6144},   // one channel of 1920 24-bit samples
    };
    for (Case const& c : cases)
        EXPECT_EQ(kagElementSize(c.valueLength), c.size) << c.valueLength;
    EXPECT_THROW(kagElementSize(0xFFFFFFFF), util::assertion_failure);
}

// The length field of an element: four octets up to 16777215, eight beyond
// (the form octet 87 and seven length octets), or the form that was set.
TEST(MXFGCEssenceCoder, ChoosesTheLengthForm)
{
    struct Case {
        unsigned long long length;
        std::optional<unsigned char> form;
        char const* lengthField;
    } const cases[] = {
        {1000000, std::nullopt, "83 0F 42 40"},
        {16777215, std::nullopt, "83 FF FF FF"},
        {16777216, std::nullopt, "87 00 00 00 01 00 00 00"},
        {20000000, std::nullopt, "87 00 00 00 01 31 2D 00"},
        {16, 0x84, "84 00 00 00 10"},
        {16, 0x80, "83 00 00 10"},
    };
    Bytes const data(20000000, 0x5A);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.length);
        HeadBuffer buffer;
        std::ostream output(&buffer);
        GenericKLVWriter writer(output);
        writer.start(true);
        MXFGCEssenceCoder coder(writer);
        EXPECT_TRUE(coder.wantsEssence(MPEGFrameWrappedPictureElementKey, c.length));
        if (c.form)
            coder.lengthForm(*c.form);
        coder.pictureElement(MPEGFrameWrappedPictureElementKey, data.data(), c.length);
        // A second element keeps the form.
        coder.soundElement(AES3SoundElementKey, data.data(), 1);

        std::string const field = hexOf(c.lengthField);
        auto const* head = reinterpret_cast<unsigned char const*>(buffer.head.data());
        EXPECT_EQ(hexText(head, 16), hexText(MPEGFrameWrappedPictureElementKey.data(), 16));
        EXPECT_EQ(hexText(head + 16, field.size() / 2), field);
        bool const keeps = c.form && *c.form != 0x80;
        unsigned long long const first = 16 + field.size() / 2 + c.length;
        EXPECT_EQ(buffer.count, first + 16 + (keeps ? field.size() / 2 : 4) + 1);
    }
}

// Blocks on a content package: the octets a block takes in all, or the
// contract it breaks.
TEST(MXFGCStructurePadder, PadsAndAlignsBlocks)
{
    struct Case {
        char const* name;
        unsigned long long kagSize;
        bool aligned;
        unsigned long long size; // alignment or padded length
        unsigned long long content;
        unsigned long long expected; // 0: fails
        char const* failure;
    } const cases[] = {
        {"aligned to the KAG", 512, true, 0, 1000, 1024, nullptr},
        {"aligned block already on the grid", 512, true, 0, 1024, 1024, nullptr},
        {"aligned to twice the KAG", 512, true, 1024, 1500, 2048, nullptr},
        {"gap too small for a fill item", 512, true, 0, 500, 1024, nullptr},
        {"alignment off the KAG", 512, true, 1000, 1000, 0, "alignment is multiple of KAG size"},
        {"any alignment without a KAG", 0, true, 1000, 900, 1000, nullptr},
        {"no alignment at all", 0, true, 0, 900, 900, nullptr},
        {"padded", 512, false, 2048, 1000, 2048, nullptr},
        {"padded block exactly full", 512, false, 2048, 2048, 2048, nullptr},
        {"padded block too full for a fill item", 512, false, 2048, 2040, 0, "achievable padded length"},
        {"padded length off the KAG", 512, false, 1000, 500, 0, "padded length is multiple of alignment"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        VerifiedKLVWriter out;
        MXFGCMuxer muxer(out.verifier);
        MXFGCStructureHandler& structure = muxer.structureHandler();
        structure.start(c.kagSize);
        structure.startContentPackage();
        try {
            if (c.aligned)
                structure.startAlignedBlock(c.size);
            else
                structure.startPaddedBlock(c.size);
            Bytes const value(c.content - 20, 0x5A);
            muxer.essenceHandler().pictureElement(MPEGFrameWrappedPictureElementKey, value.data(), value.size());
            if (c.aligned)
                structure.endAlignedBlock();
            else
                structure.endPaddedBlock();
            EXPECT_EQ(c.failure, nullptr) << "no failure";
        } catch (util::assertion_failure const& failure) {
            EXPECT_EQ(std::string(failure.what()), std::string("assertion failure: ") + (c.failure ? c.failure : ""));
            continue;
        }
        structure.endContentPackage();
        structure.end();

        Bytes const bytes = out.bytes();
        ASSERT_EQ(bytes.size(), c.expected);
        EXPECT_EQ(static_cast<std::streamoff>(muxer.locator().getPosition()), static_cast<std::streamoff>(c.expected));
        if (c.expected > c.content) {
            std::string const fill = hexText(FillItemKey.data(), 16) + hexOf("83");
            EXPECT_EQ(hexText(bytes.data() + c.content, 17), fill);
            EXPECT_EQ(bytes.size(), c.content + 20 + ((bytes[c.content + 17] << 16) | (bytes[c.content + 18] << 8) |
                                                      bytes[c.content + 19]));
        }
    }
}

TEST(MXFGCStructurePadder, BlocksDoNotNest)
{
    VerifiedKLVWriter out;
    MXFGCMuxer muxer(out.verifier);
    MXFGCStructureHandler& structure = muxer.structureHandler();
    structure.start(512);
    EXPECT_THROW(structure.endPaddedBlock(), util::assertion_failure);
    structure.startPaddedBlock(512);
    try {
        structure.startAlignedBlock(0);
        ADD_FAILURE() << "no failure";
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: not in filled item");
    }
    // The open block keeps its rule: it is padded to its 512 octets.
    structure.endPaddedBlock();
    structure.end();
    EXPECT_EQ(out.bytes().size(), 512u);
}

// One muxer writes the bodies of several partitions: its position runs on
// from one body region to the next, so that a body partition's offset in the
// essence container and the stream offsets of index entries can be taken
// from it after the first body partition too.
TEST(MXFGCMuxer, PositionRunsOnAcrossBodyPartitions)
{
    std::ostringstream output;
    MXFWriter writer(output);
    MXFGCMuxer body(writer.essenceHandler());
    MXFStructureHandler& structure = writer.structureHandler();
    MXFGCStructureHandler& gc = body.structureHandler();
    auto const position = [&] { return static_cast<std::streamoff>(body.locator().getPosition()); };

    MXFPartitionValue value;
    value.kagSize = 512;
    value.bodySID = 1;
    structure.startStream();
    std::vector<std::streamoff> bodyOffsets;
    Bytes const picture(2000, 0x5A);
    for (int partition = 0; partition < 3; ++partition) {
        value.bodyOffset = static_cast<unsigned long long>(position());
        bodyOffsets.push_back(position());
        KLVKey const key = partition == 0 ? HeaderClosedCompletePartitionPackKey : BodyClosedCompletePartitionPackKey;
        structure.startPartition(key, value, 0);
        gc.start(512);
        for (int package = 0; package < 2; ++package) {
            gc.startContentPackage();
            gc.startAlignedBlock(0);
            body.essenceHandler().pictureElement(MPEGFrameWrappedPictureElementKey, picture.data(), picture.size());
            gc.endAlignedBlock();
            gc.endContentPackage();
        }
        gc.end();
        structure.endPartition(key);
    }
    structure.endStream();

    EXPECT_EQ(bodyOffsets, (std::vector<std::streamoff>{0, 4096, 8192}));
    EXPECT_EQ(position(), 12288);
    EXPECT_EQ(output.str().size(), 3 * (108 + 404) + 12288u);
}

} // namespace
