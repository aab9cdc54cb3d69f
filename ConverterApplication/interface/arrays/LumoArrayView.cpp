/*
 * Keeps one cell per drawn object in step with an array controller and paints them where
 * LumoArrayLayout puts them. A selection change updates the highlights at once; a change of
 * arranged objects resizes the view but only marks the cells stale, and the next paint rebuilds
 * them, sets their frames and draws. A click goes the other way: it sets the controller's
 * selection, and the highlight comes back through the observer.
 */
#include "LumoArrayView.h"

#include "ConverterApplication/interface/LumoScrollAreas.h"
#include "Foundation/Exception.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Clears the flag however the scope ends.
struct ArrayLayoutFlag {
    explicit ArrayLayoutFlag(bool& flag) : flag(flag) { flag = true; }
    ~ArrayLayoutFlag() { flag = false; }
    bool& flag;
};

} // namespace

LumoArrayView::LumoArrayView(QWidget* parent) : QWidget(parent) {}

LumoArrayView::~LumoArrayView()
{
    // The observers capture this view, so they must be removed before it is gone; a controller
    // still set here must be alive.
    unobserve();
}

void LumoArrayView::setArrayController(AppKit::ArrayControllerBase* controller)
{
    if (controller == controller_)
        return;
    // Must come before the pointer changes, as the tokens belong to the old controller.
    unobserve();
    controller_ = controller;
    observe();
    reconnectCells();
    sizeToCells();
    update();
}

void LumoArrayView::observe()
{
    if (controller_ == nullptr)
        return;
    selectionToken_ = controller_->addObserver(AppKit::SelectionKey, [this](Foundation::Observable::Change const& change) {
        if (change.prior)
            return;
        updateSelection();
        update();
    });
    arrangedToken_ = controller_->addObserver(AppKit::ArrangedObjectsKey, [this](Foundation::Observable::Change const& change) {
        if (change.prior)
            return;
        // Several changes before a paint cost one rebuild; until then cells_ may differ in count
        // from the content.
        needsCellReconnect_ = true;
        sizeToCells();
        update();
    });
}

void LumoArrayView::unobserve()
{
    if (controller_ == nullptr)
        return;
    controller_->removeObserver(selectionToken_);
    controller_->removeObserver(arrangedToken_);
    selectionToken_ = arrangedToken_ = 0;
}

std::vector<std::size_t> LumoArrayView::sortedObjectsToDraw() const
{
    std::vector<std::size_t> indexes(controller_ != nullptr ? controller_->arrangedCount() : 0);
    for (std::size_t i = 0; i < indexes.size(); ++i)
        indexes[i] = i;
    return indexes;
}

LumoArrayLayout LumoArrayView::layoutOfContent() const
{
    LumoArrayLayout layout;
    layout.orientation = orientation_;
    std::size_t const count = sortedObjectsToDraw().size();
    for (std::size_t i = 0; i < count; ++i)
        layout.sizes.push_back(sizeOfObjectAtIndex(i));
    return layout;
}

void LumoArrayView::sizeToCells()
{
    QSizeF const size = layoutSizeOfContent();
    resize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
}

void LumoArrayView::scrollToVisible(std::size_t index)
{
    lumoScrollRectToVisible(this, rectForObjectAtIndex(index).toAlignedRect());
}

void LumoArrayView::scrollSelectionToVisible()
{
    if (controller_ == nullptr)
        return;
    // Starts null, and uniting with a null rectangle returns the other one, so the view's origin
    // is not pulled in. Without a selection it stays empty and nothing scrolls.
    QRectF united;
    for (std::size_t const index : controller_->selectionIndexes())
        united = united.united(rectForObjectAtIndex(index));
    if (!united.isEmpty())
        lumoScrollRectToVisible(this, united.toAlignedRect());
}

QImage LumoArrayView::imageForObjectAtIndex(std::size_t index)
{
    if (needsCellReconnect_)
        reconnectCells();
    QSizeF const size = sizeOfObjectAtIndex(index);
    QImage image(QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // An index past the cells leaves the image transparent; an empty size gives a null image,
    // which cannot be painted on.
    if (index < cells_.size() && !image.isNull()) {
        QPainter painter(&image);
        cells_[index]->drawWithFrame(painter, QRectF(QPointF(0, 0), size), *this);
    }
    return image;
}

LumoArrayViewCell* LumoArrayView::cellForRepresentedIndex(std::size_t index) const
{
    for (auto const& cell : cells_)
        if (cell->representedIndex == index)
            return cell.get();
    return nullptr;
}

void LumoArrayView::reconnectCells()
{
    cells_.clear();
    for (std::size_t const index : sortedObjectsToDraw()) {
        std::unique_ptr<LumoArrayViewCell> cell = makeCell();
        // Kept apart from the cell's position, as a subclass may reorder or leave out objects:
        // drawing {2, 0} gives cell 0 the index 2.
        cell->representedIndex = index;
        cells_.push_back(std::move(cell));
    }
    ++reconnects_;
    updateSelection();
    needsCellReconnect_ = false;
}

void LumoArrayView::updateSelection()
{
    std::vector<std::size_t> const selected =
        controller_ != nullptr ? controller_->selectionIndexes() : std::vector<std::size_t>{};
    for (auto const& cell : cells_)
        cell->highlighted = std::find(selected.begin(), selected.end(), cell->representedIndex) != selected.end();
}

void LumoArrayView::layoutCells()
{
    // The work below calls virtual hooks; one that calls back here returns at once instead of
    // recursing.
    if (inLayoutCells_)
        return;
    ArrayLayoutFlag const flag(inLayoutCells_);
    if (needsCellReconnect_)
        reconnectCells();
    LumoArrayLayout const layout = layoutOfContent();
    for (std::size_t i = 0; i < cells_.size(); ++i)
        cells_[i]->frame = layout.rectForObjectAtIndex(i);
}

void LumoArrayView::paintEvent(QPaintEvent* event)
{
    // Compares counts only: 4 cells against 2 objects to draw forces a rebuild even though no
    // notification came. The message is logged once per view.
    if (sortedObjectsToDraw().size() != cells_.size() && !needsCellReconnect_) {
        if (!loggedMismatch_)
            Foundation::log("count != [_cells count]");
        loggedMismatch_ = true;
        needsCellReconnect_ = true;
    }
    if (needsCellReconnect_) {
        reconnectCells();
        sizeToCells();
        updateSelection();
    }
    // Runs on every paint, after any rebuild, so the clip test below sees frames made from current
    // sizes.
    layoutCells();
    QPainter painter(this);
    for (auto const& cell : cells_)
        if (event->rect().intersects(cell->frame.toAlignedRect()))
            cell->drawWithFrame(painter, cell->frame, *this);
}

void LumoArrayView::mousePressEvent(QMouseEvent* event)
{
    std::optional<std::size_t> const hit = objectIndexAtLocation(event->position());
    // The hit comes from the current content, which can outnumber the cells before the next paint:
    // with 3 cells and 4 objects, a click on position 3 is ignored.
    if (!hit || controller_ == nullptr || *hit >= cells_.size())
        return;
    controller_->setSelectionIndexes({cells_[*hit]->representedIndex});
}
