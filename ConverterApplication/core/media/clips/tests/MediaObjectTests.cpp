// The clip: identity, names, paths and work items; merging a package from
// the medium on the main thread; saving to the catalogue and reading back
// lazily; the paced display load; clearing cached state; the LRU; writing
// the edited document back to the medium whole or not at all.
#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"
#include "ConverterApplication/core/media/clips/LumoLibrary.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/media/clips/LumoOmbraClipMedia.h"
#include "ConverterApplication/core/support/LumoCodecLookup.h"
#include "ConverterApplication/TestSupport/FakeFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoWorkItem.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/RunLoop.h"
#include "Foundation/XMLDocument.h"
#include "ObjectAPI/PaldMXFNRTMetadata.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"

#include <QImage>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Foundation::Dictionary;
using Foundation::Value;

namespace {

std::string fileText(std::string const& path)
{
    return readFileText(path);
}

// Runs the action in a child process, as `uid` when given; answers its
// exit status, or the signal that ended it as 128 + number.
int inChild(std::function<int()> const& action, std::optional<uid_t> uid = std::nullopt)
{
    pid_t const child = ::fork();
    // The child leaves through _exit, so the exit handlers and buffered output it inherited from
    // the test program do not run twice. The group is changed before the user, because a process
    // that has given up root may no longer change its group. Status 99 marks a failed change of
    // user.
    if (child == 0) {
        if (uid && (::setgid(*uid) != 0 || ::setuid(*uid) != 0))
            ::_exit(99);
        ::_exit(action());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by SIGKILL, number 9, gives 137, above the small statuses the actions return
    // themselves.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A registry with decompressors for the codecs named, each called by its
// code.
class NamedDecompressors : public LumoCodecLookup::ComponentSource {
public:
    explicit NamedDecompressors(std::set<std::string> codes) : codes_(std::move(codes)) {}
    long countDecompressors(QuickTime::OSType codec) override { return codes_.count(text(codec)); }
    QuickTime::OSErr firstDecompressorName(QuickTime::OSType codec, QuickTime::Handle name) override
    {
        // The name is a Pascal string: a length byte of 4 and then the four characters, with no
        // closing zero. The handle is made large enough first and dereferenced afterwards, since
        // resizing may move its block.
        std::string const pascal = char(4) + text(codec);
        QuickTime::SetHandleSize(name, static_cast<QuickTime::Size>(pascal.size()));
        std::memcpy(*name, pascal.data(), pascal.size());
        return QuickTime::noErr;
    }

private:
    static std::string text(QuickTime::OSType codec)
    {
        // A codec code holds its first character in the highest byte, so the bytes are taken from
        // the top down: dvcp comes out as d, v, c, p.
        return {char(codec >> 24), char(codec >> 16), char(codec >> 8), char(codec)};
    }
    std::set<std::string> codes_;
};

// A work item frozen in a chosen state, so the clip's reading of current items and their progress
// can be checked without running a task.
struct CurrentItem : LumoWorkItem {
    CurrentItem(bool current, float progress)
    {
        setCurrent(current);
        setProgress(progress);
    }
};

} // namespace

TEST(MediaObject, TransientIdentifiersAreDistinctAcrossThreads)
{
    std::mutex mutex;
    std::set<std::uint32_t> ids;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                // The clip is made outside the lock so that the threads really draw identifiers at
                // the same time; the mutex guards just the set. Each clip is gone before the next
                // turn, so a number handed out again would leave the set short of 4 times 25.
                auto const clip = std::make_shared<FakeClip>();
                std::lock_guard lock(mutex);
                ids.insert(clip->transientFileID());
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(ids.size(), 100u);
    EXPECT_EQ(std::make_shared<FakeClip>()->transientFileID(), std::make_shared<FakeClip>()->transientFileID() - 1);
}

TEST(MediaObject, NamesShowTheTitleElseTheFileWithColonsAsSlashes)
{
    struct Case {
        std::optional<std::string> path;
        std::optional<std::string> title;
        std::optional<std::string> filename;
        char const* name;
        char const* file;
    };
    // An empty title and the text "---" both count as no title, and "---" counts as no file name,
    // so the next source is tried: the title, then the stored file name, then the last part of the
    // path. In the fourth row that gives Take:2.MXF, shown with a slash. With nothing left the
    // name is "---" itself.
    Case const cases[] = {
        {"/media/C0001.MXF", "Pier", std::nullopt, "Pier", "C0001.MXF"},
        {"/media/C0001.MXF", "---", std::nullopt, "C0001.MXF", "C0001.MXF"},
        {"/media/C0001.MXF", "", "Take:1.MXF", "Take/1.MXF", "Take/1.MXF"},
        {"/media/Take:2.MXF", std::nullopt, "---", "Take/2.MXF", "Take/2.MXF"},
        {std::nullopt, std::nullopt, std::nullopt, "---", "---"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const clip = std::make_shared<FakeClip>(c.path);
        Dictionary display;
        if (c.title)
            display["MXFClipDisplayTitle"] = Value(*c.title);
        clip->setDisplayPropertiesFromDictionary(display, std::nullopt, false);
        // The file name is stored after the display properties, since setting those without
        // merging replaces what the layer held.
        if (c.filename)
            clip->displayMetadata().setObjectIfChanged(Value(*c.filename), "MXFClipDisplayFilename");
        EXPECT_EQ(clip->displayName(), c.name);
        EXPECT_EQ(clip->displayFilename(), c.file);
    }
    // The base class has no extension of its own and raises; clip classes have to supply one.
    EXPECT_THROW(std::make_shared<LumoMediaObject>()->standardExtension(), Foundation::Exception);
}

TEST(MediaObject, AClipFileKnowsItsCodecFromItsMetadataAndWhetherItCanBePlayed)
{
    // Just two decompressors are registered. The codecs of the other rows can therefore be worked
    // out from the metadata and yet not be played, which keeps knowing a codec and supporting it
    // apart.
    LumoCodecLookup::setComponentSource(std::make_shared<NamedDecompressors>(std::set<std::string>{"dvcp", "mx5p"}));
    bool override = false;
    // The check refers to the local variable and is asked at each call, so flipping the variable
    // inside the loop takes effect at once, without registering it again.
    LumoCodecLookup::setOverrideCheck([&] { return override; });
    struct Case {
        char const* name;
        std::optional<Dictionary> metadata;
        char const* codec; // "" for none
        bool proxy;
        bool supported;
    };
    auto md = [](int format, int numerator, int denominator, std::int64_t bitRate) {
        return Dictionary{{"EssenceFormat", Value(format)}, {"EditRateNumerator", Value(numerator)},
                          {"EditRateDenominator", Value(denominator)}, {"BitRate", Value(bitRate)}};
    };
    // The codec follows from the essence format, the edit rate and the bit rate: format 0 at 25/1
    // and 50000000 is mx5p, at 30000/1001 and 30000000 mx3n. Format 1 gives dvcp or "dvc ", whose
    // blank is its fourth character. Format 3 is the one that makes the clip a proxy.
    Case const cases[] = {
        {"D-10 50 625", md(0, 25, 1, 50000000), "mx5p", false, true},
        {"D-10 30 525", md(0, 30000, 1001, 30000000), "mx3n", false, false},
        {"DV 625", md(1, 25, 1, 0), "dvcp", false, true},
        {"DV 525", md(1, 30000, 1001, 0), "dvc ", false, false},
        {"proxy", md(3, 25, 1, 0), "mp4v", true, false},
        {"a format the engine does not know", md(9, 25, 1, 0), "", false, false},
        {"no essence format", Dictionary{{"Duration", Value(250)}}, "", false, false},
        {"no metadata", std::nullopt, "", false, false},
    };
    testing::internal::CaptureStderr(); // the engine logs the format it does not know
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<LumoOmbraClipMedia> const clip = LumoOmbraClipMedia::clipWithPath("/media/C0001.MXF");
        clip->setMetadataPackage(LumoMetadataPackage{c.metadata, nullptr, std::nullopt, std::nullopt});
        std::uint32_t const codec = clip->codec();
        // An unknown format, missing metadata and metadata without a format all give the code 0
        // instead of an exception.
        EXPECT_EQ(codec, *c.codec ? LumoExtensions::stringToOSType(c.codec) : 0u);
        EXPECT_EQ(clip->isProxy(), c.proxy);
        EXPECT_EQ(clip->isSupported(), c.supported);
        EXPECT_EQ(clip->isSupportedWithoutOverride(), c.supported);
        // The display name is that of the decompressor, here its code, so a codec that nothing can
        // decode has no name even though its code is known.
        EXPECT_EQ(clip->codecDisplayName(), c.supported ? std::optional<std::string>(c.codec) : std::nullopt);
        override = true;
        EXPECT_EQ(clip->isSupported(), codec != 0) << "the user's override plays every known codec";
        EXPECT_EQ(clip->isSupportedWithoutOverride(), c.supported);
        override = false;
        EXPECT_EQ(clip->type(), 0);
        EXPECT_EQ(clip->standardExtension(), "MXF");
        EXPECT_EQ(clip->displayType(), "<not localized - Clip>");
    }
    testing::internal::GetCapturedStderr();

    // The codec is kept while the metadata changes, and found afresh once
    // the display properties were reset, telling those who observe what
    // follows from it.
    std::shared_ptr<LumoOmbraClipMedia> const clip = LumoOmbraClipMedia::clipWithPath("/media/C0002.MXF");
    clip->setMetadataPackage(LumoMetadataPackage{md(1, 25, 1, 0), nullptr, std::nullopt, std::nullopt});
    ASSERT_TRUE(clip->isSupported());
    std::vector<std::string> told;
    for (char const* key : {"codec", "codecDisplayName", "isSupported", "isSupportedWithoutOverride"})
        clip->addObserver(key, [&](Foundation::Observable::Change const& change) { told.push_back(change.key); });
    // The new metadata would give mx3n, but the codec found first is kept until the display
    // properties are reset. The reset throws away the metadata as well, hence the 0 below, and new
    // metadata must be set before a codec can be found again.
    clip->setMetadataPackage(LumoMetadataPackage{md(0, 30000, 1001, 30000000), nullptr, std::nullopt, std::nullopt});
    EXPECT_EQ(clip->codec(), QuickTime::fourCC("dvcp"));
    clip->resetDisplayProperties();
    // One reset is reported once for each of the four keys, in this order, because the three
    // others are derived from the codec.
    EXPECT_EQ(told, (std::vector<std::string>{"codec", "codecDisplayName", "isSupported", "isSupportedWithoutOverride"}));
    EXPECT_EQ(clip->codec(), 0u) << "reset leaves no metadata";
    clip->setMetadataPackage(LumoMetadataPackage{md(0, 30000, 1001, 30000000), nullptr, std::nullopt, std::nullopt});
    EXPECT_EQ(clip->codec(), QuickTime::fourCC("mx3n"));
    EXPECT_FALSE(clip->isSupported());

    // A proxy is never fetched for a clip that is itself a proxy.
    struct ProxiedSource : FakeFileSource {
        using FakeFileSource::FakeFileSource;
        // This source names a proxy for whatever path it is asked about and says that it exists.
        // That leaves the clip's own format as the one difference between the two turns of the
        // loop.
        std::optional<std::string> proxyPathFromClipPath(std::optional<std::string> const& path) const override
        {
            return path;
        }
        bool proxyExistsOnDisc(std::string const&) const override { return true; }
    };
    TemporaryFolder const media;
    auto const source = std::make_shared<ProxiedSource>(media.path());
    for (int format : {1, 3}) {
        std::shared_ptr<LumoOmbraClipMedia> const file = LumoOmbraClipMedia::clipWithPath(media.path() + "/C0003.MXF");
        file->setSource(source.get());
        file->setMetadataPackage(LumoMetadataPackage{md(format, 25, 1, 0), nullptr, std::nullopt, std::nullopt});
        EXPECT_EQ(file->canFetchProxy(), format != 3) << format;
        file->setSource(nullptr);
    }
    // Both settings are shared by the whole process, and the check still refers to a local
    // variable of this test, so they have to be taken out before it returns.
    LumoCodecLookup::setComponentSource(nullptr);
    LumoCodecLookup::setOverrideCheck(nullptr);
}

TEST(MediaObject, WorkItemsMarksAndSelectionsWithoutMovies)
{
    auto const clip = std::make_shared<FakeClip>("/media/C0001.MXF");
    CurrentItem waiting(false, 50.0f);
    CurrentItem running(true, 25.0f);
    // The clip is given the bare address of an item on the stack. The items are destroyed before
    // the clip, which was declared first, so each has to be removed by then.
    clip->addTaskToClip(&waiting);
    clip->addTaskToClip(nullptr);
    EXPECT_EQ(clip->countTasks(), 1u);
    // A null item was ignored, and the waiting item is not current, so its 50 does not show as
    // progress. Once the running item is added its 25 does.
    EXPECT_EQ(clip->activeTaskProgress(), 0.0f);
    EXPECT_FALSE(clip->hasActiveTask());
    clip->addTaskToClip(&running);
    EXPECT_EQ(clip->activeTaskProgress(), 25.0f);
    EXPECT_EQ(clip->statusPackage().at("progress"), Value(25.0));
    clip->removeTaskFromClip(&running);
    clip->removeTaskFromClip(&waiting);

    // No marks anywhere: an empty list, not none.
    ASSERT_NE(clip->rawEssenceMarks(), nullptr);
    EXPECT_TRUE(clip->rawEssenceMarks()->empty());
    EXPECT_TRUE(clip->displayEssenceMarks()->empty());
    EXPECT_TRUE(clip->displayEssenceMarksWithParentClip().empty());
    EXPECT_FALSE(clip->hasEssenceMarks());

    // No duration, no selection; a zero duration selects frame 0 to 0.
    EXPECT_EQ(clip->wholeClipSelection(), nullptr);
    // A clip with no duration has no selection, but a duration of 0 is a duration. Its last frame
    // would be -1 by the usual reckoning of duration less one; the selection holds it at 0.
    clip->setMetadataPackage(LumoMetadataPackage{Dictionary{{"Duration", Value(0)}}, nullptr, {}, {}});
    std::shared_ptr<LumoSubclip> const whole = clip->wholeClipSelection();
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->frameInAsLongLong(), 0u);
    EXPECT_EQ(whole->frameOutAsLongLong(), 0u);
    EXPECT_TRUE(whole->wholeClipAsBool());
    EXPECT_TRUE(whole->enabledAsBool());
    EXPECT_FALSE(whole->editableAsBool());
    // A selection of the whole clip is not one of the clip's own subclips and takes the order 0.
    EXPECT_EQ(clip->subclipDisplayOrder(*whole), 0u);

    // No UMID: no proxy to look for, and no placeholder either.
    EXPECT_EQ(clip->proxyMovie(), nullptr);

    // One key is incomplete metadata.
    EXPECT_TRUE(clip->hasIncompleteMetadata());
    EXPECT_FALSE(clip->displayMetadataEditable());
}

TEST(MediaObject, AnObserverIsRegisteredWhenWhatItObservesCannotBeMade)
{
    struct Failing : FakeClip {
        // Observing a key inside clipProperties needs the properties object, and making it fails
        // here. The clip logs the reason and registers the observer all the same, so the caller
        // still gets a token it can remove.
        std::shared_ptr<LumoClipProperties> createClipProperties() override
        {
            Foundation::throwString("no properties today");
        }
    };
    auto const clip = std::make_shared<Failing>();
    int heard = 0;
    testing::internal::CaptureStderr();
    std::uint64_t const token =
        clip->addObserver("clipProperties.soundChannelBalance", [&](Foundation::Observable::Change const&) { ++heard; });
    std::string const logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(token, 0u);
    EXPECT_NE(logged.find("no properties today"), std::string::npos) << logged;
    // Announcing the key by hand shows that the registration is alive: the observer hears it
    // exactly once.
    clip->bindingChangedForKey("clipProperties.soundChannelBalance");
    EXPECT_EQ(heard, 1);
    clip->removeObserver(token);
}

using MediaObjectCatalogue = CatalogueTest;

TEST_F(MediaObjectCatalogue, MergeFromAWorkerRunsOnTheMainThreadAndPresentValuesWin)
{
    TemporaryFolder const media;
    FakeClipFolder f(media.path());
    f.addToCatalogue();
    // The title is edited before any package is there, so the merge finds a value in place and
    // must leave it. The name is still Mine afterwards, while the duration, which nobody had set,
    // is taken from the package.
    f.clip->displayMetadata().setValue(Value("Mine"), "clipTitle");
    LumoMetadataPackage const package = f.package();
    std::thread([&] {
        f.clip->mergeMetadataPackage(package);
        LumoDatabase::closeSharedDatabase();
    }).join();
    EXPECT_FALSE(f.clip->metadata().has_value()) << "not before the main thread's next pass";
    // The worker merely queued the merge. This pass of the main run loop carries it out, and the
    // assertions after it all depend on it.
    Foundation::RunLoop::main().runPending();
    ASSERT_TRUE(f.clip->metadata().has_value());
    EXPECT_EQ(f.clip->umidString(), FakeClipUMID);
    // With the merge the clip gets its UMID and its source can find it by that, which it could not
    // do while the clip was known by path alone.
    EXPECT_EQ(f.source->containsFileWithUMID(FakeClipUMID), f.clip);
    EXPECT_TRUE(f.clip->metadataNeedsFirstCommit());
    EXPECT_EQ(f.clip->displayName(), "Mine");
    EXPECT_EQ(f.clip->displayDuration(), std::optional<std::string>("00:00:10:00"));
    EXPECT_FALSE(f.clip->hasIncompleteMetadata());
    // The marks are in the catalogue already, written by the merge itself, although the clip still
    // waits for its first commit of the package.
    EXPECT_EQ(sqliteShell(location, "select FRAMECOUNT, LABEL from CLIPMARKERS order by FRAMECOUNT;"),
              "40|Shot\n60|Take\n");
    std::vector<std::shared_ptr<LumoEssenceMark>> const marks = f.clip->displayEssenceMarksWithParentClip();
    // Two marks plus a marker for the whole clip, which comes first and takes the clip's own name.
    // Ten seconds at 25 frames are 250 frames, so it ends on frame 249.
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_TRUE(marks.front()->wholeClipAsBool());
    EXPECT_EQ(marks.front()->displayNameUsingShowTitleDefault(), f.clip->displayNameUsingShowTitleDefault());
    EXPECT_EQ(marks.front()->frameOutAsLongLong(), 249u);
}

TEST_F(MediaObjectCatalogue, AMergeQueriesTheDocumentAsOftenWhateverItsTablesHold)
{
    // The clip's document with `extra` more LTC changes (one a frame from
    // frame 1, timecodes that follow 10:00:00:00) and as many marks.
    auto const document = [](int extra) {
        std::string changes, packets;
        for (int frame = 1; frame <= extra; ++frame) {
            char value[16];
            // The value holds the timecode backwards, two digits each for frames, seconds, minutes
            // and hours. Frame 30 gives 05 01 00 10, which is 10:00:01:05.
            std::snprintf(value, sizeof value, "%02d%02d0010", frame % 25, frame / 25);
            changes += "<LtcChange frameCount=\"" + std::to_string(frame) + "\" value=\"" + value +
                       "\" status=\"increment\"/>";
            packets += "<KlvPacket key=\"060E2B34010101050301020A02000000\" lengthValue=\"0141\" frameCount=\"" +
                       std::to_string(frame) + "\" status=\"spot\"/>";
        }
        std::string text = fakeClipDocument();
        // The new changes go in front of the one at frame 249, so the table stays in the order of
        // its frames. This holds while extra stays below 249; the test uses 200.
        text.insert(text.find("<LtcChange frameCount=\"249\""), changes);
        text.insert(text.find("</KlvPacketTable>"), packets);
        return text;
    };
    // The paths a merge of that document evaluates, from its reading to the
    // clip's marks in the catalogue.
    auto const queries = [&](int extra) {
        TemporaryFolder const media;
        FakeClipFolder f(media.path(), document(extra));
        f.addToCatalogue();
        // The evaluations are counted for each thread, so the merge has to run on this one and not
        // be handed to another.
        std::uint64_t const before = Foundation::XMLDocument::evaluationsOnThisThread();
        f.merge();
        std::uint64_t const used = Foundation::XMLDocument::evaluationsOnThisThread() - before;
        EXPECT_EQ(f.clip->displayDuration(), std::optional<std::string>("00:00:10:00"));
        EXPECT_EQ(sqliteShell(location, "select count(*) from CLIPMARKERS;"), std::to_string(2 + extra) + "\n");
        // Both runs share one catalogue. Without this the second would count the marks of the
        // first among its own.
        sqliteShell(location, "delete from CLIPMARKERS;");
        return used;
    };
    std::uint64_t const few = queries(0);
    EXPECT_GT(few, 0u);
    // With 200 more changes and 200 more marks the number of queries is the same as with none: the
    // tables are read in one go, and a query for each row would add hundreds.
    EXPECT_EQ(queries(200), few);
}

TEST_F(MediaObjectCatalogue, SavedOnceWholeThenByColumnAndReadBackLazily)
{
    TemporaryFolder const media;
    FakeClipFolder f(media.path());
    // Rows are kept by UMID, so a clip that has none cannot be saved and says so in place of
    // writing a row nobody could find.
    EXPECT_EQ(failureOf([&] { f.clip->savePropertiesToDatabase(); }),
              "Attempting to save properties to the database for a clip with no umid");
    f.addToCatalogue();

    // A catalogue UMID without a metadata record: empty, and read again.
    auto const later = std::make_shared<FakeClip>(f.clip->pathNoValidate());
    later->setUmidID(f.clip->umidID());
    // The catalogue knows the UMID but has no record yet. The empty answer must not be remembered
    // as loaded: the same clip is asked again further down, after the save, and then has to find
    // its package.
    EXPECT_FALSE(later->metadataPackage().mxfMetadata.has_value());
    EXPECT_FALSE(later->displayMetadataLoadedFromPersistentStore());

    f.merge();
    f.clip->savePropertiesToDatabase();
    EXPECT_FALSE(f.clip->metadataNeedsFirstCommit());
    std::string const archive = sqliteShell(location, "select hex(METADATAARCHIVE) from METADATA;");
    EXPECT_GT(archive.size(), 100u);
    // The first save wrote the archived package. From here on an edit costs just its columns and
    // the flag, which the unchanged archive proves.
    f.clip->displayMetadata().setValue(Value("Edited"), "clipTitle");
    sqlite3* const handle = LumoDatabase::sharedDatabase().sqlite3Handle();
    f.clip->savePropertiesToDatabase();
    EXPECT_EQ(sqliteShell(location, "select hex(METADATAARCHIVE) from METADATA;"), archive) << "only the column";
    EXPECT_EQ(sqliteShell(location, "select TITLE, CHANGED from CLIPMETADATA;"), "Edited|1\n");

    // Setting the same path again writes nothing.
    int const before = sqlite3_total_changes(handle);
    f.clip->setPath(f.clip->pathNoValidate());
    EXPECT_EQ(sqlite3_total_changes(handle), before);

    // Rebuilt from the catalogue while its medium is absent: the UMID at
    // once, the metadata only when something asks for it.
    auto const offline = std::make_shared<FakeClip>(f.clip->pathNoValidate());
    offline->populateFromOfflineCacheUsingUMIDID(f.clip->umidID());
    EXPECT_EQ(offline->umidString(), FakeClipUMID);
    EXPECT_FALSE(offline->displayMetadataLoadedFromPersistentStore());
    // Asking for the name is what loads the record: not loaded on the line before, loaded on the
    // line after.
    EXPECT_EQ(offline->displayName(), "Edited");
    EXPECT_TRUE(offline->displayMetadataLoadedFromPersistentStore());

    EXPECT_TRUE(later->metadataPackage().mxfMetadata.has_value());
    EXPECT_TRUE(later->displayMetadataLoadedFromPersistentStore());
    EXPECT_EQ(later->displayName(), "Edited");
    EXPECT_TRUE(later->hasMetadataEdits());

    // The source's clips restored at once (their rows, UMIDs and records
    // read together) show and hold what a clip that reads its own shows.
    std::vector<LumoDatabase::OfflineMedia> const restored =
        LumoDatabase::sharedDatabase().offlineMediaForDiscID(f.source->persistentSourceID(), true);
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored.front().umid, std::optional<std::string>(FakeClipUMID));
    ASSERT_TRUE(restored.front().metadata);
    EXPECT_EQ(*restored.front().metadata, *LumoDatabase::sharedDatabase().mediaMetadataForUMIDID(f.clip->umidID()));
    auto const atOnce = std::make_shared<FakeClip>(f.clip->pathNoValidate());
    // The UMID text is passed along and the record handed over next, so this clip counts as loaded
    // before anything has been asked of it.
    atOnce->populateFromOfflineCache(f.clip->umidID(), restored.front().umid);
    atOnce->setMetadataFromPersistentStore(*restored.front().metadata);
    EXPECT_TRUE(atOnce->displayMetadataLoadedFromPersistentStore());
    for (auto const& clip : {offline, atOnce}) {
        SCOPED_TRACE(clip == offline ? "one by one" : "at once");
        EXPECT_EQ(clip->umidString(), FakeClipUMID);
        EXPECT_EQ(clip->displayName(), "Edited");
        EXPECT_EQ(clip->displayDuration(), std::optional<std::string>("00:00:10:00"));
        // The two layers, the metadata and the document are compared with a clip that read its own
        // record, so that both ways of restoring stay interchangeable.
        EXPECT_EQ(clip->displayMetadata().displayMetadata(), later->displayMetadata().displayMetadata());
        EXPECT_EQ(clip->displayMetadata().searchableMetadata(), later->displayMetadata().searchableMetadata());
        EXPECT_EQ(clip->metadata(), later->metadata());
        ASSERT_TRUE(clip->nrtMetadata());
        EXPECT_EQ(clip->nrtMetadata()->XMLString(), later->nrtMetadata()->XMLString());
        EXPECT_TRUE(clip->hasMetadataEdits());
    }
    // Read a key at a time before its layer is walked (as a listing reads a
    // few of each clip's): every embedded key, each key of a nested one by
    // its dotted path and a missing key as the whole layer gives them; an
    // edit then reads the layer whole and keeps the rest of it.
    Foundation::Dictionary const whole = later->displayMetadata().displayMetadata();
    ASSERT_FALSE(whole.empty());
    auto const byKey = std::make_shared<FakeClip>(f.clip->pathNoValidate());
    byKey->populateFromOfflineCache(f.clip->umidID(), restored.front().umid);
    byKey->setMetadataFromPersistentStore(*restored.front().metadata);
    // displayMetadata() without a key reads the layer whole. It is therefore not called on this
    // object until the end, or the reads by key would no longer be tested.
    LumoClipDisplayMetadata& shown = byKey->displayMetadata();
    int nested = 0;
    for (auto const& [key, value] : whole) {
        EXPECT_EQ(shown.objectForKey(key), later->displayMetadata().objectForKey(key)) << key;
        if (value.is<Foundation::Dictionary>())
            for (auto const& [inner, innerValue] : value.as<Foundation::Dictionary>()) {
                EXPECT_EQ(shown.objectForKey(key + "." + inner), innerValue) << key << "." << inner;
                ++nested;
            }
    }
    // Guards the loop itself: without a nested dictionary in the layer the dotted paths would have
    // gone unchecked and the test passed all the same.
    EXPECT_GT(nested, 0);
    EXPECT_EQ(shown.objectForKey("NoSuchDisplayProperty"), std::nullopt);
    EXPECT_EQ(shown.objectForKey(whole.begin()->first + ".NoSuchPart"), std::nullopt);
    // The layer has so far been read a key at a time. The edit has to bring in the rest first, or
    // the layer would afterwards hold the new key and little else.
    shown.setObject(Foundation::Value("Edited key"), "NoSuchDisplayPropertyYet");
    Foundation::Dictionary edited = whole;
    edited["NoSuchDisplayPropertyYet"] = Foundation::Value("Edited key");
    EXPECT_EQ(shown.displayMetadata(), edited);
    // A clip without its UMID pinned finds it in the package, which is
    // read when first asked for.
    auto const unpinned = std::make_shared<FakeClip>(f.clip->pathNoValidate());
    unpinned->setMetadataFromPersistentStore(*restored.front().metadata);
    EXPECT_EQ(unpinned->umidString(), FakeClipUMID);
    // A source without clips restores none.
    EXPECT_TRUE(LumoDatabase::sharedDatabase().offlineMediaForDiscID(f.source->persistentSourceID() + 1, true).empty());
}

TEST_F(MediaObjectCatalogue, TheDisplayLoadTakesFiveClipsAPass)
{
    std::vector<std::shared_ptr<FakeClip>> clips;
    std::vector<LumoMediaObject const*> heard;
    // The null means that the observer hears the notification from whatever clip sends it. The
    // observation is kept in a variable so that it lasts through the passes below.
    Foundation::NotificationCenter::Observation const observation =
        Foundation::NotificationCenter::defaultCenter().addObserver(
            kLumoClipAsyncPropertiesFetchComplete, nullptr, [&](Foundation::Notification const& note) {
                heard.push_back(static_cast<LumoMediaObject const*>(note.object));
            });
    for (int i = 0; i < 12; ++i) {
        clips.push_back(std::make_shared<FakeClip>());
        clips.back()->loadFromPersistentStore();
    }
    // The first clip is already waiting, so asking again leaves the queue at 12; queued twice it
    // would be loaded and announced twice.
    clips.front()->loadFromPersistentStore();
    EXPECT_EQ(LumoMediaObject::pendingDisplayLoads(), 12u) << "a clip is queued once";
    std::vector<std::size_t> loaded;
    // Each pass takes up to five clips, so 12 go as 5, 5 and 2. The timer is still running before
    // the fourth pass, which finds nothing left and stops it. The clips are served in the order
    // they were queued.
    for (int pass = 0; pass < 4; ++pass) {
        EXPECT_TRUE(LumoMediaObject::displayLoadTimerRunning()) << pass;
        std::size_t const was = heard.size();
        Foundation::RunLoop::main().runPending();
        loaded.push_back(heard.size() - was);
    }
    EXPECT_EQ(loaded, (std::vector<std::size_t>{5, 5, 2, 0}));
    EXPECT_FALSE(LumoMediaObject::displayLoadTimerRunning());
    EXPECT_EQ(heard.front(), clips.front().get());
    EXPECT_TRUE(clips.back()->loadedFromPersistentStore());
}

TEST_F(MediaObjectCatalogue, CacheEntriesStayWhileAnotherSourceHoldsTheClip)
{
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    ASSERT_NE(cache, nullptr);
    TemporaryFolder const media;
    FakeClipFolder f(media.path());
    f.catalogue(false);
    LumoDatabase& db = LumoDatabase::sharedDatabase();
    std::int64_t const other = db.uniqueIDForDiscID("other", 2);
    // A second row gives the same UMID to another disc, so the clip belongs to two sources that
    // share one set of cache entries.
    db.createMediaInfoWithPath("/C0001.MXF", FakeClipUMID, "", other, 0);
    auto const second = std::make_shared<FakeFileSource>("/elsewhere");
    second->setPersistentSourceID(other);
    MXFSource::library().setSources({f.source, second});
    FakeClipFolder::storeThumbnail(*cache);
    ASSERT_TRUE(f.clip->cachedProxyThumbnailPath().has_value());
    f.clip->clearPersistentCacheEntries();
    EXPECT_TRUE(f.clip->cachedProxyThumbnailPath().has_value());
    // The row of the other disc is still in the catalogue. Taking its source out of the library is
    // enough for the entries to go, so it is the listed sources that hold them.
    MXFSource::library().setSources({f.source});
    f.clip->clearPersistentCacheEntries();
    EXPECT_FALSE(f.clip->cachedProxyThumbnailPath().has_value());
    // The library is shared by the whole process and the sources belong to this test, so the list
    // is emptied at the end.
    MXFSource::library().setSources({});
}

// A clip restored from the catalogue shows its proxy as converted (2) when
// the cache holds it by the time the status is asked, as the cells and menus
// ask it; a status set since stands.
TEST_F(MediaObjectCatalogue, ARestoredClipsProxyStatusIsTheCachesWhenFirstAsked)
{
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    ASSERT_NE(cache, nullptr);
    TemporaryFolder const media;
    FakeClipFolder f(media.path());
    f.addToCatalogue();
    f.merge();
    f.clip->savePropertiesToDatabase();
    std::int64_t const umidID = f.clip->umidID();
    // Each question needs a clip that has not been asked before, as the first answer settles its
    // status. Hence a new clip for each step.
    auto const restore = [&] {
        auto clip = std::make_shared<FakeClip>(f.clip->pathNoValidate());
        clip->populateFromOfflineCacheUsingUMIDID(umidID);
        return clip;
    };
    auto const before = restore();
    // A clip asked before the proxy is stored answers 0. The clip restored just above is
    // deliberately not asked yet, as its first question must come after the store.
    EXPECT_EQ(restore()->proxyConversionStatus(), 0);
    std::string const proxy = media.path() + "/proxy.mov";
    std::ofstream(proxy) << "movie";
    ASSERT_TRUE(cache->storeProxyAtPath(proxy, FakeClipUMID).has_value());
    EXPECT_EQ(before->proxyConversionStatus(), 2) << "stored after the restore, before the question";
    EXPECT_EQ(before->statusPackage().at("proxystatus"), Value(2));
    // The cache holds the proxy by now, yet the 1 set here stands: a conversion that is under way
    // must not be shown as finished.
    auto const converting = restore();
    converting->setProxyConversionStatus(1);
    EXPECT_EQ(converting->proxyConversionStatus(), 1);
    // Display properties given later ask again.
    auto const shown = restore();
    shown->setProxyConversionStatus(0);
    // Asking for the name reads the record, and with it come display properties. These drop the 0
    // set above, so the next question goes to the cache again and gives 2.
    EXPECT_EQ(shown->displayName(), "Harbour") << "reads its record";
    EXPECT_EQ(shown->proxyConversionStatus(), 2);
    cache->purgeCacheEntriesForUMID(FakeClipUMID);
}

TEST_F(MediaObjectCatalogue, ClearingTheCacheAndPreparingARefreshKeepWhatTheyShould)
{
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    ASSERT_NE(cache, nullptr);
    struct Case {
        char const* name;
        bool refresh;
        bool clearMetadata;
        bool proxyStays;
        bool pointsStay;
        bool metadataStays;
    };
    // clearOfflineCache removes the proxy whether or not the metadata goes, while
    // prepareForMetadataRefresh leaves it, as converting it again is costly. The user's in and out
    // points are lost only when the cache and the metadata are cleared together.
    Case const cases[] = {
        {"clear the cache", false, true, false, false, false},
        {"prepare a refresh", true, true, true, true, false},
        {"clear the cache, keep the metadata", false, false, false, true, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder const media;
        FakeClipFolder f(media.path());
        f.addToCatalogue();
        MXFSource::library().setSources({f.source});
        std::string const proxy = media.path() + "/proxy.mov";
        std::ofstream(proxy) << "movie";
        ASSERT_TRUE(cache->storeProxyAtPath(proxy, FakeClipUMID).has_value());
        FakeClipFolder::storeThumbnail(*cache);
        // The proxy is stored before the merge, so the clip finds it in the cache and starts out
        // as converted.
        f.merge();
        f.clip->savePropertiesToDatabase();
        EXPECT_EQ(f.clip->proxyConversionStatus(), 2);
        EXPECT_FALSE(f.clip->proxyThumbnail().isNull());
        auto point = LumoSubclip::subclipWithDictionary(
            LumoProperties{{"frameIn", Value(10)}, {"frameOut", Value(20)}, {"editable", Value(true)}});
        ASSERT_TRUE(f.clip->properties()->addInOutPoint(point));
        ASSERT_TRUE(f.clip->hasEditableInOutPoints());

        // Clearing runs inside a transaction that the caller opens and commits, so the changes to
        // the rows take effect together.
        LumoDatabase::sharedDatabase().beginExclusiveTransaction();
        if (c.refresh)
            f.clip->prepareForMetadataRefresh(c.clearMetadata);
        else
            f.clip->clearOfflineCache(c.clearMetadata);
        LumoDatabase::sharedDatabase().commitTransaction();

        EXPECT_EQ(f.clip->umidString(), FakeClipUMID) << "pinned";
        EXPECT_EQ(f.clip->cachedProxyMoviePath().has_value(), c.proxyStays);
        // The condition is the whole or-expression, so 2 is expected if either stays. In the third
        // row the proxy itself is gone but the status, like the metadata, is kept.
        EXPECT_EQ(f.clip->proxyConversionStatus(), c.proxyStays || c.metadataStays ? 2 : 0);
        EXPECT_FALSE(f.clip->cachedProxyThumbnailPath().has_value());
        EXPECT_EQ(f.clip->hasEditableInOutPoints(), c.pointsStay);
        EXPECT_EQ(f.clip->metadata().has_value(), c.metadataStays);
        // The row remains in the catalogue and its title is emptied. The query would print nothing
        // at all if the row had been deleted.
        EXPECT_EQ(sqliteShell(location, "select TITLE is not null from CLIPMETADATA;"), c.metadataStays ? "1\n" : "0\n");
        cache->purgeCacheEntriesForUMID(FakeClipUMID);
        MXFSource::library().setSources({});
    }
}

TEST_F(MediaObjectCatalogue, ImportNeedsAnEnabledPointAndTheLRUDropsTransientData)
{
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    ASSERT_NE(cache, nullptr);
    TemporaryFolder const media;
    FakeClipFolder f(media.path());
    f.catalogue(false);
    EXPECT_TRUE(f.clip->isAvailableForImport());
    // The clip has an enabled point to begin with. Disabling its points leaves nothing to bring
    // in, although the clip itself is as readable as before.
    for (auto const& point : f.clip->properties()->inOutPoints())
        point->setEnabledWithBool(false);
    EXPECT_FALSE(f.clip->isAvailableForImport());

    FakeClipFolder::storeThumbnail(*cache);
    EXPECT_FALSE(f.clip->proxyThumbnail().isNull());
    // proxyThumbnailDontCreate shows what is held in memory and loads nothing, which makes it the
    // probe for whether the image was dropped. proxyThumbnail loads it from the cache when needed.
    EXPECT_FALSE(f.clip->proxyThumbnailDontCreate().isNull());
    // The list has room for one clip, so adding a second pushes the first one out, and being
    // pushed out is what makes it drop its image. The clip itself lives on.
    LumoLRU recent(1);
    recent.addObjectAndPurge(f.clip);
    recent.addObjectAndPurge(std::make_shared<FakeClip>());
    EXPECT_TRUE(f.clip->proxyThumbnailDontCreate().isNull());
    // The notification goes to clips in general and names its UMID. The clip must ignore that of
    // another and load its image again for its own.
    f.clip->thumbnailWasStoredNotification(Dictionary{{kLumoCacheUMIDKey, Value("0a")}});
    EXPECT_TRUE(f.clip->proxyThumbnailDontCreate().isNull()) << "another clip's";
    f.clip->thumbnailWasStoredNotification(Dictionary{{kLumoCacheUMIDKey, Value(FakeClipUMID)}});
    EXPECT_FALSE(f.clip->proxyThumbnailDontCreate().isNull());
    recent.addObjectAndPurge(f.clip);
    recent.addObjectAndPurge(std::make_shared<FakeClip>());
    EXPECT_FALSE(f.clip->proxyThumbnail().isNull()) << "loaded again when next needed";
    EXPECT_EQ(f.clip->proxyThumbnailCG().size(), QSize(16, 16));
    cache->purgeCacheEntriesForUMID(FakeClipUMID);
}

TEST_F(MediaObjectCatalogue, SavingToTheMediumReplacesTheDocumentWhole)
{
    TemporaryFolder const media;
    FakeClipFolder f(media.path());
    f.catalogue(true);
    f.clip->displayMetadata().setValue(Value("Pier, take 2"), "clipTitle");
    f.clip->savePropertiesToDatabase();
    std::string const before = fileText(f.xml());
    // The text the clip would write is taken beforehand, so the file can later be compared with
    // exactly two documents, the old and the new.
    std::string const edited = f.clip->nrtMetadataWithEdits()->XMLString().value_or("");
    ASSERT_NE(edited.find("usAscii=\"Pier, take 2\""), std::string::npos);
    ::chmod(f.xml().c_str(), 0640);
    ASSERT_TRUE(f.clip->canSaveChanges());

    // Killed while writing, or stopped by the file size limit: the document
    // is the old one or the new one, never a part. (The children leave the
    // catalogue alone: its connection is the parent's.)
    std::int64_t const mediaID = f.clip->persistentMediaID();
    f.clip->setPersistentMediaID(0);
    // The thread kills its own process after two milliseconds while the main thread saves without
    // pause, so the signal can fall at any point of a save. The process has no chance to tidy up,
    // and what lies on disc is what the save had left there.
    int const killed = inChild([&] {
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ::kill(::getpid(), SIGKILL);
        }).detach();
        for (;;)
            f.clip->saveChangesToDisc();
        return 0;
    });
    EXPECT_EQ(killed, 128 + SIGKILL);
    std::string const afterKill = fileText(f.xml());
    EXPECT_TRUE(afterKill == before || afterKill == edited);
    EXPECT_EQ(std::filesystem::status(f.xml()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
    int const limited = inChild([&] {
        // Files of this process may not grow beyond 64 bytes, which is less than the document. The
        // signal sent for that is ignored, so the write fails with EFBIG and the save can raise
        // it. Status 3 means the system's text was raised and the edits kept, 4 one of them
        // missing, 0 that nothing was raised.
        rlimit const limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
        try {
            f.clip->saveChangesToDisc();
        } catch (Foundation::Exception const& failure) {
            return failure.reason() == std::strerror(EFBIG) && f.clip->hasMetadataEdits() ? 3 : 4;
        }
        return 0;
    });
    EXPECT_EQ(limited, 3);
    EXPECT_EQ(fileText(f.xml()), afterKill);
    f.clip->setPersistentMediaID(mediaID);

    // With its catalogue id back the clip saves for real: the document is the new one and the flag
    // is cleared in memory and in the row. The mode 0640 set earlier must survive, as the
    // replacement is a new file that has to take it over.
    f.clip->saveChangesToDisc();
    EXPECT_EQ(fileText(f.xml()), edited);
    EXPECT_EQ(std::filesystem::status(f.xml()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
    EXPECT_FALSE(f.clip->hasMetadataEdits());
    EXPECT_EQ(sqliteShell(location, "select CHANGED from CLIPMETADATA;"), "0\n");
    // Names with a leading dot are counted as remains of a save. The killed child may have left
    // one behind, and after a completed save none may be there.
    std::size_t leftovers = 0;
    for (auto const& entry : std::filesystem::directory_iterator(media.path()))
        leftovers += entry.path().filename().string().starts_with(".") ? 1 : 0;
    EXPECT_EQ(leftovers, 0u);
}

TEST_F(MediaObjectCatalogue, ADocumentThatMayNotBeWrittenRaisesTheSystemsTextAndKeepsTheEdits)
{
    TemporaryFolder const media;
    FakeClipFolder f(media.path());
    f.catalogue(true);
    f.clip->displayMetadata().setValue(Value("Pier"), "clipTitle");
    f.clip->savePropertiesToDatabase();
    std::string const before = fileText(f.xml());
    // The owner may write a file whatever its mode: the save runs as a
    // user who is not. A document that may be written in a folder that may
    // not is refused too, as its replacement is made beside it.
    struct Case {
        char const* name;
        std::filesystem::perms document;
        std::filesystem::perms folder;
    };
    // In each row the other permission is wide open, so one cause alone can refuse the save. In
    // the first the folder would allow a replacement to be made, and still the document's own mode
    // has to be respected.
    Case const cases[] = {{"a read-only document", std::filesystem::perms(0444), std::filesystem::perms(0777)},
                          {"a read-only folder", std::filesystem::perms(0666), std::filesystem::perms(0555)}};
    // Root is not held back by the modes, so a test run as root lets the child become user 65534.
    // Otherwise the child stays the same user, whom the modes do stop.
    std::optional<uid_t> const nobody = ::geteuid() == 0 ? std::optional<uid_t>(65534) : std::nullopt;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::permissions(f.xml(), c.document);
        std::filesystem::permissions(media.path(), c.folder);
        int const status = inChild(
            [&] {
                try {
                    f.clip->saveChangesToDisc();
                } catch (Foundation::Exception const& failure) {
                    // Asked inside the child, because whether changes can be saved depends on the
                    // user who asks; the parent may get another answer.
                    bool const kept = f.clip->hasMetadataEdits() && !f.clip->canSaveChanges();
                    return failure.reason() == std::strerror(EACCES) && kept ? 3 : 4;
                }
                return 0;
            },
            nobody);
        // The folder gets its write permission back before the checks, so the next row and the
        // removal of the temporary folder can work in it.
        std::filesystem::permissions(media.path(), std::filesystem::perms(0755));
        EXPECT_EQ(status, 3);
        EXPECT_EQ(fileText(f.xml()), before);
        // Two entries are the clip's file and its document. A third would be an unfinished
        // replacement left by the refused save.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(media.path()), {}), 2) << "nothing beside it";
    }
    EXPECT_TRUE(f.clip->hasMetadataEdits());
    EXPECT_EQ(sqliteShell(location, "select CHANGED from CLIPMETADATA;"), "1\n");
}

TEST_F(MediaObjectCatalogue, ANewcomersEditOfAnMXFClipSurvivesAFreshClipOnAnotherThread)
{
    TemporaryFolder const media;
    std::string const file = media.path() + "/house_dv25_625.mxf";
    std::filesystem::copy_file(fixturePath("house_dv25_625.mxf"), file);
    auto const source = std::make_shared<FakeFileSource>(media.path());
    auto const clip = std::make_shared<FakeClip>(file);
    source->addClip(clip);
    // On the main thread the merge is done by the time it returns, so the UMID can be read on the
    // next line without a pass of the run loop.
    clip->mergeMetadataPackage(clip->fetchClipMetadata());
    std::optional<std::string> const umid = clip->umidString();
    ASSERT_TRUE(umid.has_value());
    EXPECT_EQ(clip->mediaImporters().size(), 1u);
    EXPECT_EQ(clip->proxyMediaImporters().size(), 1u) << "the clip's own file without a proxy";
    EXPECT_TRUE(clip->soundChannelVisible(0));
    EXPECT_FALSE(clip->soundChannelVisible(3));
    LumoDatabase& db = LumoDatabase::sharedDatabase();
    std::int64_t const disc = db.uniqueIDForDiscID(media.path(), 2);
    // The path is stored relative to the disc's root, with a leading slash. The row is made first,
    // and the id of the UMID is then looked up for the clip.
    clip->setPersistentMediaID(db.createMediaInfoWithPath("/house_dv25_625.mxf", *umid, "", disc, 0));
    clip->setUmidID(db.umidIDForUMID(*umid));

    LumoClipDisplayMetadata& metadata = clip->displayMetadata();
    // 254 bytes are refused and 126 accepted, on either side of the 127 allowed for a title. The
    // refused text was not set, so nothing of it may show in the clip read on the other thread.
    Foundation::Value const tooLong(std::string(254, 'a'));
    std::optional<Value> value = tooLong;
    EXPECT_FALSE(metadata.validateValue(&value, "clipTitle", nullptr));
    value = Value(std::string(126, 'b'));
    ASSERT_TRUE(metadata.validateValue(&value, "clipTitle", nullptr));
    metadata.setValue(value, "clipTitle");
    clip->savePropertiesToDatabase();
    // The second save finds nothing pending. It must leave title and flag as the first one wrote
    // them.
    clip->savePropertiesToDatabase();

    std::string name, duration;
    bool edits = false;
    std::int64_t const umidID = clip->umidID();
    std::thread([&] {
        // The fresh clip gets nothing but its path and the id of the UMID. Name, duration and flag
        // must therefore come from the catalogue as read on this thread, not from the clip in the
        // other's memory.
        auto const fresh = std::make_shared<FakeClip>(file);
        fresh->setUmidID(umidID);
        name = fresh->displayName();
        duration = fresh->displayDuration().value_or("");
        edits = fresh->hasMetadataEdits();
        LumoDatabase::closeSharedDatabase();
    }).join();
    EXPECT_EQ(name, std::string(126, 'b'));
    EXPECT_EQ(duration, clip->displayDuration().value_or("?"));
    EXPECT_TRUE(edits);

    // The revert clears the flag in memory; the save after it is what carries the 0 into the row.
    clip->revertDisplayMetadata();
    clip->savePropertiesToDatabase();
    EXPECT_EQ(sqliteShell(location, "select CHANGED from CLIPMETADATA;"), "0\n");
}
