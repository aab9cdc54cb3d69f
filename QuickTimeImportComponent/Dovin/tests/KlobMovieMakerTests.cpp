// The card reference movie built from a clip's tables, without a clip:
// codec choice, time scale and display offsets, the sound track's
// description and chunks, the failures and their texts; the metadata
// document's text.
#include "QuickTimeImportComponent/Dovin/LumoKlobMovieMaker.h"

#include "QuickTime/Model.h"
#include "QuickTime/MovieReader.h"
#include "QuickTime/QuickTime.h"
#include "TestSupport/MovieMaking.h"
#include "TestSupport/ModelText.h"
#include "WexoFile/WexoException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QuickTime;

namespace {

// A GOP of I P B B pictures as a card clip stores them (composition offsets
// in the clip's own time scale), and a stereo 48 kHz track in one chunk.
KlobClipTables tablesFor(int width, int height, std::uint32_t bitRate, int numerator, int denominator,
                         bool progressive)
{
    KlobClipTables tables;
    tables.path = "/media/card/CLIP0001.MP4";
    tables.editRateNumerator = numerator;
    tables.editRateDenominator = denominator;
    tables.progressive = progressive;
    tables.trackWidth = width;
    tables.trackHeight = height;
    tables.codedWidth = width;
    tables.maxBitRate = bitRate;
    // A picture lasts 1001 units when the rate is over 1001, as in 30000/1001, and 1000 otherwise,
    // so 25/1 gives 1000.
    tables.clipSampleDuration = denominator == 1001 ? 1001 : 1000;
    std::uint32_t const frame = tables.clipSampleDuration;
    // Each entry is offset, size and flags, laid end to end: 1000 + 400000 = 401000, and the last
    // picture ends at 601000, where the sound chunk begins.
    tables.pictures = {{1000, 400000, 0x40000000}, {401000, 100000, 0x40000001}, {501000, 50000, 0x08000001},
                       {551000, 50000, 0x08000001}};
    // With a frame of 1001 these are 1001, 3003, 0, 0. Added to the decode times 0, 1001, 2002,
    // 3003 they show the pictures in the order I B B P.
    tables.compositionOffsets = {static_cast<std::int32_t>(frame), static_cast<std::int32_t>(3 * frame), 0, 0};
    // The rate is 16.16 fixed point: 0xBB80 in the upper half is 48000. The chunk's 6406 samples
    // last about as long as four pictures at 30000/1001, 4 x 1001 / 30000 x 48000 = 6406.4.
    tables.sound = KlobClipTables::Sound{0xBB800000, 2, 16, {601000}, {{1, 6406}}};
    return tables;
}

// Reads the codec from the first sample description of the first video track. The handle starts
// empty and GetMediaSampleDescription sizes it; the type is copied out before the handle is
// disposed of.
OSType codecOf(Movie movie)
{
    Media const media = GetTrackMedia(GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType));
    Handle const description = NewHandle(0);
    GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(description));
    OSType const codec = (*reinterpret_cast<ImageDescriptionHandle>(description))->cType;
    DisposeHandle(description);
    return codec;
}

// Builds into a fresh movie and gives back the WexoException's text, or an empty text when nothing
// was thrown, so a comparison with a message also fails on an unexpected success. Exceptions of
// other types pass through to the test.
std::string failureOf(KlobClipTables const& tables)
{
    OwnedMovie owner;
    try {
        addKlobReferenceTracks(owner.movie, tables);
    } catch (nsWexoException::WexoException const& failure) {
        return failure.what();
    }
    return "";
}

} // namespace

TEST(KlobMovie, CodecByHeightBitRateRateAndScan)
{
    struct Case {
        int width, height;
        std::uint32_t bitRate;
        int numerator, denominator;
        bool progressive;
        char const* codec;
        TimeScale scale;
    };
    // The scale is the picture rate times 100: 30000/1001 gives 2997, 25/1 gives 2500. 24000/1001
    // is the exception and also takes 2997: a picture at that rate fills 125 units instead of 100,
    // as 2997 / 125 is 23.976.
    for (Case const& c : {Case{1920, 1080, 35000000, 30000, 1001, false, "xdvb", 2997},
                          Case{1920, 1080, 35000000, 25, 1, true, "xdve", 2500},
                          Case{1280, 720, 35000000, 60000, 1001, true, "xdv9", 5994},
                          Case{1280, 720, 35000000, 50, 1, true, "xdva", 5000},
                          Case{1440, 1080, 25000000, 25, 1, false, "hdv3", 2500},
                          Case{1440, 1080, 25000000, 30000, 1001, false, "hdv2", 2997},
                          Case{1920, 1080, 35000000, 24000, 1001, true, "xdvd", 2997}}) {
        OwnedMovie owner;
        addKlobReferenceTracks(owner.movie, tablesFor(c.width, c.height, c.bitRate, c.numerator, c.denominator,
                                                      c.progressive));
        EXPECT_EQ(StringFromOSType(codecOf(owner.movie)), c.codec);
        EXPECT_EQ(GetMovieTimeScale(owner.movie), c.scale);
        EXPECT_FALSE(GetMovieActive(owner.movie));
    }
    // Same size, bit rate and rate as the xdv9 row; only the scan differs, and interlaced 720 has
    // no codec.
    EXPECT_EQ(failureOf(tablesFor(1280, 720, 35000000, 60000, 1001, false)),
              "Condition Failure- imageSampleDescription - unknown codec");
    // 2997/100 is within 0.0001 of 30000/1001 and is still refused: a close value does not stand
    // in for the exact fraction.
    EXPECT_EQ(failureOf(tablesFor(1920, 1080, 35000000, 2997, 100, false)),
              "Condition Failure- Unknown Ombra Wexo movie format");
    // Dropping one offset leaves three for four pictures, which is refused rather than padded out.
    KlobClipTables uneven = tablesFor(1920, 1080, 35000000, 30000, 1001, false);
    uneven.compositionOffsets.pop_back();
    EXPECT_EQ(failureOf(uneven), "Condition Failure- video_samples.size() == video_offsets.size()");
}

// Pictures keep their places, sizes, flags and decode order; each shows
// at its composition offset less one frame, so the first shows at 0.
TEST(KlobMovie, PicturesReferTheClipInDecodeOrder)
{
    // The arguments are the composition offset, then a frame's length in the clip's scale and in
    // the movie's: (2002 - 1001) x 100 / 1001 = 100. An offset under one frame comes out negative,
    // as 0 gives -100.
    EXPECT_EQ(klobDisplayOffset(2002, 1001, 100), 100);
    EXPECT_EQ(klobDisplayOffset(1001, 1001, 100), 0);
    EXPECT_EQ(klobDisplayOffset(3003, 1001, 100), 200);
    EXPECT_EQ(klobDisplayOffset(0, 1001, 100), -100);
    EXPECT_EQ(klobDisplayOffset(3000, 1000, 125), 250);

    OwnedMovie owner;
    KlobClipTables const tables = tablesFor(1920, 1080, 35000000, 30000, 1001, false);
    // The movie's bytes lie one level down: the data handle of the returned reference holds
    // another Handle, and that inner one holds the bytes read below.
    std::shared_ptr<QTDataReference> const storage = addKlobReferenceTracks(owner.movie, tables);
    // The structure kept in memory reads back as the movie.
    Handle const inner = *reinterpret_cast<Handle*>(*storage->dataRef());
    Movie stored = nullptr;
    // Asserted, not just expected, because the comparison and the disposal below need a movie in
    // stored.
    ASSERT_EQ(detail::readMovie(detail::MemorySource({reinterpret_cast<std::uint8_t const*>(*inner),
                                                      static_cast<std::size_t>(GetHandleSize(inner))}),
                                "", &stored),
              noErr);
    EXPECT_EQ(modelText(stored, ""), modelText(owner.movie, ""));
    DisposeMovie(stored);

    Track const video = GetMovieIndTrackType(owner.movie, 1, VideoMediaType, movieTrackMediaType);
    Media const media = GetTrackMedia(video);
    detail::SampleStore const& samples = media->samples;
    ASSERT_EQ(samples.sampleCount(), 4u);
    std::vector<std::int64_t> const displayOffsets{0, 200, -100, -100};
    for (std::uint64_t i = 0; i < 4; ++i) {
        EXPECT_EQ(samples.offsetOf(i), tables.pictures[i].offset);
        EXPECT_EQ(samples.durationOf(i), 100);
        // Display offsets are held by sample group, so the sample's index is first turned into its
        // group.
        EXPECT_EQ(samples.groupDisplayOffset(samples.groupOf(i)), displayOffsets[i]);
    }
    EXPECT_EQ(GetTrackDuration(video), 400);
    Fixed width = 0, height = 0;
    GetTrackDimensions(video, &width, &height);
    // Dimensions are 16.16 fixed point, so whole pixels sit in the upper half.
    EXPECT_EQ(width, 1920 << 16);
    EXPECT_EQ(height, 1080 << 16);
    Handle reference = nullptr;
    OSType type = 0;
    // The picture offsets checked above count from the start of the clip's own file, so the
    // media's alias must resolve to the path the tables came with.
    ASSERT_EQ(GetMediaDataRef(media, 1, &reference, &type, nullptr), noErr);
    EXPECT_EQ(type, AliasDataHandlerSubType);
    EXPECT_EQ(QTDataReference(reference, "alis").referenceFile(), tables.path);
}

// Only a clip that reorders its pictures has them shown a frame earlier
// than their composition offsets say; one that does not (all-intra, or
// every picture delayed alike) shows each at its decode time. Every movie
// starts at 0 and inserts its whole media.
TEST(KlobMovie, DisplayOffsetsOnlyWhereThePicturesAreReordered)
{
    // Must equal the sample duration tablesFor picks for a denominator of 1001: klobReordered gets
    // it directly, the movie through the tables.
    constexpr std::int32_t frame = 1001;
    // The cases differ in how far apart the offsets lie: 0 to 3003 counts as reordered, 2002
    // throughout has no spread, and 0 to 1000 falls one unit short of a frame.
    struct Case {
        char const* name;
        std::vector<std::int32_t> compositionOffsets;
        bool reordered;
        std::vector<std::int64_t> displayOffsets;
    } const cases[] = {
        {"long GOP", {frame, 3 * frame, 0, 0}, true, {0, 200, -100, -100}},
        {"all intra", {0, 0, 0, 0}, false, {0, 0, 0, 0}},
        {"delayed alike", {2 * frame, 2 * frame, 2 * frame, 2 * frame}, false, {0, 0, 0, 0}},
        {"apart by less than a frame", {0, frame - 1, 0, 500}, false, {0, 0, 0, 0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked apart from the movie, so that a wrong verdict can be told from a wrong offset in
        // the loop below.
        EXPECT_EQ(klobReordered(c.compositionOffsets, frame), c.reordered);
        KlobClipTables tables = tablesFor(1920, 1080, 35000000, 30000, 1001, false);
        tables.compositionOffsets = c.compositionOffsets;
        OwnedMovie owner;
        addKlobReferenceTracks(owner.movie, tables);
        Track const video = GetMovieIndTrackType(owner.movie, 1, VideoMediaType, movieTrackMediaType);
        Media const media = GetTrackMedia(video);
        detail::SampleStore const& samples = media->samples;
        ASSERT_EQ(samples.sampleCount(), 4u);
        for (std::uint64_t i = 0; i < 4; ++i)
            EXPECT_EQ(samples.groupDisplayOffset(samples.groupOf(i)), c.displayOffsets[i]) << i;
        EXPECT_EQ(GetMediaDisplayStartTime(media), 0);
        EXPECT_EQ(GetTrackDuration(video), 400);
    }
    EXPECT_FALSE(klobReordered({}, frame));
}

// The sound track takes the first track's own channels; a run of chunks
// gives each chunk its samples; a rate other than 48 kHz gives no track.
TEST(KlobMovie, SoundOfTheFirstTrack)
{
    struct Case {
        unsigned channels;
        std::uint32_t rate;
        long tracks;
    };
    // The track counts include the video track. 0xAC44 in the upper half is 44100, the rate that
    // leaves video alone.
    for (Case const& c : {Case{2, 0xBB800000, 2}, Case{1, 0xBB800000, 2}, Case{2, 0xAC440000, 1}}) {
        OwnedMovie owner;
        KlobClipTables tables = tablesFor(1920, 1080, 35000000, 30000, 1001, false);
        tables.sound->channels = c.channels;
        tables.sound->sampleRate = c.rate;
        tables.sound->chunkOffsets = {10000, 20000000, 40000000, 60000000, 80000000};
        // Each run names its first chunk, counted from 1, and the samples per chunk: chunks 1 to 3
        // hold 24024 each, chunks 4 and 5 hold 19219, in all 110510.
        tables.sound->runs = {{1, 24024}, {4, 19219}};
        addKlobReferenceTracks(owner.movie, tables);
        EXPECT_EQ(GetMovieTrackCount(owner.movie), c.tracks);
        Track const sound = GetMovieIndTrackType(owner.movie, 1, SoundMediaType, movieTrackMediaType);
        if (c.tracks == 1) {
            EXPECT_EQ(sound, nullptr);
            continue;
        }
        Media const media = GetTrackMedia(sound);
        // One time unit is one sample, which is why the decode duration below equals the sample
        // count.
        EXPECT_EQ(GetMediaTimeScale(media), 48000);
        Handle const description = NewHandle(0);
        GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(description));
        // A reference into the handle's memory, so the handle may go only after the last check on
        // pcm.
        auto const& pcm = **reinterpret_cast<SoundDescriptionV2**>(description);
        EXPECT_EQ(pcm.dataFormat, fourCC("lpcm"));
        EXPECT_EQ(pcm.numAudioChannels, c.channels);
        EXPECT_EQ(pcm.constBitsPerChannel, 16u);
        EXPECT_EQ(pcm.constBytesPerAudioPacket, 2 * c.channels);
        DisposeHandle(description);
        detail::SampleStore const& samples = media->samples;
        EXPECT_EQ(samples.sampleCount(), 3u * 24024 + 2 * 19219);
        ASSERT_EQ(samples.chunkCount(), 5u);
        // The store counts chunks from 0, the runs from 1: index 2 is chunk 3, the last with 24024
        // samples, and index 3 is chunk 4, the first with 19219.
        EXPECT_EQ(samples.chunkOffset(3), 60000000u);
        EXPECT_EQ(samples.chunkSampleCount(2), 24024u);
        EXPECT_EQ(samples.chunkSampleCount(3), 19219u);
        EXPECT_EQ(GetMediaDecodeDuration(media), 3 * 24024 + 2 * 19219);
    }
}

// The document is the text up to its closing tag: white space before it
// and padding after it do not matter; a text without the tag, not UTF-8
// or not well formed gives none.
TEST(KlobMovie, MetadataDocumentText)
{
    // Copies by iterators, so NUL padding is passed on instead of ending the text.
    auto const bytes = [](std::string const& text) { return std::vector<unsigned char>(text.begin(), text.end()); };
    std::string const document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NonRealTimeMeta><Duration value=\"3\"/></NonRealTimeMeta>";
    struct Case {
        std::string text;
        bool parses;
    };
    // The refused texts fail in different ways: no closing tag, nothing at all, the byte 0xFF,
    // which UTF-8 never uses, and an inner element left open although the closing tag is there.
    for (Case const& c : {Case{document, true}, Case{"\n \t" + document + "\n\n   ", true},
                          Case{document + std::string(64, '\0'), true}, Case{document + "<garbage", true},
                          Case{"<NonRealTimeMeta><Duration value=\"3\"/>", false}, Case{"", false},
                          Case{"<NonRealTimeMeta>\xFF</NonRealTimeMeta>", false},
                          Case{"<NonRealTimeMeta><a></NonRealTimeMeta>", false}}) {
        auto const parsed = LumoKlobMovieMaker::nonRealtimeXML(bytes(c.text));
        EXPECT_EQ(parsed != nullptr, c.parses) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->stringForXPath("NonRealTimeMeta/Duration/@value"), "3");
        }
    }
}
