// The caches behind a clip file's reads: the header and footer held whole,
// and the body rendered edit unit by edit unit into segments of 60, counted
// here by a renderer that wraps the family's own.
#include "ClipGathering.h"
#include "ClipReaderSupport.h"
#include "FakeHDClip.h"
#include "LayoutTestSupport.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/BodyCache.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/FamilyEditUnitRenderer.h"
#include "ZentSDK/Reader/InterleavedFileSynthesizer/HeaderFooterCache.h"
#include "ZentSDK/Reader/RealtimeFileReader/RealtimeFileReader.h"
#include "ZentSDK/TestSupport/EditUnitRendererDouble.h"
#include "ZentSDK/TestSupport/XMLFailure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <vector>

using namespace ZENTCORE;
using namespace ZENTCORE::NS_ClipReader;
using Bytes = std::vector<unsigned char>;

namespace {

// The family's renderer, with every edit unit it is asked to render noted.
class CountingRenderer : public EditUnitRendererDouble {
public:
    CountingRenderer(std::shared_ptr<EditUnitRenderer> inner, std::shared_ptr<MetadataPreprocessor> const& facts,
                     std::shared_ptr<FileStructureDatabase> const& layout)
        : EditUnitRendererDouble(facts, layout), inner_(std::move(inner))
    {
    }
    long long getSize(unsigned int editUnit) const override { return inner_->getSize(editUnit); }
    long long render(unsigned int editUnit, EditUnitExtentBufferBundle const& bundle,
                     unsigned char* destination) const override
    {
        rendered.push_back(editUnit);
        return inner_->render(editUnit, bundle, destination);
    }

    mutable std::vector<unsigned> rendered;

private:
    std::shared_ptr<EditUnitRenderer> inner_;
};

struct Cached {
    Gathered gathered;
    std::shared_ptr<FileStructureDatabase> layout;
    std::shared_ptr<RealtimeFileReader> reader;
    std::shared_ptr<CountingRenderer> renderer;
    std::shared_ptr<BodyCache> body;
};

Cached cache(DiscClip const& clip, unsigned segments)
{
    Cached c{gather(clip, _ZENT_DATA_ITEM_MODE_ON), nullptr, nullptr, nullptr, nullptr};
    auto const& facts = c.gathered.facts;
    c.layout = createFileStructureDatabase(facts);
    c.reader = RealtimeFileReader::create(facts);
    if (facts->isHD()) {
        c.renderer = std::make_shared<CountingRenderer>(HDEditUnitRenderer::create(facts, c.layout, c.reader), facts,
                                                        c.layout);
        c.body = HDBodyCache::create(facts, c.layout, c.reader, segments, 60, L"", c.renderer);
    } else if (facts->isDV()) {
        c.renderer = std::make_shared<CountingRenderer>(DVEditUnitRenderer::create(facts, c.layout, c.reader), facts,
                                                        c.layout);
        c.body = DVBodyCache::create(facts, c.layout, c.reader, segments, 60, L"", c.renderer);
    } else {
        c.renderer = std::make_shared<CountingRenderer>(D10EditUnitRenderer::create(facts, c.layout, c.reader), facts,
                                                        c.layout);
        c.body = D10BodyCache::create(facts, c.layout, c.reader, segments, 60, L"", c.renderer);
    }
    return c;
}

Bytes slice(Bytes const& file, long long at, long long count)
{
    return Bytes(file.begin() + at, file.begin() + at + count);
}

// The body's bytes of `extent`, and how many it says it produced.
std::pair<Bytes, long long> bodyBytes(BodyCache& body, ByteExtent const& extent)
{
    Bytes bytes(static_cast<std::size_t>(extent.size), 0xEE);
    long long const produced = body.getData(extent, bytes.data());
    return {bytes, produced};
}

} // namespace

// An HD footer holds the pack, the last index segment and the random index
// pack, whose last four bytes give its length; a read across the header's
// end gets only the header's share, at the start of the buffer.
TEST(HeaderFooterCacheFixtures, HoldTheirPartsAndCopyOnlyTheirShare)
{
    for (std::string const name : {"hd_25_4ch", "d10_50_625"}) {
        SCOPED_TRACE(name);
        auto const layout = createFileStructureDatabase(gather(discClipFixture(name), _ZENT_DATA_ITEM_MODE_ON).facts);
        Bytes const& file = assembledClipBytes(name);
        bool const hd = name.starts_with("hd");
        std::shared_ptr<HeaderFooterCache> header, footer;
        if (hd) {
            header = HDHeaderCache::create(layout);
            footer = HDFooterCache::create(layout);
            long long const x = static_cast<long long>(
                layout->getIndexTableSegment(layout->getNumberOfBodyPartitions() - 1).size());
            long long const r = static_cast<long long>(layout->getRandomIndexPack().size());
            EXPECT_EQ(footer->getSize(), 512 + x + r);
            Bytes last(4, 0xEE);
            EXPECT_EQ(footer->getData({layout->getFileSize() - 4, 4}, last.data()), 4);
            EXPECT_EQ(bigEndian(last, 0, 4), static_cast<unsigned long long>(r));
        } else {
            header = SDHeaderCache::create(layout);
            footer = SDFooterCache::create(layout);
            EXPECT_EQ(footer->getSize(), 512);
        }
        ByteExtent const h = header->getExtent();
        EXPECT_EQ(h.start, 0);
        EXPECT_EQ(header->getSize(), h.size);
        Bytes all(static_cast<std::size_t>(h.size));
        EXPECT_EQ(header->getData(h, all.data()), h.size);
        EXPECT_TRUE(all == slice(file, 0, h.size));

        Bytes buffer(30, 0xEE);
        EXPECT_EQ(header->getData({h.sup() - 10, 30}, buffer.data()), 10);
        EXPECT_TRUE(Bytes(buffer.begin(), buffer.begin() + 10) == slice(file, h.sup() - 10, 10));
        EXPECT_EQ(std::count(buffer.begin() + 10, buffer.end(), 0xEE), 20);
        // Outside its extent a cache copies nothing.
        EXPECT_EQ(header->getData({h.sup(), 30}, buffer.data()), 0);
        EXPECT_EQ(footer->getData({0, 30}, buffer.data()), 0);
        ByteExtent const f = footer->getExtent();
        Bytes whole(static_cast<std::size_t>(f.size));
        EXPECT_EQ(footer->getData({f.start - 100, f.size + 100}, whole.data()), f.size);
        EXPECT_TRUE(whole == slice(file, f.start, f.size));
    }
}

// A one-byte read renders its edit unit and nothing else; reads wholly in
// the header or footer render nothing and give 0.
TEST(BodyCacheFixtures, ReadsRenderOnlyTheEditUnitsTheyTouch)
{
    for (std::string const name : {"hd_25_4ch", "dv_625", "d10_30_525"}) {
        SCOPED_TRACE(name);
        Cached c = cache(discClipFixture(name), 32);
        Bytes const& file = assembledClipBytes(name);
        ByteExtent const eu = c.layout->getExtentFromEditUnit(70);
        auto const [one, produced] = bodyBytes(*c.body, {eu.start + eu.size / 2, 1});
        EXPECT_EQ(produced, 1);
        EXPECT_EQ(one[0], file[static_cast<std::size_t>(eu.start + eu.size / 2)]);
        EXPECT_EQ(c.renderer->rendered, std::vector<unsigned>{70});
        EXPECT_TRUE(c.body->getSegment(1)->isRendered(70));
        EXPECT_FALSE(c.body->getSegment(1)->isRendered(71));

        // Again: a copy.
        EXPECT_EQ(bodyBytes(*c.body, {eu.start, eu.size}).first, slice(file, eu.start, eu.size));
        EXPECT_EQ(c.renderer->rendered.size(), 1u);

        ByteExtent const header = c.layout->getHeaderExtent();
        ByteExtent const footer = c.layout->getFooterExtent();
        EXPECT_EQ(bodyBytes(*c.body, {header.start, header.size}).second, 0);
        EXPECT_EQ(bodyBytes(*c.body, footer).second, 0);
        EXPECT_EQ(c.renderer->rendered.size(), 1u);
    }
}

// With 2 segments kept, reading segments 0, 1, 0 and then 2 evicts 1, the
// one read least recently; a read spanning two segments keeps both.
TEST(BodyCacheFixtures, TheLeastRecentlyReadSegmentIsEvicted)
{
    Cached c = cache(discClipFixture("hd_25_4ch"), 2);
    auto const touch = [&](unsigned editUnit) {
        ByteExtent const eu = c.layout->getExtentFromEditUnit(editUnit);
        EXPECT_EQ(bodyBytes(*c.body, {eu.start, 1}).second, 1);
    };
    touch(0);
    touch(60);
    touch(1);
    EXPECT_EQ(c.body->getCacheOrder(), (std::list<unsigned>{0, 1}));
    touch(120);
    EXPECT_EQ(c.body->getCacheOrder(), (std::list<unsigned>{2, 0}));
    EXPECT_EQ(c.body->getSegment(1), nullptr);
    EXPECT_TRUE(c.body->getSegment(0)->isRendered(1));

    ByteExtent const span = c.layout->getExtentFromEditUnitExtent({178, 4});
    EXPECT_EQ(bodyBytes(*c.body, span).second, span.size);
    EXPECT_EQ(c.body->getCacheOrder(), (std::list<unsigned>{3, 2}));
}

// The last segment of a clip of 125 edit units holds 120 to 124.
TEST(BodyCache, TheLastSegmentHoldsTheEditUnitsLeft)
{
    struct Clip : FakeClip {
        using FakeClip::FakeClip;
        std::uint32_t getGopPrecharge() const override { return 0; }
    };
    auto const facts = std::make_shared<Clip>(MXFRational{25, 1}, 125, [](unsigned j) { return j % 12 == 0; });
    auto const layout = createFileStructureDatabase(facts);
    auto const body = HDBodyCache::create(facts, layout, nullptr, 32, 60, L"",
                                          std::make_shared<CountingRenderer>(nullptr, facts, layout));
    struct Case {
        unsigned segment;
        unsigned start, size;
    } const cases[] = {{0, 0, 60}, {1, 60, 60}, {2, 120, 5}, {3, 125, 0}};
    for (Case const& k : cases) {
        EditUnitExtent const units = body->getSegmentEditUnitExtent(k.segment);
        EXPECT_EQ(units.start, k.start) << k.segment;
        EXPECT_EQ(units.size, k.size) << k.segment;
    }
    EXPECT_EQ(body->getSegmentNumber(layout->getExtentFromEditUnit(124).start), 2u);
    EXPECT_EQ(body->getSegmentNumber(layout->getExtentFromEditUnit(119).sup() - 1), 1u);
    EXPECT_EQ(body->getSegmentExtent(2).sup(), layout->getExtentFromEditUnit(124).sup());
}

// A segment across an HD body partition boundary has a sub-segment on each
// side; reading its second half renders nothing of the first, and the
// partition metadata between them comes from the metadata renderer, also
// when a read starts inside it.
TEST(BodyCacheFixtures, ASegmentAcrossAPartitionBoundaryHasTwoParts)
{
    Cached c = cache(discClipFixture("hd_25_4ch"), 32);
    Bytes const& file = assembledClipBytes("hd_25_4ch");
    unsigned const partitions = c.layout->getNumberOfBodyPartitions();
    ASSERT_GE(partitions, 2u);
    unsigned const second = c.layout->getEditUnitExtentFromPartition(2).start;
    ASSERT_NE(second % 60, 0u) << "the fixture's partitions follow the segments";
    unsigned const segment = second / 60;

    ByteExtent const tail = c.layout->getExtentFromEditUnitExtent({second, (segment + 1) * 60 - second});
    EXPECT_EQ(bodyBytes(*c.body, tail).first, slice(file, tail.start, tail.size));
    auto const& sub = c.body->getSegment(segment)->getSubSegments();
    ASSERT_EQ(sub.size(), 2u);
    EXPECT_EQ(sub[0].extent.sup(), c.layout->getBodyPartitionExtent(1).start);
    EXPECT_EQ(sub[1].extent.start, c.layout->getExtentFromEditUnit(second).start);
    EXPECT_EQ(sub[1].bufferOffset, sub[0].extent.size);
    EXPECT_TRUE(std::all_of(c.renderer->rendered.begin(), c.renderer->rendered.end(),
                            [&](unsigned eu) { return eu >= second; }));

    ByteExtent const partition = c.layout->getBodyPartitionExtent(1);
    long long const metadata = c.layout->getNonEssenceDataSize(1);
    for (ByteExtent const read : {ByteExtent{partition.start + 100, 50}, ByteExtent{partition.start + 600, metadata},
                                  ByteExtent{partition.start - 1000, metadata + 2000}}) {
        auto const [bytes, produced] = bodyBytes(*c.body, read);
        EXPECT_EQ(produced, read.size) << read.start;
        EXPECT_EQ(bytes, slice(file, read.start, read.size)) << read.start;
    }
}

// A failed render leaves its edit unit unrendered, to be rendered again by
// the next read; the edit units before it stay rendered.
TEST(BodyCacheFixtures, AFailedRenderIsRenderedAgain)
{
    TemporaryFolder folder;
    unsigned const bad = 3;
    DiscClip const clip = withOverlongPicture(discClipFixture("hd_25_4ch"), folder.path() + "/disc", bad);
    Cached c = cache(clip, 32);
    ByteExtent const read = c.layout->getExtentFromEditUnitExtent({1, 4});
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(sdkFailure([&] { bodyBytes(*c.body, read); }).code, -2000);
    EXPECT_EQ(c.renderer->rendered, (std::vector<unsigned>{1, 2, 3, 3}));
    auto const segment = c.body->getSegment(0);
    EXPECT_TRUE(segment->isRendered(1) && segment->isRendered(2));
    EXPECT_FALSE(segment->isRendered(3) || segment->isRendered(4));
}
