// The grid's selection in list mode, over its row-by-column cells: a click
// selects one cell, Shift extends from the anchor, the toggle modifier
// (Command on the design's keyboard, Control under our key policy) adds or
// removes one, a rectangle dragged selects every cell it touches, arrows
// move within the matrix. Cells are numbered row by row. Plain state, tested
// without drawing.
#pragma once

#include "LumoGridLayout.h"

#include <cstddef>
#include <set>
#include <vector>

class LumoMatrixSelection {
public:
    enum class Click { Plain, Extend, Toggle };
    enum class Arrow { Left, Right, Up, Down };

    // A new matrix: nothing selected.
    void reset(LumoGridLayout const& layout);
    LumoGridLayout const& layout() const { return layout_; }

    void click(std::size_t cell, Click kind);
    // The cells of the rectangle between the two cells (both included).
    void dragRectangle(std::size_t from, std::size_t to);
    // From the last selected cell (the anchor); nothing when nothing is
    // selected or the move would leave the matrix.
    void move(Arrow arrow);
    void selectAll();
    void deselectAll();
    // One cell alone.
    void select(std::size_t cell);
    // Adds a cell, for a selection rebuilt cell by cell.
    void add(std::size_t cell);

    std::vector<std::size_t> selected() const { return {selected_.begin(), selected_.end()}; }
    bool isSelected(std::size_t cell) const { return selected_.count(cell) != 0; }
    bool empty() const { return selected_.empty(); }

private:
    bool valid(std::size_t cell) const { return cell < layout_.cellCount(); }
    LumoGridLayout layout_;
    std::set<std::size_t> selected_;
    std::size_t anchor_ = 0;
};
