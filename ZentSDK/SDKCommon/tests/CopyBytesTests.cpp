// Large copies take their own path (destination aligned first, then 64 bytes
// at a time, then the rest): every size around its steps and every offset of
// source and destination within a line give exactly the source's bytes, and
// nothing beside the destination is written.
#include "ZentSDK/SDKCommon/CopyBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace ZENTCORE;

TEST(CopyBytes, EverySizeAndOffsetCopiesExactlyTheRange)
{
    std::size_t const sizes[] = {0, 1, 63, 64, 1023, 1024, 1025, 1087, 1088, 4096 + 17, 65536 + 5};
    std::size_t const offsets[] = {0, 1, 7, 16, 31, 48, 63};
    constexpr unsigned char Guard = 0xEE;
    for (std::size_t size : sizes) {
        std::vector<unsigned char> source(size + 64);
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<unsigned char>(i * 37 + 11);
        for (std::size_t from : offsets) {
            for (std::size_t to : offsets) {
                std::vector<unsigned char> destination(size + 128, Guard);
                copyBytes(destination.data() + to, source.data() + from, size);
                std::vector<unsigned char> expected(size + 128, Guard);
                std::copy_n(source.data() + from, size, expected.data() + to);
                ASSERT_EQ(destination, expected) << size << " from +" << from << " to +" << to;
            }
        }
    }
}
