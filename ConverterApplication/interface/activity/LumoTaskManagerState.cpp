/*
 * Turns work item events into the rows of the activity outline and works out where the parts of a
 * row lie. Items are read through LumoTaskFacts; sourceIndex_ holds the source rows and taskIndex_
 * finds a task by its work item, while each source row holds its own tasks too, so adding and
 * finishing must change both places. The handlers change the rows first and then tell the outline,
 * if one is set. Some reloads and the new tracking rectangles are left to the update timer, which
 * joins repeated requests into one. The geometry functions at the end keep no state.
 */
#include "ConverterApplication/interface/activity/LumoTaskManagerState.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"

#include <algorithm>
#include <set>

using Foundation::Dictionary;
using Foundation::Value;

namespace {

// Asks the work item anew on each call and keeps no snapshot, so a row refreshed later gets the
// clip's present name and thumbnail. An item without a clip answers with an empty name, a null
// image, zero progress and no identifiers.
class LumoWorkItemTaskFacts : public LumoTaskFacts {
public:
    explicit LumoWorkItemTaskFacts(std::shared_ptr<LumoWorkItem> item) : item_(std::move(item)) {}
    std::int32_t workItemID() const override { return item_->workItemID(); }
    bool indeterminate() const override { return item_->indeterminate(); }
    std::optional<std::string> workItemDescription() const override { return item_->workItemDescription(); }
    bool hasClip() const override { return item_->file() != nullptr; }
    std::string clipDisplayName() const override
    {
        return item_->file() ? item_->file()->displayNameUsingShowTitleDefault() : std::string();
    }
    QImage clipThumbnail() const override { return item_->file() ? item_->file()->proxyThumbnail() : QImage(); }
    float clipActiveTaskProgress() const override { return item_->file() ? item_->file()->activeTaskProgress() : 0; }
    std::vector<std::int32_t> clipWorkItemIDs() const override
    {
        return item_->file() ? item_->file()->workItemIDs() : std::vector<std::int32_t>();
    }
    std::optional<LumoTaskSourceFacts> source() const override
    {
        // A clip removed from its source has none; the item's owner is
        // cleared when its source goes.
        if (item_->file())
            return lumoTaskSourceFacts(item_->file()->source());
        // Only an item without a clip gets here: one whose clip has lost its source answers with
        // no value and does not fall back on the owner.
        return lumoTaskSourceFacts(item_->owner());
    }

private:
    std::shared_ptr<LumoWorkItem> const item_;
};

} // namespace

// A null source gives no value, and workItemsAdded adds no rows for that.
std::optional<LumoTaskSourceFacts> lumoTaskSourceFacts(MXFSource const* source)
{
    if (source == nullptr)
        return std::nullopt;
    return LumoTaskSourceFacts{source->transientSourceID(), source->persistentSourceID(), source->displayName()};
}

// Null in, null out; the loops over added and finished items skip null entries.
std::shared_ptr<LumoTaskFacts const> lumoTaskFactsOfWorkItem(std::shared_ptr<LumoWorkItem> item)
{
    if (!item)
        return nullptr;
    return std::make_shared<LumoWorkItemTaskFacts>(std::move(item));
}

// --- rows ------------------------------------------------------------------------

void LumoTaskStandin::parentSourceCollapsed()
{
    // An empty rectangle contains no point, so the button of a row hidden by the collapse can't be
    // hit where it last stood.
    cancelButtonRect = QRectF();
    cleanupProgressBar();
}

// Tasks with a display order come before those without, then the lower order wins, and equal or
// missing orders fall back on the identifier. With item 7 at order 1, item 5 at order 0 and item 3
// without one, the result is 5, 7, 3.
bool LumoTaskStandin::compareDisplayOrder(LumoTaskStandin const& a, LumoTaskStandin const& b)
{
    if (a.displayOrder.has_value() != b.displayOrder.has_value())
        return a.displayOrder.has_value();
    if (a.displayOrder && *a.displayOrder != *b.displayOrder)
        return *a.displayOrder < *b.displayOrder;
    return a.workItemID() < b.workItemID();
}

void LumoSourceStandin::setTask(std::shared_ptr<LumoTaskStandin> task)
{
    // The key is read before the move, which leaves the pointer null.
    std::int32_t const key = task->workItemID();
    tasks_[key] = std::move(task);
    sorted_.reset();
}

void LumoSourceStandin::removeTaskWithKey(std::int32_t workItemID)
{
    tasks_.erase(workItemID);
    sorted_.reset();
}

// Sorts on the first call after a change and returns the kept array until then. A change to a
// task's displayOrder is not noticed here, so whoever makes one must reset the array. The
// reference must not be held across setTask or removeTaskWithKey, which drop the array.
std::vector<std::shared_ptr<LumoTaskStandin>> const& LumoSourceStandin::sortedTaskArray()
{
    if (!sorted_) {
        sorted_.emplace();
        for (auto const& [key, task] : tasks_)
            sorted_->push_back(task);
        std::stable_sort(sorted_->begin(), sorted_->end(),
                         [](auto const& a, auto const& b) { return LumoTaskStandin::compareDisplayOrder(*a, *b); });
    }
    return *sorted_;
}

void LumoSourceStandin::sourceCollapsed()
{
    for (auto const& [key, task] : tasks_)
        task->parentSourceCollapsed();
}

// Empty for no tasks, " (1 task)" for one, " (3 tasks)" for three; the leading space lets it
// follow the name directly.
std::string LumoSourceStandin::taskCountSuffix() const
{
    if (tasks_.empty())
        return {};
    if (tasks_.size() == 1)
        return " (1 task)";
    return " (" + std::to_string(tasks_.size()) + " tasks)";
}

// A source row's payload carries only "sourceID", a task's carries "workItemID" as well, so the
// presence of the latter tells the two apart. A task row must have its source row, which is read
// without a check.
Dictionary lumoTaskManagerCancelPayload(LumoTaskStandinBase const& row)
{
    if (row.isSource())
        return Dictionary{{"sourceID", Value(std::int64_t{static_cast<LumoSourceStandin const&>(row).sourceID()})}};
    auto const& task = static_cast<LumoTaskStandin const&>(row);
    return Dictionary{{"workItemID", Value(std::int64_t{task.workItemID()})},
                      {"sourceID", Value(std::int64_t{task.sourceStandin()->sourceID()})}};
}

// --- the notifications -------------------------------------------------------------

void LumoTaskManagerState::workItemsAdded(std::optional<LumoTaskSourceFacts> const& source,
                                          std::vector<std::shared_ptr<LumoTaskFacts const>> const& items,
                                          std::vector<LumoWorkItemOrder> const& order)
{
    if (!source)
        return;
    for (auto const& item : items)
        if (item)
            workItemTaskWasAdded(*item, *source);
    // Orders are applied after all items are in, since they are matched against the rows just
    // added; an entry for an item not under this source is ignored.
    if (LumoSourceStandin* const row = sourceWithKey(source->transientSourceID); row != nullptr && !order.empty()) {
        for (LumoWorkItemOrder const& entry : order)
            if (auto const found = row->tasks().find(entry.workItemID); found != row->tasks().end())
                found->second->displayOrder = entry.index;
        // The orders decide the sorting: the deferred reload must see them.
        row->resetSortedTaskArray();
    }
    triggerReloadData();
    triggerResetTrackingRectangles();
}

// Finds or makes the source row, adds the task unless its identifier is already listed there, then
// tells the outline. A repeated item keeps its existing row and that row's state.
void LumoTaskManagerState::workItemTaskWasAdded(LumoTaskFacts const& item, LumoTaskSourceFacts const& source)
{
    std::shared_ptr<LumoSourceStandin> row;
    if (auto const found = sourceIndex_.find(source.transientSourceID); found != sourceIndex_.end()) {
        row = found->second;
        row->needsExpanding = false;
        row->needsReloading = true;
    } else {
        row = std::make_shared<LumoSourceStandin>(source.transientSourceID, source.displayName);
        row->needsExpanding = true;
        addSource(row);
    }
    if (row->tasks().count(item.workItemID()) == 0) {
        auto task = std::make_shared<LumoTaskStandin>(row.get(), item.workItemID());
        task->indeterminate = item.indeterminate();
        task->thumbnail = item.clipThumbnail();
        task->displayName = item.clipDisplayName();
        task->progressText = item.workItemDescription();
        // The index takes its copy of the pointer before the next line moves it into the source
        // row.
        taskIndex_[item.workItemID()] = task;
        row->setTask(std::move(task));
    }
    if (outline_ == nullptr)
        return;
    // A new source needs a full reload before it can be expanded, because the outline doesn't know
    // the row until then. Its first task is already in place, so there is something to expand.
    // Later items of the same source only reload that row.
    if (row->needsExpanding) {
        outline_->reloadData();
        outline_->expandItem(*row);
        row->needsExpanding = false;
    } else if (row->needsReloading) {
        outline_->reloadItem(*row);
        row->needsReloading = false;
    }
}

void LumoTaskManagerState::workItemTaskDidStart(LumoTaskFacts const& item)
{
    LumoTaskStandin* const task = taskWithKey(item.workItemID());
    if (task == nullptr)
        return;
    // Only tasks of the same source lose the mark, so each source can have its own current item.
    for (auto const& [key, sibling] : task->sourceStandin()->tasks())
        sibling->current = false;
    task->current = true;
    if (outline_ != nullptr)
        outline_->reloadData();
}

void LumoTaskManagerState::refreshFromClip(LumoTaskStandin& task, LumoTaskFacts const& item)
{
    task.thumbnail = item.clipThumbnail();
    task.displayName = item.clipDisplayName();
}

void LumoTaskManagerState::workItemTaskDidProgress(LumoTaskFacts const& item)
{
    LumoTaskStandin* const task = taskWithKey(item.workItemID());
    if (task == nullptr)
        return;
    task->progressReceived = true;
    // Progress is kept within 0 to 100: 130 becomes 100 and -5 becomes 0. Without a clip it is 0.
    task->progressPercentage = item.hasClip() ? std::clamp(item.clipActiveTaskProgress(), 0.0f, 100.0f) : 0.0f;
    task->progressText = item.workItemDescription();
    refreshFromClip(*task, item);
    if (outline_ != nullptr)
        outline_->reloadItem(*task);
}

void LumoTaskManagerState::workItemsFinished(std::vector<std::shared_ptr<LumoTaskFacts const>> const& items)
{
    // Each item's row is found by its identifier and its source row is the
    // one it was added under: an item whose clip left its source meanwhile,
    // or whose source is not yet in the catalogue, still has its row go.
    std::set<std::int32_t> touched;
    // Identifiers are gathered in a set and the sources looked at only after the last item, so a
    // source that loses three items at once is checked once, with its final count of tasks.
    for (auto const& item : items)
        if (item)
            if (LumoSourceStandin* const source = workItemTaskDidFinish(*item); source != nullptr)
                touched.insert(source->sourceID());
    for (std::int32_t const sourceID : touched)
        if (LumoSourceStandin* const source = sourceWithKey(sourceID); source != nullptr && source->tasks().empty())
            removeSourceWithKey(sourceID);
    // Reloads at once instead of through the timer, so the outline lets go of the finished rows
    // before the cancel rectangles are worked out below.
    if (outline_ != nullptr)
        outline_->reloadData();
    triggerResetTrackingRectangles();
}

// Takes the task out of its source row and the index and returns that source row, or null when the
// item has no row. The source row itself stays, even if empty; workItemsFinished decides on its
// removal.
LumoSourceStandin* LumoTaskManagerState::workItemTaskDidFinish(LumoTaskFacts const& item)
{
    auto const found = taskIndex_.find(item.workItemID());
    if (found == taskIndex_.end())
        return nullptr;
    // This copy keeps the row alive while both tables drop it.
    std::shared_ptr<LumoTaskStandin> const task = found->second;
    task->active = false;
    task->cleanupProgressBar();
    LumoSourceStandin* const source = task->sourceStandin();
    source->removeTaskWithKey(task->workItemID());
    taskIndex_.erase(found);
    // The clip's other rows show its new thumbnail or name at once.
    for (std::int32_t const other : item.clipWorkItemIDs())
        if (LumoTaskStandin* const sibling = taskWithKey(other); sibling != nullptr)
            refreshFromClip(*sibling, item);
    return source;
}

// --- postponed work ---------------------------------------------------------------

void LumoTaskManagerState::triggerReloadData()
{
    needsReloadData_ = true;
    restartUpdateTimer();
}

// The cancel rectangles are brought up to date at once, while the tracking rectangles wait for the
// timer.
void LumoTaskManagerState::triggerResetTrackingRectangles()
{
    if (outline_ != nullptr)
        outline_->updateCancelButtonRectangles();
    needsResetTrackingRectangles_ = true;
    restartUpdateTimer();
}

void LumoTaskManagerState::updateTimerFired()
{
    // Rows are reloaded before tracking is reset, since the rectangles follow from the rows. Each
    // flag is cleared before its call, so a request made during that call stays set for the next
    // firing.
    if (needsReloadData_) {
        needsReloadData_ = false;
        if (outline_ != nullptr)
            outline_->reloadData();
    }
    if (needsResetTrackingRectangles_) {
        needsResetTrackingRectangles_ = false;
        if (outline_ != nullptr)
            outline_->resetTrackingRectangles();
    }
}

// --- indexes -----------------------------------------------------------------------

void LumoTaskManagerState::addSource(std::shared_ptr<LumoSourceStandin> source)
{
    std::int32_t const key = source->sourceID();
    sourceIndex_[key] = std::move(source);
    sourceIndexKeysCache_.reset();
}

// Takes away the source row only. Its tasks must have been removed first, as they stay in
// taskIndex_ and were given a plain pointer to this row.
void LumoTaskManagerState::removeSourceWithKey(std::int32_t sourceID)
{
    if (auto const found = sourceIndex_.find(sourceID); found != sourceIndex_.end()) {
        // Others may still share the row after it leaves the index; the flag tells them it is
        // finished.
        found->second->active = false;
        sourceIndex_.erase(found);
    }
    sourceIndexKeysCache_.reset();
}

std::vector<std::int32_t> const& LumoTaskManagerState::sourceIndexKeysCache()
{
    if (!sourceIndexKeysCache_) {
        sourceIndexKeysCache_.emplace();
        for (auto const& [key, source] : sourceIndex_)
            sourceIndexKeysCache_->push_back(key);
    }
    return *sourceIndexKeysCache_;
}

std::vector<std::shared_ptr<LumoSourceStandin>> LumoTaskManagerState::sortedSources()
{
    std::vector<std::shared_ptr<LumoSourceStandin>> sources;
    // at() throws for an unknown key, so each change to the keys of sourceIndex_ must reset the
    // key cache, as addSource and removeSourceWithKey do.
    for (std::int32_t const key : sourceIndexKeysCache())
        sources.push_back(sourceIndex_.at(key));
    return sources;
}

LumoSourceStandin* LumoTaskManagerState::sourceWithKey(std::int32_t sourceID) const
{
    auto const found = sourceIndex_.find(sourceID);
    return found == sourceIndex_.end() ? nullptr : found->second.get();
}

LumoTaskStandin* LumoTaskManagerState::taskWithKey(std::int32_t workItemID) const
{
    auto const found = taskIndex_.find(workItemID);
    return found == taskIndex_.end() ? nullptr : found->second.get();
}

LumoTaskStandinBase* LumoTaskManagerState::standinWithTrackingTag(int tag) const
{
    // Zero marks a row without a tag, as clearTrackingTags leaves it; without this test the first
    // such row would match.
    if (tag == 0)
        return nullptr;
    for (auto const& [key, task] : taskIndex_)
        if (task->cancelButtonTrackingTag == tag)
            return task.get();
    for (auto const& [key, source] : sourceIndex_)
        if (source->cancelButtonTrackingTag == tag)
            return source.get();
    return nullptr;
}

void LumoTaskManagerState::workItemTrackingRectWithID(int tag, bool changedStateTo)
{
    LumoTaskStandinBase* const row = standinWithTrackingTag(tag);
    // A tag that belongs to no row, such as one whose row has since gone, is ignored.
    if (row == nullptr)
        return;
    row->mouseIn = changedStateTo;
    if (outline_ != nullptr)
        outline_->reloadItem(*row);
}

void LumoTaskManagerState::clearTrackingTags()
{
    forEachStandin([](LumoTaskStandinBase& row) { row.cancelButtonTrackingTag = 0; });
}

// Visits the sources, then the tasks. The visitor may change a row but must not add or remove any,
// as the tables are being walked.
void LumoTaskManagerState::forEachStandin(std::function<void(LumoTaskStandinBase&)> const& visit) const
{
    for (auto const& [key, source] : sourceIndex_)
        visit(*source);
    for (auto const& [key, task] : taskIndex_)
        visit(*task);
}

// --- geometry ----------------------------------------------------------------------

namespace LumoTaskManagerCellMetrics {

namespace {

// The top edge that centres height h in the row: for a row at y 0 with height 40, h 12 gives 14.
double taskManagerCentredY(QRectF const& row, double h)
{
    return row.y() + (row.height() - h) / 2;
}

} // namespace

// A square, with thumbnailWidth as its height too; it ends 7 short of the progress bar's left
// edge.
QRectF thumbnailRect(QRectF const& row)
{
    return {row.x() + 17, taskManagerCentredY(row, thumbnailWidth), thumbnailWidth, thumbnailWidth};
}

// The width is what remains between the thumbnail and the space of two button widths at the right,
// so it turns negative in a row narrower than both. In a row at y 0 with height 40 the bar runs
// from 15 to 27.
QRectF progressBarRect(QRectF const& row)
{
    double const inset = thumbnailWidth + 24;
    return {row.x() + inset, taskManagerCentredY(row, 12) + 1, row.width() - (inset + 2 * cancelButtonWidth), 12};
}

// Starts 14 to the right of the bar's end, whatever the row's width, because both are measured
// from the same right-hand inset.
QRectF cancelButtonRect(QRectF const& row)
{
    return {row.x() + row.width() - 2 * cancelButtonWidth + 14, taskManagerCentredY(row, 14), 14, 14};
}

QPointF workItemNamePoint(QRectF const& row, bool current)
{
    return {progressBarRect(row).x() + 2, row.y() + (current ? 4 : 10)};
}

// A current row has its status directly under the bar, another row 6 below the bar's top: 27 and
// 21 for a row at y 0 with height 40. QRectF's bottom is y plus height, without the one less that
// QRect gives.
QPointF workItemStatusPoint(QRectF const& row, bool current)
{
    QRectF const bar = progressBarRect(row);
    return {bar.x() + 2, current ? bar.bottom() : bar.y() + 6};
}

// Measured from 19 inside the row to the end of the progress bar, so the text stops before the
// cancel button; a row too narrow gives 0, not a negative width.
double sourceTextWidth(QRectF const& row)
{
    return std::max(0.0, progressBarRect(row).right() - (row.x() + 19));
}

} // namespace LumoTaskManagerCellMetrics
