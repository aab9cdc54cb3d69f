/*
 * Stacks panes in a column, draws each one's title bar and triangle, and turns a click in the bar
 * into collapsing or expanding. A pane lends its views to the column while it is listed there and
 * gets them back on removal. Changes of size travel as a notification, on which the column sizes
 * its cells, lays them out and then places the views. The metadata column fills itself from a
 * display mode, at awakening and whenever the stored mode changes: it empties itself, adds that
 * mode's panes and lays out again.
 */
#include "ConverterApplication/interface/metadata/LumoCollapsibleViews.h"

#include "ConverterApplication/interface/metadata/LumoMetadataGeometry.h"
#include "Foundation/UserDefaults.h"

#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The title bar's shading and the disclosure triangle: right while the pane
// is collapsed, down while it is expanded, darker while the mouse is down.
class LumoCollapsibleCell : public LumoArrayViewCell {
public:
    void drawWithFrame(QPainter& painter, QRectF const& frame, LumoArrayView& view) override
    {
        // The cast holds because this cell is made only by the column's own makeCell.
        auto& column = static_cast<LumoCollapsibleArrayView&>(view);
        auto const& panes = column.paneController().arrangedObjects();
        if (representedIndex >= panes.size())
            return;
        bool const collapsed = panes[representedIndex]->collapsed();
        bool const tracking = column.trackedPane() == representedIndex;
        QRectF const bar = LumoCollapsibleGeometry::titleBarRect(frame);
        QLinearGradient shade(bar.topLeft(), bar.bottomLeft());
        shade.setColorAt(0.0, QColor(238, 238, 238));
        shade.setColorAt(1.0, QColor(206, 206, 206));
        painter.fillRect(bar, shade);
        painter.setPen(QColor(170, 170, 170));
        // Half a pixel above the edge, so that the one-pixel line falls inside the bar.
        painter.drawLine(bar.bottomLeft() - QPointF(0, 0.5), bar.bottomRight() - QPointF(0, 0.5));

        QRectF const box = LumoCollapsibleGeometry::disclosureRect(frame).adjusted(2, 2, -2, -2);
        QPainterPath triangle;
        if (collapsed) {
            triangle.moveTo(box.left() + 1, box.top());
            triangle.lineTo(box.right(), box.center().y());
            triangle.lineTo(box.left() + 1, box.bottom());
        } else {
            triangle.moveTo(box.left(), box.top() + 1);
            triangle.lineTo(box.right(), box.top() + 1);
            triangle.lineTo(box.center().x(), box.bottom());
        }
        triangle.closeSubpath();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(triangle, tracking ? QColor(40, 40, 40) : QColor(100, 100, 100));
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
};

} // namespace

LumoCollapsibleSubview::LumoCollapsibleSubview(QWidget* expandedView, QWidget* collapsedView, QWidget* labelView,
                                               Foundation::UserDefaults* defaults, QWidget* parent)
    : QWidget(parent), expandedView_(expandedView), collapsedView_(collapsedView), labelView_(labelView),
      defaults_(defaults)
{
    for (QWidget* view : {expandedView_, collapsedView_, labelView_}) {
        if (view == nullptr)
            continue;
        view->setParent(this);
        view->hide();
    }
    // An explicit hide also holds when the parent is shown later; the pane itself stays out of
    // sight while its views stand in the column.
    hide();
}

LumoCollapsibleObject& LumoCollapsibleSubview::collapsibleObject()
{
    // Made on first use and then kept at one address, which the column's controller stores and
    // compares as the pane's identity.
    if (!object_) {
        object_.emplace(defaults_);
        object_->owner = this;
        object_->expandedView = expandedView_;
        object_->collapsedView = collapsedView_;
        object_->labelView = labelView_;
        object_->content = expandedView_;
    }
    return *object_;
}

LumoCollapsibleArrayView::LumoCollapsibleArrayView(QWidget* parent) : LumoArrayView(parent)
{
    watchParent();
    // The column never selects a pane.
    panes_.setAvoidsEmptySelection(false);
    panes_.setSelectsInsertedObjects(false);
    setArrayController(&panes_);
    // Toggling a pane and a content's own resize both arrive here, so one path does the layout for
    // either.
    boundsObservation_ = Foundation::NotificationCenter::defaultCenter().addObserver(
        kLumoCollapsibleCellBoundsChangedNotification, nullptr,
        [this](Foundation::Notification const&) { cellBoundsChanged(); });
}

LumoCollapsibleArrayView::~LumoCollapsibleArrayView()
{
    // Ended first, so that no notification starts a layout while the views are being handed back.
    boundsObservation_.remove();
    if (watchedParent_ != nullptr)
        watchedParent_->removeEventFilter(this);
    // The panes' views go back to their panes, which outlive the column or
    // are its children (deleted after this).
    for (LumoCollapsibleObject* object : panes_.content())
        returnViewsOf(*object);
    // The base class outlives panes_, so it has to let go of the controller before that member is
    // destroyed.
    setArrayController(nullptr);
}

void LumoCollapsibleArrayView::addObject(LumoCollapsibleSubview& pane, std::string const& name)
{
    LumoCollapsibleObject& object = pane.collapsibleObject();
    object.setName(name);
    // Not idle: the getter prefers the default stored under the name just set, and the setter
    // copies it into the flag. With no entry yet, the flag's value becomes the stored one.
    object.setCollapsed(object.collapsed());
    object.setCollapsedHeight(LumoCollapsibleGeometry::kCollapsedHeight);
    showViewsOf(object);
    panes_.addObject(&object);
}

void LumoCollapsibleArrayView::removeObject(LumoCollapsibleSubview& pane)
{
    LumoCollapsibleObject& object = pane.collapsibleObject();
    // Without this test, removing a pane that another column lists would pull its views out of
    // that column.
    if (!containsObject(pane))
        return;
    returnViewsOf(object);
    panes_.removeObject(&object);
}

bool LumoCollapsibleArrayView::containsObject(LumoCollapsibleSubview& pane) const
{
    auto const& content = panes_.content();
    // Compares addresses, and creates the pane's object if nothing has asked for it yet.
    return std::find(content.begin(), content.end(), &pane.collapsibleObject()) != content.end();
}

void LumoCollapsibleArrayView::removeAllObjects()
{
    // Runs while the controller still lists the panes, since emptying it drops the pointers needed
    // to find their views.
    for (LumoCollapsibleObject* object : panes_.content())
        returnViewsOf(*object);
    panes_.setContent({});
    cellBoundsChanged();
}

void LumoCollapsibleArrayView::cellBoundsChanged()
{
    // The order counts: the views are placed in the frames that the two steps before have settled.
    sizeToCells();
    layoutCells();
    placeViews();
    update();
}

void LumoCollapsibleArrayView::setPaneCollapsed(LumoCollapsibleObject& pane, bool collapsed)
{
    // Written first, because showViewsOf reads the state back to choose the view.
    pane.setCollapsed(collapsed);
    showViewsOf(pane);
    Foundation::NotificationCenter::defaultCenter().post(kLumoCollapsibleCellBoundsChangedNotification, this);
}

void LumoCollapsibleArrayView::showViewsOf(LumoCollapsibleObject& pane)
{
    bool const collapsed = pane.collapsed();
    QWidget* const shown = collapsed ? pane.collapsedView : pane.expandedView;
    QWidget* const hidden = collapsed ? pane.expandedView : pane.collapsedView;
    if (hidden != nullptr) {
        // Taken off before the view leaves, so that its later resizes no longer make the column
        // lay out.
        hidden->removeEventFilter(this);
        hidden->setParent(pane.owner);
        hidden->hide();
    }
    pane.content = shown;
    if (shown != nullptr) {
        shown->setParent(this);
        shown->installEventFilter(this);
        // Qt hides a widget when its parent changes, so it must be shown explicitly.
        shown->show();
    }
    if (pane.labelView != nullptr) {
        // Collapsed, the summary takes the label's place.
        pane.labelView->setParent(collapsed ? pane.owner : this);
        pane.labelView->setVisible(!collapsed);
    }
}

void LumoCollapsibleArrayView::returnViewsOf(LumoCollapsibleObject& pane)
{
    for (QWidget* view : {pane.expandedView, pane.collapsedView, pane.labelView}) {
        if (view == nullptr)
            continue;
        view->removeEventFilter(this);
        view->setParent(pane.owner);
        view->hide();
    }
}

void LumoCollapsibleArrayView::placeViews()
{
    // The setGeometry calls below resize the contents, whose events come back through eventFilter;
    // the flag keeps them from asking for yet another layout.
    placing_ = true;
    auto const& panes = panes_.arrangedObjects();
    LumoArrayLayout const layout = layoutOfContent();
    for (std::size_t i = 0; i < panes.size(); ++i) {
        LumoCollapsibleObject& pane = *panes[i];
        QRectF const frame = layout.rectForObjectAtIndex(i);
        bool const collapsed = pane.collapsed();
        if (pane.content != nullptr) {
            QRectF const content = LumoCollapsibleGeometry::contentRect(frame, collapsed);
            // The content keeps its own height unless the pane grows.
            double const height = collapsed || pane.growable() ? content.height()
                                                               : std::min<double>(pane.content->height(), content.height());
            // Where the frame leaves 120, an expanded content 80 high stays 80, one 150 high is
            // cut to 120, and a growable one gets the full 120.
            pane.content->setGeometry(QRectF(content.topLeft(), QSizeF(content.width(), height)).toAlignedRect());
        }
        if (!collapsed && pane.labelView != nullptr)
            pane.labelView->setGeometry(LumoCollapsibleGeometry::labelRect(frame).toAlignedRect());
    }
    placing_ = false;
}

bool LumoCollapsibleArrayView::event(QEvent* event)
{
    // A scroll area reparents the column when it takes it over; without this the filter would stay
    // on the former parent.
    if (event->type() == QEvent::ParentChange)
        watchParent();
    return LumoArrayView::event(event);
}

void LumoCollapsibleArrayView::watchParent()
{
    if (watchedParent_ != nullptr)
        watchedParent_->removeEventFilter(this);
    watchedParent_ = parentWidget();
    if (watchedParent_ != nullptr)
        watchedParent_->installEventFilter(this);
}

bool LumoCollapsibleArrayView::eventFilter(QObject* watched, QEvent* event)
{
    // The parent's resize changes both the width to span and the height to fill. The early return
    // keeps it from being taken for a pane's content below.
    if (watched == watchedParent_) {
        if (event->type() == QEvent::Resize) {
            resize(watchedParent_->width(), height());
            cellBoundsChanged();
        }
        return LumoArrayView::eventFilter(watched, event);
    }
    // A pane's content that changes its size asks the column to lay out again.
    if (event->type() == QEvent::Resize && !placing_)
        Foundation::NotificationCenter::defaultCenter().post(kLumoCollapsibleCellBoundsChangedNotification, this);
    return LumoArrayView::eventFilter(watched, event);
}

std::unique_ptr<LumoArrayViewCell> LumoCollapsibleArrayView::makeCell()
{
    return std::make_unique<LumoCollapsibleCell>();
}

LumoPaneColumnLayout LumoCollapsibleArrayView::paneLayout() const
{
    LumoPaneColumnLayout layout;
    for (LumoCollapsibleObject* pane : panes_.arrangedObjects())
        layout.panes.push_back(pane);
    // The column spans what shows it: its own width drops to nothing while
    // it holds no panes (a change of mode empties it first).
    layout.viewWidth = parentWidget() != nullptr ? parentWidget()->width() : width();
    layout.visibleHeight = parentWidget() != nullptr ? parentWidget()->height() : 0.0;
    return layout;
}

QSizeF LumoCollapsibleArrayView::sizeOfObjectAtIndex(std::size_t index) const
{
    return paneLayout().sizeOfObjectAtIndex(index);
}

void LumoCollapsibleArrayView::mousePressEvent(QMouseEvent* event)
{
    // Never a selection: only the title bar answers, on release.
    tracked_.reset();
    std::optional<std::size_t> const hit = objectIndexAtLocation(event->position());
    if (!hit || *hit >= panes_.arrangedCount())
        return;
    if (!LumoCollapsibleGeometry::titleBarRect(layoutOfContent().rectForObjectAtIndex(*hit)).contains(event->position()))
        return;
    tracked_ = hit;
    repaint();
}

void LumoCollapsibleArrayView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!tracked_)
        return;
    std::size_t const index = *tracked_;
    // Cleared before the repaint, so that the triangle is drawn in its lighter shade again.
    tracked_.reset();
    repaint();
    // The panes may have changed between press and release, so the index is tested anew.
    if (index >= panes_.arrangedCount())
        return;
    // Releasing outside the pressed pane's own bar cancels the click.
    if (!LumoCollapsibleGeometry::titleBarRect(layoutOfContent().rectForObjectAtIndex(index)).contains(event->position()))
        return;
    LumoCollapsibleObject& pane = *panes_.arrangedObjects()[index];
    setPaneCollapsed(pane, !pane.collapsed());
}

LumoCollapsibleMetadataView::LumoCollapsibleMetadataView(Foundation::UserDefaults* defaults, QWidget* parent)
    : LumoCollapsibleArrayView(parent), defaults_(defaults)
{
    setOrientation(LumoArrayLayout::Orientation::Column);
    // Until the outlets are set, a change of mode finds only null panes and lists nothing.
    modeObservation_ = this->defaults().addObserver(kLumoMetadataDisplayModeKey,
                                                    [this](Foundation::UserDefaults::Change const& change) {
                                                        setMetadataDisplayMode(
                                                            static_cast<int>(change.newValue.integerValue()));
                                                    });
}

Foundation::UserDefaults& LumoCollapsibleMetadataView::defaults() const
{
    return defaults_ ? *defaults_ : Foundation::UserDefaults::standard();
}

void LumoCollapsibleMetadataView::awakeFromNib()
{
    // Takes the widest expanded view: widths of 220, 260 and 240 give 260. It is measured before
    // the first layout, after which the contents have the column's width instead of their own.
    minimumWidth_ = 0.0;
    for (LumoCollapsibleSubview* view : panes_)
        if (view != nullptr && view->expandedView() != nullptr)
            minimumWidth_ = std::max<double>(minimumWidth_, view->expandedView()->width());
    setMetadataDisplayMode(static_cast<int>(defaults().integerForKey(kLumoMetadataDisplayModeKey)));
}

void LumoCollapsibleMetadataView::setMetadataDisplayMode(int mode)
{
    // Emptied first, because a pane that both the old and the new mode show would otherwise be
    // listed twice.
    removeAllObjects();
    displayMode_ = mode;
    for (LumoMetadataPanes::PaneRow const& row : LumoMetadataPanes::panesForMode(mode)) {
        LumoCollapsibleSubview* const view = pane(row.pane);
        if (view == nullptr)
            continue;
        // Growing belongs to the pane's place in this mode, so it is set anew each time, before
        // the pane is listed and measured.
        view->setGrowable(row.growable);
        addObject(*view, row.name);
    }
    reconnectCells();
    cellBoundsChanged();
}

bool LumoCollapsibleMetadataView::isItemContentVisible(LumoCollapsibleSubview* view)
{
    // A pane the present mode leaves out counts as not visible, whatever its stored collapsed
    // state says.
    return view != nullptr && containsObject(*view) && !view->collapsibleObject().collapsed();
}

LumoPaneColumnLayout LumoCollapsibleMetadataView::paneLayout() const
{
    LumoPaneColumnLayout layout = LumoCollapsibleArrayView::paneLayout();
    layout.minimumWidth = minimumWidth_;
    return layout;
}
