// The thumbnail grid: one square cell per clip of the clips controller,
// as many columns as fit the scroll view's width, its selection kept in
// step with the controller both ways (LumoGridSelectionSync). Each cell
// draws its clip through the clip's renderer into two renderings cached in
// the clip's display cache (full detail at 180 points, compact at 100) and
// a progress overlay, so that a clip is rendered again only when it, its
// highlight, the overlay settings or its progress percent change. Main
// thread only.
#pragma once

#include "ConverterApplication/interface/grid/LumoGridSelectionSync.h"
#include "ConverterApplication/interface/renderers/LumoMediaObjectRenderer.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/shell/BrowserOutlets.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class LumoImageViewCell;
class QMenu;
class QScrollArea;

// What the grid asks of the browser (the application delegate); each
// answers nothing by default.
class LumoImageViewDelegate {
public:
    virtual ~LumoImageViewDelegate() = default;
    // Shown on a right click, over the selection (owned by the caller).
    virtual QMenu* contextualMenuForSelectedFiles() { return nullptr; }
    virtual void imageViewWasDoubleClicked() {}
    virtual void copyClipSelectionToClipboard() {}
    virtual void setPosterFrameOfSelectedClip() {}
    virtual void deleteSelectedClips() {}
};

class LumoImageView : public QWidget, public LumoImageViewCellOwner, public ClipsGridOutlet, public KeyDownFilter {
public:
    using Controller = LumoGridSelectionSync::Controller;
    using Clip = LumoGridSelectionSync::Clip;

    // A grid as the scroll area's document, showing the controller's clips.
    static LumoImageView* createImageViewInView(QScrollArea& view, Controller* controller,
                                                LumoImageViewDelegate* delegate);
    explicit LumoImageView(QWidget* parent = nullptr);
    ~LumoImageView() override;

    Controller* controller() const { return sync_.controller(); }
    void setController(Controller* controller);
    LumoImageViewDelegate* delegate() const { return delegate_; }
    void setDelegate(LumoImageViewDelegate* delegate) { delegate_ = delegate; }
    // The four arrows move the grid's selection and never reach the
    // preview's transport keys; every other key may.
    std::optional<AppKit::KeyEvent> sendEventKeyDownFilter(AppKit::KeyEvent const& event) override;
    // Kept for the browser's key routing; the grid only holds it.
    void setKeyboardHandler(void* handler) { keyboardHandler_ = handler; }

    double thumbnailMagnification() const { return magnification_; }
    void setThumbnailMagnification(double magnification);

    // The selected cells' clips, in cell order.
    LumoGridSelectionSync::Clips selectedObjects() const { return sync_.selectedObjects(); }
    LumoImageViewCell* cellOfClip(LumoMediaObject const* clip) const;
    // The cell's row and column; false for a cell of another grid.
    bool rowColumnOfCell(LumoImageViewCell const* cell, int& row, int& column) const;
    QRectF cellFrame(int row, int column) const;
    void scrollToRepresentedObject(LumoMediaObject const* clip) override;
    void invalidateForRepresentedObject(LumoMediaObject const* clip);
    void invalidateCellImages(bool all);
    void invalidateImageView(bool all);
    void calculateLayout(bool force);
    void selectAll();
    // The actions the menus send to the grid, passed to the delegate.
    void copy();
    void setPosterFrameOfSelectedClip();
    void deleteSelectedClips();
    void selectCellAtRowColumn(int row, int column);
    // Re-applies the controller's selection after a type-select changed it.
    void typeSelectionDidSelect();
    // Key codes 123 to 126 stay with the grid (null), the others may reach
    // the preview.
    static bool keyIsForTheGrid(int keyCode) { return keyCode >= 123 && keyCode <= 126; }

    // --- ClipsGridOutlet ---
    void const* cellForRepresentedObject(LumoMediaObject const* clip) override;
    bool getRowColumnOfCell(void const* cell, int& row, int& column) override;
    OutletRect cellFrameAtRowColumn(int row, int column) override;
    void setNeedsDisplayInRect(OutletRect const& rect) override;
    void setNeedsDisplayOfGrid() override;

    // --- LumoImageViewCellOwner ---
    bool drawCellsActive() const override;
    // The clips set are stored and their cells redrawn, but none is
    // answered, so no cell is drawn faded.
    void setSuperHighlightedClips(LumoGridSelectionSync::Clips clips) override;
    LumoGridSelectionSync::Clips const& storedSuperHighlightedClips() const { return superHighlighted_; }
    // The scratch surface lent to the cells for their renderings, grown on
    // demand, at the widget's device pixel ratio.
    QImage* offscreenDrawingImage(QSize size) override;
    double cellPixelRatio() const override { return devicePixelRatioF(); }
    // From another thread the whole grid is redrawn on its own.
    void setNeedsDisplayForCell(LumoImageViewCell const* cell) override;
    // The Inspector's row of the cell follows what was drawn.
    void cellRenderingsWereMade(LumoImageViewCell const* cell) override { republishInspectorRowOfCell(cell); }

    LumoGridSelectionSync& selectionSync() { return sync_; }
    LumoGridSelectionSync const& selectionSync() const { return sync_; }
    std::vector<std::unique_ptr<LumoImageViewCell>> const& cells() const { return cells_; }

    // The Inspector's view of the grid: one row per clip cell, its title and
    // planned badges.
    std::vector<std::string> rowTexts() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double layoutWidth() const;
    void rebuildCells();
    void redisplay();
    void publishInspectorRows();
    // The row of one cell told again, when its clip's thumbnail changed
    // (the planned badges follow the thumbnail).
    void republishInspectorRowOfCell(LumoImageViewCell const* cell);
    std::string rowTextOfClip(LumoMediaObject& clip, LumoDefaults const& defaults,
                              LumoOverlaySwitches const& switches) const;
    void defaultsChanged();

    LumoGridSelectionSync sync_;
    std::vector<std::unique_ptr<LumoImageViewCell>> cells_;
    LumoImageViewDelegate* delegate_ = nullptr;
    void* keyboardHandler_ = nullptr;
    double magnification_ = 1.0;
    QImage offscreenDrawingImage_;
    LumoGridSelectionSync::Clips superHighlighted_;
    std::vector<LumoDefaults::Observation> overlayObservations_;
    // The press of a rectangle drag, and its cell.
    std::optional<std::size_t> dragFrom_;
    bool dragged_ = false;
};
