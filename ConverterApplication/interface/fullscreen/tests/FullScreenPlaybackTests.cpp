// Full-screen playback: the stay's state machine (entering, the zooms,
// Escape, a failed import, leaving the application, the synchronous exit)
// on a manual clock over doubles of the window's views; the full-screen
// list kept in step with the browser's lists; the window's routing of keys
// and pointer; and the "FullScreenWindow" resource with its zoom under the
// offscreen platform.
#include "ConverterApplication/interface/fullscreen/LumoFullScreenController.h"
#include "ConverterApplication/interface/fullscreen/LumoFullScreenHUDWindow.h"
#include "ConverterApplication/interface/fullscreen/LumoFullScreenNavigationWindow.h"
#include "ConverterApplication/interface/fullscreen/LumoFullScreenWindowResource.h"
#include "ConverterApplication/interface/player/LumoFullScreenMovieController.h"
#include "ConverterApplication/interface/player/LumoMovieStatusView.h"
#include "ConverterApplication/interface/player/LumoMovieViews.h"
#include "ConverterApplication/interface/player/LumoPreviewPlayerWidget.h"
#include "ConverterApplication/interface/player/tests/PlayerTestSupport.h"
#include "ConverterApplication/core/media/movies/LumoMovieImporter.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/shell/LumoMovieKeyboardHandler.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Platform/AppKit/KeyCodes.h"
#include "Platform/AppKit/SystemUIMode.h"
#include "QuickTime/MovieImport.h"
#include "TestSupport/TemporaryFolder.h"

#include <QAbstractAnimation>
#include <QAnimationDriver>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using State = LumoFullScreenController::State;

// A folder source whose clips are there and which plays full screen or not.
class FullScreenTestSource : public FakeFileSource {
public:
    using FakeFileSource::FakeFileSource;
    bool isAvailable() const override { return true; }
    bool clipExistsOnDisc(LumoMediaObject const&) const override { return true; }
};

// A clip with a proxy and a full-resolution movie the test gives.
class FullScreenPlaybackClip : public PlayerTestClip {
public:
    using PlayerTestClip::PlayerTestClip;
    // Each clip gets a full-resolution movie of its own beside its proxy, so a test can move the
    // position of one and see whether the other follows.
    std::shared_ptr<QuickTime::QTMovie> fullRes = playerTestMovie25();
    std::shared_ptr<QuickTime::QTMovie> fullResMovie() override { return fullRes; }
};

// The window's views as the window controller drives them: what it asked,
// in order, and the zooms still running (their ends run when the test says).
struct FullScreenTestViews : LumoFullScreenWindowViews {
    // Entries are compared as exact text and in order, so the wording used by the methods below is
    // part of what the tests expect.
    std::vector<std::string> told;
    std::vector<std::function<void()>> zooms;
    bool visible = false;
    // When set, the end runs inside runZoom, before it returns, and nothing is added to zooms.
    // That lets an exit finish without a later endZoom.
    bool zoomEndsAtOnce = false;
    // Set by the test alone: stripOrderFront and stripOrderOut only log, so a case that needs the
    // strip in view has to say so here.
    bool stripShown = false;
    // The band that calls the strip is the top 10 points of the screen. The HUD covers x 440 to
    // 840 and y 800 to 900, so a point such as (600, 500) lies in neither and (500, 850) lies on
    // the HUD.
    LumoScreenFrame strip{0, 0, 1280, 10};
    LumoScreenFrame hud{440, 800, 400, 100};

    bool windowIsVisible() override { return visible; }
    void prepareWindow() override { told.push_back("prepare"); }
    // Changes visible without an entry in told, so the expected logs have no step for it.
    void orderWindowFront() override { visible = true; }
    LumoScreenFrame animateFromFrame() override { return {100, 100, 320, 180}; }
    LumoScreenFrame screenFrame() override { return {0, 0, 1280, 1024}; }
    void setWindowFrame(LumoScreenFrame frame) override { told.push_back("frame " + describe(frame)); }
    void runZoom(LumoScreenFrame from, LumoScreenFrame to, bool fadeIn, std::function<void()> ended) override
    {
        // Logged before the end is run or kept, so the zoom stands ahead of whatever its end
        // causes, also when zoomEndsAtOnce is set.
        told.push_back(std::string(fadeIn ? "zoom in " : "zoom out ") + describe(from) + " to " + describe(to));
        if (zoomEndsAtOnce)
            ended();
        else
            zooms.push_back(std::move(ended));
    }
    void closeCompanions() override { told.push_back("companions closed"); }
    void makeWindowKeyAndOrderFront() override { told.push_back("key"); }
    void closeWindow() override
    {
        visible = false;
        told.push_back("closed");
    }
    void makeBrowserKeyAndOrderFront() override { told.push_back("browser key"); }
    void setStripClips(LumoFullScreenWindowController::Clips*) override { told.push_back("strip list"); }
    void scrollStripSelectionToVisible() override {}
    LumoScreenFrame stripActivationFrame() override { return strip; }
    bool stripVisible() override { return stripShown; }
    void stripOrderFront() override { told.push_back("strip in"); }
    void stripOrderOut() override { told.push_back("strip out"); }
    LumoScreenFrame hudFrame() override { return hud; }
    void hudOrderFront() override { told.push_back("hud in"); }
    void hudSuspendFadeOut() override { told.push_back("hud stays"); }
    void hudStartFadeOutTimer() override { told.push_back("hud timer"); }

    static std::string describe(LumoScreenFrame const& f)
    {
        std::ostringstream out;
        out << f.x << "," << f.y << "," << f.width << "x" << f.height;
        return out.str();
    }
    // Counts whole entries only. Entries that carry rectangles, such as "zoom out ...", need a
    // test of their beginning instead.
    long count(std::string const& what) const { return std::count(told.begin(), told.end(), what); }
};

// The browser (preview, clip list, in/out point list) and a full-screen
// controller whose stays are made over test views; the main loop and the
// movies on manual clocks; alerts recorded; the import component there
// unless a case takes it away.
struct FullScreenPlaybackHarness {
    TemporaryFolder folder;
    // Declared ahead of the clips because makeClip reads it while the members are being
    // initialised, and the clips are given it as a plain pointer.
    std::shared_ptr<FullScreenTestSource> source = std::make_shared<FullScreenTestSource>(folder.path());
    // Read during member initialisation, before the constructor's body puts the preview's clock on
    // the main loop, so the destructor can put the earlier one back.
    std::shared_ptr<Foundation::RunLoopClock> previousMainClock = Foundation::RunLoop::main().clock();
    PlayerTestHarness preview;
    PlayerTestHarnessOf<LumoFullScreenMovieController> fullScreen;
    LumoFullScreenWindowController::Clips files;
    LumoSubclipsController points;
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    // The component lookup reads this at each call, so a case may clear it after the harness is
    // built and before it enters full screen.
    bool kavim = true;
    int stays = 0;
    // Weak on purpose: the harness must not keep a stay's views alive, because their expiry is how
    // the tests see that the stay has been let go. It is also expired when no stay was ever made.
    std::weak_ptr<FullScreenTestViews> views;
    std::shared_ptr<FullScreenPlaybackClip> clip = makeClip();
    std::shared_ptr<FullScreenPlaybackClip> other = makeClip();
    std::unique_ptr<LumoFullScreenController> controller;

    // Sets state shared by the whole process (the main loop's clock, the alert presenter, the
    // component lookup and the interface mode), which the destructor has to put back so that the
    // next case starts from the same place.
    FullScreenPlaybackHarness()
    {
        source->fullScreen = true;
        Foundation::RunLoop::main().setClock(preview.runClock);
        LumoAlertUtilities::setPresenter(alerts);
        LumoFullScreenWindowController::setComponents(
            {[this](std::string const& name) { return name != "Kavim" || kavim; }, [](std::string const&) { return true; }});
        AppKit::SystemUIMode::setMode(AppKit::SystemUIMode::normal);
        files.setContent({clip, other});
        files.setSelectedObjects({clip});
        preview.controller.setCurrentFile(clip);
        LumoFullScreenController::Outlets outlets{&preview.controller, &files, &points};
        // Runs once for each stay the controller makes, which is what stays counts. The views are
        // passed both as a reference and as a shared pointer; once this function returns, the
        // harness has only its weak pointer to them, so the stay has to own them.
        controller = std::make_unique<LumoFullScreenController>(outlets, [this] {
            ++stays;
            auto made = std::make_shared<FullScreenTestViews>();
            views = made;
            return std::make_shared<LumoFullScreenWindowController>(*made, fullScreen.controller, made);
        });
        // Stands in for real waiting. Each slice runs the pending work first and moves the manual
        // clock only if the condition still fails, so a wait that is met costs no time and one
        // that is never met still reaches its time limit.
        controller->setSliceRunner([this](std::chrono::milliseconds slice, std::function<bool()> const& done) {
            pass();
            if (!done())
                preview.runClock->advance(slice);
        });
    }
    ~FullScreenPlaybackHarness()
    {
        // The controller goes first, while the preview, the lists and the manual clock it works
        // with are still in place. The pass after it then runs what it left pending on that same
        // clock, before the earlier clock comes back.
        controller.reset();
        pass();
        fullScreen.controller.setCurrentFile(nullptr);
        preview.controller.setCurrentFile(nullptr);
        Foundation::RunLoop::main().runPending();
        Foundation::RunLoop::main().setClock(previousMainClock);
        LumoAlertUtilities::setPresenter(nullptr);
        // The lookup set in the constructor captures this harness, so it must be replaced before
        // the harness is gone.
        LumoFullScreenWindowController::setComponents({});
        AppKit::SystemUIMode::setMode(AppKit::SystemUIMode::normal);
    }
    FullScreenPlaybackHarness(FullScreenPlaybackHarness const&) = delete;
    FullScreenPlaybackHarness& operator=(FullScreenPlaybackHarness const&) = delete;

    std::shared_ptr<FullScreenPlaybackClip> makeClip()
    {
        auto made = std::make_shared<FullScreenPlaybackClip>();
        made->setProxyMovie(playerTestMovie25());
        made->setSource(source.get());
        // Marks the full-resolution movie as completely loaded from the start, so the cases need
        // no loading steps for it.
        QuickTime::SetMovieLoadState(made->fullRes->quickTimeMovie(), QuickTime::kMovieLoadStateComplete);
        return made;
    }
    void pass() { Foundation::RunLoop::main().runPending(); }
    // Throws when there is no stay, which fails the test with a message instead of using a null
    // pointer. The reference holds only as long as the stay lives, so take it again after a new
    // entry.
    FullScreenTestViews& stay()
    {
        std::shared_ptr<FullScreenTestViews> const shown = views.lock();
        if (!shown)
            throw std::runtime_error("no stay in full screen");
        return *shown;
    }
    void endZoom()
    {
        // The ends are moved out before any of them runs, because an end may start another zoom or
        // let the views go, and either would disturb a list being walked. It also means that no
        // end runs twice.
        std::vector<std::function<void()>> running = std::move(stay().zooms);
        for (auto const& ended : running)
            ended();
    }
    static AppKit::KeyEvent key(std::uint16_t code, std::string characters = {})
    {
        AppKit::KeyEvent event;
        event.keyCode = code;
        event.characters = event.charactersIgnoringModifiers = std::move(characters);
        return event;
    }
    // Joins all the alerts, each as "message: information", with "; " between them. An empty
    // string means that none was shown, and an unexpected second alert changes the text and fails
    // the comparison.
    std::string alertShown() const
    {
        std::string text;
        for (LumoAlertLayout const& layout : alerts->shown)
            text += (text.empty() ? "" : "; ") + layout.messageText + ": " + layout.informativeText;
        return text;
    }
};

} // namespace

// Each row is a run of events from browsing; afterwards the state, the
// alerts shown, whether the stay's objects are gone, and the interface mode.
TEST(FullScreenPlayback, EntersAndLeavesAsTheStateMachineSays)
{
    using H = FullScreenPlaybackHarness;
    struct Case {
        char const* name;
        std::function<void(H&)> arrange;
        // Words separated by spaces and carried out from left to right by the loop below. "end"
        // finishes the running zooms, "pass" runs the main loop once, "resign" asks for the exit
        // directly and "sync" asks for the synchronous one.
        std::string events;
        State state;
        std::string alert;
        // Looked at after one more pass than the events ask for, since a stay may be let go only
        // on the pass that follows its last zoom.
        bool released;
        AppKit::SystemUIMode::Mode mode;
    };
    std::string const loading = "<not localized - Error Loading Clip>: ";
    // Taking the row "enter end escape pass end pass": entering gives ZoomingIn and the zoom's end
    // gives FullScreen. Escape alone starts nothing yet; the pass after it gives ZoomingOut. The
    // second end and pass give Browsing, with the stay released. The interface stays hidden
    // through the zoom back and is normal again only in the browser.
    std::vector<Case> const cases = {
        {"a playable clip zooms out of the preview", {}, "enter", State::ZoomingIn, "", false,
         AppKit::SystemUIMode::allHidden},
        {"the zoom's end is full screen", {}, "enter end", State::FullScreen, "", false, AppKit::SystemUIMode::allHidden},
        {"Escape zooms back on the next pass", {}, "enter end escape pass", State::ZoomingOut, "", false,
         AppKit::SystemUIMode::allHidden},
        {"the zoom back's end is the browser", {}, "enter end escape pass end pass", State::Browsing, "", true,
         AppKit::SystemUIMode::normal},
        {"a source that refuses", [](H& h) { h.source->fullScreen = false; }, "enter", State::Browsing,
         loading + "<not localized - Clips belonging to that source cannot be played back full screen>", true,
         AppKit::SystemUIMode::normal},
        {"a clip that cannot play", [](H& h) { h.clip->supported = false; }, "enter", State::Browsing, "", true,
         AppKit::SystemUIMode::normal},
        {"no import component", [](H& h) { h.kavim = false; }, "enter", State::Browsing,
         loading + "<not localized - The Ombra Import Component is not installed>", true, AppKit::SystemUIMode::normal},
        {"a failed import leaves and tells", {}, "enter end failed", State::ZoomingOut, loading + "Bad essence", false,
         AppKit::SystemUIMode::allHidden},
        {"a failed import while zooming back is not told", {}, "enter end escape pass failed", State::ZoomingOut, "",
         false, AppKit::SystemUIMode::allHidden},
        {"leaving the application", {}, "enter end resign", State::ZoomingOut, "", false,
         AppKit::SystemUIMode::allHidden},
        {"an exit while zooming back starts no second zoom", {}, "enter end resign resign sync", State::ZoomingOut, "",
         false, AppKit::SystemUIMode::allHidden},
        {"an entry while zooming back does nothing", {}, "enter end resign enter", State::ZoomingOut, "", false,
         AppKit::SystemUIMode::allHidden},
        {"the synchronous exit waits for the browser", 
         [](H& h) {
             // The views exist only after entering, so the order matters: stay() would throw any
             // earlier. The zoom in is ended by hand, then the zoom back is made to end at once,
             // so that the synchronous exit can get all the way to Browsing.
             h.controller->enterFullScreen();
             h.endZoom();
             h.stay().zoomEndsAtOnce = true;
         },
         "sync", State::Browsing, "", true, AppKit::SystemUIMode::normal},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each row, so no state, alert or stay carries over from the row before.
        H h;
        if (c.arrange)
            c.arrange(h);
        std::istringstream events(c.events);
        for (std::string event; events >> event;) {
            // A new event word needs a branch of its own here, since a word that matches none is
            // passed over. Escape goes through the window and so needs a stay, while "resign" and
            // "sync" speak to the controller and may come at any time. "failed" posts the
            // notification an importer would, with the error whose description the alert must
            // show.
            if (event == "enter")
                h.controller->enterFullScreen();
            else if (event == "end")
                h.endZoom();
            else if (event == "escape")
                h.controller->windowController()->window().sendKeyDown(H::key(AppKit::KeyCodeEscape));
            else if (event == "pass")
                h.pass();
            else if (event == "failed")
                Foundation::NotificationCenter::defaultCenter().post(Foundation::Notification{
                    kLumoFullResMovieImportFailed, nullptr, {},
                    Foundation::Error{kLumoOSStatusErrorDomain, -50, {{"NSLocalizedDescription", Foundation::Value("Bad essence")}}}});
            else if (event == "resign")
                h.controller->exitFullScreen();
            else if (event == "sync")
                h.controller->exitFullScreenSynchronously();
        }
        // Compared by name so that a failure prints readable states. The state and the alerts are
        // read before the extra pass below, which could otherwise carry the state further than the
        // row's events did.
        EXPECT_EQ(LumoFullScreenController::stateName(h.controller->state()), LumoFullScreenController::stateName(c.state));
        EXPECT_EQ(h.alertShown(), c.alert);
        h.pass();
        EXPECT_EQ(h.views.expired(), c.released);
        EXPECT_EQ(AppKit::SystemUIMode::mode(), c.mode);
        // A stay that is still there must have been asked for one zoom back at most. The beginning
        // of the entry is compared because the rectangles follow it.
        if (std::shared_ptr<FullScreenTestViews> const views = h.views.lock()) {
            EXPECT_LE(std::count_if(views->told.begin(), views->told.end(),
                                    [](std::string const& t) { return t.rfind("zoom out", 0) == 0; }),
                      1);
        }
    }
}

// The zooms' rectangles, the window's steps, the movie handed back, and
// reuse of a visible stay; the synchronous exit's bounds.
TEST(FullScreenPlayback, ZoomsBetweenThePreviewAndTheScreenAndBoundsTheSynchronousExit)
{
    FullScreenPlaybackHarness h;
    h.controller->exitFullScreenSynchronously();
    EXPECT_EQ(h.stays, 0) << "outside full screen it returns at once";

    h.controller->enterFullScreen();
    // This reference is used until the end of the test, also after the zoom back has ended. No
    // pass of the main loop may come between that end and the last read, as the pass is where the
    // stay may be let go.
    FullScreenTestViews& views = h.stay();
    // The window is given the whole screen's frame before the zoom starts, and the zoom runs from
    // the preview's rectangle to that frame. The log is compared whole, so one more or one fewer
    // binding of the strip's list fails here.
    EXPECT_EQ(views.told, (std::vector<std::string>{"strip list", "strip list", "prepare", "strip list",
                                                   "frame 0,0,1280x1024", "zoom in 100,100,320x180 to 0,0,1280x1024"}));
    h.endZoom();
    EXPECT_EQ(views.told.back(), "key");
    EXPECT_EQ(h.fullScreen.controller.currentFile(), h.clip);
    // Marks the end of the log so far. The second entry must add nothing to it, and the exit's
    // steps are then read from this index on.
    std::size_t const told = views.told.size();
    h.controller->enterFullScreen();
    EXPECT_EQ(h.stays, 1) << "the visible stay is reused";
    EXPECT_EQ(views.told.size(), told) << "neither zoomed nor bound again";

    // The full-screen movie's position goes back to the proxy.
    h.fullScreen.controller.handleMovieUpdate(0);
    h.pass();
    // 1200 units at 2500 a second is 0.48 s. The proxy is expected to show the same 1200 after the
    // exit, so the position is handed over when leaving begins and does not wait for the zoom back
    // to end.
    h.clip->fullRes->setCurrentTime(QuickTime::QTTime{1200, 2500, 0});
    Foundation::RunLoop::TimePoint const start = Foundation::RunLoop::main().now();
    // The end of the zoom back is kept in zooms and nobody runs it, so the exit can only stop at
    // its limit. Time moves in whole slices, so it may overshoot by one slice at most, which is
    // what the two bounds below allow.
    h.controller->exitFullScreenSynchronously();
    auto const waited = Foundation::RunLoop::main().now() - start;
    EXPECT_GE(waited, LumoFullScreenController::SynchronousExitLimit) << "the zoom back never ends";
    EXPECT_LE(waited, LumoFullScreenController::SynchronousExitLimit + LumoFullScreenController::SynchronousExitSlice);
    EXPECT_EQ(h.clip->proxyMovie()->currentTime().timeValue, 1200);
    EXPECT_EQ(views.told[told], "companions closed");
    EXPECT_EQ(views.told[told + 1], "zoom out 0,0,1280x1024 to 100,100,320x180");
    // Ending the zoom after the synchronous exit has given up must still finish the closing: the
    // window goes first, then the browser becomes key.
    h.endZoom();
    EXPECT_EQ(std::vector<std::string>(views.told.end() - 2, views.told.end()),
              (std::vector<std::string>{"closed", "browser key"}));
    EXPECT_EQ(h.fullScreen.controller.currentFile(), nullptr) << "the full-resolution movie is let go";
    EXPECT_FALSE(h.controller->inFullScreen());
}

// The full-screen list follows the browser's list and the in/out point
// list; Escape gives the browser the clip watched last.
TEST(FullScreenPlayback, TheFullScreenListFollowsTheBrowsersLists)
{
    using H = FullScreenPlaybackHarness;
    struct Case {
        char const* name;
        // Done in full screen, or (enters) before entering and entering.
        bool enters;
        std::function<void(H&)> act;
        // The clip shown and the full-screen list's selection, by name;
        // the browser's selection ("": the list stays as it was).
        std::string shown;
        std::string fullScreenSelection;
        std::string browserSelection;
    };
    // Three things are told apart in each row. In "the strip's choice is shown", the movie and the
    // full-screen list move to "other" while the browser keeps "clip"; only the Escape row hands
    // the choice back to the browser.
    std::vector<Case> const cases = {
        {"one clip selected is shown", false, {}, "clip", "clip", "clip"},
        {"two selected leave the list its own selection", true,
         [](H& h) {
             h.files.setSelectedObjects({h.clip, h.other});
             h.controller->enterFullScreen();
         },
         "clip", "clip", "clip other"},
        {"a playable and an unplayable one show the playable", true,
         [](H& h) {
             // The preview moves to the playable clip before entering, while both stay selected in
             // the browser. The full-screen list must then select only "other", though the
             // browser's selection still holds the unplayable one.
             h.clip->supported = false;
             h.preview.controller.setCurrentFile(h.other);
             h.files.setSelectedObjects({h.clip, h.other});
             h.controller->enterFullScreen();
         },
         "other", "other", "clip other"},
        {"the strip's choice is shown", false, [](H& h) { h.controller->windowController()->fullscreenFilesController().setSelectedObjects({h.other}); },
         "other", "other", "clip"},
        {"the next clip key", false, [](H& h) { h.controller->selectPrevNextClip(1); }, "other", "other", "clip"},
        {"the previous clip key stops at the first", false, [](H& h) { h.controller->selectPrevNextClip(-1); }, "clip", "clip",
         "clip"},
        {"a point of the in/out list shows its clip", false,
         [](H& h) {
             auto point = std::make_shared<LumoSubclip>();
             point->setClip(h.other);
             h.points.setContent({point});
             h.points.setSelectedObjects({point});
             EXPECT_EQ(h.fullScreen.controller.currentMarkInOutPoint(), point);
         },
         "other", "other", "clip"},
        {"a clip list gone is no longer followed", false,
         [](H& h) {
             // Both lists are taken away and the binding is asked for again, which must do nothing
             // without a list. The browser's list then shrinks to one clip, and the full-screen
             // list must keep its two.
             LumoFullScreenWindowController& stay = *h.controller->windowController();
             stay.setFilesController(nullptr);
             stay.setSubclipController(nullptr);
             EXPECT_EQ(stay.filesController(), nullptr);
             EXPECT_EQ(stay.subclipController(), nullptr);
             stay.bindToFilesController();
             h.files.setContent({h.other});
         },
         "clip", "clip", ""},
        {"Escape gives the browser the clip watched last", false,
         [](H& h) {
             // No pass is run after the key, so the browser's selection has to be handed over
             // while Escape is being handled, before the zoom back starts.
             h.controller->windowController()->fullscreenFilesController().setSelectedObjects({h.other});
             h.controller->windowController()->window().sendKeyDown(H::key(AppKit::KeyCodeEscape));
         },
         "other", "other", "other"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        H h;
        // Rows that enter by themselves skip this and do not end the zoom in, so their
        // expectations are checked while it is still running.
        if (!c.enters) {
            h.controller->enterFullScreen();
            h.endZoom();
        }
        if (c.act)
            c.act(h);
        // Names the clips in the order of the list, so "clip other" also fixes the order. A null
        // or unknown clip comes out as "?", which matches no expectation.
        auto const named = [&h](std::vector<std::shared_ptr<LumoMediaObject>> const& clips) {
            std::string text;
            for (auto const& one : clips)
                text += (text.empty() ? "" : " ") + std::string(one == h.clip ? "clip" : one == h.other ? "other" : "?");
            return text;
        };
        ASSERT_NE(h.controller->windowController(), nullptr);
        EXPECT_EQ(named({h.fullScreen.controller.currentFile()}), c.shown);
        EXPECT_EQ(named(h.controller->windowController()->fullscreenFilesController().selectedObjects()),
                  c.fullScreenSelection);
        // An empty expectation does not mean an empty selection: it switches the check to the
        // number of clips in the full-screen list.
        if (!c.browserSelection.empty()) {
            EXPECT_EQ(named(h.files.selectedObjects()), c.browserSelection);
        } else {
            EXPECT_EQ(h.controller->windowController()->fullscreenFilesController().arrangedCount(), 2u)
                << "the browser's new list is not followed";
        }
    }
}

// Keys: Escape leaves and is still told; the transport keys reach the
// keyboard handler (the shuttle stops at normal speed); others go on.
// Pointer: outside the strip's band the HUD comes, inside it the strip; on
// the HUD it stays; nothing while a zoom runs.
TEST(FullScreenPlayback, TheWindowRoutesKeysAndThePointer)
{
    FullScreenPlaybackHarness h;
    h.controller->enterFullScreen();
    LumoFullScreenWindowController& stay = *h.controller->windowController();
    LumoMovieKeyboardHandler keys;
    keys.setMovieController(&h.fullScreen.controller);
    // The handler keeps a reference to keys, so no key may be sent to this window once keys is out
    // of scope.
    stay.window().setKeyboardHandler([&keys](AppKit::KeyEvent const& event) { return keys.handleKeyDown(event); });
    FullScreenTestViews& views = h.stay();
    LumoFullScreenWindow& window = stay.window();
    using H = FullScreenPlaybackHarness;

    QuickTime::QTMovie& movie = *h.clip->fullRes;
    // Sent before the zoom's end. The key is reported as handled so that it goes no further, yet
    // it must neither start the movie nor bring the HUD.
    window.sendMouseMoved({600, 500});
    EXPECT_TRUE(window.sendKeyDown(H::key(AppKit::KeyCodeL, "l"))) << "swallowed";
    EXPECT_EQ(views.count("hud in") + views.count("hud timer"), 0) << "nothing reacts while the zoom runs";
    EXPECT_EQ(movie.rate(), 0.0f);
    h.endZoom();
    h.fullScreen.controller.handleMovieUpdate(0);
    h.pass();

    struct KeyCase {
        char const* name;
        AppKit::KeyEvent event;
        bool handled;
        float rate;
    };
    // The rows share one movie and build on each other: each starts at the rate the row before
    // left. L gives 1 and again 1, J gives 0 and again 0, without playing backwards. The unhandled
    // key expects 0 only because K stopped the movie just before it, so rows can't be moved
    // freely.
    std::vector<KeyCase> const keyCases = {
        {"L plays", H::key(AppKit::KeyCodeL, "l"), true, 1.0f},
        {"L again stays at normal speed", H::key(AppKit::KeyCodeL, "l"), true, 1.0f},
        {"J stops", H::key(AppKit::KeyCodeJ, "j"), true, 0.0f},
        {"J stopped stays stopped", H::key(AppKit::KeyCodeJ, "j"), true, 0.0f},
        {"space plays", H::key(AppKit::KeyCodeSpace, " "), true, 1.0f},
        {"K stops", H::key(AppKit::KeyCodeK, "k"), true, 0.0f},
        {"an unhandled key goes on", H::key(AppKit::KeyCodeQ, "q"), false, 0.0f},
    };
    for (KeyCase const& c : keyCases) {
        SCOPED_TRACE(c.name);
        // The log grows over the whole test, so each row compares with the count taken just before
        // its key.
        long const timers = views.count("hud timer");
        EXPECT_EQ(window.sendKeyDown(c.event), c.handled);
        EXPECT_EQ(movie.rate(), c.rate);
        EXPECT_EQ(views.count("hud timer"), timers + 1) << "every key keeps the HUD";
    }
    long const timers = views.count("hud timer");
    // Escape comes after the other keys because it asks to leave. No pass follows, so the zoom
    // back has not begun and the pointer cases below still meet a window in full screen.
    EXPECT_TRUE(window.sendKeyDown(H::key(AppKit::KeyCodeEscape)));
    EXPECT_EQ(views.count("hud timer"), timers + 1) << "Escape is told too";

    struct PointerCase {
        char const* name;
        LumoScreenPoint at;
        bool stripShown;
        std::vector<std::string> told;
    };
    // Entering the band brings the strip, and leaving it while the strip is shown sends it out
    // after the HUD has come. On the HUD the pointer both brings it and suspends its fading. With
    // the strip already in view, moving in the band asks for nothing more.
    std::vector<PointerCase> const pointerCases = {
        {"the middle of the screen", {600, 500}, false, {"hud in"}},
        {"into the strip's band", {600, 5}, false, {"strip in"}},
        {"out of the band again", {600, 500}, true, {"hud in", "strip out"}},
        {"on the HUD", {500, 850}, false, {"hud in", "hud stays"}},
        {"in the band with the strip shown", {10, 2}, true, {}},
    };
    for (PointerCase const& c : pointerCases) {
        SCOPED_TRACE(c.name);
        views.stripShown = c.stripShown;
        // An index and not an iterator, because new entries may make the vector move its storage.
        std::size_t const before = views.told.size();
        window.sendMouseMoved(c.at);
        EXPECT_EQ(std::vector<std::string>(views.told.begin() + static_cast<std::ptrdiff_t>(before), views.told.end()),
                  c.told);
    }
}

namespace {

// Qt's animations on a clock the test moves.
class FullScreenZoomDriver : public QAnimationDriver {
public:
    // Qt takes its animation time from the installed driver, so real time no longer moves any
    // animation while this object lives. The destructor hands the clock back to Qt.
    FullScreenZoomDriver() { install(); }
    ~FullScreenZoomDriver() override { uninstall(); }
    FullScreenZoomDriver(FullScreenZoomDriver const&) = delete;
    FullScreenZoomDriver& operator=(FullScreenZoomDriver const&) = delete;
    void advanceBy(qint64 ms)
    {
        // The time is raised first because advance() makes Qt read elapsed() and bring the running
        // animations to that moment.
        now_ += ms;
        advance();
    }
    qint64 elapsed() const override { return now_; }

private:
    qint64 now_ = 0;
};

} // namespace

// The resource: the window and its parts, the zoom as one group of 0.25 s
// on an in-out curve from the preview to the screen, and a key press on the
// window reaching the window's routing.
TEST(FullScreenPlayback, TheFullScreenWindowResourceZoomsAndTakesKeys)
{
    playerTestCatalogue();
    QWidget browser;
    browser.resize(640, 480);
    auto* const preview = new QWidget(&browser);
    preview->setGeometry(40, 30, 320, 180);
    browser.show();
    // With blocking off, runZoom returns while the animation is still running, so the test can
    // inspect it and step it. The setting is static and outlasts the window, hence the call at the
    // end that turns it on again.
    LumoFullScreenWindowWidget::setBlockingZoom(false);
    // Installed before any zoom starts and declared outside the inner block, so it outlives the
    // stay and its animations.
    FullScreenZoomDriver driver;
    {
        std::shared_ptr<LumoFullScreenWindowController> const stay = LumoFullScreenWindowResource::load(preview, &browser);
        LumoFullScreenWindowWidget* const window = LumoFullScreenWindowResource::windowOf(*stay);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->objectName(), "fullscreen");
        EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
        for (char const* part : {"movie", "hud", "strip", "play", "time", "trackbar"})
            EXPECT_NE(window->findChild<QWidget*>(part), nullptr) << part;
        EXPECT_EQ(window->playButton().parentWidget(), window->hud().contentView());
        EXPECT_EQ(stay->movieController().movieView(), &window->movieView());

        std::vector<std::string> keys;
        // Listens only to what this window posts. Each press is recorded by its key code, so a
        // press routed twice would show as an extra entry.
        Foundation::NotificationCenter::Observation const told = Foundation::NotificationCenter::defaultCenter().addObserver(
            kLumoFullScreenKeyDownNotification, &stay->window(), [&keys](Foundation::Notification const& note) {
                keys.push_back(std::to_string(std::any_cast<AppKit::KeyEvent>(note.payload).keyCode));
            });
        bool ended = false;
        // The preview is placed within the browser, so its corner is mapped to global coordinates,
        // which the frame of a top-level window uses.
        QRect const from(preview->mapToGlobal(QPoint(0, 0)), preview->size());
        QRect const to(0, 0, 1024, 768);
        window->show();
        window->runZoom(from, to, true, [&ended] { ended = true; });
        QParallelAnimationGroup* const zoom = window->zoomAnimation();
        ASSERT_NE(zoom, nullptr);
        ASSERT_EQ(zoom->animationCount(), 2);
        auto* const frame = qobject_cast<QPropertyAnimation*>(zoom->animationAt(0));
        auto* const fade = qobject_cast<QPropertyAnimation*>(zoom->animationAt(1));
        // The casts give null for another kind of animation, and the order in the group counts:
        // the geometry comes first, the opacity second.
        ASSERT_TRUE(frame && fade);
        EXPECT_EQ(frame->propertyName(), "geometry");
        EXPECT_EQ(fade->propertyName(), "windowOpacity");
        EXPECT_EQ(zoom->duration(), 250);
        EXPECT_EQ(frame->easingCurve().type(), QEasingCurve::InOutQuad);
        EXPECT_EQ(frame->startValue().toRect(), from);
        EXPECT_EQ(frame->endValue().toRect(), to);
        EXPECT_EQ(fade->startValue().toDouble(), 0.0);
        EXPECT_EQ(fade->endValue().toDouble(), 1.0);
        // Animations start on the event loop's next pass; 0.25 s on the
        // clock ends the zoom at the screen.
        for (int step = 0; step < 200 && !ended; ++step) {
            QCoreApplication::processEvents();
            // At 10 ms a step, 250 ms takes about 25 steps. The limit of 200 steps only keeps a
            // zoom that never ends from hanging the test.
            driver.advanceBy(10);
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(window->geometry(), to);

        // An unhandled key goes on to the window, routed once; two presses
        // made at the same place are two presses.
        for (Qt::Key const pressed : {Qt::Key_Q, Qt::Key_Escape, Qt::Key_Escape}) {
            // The press goes to the movie view, a part of the window, so it has to travel up to
            // the window before it is routed.
            QKeyEvent press(QEvent::KeyPress, pressed, Qt::NoModifier, pressed == Qt::Key_Q ? "q" : "");
            QApplication::sendEvent(&window->movieView(), &press);
        }
        // 12 and 53 are the Mac key codes of Q and Escape, so Qt's keys have been translated on
        // the way. Exactly three entries show that no press was lost or routed twice.
        EXPECT_EQ(keys, (std::vector<std::string>{"12", "53", "53"}));
        // Escape leaves work for the next pass; it is run here, while the stay and its window
        // still exist.
        Foundation::RunLoop::main().runPending();
    }
    LumoFullScreenWindowWidget::setBlockingZoom(true);
}
