/*
 * Drives the browser window and its views as a user would, through Qt events, and checks what is
 * shown, selected and sent on. Where the whole program matters, an application delegate makes the
 * window through a factory, a source with clips joins its sources controller, and the main run
 * loop's pending work runs before results are read. Key and mouse routing uses a bench with
 * recording handlers instead of the delegate. The library, user defaults, alert presenter,
 * controller factories, run loop clock and database are shared by the whole process, so the tests
 * tidy up what they changed.
 */
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoEssenceMark.h"
#include "ConverterApplication/core/media/clips/LumoLibrary.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/interface/player/tests/PlayerTestSupport.h"

#include "ConverterApplication/interface/BrowserClipArea.h"
#include "ConverterApplication/interface/browser/BrowserWindow.h"
#include "ConverterApplication/interface/grid/LumoImageView.h"
#include "ConverterApplication/interface/tables/LumoFilesTableView.h"
#include "ConverterApplication/interface/player/LumoPreviewPlayerWidget.h"
#include "ConverterApplication/interface/LumoContainerView.h"
#include "ConverterApplication/interface/sources/LumoSourcesTableView.h"
#include "ConverterApplication/interface/clipsview/LumoFilesScrollView.h"
#include "ConverterApplication/interface/clipsview/LumoPlaceholderView.h"
#include "ConverterApplication/interface/metadata/LumoMetadataController.h"
#include "ConverterApplication/interface/metadata/LumoMetadataRegistration.h"
#include "ConverterApplication/interface/metadata/LumoMetadataTableContainer.h"
#include "ConverterApplication/interface/metadata/LumoPaneColumnLayout.h"
#include "ConverterApplication/interface/metadata/tests/MetadataPaneFixtures.h"
#include "ConverterApplication/shell/LumoDelegateControllers.h"
#include "ConverterApplication/interface/ProgressSheet.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/shell/LumoAppDelegate.h"
#include "ConverterApplication/shell/LumoSearchCategory.h"
#include "ConverterApplication/shell/tests/LumoSearchTestCatalogue.h"
#include "ConverterApplication/shell/tests/RecordingMovieController.h"
#include "ConverterApplication/shell/LumoMovieKeyboardHandler.h"
#include "ConverterApplication/shell/LumoValidationErrors.h"
#include "ConverterApplication/shell/LumoWindowUtilities.h"
#include "ConverterApplication/core/media/clips/LumoClipDisplayMetadata.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AppKit/KeyCodes.h"
#include "Platform/AppKit/Toolbar.h"
#include "ConverterApplication/core/media/sources/MXFSource.h"
#include "Platform/AppKit/QtMenuBinding.h"
#include "Foundation/RunLoop.h"
#include "Platform/AppKit/tests/QtTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

#include <QAction>
#include <QAnimationDriver>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QToolBar>
#include <QVBoxLayout>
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
#include <filesystem>

namespace {

// A source with nothing but a name, enough for tests that only look at the rows of the sources
// list.
std::shared_ptr<MXFSource> source(std::string name)
{
    auto made = std::make_shared<MXFSource>();
    made->setName(std::move(name));
    return made;
}

// Clips of those names in the folder source (no files behind them).
std::vector<std::shared_ptr<PlayerTestClip>> browserTestClips(FakeFileSource& folder, std::string const& at,
                                                              std::vector<char const*> const& names)
{
    // The clips go back to the caller in the order of the names, so a test can refer to them by
    // index. Each path is the folder, a slash and the name: "C0001.MXF" in "/tmp/x" becomes
    // "/tmp/x/C0001.MXF".
    std::vector<std::shared_ptr<PlayerTestClip>> clips;
    for (char const* name : names) {
        clips.push_back(std::make_shared<PlayerTestClip>(at + "/" + name));
        // The qualified name calls the base class's addClip directly, past any override or
        // overload of that name in the fake source.
        folder.MXFFileSource::addClip(clips.back(), std::nullopt, std::nullopt, false);
    }
    return clips;
}

} // namespace

TEST(BrowserWindow, ShowsTheLibrarysSourcesByDisplayNameBesideTheClipsArea)
{
    // The library is one object for the whole process. It is emptied before the window is made, so
    // that the row count of 0 below doesn't depend on the test that ran before.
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

    LumoLibrary::sharedLibrary().setSources({source("DISC_0001"), source("Card A")});
    // The library was changed behind the open window, so the list is told to read it again. Row 1
    // is then the second name given, which shows that the library's order is kept.
    window.reloadSources();
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->model()->data(list->model()->index(1, 0)).toString(), "Card A");
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), "Sources");
    LumoLibrary::sharedLibrary().setSources({});
}

TEST(LumoAppDelegate, ShowsTheBrowserUnlessToldNotToAndQuitsFromTheFileMenu)
{
    // The two passes cover starting with the window and starting with -nowindow. Each pass makes
    // its own application and delegate, and both have to end through the quit command.
    for (bool const windowless : {false, true}) {
        std::vector<std::string> commandLine{"skiffa"};
        if (windowless)
            commandLine.push_back("-nowindow");
        TestApplication made(commandLine, std::make_shared<LumoAppDelegate>(
                                              [] { return std::make_unique<BrowserWindow>(); }));
        AppKit::Application& application = made.application;
        auto const& delegate = made.delegate;
        bool quitShown = false;
        // The timer can fire only once run() has started the event loop, so its checks see the
        // program after start-up. With the window they go through the real menu and key. Without
        // it there is no menu bar to press a key on, so the quit tag is triggered on the
        // delegate's menu binding.
        QTimer::singleShot(0, [&] {
            AppKit::Window* const window = delegate->browserWindow();
            EXPECT_EQ(window != nullptr, !windowless);
            if (window) {
                EXPECT_TRUE(window->isVisible());
                auto* const file = window->menuBar()->findChild<QMenu*>("File");
                QAction* const quit = file ? file->findChild<QAction*>("Quit") : nullptr;
                quitShown = quit && quit->property("tag").toInt() == SkiffaMenuTagQuit &&
                            quit->shortcut() == QKeySequence("Ctrl+Q");
                QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
            } else {
                // Set so that the check after run() also proves that this callback ran at all in
                // the pass without a window.
                quitShown = true;
                EXPECT_TRUE(delegate->menuBinding()->triggerTag(SkiffaMenuTagQuit));
            }
        });
        // A watchdog: if the quit command does nothing, the loop would run for ever. After ten
        // seconds it exits with 3 instead, and the comparison of run() with 0 fails.
        QTimer::singleShot(10000, [] { QCoreApplication::exit(3); });
        EXPECT_EQ(application.run(), 0) << windowless;
        EXPECT_TRUE(quitShown) << windowless;
    }
}

namespace {

// The smallest host the progress sheet controller can work with. It reports the application as
// active, names the window the sheet belongs to, and hands out a real ProgressSheet so that the
// test can look at the widget itself. The window pointer is borrowed and has to be set before a
// sheet is started.
struct BrowserWindowSheetHost : LumoProgressSheetHost {
    AppKit::Window* window = nullptr;
    bool progressSheetApplicationIsActive() override { return true; }
    AppKit::Window* progressSheetWindow() override { return window; }
    std::unique_ptr<ProgressSheetOutlet> makeProgressSheetOutlet() override { return std::make_unique<ProgressSheet>(); }
};

} // namespace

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
    // The button is set up through the outlet, as the delegate does it, and then read and clicked
    // as the QPushButton found by its name. That proves the two are the same button. It must be
    // enabled first, because Qt delivers no clicks to a disabled one.
    button->setTitle("<not localized - Eject>");
    button->setEnabled(true);
    button->setAction([&pressed] { ++pressed; });
    EXPECT_EQ(shown->text(), "<not localized - Eject>");
    QTest::mouseClick(shown, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);

    SourcesTableOutlet* const table = window.sourcesTable();
    table->reloadData();
    table->setRowSeparator(1);
    EXPECT_EQ(window.rowSeparator(), 1);
    EXPECT_EQ(window.findChild<QTableView*>("sources")->model()->rowCount(), 2);

    // The sheet is window-modal on the browser until it is ended.
    BrowserWindowSheetHost host;
    // Set before the controller starts a sheet, because the sheet takes its parent from here.
    host.window = &window;
    LumoProgressSheetController controller(host);
    controller.startRemovingProgressSheet("Pier", false);
    // The controller knows the sheet only by its outlet interface, so the cast gets back the
    // widget, whose parent, modality and label can then be checked.
    auto* const sheet = dynamic_cast<ProgressSheet*>(controller.outlet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->parentWidget(), &window);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->findChild<QLabel*>("status")->text(), "<not localized - Removing folder 'Pier'...>");
    // The sheet is still read after this call, so ending it must hide the widget and leave its
    // destruction to the controller.
    controller.endProgressSheet();
    EXPECT_FALSE(sheet->isVisible());
    LumoLibrary::sharedLibrary().setSources({});
}

TEST(BrowserWindow, TheClipAreaShowsTheDelegatesClipsAndThePreviewOrItsPlaceholder)
{
    playerTestCatalogue();
    TemporaryFolder media;
    auto const folder = std::make_shared<FakeFileSource>(media.path());
    std::vector<std::shared_ptr<PlayerTestClip>> const clips =
        browserTestClips(*folder, media.path(), {"C0001.MXF", "C0002.MXF"});
    // Only the second clip gets a movie, so selecting one clip or the other decides between the
    // placeholder and the player.
    clips[1]->setProxyMovie(playerTestMovie25(false));
    auto delegate = std::make_shared<LumoAppDelegate>([] { return std::make_unique<BrowserWindow>(); });
    delegate->showBrowserWindow();
    auto* const window = dynamic_cast<BrowserWindow*>(delegate->browserWindow());
    ASSERT_NE(window, nullptr);
    BrowserClipArea& area = window->clipArea();
    delegate->sourcesController().addObject(folder);
    // Adding a source leaves work queued on the main run loop. Until that has run, the table and
    // grid don't yet have the two clips.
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
    EXPECT_EQ(area.previewBox().contentView(), &area.preview());
    EXPECT_EQ(area.preview().currentFile(), clips[1]);

    // The two views of the clips.
    ClipsScrollOutlet& scroll = area;
    for (ClipsDocumentView const view : {ClipsDocumentView::Grid, ClipsDocumentView::List}) {
        scroll.setDocumentView(view);
        EXPECT_EQ(scroll.documentView(), view);
    }
    // The delegate goes first, and the window with it, so nothing is left to follow the library
    // when it is emptied on the next line.
    delegate.reset();
    LumoLibrary::sharedLibrary().setSources({});
}

// The metadata pane beside the preview, as the program places it: the
// controller is the delegate's, speaks for the pane's width, shows for one
// selected clip only, and its lists keep the arrows from the transport keys.
TEST(BrowserWindow, TheMetadataPaneBesideThePreviewShowsOneClipAndItsListsKeepTheArrows)
{
    playerTestCatalogue();
    Foundation::UserDefaults& defaults = Foundation::UserDefaults::standard();
    defaults.setObject(Foundation::Value(1), kLumoMetadataDisplayModeKey);
    // The factory has to be in place before the delegate asks for its metadata controller. It is
    // shared by the process and is set back to null at the end of the test.
    LumoControllerFactories::shared().metadata = makeLumoMetadataController;
    TemporaryFolder media;
    auto const folder = std::make_shared<FakeFileSource>(media.path());
    std::vector<std::shared_ptr<PlayerTestClip>> const clips =
        browserTestClips(*folder, media.path(), {"C0001.MXF", "C0002.MXF"});
    auto delegate = std::make_shared<LumoAppDelegate>([] { return std::make_unique<BrowserWindow>(); });
    delegate->showBrowserWindow();
    auto* const window = dynamic_cast<BrowserWindow*>(delegate->browserWindow());
    ASSERT_NE(window, nullptr);
    // Qt gives keyboard focus only inside the active window. Without this the subclip table
    // further down could never report hasFocus().
    QApplication::setActiveWindow(window);
    BrowserClipArea& area = window->clipArea();
    auto* const controller = dynamic_cast<LumoMetadataController*>(delegate->metadataController());
    ASSERT_NE(controller, nullptr);
    // A second request has to return the same object, because the pane is already showing that
    // controller's views.
    EXPECT_EQ(delegate->metadataController(), controller) << "made once";
    EXPECT_EQ(area.previewContentView().autosaveLayoutName(), "PreviewContentView");
    EXPECT_GT(controller->splitViewChildMinimumSize().width, 0.0);
    // The split view's second child is the metadata pane. Its minimum width has to be the one the
    // controller reports, not a number kept separately in the window.
    EXPECT_EQ(area.previewContentView().constraints().secondMinimum().width,
              controller->splitViewChildMinimumSize().width);

    // The two boxes while nothing is selected: black and white, the
    // metadata's with its border.
    LumoContainerView& box = area.metadataBox();
    EXPECT_EQ(box.contentView(), nullptr);
    EXPECT_EQ(box.placeholderText(), "<not localized - No Metadata Available>");
    EXPECT_EQ(box.frameShape(), QFrame::Box);
    EXPECT_EQ(box.placeholderTextAttributes().colour, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(area.previewBox().placeholderTextAttributes().colour, QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.8f));
    // Drawn: the preview's brightest text pixel is white at 0.8 over black,
    // the metadata's darkest mid grey, inside its one-pixel border.
    auto const greys = [](LumoContainerView& view) {
        view.resize(320, 240);
        QImage const image = view.grab().toImage();
        int lightest = 0, darkest = 255;
        for (int y = 2; y < image.height() - 2; ++y)
            for (int x = 2; x < image.width() - 2; ++x) {
                lightest = std::max(lightest, qGray(image.pixel(x, y)));
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
            }
        return std::array<int, 3>{lightest, darkest, qGray(image.pixel(0, image.height() / 2))};
    };
    std::array<int, 3> const preview = greys(area.previewBox());
    // White at 0.8 over black is 0.8 × 255 = 204. The tolerance of 2 allows for rounding in the
    // blending.
    EXPECT_NEAR(preview[0], 204, 2);
    EXPECT_EQ(preview[2], 0) << "black to the edge";
    std::array<int, 3> const metadata = greys(box);
    // A grey of 0.5 is about 128 of 255. On the white ground the text is the darkest thing inside
    // the border, so this is the text's own colour.
    EXPECT_NEAR(metadata[1], 128, 2);
    EXPECT_LT(metadata[2], 255) << "the border";

    delegate->sourcesController().addObject(folder);
    Foundation::RunLoop::main().runPending();
    struct Case {
        char const* name;
        std::vector<std::size_t> selected;
        bool shown;
    };
    Case const cases[] = {
        {"one clip", {0}, true},
        {"two clips", {0, 1}, false},
        {"the other clip", {1}, true},
    };
    // The cases run in this order on one window: the pane fills, empties for two clips and fills
    // again. So both directions of the change are tested, and the last case leaves the second clip
    // selected for the list checks that follow.
    for (Case const& c : cases) {
        delegate->filesController().setSelectionIndexes(c.selected);
        Foundation::RunLoop::main().runPending();
        EXPECT_EQ(box.contentView(), c.shown ? controller->metadataContentView() : nullptr) << c.name;
        EXPECT_EQ(box.frameShape(), c.shown ? QFrame::NoFrame : QFrame::Box) << c.name;
    }

    // The subclip list: the arrows move its rows and never reach the
    // preview; J goes on to the preview's transport.
    LumoSubclipsController& points = area.preview().inOutPointsController();
    // The list must be allowed to have no selection. Otherwise the empty selection set below would
    // not hold, and the check that focus picks the first row would prove nothing.
    points.setAvoidsEmptySelection(false);
    std::vector<std::shared_ptr<LumoSubclip>> rows;
    for (char const kind : {'W', 'S', 'S'})
        rows.push_back(MetadataPaneFixtures::metadataPaneRow(kind, clips[1]));
    points.setContent(rows);
    points.setSelectionIndexes({});
    QTableView& table = controller->markInOutTableView().tableView();
    // A view that isn't visible yet can't take focus, so the test waits first for the table to be
    // shown and then for the focus to arrive.
    ASSERT_TRUE(runEventsUntil([&] { return table.isVisible(); }, 20000));
    // The reason matters: focus that comes by the Tab key selects the first row when none is
    // selected, which gives the arrow keys a row to start from.
    table.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(runEventsUntil([&] { return table.hasFocus(); }, 20000));
    EXPECT_EQ(points.selectionIndexes(), std::vector<std::size_t>{0}) << "focus by the keyboard";
    // Cleared so that whatever this property holds later was put there by the keys sent from here
    // on. It stays empty through Down and Up and changes only with J.
    area.preview().setProperty("text", QString());
    QTest::keyClick(&table, Qt::Key_Down);
    EXPECT_EQ(points.selectionIndexes(), std::vector<std::size_t>{1});
    QTest::keyClick(&table, Qt::Key_Up);
    EXPECT_EQ(points.selectionIndexes(), std::vector<std::size_t>{0});
    EXPECT_EQ(area.preview().property("text").toString(), QString()) << "the arrows stay the list's";
    QTest::keyClick(&table, Qt::Key_J);
    EXPECT_EQ(area.preview().property("text").toString(), QStringLiteral("jklDoJ"));
    EXPECT_EQ(points.selectionIndexes(), std::vector<std::size_t>{0});

    // The rows belong to clips of this test, so they are taken out before the delegate goes. After
    // that the factory, the display mode and the library are put back.
    points.setContent({});
    delegate.reset();
    LumoControllerFactories::shared().metadata = nullptr;
    defaults.removeObject(kLumoMetadataDisplayModeKey);
    LumoLibrary::sharedLibrary().setSources({});
}

// Choosing in the metadata pane's lists moves the real player and marks the
// clip in the grid: a subclip becomes the movie's selection with the play
// head at its in point; an essence mark of another clip loads that clip
// without the player's own mark selection on load, then goes to the mark.
TEST(BrowserWindow, ASubclipOrEssenceMarkChosenMovesThePlayerAndMarksItsClipInTheGrid)
{
    playerTestCatalogue();
    TemporaryFolder media;
    auto const folder = std::make_shared<FakeFileSource>(media.path());
    std::vector<std::shared_ptr<PlayerTestClip>> const clips =
        browserTestClips(*folder, media.path(), {"C0001.MXF", "C0002.MXF"});
    // Both clips need a movie here, because choosing a mark makes the player change from one clip
    // to the other.
    for (auto const& clip : clips)
        clip->setProxyMovie(playerTestMovie25(false));
    auto delegate = std::make_shared<LumoAppDelegate>([] { return std::make_unique<BrowserWindow>(); });
    delegate->showBrowserWindow();
    auto* const window = dynamic_cast<BrowserWindow*>(delegate->browserWindow());
    ASSERT_NE(window, nullptr);
    BrowserClipArea& area = window->clipArea();
    delegate->sourcesController().addObject(folder);
    delegate->filesController().setSelectedObjects({clips[0]});
    Foundation::RunLoop::main().runPending();
    ASSERT_NE(area.grid(), nullptr);
    LumoMovieController& player = area.preview().controller();
    // The first clip has to be loaded already. Otherwise the first case would test loading as well
    // as moving the play head.
    ASSERT_EQ(player.currentFile(), clips[0]);

    // Both clips' whole-clip rows and a subclip of the first from frame 20
    // to 40; a mark at frame 30 of the second.
    std::shared_ptr<LumoSubclip> const wholeFirst = MetadataPaneFixtures::metadataPaneRow('W', clips[0]);
    std::shared_ptr<LumoSubclip> const wholeSecond = MetadataPaneFixtures::metadataPaneRow('W', clips[1]);
    // The movie runs at 25 frames a second with 2500 time units, so one frame is 100 units. Frame
    // 20 is at 2000 and frame 40 at 4000, which gives a movie selection that starts at 2000 and
    // lasts 2000.
    std::shared_ptr<LumoSubclip> const part = LumoSubclip::subclipWithDictionary(LumoProperties{
        {"frameIn", Foundation::Value(20)},
        {"frameOut", Foundation::Value(40)},
        {"timeIn", QuickTime::QTTime{20 * 100, 2500, 0}},
        {"timeOut", QuickTime::QTTime{40 * 100, 2500, 0}}});
    part->setClip(clips[0]);
    auto const mark = std::make_shared<LumoEssenceMark>(LumoProperties{{"frameIn", Foundation::Value(30)}});
    mark->setClip(clips[1]);
    // The mark is put into the second clip's display cache before that clip is ever loaded, so the
    // player can find it there when a case makes it load the clip.
    clips[1]->displayCache().setDisplayEssenceMarks(
        std::make_shared<std::vector<std::shared_ptr<LumoEssenceMark>> const>(std::vector{mark}));
    LumoSubclipsController& points = area.preview().inOutPointsController();
    LumoEssenceMarksController& marks = area.preview().essenceMarksController();
    points.setAvoidsEmptySelection(false);
    marks.setAvoidsEmptySelection(false);
    points.setContent({wholeFirst, part, wholeSecond});
    // Starts with nothing chosen, so that the first case is a real change of selection.
    points.setSelectedObjects({});
    // The movie's selection as start and duration in time units. With no movie it gives -1 and -1,
    // a pair no case expects, so a player that lost its movie fails the check.
    auto const movieSelection = [&] {
        std::shared_ptr<QuickTime::QTMovie> const movie = player.currentMovie();
        return movie ? std::pair(movie->selectionStart().timeValue, movie->selectionDuration().timeValue)
                     : std::pair<std::int64_t, std::int64_t>(-1, -1);
    };
    using Clips = LumoGridSelectionSync::Clips;
    using Span = std::pair<std::int64_t, std::int64_t>;

    // One choice in the metadata lists and the state expected after it: the clip in the player,
    // its frame, the movie's selection, the clips marked in the grid and the marks selected in the
    // list.
    struct Case {
        char const* name;
        std::function<void()> choose;
        std::shared_ptr<LumoMediaObject> shown;
        std::int64_t frame;
        Span selection;
        Clips highlighted;
        std::vector<std::shared_ptr<LumoEssenceMark>> marksSelected;
    };
    Case const cases[] = {
        {"the subclip: its points and its in frame", [&] { points.setSelectedObjects({part}); }, clips[0], 20,
         {2000, 2000}, {clips[0]}, {}},
        {"the whole clip: no selection, the head stays", [&] { points.setSelectedObjects({wholeFirst}); }, clips[0],
         20, {0, 0}, {clips[0]}, {}},
        {"nothing chosen: no mark in the grid", [&] { points.setSelectedObjects({}); }, clips[0], 20, {0, 0}, {}, {}},
        {"the other clip's mark: that clip at the mark, which its player finds there too",
         [&] {
             marks.setContent({mark});
             marks.setSelectedObjects({mark});
         },
         clips[1], 30, {0, 0}, {clips[1]}, {mark}},
        {"back to the first clip: it selects its own marks on load again",
         [&] { points.setSelectedObjects({wholeFirst}); }, clips[0], 20, {0, 0}, {clips[0]}, {}},
    };
    // The order of the cases is part of the test. The first moves the play head to frame 20, and
    // the cases that come back to 20 rely on it. The fourth loads the other clip, and the fifth
    // shows that returning from it clears the selected mark.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        c.choose();
        // The choice reaches the player and the grid through work queued on the run loop, so this
        // has to come before the checks.
        Foundation::RunLoop::main().runPending();
        EXPECT_EQ(player.currentFile(), c.shown);
        EXPECT_EQ(player.currentFrame(), c.frame);
        EXPECT_EQ(movieSelection(), c.selection);
        EXPECT_EQ(area.grid()->storedSuperHighlightedClips(), c.highlighted);
        EXPECT_EQ(marks.selectedObjects(), c.marksSelected);
    }
    // The player showed the second clip for a while, but what the user had selected in the clips
    // list must not change with it.
    EXPECT_EQ(delegate->filesController().selectedObjects(), Clips{clips[0]}) << "the clips list keeps its choice";

    points.setContent({});
    marks.setContent({});
    delegate.reset();
    LumoLibrary::sharedLibrary().setSources({});
}

// What the clips area says when it shows no clips comes from the delegate's
// sources; while the one selected source lists its first clips it says it
// is loading, and a later batch of a source with clips shown changes nothing.
TEST(BrowserWindow, TheClipsPlaceholderFollowsTheSelectedSourceAndLoadsWhileItsFirstClipsComeIn)
{
    playerTestCatalogue();
    TemporaryFolder media;
    auto const folder = std::make_shared<FakeFileSource>(media.path());
    auto delegate = std::make_shared<LumoAppDelegate>([] { return std::make_unique<BrowserWindow>(); });
    delegate->showBrowserWindow();
    delegate->setApplicationIsLaunching(false);
    auto* const window = dynamic_cast<BrowserWindow*>(delegate->browserWindow());
    ASSERT_NE(window, nullptr);
    LumoFilesScrollView& scroll = window->clipArea().clipsScrollView();
    LumoPlaceholderView& placeholder = *scroll.placeholderView();
    // What the user would read in the clips area: the placeholder's text while it is displayed, or
    // "(clips)" when the clips are. One string can then be compared for both states.
    auto const says = [&] { return scroll.shouldDisplayPlaceholderView() ? placeholder.stringValue() : "(clips)"; };
    std::string const loading = "<not localized - Loading Clips\u2026>";

    EXPECT_EQ(says(), "<not localized - Use the Add button or insert media into a connected Ombra device>");
    // As the program's start-up leaves the list: a selection may be empty.
    delegate->sourcesController().setAvoidsEmptySelection(false);
    delegate->sourcesController().addObject(folder);
    // Adding a source may select it, so the selection is cleared by hand to reach the state in
    // which a source exists but none is chosen.
    delegate->sourcesController().setSelectionIndexes({});
    Foundation::RunLoop::main().runPending();
    EXPECT_EQ(says(), "<not localized - No source selected>");
    delegate->sourcesController().setSelectionIndexes({0});
    Foundation::RunLoop::main().runPending();
    EXPECT_EQ(says(), "<not localized - No clips>");

    // One batch of clips: its file name, the text and spinner expected while the batch is open,
    // and the number of rows after it. The second batch adds to the first, hence 1 row and then 2.
    struct Case {
        char const* name;
        char const* clip;
        std::string during;
        bool spinning;
        std::size_t rowsAfter;
    };
    Case const cases[] = {
        {"the first clips", "C0001.MXF", loading, true, 1},
        {"more clips while some show", "C0002.MXF", "(clips)", false, 2},
    };
    for (Case const& c : cases) {
        // The start and finish calls bracket a batch. The texts are read between them, because the
        // loading message exists only there. For the second batch the list already has a row, so
        // the clips stay in view and no spinner runs.
        delegate->willStartAddingClipsToSource(*folder);
        browserTestClips(*folder, media.path(), {c.clip});
        EXPECT_EQ(says(), c.during) << c.name;
        EXPECT_EQ(placeholder.animatingSpinner(), c.spinning) << c.name;
        delegate->didFinishAddingClipsToSource(*folder);
        // Checked after both batches: the finish has to end the loading mode even when the batch
        // never showed it.
        EXPECT_FALSE(scroll.loadingMode()) << c.name;
        EXPECT_FALSE(placeholder.animatingSpinner()) << c.name;
        EXPECT_EQ(says(), "(clips)") << c.name;
        EXPECT_EQ(delegate->filesController().arrangedCount(), c.rowsAfter) << c.name;
    }

    // The selected source removed (offline, the removal of its records
    // answered OK): no source is selected, in the delegate's list nor in
    // the window's, where its neighbour stays unselected; the clips area
    // says so.
    TemporaryFolder otherMedia;
    auto const removed = std::make_shared<MXFFileSource>("Removed", otherMedia.path());
    delegate->sourcesController().addObject(removed);
    // Passes the longer list of sources on to the window, whose own controller must hold the new
    // source before a selection of it can appear there.
    delegate->updateForSourceListChange();
    delegate->sourcesController().setSelectedObjects({removed});
    Foundation::RunLoop::main().runPending();
    // Makes sure the window did have the source selected. Without this the checks for an empty
    // selection after the removal could pass without anything having happened.
    ASSERT_EQ(window->sourcesController().selectedObjects().size(), 1u);
    auto const alerts = std::make_shared<ScriptedAlertPresenter>();
    // The answer is laid down before the removal asks its question, so no real alert opens and
    // waits for a user. The presenter is shared by the process and is taken away again straight
    // after the call.
    alerts->answers = {LumoAlertDefaultReturn};
    LumoAlertUtilities::setPresenter(alerts);
    removed->setIsOnline(false);
    EXPECT_TRUE(delegate->removeSource(removed, true, false));
    LumoAlertUtilities::setPresenter(nullptr);
    Foundation::RunLoop::main().runPending();
    EXPECT_EQ(alerts->titles(), std::vector<std::string>{"<not localized - Remove File Source>"});
    // Only the removed source may go. The folder remains, in the delegate's list and, by the count
    // of 1 below, in the window's.
    EXPECT_EQ(delegate->sourcesController().arrangedObjects(), LumoAppDelegate::FileSources{folder});
    EXPECT_TRUE(delegate->sourcesController().selectedObjects().empty());
    EXPECT_EQ(window->sourcesController().arrangedCount(), 1u);
    EXPECT_TRUE(window->sourcesController().selectedObjects().empty());
    // Looks at the table's own selection as well as the controller's, because a row could stay
    // highlighted in the view after its controller was cleared.
    EXPECT_FALSE(window->sourcesTableView().selectionModel()->hasSelection());
    EXPECT_EQ(says(), "<not localized - No source selected>");
    delegate.reset();
    LumoLibrary::sharedLibrary().setSources({});
}

// A folder source whose synchronising is only counted: its clips are not on
// disc.
class BrowserTestCountingSource : public FakeFileSource {
public:
    using FakeFileSource::FakeFileSource;
    // Only counts. Doing the real work would compare the source with its folder, where the test's
    // clips have no files.
    void synchronise() override { ++synchronised; }
    int synchronised = 0;
};

// A click in the sources list makes the clicked source the delegate's
// selection: its clips show, and the table delegate's handling of the
// selection runs, which gives a source chosen again the clip last chosen in it.
TEST(BrowserWindow, AClickInTheSourcesListShowsThatSourcesClipsAndTheClipLastChosenInIt)
{
    playerTestCatalogue();
    TemporaryFolder media;
    // Two subfolders of one temporary folder, so that the sources have different paths and the
    // clips of one can't be taken for those of the other.
    std::string const harbourFolder = media.path() + "/Harbour", seaFolder = media.path() + "/Sea";
    std::filesystem::create_directory(harbourFolder);
    std::filesystem::create_directory(seaFolder);
    auto const harbour = std::make_shared<BrowserTestCountingSource>(harbourFolder);
    auto const sea = std::make_shared<BrowserTestCountingSource>(seaFolder);
    std::vector<std::shared_ptr<PlayerTestClip>> const harbourClips =
        browserTestClips(*harbour, harbourFolder, {"C0001.MXF", "C0002.MXF"});
    std::vector<std::shared_ptr<PlayerTestClip>> const seaClips = browserTestClips(*sea, seaFolder, {"C0003.MXF"});
    auto delegate = std::make_shared<LumoAppDelegate>([] { return std::make_unique<BrowserWindow>(); });
    delegate->showBrowserWindow();
    delegate->setApplicationIsLaunching(false);
    auto* const window = dynamic_cast<BrowserWindow*>(delegate->browserWindow());
    ASSERT_NE(window, nullptr);
    delegate->sourcesController().addObject(harbour);
    delegate->sourcesController().addObject(sea);
    Foundation::RunLoop::main().runPending();
    // As the library's change reaches the window in the program.
    window->reloadSources();
    LumoSourcesTableView& list = window->sourcesTableView();
    ASSERT_EQ(list.model()->rowCount(), 2);

    using Clips = std::vector<std::shared_ptr<LumoMediaObject>>;
    // Picks clips by index and returns them as the base type the files controller uses, so that
    // the lists can be compared directly.
    auto const clipsOf = [](std::vector<std::shared_ptr<PlayerTestClip>> const& clips, std::vector<std::size_t> const& at) {
        Clips chosen;
        for (std::size_t i : at)
            chosen.push_back(clips[i]);
        return chosen;
    };
    // One click in the list: the source clicked, the clips then shown and the clip then selected.
    // The second clip chosen after the first click is the one expected when the same source is
    // clicked again in the third case.
    struct Case {
        char const* name;
        std::shared_ptr<BrowserTestCountingSource> clicked;
        Clips shown;
        Clips selectedAfter;
        Clips chosenThen; // the user's choice of clips before the next click
    };
    Case const cases[] = {
        {"a first click", harbour, clipsOf(harbourClips, {0, 1}), clipsOf(harbourClips, {0}), clipsOf(harbourClips, {1})},
        {"another source", sea, clipsOf(seaClips, {0}), clipsOf(seaClips, {0}), {}},
        {"the first source again", harbour, clipsOf(harbourClips, {0, 1}), clipsOf(harbourClips, {1}), {}},
    };
    for (Case const& c : cases) {
        // The first source is clicked twice and its count never goes back to zero, so each case
        // compares with the count just before its own click.
        int const synchronisedBefore = c.clicked->synchronised;
        // The row is looked up in the list's own controller, so the test doesn't depend on the
        // order in which the window sorts its sources.
        auto const& rows = list.sourcesController().arrangedObjects();
        auto const row = std::find(rows.begin(), rows.end(), c.clicked);
        ASSERT_NE(row, rows.end()) << c.name;
        QRect const cell = list.visualRect(list.model()->index(static_cast<int>(row - rows.begin()), 0));
        // Item views receive mouse events on their viewport, and visualRect() is in the viewport's
        // coordinates, so the click goes there and not to the list itself.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
        // The selection may need Qt events as well as run loop work. Both are run again and again
        // until the expected clip is selected or the wait gives up.
        EXPECT_TRUE(runEventsUntil([&] {
            Foundation::RunLoop::main().runPending();
            return delegate->filesController().selectedObjects() == c.selectedAfter;
        })) << c.name;
        ASSERT_EQ(delegate->sourcesController().selectedObjects().size(), 1u) << c.name;
        EXPECT_EQ(delegate->sourcesController().selectedObjects().front(), c.clicked) << c.name;
        EXPECT_EQ(delegate->filesController().arrangedObjects(), c.shown) << c.name;
        // The table delegate brought the source up to date.
        EXPECT_GT(c.clicked->synchronised, synchronisedBefore) << c.name;
        // An empty choice means that the case leaves the selection alone, not that it clears it.
        if (!c.chosenThen.empty())
            delegate->filesController().setSelectedObjects(c.chosenThen);
    }
    // A name's first letter typed picks that source as a key press does:
    // the search typed before is cleared.
    sea->setName("Sea");
    // A search that matches neither source is set first, so that the key press has something to
    // clear. Both the new selection and the empty search have to be seen at the same moment.
    delegate->setSearchString("zzz");
    QTest::keyClicks(&list, "s");
    EXPECT_TRUE(runEventsUntil([&] {
        Foundation::RunLoop::main().runPending();
        return delegate->currentlySelectedSource() == sea && !delegate->searchCategory().searchString();
    })) << delegate->searchCategory().searchString().value_or("(none)");
    delegate.reset();
    LumoLibrary::sharedLibrary().setSources({});
}

TEST(LumoContainerView, PlaceholderAboveTheMiddleUntilAContentViewAndTheBorderOnlyWhenEmpty)
{
    // Default white ground, dark text and a fixed size make the position of the text measurable
    // from the pixels alone.
    LumoContainerView view;
    view.resize(300, 240);
    view.setPlaceholderText("No Preview Available");
    LumoPlaceholderTextAttributes attributes;
    attributes.font.setPixelSize(20);
    view.setPlaceholderTextAttributes(attributes);
    EXPECT_EQ(view.backgroundColour(), QColor(Qt::white));

    // The dark pixels' box: left, top, right, bottom; none when all are light.
    auto const darkBox = [&view] {
        QImage const image = view.grab().toImage();
        // The box starts inside out, and each dark pixel widens it. If there is none, right and
        // bottom stay at -1, and the checks below use that to tell whether any text is drawn.
        int left = image.width(), top = image.height(), right = -1, bottom = -1;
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
    EXPECT_NEAR((box[0] + box[2]) / 2.0, 150.0, 1.0);
    // The text sits a sixth of the height above the middle: for 240 pixels that is 120 - 40 = 80.
    // Across it is centred, at 150 of 300.
    EXPECT_NEAR((box[1] + box[3]) / 2.0, 120.0 - 240.0 / 6.0, 1.0);
    EXPECT_EQ(view.grab().toImage().pixel(1, 1), qRgb(255, 255, 255));

    struct Case {
        bool drawsBorder;
        bool content;
        QFrame::Shape shape;
    };
    Case const cases[] = {
        {false, false, QFrame::NoFrame},
        {true, false, QFrame::Box},
        {true, true, QFrame::NoFrame},
    };
    // The border needs two things, the setting and an empty view. The placeholder depends on the
    // content alone.
    for (Case const& c : cases) {
        view.setDrawsBorderWhenNoContent(c.drawsBorder);
        QWidget content;
        view.setContentView(c.content ? &content : nullptr);
        EXPECT_EQ(view.frameShape(), c.shape) << c.drawsBorder << c.content;
        EXPECT_EQ(darkBox()[2] >= 0, !c.content) << "the placeholder shows only without content";
        // The content widget is local to this pass of the loop, so the view lets go of it before
        // it is destroyed.
        view.setContentView(nullptr);
    }
    QWidget shown;
    setContentViewIfNeeded(view, &shown);
    // The second call passes the view that is already there and has to leave it in place.
    setContentViewIfNeeded(view, &shown);
    EXPECT_EQ(view.contentView(), &shown);
    view.setContentView(nullptr);
}

TEST(BrowserWindow, TheSearchFieldShowsTheClipsFoundAndTheirCountAfterThePause)
{
    TemporaryFolder folder;
    // The shared database is closed before its location changes, so that the next use opens the
    // file in this test's folder and not one left open from before.
    LumoDatabase::closeSharedDatabase();
    LumoDatabase::setDatabaseLocation(folder.path() + "/Search.sqlite3");
    auto const clock = std::make_shared<Foundation::ManualRunLoopClock>();
    std::shared_ptr<Foundation::RunLoopClock> const previousClock = Foundation::RunLoop::main().clock();
    // With a clock moved by hand the pause after typing can be tested to the millisecond and
    // without waiting. The old clock is kept to be put back at the end.
    Foundation::RunLoop::main().setClock(clock);
    SearchFixtureTitles titles;
    auto const interviews = searchCatalogueSource(
        folder.path(), "Card A", {{"Interview 07", "a"}, {"Harbour", "b"}, {"Interview 08", "c"}}, titles);
    auto const street = searchCatalogueSource(folder.path(), "Card B", {{"Street", "d"}}, titles);
    {
        // The inner scope makes the delegate and its window go before the clock is restored and
        // the database closed, so they never run without the things they were made with.
        auto const delegate = std::make_shared<LumoAppDelegate>([] { return std::make_unique<BrowserWindow>(); });
        delegate->showBrowserWindow();
        delegate->sourcesController().addObject(interviews);
        delegate->sourcesController().addObject(street);
        // The source selected is the one without any match. Clips from the other source can then
        // appear only because of the search.
        delegate->sourcesController().setSelectedObjects({street});
        AppKit::Window* const window = delegate->browserWindow();
        auto* const field = window->findChild<QLineEdit*>("search");
        auto* const status = window->findChild<QLabel*>("searchStatus");
        ASSERT_NE(field, nullptr);
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(field->isClearButtonEnabled());
        EXPECT_EQ(field->placeholderText(), "<not localized - Search>");
        // The titles of the clips listed now, in their order. The clips are looked up by their
        // persistent id in the table the fixture filled.
        auto const shown = [&] {
            std::vector<std::string> names;
            for (std::shared_ptr<LumoMediaObject> const& clip : delegate->filesController().arrangedObjects())
                names.push_back(titles[clip->persistentMediaID()]);
            return names;
        };
        // Moving the clock makes a timer due but doesn't run it. The run loop has to be run as
        // well before the search can happen.
        auto const advance = [&](std::chrono::milliseconds step) {
            clock->advance(step);
            Foundation::RunLoop::main().runPending();
        };
        EXPECT_EQ(shown(), std::vector<std::string>{"Street"});

        QTest::keyClicks(field, "inter");
        // The pause is 250 ms. At 249 the old clips and the empty count must still be there, and
        // one millisecond more starts the search.
        advance(std::chrono::milliseconds(249));
        EXPECT_EQ(shown(), std::vector<std::string>{"Street"});
        EXPECT_EQ(status->text(), "");
        advance(std::chrono::milliseconds(1));
        EXPECT_EQ(shown(), (std::vector<std::string>{"Interview 07", "Interview 08"}));
        EXPECT_EQ(status->text(), "<not localized - 2 clips>");
        EXPECT_EQ(delegate->searchCategory().searchString(), "inter");
        // The count takes a room of its own: the field, clear button and
        // all, stays where it was inside its toolbar item, whose size is
        // fixed, whatever the count.
        int const fieldAt = field->x();
        for (char const* count : {"<not localized - 2 clips>", "<not localized - 99999 clips>", ""}) {
            status->setText(count);
            // Changing the label's text only posts a layout request. Sending it now makes the
            // positions read below the new ones.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            EXPECT_EQ(field->x(), fieldAt) << count;
            // QRect's right() is the last pixel inside the rectangle, so the limit is the parent's
            // width less one.
            EXPECT_LE(field->geometry().right(), field->parentWidget()->width() - 1) << count;
        }

        // The menu behind the leading icon shows the model's states once a
        // field is ticked, and the placeholder names the field.
        auto* const menu = field->findChild<QMenu*>();
        ASSERT_NE(menu, nullptr);
        QAction* title = nullptr;
        // The field's entry is found by its tag and not by its text or position. The tag of the
        // first field plus 2 is the one whose name the placeholder shows as "Title".
        for (QAction* const action : menu->actions())
            if (action->property("tag").toInt() == LumoSearchCategory::FirstFieldItemTag + 2)
                title = action;
        ASSERT_NE(title, nullptr);
        title->trigger();
        // The menu is opened with popup(), which returns at once, because exec() would wait for a
        // user. Opening it brings the ticks up to date before they are read.
        menu->popup(QPoint(0, 0));
        for (QAction* const action : menu->actions()) {
            int const tag = action->property("tag").toInt();
            if (!action->isSeparator()) {
                EXPECT_EQ(action->isChecked(), tag == LumoSearchCategory::FirstFieldItemTag + 2)
                    << action->text().toStdString();
            }
        }
        menu->hide();
        EXPECT_EQ(field->placeholderText(), "Title");
        // Limiting the search to the title goes through the same pause, and both interviews match
        // by title, so the result is the same two clips.
        advance(std::chrono::milliseconds(250));
        EXPECT_EQ(shown(), (std::vector<std::string>{"Interview 07", "Interview 08"}));

        // Cleared with Escape, as with the clear button: the selected
        // source's clips again (the found clips' source became the
        // selection), and no count.
        QApplication::setActiveWindow(window);
        // The Escape key goes to a field that has focus in the active window, as it would for a
        // user.
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_EQ(field->text(), "");
        advance(std::chrono::milliseconds(250));
        // "Harbour" doesn't match the search, so its place among the three shows that the list is
        // back to the whole source.
        EXPECT_EQ(shown(), (std::vector<std::string>{"Interview 07", "Harbour", "Interview 08"}));
        EXPECT_EQ(status->text(), "");
    }
    LumoLibrary::sharedLibrary().setSources({});
    Foundation::RunLoop::main().setClock(previousClock);
    LumoDatabase::closeSharedDatabase();
}

namespace {

// A view of the window that sees its keys before the transport keys: it
// keeps I from them and turns Q into O.
class BrowserFilteringView : public QWidget, public KeyDownFilter {
public:
    explicit BrowserFilteringView(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    std::optional<AppKit::KeyEvent> sendEventKeyDownFilter(AppKit::KeyEvent const& event) override
    {
        if (event.keyCode == AppKit::KeyCodeI)
            return std::nullopt;
        AppKit::KeyEvent replaced = event;
        if (event.keyCode == AppKit::KeyCodeQ)
            replaced.keyCode = AppKit::KeyCodeO;
        return replaced;
    }
    std::vector<int> pressed;
    int leftPresses = 0;

protected:
    // The base class isn't called, so the event stays accepted and Qt doesn't pass it on to the
    // parent widgets. One key press is recorded once.
    void keyPressEvent(QKeyEvent* event) override
    {
        // The modifiers' own presses (QTest sends them too) are left out.
        if (event->key() != Qt::Key_Shift && event->key() != Qt::Key_Meta)
            pressed.push_back(event->key());
    }
    // Counts left presses only, so that a click turned into a context menu request can be told
    // from one that arrived as it was.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            ++leftPresses;
    }
};

// The window with the filtering view in it, shown and active, its keys
// going to a recording controller and a delegate that takes Control-P.
struct BrowserRoutingBench {
    BrowserWindow window;
    BrowserFilteringView* view = nullptr;
    RecordingMovieController controller;
    std::vector<std::string> delegateSaw;
    std::vector<std::uint32_t> flagsSaw;

    BrowserRoutingBench()
    {
        LumoLibrary::sharedLibrary().setSources({});
        auto* const pane = window.findChild<QWidget*>("sourcesPane");
        view = new BrowserFilteringView(pane);
        // The pane takes part in the window's layout and becomes the view's parent, so the view is
        // placed, shown and finally deleted with the window.
        static_cast<QVBoxLayout*>(pane->layout())->insertWidget(0, view);
        // The recording controller stands where the player's would, so that transport keys can be
        // read as a list of method names.
        window.keyboardHandler().setMovieController(&controller);
        // The first handler returns true to consume a key, and does so for Control-P alone. The
        // second gets the flags through a pointer that may be null, which is recorded as 0.
        window.setKeyHandlers(
            [this](AppKit::KeyEvent const& event) {
                delegateSaw.push_back("key " + std::to_string(event.keyCode));
                return event.keyCode == AppKit::KeyCodeP && (event.modifierFlags & AppKit::ControlKeyMask);
            },
            [this](AppKit::KeyEvent const* flags) { flagsSaw.push_back(flags ? flags->modifierFlags : 0); });
        window.show();
        // The window has to be active for its views to have focus, which decides whose filter is
        // asked.
        QApplication::setActiveWindow(&window);
    }
    // Returns what the delegate saw and leaves the list empty, so that each case sees only its own
    // keys.
    std::vector<std::string> takeDelegate() { return std::exchange(delegateSaw, {}); }
};

} // namespace

TEST(BrowserWindow, RoutesKeysThroughTheDelegateThenTheFocusedViewsFilterThenTheTransportKeys)
{
    BrowserRoutingBench bench;
    auto* const clips = bench.window.findChild<QWidget*>("clips");
    auto* const field = bench.window.findChild<QLineEdit*>("search");
    ASSERT_NE(clips, nullptr);
    ASSERT_NE(field, nullptr);
    std::string const key = "key ";
    // A key sent to one widget and where it should turn up: at the delegate, at the movie
    // controller and in the filtering view. An empty list means that this stop must not have seen
    // it.
    struct Case {
        char const* name;
        QWidget* target;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<std::string> delegateSaw;
        std::vector<std::string> sent;
        // The keys that reached the filtering view.
        std::vector<int> viewGot;
    };
    // The delegate sees each key first and by its key code, for example 35 for P and 123 for Left.
    // What comes after depends on the target: a line edit and the menu bar keep their keys, while
    // other views let them go to the transport keys. Control in the program's key events is Qt's
    // Meta modifier, so the first case sends that one.
    Case const cases[] = {
        {"the delegate consumes Control-P", clips, Qt::Key_P, Qt::MetaModifier, {key + "35"}, {}, {}},
        {"I on the clips", clips, Qt::Key_I, Qt::NoModifier, {key + "34"}, {"setMarkInPoint"}, {}},
        {"J with Shift goes on", bench.view, Qt::Key_J, Qt::ShiftModifier, {key + "38"}, {}, {Qt::Key_J}},
        {"the filter keeps I away", bench.view, Qt::Key_I, Qt::NoModifier, {key + "34"}, {}, {Qt::Key_I}},
        {"the filter's replacement", bench.view, Qt::Key_Q, Qt::NoModifier, {key + "12"}, {"setMarkOutPoint"}, {}},
        {"the space plays", bench.view, Qt::Key_Space, Qt::NoModifier, {key + "49"}, {"playMovie"}, {}},
        {"a line edit takes letters", field, Qt::Key_I, Qt::NoModifier, {key + "34"}, {}, {}},
        {"and the arrows", field, Qt::Key_Left, Qt::NoModifier, {key + "123"}, {}, {}},
        {"the menu bar keeps its arrows", bench.window.menuBar(), Qt::Key_Left, Qt::NoModifier, {key + "123"}, {},
         {}},
    };
    for (Case const& c : cases) {
        // Cleared for each case, because this list is read without being emptied.
        bench.view->pressed.clear();
        QTest::keyClick(c.target, c.key, c.modifiers);
        EXPECT_EQ(bench.takeDelegate(), c.delegateSaw) << c.name;
        EXPECT_EQ(bench.controller.take(), c.sent) << c.name;
        EXPECT_EQ(bench.view->pressed, c.viewGot) << c.name;
    }
    EXPECT_EQ(field->text(), "i");

    // A modifier pressed or let go goes to the delegate's flags handler
    // alone, and on to the view.
    // (The events as a display server sends them: the state before the key.)
    bench.flagsSaw.clear();
    // Each event carries the modifiers as they were before the key, so the press has none and the
    // release still has Shift. The handler is expected to see the state after the key: the Shift
    // mask first, then 0.
    QKeyEvent shiftDown(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QKeyEvent shiftUp(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    QApplication::sendEvent(bench.view, &shiftDown);
    QApplication::sendEvent(bench.view, &shiftUp);
    EXPECT_EQ(bench.flagsSaw, (std::vector<std::uint32_t>{AppKit::ShiftKeyMask, 0}));
    EXPECT_TRUE(bench.takeDelegate().empty());
    EXPECT_TRUE(bench.controller.take().empty());
}

TEST(BrowserWindow, ArrowsMoveTheGridsSelectionAndTheClipsTablesUpAndDownWhileTheTablesLeftAndRightStep)
{
    // The grid keeps all four arrows for its selection; the clips table
    // keeps Up and Down and lets Left and Right step the preview.
    BrowserRoutingBench bench;
    auto* const pane = bench.window.findChild<QWidget*>("sourcesPane");
    LumoImageView::Controller gridClips;
    // An empty selection is allowed, so that the view and not the controller decides what stays
    // selected.
    gridClips.setAvoidsEmptySelection(false);
    gridClips.setContent({std::make_shared<LumoMediaObject>(), std::make_shared<LumoMediaObject>(),
                          std::make_shared<LumoMediaObject>()});
    // The middle one of three, so that both Left and Right have a clip to move to.
    gridClips.setSelectionIndexes({1});
    auto* const grid = new LumoImageView(pane);
    grid->setController(&gridClips);
    grid->setFocusPolicy(Qt::StrongFocus);
    static_cast<QVBoxLayout*>(pane->layout())->insertWidget(0, grid);
    auto* const table = bench.window.findChild<LumoFilesTableView*>();
    ASSERT_NE(table, nullptr);
    struct Case {
        char const* name;
        QWidget* target;
        Qt::Key key;
        std::vector<std::string> sent;
    };
    // The column of sent names separates the two views. The grid lets only the space through to
    // the player, while the table also gives up Left and Right, which step by a frame.
    Case const cases[] = {
        {"Left in the grid", grid, Qt::Key_Left, {}},
        {"Right in the grid", grid, Qt::Key_Right, {}},
        {"Up in the grid", grid, Qt::Key_Up, {}},
        {"Down in the grid", grid, Qt::Key_Down, {}},
        {"Space in the grid plays", grid, Qt::Key_Space, {"playMovie"}},
        {"Up in the table", table, Qt::Key_Up, {}},
        {"Down in the table", table, Qt::Key_Down, {}},
        {"Right in the table steps", table, Qt::Key_Right, {"goToNextFrame"}},
        {"Left in the table steps", table, Qt::Key_Left, {"goToPreviousFrame"}},
    };
    for (Case const& c : cases) {
        QTest::keyClick(c.target, c.key);
        EXPECT_EQ(bench.controller.take(), c.sent) << c.name;
    }
    // The grid's arrows moved its selection: right, left, up, down from the
    // second of three in one row.
    EXPECT_FALSE(gridClips.selectionIndexes().empty());
    // The controller is a local declared after the bench, so it is destroyed before the window and
    // the grid in it. The grid must let go of it first.
    grid->setController(nullptr);
}

TEST(BrowserWindow, AMetaClickAsksTheViewForItsContextMenuInPlaceOfALeftPress)
{
    BrowserRoutingBench bench;
    std::vector<QPoint> requested;
    // With this policy Qt announces the request as a signal with its position, which the test can
    // record without opening a menu.
    bench.view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(bench.view, &QWidget::customContextMenuRequested,
                     [&requested](QPoint const& at) { requested.push_back(at); });
    bench.view->setMinimumSize(40, 40);
    // The minimum size takes effect only when the layout runs. The click at (5, 6) is held back
    // until the view is large enough to contain it.
    ASSERT_TRUE(runEventsUntil([&] { return bench.view->height() >= 40; }));
    QTest::mouseClick(bench.view, Qt::LeftButton, Qt::MetaModifier, QPoint(5, 6));
    EXPECT_EQ(requested, std::vector<QPoint>{QPoint(5, 6)});
    EXPECT_EQ(bench.view->leftPresses, 0);
    // A plain left click is a left click.
    QTest::mouseClick(bench.view, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    EXPECT_EQ(requested.size(), 1u);
    EXPECT_EQ(bench.view->leftPresses, 1);
    // A view without a context menu gets its left press.
    bench.view->setContextMenuPolicy(Qt::NoContextMenu);
    // The same click as the first, but with no menu to ask for it counts as a left press, so the
    // count goes from 1 to 2.
    QTest::mouseClick(bench.view, Qt::LeftButton, Qt::MetaModifier, QPoint(5, 6));
    EXPECT_EQ(bench.view->leftPresses, 2);
}

TEST(BrowserWindow, TheToolbarShowsItsItemsLabelsAndTheUsersOrder)
{
    LumoLibrary::sharedLibrary().setSources({});
    Foundation::UserDefaults& defaults = LumoDefaults::sharedDefaults().userDefaults();
    std::vector<std::string> const defaultOrder{
        "LumoToolbarViewModeItemIdentifier", "LumoToolbarStatusFilterItemIdentifier",
        AppKit::ToolbarFlexibleSpaceItemIdentifier, "LumoToolbarSearchItemIdentifier",
        "LumoToolbarActivityWindowItemIdentifier"};
    // Declared outside the inner scope, because the key is still needed to remove the saved order
    // after the window that named it is gone.
    std::string savedKey;
    {
        BrowserWindow window;
        savedKey = window.toolbar().defaultsKey();
        // An order saved earlier is removed before the reset, so that the toolbar begins with the
        // default items and the indexes used below are known.
        defaults.removeObject(savedKey);
        window.toolbar().resetToDefaultItems();
        EXPECT_EQ(window.toolbar().itemIdentifiers(), defaultOrder);
        auto* const bar = window.findChild<QToolBar*>("toolbar");
        ASSERT_NE(bar, nullptr);
        QStringList listed;
        for (std::string const& identifier : defaultOrder)
            listed << QString::fromStdString(identifier);
        EXPECT_EQ(bar->property("inspectorRows").toStringList(), listed);
        // The flexible space counts as an item too, which makes five with the four that have a
        // view.
        EXPECT_EQ(bar->actions().size(), 5);

        // The items made from their prototypes.
        struct Item {
            char const* identifier;
            char const* label;
            char const* toolTip;
            char const* view;
        };
        // The activity item's view has the item's own identifier as its name, because there the
        // button itself is the view. The other three hold a named view of several parts.
        Item const items[] = {
            {"LumoToolbarSearchItemIdentifier", "<not localized - Search>",
             "<not localized - Search box: type a word and begin searching>", "searchView"},
            {"LumoToolbarViewModeItemIdentifier", "<not localized - View Mode>",
             "<not localized - View clips as images or as a list>", "modeView"},
            {"LumoToolbarStatusFilterItemIdentifier", "<not localized - Filter By Status>",
             "<not localized - Filter clips by status>", "filterView"},
            {"LumoToolbarActivityWindowItemIdentifier", "<not localized - Activity>",
             "<not localized - Show Activity Window>", "LumoToolbarActivityWindowItemIdentifier"},
        };
        for (Item const& item : items) {
            auto* const shown = window.findChild<QWidget*>(QString(item.identifier) + "Item");
            ASSERT_NE(shown, nullptr) << item.identifier;
            auto* const label = shown->findChild<QLabel*>("label");
            ASSERT_NE(label, nullptr) << item.identifier;
            EXPECT_EQ(label->text().toStdString(), item.label);
            // The label exists but is hidden until the labels are switched on, which the end of
            // this test does through a menu form.
            EXPECT_FALSE(label->isVisible()) << item.identifier;
            auto* const view = shown->findChild<QWidget*>(item.view);
            ASSERT_NE(view, nullptr) << item.identifier;
            EXPECT_EQ(view->toolTip().toStdString(), item.toolTip);
            // Equal minimum and maximum mean a fixed size. The next check rules out that the two
            // agree only because both are empty.
            EXPECT_EQ(view->minimumSize(), view->maximumSize()) << item.identifier;
            EXPECT_FALSE(view->minimumSize().isEmpty()) << item.identifier;
        }
        // The grid/list switch and the status filter's four segments.
        EXPECT_EQ(window.findChild<QWidget*>("modeView")->findChildren<QToolButton*>().size(), 2);
        EXPECT_EQ(window.findChild<QWidget*>("filterView")->findChildren<QToolButton*>().size(), 4);

        // The search item's label follows the search status.
        window.searchField()->setStatusText("<not localized - 2 clips>");
        EXPECT_EQ(window.searchItemLabel(), "<not localized - 2 clips>");
        window.searchField()->setStatusText("");
        EXPECT_EQ(window.searchItemLabel(), "<not localized - Search>");

        // The activity and print items and their menu forms.
        int activity = 0;
        int print = 0;
        window.setToolbarActions([&activity] { ++activity; }, [&print] { ++print; });
        window.findChild<QToolButton*>("LumoToolbarActivityWindowItemIdentifier")->click();
        EXPECT_EQ(activity, 1);
        // A menu form is a title and an action to call. Calling it must do the same as clicking
        // the button, so the count goes from 1 to 2.
        auto const [activityTitle, activityMenu] =
            window.toolbarItemMenuForm("LumoToolbarActivityWindowItemIdentifier");
        EXPECT_EQ(activityTitle, "<not localized - Activity>");
        activityMenu();
        EXPECT_EQ(activity, 2);
        // The print item is allowed but not among the defaults, so it has to be put in before its
        // button can be found and clicked.
        EXPECT_TRUE(window.toolbar().isAllowed("AppKitToolbarPrintItem"));
        ASSERT_TRUE(window.toolbar().insertItemWithIdentifier("AppKitToolbarPrintItem", 0));
        auto* const printButton = window.findChild<QToolButton*>("AppKitToolbarPrintItem");
        ASSERT_NE(printButton, nullptr);
        EXPECT_EQ(printButton->toolTip(), "Print");
        printButton->click();
        EXPECT_EQ(print, 1);
        // Taking the print item out again restores the old indexes: view mode 0, status filter 1,
        // space 2, search 3 and activity 4. The move from 3 to 0 below then takes the search.
        ASSERT_TRUE(window.toolbar().removeItemAtIndex(0));

        // The menu form of a view's item shows the labels.
        auto const [searchTitle, searchMenu] = window.toolbarItemMenuForm("LumoToolbarSearchItemIdentifier");
        EXPECT_EQ(searchTitle, "<not localized - Search>");
        EXPECT_FALSE(window.toolbarShowsLabels());
        // A view can't be used from a menu, so the form of such an item switches the toolbar's
        // labels on.
        searchMenu();
        EXPECT_TRUE(window.toolbarShowsLabels());

        // The user's order: the search first.
        ASSERT_TRUE(window.toolbar().moveItem(3, 0));
    }
    // A second window, made after the first is gone, can know the changed order only from the user
    // defaults.
    BrowserWindow again;
    EXPECT_EQ(again.toolbar().itemIdentifiers(),
              (std::vector<std::string>{"LumoToolbarSearchItemIdentifier", "LumoToolbarViewModeItemIdentifier",
                                        "LumoToolbarStatusFilterItemIdentifier",
                                        AppKit::ToolbarFlexibleSpaceItemIdentifier,
                                        "LumoToolbarActivityWindowItemIdentifier"}));
    // The search field still finds its place after the rebuilds.
    EXPECT_NE(again.findChild<QToolBar*>("toolbar")->findChild<QLineEdit*>("search"), nullptr);
    defaults.removeObject(savedKey);
}

namespace {

// A field that validates the title it holds when the edit ends, presenting
// the error on the window, as the metadata fields do.
class BrowserTitleField : public QLineEdit {
public:
    BrowserTitleField(BrowserWindow& window, QWidget* parent) : QLineEdit(parent), window_(window) {}

protected:
    // The base class ends the edit first, then the text is checked as a clip title. A value that
    // fails is presented on the window at once, so taking the focus away is enough to bring up the
    // error.
    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        LumoClipDisplayMetadata metadata;
        std::optional<Foundation::Value> value = Foundation::Value(text().toStdString());
        LumoPresentableError error;
        if (!metadata.validateValue(&value, "clipTitle", &error.error))
            window_.presentError(error);
    }

private:
    BrowserWindow& window_;
};

} // namespace

TEST(BrowserWindow, TheQuitCheckEndsTheEditAndAnswersNoWhileAFieldHoldsAnInvalidValue)
{
    LumoLibrary::sharedLibrary().setSources({});
    BrowserWindow window;
    auto* const pane = window.findChild<QWidget*>("sourcesPane");
    auto* const title = new BrowserTitleField(window, pane);
    pane->layout()->addWidget(title);
    window.show();
    QApplication::setActiveWindow(&window);
    std::vector<std::string> presented;
    bool raise = false;
    // Stands in for the error dialogue: it records the message and returns no choice, so nothing
    // waits for a user. With raise set it throws instead, which tests how the window cleans up.
    window.setErrorChooser([&](LumoPresentableError const& error) -> std::optional<std::size_t> {
        // Asked from inside the presentation, the one moment at which the flag should be set. All
        // the other checks of it come afterwards and expect it to be clear.
        EXPECT_TRUE(window.isPresentingError());
        presented.push_back(LumoValidationErrors::localizedDescription(error.error));
        if (raise)
            throw Foundation::Exception("Presentation", "failed");
        return std::nullopt;
    });
    struct Case {
        char const* name;
        std::string text;
        bool answer;
        std::size_t presentations;
    };
    // The limit lies between 127 and 128 bytes, and each x is one byte, so the last two cases
    // stand on either side of it. The valid name in between shows that a refused quit isn't
    // remembered.
    Case const cases[] = {
        {"a 200-byte title", std::string(200, 'x'), false, 1},
        {"fixed", "Harbour", true, 0},
        {"127 bytes", std::string(127, 'x'), true, 0},
        {"128 bytes", std::string(128, 'x'), false, 1},
    };
    for (Case const& c : cases) {
        presented.clear();
        title->setText(QString::fromStdString(c.text));
        // The quit check takes the focus away each time, so each case has to give it back. Without
        // focus there would be no edit to end and no value to check.
        title->setFocus();
        ASSERT_TRUE(runEventsUntil([&] { return title->hasFocus(); })) << c.name;
        // Ending the edit runs the field's focusOutEvent, which presents the error during this
        // call. That is how the answer becomes false for a title that is too long.
        EXPECT_EQ(window.prepareForApplicationTerminate(), c.answer) << c.name;
        EXPECT_EQ(presented.size(), c.presentations) << c.name;
        EXPECT_FALSE(title->hasFocus()) << c.name;
        EXPECT_FALSE(window.isPresentingError()) << c.name;
        EXPECT_FALSE(window.isPreparingForTerminate()) << c.name;
    }
    // An error presented outside the check clears its flag, also when the
    // presentation raises.
    LumoPresentableError error;
    error.error.domain = "com.vorn.quel.other";
    raise = false;
    // No choice was made in the presentation, so the answer is false. The next call throws, and
    // the flag has to be clear after that as well.
    EXPECT_FALSE(window.presentError(error));
    raise = true;
    EXPECT_THROW(window.presentError(error), Foundation::Exception);
    EXPECT_FALSE(window.isPresentingError());
}

namespace {

// Qt's animation clock moved by the test alone.
class BrowserManualAnimationDriver : public QAnimationDriver {
public:
    qint64 elapsed() const override { return now; }
    // Moves the clock on and lets the running animations take their new values. The time has to be
    // added before advance(), because the animations read elapsed() during that call.
    void step(qint64 milliseconds)
    {
        // An animation starts through queued calls first.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
        now += milliseconds;
        advance();
    }
    qint64 now = 0;
};

} // namespace

TEST(BrowserWindow, MinimumSizeAndTheWindowAnimations)
{
    LumoLibrary::sharedLibrary().setSources({});
    {
        BrowserWindow window;
        window.setMinimumSize(300, 200);
        EXPECT_GE(window.minSize().width, 300);
        // A sources pane that wants more raises the width alone.
        struct WideSources : SplitViewOutlet {
            OutletSize splitViewChildMinimumSize() override { return {900, 700}; }
        } wide;
        window.setSourceSplitView(&wide);
        EXPECT_EQ(window.minSize().width, 900);
        EXPECT_LT(window.minSize().height, 700);
        struct NarrowSources : SplitViewOutlet {
            OutletSize splitViewChildMinimumSize() override { return {10, 10}; }
        } narrow;
        window.setSourceSplitView(&narrow);
        // A pane that needs only 10 no longer decides the width. The larger of the 300 set above
        // and the width the window's own layout needs is left.
        EXPECT_EQ(window.minSize().width, std::max(300, window.minimumSizeHint().width()));
        // The two outlets are locals declared after the window and are destroyed before it, so the
        // window is made to forget the last one here.
        window.setSourceSplitView(nullptr);
    }

    BrowserManualAnimationDriver driver;
    // From here on Qt's animations move only with step(). The driver serves the whole process, so
    // it is uninstalled at the end.
    driver.install();
    QWidget window;
    // A window already in the state asked for needs no animation, so null is returned: here for
    // hiding a hidden one, further down for showing a visible one.
    EXPECT_EQ(LumoWindowUtilities::fadeToVisible(window, false), nullptr);
    // A guarded pointer, because the animation may delete itself when it ends. The check after the
    // end accepts either a null pointer or a stopped animation.
    QPointer<QPropertyAnimation> fade = LumoWindowUtilities::fadeToVisible(window, true);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 300);
    EXPECT_EQ(fade->easingCurve().type(), QEasingCurve::InOutQuad);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowOpacity(), 0.0);
    driver.step(150);
    // Halfway through the 300 ms the in-out curve is at exactly one half.
    EXPECT_NEAR(window.windowOpacity(), 0.5, 0.02);
    // This makes 350 ms in all, past the end, so the opacity must have stopped at 1.
    driver.step(200);
    EXPECT_TRUE(fade.isNull() || fade->state() == QAbstractAnimation::Stopped);
    EXPECT_EQ(window.windowOpacity(), 1.0);
    EXPECT_EQ(LumoWindowUtilities::fadeToVisible(window, true), nullptr);

    fade = LumoWindowUtilities::fadeToVisible(window, false);
    ASSERT_NE(fade, nullptr);
    driver.step(75);
    // 75 of 300 ms is a quarter of the way. The curve's first half is twice the square, so 2 ×
    // 0.25 × 0.25 = 0.125 of the opacity is gone.
    EXPECT_NEAR(window.windowOpacity(), 1 - 0.125, 0.02);
    EXPECT_TRUE(window.isVisible());
    driver.step(300);
    EXPECT_FALSE(window.isVisible());
    // The opacity is back at 1 once the window is hidden. Otherwise showing it later without a
    // fade would show nothing.
    EXPECT_EQ(window.windowOpacity(), 1.0);

    QPointer<QPropertyAnimation> move = LumoWindowUtilities::animateToFrame(window, QRect(10, 20, 300, 200));
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->duration(), 300);
    EXPECT_EQ(move->easingCurve().type(), QEasingCurve::InOutQuad);
    driver.step(400);
    EXPECT_EQ(window.geometry(), QRect(10, 20, 300, 200));
    driver.uninstall();
}

namespace {

// A clip whose availability for import the test sets (its codec is the
// fake clip's `supported`).
class ImportButtonTestClip : public PlayerTestClip {
public:
    using PlayerTestClip::PlayerTestClip;
    bool availableForImport = true;
    // Reads the public field on each call, so a test can change a clip's answer at any time.
    bool isAvailableForImport() override { return availableForImport; }
};

} // namespace

// The import button shows what the import category answers for the keys
// held, the clips selected and the import format, and its click imports
// what the click's keys choose.
TEST(BrowserWindow, TheImportButtonFollowsTheKeysHeldAndTheSelectionAndImportsWhatTheClickChooses)
{
    playerTestCatalogue();
    TemporaryFolder media;
    auto const folder = std::make_shared<FakeFileSource>(media.path());
    // Importable; importable but without its codec; not importable.
    std::vector<std::shared_ptr<ImportButtonTestClip>> clips;
    for (char const* name : {"A.MXF", "B.MXF", "C.MXF"}) {
        clips.push_back(std::make_shared<ImportButtonTestClip>(media.path() + "/" + name));
        folder->MXFFileSource::addClip(clips.back(), std::nullopt, std::nullopt, false);
    }
    // Together with the third clip's flag this gives one clip of each kind: A can be imported, B
    // can be but lacks its codec, and C can't be.
    clips[1]->supported = false;
    clips[2]->availableForImport = false;
    Foundation::UserDefaults& defaults = LumoDefaults::sharedDefaults().userDefaults();
    auto const alerts = std::make_shared<ScriptedAlertPresenter>();
    LumoAlertUtilities::setPresenter(alerts);
    // Puts the shared state back in its destructor, so that this happens even when a failed ASSERT
    // leaves the test early. It is declared before the delegate and is therefore destroyed after
    // it.
    struct Restore {
        Foundation::UserDefaults& defaults;
        ~Restore()
        {
            LumoAlertUtilities::setPresenter(nullptr);
            for (char const* key : {"ImportFormat", "ConvertToOutputDirectory"})
                defaults.removeObject(key);
            LumoLibrary::sharedLibrary().setSources({});
        }
    } const restore{defaults};

    auto delegate = std::make_shared<LumoAppDelegate>([] { return std::make_unique<BrowserWindow>(); });
    delegate->showBrowserWindow();
    auto* const window = dynamic_cast<BrowserWindow*>(delegate->browserWindow());
    ASSERT_NE(window, nullptr);
    auto* const button = window->findChild<QPushButton*>("importButton");
    ASSERT_NE(button, nullptr);
    delegate->sourcesController().addObject(folder);
    Foundation::RunLoop::main().runPending();
    ASSERT_EQ(delegate->filesController().arrangedCount(), 3u);

    // Modifier keys pressed and let go on any view of the window, each
    // event carrying the state before it, as the window system sends them.
    QWidget* const view = &window->clipArea().table();
    Qt::KeyboardModifiers down = Qt::NoModifier;
    // Presses the keys asked for one by one, Alt before Shift, and keeps in `down` what is held so
    // far. For both keys, Alt is sent with no modifier and Shift with Alt.
    auto const hold = [view, &down](Qt::KeyboardModifiers held) {
        for (auto const& [modifier, key] : {std::pair{Qt::AltModifier, Qt::Key_Alt}, {Qt::ShiftModifier, Qt::Key_Shift}})
            if (held & modifier) {
                QTest::keyPress(view, key, down);
                down |= modifier;
            }
    };
    // The counterpart of hold(): each release carries the modifiers still down, its own included.
    // After Alt and Shift the first release has both and the second has Shift alone, and `down`
    // ends up empty.
    auto const letGo = [view, &down] {
        for (auto const& [modifier, key] : {std::pair{Qt::AltModifier, Qt::Key_Alt}, {Qt::ShiftModifier, Qt::Key_Shift}})
            if (down & modifier) {
                QTest::keyRelease(view, key, down);
                down &= ~modifier;
            }
    };
    // The clips' list may have no selection.
    delegate->filesController().setAvoidsEmptySelection(false);
    struct Case {
        char const* name;
        std::vector<std::size_t> selected;
        Qt::KeyboardModifiers held;
        int format;
        char const* title;
        bool enabled;
    };
    Qt::KeyboardModifiers const none = Qt::NoModifier, alt = Qt::AltModifier, shift = Qt::ShiftModifier;
    Case const cases[] = {
        {"no selection", {}, none, 1, "<not localized - Import>", false},
        {"one clip", {0}, none, 1, "<not localized - Import>", true},
        {"one clip without its codec", {1}, none, 1, "<not localized - Import>", false},
        {"format 2 asks no codec", {1}, none, 2, "<not localized - Import>", true},
        {"one clip not importable", {2}, none, 1, "<not localized - Import>", false},
        // Their availability differs: the condition holds, as a binding's
        // placeholder does.
        {"two clips", {0, 2}, none, 1, "<not localized - Import>", true},
        {"Alt held: all clips", {}, alt, 1, "<not localized - Import All Clips>", true},
        {"Shift held: all subclips, none checked", {0}, shift, 1, "<not localized - Import All Subclips>", false},
        {"both held: the selection", {}, alt | shift, 1, "<not localized - Import>", false},
    };
    for (Case const& c : cases) {
        // The default is written first and the delegate told of the change by hand, so that the
        // button is worked out from the new format.
        defaults.setObject(Foundation::Value(std::int64_t(c.format)), "ImportFormat");
        delegate->observeDefaultsChange("ImportFormat");
        std::vector<std::shared_ptr<LumoMediaObject>> selected;
        for (std::size_t const index : c.selected)
            selected.push_back(clips[index]);
        delegate->filesController().setSelectedObjects(selected);
        hold(c.held);
        EXPECT_EQ(button->text().toStdString(), c.title) << c.name;
        EXPECT_EQ(button->isEnabled(), c.enabled) << c.name;
        letGo();
        // Letting go must bring the plain title back in each case, so no case starts with the
        // title of the one before.
        EXPECT_EQ(button->text().toStdString(), "<not localized - Import>") << c.name;
    }

    // A click with Alt held imports every listed clip, B among them, though
    // only A is selected: B's missing codec is asked about (and the request
    // cancelled there).
    defaults.setObject(Foundation::Value(std::int64_t(1)), "ImportFormat");
    delegate->observeDefaultsChange("ImportFormat");
    defaults.setObject(Foundation::Value(false), "ConvertToOutputDirectory");
    // Only A is selected, and A has its codec. An alert about a missing codec can therefore come
    // only from B, that is, from importing all the clips.
    delegate->filesController().setSelectedObjects({clips[0]});
    hold(alt);
    ASSERT_TRUE(button->isEnabled());
    // The scripted answer cancels the request at the first question, so no import starts.
    alerts->answers = {LumoAlertOtherReturn};
    QTest::mouseClick(button, Qt::LeftButton, Qt::AltModifier);
    // Stops the test if no alert was shown, because the next line reads the first one.
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].messageText, "<not localized - Unsupported Format>");
    EXPECT_NE(alerts->shown[0].informativeText.find("One or more of the clips"), std::string::npos)
        << alerts->shown[0].informativeText;
    // The window no longer key: the plain button, though Alt is still down.
    delegate->windowDidResignKey();
    EXPECT_EQ(button->text().toStdString(), "<not localized - Import>");
    EXPECT_TRUE(button->isEnabled());
    letGo();
    // A plain click imports the selection alone: A, whose codec is there.
    alerts->shown.clear();
    alerts->answers = {LumoAlertOtherReturn};
    // The title of the alert tells the two clicks apart. A passes the codec question and gets as
    // far as the one about its missing file, which B's codec kept the Alt click from reaching.
    QTest::mouseClick(button, Qt::LeftButton);
    std::vector<std::string> const plain = alerts->titles();
    EXPECT_EQ(plain, std::vector<std::string>{"<not localized - Missing High-Resolution File>"});
    delegate.reset();
}
