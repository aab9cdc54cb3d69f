/*
 * Lays out a clip whose edit units all have one size, so positions come from multiplication and
 * division instead of per-frame tables. create works out the element sizes, and initialize turns
 * them into a single index segment, the three extents and the padded header metadata. The extents
 * may be computed twice: once with the smallest header fill, then again with a larger one that
 * brings the file to its size grid. Lookups afterwards need just the header's end, the footer's
 * start, the frame count and the edit unit size.
 */
#include "ZentSDK/Reader/FileStructureDatabase/SDFileStructureDatabase.h"

#include "Labels/CommonLabels.h"
#include "ZentSDK/Reader/ClipLabels.h"
#include "ZentSDK/Reader/MetadataPreprocessor/AudioElementSize.h"
#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"
#include "ZentSDK/SDKCommon/MXFUtil.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <algorithm>

namespace ZENTCORE::NS_ClipReader {

namespace {

constexpr long long FileGrid = 2048;

// The element of `size` value bytes: key, four-octet length and value,
// completed by one fill item to a multiple of 512.
std::uint32_t elementSize(long long size)
{
    // For 144000 value bytes, key and length make 144020, which is filled up to 144384, or 282
    // blocks of 512.
    return static_cast<std::uint32_t>(MXF::getFilledSize(20 + size, 512, 0));
}

} // namespace

// Element sizes depend on the codec and must be complete before initialize, which derives the
// delta entries and extents from them. A codec of neither kind is refused before any layout is
// made.
std::shared_ptr<SDFileStructureDatabase> SDFileStructureDatabase::create(
    std::shared_ptr<MetadataPreprocessor> const& facts)
{
    std::shared_ptr<SDFileStructureDatabase> layout(new SDFileStructureDatabase());
    layout->frames_ = facts->getNumberOfFrames();
    layout->channels_ = facts->getNumberOfAudioChannels();
    layout->s436mDataSize_ = static_cast<long long>(facts->getS436MDataSize());
    MXFRational const rate = facts->getEditRate();
    auto const D = static_cast<std::uint32_t>(layout->s436mDataSize_);
    if (facts->isD10()) {
        layout->pictureSize_ = elementSize(static_cast<long long>(facts->getD10PictureDataSize()));
        layout->audioSize_ =
            d10AudioElementSize(rate, facts->getAudioSampleRate(0), facts->getAudioSampleSize(0), 512);
        // The audio size enters once, since D-10 has a single audio element for all channels; the
        // DV branch multiplies by the channel count.
        layout->editUnitSize_ = SystemItemSize + layout->pictureSize_ + layout->audioSize_ + D;
    } else if (facts->isDV()) {
        // The picture value size follows the edit rate: a denominator of 1, as in 25/1, takes
        // 144000 bytes, and others, as in 30000/1001, take 120000.
        layout->pictureSize_ = elementSize(rate.denominator == 1 ? 144000 : 120000);
        layout->audioSize_ =
            aes3AudioElementSize(rate, facts->getAudioSampleRate(0), facts->getAudioSampleSize(0), 512);
        layout->editUnitSize_ = SystemItemSize + layout->pictureSize_ + layout->channels_ * layout->audioSize_ + D;
    } else {
        throw SDKException(__FILE__, __LINE__, SDKError::Internal,
                           "video codec = " + std::to_string(facts->getVideoCodec().getValue()));
    }
    layout->initialize(*facts);
    return layout;
}

// The index segment comes first because its size is part of the header extent. The metadata bytes
// are made only after the fill is final, and the partition values after the footer's position is
// known.
void SDFileStructureDatabase::initialize(MetadataPreprocessor const& facts)
{
    // The one constant-rate segment, aligned to 512.
    std::uint32_t const V = pictureSize_;
    // With constant sizes all elements stay in slice 0, and every delta is a plain offset from the
    // start of the edit unit.
    std::vector<MXFDeltaEntry> deltas{{0, 0, 0}, {0, 0, SystemItemSize}};
    std::uint32_t audioEnd = SystemItemSize + V;
    if (facts.isD10()) {
        deltas.push_back({0, 0, audioEnd});
        audioEnd += audioSize_;
    } else {
        for (std::uint32_t c = 0; c < channels_; ++c)
            deltas.push_back({0, 0, SystemItemSize + V + c * audioSize_});
        audioEnd += channels_ * audioSize_;
    }
    if (s436mDataSize_ > 0)
        deltas.push_back({0, 0, audioEnd});
    MXFIndexTableSegment segment;
    segment.indexEditRate = facts.getEditRate();
    // A nonzero byte count lets a reader find unit n at n times this size, so the segment needs no
    // index entries.
    segment.editUnitByteCount = editUnitSize_;
    segment.indexSID = 1;
    segment.bodySID = 2;
    segment.sliceCount = 0;
    segment.deltaEntryArray = deltas;
    indexSegment_ = indexSegmentBytes(segment, facts.getIndexInstanceUID(0), 0);

    long long filled = setExtents(facts, 0);
    long long const end = footerExtent_.sup();
    // The whole shortfall goes into the header fill, which moves body and footer by the same
    // amount. An end of 5632 leaves 1536 over 2048, so 512 bytes are added and the file ends at
    // 6144.
    if (end % FileGrid != 0) {
        long long const adjustment = FileGrid - end % FileGrid;
        assertionCheck(__FILE__, __LINE__, adjustment <= FileGrid - 1, SDKError::Internal, "error in size adjustment calculation");
        filled += adjustment;
        setExtents(facts, filled);
        assertionCheck(__FILE__, __LINE__, footerExtent_.sup() % FileGrid == 0, SDKError::Internal, "unexpected adjusted file size");
    }
    // Must use the same filled size as the last setExtents call, or the metadata would not match
    // the header extent.
    headerMetadata_ = filledHeaderMetadata(facts.getHeaderMetadata(), filled);
    fileSize_ = footerExtent_.sup();

    partitionValue_.kagSize = 512;
    partitionValue_.footerPartition = static_cast<unsigned long long>(footerExtent_.start);
    partitionValue_.operationalPattern = OP1aLabel;
    partitionValue_.essenceContainers = sdEssenceContainers(static_cast<int>(facts.getVideoCodec().getValue()),
                                                            facts.getEditRate(),
                                                            static_cast<std::uint64_t>(s436mDataSize_));
}

// A fill of 0 asks for the smallest padded size on the 512 grid; any other value is the padded
// size itself, not the number of bytes to add. The size used is returned so that the caller can
// enlarge it.
long long SDFileStructureDatabase::setExtents(MetadataPreprocessor const& facts, long long fill)
{
    auto const header = static_cast<long long>(facts.getHeaderMetadataSize());
    long long const filled = fill != 0 ? fill : MXF::getFilledSize(header, 512, 0);
    assertionCheck(__FILE__, __LINE__, MXF::isAchievableFiller(header, filled), SDKError::Internal,
                   "incorrect header metadata filler calculation");
    headerExtent_ = {0, static_cast<long long>(indexSegment_.size()) + filled + PackSize};
    // The frame count is widened first, so the product is formed in 64 bits.
    bodyExtent_ = {headerExtent_.sup(), static_cast<long long>(frames_) * editUnitSize_};
    footerExtent_ = {bodyExtent_.sup(), PackSize};
    return filled;
}

EditUnitExtent SDFileStructureDatabase::getEditUnitExtentFromPartition(unsigned int partition) const
{
    return partition == 0 ? EditUnitExtent{0, frames_} : EditUnitExtent{0, 0};
}

unsigned int SDFileStructureDatabase::getPartitionFromByteOffset(long long offset) const
{
    // Header metadata, index segment and essence all belong to partition 0; the footer starts
    // partition 1.
    return offset >= footerExtent_.start ? 1 : 0;
}

unsigned int SDFileStructureDatabase::getEditUnitFromByteOffset(long long offset) const
{
    if (offset < headerExtent_.sup())
        return 0;
    if (offset >= footerExtent_.start)
        return frames_;
    // The division rounds down, so a byte anywhere inside a unit gives that unit.
    return static_cast<unsigned int>((offset - headerExtent_.sup()) / editUnitSize_);
}

ByteExtent SDFileStructureDatabase::getExtentFromEditUnit(unsigned int editUnit) const
{
    if (editUnit >= frames_)
        return {footerExtent_.start, 0};
    return {headerExtent_.sup() + static_cast<long long>(editUnit) * editUnitSize_, editUnitSize_};
}

ByteExtent SDFileStructureDatabase::getExtentFromEditUnitExtent(EditUnitExtent const& editUnits) const
{
    // Trimmed to the clip's edit units first.
    unsigned long long const first = std::min<unsigned long long>(editUnits.start, frames_);
    // The sum is formed in 64 bits so that a large start and size cannot wrap. In a clip of 100
    // frames, start 90 and size 20 are cut to units 90 to 99.
    unsigned long long const last = std::min<unsigned long long>(
        static_cast<unsigned long long>(editUnits.start) + editUnits.size, frames_);
    long long const start = getExtentFromEditUnit(static_cast<unsigned int>(first)).start;
    if (last <= first)
        return {start, 0};
    return {start, getExtentFromEditUnit(static_cast<unsigned int>(last - 1)).sup() - start};
}

EditUnitExtent SDFileStructureDatabase::getEditUnitExtentFromExtent(ByteExtent const& bytes) const
{
    // Trimmed to the body first: the header maps to {0, 0}, the footer to
    // {frames, 0}.
    long long const start = std::max(bytes.start, bodyExtent_.start);
    long long const end = std::min(bytes.sup(), bodyExtent_.sup());
    if (end <= start || bytes.size <= 0)
        return {getEditUnitFromByteOffset(std::min(start, bodyExtent_.sup())), 0};
    unsigned int const first = getEditUnitFromByteOffset(start);
    // The end is exclusive, so the last byte is end - 1. With units of 1000 bytes, body bytes 500
    // up to 2500 touch units 0 to 2 and give a size of 3.
    return {first, getEditUnitFromByteOffset(end - 1) - first + 1};
}

std::shared_ptr<std::vector<unsigned char>> SDFileStructureDatabase::getPartitionPack(unsigned int partition) const
{
    // Works on a copy of the values shared by both packs, leaving the stored ones unchanged. The
    // header adds the metadata, index and essence fields; the footer adds only its own position.
    MXFPartitionValue value = partitionValue_;
    if (partition == 0) {
        value.thisPartition = 0;
        value.headerByteCount = headerMetadata_.size();
        value.indexByteCount = indexSegment_.size();
        value.indexSID = 1;
        value.bodySID = 2;
    } else {
        value.thisPartition = static_cast<unsigned long long>(footerExtent_.start);
    }
    return std::make_shared<std::vector<unsigned char>>(partitionPackBytes(sdPartitionPackKey(partition), value));
}

} // namespace ZENTCORE::NS_ClipReader
