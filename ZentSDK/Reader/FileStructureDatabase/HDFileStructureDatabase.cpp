/*
 * Computes the complete byte layout of a variable-rate HD clip before any essence is read, then
 * answers lookups between edit units, byte offsets and partitions from the stored result. The
 * layout is built once, in create: frame and element sizes first, then the partition boundaries,
 * the index segments, the partition extents, and finally the random index pack and footer. Later
 * steps read what earlier ones stored, so the order is fixed. The const queries rest on
 * partitions_ being contiguous and sorted by edit unit and by byte, which lets them use binary
 * search. Partition packs are assembled on request; the other metadata blocks are kept as bytes.
 */
#include "ZentSDK/Reader/FileStructureDatabase/HDFileStructureDatabase.h"

#include "Labels/CommonLabels.h"
#include "ZentSDK/Reader/ClipLabels.h"
#include "ZentSDK/Reader/MetadataPreprocessor/AudioElementSize.h"
#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <algorithm>

namespace ZENTCORE::NS_ClipReader {

namespace {

// A fill item needs at least its 16-byte key and four-byte length, so a gap of 1 to 19 bytes
// cannot be filled.
constexpr std::uint32_t FillItemHead = 20;

// Bytes of an index table segment KLV of d delta entries and m index entries
// with one slice offset each: key and length, the eight fixed items, the two
// array headers, the entries.
long long segmentBytes(std::size_t deltas, std::size_t entries)
{
    // With 6 deltas and 600 entries this gives 129 + 36 + 9000 = 9165 bytes. The widening to long
    // long comes before the multiplication.
    return 129 + 6 * static_cast<long long>(deltas) + 15 * static_cast<long long>(entries);
}

} // namespace

bool isIPicture(unsigned char flags)
{
    // Bits 4 and 5 must both be clear; other bits do not matter, so 0x80 passes while 0x22 and
    // 0x33 do not.
    return (flags & 0x30) == 0;
}

unsigned int getNominalPartitionSize(MXFRational editRate)
{
    switch (editRate.numerator) {
    case 60:
    case 60000:
        return 600;
    case 30:
    case 30000:
        return 300;
    case 50:
        return 480;
    default:
        return 240;
    }
}

// The cases must stay in step with getNominalPartitionSize, as each size is meant to hold that
// many entries with some slack. With 6 deltas, 9728 bytes take up to 636 entries: 129 + 36 + 9540
// + 20 = 9725.
unsigned int getIndexTableSegmentSize(MXFRational editRate)
{
    switch (editRate.numerator) {
    case 60:
    case 60000:
        return 9728;
    case 30:
    case 30000:
        return 5120;
    case 50:
        return 7680;
    default:
        return 4096;
    }
}

// The sizes read from the facts have to be stored before initialize runs, because editUnitSize and
// the delta entries are computed from them.
std::shared_ptr<HDFileStructureDatabase> HDFileStructureDatabase::create(
    std::shared_ptr<MetadataPreprocessor> const& facts)
{
    std::shared_ptr<HDFileStructureDatabase> layout(new HDFileStructureDatabase());
    layout->frames_ = facts->getNumberOfFrames();
    // An empty clip is refused here; past this point the last partition holds at least one edit
    // unit.
    assertionCheck(__FILE__, __LINE__, layout->frames_ != 0, SDKError::Internal, "number of frames = 0");
    layout->channels_ = facts->getNumberOfAudioChannels();
    // Audio channel 0 is asked for its rate and sample size only when there is a channel; its
    // element size then applies to all channels.
    layout->audioElementSize_ =
        layout->channels_ == 0 ? 0
                               : aes3AudioElementSize(facts->getEditRate(), facts->getAudioSampleRate(0),
                                                      facts->getAudioSampleSize(0), 512);
    layout->s436mDataSize_ = static_cast<long long>(facts->getS436MDataSize());
    layout->initialize(*facts);
    return layout;
}

// Differs from unit to unit through the picture element alone. Both the index stream offsets and
// the partition byte extents are summed from this value, so a change here moves the two together
// and keeps them consistent.
std::uint32_t HDFileStructureDatabase::editUnitSize(MetadataPreprocessor const& facts, unsigned int editUnit) const
{
    return SystemItemSize + facts.getPictureTable(editUnit).elementSize + channels_ * audioElementSize_ +
           static_cast<std::uint32_t>(s436mDataSize_);
}

// Each step depends on the ones before: segments need the partition boundaries, partition extents
// need the segment sizes, the random index pack needs the end of the body, and the footer extent
// needs the size of that pack.
void HDFileStructureDatabase::initialize(MetadataPreprocessor const& facts)
{
    headerMetadata_ = filledHeaderMetadata(facts.getHeaderMetadata());
    headerExtent_ = {0, static_cast<long long>(headerMetadata_.size()) + PackSize};
    determineBodyPartitionBoundaries(facts);
    generateIndexTableSegments(facts);
    calculateBodyPartitions(facts);
    // Extents are a start and a size, so the header's end is subtracted from the end of the last
    // partition.
    bodyExtent_ = {headerExtent_.sup(), partitions_.back().partitionExtent.sup() - headerExtent_.sup()};
    generateRandomIndexpack();
    // The last index segment has no following body partition to carry it, so it is counted in the
    // footer.
    footerExtent_ = {bodyExtent_.sup(), static_cast<long long>(PackSize + indexSegments_.back().size() +
                                                               randomIndexPack_.size())};
    fileSize_ = footerExtent_.sup();
}

// Splits the clip into consecutive runs that cover every frame once. For 1500 frames at a nominal
// 600 the count rounds up to 3, the loop places two boundaries and the last run takes the rest. As
// nominal * k stays below frames_ for k < count, the picture table is not read past the clip.
void HDFileStructureDatabase::determineBodyPartitionBoundaries(MetadataPreprocessor const& facts)
{
    unsigned int const nominal = getNominalPartitionSize(facts.getEditRate());
    unsigned int const count = (frames_ + nominal - 1) / nominal;
    unsigned int previous = 0;
    auto const add = [&](unsigned int first, unsigned int size) {
        BodyPartitionInformation partition;
        partition.editUnitExtent = {first, size};
        partitions_.push_back(std::move(partition));
    };
    for (unsigned int k = 1; k < count; ++k) {
        unsigned int boundary = nominal * k;
        while (boundary > previous && !isIPicture(facts.getPictureTable(boundary).flags))
            --boundary;
        // No I picture since the previous boundary: the nominal one stands.
        if (boundary == previous)
            boundary = nominal * k;
        add(previous, boundary - previous);
        previous = boundary;
    }
    add(previous, frames_ - previous);
}

// Writes one segment per body partition, in partition order. The size is settled over all
// partitions first, so the clip's segments share one length and calculateBodyPartitions can place
// them.
void HDFileStructureDatabase::generateIndexTableSegments(MetadataPreprocessor const& facts)
{
    MXFRational const editRate = facts.getEditRate();
    // The system item and the picture lie in slice 0 at fixed offsets. The -1 marks the picture as
    // subject to temporal reordering, so its position is found through the entry's temporal
    // offset.
    std::vector<MXFDeltaEntry> deltas{{0, 0, 0}, {-1, 0, SystemItemSize}};
    // Audio follows the picture, whose size varies, so its deltas count from the start of slice 1
    // rather than from the start of the edit unit. The data element, if there is one, comes after
    // the last channel.
    for (std::uint32_t c = 0; c < channels_; ++c)
        deltas.push_back({0, 1, c * audioElementSize_});
    if (s436mDataSize_ > 0)
        deltas.push_back({0, 1, channels_ * audioElementSize_});

    // A segment must fill its size exactly or leave room for a fill item;
    // when one does not, the clip's segments all grow to the grid that holds
    // the longest.
    segmentSize_ = getIndexTableSegmentSize(editRate);
    long long longest = 0;
    bool fits = true;
    for (BodyPartitionInformation const& partition : partitions_) {
        long long const bytes = segmentBytes(deltas.size(), partition.editUnitExtent.size);
        longest = std::max(longest, bytes);
        // Seven deltas and 261 entries take 129 + 42 + 3915 = 4086 bytes. In 4096 that leaves 10,
        // too few for a fill item, so the size does not fit although the segment is shorter.
        fits = fits && (bytes == segmentSize_ || bytes + FillItemHead <= segmentSize_);
    }
    // For a longest segment of 4086 bytes this gives (4086 + 20 + 511) / 512 = 9 blocks, or 4608
    // bytes. Shorter segments then have room for a fill item too.
    if (!fits)
        segmentSize_ = static_cast<std::uint32_t>((longest + FillItemHead + 511) / 512 * 512);

    // Runs on across partitions without a reset and counts essence bytes only, leaving out
    // partition packs and index segments. It therefore matches the bodyOffset of the partition in
    // which a unit lies.
    unsigned long long streamOffset = 0;
    for (std::size_t p = 0; p < partitions_.size(); ++p) {
        EditUnitExtent const& units = partitions_[p].editUnitExtent;
        MXFIndexTableSegment segment;
        segment.indexEditRate = editRate;
        segment.indexStartPosition = units.start;
        segment.indexDuration = units.size;
        // Zero says that edit units vary in size, so a reader must take positions from the entries
        // instead of multiplying.
        segment.editUnitByteCount = 0;
        segment.indexSID = 1;
        segment.bodySID = 2;
        segment.sliceCount = 1;
        segment.deltaEntryArray = deltas;
        for (unsigned int j = units.start; j < units.sup(); ++j) {
            PictureTableElement const& picture = facts.getPictureTable(j);
            MXFIndexEntry entry;
            entry.temporalOffset = picture.temporalOffset;
            entry.keyFrameOffset = picture.keyFrameOffset;
            entry.flags = picture.flags;
            entry.streamOffset = streamOffset;
            // Length of slice 0, and so the place where slice 1 starts. A channel's audio is found
            // at stream offset + this value + the channel's delta.
            entry.sliceOffset = {picture.elementSize + SystemItemSize};
            segment.indexEntryArray.push_back(std::move(entry));
            streamOffset += editUnitSize(facts, j);
        }

        indexSegments_.push_back(
            indexSegmentBytes(segment, facts.getIndexInstanceUID(static_cast<unsigned int>(p)), segmentSize_));
    }
}

// Walks the partitions in file order, giving each its file position, its essence offset and the
// extents of its edit units. Needs the finished index segments, as their sizes push the essence
// back.
void HDFileStructureDatabase::calculateBodyPartitions(MetadataPreprocessor const& facts)
{
    long long offset = headerExtent_.sup();
    for (std::size_t p = 0; p < partitions_.size(); ++p) {
        BodyPartitionInformation& partition = partitions_[p];
        if (p > 0) {
            BodyPartitionInformation const& before = partitions_[p - 1];
            // Adds the essence bytes of the partition before: its whole extent less its pack and
            // index segment. The first partition keeps its initial value.
            partition.bodyOffset = before.bodyOffset + before.partitionExtent.size - before.partitionPackSize -
                                   before.indexSegmentSize;
        }
        partition.partitionPackSize = PackSize;
        // A partition carries the segment describing its predecessor, so the first has none and
        // its essence starts right after the pack. With 4096-byte segments, later ones start their
        // essence at 512 + 4096 = 4608.
        partition.indexSegmentSize = p == 0 ? 0 : static_cast<std::uint32_t>(indexSegments_[p - 1].size());
        // Offsets inside a partition are 32-bit.
        unsigned long long position = PackSize + partition.indexSegmentSize;
        EditUnitExtent const& units = partition.editUnitExtent;
        partition.editUnitByteExtents.reserve(units.size);
        for (unsigned int j = units.start; j < units.sup(); ++j) {
            std::uint32_t const size = editUnitSize(facts, j);
            partition.editUnitByteExtents.push_back({static_cast<unsigned int>(position), size});
            position += size;
            // Checked after each unit, so the cast to 32 bits in the next pass and the end of the
            // stored extent cannot wrap.
            assertionCheck(__FILE__, __LINE__, position <= 0xFFFFFFFFull, SDKError::Internal,
                           "partition size = " + std::to_string(position));
        }
        partition.partitionExtent = {offset, static_cast<long long>(position)};
        offset += static_cast<long long>(position);
    }
}

void HDFileStructureDatabase::generateRandomIndexpack()
{
    // Pairs of body SID and partition offset in file order. Header and footer hold no essence and
    // get 0; body partitions get 2, the bodySID also written to their packs and index segments.
    std::vector<MXFRandomIndexEntry> entries{{0, 0}};
    for (BodyPartitionInformation const& partition : partitions_)
        entries.push_back({2, static_cast<unsigned long long>(partition.partitionExtent.start)});
    entries.push_back({0, static_cast<unsigned long long>(bodyExtent_.sup())});
    randomIndexPack_ = randomIndexPackBytes(entries);
}

// Counts the header and footer as well. Partition numbers run from 0 for the header through 1 to n
// for the bodies to n + 1 for the footer, whereas an index into body partitions starts at 0.
unsigned int HDFileStructureDatabase::getNumberOfPartitions() const
{
    return static_cast<unsigned int>(partitions_.size() + 2);
}

unsigned int HDFileStructureDatabase::getNumberOfBodyPartitions() const
{
    return static_cast<unsigned int>(partitions_.size());
}

ByteExtent HDFileStructureDatabase::getBodyPartitionExtent(unsigned int index) const
{
    if (index >= partitions_.size()) // asked for every read: the text only for a refusal
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "body partition = " + std::to_string(index));
    return partitions_[index].partitionExtent;
}

EditUnitExtent HDFileStructureDatabase::getEditUnitExtentFromEditUnit(unsigned int editUnit) const
{
    return {editUnit, 1};
}

EditUnitExtent HDFileStructureDatabase::getEditUnitExtentFromPartition(unsigned int partition) const
{
    // Takes a partition number, not a body index; the header, the footer and numbers beyond them
    // hold no edit units.
    if (partition == 0 || partition > partitions_.size())
        return {0, 0};
    return partitions_[partition - 1].editUnitExtent;
}

long long HDFileStructureDatabase::getNonEssenceDataSize(unsigned int index) const
{
    if (index >= partitions_.size()) // asked for every read: the text only for a refusal
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "body partition = " + std::to_string(index));
    return partitions_[index].partitionPackSize + partitions_[index].indexSegmentSize;
}

// Returns a partition number, hence the + 1. With partitions 0 to 587 and 588 to 1199, unit 588 is
// not below the first end, 588, but is below 1200, so the answer is 2. Units past the clip belong
// to the footer.
unsigned int HDFileStructureDatabase::getPartitionFromEditUnit(unsigned int editUnit) const
{
    if (editUnit >= frames_)
        return static_cast<unsigned int>(partitions_.size() + 1);
    auto const found = std::upper_bound(partitions_.begin(), partitions_.end(), editUnit,
                                        [](unsigned int eu, BodyPartitionInformation const& p) {
                                            return eu < p.editUnitExtent.sup();
                                        });
    return static_cast<unsigned int>(found - partitions_.begin() + 1);
}

// Finds the first partition ending after the byte. The caller must have ruled out offsets at or
// past the end of the body, for which the result would be one past the last index.
std::size_t HDFileStructureDatabase::partitionIndexOfByte(long long offset) const
{
    auto const found = std::upper_bound(partitions_.begin(), partitions_.end(), offset,
                                        [](long long b, BodyPartitionInformation const& p) {
                                            return b < p.partitionExtent.sup();
                                        });
    return static_cast<std::size_t>(found - partitions_.begin());
}

unsigned int HDFileStructureDatabase::getPartitionFromByteOffset(long long offset) const
{
    if (offset < headerExtent_.sup())
        return 0;
    if (offset >= bodyExtent_.sup())
        return static_cast<unsigned int>(partitions_.size() + 1);
    return static_cast<unsigned int>(partitionIndexOfByte(offset) + 1);
}

// Bytes in a partition's pack or index segment map to that partition's first edit unit, since it
// is the first whose end lies beyond them. Header bytes give unit 0, and bytes from the footer on
// give frames_.
unsigned int HDFileStructureDatabase::getEditUnitFromByteOffset(long long offset) const
{
    if (offset < headerExtent_.sup())
        return 0;
    if (offset >= bodyExtent_.sup())
        return frames_;
    BodyPartitionInformation const& partition = partitions_[partitionIndexOfByte(offset)];
    long long const inside = offset - partition.partitionExtent.start;
    auto const& units = partition.editUnitByteExtents;
    auto const found = std::upper_bound(units.begin(), units.end(), inside, [](long long b, EditUnitExtent const& e) {
        return b < static_cast<long long>(e.sup());
    });
    if (found == units.end()) // an empty partition
        return partition.editUnitExtent.start;
    return partition.editUnitExtent.start + static_cast<unsigned int>(found - units.begin());
}

ByteExtent HDFileStructureDatabase::getExtentFromEditUnit(unsigned int editUnit) const
{
    if (editUnit >= frames_)
        return {bodyExtent_.sup(), 0};
    BodyPartitionInformation const& partition = partitions_[getPartitionFromEditUnit(editUnit) - 1];
    EditUnitExtent const& unit = partition.editUnitByteExtents[editUnit - partition.editUnitExtent.start];
    // Stored unit offsets are relative to their partition, so the partition's file position is
    // added here.
    return {partition.partitionExtent.start + unit.start, unit.size};
}

ByteExtent HDFileStructureDatabase::getExtentFromEditUnitExtent(EditUnitExtent const& editUnits) const
{
    long long const start = getExtentFromEditUnit(editUnits.start).start;
    if (editUnits.size == 0)
        return {start, 0};
    // Measured from the first unit's start to the last unit's end, so a range crossing partitions
    // includes the packs and index segments between them. A last unit past the clip ends the range
    // at the end of the body.
    return {start, getExtentFromEditUnit(editUnits.start + editUnits.size - 1).sup() - start};
}

// Returns the units touched by a byte range, counting those covered only in part. A range lying
// wholly in a body partition's pack or index segment still yields that partition's first unit,
// with size 1.
EditUnitExtent HDFileStructureDatabase::getEditUnitExtentFromExtent(ByteExtent const& bytes) const
{
    if (bytes.start >= bodyExtent_.sup())
        return {frames_, 0};
    unsigned int const first = bytes.start < headerExtent_.sup() ? 0 : getEditUnitFromByteOffset(bytes.start);
    if (bytes.size <= 0)
        return {first, 0};
    long long const last = bytes.start + bytes.size - 1;
    if (last < headerExtent_.sup())
        return {first, 0};
    if (last >= bodyExtent_.sup())
        return {first, frames_ - first};
    return {first, getEditUnitFromByteOffset(last) - first + 1};
}

// Takes a partition number from 0 to n + 1 and builds a new pack on each call from the stored
// layout.
std::shared_ptr<std::vector<unsigned char>> HDFileStructureDatabase::getPartitionPack(unsigned int partition) const
{
    unsigned int const bodies = static_cast<unsigned int>(partitions_.size());
    if (partition > bodies + 1)
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "partition = " + std::to_string(partition));
    auto const footer = static_cast<unsigned long long>(bodyExtent_.sup());
    MXFPartitionValue value;
    value.kagSize = 512;
    value.footerPartition = footer;
    value.operationalPattern = OP1aLabel;
    value.essenceContainers = hdEssenceContainers(static_cast<std::uint64_t>(s436mDataSize_));
    if (partition == 0) {
        value.headerByteCount = headerMetadata_.size();
    } else if (partition <= bodies) {
        BodyPartitionInformation const& body = partitions_[partition - 1];
        value.thisPartition = static_cast<unsigned long long>(body.partitionExtent.start);
        value.previousPartition =
            partition == 1 ? 0 : static_cast<unsigned long long>(partitions_[partition - 2].partitionExtent.start);
        value.indexByteCount = body.indexSegmentSize;
        // The index SID goes with the index bytes: the first body partition carries no segment, so
        // both are 0.
        value.indexSID = partition == 1 ? 0 : 1;
        value.bodyOffset = static_cast<unsigned long long>(body.bodyOffset);
        value.bodySID = 2;
    } else {
        value.thisPartition = footer;
        value.previousPartition = static_cast<unsigned long long>(partitions_.back().partitionExtent.start);
        value.indexByteCount = indexSegments_.back().size();
        value.indexSID = 1;
    }
    return std::make_shared<std::vector<unsigned char>>(
        partitionPackBytes(hdPartitionPackKey(partition, bodies), value));
}

// The index names the body partition the segment describes, not the one that stores it: segment 0
// lies in the second body partition, or in the footer if there is just one.
std::vector<unsigned char> const& HDFileStructureDatabase::getIndexTableSegment(unsigned int index) const
{
    assertionCheck(__FILE__, __LINE__, index < indexSegments_.size(), SDKError::Internal,
                   "body partition = " + std::to_string(index));
    return indexSegments_[index];
}

} // namespace ZENTCORE::NS_ClipReader
