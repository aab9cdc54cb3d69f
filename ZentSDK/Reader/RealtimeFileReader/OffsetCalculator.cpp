/*
 * Converts between byte ranges, 64 KiB blocks and edit units, leaving the layout itself to the
 * derived class. Requests for blocks first become a byte range, which is then rounded outwards or
 * inwards to block bounds. Conversions from a kind of extent to itself return it unchanged.
 */
#include "ZentSDK/Reader/RealtimeFileReader/OffsetCalculator.h"

namespace ZENTCORE::NS_ClipReader {

BlockExtent coveringBlockExtent(ByteExtent const& bytes)
{
    long long const first = bytes.start / BlockSize;
    // Rounds the end up: two bytes from 65535 touch blocks 0 and 1, so the result is {0, 2}.
    long long const end = (bytes.start + bytes.size + BlockSize - 1) / BlockSize;
    return {static_cast<unsigned int>(first), static_cast<unsigned int>(end - first)};
}

BlockExtent innerBlockExtent(ByteExtent const& bytes)
{
    long long const first = (bytes.start + BlockSize - 1) / BlockSize;
    long long const end = (bytes.start + bytes.size) / BlockSize;
    // A range inside one block rounds to an end below its first, such as 0 and 1 for bytes 10 to
    // 29; the test keeps the unsigned size from wrapping.
    return {static_cast<unsigned int>(first), static_cast<unsigned int>(end > first ? end - first : 0)};
}

ByteExtent OffsetCalculator::getExtentFromEditUnit(unsigned int editUnit) const
{
    return getExtentFromEditUnitExtent({editUnit, 1});
}

ByteExtent OffsetCalculator::getExtentFromExtent(ByteExtent const& bytes) const
{
    return bytes;
}

ByteExtent OffsetCalculator::getExtentFromBlockExtent(BlockExtent const& blocks) const
{
    // Computed in 64 bits, since block 65536 already starts at byte 4294967296.
    return {static_cast<long long>(blocks.start) * BlockSize, static_cast<long long>(blocks.size) * BlockSize};
}

BlockExtent OffsetCalculator::getBlockExtentFromEditUnit(unsigned int editUnit) const
{
    return coveringBlockExtent(getExtentFromEditUnit(editUnit));
}

BlockExtent OffsetCalculator::getBlockExtentFromEditUnitExtent(EditUnitExtent const& editUnits) const
{
    return coveringBlockExtent(getExtentFromEditUnitExtent(editUnits));
}

BlockExtent OffsetCalculator::getBlockExtentFromExtent(ByteExtent const& bytes) const
{
    return coveringBlockExtent(bytes);
}

BlockExtent OffsetCalculator::getInnerBlockExtentFromExtent(ByteExtent const& bytes) const
{
    return innerBlockExtent(bytes);
}

BlockExtent OffsetCalculator::getBlockExtentFromBlockExtent(BlockExtent const& blocks) const
{
    return blocks;
}

EditUnitExtent OffsetCalculator::getEditUnitExtentFromEditUnit(unsigned int editUnit) const
{
    return {editUnit, 1};
}

EditUnitExtent OffsetCalculator::getEditUnitExtentFromEditUnitExtent(EditUnitExtent const& editUnits) const
{
    return editUnits;
}

EditUnitExtent OffsetCalculator::getEditUnitExtentFromBlockExtent(BlockExtent const& blocks) const
{
    // Goes by way of bytes, so an edit unit that straddles the outer edge of the blocks is left
    // out.
    return getEditUnitExtentFromExtent(getExtentFromBlockExtent(blocks));
}

} // namespace ZENTCORE::NS_ClipReader
