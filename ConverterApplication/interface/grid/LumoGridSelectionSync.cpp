/*
 * Keeps two selections, the matrix's and the array controller's, in step without looping. A
 * gesture changes the cells first, redraws, then hands the selected clips to the controller; a
 * change seen in the controller travels the other way and may scroll. Both paths read the clip
 * list that layOut fills from the arranged objects, so cell i stands for arranged object i. Scoped
 * flags record which direction is running, and the observer and the scroll check consult them.
 */
#include "LumoGridSelectionSync.h"

#include "Foundation/Exception.h"

#include <algorithm>

namespace {

// Sets a flag for a scope, cleared however the scope ends.
class GridFlag {
public:
    explicit GridFlag(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    // Puts back the earlier value, so an inner scope on a flag already set leaves it set for the
    // outer one.
    ~GridFlag() { flag_ = was_; }
    GridFlag(GridFlag const&) = delete;
    GridFlag& operator=(GridFlag const&) = delete;

private:
    bool& flag_;
    bool was_;
};

} // namespace

LumoGridSelectionSync::LumoGridSelectionSync(Hooks hooks) : hooks_(std::move(hooks)) {}

LumoGridSelectionSync::~LumoGridSelectionSync()
{
    // The observers capture this, so they must go first; a controller still set here has to be
    // alive.
    unobserve();
}

void LumoGridSelectionSync::setController(Controller* controller)
{
    // The tokens belong to the old controller, so they are removed before the pointer changes.
    unobserve();
    controller_ = controller;
    observe();
    layOut(cells_.layout(), true);
}

void LumoGridSelectionSync::observe()
{
    if (controller_ == nullptr)
        return;
    selectionToken_ = controller_->addObserver(AppKit::SelectionKey, [this](Foundation::Observable::Change const&) {
        controllerSelectionChanged();
    });
    arrangedToken_ = controller_->addObserver(AppKit::ArrangedObjectsKey, [this](Foundation::Observable::Change const&) {
        // A callback that is set replaces the layout here; otherwise the counts stay and the clips
        // are read again.
        if (arrangedObjectsChanged)
            arrangedObjectsChanged();
        else
            layOut(cells_.layout(), true);
    });
}

void LumoGridSelectionSync::unobserve()
{
    if (controller_ == nullptr)
        return;
    controller_->removeObserver(selectionToken_);
    controller_->removeObserver(arrangedToken_);
    selectionToken_ = arrangedToken_ = 0;
}

bool LumoGridSelectionSync::layOut(LumoGridLayout const& layout, bool force)
{
    LumoGridLayout const& now = cells_.layout();
    // Cell size is not compared: a change of size alone needs force.
    if (!force && layout.columns == now.columns && layout.rows == now.rows && clips_.size() == layout.cellCount())
        return false;
    cells_.reset(layout);
    clips_.assign(layout.cellCount(), nullptr);
    if (controller_ != nullptr) {
        Controller::Objects const& arranged = controller_->arrangedObjects();
        // Surplus cells stay null at the end, and clips beyond the last cell are left out until a
        // larger layout. The selection is applied after this, as it checks positions against these
        // clips.
        std::copy_n(arranged.begin(), std::min(arranged.size(), clips_.size()), clips_.begin());
    }
    ++layouts_;
    applyControllerSelectionToCells();
    if (hooks_.redisplay)
        hooks_.redisplay();
    return true;
}

std::size_t LumoGridSelectionSync::cellOfClip(LumoMediaObject const* clip) const
{
    // Null would match an empty cell, hence the second test; no match answers the cell count.
    for (std::size_t i = 0; i < clips_.size(); ++i)
        if (clips_[i].get() == clip && clip != nullptr)
            return i;
    return clips_.size();
}

LumoGridSelectionSync::Clips LumoGridSelectionSync::selectedObjects() const
{
    Clips clips;
    for (std::size_t const cell : cells_.selected())
        if (Clip const& clip = clipOfCell(cell))
            clips.push_back(clip);
    return clips;
}

void LumoGridSelectionSync::applyCellSelectionToController()
{
    if (controller_ == nullptr)
        return;
    // A selection notice arriving during this call is taken for an echo and ignored.
    GridFlag const flag(applyingCellSelectionToController_);
    controller_->setSelectedObjects(selectedObjects());
}

void LumoGridSelectionSync::applyControllerSelectionToCells()
{
    if (clips_.empty() || controller_ == nullptr)
        return;
    GridFlag const flag(applyingControllerSelectionToCells_);
    std::vector<std::size_t> const positions = controller_->selectionIndexes();
    cells_.deselectAll();
    for (std::size_t const position : positions) {
        if (position >= clips_.size()) {
            Foundation::log("Exception: i=%zu, count=%zu", position, clips_.size());
            continue;
        }
        cells_.add(position);
    }
    if (hooks_.redisplay)
        hooks_.redisplay();
    // The flag above vetoes this scroll unless an observed selection change is being handled, so a
    // plain relayout leaves the view where it is.
    if (!positions.empty() && positions.front() < clips_.size())
        requestScroll(positions.front());
}

void LumoGridSelectionSync::controllerSelectionChanged()
{
    // The grid's own change coming back.
    if (applyingCellSelectionToController_)
        return;
    GridFlag const flag(inObserveSelectionChange_);
    applyControllerSelectionToCells();
}

bool LumoGridSelectionSync::scrollAllowed() const
{
    // Must come first: a change observed in the controller also sets the applying flag tested
    // below.
    if (inObserveSelectionChange_)
        return true;
    return !(applyingCellSelectionToController_ || applyingControllerSelectionToCells_ || inSelectAll_);
}

void LumoGridSelectionSync::requestScroll(std::size_t cell)
{
    if (scrollAllowed() && hooks_.scrollToCell)
        hooks_.scrollToCell(cell);
}

void LumoGridSelectionSync::click(std::size_t cell, LumoMatrixSelection::Click kind)
{
    cells_.click(cell, kind);
    if (hooks_.redisplay)
        hooks_.redisplay();
    applyCellSelectionToController();
}

void LumoGridSelectionSync::clickOutsideCells()
{
    cells_.deselectAll();
    if (hooks_.redisplay)
        hooks_.redisplay();
    applyCellSelectionToController();
}

void LumoGridSelectionSync::dragRectangle(std::size_t from, std::size_t to)
{
    cells_.dragRectangle(from, to);
    if (hooks_.redisplay)
        hooks_.redisplay();
    applyCellSelectionToController();
}

void LumoGridSelectionSync::arrow(LumoMatrixSelection::Arrow arrow)
{
    std::size_t clips = 0;
    // Clips fill the cells from the front, so the first null ends them.
    while (clips < clips_.size() && clips_[clips])
        ++clips;
    if (clips == 0)
        return;
    if (cells_.empty()) {
        bool const backwards = arrow == LumoMatrixSelection::Arrow::Left || arrow == LumoMatrixSelection::Arrow::Up;
        cells_.select(backwards ? clips - 1 : 0);
    } else {
        cells_.move(arrow);
        // Never onto a cell without a clip.
        std::vector<std::size_t> const selected = cells_.selected();
        // With 10 clips in 12 cells, a move landing on cell 11 selects cell 9 instead.
        if (!selected.empty() && !clipOfCell(selected.front()))
            cells_.select(clips - 1);
    }
    if (hooks_.redisplay)
        hooks_.redisplay();
    std::vector<std::size_t> const selected = cells_.selected();
    // Asked for directly, because the controller's echo is ignored and would not scroll.
    if (!selected.empty())
        requestScroll(selected.front());
    applyCellSelectionToController();
}

void LumoGridSelectionSync::selectAll()
{
    GridFlag const flag(inSelectAll_);
    cells_.selectAll();
    if (hooks_.redisplay)
        hooks_.redisplay();
    applyCellSelectionToController();
}

void LumoGridSelectionSync::selectCell(std::size_t cell)
{
    if (!clipOfCell(cell)) {
        applyControllerSelectionToCells();
        return;
    }
    if (inDrawRect_)
        return;
    cells_.select(cell);
    if (hooks_.redisplay)
        hooks_.redisplay();
    applyCellSelectionToController();
}
