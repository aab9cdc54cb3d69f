// Where edit units lie in a D-10 or DV video file: a header, then picture
// edit units of one fixed size.
#pragma once

#include "ZentSDK/Reader/RealtimeFileReader/OffsetCalculator.h"

#include <memory>

namespace ZENTCORE::NS_ClipReader {

class MetadataPreprocessor;

class SDVideoOffsetCalculator : public OffsetCalculator {
public:
    static std::shared_ptr<SDVideoOffsetCalculator> create(std::shared_ptr<MetadataPreprocessor> const& facts);
    // Refused with SDKException -1 ("video header = n"): a negative header or
    // edit unit size, or a last edit unit that ends past a 64-bit offset.
    static std::shared_ptr<SDVideoOffsetCalculator> create(std::uint32_t frames, long long headerSize,
                                                           long long editUnitSize);

    // At or past the last edit unit: empty, at the end of the last one.
    ByteExtent getExtentFromEditUnitExtent(EditUnitExtent const& editUnits) const override;
    EditUnitExtent getEditUnitExtentFromExtent(ByteExtent const& bytes) const override;

private:
    SDVideoOffsetCalculator() = default;

    std::uint32_t numberOfFrames_ = 0;
    long long headerSize_ = 0;
    long long editUnitSize_ = 0;
    long long lastEditUnitOffset_ = 0;
    long long lastEditUnitSize_ = 0;
};

} // namespace ZENTCORE::NS_ClipReader
