/*
 * Judges each byte range asked of a clip file against the partition layout and the range before
 * it. A new request is stored first, then tested for metadata only, then for contiguity, and is
 * random if neither holds. The contiguity test calls the metadata test again on the gap between
 * two requests, so play that skips a partition's opening metadata still counts as contiguous.
 */
#include "ZentSDK/Reader/ApplicationModeEstimator.h"

namespace ZENTCORE::NS_ClipReader {

std::shared_ptr<ApplicationModeEstimator> ApplicationModeEstimator::create(std::shared_ptr<FileStructureDatabase> layout)
{
    return std::shared_ptr<ApplicationModeEstimator>(new ApplicationModeEstimator(std::move(layout)));
}

// The extents are read through layout_, which is declared before them and so is set first; the
// parameter is already empty by then.
ApplicationModeEstimator::ApplicationModeEstimator(std::shared_ptr<FileStructureDatabase> layout)
    : layout_(std::move(layout)), headerExtent_(layout_->getHeaderExtent()), footerExtent_(layout_->getFooterExtent()),
      numberOfPartitions_(layout_->getNumberOfPartitions())
{
}

OperationMode ApplicationModeEstimator::setNewRequest(ByteExtent const& extent)
{
    // The request must be in front before estimate runs, since the tests below take index 0 as the
    // newest.
    requests_.push_front({extent, 0, false});
    while (requests_.size() > HistorySize)
        requests_.pop_back();
    estimate();
    return mode_;
}

void ApplicationModeEstimator::estimate()
{
    ApplicationRequest& newest = requests_.front();
    // Metadata wins over contiguity when both hold. An empty request fails both tests and becomes
    // random.
    if (newest.extent.size != 0 && isMetadataOnly(newest.extent)) {
        mode_ = {OperationMode::MetadataOnly, 0.0};
    } else if (newest.extent.size != 0 && isContiguous()) {
        mode_ = {OperationMode::Contiguous, getSpeed()};
        newest.backward = mode_.speed < 0;
    } else {
        mode_ = {OperationMode::Random, 0.0};
    }
    newest.mode = mode_.mode;
}

bool ApplicationModeEstimator::isMetadataOnly(ByteExtent const& extent) const
{
    if (numberOfPartitions_ <= 2)
        return false;
    long long const start = extent.start;
    long long const end = extent.start + extent.size;
    if (start >= footerExtent_.start)
        return true;
    // A range that ends at the first essence byte holds none: the end is
    // exclusive here as it is for the body partitions below.
    long long const firstEssenceByte = headerExtent_.sup() + layout_->getNonEssenceDataSize(0);
    // With a header ending at 1000 and 200 bytes of metadata after it, 1100 to 1200 passes and
    // 1100 to 1201 does not.
    if (firstEssenceByte >= end)
        return true;
    unsigned int const partition = layout_->getPartitionFromByteOffset(start);
    if (extent.size > 0 && layout_->getPartitionFromByteOffset(end - 1) != partition)
        return false;
    // Besides settling the first and last partitions, this keeps the unsigned subtraction below
    // from wrapping at 0.
    if (partition == 0 || partition + 1 >= numberOfPartitions_)
        return partition != 0;
    unsigned int const body = partition - 1;
    // The start is already known to lie in this partition, so only the end needs comparing.
    return layout_->getBodyPartitionExtent(body).start + layout_->getNonEssenceDataSize(body) >= end;
}

bool ApplicationModeEstimator::isContiguous() const
{
    if (requests_.size() < 2)
        return false;
    ByteExtent const& r0 = requests_[0].extent;
    ByteExtent const& r1 = requests_[1].extent;
    // Empty ranges are excluded because one lying inside the other range would pass the two
    // comparisons.
    if (r0.size != 0 && r1.size != 0 && r0.sup() > r1.start && r0.start < r1.sup())
        return true;
    if (r0.start > r1.start) {
        if (r0.start == r1.sup())
            return true;
        // If the older request ends at 5000 and the newer starts at 5600, the 600 bytes between
        // them must all be metadata.
        return r0.start > r1.sup() && isMetadataOnly({r1.sup(), r0.start - r1.sup()});
    }
    if (r1.start == r0.sup())
        return true;
    return r1.start > r0.sup() && isMetadataOnly({r0.sup(), r1.start - r0.sup()});
}

double ApplicationModeEstimator::getSpeed() const
{
    // Equal starts, as when a range is read again, count as forward.
    if (requests_.size() < 2 || requests_[0].extent.start >= requests_[1].extent.start)
        return 1.0;
    return -1.0;
}

} // namespace ZENTCORE::NS_ClipReader
