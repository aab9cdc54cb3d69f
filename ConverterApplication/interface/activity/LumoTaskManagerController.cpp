/*
 * Runs the Activity panel, an outline of sources with their conversion tasks, each with a cancel
 * button and, while current, a progress bar. Worker notifications reach the controller, which
 * moves to its loop's thread and passes them to the shared state; the state calls back to reload
 * rows, expand them or place buttons. The model is a snapshot of the state taken at each reload,
 * the cell paints from it, and the outline view turns mouse events into hover, press and cancel.
 * Row objects are shared by state, model and view, so flags such as mouseIn and cancelButtonRect
 * are seen by them all.
 */
#include "ConverterApplication/interface/activity/LumoTaskManagerController.h"

#include "ConverterApplication/interface/clipsview/LumoTaskWindow.h"
#include "ConverterApplication/interface/renderers/LumoRendererStyles.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/actions/LumoNotificationsCategory.h"
#include "ConverterLibrary/Drawing/LumoTextLayout.h"
#include "Foundation/Exception.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

using Foundation::Value;

namespace {

// Written by setVisibleDefault whenever the panel is shown, activated or closed, and read back in
// setupTaskManagerOutlineView to decide whether the panel appears.
constexpr char kActivityWindowVisible[] = "ActivityWindowVisible";

// The bar a current row shows: a child of the outline's viewport, removed
// with the row's hold on it.
class LumoTaskQProgressBar : public LumoTaskProgressBar {
public:
    explicit LumoTaskQProgressBar(QWidget* parent) : bar_(new QProgressBar(parent))
    {
        bar_->setObjectName("ActivityProgressBar");
        bar_->setTextVisible(false);
        bar_->setRange(0, 100);
        // No size until updateProgressBarFrames has worked out the row's place, so the bar can't
        // flash at the viewport's corner.
        bar_->setGeometry(0, 0, 0, 0);
    }
    // The viewport is the bar's parent and may have deleted it first; the QPointer is null then,
    // and deleting null does nothing.
    ~LumoTaskQProgressBar() override { delete bar_.data(); }
    QProgressBar* bar() const { return bar_.data(); }

private:
    QPointer<QProgressBar> bar_;
};

// The small system font size for names, two less for the status text.
QFont taskManagerNameFont()
{
    return LumoRendererStyles::regularFont(LumoRendererStyles::SmallSystemFontSize);
}

QFont taskManagerStatusFont()
{
    return LumoRendererStyles::regularFont(LumoRendererStyles::SmallSystemFontSize - 2);
}

} // namespace

// --- the panel ---------------------------------------------------------------------

LumoTaskManagerPanel::LumoTaskManagerPanel(LumoTaskManagerController& controller)
    : QWidget(nullptr, Qt::Tool), controller_(controller)
{
    setObjectName("Activity");
    setWindowTitle("Activity");
    // The Window menu lists the application's documents, not its panels.
    setProperty("LumoExcludedFromWindowsMenu", true);
    resize(360, 260);
    // Its cancel buttons act once per click, however quickly they come.
    new LumoTaskWindow(this);
}

void LumoTaskManagerPanel::closeEvent(QCloseEvent* event)
{
    // Accepted, so that closing every window (quitting) is never held up;
    // only a close while the application runs is remembered.
    if (!QCoreApplication::closingDown())
        controller_.closeTaskManagerWindow();
    QWidget::closeEvent(event);
}

void LumoTaskManagerPanel::changeEvent(QEvent* event)
{
    // ActivationChange comes when the panel gains and when it loses activation, so isActiveWindow
    // picks out the gain.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        controller_.taskManagerWindowDidBecomeKey();
}

// --- the model ---------------------------------------------------------------------

void LumoTaskManagerModel::reload()
{
    // Copies the state's order into two parallel vectors, where tasks_[i] belongs to sources_[i].
    // Views keep asking about these rows until the next reset, and the shared pointers keep a row
    // alive here even after the state has dropped it. Both vectors must change between
    // beginResetModel and endResetModel, or the view would hold indexes that no longer fit.
    beginResetModel();
    sources_ = state_.sortedSources();
    tasks_.clear();
    for (auto const& source : sources_)
        tasks_.push_back(source->sortedTaskArray());
    endResetModel();
}

std::shared_ptr<LumoTaskStandinBase> LumoTaskManagerModel::standin(QModelIndex const& index) const
{
    // An index of another model is refused, because its internal id would mean something else
    // here.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    auto const row = static_cast<std::size_t>(index.row());
    if (index.internalId() == 0)
        return row < sources_.size() ? sources_[row] : nullptr;
    // The internal id tells the levels apart: 0 marks a source, and a task carries its source's
    // row plus one. The third task of the second source has row 2 and id 2, which leads to
    // tasks_[1][2].
    std::size_t const parent = index.internalId() - 1;
    if (parent >= tasks_.size() || row >= tasks_[parent].size())
        return nullptr;
    return tasks_[parent][row];
}

QModelIndex LumoTaskManagerModel::indexOf(LumoTaskStandinBase const& row) const
{
    // Searches by address, not by id. A row that is in the state but not in the last snapshot
    // gives an invalid index, which reloadItem and expandItem take as nothing to do.
    for (std::size_t s = 0; s < sources_.size(); ++s) {
        if (sources_[s].get() == &row)
            return createIndex(static_cast<int>(s), 0, quintptr{0});
        for (std::size_t t = 0; t < tasks_[s].size(); ++t)
            if (tasks_[s][t].get() == &row)
                return createIndex(static_cast<int>(t), 0, quintptr{s + 1});
    }
    return {};
}

QModelIndex LumoTaskManagerModel::index(int row, int column, QModelIndex const& parent) const
{
    if (row < 0 || column != 0)
        return {};
    auto const r = static_cast<std::size_t>(row);
    if (!parent.isValid())
        return r < sources_.size() ? createIndex(row, 0, quintptr{0}) : QModelIndex();
    // A parent with a nonzero id is itself a task, and tasks have no children. Nor does a row
    // beyond the snapshot.
    if (parent.internalId() != 0 || static_cast<std::size_t>(parent.row()) >= tasks_.size())
        return {};
    auto const p = static_cast<std::size_t>(parent.row());
    return r < tasks_[p].size() ? createIndex(row, 0, quintptr{p + 1}) : QModelIndex();
}

QModelIndex LumoTaskManagerModel::parent(QModelIndex const& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    // Undoes the plus one of index(): id 2 gives the source at row 1. The source's own id is 0, so
    // asking for its parent ends the climb.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr{0});
}

int LumoTaskManagerModel::rowCount(QModelIndex const& parent) const
{
    if (!parent.isValid())
        return static_cast<int>(sources_.size());
    if (parent.column() != 0 || parent.internalId() != 0 || static_cast<std::size_t>(parent.row()) >= tasks_.size())
        return 0;
    return static_cast<int>(tasks_[static_cast<std::size_t>(parent.row())].size());
}

int LumoTaskManagerModel::columnCount(QModelIndex const&) const
{
    return 1;
}

QVariant LumoTaskManagerModel::data(QModelIndex const& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    std::shared_ptr<LumoTaskStandinBase> const row = standin(index);
    // An inactive row keeps its place in the outline but has no text, just as paint leaves it
    // blank.
    if (!row || !row->active)
        return {};
    if (row->isSource()) {
        auto const& source = static_cast<LumoSourceStandin const&>(*row);
        return QString::fromStdString(source.displayName + source.taskCountSuffix());
    }
    auto const& task = static_cast<LumoTaskStandin const&>(*row);
    return QString::fromStdString(task.displayName + " - " + task.progressText.value_or(""));
}

Qt::ItemFlags LumoTaskManagerModel::flags(QModelIndex const& index) const
{
    // Enabled but not selectable, which goes with the view's NoSelection mode.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// --- the cell ----------------------------------------------------------------------

LumoTaskManagerCell::LumoTaskManagerCell(LumoTaskManagerModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model)
{
    // The order matters to cancelButtonImage: 0 is the button at rest, 1 under the pointer, 2 held
    // down under the pointer.
    images_[0] = QImage(":/LumoActivity/CancelButton.png");
    images_[1] = QImage(":/LumoActivity/CancelButtonRollover.png");
    images_[2] = QImage(":/LumoActivity/CancelButtonRolloverPressed.png");
}

QSize LumoTaskManagerCell::sizeHint(QStyleOptionViewItem const& option, QModelIndex const&) const
{
    // The same height for every row, as the view's uniform row heights require.
    return {option.rect.width(), static_cast<int>(LumoTaskManagerCellMetrics::height)};
}

QImage const& LumoTaskManagerCell::cancelButtonImage(LumoTaskStandinBase const& row, bool pressed) const
{
    // Tested before the press, so a button that is held down while the pointer has been dragged
    // off it looks at rest. That shows the user that letting go there cancels nothing.
    if (!row.mouseIn)
        return images_[0];
    return pressed ? images_[2] : images_[1];
}

void LumoTaskManagerCell::paint(QPainter* painter, QStyleOptionViewItem const& option, QModelIndex const& index) const
{
    std::shared_ptr<LumoTaskStandinBase> const row = model_.standin(index);
    if (!row || !row->active)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QRectF const frame(option.rect);
    if (row->isSource()) {
        // The disclosure of a source row, at the row's left edge.
        auto const* tree = qobject_cast<QTreeView const*>(option.widget);
        bool const open = tree != nullptr && tree->isExpanded(index);
        // The triangle lies within 4 to 12 points of the row's left edge. It therefore fits inside
        // the 17 points where mousePressEvent toggles the source, and clear of the text that
        // starts at 19.
        double const cx = frame.x() + 8, cy = frame.center().y();
        QPainterPath triangle;
        if (open) {
            triangle.moveTo(cx - 4, cy - 2);
            triangle.lineTo(cx + 4, cy - 2);
            triangle.lineTo(cx, cy + 3);
        } else {
            triangle.moveTo(cx - 2, cy - 4);
            triangle.lineTo(cx + 3, cy);
            triangle.lineTo(cx - 2, cy + 4);
        }
        triangle.closeSubpath();
        painter->fillPath(triangle, QColor(90, 90, 90));
        drawSource(*painter, static_cast<LumoSourceStandin&>(*row), frame);
    } else {
        drawWorkItem(*painter, static_cast<LumoTaskStandin&>(*row), frame);
    }
    painter->restore();
}

void LumoTaskManagerCell::drawString(QPainter& painter, std::string const& text, QFont const& font,
                                     QColor const& colour, QPointF const& point, double width) const
{
    QFontMetricsF const metrics(font);
    std::string shown = text;
    // Measured in the font it is drawn in; a text that fits is left untouched.
    if (metrics.horizontalAdvance(QString::fromStdString(text)) > width)
        shown = LumoExtensions::truncateToWidth(text, width, {font});
    painter.setFont(font);
    painter.setPen(colour);
    // The point is the text's top-left corner.
    painter.drawText(QPointF(point.x(), point.y() + metrics.ascent()), QString::fromStdString(shown));
    // Keeps the text as it was shown, after any shortening.
    drawn_.push_back(shown);
}

void LumoTaskManagerCell::drawSource(QPainter& painter, LumoSourceStandin& row, QRectF const& frame) const
{
    QFont const font = taskManagerNameFont();
    QFontMetricsF const metrics(font);
    std::string name = row.displayName;
    std::string const suffix = row.taskCountSuffix();
    // The count suffix is kept whole and only the name gives way. If the text width is 200 and the
    // suffix takes 30, the name has 170. When the suffix alone is wider than the row, the room is
    // 0 rather than negative.
    double const room = std::max(0.0, LumoTaskManagerCellMetrics::sourceTextWidth(frame) -
                                          metrics.horizontalAdvance(QString::fromStdString(suffix)));
    if (metrics.horizontalAdvance(QString::fromStdString(name)) > room)
        name = LumoExtensions::truncateToWidth(name, room, {font});
    drawCancelButton(painter, row);
    std::string const text = name + suffix;
    painter.setFont(font);
    painter.setPen(Qt::black);
    double const y = frame.y() + (frame.height() - metrics.height()) / 2;
    painter.drawText(QPointF(frame.x() + 19, y + metrics.ascent()), QString::fromStdString(text));
    drawn_.push_back(text);
}

void LumoTaskManagerCell::drawWorkItem(QPainter& painter, LumoTaskStandin& row, QRectF const& frame) const
{
    using namespace LumoTaskManagerCellMetrics;
    // The bar's rectangle also sets the width for the name and the status text, so both end where
    // the bar does. The bar itself is a widget placed by updateProgressBarFrames and is not
    // painted here.
    QRectF const bar = progressBarRect(frame);
    drawCancelButton(painter, row);
    drawString(painter, row.displayName, taskManagerNameFont(), Qt::black, workItemNamePoint(frame, row.current),
               bar.width());
    drawString(painter, row.progressText.value_or(""), taskManagerStatusFont(), LumoRendererStyles::darkGrey(),
               workItemStatusPoint(frame, row.current), bar.width());
    QRectF const t = thumbnailRect(frame);
    // Without a usable picture a dashed outline stands in its place. The width test also keeps the
    // division below from dividing by zero.
    if (row.thumbnail.isNull() || row.thumbnail.width() <= 0) {
        QPen pen(LumoRendererStyles::darkGrey());
        pen.setWidthF(1);
        pen.setDashPattern({4.0, 4.0});
        pen.setDashOffset(1.0);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(t.adjusted(4, 4, -4, -4), 4, 4);
        return;
    }
    // The picture fills the width of its rectangle and is centred in the height. In a rectangle 40
    // wide, a 160 by 120 picture becomes 30 high.
    double const h = t.width() * row.thumbnail.height() / row.thumbnail.width();
    QRectF const target(t.x(), t.y() + (t.height() - h) / 2, t.width(), h);
    // A task that is not current is drawn paler. The opacity goes back to full afterwards, so that
    // it applies to the picture alone.
    painter.setOpacity(row.current ? 1.0 : 0.6);
    painter.drawImage(target, row.thumbnail);
    painter.setOpacity(1.0);
}

void LumoTaskManagerCell::drawCancelButton(QPainter& painter, LumoTaskStandinBase const& row) const
{
    QImage const& image = cancelButtonImage(row, pressed_ == &row);
    // An empty rectangle means that the button has not been placed yet or that its row is
    // inactive.
    if (image.isNull() || row.cancelButtonRect.isEmpty())
        return;
    // At its own size, its bottom-left corner at the rectangle's.
    QRectF const rect = row.cancelButtonRect;
    painter.drawImage(QPointF(rect.x(), rect.bottom() - image.height()), image);
}

// --- the outline view --------------------------------------------------------------

LumoTaskManagerOutlineView::LumoTaskManagerOutlineView(LumoTaskManagerController& controller, QWidget* parent)
    : QTreeView(parent), controller_(controller)
{
    setObjectName("ActivityOutline");
    // Without indentation or root decoration Qt draws no disclosure of its own. The cell paints
    // the triangle and mousePressEvent handles the click on it.
    setIndentation(0);
    setRootIsDecorated(false);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setExpandsOnDoubleClick(false);
    setFocusPolicy(Qt::NoFocus);
    // Hover needs move events while no button is held, and Qt sends those only to widgets that
    // track the mouse.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    header()->setStretchLastSection(true);
}

QRectF LumoTaskManagerOutlineView::rowRect(QModelIndex const& index) const
{
    // Takes the vertical place from the cell but the full width of the viewport, shifted by the
    // horizontal scroll. Buttons, bars and tracking are all laid out from this rectangle, so they
    // agree with each other.
    QRect const cell = visualRect(index);
    return {0.0 - horizontalOffset(), static_cast<double>(cell.y()), static_cast<double>(viewport()->width()),
            static_cast<double>(cell.height())};
}

void LumoTaskManagerOutlineView::mousePressEvent(QMouseEvent* event)
{
    QPointF const point = event->position();
    QModelIndex const index = indexAt(point.toPoint());
    if (event->button() == Qt::LeftButton && index.isValid()) {
        std::shared_ptr<LumoTaskStandinBase> const row = controller_.model().standin(index);
        // The button is tested before the disclosure, and a hit returns without calling QTreeView,
        // so the press is not also treated as one on the row.
        if (row && row->active && row->cancelButtonRect.contains(point)) {
            // A shared reference: tasks may finish and the model may reload while the mouse is
            // held, and the row must still exist when the button comes up.
            tracking_ = row;
            row->mouseIn = true;
            controller_.cell().setPressedRow(row.get());
            viewport()->update(visualRect(index));
            return;
        }
        if (row && row->isSource() && point.x() < rowRect(index).x() + 17) {
            setExpanded(index, !isExpanded(index));
            return;
        }
    }
    QTreeView::mousePressEvent(event);
}

void LumoTaskManagerOutlineView::mouseMoveEvent(QMouseEvent* event)
{
    QPointF const point = event->position();
    // While a button is held only that button reacts, and the other rows get no hover. Its picture
    // changes as the pointer leaves it and comes back.
    if (tracking_) {
        bool const inside = tracking_->active && tracking_->cancelButtonRect.contains(point);
        if (inside != tracking_->mouseIn) {
            tracking_->mouseIn = inside;
            viewport()->update(tracking_->cancelButtonRect.toAlignedRect());
        }
        return;
    }
    controller_.pointerMoved(point);
    QTreeView::mouseMoveEvent(event);
}

void LumoTaskManagerOutlineView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!tracking_) {
        QTreeView::mouseReleaseEvent(event);
        return;
    }
    // The press is ended before the click is reported. The cancel notification may bring on
    // changes to the rows, and these must not find a press still under way.
    std::shared_ptr<LumoTaskStandinBase> const row = std::move(tracking_);
    tracking_.reset();
    controller_.cell().setPressedRow(nullptr);
    QPointF const point = event->position();
    // Only a release over the same button cancels; dragging off it first gives the press up.
    if (event->button() == Qt::LeftButton && row->active && row->cancelButtonRect.contains(point))
        controller_.cancelButtonClicked(*row);
    row->mouseIn = row->active && row->cancelButtonRect.contains(point);
    // The whole viewport, because the click may have moved rows or taken them away.
    viewport()->update();
}

void LumoTaskManagerOutlineView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is a press like the first.
    mousePressEvent(event);
}

void LumoTaskManagerOutlineView::leaveEvent(QEvent* event)
{
    QTreeView::leaveEvent(event);
    // During a press the held button keeps its state until the release, even with the pointer
    // outside the view.
    if (!tracking_)
        controller_.pointerMoved(std::nullopt);
}

void LumoTaskManagerOutlineView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    controller_.taskManagerFrameDidChange();
}

void LumoTaskManagerOutlineView::scrollContentsBy(int dx, int dy)
{
    // The view moves first, since the bars and the tracking are then placed from its new row
    // positions.
    QTreeView::scrollContentsBy(dx, dy);
    controller_.updateProgressBarFrames();
    controller_.state().triggerResetTrackingRectangles();
}

// --- the controller ----------------------------------------------------------------

LumoTaskManagerController::LumoTaskManagerController(QWidget* browserWindow, Environment environment)
    : browserWindow_(browserWindow),
      center_(environment.center != nullptr ? *environment.center : Foundation::NotificationCenter::defaultCenter()),
      defaults_(environment.defaults != nullptr ? *environment.defaults
                                                : LumoDefaults::sharedDefaults().userDefaults()),
      loop_(environment.loop != nullptr ? *environment.loop : Foundation::RunLoop::main()),
      state_(std::make_shared<LumoTaskManagerState>(loop_))
{
    // The order follows the needs: the panel is the outline's parent, the model reads the state
    // and the cell reads the model. Model and cell are children of the outline, so deleting the
    // panel frees all of them.
    window_ = new LumoTaskManagerPanel(*this);
    outlineView_ = new LumoTaskManagerOutlineView(*this, window_);
    model_ = new LumoTaskManagerModel(*state_);
    model_->setParent(outlineView_);
    cell_ = new LumoTaskManagerCell(*model_, outlineView_);
    auto* const layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(outlineView_);
    outlineView_->setModel(model_);
    outlineView_->setItemDelegate(cell_);
    QObject::connect(outlineView_, &QTreeView::expanded, outlineView_,
                     [this](QModelIndex const& index) { sourceExpanded(index); });
    QObject::connect(outlineView_, &QTreeView::collapsed, outlineView_,
                     [this](QModelIndex const& index) { sourceCollapsed(index); });
    // The state gets its outline before the observers are added, so the first notification already
    // has a view to update.
    state_->setOutline(this);
    observe(kLumoConversionWorkerWorkItemsAdded, &LumoTaskManagerController::workItemsAdded);
    observe(kLumoConversionWorkerWorkItemStarted, &LumoTaskManagerController::workItemStarted);
    observe(kLumoConversionWorkerWorkItemsFinished, &LumoTaskManagerController::workItemsFinished);
    observe(kLumoConversionWorkerWorkItemProgress, &LumoTaskManagerController::workItemProgress);
}

LumoTaskManagerController::~LumoTaskManagerController()
{
    // The observers go first, so that no new notification starts work on a controller that is
    // going. The state is shared and may live on, so it is told that its outline is gone. Clearing
    // the token then turns blocks still waiting on the loop into no-ops before the window is
    // deleted.
    observations_.clear();
    state_->setOutline(nullptr);
    *alive_ = false;
    delete window_;
}

void LumoTaskManagerController::observe(char const* name,
                                        void (LumoTaskManagerController::*handler)(Foundation::Notification const&))
{
    // Handlers are registered for any sender and kept in observations_, which the destructor
    // clears.
    observations_.push_back(
        center_.addObserver(name, nullptr, [this, handler](Foundation::Notification const& note) {
            (this->*handler)(note);
        }));
}

bool LumoTaskManagerController::hopToLoop(Foundation::Notification const& note,
                                          void (LumoTaskManagerController::*handler)(Foundation::Notification const&))
{
    // Returns false when already on the loop's thread, and the caller goes on. Otherwise it queues
    // the same handler with a copy of the note and returns true, and the caller must return at
    // once. When the queued call runs, the handler comes here again, finds itself on the loop and
    // does the work.
    if (loop_.isCurrent())
        return false;
    std::weak_ptr<bool> const alive = alive_;
    loop_.perform(
        [this, alive, note, handler] {
            // The controller goes on the loop's thread, so it is still
            // here when its token is.
            if (auto const token = alive.lock(); token && *token)
                (this->*handler)(note);
        },
        false);
    return true;
}

void LumoTaskManagerController::workItemsAdded(Foundation::Notification const& note)
{
    if (hopToLoop(note, &LumoTaskManagerController::workItemsAdded))
        return;
    // The pointer form of any_cast gives null for a payload of another type, so such a note is
    // ignored instead of throwing.
    auto const* info = std::any_cast<LumoWorkItemsAddedInfo>(&note.payload);
    if (info == nullptr || info->workitems.empty())
        return;
    // The items' owner, not the pointer the worker sent: the owner is
    // cleared here, on this thread, when its source goes.
    MXFSource const* owner = nullptr;
    std::vector<std::shared_ptr<LumoTaskFacts const>> items;
    for (auto const& item : info->workitems) {
        if (!item)
            continue;
        // The first item that still has an owner names the source for the whole batch. If none has
        // one, the owner stays null.
        if (owner == nullptr)
            owner = item->owner();
        items.push_back(lumoTaskFactsOfWorkItem(item));
    }
    state_->workItemsAdded(lumoTaskSourceFacts(owner), items, info->order);
    // Notes when each row was first listed, for the minimum time that workItemsFinished keeps it.
    // Only tasks the state really holds are noted, and try_emplace leaves the first time alone if
    // an item is added again.
    for (auto const& item : items)
        if (state_->taskWithKey(item->workItemID()) != nullptr)
            listedSince_.try_emplace(item->workItemID(), loop_.now());
}

void LumoTaskManagerController::workItemStarted(Foundation::Notification const& note)
{
    if (hopToLoop(note, &LumoTaskManagerController::workItemStarted))
        return;
    // A payload of the wrong type and a null item are both passed over.
    if (auto const* item = std::any_cast<std::shared_ptr<LumoWorkItem>>(&note.payload); item != nullptr && *item)
        state_->workItemTaskDidStart(*lumoTaskFactsOfWorkItem(*item));
}

void LumoTaskManagerController::workItemProgress(Foundation::Notification const& note)
{
    if (hopToLoop(note, &LumoTaskManagerController::workItemProgress))
        return;
    if (auto const* item = std::any_cast<std::shared_ptr<LumoWorkItem>>(&note.payload); item != nullptr && *item)
        state_->workItemTaskDidProgress(*lumoTaskFactsOfWorkItem(*item));
}

void LumoTaskManagerController::workItemsFinished(Foundation::Notification const& note)
{
    if (hopToLoop(note, &LumoTaskManagerController::workItemsFinished))
        return;
    auto const* list = std::any_cast<LumoWorkItems>(&note.payload);
    if (list == nullptr)
        return;
    // A row listed long enough goes now, and so does one whose source
    // still shows other work; the last rows of a source stay until they
    // have been listed their time, the latest of them deciding.
    std::set<std::int32_t> ending = lingering_;
    // Besides the items of this batch, the set holds those whose removal is already waiting on a
    // timer. They do not count as other work that keeps a source alive.
    for (auto const& item : *list)
        if (item)
            ending.insert(item->workItemID());
    // True when the task's source has at least one task that is not ending. An unknown task also
    // gives true, so it is never held back: there is no row to keep on show.
    auto const othersLeft = [&](std::int32_t workItemID) {
        LumoTaskStandin const* const task = state_->taskWithKey(workItemID);
        if (task == nullptr)
            return true;
        for (auto const& [key, sibling] : task->sourceStandin()->tasks())
            if (ending.count(key) == 0)
                return true;
        return false;
    };
    Foundation::RunLoop::TimePoint const now = loop_.now();
    Foundation::RunLoop::TimePoint due = now;
    std::vector<std::shared_ptr<LumoTaskFacts const>> items, later;
    for (auto const& item : *list) {
        if (!item)
            continue;
        auto const listed = listedSince_.find(item->workItemID());
        // If the minimum were 2 seconds, a source's last row listed at 10.0 and finished at 10.5
        // would be held until 12.0. Had it been listed at 8.0, it would go at once.
        if (listed != listedSince_.end() && listed->second + minimumRowTime > now &&
            !othersLeft(item->workItemID())) {
            // One timer serves the whole batch, so the latest time decides and the held rows go
            // together.
            due = std::max(due, listed->second + minimumRowTime);
            later.push_back(lumoTaskFactsOfWorkItem(item));
            lingering_.insert(item->workItemID());
            continue;
        }
        if (listed != listedSince_.end())
            listedSince_.erase(listed);
        items.push_back(lumoTaskFactsOfWorkItem(item));
    }
    // The call is left out only when every finished item is being held. A batch without any items
    // still reaches the state, with an empty list.
    if (!items.empty() || later.empty())
        state_->workItemsFinished(items);
    if (later.empty())
        return;
    std::weak_ptr<bool> const alive = alive_;
    // In the update timer's modes: rows go while a modal panel is up too.
    loop_.scheduleTimer(
        due - now,
        [this, alive, later] {
            // The controller may have gone while the timer was waiting; the token is checked
            // before any member is touched.
            if (auto const token = alive.lock(); !token || !*token)
                return;
            for (auto const& item : later) {
                // Forgotten before the state hears of it, so that the ids count neither as listed
                // nor as waiting once the rows are gone.
                listedSince_.erase(item->workItemID());
                lingering_.erase(item->workItemID());
            }
            state_->workItemsFinished(later);
        },
        false, Foundation::CommonRunLoopModes);
}

// --- showing and hiding ------------------------------------------------------------

void LumoTaskManagerController::setVisibleDefault(bool visible)
{
    // Activating the panel says so again: the file is written on a change only.
    if (defaults_.objectForKey(kActivityWindowVisible) == Value(visible))
        return;
    // A failed write is only logged: the panel still shows or hides as asked, but the choice is
    // not stored.
    if (!defaults_.setObject(Value(visible), kActivityWindowVisible))
        Foundation::log("Activity: could not store %s", kActivityWindowVisible);
}

void LumoTaskManagerController::setupTaskManagerOutlineView()
{
    state_->triggerResetTrackingRectangles();
    // Restores the stored choice, and hiding here writes nothing back.
    if (defaults_.boolForKey(kActivityWindowVisible)) {
        window_->show();
        // Directly below the browser window: the panel first, then the
        // browser above it.
        if (browserWindow_ != nullptr)
            browserWindow_->raise();
    } else {
        window_->hide();
    }
}

void LumoTaskManagerController::updateTaskManagerWindow()
{
    reloadData();
    state_->triggerResetTrackingRectangles();
}

void LumoTaskManagerController::showTaskManagerWindowRelativeTo(QWidget* window)
{
    // Shown without being activated, and the given window is then raised above it.
    // showTaskManagerWindow, in contrast, brings the panel to the front and makes it active.
    window_->show();
    if (window != nullptr)
        window->raise();
    setVisibleDefault(true);
}

void LumoTaskManagerController::showTaskManagerWindow()
{
    window_->show();
    window_->raise();
    window_->activateWindow();
    setVisibleDefault(true);
}

void LumoTaskManagerController::closeTaskManagerWindow()
{
    // Hidden and not destroyed, so the rows go on being kept up to date and the panel can be shown
    // again. Hiding sends no close event, so this does not call itself through closeEvent.
    window_->hide();
    setVisibleDefault(false);
}

void LumoTaskManagerController::toggleTaskManagerWindow()
{
    if (window_->isVisible())
        closeTaskManagerWindow();
    else
        showTaskManagerWindow();
}

void LumoTaskManagerController::taskManagerWindowDidBecomeKey()
{
    reloadData();
    setVisibleDefault(true);
}

// --- the outline's events ----------------------------------------------------------

void LumoTaskManagerController::sourceExpanded(QModelIndex const& index)
{
    // reloadData expands rows itself and places buttons and bars once at the end; doing it here
    // for every source would repeat that work.
    if (reloading_)
        return;
    // Remembered by source id, because indexes and row positions do not survive a model reset.
    if (std::shared_ptr<LumoTaskStandinBase> const row = model_->standin(index); row && row->isSource())
        expanded_.insert(static_cast<LumoSourceStandin&>(*row).sourceID());
    updateProgressBarFrames();
    outlineView_->viewport()->update();
    state_->triggerResetTrackingRectangles();
}

void LumoTaskManagerController::sourceCollapsed(QModelIndex const& index)
{
    if (std::shared_ptr<LumoTaskStandinBase> const row = model_->standin(index); row && row->isSource()) {
        auto& source = static_cast<LumoSourceStandin&>(*row);
        // A source folded by the user must stay folded at the next reload, which expands whatever
        // is in this set.
        expanded_.erase(source.sourceID());
        source.sourceCollapsed();
        // Rows of the last reload that have left the state since.
        for (int t = 0; t < model_->rowCount(index); ++t)
            if (auto const task = model_->standin(model_->index(t, 0, index)))
                static_cast<LumoTaskStandin&>(*task).parentSourceCollapsed();
    }
    state_->triggerResetTrackingRectangles();
}

void LumoTaskManagerController::taskManagerFrameDidChange()
{
    updateProgressBarFrames();
    state_->triggerResetTrackingRectangles();
}

void LumoTaskManagerController::pointerMoved(std::optional<QPointF> point)
{
    // Kept so that updateCancelButtonRectangles can work out the hover again when rows move under
    // a pointer that stays still. No value means that the pointer has left the view, and every
    // tracked row then counts as outside.
    pointer_ = point;
    std::vector<std::pair<int, bool>> changes;
    state_->forEachStandin([&](LumoTaskStandinBase& row) {
        // Tag 0 marks a row without tracking, such as one scrolled out of sight.
        if (row.cancelButtonTrackingTag == 0)
            return;
        bool const inside = point && row.active && row.cancelButtonRect.contains(*point);
        if (inside != row.mouseIn)
            changes.emplace_back(row.cancelButtonTrackingTag, inside);
    });
    // Applied after the walk, so the state is not called back while it is still going through its
    // own rows.
    for (auto const& [tag, inside] : changes)
        state_->workItemTrackingRectWithID(tag, inside);
}

void LumoTaskManagerController::cancelButtonClicked(LumoTaskStandinBase const& row)
{
    // The click only announces the wish to cancel. No row is removed here; rows leave through
    // workItemsFinished.
    Foundation::Dictionary const payload = lumoTaskManagerCancelPayload(row);
    if (row.isSource()) {
        Foundation::log("Activity: cancel all work of source %d", static_cast<LumoSourceStandin const&>(row).sourceID());
    } else {
        auto const& task = static_cast<LumoTaskStandin const&>(row);
        Foundation::log("Activity: cancel work item %d of source %d", task.workItemID(),
                        task.sourceStandin()->sourceID());
    }
    center_.post(kLumoCancelWorkItemNotification, nullptr, payload);
}

LumoTaskStandinBase* LumoTaskManagerController::standinBelongingToCancelButtonAtPoint(QPointF const& point) const
{
    std::shared_ptr<LumoTaskStandinBase> const row = model_->standin(outlineView_->indexAt(point.toPoint()));
    // The caller gets a plain pointer without ownership, so it should not be kept across a reload
    // of the model.
    return row && row->active && row->cancelButtonRect.contains(point) ? row.get() : nullptr;
}

// --- what the state asks -----------------------------------------------------------

void LumoTaskManagerController::forEachVisibleRow(
    std::function<void(LumoTaskStandinBase&, QRectF const&)> const& visit) const
{
    for (int s = 0; s < model_->rowCount(); ++s) {
        QModelIndex const source = model_->index(s, 0);
        if (auto const row = model_->standin(source))
            visit(*row, outlineView_->rowRect(source));
        // Visible here means not hidden inside a folded source. Rows scrolled out of the viewport
        // are visited too, so callers that care must compare the rectangle with the viewport.
        if (!outlineView_->isExpanded(source))
            continue;
        for (int t = 0; t < model_->rowCount(source); ++t) {
            QModelIndex const task = model_->index(t, 0, source);
            if (auto const row = model_->standin(task))
                visit(*row, outlineView_->rowRect(task));
        }
    }
}

void LumoTaskManagerController::reloadData()
{
    int rowsBefore = 0, rowsAfter = 0;
    // Counted before the model is replaced, as the old rows cannot be counted afterwards.
    forEachVisibleRow([&](LumoTaskStandinBase&, QRectF const&) { ++rowsBefore; });
    model_->reload();
    // Set around the expanding below, because expand() calls sourceExpanded at once.
    reloading_ = true;
    std::set<std::int32_t> kept;
    for (int s = 0; s < model_->rowCount(); ++s) {
        QModelIndex const index = model_->index(s, 0);
        auto const row = model_->standin(index);
        auto const sourceID = static_cast<LumoSourceStandin&>(*row).sourceID();
        // A model reset folds the whole tree, so the sources that were open are opened again.
        if (expanded_.count(sourceID) != 0) {
            outlineView_->expand(index);
            kept.insert(sourceID);
        }
    }
    reloading_ = false;
    // Ids of sources that are no longer listed are dropped here, so the set does not grow with
    // every source ever opened.
    expanded_ = std::move(kept);
    // More or fewer rows is a new frame for the outline: the rows' buttons
    // and bars are placed again.
    forEachVisibleRow([&](LumoTaskStandinBase&, QRectF const&) { ++rowsAfter; });
    // One open source with three tasks counts as 4 rows; when a task goes the count is 3 and
    // everything is placed again. With an equal count only the bars are placed, since a different
    // task may have become current.
    if (rowsAfter != rowsBefore)
        taskManagerFrameDidChange();
    else
        updateProgressBarFrames();
    outlineView_->viewport()->update();
}

void LumoTaskManagerController::reloadItem(LumoTaskStandinBase& row)
{
    QModelIndex const index = model_->indexOf(row);
    if (!index.isValid())
        return;
    // A task may have become current or made progress, and its bar is a separate widget that
    // repainting the row does not change.
    if (!row.isSource())
        updateProgressBarFrames();
    outlineView_->update(index);
}

void LumoTaskManagerController::expandItem(LumoSourceStandin& row)
{
    QModelIndex const index = model_->indexOf(row);
    // Expanding emits the view's signal, so sourceExpanded records the id and places the bars;
    // nothing more is needed here.
    if (index.isValid())
        outlineView_->expand(index);
}

void LumoTaskManagerController::updateCancelButtonRectangles()
{
    forEachVisibleRow([this](LumoTaskStandinBase& row, QRectF const& rect) {
        // An empty rectangle contains no point, so an inactive row can be neither clicked nor
        // hovered, and drawCancelButton skips it.
        if (!row.active) {
            row.cancelButtonRect = QRectF();
            return;
        }
        row.cancelButtonRect = LumoTaskManagerCellMetrics::cancelButtonRect(rect);
        // Rows can slide under a resting pointer when others come or go, and no mouse event tells
        // of that.
        row.mouseIn = pointer_ && row.cancelButtonRect.contains(*pointer_);
    });
}

void LumoTaskManagerController::resetTrackingRectangles()
{
    // The old tags are cleared first, since rows that have left the outline are not reached by the
    // walk below.
    state_->clearTrackingTags();
    QRectF const visible(outlineView_->viewport()->rect());
    forEachVisibleRow([&](LumoTaskStandinBase& row, QRectF const& rect) {
        row.cancelButtonTrackingTag = 0;
        if (!row.active) {
            row.mouseIn = false;
            row.cancelButtonRect = QRectF();
        } else if (rect.intersects(visible)) {
            // The numbers run on from one reset to the next, so a tag left from an earlier reset
            // does not match another row. Rows outside the viewport keep 0.
            row.cancelButtonTrackingTag = ++nextTrackingTag_;
        }
    });
}

void LumoTaskManagerController::updateProgressBarFrames()
{
    for (int s = 0; s < model_->rowCount(); ++s) {
        QModelIndex const source = model_->index(s, 0);
        bool const open = outlineView_->isExpanded(source);
        // Unlike forEachVisibleRow this also goes through folded sources, because their tasks may
        // still have a bar that has to be taken away.
        for (int t = 0; t < model_->rowCount(source); ++t) {
            QModelIndex const index = model_->index(t, 0, source);
            auto const row = model_->standin(index);
            auto& task = static_cast<LumoTaskStandin&>(*row);
            // A bar needs all three: an open source, an active row and a current task. It is a
            // real widget above the viewport and would otherwise stay on screen over other rows.
            if (!open || !task.active || !task.current) {
                task.cleanupProgressBar();
                continue;
            }
            // Made when first needed and then reused, so a busy bar keeps moving instead of
            // starting again at each update.
            if (!task.progressBar)
                task.progressBar = std::make_unique<LumoTaskQProgressBar>(outlineView_->viewport());
            QProgressBar* const bar = static_cast<LumoTaskQProgressBar&>(*task.progressBar).bar();
            QRect const frame = LumoTaskManagerCellMetrics::progressBarRect(outlineView_->rowRect(index)).toRect();
            // Progress comes often while the place seldom changes, so an unchanged frame is not
            // set again.
            if (bar->geometry() != frame)
                bar->setGeometry(frame);
            if (task.showsDeterminateBar()) {
                // The range is set each time because the bar may have been busy before. The
                // fraction is cut off, so 42.9 percent shows as 42.
                bar->setRange(0, 100);
                bar->setValue(static_cast<int>(task.progressPercentage));
            } else {
                // A minimum equal to the maximum makes Qt show its busy bar, for tasks that cannot
                // tell how far they are.
                bar->setRange(0, 0);
            }
            bar->show();
        }
    }
}

std::shared_ptr<LumoTaskManagerController> makeLumoTaskManagerController(QWidget* browserWindow)
{
    // Blocks waiting on the loop hold the alive_ token and not this pointer, so they do not
    // prolong the controller's life once its holders let go.
    return std::make_shared<LumoTaskManagerController>(browserWindow);
}
