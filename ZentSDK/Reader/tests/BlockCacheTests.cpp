// The block caches and the disc access buffer: which cached blocks a range
// finds, how generations age and evict, what the buffer hands out after a
// list of reads, the last block of a file, and the files a failed open
// leaves behind.
#include "ZentSDK/Reader/RealtimeFileReader/DiscAccessBuffer.h"
#include "ZentSDK/Reader/RealtimeFileReader/SeparateFileCache.h"

#include "ReaderTestSupport.h"
#include "TestSupport/TemporaryFolder.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/CountingFileIO.h"
#include "ZentSDK/TestSupport/XMLFailure.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

using namespace ZENTCORE;
using namespace ZENTCORE::NS_ClipReader;
using Bytes = std::vector<unsigned char>;

namespace {

Bytes blockOf(unsigned char value)
{
    return Bytes(65536, value);
}

std::shared_ptr<SeparateFileCache> cacheHolding(std::vector<unsigned> const& blocks, int generations = 10)
{
    auto cache = SeparateFileCache::create(generations);
    for (unsigned b : blocks)
        cache->addBlock(b, blockOf(static_cast<unsigned char>(b)).data());
    return cache;
}

// A file whose byte i is (i * 7 + seed) mod 251.
Bytes patterned(std::size_t size, unsigned seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>((i * 7 + seed) % 251);
    return bytes;
}

struct Files {
    TemporaryFolder folder;
    std::wstring root = util::widen(folder.path());
    Bytes rtmeta = patterned(3 * 65536 + 100, 1);
    std::vector<Bytes> audio{patterned(2 * 65536 + 7, 2), patterned(2 * 65536 + 7, 3)};
    Bytes video = patterned(5 * 65536 + 1000, 4);
    std::wstring rtmetaPath = util::widen(folder.write("R01.BIM", rtmeta));
    std::vector<std::wstring> audioPaths{util::widen(folder.write("A01.MXF", audio[0])),
                                         util::widen(folder.write("A02.MXF", audio[1]))};
    std::wstring videoPath = util::widen(folder.write("V01.MXF", video));
};

// The bytes of blocks from `first` as a buffer hands them out: the file's,
// zeros past its end.
Bytes blocksOf(Bytes const& file, unsigned first, unsigned count)
{
    Bytes bytes(static_cast<std::size_t>(count) * 65536, 0);
    for (std::size_t i = 0; i < bytes.size() && first * 65536ULL + i < file.size(); ++i)
        bytes[i] = file[first * 65536ULL + i];
    return bytes;
}

// Descriptors from 0 up, over in-memory files: descriptor 0 is a file like
// any other; a path ending in "-" opens as -1.
class MemoryFileIO : public SeparateFileIO {
public:
    std::map<int, long long> sizes;
    std::vector<int> closed;
    int openRead(std::wstring const& /*root*/, std::wstring const& path) override
    {
        if (path.ends_with(L"-"))
            return -1;
        int const fd = next_++;
        sizes[fd] = 65536;
        return fd;
    }
    long long size(int fd) override { return sizes.at(fd); }
    void seek(int, long long) override {}
    void read(int, long long size, unsigned char* buffer) override { std::fill(buffer, buffer + size, 0x5A); }
    void close(int fd) override { closed.push_back(fd); }

private:
    int next_ = 0;
};

} // namespace

TEST(SeparateFileCache, FindsTheCachedBlocksOfARange)
{
    auto const empty = SeparateFileCache::create(10);
    auto const cache = cacheHolding({3, 5, 9});
    struct Case {
        SeparateFileCache const* cache;
        BlockExtent range;
        unsigned first, last;
        std::vector<unsigned> hits;
    } const cases[] = {
        {empty.get(), {0, 100}, SeparateFileCache::NoBlock, SeparateFileCache::NoBlock, {}},
        {cache.get(), {3, 0}, SeparateFileCache::NoBlock, SeparateFileCache::NoBlock, {}},
        {cache.get(), {0, 100}, 3, 9, {3, 5, 9}},
        {cache.get(), {4, 5}, 5, 5, {5}},     // 3 and 9 just outside
        {cache.get(), {6, 3}, SeparateFileCache::NoBlock, SeparateFileCache::NoBlock, {}},
        {cache.get(), {9, 0xFFFFFFF6}, 9, 9, {9}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.cache->findFirstHitBlock(c.range), c.first) << c.range.start << "+" << c.range.size;
        EXPECT_EQ(c.cache->findLastHitBlock(c.range), c.last) << c.range.start << "+" << c.range.size;
        EXPECT_EQ(*c.cache->getHitBlockList(c.range), c.hits) << c.range.start << "+" << c.range.size;
    }
    EXPECT_TRUE(cache->isHit(5));
    EXPECT_FALSE(cache->isHit(4));
}

TEST(SeparateFileCache, AgesBlocksByGeneration)
{
    auto const cache = cacheHolding({7, 2});
    Bytes out(65536);
    // An empty current generation is not closed.
    cache->incrementGeneration();
    cache->incrementGeneration();
    EXPECT_EQ(cache->getGenerations(), (std::deque<int>{1, 0}));
    EXPECT_EQ(cache->getGenerationBlocks(0), (std::vector<unsigned>{2, 7}));

    // A block read again joins the current generation; the old one goes with
    // its last block.
    cache->getData(7, out.data());
    EXPECT_EQ(out, blockOf(7));
    EXPECT_EQ(cache->getGenerationBlocks(1), (std::vector<unsigned>{7}));
    cache->getData(2, out.data());
    EXPECT_EQ(cache->getGenerations(), (std::deque<int>{1}));
    EXPECT_EQ(cache->getGenerationBlocks(1), (std::vector<unsigned>{2, 7}));

    // Removing a generation's last block drops it, but never the current one.
    cache->incrementGeneration();
    cache->addBlock(4, blockOf(4).data());
    cache->removeBlockExtent({0, 10});
    EXPECT_EQ(cache->getGenerations(), (std::deque<int>{2}));
    EXPECT_FALSE(cache->isHit(4));

    EXPECT_EQ(sdkRefusal([&] { cache->getData(4, out.data()); }), "-1: block does not exist");
    cache->addBlockExtent({10, 2}, Bytes(2 * 65536, 1).data());
    EXPECT_EQ(sdkRefusal([&] { cache->addBlock(11, out.data()); }), "-1: block already exists");
    EXPECT_EQ(sdkFailure([&] { cache->addBlock(11, out.data()); }).place.rfind(placeOf("SeparateFileCache.cpp"), 0), 0u);
}

TEST(SeparateFileCache, TheEleventhCloseEvictsTheOldestGeneration)
{
    for (int kept : {10, 12}) {
        auto const cache = SeparateFileCache::create(kept);
        // Generation g holds blocks 10g and 10g + 1.
        for (int g = 0; g <= kept; ++g) {
            cache->addBlockExtent({static_cast<unsigned>(10 * g), 2}, Bytes(2 * 65536, 0).data());
            cache->incrementGeneration();
        }
        // kept + 1 closes: the first generation is gone whole, the others stay.
        EXPECT_FALSE(cache->isHit(0)) << kept;
        EXPECT_FALSE(cache->isHit(1)) << kept;
        EXPECT_TRUE(cache->isHit(10)) << kept;
        EXPECT_EQ(cache->getGenerations().size(), static_cast<std::size_t>(kept + 1)) << kept;
        EXPECT_EQ(cache->getGenerations().back(), 1) << kept;
        EXPECT_EQ(cache->getHitBlockList({0, 1000})->size(), static_cast<std::size_t>(2 * kept)) << kept;
    }
}

TEST(DiscAccessBuffer, HandsOutWhatTheListRead)
{
    Files files;
    auto const io = std::make_shared<CountingFileIO>();
    auto const buffer = DiscAccessBuffer::create(files.root, files.rtmetaPath, files.audioPaths, files.videoPath, io);
    auto const list = std::make_shared<std::vector<BlockExtentWithChannel>>(std::vector<BlockExtentWithChannel>{
        {RtDataType::Video, 0, {0, 1}},
        {RtDataType::Video, 0, {0, 2}}, // replaces the read above
        {RtDataType::Video, 0, {4, 3}}, // the last block and one wholly past the end
        {RtDataType::Rtmeta, 0, {3, 1}},
        {RtDataType::Audio, 1, {1, 2}},
        {RtDataType::Audio, 0, {5, 0}}, // nothing
    });
    buffer->executeRead(list);

    struct Case {
        BlockExtentWithChannel entry;
        Bytes const* file;
    } const cases[] = {
        {{RtDataType::Video, 0, {0, 2}}, &files.video},
        {{RtDataType::Video, 0, {1, 1}}, &files.video},
        {{RtDataType::Video, 0, {4, 3}}, &files.video},
        {{RtDataType::Video, 0, {5, 1}}, &files.video},
        {{RtDataType::Rtmeta, 0, {3, 1}}, &files.rtmeta},
        {{RtDataType::Audio, 1, {1, 2}}, &files.audio[1]},
    };
    for (Case const& c : cases) {
        Bytes out(c.entry.blockExtent.size * 65536ULL, 0xEE);
        buffer->getData(c.entry, out.data());
        EXPECT_TRUE(out == blocksOf(*c.file, c.entry.blockExtent.start, c.entry.blockExtent.size))
            << static_cast<int>(c.entry.dataType) << " " << c.entry.blockExtent.start;
    }
    // Only what lies inside each file was read, one seek and one read each.
    std::vector<std::pair<long long, long long>> reads;
    for (CountingFileIO::Read const& read : io->reads())
        reads.emplace_back(read.offset, read.size);
    EXPECT_EQ(reads, (std::vector<std::pair<long long, long long>>{
                         {0, 65536}, {0, 2 * 65536}, {4 * 65536, 65536 + 1000}, {3 * 65536, 100}, {65536, 65536 + 7}}));
    EXPECT_EQ(io->total().seeks, 5u);
    EXPECT_EQ(buffer->getFileSize(RtDataType::Video, 0), 5 * 65536 + 1000);

    // A block in the gap between two reads, or of a file not read, is not
    // there; nor is anything after clearData.
    Bytes out(65536);
    struct Gap {
        BlockExtentWithChannel entry;
        char const* refusal;
    } const gaps[] = {
        {{RtDataType::Video, 0, {2, 1}}, "-1: video data buffer read error"},
        {{RtDataType::Video, 0, {1, 2}}, "-1: video data buffer read error"},
        {{RtDataType::Rtmeta, 0, {2, 1}}, "-1: real time metadata buffer read error"},
        {{RtDataType::Audio, 0, {1, 1}}, "-1: audio data buffer read error"},
        {{static_cast<RtDataType>(5), 0, {0, 1}}, "-1: data type = 5"},
    };
    for (Gap const& g : gaps)
        EXPECT_EQ(sdkRefusal([&] { buffer->getData(g.entry, out.data()); }), g.refusal) << g.entry.blockExtent.start;
    EXPECT_FALSE(buffer->holds({RtDataType::Video, 0, {1, 2}}));
    EXPECT_TRUE(buffer->holds({RtDataType::Video, 0, {0, 2}}));
    buffer->clearData();
    EXPECT_EQ(sdkRefusal([&] { buffer->getData({RtDataType::Video, 0, {0, 1}}, out.data()); }),
              "-1: video data buffer read error");

    auto const strange = std::make_shared<std::vector<BlockExtentWithChannel>>(
        std::vector<BlockExtentWithChannel>{{static_cast<RtDataType>(5), 0, {0, 1}}});
    EXPECT_EQ(sdkRefusal([&] { buffer->executeRead(strange); }), "-1: data type = 5");
    // Bytes past a file's end are never handed out.
    EXPECT_EQ(sdkRefusal([&] { buffer->checkExtent(RtDataType::Audio, 1, {65536, 65536 + 8}); }),
              "-1300: read data error");
    EXPECT_EQ(sdkRefusal([&] { buffer->checkExtent(RtDataType::Audio, 1, {65536, 65536 + 7}); }), "");
}

TEST(DiscAccessBuffer, AFailedOpenClosesTheFilesOpenedBefore)
{
    Files files;
    struct Case {
        int missing; // 0 rtmeta, 1 and 2 the audio files, 3 video
        unsigned opened;
    } const cases[] = {{0, 0}, {2, 2}, {3, 3}};
    for (Case const& c : cases) {
        std::vector<std::wstring> paths{files.rtmetaPath, files.audioPaths[0], files.audioPaths[1], files.videoPath};
        paths[c.missing] += L".gone";
        auto const io = std::make_shared<CountingFileIO>();
        SDKFailure const failure =
            sdkFailure([&] { DiscAccessBuffer::create(files.root, paths[0], {paths[1], paths[2]}, paths[3], io); });
        EXPECT_EQ(failure.code, -1300);
        EXPECT_EQ(failure.text, "File read error (file open error: " + util::narrow(paths[c.missing]) + ")");
        EXPECT_EQ(io->total().opens, c.opened) << c.missing;
        EXPECT_EQ(io->total().closes, c.opened) << c.missing;
    }

    // Descriptor 0 is a file; -1 is none, refused with the file's code.
    auto const memory = std::make_shared<MemoryFileIO>();
    DiscAccessBuffer::create(L"", L"r", {L"a"}, L"v", memory);
    EXPECT_EQ(memory->closed, (std::vector<int>{0, 1, 2}));
    struct Refusal {
        std::wstring rtmeta, audio, video;
        char const* refusal;
    } const refusals[] = {
        {L"r-", L"a", L"v", "-1111: r-"},
        {L"r", L"a-", L"v", "-1109: a-"},
        {L"r", L"a", L"v-", "-1108: v-"},
    };
    for (Refusal const& r : refusals)
        EXPECT_EQ(sdkRefusal([&] { DiscAccessBuffer::create(L"", r.rtmeta, {r.audio}, r.video, memory); }), r.refusal);
}
