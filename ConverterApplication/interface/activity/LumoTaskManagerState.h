// What the Activity window knows, apart from drawing: one row per source that
// has work and under it one row per work item, fed only by the workers'
// notifications. The state speaks to an abstract outline (reload all, reload
// one row, expand one source, recompute the cancel rectangles, reset the
// hover targets) so that its rules run and are tested without a display.
// Full reloads and the hover reset wait for the update timer, 0.25 s after
// the last change, so that a burst of queued work costs one of each.
// Everything here runs on the state's run loop (the main one).
#pragma once

#include "ConverterApplication/core/support/LumoUpdateTimerClient.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "Foundation/Value.h"

#include <QImage>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The source a work item belongs to, as the window shows it.
struct LumoTaskSourceFacts {
    std::int32_t transientSourceID = 0;
    std::int64_t persistentSourceID = 0;
    std::string displayName;
};

// What the window reads of one work item and its clip, read when a
// notification is handled (on the main thread). Tests give fakes.
class LumoTaskFacts {
public:
    virtual ~LumoTaskFacts() = default;
    virtual std::int32_t workItemID() const = 0;
    virtual bool indeterminate() const = 0;
    virtual std::optional<std::string> workItemDescription() const = 0;
    virtual bool hasClip() const = 0;
    // The clip's name with the show-title default; empty without a clip.
    virtual std::string clipDisplayName() const = 0;
    // Null without a clip or a thumbnail.
    virtual QImage clipThumbnail() const = 0;
    // The progress of the clip's running work item; 0 without a clip.
    virtual float clipActiveTaskProgress() const = 0;
    // Every work item of the clip (this one among them while it runs).
    virtual std::vector<std::int32_t> clipWorkItemIDs() const = 0;
    // The clip's source, else the item's owner; none when neither is left.
    virtual std::optional<LumoTaskSourceFacts> source() const = 0;
};

// The facts of a real work item, read through to its clip and source, and of
// a real source (none for null).
std::shared_ptr<LumoTaskFacts const> lumoTaskFactsOfWorkItem(std::shared_ptr<LumoWorkItem> item);
std::optional<LumoTaskSourceFacts> lumoTaskSourceFacts(MXFSource const* source);

// A progress bar a view made for a row; the row owns it, and letting it go
// removes the bar from the view.
class LumoTaskProgressBar {
public:
    virtual ~LumoTaskProgressBar() = default;
};

class LumoSourceStandin;

// What both row kinds share: the cancel button's place and its hover state.
class LumoTaskStandinBase {
public:
    virtual ~LumoTaskStandinBase() = default;
    virtual bool isSource() const = 0;

    // In the outline's coordinates; empty while the row is hidden, collapsed
    // or inactive.
    QRectF cancelButtonRect;
    // The hover target installed for the button; 0 when none.
    int cancelButtonTrackingTag = 0;
    // Cleared when the row's work item finished: neither drawn nor tracked.
    bool active = true;
    bool mouseIn = false;
};

class LumoTaskStandin : public LumoTaskStandinBase {
public:
    LumoTaskStandin(LumoSourceStandin* source, std::int32_t workItemID) : source_(source), workItemID_(workItemID) {}
    bool isSource() const override { return false; }

    LumoSourceStandin* sourceStandin() const { return source_; }
    std::int32_t workItemID() const { return workItemID_; }

    std::string displayName;
    std::optional<std::string> progressText;
    float progressPercentage = 0;
    // The position in the worker's queue: 0 running, then 1, 2, ...; none
    // until the worker has told it.
    std::optional<int> displayOrder;
    QImage thumbnail;
    bool current = false;
    bool indeterminate = false;
    bool progressReceived = false;
    std::unique_ptr<LumoTaskProgressBar> progressBar;

    // Whether the bar shows a value (else it is indeterminate).
    bool showsDeterminateBar() const { return progressReceived && !indeterminate; }
    void cleanupProgressBar() { progressBar.reset(); }
    // The parent was collapsed: no button, no bar until drawn again.
    void parentSourceCollapsed();
    // Ascending display order; rows not yet placed come last, by identifier.
    static bool compareDisplayOrder(LumoTaskStandin const& a, LumoTaskStandin const& b);

private:
    LumoSourceStandin* const source_;
    std::int32_t const workItemID_;
};

class LumoSourceStandin : public LumoTaskStandinBase {
public:
    LumoSourceStandin(std::int32_t sourceID, std::string displayName)
        : displayName(std::move(displayName)), sourceID_(sourceID)
    {
    }
    bool isSource() const override { return true; }
    std::int32_t sourceID() const { return sourceID_; }

    std::string displayName;
    bool needsExpanding = false;
    bool needsReloading = false;

    std::map<std::int32_t, std::shared_ptr<LumoTaskStandin>> const& tasks() const { return tasks_; }
    void setTask(std::shared_ptr<LumoTaskStandin> task);
    void removeTaskWithKey(std::int32_t workItemID);
    // Built on demand; dropped whenever the tasks or their orders change.
    std::vector<std::shared_ptr<LumoTaskStandin>> const& sortedTaskArray();
    void resetSortedTaskArray() { sorted_.reset(); }
    void sourceCollapsed();
    // " (1 task)", " (n tasks)", nothing without tasks.
    std::string taskCountSuffix() const;

private:
    std::int32_t const sourceID_;
    std::map<std::int32_t, std::shared_ptr<LumoTaskStandin>> tasks_;
    std::optional<std::vector<std::shared_ptr<LumoTaskStandin>>> sorted_;
};

// What the state asks of the window.
class LumoTaskManagerOutline {
public:
    virtual ~LumoTaskManagerOutline() = default;
    virtual void reloadData() = 0;
    virtual void reloadItem(LumoTaskStandinBase& row) = 0;
    virtual void expandItem(LumoSourceStandin& row) = 0;
    // Every row's cancel rectangle from its row rectangle, and whether the
    // pointer is in it.
    virtual void updateCancelButtonRectangles() = 0;
    // Hover targets again for the visible rows.
    virtual void resetTrackingRectangles() = 0;
};

// The userInfo of "kLumoCancelWorkItemNotification" for a row's button:
// {"workItemID", "sourceID"} for a task row, {"sourceID"} for a source row.
Foundation::Dictionary lumoTaskManagerCancelPayload(LumoTaskStandinBase const& row);

class LumoTaskManagerState : public LumoUpdateTimerClient {
public:
    explicit LumoTaskManagerState(Foundation::RunLoop& loop = Foundation::RunLoop::main())
        : LumoUpdateTimerClient(loop)
    {
    }
    // Not owned; null: the changes are kept and nothing is shown.
    void setOutline(LumoTaskManagerOutline* outline) { outline_ = outline; }
    float timerInterval() const override { return 0.25f; }

    // The notifications, unpacked. An empty order is no order.
    void workItemsAdded(std::optional<LumoTaskSourceFacts> const& source,
                        std::vector<std::shared_ptr<LumoTaskFacts const>> const& items,
                        std::vector<LumoWorkItemOrder> const& order);
    void workItemTaskWasAdded(LumoTaskFacts const& item, LumoTaskSourceFacts const& source);
    void workItemTaskDidStart(LumoTaskFacts const& item);
    void workItemTaskDidProgress(LumoTaskFacts const& item);
    void workItemsFinished(std::vector<std::shared_ptr<LumoTaskFacts const>> const& items);
    // Answers the source row the task was under, if the item had a row.
    LumoSourceStandin* workItemTaskDidFinish(LumoTaskFacts const& item);

    void triggerReloadData();
    void triggerResetTrackingRectangles();

    // The rows: the sources in ascending transient identifier, each with
    // its tasks in display order.
    std::vector<std::int32_t> const& sourceIndexKeysCache();
    LumoSourceStandin* sourceWithKey(std::int32_t sourceID) const;
    LumoTaskStandin* taskWithKey(std::int32_t workItemID) const;
    std::size_t sourceCount() const { return sourceIndex_.size(); }
    std::vector<std::shared_ptr<LumoSourceStandin>> sortedSources();
    // The row with that hover tag, task rows first; null for none.
    LumoTaskStandinBase* standinWithTrackingTag(int tag) const;
    // The pointer entered or left the hover target of that tag: the row's
    // mouseIn and a reload of that row alone.
    void workItemTrackingRectWithID(int tag, bool changedStateTo);
    // Every tag back to 0.
    void clearTrackingTags();
    void forEachStandin(std::function<void(LumoTaskStandinBase&)> const& visit) const;

protected:
    void updateTimerFired() override;

private:
    void addSource(std::shared_ptr<LumoSourceStandin> source);
    void removeSourceWithKey(std::int32_t sourceID);
    static void refreshFromClip(LumoTaskStandin& task, LumoTaskFacts const& item);

    LumoTaskManagerOutline* outline_ = nullptr;
    std::map<std::int32_t, std::shared_ptr<LumoSourceStandin>> sourceIndex_;
    std::map<std::int32_t, std::shared_ptr<LumoTaskStandin>> taskIndex_;
    std::optional<std::vector<std::int32_t>> sourceIndexKeysCache_;
    bool needsResetTrackingRectangles_ = false;
    bool needsReloadData_ = false;
};

// The row geometry, in the outline's coordinates (y grows downwards); `row`
// is the row's rectangle.
namespace LumoTaskManagerCellMetrics {

inline constexpr double height = 50;
inline constexpr double thumbnailWidth = 50;
inline constexpr double cancelButtonWidth = 25;
QRectF thumbnailRect(QRectF const& row);
QRectF progressBarRect(QRectF const& row);
QRectF cancelButtonRect(QRectF const& row);
// Where the name and the status text of a task row start.
QPointF workItemNamePoint(QRectF const& row, bool current);
QPointF workItemStatusPoint(QRectF const& row, bool current);
// The room for a source row's name and suffix, from the row's left edge
// + 19 to the bar's right edge - 19.
double sourceTextWidth(QRectF const& row);

} // namespace LumoTaskManagerCellMetrics
