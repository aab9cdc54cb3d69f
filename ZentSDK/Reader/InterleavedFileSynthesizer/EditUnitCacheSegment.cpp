/*
 * Holds a stretch of consecutive edit units in one buffer and fills it only as reads reach them.
 * create cuts the stretch at partition borders and lays the parts end to end in memory, leaving
 * out the file bytes between them. getData splits a request over those parts; for each,
 * getDataFromSubSegment reads and renders what rendered_ does not yet mark, then copies. There is
 * no lock here, and getData changes both rendered_ and the buffer, so calls on one segment must
 * not overlap. Once takeBuffer has moved the buffer out, the segment can serve no more reads.
 */
#include "ZentSDK/Reader/InterleavedFileSynthesizer/EditUnitCacheSegment.h"

#include "ZentSDK/Reader/InterleavedFileSynthesizer/EditUnitRenderer.h"
#include "ZentSDK/Reader/RealtimeFileReader/RealtimeFileReader.h"
#include "ZentSDK/SDKCommon/CopyBytes.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <sys/mman.h>

#include <cstring>
#include <new>

namespace ZENTCORE::NS_ClipReader {

namespace {

// Both the threshold for mapping memory and the unit that capacities are rounded up to, 2097152
// bytes.
constexpr long long HugePage = 2 * 1024 * 1024;

} // namespace

SegmentBuffer::SegmentBuffer(long long size)
{
    // Smaller buffers come from the heap at exactly the size asked for, with no spare room.
    if (size >= HugePage) {
        // Room for a segment an eighth larger, so that the next segment,
        // whose pictures differ, can take the buffer over.
        long long const room = size + size / 8;
        // Rounds up to whole huge pages. A size of 2 MiB gives a room of 2.25 MiB and so a
        // capacity of 4 MiB; 16 MiB gives 18 MiB, which is already a multiple and stays.
        capacity_ = (room + HugePage - 1) / HugePage * HugePage;
        void* const at = ::mmap(nullptr, static_cast<std::size_t>(capacity_), PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure as MAP_FAILED, not as null. Throwing here leaks nothing, because no
        // mapping exists and the destructor does not run for an object whose constructor threw.
        if (at == MAP_FAILED)
            throw std::bad_alloc();
        // Only advice: without huge pages the buffer works the same.
        ::madvise(at, static_cast<std::size_t>(capacity_), MADV_HUGEPAGE);
        data_ = static_cast<unsigned char*>(at);
        // Tells the destructor which release matches; munmap on heap memory, or delete[] on a
        // mapping, would be undefined.
        mapped_ = true;
    } else {
        capacity_ = size;
        // Plain new[] leaves the bytes uninitialized, so nothing is spent on filling memory that a
        // render overwrites.
        data_ = new unsigned char[static_cast<std::size_t>(size)];
    }
}

// The mapping is released with the rounded capacity_, the same length that was mapped, not with
// the size the caller asked for.
SegmentBuffer::~SegmentBuffer()
{
    if (mapped_)
        ::munmap(data_, static_cast<std::size_t>(capacity_));
    else
        delete[] data_;
}

std::shared_ptr<EditUnitCacheSegment> EditUnitCacheSegment::create(std::shared_ptr<FileStructureDatabase> const& layout,
                                                                   std::shared_ptr<RealtimeFileReader> const& reader,
                                                                   std::shared_ptr<EditUnitRenderer> const& renderer,
                                                                   EditUnitExtent const& editUnits,
                                                                   std::wstring const& /*name*/,
                                                                   std::unique_ptr<SegmentBuffer> spare)
{
    // Must come first: with an empty extent, sup() - 1 below would name an edit unit before the
    // start.
    assertionCheck(__FILE__, __LINE__, editUnits.size != 0, SDKError::Internal, "edit unit extent size = 0");
    std::shared_ptr<EditUnitCacheSegment> segment(new EditUnitCacheSegment(layout, reader, renderer, editUnits));

    unsigned int const firstPartition = layout->getPartitionFromEditUnit(editUnits.start);
    unsigned int const lastPartition = layout->getPartitionFromEditUnit(editUnits.sup() - 1);
    assertionCheck(__FILE__, __LINE__, firstPartition <= lastPartition, SDKError::Internal, "firstPartition <= lastPartition");
    long long offset = 0;
    for (unsigned int p = firstPartition; p <= lastPartition; ++p) {
        // The part of the segment inside partition p. If a segment covers edit units 50 to 109 and
        // a partition ends after 59, the loop yields 10 edit units, then 50.
        EditUnitExtent const units = ZentExtent::trim(editUnits, layout->getEditUnitExtentFromPartition(p));
        ByteExtent const bytes = layout->getExtentFromEditUnitExtent(units);
        assertionCheck(__FILE__, __LINE__, units.size != 0 && 0 < bytes.size, SDKError::Internal, "0 < ext.size");
        // The buffer offset is the sum of the earlier parts' sizes, so the parts touch in the
        // buffer even where their file extents do not.
        segment->subSegments_.push_back({bytes, offset});
        offset += bytes.size;
    }
    assertionCheck(__FILE__, __LINE__, !segment->subSegments_.empty(), SDKError::Internal, "!ret->subSegments.empty()");
    segment->rendered_.assign(editUnits.size, false);
    // A spare may still hold another segment's bytes; rendered_, all false at this point, keeps
    // them from being handed out. A spare that is too small is freed when create returns.
    if (spare && spare->capacity() >= offset)
        segment->buffer_ = std::move(spare);
    else
        segment->buffer_ = std::make_unique<SegmentBuffer>(offset);
    // The bytes in use, which may be fewer than the buffer's capacity. The bounds check before
    // each render relies on this value.
    segment->bufferSize_ = offset;
    return segment;
}

EditUnitCacheSegment::EditUnitCacheSegment(std::shared_ptr<FileStructureDatabase> layout,
                                           std::shared_ptr<RealtimeFileReader> reader,
                                           std::shared_ptr<EditUnitRenderer> renderer, EditUnitExtent const& editUnits)
    : layout_(std::move(layout)), reader_(std::move(reader)), renderer_(std::move(renderer)), editUnits_(editUnits)
{
}

EditUnitCacheSegment::~EditUnitCacheSegment() = default;

bool EditUnitCacheSegment::isRendered(unsigned int editUnit) const
{
    // The start is compared first so that the unsigned subtraction cannot wrap, and the index into
    // rendered_ is formed only after both bounds hold.
    return editUnit >= editUnits_.start && editUnit - editUnits_.start < editUnits_.size &&
           rendered_[editUnit - editUnits_.start];
}

long long EditUnitCacheSegment::getData(ByteExtent const& extent, unsigned char* destination)
{
    long long total = 0;
    for (SubSegment const& sub : subSegments_) {
        // For a request of 500 bytes at 1000 and a part of 1000 bytes at 1200, the trimmed piece
        // is 300 bytes at 1200. It goes to destination + 200 and adds 300 to the total.
        ByteExtent const part = ZentExtent::trim(extent, sub.extent);
        if (part.size == 0)
            continue;
        assertionCheck(__FILE__, __LINE__, part.start >= extent.start, SDKError::Internal, "trimmedExtent.offset >= extent_.offset");
        total += getDataFromSubSegment(sub, part, destination + (part.start - extent.start));
    }
    return total;
}

long long EditUnitCacheSegment::getDataFromSubSegment(SubSegment const& sub, ByteExtent const& extent,
                                                      unsigned char* destination)
{
    assertionCheck(__FILE__, __LINE__, 0 < extent.size, SDKError::Internal, "0 < extent_.size");
    // Whole edit units, even when the request covers only a few bytes of the first or last one.
    EditUnitExtent const touched = layout_->getEditUnitExtentFromExtent(extent);
    assertionCheck(__FILE__, __LINE__, 0 < touched.size, SDKError::Internal, "0 < euExtentToCopy.size");
    assertionCheck(__FILE__, __LINE__, touched.start >= editUnits_.start && touched.sup() <= editUnits_.sup(), SDKError::Internal,
                   "edit units " + std::to_string(touched.start) + "+" + std::to_string(touched.size) +
                       " outside their segment");

    // The runs of edit units not rendered yet; a run ends at the next
    // rendered edit unit of the segment or with the edit units touched.
    std::vector<EditUnitExtent> runs;
    // From here on, first, end and i are indexes into rendered_, relative to the segment's start.
    unsigned int const first = touched.start - editUnits_.start;
    unsigned int const end = touched.sup() - editUnits_.start;
    for (unsigned int i = first; i < end;) {
        if (rendered_[i]) {
            ++i;
            continue;
        }
        unsigned int runEnd = i + 1;
        while (runEnd < end && !rendered_[runEnd])
            ++runEnd;
        // With six edit units touched and only index 2 rendered, the runs are two edit units from
        // index 0 and three from index 3.
        runs.push_back({editUnits_.start + i, runEnd - i});
        i = runEnd;
    }

    if (!runs.empty()) {
        auto const bundles = reader_->getOptimulEditUnits(runs);
        for (auto const& bundle : *bundles) {
            for (unsigned int n = 0; n < bundle->editUnitExtent.size; ++n) {
                unsigned int const editUnit = bundle->editUnitExtent.start + n;
                // A bundle may cover more than the runs asked for. Edit units outside the segment
                // have no place in the buffer, and rendered ones are not rendered twice.
                if (editUnit < editUnits_.start || editUnit - editUnits_.start >= editUnits_.size ||
                    rendered_[editUnit - editUnits_.start])
                    continue;
                ByteExtent const bytes = layout_->getExtentFromEditUnit(editUnit);
                // Translates a file offset into a buffer offset. With the part at file offset
                // 1000000 and buffer offset 4000, an edit unit at 1002000 lands at 6000.
                long long const at = bytes.start - sub.extent.start + sub.bufferOffset;
                // Checked before rendering because the renderer receives a bare pointer and cannot
                // tell where the buffer ends.
                if (at < 0 || at + bytes.size > bufferSize_)
                    throw SDKException(__FILE__, __LINE__, SDKError::Internal,
                                       "edit unit " + std::to_string(editUnit) + " outside its segment");
                renderer_->render(editUnit, *bundle, buffer_->data() + at);
                // Set only now: an edit unit whose render failed is rendered
                // again by the next read that touches it.
                rendered_[editUnit - editUnits_.start] = true;
            }
        }
    }

    // The edit units touched must all be rendered now; a reader that left
    // one out would otherwise hand out bytes never written.
    for (unsigned int i = first; i < end; ++i)
        assertionCheck(__FILE__, __LINE__, rendered_[i], SDKError::Internal,
                       "edit unit " + std::to_string(editUnits_.start + i) + " not rendered");
    copyBytes(destination, buffer_->data() + (extent.start - sub.extent.start + sub.bufferOffset),
                static_cast<std::size_t>(extent.size));
    return extent.size;
}

} // namespace ZENTCORE::NS_ClipReader
