// Where edit units lie in an MPEG HD video file: pictures of any size, one
// element each, where the clip's picture table puts them, in table order and
// as a rule one after another.
#pragma once

#include "ZentSDK/Reader/RealtimeFileReader/OffsetCalculator.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZENTCORE::NS_ClipReader {

class MetadataPreprocessor;

class HDVideoOffsetCalculator : public OffsetCalculator {
public:
    static std::shared_ptr<HDVideoOffsetCalculator> create(std::shared_ptr<MetadataPreprocessor> facts);

    // At or past the last picture: empty, at the end of the last picture.
    // A clip without pictures gives {0, 0}.
    ByteExtent getExtentFromEditUnitExtent(EditUnitExtent const& editUnits) const override;
    EditUnitExtent getEditUnitExtentFromExtent(ByteExtent const& bytes) const override;
    // Up to the next picture that does not follow the one before it.
    unsigned int getContiguousEditUnits(EditUnitExtent const& editUnits) const override;

private:
    explicit HDVideoOffsetCalculator(std::shared_ptr<MetadataPreprocessor> facts);
    // The first picture that does not end before `offset` + 1.
    unsigned int pictureHolding(long long offset) const;

    std::shared_ptr<MetadataPreprocessor> facts_;
    std::uint32_t numberOfFrames_ = 0;
    // In order, the pictures that do not start within the one before them:
    // a read of both would take the bytes between them.
    std::vector<std::uint32_t> apart_;
};

} // namespace ZENTCORE::NS_ClipReader
