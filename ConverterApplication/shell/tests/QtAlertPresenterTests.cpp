/*
 * Checks the alert presenter against real message boxes, from the layout on screen to the number
 * handed back to the caller. The helper queues a reader before the blocking alert starts, so the
 * reader runs inside the alert's own event loop, notes what is showing and then answers it. The
 * first test drives a table of alerts through the shared LumoAlertUtilities presenter, which it
 * installs at the start and clears at the end. The second calls a presenter directly from another
 * thread while the main thread keeps processing events.
 */
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/shell/QtAlertPresenter.h"
#include "Platform/AppKit/RunLoopDriver.h"
#include "Platform/AppKit/tests/QtTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// What the alert up showed: its buttons' titles from left to right, the
// title of the button Return presses, and its texts.
struct ShownAlert {
    std::vector<std::string> leftToRight;
    std::string returnButton;
    std::string text;
    std::string informative;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Runs the alert and, once it is up, reads it and presses the key (or
// clicks the button of that title).
std::pair<int, ShownAlert> answer(std::function<int()> const& alert, Qt::Key key, std::string const& click = {})
{
    // Filled by the timer callback while alert() is blocked. If no message box is the active modal
    // widget, it keeps its empty defaults and the comparisons in the caller fail.
    ShownAlert shown;
    // Has to be queued before alert() is called: that call does not return until the box is
    // answered, and a zero timer fires only once an event loop turns, which here is the modal one.
    QTimer::singleShot(0, [&] {
        auto* const box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        std::vector<std::pair<int, std::string>> placed;
        QPushButton* clicked = nullptr;
        for (QAbstractButton* const button : box->buttons()) {
            // The position is mapped into the box because a button's own x is relative to its
            // direct parent, which need not be the box.
            placed.emplace_back(button->mapTo(box, QPoint(0, 0)).x(), button->text().toStdString());
            // An empty click matches no titled button, so clicked stays null and the key is
            // pressed instead. When a title does match, the key is ignored.
            if (button->text().toStdString() == click)
                clicked = static_cast<QPushButton*>(button);
        }
        // buttons() does not promise visual order. The pairs sort by x first, which gives left to
        // right.
        std::sort(placed.begin(), placed.end());
        for (auto const& [x, title] : placed)
            shown.leftToRight.push_back(title);
        if (box->defaultButton())
            shown.returnButton = box->defaultButton()->text().toStdString();
        shown.text = box->text().toStdString();
        shown.informative = box->informativeText().toStdString();
        shown.icon = box->icon();
        if (clicked)
            QTest::mouseClick(clicked, Qt::LeftButton);
        else
            QTest::keyClick(box, key);
    });
    closeModalAfter(10000);
    int const answered = alert();
    return {answered, shown};
}

} // namespace

TEST(QtAlertPresenter, EachLayoutShowsItsButtonsInOrderAndAnswersWithTheButtonsReturnCode)
{
    AppKit::RunLoopDriver driver;
    LumoAlertUtilities::setPresenter(std::make_shared<QtAlertPresenter>());
    // The titles expected on buttons that the alert call does not name itself. Cancel is also
    // passed in as a title by two of the three-button cases.
    std::string const ok = "<not localized - OK>";
    std::string const cancel = "<not localized - Cancel>";
    // The tags, the percent sign and the %s must all come back unchanged in the informative text,
    // so a presenter or helper that formats the message makes the comparison fail.
    std::string const message = "<b>50%</b> of \"%s\" done";
    struct Case {
        char const* what;
        std::function<int()> alert;
        Qt::Key key;
        std::string click;
        std::vector<std::string> leftToRight;
        std::string returnButton;
        QMessageBox::Icon icon;
        // The OK or first-named button answers 1, the other button of a pair answers -1, and the
        // middle one of three answers 0. For example, "Look", "Skip", "Remove" is laid out as
        // Skip, Remove, Look, and clicking Remove gives 0.
        int answer;
    };
    Case const cases[] = {
        {"plain, Return", [&] { return LumoAlertUtilities::alertWithTitle("Title", message); }, Qt::Key_Return, "",
         {ok}, ok, QMessageBox::Warning, 1},
        {"cancel, Return presses OK", [&] { return LumoAlertUtilities::cancelAlertWithTitle("Title", message); },
         Qt::Key_Return, "", {cancel, ok}, ok, QMessageBox::Critical, 1},
        {"cancel, Escape presses Cancel", [&] { return LumoAlertUtilities::cancelAlertWithTitle("Title", message); },
         Qt::Key_Escape, "", {cancel, ok}, ok, QMessageBox::Critical, -1},
        {"safe cancel, Return presses Cancel",
         [&] { return LumoAlertUtilities::safeCancelAlertWithTitle("Title", message); }, Qt::Key_Return, "",
         {cancel, ok}, cancel, QMessageBox::Critical, -1},
        {"safe cancel, OK clicked", [&] { return LumoAlertUtilities::safeCancelAlertWithTitle("Title", message); },
         Qt::Key_unknown, ok, {cancel, ok}, cancel, QMessageBox::Critical, 1},
        {"other", [&] { return LumoAlertUtilities::otherAlertWithTitle("Title", "Skip", message); }, Qt::Key_unknown,
         "Skip", {"Skip", ok}, ok, QMessageBox::Warning, -1},
        {"three buttons, alternate clicked",
         [&] { return LumoAlertUtilities::alternateAlertWithTitle("Title", "Look", "Skip", "Remove", message); },
         Qt::Key_unknown, "Remove", {"Skip", "Remove", "Look"}, "Look", QMessageBox::Warning, 0},
        {"three buttons, Return",
         [&] { return LumoAlertUtilities::alternateAlertWithTitle("Title", "Refresh", cancel, message); },
         Qt::Key_Return, "", {"Refresh", cancel, ok}, ok, QMessageBox::Warning, 1},
        {"three buttons with Cancel, Escape",
         [&] { return LumoAlertUtilities::alternateAlertWithTitle("Title", "Refresh", cancel, message); },
         Qt::Key_Escape, "", {"Refresh", cancel, ok}, ok, QMessageBox::Warning, 0},
    };
    // The checks are EXPECT rather than ASSERT, so one failing case neither hides the later ones
    // nor skips the presenter reset after the loop. The what text tells which case failed.
    for (Case const& c : cases) {
        auto const [answered, shown] = answer(c.alert, c.key, c.click);
        EXPECT_EQ(answered, c.answer) << c.what;
        EXPECT_EQ(shown.leftToRight, c.leftToRight) << c.what;
        EXPECT_EQ(shown.returnButton, c.returnButton) << c.what;
        EXPECT_EQ(shown.icon, c.icon) << c.what;
        EXPECT_EQ(shown.text, "Title") << c.what;
        EXPECT_EQ(shown.informative, message) << c.what;
    }
    // The presenter is shared state that outlives this test, so it is cleared to keep later tests
    // from using it.
    LumoAlertUtilities::setPresenter(nullptr);
}

TEST(QtAlertPresenter, AnAlertAskedOnAWorkerIsShownOnTheMainThreadWhileTheWorkerWaits)
{
    AppKit::RunLoopDriver driver;
    QtAlertPresenter presenter;
    // Zero means not answered yet, which works because the expected answer is -1. It is atomic
    // because the worker writes it while the main thread polls it.
    std::atomic<int> answered{0};
    std::string shownText;
    QTimer poll;
    poll.setInterval(10);
    // The moment the worker's alert appears is not known, so the timer looks every 10 ms. The
    // callback runs on the main thread, where shownText is also read, so that string needs no
    // lock.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* const box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shownText = box->text().toStdString();
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    poll.start();
    std::thread worker([&] {
        LumoAlertLayout layout;
        layout.messageText = "From a worker";
        layout.defaultButton = "OK";
        layout.otherButton = "Cancel";
        // Return is moved to the Cancel button, so the expected -1 also shows that the layout's
        // key choice reached the box; pressing the default button would not give that number.
        layout.returnKeyButton = LumoAlertOtherReturn;
        answered = presenter.runModal(layout);
    });
    // The main thread has to keep handling events here, since the box is shown and answered on it
    // while the worker is blocked in runModal.
    bool const done = runEventsUntil([&] { return answered != 0; }, 10000);
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(shownText, "From a worker");
    EXPECT_EQ(answered, -1);
}
