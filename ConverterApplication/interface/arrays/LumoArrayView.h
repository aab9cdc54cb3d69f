// A row or a column of cells over an array controller: one cell per object
// to draw, highlighted while its object is selected, a click selecting one
// object. It has no look of its own: a subclass gives the cells (the
// factory), each object's size, the objects drawn and the background. Its
// size always follows its content. The cells are rebuilt lazily: at once for
// a new controller, at the next drawing after the arranged objects change.
// Objects are the controller's arranged objects, named by their index.
// Main thread only.
#pragma once

#include "LumoArrayLayout.h"

#include "Platform/AppKit/ArrayController.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;
class LumoArrayView;

// One object's cell, drawing into the view's painter.
class LumoArrayViewCell {
public:
    virtual ~LumoArrayViewCell() = default;
    std::size_t representedIndex = 0;
    bool highlighted = false;
    QRectF frame;
    virtual void drawWithFrame(QPainter& painter, QRectF const& frame, LumoArrayView& view) { (void)painter, (void)frame, (void)view; }
};

class LumoArrayView : public QWidget {
public:
    explicit LumoArrayView(QWidget* parent = nullptr);
    ~LumoArrayView() override;

    AppKit::ArrayControllerBase* arrayController() const { return controller_; }
    // Not owned; the same controller changes nothing.
    void setArrayController(AppKit::ArrayControllerBase* controller);
    LumoArrayLayout::Orientation orientation() const { return orientation_; }
    void setOrientation(LumoArrayLayout::Orientation orientation) { orientation_ = orientation; }

    // --- the subclass's hooks ---
    virtual std::unique_ptr<LumoArrayViewCell> makeCell() { return std::make_unique<LumoArrayViewCell>(); }
    virtual QSizeF cellSize() const { return QSizeF(0, 0); }
    virtual QSizeF sizeOfObjectAtIndex(std::size_t index) const { return cellSize(); }
    // Indexes of arranged objects, in drawing order; all by default.
    virtual std::vector<std::size_t> sortedObjectsToDraw() const;
    virtual QColor backgroundColor() const { return Qt::white; }
    virtual bool drawCellsActive() const { return hasFocus(); }

    LumoArrayLayout layoutOfContent() const;
    QSizeF layoutSizeOfContent() const { return layoutOfContent().layoutSize(); }
    // The frame moved to `rect`'s origin, sized to the content.
    void sizeToCells();
    QRectF rectForObjectAtIndex(std::size_t index) const { return layoutOfContent().rectForObjectAtIndex(index); }
    std::optional<std::size_t> objectIndexAtLocation(QPointF point) const
    {
        return layoutOfContent().objectIndexAtLocation(point);
    }
    void scrollToVisible(std::size_t index);
    void scrollSelectionToVisible();
    // The cell of that object drawn alone into an image of its size.
    QImage imageForObjectAtIndex(std::size_t index);
    LumoArrayViewCell* cellForRepresentedIndex(std::size_t index) const;

    void reconnectCells();
    void layoutCells();
    std::vector<std::unique_ptr<LumoArrayViewCell>> const& cells() const { return cells_; }
    // Rebuilds of the cells so far.
    int reconnects() const { return reconnects_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void updateSelection();

private:
    void observe();
    void unobserve();

    AppKit::ArrayControllerBase* controller_ = nullptr;
    std::uint64_t selectionToken_ = 0;
    std::uint64_t arrangedToken_ = 0;
    std::vector<std::unique_ptr<LumoArrayViewCell>> cells_;
    bool needsCellReconnect_ = true;
    bool inLayoutCells_ = false;
    bool loggedMismatch_ = false;
    int reconnects_ = 0;
    LumoArrayLayout::Orientation orientation_ = LumoArrayLayout::Orientation::Column;
};
