// The index movie maker over clips held in memory with made-up index
// tables: batches, the timecode track it chooses, its failures and their
// statuses, the data references it takes. Movies over real files are in the
// fixture tests.
#include "FakeImporters.h"
#include "IndexTables.h"
#include "WriterTestSupport.h"

#include "ConverterLibrary/IndexMovieMaker.h"
#include "ConverterLibrary/IndexMovieMakerUtils.h"
#include "ConverterLibrary/LumoConverter.h"

#include "ObjectAPI/PaldMXFNRTMetadata.h"
#include "QuickTime/Movies.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct MadeMovie {
    QuickTime::Movie movie = QuickTime::NewMovie(0);
    std::shared_ptr<FakeImporter> file;
    std::shared_ptr<MadeUpIndexTable> index;
    std::shared_ptr<IndexMovieMaker> maker;

    MadeMovie(ClipShape const& shape, long long count)
    {
        file = std::make_shared<FakeImporter>();
        file->metadata = clipMetadata(shape);
        index = std::make_shared<MadeUpIndexTable>();
        index->count = count;
        file->index = index;
        maker = std::make_shared<IndexMovieMaker>(std::make_shared<FakeFile>(file), movie);
    }
    ~MadeMovie()
    {
        maker.reset();
        QuickTime::DisposeMovie(movie);
    }
    long tracksOf(QuickTime::OSType type) const
    {
        long count = 0;
        while (QuickTime::GetMovieIndTrackType(movie, count + 1, type, QuickTime::movieTrackMediaType) != nullptr)
            ++count;
        return count;
    }
};

ClipShape mpegShape(int numerator = 25, int denominator = 1, int channels = 0)
{
    ClipShape shape;
    shape.essenceFormat = 2;
    shape.rateNumerator = numerator;
    shape.rateDenominator = denominator;
    shape.duration = 60;
    shape.channels = channels;
    shape.width = 1440;
    shape.displayHeight = 540;
    shape.storedHeight = 540;
    return shape;
}

} // namespace

TEST(IndexMovieMaker, AddsPicturesInBatches)
{
    ClipShape shape = mpegShape();
    shape.duration = 50000;
    MadeMovie made(shape, 50000);
    ASSERT_EQ(made.maker->prepare(), 0);
    ASSERT_EQ(made.maker->squirtMXFIntoMovie(), 0);
    EXPECT_EQ(made.maker->videoBatches(), (std::vector<long>{20000, 20000, 10000}));
    EXPECT_EQ(made.maker->totalVideoFrames(), 50000);
    EXPECT_EQ(QuickTime::GetMediaSampleCount(QuickTime::GetTrackMedia(made.maker->videoTrack())), 50000);
    EXPECT_EQ(QuickTime::GetTrackDuration(made.maker->videoTrack()), 50000 * 100);
    EXPECT_EQ(made.tracksOf(QuickTime::TimeCodeMediaType), 1);
}

TEST(IndexMovieMaker, ProxyPicturesLastAsManyFramesAsTheyCover)
{
    // One packet of eight coded frames, completed by two non-coded ones:
    // eight picture samples, the last three frames long; four stereo
    // A-law tracks of two bytes a sample frame and 320 frames a picture.
    ClipShape shape = mpegShape(25, 1, 8);
    shape.essenceFormat = 3;
    shape.duration = 10;
    shape.width = 352;
    shape.storedHeight = shape.displayHeight = 288;
    MadeMovie made(shape, -1);
    std::vector<std::vector<std::uint8_t>> vops;
    for (unsigned i = 0; i < 8; ++i)
        vops.push_back(proxyVOP(i == 0 ? 0 : 1, 0, i, 5, 40));
    made.file->units.push_back(
        editUnit(proxyPacket(vops, 76800), std::vector(4, std::vector<std::uint8_t>(6400, 0xD5))));
    ASSERT_EQ(made.maker->prepare(), 0);
    ASSERT_EQ(made.maker->squirtMXFIntoMovie(), 0);
    QuickTime::Media const video = QuickTime::GetTrackMedia(made.maker->videoTrack());
    EXPECT_EQ(QuickTime::GetMediaSampleCount(video), 8);
    EXPECT_EQ(made.maker->totalVideoFrames(), 10);
    EXPECT_EQ(QuickTime::GetTrackDuration(made.maker->videoTrack()), 10 * 100);
    ASSERT_EQ(made.maker->soundMedia().size(), 4u);
    for (IndexMovieSoundTrack const& track : made.maker->soundMedia()) {
        EXPECT_EQ(track.bytesPerSoundSample, 2);
        EXPECT_EQ(track.totalSamplesAdded, 3200);
        EXPECT_EQ(QuickTime::GetMediaSampleCount(track.media), 3200);
    }
}

TEST(IndexMovieMaker, TimecodeTrackFromTheClip)
{
    char const ltc[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:example:nrt"><LtcChangeTable tcFps="25">
  <LtcChange frameCount="0" value="00000010" status="still"/>
  <LtcChange frameCount="2" value="02000010" status="increment"/>
  <LtcChange frameCount="59" value="59020010" status="end"/>
</LtcChangeTable></NonRealTimeMeta>)";
    struct Case {
        char const* what;
        bool editRate;
        bool table;
        long samples;
    } const cases[] = {
        {"start timecode", true, false, 1},
        {"change table", true, true, 4},
        {"no edit rate", false, true, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        MadeMovie made(mpegShape(), 60);
        if (c.table)
            made.file->nrt = std::make_shared<PaldMXFNRTMetadata>(std::string_view(ltc));
        if (!c.editRate)
            made.file->metadata->erase("EditRateNumerator");
        made.maker->loadFile();
        // An old timecode track goes.
        QuickTime::Track const old = QuickTime::NewMovieTrack(made.movie, 0, 0, 0);
        QuickTime::NewTrackMedia(old, QuickTime::TimeCodeMediaType, 2500, nullptr, 0);
        made.maker->addTimecodeTrack();
        ASSERT_EQ(made.tracksOf(QuickTime::TimeCodeMediaType), 1);
        QuickTime::Track const track =
            QuickTime::GetMovieIndTrackType(made.movie, 1, QuickTime::TimeCodeMediaType, QuickTime::movieTrackMediaType);
        // Without an edit rate nothing changes, not even the old track.
        EXPECT_EQ(track == old, !c.editRate);
        if (!c.editRate)
            continue;
        EXPECT_EQ(QuickTime::GetMediaSampleCount(QuickTime::GetTrackMedia(track)), c.samples);
        EXPECT_EQ(QuickTime::GetTrackDuration(track), 60 * 100);
    }
}

TEST(IndexMovieMaker, FailuresAnswerTheirStatus)
{
    // An empty index.
    {
        MadeMovie made(mpegShape(), 0);
        EXPECT_EQ(made.maker->prepare(), 0);
        EXPECT_EQ(made.maker->squirtMXFIntoMovie(), -19);
        Raised const raised = raisedBy([&] { made.maker->processIndexTableForVideo(); });
        EXPECT_EQ(raised.status, -19);
        EXPECT_EQ(raised.reason, "processIndexTable: empty index table");
    }
    // 50 frames a second have no sound cadence.
    {
        MadeMovie made(mpegShape(50, 1, 2), 10);
        EXPECT_EQ(made.maker->prepare(), 0);
        EXPECT_EQ(made.maker->squirtMXFIntoMovie(), -50);
        EXPECT_EQ(made.tracksOf(QuickTime::VideoMediaType), 1);
        EXPECT_EQ(raisedBy([&] { made.maker->prepareAudioMedia(); }).reason, "Unknown format");
    }
    // A duration (from the clip's file) past a movie's times is refused,
    // not wrapped: at the timecode track, and where its sound time leaves
    // 64 bits (frames x picture duration fit, times the sound rate do not).
    {
        ClipShape shape = mpegShape(25, 1, 2);
        shape.duration = 1LL << 50;
        MadeMovie made(shape, 10);
        // Before the index is read (an idling import adds it then) the
        // timecode track would last the clip's duration; after, as long as
        // the index's pictures.
        made.maker->loadFile();
        EXPECT_EQ(raisedBy([&] { made.maker->addTimecodeTrack(); }).reason,
                  "Duration out of range (Adding Timecode Track)");
        made.maker->readIndex();
        made.maker->addTimecodeTrack();
        QuickTime::Track const timecode =
            QuickTime::GetMovieIndTrackType(made.movie, 1, QuickTime::TimeCodeMediaType, QuickTime::movieTrackMediaType);
        ASSERT_NE(timecode, nullptr);
        EXPECT_EQ(QuickTime::GetTrackDuration(timecode), 10 * made.maker->converter()->getMovieSampleDuration());
        EXPECT_EQ(made.maker->squirtMXFIntoMovie(), -50);
        EXPECT_EQ(raisedBy([&] {
                      IndexMovieMakerUtils::correctedStartEndTimes(*made.maker->converter(),
                                                                   QuickTime::SoundMediaType);
                  }).reason,
                  "Clip time out of range in correctedStartEndTimes");
        EXPECT_EQ(IndexMovieMakerUtils::correctedStartEndTimes(*made.maker->converter(), QuickTime::VideoMediaType)
                      .endTime,
                  (1LL << 50) * 100);
    }
    // Picture sizes (from the file) past a movie's dimensions are refused,
    // not wrapped: an interlaced field doubled into its frame, a width past
    // an int (a proxy's too), and a half-height picture shown at twice its
    // size.
    struct Size {
        int essenceFormat;
        long long width;
        int height;
        bool progressive;
        bool halfHeight;
        char const* reason;
        std::function<int(LumoConverter&)> ask;
    };
    Size const sizes[] = {
        {2, 1440, 1 << 30, false, false, "Picture height out of range",
         [](LumoConverter& c) { return c.getMovieHeight(); }},
        {2, 3000000000LL, 540, false, false, "Picture width out of range",
         [](LumoConverter& c) { return c.getMovieWidth(); }},
        {3, 3000000000LL, 288, false, false, "Picture width out of range",
         [](LumoConverter& c) { return c.getMovieWidth(); }},
        {2, 2000000000, 540, false, true, "Picture width out of range",
         [](LumoConverter& c) { return c.getMovieDisplayWidth(); }},
        {2, 1440, 1 << 30, true, true, "Picture height out of range",
         [](LumoConverter& c) { return c.getMovieDisplayHeight(); }},
    };
    for (Size const& size : sizes) {
        ClipShape shape = mpegShape();
        shape.essenceFormat = size.essenceFormat;
        shape.width = size.width;
        shape.displayHeight = shape.storedHeight = size.height;
        shape.progressive = size.progressive;
        shape.halfHeight = size.halfHeight;
        MadeMovie made(shape, 10);
        EXPECT_EQ(made.maker->prepare(), 0);
        EXPECT_EQ(made.maker->squirtMXFIntoMovie(), -50) << size.reason;
        EXPECT_EQ(raisedBy([&] { size.ask(*made.maker->converter()); }).reason, size.reason);
    }
    // Steps out of order, and no movie.
    {
        MadeMovie made(mpegShape(), 10);
        EXPECT_EQ(raisedBy([&] { made.maker->readIndex(); }).reason, "readIndex");
        EXPECT_EQ(made.maker->squirtMXFIntoMovie(), -50);
        EXPECT_EQ(made.maker->prepare(), 0);
        EXPECT_EQ(raisedBy([&] { made.maker->loadFile(); }).reason, "loadFile");
        IndexMovieMaker noMovie(std::make_shared<FakeFile>(made.file), nullptr);
        EXPECT_EQ(noMovie.prepare(), -50);
        EXPECT_EQ(IndexMovieMaker().prepare(), -50);
    }
    // A question past the end of a proxy's frames is a status, not a read
    // out of bounds.
    {
        ClipShape shape = mpegShape();
        shape.essenceFormat = 3;
        // Twelve frames expected, ten in the file.
        shape.duration = 12;
        shape.width = 352;
        shape.storedHeight = shape.displayHeight = 288;
        MadeMovie made(shape, -1);
        made.file->units.push_back(editUnit(proxyPacket({proxyVOP(0, 0, 0, 5, 40)}, 76800), {}));
        EXPECT_EQ(made.maker->prepare(), 0);
        EXPECT_THROW(made.maker->videoSampleAtIndex(10), std::out_of_range);
        EXPECT_EQ(made.maker->squirtMXFIntoMovie(), -19);
    }
}

TEST(IndexMovieMaker, DataReferences)
{
    // A virtual clip's reference: the path's UTF-16 code units, nothing
    // else, read back as the path.
    std::string const path = "/Clip/C0001";
    VirtualFileHelper virtualFile(path.substr(0, 10));
    std::shared_ptr<QuickTime::QTDataReference> const reference = virtualFile.dataReference();
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->dataRefType(), "zENT");
    EXPECT_EQ(QuickTime::GetHandleSize(reference->dataRef()), 20);
    EXPECT_EQ(std::string(*reference->dataRef(), *reference->dataRef() + 2), std::string("/\0", 2));
    VirtualFileHelper readBack(reference);
    EXPECT_EQ(readBack.path(), path.substr(0, 10));
    EXPECT_TRUE(readBack.supported());

    QuickTime::Movie const movie = QuickTime::NewMovie(0);
    std::shared_ptr<IndexMovieMaker> const maker = IndexMovieMaker::withDataReference(reference, movie);
    EXPECT_EQ(maker->file()->path(), path.substr(0, 10));
    EXPECT_NE(dynamic_cast<VirtualFileHelper*>(maker->file().get()), nullptr);

    // No virtual clip source is registered: there is no stream, and the
    // import fails with a status.
    EXPECT_NE(maker->prepare(), 0);

    Raised const raised = raisedBy([&] {
        IndexMovieMaker::withDataReference(std::make_shared<QuickTime::QTDataReference>(QuickTime::NewHandle(0), "url "),
                                           movie);
    });
    EXPECT_EQ(raised.status, -50);
    EXPECT_EQ(raised.reason, "Unsupported data reference url ");
    QuickTime::DisposeMovie(movie);
}
