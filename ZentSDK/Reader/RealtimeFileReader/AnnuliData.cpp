/*
 * Divides a clip's edit units into consecutive annuli, kept as block extents in which each starts
 * where the one before it ends. One walk serves both factories, which differ only in the rule that
 * turns an edit unit boundary into an end block. The finished list is then looked up by annulus
 * number or by block.
 */
#include "ZentSDK/Reader/RealtimeFileReader/AnnuliData.h"

#include "ZentSDK/SDKCommon/SDKException.h"

#include <algorithm>
#include <string>

namespace ZENTCORE::NS_ClipReader {

namespace {

// Largest value the unsigned int fields of a BlockExtent can hold; checking ends against it keeps
// the casts in append lossless.
constexpr long long MaxBlock = 0xFFFFFFFFLL;

// Appends the annulus from `start` to `end`, checked, and returns its end.
long long append(std::vector<BlockExtent>& annuli, long long start, long long end)
{
    // An end equal to the start passes, so an annulus may be empty; an end that falls back behind
    // the start does not.
    assertionCheck(__FILE__, __LINE__, end >= start && end <= MaxBlock, SDKError::Internal, "annulus block = " + std::to_string(end));
    annuli.push_back({static_cast<unsigned int>(start), static_cast<unsigned int>(end - start)});
    return end;
}

} // namespace

unsigned long long AnnuliData::expectedNumberOfAnnuli(unsigned int duration, unsigned int clipBegin,
                                                     unsigned int referenceAnnulusLength)
{
    if (referenceAnnulusLength == 0 || duration == 0 || clipBegin > duration)
        return 0;
    unsigned long long const length = referenceAnnulusLength;
    if (clipBegin == 0)
        return (duration + length - 1) / length;
    // The leading clipBegin edit units form one annulus and the rest is rounded up: duration 100,
    // clipBegin 10 and length 30 give (90 + 29) / 30 + 1 = 4.
    return (static_cast<unsigned long long>(duration - clipBegin) + length - 1) / length + 1;
}

std::shared_ptr<AnnuliData> AnnuliData::walk(unsigned int duration, unsigned int clipBegin,
                                             unsigned int referenceAnnulusLength, OffsetCalculator const& calculator,
                                             std::function<long long(unsigned long long)> const& innerEnd)
{
    // Equality is allowed: the first boundary then already reaches the duration, and the whole
    // clip becomes a single annulus.
    assertionCheck(__FILE__, __LINE__, clipBegin <= duration, SDKError::Internal, "clipBegin > duration");
    assertionCheck(__FILE__, __LINE__, referenceAnnulusLength != 0, SDKError::Internal, "invalid reference annulus length");
    std::shared_ptr<AnnuliData> data(new AnnuliData());
    if (duration == 0)
        return data;
    unsigned long long const expected = expectedNumberOfAnnuli(duration, clipBegin, referenceAnnulusLength);
    long long start = calculator.getExtentFromEditUnit(0).start / BlockSize;
    assertionCheck(__FILE__, __LINE__, start >= 0 && start <= MaxBlock, SDKError::Internal, "annulus block = " + std::to_string(start));
    unsigned long long first = 0;
    unsigned long long span = clipBegin != 0 ? clipBegin : referenceAnnulusLength;
    for (;;) {
        unsigned long long const next = first + span;
        // A boundary exactly at the duration also leaves the loop, since the final annulus is
        // appended below with its end rounded up.
        if (next >= duration)
            break;
        start = append(data->annuli_, start, innerEnd(next));
        first = next;
        span = referenceAnnulusLength;
    }
    // The last annulus covers the end of the last edit unit.
    append(data->annuli_, start, (calculator.getExtentFromEditUnit(duration - 1).sup() + BlockSize - 1) / BlockSize);
    assertionCheck(__FILE__, __LINE__, data->annuli_.size() == expected, SDKError::Internal, "invalid annuli array size");
    return data;
}

std::shared_ptr<AnnuliData> AnnuliData::createVideoAnnuliData(unsigned int duration, unsigned int clipBegin,
                                                              unsigned int referenceAnnulusLength,
                                                              std::shared_ptr<OffsetCalculator> const& calculator)
{
    // The block where the annulus's last edit unit ends opens the next one.
    return walk(duration, clipBegin, referenceAnnulusLength, *calculator, [&calculator](unsigned long long next) {
        // Rounds down, so an end two and a half blocks in gives 2, and block 2 goes to the next
        // annulus.
        return calculator->getExtentFromEditUnit(static_cast<unsigned int>(next - 1)).sup() / BlockSize;
    });
}

std::shared_ptr<AnnuliData> AnnuliData::createRTMetaAudioAnnuliData(unsigned int duration, unsigned int clipBegin,
                                                                    unsigned int referenceAnnulusLength,
                                                                    std::shared_ptr<OffsetCalculator> const& calculator,
                                                                    bool alignToVideo, long long videoHeaderSize,
                                                                    long long videoEditUnitSize)
{
    return walk(duration, clipBegin, referenceAnnulusLength, *calculator, [&](unsigned long long next) {
        unsigned long long last = next - 1;
        long long const videoOffset = videoHeaderSize + videoEditUnitSize * static_cast<long long>(next);
        // When video edit unit `next` does not start on a multiple of 65536, this annulus gives up
        // its last edit unit to the following one. With header 65536, unit size 100000 and next =
        // 2 the offset is 265536, which leaves 3392, so last becomes 0. Requiring next >= 2 keeps
        // the unsigned subtraction from wrapping.
        if (alignToVideo && (videoOffset & 0xFFFF) != 0 && next >= 2)
            last = next - 2;
        // Rounds up, unlike the video rule: a partly filled last block stays in this annulus.
        return (calculator->getExtentFromEditUnit(static_cast<unsigned int>(last)).sup() + BlockSize - 1) / BlockSize;
    });
}

BlockExtent const& AnnuliData::getAnnulus(unsigned int number) const
{
    assertionCheck(__FILE__, __LINE__, number < annuli_.size(), SDKError::Internal,
                   "annulus number = " + std::to_string(number) + "/" + std::to_string(annuli_.size()));
    return annuli_[number];
}

// Returns the annulus count for a block past the end, a value getAnnulus rejects, so callers must
// compare before using it.
unsigned int AnnuliData::getAnnulusNumberFromBlock(unsigned int block) const
{
    if (annuli_.empty())
        return 0;
    if (block >= static_cast<unsigned long long>(annuli_.back().start) + annuli_.back().size)
        return static_cast<unsigned int>(annuli_.size());
    // Finds the first annulus whose end lies beyond the block, which works because ends never
    // decrease. With annuli 0 to 9 and 10 to 24, block 10 skips the first (10 < 11) and yields 1.
    // Empty annuli are passed over, and the 64-bit sums cannot wrap.
    auto const found = std::lower_bound(annuli_.begin(), annuli_.end(), block, [](BlockExtent const& a, unsigned int b) {
        return static_cast<unsigned long long>(a.start) + a.size < static_cast<unsigned long long>(b) + 1;
    });
    return static_cast<unsigned int>(found - annuli_.begin());
}

} // namespace ZENTCORE::NS_ClipReader
