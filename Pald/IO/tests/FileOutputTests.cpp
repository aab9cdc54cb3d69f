#include "IO/PaldFileOutput.h"
#include "IOTestFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Counts the writes, seeks and block allocations that reach the file; can
// take only part of each write, or fail them, and refuse allocations.
struct CountingCalls : ombra::file_calls {
    int writes = 0;
    int seeks = 0;
    int reserves = 0;
    int reserved = 0;
    // Where the file stood before and after each write.
    std::vector<off_t> starts;
    std::vector<off_t> ends;
    std::size_t takenAtMost = 0;
    bool failing = false;
    // Allocations fail with this error when set.
    int refusal = 0;
    // Octets written from where they lie within this memory.
    char const* region = nullptr;
    std::size_t regionSize = 0;
    std::size_t fromRegion = 0;

    ssize_t writev(int fd, iovec const* pieces, int count) override
    {
        ++writes;
        if (failing) {
            errno = EIO;
            return -1;
        }
        starts.push_back(::lseek(fd, 0, SEEK_CUR));
        ssize_t const written = takenAtMost == 0
                                    ? file_calls::writev(fd, pieces, count)
                                    : file_calls::write(fd, pieces[0].iov_base, std::min(pieces[0].iov_len, takenAtMost));
        ends.push_back(::lseek(fd, 0, SEEK_CUR));
        std::size_t left = written > 0 ? static_cast<std::size_t>(written) : 0;
        for (int i = 0; i < count && left > 0; ++i) {
            std::size_t const taken = std::min(left, pieces[i].iov_len);
            auto const* const at = static_cast<char const*>(pieces[i].iov_base);
            if (region != nullptr && at >= region && at + taken <= region + regionSize)
                fromRegion += taken;
            left -= taken;
        }
        return written;
    }
    off_t seek(int fd, off_t offset, int whence) override
    {
        ++seeks;
        return file_calls::seek(fd, offset, whence);
    }
    int reserve(int fd, off_t offset, off_t length) override
    {
        ++reserves;
        if (refusal != 0) {
            errno = refusal;
            return -1;
        }
        int const result = file_calls::reserve(fd, offset, length);
        reserved += result == 0;
        return result;
    }
};

// Writes `count` octets counting up from `seed`, as one piece, and adds
// them to what the file is expected to hold.
void writePiece(std::ostream& out, std::vector<char>& expected, std::size_t count, char seed)
{
    std::vector<char> piece(count);
    for (std::size_t i = 0; i < count; ++i)
        piece[i] = static_cast<char>(seed + i);
    out.write(piece.data(), static_cast<std::streamsize>(count));
    expected.insert(expected.end(), piece.begin(), piece.end());
}

// Octets the file system holds for the file.
std::uint64_t allocated(std::string const& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return static_cast<std::uint64_t>(status.st_blocks) * 512;
}

std::vector<char> contents(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes(std::filesystem::file_size(path));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

class FileOutput : public IOTestFiles {};

} // namespace

TEST_F(FileOutput, SmallPiecesGatherAndALargeOneGoesOutWithThem)
{
    // As the writer writes an edit unit: keys, lengths and system items,
    // then a picture, sound, and the footer link written back at the end.
    for (std::size_t const takenAtMost : {std::size_t{0}, std::size_t{4097}}) {
        SCOPED_TRACE(takenAtMost == 0 ? "whole writes" : "partial writes");
        auto const calls = std::make_shared<CountingCalls>();
        calls->takenAtMost = takenAtMost;
        std::vector<char> expected;
        PaldFileOutputStream out(path("out.mxf"), calls);
        auto put = [&](std::size_t count, char seed) { writePiece(out, expected, count, seed); };
        for (int i = 0; i < 100; ++i)
            put(20 + static_cast<std::size_t>(i), static_cast<char>(i));
        EXPECT_EQ(calls->writes, 0);
        // Where the output stands needs no system call.
        EXPECT_EQ(std::streamoff(out.tellp()), static_cast<std::streamoff>(expected.size()));
        put(300000, 'P');
        if (takenAtMost == 0) {
            EXPECT_EQ(calls->writes, 1);
        }
        put(11520, 'A');
        out.put('y');
        expected.push_back('y');
        std::streampos const end = out.tellp();
        EXPECT_EQ(calls->seeks, 0);
        out.seekp(10);
        out.write("ABCDEFGH", 8);
        std::copy_n("ABCDEFGH", 8, expected.begin() + 10);
        out.seekp(end);
        put(70000, 'Q');
        out.close();
        EXPECT_TRUE(out.good());
        EXPECT_EQ(contents(path("out.mxf")), expected);
    }
}

TEST_F(FileOutput, WritesEndOnMultiplesOfTheAlignment)
{
    // Each case puts these pieces in turn, the number of times given, after
    // a header; the writes but the last before a seek or the close end on a
    // multiple of the alignment, none goes past a multiple of the longest
    // write, and the file holds what was put.
    struct Case {
        char const* name;
        std::vector<std::size_t> unit;
        int units;
        // The header rewritten in the middle, the output going on from where
        // that write ended.
        bool seekBack;
    };
    std::size_t const aligned = PaldFileOutputBuffer::WriteAlignment;
    for (Case const& c : {
             Case{"system item, sound and a picture", {60, 26932, 250000}, 40, false},
             Case{"pictures only", {250001}, 30, false},
             Case{"pictures of the alignment's size", {aligned, aligned}, 20, false},
             Case{"small pieces filling the buffer", {3001, 20}, 1200, false},
             Case{"a seek back between pictures", {60, 11520, 300000}, 30, true},
             Case{"pictures longer than the longest write", {60, 3000000}, 4, false},
         }) {
        SCOPED_TRACE(c.name);
        auto const calls = std::make_shared<CountingCalls>();
        std::vector<char> expected;
        PaldFileOutputStream out(path("out.mxf"), calls);
        auto put = [&](std::size_t count, char seed) { writePiece(out, expected, count, seed); };
        put(20005, 'H');
        std::size_t seekEnd = 0;
        for (int unit = 0; unit < c.units; ++unit) {
            if (c.seekBack && unit == c.units / 2) {
                std::streampos const end = out.tellp();
                out.seekp(13);
                out.write("ABCDEFGH", 8);
                std::copy_n("ABCDEFGH", 8, expected.begin() + 13);
                out.seekp(end);
                seekEnd = calls->ends.size();
            }
            for (std::size_t const piece : c.unit)
                put(piece, static_cast<char>(unit));
        }
        out.close();
        ASSERT_TRUE(out.good());
        EXPECT_EQ(contents(path("out.mxf")), expected);
        ASSERT_GE(calls->ends.size(), 2u);
        for (std::size_t i = 0; i + 1 < calls->ends.size(); ++i) {
            // The writes before the seek back: the header's 8 octets and what
            // gathered before it.
            if (c.seekBack && (i + 2 == seekEnd || i + 1 == seekEnd))
                continue;
            EXPECT_EQ(calls->ends[i] % static_cast<off_t>(aligned), 0) << "write " << i << " of " << calls->ends.size();
        }
        auto const longest = static_cast<off_t>(PaldFileOutputBuffer::LongestWrite);
        for (std::size_t i = 0; i < calls->ends.size(); ++i)
            EXPECT_EQ(calls->starts[i] / longest, (calls->ends[i] - 1) / longest) << "write " << i;
        // Still one write for each picture, however its end falls, but where
        // it is cut at a multiple of the longest write.
        std::size_t const large = std::count_if(c.unit.begin(), c.unit.end(),
                                                [](std::size_t piece) { return piece >= PaldFileOutputBuffer::LargePiece; });
        if (large != 0) {
            EXPECT_LE(calls->ends.size(), large * static_cast<std::size_t>(c.units) +
                                              expected.size() / PaldFileOutputBuffer::LongestWrite + 3);
        }
    }
}

// A rewrap writes its pictures from the input's mapping: memory the output
// is told stays as it is. Such pieces reach the file from where they lie,
// however the writes are cut, and the file holds what was put.
TEST_F(FileOutput, PiecesInUnchangingMemoryAreWrittenFromWhereTheyLie)
{
    std::size_t const held = PaldFileOutputBuffer::HeldPiece;
    struct Case {
        char const* name;
        // Of each unit: a piece's length, and whether it is taken from the
        // unchanging memory.
        std::vector<std::pair<std::size_t, bool>> unit;
        int units;
        std::size_t takenAtMost;
    };
    for (Case const& c : {
             Case{"D-10: system item, picture and sound", {{60, false}, {250000, true}, {61440, true}}, 40, 0},
             Case{"HD: a picture, then channels of a few kilobytes", {{60, false}, {180001, true}, {5760, false},
                                                                       {5760, false}}, 40, 0},
             Case{"partial writes", {{60, false}, {250000, true}, {61440, true}}, 12, 40000},
             Case{"pieces just below and at the held size", {{held - 1, true}, {20, false}, {held, true}}, 400, 0},
             Case{"copied pictures among held ones", {{70000, false}, {300000, true}}, 20, 0},
             Case{"held pieces longer than the longest write", {{3000000, true}}, 3, 0},
         }) {
        SCOPED_TRACE(c.name);
        auto const calls = std::make_shared<CountingCalls>();
        calls->takenAtMost = c.takenAtMost;
        std::size_t regionNeeded = 0;
        for (auto const& [length, fromRegion] : c.unit)
            regionNeeded += fromRegion ? length : 0;
        auto region = std::make_shared<std::vector<char>>(regionNeeded * static_cast<std::size_t>(c.units));
        for (std::size_t i = 0; i < region->size(); ++i)
            (*region)[i] = static_cast<char>(i * 7 + i / 4093);
        calls->region = region->data();
        calls->regionSize = region->size();
        std::weak_ptr<std::vector<char>> const kept = region;
        std::vector<char> expected;
        std::size_t pointed = 0;
        {
            PaldFileOutputStream out(path("out.mxf"), calls);
            out.pointInto(region, region->data(), region->size());
            std::size_t next = 0;
            writePiece(out, expected, 20005, 'H');
            for (int unit = 0; unit < c.units; ++unit) {
                if (unit == c.units / 2) {
                    // The header's link to the footer, written back on the way.
                    std::streampos const end = out.tellp();
                    EXPECT_EQ(std::streamoff(end), static_cast<std::streamoff>(expected.size()));
                    out.seekp(13);
                    out.write("ABCDEFGH", 8);
                    std::copy_n("ABCDEFGH", 8, expected.begin() + 13);
                    out.seekp(end);
                }
                for (auto const& [length, fromRegion] : c.unit) {
                    if (!fromRegion) {
                        writePiece(out, expected, length, static_cast<char>(unit));
                        continue;
                    }
                    char const* const piece = region->data() + next;
                    next += length;
                    out.write(piece, static_cast<std::streamsize>(length));
                    expected.insert(expected.end(), piece, piece + length);
                    pointed += length >= held ? length : 0;
                }
            }
            region.reset();
            // The output keeps the memory until it closes.
            EXPECT_FALSE(kept.expired());
            out.close();
            EXPECT_TRUE(out.good());
            EXPECT_TRUE(kept.expired());
        }
        EXPECT_EQ(contents(path("out.mxf")), expected);
        EXPECT_EQ(calls->fromRegion, pointed);
        if (c.takenAtMost == 0) {
            auto const longest = static_cast<off_t>(PaldFileOutputBuffer::LongestWrite);
            for (std::size_t i = 0; i + 1 < calls->ends.size(); ++i) {
                EXPECT_EQ(calls->starts[i] / longest, (calls->ends[i] - 1) / longest) << "write " << i;
                // But those before and at the seek back, a write ends on a
                // multiple of the alignment.
                if (calls->ends[i] > 100 && calls->ends[i + 1] > 100)
                    EXPECT_EQ(calls->ends[i] % static_cast<off_t>(PaldFileOutputBuffer::WriteAlignment), 0)
                        << "write " << i << " of " << calls->ends.size();
            }
        }
    }
}

TEST_F(FileOutput, FailuresShowInTheStream)
{
    EXPECT_EQ(failureText([&] { PaldFileOutputStream(path("missing/out.mxf")); }), expectedFailure("bad open"));

    auto const calls = std::make_shared<CountingCalls>();
    PaldFileOutputStream out(path("out.mxf"), calls);
    out.write("small", 5);
    EXPECT_TRUE(out.good());
    calls->failing = true;
    std::vector<char> const picture(100000, 'P');
    out.write(picture.data(), static_cast<std::streamsize>(picture.size()));
    EXPECT_TRUE(out.bad());
    // Once a write failed, none goes on where the file now has a gap, and
    // nothing of the caller's memory is held.
    calls->failing = false;
    int const writes = calls->writes;
    auto const region = std::make_shared<std::vector<char>>(PaldFileOutputBuffer::LongestWrite * 2, 'R');
    std::weak_ptr<std::vector<char>> const kept = region;
    out.clear();
    out.pointInto(region, region->data(), region->size());
    out.write(region->data(), static_cast<std::streamsize>(region->size()));
    out.flush();
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(calls->writes, writes);
    out.close();
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(std::filesystem::file_size(path("out.mxf")), 0u);
    calls->failing = true;
    // A close that cannot write what is left says so.
    PaldFileOutputStream other(path("other.mxf"), calls);
    other.write("left", 4);
    other.close();
    EXPECT_TRUE(other.bad());
}

TEST_F(FileOutput, BlocksAreAllocatedAheadAndGivenBackAtClose)
{
    // Edit units of a clip, more than one stretch allocated ahead where the
    // file system allows.
    struct Case {
        char const* name;
        int refusal;
    };
    for (Case const& c : {Case{"allocated ahead", 0}, Case{"not supported", EOPNOTSUPP}, Case{"no room", ENOSPC}}) {
        SCOPED_TRACE(c.name);
        auto const calls = std::make_shared<CountingCalls>();
        calls->refusal = c.refusal;
        std::string const file = path(std::string(c.name) + ".mxf");
        std::vector<char> expected;
        PaldFileOutputStream out(file, calls);
        auto put = [&](std::size_t count, char seed) { writePiece(out, expected, count, seed); };
        put(20000, 'H');
        std::size_t const length = c.refusal == 0 ? PaldFileOutputBuffer::ReserveAhead + 3000000 : 2000000;
        for (int unit = 0; expected.size() < length; ++unit) {
            put(60, static_cast<char>(unit));
            put(300000, 'P');
            put(11520, 'A');
        }
        // The header's link to the footer, written back at the end.
        std::streampos const end = out.tellp();
        out.seekp(100);
        out.write("ABCDEFGH", 8);
        std::copy_n("ABCDEFGH", 8, expected.begin() + 100);
        out.seekp(end);
        put(5000, 'F');
        // While the output is open, the file has its size as written and,
        // where the file system allocates ahead, the blocks of the next stretch.
        out.flush();
        EXPECT_EQ(std::filesystem::file_size(file), expected.size());
        if (calls->reserved != 0) {
            EXPECT_GE(allocated(file), expected.size() + PaldFileOutputBuffer::ReserveAhead / 2);
        }
        out.close();
        EXPECT_TRUE(out.good());
        EXPECT_EQ(contents(file), expected);
        // Nothing is left allocated past the end but the last block and the
        // file system's own bookkeeping.
        EXPECT_LE(allocated(file), expected.size() + (std::uint64_t{1} << 16));
        if (c.refusal == 0) {
            EXPECT_LE(calls->reserves, 1 + static_cast<int>(expected.size() / PaldFileOutputBuffer::ReserveAhead));
        } else {
            EXPECT_EQ(calls->reserves, 1);
        }
    }
}
