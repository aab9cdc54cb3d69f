/*
 * Shows the full-screen list as a row of thumbnail cells and slides the band holding that row over
 * the top of the screen. A cell asks the bar for its clip each time it is drawn, so the list
 * itself stays in the array controller. Redraw requests and fetch notices go through
 * stripOnMainThread() before any cell is looked at. The band works out its frames with y up, flips
 * them into the parent's coordinates and animates its own geometry between them; the slide model
 * decides whether a slide starts and from which point.
 */
#include "LumoFullScreenNavigationWindow.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/interface/fullscreen/LumoFullScreenHUDWindow.h"
#include "ConverterApplication/interface/grid/LumoImageViewCell.h"
#include "Foundation/RunLoop.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// An array-view cell that draws its clip through a clip cell.
struct LumoStripCell : LumoArrayViewCell {
    explicit LumoStripCell(LumoImageViewCellOwner& owner) : image(owner) {}
    LumoImageViewCell image;
    void drawWithFrame(QPainter& painter, QRectF const& frame, LumoArrayView& view) override
    {
        // The cast relies on the view being the bar whose makeCell() made this cell; no other view
        // makes cells of this type.
        auto& bar = static_cast<LumoFullScreenNavigationBar&>(view);
        std::shared_ptr<LumoMediaObject> clip = bar.clipAtIndex(representedIndex);
        if (image.representedObject() != clip)
            image.setRepresentedObject(std::move(clip));
        image.setHighlighted(highlighted);
        // `clip` may have been moved from above, so the cell is asked instead. An index past the
        // end of the list gave null and draws nothing.
        if (image.representedObject())
            image.drawToScreen(painter, frame);
    }
};

// Runs the work on the bar at once on the main thread; from another, once
// back on the main one, if the bar is still there.
template <class Work>
void stripOnMainThread(LumoFullScreenNavigationBar* bar, Work work)
{
    if (Foundation::RunLoop::isMainThread()) {
        work(*bar);
        return;
    }
    QPointer<LumoFullScreenNavigationBar> const alive(bar);
    // Everything is captured by value, since the caller's frame is gone by the time the queued
    // call runs.
    QMetaObject::invokeMethod(bar, [alive, work] {
        if (alive)
            work(*alive);
    }, Qt::QueuedConnection);
}

} // namespace

LumoFullScreenNavigationBar::LumoFullScreenNavigationBar(QWidget* parent, Foundation::NotificationCenter& center)
    : LumoArrayView(parent)
{
    setOrientation(LumoArrayLayout::Orientation::Row);
    setFocusPolicy(Qt::NoFocus);
    // Posted with the clip as sender, possibly on a worker's thread.
    fetched_ = center.addObserver(kLumoClipAsyncPropertiesFetchComplete, nullptr, [this](Foundation::Notification const& note) {
        // The clip serves only as an address to compare with the listed ones and is not read, so
        // it may be gone when a queued call runs.
        auto const* clip = static_cast<LumoMediaObject const*>(note.object);
        stripOnMainThread(this, [clip](LumoFullScreenNavigationBar& bar) { bar.clipPropertiesFetchComplete(clip); });
    });
}

LumoFullScreenNavigationBar::~LumoFullScreenNavigationBar()
{
    // The observer holds a bare `this`, so it is removed before the bar's members are destroyed.
    fetched_.remove();
}

void LumoFullScreenNavigationBar::setClipsController(ClipsController* controller)
{
    // Set before the base is told, so that clipAtIndex() already answers from the new list if the
    // base asks for cells at once.
    clips_ = controller;
    setArrayController(controller);
}

std::shared_ptr<LumoMediaObject> LumoFullScreenNavigationBar::clipAtIndex(std::size_t index) const
{
    if (clips_ == nullptr || index >= clips_->arrangedCount())
        return nullptr;
    return clips_->arrangedObjects()[index];
}

LumoImageViewCell* LumoFullScreenNavigationBar::imageCellAtIndex(std::size_t index) const
{
    auto* const cell = dynamic_cast<LumoStripCell*>(cellForRepresentedIndex(index));
    return cell ? &cell->image : nullptr;
}

void LumoFullScreenNavigationBar::setThumbnailMagnification(double magnification)
{
    // cellSize() answers with this side, so it has to change before the bar is measured again.
    side_ = LumoStripGeometry::cellSide(magnification);
    sizeToCells();
    update();
}

std::unique_ptr<LumoArrayViewCell> LumoFullScreenNavigationBar::makeCell()
{
    return std::make_unique<LumoStripCell>(*this);
}

QImage* LumoFullScreenNavigationBar::offscreenDrawingImage(QSize size)
{
    // One image serves all cells of the bar, so a cell cannot count on its contents once another
    // has drawn.
    return &lumoGrownScratchImage(scratch_, size, devicePixelRatioF());
}

void LumoFullScreenNavigationBar::setNeedsDisplayForCell(LumoImageViewCell const* cell)
{
    // The cell may be gone by then: it is looked for among the bar's.
    stripOnMainThread(this, [cell](LumoFullScreenNavigationBar& bar) { bar.redisplayCell(cell); });
}

void LumoFullScreenNavigationBar::redisplayCell(LumoImageViewCell const* cell)
{
    for (auto const& each : cells()) {
        if (auto const* strip = dynamic_cast<LumoStripCell const*>(each.get()); strip && &strip->image == cell) {
            // The rectangle comes from the index the cell stands for, not from its place among
            // cells().
            update(rectForObjectAtIndex(each->representedIndex).toAlignedRect());
            return;
        }
    }
}

void LumoFullScreenNavigationBar::clipPropertiesFetchComplete(LumoMediaObject const* clip)
{
    if (clips_ == nullptr || clip == nullptr)
        return;
    auto const& clips = clips_->arrangedObjects();
    // The loop runs on after a match, so a clip listed twice is redrawn in both places.
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (clips[i].get() == clip)
            update(rectForObjectAtIndex(i).toAlignedRect());
}

LumoFullScreenNavigationWindow::LumoFullScreenNavigationWindow(QWidget* fullScreenWindow)
    : QWidget(fullScreenWindow), bar_(new LumoFullScreenNavigationBar()), scroll_(new QScrollArea(this))
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The band's translucent background shows through the scroll view.
    scroll_->setAutoFillBackground(false);
    // The scroll view takes ownership of the bar, which was made without a parent.
    scroll_->setWidget(bar_);
    scroll_->viewport()->setAutoFillBackground(false);
    // The bar keeps the width its cells need; resized to the viewport, it would leave nothing to
    // scroll.
    scroll_->setWidgetResizable(false);
    hide();
}

LumoFullScreenNavigationWindow::~LumoFullScreenNavigationWindow() = default;

LumoStripGeometry LumoFullScreenNavigationWindow::geometryNow() const
{
    QWidget const* const screen = parentWidget();
    QSizeF const content = bar_->layoutSizeOfContent();
    LumoStripGeometry geometry;
    if (screen != nullptr)
        geometry.screen = {0, 0, double(screen->width()), double(screen->height())};
    geometry.contentWidth = content.width();
    geometry.contentHeight = content.height();
    // Asked of the style rather than the scroll bar, so the height is known before the bar is
    // shown.
    geometry.scrollerHeight = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
    return geometry;
}

QRect LumoFullScreenNavigationWindow::toParent(LumoScreenFrame const& frame) const
{
    double const height = geometryNow().screen.height;
    // Flips y: on a screen 1080 high, a frame 120 high at y 960 gets the top 1080 - 960 - 120 = 0,
    // and one at y 1080 gets -120, just out of sight.
    return QRect(static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(height - frame.y - frame.height)),
                 static_cast<int>(std::lround(frame.width)), static_cast<int>(std::lround(frame.height)));
}

QRect LumoFullScreenNavigationWindow::windowFrameWhenVisible() const
{
    return toParent(geometryNow().visibleFrame());
}

QRect LumoFullScreenNavigationWindow::windowFrameWhenInvisible() const
{
    return toParent(geometryNow().invisibleFrame());
}

QRect LumoFullScreenNavigationWindow::screenFrameForActivation() const
{
    return toParent(geometryNow().activationFrame());
}

void LumoFullScreenNavigationWindow::awakeFromNib()
{
    // Placed while still hidden, so the band does not first appear at another position.
    setGeometry(windowFrameWhenInvisible());
    show();
}

void LumoFullScreenNavigationWindow::orderFront()
{
    show();
    // Above the picture, below the HUD.
    raise();
    // raise() has put the strip above its siblings, the HUD included, so it is moved back under
    // each HUD found.
    if (QWidget* const screen = parentWidget())
        for (auto* hud : screen->findChildren<LumoFullScreenHUDWindow*>(Qt::FindDirectChildrenOnly))
            stackUnder(hud);
    animate(true);
}

void LumoFullScreenNavigationWindow::orderOut()
{
    animate(false);
}

void LumoFullScreenNavigationWindow::animate(bool in)
{
    double progress = 0;
    if (animation_ != nullptr && animation_->duration() > 0)
        progress = double(animation_->currentTime()) / animation_->duration();
    std::optional<double> const start = model_.animate(in, progress);
    // Without a start point no slide is made, and one already running is left to finish.
    if (!start)
        return;
    if (animation_ != nullptr) {
        // Stopped short of its end, a slide does not emit finished(), so animationDidEnd() is not
        // run for one that was replaced.
        animation_->stop();
        delete animation_;
    }
    animation_ = new QPropertyAnimation(this, "geometry", this);
    animation_->setDuration(static_cast<int>(LumoStripSlideModel::SlideDuration.count()));
    // The curve is symmetric: a slide in at 0.25 of its time and a slide out at 0.75 both have the
    // strip 0.125 of the way in, so a reversal need not jump.
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    animation_->setStartValue(in ? windowFrameWhenInvisible() : windowFrameWhenVisible());
    animation_->setEndValue(in ? windowFrameWhenVisible() : windowFrameWhenInvisible());
    QObject::connect(animation_, &QPropertyAnimation::finished, this, [this] { animationDidEnd(); });
    // start() begins at time 0, so the move to the reached point has to come after it.
    animation_->start();
    // A reversal continues from the point the strip had reached.
    animation_->setCurrentTime(static_cast<int>(std::lround(*start * animation_->duration())));
}

void LumoFullScreenNavigationWindow::animationDidEnd()
{
    bool const out = model_.animationEnded();
    if (animation_ != nullptr) {
        // This runs inside the animation's own finished() signal, so the object may only be
        // deleted later, not here.
        animation_->deleteLater();
        animation_ = nullptr;
    }
    if (out)
        hide();
}

void LumoFullScreenNavigationWindow::resizeEvent(QResizeEvent*)
{
    scroll_->setGeometry(rect());
}

void LumoFullScreenNavigationWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), bar_->backgroundColor());
}
