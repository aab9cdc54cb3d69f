/*
 * Shows the controller's clips as a grid of cells inside a scroll area and turns mouse, key and
 * focus events into selection changes. The selection and the cell-to-clip mapping live in sync_;
 * the widget keeps a parallel array of drawing cells, so index i means the same in both once
 * rebuildCells has run. calculateLayout leads from a changed width, magnification or clip list to
 * new counts, cells and widget size, and it needs a parent. sync_ calls back through its hooks to
 * redraw and scroll. Two dynamic properties publish the rows' texts and the selected rows.
 */
#include "LumoImageView.h"

#include "LumoImageViewCell.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/interface/LumoScrollAreas.h"
#include "ConverterApplication/interface/renderers/LumoBadgePlan.h"
#include "ConverterApplication/interface/renderers/LumoCellFacts.h"
#include "ConverterApplication/interface/renderers/LumoRendererFactory.h"
#include "Foundation/Exception.h"
#include "Platform/AppKit/KeyCodes.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QThread>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Drawing failures are logged once per clip, so a clip that never draws can
// be found without a log line per paint.
void logCellFailureOnce(LumoMediaObject& clip, char const* what)
{
    static std::set<LumoMediaObject const*> logged;
    if (logged.insert(&clip).second)
        Foundation::log("A clip's cell could not be drawn (%s): %s", clip.path().value_or("").c_str(), what);
}


} // namespace

// Grows the image and never shrinks it, so drawing many cells can reuse one buffer. A 400 x 100
// image asked for 200 x 200 at ratio 1 becomes 400 x 200. Nothing is cleared: a reused image keeps
// old pixels and a new one starts uninitialized, so the caller has to clear or cover its area.
QImage& lumoGrownScratchImage(QImage& image, QSize size, qreal ratio)
{
    QSize const pixels(static_cast<int>(std::ceil(size.width() * ratio)), static_cast<int>(std::ceil(size.height() * ratio)));
    if (image.width() < pixels.width() || image.height() < pixels.height() || image.devicePixelRatio() != ratio) {
        image = QImage(pixels.expandedTo(image.size()), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
    }
    return image;
}

LumoImageView* LumoImageView::createImageViewInView(QScrollArea& view, Controller* controller,
                                                    LumoImageViewDelegate* delegate)
{
    auto* const grid = new LumoImageView;
    grid->setObjectName("grid");
    // The grid sets its own size in calculateLayout, so the area must not stretch it.
    view.setWidgetResizable(false);
    // The area takes ownership and gives the grid a parent, which has to precede setController:
    // without a parent no layout is calculated.
    view.setWidget(grid);
    view.viewport()->installEventFilter(grid);
    grid->setDelegate(delegate);
    grid->setController(controller);
    return grid;
}

LumoImageView::LumoImageView(QWidget* parent)
    : QWidget(parent),
      sync_({[this](std::size_t cell) { lumoScrollRectToVisible(this, sync_.layout().cellFrame(cell).toAlignedRect()); },
             [this] { redisplay(); }})
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Cached images go first, then the layout is forced, as a reordered list can have the same
    // counts.
    sync_.arrangedObjectsChanged = [this] {
        invalidateImageView(true);
        calculateLayout(true);
    };
    overlayObservations_ =
        LumoDefaults::sharedDefaults().addMetadataOverlayObserver([this](auto const&) { defaultsChanged(); });
}

LumoImageView::~LumoImageView()
{
    // Observations end first, so a defaults change cannot reach a grid being taken down. Detaching
    // the controller still lays out and calls redisplay, which then finds no cells to highlight.
    overlayObservations_.clear();
    cells_.clear();
    sync_.setController(nullptr);
}

void LumoImageView::setController(Controller* controller)
{
    // This lays out with the old counts; the forced pass after it fits them to the new
    // controller's clips.
    sync_.setController(controller);
    calculateLayout(true);
}

void LumoImageView::setThumbnailMagnification(double magnification)
{
    magnification_ = magnification;
    // Forced because the counts may not change: at width 800, magnification 1 gives cells of 180
    // and 1.1 gives 198, both 4 columns.
    calculateLayout(true);
}

double LumoImageView::layoutWidth() const
{
    // The grid's own width is a result of the layout, so the viewport's is measured instead.
    if (QScrollArea const* const area = lumoEnclosingScrollArea(this))
        return area->viewport()->width();
    return parentWidget() != nullptr ? parentWidget()->width() : width();
}

void LumoImageView::calculateLayout(bool force)
{
    if (parentWidget() == nullptr)
        return;
    std::size_t const count = controller() != nullptr ? controller()->arrangedCount() : 0;
    LumoGridLayout const layout = LumoGridLayout::forWidth(
        layoutWidth(), LumoGridLayout::cellSizeForMagnification(magnification_), 0, count);
    // The second test catches drawing cells out of step with sync_ though its counts are
    // unchanged. During layOut the redisplay hook still runs over the old cells, hence the
    // redisplay at the end.
    if (!sync_.layOut(layout, force) && cells_.size() == sync_.cellCount())
        return;
    rebuildCells();
    QSizeF const size = layout.size();
    // The resize can make a scroll bar come or go and so resize the viewport; eventFilter then
    // calls back unforced, which does nothing once the counts agree.
    resize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
    redisplay();
}

void LumoImageView::rebuildCells()
{
    std::size_t const count = sync_.cellCount();
    if (cells_.size() > count)
        cells_.resize(count);
    while (cells_.size() < count)
        cells_.push_back(std::make_unique<LumoImageViewCell>(*this));
    // Existing cells are kept and given new clips; those past the last clip get null.
    for (std::size_t i = 0; i < count; ++i)
        cells_[i]->setRepresentedObject(sync_.clipOfCell(i));
    publishInspectorRows();
}

void LumoImageView::redisplay()
{
    for (std::size_t i = 0; i < cells_.size(); ++i)
        cells_[i]->setHighlighted(sync_.isSelected(i));
    // Only the selection changes here; the rows' texts are read again when
    // the cells are (publishInspectorRows), not on every click.
    QVariantList selected;
    // Rows count just the cells with a clip, the numbering rowTexts uses, so the two properties
    // match.
    int row = 0;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        if (!cells_[i]->representedObject())
            continue;
        if (sync_.isSelected(i))
            selected.push_back(row);
        ++row;
    }
    setProperty("inspectorSelectedRows", selected);
    update();
}

void LumoImageView::publishInspectorRows()
{
    QStringList rows;
    for (std::string const& text : rowTexts())
        rows.push_back(QString::fromStdString(text));
    setProperty("inspectorRows", rows);
}

std::vector<std::string> LumoImageView::rowTexts() const
{
    std::vector<std::string> rows;
    LumoDefaults const& defaults = LumoDefaults::sharedDefaults();
    LumoOverlaySwitches const switches = LumoOverlaySwitches::fromDefaults(defaults);
    for (auto const& cell : cells_)
        if (std::shared_ptr<LumoMediaObject> const& clip = cell->representedObject())
            rows.push_back(rowTextOfClip(*clip, defaults, switches));
    return rows;
}

std::string LumoImageView::rowTextOfClip(LumoMediaObject& clip, LumoDefaults const& defaults,
                                         LumoOverlaySwitches const& switches) const
{
    // Gives the display name, then a tab and the text for each badge; without a renderer or before
    // loading, the name alone.
    LumoMediaObjectRenderer const* const renderer = LumoRendererFactory::renderer(&clip);
    // Facts are read only once the clip is loaded: reading them loads it.
    std::string text = clip.displayName();
    if (renderer != nullptr && clip.loadedFromPersistentStore()) {
        LumoCellFacts const facts = LumoCellFacts::fromClip(clip, defaults);
        for (LumoBadge const& badge : LumoBadgePlan::badges(facts, renderer->kind(), true, switches))
            text += "\t" + badge.text;
    }
    return text;
}

void LumoImageView::republishInspectorRowOfCell(LumoImageViewCell const* cell)
{
    // One row is replaced and the others keep their published text, so a single changed cell does
    // not read the other clips again.
    QStringList rows = property("inspectorRows").toStringList();
    int row = 0;
    for (auto const& each : cells_) {
        std::shared_ptr<LumoMediaObject> const& clip = each->representedObject();
        if (!clip)
            continue;
        if (each.get() == cell) {
            if (row >= rows.size())
                return;
            LumoDefaults const& defaults = LumoDefaults::sharedDefaults();
            rows[row] = QString::fromStdString(rowTextOfClip(*clip, defaults, LumoOverlaySwitches::fromDefaults(defaults)));
            setProperty("inspectorRows", rows);
            return;
        }
        ++row;
    }
}

void LumoImageView::defaultsChanged()
{
    invalidateImageView(true);
    publishInspectorRows();
    calculateLayout(true);
}

LumoImageViewCell* LumoImageView::cellOfClip(LumoMediaObject const* clip) const
{
    for (auto const& cell : cells_)
        if (cell->representedObject().get() == clip && clip != nullptr)
            return cell.get();
    return nullptr;
}

bool LumoImageView::rowColumnOfCell(LumoImageViewCell const* cell, int& row, int& column) const
{
    // The cell is matched by address and not dereferenced; a pointer that matches none answers
    // false and leaves row and column untouched.
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i].get() == cell) {
            row = sync_.layout().rowOf(i);
            column = sync_.layout().columnOf(i);
            return true;
        }
    return false;
}

QRectF LumoImageView::cellFrame(int row, int column) const
{
    return sync_.layout().cellFrame(row, column);
}

void const* LumoImageView::cellForRepresentedObject(LumoMediaObject const* clip)
{
    return cellOfClip(clip);
}

bool LumoImageView::getRowColumnOfCell(void const* cell, int& row, int& column)
{
    return rowColumnOfCell(static_cast<LumoImageViewCell const*>(cell), row, column);
}

OutletRect LumoImageView::cellFrameAtRowColumn(int row, int column)
{
    QRectF const frame = cellFrame(row, column);
    return {frame.x(), frame.y(), frame.width(), frame.height()};
}

void LumoImageView::setNeedsDisplayInRect(OutletRect const& rect)
{
    update(QRectF(rect.x, rect.y, rect.width, rect.height).toAlignedRect());
}

void LumoImageView::setNeedsDisplayOfGrid()
{
    update();
    if (QWidget* const around = parentWidget())
        around->update();
}

void LumoImageView::scrollToRepresentedObject(LumoMediaObject const* clip)
{
    std::size_t const cell = sync_.cellOfClip(clip);
    if (cell >= sync_.cellCount())
        return;
    QScrollArea* const area = lumoEnclosingScrollArea(this);
    if (area == nullptr)
        return;
    int const before = area->verticalScrollBar()->value();
    // Calls the scroll helper itself, so scrollAllowed has no say here.
    lumoScrollRectToVisible(this, sync_.layout().cellFrame(cell).toAlignedRect());
    if (area->verticalScrollBar()->value() != before)
        update();
}

void LumoImageView::invalidateForRepresentedObject(LumoMediaObject const* clip)
{
    std::size_t const cell = sync_.cellOfClip(clip);
    if (cell < sync_.cellCount())
        update(sync_.layout().cellFrame(cell).toAlignedRect());
}

void LumoImageView::setNeedsDisplayForCell(LumoImageViewCell const* cell)
{
    // Widgets may be touched on their own thread alone, so a call from another is queued to it and
    // repaints the whole grid instead of one cell.
    if (QThread::currentThread() != thread()) {
        // The cell is only compared there, never used: it may be gone.
        QMetaObject::invokeMethod(this, [grid = QPointer<LumoImageView>(this), cell] {
            if (!grid.isNull()) {
                grid->update();
                grid->republishInspectorRowOfCell(cell);
            }
        }, Qt::QueuedConnection);
        return;
    }
    int row = 0;
    int column = 0;
    if (rowColumnOfCell(cell, row, column))
        update(cellFrame(row, column).toAlignedRect());
    republishInspectorRowOfCell(cell);
}

void LumoImageView::invalidateCellImages(bool all)
{
    // With all false just the selected cells lose their image, which is what a focus change asks
    // for.
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (all || sync_.isSelected(i))
            cells_[i]->invalidateCellImage();
}

void LumoImageView::invalidateImageView(bool all)
{
    invalidateCellImages(all);
    update();
}

void LumoImageView::selectAll()
{
    sync_.selectAll();
}

void LumoImageView::copy()
{
    if (delegate_ != nullptr)
        delegate_->copyClipSelectionToClipboard();
}

void LumoImageView::setPosterFrameOfSelectedClip()
{
    if (delegate_ != nullptr)
        delegate_->setPosterFrameOfSelectedClip();
}

void LumoImageView::deleteSelectedClips()
{
    if (delegate_ != nullptr)
        delegate_->deleteSelectedClips();
}

void LumoImageView::selectCellAtRowColumn(int row, int column)
{
    LumoGridLayout const& layout = sync_.layout();
    // Without the column test, row 0 column 4 of a 4-column grid would become cell 4, the first of
    // row 1.
    if (row < 0 || column < 0 || row >= layout.rows || column >= layout.columns)
        return;
    sync_.selectCell(static_cast<std::size_t>(row) * static_cast<std::size_t>(layout.columns) +
                     static_cast<std::size_t>(column));
}

void LumoImageView::typeSelectionDidSelect()
{
    sync_.applyControllerSelectionToCells();
}

bool LumoImageView::drawCellsActive() const
{
    return hasFocus();
}

void LumoImageView::setSuperHighlightedClips(LumoGridSelectionSync::Clips clips)
{
    if (clips == superHighlighted_)
        return;
    // The old clips are walked before the move below replaces them, so highlights given up are
    // repainted too.
    for (Clip const& clip : superHighlighted_)
        invalidateForRepresentedObject(clip.get());
    for (Clip const& clip : clips)
        invalidateForRepresentedObject(clip.get());
    superHighlighted_ = std::move(clips);
    update();
}

QImage* LumoImageView::offscreenDrawingImage(QSize size)
{
    // Callers share this one image, and a later call may reallocate it: finish with its pixels
    // before asking again.
    return &lumoGrownScratchImage(offscreenDrawingImage_, size, devicePixelRatioF());
}

QSize LumoImageView::sizeHint() const
{
    QSizeF const size = sync_.layout().size();
    return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
}

void LumoImageView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // While this is set, selectCell does not select a cell that has a clip.
    sync_.setDrawing(true);
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        QRectF const frame = sync_.layout().cellFrame(i);
        if (!event->rect().intersects(frame.toAlignedRect()))
            continue;
        // One clip that throws a standard exception must not stop the others or leave the drawing
        // flag set.
        try {
            cells_[i]->drawToScreen(painter, frame);
        } catch (std::exception const& error) {
            if (cells_[i]->representedObject())
                logCellFailureOnce(*cells_[i]->representedObject(), error.what());
        }
    }
    sync_.setDrawing(false);
}

void LumoImageView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    std::optional<std::size_t> const cell = sync_.layout().cellIndexAt(event->position());
    // Empty when the press misses the cells, which keeps mouseMoveEvent from starting a drag.
    dragFrom_ = cell;
    dragged_ = false;
    if (!cell) {
        sync_.clickOutsideCells();
        return;
    }
    LumoMatrixSelection::Click kind = LumoMatrixSelection::Click::Plain;
    if (event->modifiers() & Qt::ShiftModifier)
        kind = LumoMatrixSelection::Click::Extend;
    else if (event->modifiers() & Qt::ControlModifier)
        kind = LumoMatrixSelection::Click::Toggle;
    sync_.click(*cell, kind);
}

void LumoImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragFrom_ || !(event->buttons() & Qt::LeftButton))
        return;
    // The rectangle reaches the nearest cell of the matrix.
    LumoGridLayout const& layout = sync_.layout();
    QSizeF const size = layout.size();
    // cellIndexAt rejects a point on the far edge, so the clamp stops one short: with 4 columns of
    // 180, x = 900 becomes 719 and lands in column 3. The inner max keeps the upper bound from
    // falling below 0, which std::clamp requires.
    QPointF const point(std::clamp(event->position().x(), 0.0, std::max(0.0, size.width() - 1)),
                        std::clamp(event->position().y(), 0.0, std::max(0.0, size.height() - 1)));
    std::optional<std::size_t> const cell = layout.cellIndexAt(point);
    // Until the pointer leaves its first cell the press stays a click, so a Shift or Control click
    // is not overwritten; after that, coming back shrinks the rectangle to the one cell.
    if (!cell || (!dragged_ && *cell == *dragFrom_))
        return;
    dragged_ = true;
    sync_.dragRectangle(*dragFrom_, *cell);
}

void LumoImageView::mouseReleaseEvent(QMouseEvent*)
{
    dragFrom_.reset();
    dragged_ = false;
}

void LumoImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first press of the pair has already gone through mousePressEvent, so the selection is
    // not touched here.
    std::optional<std::size_t> const cell = sync_.layout().cellIndexAt(event->position());
    if (cell && sync_.clipOfCell(*cell) && delegate_ != nullptr)
        delegate_->imageViewWasDoubleClicked();
}

void LumoImageView::contextMenuEvent(QContextMenuEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    // A cell already selected keeps the whole selection for the menu; an unselected one with a
    // clip becomes the selection before the menu is asked for.
    if (std::optional<std::size_t> const cell = sync_.layout().cellIndexAt(event->pos());
        cell && !sync_.isSelected(*cell))
        sync_.selectCell(*cell);
    // popup returns before the menu closes, so the menu has to outlive this handler; the grid does
    // not delete it.
    if (delegate_ != nullptr)
        if (QMenu* const menu = delegate_->contextualMenuForSelectedFiles())
            menu->popup(event->globalPos());
    event->accept();
}

std::optional<AppKit::KeyEvent> LumoImageView::sendEventKeyDownFilter(AppKit::KeyEvent const& event)
{
    // Arrow keys answer nullopt and other events come back unchanged; keyPressEvent is where
    // arrows move the selection.
    if (event.keyCode == AppKit::KeyCodeLeftArrow || event.keyCode == AppKit::KeyCodeRightArrow ||
        event.keyCode == AppKit::KeyCodeUpArrow || event.keyCode == AppKit::KeyCodeDownArrow)
        return std::nullopt;
    return event;
}

void LumoImageView::keyPressEvent(QKeyEvent* event)
{
    using Arrow = LumoMatrixSelection::Arrow;
    // Returning leaves the event accepted, so the scroll area does not scroll by the arrow as
    // well.
    switch (event->key()) {
    case Qt::Key_Left:
        sync_.arrow(Arrow::Left);
        return;
    case Qt::Key_Right:
        sync_.arrow(Arrow::Right);
        return;
    case Qt::Key_Up:
        sync_.arrow(Arrow::Up);
        return;
    case Qt::Key_Down:
        sync_.arrow(Arrow::Down);
        return;
    default:
        break;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    // Tab moves the focus; the rest travels up to the window.
    QWidget::keyPressEvent(event);
}

void LumoImageView::focusInEvent(QFocusEvent* event)
{
    // drawCellsActive follows the focus, so images of the selected cells made under the other
    // state are dropped.
    invalidateImageView(false);
    QWidget::focusInEvent(event);
}

void LumoImageView::focusOutEvent(QFocusEvent* event)
{
    invalidateImageView(false);
    QWidget::focusOutEvent(event);
}

bool LumoImageView::eventFilter(QObject* watched, QEvent* event)
{
    QScrollArea const* const area = lumoEnclosingScrollArea(this);
    if (area != nullptr && watched == area->viewport()) {
        if (event->type() == QEvent::Resize) {
            // Not forced: going from 800 to 850 wide keeps 4 columns of 180, and nothing is
            // rebuilt.
            calculateLayout(false);
        } else if (event->type() == QEvent::MouseButtonPress) {
            // Below or beside the cells: the grid's too.
            auto const* const press = static_cast<QMouseEvent const*>(event);
            // The grid is a child of the viewport, so its geometry and the press share
            // coordinates. Presses inside the grid that travel up are left out.
            if (press->button() == Qt::LeftButton && !geometry().contains(press->position().toPoint())) {
                setFocus(Qt::MouseFocusReason);
                sync_.clickOutsideCells();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
