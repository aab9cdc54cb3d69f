// The card box reader over small boxes built here: the structural rules
// with their texts and codes, the tables the views hold, and the bounds
// that keep a damaged file from reading outside itself.
#include "WexoFile/WexoBox.h"

#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

using namespace nsWexoFile;
using nsWexoException::WexoException;

namespace {

using Bytes = std::vector<unsigned char>;

// Writes `value` most significant byte first. The loop fills from the last byte back and shifts by
// eight bits a step, so be(0x1234, 4) gives 00 00 12 34. Bits above `width` bytes are dropped, and
// a width over eight gives leading zeros, as be(0, 12) does in mdia().
Bytes be(std::uint64_t value, std::size_t width)
{
    Bytes bytes(width);
    for (std::size_t i = width; i-- > 0; value >>= 8)
        bytes[i] = static_cast<unsigned char>(value);
    return bytes;
}

// Joins the parts in the order given. An empty part adds nothing, which is how a test leaves a box
// out of a VideoTable.
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (auto const& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes text(std::string const& characters)
{
    return Bytes(characters.begin(), characters.end());
}

// The size field counts its own eight header bytes, so a payload of 4 bytes gives a size of 12.
// `type` must have exactly four characters, since nothing pads or cuts it; hence the blank in "xml
// ".
Bytes box(std::string const& type, Bytes const& payload)
{
    return cat({be(payload.size() + 8, 4), text(type), payload});
}

Bytes box(std::string const& type, std::initializer_list<Bytes> children)
{
    return box(type, cat(children));
}

// A table box: version and flags, count, entries of 32-bit fields.
Bytes table(std::string const& type, std::vector<std::vector<std::uint32_t>> const& entries)
{
    // The count is taken from the list, so it agrees with the entries stored. A test that needs a
    // false count has to build its box by hand, as manyStts and manyChunks do.
    Bytes payload = cat({be(0, 4), be(entries.size(), 4)});
    for (auto const& entry : entries)
        for (auto field : entry)
            payload = cat({payload, be(field, 4)});
    return box(type, payload);
}

// The payload is 4 + 72 + 4 + 4 = 84 bytes, with the size in its last eight as 16.16 values, so
// 1920 pixels is 1920 << 16. The version is the top byte of the first word: 0x01000007 is version
// 1 with flags 7.
Bytes tkhd(std::uint32_t versionAndFlags, std::uint32_t width, std::uint32_t height)
{
    return box("tkhd", cat({be(versionAndFlags, 4), Bytes(72, 0), be(width, 4), be(height, 4)}));
}

// The subtype lies 8 bytes into the payload, after the version word and the type. It is what tells
// a video track from a sound track.
Bytes hdlr(std::string const& subtype)
{
    return box("hdlr", cat({be(0, 4), text("mhlr"), text(subtype), Bytes(14, 0)}));
}

// The remainder of an "mp4v" entry with an esds of one- or four-byte
// descriptor lengths.
Bytes mp4vRemainder(unsigned width, unsigned height, std::uint32_t maxBitRate, bool longLengths = false)
{
    // Both forms carry the same number: a byte with its top bit set announces another, and 0x80
    // adds only zero bits, so 80 80 80 0D is 13 just as 0D is. `n` must stay below 128, because
    // its value is written in a single byte.
    auto const length = [&](std::size_t n) { return longLengths ? cat({Bytes{0x80, 0x80, 0x80}, be(n, 1)}) : be(n, 1); };
    Bytes config = cat({Bytes{0x61, 0x11}, be(0, 3), be(maxBitRate, 4), be(maxBitRate, 4)});
    // The descriptors are built from the inside out, because a length counts the bytes that follow
    // it. With one-byte lengths `config` is 13 bytes and `es` 21, which makes the esds box 8 + 4 +
    // 2 + 21 = 35 bytes.
    Bytes es = cat({be(1, 2), Bytes{0}, Bytes{0x04}, length(config.size()), config, Bytes{0x06}, length(1), Bytes{2}});
    Bytes esds = box("esds", cat({be(0, 4), Bytes{0x03}, length(es.size()), es}));
    // 16 + 2 + 2 + 50 bytes put the esds box at offset 70 of the remainder.
    // SizesAndCountsMustFitTheirBox relies on that offset when it patches the box's size.
    return cat({Bytes(16, 0), be(width, 2), be(height, 2), Bytes(50, 0), esds});
}

// The 16 added to an entry's size are its own size, format, six zero bytes and the two-byte index.
// With `entries` above 1 the same entry is repeated, so the box is well formed and just the number
// of entries is unusual.
Bytes stsd(std::string const& format, Bytes const& remainder, unsigned entries = 1)
{
    Bytes payload = cat({be(0, 4), be(entries, 4)});
    for (unsigned i = 0; i < entries; ++i)
        payload = cat({payload, be(remainder.size() + 16, 4), text(format), Bytes(6, 0), be(1, 2), remainder});
    return box("stsd", payload);
}

// The rate is a 16.16 value: 48000 is 0xBB80, so 48 kHz is 0xBB800000. The channel count lies 8
// bytes into the remainder, with the sample size of 16 bits after it.
Bytes twosRemainder(unsigned channels)
{
    return cat({Bytes(8, 0), be(channels, 2), be(16, 2), be(0, 4), be(0xBB800000, 4)});
}

// `count` is passed apart from `sizes` so that a test can claim more samples than it stores. A
// `common` size other than 0 stands for every sample and goes with an empty list.
Bytes stsz(std::uint32_t common, std::vector<std::uint32_t> const& sizes, std::uint32_t count)
{
    Bytes payload = cat({be(0, 4), be(common, 4), be(count, 4)});
    for (auto size : sizes)
        payload = cat({payload, be(size, 4)});
    return box("stsz", payload);
}

// This box has no count of its own; the number of samples follows from its length, one octet for
// each after the version word.
Bytes sdtp(std::size_t samples)
{
    return box("sdtp", cat({be(0, 4), Bytes(samples, 0x26)}));
}

// A video sample table of three samples; each part may be replaced.
struct VideoTable {
    // The defaults agree with one another on three samples: one run in stts and ctts, three
    // dependency octets, three sizes, and one chunk of three. A test that changes one part must
    // keep the others in step, or a different rule may fail first.
    Bytes description = stsd("mp4v", mp4vRemainder(1920, 1080, 35000000));
    Bytes stts = table("stts", {{3, 1001}});
    Bytes ctts = table("ctts", {{3, 2002}});
    Bytes stss = table("stss", {{1}});
    Bytes dependencies = sdtp(3);
    // The fields are first chunk, samples per chunk and description index: from chunk 1 on, 3
    // samples each, of description 1.
    Bytes stsc = table("stsc", {{1, 3, 1}});
    Bytes sizes = stsz(0, {10, 20, 30}, 3);
    Bytes stco = table("stco", {{100}});
    // The order here is the one the reader expects of a video table. A member set to empty bytes
    // vanishes and the next box takes its place.
    Bytes bytes() const { return box("stbl", {description, stts, ctts, stss, dependencies, stsc, sizes, stco}); }
};

// One sample is 4 bytes, two channels of 16 bits, and three chunks of 1600 samples make up the
// 4800. There is no stss, ctts or sdtp, which the reader accepts of sound.
Bytes soundTable()
{
    return box("stbl", {stsd("twos", twosRemainder(2)), table("stts", {{4800, 1}}), table("stsc", {{1, 1600, 1}}),
                        stsz(4, {}, 4800), table("stco", {{500}, {700}, {900}})});
}

// The handler also picks the media header: "vide" takes a vmhd of 12 bytes, any other handler an
// smhd of 8. The media lasts 3003 units at 30000 a second, three samples of 1001.
Bytes mdia(std::string const& handler, Bytes const& stbl)
{
    return box("mdia", {box("mdhd", cat({be(0, 12), be(30000, 4), be(3003, 4), be(0, 4)})), hdlr(handler),
                        box("minf", {box(handler == "vide" ? "vmhd" : "smhd", Bytes(handler == "vide" ? 12 : 8, 0)),
                                     box("dinf", Bytes{}), stbl})});
}

// One edit: 3003 units long, starting at media time 1001, at rate 1.0 as a 16.16 value.
Bytes edts()
{
    return box("edts", {table("elst", {{3003, 1001, 0x10000}})});
}

Bytes videoTrak()
{
    return box("trak", {tkhd(7, 1920 << 16, 1080 << 16), edts(), mdia("vide", VideoTable().bytes())});
}

Bytes soundTrak()
{
    return box("trak", {tkhd(7, 0, 0), mdia("soun", soundTable())});
}

Bytes mvhd()
{
    return box("mvhd", Bytes(100, 0));
}

// The children follow the box header at once, with no version word between. The "xml " box does
// have one, so its document starts 4 bytes into its payload.
Bytes meta(std::string const& document = "<NonRealTimeMeta/>")
{
    return box("meta", {hdlr("mp7t"), box("xml ", cat({be(0, 4), text(document)}))});
}

// Reads the bytes as one box at the top level of a file.
struct ParsedBox {
    // The order of these members matters. The folder must exist before the stream opens a file in
    // it, and being declared first it is destroyed last, after the stream has closed.
    TemporaryFolder folder;
    std::ifstream stream;
    WexoBox parsed{true};

    explicit ParsedBox(Bytes const& bytes) : stream(folder.write("box", bytes), std::ios::binary)
    {
        parsed.Parse(stream);
    }
};

// `depth` movie boxes, each the first child of the one before.
Bytes nestedMovies(std::uint32_t depth)
{
    Bytes bytes;
    for (std::uint32_t level = 0; level < depth; ++level) {
        // The size at a level covers that box and those inside it: depth 3 gives 24, 16 and 8.
        // Every box therefore fits its parent, and the sizes give the reader no reason to stop
        // early.
        Bytes const header = cat({be(8 * (depth - level), 4), text("moov")});
        bytes.insert(bytes.end(), header.begin(), header.end());
    }
    return bytes;
}

// One case for runRows(): the bytes of a single box and either the failure they must give or a
// check of what was read.
struct Row {
    char const* name;
    Bytes bytes;
    // "" when the box reads; else the text after "Condition Failure- ".
    std::string failure;
    std::int32_t code = 0;
    std::function<void(WexoBox const&)> check = {};
};

// Runs the rows one after another; a failed expectation does not stop those that follow. The check
// runs inside the try, so a WexoException out of it is compared with the row's failure text. A
// check that expects one must catch it itself.
void runRows(std::vector<Row> const& rows)
{
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            ParsedBox box(row.bytes);
            EXPECT_EQ(row.failure, "") << "read without failure";
            if (row.check)
                row.check(box.parsed);
        } catch (WexoException const& failure) {
            EXPECT_EQ("Condition Failure- " + row.failure, failure.what());
            EXPECT_EQ(row.code, failure.code());
            EXPECT_STREQ("", failure.detail());
        }
    }
}

// The reference points into the parsed box, so it may be used only while that box lives. A view of
// another class makes the cast throw, which a row then reports.
template <class View>
View& as(WexoBox const& box)
{
    return box._specialisation_cast<View>();
}

} // namespace

TEST(BoxReader, HeadersSizesAndContainerOrders)
{
    // A 32-bit size of 1 says that the real size follows the type in eight bytes. It counts the 16
    // bytes of this longer header as well: 16 + 5 = 21.
    Bytes const large = cat({be(1, 4), text("free"), be(16 + 5, 8), text("abcde")});
    runRows({
        {"64-bit size", large, "", 0,
         [](WexoBox const& b) {
             EXPECT_EQ(b.HeaderLength(), 16u);
             EXPECT_EQ(b.Payload(), text("abcde"));
         }},
        {"empty payload", box("free", Bytes{}), "", 0, [](WexoBox const& b) { EXPECT_TRUE(b.Payload().empty()); }},
        {"size 0 at the top level runs to the end of the file", cat({be(0, 4), text("free"), text("xyz")}), "", 0,
         [](WexoBox const& b) { EXPECT_EQ(b.Size(), 11u); }},
        {"moov: two tracks and meta", box("moov", {mvhd(), videoTrak(), soundTrak(), meta()}), "", 0,
         [](WexoBox const& b) {
             auto const& movie = as<MovieBoxSpecialisation>(b);
             EXPECT_EQ(movie.Tracks(FourCC("vide")).size(), 1u);
             EXPECT_EQ(movie.Tracks(FourCC("soun")).size(), 1u);
             EXPECT_EQ(movie.Metadata().XML().GetXML(), "<NonRealTimeMeta/>");
         }},
        {"moov: meta before the track", box("moov", {mvhd(), meta(), videoTrak()}), "Movie contains track boxs'",
         -304},
        {"moov: another box between tracks", box("moov", {mvhd(), videoTrak(), box("free", Bytes{}), soundTrak()}),
         "Recognised moov Box", -303},
        {"moov without a track", box("moov", {mvhd(), meta()}), "Movie contains track boxs'", -304},
        {"moov without mvhd", box("moov", {videoTrak(), meta()}), "Movie header type is 'mvhd'", -303},
        // Each where the other's header should be, deeper than any stack.
        {"moov in moov, 20000 deep", nestedMovies(20000), "Movie header type is 'mvhd'", -303},
        {"trak: tkhd, tref, edts, mdia",
         box("trak", {tkhd(7, 0, 0), box("tref", Bytes(12, 1)), edts(), mdia("vide", VideoTable().bytes())}), "", 0,
         [](WexoBox const& b) {
             // The tref box before the edit list is passed over, so the edits are still found. The
             // media time of 1001 is the one edts() writes.
             auto const* edits = as<TrackBoxSpecialisation>(b).Edits();
             ASSERT_NE(edits, nullptr);
             ASSERT_NE(edits->FirstEditlist(), nullptr);
             EXPECT_EQ(edits->FirstEditlist()->Entries().at(0).mediaTime, 1001);
         }},
        {"trak: tkhd, mdia", box("trak", {tkhd(7, 0, 0), mdia("soun", soundTable())}), "", 0,
         [](WexoBox const& b) { EXPECT_EQ(as<TrackBoxSpecialisation>(b).Edits(), nullptr); }},
        {"trak: another box before mdia",
         box("trak", {tkhd(7, 0, 0), box("udta", Bytes{}), mdia("soun", soundTable())}), "Recognised trak Box", -303},
        {"track header version 1", box("trak", {tkhd(0x01000007, 0, 0), mdia("soun", soundTable())}),
         "Track header flags = 0x7", -304},
        {"track header flags 3", box("trak", {tkhd(3, 0, 0), mdia("soun", soundTable())}),
         "Track header flags = 0x7", -304},
        {"track header too short", box("trak", {box("tkhd", be(7, 4)), mdia("soun", soundTable())}),
         "Retreiving Track header payload", -304},
        {"widths 1920.0 and 1919.5",
         box("trak", {tkhd(7, 1920u << 16, (1079u << 16) | 0x8000), mdia("soun", soundTable())}), "", 0,
         [](WexoBox const& b) {
             EXPECT_EQ(as<TrackBoxSpecialisation>(b).Width(), 1920);
             // (1079 << 16) | 0x8000 is 1079.5, and it comes back as 1080: a half goes up instead
             // of being cut off.
             EXPECT_EQ(as<TrackBoxSpecialisation>(b).Height(), 1080);
         }},
        {"mdia without hdlr",
         box("mdia", {box("mdhd", Bytes(24, 0)), box("free", Bytes{}), box("minf", Bytes{})}),
         "Media data handler type is 'hdlr'", -303},
        {"a box of type 0 in place of hdlr",
         box("mdia", {box("mdhd", Bytes(24, 0)), cat({be(12, 4), be(0, 4), be(0, 4)}), box("minf", Bytes{})}),
         "Media data handler type is 'hdlr'", -303},
        {"minf with gmhd",
         box("minf", {box("gmhd", Bytes{}), box("dinf", Bytes{}), soundTable()}),
         "Media info header type is either 'vmhd' or 'smhd'", -303},
        {"meta: two hdlr keep the second",
         box("meta", {hdlr("aaaa"), hdlr("mp7t"), box("xml ", cat({be(0, 4), text("<x/>")}))}), "", 0,
         [](WexoBox const& b) {
             EXPECT_EQ(as<MetadataBoxSpecialisation>(b).Handler().ComponentSubtype(), FourCC("mp7t"));
         }},
        {"meta without xml", box("meta", {hdlr("mp7t")}), "Recognised meta Box", -303},
        {"xml payload of 4 bytes", box("xml ", be(0, 4)), "", 0,
         [](WexoBox const& b) {
             // `out` starts with one byte so that a call that finds no document can be seen to
             // leave it alone. Four bytes of payload hold just the version word.
             Bytes out{1};
             EXPECT_EQ(as<XMLBoxSpecialisation>(b).GetXML(), "No XML");
             EXPECT_FALSE(as<XMLBoxSpecialisation>(b).GetXML(out));
             EXPECT_EQ(out, Bytes{1});
         }},
    });
}

TEST(BoxReader, SampleTablesAndDescriptions)
{
    VideoTable twoDescriptions;
    twoDescriptions.description = stsd("mp4v", mp4vRemainder(1920, 1080, 1), 2);
    VideoTable twoStts;
    // The two runs still total three samples of the same duration, so the number of entries is the
    // one thing wrong here.
    twoStts.stts = table("stts", {{2, 1001}, {1, 1001}});
    VideoTable noCtts;
    noCtts.ctts = Bytes{};
    VideoTable offsets;
    offsets.ctts = table("ctts", {{2, 1001}, {1, 3003}});
    VideoTable avc;
    avc.description = stsd("avc1", Bytes(78, 0));
    VideoTable hd720;
    hd720.description = stsd("mp4v", mp4vRemainder(1280, 720, 50000000, true));
    VideoTable wide720;
    wide720.description = stsd("mp4v", mp4vRemainder(1280, 1080, 1));
    // 30 samples of 1000 bytes in one chunk, with no list of sizes, as a nonzero common size
    // allows.
    Bytes const commonSize = box("stbl", {stsd("twos", twosRemainder(1)), table("stts", {{30, 1}}),
                                          table("stsc", {{1, 30, 1}}), stsz(1000, {}, 30), table("stco", {{8}})});
    auto const stbl = [](VideoTable const& t) { return t.bytes(); };
    runRows({
        {"video table", stbl(VideoTable{}), "", 0,
         [](WexoBox const& b) {
             auto const& t = as<SampleTableBoxSpecialisation>(b);
             EXPECT_EQ(t.SampleDescriptions().FirstType(), FourCC("mp4v"));
             EXPECT_EQ(t.SampleDescriptions().Width(), 1920);
             EXPECT_EQ(t.SampleDescriptions().Height(), 1080);
             EXPECT_EQ(t.SampleDescriptions().MaxBitRate(), 35000000u);
             // The resolution number comes from the width and height together: 3 here, 2 for 1280
             // x 720 below, and 0 for 1280 x 1080, which is read without failure all the same.
             EXPECT_EQ(t.SampleDescriptions().VideoResolution(), 3);
             EXPECT_EQ(t.TimeToSample().SampleDuration(), 1001u);
             EXPECT_EQ(t.SampleSizes().Sizes(), (std::vector<std::int32_t>{10, 20, 30}));
             EXPECT_EQ(t.SyncSamples().Samples(), std::vector<std::int64_t>{1});
             EXPECT_EQ(t.DependencyFlags().Bytes(), Bytes(3, 0x26));
             EXPECT_EQ(t.ChunkOffsets().Offsets(), std::vector<std::uint64_t>{100});
             EXPECT_EQ(t.SampleToChunks().Entries().at(0).samplesPerChunk, 3u);
             // Caught here because runRows() would take the exception for a failure to read the
             // box. Sound values asked of a video description throw instead of giving zero.
             try {
                 t.SampleDescriptions().ChannelCount();
                 ADD_FAILURE() << "channel count of a video description";
             } catch (WexoException const& failure) {
                 EXPECT_STREQ(failure.what(), "Condition Failure- Audio Sample");
                 EXPECT_EQ(failure.code(), -305);
             }
         }},
        {"two stsd entries", stbl(twoDescriptions), "single stsd entry", -303},
        {"two stts entries", stbl(twoStts), "Single stts entry", -303},
        {"video stbl without ctts", stbl(noCtts), "Composition offset type is 'ctts'", -303},
        {"neither mp4v nor twos", stbl(avc), "Sample description type is either 'mp4v' or 'twos'", -303},
        {"ctts (2,1001),(1,3003)", stbl(offsets), "", 0,
         [](WexoBox const& b) {
             auto const& ctts = as<SampleTableBoxSpecialisation>(b).CompositionOffsets();
             // The runs are spread out to one offset per sample, two of 1001 and then one of 3003,
             // while Entries() keeps them as stored.
             EXPECT_EQ(ctts.Offsets(), (std::vector<std::int32_t>{1001, 1001, 3003}));
             ASSERT_EQ(ctts.Entries().size(), 2u);
             EXPECT_EQ(ctts.Entries()[1].sampleCount, 1u);
             EXPECT_EQ(ctts.Entries()[1].offset, 3003);
         }},
        {"sound stbl without ctts, common stsz size", commonSize, "", 0,
         [](WexoBox const& b) {
             auto const& t = as<SampleTableBoxSpecialisation>(b);
             // With a common size the list stays empty, so a caller must look at CommonSize()
             // before it indexes Sizes().
             EXPECT_TRUE(t.SampleSizes().Sizes().empty());
             EXPECT_EQ(t.SampleSizes().CommonSize(), 1000u);
             EXPECT_EQ(t.SampleDescriptions().ChannelCount(), 1);
             EXPECT_EQ(t.SampleDescriptions().SampleSize(), 16);
             EXPECT_EQ(t.SampleDescriptions().SampleRate(), 0xBB800000u);
             EXPECT_EQ(t.SampleDescriptions().GetVideoDescriptor(), nullptr);
             // A sound table has no composition offsets and a "twos" description no width. Both
             // getters throw, so absence cannot be mistaken for an empty table or a width of 0.
             EXPECT_THROW(t.CompositionOffsets(), WexoException);
             EXPECT_THROW(t.SampleDescriptions().Width(), WexoException);
         }},
        {"1280 x 720 with four-byte descriptor lengths", stbl(hd720), "", 0,
         [](WexoBox const& b) {
             auto const& d = as<SampleTableBoxSpecialisation>(b).SampleDescriptions();
             EXPECT_EQ(d.VideoResolution(), 2);
             EXPECT_EQ(d.MaxBitRate(), 50000000u);
         }},
        {"1280 x 1080", stbl(wide720), "", 0,
         [](WexoBox const& b) {
             EXPECT_EQ(as<SampleTableBoxSpecialisation>(b).SampleDescriptions().VideoResolution(), 0);
         }},
    });
}

// Sizes and counts that a damaged file gives are refused before they are
// used.
TEST(BoxReader, SizesAndCountsMustFitTheirBox)
{
    // The entry claims 12 bytes, fewer than the 16 that its fixed fields take.
    VideoTable shortEntry;
    shortEntry.description = box("stsd", cat({be(0, 4), be(1, 4), be(12, 4), text("mp4v"), be(0, 4)}));
    VideoTable entryPastBox;
    entryPastBox.description = box("stsd", cat({be(0, 4), be(1, 4), be(400, 4), text("mp4v"), Bytes(20, 0)}));
    VideoTable manyStts;
    // 0x20000000 entries of 8 bytes are 2^32 bytes, which is 0 in 32-bit arithmetic. A bound
    // worked out in 32 bits would let this count through.
    manyStts.stts = box("stts", cat({be(0, 4), be(0x20000000, 4), be(3, 4), be(1001, 4)}));
    VideoTable cttsShort;
    cttsShort.ctts = table("ctts", {{2, 1001}});
    VideoTable cttsHuge;
    // The two runs add up to 0x1FFFFFFFE, more than 32 bits hold, so the total must be kept in a
    // wider type.
    cttsHuge.ctts = table("ctts", {{0xFFFFFFFF, 1001}, {0xFFFFFFFF, 1001}});
    VideoTable negative;
    // As a signed 32-bit value 0xFFFFFFF0 is -16.
    negative.sizes = stsz(0, {10, 0xFFFFFFF0, 30}, 3);
    VideoTable manySizes;
    // 0x40000000 sizes of 4 bytes are again 2^32 bytes, beside a single size that is stored.
    manySizes.sizes = stsz(0, {10}, 0x40000000);
    VideoTable commonHuge;
    // The ctts below claims the same number of samples, so comparing the two totals finds nothing.
    // The refusal has to come before one offset per sample is laid out in memory.
    commonHuge.sizes = stsz(1, {}, 0xFFFFFFFF);
    commonHuge.ctts = table("ctts", {{0xFFFFFFFF, 1001}});
    VideoTable fewDependencies;
    // Sizes and offsets agree on 50 samples; only the three octets of the default sdtp contradict
    // them.
    fewDependencies.sizes = stsz(1, {}, 50);
    fewDependencies.ctts = table("ctts", {{50, 1001}});
    VideoTable manyChunks;
    manyChunks.stco = box("stco", cat({be(0, 4), be(0xFFFFFFFF, 4)}));
    VideoTable badEsds;
    Bytes truncated = mp4vRemainder(1920, 1080, 1);
    // Cuts the esds box, which starts at 70, from 35 bytes to 20. It ends after the first byte of
    // the decoder configuration, before the bit rates.
    truncated.resize(90);
    truncated[73] = 20; // the esds box's size, now within the remainder
    badEsds.description = stsd("mp4v", truncated);
    // The edts box of 16 bytes has 8 left for its child, just a header, but the child claims 40.
    Bytes const childPastParent = cat({be(16, 4), text("edts"), be(40, 4), text("elst"), be(0, 4)});
    // Size 0 means up to the end of the file and is accepted at the top level; inside a container
    // it is refused.
    Bytes const zeroInside = box("edts", {be(0, 4), text("elst"), Bytes(12, 0)});
    Bytes const smallerThanHeader = cat({be(4, 4), text("free")});
    Bytes const pastFile = cat({be(400, 4), text("free"), Bytes(8, 0)});
    auto const stbl = [](VideoTable const& t) { return t.bytes(); };
    runRows({
        {"a box smaller than its header", smallerThanHeader, "Box size within its parent", -303},
        {"a box past the end of the file", pastFile, "Box size within its parent", -303},
        {"a child past its parent", childPastParent, "Box size within its parent", -303},
        {"size 0 inside a container", zeroInside, "Box size within its parent", -303},
        {"a 64-bit size past the file", cat({be(1, 4), text("free"), be(1ull << 40, 8)}), "Box size within its parent",
         -303},
        {"stsd entry under 16 bytes", stbl(shortEntry), "Sample description size", -303},
        {"stsd entry past its box", stbl(entryPastBox), "Sample description size", -303},
        {"stts count past its box", stbl(manyStts), "Entry count of 'stts'", -304},
        {"ctts totals fewer than the samples", stbl(cttsShort), "Composition offsets for every sample", -304},
        {"ctts totals beyond 32 bits", stbl(cttsHuge), "Composition offsets for every sample", -304},
        {"negative stsz size", stbl(negative), "Sample size not negative", -304},
        {"stsz count past its box", stbl(manySizes), "Entry count of 'stsz'", -304},
        {"common size with more samples than the file holds", stbl(commonHuge), "Composition offsets for every sample",
         -304},
        {"common size with more samples than dependency octets", stbl(fewDependencies),
         "Composition offsets for every sample", -304},
        {"stco count past its box", stbl(manyChunks), "Entry count of 'stco'", -304},
        // The children of "meta" end with it: an "xml " after it is not its own.
        {"xml after meta", box("moov", {mvhd(), videoTrak(), box("meta", {hdlr("mp7t")}), box("xml ", be(0, 8))}),
         "Recognised meta Box", -303},
        {"esds without its decoder configuration", stbl(badEsds), "", 0,
         [](WexoBox const& b) {
             // The box itself reads without failure. The broken descriptor shows only when the bit
             // rate is asked for, so code that never needs it can still use the table.
             try {
                 as<SampleTableBoxSpecialisation>(b).SampleDescriptions().MaxBitRate();
                 ADD_FAILURE() << "a maximum bit rate";
             } catch (WexoException const& failure) {
                 EXPECT_STREQ(failure.what(), "Condition Failure- Elementary stream descriptor");
                 EXPECT_EQ(failure.code(), -303);
             }
         }},
    });
}

TEST(BoxReader, ViewsAreCheckedByClass)
{
    // The `::` is needed because the variable being declared already hides the function of the
    // same name. A type without a view of its own still gets a general one.
    ParsedBox box(::box("free", Bytes(4, 0)));
    EXPECT_NE(box.parsed.getBoxSpecialisation(), nullptr);
    try {
        box.parsed._specialisation_cast<MovieBoxSpecialisation>();
        ADD_FAILURE() << "a movie view of a free box";
    } catch (WexoException const& failure) {
        EXPECT_STREQ(failure.what(), "Condition Failure- box specialisation");
        EXPECT_EQ(failure.code(), -302);
    }
    // A box that has parsed nothing has no view at all, so even a cast to the base class throws.
    WexoBox empty(false);
    EXPECT_EQ(empty.getBoxSpecialisation(), nullptr);
    EXPECT_THROW(empty._specialisation_cast<BoxSpecialisation>(), WexoException);
}

TEST(BoxReader, BigEndianReadsLeaveWhatIsNotRead)
{
    using namespace nsDatatypesStreams;
    TemporaryFolder folder;
    // Seven bytes for reads of 4, 2 and 4: FF FE 00 01 is -131071, 80 00 is -32768, and just 12 is
    // left for the last.
    std::ifstream in(folder.write("n", Bytes{0xFF, 0xFE, 0x00, 0x01, 0x80, 0x00, 0x12}), std::ios::binary);
    int value = 0;
    short half = 0;
    unsigned int tail = 0xAABBCCDD;
    *in.rdbuf() >> value >> half >> tail;
    EXPECT_EQ(value, -131071);
    EXPECT_EQ(half, -32768);
    // One byte was there: the other three keep the value's last bytes.
    EXPECT_EQ(tail, 0x12BBCCDDu);
}
