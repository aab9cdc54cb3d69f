// Classifies the stream of read requests of one clip file: contiguous play
// (forward or backward), random access, or reads of the file's metadata only
// (the header, partition packs and index segments). The verdict steers how
// the realtime reader plans its disc reads.
#pragma once

#include "ZentSDK/Reader/FileStructureDatabase/FileStructureDatabase.h"
#include "ZentSDK/Reader/OperationMode.h"

#include <deque>
#include <memory>

namespace ZENTCORE::NS_ClipReader {

class ApplicationModeEstimator {
public:
    // Starts in mode 4 (metadata only) with no history.
    static std::shared_ptr<ApplicationModeEstimator> create(std::shared_ptr<FileStructureDatabase> layout);

    virtual ~ApplicationModeEstimator() = default;

    // Records one request (an empty one too) and returns the new verdict.
    virtual OperationMode setNewRequest(ByteExtent const& extent);
    virtual OperationMode getOperationMode() const { return mode_; }

    bool isShuttle() const { return false; }
    // True when the range holds no essence byte: it lies in the header, in
    // the footer, or inside the pack and index segment that open a body
    // partition. Never true for a file of two partitions or fewer (SD).
    bool isMetadataOnly(ByteExtent const& extent) const;
    // True when the newest request overlaps or continues the one before it,
    // in either direction, possibly over metadata only.
    bool isContiguous() const;
    // -1.0 when the newest request starts before the one before it.
    double getSpeed() const;

private:
    struct ApplicationRequest {
        ByteExtent extent;
        std::uint32_t mode = 0;
        bool backward = false;
    };
    static constexpr std::size_t HistorySize = 10;

    explicit ApplicationModeEstimator(std::shared_ptr<FileStructureDatabase> layout);
    void estimate();

    // Newest first.
    std::deque<ApplicationRequest> requests_;
    std::shared_ptr<FileStructureDatabase> layout_;
    OperationMode mode_{OperationMode::MetadataOnly, 0.0};
    ByteExtent headerExtent_;
    ByteExtent footerExtent_;
    unsigned int numberOfPartitions_ = 0;
};

} // namespace ZENTCORE::NS_ClipReader
