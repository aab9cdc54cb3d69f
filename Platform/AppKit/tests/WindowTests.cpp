/*
 * Runs alerts, the application's start and end, windows, sheets, file panels and the clipboard
 * against real Qt widgets. Modal calls block, so a test first sets a zero timer, which fires
 * inside the modal loop, reads the widget and answers it; the result is checked once the call
 * returns. The recording delegates keep their callbacks in order, and comparing the whole list
 * makes an extra or misplaced call fail as well as a missing one.
 */
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Clipboard.h"
#include "Platform/AppKit/PanelPresenter.h"
#include "Platform/AppKit/RunLoopDriver.h"
#include "Platform/AppKit/Window.h"

#include "Platform/AppKit/tests/QtTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QListView>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

using namespace AppKit;

namespace {

// What the alert showed when it came up, read before it was answered.
struct ShownWindow {
    QString text;
    QString informative;
    // Left edges in the box's coordinates, in the order of the description's buttons; -1 stands
    // for a button that was not found.
    std::vector<int> buttonLefts;
    QString defaultButton;
};

// Runs the alert and answers it with the key once it is up.
std::pair<std::optional<std::size_t>, ShownWindow> answerAlert(AlertDescription const& description, Qt::Key key,
                                                          QString const& click = {})
{
    // The timer's function refers to this and to the description, which is fine because runAlert
    // does not return before the alert is answered.
    ShownWindow shown;
    QTimer::singleShot(0, [&] {
        auto* const box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown.text = box->text();
        shown.informative = box->informativeText();
        for (std::size_t i = 0; i < description.buttons.size(); ++i) {
            // The buttons are named button0, button1 and so on by their place in the description,
            // so they are found wherever the layout puts them.
            auto* const button = box->findChild<QPushButton*>(QStringLiteral("button%1").arg(i));
            // A button's own position is relative to its parent, so it is mapped to the box to
            // make the edges comparable.
            shown.buttonLefts.push_back(button ? button->mapTo(box, QPoint(0, 0)).x() : -1);
        }
        if (QPushButton* const pressed = box->defaultButton())
            shown.defaultButton = pressed->text();
        // A button name takes the place of the key, which is then not pressed.
        if (!click.isEmpty())
            QTest::mouseClick(box->findChild<QPushButton*>(click), Qt::LeftButton);
        else
            QTest::keyClick(box, key);
        // Escape without a cancel button leaves the alert up.
        QTimer::singleShot(50, [box = QPointer<QMessageBox>(box)] {
            // If the key answered the alert, the box may be deleted by now, and the QPointer then
            // reads null. Otherwise -1 ends it without naming a button, which the Escape case
            // expects to come back as no answer.
            if (box && box->isVisible())
                box->done(-1);
        });
    });
    // The braces are evaluated left to right, so the alert has run and filled what was shown
    // before that is copied into the result.
    return {runAlert(description), shown};
}

} // namespace

TEST(Alert, ButtonsStandRightToLeftAndReturnAndEscapePressTheirButtons)
{
    struct Case {
        char const* what;
        std::vector<std::string> buttons;
        // Both this and the cancel button are indexes into the buttons and may name the same one,
        // as in the case where Return and Escape both belong to Cancel.
        std::optional<std::size_t> returnButton;
        std::optional<std::size_t> cancelButton;
        Qt::Key key;
        // Empty when the alert ended without a button being chosen.
        std::optional<std::size_t> answer;
    };
    Case const cases[] = {
        {"Return presses the default", {"OK", "Later", "Cancel"}, 0, 2, Qt::Key_Return, 0},
        {"Enter too", {"OK", "Later", "Cancel"}, 0, 2, Qt::Key_Enter, 0},
        {"Escape presses Cancel", {"OK", "Later", "Cancel"}, 0, 2, Qt::Key_Escape, 2},
        {"Return presses a safe Cancel", {"OK", "Cancel"}, 1, 1, Qt::Key_Return, 1},
        {"Escape without a cancel button does nothing", {"Look", "Remove", "Skip"}, 0, std::nullopt,
         Qt::Key_Escape, std::nullopt},
        {"Escape presses a single OK", {"OK"}, 0, std::nullopt, Qt::Key_Escape, 0},
    };
    for (Case const& c : cases) {
        AlertDescription description;
        description.style = AlertDescription::Style::Critical;
        description.messageText = "Import failed";
        // Tags, a percent sign and a format sequence must all come through unchanged.
        description.informativeText = "<b>50%</b> of \"%s\" done";
        description.buttons = c.buttons;
        description.returnKeyButton = c.returnButton;
        description.cancelButton = c.cancelButton;
        auto const [answer, shown] = answerAlert(description, c.key);
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_EQ(shown.text, "Import failed") << c.what;
        EXPECT_EQ(shown.informative, "<b>50%</b> of \"%s\" done") << c.what;
        // Each case names a return button; one without it could not be read here.
        EXPECT_EQ(shown.defaultButton.toStdString(), c.buttons[*c.returnButton]) << c.what;
        // The first button stands rightmost: for OK, Later, Cancel the left edges must fall from
        // one to the next. A single button has nothing to compare.
        for (std::size_t i = 1; i < shown.buttonLefts.size(); ++i)
            EXPECT_LT(shown.buttonLefts[i], shown.buttonLefts[i - 1]) << c.what << " button " << i;
    }
    // The markup is shown as written: the label holds the text itself.
    AlertDescription plain;
    plain.informativeText = "<b>50%</b>";
    plain.buttons = {"OK"};
    // The caller owns the box that makeAlert returns.
    std::unique_ptr<QMessageBox> const box(makeAlert(plain));
    bool literal = false;
    // Text and format must match on the same label. The text alone would not do, since a rich text
    // label returns the same string while showing it in bold.
    for (QLabel* const label : box->findChildren<QLabel*>())
        literal = literal || (label->text() == "<b>50%</b>" && label->textFormat() == Qt::PlainText);
    EXPECT_TRUE(literal);
    auto const [clicked, shown] = answerAlert(plain, Qt::Key_unknown, "button0");
    EXPECT_EQ(clicked, 0u);
}

namespace {

// Notes each callback as a word in heard. The test steers it through reply, which is read afresh
// at each question, and onLaunch, which runs once launching is finished and may be left empty.
struct RecordingApplicationDelegate : ApplicationDelegate {
    void applicationWillFinishLaunching(Application&) override { heard.push_back("will finish"); }
    void applicationDidFinishLaunching(Application& application) override
    {
        heard.push_back("did finish");
        if (onLaunch)
            onLaunch(application);
    }
    TerminateReply applicationShouldTerminate(Application&) override
    {
        heard.push_back("should terminate");
        return reply;
    }
    void applicationWillTerminate(Application&) override { heard.push_back("will terminate"); }
    bool applicationShouldHandleReopen(Application&, bool visible) override
    {
        heard.push_back(visible ? "reopen visible" : "reopen hidden");
        // With this answer the test expects the application to bring its main window back.
        return true;
    }
    void applicationOpenFiles(Application&, std::vector<std::string> const& paths) override
    {
        // One entry per path, so the list shows the order of the files too.
        for (std::string const& path : paths)
            heard.push_back("open " + path);
    }
    std::vector<std::string> heard;
    TerminateReply reply = TerminateReply::Now;
    std::function<void(Application&)> onLaunch;
};

} // namespace

TEST(Application, TheDelegateDecidesTerminationNowNeverOrLater)
{
    TestApplication made({"skiffa", "-nowindow", "/media/disc"}, std::make_shared<RecordingApplicationDelegate>());
    Application& application = made.application;
    auto const& delegate = made.delegate;
    EXPECT_TRUE(application.hasOption("-nowindow"));
    // The program's name comes first on the command line and is not an option.
    EXPECT_FALSE(application.hasOption("skiffa"));

    delegate->onLaunch = [&](Application&) {
        // Delayed by a zero timer so that the first question comes from the running event loop,
        // after the files of the command line were opened.
        QTimer::singleShot(0, [&] {
            // Four questions follow. Cancel leaves the application running, Later makes
            // termination pending, a repeated request asks again, and after the refusal the last
            // one is pending once more, because reply still says Later.
            delegate->reply = TerminateReply::Cancel;
            application.terminate();
            delegate->reply = TerminateReply::Later;
            application.terminate();
            EXPECT_TRUE(application.isTerminationPending());
            application.terminate(); // asked again while pending: later keeps it pending
            EXPECT_TRUE(application.isTerminationPending());
            application.replyToApplicationShouldTerminate(false);
            EXPECT_FALSE(application.isTerminationPending());
            application.terminate();
            // Only this answer ends run; without it the application would wait on.
            QTimer::singleShot(10, [&] { application.replyToApplicationShouldTerminate(true); });
        });
    };
    EXPECT_EQ(application.run(), 0);
    // Just one "will terminate", after the four questions: neither Cancel nor the refused Later
    // may send it.
    EXPECT_EQ(delegate->heard,
              (std::vector<std::string>{"will finish", "did finish", "open /media/disc", "should terminate",
                                        "should terminate", "should terminate", "should terminate",
                                        "will terminate"}));
}

TEST(Application, SigtermAndSigintTerminateThroughTheDelegate)
{
    // Each signal gets an application of its own, which is gone before the next is made.
    for (int const signal : {SIGTERM, SIGINT}) {
        TestApplication made({"skiffa"}, std::make_shared<RecordingApplicationDelegate>());
        Application& application = made.application;
        auto const& delegate = made.delegate;
        // Raised from the event loop, so the signal arrives while the application is running. The
        // number is captured by value.
        delegate->onLaunch = [signal](Application&) { QTimer::singleShot(0, [signal] { ::raise(signal); }); };
        EXPECT_EQ(application.run(), 0) << signal;
        EXPECT_EQ(delegate->heard, (std::vector<std::string>{"will finish", "did finish", "should terminate",
                                                             "will terminate"}))
            << signal;
    }
}

// A delegate that waits for work stuck for good cannot keep a terminating
// signal from ending the application: after the grace it is asked again,
// and the application ends whether it answers now or later again.
TEST(Application, ATerminatingSignalEndsAWaitThatNeverEnds)
{
    for (TerminateReply const second : {TerminateReply::Now, TerminateReply::Later}) {
        TestApplication made({"skiffa"}, std::make_shared<RecordingApplicationDelegate>());
        Application& application = made.application;
        auto const& delegate = made.delegate;
        // The times have to stay in this order: the first question is answered Later, at about 20
        // ms the reply changes, and at 50 ms the grace ends and the second question gets the new
        // reply. A grace shorter than the 20 ms would ask before the change.
        application.setSignalTerminationGrace(std::chrono::milliseconds(50));
        delegate->reply = TerminateReply::Later;
        delegate->onLaunch = [&](Application&) {
            QTimer::singleShot(0, [&] {
                ::raise(SIGTERM);
                // Asked once the signal is handled: the next answer.
                QTimer::singleShot(20, [&] { delegate->reply = second; });
            });
        };
        // That run returns at all is the point when the second answer is Later too, since nobody
        // ever replies to it.
        EXPECT_EQ(application.run(), 0);
        EXPECT_EQ(delegate->heard, (std::vector<std::string>{"will finish", "did finish", "should terminate",
                                                             "should terminate", "will terminate"}));
    }
}

TEST(Application, ReopenShowsTheMainWindowAgain)
{
    TestApplication made({"skiffa"}, std::make_shared<RecordingApplicationDelegate>());
    Application& application = made.application;
    auto const& delegate = made.delegate;
    Window window;
    application.setMainWindow(&window);
    // Called without running the event loop. The window has not been shown yet, so the delegate
    // hears "hidden".
    application.reopen();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"reopen hidden"}));
    // A minimised window comes back, as the desktop's Activate asks.
    window.showMinimized();
    // If the window were not minimised, the checks after it would prove nothing.
    ASSERT_TRUE(window.isMinimized());
    application.reopen();
    EXPECT_FALSE(window.isMinimized());
    window.showMinimized();
    // Bringing the window to the front must restore it as well, without going through reopen.
    window.makeKeyAndOrderFront();
    EXPECT_FALSE(window.isMinimized());
}

// The file arguments, relative ones made absolute against the working
// folder the program was started in; options are no files.
TEST(Application, FileArgumentsAreAbsoluteAgainstTheWorkingFolder)
{
    // One argument for each rule. Started in /work/a, "media/disc2/" becomes /work/a/media/disc2
    // without its last slash, "../up" becomes /work/up, and the absolute path keeps its space. The
    // program's name and the option are left out.
    TestApplication made({"skiffa", "-nowindow", "media/disc2/", "/abs/Reel 7", "../up"},
                         std::make_shared<RecordingApplicationDelegate>());
    std::string const here = std::filesystem::current_path().string();
    std::string const parent = std::filesystem::current_path().parent_path().string();
    EXPECT_EQ(made.application.fileArguments(),
              (std::vector<std::string>{here + "/media/disc2", "/abs/Reel 7", parent + "/up"}));
}

namespace {

// The question whether to close is answered from allowClose but not noted, so heard holds only
// what has happened.
struct WindowEvents : WindowDelegate {
    void windowDidBecomeKey(Window&) override { heard.push_back("key"); }
    void windowDidResignKey(Window&) override { heard.push_back("resign"); }
    bool windowShouldClose(Window&) override { return allowClose; }
    void windowWillClose(Window&) override { heard.push_back("will close"); }
    std::vector<std::string> heard;
    bool allowClose = true;
};

} // namespace

TEST(Window, TheCloseButtonSendsItsActionOrClosesWhenTheDelegateAllows)
{
    auto const events = std::make_shared<WindowEvents>();
    Window window;
    window.setDelegate(events);
    window.setTitle("Vorn Skiffa");
    EXPECT_EQ(window.title(), "Vorn Skiffa");
    window.makeKeyAndOrderFront();
    // The window system activates a window in its own time, and the key events below depend on it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(window.isKeyWindow());

    int actions = 0;
    // With an action set, close runs it and leaves the window open; closing is then up to the
    // action.
    window.setCloseAction([&] { ++actions; });
    window.close();
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(window.isVisible());

    // An empty action gives the decision back to the delegate.
    window.setCloseAction({});
    events->allowClose = false;
    window.close();
    EXPECT_TRUE(window.isVisible());
    events->allowClose = true;
    window.close();
    EXPECT_FALSE(window.isVisible());
    // Closed, it resigns key.
    EXPECT_EQ(events->heard, (std::vector<std::string>{"key", "will close", "resign"}));

    window.orderFront();
    window.orderOut();
    EXPECT_FALSE(window.isVisible());
}

TEST(Sheet, IsWindowModalAndEndsWithItsReturnCode)
{
    Window window;
    window.show();
    // Declared after the window that becomes its parent, so it is destroyed first. The other way
    // round the window would try to delete a child that lives on the stack.
    Sheet sheet;
    // Stays empty until the sheet ends, so an early call would show.
    std::optional<int> ended;
    // Returns at once, unlike a modal panel; the code comes later through the function passed in.
    sheet.beginSheet(&window, [&](int code) { ended = code; });
    EXPECT_TRUE(sheet.isShowing());
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet.parentWidget(), &window);
    EXPECT_TRUE(runEventsUntil([&] { return sheet.isVisible(); }));
    // No events run between this and the checks, so the sheet has to be gone and the function
    // called before endSheet returns.
    sheet.endSheet(7);
    EXPECT_FALSE(sheet.isShowing());
    EXPECT_EQ(ended, 7);
}

TEST(PanelPresenter, ScriptedAnswersComeInOrderAndTheQtPanelIsTheNonNativeDialog)
{
    auto const scripted = std::make_shared<ScriptedPanelPresenter>();
    PanelPresenter::setShared(scripted);
    // One answer for two runs: the first takes it, the second finds none left and returns nothing.
    // Both requests are kept all the same.
    scripted->script(std::vector<std::string>{"/media/disc/Clip"});
    PanelRequest request;
    request.kind = PanelRequest::Kind::Folder;
    request.title = "Choose";
    EXPECT_EQ(PanelPresenter::shared()->runModal(request), (std::vector<std::string>{"/media/disc/Clip"}));
    EXPECT_EQ(PanelPresenter::shared()->runModal(request), std::nullopt);
    ASSERT_EQ(scripted->requests().size(), 2u);
    EXPECT_EQ(scripted->requests()[0].title, "Choose");
    // Drops the scripted presenter, so that shared() below gives the Qt one.
    PanelPresenter::setShared(nullptr);

    // The Qt dialog, answered by typing a name into it.
    RunLoopDriver driver;
    QString const folder = QDir::tempPath();
    bool nonNative = false;
    bool accessoryShown = false;
    QTimer::singleShot(0, [&] {
        auto* const dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // The dialog has to be Qt's own, since the child widgets looked up below are not there in
        // a native panel.
        nonNative = dialog->objectName() == "panel" && dialog->testOption(QFileDialog::DontUseNativeDialog);
        EXPECT_EQ(driver.currentMode(), Foundation::ModalPanelRunLoopMode);
        if (auto* const name = dialog->findChild<QLineEdit*>("fileNameEdit"))
            name->setText("movie.mov");
        // The accessory check box starts from the caller's state.
        if (auto* const option = dialog->findChild<QCheckBox*>("accessory")) {
            // The caller's state is false, so the box must come up unchecked. Checking it here has
            // to turn the caller's variable true by the time the panel returns.
            accessoryShown = option->text() == "Only these" && !option->isChecked();
            option->setChecked(true);
        }
        // Called by name through the meta-object because accept is protected in QFileDialog.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // Should the timer above not find or answer the dialog, this closes it and the test fails
    // instead of hanging.
    closeModalAfter(10000);
    PanelRequest save;
    save.kind = PanelRequest::Kind::Save;
    save.directory = folder.toStdString();
    // The request keeps the address of this variable, so it must live until the panel has
    // returned.
    bool onlyThese = false;
    save.accessoryCheckBoxTitle = "Only these";
    save.accessoryCheckBoxState = &onlyThese;
    auto const chosen = PanelPresenter::shared()->runModal(save);
    EXPECT_TRUE(nonNative);
    EXPECT_TRUE(accessoryShown);
    EXPECT_TRUE(onlyThese) << "the choice left in the caller's state";
    // Checked before it is read, since a cancelled panel gives no list at all.
    ASSERT_TRUE(chosen);
    ASSERT_EQ(chosen->size(), 1u);
    EXPECT_EQ((*chosen)[0], (folder + "/movie.mov").toStdString());
}

// The add panel chooses folders and clip files together: Open takes the
// selected folder as it is rather than entering it, the listing shows the
// accepted type in any case and what the caller's filter lets through.
TEST(PanelPresenter, AnOpenPanelThatTakesFoldersAnswersTheFoldersAndFilesSelected)
{
    QTemporaryDir const root;
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkdir("Disc");
    QDir(root.path()).mkdir("Hidden");
    // Two clip files whose endings differ in case and one of another type, which must not be
    // listed.
    for (char const* name : {"a.MXF", "b.mxf", "notes.txt"}) {
        QFile file(root.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    RunLoopDriver driver;
    QStringList listed;
    QTimer::singleShot(0, [&] {
        auto* const dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* const view = dialog ? dialog->findChild<QListView*>("listView") : nullptr;
        if (view == nullptr)
            return;
        // Reads only the rows under the view's root, because the model behind the dialog also
        // holds folders above it. Sorted, so the order of the view does not matter.
        auto const rowsOf = [view] {
            QStringList names;
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
                names << view->model()->index(row, 0, view->rootIndex()).data().toString();
            names.sort();
            return names;
        };
        // The file system model fills in its rows in the background. Three are expected: of the
        // five entries, Hidden falls to the caller's filter and notes.txt to the type.
        runEventsUntil([&] { return rowsOf().size() >= 3; });
        listed = rowsOf();
        // Collected first and selected in one call, because ClearAndSelect replaces what was
        // selected before.
        QItemSelection chosen;
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
            QModelIndex const index = view->model()->index(row, 0, view->rootIndex());
            if (index.data().toString() == "Disc" || index.data().toString() == "a.MXF")
                chosen.select(index, index);
        }
        view->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        auto* const buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        // A failed ASSERT leaves only this function, not the test; the panel then stays up until
        // closeModalAfter ends it.
        ASSERT_NE(buttons, nullptr);
        QPushButton* const open = buttons->button(QDialogButtonBox::Open);
        ASSERT_NE(open, nullptr);
        EXPECT_TRUE(open->isEnabled());
        // Pressing Open with a folder selected is the step that could enter the folder instead of
        // choosing it.
        open->click();
    });
    closeModalAfter(10000);
    PanelRequest request;
    request.kind = PanelRequest::Kind::Open;
    request.directory = root.path().toStdString();
    request.allowsMultipleSelection = true;
    request.canChooseDirectories = true;
    // Given in lower case without a dot, yet a.MXF must match too.
    request.allowedFileTypes = {"mxf"};
    request.shouldShowFilename = [](std::string const& path) { return !path.ends_with("/Hidden"); };
    auto const chosen = PanelPresenter::shared()->runModal(request);
    // Sorting goes by character code, so the capital D comes before the small letters.
    EXPECT_EQ(listed, (QStringList{"Disc", "a.MXF", "b.mxf"}));
    ASSERT_TRUE(chosen);
    // Sorted in a copy, so the test does not depend on the order in which the panel returns the
    // selection.
    std::vector<std::string> paths = *chosen;
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{root.filePath("Disc").toStdString(), root.filePath("a.MXF").toStdString()}));
}

TEST(Clipboard, TextRoundTrips)
{
    // The dash is not an ASCII character, so the trip also covers the text's encoding.
    Clipboard::setString("Clip 0001 – 00:00:10:00");
    EXPECT_EQ(Clipboard::string(), "Clip 0001 – 00:00:10:00");
}
