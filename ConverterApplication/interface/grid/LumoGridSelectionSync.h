// The grid's cells and their selection kept in step with the clips
// controller both ways, as a state machine without widgets: cells represent
// the controller's arranged clips in order; a selection made in the cells
// (click, keys, select all) becomes the controller's; one made in the
// controller (a table, a search) becomes the cells' and scrolls the grid to
// it. Four flags stop the two directions from feeding each other, and veto
// the scrolls that a selection the grid made itself would ask for.
#pragma once

#include "LumoMatrixSelection.h"

#include "Platform/AppKit/ArrayController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class LumoMediaObject;

class LumoGridSelectionSync {
public:
    using Clip = std::shared_ptr<LumoMediaObject>;
    using Controller = AppKit::ArrayController<Clip>;
    using Clips = std::vector<Clip>;

    // What the widget does for the state machine: scroll a cell into view,
    // redraw after the cells or their highlights changed.
    struct Hooks {
        std::function<void(std::size_t cell)> scrollToCell;
        std::function<void()> redisplay;
    };

    explicit LumoGridSelectionSync(Hooks hooks);
    ~LumoGridSelectionSync();
    LumoGridSelectionSync(LumoGridSelectionSync const&) = delete;
    LumoGridSelectionSync& operator=(LumoGridSelectionSync const&) = delete;

    // Observes the controller's selection and arranged clips while set
    // (not owned); lays out with force.
    void setController(Controller* controller);
    Controller* controller() const { return controller_; }

    // Renews the cells for the layout's counts; unless forced, nothing
    // happens when the counts are those of the cells now. Answers whether
    // the cells were renewed.
    bool layOut(LumoGridLayout const& layout, bool force);
    LumoGridLayout const& layout() const { return cells_.layout(); }
    // Renewals of the cells so far.
    int layouts() const { return layouts_; }
    // Told when the controller's arranged clips change, after the cells
    // follow: the widget recomputes its layout there with force.
    std::function<void()> arrangedObjectsChanged;

    std::size_t cellCount() const { return clips_.size(); }
    Clip clipOfCell(std::size_t cell) const { return cell < clips_.size() ? clips_[cell] : nullptr; }
    std::size_t cellOfClip(LumoMediaObject const* clip) const;
    bool isSelected(std::size_t cell) const { return cells_.isSelected(cell); }
    std::vector<std::size_t> selectedCells() const { return cells_.selected(); }
    // The clips of the selected cells in cell order, empty cells skipped.
    Clips selectedObjects() const;

    void applyCellSelectionToController();
    void applyControllerSelectionToCells();
    // The controller's selection changed.
    void controllerSelectionChanged();
    // Whether a scroll asked now is performed.
    bool scrollAllowed() const;

    // The user's gestures, each applied to the controller afterwards.
    void click(std::size_t cell, LumoMatrixSelection::Click kind);
    void clickOutsideCells();
    void dragRectangle(std::size_t from, std::size_t to);
    // Moves the selection; with nothing selected Left and Up select the last
    // clip, Right and Down the first; with no clips nothing.
    void arrow(LumoMatrixSelection::Arrow arrow);
    void selectAll();
    // A cell without a clip re-applies the controller's selection instead;
    // ignored while drawing.
    void selectCell(std::size_t cell);
    void setDrawing(bool drawing) { inDrawRect_ = drawing; }

private:
    void observe();
    void unobserve();
    void requestScroll(std::size_t cell);

    Hooks hooks_;
    Controller* controller_ = nullptr;
    std::uint64_t selectionToken_ = 0;
    std::uint64_t arrangedToken_ = 0;
    LumoMatrixSelection cells_;
    Clips clips_;
    int layouts_ = 0;
    bool applyingCellSelectionToController_ = false;
    bool applyingControllerSelectionToCells_ = false;
    bool inObserveSelectionChange_ = false;
    bool inSelectAll_ = false;
    bool inDrawRect_ = false;
};
