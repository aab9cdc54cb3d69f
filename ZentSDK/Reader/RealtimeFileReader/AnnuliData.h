// The annuli of one separate file: consecutive block extents, one per
// stretch of edit units (about two seconds) that the disc records together.
// The reads of a clip are planned annulus by annulus.
#pragma once

#include "ZentSDK/Reader/RealtimeFileReader/OffsetCalculator.h"

#include <functional>
#include <memory>
#include <vector>

namespace ZENTCORE::NS_ClipReader {

class AnnuliData {
public:
    // The first annulus spans `clipBegin` edit units (the GOP precharge) when
    // that is not 0, every other `referenceAnnulusLength`. A video annulus
    // ends at the block where its last edit unit ends, so a block that two
    // annuli share belongs to the later one; the last annulus covers the end
    // of the last edit unit. Refused with SDKException -1: "clipBegin >
    // duration", "invalid reference annulus length", "invalid annuli array
    // size", and "annulus block = N" when the layout puts an annulus end
    // before its start or beyond the 32-bit block numbers.
    static std::shared_ptr<AnnuliData> createVideoAnnuliData(unsigned int duration, unsigned int clipBegin,
                                                             unsigned int referenceAnnulusLength,
                                                             std::shared_ptr<OffsetCalculator> const& calculator);
    // The same walk for the real-time metadata and audio files, whose every
    // annulus ends at the block covering its last edit unit. With
    // alignToVideo (SD clips) an inner annulus gives up its last edit unit
    // when the video edit unit that opens the next annulus does not start on
    // a block boundary of the video file.
    static std::shared_ptr<AnnuliData> createRTMetaAudioAnnuliData(unsigned int duration, unsigned int clipBegin,
                                                                   unsigned int referenceAnnulusLength,
                                                                   std::shared_ptr<OffsetCalculator> const& calculator,
                                                                   bool alignToVideo, long long videoHeaderSize,
                                                                   long long videoEditUnitSize);

    // The number of annuli the factories build (0 for a length of 0).
    static unsigned long long expectedNumberOfAnnuli(unsigned int duration, unsigned int clipBegin,
                                                     unsigned int referenceAnnulusLength);

    virtual ~AnnuliData() = default;

    virtual unsigned int getNumberOfAnnuli() const { return static_cast<unsigned int>(annuli_.size()); }
    // SDKException -1 "annulus number = n/count" past the last annulus.
    virtual BlockExtent const& getAnnulus(unsigned int number) const;
    // The annulus holding the block: 0 without annuli and for blocks before
    // the first (the file's header), the number of annuli past the last.
    virtual unsigned int getAnnulusNumberFromBlock(unsigned int block) const;

private:
    AnnuliData() = default;
    // The annuli of `duration` edit units; `innerEnd(next)` is the end block
    // of an annulus followed by one that opens with edit unit `next`.
    static std::shared_ptr<AnnuliData> walk(unsigned int duration, unsigned int clipBegin,
                                            unsigned int referenceAnnulusLength, OffsetCalculator const& calculator,
                                            std::function<long long(unsigned long long)> const& innerEnd);

    std::vector<BlockExtent> annuli_;
};

} // namespace ZENTCORE::NS_ClipReader
