/*
 * Shows a floating panel over the full-screen window, fades it in and out and remembers where the
 * user dragged it. Calls to show or hide it, timer firings and finished animations go to model_,
 * which answers with a Step; apply() carries that out on the widget and its two animations. After
 * each of these the timer is set again from the model's fire date. The background handles
 * dragging, and the position is kept in the defaults in y-up screen points, converted to Qt's
 * y-down coordinates on reading and back on saving.
 */
#include "LumoFullScreenHUDWindow.h"

#include "ConverterApplication/interface/fullscreen/LumoHUDPlacement.h"
#include "ConverterApplication/interface/player/LumoMovieStatusView.h"
#include "Foundation/UserDefaults.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QWheelEvent>

#include <cmath>

namespace {

QPropertyAnimation* hudFadeAnimation(QGraphicsOpacityEffect* effect, double to)
{
    // The effect is the parent and so owns the animation. No start value is given here, since
    // apply() sets it at each start.
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(static_cast<int>(LumoHUDFadeModel::FadeDuration.count()));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setEndValue(to);
    return animation;
}

} // namespace

LumoFullScreenHUDBackground::LumoFullScreenHUDBackground(QWidget* hud) : QWidget(hud)
{
    setFocusPolicy(Qt::NoFocus);
}

void LumoFullScreenHUDBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(path, QColor(20, 20, 20, 190));
}

void LumoFullScreenHUDBackground::mousePressEvent(QMouseEvent* event)
{
    QWidget* const hud = parentWidget();
    if (event->button() != Qt::LeftButton || hud == nullptr || hud->parentWidget() == nullptr)
        return;
    // The grab is the pointer's distance from the HUD's corner, in the parent's coordinates. With
    // the HUD at (100, 50) and a press at (10, 5), it is (110, 55) - (100, 50) = (10, 5). The
    // background fills the HUD from its corner, so its event positions serve as the HUD's own.
    grab_ = hud->mapToParent(event->position()) - QPointF(hud->pos());
}

void LumoFullScreenHUDBackground::mouseMoveEvent(QMouseEvent* event)
{
    QWidget* const hud = parentWidget();
    if (!grab_ || hud == nullptr)
        return;
    // Going through the parent's coordinates keeps the drag steady although the widget receiving
    // the events moves too. Continuing the press example, a pointer now at (30, 5) gives (130, 55)
    // - (10, 5), so the HUD goes to (120, 50).
    QPointF const at = hud->mapToParent(event->position()) - *grab_;
    hud->move(at.toPoint());
}

void LumoFullScreenHUDBackground::mouseReleaseEvent(QMouseEvent* event)
{
    if (!grab_)
        return;
    // The release counts as a last move, so the saved position includes it; the grab must still be
    // set for that and is cleared only afterwards.
    mouseMoveEvent(event);
    grab_.reset();
    // Only a move the user made is remembered.
    if (auto* hud = dynamic_cast<LumoFullScreenHUDWindow*>(parentWidget()))
        hud->savePosition();
}

LumoFullScreenHUDWindow::LumoFullScreenHUDWindow(QWidget* fullScreenWindow, Foundation::UserDefaults& defaults,
                                                 Foundation::RunLoop& loop, QSize size)
    : QWidget(fullScreenWindow), defaults_(defaults), loop_(loop), opacity_(new QGraphicsOpacityEffect(this)),
      background_(new LumoFullScreenHUDBackground(this)), content_(new QWidget(background_))
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    // Starting transparent lets the first fade begin from 0.
    opacity_->setOpacity(0.0);
    setGraphicsEffect(opacity_);
    fadeIn_ = hudFadeAnimation(opacity_, 1.0);
    fadeOut_ = hudFadeAnimation(opacity_, 0.0);
    QObject::connect(fadeIn_, &QPropertyAnimation::finished, this, [this] { animationDidEnd(); });
    QObject::connect(fadeOut_, &QPropertyAnimation::finished, this, [this] { animationDidEnd(); });
    // One repeating timer for the HUD's life, parked until the HUD shows.
    timer_ = loop_.scheduleTimer(LumoHUDFadeModel::FadeOutDelay, [this] { fadeOutWindow(); }, true,
                                 Foundation::CommonRunLoopModes);
    // Without this the timer would keep the date it was scheduled with, even when the model wants
    // none.
    syncTimer();
    // The size must be set before updatePosition(), which uses width and height to place the HUD.
    resize(size);
    hide();
    updatePosition();
}

LumoFullScreenHUDWindow::~LumoFullScreenHUDWindow()
{
    // The timer aims at this HUD: it goes with it.
    loop_.invalidate(timer_);
}

void LumoFullScreenHUDWindow::resizeEvent(QResizeEvent*)
{
    background_->setGeometry(rect());
    content_->setGeometry(background_->rect());
}

double LumoFullScreenHUDWindow::alpha() const
{
    return opacity_->opacity();
}

void LumoFullScreenHUDWindow::orderFront()
{
    apply(model_.orderFront(loop_.now(), alpha()));
}

void LumoFullScreenHUDWindow::orderOut()
{
    apply(model_.orderOut());
}

void LumoFullScreenHUDWindow::fadeOutWindow()
{
    apply(model_.timerFired(alpha()));
}

void LumoFullScreenHUDWindow::startFadeOutTimer()
{
    // Only the model's fire date can change here, so there is no Step to apply, just the timer to
    // bring in line.
    model_.keyPressed(loop_.now());
    syncTimer();
}

void LumoFullScreenHUDWindow::clearFadeOutTimer()
{
    model_.pointerOnHUD();
    syncTimer();
}

void LumoFullScreenHUDWindow::animationDidEnd()
{
    // Reached only when a fade runs to its end: stop() on a running animation does not emit
    // finished, so the stops in apply() do not come back here.
    apply(model_.animationEnded(alpha()));
}

void LumoFullScreenHUDWindow::apply(LumoHUDFadeModel::Step const& step)
{
    // Both animations drive the same opacity, so the stops come before any start; otherwise two
    // fades could pull against each other.
    if (step.stopFadeIn)
        fadeIn_->stop();
    if (step.stopFadeOut)
        fadeOut_->stop();
    if (step.orderIn) {
        show();
        raise();
    }
    if (step.orderOut)
        hide();
    QPropertyAnimation* const fade = step.start == LumoHUDFadeModel::Fade::In ? fadeIn_
        : step.start == LumoHUDFadeModel::Fade::Out                          ? fadeOut_
                                                                             : nullptr;
    if (fade != nullptr) {
        // Starting from the present opacity avoids a jump when a fade is reversed: a fade-out
        // stopped at 0.4 turns into a fade-in from 0.4 to 1.0, still over the full duration.
        fade->setStartValue(alpha());
        fade->start();
    }
    syncTimer();
}

void LumoFullScreenHUDWindow::syncTimer()
{
    // With no date from the model the timer is pushed to the distant future rather than
    // invalidated, so the same timer can be used again.
    loop_.setFireDate(timer_, model_.fireDate().value_or(Foundation::RunLoop::distantFuture()));
}

LumoScreenFrame LumoFullScreenHUDWindow::screenFrame() const
{
    // The parent's size stands for the screen, with its origin at 0, 0; without a parent the frame
    // is empty.
    QWidget const* const screen = parentWidget();
    return screen ? LumoScreenFrame{0, 0, double(screen->width()), double(screen->height())} : LumoScreenFrame{};
}

LumoScreenPoint LumoFullScreenHUDWindow::defaultPosition() const
{
    return LumoHUDPlacement::defaultOrigin(screenFrame(), width(), height());
}

void LumoFullScreenHUDWindow::updatePosition()
{
    LumoScreenFrame const screen = screenFrame();
    LumoScreenPoint const origin = LumoHUDPlacement::origin(screen, width(), height(),
                                                            defaults_.stringForKey(LumoHUDPlacement::PositionDefaultsKey));
    // y up from the screen's bottom to the widget's top-left corner.
    move(static_cast<int>(std::lround(origin.x)), static_cast<int>(std::lround(screen.height - origin.y - height())));
}

void LumoFullScreenHUDWindow::savePosition()
{
    // The inverse of the conversion in updatePosition(). On a screen 1080 high, a HUD 100 high
    // with its top at 840 is stored with y = 1080 - 840 - 100 = 140, and reading 140 gives a top
    // of 840 again.
    LumoScreenPoint const origin{double(x()), screenFrame().height - y() - height()};
    defaults_.setObject(Foundation::Value(LumoHUDPlacement::textFromPoint(origin)), LumoHUDPlacement::PositionDefaultsKey);
}

void LumoFullScreenHUDWindow::wheelEvent(QWheelEvent* event)
{
    // The next responder gets the wheel first; what it does not take goes to QWidget's default
    // handling.
    if (!lumoPassWheelEvent(event, nextResponder_))
        QWidget::wheelEvent(event);
}
