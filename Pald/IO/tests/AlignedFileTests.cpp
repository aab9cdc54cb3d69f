/*
 * Checks by running them on real files what `lyrn_source`, `lyrn_sink` and `aligned_buffer`
 * deliver, throw and ask of the system. A source gets a `RecordingCalls` object, which passes its
 * calls on to the system, notes offset and size of the reads, and can be told to refuse some. The
 * fixture makes one file for a test and compares what a source returns with the bytes of that
 * file. The sources from `opened()` share one recorder, so a test clears its reads or notes a
 * count before it looks at a single step.
 */
#include "IO/AlignedFile.h"
#include "IOTestFiles.h"

#include <boost/iostreams/stream.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

namespace {

// 390 sectors of 512 and 323 bytes more; also three blocks of 65536 and a rest, so a pass over the
// file ends in a short read in either block size.
constexpr std::size_t fileSize = 200003; // not a whole number of sectors

// Passes every call to the system and records what reached the file; can
// refuse some calls the way file systems do.
struct RecordingCalls : ombra::file_calls {
    // What was asked for, not what came back: near the end of the file `size` may be larger than
    // the bytes delivered.
    struct Read {
        std::uint64_t offset;
        std::uint64_t size;
        bool operator==(Read const&) const = default;
    };
    std::vector<Read> reads;
    std::vector<int> openFlags;
    // Counts the attempts, including those reported as failed.
    int closes = 0;
    int buffering = 0;
    bool refuseUncachedOpen = false;
    bool refuseUncachedReads = false;
    bool failSize = false;
    bool failClose = false;
    // Descriptors whose reads fail with EINVAL until `buffered()` is called for them.
    std::set<int> uncached;

    int open(char const* path, int flags, mode_t mode) override
    {
        // Noted before any refusal, so an open that is refused and then repeated without O_DIRECT
        // leaves two entries.
        openFlags.push_back(flags);
        if (refuseUncachedOpen && (flags & O_DIRECT)) {
            // EINVAL is what Linux gives for O_DIRECT on a file system that does not support it.
            errno = EINVAL;
            return -1;
        }
        if (refuseUncachedReads && (flags & O_DIRECT)) {
            // Opens cached whatever the file system would do, and refuses
            // reads until uncached access is turned off.
            int const fd = file_calls::open(path, flags & ~O_DIRECT, mode);
            uncached.insert(fd);
            return fd;
        }
        return file_calls::open(path, flags, mode);
    }
    ssize_t read(int fd, void* buffer, std::size_t count) override
    {
        // The position has to be taken before the read moves it; `lseek` by 0 from the current
        // place only reports it. Refused reads are recorded too, so the alignment check covers
        // them.
        reads.push_back({static_cast<std::uint64_t>(::lseek(fd, 0, SEEK_CUR)), count});
        if (uncached.count(fd)) {
            errno = EINVAL;
            return -1;
        }
        return file_calls::read(fd, buffer, count);
    }
    off_t size(int fd) override
    {
        if (failSize) {
            errno = EIO;
            return -1;
        }
        return file_calls::size(fd);
    }
    int buffered(int fd) override
    {
        ++buffering;
        // From here on reads of this descriptor pass, as they would once O_DIRECT is switched off.
        uncached.erase(fd);
        return file_calls::buffered(fd);
    }
    int close(int fd) override
    {
        ++closes;
        // The descriptor is really closed even when a failure is to be reported, so a simulated
        // error leaks nothing, and a second close of the same number could hit a file opened
        // since.
        int const result = file_calls::close(fd);
        if (failClose) {
            errno = EIO;
            return -1;
        }
        return result;
    }

    // Looks at file offsets and lengths, not at the address of the memory read into. True when
    // nothing was read, so a test must also check that data arrived.
    bool allReadsAligned() const
    {
        for (auto const& r : reads)
            if (r.offset % 512 != 0 || r.size % 512 != 0)
                return false;
        return true;
    }
};

// `from + count` must not exceed the size of `bytes`; nothing here cuts it down.
std::vector<char> slice(std::vector<char> const& bytes, std::size_t from, std::size_t count)
{
    return {bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count)};
}

// Reads with `count` until the end; -1 must come right after the last byte.
std::vector<char> readToEnd(ombra::lyrn_source& source, int count)
{
    std::vector<char> all;
    std::vector<char> buffer(static_cast<std::size_t>(count));
    for (;;) {
        int const got = source.read(buffer.data(), count);
        if (got == -1)
            return all;
        // EXPECT, because the ASSERT macros return without a value and do not compile in a
        // function that returns a vector.
        EXPECT_GE(got, 1);
        EXPECT_LE(got, count);
        all.insert(all.end(), buffer.begin(), buffer.begin() + got);
    }
}

// A seek by 0 from the current position moves nothing and returns where the source stands, counted
// from the start of the window if it has one.
long long position(ombra::lyrn_source& source)
{
    return std::streamoff(source.seek(0, std::ios_base::cur));
}

class LyrnSource : public IOTestFiles {
protected:
    void SetUp() override
    {
        IOTestFiles::SetUp();
        file_ = makeFile("clip.mxf", fileSize);
    }
    ombra::lyrn_source opened(int hints)
    {
        ombra::lyrn_source source(calls_);
        source.open(file_, std::ios_base::in, hints);
        return source;
    }

    // Shared by the sources of one test. GoogleTest builds a new fixture for each test, so the
    // counts start at zero there.
    std::shared_ptr<RecordingCalls> calls_ = std::make_shared<RecordingCalls>();
    std::string file_;
};

} // namespace

TEST_F(LyrnSource, PlainReadsAreBoundedByTheBlockSize)
{
    // Hint 4 stands for a bit that leaves the block size alone: the read is still bounded by
    // 65536.
    struct Case {
        int hints;
        std::size_t block;
    } const cases[] = {{0, 65536}, {ombra::lyrn_small_blocks, 512}, {4, 65536}};
    std::vector<char> buffer(1 << 20);
    for (auto const& c : cases) {
        calls_->reads.clear();
        auto source = opened(c.hints);
        // 1000 is no multiple of 512. The single read recorded below starts right there, which
        // shows that plain mode does not round to sectors.
        ASSERT_EQ(source.seek(1000, std::ios_base::beg), std::streampos(1000));
        ASSERT_EQ(source.read(buffer.data(), 1 << 20), static_cast<int>(c.block)) << "hints " << c.hints;
        EXPECT_EQ(slice(buffer, 0, c.block), slice(bytes("clip.mxf"), 1000, c.block));
        EXPECT_EQ(calls_->reads, (std::vector<RecordingCalls::Read>{{1000, c.block}}));
    }
    // Callers switch the block size of an open source.
    auto source = opened(0);
    // The second argument is a mask: bits outside it keep their value. Here the small-block bit is
    // set, and cleared again two lines on, with effect from the next read.
    source.hints(ombra::lyrn_small_blocks, ombra::lyrn_small_blocks);
    EXPECT_EQ(source.read(buffer.data(), 1 << 20), 512);
    source.hints(0, ombra::lyrn_small_blocks);
    EXPECT_EQ(source.read(buffer.data(), 1 << 20), 65536);
}

TEST_F(LyrnSource, LargeReadsAskTheFileForEverythingAtOnceInPlainMode)
{
    using Read = RecordingCalls::Read;
    // `from` counts from the window's start, while the offsets in `reads` count from the file's.
    // In the aligned case position 1000 lies 488 bytes into the sector at 512; the file is asked
    // for 129 sectors, 66048 bytes, and the 488 in front are dropped, which leaves 65560.
    struct Case {
        char const* what;
        int hints;
        // A window of the file; none when its length is 0.
        unsigned long windowStart;
        unsigned long windowLength;
        long long from;
        long long delivered;
        std::vector<Read> reads;
    } const cases[] = {
        {"plain", 0, 0, 0, 1000, fileSize - 1000, {{1000, 1 << 20}}},
        {"small blocks bound only read", ombra::lyrn_small_blocks, 0, 0, 1000, fileSize - 1000, {{1000, 1 << 20}}},
        {"a window bounds the read", 0, 1000, 5000, 0, 5000, {{1000, 5000}}},
        {"aligned mode reads one block of sectors", ombra::lyrn_aligned, 0, 0, 1000, 66048 - 488, {{512, 66048}}},
    };
    std::vector<char> buffer(1 << 20);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        calls_->reads.clear();
        ombra::lyrn_source source(calls_);
        if (c.windowLength == 0)
            source.open(file_, std::ios_base::in, c.hints);
        else
            source.open(c.windowStart, c.windowLength, file_, std::ios_base::in, c.hints);
        source.seek(c.from, std::ios_base::beg);
        ASSERT_EQ(source.read_large(buffer.data(), 1 << 20), c.delivered);
        auto const count = static_cast<std::size_t>(c.delivered);
        EXPECT_EQ(slice(buffer, 0, count), slice(bytes("clip.mxf"), c.windowStart + c.from, count));
        EXPECT_EQ(calls_->reads, c.reads);
        EXPECT_EQ(position(source), c.from + c.delivered);
        // In the other cases the first call reached the end of the file or window. The aligned one
        // stopped at 66560 with more to come, so -1 would be wrong there.
        if (c.hints != ombra::lyrn_aligned) {
            EXPECT_EQ(source.read_large(buffer.data(), 1 << 20), -1);
        }
    }
}

TEST_F(LyrnSource, AlignedReadsReachTheFileOnlyInWholeSectors)
{
    using Read = RecordingCalls::Read;
    auto source = opened(ombra::lyrn_aligned);
    std::vector<char> buffer(1 << 20);

    // Bytes 700 to 799 lie in the sector from 512 to 1023, so one sector is read. The later read
    // of 400 from 700 ends at 1100, past 1024, and takes two.
    source.seek(700, std::ios_base::beg);
    ASSERT_EQ(source.read(buffer.data(), 100), 100);
    EXPECT_EQ(slice(buffer, 0, 100), slice(bytes("clip.mxf"), 700, 100));
    // The sector holding position 800 is read again.
    ASSERT_EQ(source.read(buffer.data(), 100), 100);
    EXPECT_EQ(slice(buffer, 0, 100), slice(bytes("clip.mxf"), 800, 100));
    source.seek(700, std::ios_base::beg);
    ASSERT_EQ(source.read(buffer.data(), 400), 400);
    EXPECT_EQ(slice(buffer, 0, 400), slice(bytes("clip.mxf"), 700, 400));
    EXPECT_EQ(calls_->reads, (std::vector<Read>{{512, 512}, {512, 512}, {512, 1024}}));

    // Scattered reads of every size, in both block sizes, and the tail of a
    // file that ends inside a sector.
    std::mt19937 random(7);
    for (int i = 0; i < 400; ++i) {
        source.hints(random() % 2 ? ombra::lyrn_small_blocks : 0, ombra::lyrn_small_blocks);
        // Every tenth round starts in the last 600 bytes, from 199403 to 200002. The start is
        // always before the end of the file, so at least one byte is due and -1 cannot come.
        std::size_t const at = i % 10 == 0 ? fileSize - 1 - random() % 600 : random() % fileSize;
        int const count = 1 + static_cast<int>(random() % (i % 3 == 0 ? 1000 : 100000));
        source.seek(static_cast<long long>(at), std::ios_base::beg);
        int const got = source.read(buffer.data(), count);
        std::size_t const block = (source.hints() & ombra::lyrn_small_blocks) ? 512 : 65536;
        // The least a read may deliver is the smallest of the count, the block and what is left in
        // the file. More than a block is allowed here, up to the count, but never less.
        ASSERT_GE(got, static_cast<int>(std::min({static_cast<std::size_t>(count), block, fileSize - at})));
        ASSERT_LE(got, count);
        auto const delivered = static_cast<std::size_t>(got);
        ASSERT_EQ(slice(buffer, 0, delivered), slice(bytes("clip.mxf"), at, delivered));
        ASSERT_EQ(position(source), static_cast<long long>(at) + got);
    }
    EXPECT_TRUE(calls_->allReadsAligned());
    // The first entry is the open at the top of the test: aligned mode did ask for uncached
    // access.
    EXPECT_NE(calls_->openFlags.at(0) & O_DIRECT, 0);
}

TEST_F(LyrnSource, ReadsTheWholeFileAndThenMinusOneInEveryMode)
{
    using namespace ombra;
    for (int hints : {0, lyrn_small_blocks, lyrn_aligned, lyrn_aligned | lyrn_small_blocks}) {
        // One count below the large block and one above it, so that reads are cut by the count as
        // well as by the block.
        for (int count : {1000, 70000}) {
            auto source = opened(hints);
            EXPECT_EQ(readToEnd(source, count), bytes("clip.mxf")) << "hints " << hints << ", count " << count;
            char byte;
            EXPECT_EQ(source.read(&byte, 1), -1);
            // The end must give -1 also when it is reached by a seek instead of by reading up to
            // it.
            source.seek(0, std::ios_base::end);
            EXPECT_EQ(source.read(&byte, 1), -1);
        }
    }
}

TEST_F(LyrnSource, SeeksStayWithinTheFile)
{
    long long const size = fileSize;
    // The end itself is a valid position, one past it is not. The LLONG_MAX rows would overflow a
    // signed sum, 100 + LLONG_MAX for one, and must be refused like any other target outside the
    // file.
    struct Case {
        long long from;
        long long offset;
        std::ios_base::seekdir way;
        long long expected; // -1: "bad seek"
    } const cases[] = {
        {0, size, std::ios_base::beg, size},
        {0, size + 1, std::ios_base::beg, -1},
        {0, -1, std::ios_base::beg, -1},
        {0, 0, std::ios_base::end, size},
        {0, -10, std::ios_base::end, size - 10},
        {0, 1, std::ios_base::end, -1},
        {0, -size - 1, std::ios_base::end, -1},
        {100, 50, std::ios_base::cur, 150},
        {100, 0, std::ios_base::cur, 100},
        {100, -100, std::ios_base::cur, 0},
        {100, -101, std::ios_base::cur, -1},
        {100, LLONG_MAX, std::ios_base::cur, -1},
        {0, LLONG_MAX, std::ios_base::end, -1},
    };
    for (int hints : {0, ombra::lyrn_aligned}) {
        auto source = opened(hints);
        for (auto const& c : cases) {
            // Sets the start anew for each row, since the source is reused and the row before left
            // it elsewhere.
            source.seek(c.from, std::ios_base::beg);
            if (c.expected < 0) {
                EXPECT_EQ(failureText([&] { source.seek(c.offset, c.way); }), expectedFailure("bad seek"))
                    << c.from << " + " << c.offset;
                continue;
            }
            EXPECT_EQ(source.seek(c.offset, c.way), std::streampos(c.expected));
            char byte = 0;
            // One byte read at the target shows that the source really moved there and did not
            // just return the number.
            if (c.expected < size) {
                ASSERT_EQ(source.read(&byte, 1), 1);
                EXPECT_EQ(byte, bytes("clip.mxf")[static_cast<std::size_t>(c.expected)]);
            } else {
                EXPECT_EQ(source.read(&byte, 1), -1);
            }
        }
    }
    // Asking the position needs no size.
    auto noSize = std::make_shared<RecordingCalls>();
    // Opening without a window must succeed as well although the size cannot be had.
    noSize->failSize = true;
    ombra::lyrn_source source(noSize);
    source.open(file_, std::ios_base::in, 0);
    EXPECT_EQ(source.seek(0, std::ios_base::cur), std::streampos(0));
}

TEST_F(LyrnSource, OnlyOpeningSetsTheModeBits)
{
    auto plain = opened(0);
    // The call returns the hints as they are afterwards: the aligned bit was not taken, so 0.
    EXPECT_EQ(plain.hints(ombra::lyrn_aligned, ombra::lyrn_aligned), 0);
    EXPECT_EQ(plain.hints(), 0);
    // 0x7F is passed and 0x41 stays: the bits in 0x3E are dropped on a source opened without them.
    // The next call clears 0x40 through its mask and leaves 0x01.
    EXPECT_EQ(plain.hints(0x41 | 0x3E), 0x41);
    EXPECT_EQ(plain.hints(0, 0x40), 0x01);

    auto aligned = opened(ombra::lyrn_aligned | 0x20);
    // The other direction: passing 0 does not remove bits given at opening. The read from position
    // 3 then still fetches the whole sector at 0.
    EXPECT_EQ(aligned.hints(0), ombra::lyrn_aligned | 0x20);
    calls_->reads.clear();
    char buffer[10];
    aligned.seek(3, std::ios_base::beg);
    EXPECT_EQ(aligned.read(buffer, 10), 10);
    EXPECT_EQ(calls_->reads, (std::vector<RecordingCalls::Read>{{0, 512}}));
}

TEST_F(LyrnSource, WindowIsPresentedAsTheWholeFile)
{
    // Covers a window that ends with the file, an empty one at its very end, and one from 70000 to
    // 190000. The last starts 368 bytes into a sector and stops before the file does, so aligned
    // reads must trim sectors at both ends.
    struct Case {
        unsigned long offset;
        unsigned long duration;
    } const cases[] = {{1000, 5000}, {0, 700}, {fileSize - 10, 10}, {fileSize, 0}, {70000, 120000}};
    for (int hints : {0, ombra::lyrn_small_blocks, ombra::lyrn_aligned}) {
        for (auto const& c : cases) {
            SCOPED_TRACE(testing::Message() << "hints " << hints << ", window " << c.offset << "+" << c.duration);
            ombra::lyrn_source source(calls_);
            source.open(c.offset, c.duration, file_, std::ios_base::in, hints);
            // Positions are relative to the window: its end is the duration, whatever the offset,
            // and one byte further is refused even where the file goes on.
            EXPECT_EQ(source.seek(0, std::ios_base::end), std::streampos(static_cast<long long>(c.duration)));
            EXPECT_EQ(failureText([&] { source.seek(1, std::ios_base::end); }), expectedFailure("bad seek"));
            source.seek(0, std::ios_base::beg);
            EXPECT_EQ(readToEnd(source, 777), slice(bytes("clip.mxf"), c.offset, c.duration));
        }
    }
}

TEST_F(LyrnSource, FailedOpeningLeavesTheDeviceAsItWas)
{
    std::vector<char> buffer(100);
    for (int hints : {0, ombra::lyrn_aligned}) {
        auto source = opened(hints);
        source.seek(5000, std::ios_base::beg);
        // The missing file never gets a descriptor, so only the two refused windows below add a
        // close.
        int const closes = calls_->closes;
        EXPECT_EQ(failureText([&] { source.open(path("missing"), std::ios_base::in, hints); }),
            expectedFailure("bad open"));
        // One byte too long: the window would end at `fileSize + 1`.
        EXPECT_EQ(failureText([&] { source.open(fileSize - 10, 11, file_, std::ios_base::in, hints); }),
            expectedFailure("bad partial offset/duration"));
        // ULONG_MAX + 2 wraps round to 1, which a check of the plain sum against the file size
        // would let through.
        EXPECT_EQ(failureText([&] { source.open(ULONG_MAX, 2, file_, std::ios_base::in, hints); }),
            expectedFailure("bad partial offset/duration"));
        // The refused windows' files were opened and closed again.
        EXPECT_EQ(calls_->closes, closes + 2);
        ASSERT_TRUE(source.is_open());
        // Both the old file and its position, 5000, must have survived the three failures.
        ASSERT_EQ(source.read(buffer.data(), 100), 100);
        EXPECT_EQ(buffer, slice(bytes("clip.mxf"), 5000, 100));
    }
}

// A FIFO, a device or a folder named like a clip is refused without the
// open waiting for a writer; the file opened before stays open.
TEST_F(LyrnSource, RefusesWhatIsNotARegularFileWithoutBlocking)
{
    ASSERT_EQ(::mkfifo(path("pipe.mxf").c_str(), 0644), 0);
    // The link is followed, so what it points to decides and not the link itself.
    ASSERT_EQ(::symlink("/dev/zero", path("zero.mxf").c_str()), 0);
    std::filesystem::create_directory(path("folder.mxf"));
    for (int hints : {0, ombra::lyrn_aligned})
        for (char const* name : {"pipe.mxf", "zero.mxf", "folder.mxf"}) {
            SCOPED_TRACE(name);
            auto source = opened(hints);
            EXPECT_EQ(failureText([&] { source.open(path(name), std::ios_base::in, hints); }),
                expectedFailure("bad open (not a regular file)"));
            EXPECT_TRUE(source.is_open());
        }
}

TEST_F(LyrnSource, FallsBackToCachedReadsWhereUncachedAccessIsRefused)
{
    // Refused at open, the file is opened a second time without O_DIRECT and `buffered()` is not
    // needed. Refused at the first read, the same descriptor is switched over once and the read
    // repeated, so there is one open and one switch. Reads stay in whole sectors after either
    // fallback.
    for (bool atOpen : {true, false}) {
        auto calls = std::make_shared<RecordingCalls>();
        calls->refuseUncachedOpen = atOpen;
        calls->refuseUncachedReads = !atOpen;
        ombra::lyrn_source source(calls);
        source.open(file_, std::ios_base::in, ombra::lyrn_aligned);
        EXPECT_EQ(readToEnd(source, 3000), bytes("clip.mxf")) << (atOpen ? "at open" : "at read");
        EXPECT_TRUE(calls->allReadsAligned());
        EXPECT_EQ(calls->buffering, atOpen ? 0 : 1);
        EXPECT_EQ(calls->openFlags.size(), atOpen ? 2u : 1u);
    }
}

TEST_F(LyrnSource, CopiesShareOneFile)
{
    {
        auto source = opened(0);
        auto copy = source;
        char buffer[10];
        // The position belongs to the shared file: ten bytes read through the copy move the source
        // too.
        ASSERT_EQ(copy.read(buffer, 10), 10);
        EXPECT_EQ(position(source), 10);
        // Drops one of two holders, so nothing is closed yet. The close comes when `copy`, the
        // last one, goes out of scope.
        source = ombra::lyrn_source(calls_);
        EXPECT_EQ(calls_->closes, 0);
        EXPECT_TRUE(copy.is_open());
    }
    EXPECT_EQ(calls_->closes, 1);

    auto source = opened(0);
    auto copy = source;
    // An explicit close does not wait for the other holders: it closes the file for all of them.
    source.close();
    EXPECT_FALSE(source.is_open());
    EXPECT_FALSE(copy.is_open());
    EXPECT_EQ(calls_->closes, 2);
}

TEST_F(LyrnSource, FailuresThrowTheirTexts)
{
    auto failingSize = std::make_shared<RecordingCalls>();
    failingSize->failSize = true;
    auto failingClose = std::make_shared<RecordingCalls>();
    failingClose->failClose = true;
    char buffer[16];
    // The operations run in the loop below, not while the table is built. They capture by
    // reference, so the two failing recorders and `buffer` have to outlive the table.
    struct Case {
        char const* name;
        std::function<void()> operation;
        char const* text;
    } const cases[] = {
        {"missing file", [&] { ombra::lyrn_source().open(path("missing"), std::ios_base::in, 0); }, "bad open"},
        {"read unopened", [&] { ombra::lyrn_source().read(buffer, 1); }, "not open"},
        {"seek unopened", [&] { ombra::lyrn_source().seek(0, std::ios_base::beg); }, "not open"},
        {"hints unopened", [&] { ombra::lyrn_source().hints(); }, "not open"},
        {"read after close",
            [&] {
                auto source = opened(0);
                source.close();
                source.read(buffer, 1);
            },
            "not open"},
        // A folder is refused as it is opened, as is anything but a file.
        {"read a folder", [&] { ombra::lyrn_source s; s.open(directory(), std::ios_base::in, 0); s.read(buffer, 1); },
            "bad open (not a regular file)"},
        {"size unknown",
            [&] {
                // The open passes without a size; only the seek from the end needs one. A window
                // needs it at once, so the next case fails while opening.
                ombra::lyrn_source source(failingSize);
                source.open(file_, std::ios_base::in, 0);
                source.seek(0, std::ios_base::end);
            },
            "bad seek"},
        {"window of unknown size",
            [&] { ombra::lyrn_source(failingSize).open(0, 1, file_, std::ios_base::in, 0); },
            "bad partial offset/duration"},
        {"close fails",
            [&] {
                ombra::lyrn_source source(failingClose);
                source.open(file_, std::ios_base::in, 0);
                source.close();
            },
            "bad close"},
        // The process runs in the C locale, which has no multibyte form of é.
        {"unconvertible wide path",
            [&] { ombra::lyrn_source().open(std::wstring(L"/tmp/\u00e9"), std::ios_base::in, 0); },
            "bad path"},
        {"overlong wide path", [&] { ombra::lyrn_source().open(std::wstring(40000, L'a'), std::ios_base::in, 0); },
            "bad path"},
        {"wide path with NUL", [&] { ombra::lyrn_sink().open(std::wstring(L"a\0b", 3), std::ios_base::out); },
            "bad path"},
        {"alignment 0", [] { ombra::aligned_buffer().allocate(16, 0); }, "bad alignment (not a power of 2)"},
        {"alignment 768", [] { ombra::aligned_buffer().allocate(16, 768); }, "bad alignment (not a power of 2)"},
        {"sink in a missing folder", [&] { ombra::lyrn_sink().open(path("missing/out"), std::ios_base::out); },
            "bad open"},
        {"write unopened", [&] { ombra::lyrn_sink().write(buffer, 1); }, "not open"},
        {"write to a full device",
            [&] {
                // /dev/full accepts the open and fails writes with ENOSPC. A sink takes a device,
                // where a source refuses one.
                ombra::lyrn_sink sink;
                sink.open("/dev/full", std::ios_base::out);
                sink.write(buffer, 16);
            },
            "bad write"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(failureText(c.operation), expectedFailure(c.text)) << c.name;
    // A failed close still gives the descriptor up.
    EXPECT_EQ(failingClose->closes, 1);
}

TEST_F(LyrnSource, AlignedBufferStartsOnTheBoundary)
{
    ombra::aligned_buffer buffer;
    // The same buffer is allocated again for each alignment. 1000 is no multiple of 512 or 4096,
    // and the size must stay as asked, not rounded up.
    for (std::size_t alignment : {1u, 512u, 4096u}) {
        buffer.allocate(1000, alignment);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.begin()) % alignment, 0u);
        EXPECT_EQ(buffer.size(), 1000u);
        // Writes the whole range, so that a memory checker would notice an allocation with no room
        // for moving the start to the boundary.
        std::memset(buffer.begin(), 0xA5, buffer.size());
    }
}

TEST_F(LyrnSource, DevicesServeAsBoostStreams)
{
    boost::iostreams::stream<ombra::lyrn_source> in(opened(ombra::lyrn_aligned), 4096);
    // 64 bytes into a sector. The 70000 bytes read from here are more than the stream's buffer of
    // 4096 and than one block, and end at 193456, before the end of the file, so the stream stays
    // good.
    in.seekg(123456);
    std::vector<char> buffer(70000);
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    ASSERT_TRUE(in.good());
    EXPECT_EQ(buffer, slice(bytes("clip.mxf"), 123456, 70000));
    EXPECT_EQ(in.tellg(), std::streampos(123456 + 70000));

    ombra::lyrn_sink sink;
    sink.open(std::filesystem::path(path("written")).wstring(), std::ios_base::out);
    {
        boost::iostreams::stream<ombra::lyrn_sink> out(sink);
        out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // Passes what the stream still buffers on to the sink, so that the check of `good()`
        // covers the last bytes too.
        out.flush();
        ASSERT_TRUE(out.good());
    }
    sink.close();
    ombra::lyrn_source check;
    check.open(path("written"), std::ios_base::in, 0);
    // 70000 bytes are more than one block of 65536, so reading them back takes at least two reads
    // whatever the count.
    EXPECT_EQ(readToEnd(check, 100000), buffer);
}
