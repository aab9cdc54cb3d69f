// The picture pointer file of an HD clip read into the picture table: record
// sequences (display order) against the entries (stored order) with their
// index-entry values, the record's bit fields, and the file's edge sizes.
#include "ZentSDK/Reader/MetadataPreprocessor/PicturePointerProcessor.h"

#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace ZENTCORE::NS_ClipReader;

namespace {

enum Type : unsigned { I = 0, B1 = 1, P = 2, B = 3 };

struct Record {
    unsigned type;
    bool gopStart = false;
    std::uint64_t position = 0;
    std::uint32_t size = 1000;
};

std::string recordBytes(Record const& r)
{
    std::uint64_t const word = r.position | std::uint64_t{r.type} << 38 | std::uint64_t{r.size} << 40 |
                               std::uint64_t{r.gopStart} << 63;
    std::string bytes;
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<char>(word >> (8 * i)));
    return bytes;
}

std::string fileOf(std::vector<Record> const& records)
{
    std::string bytes = "PPN\x01\0\0\0\0";
    bytes.resize(8);
    for (Record const& r : records)
        bytes += recordBytes(r);
    return bytes;
}

std::shared_ptr<PicturePointerProcessor> read(std::string const& bytes)
{
    return PicturePointerProcessor::create(std::make_shared<std::istringstream>(bytes));
}

// (temporal offset, key-frame offset, flags) of every entry.
std::string entriesOf(PicturePointerProcessor const& table)
{
    std::string text;
    for (PictureTableElement const& e : table.getPictureTableArray()) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "(%+d %+d %02X)", e.temporalOffset, e.keyFrameOffset, e.flags);
        text += entry;
    }
    return text;
}

} // namespace

TEST(PicturePointers, RecordSequencesGiveTheStoredOrderAndIndexEntryValues)
{
    struct Case {
        char const* what;
        std::vector<Record> records;
        char const* entries;
        std::int32_t maxGop, bCount;
    } const cases[] = {
        {"anchor before the B pictures that precede it",
         {{I, true}, {B}, {B}, {P}},
         "(+0 +0 C0)(+1 -1 22)(+1 -2 33)(-2 -3 33)", 1, 2},
        {"backward-only B pictures",
         {{I, true}, {B1}, {P}},
         "(+0 +0 C0)(+1 -1 22)(-1 -2 13)", 1, 1},
        {"open GOP: its I is no key frame for the B pictures before it",
         {{B, true}, {B}, {I}, {B}, {P}},
         "(+1 +0 40)(+1 -2 3B)(-2 -3 3B)(+1 -3 22)(-1 -4 33)", 1, 2},
        {"a closed GOP after an open one",
         {{B, true}, {I}, {I, true}, {B}, {P}},
         "(+1 +0 40)(-1 -2 3B)(+0 +0 C0)(+1 -1 22)(-1 -2 33)", 2, 1},
        {"the largest GOP is measured at GOP starts; the last GOP never",
         {{I, true}, {B}, {P}, {B}, {P}, {I, true}, {P}, {I, true}, {B}, {B}, {B}, {P}, {P}, {P}, {P}, {P}},
         "(+0 +0 C0)(+1 -1 22)(-1 -2 33)(+1 -3 22)(-1 -4 33)(+0 +0 C0)(+0 -1 22)(+0 +0 C0)(+1 -1 22)(+1 -2 33)"
         "(+1 -3 33)(-3 -4 33)(+0 -5 22)(+0 -6 22)(+0 -7 22)(+0 -8 22)",
         5, 3},
        {"B pictures that no anchor follows stay out", {{I, true}, {B}, {B}}, "(+0 +0 C0)", 1, 0},
        {"no records", {}, "", 1, 0},
    };
    for (Case const& c : cases) {
        auto const table = read(fileOf(c.records));
        EXPECT_EQ(entriesOf(*table), c.entries) << c.what;
        EXPECT_EQ(table->getNumberOfFrames(), table->getPictureTableArray().size()) << c.what;
        EXPECT_EQ(table->getMaxGop(), c.maxGop) << c.what;
        EXPECT_EQ(table->getBPictureCount(), c.bCount) << c.what;
    }
}

TEST(PicturePointers, RecordFieldsReachTheirEntries)
{
    std::uint64_t const position = std::uint64_t{0x3F} << 32 | 0x12345678;
    auto const table = read(fileOf({{I, true, position, 0x7FFFFF}, {B, false, 4096, 2008}, {P, false, 20, 2009}}));
    ASSERT_EQ(table->getNumberOfFrames(), 3u);
    // Position bits 32 to 37 count, the type bits above them do not; the
    // size keeps its 23 bits under the GOP flag.
    EXPECT_EQ(table->getPictureTable(0).streamOffset, static_cast<std::int64_t>(position) - 20);
    EXPECT_EQ(table->getPictureTable(0).elementSize, getPictureSize(0x7FFFFF));
    EXPECT_EQ(table->getPictureTable(1).streamOffset, 0);
    EXPECT_EQ(table->getPictureTable(1).elementSize, 4096u);
    EXPECT_EQ(table->getPictureTable(2).streamOffset, 4076);
    EXPECT_EQ(table->getPictureTable(2).elementSize, 2048u);
    EXPECT_EQ(&table->getPictureTable(2), &table->getPictureTableArray()[2]);
}

TEST(PicturePointers, ElementSizesLeaveRoomForAFillItemOn2048)
{
    struct Case {
        unsigned data, element;
    } const cases[] = {{0, 2048}, {2008, 2048}, {2009, 4096}, {2028, 2048}, {2029, 4096}, {4076, 4096},
                       {0x7FFFFF, 8390656}};
    for (Case const& c : cases)
        EXPECT_EQ(getPictureSize(c.data), c.element) << c.data;
}

TEST(PicturePointers, FileSizes)
{
    std::string const two = fileOf({{I, true}, {P}});
    EXPECT_EQ(read(two)->getNumberOfFrames(), 2u);
    // A file that ends inside a record is cut, not two pictures and a tail.
    EXPECT_EQ(sdkRefusal([&] { read(two + "\x01\x02\x03\x04\x05"); }), "-2007: picture pointer size = 29");
    EXPECT_EQ(sdkRefusal([&] { read(two.substr(0, 9)); }), "-2007: picture pointer size = 9");
    auto const empty = read(std::string(8, '\0'));
    EXPECT_EQ(empty->getNumberOfFrames(), 0u);
    EXPECT_EQ(empty->getMaxGop(), 1);
    EXPECT_EQ(sdkRefusal([] { read(std::string(7, '\0')); }), "-2007: picture pointer size = 7");
    EXPECT_EQ(sdkRefusal([] { read(""); }), "-2007: picture pointer size = 0");
}

// The index entries hold the temporal and key-frame offsets in a signed
// octet: the longest GOP and the longest run of B pictures that fit are read,
// one picture more is refused rather than wrapped to point at another key
// frame.
TEST(PicturePointers, OffsetsBeyondASignedOctetAreRefused)
{
    auto const repeated = [](std::vector<Record> records, Record const& record, std::size_t count) {
        records.insert(records.end(), count, record);
        return records;
    };
    // Backward-only B pictures that open a closed GOP, then their I picture.
    auto const bRun = [&](std::size_t count) {
        std::vector<Record> records = repeated({{B1, true}}, {B1}, count - 1);
        records.push_back({I});
        return records;
    };
    struct Case {
        char const* what;
        std::vector<Record> records;
        std::string refusal;
        char const* last;
    } const cases[] = {
        {"a GOP of 129 pictures", repeated({{I, true}}, {P}, 128), "", "(+0 -128 22)"},
        {"a GOP of 130 pictures", repeated({{I, true}}, {P}, 129), "-2007: picture 129: key frame offset = -129",
         nullptr},
        {"128 B pictures in a row", bRun(128), "", "(-128 -128 13)"},
        {"129 B pictures in a row", bRun(129), "-2007: picture 129: temporal offset = -129", nullptr},
        // Before any I picture the key frame lies before the first picture.
        {"128 P pictures before an I", repeated({}, {P}, 128), "", "(+0 -128 22)"},
        {"129 P pictures before an I", repeated({}, {P}, 129), "-2007: picture 128: key frame offset = -129",
         nullptr},
    };
    for (Case const& c : cases) {
        std::string const file = fileOf(c.records);
        EXPECT_EQ(sdkRefusal([&] { read(file); }), c.refusal) << c.what;
        if (c.last == nullptr)
            continue;
        std::string const entries = entriesOf(*read(file));
        EXPECT_EQ(entries.substr(entries.rfind('(')), c.last) << c.what;
    }
}
