/*
 * Checks the streams from PaldFileStreamFactory, and the std::istream adapter over them, against
 * known bytes. The fixture gives each test two scratch files of random bytes and keeps their
 * contents in memory as the reference. The first tests drive the stream object directly; later
 * ones go through createInputStream(), with a shared step runner that compares the adapter with an
 * istringstream over the same bytes. In-memory stream objects then replace the files, to give odd
 * buffer advice, wrong counts or a record of the adapter's requests.
 */
#include "IO/PaldFileStream.h"
#include "IO/StreamAdapter.h"
#include "IOTestFiles.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <thread>

namespace {

// Not a multiple of the 65536-byte block: 4 blocks make 262144 bytes and leave 37857, so reading
// to the end includes a short last block.
constexpr std::size_t streamFileSize = 300001;

// Reads from the current position until -1. A call may give less than the 100000 bytes asked for,
// so only the returned count is appended.
std::vector<char> readAll(PaldMXFStream& stream)
{
    std::vector<char> all;
    std::vector<char> buffer(100000);
    for (;;) {
        long long const got = stream.read(buffer.data(), 100000);
        if (got == -1)
            return all;
        EXPECT_GE(got, 1);
        all.insert(all.end(), buffer.begin(), buffer.begin() + got);
    }
}

// Copies count bytes beginning at from, which need not be 0. Nothing checks the range: from +
// count must not exceed bytes.size().
std::vector<char> firstBytes(std::vector<char> const& bytes, std::size_t from, std::size_t count)
{
    return {bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count)};
}

class FileStreams : public IOTestFiles {
protected:
    void SetUp() override
    {
        IOTestFiles::SetUp();
        // The base SetUp() has to run first, since makeFile() writes into the directory it
        // creates. The seeds differ so that the data shows which file was read.
        file_ = makeFile("clip.mxf", streamFileSize, 1);
        other_ = makeFile("other.mxf", 5000, 2);
    }
    std::string file_;
    std::string other_;
};

} // namespace

TEST_F(FileStreams, ReadInBlocksOfAtMost64KiB)
{
    auto const stream = PaldFileStreamFactory::streamWithFile(file_);
    std::vector<char> buffer(100000);
    EXPECT_EQ(stream->read(buffer.data(), 100000), 65536);
    EXPECT_EQ(firstBytes(buffer, 0, 65536), firstBytes(bytes("clip.mxf"), 0, 65536));
    // Counts beyond the int range still deliver one block.
    EXPECT_EQ(stream->read(buffer.data(), 1LL << 33), 65536);
    EXPECT_EQ(stream->seek(0, 2), static_cast<long long>(streamFileSize));
    EXPECT_EQ(stream->read(buffer.data(), 100), -1);
    EXPECT_EQ(failureText([&] { stream->seek(1, 2); }), expectedFailure("bad seek"));
    // The refused seek left the position at the end, so one byte back from it is 300000.
    EXPECT_EQ(stream->seek(-1, 1), -1 + static_cast<long long>(streamFileSize));
    // fileSize() is 0 for this stream although the file has 300001 bytes; seek(0, 2) is what gives
    // the length.
    EXPECT_EQ(stream->fileSize(), 0);
    EXPECT_EQ(stream->optimalBufferSize(), 65536);
    EXPECT_EQ(stream->path(), file_);
}

TEST_F(FileStreams, KillStopsReadsAndSeeksForGood)
{
    auto const stream = PaldFileStreamFactory::streamWithFile(file_);
    char buffer[10];
    ASSERT_EQ(stream->read(buffer, 10), 10);
    // The flag is meant to be set from another thread than the reader's.
    std::thread([&] { stream->kill(); }).join();
    auto const killed = expectedFailure("stream killed");
    EXPECT_EQ(failureText([&] { stream->read(buffer, 10); }), killed);
    EXPECT_EQ(failureText([&] { stream->seek(0, 0); }), killed);
    // Closing and reopening must not lift the kill: it belongs to the stream object, not to the
    // open file.
    stream->close();
    stream->reopen();
    EXPECT_EQ(failureText([&] { stream->read(buffer, 10); }), killed);
    EXPECT_EQ(failureText([&] { stream->seek(0, 0); }), killed);
    // A copy is a fresh stream.
    auto const copy = stream->copy();
    EXPECT_EQ(copy->read(buffer, 10), 10);
}

TEST_F(FileStreams, ReopenStartsAgainOnlyAfterClose)
{
    auto const stream = PaldFileStreamFactory::streamWithFile(file_);
    char buffer[10];
    ASSERT_EQ(stream->read(buffer, 10), 10);
    // On an open stream reopen() changes nothing, so the next read continues with bytes 10 to 19.
    stream->reopen();
    ASSERT_EQ(stream->read(buffer, 10), 10);
    EXPECT_EQ(std::vector<char>(buffer, buffer + 10), firstBytes(bytes("clip.mxf"), 10, 10));

    // A new path has no effect while the old file is open: this read still gives bytes 20 to 29 of
    // clip.mxf. The path counts from the reopen() after close().
    stream->setPath(other_);
    ASSERT_EQ(stream->read(buffer, 10), 10);
    EXPECT_EQ(std::vector<char>(buffer, buffer + 10), firstBytes(bytes("clip.mxf"), 20, 10));
    stream->close();
    EXPECT_EQ(failureText([&] { stream->read(buffer, 10); }), expectedFailure("not open"));
    stream->reopen();
    EXPECT_EQ(readAll(*stream), bytes("other.mxf"));

    // A failed reopen keeps what the stream had.
    stream->setPath(path("missing"));
    // With the stream still open, the missing path raises no failure here; after close() the same
    // call throws.
    stream->reopen();
    EXPECT_EQ(stream->seek(0, 0), 0);
    stream->close();
    EXPECT_EQ(failureText([&] { stream->reopen(); }), expectedFailure("bad open"));
    EXPECT_EQ(failureText([&] { PaldFileStreamFactory::streamWithFile(path("missing")); }),
        expectedFailure("bad open"));
}

TEST_F(FileStreams, WindowStreamReadsItsWindowAndCopiesTheWholeFile)
{
    // The arguments are offset and length: this window covers file bytes 70000 to 169999.
    auto const window = PaldFileStreamFactory::streamWithFile(file_, 70000, 100000);
    EXPECT_EQ(readAll(*window), firstBytes(bytes("clip.mxf"), 70000, 100000));
    // Positions are relative to the window, so its end is 100000 and not 170000.
    EXPECT_EQ(window->seek(0, 2), 100000);
    window->close();
    window->reopen();
    EXPECT_EQ(window->seek(0, 1), 0);
    EXPECT_EQ(readAll(*window), firstBytes(bytes("clip.mxf"), 70000, 100000));

    auto const copy = window->copy();
    EXPECT_EQ(readAll(*copy), bytes("clip.mxf"));
    EXPECT_EQ(dynamic_cast<PaldMXFStreamPath&>(*copy).path(), file_);
    // The last byte is at offset 300000, so a window at 300001 is refused even for a length of 1.
    EXPECT_EQ(failureText([&] { PaldFileStreamFactory::streamWithFile(file_, streamFileSize, 1); }),
        expectedFailure("bad partial offset/duration"));
}

TEST_F(FileStreams, ContentsIsTheWholeFileReadAfresh)
{
    auto const window = PaldFileStreamFactory::streamWithFile(file_, 10, 10);
    window->kill();
    auto const contents = window->contents();
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(std::vector<char>(contents->begin(), contents->end()), bytes("clip.mxf"));
    // contents() follows setPath() without a reopen(). A path that can't be read as a file gives
    // an empty optional, not an exception.
    window->setPath(path("missing"));
    EXPECT_FALSE(window->contents().has_value());
    window->setPath(directory());
    EXPECT_FALSE(window->contents().has_value());
}

namespace {

// Applies the same operations to the adapter stream and to an in-memory
// stream over the same bytes, and compares what they give.
struct Step {
    // One seek followed by one read. Steps share their streams, so an offset from cur counts from
    // where the step before ended, or from 0 after a failed seek.
    long long offset;
    std::ios_base::seekdir way;
    std::streamsize count;
};

void compareWithMemory(std::istream& adapter, std::vector<char> const& bytes, std::vector<Step> const& steps)
{
    std::istringstream memory(std::string(bytes.begin(), bytes.end()));
    // No step may read more than 200000 bytes, the size of these buffers.
    std::vector<char> a(200000), m(200000);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        auto const& step = steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i << ": seek " << step.offset << " way " << step.way
                                        << ", read " << step.count);
        adapter.seekg(step.offset, step.way);
        memory.seekg(step.offset, step.way);
        ASSERT_EQ(adapter.fail(), memory.fail());
        if (memory.fail()) {
            // The position is undefined after a failed seek: start again.
            adapter.clear();
            memory.clear();
            adapter.seekg(0);
            memory.seekg(0);
            continue;
        }
        // Checked before the read, because a read that comes up short sets failbit, and tellg()
        // then gives -1. For the same reason both streams are cleared before the positions are
        // compared again below.
        ASSERT_EQ(std::streamoff(adapter.tellg()), std::streamoff(memory.tellg()));
        adapter.read(a.data(), step.count);
        memory.read(m.data(), step.count);
        ASSERT_EQ(adapter.gcount(), memory.gcount());
        ASSERT_TRUE(std::equal(a.begin(), a.begin() + adapter.gcount(), m.begin()));
        ASSERT_EQ(adapter.eof(), memory.eof());
        adapter.clear();
        memory.clear();
        ASSERT_EQ(std::streamoff(adapter.tellg()), std::streamoff(memory.tellg()));
    }
}

} // namespace

TEST_F(FileStreams, AdapterStreamReadsTheFileByteForByteWithSeeks)
{
    using std::ios_base;
    // Signed, so that -size below is a negative offset; negating the unsigned constant would wrap
    // to a huge value.
    long long const size = streamFileSize;
    // The steps aim at edges. 20 bytes from 65530 cross the 65536 block limit. From 10 before the
    // end, 10 bytes stop there without eof, while a request for 20 gives 10 and eof. Seeking to
    // size works, to size + 1 fails. The last step would go from 230816 to below 0 and must fail.
    std::vector<Step> const steps = {
        {0, ios_base::beg, 100},
        {1000, ios_base::cur, 70000},
        {-5, ios_base::cur, 10},
        {65530, ios_base::beg, 20},
        {-10, ios_base::end, 10},
        {-10, ios_base::end, 20},
        {size, ios_base::beg, 1},
        {size + 1, ios_base::beg, 1},
        {-1, ios_base::beg, 1},
        {1, ios_base::end, 1},
        {-size, ios_base::end, 200000},
        {0, ios_base::cur, 200000},
        {-70000, ios_base::end, 512},
        {300, ios_base::cur, 1},
        {-1, ios_base::cur, 3},
        {-size - 1, ios_base::cur, 1},
    };
    // -1 means createInputStream() is called without a size. 512 is far below the 70000-byte read,
    // so one step needs more than a single buffer's worth.
    for (int bufferSize : {512, -1}) {
        SCOPED_TRACE(testing::Message() << "buffer " << bufferSize);
        auto const stream = PaldFileStreamFactory::streamWithFile(file_);
        auto const input = bufferSize == -1 ? paldstream::createInputStream(stream)
                                            : paldstream::createInputStream(stream, bufferSize);
        ASSERT_TRUE(input);
        compareWithMemory(*input, bytes("clip.mxf"), steps);
    }
}

TEST_F(FileStreams, KillFailsTheAdapterStreamsOperation)
{
    auto const stream = PaldFileStreamFactory::streamWithFile(file_);
    auto const input = paldstream::createInputStream(stream, 512);
    char buffer[1024];
    ASSERT_TRUE(input->read(buffer, 100));
    stream->kill();
    // 1024 bytes are more than the 512-byte buffer can hold, so this read has to reach the killed
    // stream.
    input->read(buffer, 1024);
    EXPECT_TRUE(input->bad());
    input->clear();
    // exceptions() throws at once if a masked bit is already set, hence the clear() before it.
    // With badbit in the mask the istream rethrows the stream object's own exception, so its text
    // can be compared.
    input->exceptions(std::ios_base::badbit);
    EXPECT_EQ(failureText([&] { input->seekg(0); }), expectedFailure("stream killed"));
}

TEST_F(FileStreams, AdapterWithoutAStreamObject)
{
    EXPECT_FALSE(paldstream::createInputStream(nullptr));
    auto const input = paldstream::createInputStream(nullptr, 512);
    ASSERT_TRUE(input);
    input->exceptions(std::ios_base::badbit);
    char byte;
    EXPECT_EQ(failureText([&] { input->read(&byte, 1); }), expectedFailure("bad read"));
    // seekg() does not reach the adapter's buffer on a stream that has already failed, so the bit
    // left by the read must go first.
    input->clear();
    EXPECT_EQ(failureText([&] { input->seekg(1); }), expectedFailure("bad seek"));
}

TEST_F(FileStreams, RebindRetargetsOnlyAdapterStreams)
{
    auto const first = PaldFileStreamFactory::streamWithFile(file_);
    auto const second = PaldFileStreamFactory::streamWithFile(other_);
    auto const input = paldstream::createInputStream(first, 512);
    char buffer[100];
    ASSERT_TRUE(input->read(buffer, 100));
    EXPECT_GT(first.use_count(), 1);
    paldstream::rebindInputStream(input, second);
    EXPECT_EQ(first.use_count(), 1);
    // The first read may have buffered up to 512 bytes of clip.mxf. Those must be dropped, so that
    // this read gives other.mxf from byte 0.
    EXPECT_TRUE(input->read(buffer, 100));
    EXPECT_EQ(std::vector<char>(buffer, buffer + 100), firstBytes(bytes("other.mxf"), 0, 100));
    input->seekg(0, std::ios_base::end);
    EXPECT_EQ(std::streamoff(input->tellg()), 5000);

    // A rebind without a stream object leaves a failed stream whose reads
    // keep failing.
    paldstream::rebindInputStream(input, nullptr);
    EXPECT_EQ(second.use_count(), 1);
    EXPECT_TRUE(input->bad());
    input->clear();
    input->exceptions(std::ios_base::badbit);
    EXPECT_EQ(failureText([&] { input->read(buffer, 1); }), expectedFailure("bad read"));

    std::shared_ptr<std::istream> const memory = std::make_shared<std::istringstream>("abc");
    paldstream::rebindInputStream(memory, first);
    EXPECT_EQ(first.use_count(), 1);
    std::string text;
    *memory >> text;
    EXPECT_EQ(text, "abc");
}

namespace {

// A stream object of another kind than a file, which may advise odd buffer
// sizes or misreport its reads.
class MemoryStream : public PaldMXFStream {
public:
    // advice is what optimalBufferSize() returns, whatever its value; excess is added to the count
    // of each read that delivers bytes, so with 1 a read of 10 bytes reports 11.
    MemoryStream(std::vector<char> bytes, int advice, long long excess = 0)
        : bytes_(std::move(bytes)), advice_(advice), excess_(excess)
    {
    }
    long long read(char* buffer, long long count) override
    {
        if (position_ >= bytes_.size())
            return -1;
        auto const n = std::min<std::size_t>(static_cast<std::size_t>(count), bytes_.size() - position_);
        std::copy_n(bytes_.begin() + static_cast<long>(position_), n, buffer);
        position_ += n;
        return static_cast<long long>(n) + excess_;
    }
    // Whence 0 is the start, 1 the current position and other values the end. A target equal to
    // the size is allowed; one outside 0 to size throws and leaves the position unchanged.
    long long seek(long long offset, int whence) override
    {
        auto const size = static_cast<long long>(bytes_.size());
        long long const base = whence == 0 ? 0 : whence == 1 ? static_cast<long long>(position_) : size;
        if (base + offset < 0 || base + offset > size)
            throw std::ios_base::failure("bad seek");
        position_ = static_cast<std::size_t>(base + offset);
        return base + offset;
    }
    long long fileSize() override { return static_cast<long long>(bytes_.size()); }
    int optimalBufferSize() override { return advice_; }
    void close() override {}
    void reopen() override {}
    void kill() override {}
    std::optional<std::vector<std::uint8_t>> contents() override { return std::nullopt; }
    // The copy starts at position 0 and without the excess.
    std::shared_ptr<PaldMXFStream> copy() const override { return std::make_shared<MemoryStream>(bytes_, advice_); }

private:
    std::vector<char> bytes_;
    int advice_;
    long long excess_;
    std::size_t position_ = 0;
};

} // namespace

namespace {

// Records how much the adapter asks of a stream object at each read, and
// whether it asked through readLarge.
class RecordingStream : public MemoryStream {
public:
    using MemoryStream::MemoryStream;
    struct Request {
        bool large;
        long long count;
    };
    std::vector<Request> requests;

    long long read(char* buffer, long long count) override
    {
        requests.push_back({false, count});
        return MemoryStream::read(buffer, count);
    }
};

class LargeRecordingStream : public RecordingStream, public PaldMXFStreamLargeReads {
public:
    using RecordingStream::RecordingStream;
    long long readLarge(char* buffer, long long count) override
    {
        requests.push_back({true, count});
        // Calls MemoryStream::read() directly; going through RecordingStream::read() would log the
        // request a second time as a plain one.
        return MemoryStream::read(buffer, count);
    }
};

} // namespace

TEST_F(FileStreams, LargeReadsFillTheAdaptersBufferAtOnceAndAskNoMoreThanTheyAreTold)
{
    // A file stream reads any count at once.
    auto const file = PaldFileStreamFactory::streamWithFile(file_);
    std::vector<char> buffer(1 << 20);
    EXPECT_EQ(file->readLarge(buffer.data(), 1 << 20), static_cast<long long>(streamFileSize));
    EXPECT_EQ(firstBytes(buffer, 0, streamFileSize), bytes("clip.mxf"));
    EXPECT_EQ(file->readLarge(buffer.data(), 1 << 20), -1);
    file->kill();
    EXPECT_EQ(failureText([&] { file->readLarge(buffer.data(), 10); }), expectedFailure("stream killed"));

    for (bool const large : {true, false}) {
        SCOPED_TRACE(large ? "large reads" : "plain reads");
        std::shared_ptr<RecordingStream> const stream =
            large ? std::make_shared<LargeRecordingStream>(bytes("clip.mxf"), 65536)
                  : std::make_shared<RecordingStream>(bytes("clip.mxf"), 65536);
        auto const input = paldstream::createInputStream(stream, paldstream::LargeReadBufferSize);
        char octets[10];
        ASSERT_TRUE(input->read(octets, 10));
        // One request fills the buffer, whatever the stream object's advice.
        ASSERT_EQ(stream->requests.size(), 1u);
        // An object with PaldMXFStreamLargeReads is asked through readLarge(); one without it gets
        // its large request through read().
        EXPECT_EQ(stream->requests[0].large, large);
        EXPECT_GT(stream->requests[0].count, static_cast<long long>(streamFileSize));

        // Told how much it will need, the next fill asks for that alone.
        input->seekg(1000);
        paldstream::limitNextRead(*input, 500);
        std::vector<char> got(2000);
        ASSERT_TRUE(input->read(got.data(), 2000));
        EXPECT_EQ(got, firstBytes(bytes("clip.mxf"), 1000, 2000));
        // The limit holds for one fill: request 1 brings bytes 1000 to 1499, and request 2,
        // unlimited again, covers the other 1500. The 500 are asked for even though the first fill
        // had already taken in the whole file.
        ASSERT_EQ(stream->requests.size(), 3u);
        EXPECT_EQ(stream->requests[1].count, 500);
        EXPECT_GT(stream->requests[2].count, static_cast<long long>(streamFileSize));
    }
    // The adapter's large buffers start where the kernel's copy into them
    // keeps its speed whatever the file's page offsets (see buffer_allocator).
    paldstream::buffer_allocator<char> allocator;
    char* const block = allocator.allocate(paldstream::LargeReadBufferSize + 4);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 4096, 256u);
    allocator.deallocate(block, paldstream::LargeReadBufferSize + 4);

    // Other streams are left as they are.
    std::istringstream other("abc");
    paldstream::limitNextRead(other, 1);
    std::string text;
    other >> text;
    EXPECT_EQ(text, "abc");
}

TEST_F(FileStreams, AdapterServesOtherStreamObjectsAndDistrustsOddAnswers)
{
    std::vector<Step> const steps = {
        {0, std::ios_base::beg, 5000},
        {-100, std::ios_base::end, 50},
        {7, std::ios_base::beg, 1},
    };
    // Unusable advice (-7, 0) comes with buffer size -1, and usable advice with a negative or tiny
    // size. The data read must be right in all cases.
    struct Case {
        int advice;
        int bufferSize;
    } const cases[] = {{4096, -1}, {-7, -1}, {0, -1}, {4096, -20}, {4096, 3}};
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "advice " << c.advice << ", buffer " << c.bufferSize);
        auto const input =
            paldstream::createInputStream(std::make_shared<MemoryStream>(bytes("other.mxf"), c.advice), c.bufferSize);
        ASSERT_TRUE(input);
        compareWithMemory(*input, bytes("other.mxf"), steps);
    }
    // A stream that claims more bytes than it was asked for fails the read.
    auto const input = paldstream::createInputStream(std::make_shared<MemoryStream>(bytes("other.mxf"), 512, 1));
    input->exceptions(std::ios_base::badbit);
    char buffer[10];
    EXPECT_EQ(failureText([&] { input->read(buffer, 10); }), expectedFailure("bad read"));
}
