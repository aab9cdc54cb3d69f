// Reading small MXF streams by position: the scan of partitions and index,
// edit units across body partitions, run-ins, damaged random index packs and
// the checks that stop a read before it seeks somewhere it must not.
#include "API/MXFRandomReader.h"
#include "API/PaldFactories.h"
#include "API/PaldRandomReader.h"
#include "IO/AlignedFile.h"
#include "KLV/Assertion.h"
#include "KLV/DullKLVHandler.h"
#include "KLV/KLVEmitters.h"
#include "Labels/CommonLabels.h"
#include "Stream/MXFIndexTable.h"
#include "Stream/tests/StreamTestSupport.h"
#include "TestSupport/Contract.h"

#include <gtest/gtest.h>

#include <boost/iostreams/stream.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace {

// An individual item that stands for header metadata.
constexpr KLVKey DarkItemKey =
    createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x0E, 0x7F, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01);

// --- building streams ------------------------------------------------------------

std::string packBytes(KLVKey const& key, MXFPartitionValue const& value)
{
    // With no essence containers listed, a pack takes 108 octets, a number that other tests here
    // count on when they place or swap partitions.
    StreamBuilder s;
    s.partition(key, value);
    return s.text();
}

// An element of `size` octets in all whose value octets are all `octet`.
std::string itemBytes(KLVKey const& key, std::size_t size, unsigned char octet)
{
    StreamBuilder s;
    // The key takes 16 octets and the coded length 4, so a size of 200 leaves 180 value octets.
    // The size must be at least 20, or the unsigned subtraction wraps round.
    std::vector<unsigned char> const value(size - 20, octet);
    writeKLVItem(s.events(), key, value.data(), value.size());
    return s.text();
}

// Runs one segment through the index coder, between its start and end calls, and returns the coded
// octets. Their size is needed for the partition pack that announces the index, so callers build
// the index before that pack.
std::string indexBytes(MXFIndexTableSegment const& segment)
{
    VerifiedKLVWriter out;
    MXFIndexCoder coder(out.monitor);
    coder.startIndex();
    coder.handle(segment);
    coder.endIndex();
    return out.output.str();
}

std::string ripBytes(MXFRandomIndex const& rip)
{
    StreamBuilder s;
    s.randomIndex(rip);
    return s.text();
}

struct TestFile {
    std::string bytes;
    // Positions of the partition packs and of the essence elements.
    std::vector<unsigned long long> partitions;
    // Counted from the start of the header partition, as the partition positions are; a test that
    // puts a run-in in front adds its length.
    std::vector<unsigned long long> units;
};

// 200 octets in all, so in variableFile() the first body partition starts at 108 + 200 = 308.
std::string const Metadata = itemBytes(DarkItemKey, 200, 0xEE);

// Five edit units of different sizes in two body partitions of body SID 1,
// the index (index SID 1) in the footer, and a random index pack. Element n
// has the value octet n, and 80 + 20 n value octets.
TestFile variableFile(std::function<void(MXFIndexTableSegment&)> const& change = {})
{
    TestFile f;
    std::string& b = f.bytes;
    f.partitions.push_back(0);
    b += packBytes(HeaderClosedCompletePartitionPackKey, Partition().headerBytes(Metadata.size()));
    b += Metadata;

    MXFIndexTableSegment segment;
    segment.indexEditRate = {25, 1};
    segment.indexDuration = 5;
    segment.indexSID = 1;
    segment.bodySID = 1;
    // Counts essence octets only and runs on across both body partitions, while the position in
    // the file also counts packs and metadata. The five elements of 100, 120, 140, 160 and 180
    // octets get the stream offsets 0, 100, 220, 360 and 520.
    unsigned long long offset = 0;
    std::size_t unit = 0;
    for (std::size_t inPartition : {3, 2}) {
        unsigned long long const at = b.size();
        // The link to the previous partition reads the back of the list, so it has to be made
        // before this partition's own position is pushed.
        MXFPartitionValue value = Partition().at(at).previous(f.partitions.back()).body(1);
        // The second body partition starts at stream offset 100 + 120 + 140 = 360. This value ties
        // stream offsets to positions in the file.
        value.bodyOffset = offset;
        f.partitions.push_back(at);
        b += packBytes(BodyClosedCompletePartitionPackKey, value);
        for (std::size_t i = 0; i < inPartition; ++i, ++unit) {
            MXFIndexEntry entry;
            entry.streamOffset = offset;
            segment.indexEntryArray.push_back(entry);
            std::size_t const size = 100 + 20 * unit;
            f.units.push_back(b.size());
            b += itemBytes(EssenceKey, size, static_cast<unsigned char>(unit));
            offset += size;
        }
    }
    // The change comes after the entries are complete and before the segment is coded, so a case
    // can spoil one field of an otherwise correct index. The index lies behind the essence, so no
    // element moves.
    if (change)
        change(segment);
    std::string const index = indexBytes(segment);
    // Pushed before the pack is built; the footer's link therefore names partitions[2], the second
    // body partition, and not the back of the list.
    f.partitions.push_back(b.size());
    b += packBytes(FooterClosedCompletePartitionPackKey,
                   Partition().at(b.size()).previous(f.partitions[2]).index(index.size(), 1));
    b += index;
    // Each entry pairs a body SID with a partition position. Header and footer carry no essence
    // here and are listed under 0.
    b += ripBytes({{0, f.partitions[0]}, {1, f.partitions[1]}, {1, f.partitions[2]}, {0, f.partitions[3]}});
    return f;
}

// Six edit units of 100 octets in the header partition of body SID 1, indexed
// by a constant-size segment that starts at edit unit 5, and a footer; no
// random index pack unless `rip` makes one from the partition positions.
TestFile constantFile(std::function<std::string(std::vector<unsigned long long> const&)> const& rip = {})
{
    MXFIndexTableSegment segment;
    segment.indexEditRate = {25, 1};
    // The segment claims units 5 to 7 while the stream holds units 0 to 5. Tests use this to check
    // that unit n is placed at n x 100 from the start of the stream, whatever the segment's start
    // position.
    segment.indexStartPosition = 5;
    segment.indexDuration = 3;
    segment.editUnitByteCount = 100;
    segment.indexSID = 1;
    segment.bodySID = 1;
    // Coded ahead of the file, because the header partition pack states the size of the index that
    // follows it.
    std::string const index = indexBytes(segment);

    TestFile f;
    std::string& b = f.bytes;
    f.partitions.push_back(0);
    b += packBytes(HeaderClosedCompletePartitionPackKey,
                   Partition().headerBytes(Metadata.size()).index(index.size(), 1).body(1));
    b += Metadata + index;
    for (unsigned unit = 0; unit < 6; ++unit) {
        f.units.push_back(b.size());
        b += itemBytes(EssenceKey, 100, static_cast<unsigned char>(unit));
    }
    f.partitions.push_back(b.size());
    b += packBytes(FooterClosedCompletePartitionPackKey, Partition().at(b.size()));
    // Called once both partition positions are known. The result is appended as it is, so a case
    // can pass a damaged pack or an empty string.
    if (rip)
        b += rip(f.partitions);
    return f;
}

// --- logging what a read delivers ------------------------------------------------

// "start", "end" and one "<value octet>x<length>" per element.
class ItemLog : public DullKLVHandler {
public:
    std::vector<std::string> lines;

    // Each pass over a partition shows up as its own start and end, which is how the tests tell
    // one pass from two.
    void start(bool) override { lines.push_back("start"); }
    void end() override { lines.push_back("end"); }
    bool startIndividualItem(KLVKey const&, unsigned long long length) override
    {
        // The line begins with the length alone; value() puts the first octet in front. An item of
        // 100 value octets of 1 goes from "x100" to "1x100".
        lines.push_back("x" + std::to_string(length));
        first_ = true;
        return true;
    }
    void value(unsigned char const* bytes, unsigned long long count) override
    {
        // Only the first call after the start of an item may add the octet, so a value delivered
        // in several pieces still gives one line with one prefix.
        if (first_ && count != 0)
            lines.back() = std::to_string(bytes[0]) + lines.back();
        first_ = false;
    }

private:
    bool first_ = false;
};

class SegmentLog : public MXFIndexHandler {
public:
    std::vector<MXFIndexTableSegment> segments;
    void startIndex() override {}
    void endIndex() override {}
    void handle(MXFIndexTableSegment const& segment) override { segments.push_back(segment); }
};

// --- essence ---------------------------------------------------------------------

struct EssenceCase {
    char const* name;
    friend void PrintTo(EssenceCase const& c, std::ostream* out) { *out << c.name; }
    // A function and not a finished file, so the stream is built when the test runs and not while
    // the parameters are listed.
    std::function<TestFile()> file;
    unsigned long long first;
    // Signed, because -1 asks for everything from the first unit to the end of the stream.
    long long count;
    std::vector<std::string> expected;
};

class RandomEssence : public ::testing::TestWithParam<EssenceCase> {};

// Each case is read with and without a run-in in front of the file: random
// index offsets count from the header partition, not from the file's start.
TEST_P(RandomEssence, DeliversTheRangeInOnePassPerPartition)
{
    EssenceCase const& c = GetParam();
    for (std::size_t runIn : {0, 3000}) {
        SCOPED_TRACE("run-in " + std::to_string(runIn));
        // The filler octet 0x5A occurs nowhere in the first octets of a partition key, so the
        // header partition cannot be found too early.
        std::istringstream in(std::string(runIn, '\x5A') + c.file().bytes);
        ItemLog log;
        MXFRandomReader reader;
        reader.setEssenceHandler(log);
        reader.open(in);
        EXPECT_EQ(reader.runIn(), runIn);
        reader.readEssence(1, c.first, c.count);
        EXPECT_EQ(log.lines, c.expected);
    }
}

// Units 1 to 3 of the variable file cover stream offsets 100 up to 520. The second body partition
// begins at 360, so the range is read as 100 to 360 in one pass and 360 to 520 in another, each
// with its own start and end. Units 1 and 2 fall into the first pass and unit 3 into the second.
INSTANTIATE_TEST_SUITE_P(
    Ranges, RandomEssence,
    ::testing::Values(
        EssenceCase{"OneUnit", [] { return variableFile(); }, 1, 1, {"start", "1x100", "end"}},
        EssenceCase{"AcrossBodyPartitions",
                    [] { return variableFile(); },
                    1,
                    3,
                    {"start", "1x100", "2x120", "end", "start", "3x140", "end"}},
        // The end of the range lies beyond the index: read up to the footer.
        EssenceCase{"LastUnit", [] { return variableFile(); }, 4, 1, {"start", "4x160", "end"}},
        EssenceCase{"Everything",
                    [] { return variableFile(); },
                    0,
                    -1,
                    {"start", "0x80", "1x100", "2x120", "end", "start", "3x140", "4x160", "end"}},
        // A constant-size segment starting at edit unit 5 places edit unit 2
        // at 2 x 100 all the same.
        EssenceCase{"ConstantSize", [] { return constantFile(); }, 2, 2, {"start", "2x80", "3x80", "end"}},
        EssenceCase{"ConstantSizeToTheEnd", [] { return constantFile(); }, 4, -1, {"start", "4x80", "5x80", "end"}}),
    [](auto const& info) { return std::string(info.param.name); });

// The essence handler's splitter sees one run for a range that spans two
// partitions, and every element whole.
TEST(PaldRandomReader, JoinsThePassesOfOneRangeForTheSplitter)
{
    // Logs only the outer events and the packages. With one picture per edit unit, each element
    // makes one package, so three packages must stand between a single start and a single end.
    struct Packages : MXFGCStructureHandler {
        std::vector<std::string> lines;
        void start(unsigned long long) override { lines.push_back("start"); }
        void end() override { lines.push_back("end"); }
        void startContentPackage() override { lines.push_back("package"); }
        void endContentPackage() override {}
        void startElement() override {}
        void endElement() override {}
        void startPaddedBlock(unsigned long long) override {}
        void endPaddedBlock() override {}
        void startAlignedBlock(unsigned long long) override {}
        void endAlignedBlock() override {}
    };
    struct Pictures : MXFGCEssenceHandler {
        std::vector<std::string> lines;
        bool wantsEssence(KLVKey const&, unsigned long long) override { return true; }
        void pictureElement(KLVKey const&, unsigned char const* data, unsigned long long length) override
        {
            // The first octet names the edit unit and the length shows that the element arrived in
            // one piece: unit 2 has 80 + 20 x 2 = 120 value octets.
            lines.push_back(std::to_string(data[0]) + "x" + std::to_string(length));
        }
        void soundElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
        void dataElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
        void compoundElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
        void lengthForm(unsigned char) override {}
    };
    auto packages = std::make_shared<Packages>();
    auto pictures = std::make_shared<Pictures>();
    std::shared_ptr<PaldRandomReader> const reader =
        createPaldRandomReader(std::make_shared<std::istringstream>(variableFile().bytes));
    reader->setGCStructureHandler(packages);
    reader->setGCEssenceHandler(pictures);
    // Nothing has to be called first: the reader finds partitions and index on its first
    // operation, whichever that is. Units 1 to 3 lie in both body partitions.
    reader->readEssence(1, 1, 3);
    EXPECT_EQ(packages->lines, (std::vector<std::string>{"start", "package", "package", "package", "end"}));
    EXPECT_EQ(pictures->lines, (std::vector<std::string>{"1x100", "2x120", "3x140"}));

    // A later read without handlers runs on null ones.
    reader->setGCStructureHandler(nullptr);
    // The old recorder must be out of use from here on, so its three lines stay three although the
    // next read delivers the whole stream.
    reader->setGCEssenceHandler(nullptr);
    reader->readEssence(1);
    EXPECT_EQ(pictures->lines.size(), 3u);
}

// --- structure, metadata, index ----------------------------------------------------
// With an error handler the structure read is validated against the house
// profile, and the caller's handler still gets every event.
TEST(PaldRandomReader, ValidatesWhenGivenAnErrorHandler)
{
    std::vector<std::string> events, findings;
    auto structure = std::make_shared<StructureLog>(events);
    auto errors = std::make_shared<FindingLog>(findings);
    std::shared_ptr<PaldRandomReader> const reader =
        createPaldRandomReader(std::make_shared<std::istringstream>(variableFile().bytes));
    reader->setStructureHandler(structure);
    reader->readStructure();
    // Eleven events are the start and end of the stream, a start and an end for each of four
    // partitions, and the random index.
    EXPECT_EQ(events.size(), 11u);
    EXPECT_EQ(findings, std::vector<std::string>{});

    // The second read must give the same eleven events again, so the first ones are dropped to
    // count it by itself.
    events.clear();
    reader->setErrorHandler(errors);
    reader->readStructure();
    EXPECT_EQ(events.size(), 11u);
    // The partitions name no essence container of a disc clip.
    ASSERT_FALSE(findings.empty());
    EXPECT_NE(findings[0].find("unsupported essenceContainers value"), std::string::npos) << findings[0];
}


// Runs with and without a run-in to show which numbers move. The partition's own value stays as
// stored, so "this 0" appears both times, while the random index entry becomes a stream position,
// 0 or 1000.
TEST(MXFRandomReader, ReplaysThePartitionsWithARandomIndexOfStreamPositions)
{
    for (std::size_t runIn : {0, 1000}) {
        std::vector<std::string> log;
        StructureLog structure(log);
        std::istringstream in(std::string(runIn, '\0') + constantFile().bytes);
        MXFRandomReader reader;
        reader.setStructureHandler(structure);
        reader.open(in);
        reader.readStructure();
        // Without a random index pack only the header partition is known.
        EXPECT_EQ(log, (std::vector<std::string>{"startStream", "startPartition(header, this 0, pack 108)",
                                                 "endPartition(header)", "randomIndex(1@" + std::to_string(runIn) + ")",
                                                 "endStream"}));
    }
}

TEST(MXFRandomReader, ReadsTheHeaderMetadataOfOnePartition)
{
    TestFile const f = variableFile();
    std::istringstream in(f.bytes);
    ItemLog log;
    MXFRandomReader reader;
    reader.setMetadataHandler(log);
    reader.open(in);
    reader.readMetadata(0);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"start", "238x180", "end"}));
    log.lines.clear();
    // The body partition has no header metadata, so the handler is not called at all, not even for
    // a start and an end.
    reader.readMetadata(1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{}));
}

TEST(MXFRandomReader, GivesIndexEntriesAsStreamPositionsWhenAsked)
{
    for (std::size_t runIn : {0, 700}) {
        TestFile const f = variableFile();
        std::istringstream in(std::string(runIn, '\0') + f.bytes);
        SegmentLog asStored, asPositions;
        MXFRandomReader reader;
        reader.open(in);
        // Handlers can be changed between reads of an open reader; each log receives only the read
        // made while it was set.
        reader.setIndexHandler(asStored);
        reader.readIndex(1, false);
        reader.setIndexHandler(asPositions);
        reader.readIndex(1, true);
        ASSERT_EQ(asStored.segments.size(), 1u);
        ASSERT_EQ(asPositions.segments.size(), 1u);
        std::vector<unsigned long long> offsets, positions, expected;
        for (auto const& entry : asStored.segments[0].indexEntryArray)
            offsets.push_back(entry.streamOffset);
        for (auto const& entry : asPositions.segments[0].indexEntryArray)
            positions.push_back(entry.streamOffset);
        for (unsigned long long unit : f.units)
            expected.push_back(unit + runIn);
        // Unit 3 is stored as offset 360. It lies at 776 + 108 = 884 in the file, behind the pack
        // of the second body partition, so with a run-in of 700 its position is 1584.
        EXPECT_EQ(offsets, (std::vector<unsigned long long>{0, 100, 220, 360, 520}));
        EXPECT_EQ(positions, expected);
    }
}

// --- damaged random index packs ----------------------------------------------------

struct RipCase {
    char const* name;
    friend void PrintTo(RipCase const& c, std::ostream* out) { *out << c.name; }
    // Receives the partition positions of the constant-size file, header first and footer second,
    // and returns the octets to put at its end.
    std::function<std::string(std::vector<unsigned long long> const&)> rip;
    std::string expected;
};

class DamagedRandomIndex : public ::testing::TestWithParam<RipCase> {};

// A random index pack that cannot be right is no error: the scan falls back
// to the header partition, and its essence still reads.
TEST_P(DamagedRandomIndex, FallsBackToTheHeaderPartition)
{
    std::vector<std::string> log;
    StructureLog structure(log);
    ItemLog essence;
    std::istringstream in(constantFile(GetParam().rip).bytes);
    MXFRandomReader reader;
    reader.setStructureHandler(structure);
    reader.setEssenceHandler(essence);
    reader.open(in);
    reader.readStructure();
    // Unit 5 starts at 5 x 100 in the header partition's essence, so it can be read whether or not
    // the footer is known.
    reader.readEssence(1, 5);
    // The random index is the last event but one, just before the end of the stream.
    EXPECT_EQ(log.at(log.size() - 2), GetParam().expected);
    EXPECT_EQ(essence.lines, (std::vector<std::string>{"start", "5x80", "end"}));
}

// The intact pack lists both partitions and so proves that a good pack is used. In the other cases
// the footer must be gone from the result: one bad entry discards the whole pack, and the single
// entry 1@0 comes from the header partition.
INSTANTIATE_TEST_SUITE_P(
    Packs, DamagedRandomIndex,
    ::testing::Values(
        RipCase{"Intact",
                [](auto const& at) { return ripBytes({{1, at[0]}, {0, at[1]}}); },
                "randomIndex(1@0 0@" + std::to_string(constantFile().partitions[1]) + ")"},
        RipCase{"EntryPastTheEnd", [](auto const& at) { return ripBytes({{1, at[0]}, {0, 1ULL << 40}}); },
                "randomIndex(1@0)"},
        RipCase{"EntriesOutOfOrder", [](auto const& at) { return ripBytes({{0, at[1]}, {1, at[0]}}); },
                "randomIndex(1@0)"},
        RipCase{"OverallLengthBeyondTheFile",
                [](auto const& at) {
                    std::string rip = ripBytes({{1, at[0]}, {0, at[1]}});
                    // The last four octets of a random index pack give its overall length.
                    // 0xFFFFFFF0 is nearly 4 GiB, so a search that went back by that much would
                    // land before the start of the file.
                    rip.replace(rip.size() - 4, 4, "\xFF\xFF\xFF\xF0");
                    return rip;
                },
                "randomIndex(1@0)"},
        RipCase{"NoPack", [](auto const&) { return std::string(); }, "randomIndex(1@0)"}),
    [](auto const& info) { return std::string(info.param.name); });

// Partitions whose header regions claim far more than lies before the next
// partition: each partition's scan ends where the next listed one begins, so
// opening visits every item about once, not once per partition before it.
TEST(MXFRandomReader, ScansEachPartitionOnlyUpToTheNext)
{
    // Counts the reads (a key, a length or a value each) the scan makes.
    class CountingBuffer : public std::stringbuf {
    public:
        using std::stringbuf::stringbuf;
        // Counts calls and not octets, so the limit below is on the number of steps the scan
        // takes.
        std::size_t reads = 0;

    protected:
        std::streamsize xsgetn(char* to, std::streamsize count) override
        {
            ++reads;
            return std::stringbuf::xsgetn(to, count);
        }
    };
    constexpr std::size_t Partitions = 32, ItemsEach = 32;
    std::string const item = itemBytes(DarkItemKey, 36, 0xEE);
    std::string bytes;
    MXFRandomIndex rip;
    for (std::size_t n = 0; n < Partitions; ++n) {
        // Taken before the pack is appended, when the size of the stream is still the position of
        // this partition.
        rip.push_back({1, bytes.size()});
        // The header region claims 2^40 octets, far beyond the file, so only the next entry of the
        // random index can end a partition's scan. An index is announced as well, though none is
        // written.
        Partition const value = Partition().at(bytes.size()).headerBytes(1ULL << 40).index(1, 1).body(1);
        bytes += packBytes(n == 0 ? HeaderClosedCompletePartitionPackKey : BodyClosedCompletePartitionPackKey, value);
        for (std::size_t i = 0; i < ItemsEach; ++i)
            bytes += item;
    }
    bytes += ripBytes(rip);
    CountingBuffer buffer(bytes);
    std::istream in(&buffer);
    MXFRandomReader reader;
    // The scan finds no index segment, so open() ends in this failure. The reads it made up to
    // then are what the next line checks.
    EXPECT_CONTRACT(reader.open(in), "found index");
    // The limit is 4 x 32 x 33 = 4224 reads, up to four for each pack or item. If each partition
    // were scanned to the end of the file there would be 33 x (32 + 31 + ... + 1) = 17424 visits,
    // far over it.
    EXPECT_LT(buffer.reads, 4 * Partitions * (ItemsEach + 1));
}

// --- refusals ------------------------------------------------------------------------

struct RefusalCase {
    char const* name;
    friend void PrintTo(RefusalCase const& c, std::ostream* out) { *out << c.name; }
    std::function<std::string()> file;
    // Runs after open() on the same reader; cases whose file must already fail to open pass
    // Nothing.
    std::function<void(MXFRandomReader&)> read;
    std::string expected;
};

class RandomReaderRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RandomReaderRefusal, FailsItsContract)
{
    // The file is built outside the checked call, so only a failure from the reader can match the
    // expected text.
    std::istringstream in(GetParam().file());
    MXFRandomReader reader;
    // Opening and reading share one call, and the text of the contract that failed tells which
    // check stopped it. If nothing fails, the result cannot match the expected text.
    EXPECT_EQ(contractFailure([&] {
                  reader.open(in);
                  GetParam().read(reader);
              }),
              GetParam().expected);
}

auto const Nothing = [](MXFRandomReader&) {};

// The limits are met exactly where that is possible: the index ends at unit 4, so unit 5 is
// refused, and partitions 0 to 3 exist, so 4 is refused. In the overflow case 2^60 x 100 does not
// fit into 64 bits, and the unit must be refused before such a product is used as an offset.
INSTANTIATE_TEST_SUITE_P(
    Cases, RandomReaderRefusal,
    ::testing::Values(
        RefusalCase{"NoIndexInTheHeader",
                    [] {
                        // The footer's position of 308 is the header pack of 108 octets plus 200
                        // octets of metadata.
                        return packBytes(HeaderClosedCompletePartitionPackKey, Partition().headerBytes(Metadata.size())) +
                               Metadata + packBytes(FooterClosedCompletePartitionPackKey, Partition().at(308));
                    },
                    Nothing, "found index"},
        RefusalCase{"DurationAndEntriesDisagree",
                    [] { return variableFile([](auto& s) { s.indexDuration = 4; }).bytes; }, Nothing,
                    "correct index duration"},
        RefusalCase{"ConstantSizeWithEntries",
                    [] { return variableFile([](auto& s) { s.editUnitByteCount = 100; }).bytes; }, Nothing,
                    "valid index entry array"},
        RefusalCase{"RandomIndexNamesNoPartition",
                    [] {
                        // The second entry names the place where the random index pack itself
                        // begins. It lies inside the file and after the first entry, so the pack
                        // passes as plausible and there is no fallback; opening fails when no
                        // partition pack is found there.
                        TestFile f = constantFile();
                        unsigned long long const rip = f.bytes.size();
                        return f.bytes + ripBytes({{1, 0}, {0, rip}});
                    },
                    Nothing, "found partition pack"},
        RefusalCase{"EditUnitBeyondTheIndex", [] { return variableFile().bytes; },
                    [](MXFRandomReader& r) { r.readEssence(1, 5); }, "found edit unit in index"},
        RefusalCase{"UnknownBodyStream", [] { return variableFile().bytes; },
                    [](MXFRandomReader& r) { r.readEssence(2, 0); }, "found edit unit in index"},
        RefusalCase{"OffsetBeyondTheStream",
                    [] {
                        // Only the entry of unit 2 is changed, and unit 2 is then read. The file
                        // still opens with this index; the offset is refused when it is about to
                        // be used.
                        return variableFile([](auto& s) { s.indexEntryArray[2].streamOffset = 1ULL << 62; }).bytes;
                    },
                    [](MXFRandomReader& r) { r.readEssence(1, 2); }, "valid stream position"},
        RefusalCase{"ConstantSizeOffsetOverflows", [] { return constantFile().bytes; },
                    [](MXFRandomReader& r) { r.readEssence(1, 1ULL << 60); }, "found edit unit in index"},
        RefusalCase{"NoSuchPartition", [] { return variableFile().bytes; },
                    [](MXFRandomReader& r) { r.readMetadata(4); }, "has partition"},
        RefusalCase{"HeaderRunsPastTheEnd",
                    [] {
                        // The new header pack is as long as the old one, 108 octets, so every
                        // position in the random index and the index table still holds.
                        TestFile f = variableFile();
                        MXFPartitionValue value = Partition().headerBytes(1ULL << 40);
                        return packBytes(HeaderClosedCompletePartitionPackKey, value) + f.bytes.substr(108);
                    },
                    [](MXFRandomReader& r) { r.readMetadata(0); }, "valid stream position"}),
    [](auto const& info) { return std::string(info.param.name); });

// Each operation is tried on a reader that was never opened, and each must fail on the same
// contract before it touches a stream.
TEST(MXFRandomReader, RefusesEveryReadUntilOpened)
{
    MXFRandomReader reader;
    for (auto const& read : std::vector<std::function<void()>>{
             [&] { reader.readStructure(); }, [&] { reader.readMetadata(0); }, [&] { reader.readIndex(1, true); },
             [&] { reader.readEssence(1); }})
        EXPECT_EQ(contractFailure(read), "is initialized");
}

// --- the aligned file source ---------------------------------------------------------

// The scan reads the file in small blocks, and the source is back to large
// blocks once the reader is open.
TEST(PaldRandomReader, ScansThroughTheAlignedSourceInSmallBlocks)
{
    // Notes the size asked for in each read and passes the call on. The sizes are requests, so a
    // block of 65536 shows up even though the file is much smaller.
    struct Reads : ombra::file_calls {
        std::vector<std::size_t> counts;
        ssize_t read(int fd, void* buffer, std::size_t count) override
        {
            counts.push_back(count);
            return file_calls::read(fd, buffer, count);
        }
    };
    // The process number keeps test runs that share a temporary folder from writing to the same
    // file.
    std::string const path =
        (std::filesystem::temp_directory_path() / ("random_reader_" + std::to_string(getpid()) + ".mxf")).string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the source opens it.
    std::ofstream(path, std::ios::binary) << variableFile().bytes;
    auto calls = std::make_shared<Reads>();
    ombra::lyrn_source source(calls);
    source.open(path, std::ios_base::in, 0);
    // The stream works on a copy of the source. The recorder is shared by pointer, so reads made
    // through the copy are counted too.
    auto stream = std::make_shared<boost::iostreams::stream<ombra::lyrn_source>>(source, 65536);

    std::shared_ptr<PaldRandomReader> const reader = createPaldRandomReader(stream);
    reader->readStructure();
    ASSERT_FALSE(calls->counts.empty());
    // The largest request must be 512, so not one read of the scan or of the structure used a
    // large block.
    EXPECT_EQ(*std::max_element(calls->counts.begin(), calls->counts.end()), 512u);
    EXPECT_EQ(source.hints() & ombra::lyrn_small_blocks, 0);
    // Without this the small reads of the scan would stay in the list, and the next check could
    // not be tied to the essence read alone.
    calls->counts.clear();
    reader->readEssence(1);
    EXPECT_EQ(*std::max_element(calls->counts.begin(), calls->counts.end()), 65536u);
    std::filesystem::remove(path);
}

// --- the exported factories ----------------------------------------------------------

TEST(PaldFactories, NameTheToolkit)
{
    ProductVersion const version = getPaldToolkitVersion();
    // Compared as one list, so a failure prints all five numbers together.
    EXPECT_EQ((std::vector<unsigned>{version.major, version.minor, version.tertiary, version.patchLevel,
                                     version.releaseType}),
              (std::vector<unsigned>{1, 3, 0, 0, 5}));
    EXPECT_EQ(getPaldPlatform(), L"VORN Pald Kit (Linux)");
    EXPECT_TRUE(createPaldDefaultMetadataFactory()->canHandleSetKey(PrefaceKey));
}

// Creating a reader reads nothing; its first operation does.
TEST(PaldFactories, ReadNothingBeforeTheFirstOperation)
{
    // Counts the virtual calls through which a stream refills, reads blocks or seeks. Each
    // override counts first and then leaves the work to the string buffer, so the reader sees
    // ordinary behaviour.
    class CountingBuffer : public std::stringbuf {
    public:
        using std::stringbuf::stringbuf;
        int calls = 0;

    protected:
        int_type underflow() override { return ++calls, std::stringbuf::underflow(); }
        std::streamsize xsgetn(char* s, std::streamsize n) override { return ++calls, std::stringbuf::xsgetn(s, n); }
        pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override
        {
            return ++calls, std::stringbuf::seekoff(off, dir, which);
        }
        pos_type seekpos(pos_type pos, std::ios_base::openmode which) override
        {
            return ++calls, std::stringbuf::seekpos(pos, which);
        }
    };
    struct CountedStream : std::istream {
        CountingBuffer buffer;
        // The base class is constructed before the buffer member exists, so it starts with a null
        // buffer. rdbuf() then attaches the real one and also clears the error state that the null
        // buffer caused.
        explicit CountedStream(std::string const& text) : std::istream(nullptr), buffer(text) { rdbuf(&buffer); }
    };
    auto stream = std::make_shared<CountedStream>(constantFile().bytes);
    // Both readers are made on the same stream, and the count must still be 0 after the two
    // factories have run.
    std::shared_ptr<PaldReader> const reader = createPaldReader(stream);
    std::shared_ptr<PaldRandomReader> const randomReader = createPaldRandomReader(stream);
    EXPECT_EQ(stream->buffer.calls, 0);
    // The counterpart to the check above: it shows that the counter does notice the reader once it
    // starts working.
    randomReader->readStructure();
    EXPECT_GT(stream->buffer.calls, 0);
}

} // namespace
