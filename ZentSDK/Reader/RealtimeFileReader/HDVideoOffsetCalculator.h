// Where edit units lie in an MPEG HD video file: pictures of any size, one
// element each, where the clip's picture table puts them.
#pragma once

#include "ZentSDK/Reader/RealtimeFileReader/OffsetCalculator.h"

#include <memory>

namespace ZENTCORE::NS_ClipReader {

class MetadataPreprocessor;

class HDVideoOffsetCalculator : public OffsetCalculator {
public:
    static std::shared_ptr<HDVideoOffsetCalculator> create(std::shared_ptr<MetadataPreprocessor> facts);

    // At or past the last picture: empty, at the end of the last picture.
    // A clip without pictures gives {0, 0}.
    ByteExtent getExtentFromEditUnitExtent(EditUnitExtent const& editUnits) const override;
    EditUnitExtent getEditUnitExtentFromExtent(ByteExtent const& bytes) const override;

private:
    explicit HDVideoOffsetCalculator(std::shared_ptr<MetadataPreprocessor> facts);
    // The first picture that does not end before `offset` + 1.
    unsigned int pictureHolding(long long offset) const;

    std::shared_ptr<MetadataPreprocessor> facts_;
    std::uint32_t numberOfFrames_ = 0;
};

} // namespace ZENTCORE::NS_ClipReader
