/*
 * Carries window calls over to Qt and turns Qt's events back into delegate calls. Activation and
 * close events arrive through the overridden handlers, where key_ and performingClose_ decide what
 * is passed on. A sheet keeps its end handler until Qt's finished signal fires, whichever way the
 * dialog ended. Modal runs share one function-local stack, pushed by runModal and read by
 * stopModalWithCode, so both belong on the GUI thread.
 */
#include "Platform/AppKit/Window.h"

#include "Platform/AppKit/RunLoopDriver.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>

#include <vector>

namespace AppKit {

Window::Window(QWidget* parent) : QMainWindow(parent) {}

Window::~Window() = default;

void Window::setTitle(std::string const& title)
{
    setWindowTitle(QString::fromStdString(title));
}

std::string Window::title() const
{
    return windowTitle().toStdString();
}

bool Window::isKeyWindow() const
{
    return isVisible() && isActiveWindow();
}

void Window::makeKeyAndOrderFront()
{
    orderFront();
    activateWindow();
}

void Window::orderFront()
{
    // Clearing just the minimized bit keeps the others, so a maximized window comes back
    // maximized.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
}

void Window::orderOut()
{
    hide();
}

void Window::setCloseAction(std::function<void()> action)
{
    closeAction_ = std::move(action);
}

void Window::performClose()
{
    // close() delivers closeEvent before it returns, so the flag is up exactly while that event is
    // handled and the action is passed over.
    performingClose_ = true;
    close();
    performingClose_ = false;
}

void Window::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    bool const key = isActiveWindow();
    // Compared with the last state told, so the delegate hears each change once.
    if (key == key_)
        return;
    key_ = key;
    if (auto const delegate = delegate_.lock()) {
        if (key)
            delegate->windowDidBecomeKey(*this);
        else
            delegate->windowDidResignKey(*this);
    }
}

void Window::closeEvent(QCloseEvent* event)
{
    // The close button (or the desktop) asks; the action, when there is
    // one, decides what happens instead.
    if (closeAction_ && !performingClose_) {
        event->ignore();
        closeAction_();
        return;
    }
    // One lock keeps the delegate alive through both the question and the notice.
    auto const delegate = delegate_.lock();
    if (delegate && !delegate->windowShouldClose(*this)) {
        event->ignore();
        return;
    }
    if (delegate)
        delegate->windowWillClose(*this);
    event->accept();
}

Sheet::Sheet(QWidget* parent) : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    QObject::connect(this, &QDialog::finished, this, [this](int code) {
        if (!showing_)
            return;
        // Cleared before the handler runs, so that the handler can begin this sheet again without
        // its new state being overwritten.
        showing_ = false;
        if (auto const didEnd = std::move(didEnd_))
            didEnd(code);
    });
}

void Sheet::beginSheet(QWidget* window, std::function<void(int)> didEnd)
{
    if (window && parentWidget() != window)
        setParent(window, windowFlags() | Qt::Sheet);
    setWindowModality(Qt::WindowModal);
    didEnd_ = std::move(didEnd);
    showing_ = true;
    open();
}

void Sheet::endSheet(int returnCode)
{
    done(returnCode);
}

namespace {

// The dialogs runModal runs, innermost last (a dialog's button may run
// another dialog before its own loop ends).
std::vector<QPointer<QDialog>>& appKitModalRuns()
{
    static std::vector<QPointer<QDialog>> runs;
    return runs;
}

} // namespace

int runModal(QDialog& dialog)
{
    RunLoopModeScope const scope(Foundation::ModalPanelRunLoopMode);
    dialog.setWindowModality(Qt::ApplicationModal);
    std::vector<QPointer<QDialog>>& runs = appKitModalRuns();
    runs.emplace_back(&dialog);
    // Pops the entry on every way out of exec, an exception included.
    struct Ended {
        std::vector<QPointer<QDialog>>& runs;
        ~Ended() { runs.pop_back(); }
    } const ended{runs};
    return dialog.exec();
}

void stopModalWithCode(int code)
{
    std::vector<QPointer<QDialog>> const& runs = appKitModalRuns();
    if (!runs.empty() && runs.back())
        runs.back()->done(code);
}

} // namespace AppKit
