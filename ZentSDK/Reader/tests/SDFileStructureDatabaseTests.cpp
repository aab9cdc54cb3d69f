// The byte layout of synthesized D-10 and DV files: element and edit-unit
// sizes, a file size on the 2048 grid for any frame count, the header and
// footer packs, the constant-rate index segment and the byte maps.
#include "ZentSDK/Reader/FileStructureDatabase/SDFileStructureDatabase.h"

#include "Labels/CommonLabels.h"
#include "LayoutTestSupport.h"
#include "ReaderTestSupport.h"
#include "ZentSDK/Reader/ClipLabels.h"
#include "ZentSDK/Reader/MetadataPreprocessor/MetadataPreprocessor.h"
#include "ZentSDK/SDKCommon/MXFUtil.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/DiscClipFolder.h"

#include <gtest/gtest.h>

#include <set>

using namespace ZENTCORE;
using namespace ZENTCORE::NS_ClipReader;
using Bytes = std::vector<unsigned char>;
namespace Codec = ZENTCORE::GDXML::NS_VIDEOCODEC;

namespace {

// Clip facts of a made-up SD clip.
class FakeSDClip : public MetadataPreprocessor {
public:
    // The 4000 header bytes all hold 0x22, so a fill item added behind them can be told apart from
    // the metadata. The default length is deliberately off the 512 grid: 4000 needs 96 more bytes
    // to reach 4096.
    FakeSDClip(Codec::VideoCodecTypeValue codec, MXFRational rate, unsigned frames, std::size_t header = 4000,
               unsigned channels = 4, std::uint32_t sampleSize = 3)
        : codec_(codec), rate_(rate), frames_(frames), channels_(channels), sampleSize_(sampleSize),
          header_(header, 0x22)
    {
    }

    std::uint32_t getNumberOfFrames() const override { return frames_; }
    MXFRational getEditRate() const override { return rate_; }
    std::uint32_t getNumberOfAudioChannels() const override { return channels_; }
    // Size and bytes both come from header_, so the two answers cannot disagree.
    std::uint64_t getHeaderMetadataSize() const override { return header_.size(); }
    std::vector<unsigned char> const& getHeaderMetadata() const override { return header_; }
    std::uint32_t getAudioSampleSize(unsigned int) const override { return sampleSize_; }
    MXFRational getAudioSampleRate(unsigned int) const override { return {48000, 1}; }
    GDXML::VideoCodecType const& getVideoCodec() const override { return codec_; }
    bool isD10() const override { return codec_.isMivo(); }
    bool isDV() const override { return codec_.isDV(); }
    bool isHD() const override { return codec_.isMPEG2HD(); }
    // The picture payload alone, before the key, length and fill that make it an element. The row
    // follows the rate's denominator and the column is the distance from VIDEOCODEC_MIVO30, so
    // only the three MIVO codecs give a valid column. MIVO50 at 25/1 reads row 0, column 2:
    // 250000.
    std::uint64_t getD10PictureDataSize() const override
    {
        static constexpr std::uint64_t sizes[2][3] = {{150000, 200000, 250000}, {125125, 166833, 208541}};
        return sizes[rate_.denominator == 1 ? 0 : 1][codec_.getValue() - Codec::VIDEOCODEC_MIVO30];
    }
    // Zero means no ancillary data, which is why the edit unit sums expected below have no term
    // for it.
    std::uint64_t getS436MDataSize() const override { return 0; }
    MXFUID getIndexInstanceUID(unsigned int n) const override { return uids_.get(n + 59); }

private:
    GDXML::VideoCodecType codec_;
    MXFRational rate_;
    unsigned frames_, channels_;
    std::uint32_t sampleSize_;
    std::vector<unsigned char> header_;
    InstanceUIDGenerator uids_{MXFUID(MXFUID::Octets{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6})};
};

// The container labels compared here share their first thirteen bytes; only the last three tell
// them apart.
KLVKey label(unsigned char a, unsigned char b, unsigned char c)
{
    return createKLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x02, a, b, c);
}

} // namespace

TEST(SDFileStructureDatabase, ElementAndEditUnitSizesByCodecAndRate)
{
    // One row per codec and rate. In the DV rows audio and editUnit are 0, which is a marker and
    // not an expected size: the loop then takes the sound element size from the layout and checks
    // the edit unit as a sum built on it.
    struct Case {
        char const* name;
        Codec::VideoCodecTypeValue codec;
        MXFRational rate;
        unsigned channels;
        std::uint32_t sampleSize;
        // Element sizes include a 16-byte key, a 4-byte length and fill up to 512. For D-10 50 at
        // 25/1, 250000 + 20 = 250020 rounds up to 489 * 512 = 250368.
        long long picture;
        // A D-10 sound element has eight 4-byte slots per sample whatever the channel count or
        // sample size. At 25/1 that is 1920 * 32 + 4 + 20 = 61464, filled to 61952. At 30000/1001
        // the size must hold the longer frames of 1602 samples: 51288, filled to 51712.
        std::uint32_t audio, editUnit;
        std::vector<KLVKey> containers;
    } const cases[] = {
        {"D-10 50 625", Codec::VIDEOCODEC_MIVO50, {25, 1}, 4, 3, 250368, 61952, 312832, {label(0x01, 0x01, 0x01)}},
        {"D-10 30 525", Codec::VIDEOCODEC_MIVO30, {30000, 1001}, 8, 2, 125440, 51712, 512 + 125440 + 51712,
         {label(0x01, 0x06, 0x01)}},
        {"D-10 40 625", Codec::VIDEOCODEC_MIVO40, {25, 1}, 4, 3, 200192, 61952, 512 + 200192 + 61952,
         {label(0x01, 0x03, 0x01)}},
        {"DV 411 525", Codec::VIDEOCODEC_DV25DATA_411, {30000, 1001}, 4, 2, 120320, 0, 0,
         {label(0x02, 0x01, 0x01), label(0x06, 0x03, 0x00)}},
        {"DV 420 625", Codec::VIDEOCODEC_DV25DATA_420, {25, 1}, 4, 2, 144384, 0, 0,
         {label(0x02, 0x02, 0x01), label(0x06, 0x03, 0x00)}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const facts = std::make_shared<FakeSDClip>(c.codec, c.rate, 10, 4000, c.channels, c.sampleSize);
        auto const layout = SDFileStructureDatabase::create(facts);
        EXPECT_EQ(layout->getPictureElementSize(), c.picture);
        std::uint32_t const audio = c.audio != 0 ? c.audio : layout->getAudioElementSize();
        if (c.audio != 0) {
            EXPECT_EQ(layout->getAudioElementSize(), c.audio);
            EXPECT_EQ(layout->getEditUnitSize(), c.editUnit);
        } else {
            // DV carries one sound element per channel, where D-10 has a single one for all
            // channels. The leading 512 is the system item's share of the edit unit.
            EXPECT_EQ(layout->getEditUnitSize(), 512 + c.picture + c.channels * audio);
        }
        EXPECT_EQ(layout->getNumberOfPartitions(), 2u);
        // The essence follows the index segment inside the header partition, so header and footer
        // are the only two partitions.
        EXPECT_EQ(layout->getNumberOfBodyPartitions(), 0u);
        EXPECT_TRUE(layout->getRandomIndexPack().empty());

        // The one segment: 512 bytes, constant rate, deltas by element.
        Bytes const& segment = layout->getIndexTableSegment(3);
        // An assertion and not an expectation, so that a segment of the wrong size is not decoded.
        ASSERT_EQ(segment.size(), 512u);
        auto const segments = decodeSegments(segment);
        ASSERT_EQ(segments.size(), 1u);
        EXPECT_EQ(segments[0].editUnitByteCount, layout->getEditUnitSize());
        EXPECT_EQ(segments[0].indexEditRate, c.rate);
        // With a constant edit unit size a position is just the edit unit number times
        // editUnitByteCount, so no entry per edit unit is needed.
        EXPECT_TRUE(segments[0].indexEntryArray.empty());
        // The first two deltas are the system item at 0 and the picture at 512, the same for both
        // formats.
        std::vector<MXFDeltaEntry> deltas{{0, 0, 0}, {0, 0, 512}};
        auto const V = static_cast<std::uint32_t>(c.picture);
        // The comparison tells D-10 from DV by enumerator order, so the DV values in the table
        // have to sort below VIDEOCODEC_MIVO30. D-10 50 ends with one sound delta at 512 + 250368
        // = 250880; a DV row with four channels gets four, each one sound element after the last.
        if (c.codec >= Codec::VIDEOCODEC_MIVO30)
            deltas.push_back({0, 0, 512 + V});
        else
            for (std::uint32_t ch = 0; ch < c.channels; ++ch)
                deltas.push_back({0, 0, 512 + V + ch * audio});
        EXPECT_EQ(segments[0].deltaEntryArray, deltas);

        // Header and footer packs; any partition past 0 is the footer.
        Pack const header = decodePack(*layout->getPartitionPack(0));
        Pack const footer = decodePack(*layout->getPartitionPack(1));
        EXPECT_EQ(*layout->getPartitionPack(1), *layout->getPartitionPack(7));
        EXPECT_EQ(header.key, sdPartitionPackKey(0));
        EXPECT_EQ(footer.key, sdPartitionPackKey(1));
        EXPECT_EQ(header.containers, c.containers);
        EXPECT_EQ(footer.containers, c.containers);
        EXPECT_EQ(header.pattern, OP1aLabel);
        // headerBytes counts the metadata with its trailing fill, not the size the clip facts
        // report.
        EXPECT_EQ(header.headerBytes, layout->getHeaderMetadata().size());
        EXPECT_EQ(header.indexBytes, 512u);
        EXPECT_EQ(header.indexSID, 1u);
        EXPECT_EQ(header.bodySID, 2u);
        EXPECT_EQ(footer.thisPartition, static_cast<unsigned long long>(layout->getFooterExtent().start));
        EXPECT_EQ(header.footer, footer.thisPartition);
        // Adding the five fields checks them all for zero at once. A previous of 0 is also the
        // true offset of the header partition.
        EXPECT_EQ(footer.headerBytes + footer.indexBytes + footer.indexSID + footer.bodySID + footer.previous, 0u);
    }

    // Rates no SD container names.
    EXPECT_EQ(sdkRefusal([] {
                  SDFileStructureDatabase::create(
                      std::make_shared<FakeSDClip>(Codec::VIDEOCODEC_MIVO50, MXFRational{24, 1}, 10));
              }),
              "-1: edit rate = 24/1");
    // The rate 25/1 is accepted in the table above, so here it is the codec that is refused.
    EXPECT_EQ(sdkRefusal([] {
                  SDFileStructureDatabase::create(
                      std::make_shared<FakeSDClip>(Codec::VIDEOCODEC_MPEG2HD35_1920_1080_MP_HL, MXFRational{25, 1}, 10));
              }),
              "-1: video codec = 15");
}

TEST(SDFileStructureDatabase, FileSizeIsOnTheGridOfTwoKilobytes)
{
    std::set<long long> growths;
    // An edit unit of 312832 bytes leaves 1536 over a multiple of 2048, so the padding needed
    // repeats every four frames. Frame counts 0 to 3 need 512, 1024, 1536 and 0 extra bytes, and
    // eight counts run through that cycle twice.
    for (unsigned frames = 0; frames < 8; ++frames) {
        SCOPED_TRACE(frames);
        auto const layout =
            SDFileStructureDatabase::create(std::make_shared<FakeSDClip>(Codec::VIDEOCODEC_MIVO50, MXFRational{25, 1}, frames));
        long long const size = layout->getFileSize();
        EXPECT_EQ(size % 2048, 0);
        long long const F = static_cast<long long>(layout->getHeaderMetadata().size());
        // The 1536 is three blocks of 512: header pack, index segment and footer pack. With no
        // frames, 1536 + 4096 = 5632 is off the grid, so F grows to 4608 and the file is 6144
        // bytes.
        EXPECT_EQ(size, 1536 + F + frames * 312832ll);
        growths.insert(F - 4096); // 4000 bytes fill to 4096 on the 512 grid
        EXPECT_EQ(layout->getHeaderExtent().size, 512 + F + 512);
        EXPECT_EQ(layout->getBodyExtent().size, frames * 312832ll);
        EXPECT_EQ(layout->getFooterExtent().size, 512);
        Bytes const& header = layout->getHeaderMetadata();
        EXPECT_EQ(KLVKey(header.data() + 4000), FillItemKey);
        // The fill key takes bytes 4000 to 4015 and byte 4016 opens the length, whose value is in
        // the next three. The fill's content starts at 4020 and runs to the end of the metadata,
        // so F = 4608 gives 588.
        EXPECT_EQ(bigEndian(header, 4017, 3), static_cast<unsigned long long>(F - 4020));
    }
    EXPECT_EQ(growths, (std::set<long long>{0, 512, 1024, 1536}));
}

TEST(SDFileStructureDatabase, MapsBetweenBytesAndEditUnits)
{
    unsigned const T = 10;
    auto const layout =
        SDFileStructureDatabase::create(std::make_shared<FakeSDClip>(Codec::VIDEOCODEC_MIVO50, MXFRational{25, 1}, T));
    long long const body = layout->getBodyExtent().start;
    long long const footer = layout->getFooterExtent().start;
    long long const E = layout->getEditUnitSize();
    for (unsigned eu = 0; eu < T; ++eu) {
        ByteExtent const e = layout->getExtentFromEditUnit(eu);
        EXPECT_EQ(e.start, body + eu * E);
        // sup() is the first byte after the extent, so sup() - 1 tests the last byte that still
        // belongs to the edit unit.
        EXPECT_EQ(layout->getEditUnitFromByteOffset(e.sup() - 1), eu);
    }
    // The edit unit number one past the last is accepted and gives an empty extent where the
    // footer starts.
    EXPECT_EQ(layout->getExtentFromEditUnit(T).start, footer);
    EXPECT_EQ(layout->getExtentFromEditUnit(T).size, 0);
    EXPECT_EQ(layout->getPartitionFromByteOffset(footer - 1), 0u);
    EXPECT_EQ(layout->getPartitionFromByteOffset(footer), 1u);
    EXPECT_EQ(layout->getEditUnitExtentFromPartition(0).size, T);
    EXPECT_EQ(layout->getEditUnitExtentFromPartition(1).size, 0u);

    // An edit unit counts in full as soon as one of its bytes is in the range, so two bytes across
    // a boundary give two units. The footer range gives an empty extent at T, not at 0. The last
    // range starts at unit 3 and runs past the end of the file, and is cut to the 7 units that
    // exist.
    struct Case {
        char const* name;
        ByteExtent bytes;
        EditUnitExtent units;
    } const cases[] = {
        {"inside the header", {0, body}, {0, 0}},
        {"inside the footer", {footer, 512}, {T, 0}},
        {"the header and edit unit 0", {0, body + 1}, {0, 1}},
        {"across two edit units", {body + E - 1, 2}, {0, 2}},
        {"into the footer", {body + 3 * E, footer - body}, {3, T - 3}},
    };
    for (Case const& c : cases) {
        EditUnitExtent const units = layout->getEditUnitExtentFromExtent(c.bytes);
        EXPECT_EQ(units.start, c.units.start) << c.name;
        EXPECT_EQ(units.size, c.units.size) << c.name;
    }
    // Edit units past the end are trimmed away.
    ByteExtent const tail = layout->getExtentFromEditUnitExtent({T - 2, 5});
    EXPECT_EQ(tail.start, body + (T - 2) * E);
    EXPECT_EQ(tail.size, 2 * E);
}

TEST(SDFileStructureDatabaseFixtures, LaysOutTheFixtures)
{
    for (std::string const name : {"d10_50_625", "d10_30_525", "dv_625", "dv_525"}) {
        SCOPED_TRACE(name);
        DiscClip const& clip = discClipFixture(name);
        auto const cache = VolumeMetadataCache::create(util::widen(clip.disc));
        auto const index = std::make_shared<GDXML::IndexFileManager>();
        index->parse(*cache->getIndexStream());
        auto const facts =
            MetadataPreprocessor::create(cache, index, util::widen(clip.disc), clip.spec.clipId, 0, true);
        // Goes through the general factory, so the choice of the SD layout from a real clip's
        // facts is tested along with the layout.
        auto const layout = createFileStructureDatabase(facts);
        EXPECT_EQ(layout->getFileSize() % 2048, 0);
        EXPECT_EQ(layout->getBodyExtent().size,
                  static_cast<long long>(clip.duration) * layout->getExtentFromEditUnit(0).size);
        // The 20 is key and length, as in the made-up clips. The DV sizes follow the same rule:
        // 144000 + 20 fills to 144384 and 120000 + 20 to 120320.
        EXPECT_EQ(layout->getPictureElementSize(),
                  clip.d10 ? static_cast<long long>(MXF::getFilledSize(20 + clip.d10PictureDataSize, 512, 0))
                           : (clip.editRate.denominator == 1 ? 144384 : 120320));
    }
}
