// Streams over byte vectors: reads and clamped seeks of the input, appends of
// the output.
#include "ZentSDK/SDKCommon/MemoryDevices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZENTCORE;
using Bytes = std::vector<unsigned char>;

// Each case gets a position from two seeks: the first goes to start from the beginning, the second
// moves by offset in the given way, and only the second result is compared. With ten bytes the
// allowed positions are 0 to 10, so 10, just past the last byte, is a legal place to stand.
TEST(MemoryDevices, SeeksLandInsideTheBytes)
{
    Bytes const bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
    struct Case {
        long long start;
        long long offset;
        std::ios_base::seekdir way;
        long long position;
    } const cases[] = {
        {0, 3, std::ios_base::beg, 3},   {0, 25, std::ios_base::beg, 10}, {5, -5, std::ios_base::beg, 0},
        {4, 3, std::ios_base::cur, 7},   {4, 30, std::ios_base::cur, 10}, {4, -4, std::ios_base::cur, 0},
        {4, -9, std::ios_base::cur, 0},  {4, -2, std::ios_base::cur, 2},  {0, 0, std::ios_base::end, 10},
        {0, 5, std::ios_base::end, 10},  {0, -3, std::ios_base::end, 7},  {0, -11, std::ios_base::end, 0},
        {0, INT64_MAX, std::ios_base::beg, 10}, {9, INT64_MAX, std::ios_base::cur, 10},
        {9, INT64_MIN, std::ios_base::cur, 0},
    };
    for (Case const& c : cases) {
        // A new source for each case keeps the position of one case out of the next. The case 9
        // plus INT64_MAX has a sum that no long long can hold, so it gives 10 only if the clamp is
        // settled without forming that sum.
        MemorySource source(bytes);
        source.seek(c.start, std::ios_base::beg);
        EXPECT_EQ(static_cast<long long>(source.seek(c.offset, c.way)), c.position)
            << c.start << " " << c.offset << " " << c.way;
    }
}

TEST(MemoryDevices, StreamsReadTheBytesIndependently)
{
    Bytes const bytes{'0', '1', '2', '3', '4', '5', '6', '7'};
    MemoryInputStream first{MemorySource(bytes)};
    MemoryInputStream second{MemorySource(bytes)};
    // Five zeroed characters for reads of four: the last one stays zero and ends the string for
    // EXPECT_STREQ.
    char text[5] = {};
    first.read(text, 4);
    EXPECT_STREQ(text, "0123");
    // Moving the second stream must leave the first at 4. The later read of "4567" from the first
    // shows that it did.
    second.seekg(6);
    second.read(text, 2);
    // Only two characters were overwritten and text now holds "6723", so the length is given
    // explicitly.
    EXPECT_EQ(std::string(text, 2), "67");
    EXPECT_EQ(second.peek(), std::char_traits<char>::eof());
    first.read(text, 4);
    EXPECT_STREQ(text, "4567");
    // Reads at and past the end give nothing.
    first.read(text, 1);
    EXPECT_EQ(first.gcount(), 0);
    // The read at the end set the fail bit, and seekg does nothing on a failed stream, so the
    // state is cleared before the clamped seeks.
    first.clear();
    first.seekg(-100, std::ios_base::cur);
    EXPECT_EQ(first.tellg(), 0);
    first.seekg(100, std::ios_base::beg);
    EXPECT_EQ(first.tellg(), 8);

    Bytes const none;
    MemoryInputStream empty{MemorySource(none)};
    EXPECT_EQ(empty.get(), std::char_traits<char>::eof());
}

TEST(MemoryDevices, TheSinkAppends)
{
    // One byte is there beforehand, so appending can be told from overwriting.
    Bytes bytes{'x'};
    {
        MemoryOutputStream out{MemorySink(bytes)};
        out << "ab";
        // The explicit count carries the zero byte through; inserting the literal with << would
        // stop in front of it.
        out.write("\0c", 2);
        out.flush();
        EXPECT_EQ(bytes, (Bytes{'x', 'a', 'b', 0, 'c'}));
        // There is no flush here: closing the scope destroys the stream, which must hand over what
        // it still buffers. 5 bytes and 100000 make the 100005 checked below.
        out << std::string(100000, 'z');
    }
    EXPECT_EQ(bytes.size(), 100005u);
    EXPECT_EQ(bytes.back(), 'z');
}
