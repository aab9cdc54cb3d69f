/*
 * Drives the browser window through real Qt widgets, looked up by object name, and compares what
 * they show with what was put into the library, the delegate's controllers or the window's
 * outlets. The tests work on process-wide objects, namely the shared library, the main run loop
 * and the shared database, so what a test puts there it takes out again at its end. Where an
 * update may be queued, the main run loop's pending work is run before the widgets are read. The
 * container view that holds the preview is also tested alone, by looking at its rendered pixels.
 */
#include "ConverterApplication/catalogue/LumoDatabase.h"
#include "ConverterApplication/clips/LumoLibrary.h"
#include "ConverterApplication/clips/LumoMediaObject.h"
#include "ConverterApplication/interface/player/tests/PlayerTestSupport.h"

#include "ConverterApplication/interface/BrowserClipArea.h"
#include "ConverterApplication/interface/BrowserWindow.h"
#include "ConverterApplication/interface/player/LumoPreviewPlayerWidget.h"
#include "ConverterApplication/interface/LumoContainerView.h"
#include "ConverterApplication/interface/ProgressSheet.h"
#include "ConverterApplication/shell/LumoAppDelegate.h"
#include "ConverterApplication/shell/LumoSearchCategory.h"
#include "ConverterApplication/shell/tests/LumoSearchTestCatalogue.h"
#include "ConverterApplication/sources/MXFSource.h"
#include "Platform/AppKit/QtMenuBinding.h"
#include "Foundation/RunLoop.h"
#include "Platform/AppKit/tests/QtTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>

namespace {

// Only the name is set, which is enough for a row of the sources list.
std::shared_ptr<MXFSource> source(std::string name)
{
    auto made = std::make_shared<MXFSource>();
    made->setName(std::move(name));
    return made;
}

} // namespace

// No delegate takes part here: the window reads the shared library itself, once when it is made
// and again on reloadSources. The library is emptied first because it is shared by the whole
// process and the first row count must be 0.
TEST(BrowserWindow, ShowsTheLibrarysSourcesByDisplayNameBesideTheClipsArea)
{
    LumoLibrary::sharedLibrary().setSources({});
    BrowserWindow window;
    EXPECT_EQ(window.objectName(), "browser");
    EXPECT_EQ(window.windowTitle(), "Vorn Skiffa");
    auto* const split = window.findChild<QSplitter*>("split");
    ASSERT_NE(split, nullptr);
    auto* const list = split->findChild<QTableView*>("sources");
    ASSERT_NE(list, nullptr);
    EXPECT_NE(split->findChild<QWidget*>("clips"), nullptr);
    EXPECT_EQ(list->model()->rowCount(), 0);

    // "Card A" would sort before "DISC_0001", so finding it in row 1 shows that the list keeps the
    // library's order. The model is asked for anew in each check, so a reload may also replace it.
    LumoLibrary::sharedLibrary().setSources({source("DISC_0001"), source("Card A")});
    window.reloadSources();
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->model()->data(list->model()->index(1, 0)).toString(), "Card A");
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), "Sources");
    // The library outlives the window, and sources left here would turn up in a later test's list.
    LumoLibrary::sharedLibrary().setSources({});
}

// Runs the application twice, with and without a window, and leaves it each time by the quit
// command, so that run() returning 0 is itself part of what is tested.
TEST(LumoAppDelegate, ShowsTheBrowserUnlessToldNotToAndQuitsFromTheFileMenu)
{
    for (bool const windowless : {false, true}) {
        std::vector<std::string> commandLine{"skiffa"};
        if (windowless)
            commandLine.push_back("-nowindow");
        // The delegate gets a factory and not a window, so whether a BrowserWindow is made at all
        // is left to the delegate and the command line.
        TestApplication made(commandLine, std::make_shared<LumoAppDelegate>(
                                              [] { return std::make_unique<BrowserWindow>(); }));
        AppKit::Application& application = made.application;
        auto const& delegate = made.delegate;
        // Stays false if the callback below never runs, which the check after run() then reports.
        bool quitShown = false;
        // A zero timer fires only once run() is handling events, so the callback sees the launched
        // application. The locals it captures by reference outlive run().
        QTimer::singleShot(0, [&] {
            AppKit::Window* const window = delegate->browserWindow();
            EXPECT_EQ(window != nullptr, !windowless);
            if (window) {
                EXPECT_TRUE(window->isVisible());
                auto* const file = window->menuBar()->findChild<QMenu*>("File");
                // A missing File menu gives a null action and so a failed expectation, where
                // following the null pointer would end the test program.
                QAction* const quit = file ? file->findChild<QAction*>("Quit") : nullptr;
                quitShown = quit && quit->property("tag").toInt() == SkiffaMenuTagQuit &&
                            quit->shortcut() == QKeySequence("Ctrl+Q");
                // The key goes to the window and not to the action, so the shortcut has to be live
                // for the loop to end.
                QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
            } else {
                // With no window there is no menu entry to look at, so this half counts as passed
                // and quitting goes through the binding, by tag.
                quitShown = true;
                EXPECT_TRUE(delegate->menuBinding()->triggerTag(SkiffaMenuTagQuit));
            }
        });
        // A watchdog: if quitting does not work, the loop ends after ten seconds with code 3, and
        // the comparison with 0 fails instead of the test hanging.
        QTimer::singleShot(10000, [] { QCoreApplication::exit(3); });
        EXPECT_EQ(application.run(), 0) << windowless;
        EXPECT_TRUE(quitShown) << windowless;
    }
}

namespace {

// Connects the progress sheet controller to a real window and a real ProgressSheet. The window is
// borrowed, must be set before a sheet is started and must outlive the controller.
struct BrowserWindowSheetHost : LumoProgressSheetHost {
    AppKit::Window* window = nullptr;
    bool progressSheetApplicationIsActive() override { return true; }
    AppKit::Window* progressSheetWindow() override { return window; }
    std::unique_ptr<ProgressSheetOutlet> makeProgressSheetOutlet() override { return std::make_unique<ProgressSheet>(); }
};

} // namespace

// Writes through the outlets the delegate uses and reads the result from the Qt widgets behind
// them, so a break between the two shows up. The progress sheet is then run on the same window.
TEST(BrowserWindow, GivesTheDelegateItsButtonAndTableAndCarriesTheProgressSheet)
{
    LumoLibrary::sharedLibrary().setSources({source("Online"), source("Offline")});
    BrowserWindow window;
    window.show();
    ButtonOutlet* const button = window.ejectRemoveButton();
    ASSERT_NE(button, nullptr);
    auto* const shown = window.findChild<QPushButton*>("ejectRemove");
    ASSERT_NE(shown, nullptr);
    int pressed = 0;
    button->setTitle("<not localized - Eject>");
    button->setEnabled(true);
    button->setAction([&pressed] { ++pressed; });
    EXPECT_EQ(shown->text(), "<not localized - Eject>");
    // A real click on the widget has to reach the action set on the outlet, and exactly once.
    QTest::mouseClick(shown, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);

    SourcesTableOutlet* const table = window.sourcesTable();
    table->reloadData();
    table->setRowSeparator(1);
    EXPECT_EQ(window.rowSeparator(), 1);
    EXPECT_EQ(window.findChild<QTableView*>("sources")->model()->rowCount(), 2);

    // The sheet is window-modal on the browser until it is ended.
    BrowserWindowSheetHost host;
    host.window = &window;
    LumoProgressSheetController controller(host);
    controller.startRemovingProgressSheet("Pier", false);
    // The controller knows the sheet only as an outlet; the cast gets back the ProgressSheet that
    // the host made, whose Qt state can be read.
    auto* const sheet = dynamic_cast<ProgressSheet*>(controller.outlet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->parentWidget(), &window);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->findChild<QLabel*>("status")->text(), "<not localized - Removing folder 'Pier'...>");
    controller.endProgressSheet();
    // The sheet is still read after it was ended, so endProgressSheet has to hide the outlet and
    // leave it alive.
    EXPECT_FALSE(sheet->isVisible());
    LumoLibrary::sharedLibrary().setSources({});
}

// Follows clips from a source added to the delegate through to the table, the inspector rows and
// the preview box. Of the two clips only the second gets a movie, so the pair covers both the
// placeholder and the player.
TEST(BrowserWindow, TheClipAreaShowsTheDelegatesClipsAndThePreviewOrItsPlaceholder)
{
    playerTestCatalogue();
    TemporaryFolder media;
    auto const folder = std::make_shared<FakeFileSource>(media.path());
    std::vector<std::shared_ptr<PlayerTestClip>> clips;
    for (char const* name : {"C0001.MXF", "C0002.MXF"}) {
        clips.push_back(std::make_shared<PlayerTestClip>(media.path() + "/" + name));
        // The qualified name calls MXFFileSource's own addClip without virtual dispatch, whatever
        // FakeFileSource declares.
        folder->MXFFileSource::addClip(clips.back(), std::nullopt, std::nullopt, false);
    }
    clips[1]->setProxyMovie(playerTestMovie25(false));
    auto delegate = std::make_shared<LumoAppDelegate>([] { return std::make_unique<BrowserWindow>(); });
    delegate->showBrowserWindow();
    // The delegate hands out the general window type; the clip area is reached only through
    // BrowserWindow.
    auto* const window = dynamic_cast<BrowserWindow*>(delegate->browserWindow());
    ASSERT_NE(window, nullptr);
    BrowserClipArea& area = window->clipArea();
    delegate->sourcesController().addObject(folder);
    // Runs what is queued on the main loop, so the checks read the window after the update and not
    // before it.
    Foundation::RunLoop::main().runPending();
    EXPECT_EQ(area.table().model()->rowCount(), 2);
    EXPECT_EQ(area.findChild<QWidget*>("clips")->property("inspectorRows").toStringList().size(), 2);
    ASSERT_NE(area.grid(), nullptr);

    // The first clip has no movie: the box shows the placeholder alone.
    EXPECT_EQ(area.previewBox().contentView(), nullptr);
    EXPECT_EQ(area.previewBox().placeholderText(), "<not localized - No Preview Available>");
    // One with a proxy: the player is the box's content, on that clip.
    delegate->filesController().setSelectedObjects({clips[1]});
    Foundation::RunLoop::main().runPending();
    // Compared by address: the box must hold the area's own player, not another one made for the
    // clip.
    EXPECT_EQ(area.previewBox().contentView(), &area.preview());
    EXPECT_EQ(area.preview().currentFile(), clips[1]);

    // The two views of the clips.
    ClipsScrollOutlet& scroll = area;
    for (ClipsDocumentView const view : {ClipsDocumentView::Grid, ClipsDocumentView::List}) {
        scroll.setDocumentView(view);
        EXPECT_EQ(scroll.documentView(), view);
    }
    // The delegate is let go before the library is emptied. The window and area came from it and
    // are not used past this point.
    delegate.reset();
    LumoLibrary::sharedLibrary().setSources({});
}

TEST(LumoContainerView, PlaceholderAboveTheMiddleUntilAContentViewAndTheBorderOnlyWhenEmpty)
{
    LumoContainerView view;
    // The positions expected below follow from this size: 300 wide puts the middle at 150, 240
    // high puts it at 120.
    view.resize(300, 240);
    view.setPlaceholderText("No Preview Available");
    LumoPlaceholderTextAttributes attributes;
    // A size in pixels does not change with the screen's resolution, as one in points would.
    attributes.font.setPixelSize(20);
    view.setPlaceholderTextAttributes(attributes);
    EXPECT_EQ(view.backgroundColour(), QColor(Qt::white));

    // The dark pixels' box: left, top, right, bottom; none when all are light.
    auto const darkBox = [&view] {
        QImage const image = view.grab().toImage();
        // The box starts inside out, so with no dark pixel right stays -1. Callers test element 2
        // against 0 to learn whether anything was drawn.
        int left = image.width(), top = image.height(), right = -1, bottom = -1;
        // The outer two pixels are left out, so that a frame is not taken for text.
        for (int y = 2; y < image.height() - 2; ++y)
            for (int x = 2; x < image.width() - 2; ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return std::array<int, 4>{left, top, right, bottom};
    };
    std::array<int, 4> const box = darkBox();
    ASSERT_GE(box[2], 0) << "the placeholder is drawn";
    // The text is centred across at 300 / 2 = 150. Its height is a sixth of the view above the
    // middle: 120 - 240 / 6 = 80. One pixel either way is allowed for the shapes of the letters.
    EXPECT_NEAR((box[0] + box[2]) / 2.0, 150.0, 1.0);
    EXPECT_NEAR((box[1] + box[3]) / 2.0, 120.0 - 240.0 / 6.0, 1.0);
    EXPECT_EQ(view.grab().toImage().pixel(1, 1), qRgb(255, 255, 255));

    struct Case {
        bool drawsBorder;
        bool content;
        QFrame::Shape shape;
    };
    // A frame needs both conditions, the switch on and no content, so only the middle case gives a
    // box.
    Case const cases[] = {
        {false, false, QFrame::NoFrame},
        {true, false, QFrame::Box},
        {true, true, QFrame::NoFrame},
    };
    for (Case const& c : cases) {
        view.setDrawsBorderWhenNoContent(c.drawsBorder);
        QWidget content;
        view.setContentView(c.content ? &content : nullptr);
        EXPECT_EQ(view.frameShape(), c.shape) << c.drawsBorder << c.content;
        EXPECT_EQ(darkBox()[2] >= 0, !c.content) << "the placeholder shows only without content";
        // The content lives on the stack and ends with this pass, so the view has to give it up
        // first.
        view.setContentView(nullptr);
    }
    QWidget shown;
    setContentViewIfNeeded(view, &shown);
    // The second call passes the widget that is already the content, which must simply stay.
    setContentViewIfNeeded(view, &shown);
    EXPECT_EQ(view.contentView(), &shown);
    view.setContentView(nullptr);
}

// Types into the search field under a clock moved by hand, and follows the clips shown from the
// selected source to the found ones and back. The pause of 250 ms is thus checked to the
// millisecond without waiting for it.
TEST(BrowserWindow, TheSearchFieldShowsTheClipsFoundAndTheirCountAfterThePause)
{
    TemporaryFolder folder;
    // Closed before the location changes, so that the next use opens the database in the temporary
    // folder and not one already open elsewhere.
    LumoDatabase::closeSharedDatabase();
    LumoDatabase::setDatabaseLocation(folder.path() + "/Search.sqlite3");
    auto const clock = std::make_shared<Foundation::ManualRunLoopClock>();
    std::shared_ptr<Foundation::RunLoopClock> const previousClock = Foundation::RunLoop::main().clock();
    // Set before the delegate is made, so that the timers started from here on count by the manual
    // clock.
    Foundation::RunLoop::main().setClock(clock);
    // Filled while both sources are made and read by the shown lambda below, which turns a clip's
    // persistent ID back into its title.
    SearchFixtureTitles titles;
    auto const interviews = searchCatalogueSource(
        folder.path(), "Card A", {{"Interview 07", "a"}, {"Harbour", "b"}, {"Interview 08", "c"}}, titles);
    auto const street = searchCatalogueSource(folder.path(), "Card B", {{"Street", "d"}}, titles);
    {
        // The inner scope ends the delegate and its window before the library, the clock and the
        // database are put back.
        auto const delegate = std::make_shared<LumoAppDelegate>([] { return std::make_unique<BrowserWindow>(); });
        delegate->showBrowserWindow();
        delegate->sourcesController().addObject(interviews);
        delegate->sourcesController().addObject(street);
        // The selection is the source with no match for "inter", so the clips found later must
        // come from beyond it.
        delegate->sourcesController().setSelectedObjects({street});
        AppKit::Window* const window = delegate->browserWindow();
        auto* const field = window->findChild<QLineEdit*>("search");
        auto* const status = window->findChild<QLabel*>("searchStatus");
        ASSERT_NE(field, nullptr);
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(field->isClearButtonEnabled());
        EXPECT_EQ(field->placeholderText(), "<not localized - Search>");
        // Keeps the order of the arranged clips, so the comparisons check the order as well as the
        // titles.
        auto const shown = [&] {
            std::vector<std::string> names;
            for (std::shared_ptr<LumoMediaObject> const& clip : delegate->filesController().arrangedObjects())
                names.push_back(titles[clip->persistentMediaID()]);
            return names;
        };
        // Moving the clock makes a timer due, but its work is done only when the loop runs, so
        // both steps are needed in this order.
        auto const advance = [&](std::chrono::milliseconds step) {
            clock->advance(step);
            Foundation::RunLoop::main().runPending();
        };
        EXPECT_EQ(shown(), std::vector<std::string>{"Street"});

        QTest::keyClicks(field, "inter");
        // The clock stands still during the typing, so the five keys share one instant. At 249 ms
        // the old list must still stand; the one millisecond added next completes the pause.
        advance(std::chrono::milliseconds(249));
        EXPECT_EQ(shown(), std::vector<std::string>{"Street"});
        EXPECT_EQ(status->text(), "");
        advance(std::chrono::milliseconds(1));
        EXPECT_EQ(shown(), (std::vector<std::string>{"Interview 07", "Interview 08"}));
        EXPECT_EQ(status->text(), "<not localized - 2 clips>");
        EXPECT_EQ(delegate->searchCategory().searchString(), "inter");

        // The menu behind the leading icon shows the model's states once a
        // field is ticked, and the placeholder names the field.
        auto* const menu = field->findChild<QMenu*>();
        ASSERT_NE(menu, nullptr);
        QAction* title = nullptr;
        // The entry is found by its tag, which does not depend on its text or place in the menu.
        for (QAction* const action : menu->actions())
            if (action->property("tag").toInt() == LumoSearchCategory::FirstFieldItemTag + 2)
                title = action;
        ASSERT_NE(title, nullptr);
        title->trigger();
        // popup returns at once, where exec would wait for a choice, so the open menu's ticks can
        // be read right after.
        menu->popup(QPoint(0, 0));
        for (QAction* const action : menu->actions()) {
            int const tag = action->property("tag").toInt();
            if (!action->isSeparator()) {
                // Ticked must be the chosen entry and no other, so this also catches a tick left
                // on another one.
                EXPECT_EQ(action->isChecked(), tag == LumoSearchCategory::FirstFieldItemTag + 2)
                    << action->text().toStdString();
            }
        }
        menu->hide();
        EXPECT_EQ(field->placeholderText(), "Title");
        // Lets a whole pause go by after the change of field. The result stays the same, since
        // "inter" occurs in the titles themselves.
        advance(std::chrono::milliseconds(250));
        EXPECT_EQ(shown(), (std::vector<std::string>{"Interview 07", "Interview 08"}));

        // Cleared: the selected source's clips again (the found clips'
        // source became the selection), and no count.
        field->clear();
        advance(std::chrono::milliseconds(250));
        EXPECT_EQ(shown(), (std::vector<std::string>{"Interview 07", "Harbour", "Interview 08"}));
        EXPECT_EQ(status->text(), "");
    }
    LumoLibrary::sharedLibrary().setSources({});
    // The main loop lives on after this test, and under the manual clock later timers would not
    // come due by themselves.
    Foundation::RunLoop::main().setClock(previousClock);
    // Closed while the temporary folder, which goes at the end of the function, still holds the
    // file.
    LumoDatabase::closeSharedDatabase();
}
