/*
 * Checks the index table's offsets, sizes, picture order and failures with segments made by hand.
 * Builders make two kinds of segment: one with a fixed byte count for every edit unit, one with an
 * entry for each edit unit. The tests add segments to a table and query it; one of them goes
 * through the populator instead, which is told of partitions, index segments and the random index
 * in stream order and has to see the end of the stream before the queries. Failures are compared
 * by the exact text of the exception.
 */
#include "Foundation/Exception.h"
#include "Labels/CommonLabels.h"
#include "ObjectAPI/PaldMXFIndexTable.h"
#include "Stream/PartitionKeys.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The stream offset and the slices may be left out where only picture order matters. The slice
// list has one offset for each slice after the first, so {600} means that slice 1 starts 600 bytes
// into the edit unit.
MXFIndexEntry entry(std::int8_t temporalOffset, std::int8_t keyFrameOffset, std::uint8_t flags,
                    unsigned long long streamOffset = 0, std::vector<std::uint32_t> slices = {})
{
    MXFIndexEntry e;
    e.temporalOffset = temporalOffset;
    e.keyFrameOffset = keyFrameOffset;
    e.flags = flags;
    e.streamOffset = streamOffset;
    e.sliceOffset = std::move(slices);
    return e;
}

// Each pair is a slice number and a distance within that slice; {1, 40} is an element 40 bytes
// into slice 1.
std::vector<MXFDeltaEntry> deltas(std::vector<std::pair<std::uint8_t, std::uint32_t>> const& sliceAndDelta)
{
    std::vector<MXFDeltaEntry> result;
    for (auto const& [slice, delta] : sliceAndDelta)
        result.push_back({0, slice, delta});
    return result;
}

// With the default duration of 0 the table reports -1 edit units and still answers for any later
// one a test asks about, such as edit unit 12.
MXFIndexTableSegment constantSize(std::uint32_t byteCount, std::vector<MXFDeltaEntry> deltaEntries,
                                  std::int64_t duration = 0)
{
    MXFIndexTableSegment segment;
    segment.indexEditRate = {25, 1};
    segment.editUnitByteCount = byteCount;
    segment.indexDuration = duration;
    segment.indexSID = 2;
    segment.bodySID = 1;
    segment.deltaEntryArray = std::move(deltaEntries);
    return segment;
}

MXFIndexTableSegment variableSize(std::int64_t start, std::vector<MXFIndexEntry> entries,
                                  std::vector<MXFDeltaEntry> deltaEntries = deltas({{0, 0}}))
{
    MXFIndexTableSegment segment;
    segment.indexEditRate = {25, 1};
    segment.indexStartPosition = start;
    // Taken from the entries so that both agree; a test that wants a wrong duration overwrites it
    // afterwards.
    segment.indexDuration = static_cast<std::int64_t>(entries.size());
    segment.indexSID = 2;
    segment.bodySID = 1;
    // Read before the entries are moved away below. The check for empty keeps front() valid for a
    // segment without entries, and the first entry stands for all, so they must have equally many
    // slices.
    segment.sliceCount = entries.empty() ? 0 : static_cast<std::uint8_t>(entries.front().sliceOffset.size());
    segment.deltaEntryArray = std::move(deltaEntries);
    segment.indexEntryArray = std::move(entries);
    return segment;
}

// Stored order I0 P3 B1 B2 (display numbers). Temporal offsets belong to
// display positions, key-frame offsets and flags to stored positions.
std::vector<MXFIndexEntry> longGOP()
{
    // Adding the temporal offset to the display number gives the stored position: 0+0=0, 1+1=2,
    // 2+1=3, 3-2=1. Adding the key-frame offset to the stored position leads to the key frame:
    // 1-1, 2-2 and 3-3 all give 0.
    return {entry(0, 0, 0xC0, 0), entry(1, -1, 0x22, 1000), entry(1, -2, 0x33, 1500), entry(-2, -3, 0x33, 1800)};
}

void expectFailure(std::function<void()> const& query, std::string const& text)
{
    try {
        query();
        // Reached only if the query returns. An exception of another type is not caught here and
        // fails the test by itself.
        ADD_FAILURE() << "no failure";
    } catch (Foundation::Exception const& failure) {
        EXPECT_EQ(failure.name(), "exception");
        EXPECT_EQ(failure.reason(), "assertion failure: " + text);
    }
}

} // namespace

TEST(IndexTable, ConstantSizeOffsetsAndSizes)
{
    PaldMXFIndexTableImpl table;
    table.addIndexTableSegment(constantSize(147968, deltas({{0, 0}, {0, 100}, {0, 300}})));
    table.setHeaderPartitionEssenceFileOffset(65536);
    EXPECT_EQ(table.countOfEditUnit(), -1);
    EXPECT_EQ(table.countOfElementPerEditUnit(), 3);
    // Fixed-size edit units are counted from the essence offset set above: 65536 + 295936 =
    // 361472.
    EXPECT_EQ(table.fileOffsetForEditUnit(2, 0), 65536 + 2 * 147968);
    EXPECT_EQ(table.fileOffsetForEditUnit(2, 1), 65536 + 2 * 147968 + 100);
    EXPECT_EQ(table.byteCountForEditUnit(2, 0), 100);
    // The last element has no next delta to end at, so it runs to the end of the edit unit: 147968
    // - 300 = 147668.
    EXPECT_EQ(table.byteCountForEditUnit(2, 2), 147968 - 300);
    EXPECT_EQ(table.flagsForEditUnit(2), 0);
    EXPECT_EQ(table.displayOffsetForEditUnit(2), 0);
}

TEST(IndexTable, VariableSizeOffsetsSizesAndSlices)
{
    PaldMXFIndexTableImpl table;
    table.setHeaderPartitionEssenceFileOffset(65536);
    // The stored offsets are file positions already: nothing is added.
    table.addIndexTableSegment(variableSize(0, {entry(0, 0, 0xC0, 7000, {600}), entry(0, -1, 0x22, 9000, {800})},
                                            deltas({{0, 0}, {0, 77}, {1, 40}})));
    EXPECT_EQ(table.countOfEditUnit(), 2);
    EXPECT_EQ(table.fileOffsetForEditUnit(1, 0), 9000);
    EXPECT_EQ(table.fileOffsetForEditUnit(1, 1), 9077);
    // The third element lies in slice 1, so the entry's slice offset comes in between: 9000 + 800
    // + 40 = 9840.
    EXPECT_EQ(table.fileOffsetForEditUnit(1, 2), 9000 + 800 + 40);
    // An element ends where the next one starts, even across a slice border: 840 - 77 = 763.
    EXPECT_EQ(table.byteCountForEditUnit(1, 1), 800 + 40 - 77);
    // The entry does not say where its last element ends, so the size is -1, meaning unknown.
    EXPECT_EQ(table.byteCountForEditUnit(1, 2), -1);
    EXPECT_EQ(table.flagsForEditUnit(1), 0x22);
    EXPECT_EQ(table.flagsForEditUnit(0), 0xC0);
}

TEST(IndexTable, DisplayAndDecodeOrderOfALongGOP)
{
    PaldMXFIndexTableImpl table;
    table.addIndexTableSegment(variableSize(0, longGOP()));
    // The index is a display number for overrun and precharge, but a stored position for the
    // display offset. Row 1: display 1 is B1, stored at 2, so decoding runs to 2 and starts at key
    // frame 0; stored position 1 is P3, shown at 3, which gives 3 - 1 = 2. Row 3: P3 is stored at
    // 1, but the overrun is never less than the display number, so it is 3.
    struct Row {
        long long index, overrun, precharge;
        int displayOffset;
    } const rows[] = {{0, 0, 0, 0}, {1, 2, 0, 2}, {2, 3, 0, -1}, {3, 3, 0, -1}};
    for (Row const& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(table.overrunDecodeIndexForDisplayIndex(row.index), row.overrun);
        EXPECT_EQ(table.prechargeDecodeIndexForDisplayIndex(row.index), row.precharge);
        EXPECT_EQ(table.displayOffsetForEditUnit(row.index), row.displayOffset);
    }
}

TEST(IndexTable, OffsetsMarkedAsNotFittingMapNowhere)
{
    // The entry of display 1 is marked: the stored position it would name
    // keeps 127 unless another entry names it.
    PaldMXFIndexTableImpl table;
    // Flag 0x08 is the mark. Unmarked, display 1 would name stored position 1 + 1 = 2. Display 2
    // names 2 - 1 = 1, so stored position 1 gets the display offset 2 - 1 = 1, and position 2 is
    // left with 127.
    table.addIndexTableSegment(variableSize(0, {entry(0, 0, 0xC0), entry(1, 0, 0x08), entry(-1, 0, 0x00)}));
    EXPECT_EQ(table.displayOffsetForEditUnit(0), 0);
    EXPECT_EQ(table.displayOffsetForEditUnit(1), 1);
    EXPECT_EQ(table.displayOffsetForEditUnit(2), 127);
}

TEST(IndexTable, RepeatedSegmentsAreAcceptedAndGapsRefused)
{
    PaldMXFIndexTableImpl constant;
    constant.addIndexTableSegment(constantSize(1000, deltas({{0, 0}})));
    constant.addIndexTableSegment(constantSize(1000, deltas({{0, 0}})));
    EXPECT_EQ(constant.fileOffsetForEditUnit(3, 0), 3000);
    // A segment with another byte count contradicts the edit units already placed and is refused
    // with the same text as a gap.
    expectFailure([&] { constant.addIndexTableSegment(constantSize(2000, deltas({{0, 0}}))); },
                  "index table is contiguous");

    PaldMXFIndexTableImpl variable;
    variable.addIndexTableSegment(variableSize(0, {entry(0, 0, 0xC0, 10), entry(0, 0, 0xC0, 20)}));
    variable.addIndexTableSegment(variableSize(2, {entry(0, 0, 0xC0, 30)}));
    // Both ranges come again when the table already ends at 3; the count must stay 3 and not grow
    // to 6.
    variable.addIndexTableSegment(variableSize(0, {entry(0, 0, 0xC0, 10), entry(0, 0, 0xC0, 20)}));
    variable.addIndexTableSegment(variableSize(2, {entry(0, 0, 0xC0, 30)}));
    EXPECT_EQ(variable.countOfEditUnit(), 3);
    EXPECT_EQ(variable.fileOffsetForEditUnit(2, 0), 30);
    // The table ends at 3, so a start of 4 would leave edit unit 3 without an entry.
    expectFailure([&] { variable.addIndexTableSegment(variableSize(4, {entry(0, 0, 0xC0)})); },
                  "index table is contiguous");
}

TEST(IndexTable, ConstantSizeEssenceIsFoundInBodyPartitions)
{
    // Header partition without essence, then two body partitions of body
    // SID 1 (the second starts at stream offset 10000) and the footer with
    // the index; the same segment also sits in the second body partition.
    struct Partition {
        KLVKey key;
        unsigned long long position;
        std::uint32_t bodySID;
        unsigned long long bodyOffset, headerByteCount, indexByteCount;
    };
    // The numbers fit together: essence of the first body partition starts at 6144 + 512 = 6656,
    // and its 10000 bytes end at 16656, where the next partition begins.
    std::vector<Partition> const partitions = {
        {HeaderClosedCompletePartitionPackKey, 0, 0, 0, 5632, 0},
        {BodyClosedCompletePartitionPackKey, 6144, 1, 0, 0, 0},
        {BodyClosedCompletePartitionPackKey, 16656, 1, 10000, 0, 512},
        {FooterClosedCompletePartitionPackKey, 30000, 0, 0, 0, 512},
    };
    for (unsigned long long runIn : {0ull, 100ull}) {
        for (bool withRandomIndex : {true, false}) {
            SCOPED_TRACE(std::to_string(runIn) + (withRandomIndex ? " with random index" : " without"));
            PaldMXFIndexTableImpl table;
            PaldMXFIndexTablePopulator populator(table);
            populator.startStream();
            MXFRandomIndex rip;
            for (Partition const& p : partitions) {
                MXFPartitionValue value;
                value.thisPartition = p.position;
                value.bodySID = p.bodySID;
                value.bodyOffset = p.bodyOffset;
                value.headerByteCount = p.headerByteCount;
                value.indexByteCount = p.indexByteCount;
                populator.startPartition(p.key, value, 512);
                if (p.indexByteCount != 0) {
                    populator.startIndex();
                    // Sent twice per run, in the second body partition and in the footer; the
                    // second time has to pass as a repeat.
                    populator.handle(constantSize(1000, deltas({{0, 0}, {0, 512}})));
                    populator.endIndex();
                }
                populator.endPartition(p.key);
                // The partition's own position leaves the run-in out while the random index
                // includes it, so the two differ by just that amount.
                rip.push_back({p.bodySID, p.position + runIn});
            }
            if (withRandomIndex)
                populator.randomIndex(rip);
            // The random index has to be handed over before this call, and the queries come after
            // it.
            populator.endStream();

            // Without a random index the reader cannot know the run-in.
            unsigned long long const shift = withRandomIndex ? runIn : 0;
            EXPECT_EQ(table.fileOffsetForEditUnit(0, 0), 6656 + shift);
            EXPECT_EQ(table.fileOffsetForEditUnit(9, 1), 6656 + 9000 + 512 + shift);
            // Edit unit 10 has stream offset 10 * 1000 = 10000, just where the second body
            // partition takes over. Its essence follows 512 bytes of pack and 512 of index: 16656
            // + 1024 = 17680. Edit unit 9 still belongs to the first partition.
            EXPECT_EQ(table.fileOffsetForEditUnit(10, 0), 16656 + 512 + 512 + shift);
            EXPECT_EQ(table.fileOffsetForEditUnit(12, 1), 17680 + 2000 + 512 + shift);
        }
    }
}

TEST(IndexTable, Failures)
{
    PaldMXFIndexTableImpl empty;
    std::vector<std::function<void()>> const queries = {
        [&] { empty.countOfEditUnit(); },
        [&] { empty.countOfElementPerEditUnit(); },
        [&] { empty.fileOffsetForEditUnit(0, 0); },
        [&] { empty.byteCountForEditUnit(0, 0); },
        [&] { empty.flagsForEditUnit(0); },
        [&] { empty.displayOffsetForEditUnit(0); },
        [&] { empty.prechargeDecodeIndexForDisplayIndex(0); },
        [&] { empty.overrunDecodeIndexForDisplayIndex(0); },
    };
    for (auto const& query : queries)
        expectFailure(query, "index has been populated");

    // Adding happens outside expectFailure for the tables built below, so their segments, odd as
    // they are, must be accepted; only the later query may fail.
    auto table = [](std::vector<MXFIndexTableSegment> const& segments) {
        auto made = std::make_shared<PaldMXFIndexTableImpl>();
        for (MXFIndexTableSegment const& segment : segments)
            made->addIndexTableSegment(segment);
        return made;
    };
    auto const gop = table({variableSize(0, longGOP())});
    auto const constant = table({constantSize(1000, deltas({{0, 0}, {0, 10}}), 10)});
    // Starts at 2^40, so edit unit 0 lies before everything the table covers.
    auto const late = table({variableSize(1ll << 40, {entry(0, 0, 0xC0)})});
    auto const hollow = table({variableSize(0, {entry(0, 0, 0xC0)})});
    MXFIndexTableSegment claimsMore = variableSize(0, {entry(0, 0, 0xC0)});
    // Claims 2^40 edit units with a single entry. The segment is taken, and the query then finds
    // the entry missing.
    claimsMore.indexDuration = 1ll << 40;
    auto const overclaiming = table({claimsMore});
    auto const unfitTemporal = table({variableSize(0, {entry(127, 0, 0x08)})});
    auto const unfitKeyFrame = table({variableSize(0, {entry(0, -128, 0x08)})});
    // A key frame stored after its picture could not be decoded first, so an offset of 1 is
    // refused.
    auto const positiveKeyFrame = table({variableSize(0, {entry(0, 1, 0x00)})});
    // The second delta names slice 2, but with one slice offset there are only slices 0 and 1.
    auto const sliced = table({variableSize(0, {entry(0, 0, 0xC0, 0, {5})}, deltas({{0, 0}, {2, 0}}))});
    // The text names the very check that must stop the query, so being stopped by a different
    // check fails the case. A table of constant size has no entries and so refuses questions about
    // picture order even for display 3 of its 10 edit units.
    struct Case {
        char const* text;
        std::function<void()> query;
    } const cases[] = {
        {"valid elementNumber", [&] { constant->fileOffsetForEditUnit(0, 2); }},
        {"valid elementNumber", [&] { constant->byteCountForEditUnit(0, -1); }},
        {"valid elementNumber", [&] { gop->byteCountForEditUnit(0, 1); }},
        {"found edit unit in index", [&] { gop->fileOffsetForEditUnit(4, 0); }},
        {"found edit unit in index", [&] { constant->fileOffsetForEditUnit(-1, 0); }},
        {"found edit unit in index", [&] { late->displayOffsetForEditUnit(0); }},
        {"found index entry in index", [&] { constant->prechargeDecodeIndexForDisplayIndex(3); }},
        {"found index entry in index", [&] { overclaiming->displayOffsetForEditUnit(0); }},
        {"found decodeIndex in index", [&] { gop->displayOffsetForEditUnit(4); }},
        {"found decodeIndex in index", [&] { gop->displayOffsetForEditUnit(-1); }},
        {"temporalOffset in range", [&] { unfitTemporal->overrunDecodeIndexForDisplayIndex(0); }},
        {"keyFrameOffset in range", [&] { unfitKeyFrame->prechargeDecodeIndexForDisplayIndex(0); }},
        {"zero or negative keyFrameOffset", [&] { positiveKeyFrame->prechargeDecodeIndexForDisplayIndex(0); }},
        {"valid slice number", [&] { sliced->fileOffsetForEditUnit(0, 1); }},
        {"index table is contiguous", [&] { hollow->addIndexTableSegment(variableSize(2, {entry(0, 0, 0xC0)})); }},
        {"valid indexStartPosition and indexDuration",
         [&] {
             MXFIndexTableSegment negative = variableSize(0, {});
             negative.indexDuration = -1;
             hollow->addIndexTableSegment(negative);
         }},
        // Elements are numbered by a signed octet: 128 of them or more would
        // be counted wrongly and some never reached.
        {"valid deltaEntryArray",
         [&] {
             table({constantSize(1000, std::vector<MXFDeltaEntry>(128, MXFDeltaEntry{0, 0, 0}), 10)});
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        expectFailure(c.query, c.text);
    }
}
