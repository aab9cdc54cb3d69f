/*
 * A QSplitter whose divider obeys two delegates and whose pane extents are saved and restored
 * under a name. A drag runs from Handle through constrainedDividerPosition to moveSplitter, whose
 * signal records the extents in laidOut_ and stores them. resizeEvent shares a new size out of
 * laidOut_ by way of LumoSplitResize, so code that lays out the panes has to refresh laidOut_ or
 * the next resize starts from old proportions. While loadPending_ is set nothing is stored, which
 * keeps the saved layout intact until readLayout has applied it.
 */
#include "LumoSplitView.h"

#include "ConverterApplication/interface/splits/LumoSplitLayoutStore.h"
#include "ConverterApplication/interface/splits/LumoSplitResize.h"
#include "Foundation/Exception.h"
#include "Foundation/UserDefaults.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QSplitterHandle>

#include <algorithm>

#include <cmath>
#include <optional>
#include <vector>

namespace {

// Where the stored frames put the divider of two panes: the first pane's
// frame gives it, else the second's; then both minimums hold where there
// is room (the second's first), and a collapsed pane takes no room at all.
std::optional<int> splitViewDivider(std::vector<std::optional<LumoSplitLayoutEntry>> const& entries,
                                    LumoSplitConstraints const& rules, int extent, int divider, bool oneCollapses,
                                    bool twoCollapses)
{
    bool const vertical = rules.verticalDivider();
    // Positions count the panes' room without the divider: 1024 with a divider of 1 leaves 1023.
    double const total = std::max(0, extent - divider);
    auto const along = [&](std::size_t i) { return vertical ? entries[i]->frame.width : entries[i]->frame.height; };
    bool const one = !entries.empty() && entries[0];
    bool const two = entries.size() > 1 && entries[1];
    if (!one && !two)
        return std::nullopt;
    // If only the second frame was read, the first pane gets what that one leaves: 1023 - 773 =
    // 250.
    double position = one ? along(0) : total - along(1);
    double const low = vertical ? rules.firstMinimum().width : rules.firstMinimum().height;
    double const high = total - (vertical ? rules.secondMinimum().width : rules.secondMinimum().height);
    // The upper limit is applied after the lower, so the second minimum wins when both do not fit.
    // The outer max covers an upper limit below 0.
    position = std::max(0.0, std::min(std::max(position, low), high));
    // A pane stored as collapsed that may no longer collapse keeps the bounded position instead.
    if (one && entries[0]->collapsed && oneCollapses)
        position = 0;
    else if (two && entries[1]->collapsed && twoCollapses)
        position = total;
    return static_cast<int>(std::lround(position));
}

} // namespace

// Drags the divider within what the delegates allow; QSplitter's own rules
// know only the panes' widgets.
class LumoSplitView::Handle : public QSplitterHandle {
public:
    Handle(Qt::Orientation orientation, LumoSplitView* split) : QSplitterHandle(orientation, split), split_(split) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Where the handle was gripped. Without subtracting it, the divider would jump to the
        // cursor at the first move.
        if (event->button() == Qt::LeftButton)
            offset_ = along(event->position().toPoint());
        QSplitterHandle::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        // Measured in the split view's coordinates, because the handle itself travels during the
        // drag and its local positions shift with it.
        int const proposed = along(split_->mapFromGlobal(event->globalPosition().toPoint())) - offset_;
        // The base class's move handler is not called, as it would move the divider to a position
        // the delegates have not limited.
        moveSplitter(split_->constrainedDividerPosition(proposed));
    }

private:
    int along(QPoint point) const { return orientation() == Qt::Horizontal ? point.x() : point.y(); }

    LumoSplitView* split_;
    int offset_ = 0;
};

// The defaults are held by reference, so an object passed in must outlive the split view.
LumoSplitView::LumoSplitView(Qt::Orientation orientation, QWidget* parent, Foundation::UserDefaults* defaults)
    : QSplitter(orientation, parent), defaults_(defaults != nullptr ? *defaults : Foundation::UserDefaults::standard())
{
    // Panes start out not collapsible; applyConstraints then permits it for those whose delegate
    // agrees.
    setChildrenCollapsible(false);
    // The divider moves as it is dragged, through the handle's constraints.
    setOpaqueResize(true);
    // setSizes() does not emit this signal, so the methods that call it update laidOut_ and store
    // for themselves.
    QObject::connect(this, &QSplitter::splitterMoved, this, [this] {
        laidOut_ = sizes();
        storeLayout();
    });
}

LumoSplitView::~LumoSplitView() = default;

void LumoSplitView::setSubviewOneSizeDelegate(LumoSplitViewChildConstraints const* delegate)
{
    one_ = delegate;
    applyConstraints();
}

void LumoSplitView::setSubviewTwoSizeDelegate(LumoSplitViewChildConstraints const* delegate)
{
    two_ = delegate;
    applyConstraints();
}

LumoSplitConstraints LumoSplitView::constraints() const
{
    // Qt::Horizontal places the panes side by side, which makes the divider a vertical one.
    return LumoSplitConstraints(orientation() == Qt::Horizontal, one_, two_, handleWidth());
}

LumoSplitViewChildSize LumoSplitView::splitViewChildMinimumSize() const
{
    return constraints().minimumSize();
}

bool LumoSplitView::splitViewChildCanCollapse() const
{
    return constraints().canCollapse();
}

QSplitterHandle* LumoSplitView::createHandle()
{
    // The split view is the handle's parent and deletes it.
    return new Handle(orientation(), this);
}

int LumoSplitView::constrainedDividerPosition(int proposed) const
{
    LumoSplitConstraints const rules = constraints();
    int const limit = std::max(0, (orientation() == Qt::Horizontal ? width() : height()) - handleWidth());
    // Without a first delegate this returns the proposal, so nothing is raised below; without a
    // second one the upper limit is the full range.
    double const low = rules.constrainMinCoordinate(proposed);
    double const high = rules.constrainMaxCoordinate(limit);
    double position = proposed;
    // With a minimum of 180, a position of 100 becomes 180, while 60, under half of it, becomes 0
    // if the pane may collapse.
    if (position < low)
        position = rules.canCollapseSubview(0) && position < low / 2 ? 0 : low;
    // Tests the position the first rule produced, so the second pane has the last word. With a
    // limit of 1023 and a minimum of 300 the divider stops at 723, and the pane collapses only
    // beyond 873.
    if (position > high)
        position = rules.canCollapseSubview(1) && position > high + (limit - high) / 2 ? limit : high;
    // The clamp is needed for a split view smaller than the second minimum, where the upper limit
    // is negative.
    return static_cast<int>(std::lround(std::clamp(position, 0.0, double(limit))));
}

// A pane's collapsibility is QSplitter's too, so that a collapsed pane
// keeps its extent of 0 when the sizes are set.
void LumoSplitView::applyConstraints()
{
    // Delegates may be set before the panes are added: the loop stops at the panes present, and
    // readLayout applies the rules again.
    LumoSplitConstraints const rules = constraints();
    for (int i = 0; i < 2 && i < count(); ++i)
        setCollapsible(i, rules.canCollapseSubview(i));
}

void LumoSplitView::setAutosaveLayoutName(std::string const& name)
{
    if (name == name_)
        return;
    name_ = name;
    loadLayout();
}

void LumoSplitView::storeLayout()
{
    // With a load pending, the present sizes would overwrite the very layout that is about to be
    // read.
    if (name_.empty() || loadPending_)
        return;
    bool const vertical = orientation() == Qt::Horizontal;
    QList<int> const extents = sizes();
    std::vector<LumoSplitLayoutEntry> entries;
    // Running start of the next frame: extents 250 and 773 with a divider of 1 give starts 0 and
    // 251.
    double at = 0;
    for (int i = 0; i < extents.size(); ++i) {
        double const along = extents[i];
        LumoLayoutRect const frame = vertical ? LumoLayoutRect{at, 0, along, double(height())}
                                        : LumoLayoutRect{0, at, double(width()), along};
        entries.push_back({frame, extents[i] == 0});
        at += along + handleWidth();
    }
    defaults_.setObject(LumoSplitLayoutStore::layoutValue(entries), LumoSplitLayoutStore::keyForLayoutName(name_));
}

void LumoSplitView::loadLayout()
{
    if (name_.empty())
        return;
    // Frames are held inside the split view's size: until it is shown it
    // has none worth the name, and the layout is read at its first.
    if (!isVisible()) {
        loadPending_ = true;
        return;
    }
    readLayout();
}

void LumoSplitView::showEvent(QShowEvent* event)
{
    QSplitter::showEvent(event);
    // This or resizeEvent reads the layout, whichever comes first; the cleared flag makes the
    // other skip it.
    if (loadPending_)
        readLayout();
}

void LumoSplitView::readLayout()
{
    // Cleared before the work, because storeLayout at the end returns early while it is set.
    loadPending_ = false;
    ++loads_;
    applyConstraints();
    LumoSplitConstraints const rules = constraints();
    // One size per pane, as entriesToLoad takes no more entries than it is given minimums. Panes
    // past the second would have no minimum.
    std::vector<LumoSplitViewChildSize> minimums(static_cast<std::size_t>(count()));
    if (!minimums.empty())
        minimums[0] = rules.firstMinimum();
    if (minimums.size() > 1)
        minimums[1] = rules.secondMinimum();
    bool const vertical = rules.verticalDivider();
    auto const entries =
        LumoSplitLayoutStore::entriesToLoad(defaults_.objectForKey(LumoSplitLayoutStore::keyForLayoutName(name_)),
                                            {double(width()), double(height())}, minimums);
    int const extent = vertical ? width() : height();
    // If the stored value yields no usable frame, or there are not exactly two panes, the current
    // sizes stay.
    if (count() == 2) {
        if (std::optional<int> const first =
                splitViewDivider(entries, rules, extent, handleWidth(), isCollapsible(0), isCollapsible(1)))
            setSizes({*first, std::max(0, extent - handleWidth()) - *first});
    }
    laidOut_ = sizes();
    // The panes were laid out afresh, as after any resize of them.
    storeLayout();
}

void LumoSplitView::collapseSubviewAt(int index)
{
    QList<int> extents = sizes();
    if (index < 0 || index >= extents.size() || extents[index] == 0)
        return;
    int const freed = extents[index];
    extents[index] = 0;
    // The freed extent goes to the other pane: collapsing the first of 250 and 773 gives 0 and
    // 1023.
    if (extents.size() > 1)
        extents[index == 0 ? 1 : 0] += freed;
    setSizes(extents);
    laidOut_ = sizes();
    storeLayout();
}

bool LumoSplitView::isSubviewCollapsed(int index) const
{
    QList<int> const extents = sizes();
    return index >= 0 && index < extents.size() && extents[index] == 0;
}

void LumoSplitView::resizeEvent(QResizeEvent* event)
{
    // The base class spreads the new size by its own rules, so the extents to share from are those
    // recorded earlier.
    QList<int> const before = laidOut_;
    QSplitter::resizeEvent(event);
    if (loadPending_) {
        readLayout();
        return;
    }
    // Before a first layout is recorded laidOut_ is empty, and QSplitter's distribution stands.
    if (count() == 2 && before.size() == 2) {
        LumoSplitConstraints const rules = constraints();
        bool const vertical = rules.verticalDivider();
        // laidOut_ holds extents along the axis only; the size before the event supplies the other
        // dimension.
        auto const pane = [&](int extent) {
            double const across = vertical ? event->oldSize().height() : event->oldSize().width();
            return vertical ? LumoSplitViewChildSize{double(extent), across}
                            : LumoSplitViewChildSize{across, double(extent)};
        };
        LumoSplitResizeInput input;
        input.verticalDivider = vertical;
        input.first = pane(before[0]);
        input.second = pane(before[1]);
        input.size = {double(event->size().width()), double(event->size().height())};
        input.firstMinimum = rules.firstMinimum();
        input.secondMinimum = rules.secondMinimum();
        // An extent of 0 marks a collapsed pane, whose minimum resize() then leaves out so that it
        // stays closed.
        input.firstCollapsed = before[0] == 0;
        input.secondCollapsed = before[1] == 0;
        input.divider = handleWidth();
        LumoSplitResizeResult const result = LumoSplitResize::resize(input);
        if (result.smallerThanMinimum)
            Foundation::log("Somebody set splitview %s smaller than its minimum size", objectName().toUtf8().constData());
        double const one = vertical ? result.first.width : result.first.height;
        double const two = vertical ? result.second.width : result.second.height;
        setSizes({static_cast<int>(std::lround(one)), static_cast<int>(std::lround(two))});
    }
    // Read back rather than taken from the result, since QSplitter may adjust the sizes it is
    // asked for.
    laidOut_ = sizes();
    storeLayout();
}
