/*
 * Translates between edit units and byte ranges by looking pictures up in the clip's picture
 * table, where edit unit n is entry n. Construction scans the table once and keeps the pictures
 * that break the run. Later calls combine that list with the table, which is read afresh through
 * the shared preprocessor. The byte-to-picture direction is a binary search, so it relies on
 * picture ends that never descend.
 */
#include "ZentSDK/Reader/RealtimeFileReader/HDVideoOffsetCalculator.h"

#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"

#include <algorithm>

namespace ZENTCORE::NS_ClipReader {

std::shared_ptr<HDVideoOffsetCalculator> HDVideoOffsetCalculator::create(std::shared_ptr<MetadataPreprocessor> facts)
{
    return std::shared_ptr<HDVideoOffsetCalculator>(new HDVideoOffsetCalculator(std::move(facts)));
}

HDVideoOffsetCalculator::HDVideoOffsetCalculator(std::shared_ptr<MetadataPreprocessor> facts)
    : facts_(std::move(facts)), numberOfFrames_(facts_->getNumberOfFrames())
{
    for (std::uint32_t n = 1; n < numberOfFrames_; ++n) {
        // A start anywhere from the previous picture's first byte to its end counts as joined:
        // after a picture at 100 of 50 bytes, 150 is joined, 151 and 99 are apart.
        PictureTableElement const& before = facts_->getPictureTable(n - 1);
        long long const start = facts_->getPictureTable(n).streamOffset;
        if (start < before.streamOffset || start > before.streamOffset + before.elementSize)
            apart_.push_back(n);
    }
}

unsigned int HDVideoOffsetCalculator::getContiguousEditUnits(EditUnitExtent const& editUnits) const
{
    // Strictly after the start, since a gap before the first picture asked for does not split the
    // run. With 5 and 9 apart, ten units from 5 give 4.
    auto const next = std::upper_bound(apart_.begin(), apart_.end(), editUnits.start);
    if (next == apart_.end() || *next - editUnits.start >= editUnits.size)
        return editUnits.size;
    return *next - editUnits.start;
}

ByteExtent HDVideoOffsetCalculator::getExtentFromEditUnitExtent(EditUnitExtent const& editUnits) const
{
    if (numberOfFrames_ == 0)
        return {0, 0};
    PictureTableElement const& last = facts_->getPictureTable(numberOfFrames_ - 1);
    long long const end = last.streamOffset + last.elementSize;
    if (editUnits.start >= numberOfFrames_)
        return {end, 0};
    long long const offset = facts_->getPictureTable(editUnits.start).streamOffset;
    if (editUnits.size == 0)
        return {offset, 0};
    // Added in 64 bits, as start plus size may pass the 32-bit range.
    unsigned long long const sup = static_cast<unsigned long long>(editUnits.start) + editUnits.size;
    if (sup >= numberOfFrames_)
        return {offset, end - offset};
    PictureTableElement const& final = facts_->getPictureTable(static_cast<unsigned int>(sup - 1));
    return {offset, final.streamOffset + final.elementSize - offset};
}

unsigned int HDVideoOffsetCalculator::pictureHolding(long long offset) const
{
    std::vector<PictureTableElement> const& table = facts_->getPictureTableArray();
    auto const end = table.begin() + std::min<std::size_t>(numberOfFrames_, table.size());
    // True while the picture ends at or before the offset: with ends 100 and 250, offset 100
    // yields picture 1. Past the last picture the result is the frame count.
    auto const found = std::lower_bound(table.begin(), end, offset, [](PictureTableElement const& p, long long x) {
        return p.streamOffset + p.elementSize < x + 1;
    });
    return static_cast<unsigned int>(found - table.begin());
}

EditUnitExtent HDVideoOffsetCalculator::getEditUnitExtentFromExtent(ByteExtent const& bytes) const
{
    if (numberOfFrames_ == 0)
        return {0, 0};
    long long const end = bytes.start + bytes.size;
    // Pictures cut at either edge are dropped. With pictures ending at 100, 250 and 300, bytes 50
    // to 249 hold only picture 1.
    long long first = pictureHolding(bytes.start);
    if (first < numberOfFrames_ && facts_->getPictureTable(static_cast<unsigned int>(first)).streamOffset < bytes.start)
        ++first;
    PictureTableElement const& picture0 = facts_->getPictureTable(0);
    // Without a whole first picture the answer is empty; returning here also keeps the step back
    // below from going under picture 0.
    if (end < picture0.streamOffset + picture0.elementSize)
        return {static_cast<unsigned int>(first), 0};
    long long last = std::min<long long>(pictureHolding(end - 1), numberOfFrames_ - 1);
    PictureTableElement const& lastPicture = facts_->getPictureTable(static_cast<unsigned int>(last));
    if (lastPicture.streamOffset + lastPicture.elementSize > end)
        --last;
    return {static_cast<unsigned int>(first), static_cast<unsigned int>(last >= first ? last - first + 1 : 0)};
}

} // namespace ZENTCORE::NS_ClipReader
