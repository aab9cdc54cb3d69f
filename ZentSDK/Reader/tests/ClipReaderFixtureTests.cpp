// The clip reader over every disc clip fixture: whatever the read pattern,
// through the body cache with however many segments or straight from the
// separate files, or both on one handle, it delivers the bytes of the file
// that assembleClipFile writes straight from the layout and the renderers;
// its size is fixed at open and is what the listing reports; cached bytes
// are served without touching a file, and a sequential pass reads each
// separate file once a read; a failed read delivers nothing and moves
// nothing. Views give the bytes reads give, and a separate file cut under a
// view fails as it fails a read, without ending the process.
#include "ZentSDK/Reader/ClipReader.h"
#include "Devices/Volumes.h"
#include "TestSupport/Fixtures.h"

#include "ClipGathering.h"
#include "ClipReaderSupport.h"
#include "ReaderTestSupport.h"
#include "ZentSDK/Reader/FileStructureDatabase/FileStructureDatabase.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/InterleavedFileSynthesizer.h"
#include "ZentSDK/Reader/RealtimeFileReader/RealtimeFileReader.h"
#include "ZentSDK/SDKCommon/MXFUtil.h"
#include "ZentSDK/TestSupport/CountingFileIO.h"
#include "ZentSDK/TestSupport/OutputCapture.h"
#include "ZentSDK/TestSupport/XMLFailure.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace ZENTCORE;
using namespace ZENTCORE::NS_ClipReader;
using Bytes = std::vector<unsigned char>;

namespace {

constexpr unsigned SegmentFlags[] = {0, FewCachedSegmentsFlag};

std::string segmentsText(unsigned flags)
{
    return flags != 0 ? "2 segments" : "32 segments";
}

// How a handle is opened: its segments, and whether its edit units come
// through the body cache or straight from the separate files.
struct Way {
    unsigned flags;
    ClipBodyReads reads;
};
constexpr Way Ways[] = {
    {0, ClipBodyReads::Cached},
    {FewCachedSegmentsFlag, ClipBodyReads::Cached},
    {0, ClipBodyReads::Direct},
    {FewCachedSegmentsFlag, ClipBodyReads::Direct},
};

std::string wayText(Way const& way)
{
    return segmentsText(way.flags) + (way.reads == ClipBodyReads::Direct ? ", direct" : ", cached");
}

std::shared_ptr<ClipReader> openClip(DiscClip const& clip, Way const& way,
                                     std::shared_ptr<SeparateFileIO> io = nullptr)
{
    return openClip(clip, way.flags, std::move(io), way.reads);
}

// Vector reads and plain reads over all files, and the most vector reads
// of one file.
struct Touches {
    unsigned vectorReads = 0;
    unsigned plainReads = 0;
    unsigned vectorReadsOfOneFile = 0;
};

Touches touches(CountingFileIO const& io)
{
    Touches sum;
    for (auto const& [path, counts] : io.counts()) {
        sum.vectorReads += counts.vectorReads;
        sum.plainReads += counts.reads - counts.vectorReads;
        sum.vectorReadsOfOneFile = std::max(sum.vectorReadsOfOneFile, counts.vectorReads);
    }
    return sum;
}

// The oracle's bytes of a read at `at`.
Bytes fileSlice(Bytes const& file, long long at, long long count)
{
    long long const end = std::min<long long>(at + count, static_cast<long long>(file.size()));
    if (at >= end)
        return {};
    return Bytes(file.begin() + at, file.begin() + end);
}

// The reads that cross a part of the file into the next: header and body,
// each HD body partition boundary (the last edit units of one partition,
// the pack and index segment of the next and its first edit units), a read
// starting inside a pack and one inside an index segment, the segment
// boundaries, the body and the footer, the last byte and past the end.
std::vector<ByteExtent> boundaryReads(FileStructureDatabase const& layout, unsigned frames)
{
    std::vector<ByteExtent> reads;
    long long const header = layout.getHeaderExtent().sup();
    reads.push_back({header - 1000, 2000});
    for (unsigned k = 1; k < layout.getNumberOfBodyPartitions(); ++k) {
        ByteExtent const partition = layout.getBodyPartitionExtent(k);
        unsigned const first = layout.getEditUnitExtentFromPartition(k + 1).start;
        long long const from = layout.getExtentFromEditUnit(first - 2).start + 3;
        long long const to = layout.getExtentFromEditUnit(std::min(first + 1, frames - 1)).sup() - 3;
        reads.push_back({from, to - from});
        reads.push_back({partition.start + 100, 2000});
        reads.push_back({partition.start + 512 + 7, layout.getNonEssenceDataSize(k)});
    }
    for (unsigned eu : {60u, 120u})
        if (eu < frames) {
            long long const from = layout.getExtentFromEditUnit(eu - 1).start + 5;
            reads.push_back({from, layout.getExtentFromEditUnit(eu).start + 10 - from});
        }
    long long const footer = layout.getFooterExtent().start;
    long long const size = layout.getFileSize();
    reads.push_back({footer - 300, 600});
    reads.push_back({size - 1, 1});
    reads.push_back({size - 3, 100});
    reads.push_back({size, 10});
    return reads;
}

// The separate files the failure tests cut: the picture (V01) or the first
// sound file (A01) of a D-10 clip and of an MPEG HD one.
struct CutFile {
    char const* clip;
    bool audio;
};
constexpr CutFile CutFiles[] = {{"d10_50_625", false}, {"d10_50_625", true}, {"hd_25_4ch", false}, {"hd_25_4ch", true}};

// Where a test's touches of viewed bytes go, so that they are made.
volatile unsigned touchedSum = 0;

// `count` bytes viewed at `at`, the spans joined: what the view gave, and
// its count, which must be the spans' sum.
Bytes viewClipAt(ClipReader& reader, long long at, unsigned count)
{
    reader.Seek(at, nullptr, _ZENT_SEEK_BEGIN);
    std::vector<ClipSpan> spans{{nullptr, 1}};
    unsigned viewed = ~0u;
    reader.View(count, spans, &viewed);
    Bytes bytes;
    for (ClipSpan const& span : spans) {
        EXPECT_GT(span.size, 0);
        bytes.insert(bytes.end(), span.bytes, span.bytes + span.size);
    }
    EXPECT_EQ(bytes.size(), viewed);
    return bytes;
}

Bytes bytesOfFile(std::string const& path)
{
    return readFileBytes(path);
}

Bytes garbled(std::string const& path)
{
    Bytes bytes = readFileBytes(path);
    std::fill(bytes.begin(), bytes.begin() + 4096, 0x5A);
    return bytes;
}

class ClipReaderFixtures : public testing::TestWithParam<std::string> {
protected:
    DiscClip const& clip() const { return discClipFixture(GetParam()); }
    Bytes const& oracle() const { return assembledClipBytes(GetParam()); }
};

} // namespace

// Sequential reads of 64 KiB and 1 MiB give the whole file, and nothing
// after it.
TEST_P(ClipReaderFixtures, SequentialReadsGiveTheAssembledFile)
{
    for (Way const& way : Ways)
        for (unsigned chunk : {65536u, 1u << 20}) {
            SCOPED_TRACE(wayText(way) + ", reads of " + std::to_string(chunk));
            auto const reader = openClip(clip(), way);
            Bytes all, buffer(chunk);
            unsigned got = 0;
            do {
                reader->Read(buffer.data(), chunk, &got);
                all.insert(all.end(), buffer.begin(), buffer.begin() + got);
            } while (got == chunk);
            EXPECT_EQ(got, static_cast<unsigned>(oracle().size() % chunk));
            EXPECT_EQ(all.size(), oracle().size());
            EXPECT_TRUE(all == oracle());
            reader->Read(buffer.data(), chunk, &got);
            EXPECT_EQ(got, 0u);
        }
}

// Reads of random sizes at random places; SKIFFA_SEED=n replays a failure.
TEST_P(ClipReaderFixtures, RandomReadsGiveTheAssembledBytes)
{
    char const* const given = std::getenv("SKIFFA_SEED");
    unsigned const seed = given != nullptr ? static_cast<unsigned>(std::stoul(given)) : std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    long long const size = static_cast<long long>(oracle().size());
    for (Way const& way : Ways) {
        SCOPED_TRACE(wayText(way));
        auto const reader = openClip(clip(), way);
        for (int n = 0; n < 16; ++n) {
            long long const at = std::uniform_int_distribution<long long>(0, size - 1)(random);
            unsigned const count = std::uniform_int_distribution<unsigned>(1, 3u << 20)(random);
            EXPECT_TRUE(readClipAt(*reader, at, count) == fileSlice(oracle(), at, count)) << count << " at " << at;
        }
    }
}

// Reads going backwards from the end, each just before the one before it.
TEST_P(ClipReaderFixtures, BackwardReadsGiveTheAssembledBytes)
{
    long long const size = static_cast<long long>(oracle().size());
    unsigned const chunk = 300000;
    for (Way const& way : Ways) {
        SCOPED_TRACE(wayText(way));
        auto const reader = openClip(clip(), way);
        for (long long end = size; end > 0; end -= chunk) {
            long long const at = std::max(0LL, end - chunk);
            ASSERT_TRUE(readClipAt(*reader, at, static_cast<unsigned>(end - at)) == fileSlice(oracle(), at, end - at))
                << at;
        }
    }
}

TEST_P(ClipReaderFixtures, ReadsAcrossPartsGiveTheAssembledBytes)
{
    auto const layout = createFileStructureDatabase(gather(clip(), _ZENT_DATA_ITEM_MODE_ON).facts);
    auto const reads = boundaryReads(*layout, clip().frames);
    for (Way const& way : Ways) {
        SCOPED_TRACE(wayText(way));
        auto const reader = openClip(clip(), way);
        for (ByteExtent const& read : reads) {
            Bytes const bytes = readClipAt(*reader, read.start, static_cast<unsigned>(read.size));
            EXPECT_TRUE(bytes == fileSlice(oracle(), read.start, read.size)) << read.size << " at " << read.start;
            long long position = -1;
            reader->Seek(0, &position, _ZENT_SEEK_CURRENT);
            EXPECT_EQ(position, read.start + static_cast<long long>(bytes.size()));
        }
    }
}

// Sent to a pipe, a file or a socket, the
// bytes are those Read gives: the whole file at once, every stretch that
// crosses a part into the next (edit units cut before and after their
// pictures, the header, the partitions, the footer, the ends), a pass in
// pieces that cut pictures anywhere, and nothing at the end; the position
// moves past what was sent. Straight from the files (the pictures moved by
// the kernel) and through the body cache (read, then written) alike.
TEST_P(ClipReaderFixtures, SentBytesAreTheAssembledBytes)
{
    using namespace ZentTesting;
    auto const layout = createFileStructureDatabase(gather(clip(), _ZENT_DATA_ITEM_MODE_ON).facts);
    std::vector<ByteExtent> stretches = boundaryReads(*layout, clip().frames);
    long long const size = static_cast<long long>(oracle().size());
    stretches.insert(stretches.begin(), {0, size + 100});
    for (ClipBodyReads const reads : {ClipBodyReads::ByRequest, ClipBodyReads::Cached})
        for (OutputKind const kind : OutputKinds) {
            SCOPED_TRACE(outputKindText(kind) + (reads == ClipBodyReads::Cached ? ", cached" : ", by request"));
            auto const reader = openClip(clip(), 0, nullptr, reads);
            for (ByteExtent const& stretch : stretches) {
                unsigned sent = ~0u;
                reader->Seek(stretch.start, nullptr, _ZENT_SEEK_BEGIN);
                Bytes const got = captureOutput(
                    kind, [&](int fd) { reader->Send(fd, static_cast<unsigned>(stretch.size), &sent); });
                Bytes const wanted = fileSlice(oracle(), stretch.start, stretch.size);
                EXPECT_EQ(sent, wanted.size()) << stretch.size << " at " << stretch.start;
                EXPECT_TRUE(got == wanted) << stretch.size << " at " << stretch.start;
                long long position = -1;
                reader->Seek(0, &position, _ZENT_SEEK_CURRENT);
                EXPECT_EQ(position, std::min(stretch.start + stretch.size, size));
            }
            // A pass in pieces of a prime size, so that the batches' ends
            // fall inside pictures.
            reader->Seek(0, nullptr, _ZENT_SEEK_BEGIN);
            Bytes const pass = captureOutput(kind, [&](int fd) {
                unsigned sent = 0;
                do
                    reader->Send(fd, 1000003, &sent);
                while (sent != 0);
            });
            EXPECT_TRUE(pass == oracle());
        }
}

// A view of a range gives the bytes a read of it gives and moves the
// position as far: inside one picture, an edit unit whole (the picture,
// the sound of every channel, the made elements between them), from the
// middle of one edit unit to the middle of the next, every range across the
// file's parts (header, partitions, footer), at the end and past it; on one
// handle in that order, then a whole pass in 64 KiB and 1 MiB views, with
// the body cache's reads or straight from the files (ByRequest; an optical
// drive's handle, Cached, views what it reads).
TEST_P(ClipReaderFixtures, ViewsGiveTheBytesReadsGive)
{
    auto const layout = createFileStructureDatabase(gather(clip(), _ZENT_DATA_ITEM_MODE_ON).facts);
    unsigned const middle = clip().frames / 2;
    ByteExtent const unit = layout->getExtentFromEditUnit(middle);
    std::vector<ByteExtent> ranges{{unit.start + unit.size / 2, 1000},
                                   unit,
                                   {unit.start + unit.size / 2, unit.size},
                                   layout->getExtentFromEditUnitExtent({0, clip().frames})};
    for (ByteExtent const& range : boundaryReads(*layout, clip().frames))
        ranges.push_back(range);
    long long const size = static_cast<long long>(oracle().size());
    for (ClipBodyReads const reads : {ClipBodyReads::ByRequest, ClipBodyReads::Cached}) {
        SCOPED_TRACE(reads == ClipBodyReads::Cached ? "cached" : "by request");
        auto const viewer = openClip(clip(), 0, nullptr, reads);
        auto const reader = openClip(clip(), 0, nullptr, reads);
        for (ByteExtent const& range : ranges) {
            Bytes const viewed = viewClipAt(*viewer, range.start, static_cast<unsigned>(range.size));
            Bytes const read = readClipAt(*reader, range.start, static_cast<unsigned>(range.size));
            EXPECT_TRUE(viewed == read) << range.size << " at " << range.start;
            EXPECT_TRUE(viewed == fileSlice(oracle(), range.start, range.size)) << range.size << " at " << range.start;
            long long position = -1;
            viewer->Seek(0, &position, _ZENT_SEEK_CURRENT);
            EXPECT_EQ(position, std::min(range.start + range.size, size));
        }
        for (unsigned chunk : {65536u, 1u << 20}) {
            SCOPED_TRACE("views of " + std::to_string(chunk));
            viewer->Seek(0, nullptr, _ZENT_SEEK_BEGIN);
            Bytes all;
            std::vector<ClipSpan> spans;
            unsigned viewed = 0;
            do {
                viewer->View(chunk, spans, &viewed);
                for (ClipSpan const& span : spans)
                    all.insert(all.end(), span.bytes, span.bytes + span.size);
            } while (viewed != 0);
            EXPECT_TRUE(spans.empty());
            EXPECT_TRUE(all == oracle());
        }
    }
}

// A view's spans stay as they were while its handle reads on before they are
// used: the view covers the second half of an edit unit and the first half of
// the next (made bytes of both, where the clip makes any), and the reads that
// follow straight from the separate files cut each of the next three.
TEST_P(ClipReaderFixtures, AViewsSpansStayWhileItsHandleReadsOn)
{
    auto const layout = createFileStructureDatabase(gather(clip(), _ZENT_DATA_ITEM_MODE_ON).facts);
    ASSERT_GE(clip().frames, 6u);
    auto const half = [&](unsigned editUnit) {
        ByteExtent const unit = layout->getExtentFromEditUnit(editUnit);
        return unit.start + unit.size / 2;
    };
    auto const handle = openClip(clip(), 0, nullptr, ClipBodyReads::Direct);
    long long const from = half(1);
    long long const to = half(2);
    handle->Seek(from, nullptr, _ZENT_SEEK_BEGIN);
    std::vector<ClipSpan> spans;
    unsigned viewed = 0;
    handle->View(static_cast<unsigned>(to - from), spans, &viewed);
    ASSERT_EQ(viewed, to - from);
    for (unsigned editUnit = 3; editUnit <= 5; ++editUnit) {
        long long const at = half(editUnit - 1);
        EXPECT_TRUE(readClipAt(*handle, at, static_cast<unsigned>(half(editUnit) - at)) ==
                    fileSlice(oracle(), at, half(editUnit) - at))
            << editUnit;
    }
    Bytes seen;
    for (ClipSpan const& span : spans)
        seen.insert(seen.end(), span.bytes, span.bytes + span.size);
    EXPECT_TRUE(seen == fileSlice(oracle(), from, to - from));
}

// One handle that reads a stretch in order, then at random, then in order
// again takes its edit units straight from the separate files for the
// ordered reads and through the body cache for the random ones, and gives
// the assembled bytes throughout. A handle of ordinary files chooses so by
// itself.
TEST_P(ClipReaderFixtures, OrderedAndRandomReadsOnOneHandleGiveTheAssembledBytes)
{
    long long const size = static_cast<long long>(oracle().size());
    std::mt19937 random(GetParam().size());
    for (unsigned flags : SegmentFlags) {
        SCOPED_TRACE(segmentsText(flags));
        auto const io = std::make_shared<CountingFileIO>();
        auto const reader = openClip(clip(), flags, io);
        EXPECT_EQ(reader->GetBodyReads(), ClipBodyReads::ByRequest);
        auto const inOrder = [&](long long from, long long to) {
            for (long long at = from; at < to; at += 1 << 20)
                ASSERT_TRUE(readClipAt(*reader, at, 1u << 20) == fileSlice(oracle(), at, 1 << 20)) << at;
        };
        inOrder(0, size / 2);
        EXPECT_GT(touches(*io).vectorReads, 0u);
        io->reset();
        for (int n = 0; n < 8; ++n) {
            long long const at = std::uniform_int_distribution<long long>(0, size - 1)(random);
            unsigned const count = std::uniform_int_distribution<unsigned>(1, 100000)(random);
            ASSERT_TRUE(readClipAt(*reader, at, count) == fileSlice(oracle(), at, count)) << count << " at " << at;
        }
        EXPECT_GT(touches(*io).plainReads, 0u);
        io->reset();
        inOrder(size / 2, size);
        EXPECT_GT(touches(*io).vectorReads, 0u);
    }
}

// A pass of 1 MiB reads straight from the separate files reads each file at
// most once a read, with one vector read of the ranges it needs there; a
// handle that chooses by request reads the whole pass so, its first read
// from the header into the body included. Afterwards, on such a handle,
// ranges read at random through the body cache are read from the files
// once; a second pass over them reads nothing.
TEST_P(ClipReaderFixtures, AnOrderedPassReadsEachFileOnceARead)
{
    std::shared_ptr<CountingFileIO> io;
    std::shared_ptr<ClipReader> reader;
    long long size = 0;
    for (ClipBodyReads const reads : {ClipBodyReads::Direct, ClipBodyReads::ByRequest}) {
        io = std::make_shared<CountingFileIO>();
        reader = openClip(clip(), 0, io, reads);
        size = reader->GetFileSize();
        Bytes buffer(1 << 20);
        unsigned got = 0;
        for (long long at = 0; at < size; at += got) {
            io->reset();
            reader->Read(buffer.data(), 1u << 20, &got);
            ASSERT_TRUE(Bytes(buffer.begin(), buffer.begin() + got) == fileSlice(oracle(), at, got)) << at;
            Touches const read = touches(*io);
            EXPECT_EQ(read.plainReads, 0u) << static_cast<int>(reads) << " at " << at;
            EXPECT_LE(read.vectorReadsOfOneFile, 1u) << static_cast<int>(reads) << " at " << at;
        }
    }

    // Far apart, and each shorter than an edit unit, so each is read cached.
    io = std::make_shared<CountingFileIO>();
    reader = openClip(clip(), 0, io);
    std::vector<ByteExtent> ranges;
    for (long long k = 1; k < 8; ++k)
        ranges.push_back({size * k / 8, 3000});
    for (int pass = 0; pass < 2; ++pass) {
        io->reset();
        for (ByteExtent const& range : ranges)
            ASSERT_TRUE(readClipAt(*reader, range.start, static_cast<unsigned>(range.size)) ==
                        fileSlice(oracle(), range.start, range.size))
                << range.start;
        EXPECT_EQ(io->total().reads == 0, pass == 1) << "pass " << pass;
    }
}

// Read in 64 KiB pieces off storage that is no optical drive, a clip's
// files are called only for its pictures: the sound and real-time
// metadata, a few KiB an edit unit, are copied from mappings of their files
// (a read call for each cost more than its copy). An optical drive's files
// are never mapped.
TEST_P(ClipReaderFixtures, SmallReadsCallTheFilesOnlyForThePictures)
{
    std::string const video = std::filesystem::path(clip().videoPath).filename().string();
    for (ClipBodyReads const reads : {ClipBodyReads::Direct, ClipBodyReads::Cached}) {
        SCOPED_TRACE(reads == ClipBodyReads::Direct ? "direct" : "cached");
        auto const io = std::make_shared<CountingFileIO>();
        io->setMaps(true);
        auto const reader = openClip(clip(), 0, io, reads);
        io->reset();
        long long const size = reader->GetFileSize();
        Bytes buffer(64 << 10);
        unsigned got = 0;
        unsigned pieces = 0;
        for (long long at = 0; at < size; at += got, ++pieces) {
            reader->Read(buffer.data(), 64u << 10, &got);
            ASSERT_GT(got, 0u) << at;
            ASSERT_TRUE(Bytes(buffer.begin(), buffer.begin() + got) == fileSlice(oracle(), at, got)) << at;
        }
        ASSERT_FALSE(io->counts().empty());
        for (auto const& [path, counts] : io->counts()) {
            SCOPED_TRACE(path);
            if (reads == ClipBodyReads::Cached) {
                EXPECT_EQ(counts.maps, 0u);
            } else if (path.ends_with(video)) {
                EXPECT_LE(counts.reads, pieces);
            } else {
                EXPECT_EQ(counts.reads, 0u);
                EXPECT_GT(counts.maps, 0u);
            }
        }
    }
}

// The size is the layout's, the same listed as opened and at a second open,
// before anything is read; the sequential test reads exactly that many bytes.
TEST_P(ClipReaderFixtures, SizeIsFixedAtOpenAndListedTheSame)
{
    ClipVolume const volume(clip().disc, clip().spec.clipId);
    long long const listed = volume.listedSize(clip().spec.clipId);
    auto const layout = createFileStructureDatabase(gather(clip(), _ZENT_DATA_ITEM_MODE_ON).facts);
    EXPECT_EQ(listed, layout->getFileSize());
    EXPECT_EQ(listed, static_cast<long long>(oracle().size()));
    EXPECT_EQ(volume.open(clip().spec.clipId)->GetFileSize(), listed);
    EXPECT_EQ(volume.listedSize(clip().spec.clipId), listed);
    EXPECT_EQ(volume.open(clip().spec.clipId, FewCachedSegmentsFlag)->GetFileSize(), listed);
}

INSTANTIATE_TEST_SUITE_P(Family, ClipReaderFixtures, testing::ValuesIn(discClipFixtureNames()),
                         [](testing::TestParamInfo<std::string> const& info) { return info.param; });

// Seeking and reading at the ends of the file.
TEST(ClipReaderEdgeFixtures, SeeksStayInsideTheFileAndReadsStopAtItsEnd)
{
    DiscClip const& clip = discClipFixture("d10_50_625");
    auto const reader = openClip(clip);
    long long const size = reader->GetFileSize();
    EXPECT_EQ(reader->GetClipId(), clip.spec.clipId);
    EXPECT_EQ(reader->GetFileType(), 1u);
    struct Case {
        long long from;
        long long distance;
        _ZENT_WHENCE whence;
        long long position;
    } const cases[] = {
        {100, -5, _ZENT_SEEK_BEGIN, 0},
        {100, 10, _ZENT_SEEK_END, size},
        {100, -10, _ZENT_SEEK_END, size - 10},
        {100, 50, 3, 100},
        {100, -50, -1, 100},
        {100, 50, _ZENT_SEEK_CURRENT, 150},
        {100, -200, _ZENT_SEEK_CURRENT, 0},
        {100, size * 2, _ZENT_SEEK_BEGIN, size},
        {100, INT64_MAX, _ZENT_SEEK_CURRENT, size},
        {100, INT64_MIN, _ZENT_SEEK_END, 0},
    };
    for (Case const& c : cases) {
        reader->Seek(c.from, nullptr, _ZENT_SEEK_BEGIN);
        long long position = -1;
        reader->Seek(c.distance, &position, c.whence);
        EXPECT_EQ(position, c.position) << c.distance << " from " << c.whence;
    }

    Bytes buffer(4096, 0xEE);
    unsigned got = 0;
    reader->Seek(size - 100, nullptr, _ZENT_SEEK_BEGIN);
    reader->Read(buffer.data(), 4096, &got);
    EXPECT_EQ(got, 100u);
    Bytes const tail(buffer.begin(), buffer.begin() + 100);
    EXPECT_TRUE(tail == fileSlice(assembledClipBytes("d10_50_625"), size - 100, 100));
    EXPECT_EQ(buffer[100], 0xEE);
    long long position = -1;
    reader->Seek(0, &position, _ZENT_SEEK_CURRENT);
    EXPECT_EQ(position, size);
    got = 7;
    reader->Read(buffer.data(), 4096, &got);
    EXPECT_EQ(got, 0u);
    reader->Read(buffer.data(), 0, nullptr);
    // Writing is refused by the base.
    EXPECT_EQ(sdkFailure([&] { reader->Write(buffer.data(), 1, &got); }).code, -6);
}

// Reading a byte range through the body cache a second time opens, seeks
// and reads nothing; once its segment is evicted, the same read reads the
// files again. (Read by request, the range of whole edit units would be read
// straight from the files, each time.)
TEST(ClipReaderEdgeFixtures, CachedBytesTouchNoFile)
{
    DiscClip const& clip = discClipFixture("hd_25_4ch");
    auto const layout = createFileStructureDatabase(gather(clip, _ZENT_DATA_ITEM_MODE_ON).facts);
    auto const io = std::make_shared<CountingFileIO>();
    auto const reader = openClip(clip, FewCachedSegmentsFlag, io, ClipBodyReads::Cached);
    Bytes const& oracle = assembledClipBytes("hd_25_4ch");
    ByteExtent const range = layout->getExtentFromEditUnitExtent({10, 20});

    io->reset();
    EXPECT_TRUE(readClipAt(*reader, range.start, static_cast<unsigned>(range.size)) ==
                fileSlice(oracle, range.start, range.size));
    EXPECT_GT(io->total().reads, 0u);

    io->reset();
    EXPECT_TRUE(readClipAt(*reader, range.start, static_cast<unsigned>(range.size)) ==
                fileSlice(oracle, range.start, range.size));
    EXPECT_EQ(io->total().opens, 0u);
    EXPECT_EQ(io->total().seeks, 0u);
    EXPECT_EQ(io->total().reads, 0u);

    // SegmentFlags 2 and 3 evict segment 0 (2 segments kept); reading their
    // edit units one by one also ages the realtime reader's block caches
    // (one generation per read) past what they keep.
    for (unsigned eu = 130; eu < 190; eu += 4) {
        ByteExtent const other = layout->getExtentFromEditUnit(eu);
        readClipAt(*reader, other.start, static_cast<unsigned>(other.size));
    }
    EXPECT_EQ(reader->GetFileSize(), static_cast<long long>(oracle.size()));
    io->reset();
    EXPECT_TRUE(readClipAt(*reader, range.start, static_cast<unsigned>(range.size)) ==
                fileSlice(oracle, range.start, range.size));
    EXPECT_GT(io->total().reads, 0u);
}

// A video or audio file cut short once the clip is open, in the middle of
// the edit unit whose bytes lie last in it (an MPEG HD clip stores its
// pictures out of display order): on either path the read of that edit unit
// fails with -1300, the position stays, the read delivers nothing and fails
// again the next time, and reads elsewhere still succeed. Straight from the
// files, the edit unit whose bytes end nearest before the cut reads too;
// through the body cache, which reads whole blocks and reads ahead, it may
// fail as well.
TEST(ClipReaderEdgeFixtures, AFailedReadDeliversNothingAndMovesNothing)
{
    for (CutFile const& c : CutFiles)
        for (ClipBodyReads const reads : {ClipBodyReads::Cached, ClipBodyReads::Direct}) {
            SCOPED_TRACE(std::string(c.clip) + (c.audio ? ", A01.MXF" : ", V01.MXF") +
                         (reads == ClipBodyReads::Direct ? ", direct" : ", cached"));
            TemporaryFolder folder;
            DiscClip const clip = discClipFixture(c.clip).copyTo(folder.path() + "/disc");
            auto const reader = openClip(clip, 0, nullptr, reads);
            auto const layout = createFileStructureDatabase(gather(clip, _ZENT_DATA_ITEM_MODE_ON).facts);
            auto const separate = RealtimeFileReader::create(gather(clip, _ZENT_DATA_ITEM_MODE_ON).facts);
            auto const bytesOf = [&](unsigned eu) {
                return c.audio ? separate->getAudioExtent(eu, 0) : separate->getVideoExtent(eu);
            };
            unsigned cut = 0;
            for (unsigned eu = 1; eu < clip.frames; ++eu)
                if (bytesOf(eu).start > bytesOf(cut).start)
                    cut = eu;
            long long const at = bytesOf(cut).start + bytesOf(cut).size / 2;
            unsigned whole = cut == 0 ? 1 : 0;
            for (unsigned eu = 0; eu < clip.frames; ++eu)
                if (bytesOf(eu).sup() <= at && bytesOf(eu).sup() > bytesOf(whole).sup())
                    whole = eu;
            // Cut once open: a clip cut before does not open.
            DiscClip::truncate(c.audio ? clip.audioPaths[0] : clip.videoPath, static_cast<std::uint64_t>(at));
            Bytes const& oracle = assembledClipBytes(c.clip);
            ByteExtent const failing = layout->getExtentFromEditUnit(cut);

            for (int attempt = 0; attempt < 2; ++attempt) {
                reader->Seek(failing.start - 1000, nullptr, _ZENT_SEEK_BEGIN);
                Bytes buffer(static_cast<std::size_t>(failing.size + 1000));
                unsigned got = 12345;
                SDKFailure const failure =
                    sdkFailure([&] { reader->Read(buffer.data(), static_cast<unsigned>(buffer.size()), &got); });
                EXPECT_EQ(failure.code, -1300);
                EXPECT_EQ(failure.text, "File read error (read data error)");
                EXPECT_EQ(got, 12345u);
                long long position = -1;
                reader->Seek(0, &position, _ZENT_SEEK_CURRENT);
                EXPECT_EQ(position, failing.start - 1000);
            }
            ByteExtent const first = layout->getExtentFromEditUnitExtent({0, 2});
            EXPECT_TRUE(readClipAt(*reader, 0, static_cast<unsigned>(first.sup())) ==
                        fileSlice(oracle, 0, first.sup()));
            ByteExtent const before = layout->getExtentFromEditUnit(whole);
            if (reads == ClipBodyReads::Direct) {
                EXPECT_TRUE(readClipAt(*reader, before.start, static_cast<unsigned>(before.size)) ==
                            fileSlice(oracle, before.start, before.size))
                    << whole;
            }
        }
}

// A separate file cut after the handle opened: a view of bytes it lost
// fails as a read of them fails (-1300, nothing given, the position kept),
// also when the file was cut while the handle had it mapped and the caller
// held a view of it. The view's lost pages then read as zeros, which ends
// nothing, and the handle's next view fails; the bytes the file still
// holds are viewed as before. Picture (V01) and sound (A01) files of a
// D-10 clip (sound made from the file: a view holds it made, whole) and an
// HD one (sound stored).
TEST(ClipReaderEdgeFixtures, AViewOfACutFileFailsAsAReadOfIt)
{
    for (CutFile const& c : CutFiles)
        for (bool const whileViewed : {false, true}) {
            SCOPED_TRACE(std::string(c.clip) + (c.audio ? ", A01.MXF" : ", V01.MXF") +
                         (whileViewed ? ", cut while viewed" : ", cut before"));
            TemporaryFolder folder;
            DiscClip const clip = discClipFixture(c.clip).copyTo(folder.path() + "/disc");
            auto const viewer = openClip(clip, 0, nullptr, ClipBodyReads::ByRequest);
            auto const layout = createFileStructureDatabase(gather(clip, _ZENT_DATA_ITEM_MODE_ON).facts);
            auto const separate = RealtimeFileReader::create(gather(clip, _ZENT_DATA_ITEM_MODE_ON).facts);
            std::string const path = c.audio ? clip.audioPaths[0] : clip.videoPath;
            Bytes const& oracle = assembledClipBytes(c.clip);
            // Cut at a page boundary inside the last quarter's first edit
            // unit: every edit unit from it on lost bytes.
            unsigned const cut = clip.frames * 3 / 4;
            ByteExtent const lost = c.audio ? separate->getAudioExtent(cut, 0) : separate->getVideoExtent(cut);
            long long const at = (lost.start + lost.size / 2) / 4096 * 4096;
            ASSERT_GE(at, lost.start);
            ByteExtent const tail{layout->getExtentFromEditUnit(cut).start,
                                  layout->getExtentFromEditUnit(clip.frames - 1).sup() -
                                      layout->getExtentFromEditUnit(cut).start};
            if (whileViewed) {
                // The tail viewed (mapped), then cut while its spans are
                // held: touching them ends nothing.
                std::vector<ClipSpan> spans;
                viewer->Seek(tail.start, nullptr, _ZENT_SEEK_BEGIN);
                unsigned viewed = 0;
                viewer->View(static_cast<unsigned>(tail.size), spans, &viewed);
                ASSERT_EQ(viewed, static_cast<unsigned>(tail.size));
                DiscClip::truncate(path, static_cast<std::uint64_t>(at));
                unsigned sum = 0;
                for (ClipSpan const& span : spans)
                    for (long long i = 0; i < span.size; i += 512)
                        sum += span.bytes[i];
                touchedSum = sum;
                if (!(c.audio && std::string(c.clip).starts_with("d10"))) {
                    // The next view fails, whatever it asks for.
                    viewer->Seek(0, nullptr, _ZENT_SEEK_BEGIN);
                    unsigned got = 12345;
                    SDKFailure const failure = sdkFailure([&] { viewer->View(1000, spans, &got); });
                    EXPECT_EQ(failure.code, -1300);
                    EXPECT_EQ(failure.text, "File read error (read data error)");
                    EXPECT_EQ(got, 0u);
                    EXPECT_TRUE(spans.empty());
                }
            } else {
                DiscClip::truncate(path, static_cast<std::uint64_t>(at));
            }
            for (int attempt = 0; attempt < 2; ++attempt) {
                viewer->Seek(tail.start, nullptr, _ZENT_SEEK_BEGIN);
                std::vector<ClipSpan> spans{{nullptr, 1}};
                unsigned got = 12345;
                SDKFailure const failure =
                    sdkFailure([&] { viewer->View(static_cast<unsigned>(tail.size), spans, &got); });
                EXPECT_EQ(failure.code, -1300);
                EXPECT_EQ(failure.text, "File read error (read data error)");
                EXPECT_TRUE(spans.empty());
                long long position = -1;
                viewer->Seek(0, &position, _ZENT_SEEK_CURRENT);
                EXPECT_EQ(position, tail.start);
            }
            ByteExtent const before = layout->getExtentFromEditUnitExtent({0, cut});
            EXPECT_TRUE(viewClipAt(*viewer, 0, static_cast<unsigned>(before.sup())) == fileSlice(oracle, 0, before.sup()));
        }
}

// A sound file cut while reads have it mapped: the read that meets its
// lost bytes fails as a read of a cut file fails (-1300, nothing given, the
// position kept) and ends nothing; the bytes the file still holds read as
// before. D-10 (sound made from the file) and HD (sound stored).
TEST(ClipReaderEdgeFixtures, AReadOfASoundFileCutWhileMappedFails)
{
    for (char const* name : {"d10_50_625", "hd_25_4ch"}) {
        SCOPED_TRACE(name);
        TemporaryFolder folder;
        DiscClip const clip = discClipFixture(name).copyTo(folder.path() + "/disc");
        auto const reader = openClip(clip, 0, nullptr, ClipBodyReads::Direct);
        auto const layout = createFileStructureDatabase(gather(clip, _ZENT_DATA_ITEM_MODE_ON).facts);
        auto const separate = RealtimeFileReader::create(gather(clip, _ZENT_DATA_ITEM_MODE_ON).facts);
        Bytes const& oracle = assembledClipBytes(name);
        unsigned const cut = clip.frames * 3 / 4;
        ByteExtent const lost = separate->getAudioExtent(cut, 0);
        long long const at = (lost.start + lost.size / 2) / 4096 * 4096;
        ASSERT_GE(at, lost.start);
        // The first half read, which maps the sound file.
        ByteExtent const first = layout->getExtentFromEditUnitExtent({0, clip.frames / 2});
        ASSERT_TRUE(readClipAt(*reader, 0, static_cast<unsigned>(first.sup())) == fileSlice(oracle, 0, first.sup()));
        DiscClip::truncate(clip.audioPaths[0], static_cast<std::uint64_t>(at));
        ByteExtent const failing = layout->getExtentFromEditUnit(cut);
        for (int attempt = 0; attempt < 2; ++attempt) {
            reader->Seek(failing.start, nullptr, _ZENT_SEEK_BEGIN);
            Bytes buffer(static_cast<std::size_t>(failing.size));
            unsigned got = 12345;
            SDKFailure const failure =
                sdkFailure([&] { reader->Read(buffer.data(), static_cast<unsigned>(buffer.size()), &got); });
            EXPECT_EQ(failure.code, -1300) << attempt;
            EXPECT_EQ(failure.text, "File read error (read data error)");
            EXPECT_EQ(got, 12345u);
            long long position = -1;
            reader->Seek(0, &position, _ZENT_SEEK_CURRENT);
            EXPECT_EQ(position, failing.start);
        }
        ByteExtent const before = layout->getExtentFromEditUnitExtent({0, cut});
        EXPECT_TRUE(readClipAt(*reader, 0, static_cast<unsigned>(before.sup())) == fileSlice(oracle, 0, before.sup()));
    }
}

// A stored picture whose length claims more than its room fails the read
// with -2000, never a short read; its neighbours read.
TEST(ClipReaderEdgeFixtures, APictureLongerThanItsRoomFailsTheRead)
{
    TemporaryFolder folder;
    unsigned const eu = 3;
    DiscClip const clip = withOverlongPicture(discClipFixture("hd_25_4ch"), folder.path() + "/disc", eu);
    std::uint32_t const claimed = clip.pictures[eu].elementSize;
    auto const layout = createFileStructureDatabase(gather(clip, _ZENT_DATA_ITEM_MODE_ON).facts);
    Bytes const& oracle = assembledClipBytes("hd_25_4ch");
    ByteExtent const bad = layout->getExtentFromEditUnit(eu);
    for (ClipBodyReads const reads : {ClipBodyReads::Cached, ClipBodyReads::Direct}) {
        auto const reader = openClip(clip, 0, nullptr, reads);
        // A part of the edit unit, and all of it.
        for (ByteExtent const read : {ByteExtent{bad.start + 10, 100}, bad}) {
            SDKFailure const failure =
                sdkFailure([&] { readClipAt(*reader, read.start, static_cast<unsigned>(read.size)); });
            EXPECT_EQ(failure.code, -2000);
            EXPECT_EQ(failure.text,
                      "Error in data content (picture element size = " + std::to_string(claimed) + ")");
        }
        for (unsigned n : {eu - 1, eu + 1}) {
            ByteExtent const good = layout->getExtentFromEditUnit(n);
            EXPECT_TRUE(readClipAt(*reader, good.start, static_cast<unsigned>(good.size)) ==
                        fileSlice(oracle, good.start, good.size))
                << n;
        }
    }
}

// Opened by the device: a disc folder on an optical drive (a mount table
// and block devices that put it on sr0) reads its edit units through the
// body cache, in the disc's ring order, and never reads straight from the
// files; on an ordinary disk its ordered reads go straight to the files.
TEST(ClipReaderEdgeFixtures, TheDeviceChoosesHowEditUnitsAreRead)
{
    DiscClip const& clip = discClipFixture("d10_50_625");
    Bytes const& oracle = assembledClipBytes("d10_50_625");
    TemporaryFolder system;
    struct stat disc {};
    ASSERT_EQ(::stat(clip.disc.c_str(), &disc), 0);
    std::string const device = std::to_string(major(disc.st_dev)) + ":" + std::to_string(minor(disc.st_dev));
    std::filesystem::create_directories(system.path() + "/proc/self");
    std::ofstream(system.path() + "/proc/self/mountinfo") << "1 0 " << device << " / / ro - udf /dev/sr0 ro\n";
    std::filesystem::create_directories(system.path() + "/sys/devices/ata2/block/sr0");
    std::filesystem::create_directories(system.path() + "/sys/dev/block");
    std::filesystem::create_symlink("../../devices/ata2/block/sr0", system.path() + "/sys/dev/block/" + device);

    for (bool const optical : {true, false}) {
        SCOPED_TRACE(optical ? "optical drive" : "ordinary disk");
        if (optical)
            Devices::setSystemRoots({system.path() + "/proc", system.path() + "/sys"});
        auto const io = std::make_shared<CountingFileIO>();
        auto const reader = openClip(clip, 0, io);
        Devices::setSystemRoots({});
        EXPECT_EQ(reader->GetBodyReads(), optical ? ClipBodyReads::Cached : ClipBodyReads::ByRequest);
        for (long long at = 0; at < reader->GetFileSize(); at += 1 << 20)
            ASSERT_TRUE(readClipAt(*reader, at, 1u << 20) == fileSlice(oracle, at, 1 << 20)) << at;
        EXPECT_EQ(touches(*io).vectorReads == 0, optical);
    }
}

// An MPEG HD clip whose pictures lie far apart in its video file, 8 MiB
// after every third (a sparse copy of a fixture with its picture pointers
// moved), reads as the clip it copies; every read of the video file takes a
// few pictures and never the bytes between them.
TEST(ClipReaderEdgeFixtures, PicturesFarApartAreReadWithoutWhatLiesBetweenThem)
{
    DiscClip const& clip = discClipFixture("hd_25_4ch");
    TemporaryFolder folder;
    DiscClip const copy = clip.copyTo(folder.path() + "/disc");
    constexpr std::uint64_t Gap = 8 << 20;
    auto const shift = [&](std::size_t picture) { return Gap * (picture / 3); };
    {
        Bytes const video = bytesOfFile(clip.videoPath);
        int const fd = ::open(copy.videoPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        auto const put = [fd](Bytes const& bytes, std::uint64_t from, std::uint64_t size, std::uint64_t at) {
            ASSERT_EQ(::pwrite(fd, bytes.data() + from, size, static_cast<off_t>(at)), static_cast<ssize_t>(size));
        };
        put(video, 0, static_cast<std::uint64_t>(clip.spec.videoHeader), 0);
        for (std::size_t i = 0; i < clip.pictures.size(); ++i)
            put(video, clip.pictures[i].elementOffset, clip.pictures[i].elementSize,
                clip.pictures[i].elementOffset + shift(i));
        ::close(fd);
    }
    Bytes pointers = bytesOfFile(clip.pictPtrPath);
    for (std::size_t i = 0; i < clip.pictures.size(); ++i) {
        unsigned char* const record = pointers.data() + 8 + 8 * clip.pictures[i].displayIndex;
        std::uint64_t word = 0;
        for (int b = 7; b >= 0; --b)
            word = word << 8 | record[b];
        std::uint64_t const position = (word & ((1ull << 38) - 1)) + shift(i);
        word = (word & ~((1ull << 38) - 1)) | position;
        for (int b = 0; b < 8; ++b)
            record[b] = static_cast<unsigned char>(word >> (8 * b));
    }
    std::ofstream(copy.pictPtrPath, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<char const*>(pointers.data()), static_cast<std::streamsize>(pointers.size()));

    auto const io = std::make_shared<CountingFileIO>();
    auto const reader = openClip(copy, 0, io);
    Bytes const& oracle = assembledClipBytes("hd_25_4ch");
    ASSERT_EQ(reader->GetFileSize(), static_cast<long long>(oracle.size()));
    for (long long at = 0; at < reader->GetFileSize(); at += 1 << 20)
        ASSERT_TRUE(readClipAt(*reader, at, 1u << 20) == fileSlice(oracle, at, 1 << 20)) << at;
    long long videoBytes = 0;
    for (CountingFileIO::Read const& read : io->reads()) {
        if (read.path != copy.videoPath)
            continue;
        EXPECT_LE(read.size, 1 << 20) << read.offset;
        videoBytes += read.size;
    }
    EXPECT_LE(videoBytes, 4 * static_cast<long long>(clip.videoSize));
}

// A clip that cannot be opened lists as 0 and says why; opening it fails.
// Garbled: the video file's first 4 KiB overwritten, its length kept.
TEST(ClipReaderEdgeFixtures, AClipThatDoesNotOpenListsAsZero)
{
    for (std::string const name : {"hd_25_4ch", "dv_625"}) {
        DiscClip const& clip = discClipFixture(name);
        struct Case {
            char const* what;
            std::function<void(AlteredDisc&)> alter;
            std::vector<std::int32_t> codes;
        } const cases[] = {
            {"V01.MXF removed", [](AlteredDisc& d) { d.remove("V01.MXF"); }, {-1108}},
            {"V01.MXF garbled", [&](AlteredDisc& d) { d.replace("V01.MXF", garbled(clip.videoPath)); }, {-2000}},
            // The realtime reader's opens fail with -1300 and the path.
            {"A01.MXF removed", [](AlteredDisc& d) { d.remove("A01.MXF"); }, {-1300}},
            {"R01.BIM removed", [](AlteredDisc& d) { d.remove("R01.BIM"); }, {-1300}},
            // A FIFO under a material's name is refused, not waited on.
            {"V01.MXF a FIFO",
             [](AlteredDisc& d) {
                 d.remove("V01.MXF");
                 ASSERT_EQ(::mkfifo(d.file("V01.MXF").c_str(), 0600), 0);
             },
             {-1108}},
            {"A02.MXF a FIFO",
             [](AlteredDisc& d) {
                 d.remove("A02.MXF");
                 ASSERT_EQ(::mkfifo(d.file("A02.MXF").c_str(), 0600), 0);
             },
             {-1300}},
            // Header sizes no layout can place: HD pictures then lie before
            // the video header.
            {"video header past 64 bits",
             [](AlteredDisc& d) { d.index(L"header=\"65536\" clipBegin", L"header=\"9223372036854775000\" clipBegin"); },
             {-1, -2007}},
            {"rtmeta header negative", [](AlteredDisc& d) { d.index(L"basic\" header=\"", L"basic\" header=\"-"); }, {-1}},
            {"audio header past 32 bits",
             [](AlteredDisc& d) { d.index(L"\" trackDst=\"CH1\"", L"0000000\" trackDst=\"CH1\""); },
             {-1}},
        };
        for (Case const& c : cases) {
            SCOPED_TRACE(name + ": " + c.what);
            AlteredDisc disc(clip);
            c.alter(disc);
            ClipVolume const volume(disc.disc(), clip.spec.clipId);
            testing::internal::CaptureStderr();
            long long const listed = volume.listedSize(clip.spec.clipId);
            std::string const said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(listed, 0);
            EXPECT_NE(said.find(util::narrow(clip.spec.clipId)), std::string::npos) << said;
            std::int32_t const code = sdkFailure([&] { volume.open(clip.spec.clipId); }).code;
            EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), code), c.codes.end()) << code;
            EXPECT_NE(said.find(" @"), std::string::npos) << said;
        }
    }
}

// A clip whose GOP precharge exceeds its pictures is refused by the reader's
// annuli at open, so the listing gives it no size either.
TEST(ClipReaderEdgeFixtures, AClipBeginBeyondTheFramesListsAsZero)
{
    DiscClip const& clip = discClipFixture("hd_25_4ch");
    AlteredDisc disc(clip);
    disc.index(L"clipBegin=\"0\"", L"clipBegin=\"" + std::to_wstring(clip.frames + 1) + L"\"");
    ClipVolume const volume(disc.disc(), clip.spec.clipId);
    testing::internal::CaptureStderr();
    EXPECT_EQ(volume.listedSize(clip.spec.clipId), 0);
    std::string const said = testing::internal::GetCapturedStderr();
    std::string const why = "dur = 250 after clipBegin = " + std::to_string(clip.frames + 1) +
                            ", the picture pointers give " + std::to_string(clip.frames) + " pictures";
    EXPECT_NE(said.find(why), std::string::npos) << said;
    SDKFailure const failure = sdkFailure([&] { volume.open(clip.spec.clipId); });
    EXPECT_EQ(failure.code, -2000);
    EXPECT_EQ(failure.text, "Error in data content (" + why + ")");
}

// A clip whose documents promise what its separate files do not hold, or
// whose header offsets miss the files' own headers, lists as 0 and does not
// open, with the reason: a cut picture pointer file, a dur of none or past
// the essence, a rate the video file contradicts, a sound or real-time
// metadata file whose header would be read as essence or that is another
// file altogether, a file too short for the clip.
TEST(ClipReaderEdgeFixtures, AClipWhoseEssenceContradictsItsDocumentsListsAsZero)
{
    DiscClip const& hd = discClipFixture("hd_25_4ch");
    DiscClip const& dv = discClipFixture("dv_625");
    auto const bytesOf = [](std::string const& path, std::uint64_t count) {
        Bytes bytes = readFileBytes(path);
        bytes.resize(std::min<std::uint64_t>(count, bytes.size()));
        return bytes;
    };
    auto const header = [](std::int64_t audio) { return L"header=\"" + std::to_wstring(audio) + L"\" trackDst=\"CH1\""; };
    // Channel 4's file whose sound element claims half the clip's sound.
    Bytes halfElement = bytesOfFile(hd.audioPaths[3]);
    auto const elementLength = static_cast<std::size_t>(hd.spec.audioHeader) - 8;
    SetBigEndianValue(static_cast<long long>(hd.samples * hd.bytesPerSample(3) / 2), 8, halfElement.data() + elementLength);
    // The M01.XML of a change table of 280000 entries, past the 16 MiB an
    // item of the header metadata holds.
    std::string nrtMeta;
    {
        Bytes const original = bytesOfFile(hd.nrtMetaPath);
        std::string const text(original.begin(), original.end());
        std::size_t const at = text.find("<LtcChange ");
        nrtMeta = text.substr(0, at);
        for (unsigned n = 0; n < 280000; ++n)
            nrtMeta += "<LtcChange frameCount=\"" + std::to_string(n) + "\" value=\"00000010\" status=\"increment\"/>\n";
        nrtMeta += text.substr(at);
    }
    std::uint64_t const records = (hd.pictPtrSize - 8) / 8;
    std::string const fewer = " after clipBegin = 0, the picture pointers give ";
    struct Case {
        char const* what;
        DiscClip const& clip;
        std::function<void(AlteredDisc&)> alter;
        // The start of the refusal; a path in it stands for the altered
        // disc's file of that suffix.
        std::string refusal;
        char const* file = nullptr;
    } const cases[] = {
        {"I01.PPN cut to half its records", hd,
         [&](AlteredDisc& d) { d.replace("I01.PPN", bytesOf(hd.pictPtrPath, 8 + 8 * (records / 2))); },
         "-2000: dur = 250" + fewer},
        {"I01.PPN cut to one record", hd, [&](AlteredDisc& d) { d.replace("I01.PPN", bytesOf(hd.pictPtrPath, 16)); },
         "-2000: dur = 250" + fewer + "1 pictures"},
        {"I01.PPN cut inside a record", hd,
         [&](AlteredDisc& d) { d.replace("I01.PPN", bytesOf(hd.pictPtrPath, 8 + 8 * 100 + 3)); },
         "-2007: picture pointer size = 811"},
        {"dur 0", hd, [](AlteredDisc& d) { d.index(L"dur=\"250\"", L"dur=\"0\""); }, "-2000: dur = 0"},
        {"dur one past the pictures", hd, [](AlteredDisc& d) { d.index(L"dur=\"250\"", L"dur=\"251\""); },
         "-2000: dur = 251" + fewer + "250 pictures"},
        {"dur 4294967295", hd, [](AlteredDisc& d) { d.index(L"dur=\"250\"", L"dur=\"4294967295\""); },
         "-2000: dur = 4294967295" + fewer},
        {"dur one past the DV edit units", dv, [](AlteredDisc& d) { d.index(L"dur=\"100\"", L"dur=\"101\""); },
         "-2000: ", "V01.MXF"},
        {"59.94i over a 25p clip", hd, [](AlteredDisc& d) { d.index(L"fps=\"25p\"", L"fps=\"59.94i\""); },
         "-2000: edit rate = 30000/1001, ", "V01.MXF"},
        {"50i over a 59.94i clip", discClipFixture("dv_525"),
         [](AlteredDisc& d) { d.index(L"fps=\"59.94i\"", L"fps=\"50i\""); }, "-2000: edit rate = 25/1, ",
         "V01.MXF"},
        {"DV video header 0", dv, [](AlteredDisc& d) { d.index(L"header=\"65536\"", L"header=\"0\""); }, "-2000: ",
         "V01.MXF"},
        {"audio header 0", hd, [&](AlteredDisc& d) { d.index(header(hd.spec.audioHeader), header(0)); }, "-2000: ",
         "A01.MXF"},
        {"audio header 1", dv, [&](AlteredDisc& d) { d.index(header(dv.spec.audioHeader), header(1)); }, "-2000: ",
         "A01.MXF"},
        {"rtmeta header 0", hd, [](AlteredDisc& d) { d.index(L"basic\" header=\"1024\"", L"basic\" header=\"0\""); },
         "-2000: ", "R01.BIM"},
        {"rtmeta header 1", dv, [](AlteredDisc& d) { d.index(L"basic\" header=\"2048\"", L"basic\" header=\"1\""); },
         "-2000: ", "R01.BIM"},
        {"A01.MXF the video file's bytes", hd,
         [&](AlteredDisc& d) { d.replace("A01.MXF", bytesOf(hd.videoPath, hd.videoSize)); }, "-2000: ", "A01.MXF"},
        {"A02.MXF a text", dv,
         [](AlteredDisc& d) {
             std::string const text(400000, 'x');
             d.replace("A02.MXF", Bytes(text.begin(), text.end()));
         },
         "-2000: ", "A02.MXF"},
        {"A01.MXF another clip's", hd,
         [](AlteredDisc& d) { d.replace("A01.MXF", bytesOfFile(discClipFixture("hd_2997_2ch").audioPaths[0])); },
         "-2000: ", "A01.MXF"},
        {"A03.MXF cut", hd, [&](AlteredDisc& d) { d.replace("A03.MXF", bytesOf(hd.audioPaths[2], hd.audioSizes[2] / 2)); },
         "-2000: ", "A03.MXF"},
        {"A04.MXF's sound element shorter than the clip's", hd, [&](AlteredDisc& d) { d.replace("A04.MXF", halfElement); },
         "-2000: ", "A04.MXF"},
        {"R01.BIM cut", dv, [&](AlteredDisc& d) { d.replace("R01.BIM", bytesOf(dv.rtMetaPath, dv.rtMetaSize - 6144)); },
         "-2000: ", "R01.BIM"},
        {"M01.XML past 16 MiB", hd, [&](AlteredDisc& d) { d.replace("M01.XML", Bytes(nrtMeta.begin(), nrtMeta.end())); },
         "-2006: ", "M01.XML"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        AlteredDisc disc(c.clip);
        c.alter(disc);
        std::string const refusal = c.file == nullptr ? c.refusal : c.refusal + disc.file(c.file);
        ClipVolume const volume(disc.disc(), c.clip.spec.clipId);
        testing::internal::CaptureStderr();
        long long const listed = volume.listedSize(c.clip.spec.clipId);
        std::string const said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(listed, 0);
        EXPECT_NE(said.find(util::narrow(c.clip.spec.clipId)), std::string::npos) << said;
        std::string const failure = sdkRefusal([&] { volume.open(c.clip.spec.clipId); });
        EXPECT_EQ(failure.substr(0, refusal.size()), refusal) << failure;
    }
}
