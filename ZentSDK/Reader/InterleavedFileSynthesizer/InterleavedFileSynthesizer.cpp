/*
 * Answers a read of any byte range of a clip file by splitting it among header, body and footer,
 * and checks that the pieces add up to the request. create picks the objects of one clip family
 * and gives the body cache and the direct reader the same renderer. getData takes the body through
 * its cache, while getDataDirect takes only the partition metadata from there and the edit units
 * from the direct reader. The last methods tell a caller whether a range touches edit units of
 * which none is cached.
 */
#include "ZentSDK/Reader/InterleavedFileSynthesizer/InterleavedFileSynthesizer.h"

#include "ZentSDK/Reader/InterleavedFileSynthesizer/BodyCache.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/FamilyEditUnitRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/DirectBodyReader.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/HeaderFooterCache.h"
#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"
#include "ZentSDK/SDKCommon/SDKException.h"

namespace ZENTCORE::NS_ClipReader {

std::shared_ptr<InterleavedFileSynthesizer>
InterleavedFileSynthesizer::create(std::shared_ptr<MetadataPreprocessor> const& facts,
                                   std::shared_ptr<FileStructureDatabase> const& layout,
                                   std::shared_ptr<RealtimeFileReader> const& reader, unsigned int flagsAndAttributes,
                                   std::wstring const& name)
{
    // Only this one bit of the flags has an effect here.
    unsigned int const segments =
        (flagsAndAttributes & FewCachedSegmentsFlag) != 0 ? FewCachedSegments : CachedSegments;
    std::shared_ptr<InterleavedFileSynthesizer> synthesizer(new InterleavedFileSynthesizer());
    // One renderer serves the body cache and the direct reads.
    std::shared_ptr<EditUnitRenderer> renderer;
    // The first family that matches wins, and renderer, header, footer and body cache must all
    // come from the same branch because their layouts differ. A clip of no family throws before
    // the synthesizer is handed out.
    if (facts->isHD()) {
        renderer = HDEditUnitRenderer::create(facts, layout, reader);
        synthesizer->headerCache_ = HDHeaderCache::create(layout);
        synthesizer->footerCache_ = HDFooterCache::create(layout);
        synthesizer->bodyCache_ =
            HDBodyCache::create(facts, layout, reader, segments, SegmentLength, name, renderer);
    } else if (facts->isDV()) {
        renderer = DVEditUnitRenderer::create(facts, layout, reader);
        synthesizer->headerCache_ = SDHeaderCache::create(layout);
        synthesizer->footerCache_ = SDFooterCache::create(layout);
        synthesizer->bodyCache_ =
            DVBodyCache::create(facts, layout, reader, segments, SegmentLength, name, renderer);
    } else if (facts->isD10()) {
        renderer = D10EditUnitRenderer::create(facts, layout, reader);
        synthesizer->headerCache_ = SDHeaderCache::create(layout);
        synthesizer->footerCache_ = SDFooterCache::create(layout);
        synthesizer->bodyCache_ =
            D10BodyCache::create(facts, layout, reader, segments, SegmentLength, name, renderer);
    } else {
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "unknown video codec type");
    }
    synthesizer->directReader_ = DirectBodyReader::create(layout, reader, renderer);
    synthesizer->layout_ = layout;
    synthesizer->headerExtent_ = layout->getHeaderExtent();
    synthesizer->footerExtent_ = layout->getFooterExtent();
    synthesizer->bodyExtent_ = layout->getBodyExtent();
    return synthesizer;
}

InterleavedFileSynthesizer::~InterleavedFileSynthesizer() = default;

long long InterleavedFileSynthesizer::getData(ByteExtent const& extent, unsigned char* buffer)
{
    // Each part of the request is written where it lies in the request.
    auto const at = [&](ByteExtent const& part) {
        // For a request at 900 and a body starting at 1000, the body's bytes go to buffer + 100.
        // Where a header or footer lies outside the request, its cache copies nothing and the
        // pointer goes unused.
        return buffer + (ZentExtent::trim(extent, part).start - extent.start);
    };
    // The header and footer caches trim the request themselves, so they get it whole; the body
    // cache is given only the body's part.
    long long total = headerCache_->getData(extent, at(headerExtent_));
    total += bodyCache_->getData(ZentExtent::trim(extent, bodyExtent_), at(bodyExtent_));
    total += footerCache_->getData(extent, at(footerExtent_));
    // The parts cover the file without gaps: anything else would hand out
    // bytes never written.
    assertionCheck(__FILE__, __LINE__, total == extent.size, SDKError::Internal,
                   "bytes produced = " + std::to_string(total) + "/" + std::to_string(extent.size));
    return total;
}

long long InterleavedFileSynthesizer::getDataDirect(ByteExtent const& extent, unsigned char* buffer,
                                                 std::vector<UnreadRange>* unread, bool soundToo, bool madeToo)
{
    auto const at = [&](ByteExtent const& part) {
        return buffer + (ZentExtent::trim(extent, part).start - extent.start);
    };
    long long total = headerCache_->getData(extent, at(headerExtent_));
    ByteExtent const body = ZentExtent::trim(extent, bodyExtent_);
    // A request wholly inside the header or footer reaches neither the body cache nor the direct
    // reader.
    if (body.size != 0) {
        total += bodyCache_->getMetadata(body, at(bodyExtent_));
        // The caller's vector may already hold ranges from earlier calls, and those must not be
        // shifted again.
        std::size_t const before = unread != nullptr ? unread->size() : 0;
        total += directReader_->getData(body, at(bodyExtent_), unread, soundToo, madeToo);
        // The direct reader counts places from the start of the body's part, the caller from the
        // start of the request. With a request at 900 and the body part at 1000, a place of 50
        // becomes 150.
        for (std::size_t i = before; unread != nullptr && i < unread->size(); ++i)
            (*unread)[i].at += body.start - extent.start;
    }
    total += footerCache_->getData(extent, at(footerExtent_));
    // Ranges left unread must be counted in the total as well, or this check would fail for a
    // request that has them.
    assertionCheck(__FILE__, __LINE__, total == extent.size, SDKError::Internal,
                   "bytes produced = " + std::to_string(total) + "/" + std::to_string(extent.size));
    return total;
}

EditUnitExtent InterleavedFileSynthesizer::uncachedEditUnits(ByteExtent const& body) const
{
    // An empty part has no edit units to look up in the layout.
    if (body.size == 0)
        return {0, 0};
    EditUnitExtent const touched = layout_->getEditUnitExtentFromExtent(body);
    // One cached edit unit empties the whole answer, so a size of 0 means either that no edit unit
    // is touched or that at least one is cached.
    for (unsigned int editUnit = touched.start; editUnit < touched.sup(); ++editUnit)
        if (bodyCache_->holds(editUnit))
            return {0, 0};
    return touched;
}

bool InterleavedFileSynthesizer::coversUncachedEditUnits(ByteExtent const& extent) const
{
    ByteExtent const body = ZentExtent::trim(extent, bodyExtent_);
    EditUnitExtent const touched = uncachedEditUnits(body);
    // The size test must come first: with no edit units, sup() - 1 would wrap round to the largest
    // unsigned value. With edit units of 100 bytes from 1000 on, a body part from 1000 to 1250
    // touches three but cuts the third, which ends at 1300, so the answer is false; a part up to
    // 1300 gives true.
    return touched.size != 0 && layout_->getExtentFromEditUnit(touched.start).start >= body.start &&
           layout_->getExtentFromEditUnit(touched.sup() - 1).sup() <= body.sup();
}

bool InterleavedFileSynthesizer::readsOnFromTheHeader(ByteExtent const& extent) const
{
    // Edit units need not be covered whole here: a request that begins in the header and ends in
    // the middle of the first edit unit counts, as long as that edit unit is not cached.
    return extent.start < headerExtent_.sup() && uncachedEditUnits(ZentExtent::trim(extent, bodyExtent_)).size != 0;
}

} // namespace ZENTCORE::NS_ClipReader
