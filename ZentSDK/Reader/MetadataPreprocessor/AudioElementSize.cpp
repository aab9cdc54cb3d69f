#include "ZentSDK/Reader/MetadataPreprocessor/AudioElementSize.h"

#include "ZentSDK/SDKCommon/MXFUtil.h"

#include <cstdint>

namespace ZENTCORE::NS_ClipReader {

namespace {

constexpr long long Grid = 512;

// Samples of one edit unit: sample rate / edit rate, as the quotient and
// whether the division left a remainder. Rates are non-zero.
struct SampleQuotient {
    std::int64_t quotient;
    bool exact;
};

SampleQuotient samplesPerEditUnit(MXFRational editRate, MXFRational sampleRate)
{
    std::int64_t const dividend = std::int64_t{editRate.denominator} * sampleRate.numerator;
    std::int64_t const divisor = std::int64_t{sampleRate.denominator} * editRate.numerator;
    return {dividend / divisor, dividend % divisor == 0};
}

} // namespace

unsigned int aes3AudioElementSize(MXFRational editRate, MXFRational sampleRate, unsigned int bytesPerSample,
                                  unsigned int)
{
    SampleQuotient const samples = samplesPerEditUnit(editRate, sampleRate);
    std::int64_t const count = editRate.denominator == 1 ? samples.quotient : samples.quotient + 1;
    return static_cast<unsigned int>(MXF::getFilledSize(count * bytesPerSample + 20, Grid, 0));
}

unsigned int d10AudioElementSize(MXFRational editRate, MXFRational sampleRate, unsigned int, unsigned int)
{
    SampleQuotient const samples = samplesPerEditUnit(editRate, sampleRate);
    std::int64_t const count = samples.exact ? samples.quotient : samples.quotient + 1;
    // Key, length and element header (24 octets) and eight four-octet
    // subframes a sample never end on the grid: a fill item always follows.
    return static_cast<unsigned int>(MXF::getFilledSize(32 * count + 24, Grid, 0));
}

} // namespace ZENTCORE::NS_ClipReader
