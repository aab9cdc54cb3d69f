#include "ZentSDK/Reader/RealtimeFileReader/RTMetaOffsetCalculator.h"

namespace ZENTCORE::NS_ClipReader {

std::shared_ptr<RTMetaOffsetCalculator> RTMetaOffsetCalculator::create(long long editUnitSize, long long headerSize)
{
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
