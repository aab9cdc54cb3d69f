/*
 * Encodes and decodes the lengths and padding of KLV items in caller-supplied memory. addFiller
 * takes its target from getFilledSize and writes one fill item to reach it; isAchievableFiller
 * judges a target by the same header size.
 */
#include "ZentSDK/SDKCommon/MXFUtil.h"

#include "KLV/KLVConstants.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>

namespace ZENTCORE {

unsigned char* SetBigEndianValue(long long value, unsigned n, unsigned char* out)
{
    // The unsigned copy keeps a negative value's two's complement octets: -2 with n = 2 is written
    // FF FE.
    auto const bits = static_cast<unsigned long long>(value);
    for (unsigned i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(bits >> (8 * (n - 1 - i)));
    return out + n;
}

namespace MXF {

namespace {

// A fill item's key and its four length octets.
constexpr long long FillHeaderSize = 20;
// What three length octets can say.
constexpr long long LargestFillValue = (1LL << 24) - 1;

} // namespace

unsigned readMXFLSize(unsigned char const* item)
{
    unsigned char const first = item[16];
    if (first < 0x80)
        return 1;
    // 0x83 gives 3 + 1 = 4 octets.
    return static_cast<unsigned char>((first & 0x7F) + 1);
}

unsigned long long readMXFLength(unsigned char const* item)
{
    unsigned char const first = item[16];
    if (first < 0x80)
        return first;
    unsigned const count = first & 0x7F;
    if (count == 0)
        return first;
    unsigned long long length = 0;
    // The octets 83 00 01 00 read as 256; with more than eight, the earliest are shifted out at
    // the top.
    for (unsigned i = 0; i < count; ++i)
        length = length << 8 | item[17 + i];
    return length;
}

long long getFilledSize(long long size, long long kag, long long minimum)
{
    if (kag <= 0)
        kag = 1;
    if (size % kag == 0 && size >= minimum)
        return size;
    long long const wanted = std::max(size + FillHeaderSize, minimum);
    // Rounds up to the grid. Size 500, grid 512 and minimum 0 want 520, and 1031 - 7 = 1024: the
    // 12 octets before 512 could not hold a fill header.
    return wanted + kag - 1 - (wanted + kag - 1) % kag;
}

bool isAchievableFiller(long long size, long long filled)
{
    return filled == size || filled >= size + FillHeaderSize;
}

long long addFiller(long long size, unsigned char* at, long long kag, long long minimum)
{
    long long const filled = getFilledSize(size, kag, minimum);
    if (filled == size)
        return 0;
    long long const valueLength = filled - size - FillHeaderSize;
    assertionCheck(__FILE__, __LINE__, valueLength <= LargestFillValue, SDKError::Internal,
                   "fill length = " + std::to_string(valueLength));
    std::memcpy(at, FillItemKey.data(), 16);
    SetBigEndianValue(valueLength, 4, at + 16);
    // Replaces the top length octet, which the check above keeps at zero, with the long-form
    // marker: a value of 504 octets becomes 83 00 01 F8.
    at[16] = 0x83;
    std::memset(at + FillHeaderSize, 0, static_cast<std::size_t>(valueLength));
    return filled - size;
}

MXFRational normalizeMXFRational(MXFRational& rational)
{
    // In 64 bits, so that the most negative numerator has a divisor too.
    long long const numerator = rational.numerator;
    long long const denominator = rational.denominator;
    // The divisor is never negative and is zero only for 0/0, so 6/-4 becomes 3/-2.
    long long const divisor = std::gcd(numerator, denominator);
    if (divisor == 0)
        return MXFRational{0, 0};
    return MXFRational{static_cast<std::int32_t>(numerator / divisor),
                       static_cast<std::int32_t>(denominator / divisor)};
}

} // namespace MXF
} // namespace ZENTCORE
