// The writing driver over made-up sources: what it refuses before writing,
// the layouts of its files read back with our own reader, its partitioning
// of long-GOP clips, its system items and the closing metadata of a clip
// whose length was not known.
#include "DriverTestSupport.h"

#include "FrontEnd/PaldEssenceContainers.h"
#include "Labels/EssenceLabels.h"
#include "Stream/PartitionKeys.h"
#include "Stream/tests/WritingTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <streambuf>
#include <string>

namespace {

using namespace PaldEssenceFormat;

constexpr unsigned char StatusOctet = 14;
constexpr unsigned char ClosedComplete = 0x04;

// I pictures every `gop` edit units (0: only the first), P pictures between.
std::vector<Bytes> longGOPPictures(std::size_t units, std::size_t gop)
{
    std::vector<Bytes> pictures;
    for (std::size_t unit = 0; unit < units; ++unit) {
        bool const intra = gop == 0 ? unit == 0 : unit % gop == 0;
        pictures.push_back(intra ? syntheticPicture(1, 0, true, 1, 64 + unit % 7)
                                 : syntheticPicture(2, 0, false, -1, 32 + unit % 5));
    }
    return pictures;
}

std::shared_ptr<SyntheticSource> longGOPSource(std::vector<Bytes> const& pictures, std::uint16_t maxGOP)
{
    auto record = driverRecord(MPEGHD, static_cast<std::int64_t>(pictures.size()));
    record->maxGOP = maxGOP;
    auto source = std::make_shared<SyntheticSource>(record, pictures.size());
    source->picture = [&pictures](std::uint64_t unit) { return pictures[unit]; };
    return source;
}

TEST(PaldDriver, RefusesWhatItCannotWriteBeforeWritingAnything)
{
    struct Case {
        char const* name;
        Enum format;
        std::function<void(PaldDefaultMetadata&)> change;
        char const* failure;
    } const cases[] = {
        {"proxy", Proxy, [](PaldDefaultMetadata&) {}, "assertion failure: valid essence format"},
        {"no format", NotSet, [](PaldDefaultMetadata&) {}, "assertion failure: valid essence format"},
        {"DV at 24000/1001", DV, [](PaldDefaultMetadata& m) { m.editRate = {24000, 1001}; },
         "assertion failure: valid edit rate"},
        {"D-10 at 45 Mb/s", D10, [](PaldDefaultMetadata& m) { m.bitRate = 45000000; },
         "assertion failure: valid bit rate"},
        {"256 channels", DV, [](PaldDefaultMetadata& m) { m.channelCount = 256; },
         "assertion failure: valid audio channel count"},
        // 257 delta entries leave the longest partition's entries no room.
        {"index beyond its region", MPEGHD, [](PaldDefaultMetadata& m) { m.channelCount = 255; },
         "assertion failure: index table segment fits its partition"},
        {"header metadata beyond its region", D10,
         [](PaldDefaultMetadata& m) { m.productIdentification.companyName = std::wstring(8000, L'x'); },
         "assertion failure: header metadata fits its partition"},
        {"model refused", DV, [](PaldDefaultMetadata& m) { m.channelCount = 2; },
         "assertion failure: valid audioChannels count"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = driverRecord(c.format == NotSet || c.format == Proxy ? D10 : c.format, 3);
        record->essenceFormat = c.format;
        c.change(*record);
        auto source = std::make_shared<SyntheticSource>(record, 3);
        auto out = std::make_shared<std::ostringstream>();
        try {
            createPaldDriver(source)->drive(createPaldWriter(out));
            ADD_FAILURE() << "no contract failure";
        } catch (util::assertion_failure const& failure) {
            EXPECT_STREQ(failure.what(), c.failure);
        }
        EXPECT_EQ(out->str().size(), 0u);
        EXPECT_EQ(source->advances, 0u);
    }

    auto source = std::make_shared<SyntheticSource>(driverRecord(D10, 1), 1);
    EXPECT_CONTRACT(createPaldDriver(source)->drive(nullptr), "writer is present");
    EXPECT_CONTRACT(createPaldDriver(nullptr)->drive(std::make_shared<RecordingWriter>()), "source is present");
    source->metadata = nullptr;
    EXPECT_CONTRACT(createPaldDriver(source)->drive(std::make_shared<RecordingWriter>()),
                    "master metadata is present");
}

// A D-10 or DV file is one header partition and an empty footer; its
// constant-size index must describe where every element of every edit unit
// really is.
TEST(PaldDriver, StandardDefinitionElementsAreWhereTheIndexSays)
{
    struct Case {
        Enum format;
        std::vector<KLVKey> elements;
    } const cases[] = {
        {D10, {SDTICPSystemMetadataPackKey, D10PictureElementKey, D10SoundElementKey}},
        {DV,
         {SDTICPSystemMetadataPackKey, DVFrameWrappedElementKey, clipSoundKey(0, 4), clipSoundKey(1, 4),
          clipSoundKey(2, 4), clipSoundKey(3, 4)}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.format);
        auto source = std::make_shared<SyntheticSource>(driverRecord(c.format, 3), 3);
        source->pictureSize = c.format == DV ? 144000 : 250000;
        std::string const file = driveToBytes(source);
        ClipRead const read = readClip(file);
        EXPECT_EQ(read.findings, std::vector<std::string>{});
        EXPECT_TRUE(read.randomIndex.empty());
        ASSERT_EQ(read.partitions.size(), 2u);
        PartitionRead const& header = read.partitions[0];
        EXPECT_EQ(header.key, HeaderClosedCompletePartitionPackKey);
        EXPECT_EQ(header.value.headerByteCount, 15872u);
        EXPECT_EQ(header.value.indexByteCount, 512u);
        EXPECT_EQ(header.value.indexSID, 1u);
        EXPECT_EQ(header.value.bodySID, 2u);
        EXPECT_EQ(header.value.kagSize, 512u);
        EXPECT_TRUE(header.value.essenceContainers == getEssenceContainers(c.format, source->metadata->bitRate,
                                                                           source->metadata->editRate));
        PartitionRead const& footer = read.partitions[1];
        EXPECT_EQ(footer.key, FooterClosedCompletePartitionPackKey);
        // Filled in once the footer is written: no random index points to it.
        EXPECT_EQ(header.value.footerPartition, footer.value.thisPartition);
        EXPECT_EQ(footer.value.headerByteCount + footer.value.indexByteCount + footer.value.indexSID +
                      footer.value.bodySID + footer.value.bodyOffset,
                  0u);

        ASSERT_EQ(read.segments.size(), 1u);
        MXFIndexTableSegment const& segment = read.segments[0];
        ASSERT_EQ(segment.deltaEntryArray.size(), c.elements.size());
        EXPECT_EQ(footer.value.thisPartition - header.bodyStart(), 3u * segment.editUnitByteCount);
        for (unsigned unit = 0; unit < 3; ++unit)
            for (std::size_t e = 0; e < c.elements.size(); ++e) {
                unsigned long long const at = header.bodyStart() + unit * segment.editUnitByteCount +
                                              segment.deltaEntryArray[e].elementDelta;
                auto const [key, value] = elementAt(file, at);
                EXPECT_EQ(key, c.elements[e]) << "unit " << unit << " element " << e;
                if (e == 1) {
                    EXPECT_EQ(value.size(), source->pictureSize);
                }
            }
    }
}

// Long-GOP clips at 25/1 are cut into body partitions of at most 250 edit
// units, before an I picture once a GOP of the declared longest length might
// no longer fit; a stream whose GOPs are longer than that, or that has no
// further I picture, is cut when the partition is full.
TEST(PaldDriver, LongGOPPartitions)
{
    struct Case {
        char const* name;
        std::size_t gop;
        std::uint16_t maxGOP;
        std::vector<std::int64_t> partitions;
    } const cases[] = {
        {"I every 12", 12, 12, {240, 240, 120}},
        {"one I picture", 0, 12, {250, 250, 100}},
        {"GOPs longer than declared", 300, 12, {250, 250, 100}},
        {"no longest GOP declared", 12, 0, {250, 250, 100}},
        // Every GOP might be too long: each I picture opens a partition.
        {"longest GOP beyond a partition", 12, 300, std::vector<std::int64_t>(50, 12)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        LongGOPClip clip;
        clip.pictures = longGOPPictures(600, c.gop);
        clip.channels = 2;
        std::string const file = driveToBytes(longGOPSource(clip.pictures, c.maxGOP));
        ClipRead const read = readClip(file);
        EXPECT_EQ(read.findings, std::vector<std::string>{});

        std::vector<std::int64_t> durations;
        for (MXFIndexTableSegment const& segment : read.segments)
            durations.push_back(segment.indexDuration);
        EXPECT_EQ(durations, c.partitions);
        expectEntriesMatchBytes(file, read, clip);

        // Header, one body partition per segment, footer; the first body
        // partition has no index, each later one the segment before it, the
        // footer the last.
        ASSERT_EQ(read.partitions.size(), c.partitions.size() + 2);
        EXPECT_EQ(read.partitions.front().value.bodySID, 0u);
        for (std::size_t i = 1; i < read.partitions.size(); ++i) {
            PartitionRead const& p = read.partitions[i];
            bool const last = i + 1 == read.partitions.size();
            EXPECT_TRUE(last ? isFooterPartitionKey(p.key) : isBodyPartitionKey(p.key));
            EXPECT_EQ(p.key[StatusOctet], ClosedComplete);
            EXPECT_EQ(p.value.indexByteCount, i == 1 ? 0u : 4096u);
            EXPECT_EQ(p.value.indexSID, i == 1 ? 0u : 1u);
            EXPECT_EQ(p.value.bodySID, last ? 0u : 2u);
        }
        ASSERT_EQ(read.randomIndex.size(), read.partitions.size());
        for (std::size_t i = 0; i < read.partitions.size(); ++i)
            EXPECT_EQ(read.randomIndex[i].byteOffset, read.partitions[i].value.thisPartition);
    }
}

TEST(PaldDriver, EmptySource)
{
    for (Enum const format : {D10, DV, MPEGHD}) {
        SCOPED_TRACE(format);
        ClipRead const read = readClip(driveToBytes(std::make_shared<SyntheticSource>(driverRecord(format, 0), 0)));
        EXPECT_EQ(read.findings, std::vector<std::string>{});
        EXPECT_GT(read.metadataSets, 0u);
        ASSERT_EQ(read.partitions.size(), 2u);
        EXPECT_TRUE(isHeaderPartitionKey(read.partitions[0].key));
        EXPECT_TRUE(isFooterPartitionKey(read.partitions[1].key));
        EXPECT_EQ(read.partitions[1].value.indexSID, 0u);
        if (format == MPEGHD) {
            EXPECT_EQ(read.segments.size(), 0u);
            EXPECT_EQ(read.randomIndex.size(), 2u);
        } else {
            EXPECT_EQ(read.segments.size(), 1u);
            EXPECT_EQ(read.partitions[0].bodyStart(), read.partitions[1].value.thisPartition);
            EXPECT_TRUE(read.randomIndex.empty());
        }
    }
}

TEST(PaldDriver, SystemItems)
{
    auto source = std::make_shared<SyntheticSource>(driverRecord(DV, 3), 3);
    source->pictureSize = 144000;
    source->umid = UMID(UMID::MixedComponents, UMID::Extended);
    source->timestamp = [](std::uint64_t unit) {
        SMPTE326MDateTime stamp{};
        stamp[0] = unit == 1 ? 0 : 0x81;
        stamp[16] = static_cast<unsigned char>(unit);
        return stamp;
    };
    source->extra = [](std::uint64_t unit) { return std::vector<unsigned char>(unit == 1 ? 10 : 0, 0xEE); };
    auto writer = std::make_shared<RecordingWriter>();
    createPaldDriver(source)->drive(writer);

    ASSERT_EQ(writer->systemItems.size(), 3u);
    for (std::uint64_t unit = 0; unit < 3; ++unit) {
        SCOPED_TRACE(unit);
        RecordingWriter::SystemItem const& item = writer->systemItems[unit];
        EXPECT_EQ(item.pack.bitmap, unit == 1 ? 0x4C : 0x5C);
        EXPECT_EQ(item.pack.contentPackageRate, 4);
        EXPECT_EQ(item.pack.continuityCount, unit);
        EXPECT_EQ(item.pack.label, getSystemEssenceContainer(DV, 25000000, {25, 1}));
        EXPECT_EQ(item.pack.creationDateTime, SMPTE326MDateTime{});
        EXPECT_EQ(item.pack.userDateTime, source->timestamp(unit));
        MXFSystemLocalItems expected{{0x83, source->umid.bytes()}};
        if (unit == 1)
            expected.push_back({0x88, std::vector<unsigned char>(10, 0xEE)});
        EXPECT_EQ(item.items, expected);
    }
}

TEST(PaldDriver, ContinuityCountWraps)
{
    auto source = std::make_shared<SyntheticSource>(driverRecord(D10, 65537), 65537);
    auto writer = std::make_shared<RecordingWriter>();
    createPaldDriver(source)->drive(writer);
    ASSERT_EQ(writer->systemItems.size(), 65537u);
    EXPECT_EQ(writer->systemItems[65535].pack.continuityCount, 65535);
    EXPECT_EQ(writer->systemItems[65536].pack.continuityCount, 0);
}

// The system item is 512 octets: with a basic UMID, 132 octets of pack and
// UMID item and 3 of the extra item's tag and length leave 357 octets of
// extra data and a fill item, or exactly 377 without one. An edit unit whose
// extra data does not fit is refused before any of it is written.
TEST(PaldDriver, ExtraDataMustFitTheSystemItem)
{
    auto const written = [](std::size_t extra, std::uint64_t units) {
        auto source = std::make_shared<SyntheticSource>(driverRecord(D10, 2), units);
        source->extra = [extra](std::uint64_t unit) { return std::vector<unsigned char>(unit == 0 ? 0 : extra, 7); };
        auto out = std::make_shared<std::ostringstream>();
        try {
            createPaldDriver(source)->drive(createPaldWriter(out));
        } catch (util::assertion_failure const& failure) {
            EXPECT_STREQ(failure.what(), "assertion failure: extra data fits the system item");
            return std::optional<std::string>();
        }
        return std::optional<std::string>(out->str());
    };
    for (std::size_t const fits : {357u, 377u}) {
        std::optional<std::string> const file = written(fits, 2);
        ASSERT_TRUE(file) << fits;
        EXPECT_EQ(readClip(*file).findings, std::vector<std::string>{});
    }

    std::optional<std::string> const one = written(0, 1);
    ASSERT_TRUE(one);
    ClipRead const read = readClip(*one);
    unsigned long long const afterFirst = read.partitions.back().value.thisPartition;
    for (std::size_t const overflows : {358u, 376u, 378u}) {
        SCOPED_TRACE(overflows);
        auto source = std::make_shared<SyntheticSource>(driverRecord(D10, 2), 2);
        source->extra = [overflows](std::uint64_t unit) {
            return std::vector<unsigned char>(unit == 0 ? 0 : overflows, 7);
        };
        auto out = std::make_shared<std::ostringstream>();
        EXPECT_CONTRACT(createPaldDriver(source)->drive(createPaldWriter(out)), "extra data fits the system item");
        EXPECT_EQ(out->str().size(), afterFirst);
    }
}

// An output that keeps what is written but cannot seek, as a pipe.
class ForwardOnlyBuffer : public std::streambuf {
public:
    std::string octets;

protected:
    std::streamsize xsputn(char const* s, std::streamsize n) override
    {
        octets.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            octets.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
};

// The header carries the duration the master metadata declares; when that is
// unknown, or not what the source delivered, the footer carries the header
// metadata again with the real one, and where the output can seek back the
// header is rewritten with it. A forward-only output cannot correct a
// declared duration afterwards, so its header says it may change (open and
// incomplete) and the footer always closes it. MPEG HD pictures past the
// declared duration are the long GOP's origin and overrun: the declared
// duration stays the real one.
TEST(PaldDriver, ClosingMetadataCarriesTheRealDuration)
{
    struct Case {
        Enum format;
        std::int64_t declared;
        std::uint64_t delivered;
        bool seekable;
        // The clip's duration once written.
        std::int64_t duration;
    } const cases[] = {
        {D10, -1, 3, true, 3},    {MPEGHD, -1, 3, true, 3},  {DV, 5, 3, true, 3},     {MPEGHD, 5, 3, true, 3},
        {D10, 2, 3, true, 3},     {MPEGHD, -1, 0, true, 0},  {D10, 3, 3, true, 3},    {D10, -1, 3, false, 3},
        {MPEGHD, -1, 3, false, 3}, {DV, 5, 3, false, 3},     {MPEGHD, 5, 3, false, 3}, {D10, 3, 3, false, 3},
        {MPEGHD, 2, 3, true, 2},  {MPEGHD, 2, 3, false, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.declared) + " " + std::to_string(c.delivered) +
                     (c.seekable ? " seekable" : " forward only"));
        auto source = std::make_shared<SyntheticSource>(driverRecord(c.format, c.declared), c.delivered);
        source->pictureSize = c.format == DV ? 144000 : c.format == D10 ? 250000 : 0;
        if (c.format == MPEGHD)
            source->picture = [](std::uint64_t) { return syntheticPicture(1, 0, true, 1); };
        std::string file;
        if (c.seekable) {
            file = driveToBytes(source);
        } else {
            ForwardOnlyBuffer buffer;
            auto out = std::make_shared<std::ostream>(&buffer);
            createPaldDriver(source)->drive(createPaldWriter(out));
            file = buffer.octets;
        }
        EXPECT_EQ(readClip(file).findings, std::vector<std::string>{});

        MetadataRead const read = readMetadata(file);
        bool const closing = c.declared != c.duration || !c.seekable;
        ASSERT_EQ(read.models.size(), closing ? 2u : 1u);
        KLVKey const& headerKey = c.seekable       ? HeaderClosedCompletePartitionPackKey
                                  : c.declared < 0 ? HeaderClosedIncompletePartitionPackKey
                                                   : HeaderOpenIncompletePartitionPackKey;
        EXPECT_EQ(read.partitionKeys.front(), headerKey);
        std::vector<std::int64_t> const header = componentDurations(*read.models.front());
        EXPECT_EQ(header, std::vector<std::int64_t>(header.size(), c.seekable ? c.duration : c.declared));
        if (closing) {
            EXPECT_EQ(read.partitionKeys.back(), FooterClosedCompletePartitionPackKey);
            std::vector<std::int64_t> const footer = componentDurations(*read.models.back());
            EXPECT_EQ(footer, std::vector<std::int64_t>(header.size(), c.duration));
            // The same sets, so that a reader may take the footer's in place
            // of the header's.
            EXPECT_EQ(read.models.back()->instanceUID(), read.models.front()->instanceUID());
        }
    }
}

} // namespace
