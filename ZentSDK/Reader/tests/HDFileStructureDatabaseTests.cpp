// The byte layout of synthesized MPEG HD files, from clip facts doubles that
// no fixture could give (long clips, sparse I pictures, many channels) and
// from the disc clip fixtures: partition boundaries, index segment sizes,
// partition packs, the random index pack and the maps between bytes and edit
// units.
#include "ZentSDK/Reader/FileStructureDatabase/HDFileStructureDatabase.h"

#include "KLV/KLVReader.h"
#include "Labels/CommonLabels.h"
#include "Labels/StreamLabels.h"
#include "FakeHDClip.h"
#include "LayoutTestSupport.h"
#include "ReaderTestSupport.h"
#include "TestSupport/Command.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"
#include "Stream/MXFIndexTable.h"
#include "ZentSDK/Reader/ClipLabels.h"
#include "ZentSDK/Reader/MetadataPreprocessor/AudioElementSize.h"
#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"
#include "ZentSDK/Reader/MetadataPreprocessor/ZentPrimers.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/DiscClipFolder.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace ZENTCORE;
using namespace ZENTCORE::NS_ClipReader;
using Bytes = std::vector<unsigned char>;

namespace {

// Any clip facts double can stand behind the layout, since it is built from the
// MetadataPreprocessor interface alone. The tests reach every figure through this one call, so a
// refusal during creation surfaces here as well.
std::shared_ptr<HDFileStructureDatabase> layoutOf(std::shared_ptr<MetadataPreprocessor> const& facts)
{
    return HDFileStructureDatabase::create(facts);
}

// Collects the {first edit unit, count} pair of each body partition. Numbering matters when
// calling the layout: partition numbers run from 0 (header) through 1 to N (bodies) to N + 1
// (footer), while getBodyPartitionExtent, getIndexTableSegment and getNonEssenceDataSize count
// body partitions from 0.
std::vector<std::pair<unsigned, unsigned>> partitionsOf(HDFileStructureDatabase const& layout)
{
    std::vector<std::pair<unsigned, unsigned>> units;
    for (unsigned p = 1; p <= layout.getNumberOfBodyPartitions(); ++p) {
        EditUnitExtent const e = layout.getEditUnitExtentFromPartition(p);
        units.emplace_back(e.start, e.size);
    }
    return units;
}

} // namespace

TEST(HDFileStructureDatabase, BodyPartitionsOpenOnIPictures)
{
    struct Case {
        char const* name;
        MXFRational rate;
        unsigned frames;
        std::function<bool(unsigned)> isI;
        std::vector<std::pair<unsigned, unsigned>> partitions;
    } const cases[] = {
        {"29.97, GOP 15 from picture 7", {30000, 1001}, 1000, [](unsigned j) { return j % 15 == 7 || j == 0; },
         {{0, 292}, {292, 300}, {592, 300}, {892, 108}}},
        {"GOP 15 on the boundaries", {30000, 1001}, 1000, [](unsigned j) { return j % 15 == 0; },
         {{0, 300}, {300, 300}, {600, 300}, {900, 100}}},
        // Between 240 and 480 no I picture: the nominal boundary stands
        // rather than the search passing the previous one.
        {"no I picture in a stretch", {25, 1}, 600, [](unsigned j) { return j == 0 || j >= 480; },
         {{0, 240}, {240, 240}, {480, 120}}},
        {"a clip shorter than a partition", {25, 1}, 1, [](unsigned) { return true; }, {{0, 1}}},
        {"exactly one partition", {50, 1}, 480, [](unsigned j) { return j % 12 == 0; }, {{0, 480}}},
    };
    for (Case const& c : cases) {
        auto const layout = layoutOf(std::make_shared<FakeClip>(c.rate, c.frames, c.isI));
        EXPECT_EQ(partitionsOf(*layout), c.partitions) << c.name;
        // The header and footer partitions come on top of the bodies, hence the 2.
        EXPECT_EQ(layout->getNumberOfPartitions(), c.partitions.size() + 2) << c.name;
    }
    // The null predicate is harmless here: with zero frames the double's loop never calls it, so
    // the refusal comes from the layout and not from an empty std::function.
    EXPECT_EQ(sdkRefusal([] { layoutOf(std::make_shared<FakeClip>(MXFRational{25, 1}, 0, nullptr)); }),
              "-1: number of frames = 0");
}

// Both the nominal partition length and the index segment size follow from the edit rate. The
// segment size is not simply the segment rounded up to 512: at 60000/1001 with four channels, 600
// entries take 129 + 6 x 6 + 15 x 600 = 9165 bytes, which would fit 9216, yet the size is 9728.
TEST(HDFileStructureDatabase, RatesChoosePartitionsAndSegmentSizes)
{
    struct Case {
        MXFRational rate;
        unsigned partition, segment;
    } const cases[] = {
        {{24000, 1001}, 240, 4096}, {{25, 1}, 240, 4096},    {{30000, 1001}, 300, 5120},
        {{50, 1}, 480, 7680},       {{60000, 1001}, 600, 9728}, {{60, 1}, 600, 9728},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(getNominalPartitionSize(c.rate), c.partition) << c.rate.numerator;
        EXPECT_EQ(getIndexTableSegmentSize(c.rate), c.segment) << c.rate.numerator;
        auto const layout = layoutOf(std::make_shared<FakeClip>(c.rate, c.partition + 1, [](unsigned) { return true; }));
        EXPECT_EQ(layout->getIndexSegmentSize(), c.segment);
        EXPECT_EQ(partitionsOf(*layout).front().second, c.partition);
    }
}

// A second partition of m edit units (an I picture only at 0 and at 2n - m)
// with eight channels and S436M data: 11 delta entries, a segment of
// 129 + 66 + 15m bytes before its fill.
TEST(HDFileStructureDatabase, IndexSegmentsFitTheirSizeOrTheClipsSizeGrows)
{
    // What is left after the segment must be nothing or at least 20 bytes, the smallest fill item.
    // At 25/1, 258 units take 4065 bytes and leave 31 of 4096; 259 take 4080 and leave 16, so the
    // size grows by 512. At 30000/1001, 327 units leave exactly 20. At 50/1, 498 units leave 15
    // and grow to 8192, but 499 take 7680 exactly and need no fill.
    struct Case {
        MXFRational rate;
        unsigned m;
        unsigned segmentSize;
    } const cases[] = {
        {{25, 1}, 258, 4096},  {{25, 1}, 259, 4608},       {{30000, 1001}, 327, 5120}, {{30000, 1001}, 328, 5632},
        {{50, 1}, 497, 7680},  {{50, 1}, 498, 8192},       {{50, 1}, 499, 7680},       {{60000, 1001}, 634, 9728},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate.numerator) + " " + std::to_string(c.m));
        unsigned const n = getNominalPartitionSize(c.rate);
        // Nominal boundaries are multiples of n counted from the clip's start, not from the
        // previous partition. With n = 240 and m = 258 the boundary 240 falls back to 222, and the
        // second partition runs on to the end at 480 without a cut at 462.
        unsigned const second = 2 * n - c.m;
        auto const facts = std::make_shared<FakeClip>(
            c.rate, 2 * n, [=](unsigned j) { return j == 0 || j == second; }, 8, 1024);
        auto const layout = layoutOf(facts);
        ASSERT_EQ(partitionsOf(*layout), (std::vector<std::pair<unsigned, unsigned>>{{0, second}, {second, c.m}}));
        EXPECT_EQ(layout->getIndexSegmentSize(), c.segmentSize);
        // The size belongs to the whole clip: the first segment has fewer entries but is filled to
        // the same grown size as the second.
        for (unsigned i = 0; i < 2; ++i) {
            Bytes const& segment = layout->getIndexTableSegment(i);
            ASSERT_EQ(segment.size(), c.segmentSize);
            // A key of 16 bytes, the octet 0x83 and three length octets make 20 bytes before the
            // value, so the length is read at 17.
            std::size_t const klv = 20 + bigEndian(segment, 17, 3);
            EXPECT_EQ(klv, 129 + 6 * 11 + 15 * (i == 0 ? second : c.m));
            // With 499 units at 50/1 the segment ends exactly at its size, and there is no fill
            // key to look at.
            if (klv < segment.size()) {
                EXPECT_EQ(KLVKey(segment.data() + klv), FillItemKey);
            }
        }
    }
}

// Header metadata is filled to a multiple of 512, again with a fill item of at least 20 bytes or
// none. 492 bytes leave exactly 20 and stay within 512; 493 leave 19, so the fill runs on to 1024;
// 512 and 1024 are already on the grid and get nothing.
TEST(HDFileStructureDatabase, HeaderMetadataIsFilledToItsGrid)
{
    struct Case {
        std::size_t header, filled;
    } const cases[] = {{500, 1024}, {492, 512}, {512, 512}, {493, 1024}, {1024, 1024}};
    for (Case const& c : cases) {
        auto const layout =
            layoutOf(std::make_shared<FakeClip>(MXFRational{25, 1}, 10, [](unsigned) { return true; }, 2, 0, c.header));
        Bytes const& header = layout->getHeaderMetadata();
        ASSERT_EQ(header.size(), c.filled) << c.header;
        EXPECT_EQ(layout->getHeaderExtent().start, 0);
        // The header extent also covers the 512 bytes of the header partition pack, which precede
        // the metadata.
        EXPECT_EQ(layout->getHeaderExtent().size, static_cast<long long>(c.filled + 512));
        EXPECT_EQ(Bytes(header.begin(), header.begin() + static_cast<long>(c.header)), Bytes(c.header, 0x11));
        if (c.filled != c.header) {
            EXPECT_EQ(KLVKey(header.data() + c.header), FillItemKey);
            // The fill's length field excludes its own 20 bytes: for 500 bytes filled to 1024 it
            // reads 504.
            EXPECT_EQ(bigEndian(header, c.header + 17, 3), c.filled - c.header - 20);
        }
    }
}

TEST(HDFileStructureDatabase, PartitionPacksRandomIndexAndExtents)
{
    for (std::uint64_t const s436m : {std::uint64_t{0}, std::uint64_t{1024}}) {
        SCOPED_TRACE(s436m);
        unsigned const channels = 2;
        auto const facts = std::make_shared<FakeClip>(MXFRational{25, 1}, 600, [](unsigned j) { return j % 12 == 0; },
                                                      channels, s436m);
        auto const layout = layoutOf(facts);
        unsigned const N = layout->getNumberOfBodyPartitions();
        ASSERT_EQ(N, 3u);
        unsigned const X = 4096;
        long long const F = static_cast<long long>(layout->getHeaderMetadata().size());
        long long const footer = layout->getFooterExtent().start;
        unsigned const A = aes3AudioElementSize({25, 1}, {48000, 1}, 3, 512);
        // An edit unit is 512 bytes ahead of the picture, the picture, one sound element per
        // channel and the S436M data. With two channels of 6144 bytes that is 113152 bytes, or
        // 114176 with 1024 bytes of S436M data.
        long long const E = 512 + 100352 + channels * A + static_cast<long long>(s436m);

        // Extents and the file size by the formula.
        long long const R = 24 + 12 * (N + 2);
        EXPECT_EQ(layout->getRandomIndexPack().size(), static_cast<std::size_t>(R));
        EXPECT_EQ(layout->getBodyExtent().start, 512 + F);
        // Only two of the three index segments lie before the footer: each one is carried by the
        // partition after the edit units it describes, so the last is in the footer partition.
        EXPECT_EQ(footer, 512 + F + 3 * 512 + 2 * X + 600 * E);
        EXPECT_EQ(layout->getFooterExtent().size, 512 + X + R);
        EXPECT_EQ(layout->getFileSize(), footer + 512 + X + R);

        std::vector<KLVKey> containers = hdEssenceContainers(s436m);
        ASSERT_EQ(containers.size(), s436m ? 3u : 2u);
        for (unsigned n = 0; n <= N + 1; ++n) {
            SCOPED_TRACE(n);
            Pack const p = decodePack(*layout->getPartitionPack(n));
            EXPECT_EQ(p.key, hdPartitionPackKey(n, N));
            EXPECT_EQ(p.kag, 512u);
            EXPECT_EQ(p.footer, static_cast<unsigned long long>(footer));
            EXPECT_EQ(p.pattern, OP1aLabel);
            EXPECT_EQ(p.containers, containers);
            bool const body = n >= 1 && n <= N;
            long long const start = n == 0 ? 0 : body ? layout->getBodyPartitionExtent(n - 1).start : footer;
            EXPECT_EQ(p.thisPartition, static_cast<unsigned long long>(start));
            // Body partition 1 points back to the header at 0, as the header itself does. From 2
            // on, partition n - 1 has the zero-based extent number n - 2.
            EXPECT_EQ(p.previous, n <= 1 ? 0u : static_cast<unsigned long long>(layout->getBodyPartitionExtent(n - 2).start));
            EXPECT_EQ(p.headerBytes, n == 0 ? static_cast<unsigned long long>(F) : 0u);
            // The header has no edit units before it and partition 1 follows only the header, so
            // neither carries an index segment.
            EXPECT_EQ(p.indexBytes, n <= 1 ? 0u : X);
            EXPECT_EQ(p.indexSID, n <= 1 ? 0u : 1u);
            EXPECT_EQ(p.bodySID, body ? 2u : 0u);
            // The body offset counts essence bytes only, without packs or index segments, so it is
            // a plain multiple of E and differs from the partition's place in the file.
            EXPECT_EQ(p.bodyOffset, body ? static_cast<unsigned long long>((n - 1) * 240 * E) : 0u);
            if (body) {
                EXPECT_EQ(layout->getNonEssenceDataSize(n - 1), 512 + (n == 1 ? 0 : X));
            }
        }

        // The random index pack: header, each body partition, footer.
        Bytes const& rip = layout->getRandomIndexPack();
        EXPECT_EQ(KLVKey(rip.data()), RandomIndexPackKey);
        EXPECT_EQ(rip[16], 0x83);
        EXPECT_EQ(bigEndian(rip, 17, 3), static_cast<unsigned long long>(R - 20));
        for (unsigned k = 0; k <= N + 1; ++k) {
            long long const start = k == 0 ? 0 : k <= N ? layout->getBodyPartitionExtent(k - 1).start : footer;
            // Each entry is a four-byte body SID followed by an eight-byte file offset, starting
            // after the 20 bytes of key and length. Header and footer hold no essence and have SID
            // 0.
            EXPECT_EQ(bigEndian(rip, 20 + 12 * k, 4), k >= 1 && k <= N ? 2u : 0u);
            EXPECT_EQ(bigEndian(rip, 24 + 12 * k, 8), static_cast<unsigned long long>(start));
        }
        // The last four bytes repeat the size of the whole pack, which lets a reader find its
        // start from the end of the file.
        EXPECT_EQ(bigEndian(rip, static_cast<std::size_t>(R - 4), 4), static_cast<unsigned long long>(R));

        // Index segments: start positions continue, stream offsets run on
        // across partitions, deltas by element.
        unsigned long long next = 0;
        for (unsigned i = 0; i < N; ++i) {
            std::vector<MXFIndexTableSegment> const segments = decodeSegments(layout->getIndexTableSegment(i));
            ASSERT_EQ(segments.size(), 1u);
            MXFIndexTableSegment const& s = segments[0];
            EXPECT_EQ(s.indexStartPosition, 240 * i);
            unsigned const duration = i < 2 ? 240 : 120;
            EXPECT_EQ(s.indexDuration, duration);
            EXPECT_EQ(s.indexSID, 1u);
            EXPECT_EQ(s.bodySID, 2u);
            // Offsets are relative to a slice. Slice 0 holds the 512 bytes ahead of the picture
            // and the picture itself; its -1 marks an element subject to temporal reordering.
            // Slice 1 starts at the sound, so the channels lie at 0 and A and the S436M data at
            // 2A.
            std::vector<MXFDeltaEntry> deltas{{0, 0, 0}, {-1, 0, 512}, {0, 1, 0}, {0, 1, A}};
            if (s436m)
                deltas.push_back({0, 1, 2 * A});
            EXPECT_EQ(s.deltaEntryArray, deltas);
            ASSERT_EQ(s.indexEntryArray.size(), duration);
            for (MXFIndexEntry const& e : s.indexEntryArray) {
                EXPECT_EQ(e.streamOffset, next);
                // The second slice starts after the 512 leading bytes and the picture, at 100864.
                EXPECT_EQ(e.sliceOffset, std::vector<std::uint32_t>{100352 + 512});
                next += static_cast<unsigned long long>(E);
            }
        }
    }
}

TEST(HDFileStructureDatabase, ClipsBeyondFourGigabytes)
{
    // 1200 pictures of 4 MiB: about 5 GB, partitions of about 1 GB.
    auto const layout = layoutOf(std::make_shared<FakeClip>(
        MXFRational{25, 1}, 1200, [](unsigned j) { return j % 12 == 0; }, 4, 0, 4000, 4u << 20));
    // An edit unit is 4194304 + 512 + 4 x 6144 = 4219392 bytes, so 1200 of them pass the
    // 4294967296 that 32 bits can count, while one partition of 240 stays near 1.01 GB.
    long long const footer = layout->getFooterExtent().start;
    ASSERT_GT(footer, 1ll << 32);
    // Five body partitions make the footer number 6, the same number its random index entry has
    // below.
    EXPECT_EQ(decodePack(*layout->getPartitionPack(6)).thisPartition, static_cast<unsigned long long>(footer));
    EXPECT_EQ(decodePack(*layout->getPartitionPack(5)).bodyOffset,
              4ull * 240 * static_cast<unsigned long long>(layout->getExtentFromEditUnit(0).size));
    Bytes const& rip = layout->getRandomIndexPack();
    EXPECT_EQ(bigEndian(rip, 24 + 12 * 6, 8), static_cast<unsigned long long>(footer));
    EXPECT_EQ(layout->getEditUnitFromByteOffset(footer - 1), 1199u);
    EXPECT_EQ(layout->getExtentFromEditUnit(1199).sup(), footer);
    // The last entry's offset, 1199 x 4219392, also exceeds 32 bits, so it would come out wrong if
    // it were narrowed on the way.
    EXPECT_EQ(decodeSegments(layout->getIndexTableSegment(4))[0].indexEntryArray.back().streamOffset,
              1199ull * static_cast<unsigned long long>(layout->getExtentFromEditUnit(0).size));

    // A partition that 32-bit offsets cannot describe is refused.
    EXPECT_EQ(sdkRefusal([] {
                  // 240 pictures of 20 MiB form a single partition of more than 5 GB. Only the
                  // start of the message is compared, which leaves the reported size open.
                  layoutOf(std::make_shared<FakeClip>(MXFRational{25, 1}, 240, [](unsigned) { return true; }, 4, 0,
                                                      4000, 20u << 20));
              }).rfind("-1: partition size = ", 0),
              0u);
}

// The clip has partitions of 240, 240 and 20 edit units, so the footer is partition 4. Extents are
// half open: sup() is the first byte or edit unit past the end, and sup() - 1 is the last one
// inside.
TEST(HDFileStructureDatabase, MapsBetweenBytesAndEditUnits)
{
    auto const layout = layoutOf(std::make_shared<FakeClip>(MXFRational{25, 1}, 500, [](unsigned j) { return j % 12 == 0; }));
    unsigned const frames = 500;
    long long const header = layout->getHeaderExtent().sup();
    long long const footer = layout->getFooterExtent().start;
    ByteExtent const second = layout->getBodyPartitionExtent(1);
    ByteExtent const eu240 = layout->getExtentFromEditUnit(240);
    ByteExtent const eu239 = layout->getExtentFromEditUnit(239);
    ByteExtent const eu1 = layout->getExtentFromEditUnit(1);

    // Every edit unit's bytes map back to it, and its partition holds it.
    for (unsigned eu = 0; eu < frames; ++eu) {
        ByteExtent const e = layout->getExtentFromEditUnit(eu);
        ASSERT_EQ(layout->getEditUnitFromByteOffset(e.start), eu);
        ASSERT_EQ(layout->getEditUnitFromByteOffset(e.sup() - 1), eu);
        // Partition numbers from edit units start at 1 for the first body, hence the step down to
        // the zero-based extent.
        ByteExtent const p = layout->getBodyPartitionExtent(layout->getPartitionFromEditUnit(eu) - 1);
        ASSERT_TRUE(e.start >= p.start && e.sup() <= p.sup()) << eu;
        ASSERT_EQ(layout->getEditUnitExtentFromExtent(e).start, eu);
        ASSERT_EQ(layout->getEditUnitExtentFromExtent(e).size, 1u);
    }
    // A byte of a partition pack or carried segment maps to the partition's
    // first edit unit.
    EXPECT_EQ(layout->getEditUnitFromByteOffset(second.start), 240u);
    // This is the last byte of the carried index segment. It belongs to edit unit 240 although the
    // segment describes the partition before.
    EXPECT_EQ(layout->getEditUnitFromByteOffset(eu240.start - 1), 240u);
    EXPECT_EQ(layout->getPartitionFromByteOffset(second.start), 2u);
    EXPECT_EQ(layout->getPartitionFromByteOffset(0), 0u);
    EXPECT_EQ(layout->getPartitionFromByteOffset(header - 1), 0u);
    EXPECT_EQ(layout->getPartitionFromByteOffset(footer), 4u);
    // The edit unit one past the last maps to the footer partition instead of being refused, which
    // lets it serve as an end marker.
    EXPECT_EQ(layout->getPartitionFromEditUnit(frames), 4u);

    // An extent touching even one byte of an edit unit takes in the whole unit, and bytes of
    // header or footer add none. The header case ends one byte into edit unit 1 and yields {0, 2};
    // the footer case reaches one byte past the essence and still stops at 500, giving 260 units
    // from 240.
    struct Case {
        char const* name;
        ByteExtent bytes;
        EditUnitExtent units;
    } const cases[] = {
        {"inside the header", {0, header}, {0, 0}},
        {"starting in the footer", {footer, 10}, {frames, 0}},
        {"empty", {eu240.start, 0}, {240, 0}},
        {"from the header into edit unit 1", {100, eu1.start - 100 + 1}, {0, 2}},
        {"from a pack into its first edit unit", {second.start + 10, eu240.start - second.start}, {240, 1}},
        {"across a partition boundary", {eu239.sup() - 1000, eu240.start + 1000 - (eu239.sup() - 1000)}, {239, 2}},
        {"into the footer", {eu240.start, footer - eu240.start + 1}, {240, frames - 240}},
    };
    for (Case const& c : cases) {
        EditUnitExtent const units = layout->getEditUnitExtentFromExtent(c.bytes);
        EXPECT_EQ(units.start, c.units.start) << c.name;
        EXPECT_EQ(units.size, c.units.size) << c.name;
    }
    // Asking for the end marker gives an empty extent at the footer's start, consistent with the
    // edit unit extent {500, 0} for bytes in the footer.
    EXPECT_EQ(layout->getExtentFromEditUnit(frames).start, footer);
    EXPECT_EQ(layout->getExtentFromEditUnit(frames).size, 0);
    // Across the boundary the pack and the segment are inside.
    ByteExtent const across = layout->getExtentFromEditUnitExtent({239, 2});
    EXPECT_EQ(across.start, layout->getExtentFromEditUnit(239).start);
    EXPECT_EQ(across.sup(), eu240.sup());
    EXPECT_EQ(across.size, layout->getExtentFromEditUnit(239).size + 512 + 4096 + eu240.size);
}

// Picture sizes of real clips vary, so the expected stream offset is summed from the layout's own
// edit unit extents, and the index flags and offsets are compared with the picture table entry by
// entry across all partitions.
TEST(HDFileStructureDatabaseFixtures, IndexSegmentsFollowThePictureTable)
{
    for (std::string const name : {"hd_25_4ch", "hd_25_8ch_anc", "hd_2997_2ch"}) {
        SCOPED_TRACE(name);
        DiscClip const& clip = discClipFixture(name);
        // Each call builds a new cache, index and facts object, so equal bytes from two calls show
        // that the layout, with its header metadata and index segments, is reproducible for the
        // same disc clip.
        auto build = [&] {
            auto cache = VolumeMetadataCache::create(util::widen(clip.disc));
            auto index = std::make_shared<GDXML::IndexFileManager>();
            index->parse(*cache->getIndexStream());
            auto facts = MetadataPreprocessor::create(cache, index, util::widen(clip.disc), clip.spec.clipId,
                                                      _ZENT_DATA_ITEM_MODE_ON, true);
            return std::make_pair(facts, createFileStructureDatabase(facts));
        };
        auto const [facts, layout] = build();
        auto const [againFacts, again] = build();
        EXPECT_EQ(again->getFileSize(), layout->getFileSize());
        EXPECT_TRUE(again->getHeaderMetadata() == layout->getHeaderMetadata());

        std::int64_t start = 0;
        unsigned long long offset = 0;
        // Runs on over the segments, since the picture table covers the clip as a whole and is not
        // divided by partition.
        unsigned picture = 0;
        for (unsigned i = 0; i < layout->getNumberOfBodyPartitions(); ++i) {
            EXPECT_TRUE(again->getIndexTableSegment(i) == layout->getIndexTableSegment(i));
            auto const segments = decodeSegments(layout->getIndexTableSegment(i));
            ASSERT_EQ(segments.size(), 1u);
            MXFIndexTableSegment const& s = segments[0];
            EXPECT_EQ(s.indexEditRate, clip.editRate);
            EXPECT_EQ(s.indexStartPosition, start);
            start += s.indexDuration;
            for (MXFIndexEntry const& e : s.indexEntryArray) {
                PictureTableElement const& p = facts->getPictureTable(picture);
                EXPECT_EQ(e.flags, p.flags);
                EXPECT_EQ(e.temporalOffset, p.temporalOffset);
                EXPECT_EQ(e.keyFrameOffset, p.keyFrameOffset);
                EXPECT_EQ(e.streamOffset, offset);
                offset += static_cast<unsigned long long>(layout->getExtentFromEditUnit(picture).size);
                ++picture;
            }
        }
        // The segments must cover the clip completely: a missing last segment would pass the
        // checks in the loop but not this sum.
        EXPECT_EQ(static_cast<std::size_t>(start), clip.pictures.size());
        EXPECT_EQ(*layout->getPartitionPack(0), *again->getPartitionPack(0));
    }
}

namespace {

// The synthesized file with every edit unit one fill item of its size: the
// layout's own bytes everywhere else, in their places.
Bytes skeletonFile(FileStructureDatabase const& layout)
{
    Bytes file;
    auto const append = [&](Bytes const& bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); };
    // Before each edit unit the bytes written so far must equal the unit's start in the layout, so
    // a wrong pack or segment size shows at the first unit after it.
    auto const editUnits = [&](EditUnitExtent const& units) {
        for (unsigned eu = units.start; eu < units.sup(); ++eu) {
            EXPECT_EQ(static_cast<long long>(file.size()), layout.getExtentFromEditUnit(eu).start);
            auto const size = layout.getExtentFromEditUnit(eu).size;
            Bytes fill(static_cast<std::size_t>(size), 0);
            std::copy(FillItemKey.data(), FillItemKey.data() + 16, fill.begin());
            // Three length octets follow, highest first, and exclude the 20 bytes of key and
            // length. For 113152 bytes the length is 113132, written 01 B9 EC. An edit unit must
            // therefore have at least 20 bytes and less than 16 MiB of fill value.
            fill[16] = 0x83;
            for (int i = 0; i < 3; ++i)
                fill[17 + static_cast<std::size_t>(i)] = static_cast<unsigned char>((size - 20) >> (8 * (2 - i)));
            append(fill);
        }
    };
    unsigned const bodies = layout.getNumberOfBodyPartitions();
    append(*layout.getPartitionPack(0));
    append(layout.getHeaderMetadata());
    // A layout without body partitions keeps its only index segment and all edit units in the
    // header partition, number 0, and its footer is pack number 1.
    if (bodies == 0) {
        append(layout.getIndexTableSegment(0));
        editUnits(layout.getEditUnitExtentFromPartition(0));
    }
    for (unsigned p = 1; p <= bodies; ++p) {
        EXPECT_EQ(static_cast<long long>(file.size()), layout.getBodyPartitionExtent(p - 1).start);
        append(*layout.getPartitionPack(p));
        // Partition p carries the segment of partition p - 1, whose zero-based number is p - 2;
        // the first body has none to carry.
        if (p > 1)
            append(layout.getIndexTableSegment(p - 2));
        editUnits(layout.getEditUnitExtentFromPartition(p));
    }
    EXPECT_EQ(static_cast<long long>(file.size()), layout.getFooterExtent().start);
    append(*layout.getPartitionPack(bodies + 1));
    // The last body's segment goes into the footer partition. Without bodies it was already
    // written after the header metadata, and the unsigned subtraction would wrap.
    if (bodies != 0)
        append(layout.getIndexTableSegment(bodies - 1));
    append(layout.getRandomIndexPack());
    return file;
}

} // namespace

// Runs every fixture, HD, DV and D-10, through two independent parsers. Since edit units are only
// fill items, this tests the file's structure and not its pictures or sound. mediainfo and ffprobe
// must be available to the shell.
TEST(FileStructureDatabaseFixtures, SkeletonFilesAreReadByOtherTools)
{
    TemporaryFolder const folder;
    for (std::string const& name : discClipFixtureNames()) {
        SCOPED_TRACE(name);
        DiscClip const& clip = discClipFixture(name);
        auto const cache = VolumeMetadataCache::create(util::widen(clip.disc));
        auto const index = std::make_shared<GDXML::IndexFileManager>();
        index->parse(*cache->getIndexStream());
        auto const facts = MetadataPreprocessor::create(cache, index, util::widen(clip.disc), clip.spec.clipId,
                                                        _ZENT_DATA_ITEM_MODE_ON, true);
        auto const layout = createFileStructureDatabase(facts);
        Bytes const file = skeletonFile(*layout);
        ASSERT_EQ(static_cast<long long>(file.size()), layout->getFileSize());
        std::string const path = folder.write(name + ".mxf", file);

        // mediainfo finds every partition pack where the layout puts it and
        // the format's fixed primer (85, 89 or 99 items).
        std::vector<long long> expectedPacks{0};
        for (unsigned p = 0; p < layout->getNumberOfBodyPartitions(); ++p)
            expectedPacks.push_back(layout->getBodyPartitionExtent(p).start);
        expectedPacks.push_back(layout->getFooterExtent().start);
        std::vector<long long> packs;
        // Stays -1 if no primer is listed, so a missing primer fails the size comparison.
        long long primer = -1;
        for (MediainfoLine const& line : mediainfoDetails(path)) {
            if (line.depth == 0 && line.name.find("Partition Pack") != std::string::npos)
                packs.push_back(line.offset);
            if (line.depth == 0 && line.name == "Primer")
                primer = line.size;
        }
        EXPECT_EQ(packs, expectedPacks);
        PaldEssenceFormat::Enum const format = clip.hd    ? PaldEssenceFormat::MPEGHD
                                               : clip.dv ? PaldEssenceFormat::DV
                                                         : PaldEssenceFormat::D10;
        // The primer takes 20 bytes of key and length, 8 of item count and item size, and 18 for
        // each item: a two-byte tag and a 16-byte label. 85 items make 1558 bytes.
        EXPECT_EQ(primer, static_cast<long long>(28 + 18 * getPrimerForEssenceFormat(format).size()));

        // ffprobe reads every index segment without an error.
        CommandOutput const trace = runCommand("ffprobe -v trace -i '" + path + "' 2>&1", true);
        std::vector<std::string> read, expected;
        for (std::string const& line : trace.lines) {
            // Leaving out the first letter catches both "Error" and "error".
            EXPECT_EQ(line.find("rror"), std::string::npos) << line;
            for (char const* field : {"IndexEditRate ", "IndexStartPosition ", "IndexDuration ", "EditUnitByteCount "})
                if (line.rfind(field, 0) == 0)
                    read.push_back(line);
        }
        std::string const rate =
            std::to_string(clip.editRate.numerator) + "/" + std::to_string(clip.editRate.denominator);
        // HD edit units vary in size, so each body partition has its own segment with a duration
        // and a byte count of 0, which sends a reader to the index entries.
        if (clip.hd) {
            for (unsigned p = 1; p <= layout->getNumberOfBodyPartitions(); ++p) {
                EditUnitExtent const units = layout->getEditUnitExtentFromPartition(p);
                expected.insert(expected.end(), {"IndexEditRate " + rate,
                                                 "IndexStartPosition " + std::to_string(units.start),
                                                 "IndexDuration " + std::to_string(units.size), "EditUnitByteCount 0"});
            }
        } else {
            // Here edit units all have one size, so a single segment with that byte count and
            // duration 0 serves the whole clip: edit unit n starts n times the count into the
            // essence.
            expected = {"IndexEditRate " + rate, "IndexStartPosition 0", "IndexDuration 0",
                        "EditUnitByteCount " + std::to_string(layout->getExtentFromEditUnit(0).size)};
        }
        EXPECT_EQ(read, expected);
    }
}
