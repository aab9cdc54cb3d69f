// The clips area: its placeholder's texts and layout and the change between
// its views as tables over a recording host; then the views offscreen, the
// fade on a manual animation clock, the clicks dropped when loading ends,
// the slider's notifications and the task window's single clicks.
#include "ConverterApplication/interface/clipsview/LumoDocumentViewSwap.h"
#include "ConverterApplication/interface/clipsview/LumoFilesScrollView.h"
#include "ConverterApplication/interface/clipsview/LumoPlaceholderLayout.h"
#include "ConverterApplication/interface/clipsview/LumoPlaceholderText.h"
#include "ConverterApplication/interface/clipsview/LumoPlaceholderView.h"
#include "ConverterApplication/interface/clipsview/LumoSlider.h"
#include "ConverterApplication/interface/clipsview/LumoTaskWindow.h"
#include "Foundation/NotificationCenter.h"
#include "Platform/AppKit/tests/QtTestSupport.h"

#include <QAbstractAnimation>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

TEST(LumoPlaceholderText, FirstReasonThatHoldsInOrder)
{
    // The state in which no reason for a placeholder holds. Each case below starts from a copy of
    // it and spoils only the facts it names.
    LumoPlaceholderFacts all;
    all.hasArrangedSources = all.hasSelectedSource = all.selectedSourceHasFiles = all.hasArrangedFiles = true;
    auto const with = [&](auto change) {
        LumoPlaceholderFacts facts = all;
        change(facts);
        return facts;
    };
    struct Case {
        char const* name;
        LumoPlaceholderFacts facts;
        LumoPlaceholderContent content;
    };
    // Some rows make two reasons hold at once to pin their order. The first has no sources either,
    // yet the loading text wins. The search of every source has nothing selected, yet the search
    // text wins over "No source selected", which therefore needs the search string to be unset.
    Case const cases[] = {
        {"loading comes first", with([](auto& f) { f.loading = true, f.hasArrangedSources = false; }),
         {"<not localized - Loading Clips\u2026>", false}},
        {"no sources",
         with([](auto& f) { f.hasArrangedSources = f.hasSelectedSource = f.hasArrangedFiles = false; }),
         {"<not localized - Use the Add button or insert media into a connected Ombra device>", false}},
        {"none selected", with([](auto& f) { f.hasSelectedSource = f.hasArrangedFiles = false; }),
         {"<not localized - No source selected>", false}},
        {"the selected source is empty", with([](auto& f) { f.selectedSourceHasFiles = f.hasArrangedFiles = false; }),
         {"<not localized - No clips>", false}},
        {"a search with no match", with([](auto& f) { f.hasArrangedFiles = false, f.searchString = "Pier 7"; }),
         {"<not localized - No clips match search string 'Pier 7'>", false}},
        {"a search of every source that matches nothing, which selects none",
         with([](auto& f) { f.hasSelectedSource = f.hasArrangedFiles = false, f.searchString = "Pier 7"; }),
         {"<not localized - No clips match search string 'Pier 7'>", false}},
        {"the status filter hides every clip", with([](auto& f) { f.hasArrangedFiles = false; }),
         {"<not localized - No clips match status filter>", true}},
        {"otherwise nothing", with([](auto& f) { f.searchString = "Pier"; }), {"", false}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LumoPlaceholderText::content(c.facts), c.content);
    }
}

TEST(LumoPlaceholderLayout, TextSpinnerAndButtonPlaces)
{
    // Keeps the limit handed to each measurement, so that the space offered to the text is checked
    // as well as the size that comes back.
    std::vector<LumoPlaceholderSize> limits;
    auto const measure = [&](LumoPlaceholderSize within) {
        limits.push_back(within);
        return LumoPlaceholderSize{120, 17};
    };
    // The measured width of 120 comes back as 128 in all three calls, while the height stays 17.
    // Only the limit given to the measurement depends on the view and the spinner.
    EXPECT_EQ(LumoPlaceholderLayout::requiredTextSize({600, 400}, false, 16, measure), (LumoPlaceholderSize{128, 17}));
    EXPECT_EQ(LumoPlaceholderLayout::requiredTextSize({600, 400}, true, 16, measure), (LumoPlaceholderSize{128, 17}));
    EXPECT_EQ(LumoPlaceholderLayout::requiredTextSize({30, 10}, true, 16, measure), (LumoPlaceholderSize{128, 17}));
    ASSERT_EQ(limits.size(), 3u);
    // 600 less 40 leaves 560. The spinner takes its 16 and a gap of 8 more, which gives 536. A
    // view 30 wide would go below zero, so its limit is held at 0.
    EXPECT_EQ(limits[0], (LumoPlaceholderSize{560, 400}));
    EXPECT_EQ(limits[1], (LumoPlaceholderSize{536, 400}));
    EXPECT_EQ(limits[2], (LumoPlaceholderSize{0, 10}));

    struct Case {
        char const* name;
        bool spinning;
        LumoLayoutRect text, spinner, button;
    };
    // A 601 x 401 view: a text of 129 x 17, a spinner of 16 x 16, a
    // button of 100 x 30.
    Case const cases[] = {
        {"still", false, {236, 192, 129, 17}, {373, 193, 16, 16}, {250.5, 216, 100, 30}},
        {"spinning: the block widens by the spinner and its gap", true, {224, 192, 129, 17}, {361, 193, 16, 16},
         {238.5, 216, 100, 30}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Still: the text starts at (601 - 129) / 2 = 236 and the spinner at 236 + 129 + 8 = 373.
        // Spinning: the block is 129 + 8 + 16 = 153 wide and starts at (601 - 153) / 2 = 224. The
        // button is centred under the text, not in the view: 224 + 64.5 - 50 = 238.5, and it keeps
        // the half.
        LumoPlaceholderFrames const frames =
            LumoPlaceholderLayout::layoutContent({601, 401}, {129, 17}, {16, 16}, {100, 30}, c.spinning);
        EXPECT_EQ(frames.text, c.text);
        EXPECT_EQ(frames.spinner, c.spinner);
        EXPECT_EQ(frames.spinner.x, frames.text.x + frames.text.width + 8);
        EXPECT_EQ(frames.button, c.button);
    }
}

namespace {

// Views are numbers; the host records what the swap asks of it.
struct ClipsViewRecordingHost : LumoDocumentViewHost {
    // Moved by install(), so the swap's next question about the current view gets the view it
    // installed last.
    View current = nullptr;
    bool placeholderWanted = false;
    bool visible = true;
    bool focused = false;
    bool throwOnInstall = false;
    // One list for all the calls, because the tests check their order: the cover has to go up
    // before the install, and the fade starts last.
    std::vector<std::string> calls;
    std::vector<View> installed;
    View focusedView = nullptr;

    View currentView() const override { return current; }
    bool wantsPlaceholder() const override { return placeholderWanted; }
    bool windowVisible() const override { return visible; }
    bool currentViewHasFocus() const override { return focused; }
    void coverWithPicture() override { calls.push_back("cover"); }
    void install(View view) override
    {
        // Thrown before anything is recorded, so a failed install leaves the current view and both
        // lists as they were.
        if (throwOnInstall)
            throw std::runtime_error("install");
        calls.push_back("install");
        installed.push_back(view);
        current = view;
    }
    void focus(View view) override
    {
        calls.push_back("focus");
        focusedView = view;
    }
    void startFade() override { calls.push_back("fade"); }
    void removeCover() override { calls.push_back("uncover"); }
};

// Only the addresses of these matter: three distinct, non-null values that stand for views and can
// be compared without any widget.
int clipsViewGrid, clipsViewTable, clipsViewPlaceholder;
void* const ClipsViewGrid = &clipsViewGrid;
void* const ClipsViewTable = &clipsViewTable;
void* const ClipsViewPlaceholder = &clipsViewPlaceholder;

} // namespace

TEST(LumoDocumentViewSwap, RequestsDuringAFadeFollowItTheLatestOnly)
{
    ClipsViewRecordingHost host;
    host.current = ClipsViewGrid;
    LumoDocumentViewSwap swap(host);
    swap.setPlaceholderView(ClipsViewPlaceholder);
    swap.setDocumentView(ClipsViewGrid);
    EXPECT_TRUE(host.calls.empty()) << "the grid is shown already";

    // The window counts as visible and fades are on by default, so this change takes the full path
    // and leaves a fade running for the requests below.
    swap.setDocumentView(ClipsViewTable);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"cover", "install", "fade"}));
    EXPECT_TRUE(swap.animating());
    // Three requests arrive during the fade and the last one asks for the grid. Since the table is
    // installed by now, the grid still needs a swap of its own once the fade is over.
    swap.setDocumentView(ClipsViewGrid);
    swap.setDocumentView(ClipsViewTable);
    swap.setDocumentView(ClipsViewGrid);
    EXPECT_EQ(host.installed, (std::vector<void*>{ClipsViewTable})) << "nothing changes during the fade";
    EXPECT_TRUE(swap.hasDeferredRequest());

    // The test plays the host's part and reports the end of the fade. The old cover is removed
    // first, then the deferred request covers, installs and fades again, so the swap is animating
    // once more.
    swap.fadeDidEnd();
    EXPECT_EQ(host.installed, (std::vector<void*>{ClipsViewTable, ClipsViewGrid}));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"cover", "install", "fade", "uncover", "cover", "install", "fade"}));
    EXPECT_FALSE(swap.hasDeferredRequest());
    // Nothing was asked for during the second fade, so its end installs nothing and the swap comes
    // to rest.
    swap.fadeDidEnd();
    EXPECT_EQ(host.installed.size(), 2u);
    EXPECT_FALSE(swap.animating());
}

TEST(LumoDocumentViewSwap, FocusFadesAndThePlaceholder)
{
    struct Case {
        char const* name;
        bool visible, animate, focused, placeholderWanted, givePlaceholder;
        std::vector<std::string> calls;
        void* installed;
    };
    // The document asked for is the table in each row, with the grid shown before it. The calls
    // column shows that without a fade there is no cover either, and that the focus moves after
    // the install and before the fade.
    Case const cases[] = {
        {"hidden window: no fade", false, true, false, false, true, {"install"}, ClipsViewTable},
        {"fades switched off", true, false, false, false, true, {"install"}, ClipsViewTable},
        {"the focus goes to the new document", true, true, true, false, true, {"cover", "install", "focus", "fade"},
         ClipsViewTable},
        {"never to the placeholder", true, true, true, true, true, {"cover", "install", "fade"}, ClipsViewPlaceholder},
        {"no placeholder given: the document", true, false, false, true, false, {"install"}, ClipsViewTable},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ClipsViewRecordingHost host;
        host.current = ClipsViewGrid;
        host.visible = c.visible;
        host.focused = c.focused;
        host.placeholderWanted = c.placeholderWanted;
        LumoDocumentViewSwap swap(host);
        swap.setAnimateViewChange(c.animate);
        if (c.givePlaceholder)
            swap.setPlaceholderView(ClipsViewPlaceholder);
        swap.setDocumentView(ClipsViewTable);
        EXPECT_EQ(host.calls, c.calls);
        EXPECT_EQ(host.current, c.installed);
        // The one row with four calls is the one in which the focus moves, so the length of the
        // list serves as the test for it.
        EXPECT_EQ(host.focusedView, c.calls.size() == 4 ? ClipsViewTable : nullptr);
    }
}

TEST(LumoDocumentViewSwap, PlaceholderChecksNeverFadeAndSwitchFadesBackOn)
{
    ClipsViewRecordingHost host;
    // With the window hidden the grid goes in without a fade. A running fade would defer the
    // checks that follow.
    host.visible = false;
    LumoDocumentViewSwap swap(host);
    swap.setDocumentView(ClipsViewGrid);
    host.calls.clear();
    host.placeholderWanted = true;
    // The host wants a placeholder but the swap has none to show, so the check answers false and
    // asks nothing of the host.
    EXPECT_FALSE(swap.checkShouldDisplayPlaceholderView()) << "no placeholder: loading shows nothing";
    EXPECT_TRUE(host.calls.empty());

    swap.setPlaceholderView(ClipsViewPlaceholder);
    EXPECT_TRUE(swap.checkShouldDisplayPlaceholderView());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"install"}));
    EXPECT_EQ(host.current, ClipsViewPlaceholder);
    EXPECT_TRUE(swap.animateViewChange());

    // The placeholder is no longer wanted, so the next check has to install the grid again, and
    // that install throws.
    host.placeholderWanted = false;
    host.throwOnInstall = true;
    // Fades are switched off by hand first. The last expectation can then hold only if the check
    // itself switches them on, even while the exception passes through it.
    swap.setAnimateViewChange(false);
    EXPECT_THROW(swap.checkShouldDisplayPlaceholderView(), std::runtime_error);
    EXPECT_TRUE(swap.animateViewChange()) << "on again after the failure";
}

namespace {

// Qt's animations on a clock the test moves.
class ClipsViewManualClock : public QAnimationDriver {
public:
    // Installing the driver makes Qt take animation time from elapsed(), so a fade moves only when
    // tick() is called. A test creates the clock before it starts any animation, and the
    // destructor gives Qt its default driver back for the tests after it.
    ClipsViewManualClock() { install(); }
    ~ClipsViewManualClock() override { uninstall(); }
    qint64 elapsed() const override { return now_; }
    void tick(qint64 milliseconds)
    {
        // The time has to move first, because advance() makes the running animations read
        // elapsed().
        now_ += milliseconds;
        advance();
    }

private:
    qint64 now_ = 0;
};

// A window filled by the scroll view, with two documents and a placeholder. The raw pointers own
// nothing: the widgets are descendants of the window and are deleted with it.
struct ClipsViewArea {
    ClipsViewArea()
    {
        window.resize(500, 400);
        auto* const layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        scroll = new LumoFilesScrollView(&window);
        layout->addWidget(scroll);
        grid = new QLabel("grid", scroll);
        table = new QTableView(scroll);
        placeholder = new LumoPlaceholderView(scroll);
        // The facts are read through the reference to this object at the time of asking. A test
        // changes facts and then makes a call that has the scroll view look at them again.
        scroll->setFactsSource([this] { return facts; });
        facts.hasArrangedSources = facts.hasSelectedSource = facts.selectedSourceHasFiles = facts.hasArrangedFiles =
            true;
    }
    QWidget window;
    LumoFilesScrollView* scroll;
    QLabel* grid;
    QTableView* table;
    LumoPlaceholderView* placeholder;
    LumoPlaceholderFacts facts;
};

} // namespace

TEST(LumoFilesScrollView, FadesOnTheAnimationClockAndDefersToItsEnd)
{
    ClipsViewManualClock clock;
    ClipsViewArea area;
    // The first document goes in before the window is shown, so no fade is running when the table
    // is asked for and that request starts one at once.
    area.scroll->setPlaceholderView(area.placeholder);
    area.scroll->setDocumentView(area.grid);
    area.window.show();
    ASSERT_TRUE(runEventsUntil([&] { return area.window.isVisible(); }));
    EXPECT_EQ(area.scroll->installedView(), area.grid);

    area.scroll->setDocumentView(area.table);
    EXPECT_TRUE(area.scroll->animating());
    EXPECT_EQ(area.scroll->installedView(), area.table);
    auto* const fade = area.window.findChild<QWidget*>("clipsFade");
    ASSERT_NE(fade, nullptr);
    EXPECT_TRUE(fade->isVisible());
    // The fade's widget lies exactly over the scroll view, so it hides the change beneath it.
    EXPECT_EQ(fade->geometry(), area.scroll->geometry());
    area.scroll->setDocumentView(area.grid);
    area.scroll->setDocumentView(area.table);
    area.scroll->setDocumentView(area.grid);
    EXPECT_EQ(area.scroll->installedView(), area.table);

    // 0.1 s on the animation clock ends the fade; the last request then
    // runs with a fade of its own.
    ASSERT_TRUE(runEventsUntil([&] {
        // Each check of the condition moves the clock by 10 ms, so a fade of 100 ms takes about
        // ten checks however fast the machine is.
        clock.tick(10);
        return area.scroll->installedView() == area.grid;
    }));
    // The grid is installed but its own fade has only begun, so the clock has to be moved on until
    // that one ends as well.
    EXPECT_TRUE(area.scroll->animating());
    ASSERT_TRUE(runEventsUntil([&] {
        clock.tick(10);
        return !area.scroll->animating();
    }));
    EXPECT_EQ(area.scroll->installedView(), area.grid);
    EXPECT_FALSE(fade->isVisible());
}

TEST(LumoFilesScrollView, LoadingShowsThePlaceholderWithItsSpinner)
{
    ClipsViewArea area;
    area.scroll->setDocumentView(area.grid);
    area.scroll->setLoadingMode(true);
    EXPECT_FALSE(area.scroll->loadingMode()) << "without a placeholder view, loading does nothing";
    EXPECT_EQ(area.scroll->installedView(), area.grid);

    area.scroll->setPlaceholderView(area.placeholder);
    area.window.show();
    // Asked for again because the first request was not kept: loadingMode() stayed false while
    // there was no placeholder view.
    area.scroll->setLoadingMode(true);
    EXPECT_EQ(area.scroll->installedView(), area.placeholder);
    EXPECT_EQ(area.placeholder->stringValue(), "<not localized - Loading Clips\u2026>");
    QProgressBar& spinner = area.placeholder->spinner();
    ASSERT_TRUE(runEventsUntil([&] { return spinner.isVisible(); }));
    QRect const text = area.placeholder->textField().geometry();
    EXPECT_EQ(spinner.x(), text.x() + text.width() + 8);
    EXPECT_FALSE(area.placeholder->showClipsButtonVisible());

    // With no arranged clips and no search string, the end of loading leaves the status filter as
    // the reason. The placeholder therefore stays, but its text changes, the spinner goes and the
    // button appears.
    area.facts.hasArrangedFiles = false;
    area.scroll->setLoadingMode(false);
    EXPECT_FALSE(spinner.isVisible());
    EXPECT_EQ(area.placeholder->stringValue(), "<not localized - No clips match status filter>");
    EXPECT_TRUE(area.placeholder->showClipsButtonVisible());
    // Clicks may be dropped for a moment after loading ends. The click below has to come after
    // that, or it could be lost.
    ASSERT_TRUE(runEventsUntil([&] { return !area.scroll->discardingQueuedClicks(); }));
    int shown = 0;
    area.placeholder->setShowClipsAction([&] {
        ++shown;
        // Changing the fact alone shows nothing. The call after it makes the scroll view ask again
        // and put the grid back.
        area.facts.hasArrangedFiles = true;
        area.scroll->arrangedFilesDidChange();
    });
    QTest::mouseClick(&area.placeholder->showClipsButton(), Qt::LeftButton);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(area.scroll->installedView(), area.grid);
}

namespace {

// Keeps the timestamp of each press that gets through, which tells the test which of the queued
// ones were dropped.
struct ClipsViewPressCounter : QWidget {
    std::vector<std::uint64_t> presses;
    void mousePressEvent(QMouseEvent* event) override { presses.push_back(event->timestamp()); }
};

void clipsViewPostPress(QWidget* widget, std::uint64_t stamp)
{
    // Allocated with new because postEvent takes ownership and deletes the event after delivery.
    // An event on the stack would be gone before the queue reaches it.
    auto* const press = new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5),
                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    press->setTimestamp(stamp);
    QCoreApplication::postEvent(widget, press);
}

} // namespace

TEST(LumoFilesScrollView, LeavingLoadingDropsTheClicksQueuedBeforeIt)
{
    ClipsViewArea area;
    area.scroll->setPlaceholderView(area.placeholder);
    area.scroll->setDocumentView(area.grid);
    // A fixed cutoff in place of a real clock: presses stamped before 5000 count as made during
    // loading, whatever the time is when the test runs.
    area.scroll->setQueuedClickCutoff([] { return std::uint64_t(5000); });
    auto* const target = new ClipsViewPressCounter;
    target->setParent(&area.window);
    area.window.show();
    area.scroll->setLoadingMode(true);
    for (std::uint64_t const stamp : {4000, 4500, 4999, 5001})
        clipsViewPostPress(target, stamp);
    // No events are processed between the posts and this call, so all four presses are still
    // queued when loading ends. 4000, 4500 and 4999 are dropped and 5001 is delivered.
    area.scroll->setLoadingMode(false);
    EXPECT_TRUE(area.scroll->discardingQueuedClicks());
    ASSERT_TRUE(runEventsUntil([&] { return !area.scroll->discardingQueuedClicks(); }));
    EXPECT_EQ(target->presses, (std::vector<std::uint64_t>{5001}));

    // One pass only: an early stamp afterwards is a click like any other.
    clipsViewPostPress(target, 10);
    // The wait would fail if old stamps were still being dropped, since 10 is far below the cutoff
    // of 5000.
    ASSERT_TRUE(runEventsUntil([&] { return target->presses.size() == 2; }));
}

TEST(LumoSlider, PostsBeginAndEndAroundEachDrag)
{
    // A centre of the test's own, so that nothing posted to the process's default centre can reach
    // the list.
    Foundation::NotificationCenter center;
    QWidget window;
    window.resize(300, 60);
    auto* const slider = new LumoSlider(Qt::Horizontal, &window, &center);
    slider->setGeometry(10, 10, 280, 30);
    auto* const other = new QPushButton("other", &window);
    other->setGeometry(10, 40, 80, 20);
    std::vector<std::string> heard;
    auto const observation = center.addObserver("", slider, [&](Foundation::Notification const& n) {
        heard.push_back(n.name);
    });
    window.show();
    ASSERT_TRUE(runEventsUntil([&] { return slider->isVisible(); }));

    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_TRUE(slider->isTracking());
    QTest::mouseMove(slider, QPoint(150, 15));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(150, 15));
    EXPECT_EQ(heard, (std::vector<std::string>{"LumoSliderDidBeginTracking", "LumoSliderDidEndTracking"}));

    // Tracking that ends without a release ends once.
    heard.clear();
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(40, 15));
    // Hiding ends the tracking while the button is still down. The release after it finds tracking
    // over and must not post a second end.
    slider->hide();
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_EQ(heard, (std::vector<std::string>{"LumoSliderDidBeginTracking", "LumoSliderDidEndTracking"}));
    EXPECT_FALSE(slider->isTracking());
}

namespace {

// Counts the double clicks that reach the button, then hands them on, so that its ordinary
// behaviour is kept.
struct ClipsViewTaskButton : QPushButton {
    using QPushButton::QPushButton;
    int doubleClicks = 0;
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        ++doubleClicks;
        QPushButton::mouseDoubleClickEvent(event);
    }
};

// Sent through the application, so its event filters see the event before the widget does. After a
// release no button is held, hence the empty set of buttons.
void clipsViewSend(QWidget* widget, QEvent::Type type)
{
    QMouseEvent event(type, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

TEST(LumoTaskWindow, ADoubleClickIsTwoSingleClicks)
{
    // The plain window is the control: it shows that the same four events do bring a double click
    // when nothing filters them.
    for (bool const taskWindow : {false, true}) {
        SCOPED_TRACE(taskWindow ? "task window" : "plain window");
        QWidget window;
        // The window is the parent and deletes the filter at the end of this round, so it cannot
        // affect another one.
        if (taskWindow)
            new LumoTaskWindow(&window);
        auto* const button = new ClipsViewTaskButton("Cancel", &window);
        button->setGeometry(10, 10, 80, 24);
        int clicks = 0;
        QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
        window.show();
        ASSERT_TRUE(runEventsUntil([&] { return button->isVisible(); }));
        // As widgets see a double click: the second press comes as the
        // double click.
        for (QEvent::Type const type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                        QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
            clipsViewSend(button, type);
        // Two clicks in both rounds, because Qt's default handling of a double click calls the
        // press handler. Only the count of double clicks tells the two windows apart.
        EXPECT_EQ(clicks, 2);
        EXPECT_EQ(button->doubleClicks, taskWindow ? 0 : 1);
    }
}
