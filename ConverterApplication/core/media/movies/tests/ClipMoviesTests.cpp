// The movies of a clip: the placeholder's size and length for each rate and
// aspect ratio as the movie reader reads the written movie back, the
// reference movie builder's life within the clip, and the full-resolution
// movie through the import component.
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"
#include "ConverterApplication/core/media/clips/LumoOmbraClipListMedia.h"
#include "ConverterApplication/core/media/clips/LumoOmbraClipMedia.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/core/media/movies/LumoMovieImporter.h"
#include "ConverterApplication/core/media/movies/LumoReferenceMovieBuilder.h"
#include "ConverterApplication/core/media/movies/tests/MovieRecords.h"
#include "ConverterApplication/TestSupport/FakeFileSource.h"
#include "Foundation/NotificationCenter.h"

#include "ConverterLibrary/LumoConverter.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "ConverterLibrary/MovieFormats.h"
#include "ObjectAPI/PaldMXFNRTMetadata.h"
#include "QuickTime/Model.h"
#include "QuickTime/MovieFile.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/MovieMaking.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

using namespace QuickTime;
using Foundation::Dictionary;
using Foundation::Value;
using namespace MovieRecords;

namespace {

// Makes a package with just the five values the placeholder tests vary; the other three members
// stay empty. Rate and ratio go in as separate numerators and denominators, so 30000/1001 is kept
// exact and 0/0 can stand for a clip that knows neither.
LumoMetadataPackage packageOf(int rateNumerator, int rateDenominator, int aspectNumerator, int aspectDenominator,
                              std::int64_t frames)
{
    return LumoMetadataPackage{Dictionary{{"EditRateNumerator", Value(rateNumerator)},
                                          {"EditRateDenominator", Value(rateDenominator)},
                                          {"AspectRatioNumerator", Value(aspectNumerator)},
                                          {"AspectRatioDenominator", Value(aspectDenominator)},
                                          {"Duration", Value(frames)}},
                               nullptr,
                               {},
                               {}};
}

} // namespace

// Checks each case twice: on the clip's own answer, and on the movie after it was written to disk
// and opened again. The second check shows that size, length and time scale survive the file.
TEST(ClipMovies, PlaceholderSizeAndLengthFollowTheClip)
{
    // The first five values go into the clip's metadata. The width and height are the expected
    // track size in whole pixels.
    struct Case {
        int rateNumerator, rateDenominator, aspectNumerator, aspectDenominator;
        std::int64_t frames;
        int width, height;
    };
    // The height follows the rate: 288 at 25 and 50, 240 at the 1001 rates. The width follows the
    // ratio: 240 * 16/9 is 426.67 and gives 427, 240 * 4/3 is 320 exactly, while 288 lines expect
    // 385 and 513, one more than the 384 and 512 of the plain product. The 30/1 case expects 352 x
    // 288 in spite of its 16:9, the same size as a clip with no rate or ratio.
    Case const table[] = {
        {25, 1, 4, 3, 250, 385, 288},          {25, 1, 16, 9, 250, 513, 288},     {50, 1, 16, 9, 10, 513, 288},
        {50, 1, 4, 3, 250, 385, 288},          {30000, 1001, 4, 3, 250, 320, 240}, {30000, 1001, 16, 9, 2, 427, 240},
        {24000, 1001, 16, 9, 250, 427, 240},   {60000, 1001, 4, 3, 250, 320, 240}, {30, 1, 16, 9, 250, 352, 288},
        {0, 0, 0, 0, 0, 352, 288},
    };
    TemporaryFolder const folder;
    for (Case const& c : table) {
        SCOPED_TRACE(std::to_string(c.rateNumerator) + "/" + std::to_string(c.rateDenominator) + " " +
                     std::to_string(c.aspectNumerator) + ":" + std::to_string(c.aspectDenominator));
        // A new clip for each case, since a clip makes its placeholder once and would go on
        // answering with the size of the first case.
        auto const clip = std::make_shared<FakeClip>();
        clip->setMetadataPackage(packageOf(c.rateNumerator, c.rateDenominator, c.aspectNumerator,
                                           c.aspectDenominator, c.frames));
        // Track dimensions are 16.16 fixed-point numbers, so the whole pixels are shifted up by 16
        // bits: 385 becomes 25231360.
        EXPECT_EQ(clip->placeholderTrackDimensions(), (std::pair<std::int32_t, std::int32_t>(c.width << 16, c.height << 16)));
        std::shared_ptr<QTMovie> const placeholder = clip->placeholderMovie();
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(clip->placeholderMovie(), placeholder) << "made once";
        EXPECT_TRUE(clip->proxyIsPlaceholder(placeholder.get()));
        EXPECT_FALSE(clip->proxyIsPlaceholder(nullptr));

        // The same path serves all cases, so each write has to replace the movie of the case
        // before; a stale file would show up as a wrong size or length.
        std::string const path = folder.path() + "/placeholder.mov";
        ASSERT_EQ(writeMovieOnly(placeholder->quickTimeMovie(), path), noErr);
        std::shared_ptr<QTMovie> const read = openMovie(path);
        ASSERT_NE(read, nullptr);
        // One track in all: these clips give their placeholder no timecode track, unlike the clip
        // of the next test.
        ASSERT_EQ(GetMovieTrackCount(read->quickTimeMovie()), 1);
        QuickTime::Track const track = GetMovieIndTrack(read->quickTimeMovie(), 1);
        Fixed width = 0, height = 0;
        GetTrackDimensions(track, &width, &height);
        EXPECT_EQ(width, c.width << 16);
        EXPECT_EQ(height, c.height << 16);
        int const format = Pald::GetMovieFormatFromEditRate(c.rateNumerator, c.rateDenominator);
        // The length is the frame count times the sample duration of the rate's format, but at
        // least 100 units. The last case has 0 frames, so its product is 0 and the placeholder
        // still lasts 100.
        std::int64_t const length = std::max<std::int64_t>(c.frames * Pald::GetSampleDurationFromMovieFormat(format), 100);
        EXPECT_EQ(GetMovieDuration(read->quickTimeMovie()), length);
        // A rate without a movie format (format 0) has no time scale of its own, and the
        // placeholder then counts in 600ths of a second.
        EXPECT_EQ(GetMovieTimeScale(read->quickTimeMovie()), format == 0 ? 600 : Pald::GetTimescaleFromMovieFormat(format));
    }
}


using ClipMoviesCatalogue = CatalogueTest;

// While a proxy is written the clip shows the builder's movie; resetting
// makes it the proxy with only the builder's own timecode track.
TEST_F(ClipMoviesCatalogue, TheReferenceMovieBecomesTheProxy)
{
    TemporaryFolder const media;
    FakeClipFolder folder(media.path());
    LumoMetadataPackage package = folder.package();
    // The metadata is optional in the package, and the reference taken below needs a dictionary to
    // refer to.
    if (!package.mxfMetadata)
        package.mxfMetadata = Dictionary{};
    // These edits go to the local package. They reach the clip when it is handed over again, so
    // the rate and duration have to be set before that call and before the placeholder is made.
    Dictionary& user = *package.mxfMetadata;
    user["EditRateNumerator"] = Value(25);
    user["EditRateDenominator"] = Value(1);
    user["Duration"] = Value(250);
    folder.clip->setMetadataPackage(package);
    FakeClip& clip = *folder.clip;
    // The timecode counts below need a clip that has timecode; with an empty table they would fail
    // for a reason that has nothing to do with the builder.
    ASSERT_FALSE(clip.nrtMetadata()->ltcChangeTable().empty());

    // The placeholder carries the clip's timecode.
    std::shared_ptr<QTMovie> const placeholder = clip.placeholderMovie();
    EXPECT_EQ(tracksOfType(placeholder->quickTimeMovie(), TimeCodeMediaType), 1);

    MediaReferenceRecord const picture =
        pictureRecord(QTDataReference::dataReferenceWithReferenceToFile(media.path() + "/proxy.mov"), 4096);
    std::vector<LumoMediaReference> const references{{"picture", picture, std::nullopt},
                                                     {"timecode", timecodeRecord(), std::nullopt}};
    // The first request makes the builder and later ones answer the same one, even with an empty
    // list. The references are then added through the builder itself.
    std::shared_ptr<LumoReferenceMovieBuilder> const builder = clip.proxyReferenceMovieBuilderWithReferences(references);
    ASSERT_NE(builder, nullptr);
    EXPECT_EQ(clip.proxyReferenceMovieBuilderWithReferences({}), builder) << "made once";
    builder->appendProxyReferences(references);
    std::shared_ptr<QTMovie> const growing = builder->referenceMovie()->movie();
    // All three ways to the proxy have to lead to the builder's movie while it grows, including
    // the one that must not create anything.
    EXPECT_EQ(clip.proxyMovie(), growing);
    EXPECT_EQ(clip.proxyMovieDontCreate(), growing);
    EXPECT_EQ(clip.properties()->proxyMovie(), growing);
    ASSERT_NE(builder->referenceMovie()->backgroundTrack(), nullptr) << "Loading over the clip's length";
    // The clip's timecode, the builder's own and one more.
    QuickTime::Track extra = nullptr;
    // With a third timecode track in place, the reset has to pick the builder's own out of
    // several. Removing just the clip's track would leave two and fail the count below.
    ASSERT_EQ(Lumo::addTrackToMovie(growing->quickTimeMovie(), 0, 0, 0, 25, TimeCodeMediaType,
                                    *Lumo::handleDataReference(), &extra),
              noErr);
    EXPECT_EQ(tracksOfType(growing->quickTimeMovie(), TimeCodeMediaType), 3);

    // The clip lets go of the builder here, but the local pointer keeps it alive, so its timecode
    // track can still be compared with the one left in the movie.
    clip.resetProxyReferenceMovieBuilder(true);
    EXPECT_EQ(clip.proxyReferenceMovieBuilder(), nullptr);
    EXPECT_EQ(clip.proxyMovieDontCreate(), growing);
    EXPECT_EQ(tracksOfType(growing->quickTimeMovie(), TimeCodeMediaType), 1);
    EXPECT_EQ(GetMovieIndTrackType(growing->quickTimeMovie(), 1, TimeCodeMediaType, movieTrackMediaType),
              builder->referenceMovie()->timecodeTrack());
    EXPECT_EQ(tracksOfType(growing->quickTimeMovie(), kQTQuartzComposerMediaType), 1) << "NoMedia behind";
    EXPECT_FALSE(clip.proxyIsPlaceholder(clip.proxyMovieDontCreate().get()));
    Foundation::Array const portions = clip.loadedProxyMoviePortions();
    ASSERT_EQ(portions.size(), 1u);
    EXPECT_EQ(portions[0].as<Dictionary>().at("length"), Value(1));
    // At the 25/1 set above, 25 frames make one second and no frames over.
    EXPECT_EQ(clip.displayTimecodeForDuration(25), "00:00:01:00");
}

// The clip's full-resolution movie comes through its import component; a
// failed import is posted.
TEST(ClipMovies, FullResolutionMovieThroughTheImportComponent)
{
    TemporaryFolder const media;
    std::string const file = media.path() + "/house_dv25_625.mxf";
    std::filesystem::copy_file(fixturePath("house_dv25_625.mxf"), file);
    std::ofstream(media.path() + "/broken.mxf") << "no clip at all";
    // Two sources over one folder, each with a clip of its own, so that full-screen support can be
    // taken from the good clip's source at the end.
    auto const source = std::make_shared<FakeFileSource>(media.path());
    auto const other = std::make_shared<FakeFileSource>(media.path());
    source->fullScreen = other->fullScreen = true;
    auto const clip = std::make_shared<FakeClip>(file);
    auto const broken = std::make_shared<FakeClip>(media.path() + "/broken.mxf");
    source->addClip(clip);
    other->addClip(broken);
    // The UMID has to come from the file's metadata before a movie is asked for, because running
    // imports and cache files are kept under it. The broken file has no metadata to read, so its
    // clip is given one by hand.
    clip->setMetadataPackage(clip->fetchClipMetadata());
    ASSERT_TRUE(clip->umidString());
    broken->setUmidString("060a2b340101010501010d4313000000ffffffffffffffffffffffffffffffff");

    ASSERT_NE(clip->importComponent(), nullptr);
    std::shared_ptr<QTMovie> const movie = clip->fullResMovie();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(clip->fullResMovie(), movie) << "kept by UMID while it imports";
    // Stopping takes the entry out, so the synchronous import below starts with no idled one
    // running for the same clip.
    clip->stopImportingFullResMovie();
    EXPECT_EQ(LumoFullResMovieCache::importerForUMID(*clip->umidString()), nullptr);
    // The synchronous import hands over a plain Movie without a wrapper, so the test has to
    // dispose of it.
    Movie const imported = LumoMovieImporter::importMovieFromFile(*clip);
    // The video samples of the imported movie are counted against the packets ffprobe finds in the
    // MXF file, a count that does not depend on the importer.
    EXPECT_EQ(static_cast<unsigned long long>(GetMediaSampleCount(GetTrackMedia(
                  GetMovieIndTrackType(imported, 1, VideoMediaType, movieTrackMediaType)))),
              ffprobeVideoPacketCount(file));
    DisposeMovie(imported);

    // Declared ahead of the observation, whose callback writes into it, so the list is destroyed
    // after it.
    std::vector<Dictionary> failures;
    auto const observation = Foundation::NotificationCenter::defaultCenter().addObserver(
        kLumoFullResMovieImportFailed, nullptr,
        [&](Foundation::Notification const& n) { failures.push_back(n.userInfo.at("error").as<Dictionary>()); });
    // The import started, so its (empty) movie is answered; the failure
    // is posted.
    std::shared_ptr<QTMovie> const brokenMovie = broken->fullResMovie();
    ASSERT_NE(brokenMovie, nullptr);
    EXPECT_EQ(GetMovieDuration(brokenMovie->quickTimeMovie()), 0);
    EXPECT_EQ(LumoFullResMovieCache::importerForUMID(*broken->umidString()), nullptr);
    // No run loop is turned here between the request and this count, so the failure has to be
    // posted before fullResMovie returns.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].at("code"), Value(-50));
    // Just the start of the text is compared; the bracket is followed by a status that this test
    // leaves open.
    EXPECT_TRUE(failures[0].at("NSLocalizedDescription").as<std::string>().starts_with(
        "Failed to import movie for file at " + media.path() + "/broken.mxf ("));
    // The synchronous import reports the same broken file by raising, since its caller waits for
    // the result.
    EXPECT_THROW(LumoMovieImporter::importMovieFromFile(*broken), Foundation::Exception);
    // Without full-screen support there is no movie.
    source->fullScreen = false;
    EXPECT_EQ(clip->fullResMovie(), nullptr);
    // The cache files outlast a test, and other tests import the same fixture under the same UMID.
    // An entry left here would answer them in place of a new import.
    LumoFullResMovieCache::setMovie(nullptr, *clip->umidString());
}

namespace {

// Makes one stretch of a clip list at 25/1. Both ends belong to the stretch, so 5 to 14 is ten
// frames. The numbers go straight into the frames place with no carry into seconds, so they have
// to stay below 25.
LumoOmbraClipListReference stretchOf(std::string umid, int fromFrame, int toFrame)
{
    LumoOmbraClipListReference reference;
    reference.umid = std::move(umid);
    reference.clipBegin = LumoOmbraClipListTimecode(0, 0, 0, fromFrame, 25, 1, false);
    reference.clipEnd = LumoOmbraClipListTimecode(0, 0, 0, toFrame, 25, 1, false);
    return reference;
}

} // namespace

// Follows a list's proxy from the first cut to the second: two clips with cached proxies, a list
// that takes a stretch of each, then a new proxy for one clip and an observer that asks for the
// movie while it is being replaced.
TEST_F(ClipMoviesCatalogue, AListsProxyIsCutFromItsClipsCachedProxiesAndCutAgainWhenOneChanges)
{
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    ASSERT_NE(cache, nullptr);
    TemporaryFolder const media;
    auto const source = std::make_shared<MXFFileSource>("own", media.path());
    // Made-up UMIDs of 64 characters. They differ from the first character on, so the first four
    // are enough to name the copies below.
    std::string const ua(64, 'a'), ub(64, 'b'), listUmid(64, 'c');
    // The test writes no files at these paths. The list works from the UMIDs and the cached
    // proxies alone.
    auto const a = LumoOmbraClipMedia::clipWithPath(media.path() + "/C0001.MXF");
    auto const b = LumoOmbraClipMedia::clipWithPath(media.path() + "/C0002.MXF");
    ASSERT_TRUE(source->addClip(a, ua, std::nullopt, false));
    ASSERT_TRUE(source->addClip(b, ub, std::nullopt, false));
    // 25 frames at 25/1; the cache takes the file, so it gets a copy.
    std::string const proxy = fixturePath("qt_ff_dv25_625.mov");
    for (std::string const& umid : {ua, ub}) {
        std::string const copy = media.path() + "/" + umid.substr(0, 4) + ".mov";
        std::filesystem::copy_file(proxy, copy);
        ASSERT_TRUE(cache->storeProxyAtPath(copy, umid).has_value());
    }
    auto const list = LumoOmbraClipListMedia::clipListWithPath(media.path() + "/E0001E01.SMI");
    ASSERT_TRUE(source->addClip(list, listUmid, std::nullopt, false));
    // Ten frames from the first clip (5 to 14) and five from the second (0 to 4), which makes the
    // 15 frames expected of the list's proxy.
    std::vector<LumoOmbraClipListReference> const references{stretchOf(ua, 5, 14), stretchOf(ub, 0, 4)};
    list->setMetadataPackage(
        LumoMetadataPackage{std::nullopt, nullptr, LumoOmbraClipListReader::referencesForm(references), std::nullopt});

    std::shared_ptr<QTMovie> const movie = list->proxyMovie();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(LumoMovieUtilities::frameCount(*movie), 10 + 5);
    EXPECT_FALSE(GetMovieActive(movie->quickTimeMovie()));
    EXPECT_EQ(list->proxyMovieDontCreate(), movie);
    EXPECT_EQ(list->proxyMovie(), movie) << "kept while its clips' proxies stay";
    EXPECT_EQ(list->movieForUMID(std::string(64, 'd'), true), nullptr) << "no clip of that UMID";
    EXPECT_NE(list->movieForUMID(ub, true), nullptr);

    // A clip's new proxy makes the list cut its own again. The preview
    // observes the list's proxy and loads it when told: it is given the
    // movie just cut (the list cut a movie for every answer until the
    // stack ran out).
    b->setProxyMovie(openMovie(proxy));
    std::vector<std::shared_ptr<QTMovie>> loaded;
    int told = 0;
    // Changes are told before and after, and the notice sent ahead is skipped. Loading from inside
    // the notice enters proxyMovie again; the limit of five ends the recursion if every answer
    // were to cut and tell anew, so a failure shows as a wrong list and not as a crash.
    std::uint64_t const loading = list->addObserver("proxyMovie", [&](Foundation::Observable::Change const& change) {
        if (!change.prior && ++told <= 5)
            loaded.push_back(list->proxyMovie());
    });
    // Asking for the proxy makes the new cut, and the observer is told within this call.
    std::shared_ptr<QTMovie> const again = list->proxyMovie();
    // Taken off before the next ASSERT, which may leave the test early: the callback refers to
    // locals that would then be gone.
    list->removeObserver(loading);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, movie);
    // The new proxy is the same fixture, so the frame count stays 15; that the list was cut again
    // shows in the pointer alone.
    EXPECT_EQ(LumoMovieUtilities::frameCount(*again), 15);
    // One entry, equal to the final answer: the observer was told once, and its nested request got
    // the movie just cut without starting another.
    EXPECT_EQ(loaded, std::vector<std::shared_ptr<QTMovie>>{again});
}
