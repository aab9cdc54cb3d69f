/*
 * Answers, from the index table segments of an MXF file, where an element of an edit unit lies,
 * how long it is and how display and stored order relate. The populator collects partition packs,
 * the random index and segments during a read, and hands the table the segments as they come and
 * the essence positions at the end of the stream. The table keeps its segments contiguous and
 * takes sizes, deltas and body stream from the last one. Look-ups go through the calculator, which
 * shares the table's segment vector, and through caches that must be emptied whenever that vector
 * changes.
 */
#include "ObjectAPI/PaldMXFIndexTable.h"

#include "Foundation/Exception.h"
#include "KLV/Assertion.h"

#include <algorithm>
#include <limits>

namespace {

// An offset marked as not fitting its 8 bits.
bool outOfRange(std::uint8_t flags, std::int8_t offset)
{
    // The flag alone does not condemn the offset: it must also sit at either limit of the signed
    // octet.
    return (flags & 0x08) != 0 && (offset == -128 || offset == 127);
}

// What clients of the table see of a failure inside it.
template <class Operation>
auto guarded(Operation operation) -> decltype(operation())
{
    try {
        return operation();
    } catch (Foundation::Exception const&) {
        // Passed on unchanged, so that guarded operations can call each other without the failure
        // being wrapped a second time.
        throw;
    } catch (std::exception const& failure) {
        throw Foundation::Exception("exception", failure.what());
    }
}

} // namespace

// --- MXFMPEGIndexCalculator ---------------------------------------------------

MXFIndexEntry const* MXFMPEGIndexCalculator::findIndexEntry(std::int64_t editUnit) const
{
    // The first segment that covers the edit unit wins. With start 100 and duration 50, edit unit
    // 149 gives distance 49, the last entry, while 150 gives 50 and the search goes on.
    for (MXFIndexTableSegment const& segment : segments_) {
        if (indexSID_ != 0 && segment.indexSID != indexSID_)
            continue;
        // An edit unit before the start must be skipped here, or the unsigned distance below would
        // wrap to a huge number.
        if (editUnit < segment.indexStartPosition || segment.indexDuration <= 0)
            continue;
        // Distances in unsigned arithmetic: start and duration come from the file.
        std::uint64_t const distance =
            static_cast<std::uint64_t>(editUnit) - static_cast<std::uint64_t>(segment.indexStartPosition);
        if (distance >= static_cast<std::uint64_t>(segment.indexDuration))
            continue;
        // A covering segment must hold exactly one entry per edit unit; this is what keeps the
        // subscript below within the array.
        util::assertion_check(static_cast<std::uint64_t>(segment.indexDuration) == segment.indexEntryArray.size(),
                              "found index entry in index");
        return &segment.indexEntryArray[distance];
    }
    util::assertion_fail("found edit unit in index");
}

// The temporal offset stored at a display index leads to the place of its picture in stored order:
// display index 3 with offset -2 gives decode index 1.
std::int64_t MXFMPEGIndexCalculator::decodeIndex(std::int64_t displayIndex) const
{
    MXFIndexEntry const* entry = findIndexEntry(displayIndex);
    util::assertion_check(!outOfRange(entry->flags, entry->temporalOffset), "temporalOffset in range");
    std::int64_t result = 0;
    util::assertion_check(!__builtin_add_overflow(displayIndex, entry->temporalOffset, &result),
                          "temporalOffset in range");
    return result;
}

std::int64_t MXFMPEGIndexCalculator::overrunDecodeIndex(std::int64_t displayIndex) const
{
    return std::max(displayIndex, decodeIndex(displayIndex));
}

// Takes two look-ups: the entry at the display index gives the decode index, and the entry at that
// decode index gives the distance back to the key frame. If display index 3 decodes at 1 and the
// entry of 1 has key frame offset -1, the result is 0.
std::int64_t MXFMPEGIndexCalculator::prechargeDecodeIndex(std::int64_t displayIndex) const
{
    std::int64_t const decode = decodeIndex(displayIndex);
    MXFIndexEntry const* key = findIndexEntry(decode);
    util::assertion_check(!outOfRange(key->flags, key->keyFrameOffset), "keyFrameOffset in range");
    util::assertion_check(key->keyFrameOffset <= 0, "zero or negative keyFrameOffset");
    return decode + key->keyFrameOffset;
}

// --- PaldMXFIndexTableImpl ----------------------------------------------------

PaldMXFIndexTableImpl::PaldMXFIndexTableImpl() : indexCalculator_(index_, 0) { clearCachedStuff(); }

// The cached entry points into the segments, and the display offsets are worked out for the whole
// table, so neither outlives a change of index_. An empty offset vector means not yet worked out.
void PaldMXFIndexTableImpl::clearCachedStuff()
{
    cachedIndexEntry_ = nullptr;
    cachedEditUnit_ = -1;
    cachedDisplayOffsets_.clear();
}

// Order matters: fileOffsetForEditUnit searches from the back. No cache depends on the partitions,
// so none is cleared.
void PaldMXFIndexTableImpl::setEssencePartitions(std::vector<PaldMXFEssencePartition> partitions)
{
    essencePartitions_ = std::move(partitions);
}

// Only the segments and what is cached from them go; the essence partitions and the header
// partition's offset stay until they are set again.
void PaldMXFIndexTableImpl::removeAllIndexTableSegments()
{
    guarded([&] {
        index_.clear();
        clearCachedStuff();
    });
}

void PaldMXFIndexTableImpl::addIndexTableSegment(MXFIndexTableSegment const& segment)
{
    guarded([&] {
        // Keeps every later sum of start and duration within 64 bits.
        util::assertion_check(segment.indexStartPosition >= 0 && segment.indexDuration >= 0 &&
                                  segment.indexStartPosition <=
                                      std::numeric_limits<std::int64_t>::max() - segment.indexDuration,
                              "valid indexStartPosition and indexDuration");
        // Elements are numbered by a signed octet.
        util::assertion_check(segment.deltaEntryArray.size() <= std::numeric_limits<std::int8_t>::max(),
                              "valid deltaEntryArray");
        // Must come before the contiguity check, which a repeated segment would fail because it
        // starts before the table's end.
        if (std::find(index_.begin(), index_.end(), segment) != index_.end())
            return;
        // The first segment may start anywhere. After one that covers 0 to 249 the next must start
        // at 250. A constant-size table counts as -1, which no valid start equals, so no different
        // segment can follow it.
        util::assertion_check(index_.empty() || segment.indexStartPosition == countOfEditUnit(),
                              "index table is contiguous");
        index_.push_back(segment);
        clearCachedStuff();
    });
}

// The last segment speaks for the whole table wherever a byte count, delta entries or body stream
// is needed. An empty table fails here.
MXFIndexTableSegment const& PaldMXFIndexTableImpl::backIndexTableSegment() const
{
    util::assertion_check(!index_.empty(), "index has been populated");
    return index_.back();
}

std::uint32_t PaldMXFIndexTableImpl::editUnitByteCount() const { return backIndexTableSegment().editUnitByteCount; }

long long PaldMXFIndexTableImpl::countOfEditUnit()
{
    return guarded([&]() -> long long {
        MXFIndexTableSegment const& last = backIndexTableSegment();
        if (last.editUnitByteCount != 0)
            return -1;
        // The end of the last segment, which addIndexTableSegment has checked to fit 64 bits. It
        // counts from edit unit 0, even if the first segment starts later.
        return last.indexStartPosition + last.indexDuration;
    });
}

std::int8_t PaldMXFIndexTableImpl::countOfElementPerEditUnit()
{
    return guarded([&] { return static_cast<std::int8_t>(backIndexTableSegment().deltaEntryArray.size()); });
}

long long PaldMXFIndexTableImpl::fileOffsetForEditUnit(long long editUnit)
{
    std::uint32_t const byteCount = editUnitByteCount();
    if (byteCount == 0)
        return static_cast<long long>(indexEntryForEditUnit(editUnit)->streamOffset);

    // Constant size: the stream offset is a plain product, so edit unit 5 of 1000 bytes starts at
    // 5000. If the last fitting partition has body offset 4000 and file offset 9000, the result is
    // 9000 + (5000 - 4000) = 10000.
    long long streamOffset = 0;
    util::assertion_check(editUnit >= 0 && !__builtin_mul_overflow(editUnit, static_cast<long long>(byteCount),
                                                                    &streamOffset),
                          "found edit unit in index");
    // The essence may lie in any partition of its body stream: the last one
    // that starts at or before the offset holds it.
    std::uint32_t const bodySID = backIndexTableSegment().bodySID;
    std::uint64_t const offset = static_cast<std::uint64_t>(streamOffset);
    for (auto partition = essencePartitions_.rbegin(); partition != essencePartitions_.rend(); ++partition)
        if (partition->bodySID == bodySID && partition->bodyOffset <= offset)
            return static_cast<long long>(partition->fileOffset + (offset - partition->bodyOffset));
    // No partition fits, so the essence is taken to run on from the header partition.
    return static_cast<long long>(static_cast<std::uint64_t>(headerPartitionEssenceFileOffset_) + offset);
}

MXFIndexEntry const* PaldMXFIndexTableImpl::indexEntryForEditUnit(long long editUnit)
{
    // The null check matters for edit unit -1, which equals the marker of the empty cache; it must
    // reach the look-up and fail there.
    if (editUnit == cachedEditUnit_ && cachedIndexEntry_ != nullptr)
        return cachedIndexEntry_;
    // A failing look-up leaves by exception before the two cache fields are touched, so they keep
    // matching each other.
    MXFIndexEntry const* entry = indexCalculator_.findIndexEntry(editUnit);
    cachedEditUnit_ = editUnit;
    cachedIndexEntry_ = entry;
    return entry;
}

long long PaldMXFIndexTableImpl::elementDeltaForEditUnit(long long editUnit, std::int8_t element)
{
    MXFIndexTableSegment const& last = backIndexTableSegment();
    std::int8_t const count = static_cast<std::int8_t>(last.deltaEntryArray.size());
    util::assertion_check(element >= 0 && element < count, "valid elementNumber");
    MXFDeltaEntry const& delta = last.deltaEntryArray[static_cast<std::size_t>(element)];
    // Slice 0 is measured from the start of the edit unit and needs no index entry, which lets
    // constant-size tables without entries answer.
    if (delta.slice == 0)
        return delta.elementDelta;
    MXFIndexEntry const* entry = indexEntryForEditUnit(editUnit);
    // Slices count from 1 in the array of slice offsets, hence the minus one below. Slice 1 with a
    // slice offset of 60000 and an element delta of 512 gives 60512.
    util::assertion_check(delta.slice <= entry->sliceOffset.size(), "valid slice number");
    return static_cast<long long>(entry->sliceOffset[delta.slice - 1u]) + delta.elementDelta;
}

long long PaldMXFIndexTableImpl::fileOffsetForEditUnit(long long editUnit, std::int8_t element)
{
    // The two helpers let contract failures through as they are; the guard gives them the form
    // clients expect.
    return guarded([&] {
        std::uint64_t const start = static_cast<std::uint64_t>(fileOffsetForEditUnit(editUnit));
        return static_cast<long long>(start + static_cast<std::uint64_t>(elementDeltaForEditUnit(editUnit, element)));
    });
}

long long PaldMXFIndexTableImpl::byteCountForEditUnit(long long editUnit, std::int8_t element)
{
    return guarded([&]() -> long long {
        std::int8_t const count = countOfElementPerEditUnit();
        util::assertion_check(element >= 0 && element < count, "valid elementNumber");
        // The length is the distance to the start of the next element, so it includes whatever
        // lies between them. Deltas of 0 and 512 give element 0 a length of 512.
        if (element + 1 < count)
            return elementDeltaForEditUnit(editUnit, static_cast<std::int8_t>(element + 1)) -
                   elementDeltaForEditUnit(editUnit, element);
        std::uint32_t const byteCount = editUnitByteCount();
        if (byteCount == 0)
            return -1;
        // The last element runs to the end of the edit unit: 1000 bytes with a delta of 900 leave
        // 100.
        return static_cast<long long>(byteCount) - elementDeltaForEditUnit(editUnit, element);
    });
}

std::uint8_t PaldMXFIndexTableImpl::flagsForEditUnit(long long editUnit)
{
    return guarded([&]() -> std::uint8_t {
        if (editUnitByteCount() != 0)
            return 0;
        return indexEntryForEditUnit(editUnit)->flags;
    });
}

std::int8_t PaldMXFIndexTableImpl::displayOffsetForEditUnit(long long decodeIndex)
{
    return guarded([&]() -> std::int8_t {
        if (editUnitByteCount() != 0)
            return 0;
        // Inverts the whole table once and answers later calls from the result, until the segments
        // change.
        if (cachedDisplayOffsets_.empty()) {
            long long const count = countOfEditUnit();
            // A table claims no more edit units than it holds entries before
            // anything is allocated: a count beyond them fails at the first
            // edit unit without its entry.
            std::uint64_t entries = 0;
            for (MXFIndexTableSegment const& segment : index_)
                entries += segment.indexEntryArray.size();
            if (static_cast<std::uint64_t>(count) > entries) {
                // One more edit unit is tried than there are entries, so at least one must lack
                // its own and the look-up reports it.
                for (std::uint64_t i = 0; i <= entries; ++i)
                    indexEntryForEditUnit(static_cast<long long>(i));
                util::assertion_fail("found edit unit in index");
            }
            std::vector<std::int8_t> offsets(static_cast<std::size_t>(count), 127);
            for (long long display = 0; display < count; ++display) {
                MXFIndexEntry const* entry = indexEntryForEditUnit(display);
                // The flag alone is enough to skip the picture here, whatever its offset; its
                // place in stored order keeps 127.
                if ((entry->flags & 0x08) != 0)
                    continue;
                // With temporal offsets 0, 1, 1, -2 in display order, the pictures are stored at
                // 0, 2, 3, 1, and the result by decode index is 0, 2, -1, -1. A picture that would
                // be stored outside the table is dropped.
                long long const stored = display + entry->temporalOffset;
                if (stored >= 0 && stored < count)
                    offsets[static_cast<std::size_t>(stored)] = static_cast<std::int8_t>(-entry->temporalOffset);
            }
            // Kept only when complete: a failure in the loop leaves the cache empty, and the next
            // call starts again.
            cachedDisplayOffsets_ = std::move(offsets);
        }
        util::assertion_check(decodeIndex >= 0 &&
                                  static_cast<std::uint64_t>(decodeIndex) < cachedDisplayOffsets_.size(),
                              "found decodeIndex in index");
        return cachedDisplayOffsets_[static_cast<std::size_t>(decodeIndex)];
    });
}

long long PaldMXFIndexTableImpl::prechargeDecodeIndexForDisplayIndex(long long displayIndex)
{
    return guarded([&]() -> long long {
        // Called only for its check, so that an empty table fails as not populated and not as a
        // missing edit unit. There is no shortcut for constant size: the look-up needs entries.
        backIndexTableSegment();
        return MXFMPEGIndexCalculator(index_, 0).prechargeDecodeIndex(displayIndex);
    });
}

long long PaldMXFIndexTableImpl::overrunDecodeIndexForDisplayIndex(long long displayIndex)
{
    return guarded([&]() -> long long {
        backIndexTableSegment();
        return MXFMPEGIndexCalculator(index_, 0).overrunDecodeIndex(displayIndex);
    });
}

// --- PaldMXFIndexTablePopulator ----------------------------------------------

void PaldMXFIndexTablePopulator::startStream()
{
    // Clears what an earlier read left, in the table too, so this must come before the first
    // segment.
    table_.removeAllIndexTableSegments();
    essenceOffset_ = 0;
    partitions_.clear();
    rip_.clear();
}

void PaldMXFIndexTablePopulator::startPartition(KLVKey const&, MXFPartitionValue const& value,
                                                unsigned long long packSize)
{
    // Only the partition at offset 0, the header partition, sets this. A pack of 200 bytes, 16000
    // of header metadata and no index give 16200.
    if (value.thisPartition == 0)
        essenceOffset_ = static_cast<long long>(packSize + value.headerByteCount + value.indexByteCount);
    partitions_.push_back({value, packSize});
}

void PaldMXFIndexTablePopulator::randomIndex(MXFRandomIndex const& rip)
{
    // Adds the run-in, the position of the first partition, to the sum made in startPartition. The
    // header partition must come first, since startPartition assigns the sum and would lose the
    // run-in.
    if (!rip.empty())
        essenceOffset_ =
            static_cast<long long>(static_cast<unsigned long long>(essenceOffset_) + rip.front().byteOffset);
    rip_ = rip;
}

// Needs all partitions and the random index to have arrived, because positions are worked out only
// here.
void PaldMXFIndexTablePopulator::endStream()
{
    table_.setHeaderPartitionEssenceFileOffset(essenceOffset_);
    // Where each partition's essence starts in the file: its pack's position
    // (from the random index when it lists every partition, else its own
    // offset after any run-in), then the pack, header metadata and index.
    unsigned long long const runIn = rip_.empty() ? 0 : rip_.front().byteOffset;
    std::vector<PaldMXFEssencePartition> essence;
    for (std::size_t i = 0; i < partitions_.size(); ++i) {
        MXFPartitionValue const& value = partitions_[i].value;
        // Body stream 0 marks a partition without essence.
        if (value.bodySID == 0)
            continue;
        unsigned long long position = 0;
        // Entry i of the random index is paired with partition i, which holds only when the counts
        // match. Otherwise a partition at 50000 with no run-in, a pack of 100 bytes, no header
        // metadata and 400 of index has its essence at 50500.
        bool const overflow =
            __builtin_add_overflow(rip_.size() == partitions_.size() ? rip_[i].byteOffset : runIn,
                                   rip_.size() == partitions_.size() ? 0ull : value.thisPartition, &position) ||
            __builtin_add_overflow(position, partitions_[i].packSize, &position) ||
            __builtin_add_overflow(position, value.headerByteCount, &position) ||
            __builtin_add_overflow(position, value.indexByteCount, &position);
        // Offsets are handed out as signed 64-bit numbers, so a partition beyond that range is
        // left out.
        if (!overflow && position <= static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            essence.push_back({value.bodySID, value.bodyOffset, position});
    }
    table_.setEssencePartitions(std::move(essence));
}

// The table does not sort: segments must come in edit unit order, and one that leaves a gap raises
// an exception out of this call.
void PaldMXFIndexTablePopulator::handle(MXFIndexTableSegment const& segment) { table_.addIndexTableSegment(segment); }
