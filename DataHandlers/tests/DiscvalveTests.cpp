// The disc data handler's chunk cache over a counting reader.
#include "DataHandlers/Discvalve/CachingReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

using namespace QuickTime;
using namespace DataHandlers;

namespace {

constexpr long long MiB = 1024 * 1024;

std::uint8_t patternByte(long long i)
{
    // Differs between chunks as well as within them.
    return static_cast<std::uint8_t>((i * 7 + i / 65521) % 251);
}

// A reader of a pattern "file" that records each read's offset and size and
// can be made to fail.
struct CountingReader {
    long long fileSize = 0;
    std::vector<std::pair<long long, std::uint32_t>>* reads = nullptr;
    OSErr* failWith = nullptr;

    ReadResult read(long long offset, std::uint8_t* buffer, std::uint32_t size)
    {
        reads->emplace_back(offset, size);
        if (*failWith != noErr)
            return {0, *failWith};
        if (offset >= fileSize)
            return {0, noErr};
        auto const count = static_cast<std::uint32_t>(std::min<long long>(size, fileSize - offset));
        for (std::uint32_t i = 0; i < count; ++i)
            buffer[i] = patternByte(offset + i);
        return {count, noErr};
    }
};

struct CountedCache {
    std::vector<std::pair<long long, std::uint32_t>> reads;
    OSErr failWith = noErr;
    caching_reader<CountingReader> cache;

    explicit CountedCache(long long fileSize, std::uint32_t capacity = 128)
        : cache(CountingReader{fileSize, &reads, &failWith}, 0x100000, capacity)
    {
    }
};

using Reads = std::vector<std::pair<long long, std::uint32_t>>;

} // namespace

TEST(CachingReader, ReadsWholeChunksAndDeliversTheFilesBytes)
{
    long long const threeMiB100 = 3 * MiB + 100;
    struct Case {
        char const* what;
        long long fileSize;
        long long offset;
        std::uint32_t size;
        Reads reads;
        std::uint32_t delivered;
    };
    Case const cases[] = {
        {"6 + 4 bytes across a chunk boundary", threeMiB100, 1048570, 10, {{0, MiB}, {MiB, MiB}}, 10},
        {"the last chunk holds 100 bytes", threeMiB100, 3 * MiB, 200, {{3 * MiB, MiB}}, 100},
        {"from the start past the end", threeMiB100, 0, 4 * MiB, {{0, MiB}, {MiB, MiB}, {2 * MiB, MiB}, {3 * MiB, MiB}},
         3 * MiB + 100},
        {"1.5 MiB: the second chunk is half valid", 3 * MiB / 2, MiB, MiB, {{MiB, MiB}}, MiB / 2},
        {"1.5 MiB: at 1.5 MiB nothing", 3 * MiB / 2, 3 * MiB / 2, 10, {{MiB, MiB}}, 0},
        {"at the end of the file nothing", threeMiB100, threeMiB100, 1, {{3 * MiB, MiB}}, 0},
        {"an empty range reads nothing", threeMiB100, 5, 0, {}, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        CountedCache counted(c.fileSize);
        std::vector<std::uint8_t> out(c.size, 0xEE);
        ReadResult const got = counted.cache.read(c.offset, out.data(), c.size);
        EXPECT_EQ(got.status, noErr);
        EXPECT_EQ(got.bytes, c.delivered);
        EXPECT_EQ(counted.reads, c.reads);
        for (std::uint32_t i = 0; i < c.delivered; ++i)
            ASSERT_EQ(out[i], patternByte(c.offset + i)) << i;
        for (std::uint32_t i = c.delivered; i < c.size; ++i)
            ASSERT_EQ(out[i], 0xEE) << "written past what was delivered at " << i;
        // Again: all from the cache, and a probe says so.
        std::size_t const before = counted.reads.size();
        EXPECT_EQ(counted.cache.read(c.offset, out.data(), c.size).bytes, c.delivered);
        EXPECT_EQ(counted.cache.cacheHit(c.offset, c.size), c.delivered == c.size);
        EXPECT_EQ(counted.reads.size(), before);
    }
}

TEST(CachingReader, EvictsTheLeastRecentlyUsedChunkAndProbesNeverRead)
{
    std::uint8_t byte = 0;
    // 129 distinct chunks: chunk 0, the least recently used, goes.
    {
        CountedCache counted(200 * MiB);
        for (long long chunk = 0; chunk < 129; ++chunk)
            ASSERT_EQ(counted.cache.read(chunk * MiB, &byte, 1).bytes, 1u);
        EXPECT_EQ(counted.cache.cachedChunks(), 128u);
        EXPECT_EQ(counted.reads.size(), 129u);
        EXPECT_FALSE(counted.cache.cacheHit(0, 1));
        EXPECT_TRUE(counted.cache.cacheHit(MiB, 1));
        counted.cache.read(0, &byte, 1);
        EXPECT_EQ(counted.reads.size(), 130u);
        EXPECT_EQ(counted.reads.back(), (std::pair<long long, std::uint32_t>{0, MiB}));
    }
    // A probe of chunk 1 before the 129th read keeps chunk 1; chunk 2 goes.
    {
        CountedCache counted(200 * MiB);
        for (long long chunk = 1; chunk < 129; ++chunk)
            counted.cache.read(chunk * MiB, &byte, 1);
        EXPECT_TRUE(counted.cache.cacheHit(MiB, 1));
        EXPECT_FALSE(counted.cache.cacheHit(129 * MiB, 1));
        EXPECT_EQ(counted.reads.size(), 128u) << "a probe read";
        counted.cache.read(129 * MiB, &byte, 1);
        EXPECT_TRUE(counted.cache.cacheHit(MiB, 1));
        EXPECT_FALSE(counted.cache.cacheHit(2 * MiB, 1));
        EXPECT_TRUE(counted.cache.cacheHit(3 * MiB, MiB));
        EXPECT_FALSE(counted.cache.cacheHit(MiB, MiB + 1)) << "reaches an uncached chunk";
    }
}

TEST(CachingReader, AFailedChunkReadIsNeverCached)
{
    CountedCache counted(3 * MiB);
    std::vector<std::uint8_t> out(10, 0xEE);
    ASSERT_EQ(counted.cache.read(MiB - 4, out.data(), 4).bytes, 4u);
    counted.failWith = ioErr;
    ReadResult const failed = counted.cache.read(MiB - 4, out.data(), 10);
    EXPECT_EQ(failed.status, ioErr);
    EXPECT_EQ(failed.bytes, 4u) << "the bytes before the failed chunk are delivered";
    EXPECT_EQ(counted.cache.cachedChunks(), 1u);
    EXPECT_FALSE(counted.cache.cacheHit(MiB, 1));
    counted.failWith = noErr;
    EXPECT_EQ(counted.cache.read(MiB, out.data(), 1).bytes, 1u);
    EXPECT_EQ(counted.reads.size(), 3u) << "the chunk is read again";
    EXPECT_EQ(counted.cache.read(-1, out.data(), 1).status, paramErr);
}

TEST(CachingReader, LruMap)
{
    lru_map<long long, std::string> map;
    using Keys = std::vector<long long>;
    auto check = [&map](Keys const& keys) {
        EXPECT_EQ(map.keysByUse(), keys);
        EXPECT_EQ(map.size(), keys.size()) << "the list and the map disagree";
    };
    map.insert(1, "one");
    map.insert(2, "two");
    map.insert(3, "three");
    check({3, 2, 1});
    ASSERT_NE(map.find(1), nullptr);
    EXPECT_EQ(*map.find(1), "one");
    check({1, 3, 2});
    EXPECT_EQ(map.find(4), nullptr);
    check({1, 3, 2});
    EXPECT_EQ(map.insert(2, "deux"), "two") << "an existing key keeps its value";
    check({2, 1, 3});
    map.pop_back();
    check({2, 1});
    EXPECT_EQ(map.find(3), nullptr);
    map.pop_back();
    map.pop_back();
    check({});
    map.pop_back();
    check({});
}

