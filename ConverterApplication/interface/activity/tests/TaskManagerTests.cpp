// The Activity window: its rows and their rules over a recording outline,
// without a display (fake work items, a manual clock); the workers'
// notifications from threads of their own; and the panel offscreen, clicked
// and read in its pixels as a user would see it.
#include "ConverterApplication/core/media/clips/LumoOmbraClipMedia.h"
#include "ConverterApplication/interface/activity/LumoTaskManagerController.h"
#include "ConverterApplication/core/store/settings/tests/TestHome.h"
#include "ConverterApplication/core/actions/LumoNotificationsCategory.h"
#include "ConverterApplication/core/media/sources/MXFSource.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <set>
#include <thread>

using namespace std::chrono_literals;
using Foundation::Dictionary;
using Foundation::Value;

namespace {

// Work item facts a test can rewrite between two notifications, as a real clip changes while its
// work runs. Name, thumbnail and progress are answered through `clip`, so a test may set them and
// still get what an item without a clip answers. The description, the clip's identifiers and the
// source don't depend on `clip`.
struct FakeTaskFacts : LumoTaskFacts {
    std::int32_t id = 0;
    bool isIndeterminate = false;
    std::optional<std::string> description;
    bool clip = true;
    std::string name;
    QImage thumbnail;
    float progress = 0;
    // Empty unless a test fills it, the item's own identifier included, so finishing such an item
    // names no other row to refresh.
    std::vector<std::int32_t> clipIDs;
    std::optional<LumoTaskSourceFacts> sourceFacts;

    std::int32_t workItemID() const override { return id; }
    bool indeterminate() const override { return isIndeterminate; }
    std::optional<std::string> workItemDescription() const override { return description; }
    bool hasClip() const override { return clip; }
    std::string clipDisplayName() const override { return clip ? name : std::string(); }
    QImage clipThumbnail() const override { return clip ? thumbnail : QImage(); }
    float clipActiveTaskProgress() const override { return clip ? progress : 0; }
    std::vector<std::int32_t> clipWorkItemIDs() const override { return clipIDs; }
    std::optional<LumoTaskSourceFacts> source() const override { return sourceFacts; }
};

// The persistent identifier is 0 for every source made here, so the transient one alone tells two
// of them apart. taskSource(4) is named "Source 4".
LumoTaskSourceFacts taskSource(std::int32_t id, std::string name = {})
{
    return {id, 0, name.empty() ? "Source " + std::to_string(id) : name};
}

// Answers a pointer to non-const so that the test can change the facts after the item was added.
// The source facts are copied in, so resetting them on one item leaves its siblings under the
// source.
std::shared_ptr<FakeTaskFacts> fakeTask(std::int32_t id, LumoTaskSourceFacts const& source)
{
    auto task = std::make_shared<FakeTaskFacts>();
    task->id = id;
    task->name = "Clip " + std::to_string(id);
    task->description = "Importing";
    task->sourceFacts = source;
    return task;
}

// What the window was asked to do, in order: "reload", "reload S1",
// "reload T7", "expand S1", "rects", "tracking".
struct RecordingOutline : LumoTaskManagerOutline {
    std::vector<std::string> calls;
    // Runs inside reloadData, on whatever thread called it and after the call was recorded, so it
    // sees the state as a real window would while reloading.
    std::function<void()> onReload;

    static std::string name(LumoTaskStandinBase const& row)
    {
        // The casts rest on isSource() telling the two row kinds apart. A third kind of row would
        // need a branch of its own here.
        return row.isSource() ? "S" + std::to_string(static_cast<LumoSourceStandin const&>(row).sourceID())
                              : "T" + std::to_string(static_cast<LumoTaskStandin const&>(row).workItemID());
    }
    void reloadData() override
    {
        calls.push_back("reload");
        // Calling an empty std::function throws, and most tests set none.
        if (onReload)
            onReload();
    }
    void reloadItem(LumoTaskStandinBase& row) override { calls.push_back("reload " + name(row)); }
    void expandItem(LumoSourceStandin& row) override { calls.push_back("expand " + name(row)); }
    void updateCancelButtonRectangles() override { calls.push_back("rects"); }
    void resetTrackingRectangles() override { calls.push_back("tracking"); }
    std::size_t count(std::string const& call) const
    {
        // Whole strings are compared: "reload" counts full reloads and leaves out "reload S4".
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
    }
};

struct StateFixture {
    // Declared before the state, which is built on a reference to it, so the loop also outlives
    // the state.
    Foundation::RunLoop loop;
    std::shared_ptr<Foundation::ManualRunLoopClock> clock = std::make_shared<Foundation::ManualRunLoopClock>();
    std::shared_ptr<LumoTaskManagerState> state;
    RecordingOutline outline;

    StateFixture()
    {
        // The manual clock is in place before the state exists, so the update timer runs on the
        // test's time from its first start.
        loop.setClock(clock);
        state = std::make_shared<LumoTaskManagerState>(loop);
        state->setOutline(&outline);
    }
    void add(LumoTaskSourceFacts const& source, std::vector<std::shared_ptr<FakeTaskFacts>> const& items,
             std::vector<LumoWorkItemOrder> const& order = {})
    {
        // A vector of fakes doesn't convert to a vector of constant facts. The iterator pair
        // builds a new vector and converts the pointers one by one; the items themselves stay
        // shared with the test.
        state->workItemsAdded(source, {items.begin(), items.end()}, order);
    }
    void finish(std::vector<std::shared_ptr<FakeTaskFacts>> const& items)
    {
        state->workItemsFinished({items.begin(), items.end()});
    }
    // Moves the clock and then gives the loop one pass to handle what fell due. No real time goes
    // by, so 249 ms and 250 ms can be told apart exactly.
    void wait(std::chrono::milliseconds time)
    {
        clock->advance(time);
        loop.runPending();
    }
    // The source must have a row: the lookup answers null for an unknown key and is dereferenced
    // unchecked.
    std::vector<std::int32_t> taskOrder(std::int32_t sourceID) const
    {
        std::vector<std::int32_t> ids;
        for (auto const& task : state->sourceWithKey(sourceID)->sortedTaskArray())
            ids.push_back(task->workItemID());
        return ids;
    }
};

} // namespace

// Follows three items of one new source from queueing to the last row, checking both what the
// state holds and what it asked of the outline. The order entries are position first, then
// identifier: {1, 13}, {2, 11}, {3, 12} must list 13, 11, 12.
TEST(TaskManagerState, QueuedClipsShowUnderOneExpandedSourceInQueueOrder)
{
    StateFixture f;
    LumoTaskSourceFacts const disc = taskSource(1, "Disc A");
    auto const a = fakeTask(11, disc), b = fakeTask(12, disc), c = fakeTask(13, disc);
    // The worker's order puts the last one first: the order decides, not the
    // identifiers.
    f.add(disc, {a, b, c}, {{1, 13}, {2, 11}, {3, 12}});
    // The new source costs a full reload and its expansion, the two further items one reload of
    // the source row each, and the rectangles are recomputed once at the end for all three.
    EXPECT_EQ(f.outline.calls,
              (std::vector<std::string>{"reload", "expand S1", "reload S1", "reload S1", "rects"}));
    EXPECT_EQ(f.state->sourceIndexKeysCache(), std::vector<std::int32_t>{1});
    LumoSourceStandin* const source = f.state->sourceWithKey(1);
    EXPECT_EQ(source->displayName + source->taskCountSuffix(), "Disc A (3 tasks)");
    EXPECT_EQ(f.taskOrder(1), (std::vector<std::int32_t>{13, 11, 12}));
    for (std::int32_t id : {11, 12, 13}) {
        EXPECT_FALSE(f.state->taskWithKey(id)->current);
        EXPECT_EQ(f.state->taskWithKey(id)->displayName, "Clip " + std::to_string(id));
    }

    f.outline.calls.clear();
    f.wait(250ms);
    // The timer brings a second full reload, and the hover targets follow it because they are
    // placed on the rows as reloaded.
    EXPECT_EQ(f.outline.calls, (std::vector<std::string>{"reload", "tracking"}));

    // Starting makes that row alone the current one, then the next start
    // moves it.
    for (std::int32_t started : {13, 11}) {
        f.outline.calls.clear();
        // A fresh fake with the same identifier will do: the state finds the row by identifier,
        // not by the object that was added.
        f.state->workItemTaskDidStart(*fakeTask(started, disc));
        EXPECT_EQ(f.outline.calls, std::vector<std::string>{"reload"});
        // All three rows are looked at each time, since starting 11 must also clear the mark that
        // 13 got one round earlier.
        for (std::int32_t id : {11, 12, 13})
            EXPECT_EQ(f.state->taskWithKey(id)->current, id == started) << started << " " << id;
    }
    // Suffixes for one and for no task.
    f.finish({a, b});
    EXPECT_EQ(source->taskCountSuffix(), " (1 task)");
    // Taken from the row directly rather than by finishing 13: finishing the last task removes the
    // source from the state, and `source` would then point to a row that may be gone.
    source->removeTaskWithKey(13);
    EXPECT_EQ(source->taskCountSuffix(), "");
}

// Fifty separate additions, items 100 to 149 at positions 1 to 50, all at the same instant of the
// manual clock. One timer must serve them all, and the immediate calls must stay at one full
// reload plus 49 reloads of the one source row.
TEST(TaskManagerState, ABurstOfAdditionsCostsOneDeferredReloadAndOneReset)
{
    StateFixture f;
    LumoTaskSourceFacts const folder = taskSource(4);
    for (int i = 0; i < 50; ++i)
        f.add(folder, {fakeTask(100 + i, folder)}, {{i + 1, 100 + i}});
    // At once: the new source's full reload with its expansion, then only
    // that source row for every further addition.
    EXPECT_EQ(f.outline.count("reload"), 1u);
    EXPECT_EQ(f.outline.count("expand S4"), 1u);
    EXPECT_EQ(f.outline.count("reload S4"), 49u);
    EXPECT_EQ(f.outline.count("tracking"), 0u);
    // Each further addition finds the timer already waiting; one timer apiece would leave 50 here
    // and as many reloads later.
    EXPECT_EQ(f.loop.timerCount(), 1u);

    f.outline.calls.clear();
    // 200 ms is short of the interval of 250 ms, and the next 50 ms reach it exactly.
    f.wait(200ms);
    EXPECT_TRUE(f.outline.calls.empty());
    f.wait(50ms);
    EXPECT_EQ(f.outline.calls, (std::vector<std::string>{"reload", "tracking"}));
    f.wait(1s);
    // Still the same two calls after another second: with no new change the timer doesn't ask
    // again.
    EXPECT_EQ(f.outline.calls.size(), 2u);
    EXPECT_EQ(f.state->sourceWithKey(4)->sortedTaskArray().size(), 50u);
}

// The bar shows a value once progress has arrived and the item isn't indeterminate, so the cases
// cross both conditions. The percentage is stored either way: three notifications leave 60 and the
// text "Step 2" even on the item whose bar stays indeterminate.
TEST(TaskManagerState, ProgressReloadsOneRowAndDecidesTheBar)
{
    struct Case {
        bool indeterminate;
        int progressNotes;
        bool determinate;
    } const cases[] = {
        {false, 0, false}, // indeterminate until the first progress
        {false, 1, true},
        {true, 0, false},
        {true, 3, false}, // an item without percentages stays indeterminate
    };
    for (Case const& c : cases) {
        StateFixture f;
        LumoTaskSourceFacts const disc = taskSource(2);
        auto const item = fakeTask(7, disc);
        // Set before the item is added, because the facts are read when a notification is handled.
        item->isIndeterminate = c.indeterminate;
        f.add(disc, {item});
        f.state->workItemTaskDidStart(*item);
        for (int n = 0; n < c.progressNotes; ++n) {
            // The fake changes first and the notification follows, as the notification itself
            // carries no values. The round n = 1 reports 40.
            item->progress = 20.0f * static_cast<float>(n + 1);
            item->description = "Step " + std::to_string(n);
            f.outline.calls.clear();
            f.state->workItemTaskDidProgress(*item);
            // Progress comes often, so it must touch its own row alone and ask for no full reload.
            EXPECT_EQ(f.outline.calls, std::vector<std::string>{"reload T7"});
        }
        LumoTaskStandin const& task = *f.state->taskWithKey(7);
        EXPECT_EQ(task.showsDeterminateBar(), c.determinate) << c.indeterminate << " " << c.progressNotes;
        EXPECT_FLOAT_EQ(task.progressPercentage, 20.0f * static_cast<float>(c.progressNotes));
        if (c.progressNotes > 0) {
            EXPECT_EQ(task.progressText, "Step " + std::to_string(c.progressNotes - 1));
        }
    }
}

// The sources arrive as 3, 1, 2 and must be listed as 1, 2, 3. Source 2 has two tasks, which shows
// that a source stays while one is left and goes with its last.
TEST(TaskManagerState, FinishingRemovesRowsAndEmptiedSources)
{
    StateFixture f;
    LumoTaskSourceFacts const one = taskSource(1), two = taskSource(2), three = taskSource(3);
    auto const a = fakeTask(1, one), b = fakeTask(2, two), c = fakeTask(3, three), d = fakeTask(4, two);
    f.add(three, {c});
    f.add(one, {a});
    f.add(two, {b, d});
    EXPECT_EQ(f.state->sourceIndexKeysCache(), (std::vector<std::int32_t>{1, 2, 3}));

    // Notifications about items the window does not know change nothing.
    f.outline.calls.clear();
    // Its source has a row but the item has none. That isn't enough: a row is looked up by the
    // work item's identifier.
    auto const stranger = fakeTask(99, two);
    f.state->workItemTaskDidStart(*stranger);
    f.state->workItemTaskDidProgress(*stranger);
    EXPECT_TRUE(f.outline.calls.empty());
    EXPECT_EQ(f.state->workItemTaskDidFinish(*stranger), nullptr);

    f.finish({b});
    EXPECT_EQ(f.state->sourceIndexKeysCache(), (std::vector<std::int32_t>{1, 2, 3}));
    // The calls were cleared before the stranger's notifications and those added none, so this
    // list belongs to the one finished item.
    EXPECT_EQ(f.outline.calls, (std::vector<std::string>{"reload", "rects"}));
    f.finish({d});
    EXPECT_EQ(f.state->sourceIndexKeysCache(), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(f.state->taskWithKey(4), nullptr);
    // Finished twice: nothing more.
    f.finish({d});
    EXPECT_EQ(f.state->sourceCount(), 2u);
}

// A row must be removable by the item's identifier alone. One call finishes items of two sources,
// one of them with no source any more, and each row must leave the source it was listed under.
TEST(TaskManagerState, FinishedItemsLeaveEvenWithoutTheirSource)
{
    StateFixture f;
    // Two sources not yet in the catalogue share persistent identifier 0;
    // a clip removed from its source between start and finish has none.
    LumoTaskSourceFacts const one = taskSource(1), two = taskSource(2);
    auto const a = fakeTask(1, one), b = fakeTask(2, two), removed = fakeTask(3, one), kept = fakeTask(4, one);
    f.add(one, {a, removed, kept});
    f.add(two, {b});
    f.state->workItemTaskDidStart(*removed);
    // From here the item answers no source, so only the row itself still knows that it stands
    // under source 1.
    removed->sourceFacts.reset();
    f.finish({a, b, removed});
    EXPECT_EQ(f.state->taskWithKey(3), nullptr);
    EXPECT_EQ(f.state->sourceWithKey(2), nullptr);
    // Item 4 keeps source 1 listed, while source 2 went with its only item.
    EXPECT_EQ(f.taskOrder(1), std::vector<std::int32_t>{4});
    f.finish({kept});
    EXPECT_EQ(f.state->sourceCount(), 0u);
}

// Two work items of one clip, 21 and 22. Import may have made a name and a poster that row 22
// hasn't seen, so finishing 21 must carry them over to it.
TEST(TaskManagerState, AFinishedItemRefreshesItsClipsOtherRows)
{
    StateFixture f;
    LumoTaskSourceFacts const disc = taskSource(1);
    auto const preview = fakeTask(21, disc), import = fakeTask(22, disc);
    import->name = "Clip 21";
    f.add(disc, {preview, import});
    QImage poster(8, 4, QImage::Format_ARGB32);
    poster.fill(Qt::green);
    // Changed after both rows were added, and on the finished item alone. The fake for 22 still
    // says "Clip 21" and has no picture, so what its row shows afterwards can only have come from
    // 21.
    preview->thumbnail = poster;
    preview->name = "Take 1";
    // Names the finished item too, as a real clip may, so the refresh has to cope with an
    // identifier whose row is on its way out.
    preview->clipIDs = {21, 22};
    f.finish({preview});
    LumoTaskStandin const& left = *f.state->taskWithKey(22);
    EXPECT_EQ(left.displayName, "Take 1");
    EXPECT_EQ(left.thumbnail.pixelColor(0, 0), QColor(Qt::green));
}

TEST(TaskManagerState, AnItemWithoutClipHasNoNameNoThumbnailAndNoProgress)
{
    StateFixture f;
    LumoTaskSourceFacts const disc = taskSource(1);
    auto const item = fakeTask(5, disc);
    item->clip = false;
    // Set although there is no clip, to show that the 0 below comes from the missing clip and not
    // from an untouched field.
    item->progress = 60;
    f.add(disc, {item});
    f.state->workItemTaskDidStart(*item);
    f.state->workItemTaskDidProgress(*item);
    LumoTaskStandin const& task = *f.state->taskWithKey(5);
    EXPECT_EQ(task.displayName, "");
    EXPECT_TRUE(task.thumbnail.isNull());
    EXPECT_EQ(task.progressPercentage, 0.0f);
    // An addition without a source shows nothing.
    f.state->workItemsAdded(std::nullopt, {fakeTask(6, disc)}, {});
    EXPECT_EQ(f.state->taskWithKey(6), nullptr);
}

// The payload tells the two kinds of cancelling apart by its keys: a task row names its item and
// its source, a source row only itself. The identifiers travel as 64-bit integers although the
// rows hold 32-bit ones.
TEST(TaskManagerState, CancelPayloadsAndHoverTags)
{
    StateFixture f;
    LumoTaskSourceFacts const disc = taskSource(3);
    f.add(disc, {fakeTask(8, disc)});
    LumoSourceStandin& source = *f.state->sourceWithKey(3);
    LumoTaskStandin& task = *f.state->taskWithKey(8);
    EXPECT_EQ(lumoTaskManagerCancelPayload(task),
              (Dictionary{{"workItemID", Value(std::int64_t{8})}, {"sourceID", Value(std::int64_t{3})}}));
    EXPECT_EQ(lumoTaskManagerCancelPayload(source), (Dictionary{{"sourceID", Value(std::int64_t{3})}}));

    // Task rows are searched first; an unknown tag does nothing.
    task.cancelButtonTrackingTag = 5;
    source.cancelButtonTrackingTag = 6;
    EXPECT_EQ(f.state->standinWithTrackingTag(5), &task);
    EXPECT_EQ(f.state->standinWithTrackingTag(6), &source);
    f.outline.calls.clear();
    // Tag 6 belongs to the source row and 77 to no row, so the two calls together may cost one
    // reload.
    f.state->workItemTrackingRectWithID(6, true);
    f.state->workItemTrackingRectWithID(77, true);
    EXPECT_TRUE(source.mouseIn);
    EXPECT_EQ(f.outline.calls, std::vector<std::string>{"reload S3"});
    f.state->clearTrackingTags();
    // The tags are 0 again, so a late hover event for an old target finds no row.
    EXPECT_EQ(f.state->standinWithTrackingTag(5), nullptr);
}

// The row starts at y = 100 rather than 0, so that a rectangle which forgot the row's offset would
// show up.
TEST(TaskManagerCellMetrics, RowGeometry)
{
    using namespace LumoTaskManagerCellMetrics;
    QRectF const row(0, 100, 400, 50);
    EXPECT_EQ(thumbnailRect(row), QRectF(17, 100, 50, 50));
    EXPECT_EQ(progressBarRect(row), QRectF(74, 120, 276, 12));
    // Centred in the row: 118 plus half of 14 is 125, the middle between 100 and 150. It starts 14
    // to the right of the bar's end at 350.
    EXPECT_EQ(cancelButtonRect(row), QRectF(364, 118, 14, 14));
    // In the current row the name and status stand apart, at 104 and 132, with the bar from 120 to
    // 132 between them. A waiting row has no bar, so they move together to 110 and 126.
    EXPECT_EQ(workItemNamePoint(row, true), QPointF(76, 104));
    EXPECT_EQ(workItemNamePoint(row, false), QPointF(76, 110));
    EXPECT_EQ(workItemStatusPoint(row, true), QPointF(76, 132));
    EXPECT_EQ(workItemStatusPoint(row, false), QPointF(76, 126));
    EXPECT_EQ(sourceTextWidth(row), 331);
    // A row too narrow for anything leaves no room rather than less.
    EXPECT_EQ(sourceTextWidth(QRectF(0, 0, 60, 50)), 0);
}

namespace {

// A controller over a centre, defaults and loop of the test's own.
struct ControllerFixture {
    // The centre, defaults and loop are handed to the controller as plain pointers, so the fixture
    // must outlive each controller it makes.
    Foundation::NotificationCenter center;
    std::filesystem::path folder;
    std::unique_ptr<Foundation::UserDefaults> defaults;
    Foundation::RunLoop loop;
    std::shared_ptr<Foundation::ManualRunLoopClock> clock = std::make_shared<Foundation::ManualRunLoopClock>();

    // Timers on the manual clock unless the test waits for real threads.
    explicit ControllerFixture(std::string const& name, bool manualClock = true)
        : folder(testHome() + "/activity-" + name)
    {
        // Settings left by an earlier run would otherwise decide whether the window starts
        // visible.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        relaunchDefaults();
        // Without it the loop keeps its own clock, and wait() would move a clock that the loop
        // doesn't look at.
        if (manualClock)
            loop.setClock(clock);
    }
    void relaunchDefaults()
    {
        // The new object is built before the old one is destroyed, so a value must have been
        // stored by then to be read back. A controller made earlier still points to the old
        // defaults and must be gone before this call.
        defaults = std::make_unique<Foundation::UserDefaults>("com.vorn.quel.skiffa", folder.string());
    }
    std::unique_ptr<LumoTaskManagerController> make(QWidget* browser = nullptr)
    {
        return std::make_unique<LumoTaskManagerController>(
            browser, LumoTaskManagerController::Environment{&center, defaults.get(), &loop});
    }
    void wait(std::chrono::milliseconds time)
    {
        clock->advance(time);
        loop.runPending();
    }
};

} // namespace

// Four threads post for 25 items each, four notifications per item, 400 in all, while the loop
// stands still. They must be handled later on the loop's thread, and for each item in the order
// posted.
TEST(TaskManagerController, WorkersOnTheirOwnThreadsAreHandledOnTheLoopInOrder)
{
    ControllerFixture f("threads");
    auto const controller = f.make();
    // The rows the state made current, read at every full reload on the
    // loop's thread: an item started before it was added, or finished
    // before it started, would be missing or left over.
    RecordingOutline outline;
    std::set<std::int32_t> becameCurrent;
    // Atomic because it is there to count calls from other threads.
    std::atomic<int> offLoop{0};
    outline.onReload = [&] {
        // Counted instead of asserted on the spot, so that a call from a posting thread is
        // reported by the main thread once the others are done.
        if (!f.loop.isCurrent())
            ++offLoop;
        for (std::int32_t key : controller->state().sourceIndexKeysCache())
            for (auto const& task : controller->state().sourceWithKey(key)->sortedTaskArray())
                if (task->current)
                    becameCurrent.insert(task->workItemID());
    };
    // The recorder takes the place of the controller's own outline, so this test checks what was
    // asked for and not what was drawn.
    controller->state().setOutline(&outline);

    constexpr int workers = 4, itemsPerWorker = 25;
    // The notifications and the items' owners hold plain pointers to the sources, which therefore
    // have to live until the loop has handled everything, well after the threads have ended.
    std::vector<std::unique_ptr<MXFSource>> sources;
    for (int w = 0; w < workers; ++w)
        sources.push_back(std::make_unique<MXFSource>());
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < itemsPerWorker; ++i) {
                // The thread lets go of its item at the end of each round. From then on the
                // payloads waiting for the loop are what keeps it alive.
                auto const item = std::make_shared<LumoWorkItem>();
                item->setOwner(sources[static_cast<std::size_t>(w)].get());
                f.center.post({kLumoConversionWorkerWorkItemsAdded, nullptr, {},
                               LumoWorkItemsAddedInfo{sources[static_cast<std::size_t>(w)].get(), {item},
                                                      {{1, item->workItemID()}}}});
                // Starting an item asks for a full reload at once, and onReload then finds its row
                // marked current. Were the start handled before the addition there would be no row
                // to mark, and the set would end below 100.
                f.center.post({kLumoConversionWorkerWorkItemStarted, item.get(), {}, item});
                f.center.post({kLumoConversionWorkerWorkItemProgress, item.get(), {}, item});
                f.center.post({kLumoConversionWorkerWorkItemsFinished, nullptr, {}, LumoWorkItems{item}});
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Nothing ran on the posting threads.
    EXPECT_EQ(outline.calls.size(), 0u);
    f.loop.runPending();
    // Each row listed for its second.
    f.wait(LumoTaskManagerController::minimumRowTime);
    EXPECT_EQ(offLoop.load(), 0);
    EXPECT_EQ(becameCurrent.size(), static_cast<std::size_t>(workers * itemsPerWorker));
    EXPECT_EQ(controller->state().sourceCount(), 0u);
    // The recorder was declared after the controller and is destroyed before it. Without this the
    // state would be left with a pointer to a dead outline.
    controller->state().setOutline(nullptr);
}

// Checks the one second a source's last row stays listed, on the manual clock so that both sides
// of the limit can be hit. Posting from the loop's own thread is handled before post returns, so
// each check follows directly, without a pass of the loop.
TEST(TaskManagerController, ASourcesLastRowStaysListedForASecondThoughItsItemEndsAtOnce)
{
    ControllerFixture f("minimum");
    auto const controller = f.make();
    MXFSource source;
    auto const listed = [&](std::shared_ptr<LumoWorkItem> const& item) {
        return controller->state().taskWithKey(item->workItemID()) != nullptr;
    };
    // Adding has a payload of its own, source, items and an empty order, while the other
    // notifications carry just the items. The name is compared as text, not as a pointer.
    auto const post = [&](char const* name, LumoWorkItems const& items) {
        for (auto const& item : items)
            item->setOwner(&source);
        if (std::string(name) == kLumoConversionWorkerWorkItemsAdded)
            f.center.post({name, nullptr, {}, LumoWorkItemsAddedInfo{&source, items, {}}});
        else
            f.center.post({name, nullptr, {}, items});
    };
    auto const early = std::make_shared<LumoWorkItem>(), quick = std::make_shared<LumoWorkItem>(),
               late = std::make_shared<LumoWorkItem>();
    post(kLumoConversionWorkerWorkItemsAdded, {early});
    f.wait(600ms);
    post(kLumoConversionWorkerWorkItemsAdded, {quick});
    f.wait(500ms);
    // Listed 1.1 s and 0.5 s: the first goes at once, the second stays
    // with its source until it has been listed its second.
    post(kLumoConversionWorkerWorkItemsFinished, {early, quick});
    EXPECT_FALSE(listed(early));
    EXPECT_TRUE(listed(quick));
    // The source row stays for as long as one of its rows is held back.
    EXPECT_EQ(controller->state().sourceCount(), 1u);
    // Ended within the same pass as it was listed.
    post(kLumoConversionWorkerWorkItemsAdded, {late});
    post(kLumoConversionWorkerWorkItemsFinished, {late});
    EXPECT_TRUE(listed(late));
    // `quick` was listed at 0.6 s and the clock now stands at 1.599 s, which is 999 ms. The next
    // millisecond completes its second.
    f.wait(499ms);
    EXPECT_TRUE(listed(quick));
    f.wait(1ms);
    EXPECT_FALSE(listed(quick));
    EXPECT_TRUE(listed(late));
    // `late` was listed at 1.1 s, so its second ends at 2.1 s: 499 + 1 + 500 ms after it was
    // listed.
    f.wait(500ms);
    EXPECT_FALSE(listed(late));
    EXPECT_EQ(controller->state().sourceCount(), 0u);

    // A batch: a row with work left beside it goes at once, so the rows
    // of the finished never stand above the running one; the last stays.
    auto const first = std::make_shared<LumoWorkItem>(), second = std::make_shared<LumoWorkItem>();
    post(kLumoConversionWorkerWorkItemsAdded, {first, second});
    post(kLumoConversionWorkerWorkItemsFinished, {first});
    // Listed for no time at all and gone nevertheless, since `second` still has work to do. Only
    // then does finishing `second` leave the source without work, and its row is held.
    EXPECT_FALSE(listed(first));
    post(kLumoConversionWorkerWorkItemsFinished, {second});
    EXPECT_TRUE(listed(second));
    f.wait(LumoTaskManagerController::minimumRowTime);
    EXPECT_FALSE(listed(second));
}

namespace {

// A shown panel of 400 x 300 with one source (7) and its tasks 71 (current),
// 72 and 73.
struct PanelFixture : ControllerFixture {
    // Destroyed before the base's centre, defaults and loop, which it points to.
    std::unique_ptr<LumoTaskManagerController> controller;
    std::vector<Dictionary> cancels;
    Foundation::NotificationCenter::Observation observation;
    LumoTaskSourceFacts const source = taskSource(7, "Card B");
    std::vector<std::shared_ptr<FakeTaskFacts>> tasks;

    explicit PanelFixture(std::string const& name, int taskCount = 3) : ControllerFixture(name)
    {
        controller = make();
        // Records the request and cancels nothing, so a clicked row stays in place and can be
        // clicked again.
        observation = center.addObserver(kLumoCancelWorkItemNotification, nullptr,
                                         [this](Foundation::Notification const& note) { cancels.push_back(note.userInfo); });
        // Twice as wide as high: scaled to the thumbnail's width of 50 it is 25 high, which leaves
        // plain background above and below it inside the square.
        QImage red(40, 20, QImage::Format_ARGB32);
        red.fill(Qt::red);
        for (int i = 0; i < taskCount; ++i) {
            tasks.push_back(fakeTask(71 + i, source));
            tasks.back()->thumbnail = red;
        }
        controller->window()->resize(400, 300);
        controller->window()->show();
        // No order is given, so the rows follow their identifiers: 71, 72, 73.
        controller->state().workItemsAdded(source, {tasks.begin(), tasks.end()}, {});
        controller->state().workItemTaskDidStart(*tasks[0]);
        settle();
    }
    void settle()
    {
        // The state's interval, so the deferred reload and the new hover targets come first. The
        // Qt events after it then lay out and paint the rows as reloaded; the other way round the
        // checks would read the old picture.
        wait(250ms);
        QApplication::processEvents();
    }
    QWidget* viewport() const { return controller->outlineView()->viewport(); }
    LumoTaskStandinBase& row(int task) const
    {
        auto& state = controller->state();
        // -1 stands for the source row and 0 for task 71. The row must exist, as neither lookup is
        // checked.
        if (task < 0)
            return *state.sourceWithKey(7);
        return *state.taskWithKey(71 + task);
    }
    // Needs a row that is shown and laid out: the rectangle of a hidden or collapsed row is empty
    // and its centre means nothing.
    QPoint buttonCentre(int task) const { return row(task).cancelButtonRect.center().toPoint(); }
    QColor pixel(QPoint point) const { return viewport()->grab().toImage().pixelColor(point); }
    int bars() const { return static_cast<int>(viewport()->findChildren<QProgressBar*>().size()); }
    // The middle of the cancel button as the viewport shows it: the box of
    // the pixels unlike the row's background between the bar's right end
    // and the row's; none when nothing is drawn there.
    std::optional<QPoint> drawnButtonCentre(int task) const
    {
        LumoTaskManagerOutlineView const* const outline = controller->outlineView();
        QRect const frame = outline->rowRect(controller->model().indexOf(row(task))).toRect();
        QImage const shot = viewport()->grab().toImage();
        // Taken right of the button, one pixel inside the row's end, where nothing but background
        // is drawn.
        QColor const background = shot.pixelColor(frame.right() - 1, frame.center().y());
        QRect box;
        for (int y = frame.top(); y <= frame.bottom(); ++y)
            for (int x = frame.right() - 48; x <= frame.right(); ++x)
                if (shot.rect().contains(x, y) && shot.pixelColor(x, y) != background)
                    box |= QRect(x, y, 1, 1);
        if (box.isEmpty())
            return std::nullopt;
        return box.center();
    }
};

} // namespace

TEST(TaskManagerController, CancelButtonsPostOnReleaseInside)
{
    PanelFixture f("cancel");
    // With an empty rectangle the presses below would land somewhere else and the case without a
    // notification would pass for nothing.
    ASSERT_FALSE(f.row(0).cancelButtonRect.isEmpty());
    struct Case {
        int row; // -1 the source row
        bool releaseInside;
        std::optional<Dictionary> posted;
    } const cases[] = {
        {1, true, Dictionary{{"workItemID", Value(std::int64_t{72})}, {"sourceID", Value(std::int64_t{7})}}},
        {1, false, std::nullopt},
        {-1, true, Dictionary{{"sourceID", Value(std::int64_t{7})}}},
    };
    for (Case const& c : cases) {
        f.cancels.clear();
        QPoint const press = f.buttonCentre(c.row);
        QTest::mousePress(f.viewport(), Qt::LeftButton, {}, press);
        // 60 to the left is in the same row but well off the button of 14, so it is the button and
        // not the row that decides.
        QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, c.releaseInside ? press : press + QPoint(-60, 0));
        if (c.posted) {
            ASSERT_EQ(f.cancels.size(), 1u) << c.row;
            EXPECT_EQ(f.cancels[0], *c.posted);
        } else {
            EXPECT_TRUE(f.cancels.empty()) << c.row;
        }
    }
}

TEST(TaskManagerController, RowsAreNeverSelectedAndCollapsingDropsTheirBars)
{
    PanelFixture f("collapse");
    QTreeView* const outline = f.controller->outlineView();
    // One bar for three tasks: it belongs to the current row, and waiting rows have none.
    EXPECT_EQ(f.bars(), 1);
    QRect const taskRow = outline->visualRect(f.controller->model().indexOf(f.row(1)));
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, taskRow.center());
    // Both ways to a selection are tried, a click in the middle of a row and selecting everything.
    outline->selectAll();
    EXPECT_FALSE(outline->selectionModel()->hasSelection());

    // The disclosure at the source row's left edge.
    QModelIndex const sourceIndex = f.controller->model().indexOf(f.row(-1));
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, QPoint(6, outline->visualRect(sourceIndex).center().y()));
    EXPECT_FALSE(outline->isExpanded(sourceIndex));
    EXPECT_EQ(f.bars(), 0);
    // An empty rectangle is what keeps a click from hitting the button of a row that is no longer
    // shown.
    for (int task = 0; task < 3; ++task)
        EXPECT_TRUE(f.row(task).cancelButtonRect.isEmpty()) << task;

    // Open again: the current row's bar comes back, determinate from its
    // first progress.
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, QPoint(6, outline->visualRect(sourceIndex).center().y()));
    f.tasks[0]->progress = 40;
    // Until now the item had reported nothing and its bar was indeterminate. This gives it the
    // range up to 100 and the value 40.
    f.controller->state().workItemTaskDidProgress(*f.tasks[0]);
    f.settle();
    auto const bars = f.viewport()->findChildren<QProgressBar*>();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0]->maximum(), 100);
    EXPECT_EQ(bars[0]->value(), 40);
    EXPECT_EQ(QRectF(bars[0]->geometry()), LumoTaskManagerCellMetrics::progressBarRect(
                                                f.controller->outlineView()->rowRect(f.controller->model().indexOf(f.row(0)))));
    EXPECT_FALSE(f.row(0).cancelButtonRect.isEmpty());

    // Finishing the running item takes its bar.
    f.controller->state().workItemsFinished({f.tasks[0]});
    QApplication::processEvents();
    EXPECT_EQ(f.bars(), 0);
}

// The viewport's width changes under a shown panel (a scrollbar comes or
// goes, the user narrows the panel): each button is drawn again at its
// row's right end, and a click where it is drawn now cancels that row's work.
TEST(TaskManagerController, ACancelButtonDrawnAfterTheLayoutChangedIsTheOneClicked)
{
    struct Case {
        char const* change;
        // With rows 50 high, 3 tasks and their source take 200 of the panel's 300 and need no
        // scrollbar, while 12 tasks take 650 and do.
        int taskCount;
        std::function<void(PanelFixture&)> apply;
        bool scrollbarAfter;
    } const cases[] = {
        {"a scrollbar appears", 3,
         [](PanelFixture& f) {
             std::vector<std::shared_ptr<FakeTaskFacts>> more;
             // Goes on from identifier 74, so the new items don't collide with 71 to 73. Ten tasks
             // and the source need 550.
             for (int i = 3; i < 10; ++i)
                 more.push_back(fakeTask(71 + i, f.source));
             f.controller->state().workItemsAdded(f.source, {more.begin(), more.end()}, {});
         },
         true},
        {"the scrollbar goes", 12,
         [](PanelFixture& f) {
             // Keeps the first three tasks, among them 72, whose button is clicked afterwards.
             f.controller->state().workItemsFinished({f.tasks.begin() + 3, f.tasks.end()});
         },
         false},
        {"the panel narrows", 3, [](PanelFixture& f) { f.controller->window()->resize(300, 300); }, false},
    };
    struct Click {
        int row; // -1 the source row
        Dictionary posted;
    } const clicks[] = {
        {1, Dictionary{{"workItemID", Value(std::int64_t{72})}, {"sourceID", Value(std::int64_t{7})}}},
        {-1, Dictionary{{"sourceID", Value(std::int64_t{7})}}},
    };
    for (Case const& c : cases) {
        // A new panel for each change, so none starts from the layout the one before left.
        PanelFixture f("relaid", c.taskCount);
        int const widthBefore = f.viewport()->width();
        std::optional<QPoint> const before = f.drawnButtonCentre(1);
        ASSERT_TRUE(before.has_value()) << c.change;
        c.apply(f);
        f.settle();
        // If the width had stayed the same, the checks below would prove nothing about a changed
        // layout.
        ASSERT_NE(f.viewport()->width(), widthBefore) << c.change;
        ASSERT_EQ(f.controller->outlineView()->verticalScrollBar()->isVisible(), c.scrollbarAfter) << c.change;
        for (Click const& click : clicks) {
            // The place to click is read from the picture and not from cancelButtonRect. A
            // rectangle left over from the old layout would agree with itself and still miss the
            // button the user sees.
            std::optional<QPoint> const centre = f.drawnButtonCentre(click.row);
            ASSERT_TRUE(centre.has_value()) << c.change << " " << click.row;
            // The distance to the right end must stay: a centre 30 from the end of a width of 400
            // has to be at 270 once the width is 300.
            EXPECT_EQ(f.viewport()->width() - centre->x(), widthBefore - before->x()) << c.change << " " << click.row;
            f.cancels.clear();
            QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, *centre);
            ASSERT_EQ(f.cancels.size(), 1u) << c.change << " " << click.row;
            EXPECT_EQ(f.cancels[0], click.posted) << c.change << " " << click.row;
        }
    }
}

// Reads one pixel at the button's centre through plain, hovered, pressed and left; the three
// images differ in their grey there.
TEST(TaskManagerController, CancelButtonImagesFollowThePointer)
{
    PanelFixture f("hover");
    QPoint const centre = f.buttonCentre(1);
    EXPECT_EQ(f.pixel(centre), QColor(154, 154, 154)) << "plain";
    QTest::mouseMove(f.viewport(), centre);
    QApplication::processEvents();
    EXPECT_TRUE(f.row(1).mouseIn);
    EXPECT_EQ(f.pixel(centre), QColor(110, 110, 110)) << "rollover";
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(f.pixel(centre), QColor(68, 68, 68)) << "pressed";
    // This posts a cancel request as well. The fixture only records it, so the row is still there
    // for the last two checks.
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseMove(f.viewport(), centre + QPoint(-100, 0));
    QApplication::processEvents();
    EXPECT_FALSE(f.row(1).mouseIn);
    EXPECT_EQ(f.pixel(centre), QColor(154, 154, 154)) << "left";
}

TEST(TaskManagerController, WaitingThumbnailsAreFadedAndLongSourceNamesKeepTheirSuffix)
{
    PanelFixture f("drawing", 12);
    LumoTaskManagerOutlineView* const outline = f.controller->outlineView();
    auto const thumbnailCentre = [&](int task) {
        return LumoTaskManagerCellMetrics::thumbnailRect(outline->rowRect(f.controller->model().indexOf(f.row(task))))
            .center()
            .toPoint();
    };
    QImage const shot = f.viewport()->grab().toImage();
    // 22 below the centre is still inside the square of 50 but outside the picture, which reaches
    // about 12 from the centre at that width.
    QColor const background = shot.pixelColor(thumbnailCentre(1) + QPoint(0, 22));
    EXPECT_EQ(shot.pixelColor(thumbnailCentre(0)), QColor(Qt::red));
    QColor const faded = shot.pixelColor(thumbnailCentre(1));
    // Drawn at 60 %, red over the background leaves 0.6 * 255 + 0.4 * the background's red. Over
    // white that gives red 255 and green 102, so it is the green that shows the fading; 2 allows
    // for rounding.
    EXPECT_NEAR(faded.red(), 0.6 * 255 + 0.4 * background.red(), 2);
    EXPECT_NEAR(faded.green(), 0.4 * background.green(), 2);

    std::string const longName(200, 'W');
    f.controller->state().sourceWithKey(7)->displayName = longName;
    // Emptied before the repaint so that the first string is the source row's, the topmost row,
    // and not one from an earlier drawing.
    f.controller->cell().clearDrawnStrings();
    f.viewport()->repaint();
    std::string const drawn = f.controller->cell().drawnStrings().at(0);
    std::string const suffix = " (12 tasks)";
    ASSERT_GT(drawn.size(), suffix.size());
    EXPECT_EQ(drawn.substr(drawn.size() - suffix.size()), suffix);
    // Shorter than the 200 letters of the name even with its suffix, so the name was cut and not
    // merely extended.
    EXPECT_LT(drawn.size(), longName.size());
    EXPECT_NE(drawn.find("\u2026"), std::string::npos) << drawn;
}

// Three launches over one settings folder: hidden at first, shown after the menu's item, hidden
// again after the close button. Each of the first two controllers ends before the defaults are
// read anew, as it would on quitting.
TEST(TaskManagerController, VisibilitySurvivesRelaunching)
{
    ControllerFixture f("visibility");
    QWidget browser;
    browser.show();
    {
        auto const first = f.make(&browser);
        first->setupTaskManagerOutlineView();
        EXPECT_FALSE(first->window()->isVisible());
        first->toggleTaskManagerWindow(); // the Window menu's item
        EXPECT_TRUE(first->window()->isVisible());
    }
    f.relaunchDefaults();
    // The first controller was destroyed with its window still open, and that must not count as
    // the user closing it.
    EXPECT_TRUE(f.defaults->boolForKey("ActivityWindowVisible"));
    {
        auto const second = f.make(&browser);
        second->setupTaskManagerOutlineView();
        EXPECT_TRUE(second->window()->isVisible());
        // The close button.
        second->window()->close();
        EXPECT_FALSE(second->window()->isVisible());
    }
    f.relaunchDefaults();
    EXPECT_FALSE(f.defaults->boolForKey("ActivityWindowVisible"));
    auto const third = f.make(&browser);
    third->setupTaskManagerOutlineView();
    EXPECT_FALSE(third->window()->isVisible());
}

namespace {

// An import-like item: reports 40 % and runs until it is cancelled.
class ActivityHeldWorkItem : public LumoWorkItem {
public:
    using LumoWorkItem::LumoWorkItem;
    std::optional<std::string> workItemDescription() const override { return "Importing"; }
    void perform() override
    {
        // Gives the row its first progress, so the bar turns determinate at 40 before the item
        // starts waiting.
        setProgress(40);
        // Holds the worker so that the row stays current for as long as the test looks at it.
        // Cancelling is noticed at the next look, about 5 ms later.
        while (!cancelled())
            std::this_thread::sleep_for(5ms);
    }
};

} // namespace

// The whole path with a real worker: its thread posts, the controller handles it on the loop, the
// row is drawn, the click posts the request and the item ends because of it.
TEST(TaskManagerController, ARealWorkersImportIsShownAndCancelledFromItsRow)
{
    // The worker runs in real time, so the loop must too; on the manual clock the update timer
    // would not fire by itself.
    ControllerFixture f("worker", false);
    auto const controller = f.make();
    controller->window()->resize(400, 300);
    controller->window()->show();
    MXFSource source;
    source.setName("Card C");
    auto const clip = std::make_shared<LumoOmbraClipMedia>("/media/C0001.MXF");
    clip->setDisplayPropertiesFromDictionary(Dictionary{{"MXFClipDisplayTitle", Value("Take 1")}}, std::nullopt, false);
    auto const item = std::make_shared<ActivityHeldWorkItem>(clip);
    // What the application's handler does with the request: cancel the item.
    std::vector<Dictionary> cancels;
    auto const observation = f.center.addObserver(kLumoCancelWorkItemNotification, nullptr,
                                                  [&](Foundation::Notification const& note) {
                                                      cancels.push_back(note.userInfo);
                                                      item->cancel();
                                                  });
    LumoConversionWorker::Environment environment;
    // The same centre as the controller's, or the worker's notifications would not reach the
    // window.
    environment.center = &f.center;
    auto const worker = LumoConversionWorker::create(&source, environment);
    worker->scheduleWorkItem(item);

    auto const runUntil = [&](std::function<bool()> const& done) {
        // Qt's events are handled inside the condition, because the loop doesn't deliver them and
        // without them no row would be painted. The 60 s are a limit for a failing run; a wait
        // ends as soon as its condition holds.
        return f.loop.runUntil(f.loop.now() + 60s, [&] {
            QApplication::processEvents();
            return done();
        });
    };
    ASSERT_TRUE(runUntil([&] {
        LumoTaskStandin const* task = controller->state().taskWithKey(item->workItemID());
        // The row may not exist yet, so null comes first. Waiting for the progress too means that
        // the addition and the start have been handled.
        return task != nullptr && task->current && task->progressReceived;
    }));
    // The rectangle is filled in when the rows are laid out, which can be later than the progress.
    // The row can't vanish meanwhile, as the item runs until it is cancelled.
    ASSERT_TRUE(runUntil([&] { return !controller->state().taskWithKey(item->workItemID())->cancelButtonRect.isEmpty(); }));
    QModelIndex const sourceRow = controller->model().index(0, 0);
    EXPECT_EQ(controller->model().data(sourceRow, Qt::DisplayRole).toString(), "Card C (1 task)");
    LumoTaskStandin const& task = *controller->state().taskWithKey(item->workItemID());
    // Compared with the clip's own answer, since the name depends on a user default. The next
    // check rules out that both are just empty.
    EXPECT_EQ(task.displayName, clip->displayNameUsingShowTitleDefault());
    EXPECT_FALSE(task.displayName.empty());
    EXPECT_EQ(task.progressText, "Importing");
    auto const bars = controller->outlineView()->viewport()->findChildren<QProgressBar*>();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0]->value(), 40);

    QTest::mouseClick(controller->outlineView()->viewport(), Qt::LeftButton, {},
                      task.cancelButtonRect.center().toPoint());
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0], (Dictionary{{"workItemID", Value(std::int64_t{item->workItemID()})},
                                      {"sourceID", Value(std::int64_t{source.transientSourceID()})}}));
    // Takes about a second, since the last row of a source is held that long. `task` and the bars
    // found above must not be used after this, as their row is gone.
    EXPECT_TRUE(runUntil([&] { return controller->state().sourceCount() == 0; }));
    EXPECT_TRUE(controller->outlineView()->viewport()->findChildren<QProgressBar*>().isEmpty());
    // The worker has plain pointers to the source and the centre, so its thread must have ended
    // before they are destroyed at the end of the test.
    worker->stop();
    worker->waitUntilStopped();
}
