// Work on one clip: its metadata read from the medium and merged on the main
// thread (the catalogue told its UMID only when it had none), the choice of
// the whole proxy or a key frame, and the information item over a folder's
// clips: their durations, start timecodes and thumbnails in the cache; the
// conversion timer on a clock of the test.
#include "ConverterApplication/TestSupport/FakeFileSource.h"
#include "ConverterApplication/TestSupport/MediaFolders.h"
#include "ConverterApplication/TestSupport/WorkerThread.h"
#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"
#include "ConverterApplication/core/media/movies/LumoReferenceMovieBuilder.h"
#include "ConverterApplication/core/actions/LumoNotificationsCategory.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoClipWorkItems.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterApplication/core/media/tasks/LumoProxyConversionWorkItem.h"
#include "ConverterApplication/core/media/tasks/MXFConversionTimer.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterLibrary/LumoConverter.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "Foundation/UserDefaults.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"
#include "QuickTime/Kit.h"
#include "QuickTime/Movies.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/MovieMaking.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"

#include <QImage>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

using ClipWorkItems = CatalogueTest;

// A metadata item whose medium answers the package given, counting the reads.
struct GivenMetadata : LumoMetadataWorkItem {
    using LumoMetadataWorkItem::LumoMetadataWorkItem;
    std::optional<LumoMetadataPackage> given;
    int fetches = 0;
    std::optional<LumoMetadataPackage> fetchMetadataForClip(LumoMediaObject&) override
    {
        ++fetches;
        return given;
    }
};

// One setting of the standard defaults for a scope.
struct DefaultsSetting {
    DefaultsSetting(char const* key, Foundation::Value value) : key_(key)
    {
        Foundation::UserDefaults::standard().setObject(std::move(value), key_);
    }
    ~DefaultsSetting() { Foundation::UserDefaults::standard().removeObject(key_); }
    DefaultsSetting(DefaultsSetting const&) = delete;
    DefaultsSetting& operator=(DefaultsSetting const&) = delete;

private:
    std::string key_;
};

} // namespace

TEST_F(ClipWorkItems, MetadataIsReadOnlyWhenIncompleteAndAnEmptyMediumIsAnInvalidFile)
{
    TemporaryFolder const media;
    FakeClipFolder f(media.path());
    EXPECT_EQ(LumoMetadataWorkItem(f.clip).workItemDescription(), "Fetching metadata for 'C0001.MXF'");
    EXPECT_TRUE(LumoMetadataWorkItem(f.clip).indeterminate());

    // Complete metadata without a UMID: nothing is read.
    LumoMetadataPackage complete;
    complete.mxfMetadata = Foundation::Dictionary{{"Duration", Foundation::Value(std::int64_t(25))},
                                                  {"Origin", Foundation::Value(std::int64_t(0))}};
    f.clip->setMetadataPackage(complete);
    ASSERT_FALSE(f.clip->umidString());
    GivenMetadata unread(f.clip);
    unread.given = f.package();
    EXPECT_FALSE(performOnWorkerThread([&] { unread.perform(); }));
    EXPECT_EQ(unread.fetches, 0);
    EXPECT_FALSE(f.clip->umidString());

    // A medium that gives nothing, and a file that is no MXF (the reader's
    // own failure reaches the worker); the read lock is released.
    f.clip->resetMetadataPackage();
    GivenMetadata empty(f.clip);
    std::optional<Foundation::Exception> raised = performOnWorkerThread([&] { empty.perform(); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->name(), "Invalid File");
    EXPECT_EQ(raised->reason(), "Couldn't retrieve any properties from 'C0001.MXF'");
    EXPECT_EQ(f.source->nestingCount(), 0);
    LumoMetadataWorkItem notMXF(f.clip);
    raised = performOnWorkerThread([&] { notMXF.perform(); });
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->reason(), "Error reading metadata from file 'C0001.MXF' (invalid run-in)");
    EXPECT_EQ(f.source->nestingCount(), 0);

    // Cancelled: nothing is read.
    GivenMetadata cancelled(f.clip);
    cancelled.given = f.package();
    cancelled.cancel();
    EXPECT_FALSE(performOnWorkerThread([&] { cancelled.perform(); }));
    EXPECT_EQ(cancelled.fetches, 0);
}

TEST_F(ClipWorkItems, TheMergeRunsOnTheMainThreadWhileTheWorkerWaits)
{
    TemporaryFolder const media;
    FakeClipFolder f(media.path());
    GivenMetadata item(f.clip);
    item.given = f.package();
    std::atomic<bool> done{false};
    std::thread thread([&] {
        item.perform();
        done = true;
        Foundation::RunLoop::main().wakeUp();
    });
    // The main loop is not run yet: the worker waits for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());
    EXPECT_FALSE(f.clip->umidString());
    Foundation::RunLoop::main().runUntil(std::chrono::steady_clock::now() + std::chrono::minutes(1),
                                         [&] { return done.load(); });
    thread.join();
    EXPECT_EQ(item.fetches, 1);
    EXPECT_EQ(f.clip->umidString(), FakeClipUMID);
    EXPECT_FALSE(f.clip->hasIncompleteMetadata());
}

TEST_F(ClipWorkItems, TheCatalogueLearnsTheUMIDOnlyOfAClipThatHadNone)
{
    struct Case {
        char const* name;
        bool umidBefore;
        bool cacheEnabled;
        char const* stored;
    };
    Case const cases[] = {
        {"a media id and no UMID", false, true, "060a2b340101010501010d43130000001a2b3c4d5e6f708192a3b4c5d6e7f801\n"},
        {"a media id and a UMID", true, true, "\n"},
        {"the cache off", false, false, "\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder const media;
        FakeClipFolder f(media.path());
        LumoDatabase& db = LumoDatabase::sharedDatabase();
        sqliteShell(location, "delete from MEDIAINFO;");
        std::int64_t const disc = db.uniqueIDForDiscID(f.root, 2);
        f.clip->setPersistentMediaID(db.createMediaInfoWithPath("/C0001.MXF", "", "", disc, 0));
        if (c.umidBefore)
            f.clip->setUmidString(std::string(FakeClipUMID));
        DefaultsSetting const cache("EnablePersistentCache", Foundation::Value(c.cacheEnabled));
        GivenMetadata item(f.clip);
        item.given = f.package();
        // The merge and the UMID's record wait for the disk once, not once
        // a row.
        int commits = 0;
        sqlite3_commit_hook(
            db.sqlite3Handle(),
            [](void* counted) {
                ++*static_cast<int*>(counted);
                return 0;
            },
            &commits);
        EXPECT_FALSE(performOnWorkerThread([&] { item.perform(); }));
        sqlite3_commit_hook(db.sqlite3Handle(), nullptr, nullptr);
        EXPECT_LE(commits, 1);
        EXPECT_EQ(sqliteShell(location, "select coalesce(D.UMID, '') from MEDIAINFO M left join MEDIAID D "
                                        "on M.UMIDID = D.ID;"),
                  c.stored);
    }
}

TEST_F(ClipWorkItems, TheWholeProxyOnlyForShortClipsWithAutomaticProxiesAndMetadata)
{
    struct Case {
        char const* name;
        std::int64_t duration;
        double editRate;
        bool fetchMetadata;
        bool automatic;
        bool whole;
    };
    Case const cases[] = {
        {"59.99 s", 1798, 29.97, true, true, true},
        {"60.03 s", 1799, 29.97, true, true, false},
        {"an edit rate of 0", 25, 0, true, true, false},
        {"no duration and no edit rate", 0, 0, true, true, false},
        {"no metadata fetched", 25, 25, false, true, false},
        {"no automatic proxies", 25, 25, true, false, false},
    };
    DefaultsSetting const threshold("ConvertProxyThreshold", Foundation::Value(60.0));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultsSetting const automatic("FetchProxiesAutomatically", Foundation::Value(c.automatic));
        EXPECT_EQ(LumoInitialUserInfoWorkItem::convertsWholeProxy(c.duration, c.editRate, c.fetchMetadata), c.whole);
    }
}

TEST_F(ClipWorkItems, AFoldersClipsGetTheirDurationTimecodeAndThumbnail)
{
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    ASSERT_NE(cache, nullptr);
    TemporaryFolder const media;
    struct Made {
        HouseClip clip;
        char const* timecode;
    };
    Made const made[] = {
        {makeHouseClip({"dv", "dv25_625.mxf", 20, 250}, media.path() + "/A.MXF"), "00:00:10:00"},
        {makeHouseClip({"dv", "dv25_625.mxf", 12, 90000}, media.path() + "/B.MXF"), "01:00:00:00"},
    };
    auto const source = std::make_shared<MXFFileSource>("Clips", media.path());
    source->setPopulateOnSync(false);
    source->setIsOnline(true);
    source->synchronise();
    ASSERT_EQ(source->files().size(), 2u);
    // The first clip's proxy is in the cache already; its poster becomes
    // the thumbnail.
    TemporaryFolder const movies;
    fs::copy_file(fixturePath("qt_ff_dv25_625.mov"), movies.path() + "/proxy.mov");
    ASSERT_TRUE(cache->storeProxyAtPath(movies.path() + "/proxy.mov", made[0].clip.umid));

    std::vector<void const*> completed;
    auto const observation = Foundation::NotificationCenter::defaultCenter().addObserver(
        kLumoUserInfoConversionWorkerCompleted, nullptr,
        [&](Foundation::Notification const& note) { completed.push_back(note.object); });
    for (std::size_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(made[index].clip.path);
        std::shared_ptr<LumoMediaObject> const clip = source->files()[index];
        ASSERT_TRUE(clip->hasIncompleteMetadata());
        std::shared_ptr<LumoWorkItem> const item = source->createClipInfoTaskForClip(*clip);
        ASSERT_TRUE(item && item->isKindOf(&LumoInitialUserInfoWorkItem::itemClass));
        EXPECT_EQ(item->workItemDescription(), "Fetching clip info for '" + clip->displayFilename() + "'");
        EXPECT_TRUE(source->createMetadataTaskForClip(*clip)->isKindOf(&LumoMetadataWorkItem::itemClass));
        EXPECT_FALSE(performOnWorkerThread([&] { item->perform(); }));
        EXPECT_EQ(item->childWorkItems().size(), 2u) << "its metadata item and its preview";
        EXPECT_EQ(clip->umidString(), made[index].clip.umid);
        ASSERT_TRUE(clip->metadata());
        EXPECT_EQ(PaldMXFUserMetadataAccessors::duration(*clip->metadata()).integerValue(),
                  std::int64_t(made[index].clip.frames));
        EXPECT_EQ(clip->displayStartTimecode(), made[index].timecode);
        ASSERT_EQ(completed.size(), index + 1);
        EXPECT_EQ(completed.back(), item.get());
    }
    // Only the clip with a proxy has a thumbnail, stored at most 512 wide.
    std::shared_ptr<LumoMediaObject> const first = source->files()[0];
    std::optional<std::string> const thumbnail = cache->cachedThumbnailForUMID(made[0].clip.umid);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(fs::path(*thumbnail).filename(), made[0].clip.umid + ".jpg");
    QImage const shown = first->proxyThumbnailDontCreate();
    ASSERT_FALSE(shown.isNull());
    EXPECT_LE(shown.width(), 512);
    EXPECT_EQ(QImage(QString::fromStdString(*thumbnail)).size(), shown.size());
    EXPECT_FALSE(cache->cachedThumbnailForUMID(made[1].clip.umid));
    EXPECT_TRUE(source->files()[1]->proxyThumbnailDontCreate().isNull());

    // Without fetching metadata no metadata child runs, only the preview.
    auto const bare = LumoInitialUserInfoWorkItem::workItemWithFile(first);
    bare->setShouldFetchMetadata(false);
    EXPECT_FALSE(performOnWorkerThread([&] { bare->perform(); }));
    ASSERT_EQ(bare->childWorkItems().size(), 1u);
    EXPECT_TRUE(bare->childWorkItems()[0]->isKindOf(&LumoPreviewWorkItem::itemClass));
    EXPECT_FALSE(bare->convertedProxyStraightToCache());
}

TEST(ConversionTimer, FactorsComeFromWholeSecondsOfItsClockAndAreNeverNegative)
{
    std::int64_t now = 1000;
    MXFConversionTimer timer(25, [&] { return now; });
    EXPECT_EQ(timer.frameTick(0), 0) << "the first tick";
    // 10 frames a tick, 5 ticks a second: 2 times real time.
    std::vector<float> answers;
    for (int tick = 1; tick <= 15; ++tick) {
        if (tick % 5 == 0)
            ++now;
        answers.push_back(timer.frameTick(10 * tick));
    }
    EXPECT_EQ(timer.framesPerTick(), 10);
    EXPECT_EQ(timer.count(), 16u);
    // Nothing within the first two seconds; at the third second, the
    // average of the factors since the first tick.
    for (std::size_t index = 0; index + 1 < answers.size(); ++index)
        EXPECT_EQ(answers[index], 0) << index;
    // Ticks 5 to 15 after 1, 2 and 3 seconds: (count / 25) / elapsed.
    double sum = 0;
    int factors = 0;
    for (int tick = 5; tick <= 15; ++tick) {
        double const count = tick + 1;
        sum += (count / 25) / double(tick / 5);
        ++factors;
    }
    EXPECT_FLOAT_EQ(answers.back(), float(10 * sum / factors));

    // A clock that goes back: no factor below 0, the average kept.
    float const kept = answers.back();
    now -= 100;
    for (int tick = 16; tick < 30; ++tick)
        EXPECT_GE(timer.frameTick(10 * tick), 0);
    EXPECT_EQ(timer.frameTick(300), kept);

    MXFConversionTimer still(25, [] { return std::int64_t(5); });
    for (int tick = 0; tick < 100; ++tick)
        EXPECT_EQ(still.frameTick(tick), 0) << "no time passes";
}

namespace {

// A disc's clip folder whose proxies lie beside it, as a disc layout keeps
// them: "<disc>/Clip/C0002.MXF" has "<disc>/Sub/C0002S01.MXF".
struct ProxiedFolderSource : MXFFileSource {
    using MXFFileSource::MXFFileSource;
    std::optional<std::string> proxyPathFromClipPath(std::optional<std::string> const& path) const override
    {
        if (!path)
            return std::nullopt;
        fs::path const clip(*path);
        return (clip.parent_path().parent_path() / "Sub" / (clip.stem().string() + "S01.MXF")).string();
    }
};

// The default disc layout made in `media`, its clips listed.
std::shared_ptr<ProxiedFolderSource> discLayoutSource(TemporaryFolder const& media)
{
    makeDiscLayoutFolder(DiscLayoutSpec(), media.path() + "/disc");
    auto const source = std::make_shared<ProxiedFolderSource>("Disc", media.path() + "/disc/Clip");
    source->setPopulateOnSync(false);
    source->setIsOnline(true);
    source->synchronise();
    return source;
}

// The source's clip at `path` with its metadata read; none when not listed.
std::shared_ptr<LumoMediaObject> readClip(ProxiedFolderSource& source, std::string const& path)
{
    for (std::shared_ptr<LumoMediaObject> const& listed : source.files())
        if (listed->relativePath() == path) {
            listed->mergeMetadataPackage(listed->fetchClipMetadata());
            return listed;
        }
    return nullptr;
}

} // namespace

TEST_F(ClipWorkItems, AProxyConvertsAsAKeyFrameOrWholeIntoTheCacheOnce)
{
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    ASSERT_NE(cache, nullptr);
    TemporaryFolder const media;
    std::shared_ptr<ProxiedFolderSource> const source = discLayoutSource(media);
    // The D-10 clip: 100 edit units at 25.
    std::shared_ptr<LumoMediaObject> const clip = readClip(*source, "/C0002.MXF");
    ASSERT_NE(clip, nullptr);
    std::optional<std::string> const umid = clip->umidString();
    ASSERT_TRUE(umid && !umid->empty());

    // Into a file of the test's own: the delegate stops a limit from frame
    // 0, the selection bounds one from a later frame.
    struct Case {
        std::uint64_t start;
        std::uint64_t limit;
        unsigned long long frames;
    };
    for (Case const c : {Case{0, 1, 1}, Case{12, 1, 1}, Case{90, 0, 10}}) {
        SCOPED_TRACE(c.start);
        auto const item = LumoProxyConversionWorkItem::workItemWithFile(clip);
        std::string const output = media.path() + "/key" + std::to_string(c.start) + ".mov";
        item->setNotify(false);
        item->setMoveToCacheOnceCompleted(false);
        item->setProxyOutputPath(output);
        item->setStartFrame(c.start);
        item->setFrameLimit(c.limit);
        EXPECT_FALSE(performOnWorkerThread([&] { item->perform(); }));
        EXPECT_EQ(item->proxyOutputPath(), output);
        EXPECT_EQ(decodedPictures(output).size(), c.frames) << ffprobeVideoPacketCount(output) << " packets";
        EXPECT_EQ(clip->proxyConversionStatus(), 0) << "not told";
    }
    EXPECT_FALSE(cache->cachedProxyForUMID(*umid));

    // Whole into the cache, told: status 2 and the proxy under the UMID, as
    // many frames as the proxy has.
    auto const whole = LumoProxyConversionWorkItem::workItemWithFile(clip);
    EXPECT_EQ(whole->workItemDescription(), "Importing proxy for 'C0002.MXF'");
    EXPECT_FALSE(performOnWorkerThread([&] { whole->perform(); }));
    std::optional<std::string> const proxy = cache->cachedProxyForUMID(*umid);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(whole->proxyOutputPath(), proxy);
    EXPECT_EQ(fs::path(*proxy).filename(), *umid + ".mov");
    EXPECT_EQ(ffprobeVideoPacketCount(*proxy), 100u);
    EXPECT_EQ(clip->proxyConversionStatus(), 2);
    EXPECT_EQ(whole->progress(), 100);

    // Cached: no conversion, the cached file, status 2 also untold.
    clip->setProxyConversionStatus(0);
    auto const again = LumoProxyConversionWorkItem::workItemWithFile(clip);
    again->setNotify(false);
    EXPECT_FALSE(performOnWorkerThread([&] { again->perform(); }));
    EXPECT_EQ(again->proxyOutputPath(), proxy);
    EXPECT_EQ(clip->proxyConversionStatus(), 2);

    // Reserved by another item: it ends quietly without an output.
    cache->removeProxyForUMID(*umid);
    ASSERT_TRUE(cache->acquireProxyReservation(*umid));
    auto const second = LumoProxyConversionWorkItem::workItemWithFile(clip);
    EXPECT_FALSE(performOnWorkerThread([&] { second->perform(); }));
    EXPECT_FALSE(second->proxyOutputPath());
    cache->releaseProxyReservation(*umid);
    EXPECT_FALSE(cache->cachedProxyForUMID(*umid));
}

TEST_F(ClipWorkItems, AProxyIsShownAsWideAsItsClip)
{
    // A disc stores every proxy's pictures 352 wide, and a wide clip's are
    // shown stretched: the movie made of the proxy has the clip's shape.
    TemporaryFolder const media;
    std::shared_ptr<ProxiedFolderSource> const source = discLayoutSource(media);
    struct Case {
        char const* clip;
        double aspect;
    } const cases[] = {
        {"/C0001.MXF", 16.0 / 9}, // MPEG HD 1440x1080, 29.97
        {"/C0002.MXF", 4.0 / 3},  // D-10, 25
        {"/C0003.MXF", 16.0 / 9}, // DV recorded wide, 29.97
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.clip);
        std::shared_ptr<LumoMediaObject> const clip = readClip(*source, c.clip);
        ASSERT_NE(clip, nullptr);
        auto const item = LumoProxyConversionWorkItem::workItemWithFile(clip);
        std::string const output = media.path() + "/proxy" + std::to_string(&c - cases) + ".mov";
        item->setNotify(false);
        item->setMoveToCacheOnceCompleted(false);
        item->setProxyOutputPath(output);
        item->setFrameLimit(1);
        EXPECT_FALSE(performOnWorkerThread([&] { item->perform(); }));
        auto const movie = QuickTime::QTMovie::movieWithFile(output, nullptr);
        ASSERT_NE(movie, nullptr);
        // As the player shows it.
        LumoMovieUtilities::setApertureDimensionsAndMode(*movie, "production");
        QuickTime::QTSize const size = movie->currentSize();
        ASSERT_GT(size.height, 0);
        EXPECT_NEAR(size.width / size.height, c.aspect, 0.01) << size.width << "x" << size.height;
    }
}

namespace {

// The disc fixture's D-10 clip (100 edit units at 25, its proxy beside it
// in Sub) in a source of its own; the disc is made once a process and
// copied for each test that changes it.
struct ProxiedDiscClip {
    std::shared_ptr<ProxiedFolderSource> source;
    std::shared_ptr<LumoMediaObject> clip;
    std::string umid;
    // A source of the test's own that holds the clip instead.
    std::shared_ptr<MXFFileSource> other;
};

std::string const& discLayoutFixture()
{
    static TemporaryFolder const made;
    static std::string const disc = [] {
        makeDiscLayoutFolder(DiscLayoutSpec(), made.path() + "/disc");
        return made.path() + "/disc";
    }();
    return disc;
}

ProxiedDiscClip proxiedDiscClipIn(std::string const& folder)
{
    fs::copy(discLayoutFixture(), folder, fs::copy_options::recursive);
    ProxiedDiscClip made;
    made.source = std::make_shared<ProxiedFolderSource>("Disc", folder + "/Clip");
    made.source->setPopulateOnSync(false);
    made.source->setIsOnline(true);
    made.source->synchronise();
    for (std::shared_ptr<LumoMediaObject> const& listed : made.source->files())
        if (listed->relativePath() == "/C0002.MXF")
            made.clip = listed;
    if (made.clip) {
        made.clip->mergeMetadataPackage(made.clip->fetchClipMetadata());
        made.umid = made.clip->umidString().value_or("");
    }
    return made;
}

// What the worker told of one item, in order, with the progress values.
struct ProxyWorkerRun {
    std::vector<std::string> told;
    std::vector<float> progress;
};

// Schedules the item on the source's worker and runs the main loop until
// it is finished; `onNote` sees every notification of the item on the
// worker's thread first. A failed item's worker goes on.
ProxyWorkerRun runProxyItemOnWorker(MXFFileSource& source, std::shared_ptr<LumoWorkItem> const& item,
                      std::function<void(Foundation::Notification const&)> const& onNote = {})
{
    ProxyWorkerRun run;
    std::mutex mutex;
    std::atomic<bool> finished{false};
    std::vector<Foundation::NotificationCenter::Observation> observations;
    auto const about = [&](Foundation::Notification const& note) {
        if (note.object == item.get())
            return true;
        for (std::shared_ptr<LumoWorkItem> const& child : item->childWorkItems())
            if (note.object == child.get())
                return true;
        if (auto const* items = std::any_cast<LumoWorkItems>(&note.payload))
            return std::find(items->begin(), items->end(), item) != items->end();
        return false;
    };
    for (char const* name : {kLumoConversionWorkerWorkItemStarted, kLumoConversionWorkerWorkItemProgress,
                             kLumoConversionWorkerWorkItemFailed, kLumoConversionWorkerWorkItemsFinished,
                             kLumoConversionWorkerWorkItemSampleReference})
        observations.push_back(Foundation::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [&, name = std::string(name)](Foundation::Notification const& note) {
                if (!about(note))
                    return;
                if (onNote)
                    onNote(note);
                std::lock_guard const lock(mutex);
                run.told.push_back(name);
                if (name == kLumoConversionWorkerWorkItemProgress && note.object == item.get())
                    run.progress.push_back(item->progress());
                if (name == kLumoConversionWorkerWorkItemFailed)
                    source.worker()->clearSuspended();
                if (name == kLumoConversionWorkerWorkItemsFinished) {
                    finished = true;
                    Foundation::RunLoop::main().wakeUp();
                }
            }));
    source.worker()->scheduleWorkItem(item);
    Foundation::RunLoop::main().runUntil(std::chrono::steady_clock::now() + std::chrono::minutes(2),
                                         [&] { return finished.load(); });
    EXPECT_TRUE(finished.load());
    observations.clear();
    // What the handlers sent to the main thread runs before the test looks.
    Foundation::RunLoop::main().runUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(50),
                                         [] { return false; });
    std::lock_guard const lock(mutex);
    return run;
}

bool scratchHoldsNoMovie()
{
    std::optional<std::string> const scratch = LumoDefaults::sharedDefaults().scratchDirectory();
    std::error_code ignored;
    if (!scratch || !fs::exists(*scratch, ignored))
        return true;
    for (fs::directory_entry const& entry : fs::directory_iterator(*scratch))
        if (entry.path().extension() == ".mov")
            return false;
    return true;
}

// Cuts the file where its second content package begins (its system item's
// key): it ends after one whole edit unit.
void cutProxyAfterItsFirstEditUnit(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string const systemItem("\x06\x0e\x2b\x34\x02\x53\x01\x01\x0d\x01\x03\x01\x14", 13);
    std::size_t const first = bytes.find(systemItem);
    std::size_t const second = first == std::string::npos ? first : bytes.find(systemItem, first + 1);
    ASSERT_NE(second, std::string::npos);
    fs::resize_file(path, second);
}

// A clip class that gives no converter, over the disc's D-10 clip.
struct UnconvertibleSource : FakeFileSource {
    using FakeFileSource::FakeFileSource;
    std::optional<std::string> proxyPath;
    std::optional<std::string> proxyPathFromClipPath(std::optional<std::string> const&) const override
    {
        return proxyPath;
    }
};

} // namespace

// Every way a proxy conversion ends badly: nothing is left behind, the
// clip is not converting, and only the failures are raised.
TEST_F(ClipWorkItems, AProxyConversionThatEndsBadlyLeavesNothingBehind)
{
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    ASSERT_NE(cache, nullptr);
    DefaultsSetting const automatic("FetchProxiesAutomatically", Foundation::Value(true));
    DefaultsSetting const threshold("ConvertProxyThreshold", Foundation::Value(60.0));
    struct Case {
        char const* name;
        // Prepares the disc copy and the item; answers the item to run.
        std::function<std::shared_ptr<LumoWorkItem>(ProxiedDiscClip&, std::string const& folder)> make;
        char const* raisedName;
        char const* raisedReason;
    };
    Case const cases[] = {
        {"cancelled while converting",
         [](ProxiedDiscClip& disc, std::string const&) -> std::shared_ptr<LumoWorkItem> {
             return LumoProxyConversionWorkItem::workItemWithFile(disc.clip);
         },
         nullptr, nullptr},
        {"a proxy cut after a whole edit unit",
         [](ProxiedDiscClip& disc, std::string const& folder) -> std::shared_ptr<LumoWorkItem> {
             cutProxyAfterItsFirstEditUnit(folder + "/Sub/C0002S01.MXF");
             return LumoProxyConversionWorkItem::workItemWithFile(disc.clip);
         },
         "<not localized - Proxy Conversion Failed>",
         "<not localized - Failed to convert the proxy at 'C0002.MXF' (-19)>"},
        {"a store the cache refuses",
         [](ProxiedDiscClip& disc, std::string const& folder) -> std::shared_ptr<LumoWorkItem> {
             // A folder that is not empty where the proxy would go: the
             // rename into the cache fails whoever runs the test.
             std::optional<std::string> const final = LumoCache::sharedCache()->proxyPathForUMID(disc.umid);
             fs::create_directories(*final + "/taken");
             auto const item = LumoProxyConversionWorkItem::workItemWithFile(disc.clip);
             item->setProxyOutputPath(folder + "/converted.mov");
             return item;
         },
         "<not localized - Proxy Conversion Failed>",
         "<not localized - Failed to convert the proxy at 'C0002.MXF' (-36)>"},
        {"a clip that gives no converter",
         [](ProxiedDiscClip& disc, std::string const& folder) -> std::shared_ptr<LumoWorkItem> {
             auto const source = std::make_shared<UnconvertibleSource>(folder + "/Clip");
             source->proxyPath = folder + "/Sub/C0002S01.MXF";
             auto const clip = std::make_shared<FakeClip>(folder + "/Clip/C0002.MXF");
             source->addClip(clip);
             clip->setMetadataPackage(clip->fetchClipMetadata());
             disc.clip = clip;
             disc.other = source;
             return LumoProxyConversionWorkItem::workItemWithFile(clip);
         },
         "<not localized - Cannot Convert>", "<not localized - The file 'C0002.MXF' is currently unsupported>"},
        {"a clip-information item cancelled while its preview converts",
         [](ProxiedDiscClip& disc, std::string const&) -> std::shared_ptr<LumoWorkItem> {
             return LumoInitialUserInfoWorkItem::workItemWithFile(disc.clip);
         },
         nullptr, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder const media;
        std::string const folder = media.path() + "/disc";
        ProxiedDiscClip disc = proxiedDiscClipIn(folder);
        ASSERT_NE(disc.clip, nullptr);
        ASSERT_FALSE(disc.umid.empty());
        std::shared_ptr<LumoWorkItem> const item = c.make(disc, folder);
        MXFFileSource* const source = disc.clip->source();
        ASSERT_NE(source, nullptr);
        bool const cancels = c.raisedName == nullptr;
        // The item (or its running child) is cancelled at its first
        // progress past 0.
        ProxyWorkerRun const run = runProxyItemOnWorker(*source, item, [&](Foundation::Notification const& note) {
            auto const* told = std::any_cast<std::shared_ptr<LumoWorkItem>>(&note.payload);
            if (cancels && note.name == kLumoConversionWorkerWorkItemProgress && told && (*told)->progress() > 0)
                item->cancel();
        });
        std::optional<Foundation::Exception> const raised = item->exception();
        if (c.raisedName) {
            ASSERT_TRUE(raised);
            EXPECT_EQ(raised->name(), c.raisedName);
            EXPECT_EQ(raised->reason(), c.raisedReason);
        } else {
            EXPECT_FALSE(raised) << raised->reason();
            EXPECT_TRUE(item->cancelled());
            for (std::shared_ptr<LumoWorkItem> const& child : item->childWorkItems())
                EXPECT_TRUE(child->cancelled());
            EXPECT_EQ(std::count(run.told.begin(), run.told.end(), kLumoConversionWorkerWorkItemFailed), 0);
        }
        EXPECT_EQ(disc.clip->proxyConversionStatus(), 0);
        std::optional<std::string> const cached = cache->cachedProxyForUMID(disc.umid);
        EXPECT_TRUE(!cached || fs::is_directory(*cached)) << *cached;
        std::optional<std::string> const temporary = cache->temporaryProxyPathForUMID(disc.umid);
        EXPECT_FALSE(temporary && fs::exists(*temporary));
        EXPECT_FALSE(fs::exists(folder + "/converted.mov"));
        EXPECT_TRUE(scratchHoldsNoMovie());
        if (auto const final = cache->proxyPathForUMID(disc.umid))
            fs::remove_all(*final);
    }
}

// A whole proxy's conversion tells its progress once per whole percent up
// to 100, and its references as it writes them; told nothing, it tells
// neither.
TEST_F(ClipWorkItems, AProxyConversionTellsItsProgressAndReferencesOnlyWhenAsked)
{
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    for (bool const notify : {true, false}) {
        SCOPED_TRACE(notify);
        TemporaryFolder const media;
        ProxiedDiscClip disc = proxiedDiscClipIn(media.path() + "/disc");
        ASSERT_NE(disc.clip, nullptr);
        auto const item = LumoProxyConversionWorkItem::workItemWithFile(disc.clip);
        item->setNotify(notify);
        ProxyWorkerRun const run = runProxyItemOnWorker(*disc.source, item);
        EXPECT_FALSE(item->exception());
        ASSERT_TRUE(cache->cachedProxyForUMID(disc.umid));
        long const references =
            std::count(run.told.begin(), run.told.end(), kLumoConversionWorkerWorkItemSampleReference);
        if (notify) {
            ASSERT_FALSE(run.progress.empty());
            EXPECT_LE(run.progress.size(), 101u);
            EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
            EXPECT_EQ(std::adjacent_find(run.progress.begin(), run.progress.end()), run.progress.end());
            EXPECT_EQ(run.progress.back(), 100);
            EXPECT_GE(references, 2) << "one per edit unit of the proxy";
        } else {
            EXPECT_TRUE(run.progress.empty());
            EXPECT_EQ(references, 0);
        }
        cache->removeProxyForUMID(disc.umid);
    }
}

// The clip's movie grows with the references the conversion tells, each
// told once, plays the frames written so far, and once the proxy is stored
// is the cached proxy frame for frame.
TEST_F(ClipWorkItems, AProxyIsPlayableWhileItIsWritten)
{
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    TemporaryFolder const media;
    ProxiedDiscClip disc = proxiedDiscClipIn(media.path() + "/disc");
    ASSERT_NE(disc.clip, nullptr);
    auto const item = LumoProxyConversionWorkItem::workItemWithFile(disc.clip);
    std::set<std::pair<std::string, std::int64_t>> told;
    int repeated = 0;
    std::vector<std::pair<long, std::vector<std::string>>> states;
    std::string const growing = media.path() + "/growing.mov";
    // The headless command's handlers: the movie work alone.
    auto const movies = std::make_shared<LumoNotificationsCategory>(nullptr);
    // Written and decoded on the main thread after the handler there.
    auto const look = [&] {
        std::shared_ptr<LumoReferenceMovieBuilder> const builder = disc.clip->proxyReferenceMovieBuilder();
        ASSERT_NE(builder, nullptr);
        EXPECT_EQ(disc.clip->proxyMovie(), builder->referenceMovie()->movie());
        long const frames = QuickTime::GetMediaSampleCount(
            QuickTime::GetTrackMedia(builder->referenceMovie()->videoTrack()));
        ASSERT_EQ(writeMovieOnly(builder->referenceMovie()->quickTimeMovie(), growing), QuickTime::noErr);
        states.emplace_back(frames, decodedPictureHashes(growing, "-fps_mode passthrough", "-enable_drefs 1"));
    };
    runProxyItemOnWorker(*disc.source, item, [&](Foundation::Notification const& note) {
        if (note.name == kLumoConversionWorkerWorkItemSampleReference) {
            auto const& given = std::any_cast<LumoWorkItemSampleReferences const&>(note.payload);
            // A picture or sound sample by where it lies, a timecode sample
            // (kept in the movie itself) by the frame it counts.
            for (LumoMediaReference const& reference : *given.references) {
                std::vector<std::uint8_t> const frame = reference.reference.sample.value_or(std::vector<std::uint8_t>{});
                if (!told.emplace(reference.type + std::to_string(reference.index.value_or(-1)) +
                                      std::string(frame.begin(), frame.end()),
                                  MXFMediaSampleDescription::sampleOffset(reference.reference))
                         .second)
                    ++repeated;
            }
            // The worker waits while the main thread grows the movie and
            // plays it, so that the proxy is still being written.
            Foundation::performOnMain(
                [&] {
                    movies->proxyWorkItemSampleReference(note);
                    look();
                },
                true);
        } else if (note.name == kLumoConversionWorkerWorkItemsFinished) {
            movies->workItemsFinished(note);
        }
    });
    EXPECT_FALSE(item->exception());
    EXPECT_EQ(repeated, 0);
    std::optional<std::string> const proxy = cache->cachedProxyForUMID(disc.umid);
    ASSERT_TRUE(proxy);
    std::vector<std::string> const all = decodedPictureHashes(*proxy, "-fps_mode passthrough");
    ASSERT_GE(states.size(), 2u);
    long before = 0;
    for (auto const& [frames, decoded] : states) {
        EXPECT_GT(frames, before);
        before = frames;
        ASSERT_FALSE(decoded.empty());
        ASSERT_LE(decoded.size(), all.size());
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), all.begin()));
    }
    // Finished: the builder is gone, its movie is the clip's proxy movie and
    // plays the cached proxy's packets, each once.
    EXPECT_EQ(disc.clip->proxyReferenceMovieBuilder(), nullptr);
    std::shared_ptr<QuickTime::QTMovie> const shown = disc.clip->proxyMovieDontCreate();
    ASSERT_NE(shown, nullptr);
    std::string const finished = media.path() + "/finished.mov";
    ASSERT_EQ(writeMovieOnly(shown->quickTimeMovie(), finished), QuickTime::noErr);
    auto const hashes = [](std::vector<PacketHash> const& packets) {
        std::vector<std::string> listed;
        for (PacketHash const& packet : packets)
            listed.push_back(std::to_string(packet.stream) + " " + std::to_string(packet.dts) + " " + packet.hash);
        return listed;
    };
    EXPECT_EQ(hashes(framemd5Packets(finished, "-enable_drefs 1", "0:v:0")), hashes(framemd5Packets(*proxy, "", "0:v:0")));
    // Its timecodes are the clip's: 25 frames a second from 10:00:00:00.
    EXPECT_EQ(disc.clip->displayTimecodeForFrame(0), "10:00:00:00");
    EXPECT_EQ(disc.clip->displayTimecodeForFrame(37), "10:00:01:12");
    EXPECT_EQ(disc.clip->displayTimecodeForFrame(-1), "--:--:--:--");
    cache->removeProxyForUMID(disc.umid);
}

// A clip whose proxy is not in the disc proxy format (a plain folder's
// clip) is previewed through its full-resolution movie, handed to the main
// thread; a clip of no duration and an item that may not run give none.
TEST_F(ClipWorkItems, AClipWithoutADiscProxyIsPreviewedThroughItsFullResolutionMovie)
{
    TemporaryFolder const media;
    std::string const file = media.path() + "/house_dv25_625.mxf";
    fs::copy_file(fixturePath("house_dv25_625.mxf"), file);
    auto const source = std::make_shared<FakeFileSource>(media.path());
    auto const clip = std::make_shared<FakeClip>(file);
    auto const empty = std::make_shared<FakeClip>(file);
    source->addClip(clip);
    source->addClip(empty);
    LumoMetadataPackage package = clip->fetchClipMetadata();
    clip->setMetadataPackage(package);
    ASSERT_TRUE(package.mxfMetadata);
    (*package.mxfMetadata)["Duration"] = Foundation::Value(std::int64_t(0));
    empty->setMetadataPackage(package);

    struct Posted {
        bool onMain;
        LumoFullResolutionProxyImport import;
    };
    std::vector<Posted> posted;
    auto const observation = Foundation::NotificationCenter::defaultCenter().addObserver(
        kLumoFullResolutionProxyImportStarted, nullptr, [&](Foundation::Notification const& note) {
            posted.push_back({Foundation::RunLoop::isMainThread(),
                              std::any_cast<LumoFullResolutionProxyImport>(note.payload)});
        });
    auto const item = LumoProxyConversionWorkItem::workItemWithFile(clip);
    item->setShouldSetReferenceMovieInClip(false);
    EXPECT_FALSE(performOnWorkerThread([&] { item->perform(); }));
    EXPECT_TRUE(item->proxyIsReferenceMovie());
    EXPECT_FALSE(item->proxyOutputPath());
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].onMain);
    EXPECT_EQ(posted[0].import.clip, clip);
    EXPECT_FALSE(posted[0].import.setMovie);
    ASSERT_NE(posted[0].import.movie, nullptr);
    EXPECT_EQ(static_cast<unsigned long long>(LumoMovieUtilities::frameCount(*posted[0].import.movie)),
              ffprobeVideoPacketCount(file));

    posted.clear();
    auto const none = LumoProxyConversionWorkItem::workItemWithFile(empty);
    EXPECT_FALSE(performOnWorkerThread([&] { none->perform(); }));
    auto const cancelled = LumoProxyConversionWorkItem::workItemWithFile(clip);
    cancelled->cancel();
    EXPECT_FALSE(performOnWorkerThread([&] { cancelled->perform(); }));
    EXPECT_TRUE(posted.empty());
}
