// Sending to a descriptor: a file's ranges reach every kind of output as
// pread reads them, whichever way the bytes go (the kernel's or through
// memory), made bytes between them in order; a range the file does not hold
// and an output that fails are told apart; and a handle's default Send
// writes what its reads deliver.
#include "ZentSDK/SDKCommon/GenericReaderWriter.h"
#include "ZentSDK/SDKCommon/SendOutput.h"
#include "ZentSDK/TestSupport/OutputCapture.h"
#include "ZentSDK/TestSupport/XMLFailure.h"

#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ZENTCORE;
using namespace ZentTesting;
using Bytes = std::vector<unsigned char>;

namespace {

// Gives octet i the value (31 * i + i / 4093) % 253. The second term moves the sequence on by one
// every 4093 octets (octet 4093 is 131, not 130), so the data does not simply repeat with period
// 253 and a range taken from a wrong offset shows up in a comparison.
Bytes pattern(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>((i * 31 + i / 4093) % 253);
    return bytes;
}

// A file of the bytes, open for reading while the object lives.
struct InputFile {
    TemporaryFolder folder;
    Bytes bytes;
    int fd;
    explicit InputFile(Bytes content) : bytes(std::move(content))
    {
        // Opened in the body, once folder and bytes are both constructed, because writing the file
        // needs the two of them. On the way out the destructor body closes the descriptor before
        // the folder member is destroyed.
        fd = ::open(folder.write("in", bytes).c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~InputFile() { ::close(fd); }
    Bytes slice(long long at, long long size) const { return Bytes(bytes.begin() + at, bytes.begin() + at + size); }
};

} // namespace

TEST(SendOutput, RangesArriveAsPreadReadsThemBetweenTheWrittenBytes)
{
    // 300001 is no multiple of 4096, so the file ends inside a page and the whole-file step has to
    // deal with a partial last page.
    InputFile const in(pattern(300001));
    long long const size = static_cast<long long>(in.bytes.size());
    struct Step {
        char const* what;
        long long offset, size; // a range of the file; size -1: write "made" bytes
    } const steps[] = {
        {"made bytes first", 0, -1},   {"the first byte", 0, 1},         {"a range off any page", 4097, 70001},
        {"made bytes between", 0, -1}, {"nothing", 100, 0},              {"the last bytes", size - 10, 10},
        {"the whole file", 0, size},   {"a range after itself", 5, 10},  {"made bytes last", 0, -1},
    };
    Bytes const made = {'K', 'L', 'V', 0, 1, 2};
    // Built from the copy in memory, never by reading the file back, so the reference does not
    // depend on the calls under test.
    Bytes expected;
    for (Step const& step : steps) {
        Bytes const part = step.size < 0 ? made : in.slice(step.offset, step.size);
        expected.insert(expected.end(), part.begin(), part.end());
    }
    for (OutputKind const kind : OutputKinds) {
        SCOPED_TRACE(outputKindText(kind));
        SendOutput::Kind seen = SendOutput::Kind::Other;
        Bytes const got = captureOutput(kind, [&](int fd) {
            SendOutput out(fd);
            // Noted inside the callback, while the descriptor is open, and checked after the
            // capture has returned.
            seen = out.kind();
            // The steps go out back to back on one SendOutput. The ten octets at offset 5 that
            // follow the whole file show that a send starts at the offset it is given and not
            // where the last one stopped.
            for (Step const& step : steps)
                if (step.size < 0)
                    out.write(made.data(), static_cast<long long>(made.size()));
                else
                    out.send(in.fd, step.offset, step.size);
        });
        // Compared apart from the content, so that a mismatch reports two lengths; the content
        // check below then gives a plain true or false instead of printing octets.
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
        EXPECT_EQ(seen, kind == OutputKind::Pipe ? SendOutput::Kind::Pipe : SendOutput::Kind::Other);
    }
}

TEST(SendOutput, AShortFileIsAReadErrorAndAFullOutputAWriteError)
{
    InputFile const in(pattern(5000));
    for (OutputKind const kind : OutputKinds) {
        SCOPED_TRACE(outputKindText(kind));
        SDKFailure failure;
        Bytes const got = captureOutput(kind, [&](int fd) {
            // The range is 4990 to 5009 and the file ends at 4999, so ten octets exist and ten do
            // not. The failure is caught within the callback, which lets captureOutput return what
            // arrived before it.
            failure = sdkFailure([&] { SendOutput(fd).send(in.fd, 4990, 20); });
        });
        EXPECT_EQ(failure.code, -1300);
        EXPECT_EQ(failure.text, "File read error (read data error)");
        EXPECT_TRUE(got == in.slice(4990, 10)) << "the bytes the file holds go first";
    }
    // On Linux each write to this device fails with "No space left on device", which gives a write
    // error without filling a disk.
    int const full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    Bytes const made(10, 1);
    // The write from memory and the send from a file must report the same failure. The
    // std::function wrappers give the two lambdas one type, which the braced list needs.
    for (auto const& call : {std::function<void()>([&] { SendOutput(full).write(made.data(), 10); }),
                             std::function<void()>([&] { SendOutput(full).send(in.fd, 0, 100); })}) {
        SDKFailure const failure = sdkFailure(call);
        EXPECT_EQ(failure.code, -1400);
        EXPECT_EQ(failure.text, "File write error (output: No space left on device)");
    }
    ::close(full);
}

namespace {

// A handle whose reads deliver a byte string in pieces of at most 1000.
struct StringHandle : GenericReaderWriter {
    Bytes bytes;
    long long position = 0;
    explicit StringHandle(Bytes content) : GenericReaderWriter(nullptr), bytes(std::move(content)) {}
    void Read(void* buffer, unsigned count, unsigned* read) override
    {
        // The smallest of the request, 1000 and what is left: 5000 asked at position 1500 of 2500
        // gives 1000. At the end this is 0, and a read of nothing tells the caller that the data
        // is over.
        auto const n = static_cast<unsigned>(
            std::min<long long>({count, 1000, static_cast<long long>(bytes.size()) - position}));
        std::copy_n(bytes.begin() + position, n, static_cast<unsigned char*>(buffer));
        position += n;
        *read = n;
    }
};

} // namespace

TEST(GenericReaderWriter, SendWritesWhatItsReadsDeliver)
{
    Bytes const content = pattern(2500);
    for (OutputKind const kind : OutputKinds) {
        SCOPED_TRACE(outputKindText(kind));
        StringHandle handle(content);
        // The third count starts at 7 so that the expected 0 can only come from Send storing it.
        unsigned first = 0, second = 0, third = 7;
        Bytes const got = captureOutput(kind, [&](int fd) {
            // 1500 octets cannot come from one Read of at most 1000, so Send has to go on reading.
            // The next call asks for 5000 and has to stop at the 1000 left.
            handle.Send(fd, 1500, &first);
            handle.Send(fd, 5000, &second);
            handle.Send(fd, 10, &third);
        });
        EXPECT_EQ(first, 1500u);
        EXPECT_EQ(second, 1000u);
        EXPECT_EQ(third, 0u) << "nothing after the end";
        EXPECT_TRUE(got == content);
    }
}
