// Where edit units lie in a real-time metadata file: a header, then one
// record of a fixed size per edit unit. It knows no clip length.
#pragma once

#include "ZentSDK/Reader/RealtimeFileReader/OffsetCalculator.h"

#include <memory>

namespace ZENTCORE::NS_ClipReader {

class RTMetaOffsetCalculator : public OffsetCalculator {
public:
    // Refused with SDKException -1 ("rtmeta header = n"): a negative header
    // or record size, or offsets of 32-bit runs past a 64-bit offset.
    static std::shared_ptr<RTMetaOffsetCalculator> create(long long editUnitSize, long long headerSize);

    ByteExtent getExtentFromEditUnitExtent(EditUnitExtent const& editUnits) const override;
    EditUnitExtent getEditUnitExtentFromExtent(ByteExtent const& bytes) const override;

private:
    RTMetaOffsetCalculator(long long editUnitSize, long long headerSize)
        : editUnitSize_(editUnitSize), headerSize_(headerSize)
    {
    }

    long long editUnitSize_;
    long long headerSize_;
};

} // namespace ZENTCORE::NS_ClipReader
