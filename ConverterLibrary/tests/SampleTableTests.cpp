// The sample tables of reference movies over made-up index tables and a
// proxy file held in memory, the index flags as sample flags, the DV sizes
// and the sound cadences. Reference movies over real files are in the
// fixture tests.
#include "FakeImporters.h"
#include "IndexTables.h"
#include "WriterTestSupport.h"

#include "ConverterLibrary/FullResolutionConverters.h"
#include "ConverterLibrary/GDProxyConverters.h"
#include "ConverterLibrary/IndexMovieMakerUtils.h"
#include "ConverterLibrary/LumoSampleTable.h"

#include "ObjectAPI/tests/MemoryStream.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// A clip of the format in memory with a made-up index table.
std::shared_ptr<FakeImporter> indexedClip(ClipShape const& shape, std::shared_ptr<MadeUpIndexTable>& index)
{
    auto file = std::make_shared<FakeImporter>();
    file->metadata = clipMetadata(shape);
    index = std::make_shared<MadeUpIndexTable>();
    file->index = index;
    return file;
}

ClipShape shapeOf(int essenceFormat, int numerator, int denominator, long long duration = 5)
{
    ClipShape shape;
    shape.essenceFormat = essenceFormat;
    shape.rateNumerator = numerator;
    shape.rateDenominator = denominator;
    shape.duration = duration;
    return shape;
}

} // namespace

TEST(SampleFlags, IndexFlagsBecomeSampleFlags)
{
    struct Case {
        std::uint8_t index;
        std::uint32_t sample;
    } const cases[] = {
        {0x80, 0x40000000}, {0x00, 0}, {0x02, 0x40000001}, {0x83, 0x08000001}, {0x01, 0},
        // As ffmpeg writes them: a closed-GOP I picture, P and B pictures
        // with forward prediction bits, an I picture that is no access point.
        {0xC0, 0x40000000}, {0x22, 0x40000001}, {0x33, 0x08000001}, {0x13, 0x08000001}, {0x40, 0x40010001},
    };
    for (Case const& c : cases)
        EXPECT_EQ(PaldFlagsToQuickTime(c.index), c.sample) << std::hex << int(c.index);
}

TEST(SoundCadence, SamplesPerFrameOfEachRate)
{
    auto const run = [](SequenceGenerator const& generator, unsigned long from, unsigned long count) {
        std::vector<unsigned long> samples;
        for (unsigned long f = from; f < from + count; ++f)
            samples.push_back(generator.samplesForIndex(f));
        return samples;
    };
    using V = std::vector<unsigned long>;
    EXPECT_EQ(run(FilmGenerator(48000), 0, 3), (V{2002, 2002, 2002}));
    EXPECT_EQ(run(PALGenerator(48000), 7, 2), (V{1920, 1920}));
    EXPECT_EQ(run(NTSCGenerator(48000), 0, 5), (V{1602, 1601, 1602, 1601, 1602}));
    EXPECT_EQ(run(FilmGenerator(8000), 0, 3), (V{334, 333, 334}));
    EXPECT_EQ(run(PALGenerator(8000), 0, 2), (V{320, 320}));
    V ntsc8k(7, 267);
    ntsc8k.push_back(266);
    ntsc8k.insert(ntsc8k.end(), 7, 267);
    EXPECT_EQ(run(NTSCGenerator(8000), 0, 15), ntsc8k);
    EXPECT_EQ(BaseSequenceGenerator(48000).samplesForIndex(3), 0u);

    // Any window of a cadence's length holds its whole count, far into a
    // long clip too.
    struct Window {
        std::shared_ptr<SequenceGenerator> generator;
        unsigned long length;
        unsigned long total;
    } const windows[] = {
        {std::make_shared<NTSCGenerator>(48000), 5, 8008},
        {std::make_shared<FilmGenerator>(8000), 3, 1001},
        {std::make_shared<NTSCGenerator>(8000), 15, 4004},
    };
    for (Window const& w : windows)
        for (unsigned long from : {0ul, 1ul, 2ul, 3ul, 4ul, 13ul, 1000001ul, 107891ul}) {
            V const samples = run(*w.generator, from, w.length);
            EXPECT_EQ(std::accumulate(samples.begin(), samples.end(), 0ul), w.total) << from;
        }
}

TEST(DVCompoundSize, ByEditRate)
{
    EXPECT_EQ(getDVCompoundSize({25, 1}), 144000u);
    EXPECT_EQ(getDVCompoundSize({50, 2}), 144000u);
    EXPECT_EQ(getDVCompoundSize({30000, 1001}), 120000u);
    for (MXFRational rate : {MXFRational{24000, 1001}, MXFRational{30, 1}, MXFRational{0, 0}}) {
        Raised const raised = raisedBy([&] { getDVCompoundSize(rate); });
        EXPECT_EQ(raised.status, -50);
        EXPECT_EQ(raised.reason, "invalid edit rate");
    }
}

TEST(SampleTables, OffsetsSizesAndFlagsByFormat)
{
    using Table = MadeUpIndexTable;
    // D-10: the picture as the index has it (the whole KLV item), sound
    // past its KLV header and the AES3 header.
    {
        std::shared_ptr<MadeUpIndexTable> index;
        auto file = indexedClip(shapeOf(0, 25, 1, 7), index);
        RUZU10Converter converter(LumoConverter::Importers{file});
        std::shared_ptr<LumoSampleTable> const table = LumoSampleTable::sampleTableWithConverter(converter);
        EXPECT_EQ(table->indexCount(), 7);
        EXPECT_EQ(table->pictureOffsetForIndex(3), Table::offsetOf(3, 1));
        EXPECT_EQ(table->pictureSizeForIndex(3), 50020u);
        EXPECT_EQ(table->soundOffsetForIndex(3, 0), Table::offsetOf(3, 2) + 24);
        EXPECT_EQ(table->pictureFrameCountForIndex(3), 1);
    }
    // DV: past the 20-byte element header, the frame size of the rate.
    for (auto [numerator, denominator, size] : {std::tuple{25, 1, 144000u}, std::tuple{30000, 1001, 120000u}}) {
        std::shared_ptr<MadeUpIndexTable> index;
        auto file = indexedClip(shapeOf(1, numerator, denominator, 9), index);
        MXFDVConverter converter(LumoConverter::Importers{file});
        std::shared_ptr<LumoSampleTable> const table = LumoSampleTable::sampleTableWithConverter(converter);
        EXPECT_EQ(table->indexCount(), 9);
        EXPECT_EQ(table->pictureOffsetForIndex(2), Table::offsetOf(2, 1) + 20);
        EXPECT_EQ(table->pictureSizeForIndex(2), size);
        EXPECT_EQ(table->soundOffsetForIndex(2, 3), Table::offsetOf(2, 5) + 20);
    }
    {
        std::shared_ptr<MadeUpIndexTable> index;
        auto file = indexedClip(shapeOf(1, 24000, 1001), index);
        MXFDVConverter converter(LumoConverter::Importers{file});
        std::shared_ptr<LumoSampleTable> const table = LumoSampleTable::sampleTableWithConverter(converter);
        EXPECT_EQ(raisedBy([&] { table->pictureSizeForIndex(0); }).reason, "invalid edit rate");
    }
    // MPEG HD: the index's count, flags and display offsets; an entry at
    // 1000 of 50020 bytes is a picture at 1020 of 50000.
    {
        std::shared_ptr<MadeUpIndexTable> index;
        auto file = indexedClip(shapeOf(2, 25, 1), index);
        index->count = 3;
        index->flags = {0xC0, 0x33, 0x22};
        index->displayOffsets = {1, -1, 0};
        MXFMPEGHDConverter converter(LumoConverter::Importers{file});
        std::shared_ptr<LumoSampleTable> const table = LumoSampleTable::sampleTableWithConverter(converter);
        EXPECT_EQ(table->indexCount(), 3);
        EXPECT_EQ(table->pictureOffsetForIndex(0), 1020u + 10000);
        EXPECT_EQ(table->pictureSizeForIndex(0), 50000u);
        EXPECT_EQ(table->soundOffsetForIndex(1, 0), Table::offsetOf(1, 2) + 20);
        EXPECT_EQ(table->sampleFlagsForIndex(0), 0x40000000u);
        EXPECT_EQ(table->sampleFlagsForIndex(1), 0x08000001u);
        EXPECT_EQ(table->displayOffsetForIndex(0), 1);
        EXPECT_EQ(table->displayOffsetForIndex(1), -1);
    }
    // Another essence format has no table; nor does a clip without an index.
    {
        std::shared_ptr<MadeUpIndexTable> index;
        auto file = indexedClip(shapeOf(7, 25, 1), index);
        MXFDVConverter converter(LumoConverter::Importers{file});
        Raised const raised = raisedBy([&] { LumoSampleTable::sampleTableWithConverter(converter); });
        EXPECT_EQ(raised.status, -50);
        EXPECT_EQ(raised.reason, "Unsupported codec");
        file->index = nullptr;
        (*file->metadata)["EssenceFormat"] = 1;
        EXPECT_EQ(raisedBy([&] { LumoSampleTable::sampleTableWithConverter(converter); }).status, -50);
    }
}

TEST(SampleTables, ADamagedDurationIsHeldToTheFile)
{
    // Edit units every 100000 bytes from 11000 in a file of a million: ten
    // pictures start inside it, whatever the metadata claims.
    for (auto [format, duration, count] :
         {std::tuple{0, 1000000000000LL, 10LL}, std::tuple{1, 1LL << 40, 10LL}, std::tuple{0, 7LL, 7LL}}) {
        std::shared_ptr<MadeUpIndexTable> index;
        auto file = indexedClip(shapeOf(format, 25, 1, duration), index);
        file->setStream(std::make_shared<MemoryStream>(std::vector<std::uint8_t>(1000000)));
        std::shared_ptr<LumoConverter> const converter =
            format == 0 ? std::shared_ptr<LumoConverter>(std::make_shared<RUZU10Converter>(LumoConverter::Importers{file}))
                        : std::make_shared<MXFDVConverter>(LumoConverter::Importers{file});
        EXPECT_EQ(LumoSampleTable::sampleTableWithConverter(*converter)->indexCount(), count) << duration;
    }
}

TEST(SampleTables, ProxyFramesAndSoundFromOneRead)
{
    // Two edit units at 25 frames a second: one packet of ten coded frames,
    // then one of eight that the parser completes with two non-coded ones.
    std::shared_ptr<MadeUpIndexTable> index;
    ClipShape shape = shapeOf(3, 25, 1, 20);
    shape.channels = 8;
    auto file = indexedClip(shape, index);
    std::vector<std::vector<std::vector<std::uint8_t>>> packets(2);
    for (std::size_t p = 0; p < 2; ++p)
        for (unsigned i = 0; i < (p == 0 ? 10u : 8u); ++i)
            packets[p].push_back(proxyVOP(i == 0 ? 0 : 1, 0, (10 * p + i) % 25, 5, 40 + i));
    for (auto const& vops : packets)
        file->units.push_back(editUnit(proxyPacket(vops, 76800), std::vector(4, std::vector<std::uint8_t>(6400, 0xD5))));

    MXFGDProxyConverter converter(LumoConverter::Importers{file});
    std::shared_ptr<LumoSampleTable> const table = LumoSampleTable::sampleTableWithConverter(converter);
    auto const& proxy = dynamic_cast<LumoGDProxySampleTable&>(*table);
    ASSERT_EQ(proxy.recordedFrames(), 20u);
    for (std::uint32_t unit = 0; unit < 2; ++unit) {
        // Frames lie one after the other from the element's first byte; the
        // group header belongs to the first, which alone is a key frame.
        std::uint64_t at = static_cast<std::uint64_t>(MadeUpIndexTable::offsetOf(unit, 1)) + 24;
        for (std::uint32_t i = 0; i < packets[unit].size(); ++i) {
            std::uint32_t const frame = 10 * unit + i;
            std::uint32_t const size = static_cast<std::uint32_t>(packets[unit][i].size()) + (i == 0 ? 7 : 0);
            EXPECT_EQ(table->pictureOffsetForIndex(frame), at) << frame;
            EXPECT_EQ(table->pictureSizeForIndex(frame), size) << frame;
            EXPECT_EQ(table->sampleFlagsForIndex(frame), i == 0 ? 0u : 1u) << frame;
            at += size;
        }
        // Each of the four elements: 320 sample frames of two A-law
        // channels a picture, the made-up frames included.
        for (std::uint16_t e = 0; e < 4; ++e)
            for (std::uint32_t i = 0; i < 10; ++i)
                EXPECT_EQ(table->soundOffsetForIndex(10 * unit + i, e),
                          static_cast<std::uint64_t>(MadeUpIndexTable::offsetOf(unit, static_cast<std::int8_t>(e + 2))) +
                              24 + 640 * i);
    }
    std::vector<int> counts;
    for (std::uint32_t i = 0; i < 20; ++i)
        counts.push_back(table->pictureFrameCountForIndex(i));
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 0, 0}));
    // Beyond the table: a range error, never a read out of bounds.
    EXPECT_THROW(table->pictureOffsetForIndex(20), std::out_of_range);
    EXPECT_THROW(table->soundOffsetForIndex(20, 0), std::out_of_range);
    EXPECT_THROW(table->soundOffsetForIndex(0, 4), std::out_of_range);
}

TEST(SampleTables, ProxyFailures)
{
    struct Case {
        int numerator;
        int denominator;
        bool picture;
        char const* name;
        char const* reason;
    } const cases[] = {
        {50, 1, true, "Unknown Proxy Format", "Unknown format (frame rate) of 4"},
        {25, 1, false, "No essence while importing proxy", "No essence while importing proxy"},
    };
    for (Case const& c : cases) {
        std::shared_ptr<MadeUpIndexTable> index;
        auto file = indexedClip(shapeOf(3, c.numerator, c.denominator, 10), index);
        Foundation::Dictionary unit = editUnit(proxyPacket({proxyVOP(0, 0, 0, 5, 40)}, 76800), {});
        if (!c.picture)
            unit.erase("Picture");
        file->units.push_back(unit);
        MXFGDProxyConverter converter(LumoConverter::Importers{file});
        // 50/1 has no sound cadence either: that is what fails first.
        Raised const raised = raisedBy([&] { LumoSampleTable::sampleTableWithConverter(converter); });
        if (c.numerator == 50) {
            EXPECT_EQ(raised.reason, "Unknown format");
            continue;
        }
        EXPECT_EQ(raised.name, c.name);
        EXPECT_EQ(raised.reason, c.reason);
    }
}
