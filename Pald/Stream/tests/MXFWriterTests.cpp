// Laying out a file: partition packs and the fill after them, the fixed-size
// header-metadata and index regions, the random index pack, and what our own
// reader makes of the result.
#include "KLV/Assertion.h"
#include "KLV/KLVEmitters.h"
#include "KLV/ValueCoding.h"
#include "KLV/KLVConstants.h"
#include "Labels/CommonLabels.h"
#include "Stream/MXFWriter.h"
#include "TestSupport/Hex.h"
#include "TestSupport/KLVLengthVerifier.h"
#include "WritingTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A muxer whose output passes the length verifier on its way to memory.
struct MuxedStream {
    // Declared before the muxer, so it is destroyed after it and stays valid for as long as the
    // muxer can write to it.
    VerifiedKLVWriter out;
    MXFMuxer muxer;

    MuxedStream() { muxer.setKLVHandler(out.verifier); }
    MXFStructureHandler& structure() { return muxer.structureHandler(); }
    std::string text() const { return out.output.str(); }
};

// The same label is repeated because only the number of containers matters to the layout. Each one
// adds 16 octets, so key, length and value take 108 + 16n octets, or 124 for one container.
MXFPartitionValue partition(std::uint32_t kagSize, std::size_t containers = 0)
{
    MXFPartitionValue value;
    value.kagSize = kagSize;
    value.operationalPattern = OP1aMultiTrack;
    value.essenceContainers.assign(containers, MPEGESVideo0FrameWrappedLabel);
    return value;
}

// Key and length of the fill item expected for a value of this size. The length takes four octets:
// 0x83, then three from high to low. The cast in the loop keeps the low eight bits of each shifted
// number, so 368 (0x170) gives 83 00 01 70.
std::string fillHeader(unsigned valueLength)
{
    Bytes header(FillItemKey.data(), FillItemKey.data() + 16);
    for (unsigned char octet : {0x83u, valueLength >> 16, valueLength >> 8, valueLength})
        header.push_back(static_cast<unsigned char>(octet));
    return hexText(header);
}

// Hexadecimal text in the one form hexText writes.
std::string hex(std::string const& spaced)
{
    // Decoding and writing again drops the spaces, so expected values can be grouped for reading
    // and still compare equal as strings.
    return hexText(hexBytes(spaced));
}

// Reads the string's buffer without a range check, so offset + count must stay within its size.
std::string hexAt(std::string const& text, std::size_t offset, std::size_t count)
{
    return hexText(reinterpret_cast<unsigned char const*>(text.data()) + offset, count);
}

TEST(WritePartitionPack, CodesKeyLengthAndValueInFourOctetForm)
{
    for (std::size_t containers : {0u, 1u, 2u}) {
        SCOPED_TRACE(containers);
        VerifiedKLVWriter out;
        out.monitor.start(true);
        // Another length form is in force before the call. The expected header has 83 all the
        // same, so the pack writer must set its own form.
        out.monitor.lengthForm(0x81);
        MXFPartitionValue value = partition(512, containers);
        value.thisPartition = 0x0102030405060708;
        value.bodySID = 3;
        writePartitionPack(out.monitor, BodyClosedCompletePartitionPackKey, value);
        out.monitor.end();

        Bytes const bytes = out.bytes();
        // 88 octets are fixed and each container label adds 16: 88, 104 and 120 in the three
        // rounds. All fit in one octet, so the two upper length octets are expected to be zero.
        std::size_t const valueLength = 88 + 16 * containers;
        ASSERT_EQ(bytes.size(), 20 + valueLength);
        EXPECT_EQ(hexText(bytes.data(), 20), hexText(BodyClosedCompletePartitionPackKey.data(), 16) + hex("83 00 00") +
                                                  hexText(Bytes{static_cast<unsigned char>(valueLength)}));
        MXFPartitionValue decoded;
        internalize(Bytes(bytes.begin() + 20, bytes.end()), decoded);
        EXPECT_EQ(decoded, value);
    }
}

// The octets from a partition pack's key to the partition's contents, for
// KAG sizes, pack sizes and numbers of essence containers.
TEST(MXFStructureCoder, CompletesThePackWithFill)
{
    // With pack size 0 the grid decides: pack and fill reach the first multiple of kagSize that
    // leaves at least 20 octets for a fill item's key and length. 24 containers make a pack of 108
    // + 384 = 492, so exactly 20 remain and the fill's value is empty. 25 make 508, the remaining
    // 4 are too few, and the total becomes 1024. A pack size other than 0 is the total itself.
    struct Case {
        char const* name;
        std::uint32_t kagSize;
        unsigned long long packSize;
        std::size_t containers;
        unsigned long long headerByteCount;
        unsigned long long expected; // pack and fill
    } const cases[] = {
        {"one container on a grid of 512", 512, 0, 1, 0, 512},
        {"no grid: no fill", 0, 0, 0, 0, 108},
        {"pack size twice the grid", 512, 1024, 0, 0, 1024},
        {"pack size without grid", 0, 300, 0, 0, 300},
        {"pack size the pack itself", 0, 108, 0, 0, 108},
        {"header byte count twice the grid", 512, 0, 0, 1024, 512},
        {"24 containers leave exactly a fill item's key and length", 512, 0, 24, 0, 512},
        {"25 containers leave less: on to the next step", 512, 0, 25, 0, 1024},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        MuxedStream stream;
        stream.structure().startStream();
        MXFPartitionValue value = partition(c.kagSize, c.containers);
        value.headerByteCount = c.headerByteCount;
        stream.structure().startPartition(HeaderClosedCompletePartitionPackKey, value, c.packSize);
        // No metadata is written, although one case declares 1024 octets of it. The count alone
        // puts nothing into the stream, so the footer is still expected at 512.
        stream.structure().endPartition(HeaderClosedCompletePartitionPackKey);
        // The next pack begins where this partition's contents would.
        stream.structure().startPartition(FooterClosedCompletePartitionPackKey, partition(c.kagSize), 0);
        stream.structure().endStream();

        std::string const text = stream.text();
        unsigned long long const packLength = 108 + 16 * c.containers;
        ASSERT_GE(text.size(), c.expected + 16);
        EXPECT_EQ(hexAt(text, c.expected, 16), hexText(FooterClosedCompletePartitionPackKey.data(), 16));
        // If the expected size is that of the pack alone, there is no fill item to look at.
        // Otherwise its value is what remains after its own 20 octets: 512 - 124 - 20 = 368 for
        // one container.
        if (c.expected != packLength) {
            EXPECT_EQ(hexAt(text, packLength, 20), fillHeader(static_cast<unsigned>(c.expected - packLength - 20)));
        }
        MXFPartitionValue footer;
        internalize(Bytes(text.begin() + static_cast<std::ptrdiff_t>(c.expected) + 20,
                          text.begin() + static_cast<std::ptrdiff_t>(c.expected) + 108),
                    footer);
        // The header pack lies at offset 0, so this is the true offset of the previous partition.
        // The caller set none of the three offsets; they come from the coder's own count.
        EXPECT_EQ(footer.previousPartition, 0u);
        EXPECT_EQ(footer.thisPartition, c.expected);
        EXPECT_EQ(footer.footerPartition, c.expected);
    }
}

// Every check is made before anything of the partition goes out: the
// output stays empty and the random index gets no entry.
TEST(MXFStructureCoder, RefusesPartitionsItCannotLayOut)
{
    // Each case names the assertion that must stop it. A pack size of 120 leaves 12 octets after
    // the 108 of the pack, too few for a fill item. 26 containers make a pack of 524, more than
    // the 512 asked for.
    struct Case {
        char const* name;
        KLVKey key;
        std::uint32_t kagSize;
        unsigned long long headerByteCount;
        unsigned long long indexByteCount;
        unsigned long long packSize;
        std::size_t containers;
        char const* failure;
    } const cases[] = {
        {"header byte count off the grid", HeaderClosedCompletePartitionPackKey, 512, 1000, 0, 0, 0,
         "header byte count is a multiple of KAG size"},
        {"index byte count off the grid", BodyClosedCompletePartitionPackKey, 512, 0, 700, 0, 0,
         "index byte count is a multiple of KAG size"},
        {"pack size off the grid", HeaderClosedCompletePartitionPackKey, 512, 0, 0, 600, 0,
         "padded length is multiple of alignment"},
        {"pack size with no room for a fill item", HeaderClosedCompletePartitionPackKey, 0, 0, 0, 120, 0,
         "achievable padded length"},
        {"pack size below the pack", HeaderClosedCompletePartitionPackKey, 512, 0, 0, 512, 26,
         "achievable padded length"},
        {"no partition pack key", PrimerPackKey, 512, 0, 0, 0, 0, "valid partition key"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        MuxedStream stream;
        stream.structure().startStream();
        MXFPartitionValue value = partition(c.kagSize, c.containers);
        value.headerByteCount = c.headerByteCount;
        value.indexByteCount = c.indexByteCount;
        // A stream ID goes with the index byte count, so that the grid is the rule the case is
        // about.
        value.indexSID = c.indexByteCount != 0 ? 1 : 0;
        try {
            stream.structure().startPartition(c.key, value, c.packSize);
            ADD_FAILURE() << "no failure";
        } catch (util::assertion_failure const& failure) {
            // Comparing the whole text makes sure that the intended check refused the partition
            // and not some other one.
            EXPECT_EQ(std::string(failure.what()), std::string("assertion failure: ") + c.failure);
        }
        EXPECT_EQ(stream.text().size(), 0u);
        // The coder must still work after the refusal. An empty index has 16 key, 4 length and 4
        // value octets, and its value states the total, 24 or 0x18. An entry left over from the
        // refused partition would add 12 to both numbers.
        stream.structure().randomIndex({});
        stream.structure().endStream();
        EXPECT_EQ(hexAt(stream.text(), 16, 8), hex("83 00 00 04 00 00 00 18")) << "a random index of no partition";
    }
}

// A header metadata region of one primer and one set.
void writeMetadata(KLVHandler& handler)
{
    // The primer must come before the set, as it binds the tag under which the set's only property
    // is written. Nothing here pads the region; the partition has to declare a header byte count
    // that can hold it.
    MXFMetadataCoder coder(handler);
    coder.startMetadata();
    coder.primer({{0x3C0A, MetadataRootInstanceUID}});
    MXFPrimedSet set;
    set.key = PrefaceKey;
    set.properties[MetadataRootInstanceUID] = Bytes(16, 0x42);
    coder.primedSet(set);
    coder.endMetadata();
}

void writeIndex(KLVHandler& handler)
{
    // The two stream IDs must agree with the partitions that carry the segment, which use indexSID
    // 1 and bodySID 2.
    MXFIndexTableSegment segment;
    segment.indexEditRate = {25, 1};
    segment.editUnitByteCount = 1024;
    segment.indexSID = 1;
    segment.bodySID = 2;
    MXFIndexCoder coder(handler);
    coder.startIndex();
    coder.handle(segment);
    coder.endIndex();
}

// Header with metadata and index, a body, the footer and the random index
// pack: every region is completed to its byte count, the offsets tie up, and
// our reader validates it without a finding.
TEST(MXFStructureCoder, WritesAStreamThatReadsBackClean)
{
    std::ostringstream output;
    {
        // The block ends the writer's life before the output is examined, so anything written on
        // destruction would be included.
        MXFWriter writer(output);
        MXFStructureHandler& structure = writer.structureHandler();
        structure.startStream();

        MXFPartitionValue value = partition(512, 1);
        // Wrong offsets on purpose: both are expected to read back as 0, so the muxer must replace
        // them with what it has counted.
        value.thisPartition = 77;
        value.previousPartition = 55;
        value.footerPartition = 999; // not known yet: written as 0
        // Both byte counts are multiples of 512, as startPartition demands. The metadata and index
        // regions are then filled up to exactly these sizes.
        value.headerByteCount = 1024;
        value.indexByteCount = 512;
        value.indexSID = 1;
        value.bodySID = 2;
        structure.startPartition(HeaderClosedCompletePartitionPackKey, value, 0);
        writeMetadata(writer.metadataHandler());
        writeIndex(writer.indexHandler());
        Bytes const essence(1000, 0x5A);
        // Form 0x83 makes the length four octets, so the item takes 16 + 4 + 1000 = 1020 octets.
        writer.essenceHandler().lengthForm(0x83);
        writeKLVItem(writer.essenceHandler(), MPEGFrameWrappedPictureElementKey, essence.data(), essence.size());
        structure.endPartition(HeaderClosedCompletePartitionPackKey);

        // The value is used again: this partition has no metadata, while the index byte count and
        // the stream IDs stay in force. The body offset is the 1020 octets of essence already in
        // the header partition.
        value.headerByteCount = 0;
        value.bodyOffset = 1020;
        structure.startPartition(BodyClosedCompletePartitionPackKey, value, 1024);
        writeIndex(writer.indexHandler());
        writer.essenceHandler().lengthForm(0x83);
        writeKLVItem(writer.essenceHandler(), MPEGFrameWrappedPictureElementKey, essence.data(), essence.size());
        structure.endPartition(BodyClosedCompletePartitionPackKey);

        MXFPartitionValue footer = partition(512, 1);
        structure.startPartition(FooterClosedCompletePartitionPackKey, footer, 0);
        structure.endPartition(FooterClosedCompletePartitionPackKey);
        // This entry must have no effect. The index expected below has three others, gathered as
        // the partitions were started.
        structure.randomIndex({{9, 9}});
        structure.endStream();
    }
    std::string const file = output.str();

    // Header pack and fill 512, metadata 1024, index 512, essence 1020; body
    // pack and fill 1024, index 512, essence 1020; footer pack and fill 512;
    // random index pack of three entries.
    unsigned long long const body = 512 + 1024 + 512 + 1020;
    // Essence is not filled up to the grid, so the body starts at 3068 and the footer at 5624,
    // neither a multiple of 512. Pack sizes are therefore counted from the start of the pack, not
    // of the file.
    unsigned long long const footer = body + 1024 + 512 + 1020;
    ASSERT_EQ(file.size(), footer + 512 + 60);
    // Three entries of 12 octets and a total of 4 octets make a value of 40, or 0x28. The total at
    // the end also counts key and length: 60, or 0x3C.
    EXPECT_EQ(hexAt(file, footer + 512, 20), hexText(RandomIndexPackKey.data(), 16) + hex("83 00 00 28"));
    EXPECT_EQ(hexAt(file, file.size() - 40, 40), hex("00 00 00 02 00 00 00 00 00 00 00 00 "
                                                     "00 00 00 02 00 00 00 00 00 00 0B FC "
                                                     "00 00 00 00 00 00 00 00 00 00 15 F8 "
                                                     "00 00 00 3C"));

    ClipRead const read = readClip(file);
    EXPECT_EQ(read.findings, std::vector<std::string>{});
    ASSERT_EQ(read.partitions.size(), 3u);
    // Header and body packs carry footer offset 0, as the footer's place was not known when they
    // were written. The body's previous partition is 0 because the header really lies there.
    struct Expected {
        unsigned long long thisPartition, previousPartition, footerPartition, packSize;
    } const expected[] = {{0, 0, 0, 512}, {body, 0, 0, 1024}, {footer, body, footer, 512}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.partitions[i].value.thisPartition, expected[i].thisPartition);
        EXPECT_EQ(read.partitions[i].value.previousPartition, expected[i].previousPartition);
        EXPECT_EQ(read.partitions[i].value.footerPartition, expected[i].footerPartition);
        EXPECT_EQ(read.partitions[i].packSize, expected[i].packSize);
    }
    EXPECT_EQ(read.metadataSets, 1u);
    EXPECT_EQ(read.segments.size(), 2u);
    EXPECT_EQ(read.randomIndex, (MXFRandomIndex{{2, 0}, {2, body}, {0, footer}}));
}

TEST(MXFStructureCoder, RegionLargerThanItsByteCountFails)
{
    MuxedStream stream;
    stream.structure().startStream();
    MXFPartitionValue value = partition(512);
    value.headerByteCount = 512;
    stream.structure().startPartition(HeaderClosedCompletePartitionPackKey, value, 0);
    KLVHandler& metadata = stream.muxer.metadataHandler();
    metadata.start(true);
    metadata.lengthForm(0x83);
    Bytes const item(500, 0);
    writeKLVItem(metadata, MPEGFrameWrappedPictureElementKey, item.data(), item.size());
    try {
        // The item takes 16 + 4 + 500 = 520 octets, over the 512 declared. That must show up here,
        // where the fill is worked out, and not while the item is written, which is why
        // writeKLVItem stands outside the try block.
        metadata.end();
        ADD_FAILURE() << "no failure";
    } catch (util::assertion_failure const& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: achievable padded length");
    }
}

} // namespace
