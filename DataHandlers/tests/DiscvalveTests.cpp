// Discvalve: its chunk cache over a counting reader, and the handler driven
// in-process through the frame over a gated delegate (the file data handler
// behind a gate that records every read and can hold one, so that "being
// read" can be held while the test looks): completion on the callers'
// threads, cancelling and finishing, queue sharing, the idle hints, no
// delegate, and many threads at once against the file's bytes; reads
// straight into the caller's buffer off an optical drive, against the
// cache's bytes; which references it takes, over folders shown as disc
// volumes; and the built module read by dhcat.
#include "DataHandlers/Discvalve/CachingReader.h"
#include "DataHandlers/Discvalve/Discvalve.h"
#include "DataHandlers/Discvalve/LyrnGlobalReaderFactory.h"
#include "DataHandlers/Frame/DataHandlerFrame.h"

#include "Devices/TestSupport/FakeMounts.h"
#include "QuickTime/Alias.h"
#include "QuickTime/QuickTime.h"
#include "TestSupport/Command.h"
#include "TestSupport/MovieMaking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace QuickTime;
using namespace DataHandlers;

namespace {

constexpr long long MiB = 1024 * 1024;

std::uint8_t patternByte(long long i)
{
    // Differs between chunks as well as within them.
    return static_cast<std::uint8_t>((i * 7 + i / 65521) % 251);
}

std::vector<std::uint8_t> patternBytes(long long size)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    for (long long i = 0; i < size; ++i)
        bytes[static_cast<std::size_t>(i)] = patternByte(i);
    return bytes;
}

// A reader of a pattern "file" that records each read's offset and size and
// can be made to fail.
struct CountingReader {
    long long fileSize = 0;
    std::vector<std::pair<long long, std::uint32_t>>* reads = nullptr;
    OSErr* failWith = nullptr;
    // Off where only the reads matter, not their bytes.
    bool fill = true;

    ReadResult read(long long offset, std::uint8_t* buffer, std::uint32_t size)
    {
        reads->emplace_back(offset, size);
        if (*failWith != noErr)
            return {0, *failWith};
        if (offset >= fileSize)
            return {0, noErr};
        auto const count = static_cast<std::uint32_t>(std::min<long long>(size, fileSize - offset));
        for (std::uint32_t i = 0; fill && i < count; ++i)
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
    // Loading reads the chunks that are missing, and copies nothing.
    CountedCache counted(threeMiB100);
    EXPECT_EQ(counted.cache.load(MiB - 1, 2).bytes, 2u);
    EXPECT_EQ(counted.reads, (Reads{{0, MiB}, {MiB, MiB}}));
    EXPECT_TRUE(counted.cache.cacheHit(0, 2 * MiB));
    EXPECT_EQ(counted.cache.load(0, 2 * MiB).bytes, 2 * MiB);
    EXPECT_EQ(counted.reads.size(), 2u);
}

TEST(CachingReader, EvictsTheLeastRecentlyUsedChunkAndProbesNeverRead)
{
    std::uint8_t byte = 0;
    // 129 distinct chunks: chunk 0, the least recently used, goes.
    {
        CountedCache counted(200 * MiB);
        counted.cache.reader().fill = false;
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
        counted.cache.reader().fill = false;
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

TEST(CachingReader, ChunkMemoryPassesFromChunkToChunk)
{
    // Small chunks, three kept: past the third, each chunk read goes into
    // memory that a chunk which left held, and a failed read gives its
    // memory back. Every byte delivered is the file's, and the chunks kept
    // still hold theirs.
    constexpr std::uint32_t chunk = 4096;
    long long const fileSize = 40 * chunk + 100;
    Reads reads;
    OSErr failWith = noErr;
    caching_reader<CountingReader> cache(CountingReader{fileSize, &reads, &failWith}, chunk, 3);
    auto expectFileBytes = [&](long long offset, std::uint32_t size) {
        std::vector<std::uint8_t> out(size, 0xEE);
        ReadResult const got = cache.read(offset, out.data(), size);
        ASSERT_EQ(got.status, noErr);
        ASSERT_EQ(got.bytes, static_cast<std::uint32_t>(std::min<long long>(size, std::max(0LL, fileSize - offset))));
        for (std::uint32_t i = 0; i < got.bytes; ++i)
            ASSERT_EQ(out[i], patternByte(offset + i)) << "at " << offset + i;
    };
    // Warming the memory not yet used: nothing before the first read, then
    // the rest at once (far less than a large page), the chunks read keeping
    // their bytes.
    EXPECT_EQ(cache.warm(4), warm_result::ahead);
    expectFileBytes(chunk - 10, 20);
    EXPECT_EQ(cache.warm(4), warm_result::warmed);
    EXPECT_EQ(cache.warm(4), warm_result::finished);
    expectFileBytes(chunk - 10, 20);
    std::mt19937 random(3);
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        long long const offset = std::uniform_int_distribution<long long>(0, fileSize)(random);
        auto const size = std::uniform_int_distribution<std::uint32_t>(1, 3 * chunk)(random);
        if (step % 7 == 3) {
            // Failed reads, more in a row than the cache has memory for.
            failWith = ioErr;
            std::uint8_t byte = 0;
            for (long long c = 0; c < 10; ++c) {
                long long const at = (offset / chunk + c) % 40 * chunk;
                OSErr const status = cache.read(at, &byte, 1).status;
                EXPECT_EQ(status, cache.cacheHit(at, 1) ? noErr : ioErr);
            }
            failWith = noErr;
            continue;
        }
        expectFileBytes(offset, size);
        EXPECT_LE(cache.cachedChunks(), 3u);
    }
    // The chunks kept: read again without a read of the file.
    std::size_t const before = reads.size();
    for (long long start = 0; start < fileSize; start += chunk)
        if (cache.cacheHit(start, 1))
            expectFileBytes(start, chunk);
    EXPECT_EQ(reads.size(), before);
}

TEST(CachingReader, ChunkMemoryWarmsAheadOfTheSlotsTakenAndNoFurther)
{
    // 64 KiB slots, 40 of them: warming goes 16 slots past those taken,
    // starts again once the takes have come within 8 of where it stopped,
    // ends at the slots asked for, and never changes a byte of a slot.
    constexpr std::uint32_t slot = 64 * 1024;
    impl::chunk_memory memory(slot, 40);
    EXPECT_EQ(memory.warm(40), warm_result::ahead);
    std::uint8_t* const first = memory.take();
    std::fill_n(first, slot, std::uint8_t{0xAB});
    auto warmAll = [&memory](std::uint32_t slots) {
        int steps = 0;
        warm_result step;
        while ((step = memory.warm(slots)) == warm_result::warmed)
            ++steps;
        return std::pair(steps, step);
    };
    EXPECT_EQ(warmAll(40), std::pair(1, warm_result::ahead));
    EXPECT_FALSE(memory.warmBehind());
    for (int i = 0; i < 8; ++i)
        memory.take();
    EXPECT_FALSE(memory.warmBehind());
    memory.take();
    EXPECT_TRUE(memory.warmBehind());
    EXPECT_EQ(warmAll(40), std::pair(1, warm_result::ahead));
    // Fewer slots asked for than warmed already: nothing left.
    EXPECT_EQ(memory.warm(20), warm_result::finished);
    for (int i = 0; i < 20; ++i)
        memory.take();
    EXPECT_EQ(warmAll(40).second, warm_result::finished);
    EXPECT_EQ(std::count(first, first + slot, std::uint8_t{0xAB}), static_cast<std::ptrdiff_t>(slot));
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

namespace {

// ---- the gated delegate ------------------------------------------------------------

struct SeenRead {
    long long offset;
    long size;
    std::thread::id thread;
};

// Every read of the gated delegate passes here: it is recorded, may be held
// (only `allowed` more pass; -1: all) and may fail.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    long allowed = -1;
    std::vector<SeenRead> reads;
    OSErr failWith = noErr;

    OSErr pass(long long offset, long size)
    {
        std::unique_lock hold(lock);
        reads.push_back({offset, size, std::this_thread::get_id()});
        changed.notify_all();
        changed.wait(hold, [this] { return allowed != 0; });
        if (allowed > 0)
            --allowed;
        return failWith;
    }
    void allow(long count)
    {
        std::lock_guard hold(lock);
        allowed = count;
        changed.notify_all();
    }
    // Until `count` reads have reached the gate (passed or held).
    void waitForReads(std::size_t count)
    {
        std::unique_lock hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(20), [&] { return reads.size() >= count; }))
            << "only " << reads.size() << " reads reached the gate";
    }
    std::size_t readCount()
    {
        std::lock_guard hold(lock);
        return reads.size();
    }
    std::vector<SeenRead> seen()
    {
        std::lock_guard hold(lock);
        return reads;
    }
    void reset()
    {
        std::lock_guard hold(lock);
        allowed = -1;
        reads.clear();
        failWith = noErr;
    }
};
Gate gate;

ComponentInstance innerOf(Handle storage)
{
    ComponentInstance inner = nullptr;
    if (storage != nullptr && GetHandleSize(storage) == static_cast<Size>(sizeof inner))
        std::memcpy(&inner, *storage, sizeof inner);
    return inner;
}

// The file data handler with its reads through the gate.
ComponentResult gatedEntry(ComponentParameters* params, Handle storage)
{
    if (params->what == kComponentOpenSelect) {
        auto* const self = reinterpret_cast<ComponentInstance>(params->params[0]);
        ComponentInstance inner = nullptr;
        if (OSErr const status = OpenADefaultComponent(DataHandlerType, fourCC("alis"), &inner); status != noErr)
            return status;
        SetComponentInstanceStorage(self, NewHandleWithBytes(&inner, sizeof inner));
        return noErr;
    }
    ComponentInstance const inner = innerOf(storage);
    if (params->what == kComponentCloseSelect) {
        if (inner != nullptr)
            CloseComponent(inner);
        if (storage != nullptr)
            DisposeHandle(storage);
        return noErr;
    }
    if (params->what == kDataHScheduleData64Select) {
        auto const* const offset = reinterpret_cast<wide const*>(params->params[1]);
        if (OSErr const status = gate.pass(*offset, static_cast<long>(params->params[2])); status != noErr)
            return status;
    }
    return detail::callComponent(inner, params);
}

constexpr OSType gatedManufacturer = fourCC("gATE");

using DiscvalveFrame = DataHandlerFrame<DiscvalveFactory>;

// Discvalve in this process through the frame, with the gated delegate in
// place of the system's handler (or none).
class DiscvalveHandler : public testing::Test {
protected:
    void SetUp() override
    {
        static bool const registered = [] {
            ComponentDescription gated{DataHandlerType, fourCC("alis"), gatedManufacturer, 1, 0};
            RegisterComponent(&gated, gatedEntry, 0, nullptr, nullptr, nullptr);
            return true;
        }();
        (void)registered;
        gate.reset();
        Discvalve::setDelegateManufacturer(gatedManufacturer);
        // The cache's behaviour unless a test asks for the other way: the
        // test files lie on no optical drive.
        LyrnGlobalReaderFactory::setReads(QueueReads::Cached);
        std::string const name = testing::UnitTest::GetInstance()->current_test_info()->name();
        path = scratchFolder("Discvalve." + name) + "/C0001.MXF";
        bytes = patternBytes(fileSize);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(bytes.data()), fileSize);
    }

    void TearDown() override
    {
        gate.allow(-1);
        for (ComponentInstance instance : instances)
            CloseComponent(instance);
        Discvalve::setDelegateManufacturer(0);
        LyrnGlobalReaderFactory::setReads(QueueReads::ByDevice);
    }

    // A handler on the file (or without a reference), closed at the end.
    ComponentInstance open(bool withReference = true)
    {
        static Component const component = [] {
            ComponentDescription description{DataHandlerType, fourCC("dTST"), fourCC("tEST"), 0, 0};
            return RegisterComponent(&description, DiscvalveFrame::dispatcher, 0, nullptr, nullptr, nullptr);
        }();
        ComponentInstance instance = nullptr;
        EXPECT_EQ(OpenAComponent(component, &instance), noErr);
        if (withReference) {
            HandleOwner const reference = fileDataReference(path);
            EXPECT_EQ(DataHSetDataRef(instance, reference.handle()), noErr);
        }
        std::lock_guard hold(instancesLock);
        instances.push_back(instance);
        return instance;
    }

    // Two handlers on the file, open for read: the second keeps the queue
    // when the first closes, and idles it afterwards.
    std::pair<ComponentInstance, ComponentInstance> openTwoForRead()
    {
        ComponentInstance const first = open(), second = open();
        EXPECT_EQ(DataHOpenForRead(first), noErr);
        EXPECT_EQ(DataHOpenForRead(second), noErr);
        return {first, second};
    }

    void close(ComponentInstance instance)
    {
        {
            std::lock_guard hold(instancesLock);
            std::erase(instances, instance);
        }
        CloseComponent(instance);
    }

    std::vector<std::uint8_t> fileBytes(long long offset, long size, std::uint8_t past = 0) const
    {
        std::vector<std::uint8_t> expected(static_cast<std::size_t>(size), past);
        for (long i = 0; i < size && offset + i < fileSize; ++i)
            expected[static_cast<std::size_t>(i)] = bytes[static_cast<std::size_t>(offset + i)];
        return expected;
    }

    long long const fileSize = 3 * MiB + 100;
    std::string path;
    std::vector<std::uint8_t> bytes;
    std::mutex instancesLock;
    std::vector<ComponentInstance> instances;
};

// What each completion routine call saw.
struct Delivery {
    Ptr buffer;
    long refCon;
    OSErr status;
    std::thread::id thread;
    std::string phase;
    OSErr nestedStatus;
};

struct Deliveries {
    std::mutex lock;
    std::vector<Delivery> calls;
    // Where the host is: "in the call", "after the call", "idle", ...
    std::string phase;
    // When set, each routine reads 16 cached bytes through this handler:
    // a routine called with the queue lock held would never return.
    DataHandler nested = nullptr;

    static void routine(Ptr buffer, long refCon, OSErr status);
    std::vector<Delivery> all()
    {
        std::lock_guard hold(lock);
        return calls;
    }
    void reset()
    {
        std::lock_guard hold(lock);
        calls.clear();
        phase.clear();
        nested = nullptr;
    }
    void at(std::string where)
    {
        std::lock_guard hold(lock);
        phase = std::move(where);
    }
};
Deliveries deliveries;

void Deliveries::routine(Ptr buffer, long refCon, OSErr status)
{
    OSErr nestedStatus = 1;
    DataHandler nested;
    {
        std::lock_guard hold(deliveries.lock);
        nested = deliveries.nested;
    }
    if (nested != nullptr) {
        char scratch[16];
        wide const at = 0;
        nestedStatus = static_cast<OSErr>(DataHScheduleData64(nested, scratch, &at, 16, 0, nullptr, nullptr));
    }
    std::lock_guard hold(deliveries.lock);
    deliveries.calls.push_back({buffer, refCon, status, std::this_thread::get_id(), deliveries.phase, nestedStatus});
}

bool idlesNever(IdleManager im)
{
    TimeRecord next{};
    QTIdleManagerGetNextIdleTime(im, &next);
    return next.value == std::numeric_limits<std::int64_t>::max();
}

std::int64_t steadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The handler asked to be idled 25 ms after a moment since `since`.
bool idlesIn25ms(IdleManager im, std::int64_t since)
{
    TimeRecord next{};
    QTIdleManagerGetNextIdleTime(im, &next);
    return next.scale == 1000000 && next.value >= since + 25000 && next.value <= steadyMicroseconds() + 25000;
}

// Idles the handler until the routine has run `count` times in all.
void idleUntilDelivered(DataHandler dh, std::size_t count)
{
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (deliveries.all().size() < count && std::chrono::steady_clock::now() < until) {
        deliveries.at("idle");
        DataHTask(dh);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(deliveries.all().size(), count) << "never delivered";
}

} // namespace

// Where each request is read and where its routine runs, by what the call
// gives and what is cached.
TEST_F(DiscvalveHandler, CompletesOnTheCallersThread)
{
    struct Case {
        char const* what;
        bool cached, schedule, routine;
        long long offset;
        long size;
        bool readOnReaderThread;
        char const* routineRuns; // "idle", "in the call" or "never"
        OSErr status;
    };
    Case const cases[] = {
        {"queued", false, true, true, MiB + 10, 5000, true, "idle", noErr},
        {"no schedule record", false, false, true, MiB + 10, 5000, false, "in the call", noErr},
        {"no routine", false, true, false, MiB + 10, 5000, false, "never", noErr},
        {"neither", false, false, false, MiB + 10, 5000, false, "never", noErr},
        {"cached", true, true, true, MiB + 10, 5000, false, "in the call", noErr},
        {"past the end", false, false, true, 3 * MiB + 50, 5000, false, "in the call", eofErr},
    };
    std::thread::id const host = std::this_thread::get_id();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        gate.reset();
        deliveries.reset();
        DataHandler const dh = open();
        IdleManager const im = QTIdleManagerOpen();
        ASSERT_EQ(DataHSetIdleManager(dh, im), noErr);
        ASSERT_EQ(DataHOpenForRead(dh), noErr);
        std::vector<std::uint8_t> scratch(16);
        if (c.cached) {
            wide const at = c.offset;
            ASSERT_EQ(DataHScheduleData64(dh, reinterpret_cast<Ptr>(scratch.data()), &at, 1, 0, nullptr, nullptr), noErr);
        }
        // The routine's nested read: chunk 0, cached now.
        wide const zero = 0;
        ASSERT_EQ(DataHScheduleData64(dh, reinterpret_cast<Ptr>(scratch.data()), &zero, 16, 0, nullptr, nullptr), noErr);
        deliveries.nested = dh;
        std::size_t const readsBefore = gate.readCount();
        gate.allow(0);

        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.size), 0xA5);
        DataHScheduleRecord schedule{};
        wide const offset = c.offset;
        deliveries.at("in the call");
        std::int64_t const called = steadyMicroseconds();
        std::thread release;
        if (!c.readOnReaderThread)
            release = std::thread([] {
                // A read inside the call waits here until the gate opens.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                gate.allow(-1);
            });
        ComponentResult const status = DataHScheduleData64(dh, reinterpret_cast<Ptr>(buffer.data()), &offset, c.size, 7,
                                                           c.schedule ? &schedule : nullptr,
                                                           c.routine ? Deliveries::routine : nullptr);
        deliveries.at("after the call");
        if (release.joinable())
            release.join();
        if (c.readOnReaderThread) {
            EXPECT_EQ(status, noErr);
            EXPECT_TRUE(idlesIn25ms(im, called)) << "queued reads ask for idle time";
            gate.waitForReads(readsBefore + 1);
            deliveries.at("idle while reading");
            DataHTask(dh);
            EXPECT_TRUE(deliveries.all().empty()) << "delivered before the read ended";
            gate.allow(-1);
            idleUntilDelivered(dh, 1);
            EXPECT_TRUE(idlesNever(im)) << "nothing left to idle for";
        } else {
            EXPECT_EQ(status, c.status);
            EXPECT_TRUE(idlesNever(im)) << "a synchronous request was listed";
        }
        gate.allow(-1);

        std::vector<SeenRead> const reads = gate.seen();
        std::size_t onReader = 0, onHost = 0;
        for (std::size_t i = readsBefore; i < reads.size(); ++i)
            (reads[i].thread == host ? onHost : onReader) += 1;
        EXPECT_EQ(onReader, c.readOnReaderThread ? 1u : 0u);
        EXPECT_EQ(onHost, c.readOnReaderThread || c.cached ? 0u : 1u);

        EXPECT_EQ(buffer, fileBytes(c.offset, c.size));
        std::vector<Delivery> const calls = deliveries.all();
        if (std::string(c.routineRuns) == "never") {
            EXPECT_TRUE(calls.empty());
        } else {
            ASSERT_EQ(calls.size(), 1u) << "delivered twice or never";
            EXPECT_EQ(calls[0].thread, host);
            EXPECT_EQ(calls[0].phase, c.routineRuns);
            EXPECT_EQ(calls[0].buffer, reinterpret_cast<Ptr>(buffer.data()));
            EXPECT_EQ(calls[0].refCon, 7);
            EXPECT_EQ(calls[0].status, c.status);
            EXPECT_EQ(calls[0].nestedStatus, noErr) << "the routine's own read failed";
        }
        close(dh);
        QTIdleManagerClose(im);
    }
}

// A read the delegate fails: its status, nothing written, nothing cached.
TEST_F(DiscvalveHandler, ReadFailuresArePassedOn)
{
    deliveries.reset();
    DataHandler const dh = open();
    gate.failWith = ioErr;
    std::vector<std::uint8_t> buffer(100, 0xA5);
    wide const offset = 10;
    DataHScheduleRecord schedule{};
    EXPECT_EQ(DataHScheduleData64(dh, reinterpret_cast<Ptr>(buffer.data()), &offset, 100, 1, nullptr,
                                  Deliveries::routine),
              ioErr);
    ASSERT_EQ(deliveries.all().size(), 1u);
    EXPECT_EQ(deliveries.all()[0].status, ioErr);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(100, 0xA5));
    // Queued, on the reader thread: the same.
    EXPECT_EQ(DataHScheduleData64(dh, reinterpret_cast<Ptr>(buffer.data()), &offset, 100, 2, &schedule,
                                  Deliveries::routine),
              noErr);
    idleUntilDelivered(dh, 2);
    EXPECT_EQ(deliveries.all()[1].status, ioErr);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(100, 0xA5));
    gate.failWith = noErr;
    std::size_t const before = gate.readCount();
    EXPECT_EQ(DataHScheduleData64(dh, reinterpret_cast<Ptr>(buffer.data()), &offset, 100, 3, nullptr, nullptr), noErr);
    EXPECT_EQ(gate.readCount(), before + 1) << "a failed chunk was cached";
    EXPECT_EQ(buffer, fileBytes(10, 100));
}

// Cancelling, finishing and closing, by the request's state at that moment.
TEST_F(DiscvalveHandler, CancelsAndFinishes)
{
    constexpr std::uint8_t canary = 0xC3;
    enum class Call { cancel, finish, close, unknown };
    enum class After { canary, file };
    struct Case {
        char const* what;
        char const* state; // "queued", "being read", "read", "delivered"
        Call call;
        char const* routine; // "at once", "inside the call", "not again", "never", "none"
        After buffer;
    };
    Case const cases[] = {
        {"queued: cancel", "queued", Call::cancel, "at once", After::canary},
        {"being read: cancel", "being read", Call::cancel, "at once", After::canary},
        {"read: cancel", "read", Call::cancel, "at once", After::file},
        {"delivered: cancel", "delivered", Call::cancel, "not again", After::file},
        {"queued: finish", "queued", Call::finish, "inside the call", After::file},
        {"being read: finish", "being read", Call::finish, "inside the call", After::file},
        {"queued: close", "queued", Call::close, "never", After::canary},
        {"being read: close", "being read", Call::close, "never", After::canary},
        {"read: close", "read", Call::close, "never", After::file},
        {"unknown buffer", "none", Call::unknown, "none", After::canary},
    };
    std::thread::id const host = std::this_thread::get_id();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        gate.reset();
        deliveries.reset();
        std::string const state = c.state;
        DataHandler const dh = open();
        // A second handler keeps the queue when the first closes, and its
        // last request shows when the reader thread has passed.
        DataHandler const other = open();
        ASSERT_EQ(DataHOpenForRead(dh), noErr);
        ASSERT_EQ(DataHOpenForRead(other), noErr);
        DataHScheduleRecord schedule{};
        long const size = 4000;
        // The request looked at reads chunk 1; the one before it chunk 0.
        std::vector<std::uint8_t> before(size, canary), target(size, canary), last(size, canary);
        wide const beforeAt = 100, targetAt = MiB + 100, lastAt = 2 * MiB + 100;
        auto schedule64 = [&](DataHandler h, std::vector<std::uint8_t>& buffer, wide const& at, long refCon) {
            return DataHScheduleData64(h, reinterpret_cast<Ptr>(buffer.data()), &at, size, refCon, &schedule,
                                       Deliveries::routine);
        };
        if (state == "queued") {
            gate.allow(0);
            ASSERT_EQ(schedule64(dh, before, beforeAt, 1), noErr);
            gate.waitForReads(1); // the reader holds the first request
            ASSERT_EQ(schedule64(dh, target, targetAt, 2), noErr);
        } else if (state == "being read") {
            gate.allow(0);
            ASSERT_EQ(schedule64(dh, target, targetAt, 2), noErr);
            gate.waitForReads(1);
        } else if (state == "read" || state == "delivered") {
            gate.allow(1);
            ASSERT_EQ(schedule64(dh, target, targetAt, 2), noErr);
            ASSERT_EQ(schedule64(other, last, lastAt, 3), noErr);
            gate.waitForReads(2); // the target's read is over
            if (state == "delivered") {
                deliveries.at("earlier");
                ASSERT_EQ(DataHFinishData(dh, reinterpret_cast<Ptr>(target.data()), false), noErr);
            }
        }

        std::atomic<bool> released{false};
        std::thread release;
        if (c.call == Call::finish)
            release = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                released = true;
                gate.allow(-1);
            });
        deliveries.at("inside the call");
        ComponentResult status = noErr;
        std::vector<std::uint8_t> unknown(16, canary);
        switch (c.call) {
        case Call::cancel:
            status = DataHFinishData(dh, reinterpret_cast<Ptr>(target.data()), true);
            break;
        case Call::finish:
            status = DataHFinishData(dh, reinterpret_cast<Ptr>(target.data()), false);
            break;
        case Call::close:
            status = DataHCloseForRead(dh);
            break;
        case Call::unknown:
            status = DataHFinishData(dh, reinterpret_cast<Ptr>(unknown.data()), true);
            break;
        }
        deliveries.at("after the call");
        if (release.joinable())
            release.join();
        EXPECT_EQ(status, c.call == Call::unknown ? paramErr : noErr);
        std::vector<Delivery> const atCall = deliveries.all();

        // Let every read end, and the reader thread pass on to a request
        // after them (chunk 3, read by no row before): its delivery shows it
        // has.
        gate.allow(-1);
        std::vector<std::uint8_t> marker(size, canary);
        wide const markerAt = 3 * MiB;
        ASSERT_EQ(schedule64(other, marker, markerAt, 4), noErr);
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto markerDelivered = [&] {
            std::vector<Delivery> const calls = deliveries.all();
            return std::any_of(calls.begin(), calls.end(), [](Delivery const& d) { return d.refCon == 4; });
        };
        while (!markerDelivered() && std::chrono::steady_clock::now() < until) {
            deliveries.at("idle afterwards");
            DataHTask(other);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(markerDelivered());
        // What is left of the first handler's goes at its own idle.
        if (c.call != Call::close)
            DataHTask(dh);

        std::vector<Delivery> targetCalls;
        for (Delivery const& d : deliveries.all())
            if (d.refCon == 2)
                targetCalls.push_back(d);
        for (Delivery const& d : deliveries.all())
            EXPECT_EQ(d.thread, host);
        std::string const routine = c.routine;
        if (routine == "at once" || routine == "inside the call") {
            ASSERT_EQ(targetCalls.size(), 1u);
            EXPECT_EQ(targetCalls[0].phase, "inside the call");
            EXPECT_EQ(targetCalls[0].status, noErr);
            if (c.call == Call::finish) {
                EXPECT_TRUE(released) << "delivered before the read";
            }
            EXPECT_EQ(std::count_if(atCall.begin(), atCall.end(), [](Delivery const& d) { return d.refCon == 2; }), 1);
        } else if (routine == "not again") {
            ASSERT_EQ(targetCalls.size(), 1u);
            EXPECT_EQ(targetCalls[0].phase, "earlier");
        } else {
            EXPECT_TRUE(targetCalls.empty());
        }
        EXPECT_EQ(target, c.buffer == After::file ? fileBytes(targetAt, size) : std::vector<std::uint8_t>(size, canary));
        EXPECT_EQ(unknown, std::vector<std::uint8_t>(16, canary));
        if (state == "queued" && c.call != Call::close) {
            EXPECT_EQ(before, fileBytes(beforeAt, size));
        }
        if (c.buffer == After::canary && state == "queued") {
            for (SeenRead const& read : gate.seen())
                EXPECT_NE(read.offset, MiB) << "a cancelled queued request was read";
        }
        close(dh);
        close(other);
    }
}

// Handlers of one file share one queue and its reader thread; the last
// close stops it.
TEST_F(DiscvalveHandler, HandlersOfAFileShareOneQueue)
{
    LyrnGlobalReaderFactory& factory = LyrnGlobalReaderFactory::sharedReaderFactory();
    std::size_t const made = factory.queuesCreated();
    std::size_t const threads = ScheduledReadQueue::readerThreadsRunning();
    DataHandler const first = open();
    DataHandler const second = open();
    ASSERT_EQ(DataHOpenForRead(first), noErr);
    ASSERT_EQ(DataHOpenForRead(second), noErr);
    ASSERT_EQ(DataHOpenForRead(second), noErr); // no second use
    EXPECT_EQ(factory.queuesCreated(), made + 1);
    EXPECT_EQ(factory.cachedQueues(), 1u);
    EXPECT_EQ(ScheduledReadQueue::readerThreadsRunning(), threads + 1);

    // The first reads chunk 2; the second finds it cached.
    std::vector<std::uint8_t> buffer(1000);
    wide const at = 2 * MiB + 5;
    ASSERT_EQ(DataHScheduleData64(first, reinterpret_cast<Ptr>(buffer.data()), &at, 1000, 0, nullptr, nullptr), noErr);
    std::size_t const reads = gate.readCount();
    ASSERT_EQ(DataHScheduleData64(second, reinterpret_cast<Ptr>(buffer.data()), &at, 1000, 0, nullptr, nullptr), noErr);
    EXPECT_EQ(gate.readCount(), reads);

    ASSERT_EQ(DataHCloseForRead(first), noErr);
    EXPECT_EQ(factory.cachedQueues(), 1u);
    deliveries.reset();
    DataHScheduleRecord schedule{};
    std::vector<std::uint8_t> queued(3000, 0);
    wide const later = 3 * MiB;
    ASSERT_EQ(DataHScheduleData64(second, reinterpret_cast<Ptr>(queued.data()), &later, 3000, 0, &schedule,
                                  Deliveries::routine),
              noErr);
    idleUntilDelivered(second, 1);
    EXPECT_EQ(deliveries.all()[0].status, eofErr);
    EXPECT_EQ(queued, fileBytes(later, 3000));

    ASSERT_EQ(DataHCloseForRead(second), noErr);
    EXPECT_EQ(factory.cachedQueues(), 0u);
    EXPECT_EQ(ScheduledReadQueue::readerThreadsRunning(), threads) << "the reader thread was not joined";
    ASSERT_EQ(DataHOpenForRead(first), noErr);
    EXPECT_EQ(factory.queuesCreated(), made + 2);
    EXPECT_EQ(ScheduledReadQueue::readerThreadsRunning(), threads + 1);
    close(first);
    EXPECT_EQ(factory.cachedQueues(), 0u) << "closing the component gives the use back";
    EXPECT_EQ(ScheduledReadQueue::readerThreadsRunning(), threads);
}

TEST_F(DiscvalveHandler, OpeningForRead)
{
    // A read without openForRead opens first.
    DataHandler const dh = open();
    std::vector<std::uint8_t> buffer(10);
    wide const at = 20;
    EXPECT_EQ(DataHScheduleData64(dh, reinterpret_cast<Ptr>(buffer.data()), &at, 10, 0, nullptr, nullptr), noErr);
    EXPECT_EQ(buffer, fileBytes(20, 10));
    EXPECT_EQ(DataHScheduleData64(dh, nullptr, &at, 10, 0, nullptr, nullptr), paramErr);
    EXPECT_EQ(DataHScheduleData64(dh, reinterpret_cast<Ptr>(buffer.data()), nullptr, 10, 0, nullptr, nullptr), paramErr);
    wide const negative = -1;
    EXPECT_EQ(DataHScheduleData64(dh, reinterpret_cast<Ptr>(buffer.data()), &negative, 10, 0, nullptr, nullptr),
              paramErr);
    wide size = 0;
    EXPECT_EQ(DataHGetFileSize64(dh, &size), noErr);
    EXPECT_EQ(size, fileSize);
    // Before a reference: paramErr, and no queue.
    std::size_t const queues = LyrnGlobalReaderFactory::sharedReaderFactory().cachedQueues();
    DataHandler const unset = open(false);
    EXPECT_EQ(DataHOpenForRead(unset), paramErr);
    EXPECT_EQ(DataHScheduleData64(unset, reinterpret_cast<Ptr>(buffer.data()), &at, 10, 0, nullptr, nullptr), paramErr);
    EXPECT_EQ(LyrnGlobalReaderFactory::sharedReaderFactory().cachedQueues(), queues);
    // A file that is not there: the delegate's status.
    DataHandler const missing = open(false);
    HandleOwner const reference = fileDataReference(path + ".gone");
    EXPECT_EQ(DataHSetDataRef(missing, reference.handle()), noErr);
    EXPECT_NE(DataHOpenForRead(missing), noErr);
    EXPECT_EQ(LyrnGlobalReaderFactory::sharedReaderFactory().cachedQueues(), queues);
}

// Without a usable alias handler every passed-on call answers 0 or nothing.
TEST_F(DiscvalveHandler, WithoutADelegate)
{
    Discvalve::setDelegateManufacturer(fourCC("nONE"));
    DataHandler const dh = open();
    HandleOwner const reference = fileDataReference(path);
    long flags = -1;
    EXPECT_EQ(DataHCanUseDataRef(dh, reference.handle(), &flags), noErr);
    EXPECT_EQ(flags, 0);
    Boolean equal = true;
    EXPECT_EQ(DataHCompareDataRef(dh, reference.handle(), &equal), noErr);
    EXPECT_FALSE(equal);
    wide size = -1;
    EXPECT_EQ(DataHGetFileSize64(dh, &size), noErr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(DataHGetVolumeList(dh, nullptr), noErr);
    EXPECT_EQ(DataHOpenForRead(dh), noErr);
    std::vector<std::uint8_t> buffer(10, 1);
    wide const at = 0;
    EXPECT_EQ(DataHScheduleData64(dh, reinterpret_cast<Ptr>(buffer.data()), &at, 10, 0, nullptr, nullptr), paramErr);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(10, 1));
    EXPECT_EQ(DataHFinishData(dh, reinterpret_cast<Ptr>(buffer.data()), true), paramErr);
    EXPECT_EQ(DataHCloseForRead(dh), noErr);
    Handle current = nullptr;
    EXPECT_EQ(DataHGetDataRef(dh, &current), badComponentSelector) << "no delegate to pass it on to";
}

// A second queued read into a buffer whose first is not yet delivered.
TEST_F(DiscvalveHandler, RefusesASecondReadIntoAnUnfinishedBuffer)
{
    deliveries.reset();
    DataHandler const dh = open();
    IdleManager const im = QTIdleManagerOpen();
    DataHSetIdleManager(dh, im);
    EXPECT_TRUE(idlesNever(im));
    gate.allow(0);
    DataHScheduleRecord schedule{};
    std::vector<std::uint8_t> buffer(100, 0);
    wide const at = 10, other = MiB;
    std::int64_t const called = steadyMicroseconds();
    ASSERT_EQ(DataHScheduleData64(dh, reinterpret_cast<Ptr>(buffer.data()), &at, 100, 1, &schedule,
                                  Deliveries::routine),
              noErr);
    EXPECT_TRUE(idlesIn25ms(im, called));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(DataHScheduleData64(dh, reinterpret_cast<Ptr>(buffer.data()), &other, 100, 2, &schedule,
                                      Deliveries::routine),
                  paramErr);
    gate.allow(-1);
    idleUntilDelivered(dh, 1);
    EXPECT_TRUE(idlesNever(im));
    ASSERT_EQ(deliveries.all().size(), 1u);
    EXPECT_EQ(deliveries.all()[0].refCon, 1);
    EXPECT_EQ(buffer, fileBytes(10, 100));
    // Once delivered, the buffer takes a new read.
    ASSERT_EQ(DataHScheduleData64(dh, reinterpret_cast<Ptr>(buffer.data()), &other, 100, 3, &schedule,
                                  Deliveries::routine),
              noErr);
    idleUntilDelivered(dh, 2);
    EXPECT_EQ(buffer, fileBytes(MiB, 100));
    close(dh);
    QTIdleManagerClose(im);
}

namespace {

// ---- many threads at once -------------------------------------------------------

struct StressRequest {
    long long offset = 0;
    long size = 0;
    std::uint8_t* buffer = nullptr;
    std::atomic<int> deliveries{0};
    // Its routine has returned: the buffer may be used again.
    std::atomic<bool> delivered{false};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> cleared{false};
    std::atomic<bool> bad{false};
    OSErr status = 1;
};

struct Stress {
    std::vector<std::uint8_t> const* file = nullptr;
    std::vector<StressRequest> requests;
    std::mutex lock;
    std::set<std::thread::id> hosts;
    std::atomic<int> failures{0};
    std::string firstFailure;
    // How often each case came about: a run that never queued proves little.
    std::atomic<int> queued{0}, cancelledOut{0}, clearedOut{0};

    void fail(std::string const& what)
    {
        std::lock_guard hold(lock);
        if (failures++ == 0)
            firstFailure = what;
    }
    void reset(std::size_t count)
    {
        std::lock_guard hold(lock);
        requests = std::vector<StressRequest>(count);
        hosts.clear();
        failures = 0;
        firstFailure.clear();
        queued = cancelledOut = clearedOut = 0;
    }
    // The file's bytes, zeros past its end.
    bool equalsFile(StressRequest const& r) const
    {
        auto const inFile = static_cast<std::size_t>(
            std::clamp<long long>(static_cast<long long>(file->size()) - r.offset, 0, r.size));
        if (std::memcmp(r.buffer, file->data() + r.offset, inFile) != 0)
            return false;
        return std::all_of(r.buffer + inFile, r.buffer + r.size, [](std::uint8_t b) { return b == 0; });
    }
    bool allCanary(StressRequest const& r) const
    {
        return std::all_of(r.buffer, r.buffer + r.size, [](std::uint8_t b) { return b == 0xC3; });
    }
};
Stress stress;

void stressRoutine(Ptr, long refCon, OSErr status)
{
    StressRequest& r = stress.requests[static_cast<std::size_t>(refCon)];
    {
        std::lock_guard hold(stress.lock);
        if (!stress.hosts.count(std::this_thread::get_id()))
            stress.fail("a routine ran on a thread that is no host's");
    }
    if (r.deliveries++ != 0)
        stress.fail("delivered twice: " + std::to_string(refCon));
    if (r.cleared)
        stress.fail("delivered after its handler closed: " + std::to_string(refCon));
    r.status = status;
    long long const end = r.offset + r.size;
    OSErr const want = end > static_cast<long long>(stress.file->size()) ? OSErr{eofErr} : OSErr{noErr};
    if (!r.cancelled && (status != want || !stress.equalsFile(r)))
        stress.fail("wrong bytes or status " + std::to_string(status) + " for request " + std::to_string(refCon));
    r.delivered = true;
}

} // namespace

// Four host threads, two handlers each, on one 64 MiB file: random ranges in
// every mode, random cancels and closes; through the cache and straight into
// the buffers.
TEST_F(DiscvalveHandler, ManyThreadsAtOnce)
{
    Discvalve::setDelegateManufacturer(0); // the system's handler itself
    long long const size = 64 * MiB;
    std::vector<std::uint8_t> const file = patternBytes(size);
    std::string const big = scratchFolder("Discvalve.ManyThreadsAtOnce.big") + "/C0002.MXF";
    std::ofstream(big, std::ios::binary).write(reinterpret_cast<char const*>(file.data()), size);
    constexpr int threads = 4, perThread = 5000, buffersPerHandler = 3;
    constexpr long maxSize = 3 * MiB;
    stress.file = &file;
    HandleOwner const reference = fileDataReference(big);
    for (QueueReads const reads : {QueueReads::Cached, QueueReads::Direct}) {
        SCOPED_TRACE(reads == QueueReads::Cached ? "cached" : "direct");
        LyrnGlobalReaderFactory::setReads(reads);
        stress.reset(threads * perThread);

        auto host = [&](int index) {
            {
                std::lock_guard hold(stress.lock);
                stress.hosts.insert(std::this_thread::get_id());
            }
            std::mt19937_64 random(static_cast<unsigned>(index) * 7919u + 1);
            DataHandler handlers[2];
            for (DataHandler& h : handlers) {
                h = open(false);
                DataHSetDataRef(h, reference.handle());
            }
            // Each buffer's request that is still out, or -1; and what a buffer
            // held when its request was cancelled or cleared, which must never
            // change after that.
            std::vector<std::vector<std::uint8_t>> buffers(2 * buffersPerHandler, std::vector<std::uint8_t>(maxSize));
            std::vector<long> out(buffers.size(), -1);
            std::vector<std::vector<std::uint8_t>> frozen(buffers.size());
            std::vector<long> frozenId(buffers.size(), -1);
            auto freeze = [&](std::size_t b) {
                StressRequest& r = stress.requests[static_cast<std::size_t>(out[b])];
                if (!stress.allCanary(r) && !stress.equalsFile(r))
                    stress.fail("partly written when cancelled: " + std::to_string(out[b]));
                frozen[b].assign(r.buffer, r.buffer + r.size);
                frozenId[b] = out[b];
            };
            auto checkFrozen = [&](std::size_t b) {
                if (frozenId[b] >= 0 && std::memcmp(frozen[b].data(), buffers[b].data(), frozen[b].size()) != 0)
                    stress.fail("written after its cancel or close: " + std::to_string(frozenId[b]));
                frozenId[b] = -1;
            };
            auto settle = [&](std::size_t b) {
                // Until the buffer's request is delivered (its routine, maybe
                // on another host thread, has returned) or cleared.
                long const id = out[b];
                if (id < 0)
                    return;
                StressRequest& r = stress.requests[static_cast<std::size_t>(id)];
                auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!r.delivered && !r.cleared && std::chrono::steady_clock::now() < until) {
                    DataHTask(handlers[b / buffersPerHandler]);
                    std::this_thread::yield();
                }
                if (!r.delivered && !r.cleared)
                    stress.fail("never delivered: " + std::to_string(id));
                out[b] = -1;
            };
            std::lognormal_distribution<double> sizes(std::log(16 * 1024.0), 2.0);
            for (int n = 0; n < perThread; ++n) {
                long const id = index * perThread + n;
                std::size_t const b = random() % buffers.size();
                DataHandler const h = handlers[b / buffersPerHandler];
                switch (random() % 16) {
                case 0: { // close the handler: its requests go unseen
                    DataHCloseForRead(h);
                    for (std::size_t other = 0; other < buffers.size(); ++other)
                        if (other / buffersPerHandler == b / buffersPerHandler && out[other] >= 0) {
                            StressRequest& r = stress.requests[static_cast<std::size_t>(out[other])];
                            if (!r.delivered)
                                ++stress.clearedOut;
                            r.cleared = true;
                            freeze(other);
                            out[other] = -1;
                        }
                    continue;
                }
                case 1:
                case 2: // cancel: delivered at once
                    if (out[b] >= 0) {
                        StressRequest& r = stress.requests[static_cast<std::size_t>(out[b])];
                        if (!r.delivered)
                            ++stress.cancelledOut;
                        r.cancelled = true;
                        if (DataHFinishData(h, reinterpret_cast<Ptr>(r.buffer), true) != noErr && r.deliveries == 0)
                            stress.fail("cancel failed: " + std::to_string(out[b]));
                        if (r.deliveries != 1)
                            stress.fail("cancel did not deliver at once: " + std::to_string(out[b]));
                        freeze(b);
                        out[b] = -1;
                    }
                    continue;
                case 3: // finish
                    if (out[b] >= 0) {
                        DataHFinishData(h, reinterpret_cast<Ptr>(buffers[b].data()), false);
                        settle(b);
                    }
                    continue;
                default:
                    break;
                }
                settle(b);
                checkFrozen(b);
                StressRequest& r = stress.requests[static_cast<std::size_t>(id)];
                r.offset = static_cast<long long>(random() % static_cast<std::uint64_t>(size));
                r.size = std::clamp<long>(static_cast<long>(sizes(random)), 1, maxSize);
                r.buffer = buffers[b].data();
                std::memset(r.buffer, 0xC3, static_cast<std::size_t>(r.size));
                wide const at = r.offset;
                DataHScheduleRecord schedule{};
                // 0, 1: queued unless cached; 2: no schedule record; 3: no routine.
                int const mode = static_cast<int>(random() % 4);
                ComponentResult const status = DataHScheduleData64(
                    h, reinterpret_cast<Ptr>(r.buffer), &at, r.size, id, mode != 2 ? &schedule : nullptr,
                    mode != 3 ? stressRoutine : nullptr);
                long long const end = r.offset + r.size;
                OSErr const want = end > size ? OSErr{eofErr} : OSErr{noErr};
                if (mode == 3 || mode == 2) {
                    // Served inside the call.
                    if (status != want || !stress.equalsFile(r))
                        stress.fail("synchronous read wrong: " + std::to_string(id));
                    if (mode == 2 && r.deliveries != 1)
                        stress.fail("synchronous routine not run inside the call");
                } else if (status == noErr || status == want) {
                    out[b] = id;
                    if (!r.delivered)
                        ++stress.queued;
                } else {
                    stress.fail("scheduling failed: " + std::to_string(status));
                }
            }
            for (std::size_t b = 0; b < buffers.size(); ++b)
                settle(b);
            for (DataHandler h : handlers)
                close(h);
            for (std::size_t b = 0; b < buffers.size(); ++b)
                checkFrozen(b);
        };
        std::vector<std::thread> hosts;
        for (int t = 0; t < threads; ++t)
            hosts.emplace_back(host, t);
        for (std::thread& t : hosts)
            t.join();
        EXPECT_EQ(stress.failures, 0) << stress.firstFailure;
        // Enough of each kind for the run to prove something. How many reads the
        // reader thread serves before their caller looks again depends on the
        // machine: a loaded two-core one queued about 300 where 15 cores queue
        // over 500, so the floors are well below either.
        EXPECT_GT(stress.queued, 50);
        EXPECT_GT(stress.cancelledOut, 5);
        EXPECT_GT(stress.clearedOut, 5);
        EXPECT_EQ(LyrnGlobalReaderFactory::sharedReaderFactory().cachedQueues(), 0u);
    }
}

namespace {

std::string singleQuoted(std::string const& text)
{
    return "'" + text + "'";
}

Devices::Testing::FakeVolume discVolume(std::string const& folder, std::string const& type, std::string const& device)
{
    Devices::Testing::FakeVolume volume;
    volume.folder = folder;
    volume.type = type;
    volume.device = device;
    return volume;
}

} // namespace

// Which references Discvalve takes: MXF files on disc file-system volumes.
TEST_F(DiscvalveHandler, CanUseMXFFilesOnDiscVolumesOnly)
{
    Discvalve::setDelegateManufacturer(0); // the system's handler itself
    std::string const disc = scratchFolder("Discvalve.CanUse.disc");
    std::string const fuse = scratchFolder("Discvalve.CanUse.fuse");
    std::string const udf = scratchFolder("Discvalve.CanUse.udf");
    std::string const plain = scratchFolder("Discvalve.CanUse.plain");
    for (std::string const& file : {disc + "/C0001.MXF", disc + "/c0001.mxf", disc + "/C0001.MOV",
                                    fuse + "/C0001.MXF", udf + "/C0001.MXF", plain + "/C0001.MXF"})
        std::ofstream(file) << "MXF";
    Devices::Testing::FakeMounts mounts;
    mounts.show(discVolume(disc, "glimmer", "/dev/sr1"));
    mounts.show(discVolume(fuse, "fuse.glimmer_fs", "/dev/sr2"));
    mounts.show(discVolume(udf, "udf", "/dev/sr3"));

    long readFlags = 0;
    {
        ComponentInstance system = nullptr;
        ASSERT_EQ(OpenADefaultComponent(DataHandlerType, fourCC("alis"), &system), noErr);
        HandleOwner const reference = fileDataReference(disc + "/C0001.MXF");
        ASSERT_EQ(DataHCanUseDataRef(system, reference.handle(), &readFlags), noErr);
        CloseComponent(system);
    }
    ASSERT_NE(readFlags, 0);
    struct Case {
        char const* what;
        std::vector<std::uint8_t> reference;
        long flags;
    };
    auto alias = [](std::string const& path) { return NewAliasRecord(path); };
    Case const cases[] = {
        {"MXF on a disc volume", alias(disc + "/C0001.MXF"), readFlags},
        {"mxf in lower case", alias(disc + "/c0001.mxf"), readFlags},
        {"the disc file system through FUSE", alias(fuse + "/C0001.MXF"), readFlags},
        {"a file that is not there", alias(disc + "/C0009.MXF"), 0},
        {"MOV on a disc volume", alias(disc + "/C0001.MOV"), 0},
        {"MXF on a UDF volume", alias(udf + "/C0001.MXF"), 0},
        {"MXF on the build tree's volume", alias(plain + "/C0001.MXF"), 0},
        {"an alias that resolves nowhere", {0, 1, 2, 3, 4, 5, 6, 7}, 0},
        {"an empty handle", {}, 0},
    };
    DataHandler const dh = open(false);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        HandleOwner const reference = handleWith(c.reference);
        long flags = -1;
        EXPECT_EQ(DataHCanUseDataRef(dh, reference.handle(), &flags), noErr);
        EXPECT_EQ(flags, c.flags);
    }
}

// Which way a queue reads, by the storage under its file: on an optical
// drive through whole 1 MiB chunks, kept for the next read; anywhere else
// each read as it was asked, straight into the buffer, nothing kept.
TEST_F(DiscvalveHandler, CachesOnlyOnAnOpticalDrive)
{
    LyrnGlobalReaderFactory::setReads(QueueReads::ByDevice);
    std::string const optical = scratchFolder("Discvalve.ByDevice.optical");
    std::string const fixed = scratchFolder("Discvalve.ByDevice.fixed");
    std::string const plain = scratchFolder("Discvalve.ByDevice.plain");
    for (std::string const& folder : {optical, fixed, plain})
        std::filesystem::copy_file(path, folder + "/C0001.MXF", std::filesystem::copy_options::overwrite_existing);
    Devices::Testing::FakeMounts mounts;
    mounts.show(discVolume(optical, "glimmer", "/dev/sr1"));
    mounts.show(discVolume(fixed, "glimmer", "/dev/sdb"));
    struct Case {
        char const* what;
        std::string folder;
        std::vector<std::pair<long long, long>> delegateReads;
    };
    Case const cases[] = {
        {"an optical drive", optical, {{MiB, MiB}}},
        {"a disc file system on another disk", fixed, {{MiB + 10, 5000}, {MiB + 10, 5000}}},
        {"the test folder's own disk", plain, {{MiB + 10, 5000}, {MiB + 10, 5000}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        gate.reset();
        DataHandler const dh = open(false);
        HandleOwner const reference = fileDataReference(c.folder + "/C0001.MXF");
        ASSERT_EQ(DataHSetDataRef(dh, reference.handle()), noErr);
        ASSERT_EQ(DataHOpenForRead(dh), noErr);
        for (int i = 0; i < 2; ++i) {
            std::vector<std::uint8_t> buffer(5000, 0xA5);
            wide const at = MiB + 10;
            ASSERT_EQ(DataHScheduleData64(dh, reinterpret_cast<Ptr>(buffer.data()), &at, 5000, 0, nullptr, nullptr),
                      noErr);
            EXPECT_EQ(buffer, fileBytes(MiB + 10, 5000));
        }
        std::vector<std::pair<long long, long>> seen;
        for (SeenRead const& read : gate.seen())
            seen.emplace_back(read.offset, read.size);
        EXPECT_EQ(seen, c.delegateReads);
        close(dh);
    }
}

// Read straight into the buffer, every range gives what the cache gives:
// the file's bytes, zeros and eofErr past its end, in every way of asking;
// and each range is one read of the delegate, as the caller asked it.
TEST_F(DiscvalveHandler, DirectReadsGiveTheCachesBytes)
{
    struct Range {
        char const* what;
        long long offset;
        long size;
    };
    Range const ranges[] = {
        {"the first byte", 0, 1},
        {"a piece at the start", 0, 65536},
        {"across a chunk's end", MiB - 10, 20},
        {"the last byte", fileSize - 1, 1},
        {"up to the end", fileSize - 100, 100},
        {"across the end", fileSize - 50, 100},
        {"at the end", fileSize, 10},
        {"past the end", fileSize + 5000, 10},
        {"nothing", 100, 0},
        {"the whole file", 0, static_cast<long>(fileSize)},
        {"more than the file and the cache copies at once", 0, static_cast<long>(5 * MiB)},
    };
    enum class Way { noRoutine, routineNoSchedule, queued };
    struct Got {
        ComponentResult status;
        OSErr delivered;
        std::vector<std::uint8_t> bytes;
        bool operator==(Got const&) const = default;
    };
    auto readAll = [&](QueueReads reads, Way way, std::vector<std::pair<long long, long>>* delegateReads) {
        LyrnGlobalReaderFactory::setReads(reads);
        gate.reset();
        deliveries.reset();
        DataHandler const dh = open();
        EXPECT_EQ(DataHOpenForRead(dh), noErr);
        std::vector<Got> got;
        for (Range const& r : ranges) {
            // One byte more, which no read may write.
            std::vector<std::uint8_t> buffer(static_cast<std::size_t>(r.size) + 1, 0xA5);
            wide const at = r.offset;
            DataHScheduleRecord schedule{};
            std::size_t const before = deliveries.all().size();
            ComponentResult const status =
                DataHScheduleData64(dh, reinterpret_cast<Ptr>(buffer.data()), &at, r.size, 1,
                                    way == Way::queued ? &schedule : nullptr,
                                    way == Way::noRoutine ? nullptr : Deliveries::routine);
            OSErr delivered = 1;
            if (way != Way::noRoutine) {
                idleUntilDelivered(dh, before + 1);
                delivered = deliveries.all().back().status;
            }
            got.push_back({status, delivered, buffer});
        }
        if (delegateReads != nullptr)
            for (SeenRead const& read : gate.seen())
                delegateReads->emplace_back(read.offset, read.size);
        close(dh);
        return got;
    };
    std::vector<std::pair<long long, long>> wanted;
    for (Range const& r : ranges)
        if (r.size > 0)
            wanted.emplace_back(r.offset, r.size);
    for (Way const way : {Way::noRoutine, Way::routineNoSchedule, Way::queued}) {
        SCOPED_TRACE(static_cast<int>(way));
        std::vector<Got> const cached = readAll(QueueReads::Cached, way, nullptr);
        std::vector<std::pair<long long, long>> seen;
        std::vector<Got> const direct = readAll(QueueReads::Direct, way, &seen);
        for (std::size_t i = 0; i < std::size(ranges); ++i) {
            Range const& r = ranges[i];
            SCOPED_TRACE(r.what);
            EXPECT_EQ(direct[i], cached[i]);
            std::vector<std::uint8_t> bytes = fileBytes(r.offset, r.size);
            bytes.push_back(0xA5);
            EXPECT_EQ(direct[i].bytes, bytes);
            OSErr const status = r.offset + r.size > fileSize ? OSErr{eofErr} : OSErr{noErr};
            EXPECT_EQ(direct[i].status, way == Way::queued ? ComponentResult{noErr} : ComponentResult{status});
            if (way != Way::noRoutine) {
                EXPECT_EQ(direct[i].delivered, status);
            }
        }
        // Ranges of nothing may reach the delegate or not.
        std::erase_if(seen, [](auto const& read) { return read.second == 0; });
        EXPECT_EQ(seen, wanted);
    }
}

// Read straight into their buffers, requests the caller need not wait for
// are read within the scheduling call, on the caller's thread, one read of
// the delegate each, and delivered as queued requests are: at idle in the
// order they were asked, inside finishData, or never once their handler
// has closed; never within the scheduling call.
namespace {

// A delegate whose file is named by a path it does not check: only what the
// queue itself opens is tried.
class DiscvalvePathOnly final : public DataHandling {
public:
    explicit DiscvalvePathOnly(std::string path) : path_(std::move(path)) {}
    bool shouldDelegateMessage(SInt16) override { return false; }
    LumoQuickTimeComponent* delegate() override { return nullptr; }
    long canUseDataRef(Handle) override { return 0; }
    ComponentResult setDataRef(Handle) override { return noErr; }
    bool compareDataRef(Handle) override { return false; }
    std::string pathForDataRef() override { return path_; }
    ComponentResult getVolumeList(DataHVolumeList*) override { return noErr; }
    void playbackHints(long, wide const*, wide const*, long) override {}
    wide fileSize() override { return 1 << 20; }
    ComponentResult openForRead() override { return noErr; }
    ComponentResult closeForRead() override { return noErr; }
    ComponentResult scheduleData(Ptr, wide const*, long, long, DataHSchedulePtr, DataHCompletionUPP) override
    {
        return ioErr;
    }
    ComponentResult finishData(Ptr, bool) override { return noErr; }
    void setTimeBase(TimeBase) override {}
    void setIdleManager(IdleManager) override {}
    void idle() override {}

private:
    std::string path_;
};

} // namespace

// The queue of direct reads opens its file once more, only to ask which of
// its pages are in memory: a named pipe swapped in for the clip file must not
// hold the queue's making until a writer comes.
TEST_F(DiscvalveHandler, ADirectQueueOverAPathNamingAPipeIsMadeAtOnce)
{
    std::string const pipe = scratchFolder("Discvalve.PipeNamedLikeAClip") + "/C0001.MXF";
    std::filesystem::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::future<void> made = std::async(std::launch::async, [&] {
        ScheduledReadQueue const queue(std::make_shared<DiscvalvePathOnly>(pipe), QueueReads::Direct);
    });
    bool const atOnce = made.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!atOnce) {
        // Let the waiting open go, so that the test ends.
        int const writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        made.wait();
        if (writer >= 0)
            ::close(writer);
    }
    EXPECT_TRUE(atOnce) << "the queue waited for a writer of the pipe";
    std::filesystem::remove(pipe);
}

TEST_F(DiscvalveHandler, DirectRequestsAreReadInTheCall)
{
    LyrnGlobalReaderFactory::setReads(QueueReads::Direct);
    constexpr std::uint8_t canary = 0xC3;
    enum class Then { idle, finish, cancel, close };
    struct Case {
        char const* what;
        std::vector<long long> offsets; // a request of `size` bytes at each, in turn
        OSErr failWith;
        Then then;
        OSErr delivered; // to each request; 1: none is delivered
        bool filled;     // the buffers hold the file's bytes (zeros past its end), else the canary
    };
    long const size = 4000;
    Case const cases[] = {
        {"in order", {MiB + 100, 100, 2 * MiB + 100, 50}, noErr, Then::idle, noErr, true},
        {"past the end", {fileSize - 1000, fileSize + 10}, noErr, Then::idle, eofErr, true},
        {"failing read", {100, MiB}, ioErr, Then::idle, ioErr, false},
        {"finished", {MiB + 100, 100}, noErr, Then::finish, noErr, true},
        {"cancelled after its read", {MiB + 100, 100}, noErr, Then::cancel, noErr, true},
        {"closed", {MiB + 100, 100}, noErr, Then::close, 1, true},
    };
    std::thread::id const host = std::this_thread::get_id();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        gate.reset();
        deliveries.reset();
        auto const [dh, other] = openTwoForRead();
        IdleManager const im = QTIdleManagerOpen();
        ASSERT_EQ(DataHSetIdleManager(dh, im), noErr);
        gate.failWith = c.failWith;
        std::vector<std::vector<std::uint8_t>> buffers(c.offsets.size(), std::vector<std::uint8_t>(size, canary));
        DataHScheduleRecord schedule{};
        std::int64_t const called = steadyMicroseconds();
        deliveries.at("in the call");
        for (std::size_t i = 0; i < c.offsets.size(); ++i) {
            wide const at = c.offsets[i];
            EXPECT_EQ(DataHScheduleData64(dh, reinterpret_cast<Ptr>(buffers[i].data()), &at, size,
                                          static_cast<long>(i), &schedule, Deliveries::routine),
                      noErr);
        }
        deliveries.at("after the calls");
        EXPECT_TRUE(deliveries.all().empty()) << "delivered within the scheduling call";
        EXPECT_TRUE(idlesIn25ms(im, called)) << "requests waiting for delivery ask for idle time";
        std::vector<SeenRead> const reads = gate.seen();
        ASSERT_EQ(reads.size(), c.offsets.size());
        for (std::size_t i = 0; i < reads.size(); ++i) {
            EXPECT_EQ(reads[i].offset, c.offsets[i]);
            EXPECT_EQ(reads[i].size, size);
            EXPECT_EQ(reads[i].thread, host) << "read on another thread";
        }
        gate.failWith = noErr;

        // Finished or cancelled in the other order than asked: each is
        // delivered inside its own call.
        deliveries.at("inside the call");
        for (std::size_t i = c.offsets.size(); i-- > 0;) {
            if (c.then == Then::finish || c.then == Then::cancel)
                EXPECT_EQ(DataHFinishData(dh, reinterpret_cast<Ptr>(buffers[i].data()), c.then == Then::cancel),
                          noErr);
        }
        if (c.then == Then::close)
            EXPECT_EQ(DataHCloseForRead(dh), noErr);
        deliveries.at("idle");
        for (int turn = 0; turn < 3; ++turn) {
            DataHTask(other);
            if (c.then != Then::close)
                DataHTask(dh);
        }
        EXPECT_TRUE(idlesNever(im)) << "nothing left to idle for";

        std::vector<Delivery> const calls = deliveries.all();
        if (c.delivered == 1) {
            EXPECT_TRUE(calls.empty()) << "a closed handler's request was delivered";
        } else {
            ASSERT_EQ(calls.size(), c.offsets.size()) << "delivered twice or never";
            for (std::size_t i = 0; i < calls.size(); ++i) {
                bool const inTurn = c.then == Then::idle;
                std::size_t const which = inTurn ? i : calls.size() - 1 - i;
                EXPECT_EQ(calls[i].refCon, static_cast<long>(which));
                EXPECT_EQ(calls[i].buffer, reinterpret_cast<Ptr>(buffers[which].data()));
                EXPECT_EQ(calls[i].status, c.offsets[which] + size > fileSize ? eofErr : c.delivered);
                EXPECT_EQ(calls[i].thread, host);
                EXPECT_EQ(calls[i].phase, inTurn ? "idle" : "inside the call");
            }
        }
        for (std::size_t i = 0; i < buffers.size(); ++i)
            EXPECT_EQ(buffers[i], c.filled ? fileBytes(c.offsets[i], size) : std::vector<std::uint8_t>(size, canary));
        close(dh);
        close(other);
        QTIdleManagerClose(im);
    }
}

namespace {

// Drops the file's pages from the system's page cache; whether the page of
// the offset is out of memory afterwards (a file system that keeps every
// page in memory cannot show it).
bool evictFromMemory(std::string const& file, long long offset)
{
    int const fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool out = false;
    if (::fdatasync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0) {
        long const page = ::sysconf(_SC_PAGESIZE);
        off_t const at = static_cast<off_t>(offset / page * page);
        void* const mapped = ::mmap(nullptr, static_cast<std::size_t>(page), PROT_READ, MAP_SHARED, fd, at);
        unsigned char resident = 1;
        if (mapped != MAP_FAILED) {
            out = ::mincore(mapped, static_cast<std::size_t>(page), &resident) == 0 && (resident & 1) == 0;
            ::munmap(mapped, static_cast<std::size_t>(page));
        }
    }
    ::close(fd);
    return out;
}

} // namespace

// Once a read within the scheduling call has taken as long as the storage
// does, a range that is not in memory goes to the reader thread (the caller
// does not wait for the disk); a range in memory is still read in the call.
TEST_F(DiscvalveHandler, DirectRangesFromTheStorageGoToTheReaderThread)
{
    LyrnGlobalReaderFactory::setReads(QueueReads::Direct);
    deliveries.reset();
    DataHandler const dh = open();
    ASSERT_EQ(DataHOpenForRead(dh), noErr);
    std::thread::id const host = std::this_thread::get_id();
    long const size = 4000;
    DataHScheduleRecord schedule{};
    struct Step {
        char const* what;
        long long offset;
        bool slow;   // the delegate holds the read for a while
        bool evict;  // the file's pages leave memory first
        bool onHost; // read within the scheduling call
    };
    Step const steps[] = {
        {"a read from memory", 100, false, false, true},
        {"a read that waits", MiB + 100, true, false, true},
        {"a range in memory", 100, false, false, true},
        {"a range from the storage", 2 * MiB + 100, false, true, false},
        {"the same range, read since", 2 * MiB + 100, false, false, true},
    };
    std::vector<std::uint8_t> buffer(size);
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.evict && !evictFromMemory(path, step.offset))
            GTEST_SKIP() << "this file system keeps the file's pages in memory";
        gate.reset();
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0xC3});
        std::thread release;
        if (step.slow) {
            gate.allow(0);
            release = std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                gate.allow(-1);
            });
        }
        std::size_t const before = deliveries.all().size();
        wide const at = step.offset;
        EXPECT_EQ(DataHScheduleData64(dh, reinterpret_cast<Ptr>(buffer.data()), &at, size, 1, &schedule,
                                      Deliveries::routine),
                  noErr);
        if (release.joinable())
            release.join();
        idleUntilDelivered(dh, before + 1);
        std::vector<SeenRead> const reads = gate.seen();
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].thread == host, step.onHost);
        EXPECT_EQ(deliveries.all().back().status, noErr);
        EXPECT_EQ(buffer, fileBytes(step.offset, size));
    }
    close(dh);
}

// A request being read straight into its buffer, within another thread's
// scheduling call or on the reader thread (where it goes while another read
// holds the reader): its cancel or its handler's close waits for the read
// to end (the buffer then holds the file's bytes), and nothing writes the
// buffer afterwards.
TEST_F(DiscvalveHandler, DirectCancelAndCloseWaitForTheRead)
{
    LyrnGlobalReaderFactory::setReads(QueueReads::Direct);
    constexpr std::uint8_t canary = 0xC3;
    struct Case {
        char const* what;
        bool inTheCall;
        bool cancel;
    };
    // A handler's own calls come from one thread: it is not closed while
    // one of its scheduling calls reads.
    Case const cases[] = {
        {"in the call: cancel", true, true},
        {"on the reader thread: cancel", false, true},
        {"on the reader thread: close", false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        gate.reset();
        deliveries.reset();
        // Plain names: the threads below take them.
        std::pair<DataHandler, DataHandler> const handlers = openTwoForRead();
        DataHandler const dh = handlers.first, other = handlers.second;
        long const size = 4000;
        std::vector<std::uint8_t> target(size, canary), held(size, canary);
        wide const targetAt = MiB + 100, heldAt = 100;
        DataHScheduleRecord schedule{};
        auto scheduleTarget = [&] {
            return DataHScheduleData64(dh, reinterpret_cast<Ptr>(target.data()), &targetAt, size, 2, &schedule,
                                       Deliveries::routine);
        };
        gate.allow(0);
        std::thread scheduler;
        if (c.inTheCall) {
            scheduler = std::thread([&] { EXPECT_EQ(scheduleTarget(), noErr); });
            gate.waitForReads(1);
        } else {
            // The other handler's synchronous read holds the reader, so the
            // target goes to the reader thread, which reads it after that.
            scheduler = std::thread([&] {
                EXPECT_EQ(DataHScheduleData64(other, reinterpret_cast<Ptr>(held.data()), &heldAt, size, 0, nullptr,
                                              nullptr),
                          noErr);
            });
            gate.waitForReads(1);
            ASSERT_EQ(scheduleTarget(), noErr);
            gate.allow(1);
            gate.waitForReads(2);
            EXPECT_NE(gate.seen()[1].thread, std::this_thread::get_id());
            EXPECT_EQ(gate.seen()[1].offset, targetAt);
        }
        std::atomic<bool> returned{false};
        ComponentResult status = 1;
        std::thread caller([&] {
            status = c.cancel ? DataHFinishData(dh, reinterpret_cast<Ptr>(target.data()), true) : DataHCloseForRead(dh);
            returned = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(returned) << "returned while the read could still write the buffer";
        gate.allow(-1);
        caller.join();
        scheduler.join();
        EXPECT_EQ(status, noErr);
        EXPECT_EQ(target, fileBytes(targetAt, size));
        std::vector<Delivery> const calls = deliveries.all();
        ASSERT_EQ(calls.size(), c.cancel ? 1u : 0u);
        if (c.cancel) {
            EXPECT_EQ(calls[0].refCon, 2);
            EXPECT_EQ(calls[0].status, noErr);
        }
        // The other handler's next request; the first's buffer stays as the
        // call left it.
        std::fill(target.begin(), target.end(), canary);
        std::vector<std::uint8_t> marker(size, canary);
        wide const markerAt = 3 * MiB;
        ASSERT_EQ(DataHScheduleData64(other, reinterpret_cast<Ptr>(marker.data()), &markerAt, size, 4, &schedule,
                                      Deliveries::routine),
                  noErr);
        idleUntilDelivered(other, calls.size() + 1);
        if (c.cancel)
            DataHTask(dh);
        EXPECT_EQ(deliveries.all().size(), calls.size() + 1) << "the cancelled or closed request was delivered";
        EXPECT_EQ(target, std::vector<std::uint8_t>(size, canary));
        EXPECT_EQ(marker, fileBytes(markerAt, size));
        close(dh);
        close(other);
    }
}

// The module as a client loads it, over files on a disc volume: dhcat's
// bytes are the file's in every mode, and ffprobe sees a clip read through
// it as it sees the file.
TEST_F(DiscvalveHandler, DhcatReadsTheFile)
{
    std::string const disc = scratchFolder("Discvalve.Dhcat.disc");
    std::string const big = disc + "/C0002.MXF";
    {
        // 300 MB whose bytes repeat at no chunk's period.
        std::vector<std::uint8_t> const block = patternBytes(1000003);
        std::ofstream out(big, std::ios::binary);
        for (int i = 0; i < 300; ++i)
            out.write(reinterpret_cast<char const*>(block.data()), static_cast<std::streamsize>(block.size()));
    }
    std::string const clip = disc + "/C0004.MXF";
    std::filesystem::copy_file(std::string(FIXTURE_DIR) + "/d10_50_625.mxf", clip,
                               std::filesystem::copy_options::overwrite_existing);
    Devices::Testing::FakeMounts mounts;
    mounts.show(discVolume(disc, "glimmer", "/dev/sr1"));
    {
        // The module itself takes them.
        LumoQuickTimeComponent const module = LumoQuickTimeComponent::componentWithName("Discvalve");
        ASSERT_NE(module.component(), nullptr);
        for (std::string const& file : {big, clip}) {
            HandleOwner const reference = fileDataReference(file);
            long flags = 0;
            EXPECT_EQ(DataHCanUseDataRef(module.component(), reference.handle(), &flags), noErr);
            EXPECT_NE(flags, 0) << file;
        }
    }
    std::string const dhcat =
        std::string(DHCAT) + " --components " + singleQuoted(COMPONENTS_DIR) + " --handler Discvalve";
    for (std::string const options :
         {" --async --piece 262144", " --piece 0 --seed 7", " --async --outstanding 4 --piece 0 --seed 8"}) {
        SCOPED_TRACE(options);
        CommandOutput const compared = runCommand(dhcat + options + " alis " + singleQuoted(big) + " | cmp - " + singleQuoted(big));
        EXPECT_EQ(compared.status, 0) << compared.text;
    }
    std::string const probe = " -v error -show_streams -of csv";
    CommandOutput const through = runCommand(dhcat + " --async alis " + singleQuoted(clip) + " | ffprobe" + probe + " -i -");
    CommandOutput const direct = runCommand("ffprobe" + probe + " -i " + singleQuoted(clip));
    ASSERT_EQ(direct.status, 0);
    EXPECT_FALSE(direct.lines.empty());
    EXPECT_EQ(through.lines, direct.lines);
}
