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
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

namespace {

std::chrono::milliseconds fullScreenZoomDuration{250};
bool fullScreenZoomBlocks = true;

LumoScreenFrame fullScreenFrameOf(QRect const& rect)
{
    return {double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())};
}

QRect fullScreenRectOf(LumoScreenFrame const& frame)
{
    return QRect(int(frame.x), int(frame.y), int(frame.width), int(frame.height));
}

QRect fullScreenMainScreen()
{
    QScreen* const screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1280, 1024);
}

// The widgets of one stay in full screen and what the window controller
// asks of them. It goes last: after the window controller, which only
// refers to it.
class FullScreenNib : public LumoFullScreenWindowViews {
public:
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
        controller->updateControllerPlaybackGraphics();
        keys.setMovieController(controller.get());
        keys.setAddSubclipEnabled([this] { return controller && controller->canAddSubclips(); });
        // The HUD's wheel events reach the window.
        window->hud().setNextResponder(window);
    }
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
        if (animateFrom_ && animateFrom_->isVisible())
            return fullScreenFrameOf(QRect(animateFrom_->mapToGlobal(QPoint(0, 0)), animateFrom_->size()));
        QRect const screen = fullScreenMainScreen();
        return fullScreenFrameOf(QRect(screen.center(), QSize(1, 1)));
    }
    LumoScreenFrame screenFrame() override { return fullScreenFrameOf(fullScreenMainScreen()); }
    void setWindowFrame(LumoScreenFrame frame) override
    {
        window->setGeometry(fullScreenRectOf(frame));
        window->setWindowOpacity(0);
    }
    void runZoom(LumoScreenFrame from, LumoScreenFrame to, bool fadeIn, std::function<void()> ended) override
    {
        window->runZoom(fullScreenRectOf(from), fullScreenRectOf(to), fadeIn, std::move(ended));
    }
    void closeCompanions() override
    {
        window->hud().orderOut();
        window->hud().hide();
        window->strip().hide();
    }
    void makeWindowKeyAndOrderFront() override
    {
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
        if (window)
            window->hide();
    }
    void makeBrowserKeyAndOrderFront() override
    {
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
    LumoScreenFrame stripActivationFrame() override
    {
        return fullScreenFrameOf(window->strip().screenFrameForActivation().translated(window->geometry().topLeft()));
    }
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

    QPointer<LumoFullScreenWindowWidget> window;
    std::unique_ptr<LumoFullScreenMovieController> controller;
    LumoMovieKeyboardHandler keys;

private:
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

LumoFullScreenWindowWidget::LumoFullScreenWindowWidget()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      movieView_(new LumoFullScreenMovieView(this)), hud_(new LumoFullScreenHUDWindow(this, Foundation::UserDefaults::standard())),
      strip_(new LumoFullScreenNavigationWindow(this)), play_(new LumoPlayButton(hud_->contentView())),
      time_(new LumoPreviewTextField(hud_->contentView())), trackbar_(new LumoFullScreenMovieTrackbar(hud_->contentView()))
{
    setObjectName("fullscreen");
    setWindowTitle("fullscreen");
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
    play_->setAutoRaise(true);
    play_->setFocusPolicy(Qt::NoFocus);
    time_->setAlignment(Qt::AlignCenter);
    time_->setStyleSheet("color: white");
    for (LumoPreviewTextField*& field : hidden_) {
        field = new LumoPreviewTextField(this);
        field->hide();
    }
    // The HUD's row: the play button, the time over the trackbar.
    QWidget* const content = hud_->contentView();
    play_->setGeometry(16, 30, 40, 40);
    time_->setGeometry(72, 16, std::max(content->width() - 88, 100), 24);
    trackbar_->setGeometry(72, 48, std::max(content->width() - 88, 100), 24);
    hud_->hide();
    resize(fullScreenMainScreen().size());
    if (QApplication::instance() != nullptr)
        QApplication::instance()->installEventFilter(this);
}

LumoFullScreenWindowWidget::~LumoFullScreenWindowWidget()
{
    if (QApplication::instance() != nullptr)
        QApplication::instance()->removeEventFilter(this);
    if (zoom_)
        zoom_->stop();
}

void LumoFullScreenWindowWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    movieView_->setGeometry(rect());
    movieView_->frame();
}

bool LumoFullScreenWindowWidget::isOwnEvent(QObject* watched) const
{
    auto* const widget = qobject_cast<QWidget*>(watched);
    return widget != nullptr && (widget == this || widget->window() == this);
}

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
    if (duration <= 0) {
        setGeometry(to);
        setWindowOpacity(fadeIn ? 1.0 : 0.0);
    }
    QPointer<QParallelAnimationGroup> const running = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
    if (!fullScreenZoomBlocks || !running || running->state() != QAbstractAnimation::Running)
        return;
    // No input while it runs; timers, the bus and the import's idles go on.
    QEventLoop loop;
    connect(group, &QAbstractAnimation::finished, &loop, &QEventLoop::quit);
    connect(group, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

namespace LumoFullScreenWindowResource {

std::shared_ptr<LumoFullScreenWindowController> load(QWidget* animateFrom, QWidget* browser,
                                                     std::shared_ptr<Foundation::RunLoopClock> clock)
{
    auto nib = std::make_shared<FullScreenNib>(animateFrom, browser, std::move(clock));
    FullScreenNib& views = *nib;
    auto controller = std::make_shared<LumoFullScreenWindowController>(views, *views.controller, nib);
    LumoFullScreenWindow& routing = controller->window();
    routing.setKeyboardHandler([&views](AppKit::KeyEvent const& event) { return views.keys.handleKeyDown(event); });
    views.window->setRouting(&routing);
    return controller;
}

LumoFullScreenWindowWidget* windowOf(LumoFullScreenWindowController const& controller)
{
    auto* const nib = dynamic_cast<FullScreenNib*>(&controller.views());
    return nib ? nib->window.data() : nullptr;
}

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
    if (done && done())
        return;
    loop.exec();
}

Foundation::Dictionary inspectorState(LumoFullScreenController const& controller)
{
    using Foundation::Value;
    LumoFullScreenWindowController const* const stay = controller.windowController();
    LumoFullScreenWindowWidget const* const window = stay ? windowOf(*stay) : nullptr;
    LumoFullScreenMovieController const* const movies = controller.movieController();
    std::shared_ptr<QuickTime::QTMovie> const movie = movies ? movies->currentMovie() : nullptr;
    std::shared_ptr<QuickTime::PlayerPicture const> const picture = movie ? movie->player().picture() : nullptr;
    std::shared_ptr<LumoMediaObject> const clip = movies ? movies->currentFile() : nullptr;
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
