// Waiting in the tests for what Qt's event loop brings about.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <QElapsedTimer>
#include <QThread>

#include "Platform/AppKit/Application.h"

#include <functional>
#include <string>
#include <vector>

// Runs Qt's events until the condition holds or the time is up; answers
// whether it held.
inline bool runEventsUntil(std::function<bool()> const& condition, int milliseconds = 5000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
    return true;
}

// Runs Qt's events for the time given.
inline void runEventsFor(int milliseconds)
{
    runEventsUntil([] { return false; }, milliseconds);
}

// Closes whatever modal window is up after the time, so that a failing
// test never hangs in a dialog.
inline void closeModalAfter(int milliseconds)
{
    QTimer::singleShot(milliseconds, [] {
        if (QWidget* const modal = QApplication::activeModalWidget())
            modal->close();
    });
}

// An application object of a test with its delegate, made from a command
// line (the program's name first).
template <class Delegate>
struct TestApplication {
    explicit TestApplication(std::vector<std::string> commandLine, std::shared_ptr<Delegate> made)
        : words(std::move(commandLine)), argv(pointers()), argc(static_cast<int>(words.size())),
          application(argc, argv.data()), delegate(std::move(made))
    {
        application.setDelegate(delegate);
    }
    std::vector<char*> pointers()
    {
        std::vector<char*> made;
        for (std::string& word : words)
            made.push_back(word.data());
        made.push_back(nullptr);
        return made;
    }
    std::vector<std::string> words;
    std::vector<char*> argv;
    int argc;
    AppKit::Application application;
    std::shared_ptr<Delegate> delegate;
};
