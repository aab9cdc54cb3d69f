/*
 * Follows the order of partition events with a state machine and compares the values in each pack
 * with positions measured from the stream. startStream fixes the base position, startPartition
 * checks a pack and records its measured offset, and randomIndex compares the file's index with
 * that record. A problem in the file is reported and the state still advances, so that checking
 * can continue. endStream drops the locator, so it has to be set again before the next startStream
 * if offsets are to be checked.
 */
#include "Stream/MXFStructureValidator.h"

#include "KLV/Assertion.h"
#include "Stream/ErrorReports.h"
#include "Stream/PartitionKeys.h"
#include "Stream/StreamErrorIds.h"

#include <string>

namespace {

// The version of the partition structure this reader implements.
constexpr unsigned ImplementedMajorVersion = 1;
constexpr unsigned ImplementedMinorVersion = 2;

unsigned long long positionOf(Locator& locator)
{
    return static_cast<unsigned long long>(static_cast<std::streamoff>(locator.getPosition()));
}

} // namespace

void MXFStructureValidator::warn(ErrorId const& id, char const* text)
{
    reportWarning(errorHandler_, id, text);
}

void MXFStructureValidator::startStream()
{
    util::assertion_check(state_ == BeforeStream, "before start");
    state_ = NoPartitionYet;
    // Offsets are measured from here, so the locator must already stand at the first partition
    // pack.
    base_ = locator_ != nullptr ? positionOf(*locator_) : 0;
    partitions_.clear();
    announcedFooter_ = 0;
    next_.startStream();
}

void MXFStructureValidator::endStream()
{
    locator_ = nullptr;
    state_ = BeforeStream;
    next_.endStream();
}

void MXFStructureValidator::startPartition(KLVKey const& key, MXFPartitionValue const& value,
                                           unsigned long long packSize)
{
    util::assertion_check(isPartitionPackKey(key), "is partition");
    bool const footer = isFooterPartitionKey(key);
    // A misplaced partition is reported and then handled like any other. Only a start before
    // startStream or inside an open partition breaks the contract.
    switch (state_) {
    case NoPartitionYet:
        if (!isHeaderPartitionKey(key))
            reportError(errorHandler_, MXFPartitionOrderErrorId, "missing header partition");
        break;
    case AfterPartition:
        if (isHeaderPartitionKey(key))
            reportError(errorHandler_, MXFPartitionOrderErrorId, "unexpected header partition");
        break;
    case AfterFooter:
        reportError(errorHandler_, MXFPartitionOrderErrorId, "unexpected partition");
        break;
    case AfterRandomIndex:
        reportError(errorHandler_, MXFRandomIndexOrderErrorId, "unexpected partition");
        break;
    default:
        util::assertion_fail("before partition");
    }
    // The kind of partition is remembered so that endPartition can insist on a matching key.
    state_ = footer ? InFooter : InPartition;

    checkVersion(value);
    if (locator_ != nullptr)
        checkOffsets(key, value, packSize);

    // A zero kagSize sets no grid, and the remainder would divide by zero. With kagSize 512, a
    // headerByteCount of 1024 passes, while 1000 leaves 488 and is warned about.
    if (value.kagSize != 0) {
        if (value.headerByteCount % value.kagSize != 0)
            warn(MXFHeaderByteCountKAGWarningId, "headerByteCount is not a multiple of kagSize");
        if (value.indexByteCount % value.kagSize != 0)
            warn(MXFIndexByteCountKAGWarningId, "indexByteCount is not a multiple of kagSize");
    }
    // The two must be both zero or both non-zero: an index needs a stream ID, and an ID needs an
    // index.
    if ((value.indexSID == 0) != (value.indexByteCount == 0))
        warn(MXFIndexSIDWarningId, "inconsistent indexSID and indexByteCount");
    if (value.bodySID == 0 && value.bodyOffset != 0)
        warn(MXFBodySIDWarningId, "inconsistent bodySID and bodyOffset");
    if (footer && value.bodySID != 0)
        warn(MXFBodySIDWarningId, "non-zero bodySID in footer");

    next_.startPartition(key, value, packSize);
}

void MXFStructureValidator::checkVersion(MXFPartitionValue const& value)
{
    if (value.majorVersion == ImplementedMajorVersion && value.minorVersion == ImplementedMinorVersion)
        return;
    std::string const detail = " - " + std::to_string(value.majorVersion) + "." +
                               std::to_string(value.minorVersion) + " (implemented " +
                               std::to_string(ImplementedMajorVersion) + "." +
                               std::to_string(ImplementedMinorVersion) + ")";
    // The major version decides first: 2.2 is an error whatever its minor version, while 1.1 and
    // 1.3 only give warnings as earlier and later.
    if (value.majorVersion != ImplementedMajorVersion)
        reportError(errorHandler_, MXFIncompatibleVersionErrorId, "incompatible version" + detail);
    else if (value.minorVersion < ImplementedMinorVersion)
        reportWarning(errorHandler_, MXFVersionWarningId, "earlier version" + detail);
    else
        reportWarning(errorHandler_, MXFVersionWarningId, "later version" + detail);
}

void MXFStructureValidator::checkOffsets(KLVKey const& key, MXFPartitionValue const& value,
                                         unsigned long long packSize)
{
    // The locator stands where the partition's contents begin; the pack began
    // packSize octets earlier. Offsets count from the header partition pack.
    unsigned long long const offset = positionOf(*locator_) - packSize - base_;
    if (value.thisPartition != offset)
        warn(MXFThisPartitionWarningId, "incorrect thisPartition");
    // The current partition is not in the list yet, so the last entry is its predecessor. The
    // first partition is expected to give 0.
    unsigned long long const previous = partitions_.empty() ? 0 : partitions_.back().byteOffset;
    if (value.previousPartition != previous)
        warn(MXFPreviousPartitionWarningId, "incorrect previousPartition");
    // A footer must name its own offset, and an earlier announcement must agree with it. In other
    // partitions 0 means that the footer's place is not given, so it neither conflicts with an
    // announcement nor replaces one.
    if (isFooterPartitionKey(key)) {
        if (value.footerPartition != offset)
            warn(MXFFooterPartitionWarningId, "incorrect footerPartition");
        if (announcedFooter_ != 0 && announcedFooter_ != offset)
            warn(MXFFooterPartitionWarningId, "incorrect previous footerPartition");
    } else if (value.footerPartition != 0) {
        if (announcedFooter_ != 0 && announcedFooter_ != value.footerPartition)
            warn(MXFFooterPartitionWarningId, "inconsistent footerPartition");
        announcedFooter_ = value.footerPartition;
    }
    // The measured offset is stored and not thisPartition, so a wrong value in one pack does not
    // spread to the checks of the next pack or of the random index.
    partitions_.push_back({value.bodySID, offset});
}

void MXFStructureValidator::endPartition(KLVKey const& key)
{
    if (state_ == InPartition) {
        util::assertion_check(isPartitionPackKey(key) && !isFooterPartitionKey(key), "is header or body partition");
        state_ = AfterPartition;
    } else if (state_ == InFooter) {
        util::assertion_check(isPartitionPackKey(key) && isFooterPartitionKey(key), "is footer partition");
        state_ = AfterFooter;
    } else {
        util::assertion_fail("in partition");
    }
    next_.endPartition(key);
}

void MXFStructureValidator::randomIndex(MXFRandomIndex const& rip)
{
    switch (state_) {
    case AfterPartition:
    case AfterFooter:
        break;
    case NoPartitionYet:
    case AfterRandomIndex:
        reportError(errorHandler_, MXFRandomIndexOrderErrorId, "unexpected random index");
        break;
    default:
        util::assertion_fail("before random index");
    }
    // Set even after an order error, so a partition or a second index that follows is reported
    // too.
    state_ = AfterRandomIndex;
    // Without a locator checkOffsets never ran and partitions_ is empty, so a comparison would
    // reject even a correct index.
    if (locator_ != nullptr && rip != partitions_)
        warn(MXFRandomIndexValueErrorId, "incorrect random index value");
    next_.randomIndex(rip);
}
