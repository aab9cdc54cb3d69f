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

// The converter of a full-resolution format (0 D-10, 1 DV, 2 MPEG HD) for a
// file.
std::shared_ptr<LumoConverter> converterFor(int essenceFormat, std::shared_ptr<FakeImporter> const& file)
{
    LumoConverter::Importers const importers{file};
    if (essenceFormat == 0)
        return std::make_shared<RUZU10Converter>(importers);
    if (essenceFormat == 1)
        return std::make_shared<MXFDVConverter>(importers);
    return std::make_shared<MXFMPEGHDConverter>(importers);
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

namespace {

// A file as file streams give it: no size of its own, its end found by
// seeking.
class SizelessStream : public MemoryStream {
public:
    using MemoryStream::MemoryStream;
    long long fileSize() override { return 0; }
};

} // namespace

TEST(SampleTables, ACutFileGivesTheEditUnitsItHoldsWhole)
{
    // Edit units every 100000 bytes; the picture of unit u at 11000 + u x
    // 100000 (DV and MPEG HD 20 bytes further), its sound of track t at
    // 21000 + t x 10000 (D-10 24 bytes further: one track of 1920 AES3
    // frames of 32 bytes; DV and MPEG HD 20: 1920 samples of 2 bytes). A
    // unit is held when its picture and every track's sound end inside the
    // file: D-10 unit u ends at 82464 + u x 100000 (its sound), a DV one at
    // 155020 + u x 100000 (its 144000-byte picture), an MPEG HD one at
    // 61020 + u x 100000 (its 50000-byte picture).
    struct Case {
        char const* name;
        int format;
        long long declared;
        std::size_t fileSize;
        bool sizeless;
        long long count;
    } const cases[] = {
        {"D-10, a damaged duration", 0, 1000000000000LL, 1000000, false, 10},
        {"DV, a damaged duration: the tenth picture runs past the end", 1, 1LL << 40, 1000000, false, 9},
        {"D-10, the duration inside the file", 0, 7, 1000000, false, 7},
        {"D-10, the last sound byte of unit 9 inside", 0, 100, 982464, false, 10},
        {"D-10, the last sound byte of unit 9 cut", 0, 100, 982463, false, 9},
        {"D-10, from a stream without a size", 0, 100, 982463, true, 9},
        {"MPEG HD, index entries past the cut", 2, 12, 1000000, false, 10},
        {"MPEG HD, the last picture byte of unit 9 cut", 2, 12, 961019, true, 9},
        {"DV, all whole", 1, 3, 1000000, true, 3},
    };
    for (Case const& c : cases) {
        std::shared_ptr<MadeUpIndexTable> index;
        auto file = indexedClip(shapeOf(c.format, 25, 1, c.format == 2 ? 12 : c.declared), index);
        if (c.format == 2)
            index->count = c.declared;
        std::vector<std::uint8_t> const bytes(c.fileSize);
        std::shared_ptr<MemoryStream> const stream =
            c.sizeless ? std::make_shared<SizelessStream>(bytes) : std::make_shared<MemoryStream>(bytes);
        // Whoever reads next finds the stream where it was.
        stream->seek(300, 0);
        file->setStream(stream);
        std::shared_ptr<LumoConverter> const converter = converterFor(c.format, file);
        EXPECT_EQ(LumoSampleTable::sampleTableWithConverter(*converter)->indexCount(), c.count) << c.name;
        EXPECT_EQ(stream->seek(0, 1), 300) << c.name;
    }

    // A file that holds no edit unit whole fails as a conversion of it does.
    std::shared_ptr<MadeUpIndexTable> index;
    auto file = indexedClip(shapeOf(0, 25, 1, 7), index);
    file->setStream(std::make_shared<SizelessStream>(std::vector<std::uint8_t>(82463)));
    std::shared_ptr<LumoConverter> const converter = converterFor(0, file);
    Raised const raised = raisedBy([&] { LumoSampleTable::sampleTableWithConverter(*converter); });
    EXPECT_EQ(raised.status, -19);
    EXPECT_EQ(raised.reason, "The media file ended after 0 of 7 edit units");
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
