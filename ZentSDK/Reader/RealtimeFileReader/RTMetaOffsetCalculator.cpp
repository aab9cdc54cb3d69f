#include "ZentSDK/Reader/RealtimeFileReader/RTMetaOffsetCalculator.h"

#include "ZentSDK/SDKCommon/SDKException.h"

#include <climits>
#include <string>

namespace ZENTCORE::NS_ClipReader {

std::shared_ptr<RTMetaOffsetCalculator> RTMetaOffsetCalculator::create(long long editUnitSize, long long headerSize)
{
    // The header comes from the clip's index document. The calculator knows
    // no clip length: a run may start at any 32-bit edit unit and hold as
    // many, and its offsets must stay 64-bit file positions.
    constexpr long long RunEnds = 1LL << 33;
    bool const fits = headerSize >= 0 && editUnitSize >= 0 && editUnitSize <= LLONG_MAX / RunEnds &&
                      headerSize <= LLONG_MAX - editUnitSize * RunEnds;
    assertionCheck(__FILE__, __LINE__, fits, SDKError::Internal, "rtmeta header = " + std::to_string(headerSize));
    return std::shared_ptr<RTMetaOffsetCalculator>(new RTMetaOffsetCalculator(editUnitSize, headerSize));
}

ByteExtent RTMetaOffsetCalculator::getExtentFromEditUnitExtent(EditUnitExtent const& editUnits) const
{
    return {headerSize_ + editUnitSize_ * editUnits.start, editUnitSize_ * editUnits.size};
}

EditUnitExtent RTMetaOffsetCalculator::getEditUnitExtentFromExtent(ByteExtent const& bytes) const
{
    long long const end = bytes.start + bytes.size;
    if (editUnitSize_ <= 0)
        return {0, 0};
    long long first = 0;
    if (bytes.start > headerSize_)
        first = (bytes.start - headerSize_ + editUnitSize_ - 1) / editUnitSize_;
    if (bytes.size < editUnitSize_ || end < headerSize_)
        return {static_cast<unsigned int>(first), 0};
    long long const last = (end - headerSize_) / editUnitSize_;
    return {static_cast<unsigned int>(first), static_cast<unsigned int>(last > first ? last - first : 0)};
}

} // namespace ZENTCORE::NS_ClipReader
