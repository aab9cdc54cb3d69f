// The work notifications' handlers against the recording delegate, over
// real workers that post from their own threads: failures with their alert
// and the worker resumed after it, cancel requests, finished items, batched
// display updates, and the order of a worker thread's reports on the main
// thread.
#include "ConverterApplication/core/actions/LumoNotificationsCategory.h"

#include "ConverterApplication/TestSupport/FakeAppDelegate.h"
#include "ConverterApplication/TestSupport/FakeFileSource.h"
#include "ConverterApplication/TestSupport/OwnCatalogue.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoClipProperties.h"
#include "ConverterApplication/core/media/movies/LumoOmbraClipListProxyBuilder.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/actions/LumoSourcesCategory.h"
#include "ConverterApplication/core/media/tasks/LumoClipWorkItems.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterApplication/core/media/tasks/LumoImportWorkItem.h"
#include "Foundation/Exception.h"
#include "ConverterApplication/core/media/sources/MXFOmbraLyrnSource.h"
#include "ConverterApplication/core/media/tasks/LumoProxyConversionWorkItem.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Foundation/RunLoop.h"
#include "Foundation/UserDefaults.h"
#include "Platform/QuickTime/Kit.h"
#include "Platform/QuickTime/Movies.h"
#include "Platform/QuickTime/Player.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using Strings = std::vector<std::string>;

// Work that fails with its text when it has one.
class NotesItem : public LumoWorkItem {
    LUMO_WORK_ITEM_CLASS(NotesItem, LumoWorkItem)
public:
    using LumoWorkItem::LumoWorkItem;
    std::optional<std::string> failure;
    std::atomic<int> performed{0};
    void perform() override
    {
        ++performed;
        if (failure)
            throw Foundation::Exception("NotesFailure", *failure);
    }
};
// The same, counted as a full-resolution import or as a preview.
class NotesFullResItem : public NotesItem {
    LUMO_WORK_ITEM_CLASS(NotesFullResItem, LumoFullResConversionWorkItem)
public:
    using NotesItem::NotesItem;
};
class NotesPreviewItem : public NotesItem {
    LUMO_WORK_ITEM_CLASS(NotesPreviewItem, LumoPreviewWorkItem)
public:
    using NotesItem::NotesItem;
};
// A preview that opened the clip's own file only for a picture of it, as a
// clip's information item does, and kept that movie from the clip.
class NotesPictureOnlyPreview : public LumoPreviewWorkItem {
public:
    explicit NotesPictureOnlyPreview(std::shared_ptr<LumoMediaObject> clip) : LumoPreviewWorkItem(std::move(clip))
    {
        setProxyIsReferenceMovie(true);
        setShouldSetReferenceMovieInClip(false);
    }
};

// Scripted alerts that also note whether the worker was still suspended
// when each was shown.
class NotesAlerts : public ScriptedAlertPresenter {
public:
    std::shared_ptr<LumoConversionWorker> worker;
    std::vector<bool> suspendedWhenShown;
    int runModal(LumoAlertLayout const& layout) override
    {
        if (worker)
            suspendedWhenShown.push_back(worker->suspended());
        return ScriptedAlertPresenter::runModal(layout);
    }
};

// A folder source named "Card" with one clip, listed by the delegate.
struct NotesMedia {
    NotesMedia(std::string const& root, FakeAppDelegate& delegate)
        : media((std::filesystem::create_directories(root), root))
    {
        media.source->setName("Card");
        delegate.sources.push_back(media.source);
    }
    // Its worker stopped before the test's objects go.
    ~NotesMedia()
    {
        media.source->worker()->stop();
        media.source->worker()->waitUntilStopped();
    }
    FakeClipFolder media;
};

class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useOwnCatalogueAndAlerts(folder.path(), alerts);
    }
    void TearDown() override
    {
        putBackCatalogueAndAlerts();
    }
    void listen() { category->registerNotificationListeners(Foundation::NotificationCenter::defaultCenter()); }
    std::unique_ptr<LumoConversionWorker::FailureAnswer> answering;
    // Runs the main loop until `done`, with a generous limit.
    static bool runUntil(std::function<bool()> const& done)
    {
        return Foundation::RunLoop::main().runUntil(std::chrono::steady_clock::now() + std::chrono::minutes(2), done);
    }
    // A worker suspended by a failure that nobody handled yet (as one waits
    // while its alert is shown), so that what is queued next waits.
    void suspend(LumoConversionWorker& worker, std::shared_ptr<LumoMediaObject> const& clip)
    {
        auto const failing = std::make_shared<NotesItem>(clip);
        failing->failure = "stopped";
        if (!answering)
            answering = std::make_unique<LumoConversionWorker::FailureAnswer>();
        // Its end is told after it has left the worker, which stays suspended.
        std::atomic<bool> ended{false};
        Foundation::NotificationCenter::Observation const observation =
            Foundation::NotificationCenter::defaultCenter().addObserver(
                kLumoConversionWorkerWorkItemsFinished, nullptr, [&](Foundation::Notification const& note) {
                    auto const* items = std::any_cast<LumoWorkItems>(&note.payload);
                    if (items != nullptr && std::find(items->begin(), items->end(), failing) != items->end()) {
                        ended = true;
                        Foundation::RunLoop::main().wakeUp();
                    }
                });
        worker.scheduleWorkItem(failing);
        ASSERT_TRUE(runUntil([&] { return ended.load(); }));
        ASSERT_TRUE(worker.suspended());
        ASSERT_EQ(worker.countWorkItems(), 0);
    }
    // Sets `flag` on the main thread once the worker reports the item finished.
    static Foundation::NotificationCenter::Observation whenFinished(std::shared_ptr<LumoWorkItem> const& item,
                                                                   std::shared_ptr<std::atomic<bool>> flag)
    {
        return Foundation::NotificationCenter::defaultCenter().addObserver(
            kLumoConversionWorkerWorkItemsFinished, nullptr, [item, flag](Foundation::Notification const& note) {
                auto const* items = std::any_cast<LumoWorkItems>(&note.payload);
                if (items != nullptr && std::find(items->begin(), items->end(), item) != items->end())
                    Foundation::performOnMain([flag] { *flag = true; }, false);
            });
    }
    std::size_t toldCount(std::string const& text) const
    {
        return static_cast<std::size_t>(std::count(delegate.told.begin(), delegate.told.end(), text));
    }

    TemporaryFolder const folder;
    FakeAppDelegate delegate;
    std::shared_ptr<NotesAlerts> alerts = std::make_shared<NotesAlerts>();
    std::shared_ptr<LumoNotificationsCategory> category = std::make_shared<LumoNotificationsCategory>(&delegate);
};

} // namespace

// A failed item's alert is titled by the item's class and carries the
// failure's text; the worker waits, suspended, until the alert has been
// answered and then goes on with the next item, or, after "Cancel All
// Tasks", cancels it. An item whose clip has lost its source asks nothing
// of the source, and its worker still goes on.
TEST_F(NotificationsTest, AFailureIsShownAndItsWorkerGoesOnOnceTheAlertIsAnswered)
{
    listen();
    using Make = std::function<std::shared_ptr<NotesItem>(std::shared_ptr<LumoMediaObject> const&)>;
    Make const plain = [](auto const& clip) { return std::make_shared<NotesItem>(clip); };
    Make const fullRes = [](auto const& clip) { return std::make_shared<NotesFullResItem>(clip); };
    Make const preview = [](auto const& clip) { return std::make_shared<NotesPreviewItem>(clip); };
    struct Case {
        char const* what;
        Make make;
        char const* title;
        int answer;
        bool sourceless;
    } const cases[] = {
        {"a full-resolution import, OK", fullRes, "<not localized - Import Error>", LumoAlertDefaultReturn, false},
        {"a preview, OK", preview, "<not localized - Preview Import Error>", LumoAlertDefaultReturn, false},
        {"other work, OK", plain, "<not localized - Error>", LumoAlertDefaultReturn, false},
        {"a preview, Cancel All Tasks", preview, "<not localized - Preview Import Error>", LumoAlertOtherReturn, false},
        {"a clip whose source was removed, Cancel All Tasks", plain, "<not localized - Error>", LumoAlertOtherReturn,
         true},
    };
    int index = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        delegate.told.clear();
        alerts->shown.clear();
        alerts->suspendedWhenShown.clear();
        NotesMedia const media(folder.path() + "/case" + std::to_string(index++), delegate);
        std::shared_ptr<LumoConversionWorker> const worker = media.media.source->worker();
        alerts->worker = worker;
        alerts->answers = {c.answer};
        std::shared_ptr<LumoMediaObject> const clip =
            c.sourceless ? std::make_shared<FakeClip>(folder.path() + "/gone.MXF") : media.media.clip;
        auto const failing = c.make(clip);
        failing->failure = "the clip is damaged";
        auto const next = std::make_shared<NotesItem>(media.media.clip);
        auto const nextFinished = std::make_shared<std::atomic<bool>>(false);
        Foundation::NotificationCenter::Observation const observation = whenFinished(next, nextFinished);
        worker->scheduleWorkItems({failing, next});
        ASSERT_TRUE(runUntil([&] { return nextFinished->load(); }));

        ASSERT_EQ(alerts->shown.size(), 1u);
        EXPECT_EQ(alerts->shown[0].messageText, lumoLocalized(c.title));
        EXPECT_EQ(alerts->shown[0].informativeText, "the clip is damaged");
        EXPECT_EQ(alerts->shown[0].otherButton, lumoLocalized("<not localized - Cancel All Tasks>"));
        EXPECT_EQ(alerts->suspendedWhenShown, std::vector<bool>{true});
        EXPECT_FALSE(worker->suspended());
        bool const cancelAll = c.answer == LumoAlertOtherReturn && !c.sourceless;
        EXPECT_EQ(next->performed.load(), cancelAll ? 0 : 1);
        EXPECT_EQ(next->cancelled(), cancelAll);
        EXPECT_EQ(toldCount("cancel all Card"), cancelAll ? 1u : 0u);
    }
}

// The Activity window's cancel buttons: one queued item of the source, or
// all its work; unknown identifiers and values that are not integers name
// nothing.
TEST_F(NotificationsTest, CancelRequestsCancelOneItemOrAllOfASourceAndIgnoreWhatTheyCannotName)
{
    using Foundation::Value;
    enum { First = -1, Unknown = -2 };
    struct Case {
        char const* what;
        std::optional<Value> sourceID; // -1: the source's own id
        std::optional<Value> workItemID; // -1: the first queued item's
        bool firstCancelled, secondCancelled, all;
    } const cases[] = {
        {"one item", Value(std::int64_t{First}), Value(std::int64_t{First}), true, false, false},
        {"all work of the source", Value(std::int64_t{First}), std::nullopt, true, true, true},
        {"an unknown source", Value(std::int64_t{1} << 40), std::nullopt, false, false, false},
        {"an unknown item", Value(std::int64_t{First}), Value(std::int64_t{1} << 30), false, false, false},
        {"an item beyond any identifier", Value(std::int64_t{First}), Value(std::int64_t{1} << 40), false, false,
         false},
        {"a source identifier as text", Value(std::string("1")), std::nullopt, false, false, false},
        {"an item identifier as a real number", Value(std::int64_t{First}), Value(1.0), false, false, false},
        {"no source identifier", std::nullopt, Value(std::int64_t{First}), false, false, false},
    };
    int index = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        delegate.told.clear();
        NotesMedia const media(folder.path() + "/case" + std::to_string(index++), delegate);
        std::shared_ptr<LumoConversionWorker> const worker = media.media.source->worker();
        suspend(*worker, media.media.clip);
        auto const first = std::make_shared<NotesItem>(media.media.clip);
        auto const second = std::make_shared<NotesItem>(media.media.clip);
        worker->scheduleWorkItems({first, second});

        Foundation::Dictionary info;
        auto const resolved = [&](Value const& value, std::int64_t own) {
            return value.is<std::int64_t>() && value.integerValue() == First ? Value(own) : value;
        };
        if (c.sourceID)
            info.emplace("sourceID", resolved(*c.sourceID, media.media.source->transientSourceID()));
        if (c.workItemID)
            info.emplace("workItemID", resolved(*c.workItemID, first->workItemID()));
        category->workItemCancelRequest(Foundation::Notification{kLumoCancelWorkItemNotification, nullptr, info, {}});
        EXPECT_EQ(first->cancelled(), c.firstCancelled);
        EXPECT_EQ(second->cancelled(), c.secondCancelled);
        EXPECT_EQ(toldCount("cancel all Card"), c.all ? 1u : 0u);
        worker->cancelAllWorkItemsOfClass(nullptr);
        worker->clearSuspended();
    }
}

// What a finished item does, by its class; every item then has its cached
// images dropped, the search run again and its clip redrawn. A preview
// whose proxy was written points the player at it, asks for a thumbnail
// at a key frame other than 0, selects its clip when its source is selected
// and no clip is, purges the cache and cancels a queued twin; an item whose
// clip's source has gone only has its display updated.
TEST_F(NotificationsTest, FinishedItemsFollowTheirClassAndEveryOneUpdatesTheDisplay)
{
    struct Case {
        char const* what;
        bool preview, written, sourceSelected, sourceless;
        std::int64_t keyFrame;
        Strings told; // "%" stands for the clip's name
        int gridRedraws;
        bool twinCancelled;
        bool pictureOnly = false;
    } const cases[] = {
        {"a written preview",
         true,
         true,
         true,
         false,
         12,
         {"invalidate player", "thumbnail % 12", "select 1", "purge", "search", "cell %", "row %"},
         1,
         true},
        {"a written preview at key frame 0, its source not selected",
         true,
         true,
         false,
         false,
         0,
         {"invalidate player", "purge", "search", "cell %", "row %"},
         0,
         true},
        {"a preview that wrote nothing", true, false, true, false, 12,
         {"invalidate player", "select 1", "search", "cell %", "row %"}, 1, true},
        {"a clip's information", false, false, false, false, 0, {"file info %", "search", "cell %", "row %"}, 0,
         false},
        {"a preview of a clip whose source has gone", true, true, true, true, 12, {"search", "cell %", "row %"}, 0,
         false},
        // The clip still has no preview: the one asked for meanwhile runs.
        {"a preview that only took a picture of the clip's own file", true, false, false, false, 0,
         {"invalidate player", "search", "cell %", "row %"}, 0, false, true},
    };
    int index = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        delegate.told.clear();
        delegate.gridRedraws = 0;
        delegate.selectedFiles.clear();
        NotesMedia const media(folder.path() + "/case" + std::to_string(index++), delegate);
        delegate.selectedSources = c.sourceSelected ? LumoAppDelegateServices::Sources{media.media.source}
                                                    : LumoAppDelegateServices::Sources{};
        std::shared_ptr<LumoConversionWorker> const worker = media.media.source->worker();
        suspend(*worker, media.media.clip);
        std::shared_ptr<LumoMediaObject> const clip =
            c.sourceless ? std::make_shared<FakeClip>(folder.path() + "/gone" + std::to_string(index) + ".MXF")
                         : media.media.clip;
        clip->displayMetadata().setValue(Foundation::Value(c.keyFrame), "clipKeyFrame");
        auto const twin = std::make_shared<LumoPreviewWorkItem>(media.media.clip);
        worker->scheduleWorkItem(twin);

        std::shared_ptr<LumoWorkItem> item;
        if (c.preview) {
            auto const preview = c.pictureOnly ? std::make_shared<NotesPictureOnlyPreview>(clip)
                                               : std::make_shared<LumoPreviewWorkItem>(clip);
            std::string const output = media.media.root + "/proxy.mov";
            if (c.written)
                std::ofstream(output) << "movie";
            preview->setProxyOutputPath(output);
            item = preview;
        } else {
            item = std::make_shared<LumoClipInfoWorkItem>(clip);
        }
        item->setOwner(media.media.source.get());
        category->workItemFinishedImpl(*item);

        Strings expected;
        for (std::string line : c.told) {
            if (std::size_t const at = line.find('%'); at != std::string::npos)
                line.replace(at, 1, clip->displayFilename());
            expected.push_back(line);
        }
        EXPECT_EQ(delegate.told, expected);
        EXPECT_EQ(delegate.gridRedraws, c.gridRedraws);
        EXPECT_EQ(twin->cancelled(), c.twinCancelled);
        worker->cancelAllWorkItemsOfClass(nullptr);
        worker->clearSuspended();
    }
    // An empty list does nothing.
    delegate.told.clear();
    category->workItemsFinished(
        Foundation::Notification{kLumoConversionWorkerWorkItemsFinished, nullptr, {}, LumoWorkItems{}});
    EXPECT_TRUE(delegate.told.empty());
}

// Display updates queued in one pass reach the views 30 a pass, with at
// most one rearrangement and one whole redraw a batch; the list redraws
// each clip's row; a notification without a clip is ignored.
TEST_F(NotificationsTest, DisplayUpdatesAreHandledInBatchesOfThirty)
{
    listen();
    delegate.listShown = true;
    std::vector<std::shared_ptr<FakeClip>> clips;
    for (int i = 0; i < 45; ++i)
        clips.push_back(std::make_shared<FakeClip>(folder.path() + "/C" + std::to_string(1000 + i) + ".MXF"));
    Foundation::NotificationCenter& center = Foundation::NotificationCenter::defaultCenter();
    center.post(Foundation::Notification{kLumoClipPropertiesDisplayUpdateRequired, nullptr, {},
                                         LumoClipPropertiesDisplayUpdate{nullptr, true}});
    for (int i = 0; i < 45; ++i)
        center.post(Foundation::Notification{kLumoClipPropertiesDisplayUpdateRequired, nullptr, {},
                                             LumoClipPropertiesDisplayUpdate{clips[std::size_t(i)].get(),
                                                                             i % 10 < 2}});
    struct Pass {
        std::size_t rearranged, cells, rows;
        int gridRedraws;
    };
    auto const seen = [&] {
        Pass pass{toldCount("rearrange"), 0, 0, delegate.gridRedraws};
        for (std::string const& line : delegate.told) {
            pass.cells += line.rfind("cell ", 0) == 0;
            pass.rows += line.rfind("row ", 0) == 0;
        }
        return pass;
    };
    // Of the first 30, 6 ask for rearranging; of the other 15, 4.
    Pass const expected[] = {{1, 24, 30, 1}, {2, 35, 45, 2}};
    for (Pass const& want : expected) {
        Foundation::RunLoop::main().runPending();
        Pass const got = seen();
        EXPECT_EQ(got.rearranged, want.rearranged);
        EXPECT_EQ(got.cells, want.cells);
        EXPECT_EQ(got.rows, want.rows);
        EXPECT_EQ(got.gridRedraws, want.gridRedraws);
    }
    EXPECT_EQ(delegate.told.back(), "row " + clips.back()->displayFilename());
}

// Sources online and offline: each source told, the lists redrawn, the
// preview shown anew when it shows a clip of theirs, and the browse server
// told once per batch; an empty batch is none.
TEST_F(NotificationsTest, SourcesComingAndGoingAreToldOncePerBatch)
{
    NotesMedia const media(folder.path() + "/card", delegate);
    listen();
    delegate.currentFile = media.media.clip;
    using FileSources = std::vector<std::shared_ptr<MXFFileSource>>;
    Foundation::NotificationCenter& center = Foundation::NotificationCenter::defaultCenter();
    center.post(Foundation::Notification{kMXFOmbraSourcesCameOnline, nullptr, {}, FileSources{}});
    center.post(Foundation::Notification{kMXFOmbraSourcesWentOffline, nullptr, {}, FileSources{}});
    EXPECT_TRUE(delegate.told.empty());
    center.post(Foundation::Notification{kMXFOmbraSourcesWentOffline, nullptr, {}, FileSources{media.media.source}});
    EXPECT_EQ(delegate.told, (Strings{"sources", "rearrange", "preview now", "unmounted"}));
    delegate.told.clear();
    center.post(Foundation::Notification{kMXFOmbraSourcesCameOnline, nullptr, {}, FileSources{media.media.source}});
    EXPECT_EQ(delegate.told, (Strings{"sources", "rearrange", "row all", "preview now", "mounted"}));
}

// A worker thread's reports reach the handlers on the main thread, all of
// them, each item's in the order they were posted.
TEST_F(NotificationsTest, AWorkerThreadsReportsAreHandledOnTheMainThreadInPostingOrder)
{
    class ThreadDelegate : public FakeAppDelegate {
    public:
        std::atomic<int> offMain{0};
        void redrawClipRow(std::shared_ptr<LumoMediaObject> const& clip) override
        {
            if (!Foundation::RunLoop::isMainThread())
                ++offMain;
            FakeAppDelegate::redrawClipRow(clip);
        }
    };
    ThreadDelegate threaded;
    auto const handlers = std::make_shared<LumoNotificationsCategory>(&threaded);
    handlers->registerNotificationListeners(Foundation::NotificationCenter::defaultCenter());
    constexpr int items = 200, progressEach = 10;
    std::vector<std::shared_ptr<LumoWorkItem>> work;
    for (int i = 0; i < items; ++i)
        work.push_back(std::make_shared<NotesItem>(
            std::make_shared<FakeClip>(folder.path() + "/C" + std::to_string(1000 + i) + ".MXF")));
    std::atomic<bool> posted{false};
    std::thread poster([&] {
        Foundation::NotificationCenter& center = Foundation::NotificationCenter::defaultCenter();
        for (std::shared_ptr<LumoWorkItem> const& item : work) {
            for (int step = 0; step < progressEach; ++step)
                center.post(Foundation::Notification{kLumoConversionWorkerWorkItemProgress, item.get(), {}, item});
            center.post(
                Foundation::Notification{kLumoConversionWorkerWorkItemsFinished, nullptr, {}, LumoWorkItems{item}});
        }
        posted = true;
        Foundation::RunLoop::main().wakeUp();
    });
    bool const done = runUntil([&] {
        return posted.load() && std::count(threaded.told.begin(), threaded.told.end(), "search") == items;
    });
    poster.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(threaded.offMain.load(), 0);
    // Per item: a row for each progress report, then the search and the
    // row of its end; items one after the other.
    Strings expected;
    for (std::shared_ptr<LumoWorkItem> const& item : work) {
        std::string const name = item->file()->displayFilename();
        for (int step = 0; step < progressEach; ++step) {
            expected.push_back("cell " + name);
            expected.push_back("row " + name);
        }
        expected.insert(expected.end(), {"search", "cell " + name, "row " + name});
    }
    EXPECT_EQ(threaded.told, expected);
}

// The handlers of the clips', the sources' and the keyboard's notifications,
// the clip-list proxy build's sheet and the import button's refresh on the
// run loop's manual clock, the profile alerts (one a source for an
// unreadable document, every time for a missing one), and an import whose
// completion raises shown and kept from the caller.
TEST_F(NotificationsTest, OtherReportsReachTheirViews)
{
    listen();
    NotesMedia const media(folder.path() + "/card", delegate);
    std::shared_ptr<LumoMediaObject> const clip = media.media.clip;
    auto const bare = std::make_shared<FakeClip>(folder.path() + "/C0002.MXF");
    std::string const name = clip->displayFilename();
    // The main loop's clock, put back however the test ends.
    struct NotesClock {
        std::shared_ptr<Foundation::ManualRunLoopClock> manual = std::make_shared<Foundation::ManualRunLoopClock>();
        std::shared_ptr<Foundation::RunLoopClock> previous = Foundation::RunLoop::main().clock();
        NotesClock() { Foundation::RunLoop::main().setClock(manual); }
        ~NotesClock() { Foundation::RunLoop::main().setClock(previous); }
    } const clocks;
    std::shared_ptr<Foundation::ManualRunLoopClock> const& clock = clocks.manual;
    Foundation::NotificationCenter& center = Foundation::NotificationCenter::defaultCenter();
    auto const post = [&](char const* what, void const* object, std::any payload = {}) {
        center.post(Foundation::Notification{what, object, {}, std::move(payload)});
    };
    // A disc source without a name, listed; a movie of the clip that
    // loads or has loaded.
    auto const disc = std::make_shared<MXFOmbraLyrnSource>();
    delegate.sources.push_back(disc);
    auto const movieLoaded = [](long state) {
        QuickTime::Movie const movie = QuickTime::NewMovie(0);
        QuickTime::SetMovieLoadState(movie, state);
        return QuickTime::QTMovie::movieWithQuickTimeMovie(movie, true, false, nullptr);
    };
    auto const build = [&](std::chrono::milliseconds progressAt) {
        post(kLumoClipListProxyBuilderStartedNotification, nullptr);
        clock->advance(progressAt);
        post(kLumoClipListProxyBuilderProgressNotification, nullptr);
        post(kLumoClipListProxyBuilderFinishedNotification, nullptr);
    };
    struct Case {
        char const* what;
        std::function<void()> act;
        Strings told;
        Strings journal;
        int gridRedraws;
    } const cases[] = {
        {"a poster frame at the key frame",
         [&] {
             clip->displayMetadata().setValue(Foundation::Value(7), "clipKeyFrame");
             post(kLumoClipPropertiesPosterIndexUpdated, clip.get());
         },
         {"thumbnail " + name + " 7"}, {}, 0},
        {"a poster frame of a clip without a key frame", [&] { post(kLumoClipPropertiesPosterIndexUpdated, bare.get()); },
         {}, {}, 0},
        {"changed metadata", [&] { post(kLumoClipMetadataWasChanged, media.media.source.get(), clip); },
         {"filter", "search", "row " + name, "cell " + name}, {}, 0},
        {"changed metadata while typing in a cell",
         [&] {
             delegate.editingCell = true;
             post(kLumoClipMetadataWasChanged, media.media.source.get(), clip);
             delegate.editingCell = false;
         },
         {}, {}, 0},
        {"clips saved", [&] { post(kLumoClipMetadataWasSavedToDatabase, media.media.source.get()); }, {},
         {"redraw Card"}, 1},
        {"clips saved without a source", [&] { post(kLumoClipMetadataWasSavedToDatabase, nullptr); }, {}, {}, 1},
        {"a clip deleted", [&] { post(kLumoClipWasDeletedFromSource, media.media.source.get()); }, {},
         {"redraw Card"}, 0},
        {"a source renamed", [&] { post(kLumoSourceNameChanged, nullptr); }, {"title"}, {}, 0},
        {"next clip in full screen",
         [&] {
             delegate.fullScreen = true;
             post(kLumoGotoNextClipNotification, nullptr);
             delegate.fullScreen = false;
         },
         {"full screen 1"}, {}, 0},
        {"previous clip within several",
         [&] {
             delegate.selectedFiles = {clip, bare};
             post(kLumoGotoPreviousClipNotification, nullptr);
         },
         {"whole clip -1"}, {}, 0},
        {"next clip of one",
         [&] {
             delegate.selectedFiles = {clip};
             post(kLumoGotoNextClipNotification, nullptr);
         },
         {"clip 1"}, {}, 0},
        {"a clip-list build under a second", [&] { build(std::chrono::milliseconds(900)); }, {"end sheet"}, {}, 0},
        {"a clip-list build over a second", [&] { build(std::chrono::milliseconds(1100)); }, {"sheet", "end sheet"},
         {}, 0},
        {"ticks of several subclips",
         [&] {
             post(kLumoClipPropertiesInOutPointsEnabledStateChanged, clip.get());
             post(kLumoClipPropertiesInOutPointsEnabledStateChanged, clip.get());
             Foundation::RunLoop::main().runPending();
             EXPECT_TRUE(category->importButtonUpdatePending());
             clock->advance(std::chrono::milliseconds(250));
             Foundation::RunLoop::main().runPending();
             EXPECT_FALSE(category->importButtonUpdatePending());
         },
         {"import button"}, {}, 0},
        {"a source's metadata saved", [&] { post(kLumoSourceMetadataWasSavedToDatabase, media.media.source.get()); },
         {}, {"redraw Card"}, 0},
        {"an import queued unticks the whole clip",
         [&] {
             auto const whole = std::make_shared<LumoSubclip>();
             whole->setEnabledWithBool(true);
             clip->properties()->setWholeClipSelection(whole);
             auto const import = std::make_shared<LumoImportWorkItem>(clip);
             auto const added = [&] {
                 post(kLumoConversionWorkerWorkItemsAdded, nullptr,
                      LumoWorkItemsAddedInfo{media.media.source.get(), {import}, {}});
             };
             // Only while the defaults ask for it (they do not unless set).
             added();
             EXPECT_TRUE(whole->enabledAsBool());
             struct Unticking {
                 Unticking() { Foundation::UserDefaults::standard().setObject(Foundation::Value(true), key); }
                 ~Unticking() { Foundation::UserDefaults::standard().removeObject(key); }
                 char const* const key = "ClearSubclipEnabledFlagAfterImport";
             } const unticking;
             added();
             EXPECT_FALSE(whole->enabledAsBool());
             clip->properties()->setWholeClipSelection(nullptr);
         },
         {"cell " + name, "row " + name, "cell " + name, "row " + name}, {}, 0},
        {"an import whose completion raises",
         [&] { category->workItemFinishedImpl(*std::make_shared<LumoImportWorkItem>(clip)); },
         {"search", "cell " + name, "row " + name, "alert " + lumoLocalized("<not localized - Import Error>")}, {}, 0},
        {"a disc's profile document unreadable, twice",
         [&] {
             post(kMXFOmbraLyrnSourceMediaProFailure, disc.get());
             post(kMXFOmbraLyrnSourceMediaProFailure, disc.get());
             ASSERT_EQ(alerts->shown.size(), 1u);
             EXPECT_NE(alerts->shown[0].informativeText.find("'" + lumoLocalized("<not localized - Unknown>") + "'"),
                       std::string::npos);
         },
         {"alert " + lumoLocalized("<not localized - Error Reading MEDIAPRO.XML>")}, {}, 0},
        {"a disc's profile document missing, twice",
         [&] {
             post(kMXFOmbraLyrnSourceMediaProMissing, disc.get());
             post(kMXFOmbraLyrnSourceMediaProMissing, disc.get());
         },
         {"alert " + lumoLocalized("<not localized - Missing MEDIAPRO.XML>"),
          "alert " + lumoLocalized("<not localized - Missing MEDIAPRO.XML>")},
         {}, 0},
        {"a full-resolution movie still loading",
         [&] {
             post(kLumoFullResolutionProxyImportStarted, clip.get(),
                  LumoFullResolutionProxyImport{clip, movieLoaded(20000), true});
         },
         {"full resolution later " + name}, {}, 0},
        {"a full-resolution movie loaded",
         [&] {
             std::shared_ptr<QuickTime::QTMovie> const movie = movieLoaded(100000);
             post(kLumoFullResolutionProxyImportStarted, clip.get(), LumoFullResolutionProxyImport{clip, movie, true});
             EXPECT_EQ(clip->properties()->proxyMovie(), movie);
         },
         {"poster " + name + " 7"}, {}, 0},
        {"text edited in two fields",
         [&] {
             int first = 0, second = 0;
             post(kLumoControlTextDidChangeNotification, &first);
             post(kLumoControlTextDidChangeNotification, &second);
             EXPECT_EQ(category->lastEditedObject(), &second);
         },
         {}, {}, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        delegate.told.clear();
        delegate.journal.clear();
        delegate.gridRedraws = 0;
        alerts->shown.clear();
        c.act();
        Strings told = delegate.told;
        for (LumoAlertLayout const& shown : alerts->shown)
            told.push_back("alert " + shown.messageText);
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(delegate.journal, c.journal);
        EXPECT_EQ(delegate.gridRedraws, c.gridRedraws);
    }
}
