#include "IO/PaldFileOutput.h"
#include "IOTestFiles.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace {

// Counts the writes and seeks that reach the file; can take only part of
// each write, or fail them.
struct CountingCalls : ombra::file_calls {
    int writes = 0;
    int seeks = 0;
    std::size_t takenAtMost = 0;
    bool failing = false;

    ssize_t writev(int fd, iovec const* pieces, int count) override
    {
        ++writes;
        if (failing) {
            errno = EIO;
            return -1;
        }
        if (takenAtMost == 0)
            return file_calls::writev(fd, pieces, count);
        return file_calls::write(fd, pieces[0].iov_base, std::min(pieces[0].iov_len, takenAtMost));
    }
    off_t seek(int fd, off_t offset, int whence) override
    {
        ++seeks;
        return file_calls::seek(fd, offset, whence);
    }
};

std::vector<char> contents(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
        auto put = [&](std::size_t count, char seed) {
            std::vector<char> piece(count);
            for (std::size_t i = 0; i < count; ++i)
                piece[i] = static_cast<char>(seed + i);
            out.write(piece.data(), static_cast<std::streamsize>(count));
            expected.insert(expected.end(), piece.begin(), piece.end());
        };
        for (int i = 0; i < 100; ++i)
            put(20 + static_cast<std::size_t>(i), static_cast<char>(i));
        EXPECT_EQ(calls->writes, 0);
        // Where the output stands needs no system call.
        EXPECT_EQ(std::streamoff(out.tellp()), static_cast<std::streamoff>(expected.size()));
        put(300000, 'P');
        if (takenAtMost == 0)
            EXPECT_EQ(calls->writes, 1);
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
    // A close that cannot write what is left says so.
    PaldFileOutputStream other(path("other.mxf"), calls);
    other.write("left", 4);
    other.close();
    EXPECT_TRUE(other.bad());
}
