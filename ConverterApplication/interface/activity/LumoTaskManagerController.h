// The Activity window: a tool panel whose outline lists the sources that
// have work and their work items, fed by the workers' notifications through
// LumoTaskManagerState. The outline never selects; the cancel button of a
// row posts "kLumoCancelWorkItemNotification"; the current item's row holds
// a real progress bar. Whether the panel is shown is the user default
// "ActivityWindowVisible", restored at launch.
#pragma once

#include "ConverterApplication/interface/activity/LumoTaskManagerState.h"
#include "Foundation/NotificationCenter.h"

#include <QAbstractItemModel>
#include <QImage>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class LumoTaskManagerController;

namespace Foundation {
class UserDefaults;
}

// The panel: a tool window that never lists in the Window menu. Its close
// button closes it through the controller (remembered as hidden).
class LumoTaskManagerPanel : public QWidget {
public:
    explicit LumoTaskManagerPanel(LumoTaskManagerController& controller);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    LumoTaskManagerController& controller_;
};

// The state's rows as the tree sees them: the rows as they were at the last
// full reload (so the tree's counts never change under it), each a source
// at the top level or a task under one.
class LumoTaskManagerModel : public QAbstractItemModel {
public:
    explicit LumoTaskManagerModel(LumoTaskManagerState& state) : state_(state) {}

    // Takes the state's rows again.
    void reload();
    // The row object of an index; null for none.
    std::shared_ptr<LumoTaskStandinBase> standin(QModelIndex const& index) const;
    QModelIndex indexOf(LumoTaskStandinBase const& row) const;
    std::vector<std::shared_ptr<LumoSourceStandin>> const& sources() const { return sources_; }

    QModelIndex index(int row, int column, QModelIndex const& parent = {}) const override;
    QModelIndex parent(QModelIndex const& child) const override;
    int rowCount(QModelIndex const& parent = {}) const override;
    int columnCount(QModelIndex const& parent = {}) const override;
    QVariant data(QModelIndex const& index, int role) const override;
    Qt::ItemFlags flags(QModelIndex const& index) const override;

private:
    LumoTaskManagerState& state_;
    std::vector<std::shared_ptr<LumoSourceStandin>> sources_;
    std::vector<std::vector<std::shared_ptr<LumoTaskStandin>>> tasks_;
};

// Draws both row kinds: the source's name and task count, the work item's
// thumbnail, name and status, and every active row's cancel button.
class LumoTaskManagerCell : public QStyledItemDelegate {
public:
    explicit LumoTaskManagerCell(LumoTaskManagerModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, QStyleOptionViewItem const& option, QModelIndex const& index) const override;
    QSize sizeHint(QStyleOptionViewItem const& option, QModelIndex const& index) const override;

    // The button's image for the row: "CancelButton", or with the pointer in
    // it "CancelButtonRollover", "CancelButtonRolloverPressed" while the
    // left button is down on it.
    QImage const& cancelButtonImage(LumoTaskStandinBase const& row, bool pressed) const;
    void setPressedRow(LumoTaskStandinBase const* row) { pressed_ = row; }
    // The texts drawn since the last clear, in drawing order.
    std::vector<std::string> const& drawnStrings() const { return drawn_; }
    void clearDrawnStrings() { drawn_.clear(); }

private:
    void drawSource(QPainter& painter, LumoSourceStandin& row, QRectF const& frame) const;
    void drawWorkItem(QPainter& painter, LumoTaskStandin& row, QRectF const& frame) const;
    void drawCancelButton(QPainter& painter, LumoTaskStandinBase const& row) const;
    void drawString(QPainter& painter, std::string const& text, QFont const& font, QColor const& colour,
                    QPointF const& point, double width) const;

    LumoTaskManagerModel& model_;
    QImage images_[3];
    LumoTaskStandinBase const* pressed_ = nullptr;
    mutable std::vector<std::string> drawn_;
};

// The outline: no indentation, no selection ever; a press in a row's cancel
// button tracks the mouse until release, anything else goes to the tree
// (the source row's disclosure at its left edge). The pointer's way over
// the cancel buttons is followed for their rollover images.
class LumoTaskManagerOutlineView : public QTreeView {
public:
    explicit LumoTaskManagerOutlineView(LumoTaskManagerController& controller, QWidget* parent = nullptr);

    void selectAll() override {}
    // The row's rectangle in the viewport, across the whole width.
    QRectF rowRect(QModelIndex const& index) const;

protected:
    void setSelection(QRect const&, QItemSelectionModel::SelectionFlags) override {}
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    LumoTaskManagerController& controller_;
    std::shared_ptr<LumoTaskStandinBase> tracking_;
};

class LumoTaskManagerController : public LumoTaskManagerOutline {
public:
    struct Environment {
        Foundation::NotificationCenter* center = nullptr; // the default centre when null
        Foundation::UserDefaults* defaults = nullptr;      // the standard defaults when null
        Foundation::RunLoop* loop = nullptr;                // the main loop when null
    };
    // Registers for the workers' four notifications. `browserWindow` is the
    // window the panel is shown below (may be null).
    LumoTaskManagerController(QWidget* browserWindow, Environment environment);
    explicit LumoTaskManagerController(QWidget* browserWindow) : LumoTaskManagerController(browserWindow, {}) {}
    ~LumoTaskManagerController() override;
    LumoTaskManagerController(LumoTaskManagerController const&) = delete;
    LumoTaskManagerController& operator=(LumoTaskManagerController const&) = delete;

    LumoTaskManagerPanel* window() const { return window_; }
    LumoTaskManagerOutlineView* outlineView() const { return outlineView_; }
    LumoTaskManagerModel& model() { return *model_; }
    LumoTaskManagerCell& cell() { return *cell_; }
    LumoTaskManagerState& state() { return *state_; }

    // Once the application has launched: the panel shown below the browser
    // window when "ActivityWindowVisible" says so, else hidden.
    void setupTaskManagerOutlineView();
    // After work was queued: the outline at once.
    void updateTaskManagerWindow();
    void showTaskManagerWindowRelativeTo(QWidget* window);
    // The Window menu's item.
    void showTaskManagerWindow();
    void closeTaskManagerWindow();
    void toggleTaskManagerWindow();
    // The panel became the active window.
    void taskManagerWindowDidBecomeKey();

    // The handlers of the workers' notifications; off the main loop's thread
    // each moves there without waiting, so one worker's notifications are
    // handled in the order they were posted.
    void workItemsAdded(Foundation::Notification const& note);
    void workItemStarted(Foundation::Notification const& note);
    void workItemProgress(Foundation::Notification const& note);
    void workItemsFinished(Foundation::Notification const& note);
    // The last rows of a source, listed for less than this when their items
    // finished, stay until then: a clip that converts in a few frames is
    // still seen to have run. Rows with work left beside them go at once.
    static constexpr std::chrono::milliseconds minimumRowTime{1000};

    // The outline's events.
    void sourceExpanded(QModelIndex const& index);
    void sourceCollapsed(QModelIndex const& index);
    void taskManagerFrameDidChange();
    // The pointer moved to this point of the viewport (null: it left).
    void pointerMoved(std::optional<QPointF> point);
    // A release in the row's cancel button.
    void cancelButtonClicked(LumoTaskStandinBase const& row);
    // The active row whose cancel rectangle holds the point; null for none.
    LumoTaskStandinBase* standinBelongingToCancelButtonAtPoint(QPointF const& point) const;

    // LumoTaskManagerOutline
    void reloadData() override;
    void reloadItem(LumoTaskStandinBase& row) override;
    void expandItem(LumoSourceStandin& row) override;
    void updateCancelButtonRectangles() override;
    void resetTrackingRectangles() override;

    // The bars of the visible current rows framed (made when missing), the
    // others removed.
    void updateProgressBarFrames();

private:
    void observe(char const* name, void (LumoTaskManagerController::*handler)(Foundation::Notification const&));
    bool hopToLoop(Foundation::Notification const& note,
                   void (LumoTaskManagerController::*handler)(Foundation::Notification const&));
    void setVisibleDefault(bool visible);
    void forEachVisibleRow(std::function<void(LumoTaskStandinBase&, QRectF const&)> const& visit) const;

    QWidget* browserWindow_;
    Foundation::NotificationCenter& center_;
    Foundation::UserDefaults& defaults_;
    Foundation::RunLoop& loop_;
    std::shared_ptr<LumoTaskManagerState> state_;
    LumoTaskManagerPanel* window_ = nullptr;
    LumoTaskManagerOutlineView* outlineView_ = nullptr;
    LumoTaskManagerModel* model_ = nullptr;
    LumoTaskManagerCell* cell_ = nullptr;
    std::set<std::int32_t> expanded_;
    int nextTrackingTag_ = 0;
    std::optional<QPointF> pointer_;
    bool reloading_ = false;
    std::vector<Foundation::NotificationCenter::Observation> observations_;
    // When each work item's row was listed, until the row goes.
    std::map<std::int32_t, Foundation::RunLoop::TimePoint> listedSince_;
    // The finished items whose rows stay their time.
    std::set<std::int32_t> lingering_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The task manager's controller as the application makes it, on first
// request, for its browser window.
std::shared_ptr<LumoTaskManagerController> makeLumoTaskManagerController(QWidget* browserWindow);
