// The realtime reader against the disc clip fixtures: the bytes of any runs
// of edit units equal the separate files' own, the reads reach the files as
// whole blocks ring by ring and never again for a block a cache holds, the
// last block of every file reads, and bytes past a file's end are refused;
// and ranges of one file gathered with positioned vector reads.
#include "ZentSDK/Reader/RealtimeFileReader/RealtimeFileReader.h"

#include "ClipGathering.h"
#include "FakeHDClip.h"
#include "ReaderTestSupport.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/TemporaryFolder.h"
#include "ZentSDK/Reader/RealtimeFileReader/FileAccess.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/TestSupport/CountingFileIO.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <tuple>

using namespace ZENTCORE;
using namespace ZENTCORE::NS_ClipReader;
using Bytes = std::vector<unsigned char>;

namespace {

Bytes pread(std::string const& path, long long offset, long long size)
{
    Bytes bytes(static_cast<std::size_t>(size));
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    long long done = 0;
    while (fd >= 0 && done < size) {
        ssize_t const got = ::pread(fd, bytes.data() + done, static_cast<std::size_t>(size - done), offset + done);
        if (got <= 0)
            break;
        done += got;
    }
    if (fd >= 0)
        ::close(fd);
    EXPECT_EQ(done, size) << path << " at " << offset;
    return bytes;
}

// Where a run lies in each file, from what the fixture wrote.
struct Expected {
    long long rtmetaOffset, rtmetaSize, audioOffset, audioSize, videoOffset, videoSize;
};

Expected expectedOf(DiscClip const& clip, EditUnitExtent run)
{
    Expected e{};
    e.rtmetaOffset = clip.spec.rtmetaHeader + 6144LL * run.start;
    e.rtmetaSize = 6144LL * run.size;
    long long const width = clip.bytesPerSample(0);
    e.audioOffset = clip.spec.audioHeader + width * static_cast<long long>(clip.sampleOffset(run.start));
    e.audioSize = width * static_cast<long long>(clip.sampleOffset(run.sup()) - clip.sampleOffset(run.start));
    if (clip.hd) {
        DiscPicture const& first = clip.pictures.at(run.start);
        DiscPicture const& last = clip.pictures.at(run.sup() - 1);
        e.videoOffset = static_cast<long long>(first.elementOffset);
        e.videoSize = static_cast<long long>(last.elementOffset + last.elementSize - first.elementOffset);
    } else {
        long long const stride = static_cast<long long>(clip.pictureEditUnitSize);
        e.videoOffset = clip.spec.videoHeader + stride * run.start;
        e.videoSize = stride * run.size;
    }
    return e;
}

Bytes bytesOf(std::span<unsigned char const> view)
{
    return {view.begin(), view.end()};
}

// The bundle holds exactly the run's bytes of every file.
void expectBytesOf(DiscClip const& clip, EditUnitExtentBufferBundle const& bundle, std::string const& what)
{
    EditUnitExtent const run = bundle.editUnitExtent;
    Expected const e = expectedOf(clip, run);
    std::string const where = what + " run " + std::to_string(run.start) + "+" + std::to_string(run.size);
    EXPECT_TRUE(bytesOf(bundle.rtmetaData) == pread(clip.rtMetaPath, e.rtmetaOffset, e.rtmetaSize)) << where;
    ASSERT_EQ(bundle.audioData.size(), clip.audioPaths.size()) << where;
    for (std::size_t c = 0; c < clip.audioPaths.size(); ++c)
        EXPECT_TRUE(bytesOf(bundle.audioData[c]) == pread(clip.audioPaths[c], e.audioOffset, e.audioSize))
            << where << " ch " << c;
    EXPECT_TRUE(bytesOf(bundle.videoData) == pread(clip.videoPath, e.videoOffset, e.videoSize)) << where;
}

struct Opened {
    Gathered gathered;
    std::shared_ptr<CountingFileIO> io = std::make_shared<CountingFileIO>();
    std::shared_ptr<RealtimeFileReader> reader;

    explicit Opened(DiscClip const& clip) : gathered(gather(clip)), reader(RealtimeFileReader::create(gathered.facts, io))
    {
    }
    // Without readEssenceHeader the gathering leaves the separate files
    // unchecked: the reader's own checks of them stand alone.
    Opened(std::string const& disc, DiscClip const& clip, bool readEssenceHeader = true)
        : gathered(gather(disc, clip.spec.clipId, 0, readEssenceHeader)),
          reader(RealtimeFileReader::create(gathered.facts, io))
    {
    }
};

std::set<unsigned> cached(SeparateFileCache const& cache)
{
    auto const list = cache.getHitBlockList({0, 0xFFFFFFFF});
    return {list->begin(), list->end()};
}

// The reads of one run: each inside one annulus of its file, annulus by
// annulus and within one real-time metadata, the channels in order, video;
// none of a block that a cache held before the run.
void expectRingOrder(DiscClip const& clip, RealtimeFileReader const& reader, std::vector<CountingFileIO::Read> const& reads,
                     std::vector<std::set<unsigned>> const& heldBefore, std::string const& where)
{
    using Key = std::tuple<unsigned, int, unsigned, unsigned>;
    std::vector<Key> keys;
    for (CountingFileIO::Read const& read : reads) {
        int type = 4;
        unsigned channel = 0;
        AnnuliData const* annuli = &reader.getVideoAnnuli();
        std::set<unsigned> const* held = &heldBefore.back();
        if (read.path == clip.rtMetaPath) {
            type = 2;
            annuli = &reader.getRtmetaAnnuli();
            held = &heldBefore.front();
        } else if (read.path != clip.videoPath) {
            type = 3;
            channel = static_cast<unsigned>(std::find(clip.audioPaths.begin(), clip.audioPaths.end(), read.path) -
                                            clip.audioPaths.begin());
            ASSERT_LT(channel, clip.audioPaths.size()) << read.path;
            annuli = &reader.getAudioAnnuli();
            held = &heldBefore[1 + channel];
        }
        ASSERT_EQ(read.offset % 65536, 0) << where;
        unsigned const first = static_cast<unsigned>(read.offset / 65536);
        unsigned const last = static_cast<unsigned>((read.offset + read.size - 1) / 65536);
        unsigned const annulus = annuli->getAnnulusNumberFromBlock(first);
        EXPECT_EQ(annuli->getAnnulusNumberFromBlock(last), annulus) << where << " " << read.path << " " << first;
        for (unsigned b = first; b <= last; ++b)
            EXPECT_FALSE(held->contains(b)) << where << " " << read.path << " block " << b << " was cached";
        keys.emplace_back(annulus, type, first, channel);
    }
    for (std::size_t i = 1; i < keys.size(); ++i)
        EXPECT_LT(keys[i - 1], keys[i]) << where << " read " << i;
}

std::vector<std::set<unsigned>> cachesOf(RealtimeFileReader const& reader, std::size_t channels)
{
    std::vector<std::set<unsigned>> held{cached(reader.getRtmetaCache())};
    for (std::size_t c = 0; c < channels; ++c)
        held.push_back(cached(reader.getAudioCache(static_cast<unsigned>(c))));
    held.push_back(cached(reader.getVideoCache()));
    return held;
}

} // namespace

TEST(RealtimeFileReaderFixtures, RunsReadExactlyTheirBytesRingByRing)
{
    char const* const given = std::getenv("SKIFFA_SEED");
    unsigned const seed = given != nullptr ? static_cast<unsigned>(std::stoul(given)) : std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (std::string const& name : discClipFixtureNames()) {
        DiscClip const& clip = discClipFixture(name);
        Opened opened(clip);
        RealtimeFileReader& reader = *opened.reader;
        unsigned const frames = clip.frames;
        auto const pick = [&](unsigned low, unsigned high) {
            return std::uniform_int_distribution<unsigned>(low, high)(random);
        };
        // The bundles of the batch before: still their runs' bytes, since the
        // blocks a held bundle shows are never read over.
        std::shared_ptr<EditUnitExtentBufferBundles> kept;
        for (int batch = 0; batch < 24; ++batch) {
            unsigned const mode = std::array<unsigned, 3>{1, 2, 4}[pick(0, 2)];
            bool const backward = pick(0, 1) == 1;
            reader.setOperationMode({mode, mode == 1 ? (backward ? -1.0 : 1.0) : 0.0});
            unsigned const count = pick(1, 4);
            std::vector<EditUnitExtent> runs;
            unsigned at = pick(0, frames - 1);
            for (unsigned i = 0; i < count; ++i) {
                unsigned const length = pick(1, 12);
                EditUnitExtent run{};
                if (mode == 2) {
                    unsigned const start = pick(0, frames - 1);
                    run = {start, std::min(length, frames - start)};
                } else if (!backward) {
                    if (at >= frames)
                        break;
                    run = {at, std::min(length, frames - at)};
                    at = run.sup();
                } else {
                    if (at == 0)
                        break;
                    unsigned const start = at > length ? at - length : 0;
                    run = {start, at - start};
                    at = start;
                }
                runs.push_back(run);
            }
            std::string const where = name + " batch " + std::to_string(batch) + " mode " + std::to_string(mode) +
                                      (backward ? " backward" : " forward");
            // An empty batch closes the caches' generation first, so that
            // what they hold now is what the plan of a single run sees.
            if (runs.size() == 1)
                reader.getOptimulEditUnits({});
            auto const held = cachesOf(reader, clip.audioPaths.size());
            opened.io->reset();
            std::shared_ptr<EditUnitExtentBufferBundles> bundles;
            std::string const failure = sdkRefusal([&] { bundles = reader.getOptimulEditUnits(runs); });
            ASSERT_EQ(failure, "") << where;
            ASSERT_EQ(bundles->size(), runs.size()) << where;
            for (std::size_t i = 0; i < runs.size(); ++i) {
                EXPECT_EQ(bundles->at(i)->editUnitExtent.start, runs[i].start) << where;
                expectBytesOf(clip, *bundles->at(i), where);
            }
            // With one run, the plan was made against the caches as they
            // stood before the call.
            if (runs.size() == 1)
                expectRingOrder(clip, reader, opened.io->reads(), held, where);
            for (CountingFileIO::Read const& read : opened.io->reads())
                EXPECT_EQ(read.offset % 65536, 0) << where;
            if (kept)
                for (auto const& bundle : *kept)
                    expectBytesOf(clip, *bundle, where + " (kept from the batch before)");
            kept = bundles;
        }
    }
}

TEST(RealtimeFileReaderFixtures, FilesStayOpenForTheReadersLife)
{
    for (std::string const& name : {std::string("hd_25_8ch_anc"), std::string("dv_525")}) {
        DiscClip const& clip = discClipFixture(name);
        auto const io = std::make_shared<CountingFileIO>();
        {
            Gathered const gathered = gather(clip);
            auto reader = RealtimeFileReader::create(gathered.facts, io);
            reader->getOptimulEditUnits({{0, 3}, {10, 2}});
            EXPECT_EQ(io->total().opens, 2 + clip.audioPaths.size()) << name;
            EXPECT_EQ(io->total().closes, 0u) << name;
        }
        EXPECT_EQ(io->total().closes, 2 + clip.audioPaths.size()) << name;
        for (auto const& [path, counts] : io->counts())
            EXPECT_EQ(counts.opens, 1u) << path;
    }
}

TEST(RealtimeFileReaderFixtures, ARunWhollyInTheCachesReadsNoFile)
{
    DiscClip const& clip = discClipFixture("hd_25_4ch");
    // Two pictures in one block, in the middle of an annulus.
    unsigned i = 10;
    auto const blockOf = [&](std::uint64_t offset) { return offset / 65536; };
    auto const lastBlockOf = [&](unsigned n) {
        return blockOf(clip.pictures[n].elementOffset + clip.pictures[n].elementSize - 1);
    };
    while (blockOf(clip.pictures[i].elementOffset) != lastBlockOf(i + 1) ||
           blockOf(clip.pictures[i].elementOffset) * 65536 == clip.pictures[i].elementOffset)
        ++i;
    ASSERT_LT(i % 50, 40u);
    std::uint64_t const block = blockOf(clip.pictures[i].elementOffset);

    Opened opened(clip);
    opened.reader->getOptimulEditUnits({{i, 1}});
    auto const alone = opened.io->reads();
    opened.io->reset();
    auto const second = opened.reader->getOptimulEditUnits({{i + 1, 1}});
    EXPECT_EQ(opened.io->total().seeks, 0u);
    EXPECT_EQ(opened.io->total().reads, 0u);
    expectBytesOf(clip, *second->at(0), "cached");

    // A batch of two runs is one generation: the second reuses what the
    // first cached and reads nothing more.
    Opened batch(clip);
    auto const both = batch.reader->getOptimulEditUnits({{i, 1}, {i + 1, 1}});
    EXPECT_EQ(batch.io->reads().size(), alone.size());
    expectBytesOf(clip, *both->at(0), "batch");
    expectBytesOf(clip, *both->at(1), "batch");
    SeparateFileCache const& video = batch.reader->getVideoCache();
    EXPECT_EQ(video.getGenerations(), (std::deque<int>{0}));
    EXPECT_EQ(video.getGenerationBlocks(0), (std::vector<unsigned>{static_cast<unsigned>(block)}));
    batch.reader->getOptimulEditUnits({{i + 2, 1}});
    EXPECT_EQ(video.getGenerations().front(), 1);
}

TEST(RealtimeFileReaderFixtures, ARunsPartialBlocksAreCachedItsInnerBlocksAreNot)
{
    DiscClip const& clip = discClipFixture("hd_25_4ch");
    // Twenty pictures from one that starts inside a block to one that ends
    // inside a block.
    unsigned j = 60;
    auto const unaligned = [](std::uint64_t offset) { return offset % 65536 != 0; };
    while (!unaligned(clip.pictures[j].elementOffset) ||
           !unaligned(clip.pictures[j + 19].elementOffset + clip.pictures[j + 19].elementSize))
        ++j;
    unsigned const first = static_cast<unsigned>(clip.pictures[j].elementOffset / 65536);
    unsigned const last =
        static_cast<unsigned>((clip.pictures[j + 19].elementOffset + clip.pictures[j + 19].elementSize) / 65536);
    ASSERT_GE(last, first + 2);

    Opened opened(clip);
    opened.reader->setOperationMode({OperationMode::Random, 0.0});
    expectBytesOf(clip, *opened.reader->getOptimulEditUnits({{j, 20}})->at(0), "partial");
    std::set<unsigned> const video = cached(opened.reader->getVideoCache());
    EXPECT_EQ(video, (std::set<unsigned>{first, last}));
    // Real-time metadata and audio are read in whole rings and kept but for
    // the blocks the run consumed whole.
    ByteExtent const audio = opened.reader->getAudioExtent({j, 20}, 0);
    BlockExtent const inner = innerBlockExtent(audio);
    for (unsigned c = 0; c < clip.audioPaths.size(); ++c) {
        std::set<unsigned> const held = cached(opened.reader->getAudioCache(c));
        EXPECT_TRUE(held.contains(static_cast<unsigned>(audio.start / 65536))) << c;
        for (unsigned b = inner.start; b < inner.sup(); ++b)
            EXPECT_FALSE(held.contains(b)) << c << " " << b;
    }
}

TEST(RealtimeFileReaderFixtures, TheLastBlockReadsAndNothingPastTheEnd)
{
    for (std::string const& name : discClipFixtureNames()) {
        DiscClip const& clip = discClipFixture(name);
        EXPECT_NE(clip.videoSize % 65536, 0u) << name;
        Opened opened(clip);
        auto const bundles = opened.reader->getOptimulEditUnits({{clip.frames - 1, 1}, {0, 1}});
        expectBytesOf(clip, *bundles->at(0), name + " last");
        expectBytesOf(clip, *bundles->at(1), name + " first");
    }

    // A video file 100 bytes short: the last edit unit fails, earlier ones
    // still read.
    DiscClip const& sd = discClipFixture("d10_50_625");
    TemporaryFolder folder;
    DiscClip const copy = sd.copyTo(folder.path() + "/disc");
    {
        Opened opened(copy.disc, copy);
        // Cut once open: a clip cut before does not open.
        DiscClip::truncate(copy.videoPath, copy.videoSize - 100);
        SDKFailure const failure = sdkFailure([&] { opened.reader->getOptimulEditUnits({{copy.frames - 1, 1}}); });
        EXPECT_EQ(failure.code, -1300);
        EXPECT_EQ(failure.text, "File read error (read data error)");
        expectBytesOf(copy, *opened.reader->getOptimulEditUnits({{copy.frames - 2, 1}})->at(0), "short");
    }

    // An audio header beyond the file's end fails the first read, before
    // any file is read.
    DiscClip const& hd = discClipFixture("hd_25_4ch");
    AlteredDisc altered(hd);
    altered.index(L"header=\"32768\" trackDst=\"CH1\"", L"header=\"99999999\" trackDst=\"CH1\"");
    Opened opened(altered.disc(), hd, false);
    EXPECT_EQ(sdkRefusal([&] { opened.reader->getOptimulEditUnits({{0, 1}}); }), "-1300: read data error");
    EXPECT_EQ(opened.io->total().reads, 0u);
}

TEST(RealtimeFileReaderFixtures, SDRingsOfTheOtherFilesGiveWayToVideo)
{
    for (std::string const& name : {std::string("d10_50_625"), std::string("dv_525")}) {
        DiscClip const& clip = discClipFixture(name);
        Opened opened(clip);
        AnnuliData const& rtmeta = opened.reader->getRtmetaAnnuli();
        AnnuliData const& audio = opened.reader->getAudioAnnuli();
        unsigned const length = clip.editRate.denominator == 1 ? 50 : 60;
        ASSERT_EQ(rtmeta.getNumberOfAnnuli(), (clip.frames + length - 1) / length) << name;
        unsigned gaveWay = 0;
        for (unsigned n = 0; n + 1 < rtmeta.getNumberOfAnnuli(); ++n) {
            unsigned const next = (n + 1) * length;
            bool const aligned = (clip.spec.videoHeader + clip.pictureEditUnitSize * next) % 65536 == 0;
            unsigned const end = aligned ? next : next - 1;
            gaveWay += aligned ? 0 : 1;
            auto const covering = [](long long sup) { return static_cast<unsigned>((sup + 65535) / 65536); };
            EXPECT_EQ(rtmeta.getAnnulus(n).sup(), covering(clip.spec.rtmetaHeader + 6144LL * end)) << name << " " << n;
            EXPECT_EQ(audio.getAnnulus(n).sup(),
                      covering(clip.spec.audioHeader +
                               static_cast<long long>(clip.bytesPerSample(0) * clip.sampleOffset(end))))
                << name << " " << n;
        }
        EXPECT_GT(gaveWay, 0u) << name;
    }
}

TEST(RealtimeFileReader, RefusesAClipWithoutAudio)
{
    auto const facts = std::make_shared<FakeClip>(MXFRational{25, 1}, 10, [](unsigned) { return true; }, 0);
    SDKFailure const failure = sdkFailure([&] { RealtimeFileReader::create(facts); });
    EXPECT_EQ(failure.text, "Internal ZentSDK error (audio channel count = 0)");
    EXPECT_EQ(failure.place.rfind(placeOf("RealtimeFileReader.cpp"), 0), 0u);
}

TEST(RealtimeFileReaderFixtures, RefusesADurationNoVideoFileHolds)
{
    DiscClip const& clip = discClipFixture("d10_50_625");
    AlteredDisc altered(clip);
    altered.index(L"dur=\"100\"", L"dur=\"4000000000\"");
    // The gathering's own check of the video file left out.
    Gathered const gathered = gather(altered.disc(), clip.spec.clipId, 0, false);
    auto const io = std::make_shared<CountingFileIO>();
    EXPECT_EQ(sdkRefusal([&] { RealtimeFileReader::create(gathered.facts, io); }), "-1: annulus count = 80000000");
    EXPECT_EQ(io->total().closes, io->total().opens);
}

// A file of `size` patterned octets in a folder of its own, open for
// reading.
struct PatternedFile {
    TemporaryFolder folder;
    Bytes bytes;
    int fd = -1;
    explicit PatternedFile(std::size_t size) : bytes(size)
    {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i * 7 % 251);
        fd = ::open(folder.write("V01.MXF", bytes).c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~PatternedFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Ranges of one file gathered into their destinations: neighbours up to
// 64 KiB apart share one read, a wider gap starts another; a range the file
// does not hold whole, or ranges out of order, are refused.
TEST(FileAccess, RangesAreGatheredWithOneReadPerStretch)
{
    PatternedFile const patterned(300 * 1024);
    Bytes const& file = patterned.bytes;
    int const fd = patterned.fd;
    ASSERT_GE(fd, 0);

    long long const end = static_cast<long long>(file.size());
    using Spans = std::vector<std::pair<long long, long long>>;
    struct Case {
        std::string name;
        Spans spans;
        int reads;
        std::string refusal;
    } const cases[] = {
        {"none", {}, 0, ""},
        {"adjacent", {{0, 100}, {100, 4000}}, 1, ""},
        {"empty ranges between", {{10, 0}, {10, 5}, {15, 0}}, 1, ""},
        {"a gap of 64 KiB", {{10, 20}, {30 + 65536, 500}}, 1, ""},
        {"wider gaps", {{10, 20}, {31 + 65536, 500}, {200000, 3}}, 3, ""},
        {"to the file's end", {{end - 100, 91}, {end - 9, 9}}, 1, ""},
        {"past the file's end", {{0, 1}, {end - 9, 10}}, 0, "-1300: read data error"},
        {"overlapping", {{0, 10}, {9, 10}}, 0, "-1: file range order"},
        {"descending", {{500, 10}, {100, 10}}, 0, "-1: file range order"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> into;
        for (auto const& span : c.spans)
            into.emplace_back(static_cast<std::size_t>(span.second), 0xEE);
        std::vector<FileAccess::FileRange> ranges;
        for (std::size_t k = 0; k < c.spans.size(); ++k)
            ranges.push_back({c.spans[k].first, c.spans[k].second, into[k].data()});
        int reads = -1;
        EXPECT_EQ(sdkRefusal([&] { reads = FileAccess::faReadRanges(fd, ranges); }), c.refusal);
        if (!c.refusal.empty())
            continue;
        EXPECT_EQ(reads, c.reads);
        for (std::size_t k = 0; k < c.spans.size(); ++k)
            EXPECT_TRUE(into[k] == Bytes(file.begin() + c.spans[k].first,
                                         file.begin() + c.spans[k].first + c.spans[k].second))
                << k;
    }
}

// A range whose buffer lies a few bytes ahead of its file's pages (modulo
// 4 KiB) is read aside and copied: the bytes are the file's, nothing around
// the buffers is written, small ranges still share their neighbours' read,
// and a range larger than the space aside is read in parts.
TEST(FileAccess, RangesWhoseBuffersSitJustPastTheirPagesReadTheSame)
{
    PatternedFile const patterned(700 * 1024);
    Bytes const& file = patterned.bytes;
    int const fd = patterned.fd;
    ASSERT_GE(fd, 0);

    using Spans = std::vector<std::pair<long long, long long>>;
    struct Case {
        std::string name;
        // Where the first range's bytes go, past a page.
        unsigned past;
        Spans spans;
        // -1: not checked.
        int reads;
    } const cases[] = {
        {"on the page", 0, {{0, 600000}}, 1},
        {"16 bytes past", 16, {{0, 600000}}, -1},
        {"31 bytes past", 31, {{4096, 5000}, {9096, 80000}}, -1},
        {"32 bytes past", 32, {{0, 600000}}, 1},
        {"small ranges with gaps, each 16 past", 16, {{0, 5000}, {9096, 6000}, {19192, 700}, {23988, 3000}}, 1},
        {"one aside between two in place", 0, {{0, 1000}, {5076, 300000}, {309192, 90000}}, -1},
        {"a wide gap after a part", 20, {{0, 400000}, {400000 + 70000, 5000}}, -1},
    };
    constexpr std::size_t Guard = 64;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        long long total = 0;
        for (auto const& span : c.spans)
            total += span.second;
        std::size_t const arena = static_cast<std::size_t>(total) + c.past + 2 * Guard + 8192;
        std::unique_ptr<unsigned char, decltype(&std::free)> const memory(
            static_cast<unsigned char*>(std::aligned_alloc(4096, (arena + 4095) / 4096 * 4096)), &std::free);
        std::fill_n(memory.get(), arena, 0xEE);
        unsigned char* const first = memory.get() + 4096 + c.past;
        // One buffer after another, as a request's pieces lie in the
        // caller's buffer.
        std::vector<FileAccess::FileRange> ranges;
        unsigned char* at = first;
        for (auto const& span : c.spans) {
            ranges.push_back({span.first, span.second, at});
            at += span.second;
        }
        int const reads = FileAccess::faReadRanges(fd, ranges);
        if (c.reads >= 0)
            EXPECT_EQ(reads, c.reads);
        for (std::size_t k = 0; k < c.spans.size(); ++k)
            EXPECT_TRUE(std::equal(ranges[k].destination, ranges[k].destination + c.spans[k].second,
                                   file.begin() + c.spans[k].first))
                << k;
        EXPECT_TRUE(std::all_of(memory.get(), first, [](unsigned char b) { return b == 0xEE; }));
        EXPECT_TRUE(std::all_of(at, memory.get() + arena, [](unsigned char b) { return b == 0xEE; }));
    }
    // The file's end still refuses a range it does not hold whole.
    Bytes into(5000 + 16);
    std::vector<FileAccess::FileRange> const past{{static_cast<long long>(file.size()) - 100, 101, into.data() + 16}};
    EXPECT_EQ(sdkRefusal([&] { FileAccess::faReadRanges(fd, past); }), "-1300: read data error");
}
