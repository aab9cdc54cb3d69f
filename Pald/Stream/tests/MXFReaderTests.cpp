// Finding the header partition behind a run-in, on a stream whose buffer is
// refilled every 512 octets, so that the key may straddle a refill.
#include "KLV/KLVReader.h"
#include "Stream/MXFReader.h"
#include "StreamTestSupport.h"
#include "TestSupport/BlockBuffer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace {

// Octets that look like the start of a partition key but are not: ten of its
// eleven octets, then FF.
std::string runIn(std::size_t size)
{
    static unsigned char const lookalike[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0xFF};
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
        text.push_back(static_cast<char>(lookalike[i % sizeof lookalike]));
    return text;
}

std::string smallFile()
{
    StreamBuilder s;
    s.partition(HeaderClosedCompletePartitionPackKey, Partition().footer(136).headerBytes(28).body(1));
    s.pack(PrimerPackKey, {0, 0, 0, 0, 0, 0, 0, 0x12});
    s.partition(FooterClosedCompletePartitionPackKey, Partition().at(136).footer(136));
    s.randomIndex({{1, 0}, {0, 136}});
    return s.text();
}

} // namespace

TEST(MXFRunInSkipper, FindsTheKeyBehindRunInsUpToTheLimit)
{
    std::string const file = smallFile();
    for (std::size_t size : {0u, 1u, 511u, 512u, 65535u}) {
        SCOPED_TRACE(size);
        BlockBuffer buffer(runIn(size) + file);
        std::istream in(&buffer);
        MXFRunInSkipper skipper;
        EXPECT_EQ(skipper.skip(in, MXFRunInSkipper::MaximumRunIn), size);
        EXPECT_EQ(static_cast<std::streamoff>(in.tellg()), static_cast<std::streamoff>(size));
        std::string rest(file.size(), '\0');
        in.read(rest.data(), static_cast<std::streamsize>(rest.size()));
        EXPECT_EQ(rest, file);
    }
}

TEST(MXFRunInSkipper, PutsTheKeyBackIntoAStreamThatCannotSeek)
{
    // Only octets still in the buffer can be put back; a key that straddles
    // a refill is then a stream failure, not a misread.
    std::string const file = smallFile();
    for (std::size_t size : {0u, 100u, 511u}) {
        SCOPED_TRACE(size);
        std::vector<std::string> log;
        FindingLog findings(log);
        BlockBuffer buffer(runIn(size) + file, false);
        std::istream in(&buffer);
        MXFRunInSkipper skipper;
        skipper.setErrorHandler(findings);
        if (size + 11 <= BlockBuffer::Block) {
            EXPECT_EQ(skipper.skip(in, MXFRunInSkipper::MaximumRunIn), size);
            EXPECT_EQ(in.get(), 0x06);
        } else {
            EXPECT_THROW(skipper.skip(in, MXFRunInSkipper::MaximumRunIn), std::runtime_error);
            EXPECT_EQ(log, std::vector<std::string>{
                               "fatalError(F229DCF6-A799-4D3D-8638-1064290C9362, unsuccessful putback())"});
        }
    }
}

TEST(MXFReader, ReadsAFileBehindARunInLikeTheFileAlone)
{
    std::string const file = smallFile();
    auto const read = [](std::string const& text) {
        std::vector<std::string> log;
        StructureLog structure(log);
        FindingLog findings(log);
        BlockBuffer buffer(text);
        std::istream in(&buffer);
        MXFReader reader;
        reader.setStructureHandler(structure);
        reader.setErrorHandler(findings);
        reader.read(in);
        return log;
    };
    std::vector<std::string> const alone = read(file);
    EXPECT_EQ(alone, (std::vector<std::string>{"startStream", "startPartition(header, this 0, pack 108)",
                                               "endPartition(header)", "startPartition(footer, this 136, pack 108)",
                                               "endPartition(footer)", "randomIndex(1@0 0@136)", "endStream"}));
    for (std::size_t size : {511u, 512u, 65535u}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(read(runIn(size) + file), alone);
    }
}

TEST(MXFRunInSkipper, FailsWithoutAKeyWithinTheLimit)
{
    std::string const file = smallFile();
    struct Row {
        char const* name;
        std::string text;
        std::string finding;
    } const rows[] = {
        {"a run-in one octet over the limit", runIn(65536) + file,
         "fatalError(35F80018-D7D4-4657-B884-254F699BC1F7, invalid run-in)"},
        {"only run-in octets", runIn(3000), "fatalError(35F80018-D7D4-4657-B884-254F699BC1F7, invalid run-in)"},
        {"an empty stream", "", "fatalError(35F80018-D7D4-4657-B884-254F699BC1F7, invalid run-in)"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> log;
        FindingLog findings(log);
        BlockBuffer buffer(row.text);
        std::istream in(&buffer);
        MXFReader reader;
        reader.setErrorHandler(findings);
        try {
            reader.read(in);
            ADD_FAILURE() << "read";
        } catch (std::runtime_error const& failure) {
            EXPECT_EQ(std::string(failure.what()), "invalid run-in");
        }
        EXPECT_EQ(log, std::vector<std::string>{row.finding});
    }

}

TEST(MXFRunInSkipper, StreamFailuresAreFatal)
{
    // A device that fails after its first block.
    class FailingBuffer : public std::streambuf {
    public:
        FailingBuffer() : data_(runIn(100)) { setg(data_.data(), data_.data(), data_.data() + data_.size()); }

    protected:
        int_type underflow() override { throw std::ios_base::failure("device error"); }

    private:
        std::string data_;
    };
    FailingBuffer device;
    std::istream failing(&device);
    std::istringstream bad(smallFile());
    bad.setstate(std::ios_base::badbit);
    struct Row {
        std::istream& in;
        std::string finding;
    } const rows[] = {
        {failing, "fatalError(F229DCF6-A799-4D3D-8638-1064290C9362, unsuccessful get())"},
        {bad, "fatalError(F229DCF6-A799-4D3D-8638-1064290C9362, input stream is not good())"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.finding);
        std::vector<std::string> log;
        FindingLog findings(log);
        MXFRunInSkipper skipper;
        skipper.setErrorHandler(findings);
        EXPECT_THROW(skipper.skip(row.in, MXFRunInSkipper::MaximumRunIn), std::runtime_error);
        EXPECT_EQ(log, std::vector<std::string>{row.finding});
    }
}
