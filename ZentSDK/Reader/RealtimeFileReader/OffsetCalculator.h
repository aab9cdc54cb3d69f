// Where edit units lie in one of a clip's separate files (video, one audio
// channel, real-time metadata) and which 64 KiB blocks hold them. The files
// are read only in whole blocks of 65536 bytes counted from each file's first
// byte. Edit units and blocks are unsigned 32-bit, byte offsets signed 64-bit.
#pragma once

#include "ZentSDK/SDKCommon/Extent.h"

#include <cstdint>

namespace ZENTCORE::NS_ClipReader {

using ByteExtent = ZentExtent::Extent<long long>;
using EditUnitExtent = ZentExtent::Extent<unsigned int>;
using BlockExtent = ZentExtent::Extent<unsigned int>;

// The first block after the extent, counted past the 32-bit range of sup().
constexpr unsigned long long supOf(BlockExtent const& blocks)
{
    return static_cast<unsigned long long>(blocks.start) + blocks.size;
}

constexpr long long BlockSize = 65536;

// Every block that holds a byte of the range.
BlockExtent coveringBlockExtent(ByteExtent const& bytes);
// The blocks that lie wholly inside the range.
BlockExtent innerBlockExtent(ByteExtent const& bytes);

class OffsetCalculator {
public:
    virtual ~OffsetCalculator() = default;

    virtual ByteExtent getExtentFromEditUnit(unsigned int editUnit) const;
    virtual ByteExtent getExtentFromEditUnitExtent(EditUnitExtent const& editUnits) const = 0;
    virtual ByteExtent getExtentFromExtent(ByteExtent const& bytes) const;
    virtual ByteExtent getExtentFromBlockExtent(BlockExtent const& blocks) const;
    virtual BlockExtent getBlockExtentFromEditUnit(unsigned int editUnit) const;
    virtual BlockExtent getBlockExtentFromEditUnitExtent(EditUnitExtent const& editUnits) const;
    virtual BlockExtent getBlockExtentFromExtent(ByteExtent const& bytes) const;
    virtual BlockExtent getInnerBlockExtentFromExtent(ByteExtent const& bytes) const;
    virtual BlockExtent getBlockExtentFromBlockExtent(BlockExtent const& blocks) const;
    virtual EditUnitExtent getEditUnitExtentFromEditUnit(unsigned int editUnit) const;
    virtual EditUnitExtent getEditUnitExtentFromEditUnitExtent(EditUnitExtent const& editUnits) const;
    // The edit units whose bytes lie wholly inside the range; size 0 when
    // none does.
    virtual EditUnitExtent getEditUnitExtentFromExtent(ByteExtent const& bytes) const = 0;
    virtual EditUnitExtent getEditUnitExtentFromBlockExtent(BlockExtent const& blocks) const;
    // How many edit units from the first of `editUnits` on lie one after
    // another in the file, so that one read takes their bytes and none
    // between them: all of them in every layout but one with gaps.
    virtual unsigned int getContiguousEditUnits(EditUnitExtent const& editUnits) const { return editUnits.size; }

protected:
    OffsetCalculator() = default;
};

} // namespace ZENTCORE::NS_ClipReader
