// The room one edit unit's sound takes in a synthesized clip file: one AES3
// element per channel (HD and DV) or one D-10 element for all channels.
#include "ZentSDK/Reader/MetadataPreprocessor/AudioElementSize.h"

#include <gtest/gtest.h>

using namespace ZENTCORE::NS_ClipReader;

TEST(ElementSize, SoundElementsOfEachEditRateAt48kHz)
{
    struct Case {
        MXFRational editRate;
        unsigned aes3[3]; // 2, 3 and 4 octets a sample
        unsigned d10;
    } const cases[] = {
        {{25, 1}, {4096, 6144, 8192}, 61952},
        {{50, 1}, {2048, 3072, 4096}, 31232},
        // 1602 samples: 4806 value octets of three each take 5120.
        {{30000, 1001}, {3584, 5120, 6656}, 51712},
        {{60000, 1001}, {2048, 2560, 3584}, 26112},
        // An exact division still counts one more AES3 sample (2003), not
        // one more D-10 sample (2002).
        {{24000, 1001}, {4096, 6144, 8192}, 64512},
    };
    MXFRational const sampleRate{48000, 1};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.editRate.numerator) + "/" + std::to_string(c.editRate.denominator));
        for (unsigned width = 2; width <= 4; ++width) {
            EXPECT_EQ(aes3AudioElementSize(c.editRate, sampleRate, width, 512), c.aes3[width - 2]) << width;
            // The grid is 512 whatever the caller says.
            EXPECT_EQ(aes3AudioElementSize(c.editRate, sampleRate, width, 1), c.aes3[width - 2]) << width;
        }
        for (unsigned sampleSize : {16u, 24u})
            EXPECT_EQ(d10AudioElementSize(c.editRate, sampleRate, sampleSize, 0), c.d10);
    }
}

TEST(ElementSize, UnevenRatesAndElementsEndingOnTheGrid)
{
    // 24576 samples a second at 25/1 give 983.04 a frame: AES3 keeps the
    // quotient for a whole edit rate (983 x 2 + 20 = 1986, filled to 2048),
    // D-10 rounds up (984 x 32 + 44 = 31532, to 31744).
    EXPECT_EQ(aes3AudioElementSize({25, 1}, {24576, 1}, 2, 512), 2048u);
    EXPECT_EQ(d10AudioElementSize({25, 1}, {24576, 1}, 2, 512), 31744u);
    // 246 samples of 2 octets and the element header end on the grid: no fill.
    EXPECT_EQ(aes3AudioElementSize({25, 1}, {6150, 1}, 2, 512), 512u);
}
