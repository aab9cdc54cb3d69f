/*
 * Builds the Qt widgets of one stay in full screen and answers the window controller's requests
 * with them. load() makes a nib that owns the window and its movie controller, hands it to a new
 * window controller that keeps it alive, then connects keys, pointer moves and the exit button.
 * Keys and moves enter through an application-wide event filter and go to the controller's routing
 * object; zooms come back the other way, as an animation of the window's geometry and opacity
 * whose end calls the controller. The zoom's length and whether it blocks are shared by every
 * window here. A blocking zoom and a slice of the synchronous exit each run a nested event loop,
 * so timers and posted events can run inside those calls.
 */
#include "ConverterApplication/interface/fullscreen/LumoFullScreenWindowResource.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/interface/fullscreen/LumoFullScreenController.h"
#include "ConverterApplication/interface/fullscreen/LumoFullScreenHUDWindow.h"
#include "ConverterApplication/interface/fullscreen/LumoFullScreenNavigationWindow.h"
#include "ConverterApplication/interface/player/LumoFullScreenMovieController.h"
#include "ConverterApplication/interface/player/LumoMovieStatusView.h"
#include "ConverterApplication/interface/player/LumoMovieViews.h"
#include "ConverterApplication/interface/player/LumoPreviewPlayerWidget.h"
#include "ConverterApplication/shell/LumoMovieKeyboardHandler.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AppKit/KeyCodes.h"
#include "Platform/AppKit/SystemUIMode.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

namespace {

// Read at each runZoom(), so a change takes effect from the next zoom on, whichever window runs
// it.
std::chrono::milliseconds fullScreenZoomDuration{250};
bool fullScreenZoomBlocks = true;

LumoScreenFrame fullScreenFrameOf(QRect const& rect)
{
    return {double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())};
}

QRect fullScreenRectOf(LumoScreenFrame const& frame)
{
    // The casts drop the fraction towards zero: x 10.7 becomes 10, and -0.5 becomes 0.
    return QRect(int(frame.x), int(frame.y), int(frame.width), int(frame.height));
}

QRect fullScreenMainScreen()
{
    QScreen* const screen = QGuiApplication::primaryScreen();
    // Without a screen a fixed 1280 by 1024 rectangle keeps the zoom and the window's first size
    // from being empty.
    return screen ? screen->geometry() : QRect(0, 0, 1280, 1024);
}

// The widgets of one stay in full screen and what the window controller
// asks of them. It goes last: after the window controller, which only
// refers to it.
class FullScreenNib : public LumoFullScreenWindowViews {
public:
    // Wires the movie controller to the window's widgets. The three hidden fields stand in for the
    // in point, out point and duration displays, which have no visible place here. The button
    // connections use the window as their context, so they end with it; their checks of
    // `controller` cover the stretch of the destructor in which the controller is gone and the
    // window is not.
    FullScreenNib(QWidget* animateFrom, QWidget* browser, std::shared_ptr<Foundation::RunLoopClock> clock)
        : window(new LumoFullScreenWindowWidget), controller(std::make_unique<LumoFullScreenMovieController>(std::move(clock))),
          animateFrom_(animateFrom), browser_(browser)
    {
        LumoMovieController::Outlets outlets;
        outlets.statusView = &window->trackbar();
        outlets.movieView = &window->movieView();
        outlets.timecodeDisplay = &window->timeDisplay();
        outlets.inPointDisplay = window->hiddenField(0);
        outlets.outPointDisplay = window->hiddenField(1);
        outlets.durationDisplay = window->hiddenField(2);
        outlets.playButton = &window->playButton();
        controller->awakeFromNib(outlets);
        window->trackbar().setController(controller.get());
        QObject::connect(&window->playButton(), &QToolButton::clicked, window, [this] {
            if (controller)
                controller->playMovieAction();
        });
        QObject::connect(&window->previousButton(), &QToolButton::clicked, window, [this] {
            if (controller)
                controller->goToPreviousFrame();
        });
        QObject::connect(&window->nextButton(), &QToolButton::clicked, window, [this] {
            if (controller)
                controller->goToNextFrame();
        });
        controller->updateControllerPlaybackGraphics();
        keys.setMovieController(controller.get());
        keys.setAddSubclipEnabled([this] { return controller && controller->canAddSubclips(); });
        // The HUD's wheel events reach the window.
        window->hud().setNextResponder(window);
    }
    // The order matters. The routing object is a member of the window controller and is destroyed
    // before this nib, so the event filter must forget it before deleting the window can send more
    // events. The trackbar likewise lets go of the movie controller before that is reset, and the
    // widgets go last because the controller refers to them.
    ~FullScreenNib() override
    {
        if (window) {
            window->setRouting(nullptr);
            window->trackbar().setController(nullptr);
        }
        controller.reset();
        delete window.data();
    }
    FullScreenNib(FullScreenNib const&) = delete;
    FullScreenNib& operator=(FullScreenNib const&) = delete;

    bool windowIsVisible() override { return window && window->isVisible(); }
    void prepareWindow() override
    {
        window->setWindowOpacity(0);
        // Moves without a button reach only widgets that track the mouse:
        // the picture covers the window.
        window->setMouseTracking(true);
        // findChildren() searches the whole tree below the window, but only as it stands now: a
        // widget added later needs its own setMouseTracking(true).
        for (QWidget* const child : window->findChildren<QWidget*>())
            child->setMouseTracking(true);
    }
    void orderWindowFront() override
    {
        window->show();
        window->raise();
    }
    LumoScreenFrame animateFromFrame() override
    {
        // The preview's own rectangle in screen coordinates. When the preview is gone or hidden,
        // the zoom uses a single pixel at the middle of the main screen instead: for 1920 by 1080
        // at the origin, (959, 539) with size 1 by 1.
        if (animateFrom_ && animateFrom_->isVisible())
            return fullScreenFrameOf(QRect(animateFrom_->mapToGlobal(QPoint(0, 0)), animateFrom_->size()));
        QRect const screen = fullScreenMainScreen();
        return fullScreenFrameOf(QRect(screen.center(), QSize(1, 1)));
    }
    LumoScreenFrame screenFrame() override { return fullScreenFrameOf(fullScreenMainScreen()); }
    void setWindowFrame(LumoScreenFrame frame) override
    {
        window->setGeometry(fullScreenRectOf(frame));
        // Placed unseen, so that the window does not flash at the new frame before a fade-in
        // begins.
        window->setWindowOpacity(0);
    }
    void runZoom(LumoScreenFrame from, LumoScreenFrame to, bool fadeIn, std::function<void()> ended) override
    {
        window->runZoom(fullScreenRectOf(from), fullScreenRectOf(to), fadeIn, std::move(ended));
    }
    void closeCompanions() override
    {
        window->hud().orderOut();
        // hide() takes both off the window at once, without waiting for a fade or a slide.
        window->hud().hide();
        window->strip().hide();
    }
    void makeWindowKeyAndOrderFront() override
    {
        // The zoom animates opacity, so full opacity is set here again whatever the last animation
        // left behind.
        window->setWindowOpacity(1);
        window->showFullScreen();
        window->raise();
        window->activateWindow();
        window->setFocus(Qt::OtherFocusReason);
        // Placed on the screen the window fills now.
        window->hud().updatePosition();
        window->strip().awakeFromNib();
    }
    void closeWindow() override
    {
        // Only hidden: the widget stays alive until the nib is destroyed, so the controller may
        // still call into it after closing.
        if (window)
            window->hide();
    }
    void makeBrowserKeyAndOrderFront() override
    {
        // Falls back to the window that holds the preview when no browser was given or it has been
        // destroyed; with neither left, nothing is raised.
        if (QWidget* const browser = browser_ ? browser_.data() : (animateFrom_ ? animateFrom_->window() : nullptr)) {
            browser->raise();
            browser->activateWindow();
        }
    }
    void setStripClips(LumoFullScreenWindowController::Clips* clips) override
    {
        if (window)
            window->strip().navigationBar().setClipsController(clips);
    }
    void scrollStripSelectionToVisible() override { window->strip().navigationBar().scrollSelectionToVisible(); }
    void showClipName(std::string const& name) override
    {
        if (window)
            window->clipName().setText(QString::fromStdString(name));
    }
    LumoScreenFrame stripActivationFrame() override
    {
        // The strip's rectangle is relative to the window, while pointer moves arrive in screen
        // coordinates, so the window's corner is added: with the window at (1920, 0), a strip at
        // (0, 900) is reported at (1920, 900).
        return fullScreenFrameOf(window->strip().screenFrameForActivation().translated(window->geometry().topLeft()));
    }
    // Asks the slide model rather than the widget, so a strip on its way out counts as not visible
    // although it may still be drawn.
    bool stripVisible() override { return window->strip().slideModel().slidingIn(); }
    void stripOrderFront() override { window->strip().orderFront(); }
    void stripOrderOut() override { window->strip().orderOut(); }
    LumoScreenFrame hudFrame() override
    {
        return fullScreenFrameOf(window->hud().geometry().translated(window->geometry().topLeft()));
    }
    void hudOrderFront() override { window->hud().orderFront(); }
    void hudSuspendFadeOut() override { window->hud().clearFadeOutTimer(); }
    void hudStartFadeOutTimer() override { window->hud().startFadeOutTimer(); }

    // The window has no Qt parent, so the destructor here deletes it; the QPointer turns null
    // should the widget go earlier. It is declared before `controller` because the constructor
    // body needs both and the controller is given the window's widgets.
    QPointer<LumoFullScreenWindowWidget> window;
    std::unique_ptr<LumoFullScreenMovieController> controller;
    LumoMovieKeyboardHandler keys;

private:
    // Both widgets belong to the caller and may be destroyed during the stay, hence the guarded
    // pointers.
    QPointer<QWidget> animateFrom_;
    QPointer<QWidget> browser_;
};

} // namespace

void LumoFullScreenWindowWidget::setZoomDuration(std::chrono::milliseconds duration)
{
    fullScreenZoomDuration = duration;
}

std::chrono::milliseconds LumoFullScreenWindowWidget::zoomDuration()
{
    return fullScreenZoomDuration;
}

void LumoFullScreenWindowWidget::setBlockingZoom(bool blocking)
{
    fullScreenZoomBlocks = blocking;
}

// Members are initialised in the order the class declares them, so hud_ must stay declared ahead
// of the seven widgets that take its contentView() as parent.
LumoFullScreenWindowWidget::LumoFullScreenWindowWidget()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      movieView_(new LumoFullScreenMovieView(this)), hud_(new LumoFullScreenHUDWindow(this, Foundation::UserDefaults::standard())),
      strip_(new LumoFullScreenNavigationWindow(this)), play_(new LumoPlayButton(hud_->contentView())),
      previous_(new QToolButton(hud_->contentView())), next_(new QToolButton(hud_->contentView())),
      exit_(new QToolButton(hud_->contentView())), name_(new QLabel(hud_->contentView())),
      time_(new LumoPreviewTextField(hud_->contentView())), trackbar_(new LumoFullScreenMovieTrackbar(hud_->contentView()))
{
    setObjectName("fullscreen");
    setWindowTitle("fullscreen");
    // The nib deletes the window; deletion on close would take it away under the controller.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    movieView_->setObjectName("movie");
    hud_->setObjectName("hud");
    strip_->setObjectName("strip");
    play_->setObjectName("play");
    time_->setObjectName("time");
    trackbar_->setObjectName("trackbar");
    previous_->setObjectName("previous");
    next_->setObjectName("next");
    exit_->setObjectName("exit");
    name_->setObjectName("name");
    play_->setImageSource(LumoFullScreenWindowResource::hudIcon);
    previous_->setIcon(LumoFullScreenWindowResource::hudIcon("previous"));
    next_->setIcon(LumoFullScreenWindowResource::hudIcon("next"));
    exit_->setIcon(LumoFullScreenWindowResource::hudIcon("exit"));
    for (QToolButton* const button : {static_cast<QToolButton*>(play_), previous_, next_, exit_}) {
        button->setAutoRaise(true);
        // A click on a HUD button must not take the keyboard focus from the window.
        button->setFocusPolicy(Qt::NoFocus);
    }
    time_->setAlignment(Qt::AlignCenter);
    time_->setStyleSheet("color: white");
    name_->setStyleSheet("color: white; font-weight: bold");
    // The reference to the pointer is what fills hidden_. The explicit hide() keeps each field
    // hidden when its parent window is shown.
    for (LumoPreviewTextField*& field : hidden_) {
        field = new LumoPreviewTextField(this);
        field->hide();
    }
    // The HUD: the clip's name and the exit button on top; the steps
    // around the play button on the left, the time over the trackbar beside
    // them.
    QWidget* const content = hud_->contentView();
    // Laid out once, for a content width of at least 300. At 300 the name spans 16 to 256 and the
    // exit button 262 to 286, while the time and the trackbar run from 124 to 284. The step
    // buttons and the play button share the centre line y = 58 (44 + 14 and 38 + 20).
    int const wide = std::max(content->width(), 300);
    name_->setGeometry(16, 8, wide - 60, 20);
    exit_->setGeometry(wide - 38, 6, 24, 24);
    exit_->setIconSize(QSize(14, 14));
    previous_->setGeometry(12, 44, 28, 28);
    play_->setGeometry(42, 38, 40, 40);
    next_->setGeometry(84, 44, 28, 28);
    for (QToolButton* const button : {previous_, next_})
        button->setIconSize(QSize(18, 18));
    play_->setIconSize(QSize(26, 26));
    time_->setGeometry(124, 34, wide - 140, 22);
    trackbar_->setGeometry(124, 60, wide - 140, 24);
    play_->setImage("FSPlayOff");
    hud_->hide();
    resize(fullScreenMainScreen().size());
    // Filters the whole application, since keys and moves are delivered to whichever child has the
    // focus or lies under the pointer; isOwnEvent() then sorts out other windows' events.
    if (QApplication::instance() != nullptr)
        QApplication::instance()->installEventFilter(this);
}

LumoFullScreenWindowWidget::~LumoFullScreenWindowWidget()
{
    if (QApplication::instance() != nullptr)
        QApplication::instance()->removeEventFilter(this);
    // A zoom stopped before its end emits no finished signal, so its `ended` callback is not run
    // while the window is being destroyed.
    if (zoom_)
        zoom_->stop();
}

// Runs for the sizes a zoom passes through too, so the picture keeps filling the window as it
// grows or shrinks.
void LumoFullScreenWindowWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    movieView_->setGeometry(rect());
    movieView_->frame();
}

// Accepts the window and any widget whose top-level window it is. Objects that are not widgets are
// refused, which matters because Qt first delivers a key press to the native window object:
// counting that one would route the press twice.
bool LumoFullScreenWindowWidget::isOwnEvent(QObject* watched) const
{
    auto* const widget = qobject_cast<QWidget*>(watched);
    return widget != nullptr && (widget == this || widget->window() == this);
}

// Passes key presses and pointer moves to the routing object before the receiving widget sees
// them. A key the routing handles is consumed by returning true, and an unhandled one continues to
// its widget; a move is only reported and always continues.
bool LumoFullScreenWindowWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (routing_ == nullptr || !isOwnEvent(watched))
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        // A key that goes on to a parent is the same press: routed once.
        // (A later press may lie at the same address, but it starts at its
        // own receiver, not at a parent of the last one.)
        auto* const widget = static_cast<QWidget*>(watched);
        if (event == seenKey_ && seenReceiver_ && widget != seenReceiver_ && widget->isAncestorOf(seenReceiver_))
            return false;
        // The skipped passes return above without touching these, so seenReceiver_ stays the
        // widget the press started at and every further ancestor is recognised against it. If that
        // widget is destroyed, the QPointer is null and the event is routed as a new one.
        seenKey_ = event;
        seenReceiver_ = widget;
        auto const* key = static_cast<QKeyEvent const*>(event);
        return routing_->sendKeyDown(AppKit::keyEventFromQt(*key));
    }
    if (event->type() == QEvent::MouseMove) {
        auto const* move = static_cast<QMouseEvent const*>(event);
        QPointF const global = move->globalPosition();
        routing_->sendMouseMoved({global.x(), global.y()});
    }
    return QWidget::eventFilter(watched, event);
}

void LumoFullScreenWindowWidget::runZoom(QRect from, QRect to, bool fadeIn, std::function<void()> ended)
{
    // The earlier zoom stops where it is without finished, so its `ended` never runs; only the
    // newest zoom reports its end.
    if (zoom_)
        zoom_->stop();
    auto* const group = new QParallelAnimationGroup(this);
    auto* const frame = new QPropertyAnimation(this, "geometry", group);
    auto* const fade = new QPropertyAnimation(this, "windowOpacity", group);
    int const duration = static_cast<int>(fullScreenZoomDuration.count());
    for (QPropertyAnimation* animation : {frame, fade}) {
        animation->setDuration(duration);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
    }
    frame->setStartValue(from);
    frame->setEndValue(to);
    fade->setStartValue(fadeIn ? 0.0 : 1.0);
    fade->setEndValue(fadeIn ? 1.0 : 0.0);
    group->addAnimation(frame);
    group->addAnimation(fade);
    zoom_ = group;
    // Its end, once: the group goes when it stops.
    connect(group, &QAbstractAnimation::finished, this, [ended = std::move(ended)] {
        if (ended)
            ended();
    });
    // With a duration of zero the window is put in its final state first, because `ended` can then
    // run inside start() and must find the end geometry and opacity.
    if (duration <= 0) {
        setGeometry(to);
        setWindowOpacity(fadeIn ? 1.0 : 0.0);
    }
    QPointer<QParallelAnimationGroup> const running = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
    // The group may have finished within start(). Waiting then would hang, as no further signal
    // would come to quit the loop.
    if (!fullScreenZoomBlocks || !running || running->state() != QAbstractAnimation::Running)
        return;
    // No input while it runs; timers, the bus and the import's idles go on.
    QEventLoop loop;
    // Connected after the callback above, and Qt calls slots in the order of connection, so
    // `ended` has run before a blocking zoom returns.
    connect(group, &QAbstractAnimation::finished, &loop, &QEventLoop::quit);
    // Covers a zoom stopped early, for example by another runZoom() from a timer: it emits no
    // finished, but DeleteWhenStopped still destroys the group and so releases this loop.
    connect(group, &QObject::destroyed, &loop, &QEventLoop::quit);
    // User input is held back, not discarded: Qt delivers it once events are processed without
    // this flag.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

namespace LumoFullScreenWindowResource {

// Draws each image on a 64 by 64 transparent pixmap that the button scales to its icon size. The
// pressed names differ from the plain ones only in a grey fill. The shapes are balanced around x =
// 32: the pause bars cover 16 to 27 and 37 to 48, and "previous" is "next" mirrored, its bar at 10
// to 18 against 46 to 54.
QIcon hudIcon(std::string const& name)
{
    bool const pressed = name == "FSPlayOn" || name == "FSPauseOn";
    bool const play = name == "FSPlayOff" || name == "FSPlayOn";
    bool const pause = name == "FSPauseOff" || name == "FSPauseOn";
    if (!play && !pause && name != "previous" && name != "next" && name != "exit")
        return QIcon();
    int const side = 64;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(pressed ? QColor(190, 190, 190) : QColor(Qt::white));
    auto const triangle = [&painter](double left, double right) {
        // Pointing from `left` towards `right`.
        QPolygonF shape;
        shape << QPointF(left, 10) << QPointF(right, 32) << QPointF(left, 54);
        painter.drawPolygon(shape);
    };
    if (play) {
        triangle(16, 54);
    } else if (pause) {
        painter.drawRect(QRectF(16, 10, 11, 44));
        painter.drawRect(QRectF(37, 10, 11, 44));
    } else if (name == "previous") {
        painter.drawRect(QRectF(10, 12, 8, 40));
        triangle(54, 20);
    } else if (name == "next") {
        triangle(10, 44);
        painter.drawRect(QRectF(46, 12, 8, 40));
    } else {
        painter.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(14, 14), QPointF(50, 50));
        painter.drawLine(QPointF(50, 14), QPointF(14, 50));
    }
    // The painter must let go of the pixmap before the icon copies it.
    painter.end();
    return QIcon(pixmap);
}

// The controller holds the nib through a shared pointer, while the nib's window holds only a plain
// pointer to the controller's routing object. Capturing `views` by reference in the keyboard
// handler is sound for the same reason: the handler lives in the controller, which goes before the
// nib.
std::shared_ptr<LumoFullScreenWindowController> load(QWidget* animateFrom, QWidget* browser,
                                                     std::shared_ptr<Foundation::RunLoopClock> clock)
{
    auto nib = std::make_shared<FullScreenNib>(animateFrom, browser, std::move(clock));
    FullScreenNib& views = *nib;
    auto controller = std::make_shared<LumoFullScreenWindowController>(views, *views.controller, nib);
    LumoFullScreenWindow& routing = controller->window();
    routing.setKeyboardHandler([&views](AppKit::KeyEvent const& event) { return views.keys.handleKeyDown(event); });
    views.window->setRouting(&routing);
    // The exit button leaves as Escape does.
    std::weak_ptr<LumoFullScreenWindowController> const weak = controller;
    QObject::connect(&views.window->exitButton(), &QToolButton::clicked, views.window, [weak] {
        if (auto const shown = weak.lock())
            shown->exitFullScreen();
    });
    return controller;
}

LumoFullScreenWindowWidget* windowOf(LumoFullScreenWindowController const& controller)
{
    // Any other implementation of the views fails the cast and gives null, as does a nib whose
    // window is already gone.
    auto* const nib = dynamic_cast<FullScreenNib*>(&controller.views());
    return nib ? nib->window.data() : nullptr;
}

// Polls `done` every 10 ms, so a condition met between two ticks is noticed at the next one. An
// empty `done` ends the loop at the first tick, after about 10 ms, even when the slice is longer.
void runEventLoopSlice(std::chrono::milliseconds slice, std::function<bool()> const& done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (!done || done())
            loop.quit();
    });
    QTimer::singleShot(static_cast<int>(slice.count()), &loop, &QEventLoop::quit);
    check.start(10);
    // A condition already met returns without processing any event; the pending single shot is
    // dropped with `loop`, its context object.
    if (done && done())
        return;
    loop.exec();
}

// Works in any state, also outside a stay: each step down the chain may be null, and the values
// then fall back to empty names, frame -1 and false.
Foundation::Dictionary inspectorState(LumoFullScreenController const& controller)
{
    using Foundation::Value;
    LumoFullScreenWindowController const* const stay = controller.windowController();
    LumoFullScreenWindowWidget const* const window = stay ? windowOf(*stay) : nullptr;
    LumoFullScreenMovieController const* const movies = controller.movieController();
    std::shared_ptr<QuickTime::QTMovie> const movie = movies ? movies->currentMovie() : nullptr;
    std::shared_ptr<QuickTime::PlayerPicture const> const picture = movie ? movie->player().picture() : nullptr;
    std::shared_ptr<LumoMediaObject> const clip = movies ? movies->currentFile() : nullptr;
    // A HUD faded to nothing can still be a visible widget, so its alpha counts as well; the strip
    // must likewise be sliding in, not merely shown.
    bool const hudShown = window && window->hud().isVisible() && window->hud().alpha() > 0;
    bool const stripShown = window && window->strip().isVisible() && window->strip().slideModel().slidingIn();
    return Foundation::Dictionary{
        {"state", Value(std::string(LumoFullScreenController::stateName(controller.state())))},
        {"clip", Value(clip ? clip->displayName() : std::string())},
        {"frame", Value(movies && movie ? movies->currentFrame() : std::int64_t{-1})},
        {"md5", Value(picture ? picture->md5 : std::string())},
        {"hudVisible", Value(hudShown)},
        {"stripVisible", Value(stripShown)},
        {"uiMode", Value(std::string(AppKit::SystemUIMode::name(AppKit::SystemUIMode::mode())))},
    };
}

} // namespace LumoFullScreenWindowResource
