/*
 * Converts between runs of edit units and byte ranges by arithmetic on a header size and one edit
 * unit size. create checks once that the end of the last edit unit fits 64 bits, so the conversion
 * to bytes needs no overflow check. It cuts a run at the last edit unit; the way back counts only
 * edit units that lie wholly inside the byte range.
 */
#include "ZentSDK/Reader/RealtimeFileReader/SDVideoOffsetCalculator.h"

#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <algorithm>
#include <climits>
#include <string>

namespace ZENTCORE::NS_ClipReader {

std::shared_ptr<SDVideoOffsetCalculator> SDVideoOffsetCalculator::create(std::shared_ptr<MetadataPreprocessor> const& facts)
{
    return create(facts->getNumberOfFrames(), static_cast<long long>(facts->getVideoHeaderSize()),
                  static_cast<long long>(facts->getPictureEditUnitSize()));
}

std::shared_ptr<SDVideoOffsetCalculator> SDVideoOffsetCalculator::create(std::uint32_t frames, long long headerSize,
                                                                         long long editUnitSize)
{
    // The header comes from the clip's index document: every edit unit's
    // offset, up to the end of the last, must be a 64-bit file position.
    long long span = 0;
    // The order matters: span is compared only once the product is known not to overflow, and the
    // header is subtracted from the limit because adding it to span could overflow.
    bool const fits = headerSize >= 0 && editUnitSize >= 0 &&
                      !__builtin_mul_overflow(editUnitSize, static_cast<long long>(frames), &span) &&
                      span <= LLONG_MAX - headerSize;
    assertionCheck(__FILE__, __LINE__, fits, SDKError::Internal, "video header = " + std::to_string(headerSize));
    std::shared_ptr<SDVideoOffsetCalculator> calculator(new SDVideoOffsetCalculator());
    calculator->numberOfFrames_ = frames;
    calculator->headerSize_ = headerSize;
    calculator->editUnitSize_ = editUnitSize;
    // Without the case for no frames, the unsigned frames - 1 would wrap.
    calculator->lastEditUnitOffset_ = frames == 0 ? headerSize : headerSize + editUnitSize * (frames - 1);
    calculator->lastEditUnitSize_ = frames == 0 ? 0 : editUnitSize;
    return calculator;
}

ByteExtent SDVideoOffsetCalculator::getExtentFromEditUnitExtent(EditUnitExtent const& editUnits) const
{
    long long const end = lastEditUnitOffset_ + lastEditUnitSize_;
    if (editUnits.start >= numberOfFrames_)
        return {end, 0};
    long long const offset = headerSize_ + editUnitSize_ * editUnits.start;
    if (editUnits.size == 0)
        return {offset, 0};
    // Added in 64 bits so that a large size cannot wrap. With header 100, unit 50 and 10 frames,
    // {8, 5} reaches 13 and is cut to {500, 100}.
    if (static_cast<unsigned long long>(editUnits.start) + editUnits.size < numberOfFrames_)
        return {offset, editUnitSize_ * editUnits.size};
    return {offset, end - offset};
}

EditUnitExtent SDVideoOffsetCalculator::getEditUnitExtentFromExtent(ByteExtent const& bytes) const
{
    long long const end = bytes.start + bytes.size;
    // create accepts an edit unit size of 0, which must not reach the divisions below.
    if (numberOfFrames_ == 0 || end < headerSize_ || editUnitSize_ <= 0)
        return {0, 0};
    long long first = 0;
    // Rounds up where last rounds down, which leaves out partly covered edit units: with header
    // 100 and unit 50, bytes {120, 150} give first 1 and last 3, so {1, 2}.
    if (bytes.start > headerSize_)
        first = (bytes.start - headerSize_ + editUnitSize_ - 1) / editUnitSize_;
    if (first >= numberOfFrames_)
        return {numberOfFrames_, 0};
    long long const last = std::min<long long>((end - headerSize_) / editUnitSize_, numberOfFrames_);
    return {static_cast<unsigned int>(first), static_cast<unsigned int>(last > first ? last - first : 0)};
}

} // namespace ZENTCORE::NS_ClipReader
