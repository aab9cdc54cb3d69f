/*
 * Checks that Foundation's main run loop is served while Qt's event loop is in charge, and that
 * its timers fire only in the modes they were scheduled for. Each test makes a RunLoopDriver,
 * brings Qt into a state such as an open dialog, a held button or an open menu, and reads the
 * driver's mode. Timers set flags or counters, which are compared during that state and after it.
 */
#include "Platform/AppKit/RunLoopDriver.h"
#include "Platform/AppKit/Window.h"

#include "Platform/AppKit/tests/QtTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace AppKit;
using namespace std::chrono_literals;
using Foundation::RunLoop;


// The worker waits in performOnMain while the main thread is inside exec, so it gets on only if
// the driver serves the run loop from within Qt's nested loop.
TEST(RunLoopDriver, WorkPerformedOnMainWithWaitingRunsWhileAMessageBoxIsUp)
{
    RunLoopDriver driver;
    QMessageBox box(QMessageBox::Warning, "Busy", "Work goes on");
    std::atomic<bool> ran{false};
    std::atomic<bool> returned{false};
    std::thread worker;
    // A zero timer fires once exec runs events, so the box is already up when the worker starts.
    QTimer::singleShot(0, [&] {
        worker = std::thread([&] {
            Foundation::performOnMain([&] { ran = ran || QApplication::activeModalWidget() == &box; }, true);
            returned = true;
            // A widget may be touched only on its own thread, so the worker queues the closing
            // there.
            QMetaObject::invokeMethod(&box, [&box] { box.done(0); }, Qt::QueuedConnection);
        });
    });
    closeModalAfter(10000);
    box.exec();
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(returned);
}

TEST(RunLoopDriver, ADefaultModeTimerWaitsForTheDialogsEndAndACommonModesOneDoesNot)
{
    RunLoopDriver driver;
    QDialog dialog;
    bool defaultFired = false;
    bool commonFired = false;
    bool defaultFiredDuringDialog = false;
    // With no mode named, the timer belongs to the default mode.
    RunLoop::main().scheduleTimer(1ms, [&] { defaultFired = true; });
    RunLoop::main().scheduleTimer(1ms, [&] { commonFired = true; }, false, Foundation::CommonRunLoopModes);
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(driver.currentMode(), Foundation::ModalPanelRunLoopMode);
        // Long after both were due.
        QTimer::singleShot(100, [&] {
            // Noted while the dialog is still up, since the flag itself turns true soon after it
            // closes.
            defaultFiredDuringDialog = defaultFired;
            dialog.accept();
        });
    });
    closeModalAfter(10000);
    EXPECT_EQ(runModal(dialog), QDialog::Accepted);
    EXPECT_TRUE(commonFired);
    EXPECT_FALSE(defaultFiredDuringDialog);
    EXPECT_EQ(driver.currentMode(), Foundation::DefaultRunLoopMode);
    // The timer held back is late, not lost.
    EXPECT_TRUE(runEventsUntil([&] { return defaultFired; }));
}

TEST(RunLoopDriver, AnEventTrackingTimerFiresWhileTheMouseIsHeldAndADefaultOneAfter)
{
    RunLoopDriver driver;
    QPushButton button("Hold");
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    // Not released until later, which keeps the mode at event tracking.
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(driver.currentMode(), Foundation::EventTrackingRunLoopMode);
    int tracking = 0;
    bool defaultFired = false;
    auto const trackingTimer =
        RunLoop::main().scheduleTimer(1ms, [&] { ++tracking; }, true, Foundation::EventTrackingRunLoopMode);
    RunLoop::main().scheduleTimer(1ms, [&] { defaultFired = true; });
    // Three rounds of a 1 ms timer give the default one, due after 1 ms too, ample time to fire
    // wrongly.
    EXPECT_TRUE(runEventsUntil([&] { return tracking >= 3; }));
    EXPECT_FALSE(defaultFired);
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(driver.currentMode(), Foundation::DefaultRunLoopMode);
    EXPECT_TRUE(runEventsUntil([&] { return defaultFired; }));
    // Thirty milliseconds without a further tick show that the repeating timer rests outside its
    // mode.
    int const whenReleased = tracking;
    runEventsFor(30);
    EXPECT_EQ(tracking, whenReleased);

    // An open menu tracks too.
    QMenu menu;
    menu.addAction("Item");
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(runEventsUntil([&] { return menu.isVisible(); }));
    EXPECT_EQ(driver.currentMode(), Foundation::EventTrackingRunLoopMode);
    EXPECT_TRUE(runEventsUntil([&] { return tracking > whenReleased; }));
    menu.hide();
    EXPECT_EQ(driver.currentMode(), Foundation::DefaultRunLoopMode);
    // The timer repeats and refers to a local variable, so it must be gone before the test
    // returns.
    RunLoop::main().invalidate(trackingTimer);
}

TEST(RunLoopDriver, ARepeatingZeroIntervalTimerNeverStarvesInput)
{
    RunLoopDriver driver;
    // Notes the passes run when the last key arrives.
    struct Counter : QWidget {
        explicit Counter(RunLoopDriver& driver) : driver(driver) {}
        bool event(QEvent* event) override
        {
            // The pass count is taken inside the delivery of key 200, before later passes can add
            // to it.
            if (event->type() == QEvent::KeyPress && ++keys == 200)
                passesAtLast = driver.passes();
            return QWidget::event(event);
        }
        RunLoopDriver& driver;
        int keys = 0;
        std::uint64_t passesAtLast = 0;
    } counter(driver);
    int fired = 0;
    // With a zero interval the timer is due again as soon as it has fired, the hardest case for
    // input.
    auto const timer = RunLoop::main().scheduleTimer(0s, [&] { ++fired; }, true, Foundation::CommonRunLoopModes);
    ASSERT_TRUE(runEventsUntil([&] { return fired >= 3; }));
    std::uint64_t const passesBefore = driver.passes();
    // Posted straight to the widget, so it needs neither focus nor to be shown.
    for (int i = 0; i < 200; ++i)
        QCoreApplication::postEvent(&counter, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    EXPECT_TRUE(runEventsUntil([&] { return counter.keys == 200; }));
    EXPECT_EQ(counter.keys, 200);
    // All 200 keys must arrive within three passes: starting from pass 10, the last may come no
    // later than pass 13. One key per pass would take about 200.
    EXPECT_LE(counter.passesAtLast - passesBefore, 3u);
    RunLoop::main().invalidate(timer);
}

TEST(RunLoopDriver, TheModeScopesNestAndTheInnermostWins)
{
    RunLoopDriver driver;
    EXPECT_EQ(driver.currentMode(), Foundation::DefaultRunLoopMode);
    {
        // A scope sets its mode for as long as it lives; its end brings back the mode around it.
        RunLoopModeScope const modal(Foundation::ModalPanelRunLoopMode);
        {
            RunLoopModeScope const tracking(Foundation::EventTrackingRunLoopMode);
            EXPECT_EQ(driver.currentMode(), Foundation::EventTrackingRunLoopMode);
        }
        EXPECT_EQ(driver.currentMode(), Foundation::ModalPanelRunLoopMode);
    }
    EXPECT_EQ(driver.currentMode(), Foundation::DefaultRunLoopMode);
}
