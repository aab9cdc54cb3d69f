// The application object over QApplication: its delegate hears of the
// launch, activation, reopening, files to open and termination, and may
// delay termination ("later") until it replies. SIGTERM and SIGINT
// terminate the application through a self-pipe, so the delegate's usual
// path runs on the main thread and the program exits with status 0.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class QApplication;
class QWidget;

namespace AppKit {

class Application;

enum class TerminateReply { Now, Cancel, Later };

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationWillFinishLaunching(Application&) {}
    virtual void applicationDidFinishLaunching(Application&) {}
    virtual TerminateReply applicationShouldTerminate(Application&) { return TerminateReply::Now; }
    virtual void applicationWillTerminate(Application&) {}
    virtual void applicationDidBecomeActive(Application&) {}
    virtual void applicationDidResignActive(Application&) {}
    // Answers whether the application should do its usual reopening (show
    // its main window) itself.
    virtual bool applicationShouldHandleReopen(Application&, bool hasVisibleWindows) { return true; }
    virtual void applicationOpenFiles(Application&, std::vector<std::string> const& paths) {}
};

class Application {
public:
    // Makes the QApplication; one per process.
    Application(int& argc, char** argv);
    ~Application();
    Application(Application const&) = delete;
    Application& operator=(Application const&) = delete;

    static Application* shared();

    // Not owned: the delegate outlives the run.
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate);
    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }

    // Tells the delegate of the launch, passes it the files named on the
    // command line (the arguments that are not options), runs the event
    // loop and answers the exit status.
    int run();
    bool isRunning() const { return running_; }

    // The command line, the program's name first.
    std::vector<std::string> const& arguments() const { return arguments_; }
    // The arguments that are not options, relative paths made absolute
    // against the working folder.
    std::vector<std::string> fileArguments() const;
    // Whether an argument is the option (e.g. "-nowindow").
    bool hasOption(std::string const& option) const;

    bool isActive() const;
    void activateIgnoringOtherApps();
    // The application-modal window up, or null.
    QWidget* modalWindow() const;

    // Asks the delegate; quits now, never, or when it replies yes. Asked
    // again while a reply is pending, the delegate may answer now (a
    // "later" or "cancel" then leaves the reply pending).
    void terminate();
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    bool isTerminationPending() const { return terminationPending_; }
    // Whether the application is ending (its delegate was told it will).
    bool isTerminating() const { return terminating_; }
    // Whether a terminating signal (SIGTERM, SIGINT) asked for the end: the
    // delegate should quit without asking the user.
    bool isTerminationBySignal() const { return terminationBySignal_; }
    // How long a termination by signal may wait for the delegate's reply
    // before the application ends anyway (ten seconds).
    void setSignalTerminationGrace(std::chrono::milliseconds grace) { signalTerminationGrace_ = grace; }

    // As the desktop asks: reopen (shows the main window unless the
    // delegate does it) and open files, answering whether the delegate
    // opened them all (it replies failure while it opens them).
    void reopen();
    bool openFiles(std::vector<std::string> const& paths);
    void replyToOpenOrPrint(bool succeeded) { openSucceeded_ = succeeded; }

    // The window shown again on reopen when the delegate leaves it to the
    // application; not owned.
    void setMainWindow(QWidget* window);
    QWidget* mainWindow() const;

private:
    struct Qt;
    void finishTerminating();

    std::unique_ptr<Qt> qt_;
    std::shared_ptr<ApplicationDelegate> delegate_;
    std::vector<std::string> arguments_;
    bool running_ = false;
    bool terminationPending_ = false;
    bool terminating_ = false;
    bool terminationBySignal_ = false;
    std::chrono::milliseconds signalTerminationGrace_{std::chrono::seconds(10)};
    bool openSucceeded_ = true;
};

} // namespace AppKit
