// The Activity window: its rows and their rules over a recording outline,
// without a display (fake work items, a manual clock).
#include "ConverterApplication/interface/activity/LumoTaskManagerState.h"


#include <gtest/gtest.h>

#include <chrono>
#include <set>

using namespace std::chrono_literals;
using Foundation::Dictionary;
using Foundation::Value;

namespace {

struct FakeTaskFacts : LumoTaskFacts {
    std::int32_t id = 0;
    bool isIndeterminate = false;
    std::optional<std::string> description;
    bool clip = true;
    std::string name;
    QImage thumbnail;
    float progress = 0;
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

LumoTaskSourceFacts taskSource(std::int32_t id, std::string name = {})
{
    return {id, 0, name.empty() ? "Source " + std::to_string(id) : name};
}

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
    std::function<void()> onReload;

    static std::string name(LumoTaskStandinBase const& row)
    {
        return row.isSource() ? "S" + std::to_string(static_cast<LumoSourceStandin const&>(row).sourceID())
                              : "T" + std::to_string(static_cast<LumoTaskStandin const&>(row).workItemID());
    }
    void reloadData() override
    {
        calls.push_back("reload");
        if (onReload)
            onReload();
    }
    void reloadItem(LumoTaskStandinBase& row) override { calls.push_back("reload " + name(row)); }
    void expandItem(LumoSourceStandin& row) override { calls.push_back("expand " + name(row)); }
    void updateCancelButtonRectangles() override { calls.push_back("rects"); }
    void resetTrackingRectangles() override { calls.push_back("tracking"); }
    std::size_t count(std::string const& call) const
    {
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
    }
};

struct StateFixture {
    Foundation::RunLoop loop;
    std::shared_ptr<Foundation::ManualRunLoopClock> clock = std::make_shared<Foundation::ManualRunLoopClock>();
    std::shared_ptr<LumoTaskManagerState> state;
    RecordingOutline outline;

    StateFixture()
    {
        loop.setClock(clock);
        state = std::make_shared<LumoTaskManagerState>(loop);
        state->setOutline(&outline);
    }
    void add(LumoTaskSourceFacts const& source, std::vector<std::shared_ptr<FakeTaskFacts>> const& items,
             std::vector<LumoWorkItemOrder> const& order = {})
    {
        state->workItemsAdded(source, {items.begin(), items.end()}, order);
    }
    void finish(std::vector<std::shared_ptr<FakeTaskFacts>> const& items)
    {
        state->workItemsFinished({items.begin(), items.end()});
    }
    void wait(std::chrono::milliseconds time)
    {
        clock->advance(time);
        loop.runPending();
    }
    std::vector<std::int32_t> taskOrder(std::int32_t sourceID) const
    {
        std::vector<std::int32_t> ids;
        for (auto const& task : state->sourceWithKey(sourceID)->sortedTaskArray())
            ids.push_back(task->workItemID());
        return ids;
    }
};

} // namespace

TEST(TaskManagerState, QueuedClipsShowUnderOneExpandedSourceInQueueOrder)
{
    StateFixture f;
    LumoTaskSourceFacts const disc = taskSource(1, "Disc A");
    auto const a = fakeTask(11, disc), b = fakeTask(12, disc), c = fakeTask(13, disc);
    // The worker's order puts the last one first: the order decides, not the
    // identifiers.
    f.add(disc, {a, b, c}, {{1, 13}, {2, 11}, {3, 12}});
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
    EXPECT_EQ(f.outline.calls, (std::vector<std::string>{"reload", "tracking"}));

    // Starting makes that row alone the current one, then the next start
    // moves it.
    for (std::int32_t started : {13, 11}) {
        f.outline.calls.clear();
        f.state->workItemTaskDidStart(*fakeTask(started, disc));
        EXPECT_EQ(f.outline.calls, std::vector<std::string>{"reload"});
        for (std::int32_t id : {11, 12, 13})
            EXPECT_EQ(f.state->taskWithKey(id)->current, id == started) << started << " " << id;
    }
    // Suffixes for one and for no task.
    f.finish({a, b});
    EXPECT_EQ(source->taskCountSuffix(), " (1 task)");
    source->removeTaskWithKey(13);
    EXPECT_EQ(source->taskCountSuffix(), "");
}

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
    EXPECT_EQ(f.loop.timerCount(), 1u);

    f.outline.calls.clear();
    f.wait(200ms);
    EXPECT_TRUE(f.outline.calls.empty());
    f.wait(50ms);
    EXPECT_EQ(f.outline.calls, (std::vector<std::string>{"reload", "tracking"}));
    f.wait(1s);
    EXPECT_EQ(f.outline.calls.size(), 2u);
    EXPECT_EQ(f.state->sourceWithKey(4)->sortedTaskArray().size(), 50u);
}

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
        item->isIndeterminate = c.indeterminate;
        f.add(disc, {item});
        f.state->workItemTaskDidStart(*item);
        for (int n = 0; n < c.progressNotes; ++n) {
            item->progress = 20.0f * static_cast<float>(n + 1);
            item->description = "Step " + std::to_string(n);
            f.outline.calls.clear();
            f.state->workItemTaskDidProgress(*item);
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
    auto const stranger = fakeTask(99, two);
    f.state->workItemTaskDidStart(*stranger);
    f.state->workItemTaskDidProgress(*stranger);
    EXPECT_TRUE(f.outline.calls.empty());
    EXPECT_EQ(f.state->workItemTaskDidFinish(*stranger), nullptr);

    f.finish({b});
    EXPECT_EQ(f.state->sourceIndexKeysCache(), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(f.outline.calls, (std::vector<std::string>{"reload", "rects"}));
    f.finish({d});
    EXPECT_EQ(f.state->sourceIndexKeysCache(), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(f.state->taskWithKey(4), nullptr);
    // Finished twice: nothing more.
    f.finish({d});
    EXPECT_EQ(f.state->sourceCount(), 2u);
}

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
    removed->sourceFacts.reset();
    f.finish({a, b, removed});
    EXPECT_EQ(f.state->taskWithKey(3), nullptr);
    EXPECT_EQ(f.state->sourceWithKey(2), nullptr);
    EXPECT_EQ(f.taskOrder(1), std::vector<std::int32_t>{4});
    f.finish({kept});
    EXPECT_EQ(f.state->sourceCount(), 0u);
}

TEST(TaskManagerState, AFinishedItemRefreshesItsClipsOtherRows)
{
    StateFixture f;
    LumoTaskSourceFacts const disc = taskSource(1);
    auto const preview = fakeTask(21, disc), import = fakeTask(22, disc);
    import->name = "Clip 21";
    f.add(disc, {preview, import});
    QImage poster(8, 4, QImage::Format_ARGB32);
    poster.fill(Qt::green);
    preview->thumbnail = poster;
    preview->name = "Take 1";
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
    f.state->workItemTrackingRectWithID(6, true);
    f.state->workItemTrackingRectWithID(77, true);
    EXPECT_TRUE(source.mouseIn);
    EXPECT_EQ(f.outline.calls, std::vector<std::string>{"reload S3"});
    f.state->clearTrackingTags();
    EXPECT_EQ(f.state->standinWithTrackingTag(5), nullptr);
}

TEST(TaskManagerCellMetrics, RowGeometry)
{
    using namespace LumoTaskManagerCellMetrics;
    QRectF const row(0, 100, 400, 50);
    EXPECT_EQ(thumbnailRect(row), QRectF(17, 100, 50, 50));
    EXPECT_EQ(progressBarRect(row), QRectF(74, 120, 276, 12));
    EXPECT_EQ(cancelButtonRect(row), QRectF(364, 118, 14, 14));
    EXPECT_EQ(workItemNamePoint(row, true), QPointF(76, 104));
    EXPECT_EQ(workItemNamePoint(row, false), QPointF(76, 110));
    EXPECT_EQ(workItemStatusPoint(row, true), QPointF(76, 132));
    EXPECT_EQ(workItemStatusPoint(row, false), QPointF(76, 126));
    EXPECT_EQ(sourceTextWidth(row), 331);
    // A row too narrow for anything leaves no room rather than less.
    EXPECT_EQ(sourceTextWidth(QRectF(0, 0, 60, 50)), 0);
}
