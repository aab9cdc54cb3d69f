/*
 * Holds which cells of a matrix are selected, with an anchor from which extensions and arrow moves
 * start. Clicks, drags and arrows replace or edit the set; a cell outside the layout changes
 * nothing, so reset has to supply the layout first.
 */
#include "LumoMatrixSelection.h"

#include <algorithm>

void LumoMatrixSelection::reset(LumoGridLayout const& layout)
{
    layout_ = layout;
    selected_.clear();
    anchor_ = 0;
}

void LumoMatrixSelection::click(std::size_t cell, Click kind)
{
    if (!valid(cell))
        return;
    switch (kind) {
    case Click::Plain:
        select(cell);
        break;
    case Click::Extend: {
        // With 4 columns and the anchor at 2, extending to 5 takes 2, 3, 4 and 5 in reading order,
        // not a rectangle; extending next to 0 takes 0 to 2.
        std::size_t const from = selected_.empty() ? cell : anchor_;
        selected_.clear();
        for (std::size_t c = std::min(from, cell); c <= std::max(from, cell); ++c)
            selected_.insert(c);
        // The anchor stays where the extension started.
        anchor_ = from;
        break;
    }
    case Click::Toggle:
        if (!selected_.erase(cell))
            selected_.insert(cell);
        // The anchor moves here even when the cell was just removed.
        anchor_ = cell;
        break;
    }
}

void LumoMatrixSelection::dragRectangle(std::size_t from, std::size_t to)
{
    if (!valid(from) || !valid(to))
        return;
    // Corners 1 and 6 in 4 columns give rows 0 to 1 and columns 1 to 2: cells 1, 2, 5 and 6.
    int const top = std::min(layout_.rowOf(from), layout_.rowOf(to));
    int const bottom = std::max(layout_.rowOf(from), layout_.rowOf(to));
    int const left = std::min(layout_.columnOf(from), layout_.columnOf(to));
    int const right = std::max(layout_.columnOf(from), layout_.columnOf(to));
    selected_.clear();
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column)
            selected_.insert(static_cast<std::size_t>(row) * static_cast<std::size_t>(layout_.columns) +
                             static_cast<std::size_t>(column));
    anchor_ = from;
}

void LumoMatrixSelection::move(Arrow arrow)
{
    if (selected_.empty())
        return;
    auto const columns = static_cast<std::size_t>(layout_.columns);
    std::size_t const at = anchor_;
    std::size_t next = at;
    switch (arrow) {
    case Arrow::Left:
        // Cell numbers are unsigned, so Left and Up must stop before a subtraction that would
        // wrap. Left and Right run on across rows: with 4 columns, 4 goes to 3.
        if (at == 0)
            return;
        next = at - 1;
        break;
    case Arrow::Right:
        next = at + 1;
        break;
    case Arrow::Up:
        if (at < columns)
            return;
        next = at - columns;
        break;
    case Arrow::Down:
        next = at + columns;
        break;
    }
    if (valid(next))
        select(next);
}

void LumoMatrixSelection::selectAll()
{
    selected_.clear();
    for (std::size_t c = 0; c < layout_.cellCount(); ++c)
        selected_.insert(c);
}

void LumoMatrixSelection::deselectAll()
{
    selected_.clear();
}

void LumoMatrixSelection::select(std::size_t cell)
{
    if (!valid(cell))
        return;
    selected_ = {cell};
    anchor_ = cell;
}

void LumoMatrixSelection::add(std::size_t cell)
{
    if (!valid(cell))
        return;
    selected_.insert(cell);
    // The cell added last is where the next arrow starts.
    anchor_ = cell;
}
