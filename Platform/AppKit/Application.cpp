/*
 * Wraps QApplication in an object that reports launch, activation, reopening, files and
 * termination to a delegate. Every request to quit goes through terminate(), which asks the
 * delegate and either ends at once, does nothing or waits for a reply; finishTerminating() then
 * leaves the event loop. SIGTERM and SIGINT join the same path: the handler writes to a pipe, a
 * notifier on the main thread reads it, and a timer limits how long a reply may take. The pipe and
 * the shared pointer belong to the process, the rest to one Application.
 */
#include "Platform/AppKit/Application.h"

#include "Foundation/Exception.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace AppKit {

namespace {

Application* sharedApplication = nullptr;
// The self-pipe: the signal handler writes a byte, the main thread reads it.
int signalPipe[2] = {-1, -1};

// Runs in the middle of whatever the signal interrupted, so it keeps to write, which is allowed
// there, and restores errno for the interrupted code. The result is ignored: if the pipe is full,
// bytes are already waiting and the reader will wake anyway.
void onTerminationSignal(int)
{
    int const saved = errno;
    char const byte = 1;
    [[maybe_unused]] ssize_t const written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// The chevron of a menu bar or toolbar too narrow for its items, drawn
// rather than read from the style's image: every menu bar asks for it when
// it is made, and the first image read makes Qt look through every image
// format plug-in, a sixth of the program's time to its first window.
class ChevronEngine : public QIconEngine {
public:
    explicit ChevronEngine(bool vertical) : vertical_(vertical) {}
    void paint(QPainter* painter, QRect const& rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPalette const palette = QApplication::palette();
        painter->setPen(QPen(palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                                           QPalette::WindowText),
                             1.5));
        // Two arrow heads are drawn side by side, and size / 2 centres the pair. In a 16 x 16
        // rectangle size is 4 and the offsets are -2.4 and 2.4, so the tips lie at -0.4 and 4.4
        // from the centre, their backs at -4.4 and 0.4.
        qreal const size = std::min(rect.width(), rect.height()) / 4.0;
        QPointF const centre = QRectF(rect).center();
        for (qreal const offset : {-size * 0.6, size * 0.6}) {
            QPointF const tip = vertical_ ? centre + QPointF(0, offset + size / 2) : centre + QPointF(offset + size / 2, 0);
            QPointF const back = vertical_ ? QPointF(0, -size) : QPointF(-size, 0);
            QPointF const side = vertical_ ? QPointF(size, 0) : QPointF(0, size);
            painter->drawLine(tip + back - side, tip);
            painter->drawLine(tip, tip + back + side);
        }
        painter->restore();
    }
    QPixmap pixmap(QSize const& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap image(size);
        // A new pixmap has undefined contents, so it is cleared before the lines are drawn.
        image.fill(::Qt::transparent);
        QPainter painter(&image);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return image;
    }
    QIconEngine* clone() const override { return new ChevronEngine(vertical_); }

private:
    bool vertical_;
};

class ApplicationStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap icon, QStyleOption const* option, QWidget const* widget) const override
    {
        // The icon takes ownership of the engine. Other icons still come from the base style.
        if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton)
            return QIcon(new ChevronEngine(icon == SP_ToolBarVerticalExtensionButton));
        return QProxyStyle::standardIcon(icon, option, widget);
    }
};

} // namespace

// Inside Application this name hides the Qt namespace, which is why the code below writes ::Qt.
// Members are destroyed in reverse order, so the application, declared first, outlives the
// notifier, the timer and the context.
struct Application::Qt {
    // A QApplication made already (a test program's) is used as it is.
    Qt(int& argc, char** argv)
        : application(QCoreApplication::instance() ? nullptr : std::make_unique<QApplication>(argc, argv))
    {
        // QApplication takes ownership of the style. An application that existed before keeps its
        // own.
        if (application)
            QApplication::setStyle(new ApplicationStyle);
    }
    std::unique_ptr<QApplication> application;
    // Connections to the application's signals end with this object.
    QObject context;
    std::unique_ptr<QSocketNotifier> signalNotifier;
    QTimer signalGraceTimer;
    // Becomes null by itself when the window is destroyed, so the uses below need only a null
    // check.
    QPointer<QWidget> mainWindow;
};

Application::Application(int& argc, char** argv) : qt_(std::make_unique<Qt>(argc, argv))
{
    sharedApplication = this;
    // QApplication has by now removed the options it handles itself from argc and argv, so those
    // do not appear here.
    for (int i = 0; i < argc; ++i)
        arguments_.emplace_back(argv[i]);
    // Closing the last window must not end the event loop behind the delegate's back; quitting
    // goes through terminate().
    QApplication::setQuitOnLastWindowClosed(false);

    // Made once per process and left open by the destructor, so a later Application finds it
    // ready. Without O_NONBLOCK the draining read below would block once the pipe is empty, and a
    // full pipe would block the signal handler.
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        Foundation::log("Could not make the signal pipe: %s", std::strerror(errno));
    if (signalPipe[0] >= 0) {
        qt_->signalNotifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(qt_->signalNotifier.get(), &QSocketNotifier::activated, [this] {
            char bytes[16];
            // Empties the pipe, so several signals that arrive together cause one request.
            while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
            }
            // The system's word: the delegate asks no one (nobody may be
            // there to answer).
            terminationBySignal_ = true;
            // The flag is set before this call because the delegate may read
            // isTerminationBySignal() while it is being asked.
            terminate();
            // Nobody may be there to end a wait the delegate asked for (its
            // work may be stuck on a medium that went away): after the
            // grace the delegate is asked again, as a second quit asks,
            // and the application ends whatever it answers.
            if (terminationPending_ && !qt_->signalGraceTimer.isActive()) {
                // A further signal during the grace does not restart the timer, so repeated
                // signals can't put off the end.
                qt_->signalGraceTimer.setSingleShot(true);
                qt_->signalGraceTimer.start(signalTerminationGrace_);
            }
        });
        QObject::connect(&qt_->signalGraceTimer, &QTimer::timeout, [this] {
            // The reply may have come while the timer ran; then there is nothing left to force.
            if (!terminationPending_ || terminating_)
                return;
            terminate();
            if (terminationPending_ && !terminating_) {
                terminationPending_ = false;
                finishTerminating();
            }
        });
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        // System calls interrupted by the signal are restarted where the system allows it, and do
        // not fail with EINTR.
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &qt_->context,
                     [this](::Qt::ApplicationState state) {
        if (!delegate_)
            return;
        // Any state other than active, hidden or suspended included, is told as resigning.
        if (state == ::Qt::ApplicationActive)
            delegate_->applicationDidBecomeActive(*this);
        else
            delegate_->applicationDidResignActive(*this);
    });
}

Application::~Application()
{
    // The default action returns before the notifier goes; otherwise a signal would be written to
    // a pipe that nobody reads and the process would not end.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    qt_->signalNotifier.reset();
    if (sharedApplication == this)
        sharedApplication = nullptr;
}

Application* Application::shared()
{
    return sharedApplication;
}

void Application::setDelegate(std::shared_ptr<ApplicationDelegate> delegate)
{
    delegate_ = std::move(delegate);
}

bool Application::hasOption(std::string const& option) const
{
    for (std::size_t i = 1; i < arguments_.size(); ++i)
        if (arguments_[i] == option)
            return true;
    return false;
}

int Application::run()
{
    running_ = true;
    if (delegate_)
        delegate_->applicationWillFinishLaunching(*this);
    if (delegate_)
        delegate_->applicationDidFinishLaunching(*this);
    std::vector<std::string> const files = fileArguments();
    if (!files.empty())
        openFiles(files);
    // Stays 0 when the loop is never entered. Asking Qt to exit has no effect before exec starts,
    // so calling exec after such a termination would keep the program running.
    int status = 0;
    // A termination asked during the launch has already quit.
    if (!terminating_)
        status = QApplication::exec();
    running_ = false;
    return status;
}

std::vector<std::string> Application::fileArguments() const
{
    std::vector<std::string> files;
    std::error_code error;
    for (std::size_t i = 1; i < arguments_.size(); ++i) {
        std::string const& argument = arguments_[i];
        // A lone "-" counts as an option too, while a value that follows an option as a separate
        // argument counts as a file.
        if (argument.empty() || argument[0] == '-')
            continue;
        // Relative to the folder the program was started in, as a shell
        // user means it.
        std::filesystem::path const absolute = std::filesystem::absolute(argument, error);
        // The path is tidied as text only: "/a/../b" becomes "/b", and links are not resolved. If
        // the working folder can't be read, the argument is kept as written.
        files.push_back(error ? argument : absolute.lexically_normal().string());
    }
    // "/tmp/folder/" becomes "/tmp/folder"; the size check keeps the root "/" from becoming empty.
    for (std::string& file : files)
        while (file.size() > 1 && file.back() == '/')
            file.pop_back();
    return files;
}

bool Application::isActive() const
{
    return QGuiApplication::applicationState() == ::Qt::ApplicationActive;
}

void Application::activateIgnoringOtherApps()
{
    // A modal window comes first, since the main window behind it would take no input.
    QWidget* window = QApplication::activeModalWidget();
    if (!window)
        window = qt_->mainWindow;
    if (window && window->isVisible()) {
        window->raise();
        window->activateWindow();
    }
}

QWidget* Application::modalWindow() const
{
    QWidget* const modal = QApplication::activeModalWidget();
    // A window that is modal only to its parent is active here as well but does not count.
    return modal && modal->windowModality() == ::Qt::ApplicationModal ? modal : nullptr;
}

void Application::terminate()
{
    if (terminating_)
        return;
    TerminateReply const reply = delegate_ ? delegate_->applicationShouldTerminate(*this) : TerminateReply::Now;
    // This is a repeated request while a reply is still awaited. Only Now has an effect; the other
    // answers leave the first wait in place.
    if (terminationPending_) {
        if (reply == TerminateReply::Now) {
            terminationPending_ = false;
            finishTerminating();
        }
        return;
    }
    switch (reply) {
    case TerminateReply::Now:
        finishTerminating();
        break;
    case TerminateReply::Cancel:
        break;
    case TerminateReply::Later:
        terminationPending_ = true;
        break;
    }
}

void Application::replyToApplicationShouldTerminate(bool shouldTerminate)
{
    // Replies without a pending request are ignored. On a first request the wait begins only after
    // applicationShouldTerminate has returned Later, so the delegate replies after that and not
    // from inside the call.
    if (!terminationPending_)
        return;
    terminationPending_ = false;
    if (shouldTerminate)
        finishTerminating();
}

void Application::finishTerminating()
{
    // Set before the delegate is told, so a terminate() called from applicationWillTerminate
    // returns at once.
    terminating_ = true;
    if (delegate_)
        delegate_->applicationWillTerminate(*this);
    QApplication::exit(0);
}

void Application::reopen()
{
    // Any visible top-level window counts, not only the main one.
    bool visible = false;
    for (QWidget* const window : QApplication::topLevelWidgets())
        visible = visible || window->isVisible();
    if (delegate_ && !delegate_->applicationShouldHandleReopen(*this, visible))
        return;
    if (qt_->mainWindow) {
        // A minimised window comes back as it was before.
        if (qt_->mainWindow->isMinimized())
            qt_->mainWindow->setWindowState((qt_->mainWindow->windowState() & ~::Qt::WindowMinimized) |
                                            ::Qt::WindowActive);
        qt_->mainWindow->show();
        qt_->mainWindow->raise();
        qt_->mainWindow->activateWindow();
    }
}

bool Application::openFiles(std::vector<std::string> const& paths)
{
    // Success is assumed, and the delegate lowers it through replyToOpenOrPrint during the call
    // below, so a reply sent later does not reach this result. If it replies several times, the
    // last one counts. With no delegate or no paths the answer is true.
    openSucceeded_ = true;
    if (delegate_ && !paths.empty())
        delegate_->applicationOpenFiles(*this, paths);
    return openSucceeded_;
}

void Application::setMainWindow(QWidget* window)
{
    qt_->mainWindow = window;
}

QWidget* Application::mainWindow() const
{
    return qt_->mainWindow;
}

} // namespace AppKit
