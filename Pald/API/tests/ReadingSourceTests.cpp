// The reading source's mapped input: what the reader reads through it and
// what it takes ahead stay the file's octets after its windows were let go,
// and its seeks stop at the file's ends.
#include "TestSupport/ReadingSource.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class MappedInput : public ::testing::Test {
protected:
    // Long enough that windows far behind the stream are let go.
    static constexpr std::size_t Size = MappedFileBuffer::Behind + 3 * MappedFileBuffer::Window + 123;

    void SetUp() override
    {
        path_ = (std::filesystem::temp_directory_path() / ("pald_mapped_" + std::to_string(getpid()))).string();
        octets_.resize(Size);
        for (std::size_t i = 0; i < Size; ++i)
            octets_[i] = static_cast<char>((i * 131 + i / 4093) & 0xFF);
        std::ofstream(path_, std::ios::binary).write(octets_.data(), static_cast<std::streamsize>(Size));
    }
    void TearDown() override { std::filesystem::remove(path_); }

    std::string path_;
    std::vector<char> octets_;
};

TEST_F(MappedInput, ValuesTakenAheadKeepTheirOctetsAfterTheStreamMovedOn)
{
    std::shared_ptr<std::istream> const stream = openForReading(path_);
    auto* const mapped = dynamic_cast<MappedFileBuffer*>(stream->rdbuf());
    ASSERT_NE(mapped, nullptr);

    // Read in pieces that straddle the windows' edges; take a value ahead
    // at a few places on the way, among them one across an edge.
    std::size_t const piece = 65537;
    std::vector<std::pair<std::size_t, Foundation::Data>> kept;
    std::vector<char> read(Size);
    for (std::size_t at = 0; at < Size; at += piece) {
        std::size_t const length = std::min(piece, Size - at);
        if (kept.size() < 4 && at % (3 * piece) == 0) {
            std::optional<Foundation::Data> value = mapped->ahead(2 * piece);
            ASSERT_TRUE(value.has_value()) << at;
            kept.emplace_back(at, std::move(*value));
        }
        ASSERT_TRUE(stream->read(read.data() + at, static_cast<std::streamsize>(length))) << at;
    }
    EXPECT_EQ(stream->get(), std::char_traits<char>::eof());
    EXPECT_TRUE(read == octets_);
    for (auto const& [at, value] : kept)
        EXPECT_TRUE(std::equal(value.begin(), value.end(), reinterpret_cast<unsigned char const*>(&octets_[at])))
            << at;
}

TEST_F(MappedInput, AheadAndSeeksStopAtTheEnds)
{
    std::shared_ptr<std::istream> const stream = openForReading(path_);
    auto* const mapped = dynamic_cast<MappedFileBuffer*>(stream->rdbuf());
    ASSERT_NE(mapped, nullptr);
    std::streambuf& buffer = *stream->rdbuf();
    auto const size = static_cast<std::streamoff>(Size);
    struct Seek {
        std::streamoff offset;
        std::ios_base::seekdir way;
        std::streamoff expected;
    };
    Seek const seeks[] = {
        {10, std::ios_base::beg, 10},  {5, std::ios_base::cur, 15},     {0, std::ios_base::end, size},
        {-size, std::ios_base::cur, 0}, {-1, std::ios_base::beg, -1},  {1, std::ios_base::end, -1},
        {-1, std::ios_base::end, size - 1},
    };
    for (Seek const& seek : seeks) {
        std::streamoff const before = buffer.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
        std::streamoff const got = buffer.pubseekoff(seek.offset, seek.way, std::ios_base::in);
        EXPECT_EQ(got, seek.expected) << seek.offset << " " << seek.way;
        // A refused seek leaves the stream where it stood.
        if (seek.expected < 0) {
            EXPECT_EQ(buffer.pubseekoff(0, std::ios_base::cur, std::ios_base::in), before);
        }
    }
    // One octet is left: one can be taken ahead, two cannot.
    EXPECT_EQ(mapped->ahead(1).value().size(), 1u);
    EXPECT_FALSE(mapped->ahead(2).has_value());
    EXPECT_EQ(buffer.sbumpc(), static_cast<unsigned char>(octets_.back()));
    EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
}

TEST(ReadingSourceInput, FileThatCannotBeMappedIsReadAsAStream)
{
    EXPECT_THROW(openForReading("/nonexistent/clip.mxf"), std::ios_base::failure);
    // An empty file has nothing to map.
    std::string const empty =
        (std::filesystem::temp_directory_path() / ("pald_empty_" + std::to_string(getpid()))).string();
    std::ofstream(empty, std::ios::binary).close();
    std::shared_ptr<std::istream> const stream = openForReading(empty);
    EXPECT_EQ(dynamic_cast<MappedFileBuffer*>(stream->rdbuf()), nullptr);
    EXPECT_EQ(stream->get(), std::char_traits<char>::eof());
    std::filesystem::remove(empty);
}

} // namespace
