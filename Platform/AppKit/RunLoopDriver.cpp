#include "Platform/AppKit/RunLoopDriver.h"

#include <QApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <vector>

namespace AppKit {

namespace {
RunLoopDriver* installed = nullptr;
}

// The Qt side: the two timers, and a filter that follows held mouse
// buttons and open menus to tell the event-tracking mode.
struct RunLoopDriver::Qt : QObject {
    explicit Qt(RunLoopDriver& driver) : driver(driver)
    {
        passTimer.setSingleShot(true);
        passTimer.setInterval(0);
        QObject::connect(&passTimer, &QTimer::timeout, [this] { this->driver.pass(); });
        dueTimer.setSingleShot(true);
        dueTimer.setTimerType(::Qt::PreciseTimer);
        QObject::connect(&dueTimer, &QTimer::timeout, [this] { this->driver.pass(); });
        qApp->installEventFilter(this);
    }
    ~Qt() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            // Offered once per widget on its way up; the buttons are the same.
            bool const held = static_cast<QMouseEvent*>(event)->buttons() != ::Qt::NoButton;
            if (held != buttonsHeld) {
                buttonsHeld = held;
                driver.schedulePass();
            }
            break;
        }
        case QEvent::Show:
        case QEvent::Hide:
            if (auto* const widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow())
                driver.schedulePass();
            break;
        default:
            break;
        }
        return false;
    }

    RunLoopDriver& driver;
    QTimer passTimer;
    QTimer dueTimer;
    std::atomic<bool> passAsked{false};
    bool buttonsHeld = false;
    std::vector<Foundation::RunLoopMode> modes;
    std::uint64_t passes = 0;
};

RunLoopDriver::RunLoopDriver(Foundation::RunLoop& loop) : loop_(loop), qt_(std::make_unique<Qt>(*this))
{
    installed = this;
    loop_.setWakeUpHandler([this] { schedulePass(); });
    schedulePass();
}

RunLoopDriver::~RunLoopDriver()
{
    loop_.setWakeUpHandler(nullptr);
    if (installed == this)
        installed = nullptr;
}

RunLoopDriver* RunLoopDriver::current()
{
    return installed;
}

std::uint64_t RunLoopDriver::passes() const
{
    return qt_->passes;
}

Foundation::RunLoopMode RunLoopDriver::currentMode() const
{
    if (!qt_->modes.empty())
        return qt_->modes.back();
    QWidget* const modal = QApplication::activeModalWidget();
    if (modal && modal->windowModality() == ::Qt::ApplicationModal)
        return Foundation::ModalPanelRunLoopMode;
    if (qt_->buttonsHeld || QApplication::activePopupWidget())
        return Foundation::EventTrackingRunLoopMode;
    return Foundation::DefaultRunLoopMode;
}

void RunLoopDriver::schedulePass()
{
    // One pass asked at a time, however many threads wake the loop.
    if (qt_->passAsked.exchange(true))
        return;
    if (Foundation::RunLoop::isMainThread())
        qt_->passTimer.start();
    else
        QMetaObject::invokeMethod(qt_.get(), [qt = qt_.get()] { qt->passTimer.start(); }, ::Qt::QueuedConnection);
}

void RunLoopDriver::pass()
{
    qt_->passAsked = false;
    ++qt_->passes;
    Foundation::RunLoopMode const mode = currentMode();
    loop_.runPending(mode);
    qt_->dueTimer.stop();
    if (!loop_.clock()->advancesByItself())
        return;
    if (auto const next = loop_.nextTimerDate(mode)) {
        auto const wait = std::chrono::duration<double, std::milli>(*next - loop_.now()).count();
        if (wait <= 0)
            schedulePass();
        else
            qt_->dueTimer.start(static_cast<int>(std::min(std::ceil(wait), 1.0e9)));
    }
}

void RunLoopDriver::pushMode(Foundation::RunLoopMode mode)
{
    qt_->modes.push_back(mode);
    schedulePass();
}

void RunLoopDriver::popMode()
{
    if (!qt_->modes.empty())
        qt_->modes.pop_back();
    schedulePass();
}

RunLoopModeScope::RunLoopModeScope(Foundation::RunLoopMode mode) : driver_(RunLoopDriver::current())
{
    if (driver_)
        driver_->pushMode(mode);
}

RunLoopModeScope::~RunLoopModeScope()
{
    if (driver_ && driver_ == RunLoopDriver::current())
        driver_->popMode();
}

} // namespace AppKit
