// Work on one clip: its metadata read from the medium and merged on the main
// thread (the catalogue told its UMID only when it had none), the choice of
// the whole proxy or a key frame, and the information item over a folder's
// clips: their durations, start timecodes and thumbnails in the cache; the
// conversion timer on a clock of the test.
#include "ConverterApplication/TestSupport/FakeFileSource.h"
#include "ConverterApplication/TestSupport/MediaFolders.h"
#include "ConverterApplication/TestSupport/WorkerThread.h"
#include "ConverterApplication/cache/LumoPersistentCache.h"
#include "ConverterApplication/catalogue/tests/CatalogueTestSupport.h"
#include "ConverterApplication/sources/MXFFileSource.h"
#include "ConverterApplication/tasks/LumoClipWorkItems.h"
#include "ConverterApplication/tasks/LumoProxyConversionWorkItem.h"
#include "ConverterApplication/tasks/MXFConversionTimer.h"
#include "ConverterApplication/settings/LumoDefaults.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "Foundation/UserDefaults.h"
#include "ObjectAPI/PaldMXFUserMetadata.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/Probes.h"
#include "TestSupport/TemporaryFolder.h"

#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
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
        EXPECT_FALSE(performOnWorkerThread([&] { item.perform(); }));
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
        EXPECT_EQ(item->childWorkItems().size(), 1u) << "its metadata item";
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

    // Without fetching metadata no metadata child runs.
    auto const bare = LumoInitialUserInfoWorkItem::workItemWithFile(first);
    bare->setShouldFetchMetadata(false);
    EXPECT_FALSE(performOnWorkerThread([&] { bare->perform(); }));
    EXPECT_TRUE(bare->childWorkItems().empty());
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

} // namespace

TEST_F(ClipWorkItems, AProxyConvertsAsAKeyFrameOrWholeIntoTheCacheOnce)
{
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    ASSERT_NE(cache, nullptr);
    TemporaryFolder const media;
    makeDiscLayoutFolder(DiscLayoutSpec(), media.path() + "/disc");
    auto const source = std::make_shared<ProxiedFolderSource>("Disc", media.path() + "/disc/Clip");
    source->setPopulateOnSync(false);
    source->setIsOnline(true);
    source->synchronise();
    // The D-10 clip: 100 edit units at 25.
    std::shared_ptr<LumoMediaObject> clip;
    for (std::shared_ptr<LumoMediaObject> const& listed : source->files())
        if (listed->relativePath() == "/C0002.MXF")
            clip = listed;
    ASSERT_NE(clip, nullptr);
    clip->mergeMetadataPackage(clip->fetchClipMetadata());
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
