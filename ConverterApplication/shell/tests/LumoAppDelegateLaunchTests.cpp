// The delegate's launch, quit, activation, opening, reactions to the
// defaults, title, keys and work-count badge, headless: the application
// object of a test command line (its loop never runs), the steps the
// delegate names recorded (the mounted-volume and browse-server steps held
// back, as their own area's tests run them), scripted alerts, folders made
// by skiffa-fixtures.
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoLibrary.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/shell/LumoAppDelegate.h"
#include "ConverterApplication/shell/LumoDelegateControllers.h"
#include "ConverterApplication/shell/LumoDockIconController.h"
#include "ConverterApplication/shell/tests/AppDelegateTestSupport.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "Platform/AppKit/KeyCodes.h"
#include "Platform/AppKit/Window.h"
#include "Platform/AppKit/tests/QtTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

#include <QColor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>

namespace {

// The steps that belong to the mounted volumes and the browse server, the
// restore (the tests list their sources themselves) and the sources' own
// synchronisation: recorded, not run.
bool launchTestsHeldBack(std::string const& step)
{
    // These names must match whole, while "synchronise" matches as a prefix and so also covers
    // "synchroniseIfRequired Two". A true answer means the step is held back; the observers in the
    // fixture record it first and then return the opposite.
    static std::string const held[] = {"registerDeviceMountListeners", "scanMountedMedia", "startBrowseServer",
                                       "attachBrowseServer", "restorePersistentSources"};
    return std::find(std::begin(held), std::end(held), step) != std::end(held) || step.starts_with("synchronise");
}

// An ejectable medium, online, listed after the folders.
class LaunchTestsDiscSource : public MXFFileSource {
public:
    using MXFFileSource::MXFFileSource;
    // Cleared by the title test to get an offline disc.
    bool online = true;
    bool isOnline() const override { return online; }
    bool isEjectable() const override { return true; }
    // The launch test counts on this order: the disc must come after the folder, so that selecting
    // the first source picks the folder.
    int sourceDisplayOrder() const override { return -1; }
};

// The browser window whose quit check answers as the test says.
class LaunchTestsWindow : public AppKit::Window, public BrowserWindowOutlets {
public:
    // Static because the delegate makes the window through the maker, so a test may have to set
    // the answer before there is a window. The fixture sets it back to true for each test.
    static inline bool allowsTermination = true;
    bool prepareForApplicationTerminate() override { return allowsTermination; }
};

// Writes the calls it gets into a list that the test owns and that must outlive it.
struct LaunchTestsFullScreen : FullScreenControllerOutlet {
    std::vector<std::string>* told;
    explicit LaunchTestsFullScreen(std::vector<std::string>* log) : told(log) {}
    void enterFullScreen() override { told->push_back("enterFullScreen"); }
    void exitFullScreen() override { told->push_back("exitFullScreen"); }
};

// Stands in for the task window; the activation test flips the flag to say whether that window
// shows.
struct LaunchTestsTaskManager : LumoTaskManagerControlling {
    bool visible = false;
    bool windowIsVisible() const override { return visible; }
};

// The same for the preferences window.
struct LaunchTestsPreferences : LumoPreferencesControlling {
    bool visible = false;
    bool preferencesWindowIsVisible() const override { return visible; }
};

// Gives each test a delegate over a catalogue in a temporary folder. The database, the defaults,
// the library, the alert presenter, the controller factories and the launcher sink are shared by
// the whole process, so the constructor and the destructor put them back between tests. A test
// calls start() to make the delegate and then launch(), or the launch calls one by one.
class AppDelegateLaunch : public testing::Test {
protected:
    AppDelegateLaunch()
    {
        // Closed before the directory changes, so that no catalogue opened earlier in the process
        // stays in use.
        LumoDatabase::closeSharedDatabase();
        defaults().setObject(Foundation::Value(folder.path() + "/Databases"),
                             "PersistentDatabaseDirectory");
        defaults().setObject(Foundation::Value(false), "PromptForUserConfiguration");
        LumoAlertUtilities::setPresenter(alerts);
        LaunchTestsWindow::allowsTermination = true;
        LumoControllerFactories::shared() = {};
    }
    ~AppDelegateLaunch() override
    {
        // Null when a test never called start(). The sources are taken out while the delegate is
        // still there to react to it.
        if (made)
            made->delegate->sourcesController().setContent({});
        made.reset();
        LumoLibrary::sharedLibrary().setSources({});
        // Defaults set by one test would otherwise reach the next. A test that sets a further key
        // has to add it to this list.
        for (char const* key : {"PersistentDatabaseDirectory", "PromptForUserConfiguration", "ShowOfflineDiscs", "FetchProxiesAutomatically",
                                "AutoAddFiles", "FileDisplayMode", "ImageOptionsShowTitle",
                                "MetadataOverlayShowClipStatus", "ImportFormat", "SendFilesToFinalCutPro"})
            defaults().removeObject(key);
        LumoControllerFactories::shared() = {};
        LumoDockIconController::setLauncherEntrySink(nullptr);
        LumoAlertUtilities::setPresenter(nullptr);
        // The members are destroyed after this body, so the catalogue is closed before the
        // temporary folder goes.
        LumoDatabase::closeSharedDatabase();
    }

    static Foundation::UserDefaults& defaults() { return LumoDefaults::sharedDefaults().userDefaults(); }

    // The application of that command line with a delegate that records
    // its steps.
    LumoAppDelegate& start(std::vector<std::string> commandLine = {"skiffa"})
    {
        // The new application is built before the assignment drops an old one. A test that starts
        // twice must therefore reset `made` first, as the launch test does at the end of each
        // round.
        made = std::make_unique<TestApplication<LumoAppDelegate>>(
            std::move(commandLine),
            std::make_shared<LumoAppDelegate>([] { return std::make_unique<LaunchTestsWindow>(); }));
        LumoAppDelegate& delegate = *made->delegate;
        // The observer is told the name of a step and answers whether it may run. It is installed
        // after the delegate is made, so what the constructor does is not recorded.
        delegate.setStepObserver([this](std::string const& step) {
            steps.push_back(step);
            return !launchTestsHeldBack(step);
        });
        return delegate;
    }
    LumoAppDelegate& delegate() { return *made->delegate; }
    AppKit::Application& application() { return made->application; }

    void launch()
    {
        // Called directly, as the application's loop does not run. Work the launch leaves for a
        // later pass waits until a test turns the main run loop itself.
        delegate().applicationWillFinishLaunching(application());
        delegate().applicationDidFinishLaunching(application());
    }

    // The steps recorded since the last call.
    std::vector<std::string> takeSteps() { return std::exchange(steps, {}); }

    // A copy of a fixture folder in the test's folder.
    std::string media(std::string const& kind, std::string const& name)
    {
        std::string const path = folder.path() + "/" + name;
        // Copied because the fixture is kept for later runs and other tests, so no test may change
        // it. The copy's name also serves as the source's name in the checks.
        std::filesystem::copy(appDelegateFixture(kind), path, std::filesystem::copy_options::recursive);
        return path;
    }

    static void runLoopOnce() { Foundation::RunLoop::main().runPending(); }

    // Runs the main run loop until the condition holds or 20 s have gone.
    static bool runLoopUntil(std::function<bool()> const& condition)
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            Foundation::RunLoop::main().runUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
        // Asked once more, so a run out of time gives false and the caller can tell the two apart.
        return condition();
    }

    static void waitUntilIdle(MXFFileSource& source)
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Both parts count: a source without work items may still have a timer pending. Running
        // out of time is not reported; the test goes on and its next check has to notice.
        while ((source.countWorkItems() > 0 || source.hasPendingTimer()) && std::chrono::steady_clock::now() < deadline)
            Foundation::RunLoop::main().runUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
    }

    TemporaryFolder folder;
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    // Reset in the destructor's body, while `steps`, which the step observer writes to, still
    // exists.
    std::unique_ptr<TestApplication<LumoAppDelegate>> made;
    std::vector<std::string> steps;
};

// Runs the whole launch once for each of three command lines and compares the recorded steps
// exactly, so a step added, dropped or moved in the delegate shows here. Each round also checks
// the selection, the title, the work left for the next pass and the first activation.
TEST_F(AppDelegateLaunch, LaunchesInItsOrderWithAndWithoutTheWindowAndTheServer)
{
    // The start-up steps (the catalogue opened between the browse server and
    // the Windows menu), then the environment, the title and the cache.
    std::vector<std::string> const before = {"setLoadingMode",
                                             "startBrowseServer",
                                             "excludeFromWindowsMenu",
                                             "registerNotificationListeners",
                                             "registerDeviceMountListeners",
                                             "observeEjectFailedAndClipsFilters",
                                             "observeDefaults",
                                             "configureArrayControllers",
                                             "setUpPreviewPane",
                                             "setUpMetadataPane",
                                             "updateProxyView",
                                             "updateMetadataView",
                                             "updateEjectRemoveButtonForSelection",
                                             "setupColumnsAndSortByMenu",
                                             "createImageView",
                                             "setUpClipsTableAndDelegates",
                                             "setSourcesSortOrder",
                                             "switchToImageView",
                                             "observeFileDisplayMode",
                                             "setCloseButtonAction",
                                             "attachOverlaysToSplitView",
                                             "resetClipsFilterNow",
                                             "setSplitViewAutosaveNames",
                                             "setupImportButtonForModifiers 0",
                                             "initializeSearchMenu",
                                             "preferencesController",
                                             "metadataController",
                                             "observeInOutAndEssenceMarks",
                                             "loadComponent Kavim",
                                             "loadComponent Dovin",
                                             "loadComponent Chanmix",
                                             "setFinalCutProProjectNames",
                                             "checkEnvironment",
                                             "updateWindowTitleForSelection",
                                             "purgePersistentCache",
                                             "purgePersistentCacheInProgressItems",
                                             "removeAbandonedImportPlaceholders"};
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        std::vector<std::string> willFinish;
        std::vector<std::string> didFinish;
    };
    std::vector<std::string> serverless = before;
    // Removes "startBrowseServer" by its position, so that step has to stay second in the list
    // above.
    serverless.erase(serverless.begin() + 1);
    Case const cases[] = {
        {"plain",
         {},
         before,
         {"showBrowserWindow", "setupTaskManagerOutlineView", "restorePersistentSources", "showOfflineSources",
          "selectFirstSource", "selectFirstClip", "attachBrowseServer"}},
        {"no window",
         {"-nowindow"},
         before,
         {"setupTaskManagerOutlineView", "restorePersistentSources", "showOfflineSources", "selectFirstSource",
          "selectFirstClip", "attachBrowseServer"}},
        {"no server",
         {"-noserver"},
         serverless,
         {"showBrowserWindow", "setupTaskManagerOutlineView", "restorePersistentSources", "showOfflineSources",
          "selectFirstSource", "selectFirstClip"}},
    };
    for (Case const& c : cases) {
        std::vector<std::string> commandLine = {"skiffa"};
        commandLine.insert(commandLine.end(), c.arguments.begin(), c.arguments.end());
        LumoAppDelegate& d = start(commandLine);
        // The delegate counts as launching from its making until the end of
        // applicationDidFinishLaunching.
        EXPECT_TRUE(d.applicationIsLaunching()) << c.name;
        d.applicationWillFinishLaunching(application());
        EXPECT_EQ(takeSteps(), c.willFinish) << c.name;

        // Sources as the restore would list them: a folder of clips, and an
        // ejectable online medium listed after it.
        std::string const plain = media("plain", "Harbour " + c.name);
        // Added between the two launch calls because the restore is held back. Without a source in
        // the list, the steps that select the first source and clip would have nothing to choose.
        LumoAppDelegate::Source const harbour = d.addSourcesForPath(plain, true, true).front();
        auto const disc = std::make_shared<LaunchTestsDiscSource>("Disc", folder.path());
        d.sourcesController().addObject(disc);
        // Cleared so that the selection checked below can only come from the launch steps.
        d.sourcesController().setSelectedObjects({});
        takeSteps();

        bool launchingWhileAttaching = false;
        // Replaces the fixture's observer with one that does the same and also notes, at the
        // moment the browse server is attached, whether the delegate still counts as launching.
        d.setStepObserver([&](std::string const& step) {
            steps.push_back(step);
            if (step == "attachBrowseServer")
                launchingWhileAttaching = d.applicationIsLaunching();
            return !launchTestsHeldBack(step);
        });
        d.applicationDidFinishLaunching(application());
        EXPECT_EQ(takeSteps(), c.didFinish) << c.name;
        EXPECT_FALSE(d.applicationIsLaunching()) << c.name;
        // With -noserver the attach step does not come, so the flag keeps its initial false. In
        // the other two rounds it must have been set to true, which shows that launching ends
        // after the attach.
        EXPECT_EQ(launchingWhileAttaching, c.name != "no server") << c.name;
        EXPECT_EQ(d.sourcesController().selectedObjects(), LumoAppDelegate::FileSources{harbour}) << c.name;
        // Fatal on failure, because the next line takes front() of this list.
        ASSERT_EQ(d.filesController().selectedObjects().size(), 1u) << c.name;
        EXPECT_EQ(d.filesController().selectedObjects().front(), d.filesController().arrangedObjects().front());
        EXPECT_EQ(d.browserWindow() != nullptr, c.name != "no window") << c.name;
        // The folder copy was named after the case, so the title proves that this round's source
        // is the selected one.
        EXPECT_EQ(d.windowTitle(), "Harbour " + c.name) << c.name;

        // The media scan on the next pass, then the first ejectable online
        // source selected.
        runLoopOnce();
        // The mounted media scan is recorded but held back, yet the selection and the codec check
        // still follow it.
        EXPECT_EQ(takeSteps(),
                  (std::vector<std::string>{"scanMountedMedia", "selectSource Disc", "warnIfProCodecsNotInstalled"}))
            << c.name;
        EXPECT_EQ(d.sourcesController().selectedObjects(), LumoAppDelegate::FileSources{disc}) << c.name;

        // Without the window, activating the program shows it.
        EXPECT_TRUE(d.showWindowOnApplicationActivate()) << c.name;
        // Makes the window in the "-nowindow" round. In the others it is there already and only
        // has to be visible.
        d.applicationDidBecomeActive(application());
        ASSERT_NE(d.browserWindow(), nullptr) << c.name;
        EXPECT_TRUE(d.browserWindow()->isVisible()) << c.name;
        // The source finishes its work before it is taken out and the application destroyed. The
        // order of these four lines also leaves nothing for the next round: no application and no
        // recorded steps.
        waitUntilIdle(*harbour);
        d.sourcesController().setContent({});
        made.reset();
        steps.clear();
    }
}

// Checks a change of behaviour at applicationWillFinishLaunching. Before it, both lists select an
// added object and choose another when the selected one is removed; after it they do neither. The
// same exercise runs on the sources and the clips, before and after.
TEST_F(AppDelegateLaunch, OnceStartedTheListsNeitherSelectWhatIsAddedNorKeepASelectionItsRemovalEmptied)
{
    // On each list: one object selected, a second added, then the second
    // selected and removed. Whether the added one is selected, and whether
    // one stays selected after the removal.
    struct Answer {
        bool addedSelected;
        bool oneKeptSelected;
        bool operator==(Answer const&) const = default;
    };
    // Generic, as the two controllers hold different types. It empties the list at the end, so
    // each run starts from the same state.
    auto const exercise = [](auto& controller, auto const& first, auto const& second) {
        controller.setContent({first});
        controller.setSelectedObjects({first});
        controller.addObject(second);
        Answer answer;
        // Compares the whole selection: true only when the added object is selected alone, not
        // together with the first.
        answer.addedSelected = controller.selectedObjects() == std::vector{second};
        controller.setSelectedObjects({second});
        controller.removeObject(second);
        // After the removal the first object is the only one left, so the answer is either that
        // object selected or nothing selected.
        answer.oneKeptSelected = controller.selectedObjects() == std::vector{first};
        controller.setContent({});
        return answer;
    };
    LumoAppDelegate& d = start();
    LumoAppDelegate::Source const north = std::make_shared<LaunchTestsDiscSource>("North", folder.path());
    LumoAppDelegate::Source const south = std::make_shared<LaunchTestsDiscSource>("South", folder.path());
    auto const take1 = std::make_shared<LumoMediaObject>();
    auto const take2 = std::make_shared<LumoMediaObject>();
    // As the delegate is made, as scripts and workers use it before any
    // launch (a source shown reads its clips from the catalogue).
    ASSERT_TRUE(d.openDatabase());
    EXPECT_EQ(exercise(d.sourcesController(), north, south), (Answer{true, true})) << "sources, made";
    EXPECT_EQ(exercise(d.filesController(), take1, take2), (Answer{true, true})) << "clips, made";
    // Only the first launch call is made, so the change must already have happened by its end.
    d.applicationWillFinishLaunching(application());
    EXPECT_EQ(exercise(d.sourcesController(), north, south), (Answer{false, false})) << "sources, started";
    EXPECT_EQ(exercise(d.filesController(), take1, take2), (Answer{false, false})) << "clips, started";

    // A source the program adds and chooses itself still shows its first
    // clip chosen once its clips come in.
    LumoAppDelegate::Source const harbour = d.addSourcesForPath(media("plain", "Harbour"), true, true).front();
    waitUntilIdle(*harbour);
    // The clips arrive through the run loop after the source is added. The wait has to end with at
    // least one of them, or the index checked next would mean nothing.
    ASSERT_TRUE(runLoopUntil([&] { return d.filesController().arrangedCount() > 0; }));
    EXPECT_EQ(d.filesController().selectionIndexes(), std::vector<std::size_t>{0});
}

// Registers one recorder for five keys and checks which of them are told, and in what order, for
// each change. The changed key comes first and the keys derived from it follow.
TEST_F(AppDelegateLaunch, ObserversOfAKeyThatFollowsAnotherAreToldWhenTheOtherChanges)
{
    LumoAppDelegate& d = start();
    std::vector<std::string> told;
    std::vector<std::uint64_t> tokens;
    for (char const* key : {"playbackRate", "playbackRateDisplay", "sendToFinalCutProject", "sendToProjectCheckboxTitle",
                            "sendToFinalCutProjectStatusColour"})
        tokens.push_back(
            d.addObserver(key, [&told](Foundation::Observable::Change const& change) { told.push_back(change.key); }));
    struct Case {
        char const* what;
        std::function<void()> change;
        std::vector<std::string> told;
    };
    Case const cases[] = {
        {"the playback rate", [&] { d.bindingChangedForKey("playbackRate"); }, {"playbackRate", "playbackRateDisplay"}},
        {"sending to the project turned off",
         [&] { d.setSendToFinalCutProject(false); },
         {"sendToFinalCutProject", "sendToProjectCheckboxTitle", "sendToFinalCutProjectStatusColour"}},
        {"a dependent key alone", [&] { d.bindingChangedForKey("sendToProjectCheckboxTitle"); },
         {"sendToProjectCheckboxTitle"}},
    };
    for (Case const& c : cases) {
        // Emptied each time, so a case sees only its own notices. The third case shows that the
        // relation runs one way: telling a dependent key does not tell the key it follows.
        told.clear();
        c.change();
        EXPECT_EQ(told, c.told) << c.what;
    }
    EXPECT_FALSE(d.sendToFinalCutProject());
    // What the dependent keys answer.
    EXPECT_EQ(d.sendToProjectCheckboxTitle(), "<not localized - Send clip to Final Cut Pro project>");
    // Read while sending is off, and compared below with the palette's disabled text colour.
    // Turned on, the colour becomes black; the check that the two differ keeps the later
    // comparison from passing for a constant colour.
    QColor const disabled = d.sendToFinalCutProjectStatusColour();
    EXPECT_NE(disabled, QColor(Qt::black));
    d.setSendToFinalCutProject(true);
    EXPECT_EQ(d.sendToFinalCutProjectStatusColour(), QColor(Qt::black));
    EXPECT_EQ(disabled, QPalette().color(QPalette::Disabled, QPalette::WindowText));
    d.setSendToFinalCutProject(false);
    // The observers write to the local list `told`, so they are removed before it goes.
    for (std::uint64_t const token : tokens)
        d.removeObserver(token);
}

// Takes one source through five ways of quitting and compares the delegate's reply, whether an
// alert came up and whether the running item was cancelled. A second part then lets the delegate
// wait until the source is idle and checks that its reply goes out once.
TEST_F(AppDelegateLaunch, QuittingAsksWhileImportsRunCancelsTheWorkAndWaitsForBusySources)
{
    LumoAppDelegate& d = start();
    launch();
    std::string const plain = media("plain", "Quay");
    LumoAppDelegate::Source const source = d.addSourcesForPath(plain, true, true).front();
    // The source must be idle at the start, so that what each case sets up is the only thing
    // quitting can wait for.
    waitUntilIdle(*source);
    takeSteps();

    struct Case {
        std::string name;
        bool import;         // a full-resolution import runs, else a preview
        bool pendingSave;    // a save timer alone, no work
        // The scripted answers to the alerts; empty where none is expected.
        std::deque<int> answers;
        bool windowAllows;
        AppKit::TerminateReply reply;
        // Checked only where a work item was scheduled, so it plays no part in the pending save
        // case.
        bool cancelled;
        bool asked;
    };
    using Reply = AppKit::TerminateReply;
    // The cases show the order inside the quit check. A cancelled alert stops it before any work
    // is cancelled. In the last case the work is cancelled although the window refuses, so the
    // window is asked after that.
    Case const cases[] = {
        {"import, Cancel", true, false, {LumoAlertOtherReturn}, true, Reply::Cancel, false, true},
        {"import, Quit", true, false, {LumoAlertDefaultReturn}, true, Reply::Later, true, true},
        {"previews only", false, false, {}, true, Reply::Later, true, false},
        {"a pending save", false, true, {}, true, Reply::Later, false, false},
        {"the window refuses", false, false, {}, false, Reply::Cancel, true, false},
    };
    for (Case const& c : cases) {
        alerts->shown.clear();
        alerts->answers = c.answers;
        LaunchTestsWindow::allowsTermination = c.windowAllows;
        // A new gate for each case, because its promise can be fulfilled only once.
        auto const gate = std::make_shared<AppDelegateGate>();
        std::shared_ptr<LumoWorkItem> item;
        if (c.pendingSave) {
            // Changing a clip's metadata starts the source's save timer and schedules no work
            // item, so the source is busy by its timer alone.
            source->clipMetadataWasChanged(*source->files().front(), "displayMetadata.MXFClipStatus");
        } else {
            // Both items behave alike; the import only carries the class name by which the
            // delegate recognises an import and asks first.
            item = c.import ? std::shared_ptr<LumoWorkItem>(std::make_shared<AppDelegateImportItem>(gate))
                            : std::make_shared<AppDelegateGatedItem>(gate);
            source->worker()->scheduleWorkItem(item);
            // The item must be running before the quit. Work still queued would be dropped, and
            // the source would be idle at once.
            while (gate->started == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }

        // The gated item ignores being cancelled and runs until the gate opens. The source
        // therefore stays busy, and an allowed quit must answer Later.
        EXPECT_EQ(d.applicationShouldTerminate(application()), c.reply) << c.name;
        EXPECT_EQ(!alerts->shown.empty(), c.asked) << c.name;
        if (c.asked) {
            EXPECT_EQ(alerts->shown.front().messageText, "<not localized - Active Import Tasks>");
            EXPECT_EQ(alerts->shown.front().defaultButton, "<not localized - Quit>");
            EXPECT_EQ(alerts->shown.front().otherButton, "<not localized - Cancel>");
        }
        if (item) {
            EXPECT_EQ(item->cancelled(), c.cancelled) << c.name;
        }
        // Drops what the first request recorded, so the list read below belongs to the second
        // request alone.
        takeSteps();
        if (c.reply == Reply::Later) {
            // Asked again while waiting: now, whatever still runs.
            EXPECT_EQ(d.applicationShouldTerminate(application()), Reply::Now) << c.name;
            EXPECT_EQ(takeSteps(), std::vector<std::string>{"terminateNow"}) << c.name;
        }
        // Opened in the pending save case too, where nothing waits on it. The lines after it let
        // the source finish and the delegate stop waiting, so the next case starts clean.
        gate->release();
        waitUntilIdle(*source);
        EXPECT_TRUE(runLoopUntil([&] { return !d.isWaitingForSources(); })) << c.name;
        std::vector<std::string> const replied = takeSteps();
        // A reply after "now" would end the program a second time.
        EXPECT_EQ(std::count(replied.begin(), replied.end(), "replyToApplicationShouldTerminate"), 0) << c.name;
    }

    // Waiting, once the sources are idle, the reply goes out.
    LaunchTestsWindow::allowsTermination = true;
    auto const gate = std::make_shared<AppDelegateGate>();
    source->worker()->scheduleWorkItem(std::make_shared<AppDelegateGatedItem>(gate));
    // Started: queued work is dropped, the current item runs on.
    while (gate->started == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(d.applicationShouldTerminate(application()), AppKit::TerminateReply::Later);
    EXPECT_TRUE(d.isWaitingForSources());
    // From here the item can end. The main run loop then has to notice the idle source and record
    // the reply, which the condition below expects exactly once.
    gate->release();
    EXPECT_TRUE(runLoopUntil([&] {
        return std::count(steps.begin(), steps.end(), "replyToApplicationShouldTerminate") == 1;
    }));
    // Idle, nothing to wait for: now.
    EXPECT_EQ(d.applicationShouldTerminate(application()), AppKit::TerminateReply::Now);
}

// Puts a file and a link to an outside folder into the scratch folder, then ends the program. The
// scratch folder must be gone while the file behind the link remains, which means the removal
// deletes the link and does not follow it.
TEST_F(AppDelegateLaunch, TerminatingRemovesTheScratchFolderButNoLinkedTargetAndClearsTheCount)
{
    LumoAppDelegate& d = start();
    launch();
    std::optional<std::string> const scratch = LumoDefaults::sharedDefaults().scratchDirectory();
    ASSERT_TRUE(scratch);
    std::string const outside = folder.path() + "/kept";
    std::filesystem::create_directories(outside);
    std::ofstream(outside + "/precious") << "keep me";
    std::filesystem::create_directory_symlink(outside, *scratch + "/link");
    std::ofstream(*scratch + "/work") << "scratch";
    // Gives the title a count to lose: "[4]" is there before the end and gone after it.
    d.dockIconController().showDockIconProgressCount(4);
    EXPECT_EQ(d.windowTitle(), "Vorn Skiffa [4]");
    takeSteps();

    d.applicationWillTerminate(application());
    // The exact order is checked, with the count cleared last.
    EXPECT_EQ(takeSteps(), (std::vector<std::string>{"removeScratchFolder", "removeCancelledImportPlaceholders",
                                                     "purgePersistentCache",
                                                     "purgePersistentCacheInProgressItems",
                                                     "showDockIconProgressCount 0"}));
    EXPECT_FALSE(std::filesystem::exists(*scratch));
    EXPECT_TRUE(std::filesystem::exists(outside + "/precious"));
    EXPECT_EQ(d.windowTitle(), "Vorn Skiffa");
}

TEST_F(AppDelegateLaunch, ActivationBringsTheWindowOnlyWhenNoWindowShowsAndSynchronisesTheSelection)
{
    auto taskManager = std::make_unique<LaunchTestsTaskManager>();
    auto preferences = std::make_unique<LaunchTestsPreferences>();
    // Taken before the objects are handed over, as the delegate owns them afterwards. The test
    // sets the flags through these pointers.
    LaunchTestsTaskManager* const tasks = taskManager.get();
    LaunchTestsPreferences* const prefs = preferences.get();
    // Good for one call: it moves the prepared object out, and a second call would hand over null.
    // It is set before start(), so the delegate finds it whenever it asks.
    LumoControllerFactories::shared().taskManager = [&taskManager](LumoAppDelegate&) {
        return std::unique_ptr<LumoTaskManagerControlling>(std::move(taskManager));
    };
    LumoControllerFactories::shared().preferences = [&preferences](LumoAppDelegate&) {
        return std::unique_ptr<LumoPreferencesControlling>(std::move(preferences));
    };
    LumoAppDelegate& d = start({"skiffa", "-nowindow"});
    launch();
    auto const one = std::make_shared<LaunchTestsDiscSource>("One", folder.path());
    auto const two = std::make_shared<LaunchTestsDiscSource>("Two", folder.path());
    d.sourcesController().setContent({one, two});
    d.sourcesController().setSelectedObjects({two});
    std::vector<std::string> fullScreen;
    LaunchTestsFullScreen controller(&fullScreen);
    d.setFullScreenController(&controller);
    takeSteps();

    struct Case {
        std::string name;
        bool taskWindow;
        bool preferencesWindow;
        bool reopen;
        std::vector<std::string> steps;
    };
    // The order matters. The third case makes the browser window and leaves it showing, and the
    // last two rely on that to expect no "showBrowserWindow".
    Case const cases[] = {
        {"the task window shows", true, false, false, {"synchroniseIfRequired Two"}},
        {"the preferences show", false, true, false, {"synchroniseIfRequired Two"}},
        {"nothing shows", false, false, false, {"showBrowserWindow", "synchroniseIfRequired Two"}},
        {"the browser shows", false, false, false, {"synchroniseIfRequired Two"}},
        {"reopened while it shows", false, false, true, {"synchroniseIfRequired Two"}},
    };
    for (Case const& c : cases) {
        tasks->visible = c.taskWindow;
        prefs->visible = c.preferencesWindow;
        if (c.reopen)
            EXPECT_FALSE(d.applicationShouldHandleReopen(application(), true));
        else
            d.applicationDidBecomeActive(application());
        EXPECT_EQ(takeSteps(), c.steps) << c.name;
    }
    EXPECT_EQ(d.browserWindow() != nullptr && d.browserWindow()->isVisible(), true);
    // Closed again, reopening brings it back.
    d.browserWindow()->orderOut();
    EXPECT_FALSE(d.applicationShouldHandleReopen(application(), false));
    EXPECT_EQ(takeSteps(), (std::vector<std::string>{"showBrowserWindow", "synchroniseIfRequired Two"}));
    EXPECT_TRUE(d.browserWindow()->isVisible());

    d.applicationDidResignActive(application());
    EXPECT_EQ(fullScreen, std::vector<std::string>{"exitFullScreen"});
    d.sourcesController().setContent({});
}

// Opens folders, a logging document and other paths, first one by one and then as lists, and
// checks the answers, the alerts and the sources that result.
TEST_F(AppDelegateLaunch, OpeningFoldersAndLoggingDocumentsAnswersAsTheyOpen)
{
    LumoAppDelegate& d = start();
    launch();
    std::string const plain = media("plain", "Pier");
    std::string const empty = folder.path() + "/empty";
    std::filesystem::create_directories(empty);
    std::string const log = folder.path() + "/Day.QRNTLOG";
    // The file has the extension but not the content of a logging document. Opening it still
    // answers true, and the user is told that no clips were updated.
    std::ofstream(log) << "not a logging document";
    std::string const other = folder.path() + "/notes.txt";
    std::ofstream(other) << "text";

    struct Case {
        std::string path;
        bool opened;
        std::string lastAlert;
    };
    std::string const missing = folder.path() + "/missing";
    Case const cases[] = {
        {plain, true, ""},
        // A folder is a source also while it holds no clips yet.
        {empty, true, ""},
        {missing, false, ""},
        {log, true, "<not localized - No Clips Updated>"},
        {other, false, ""},
        {"", false, ""},
    };
    for (Case const& c : cases) {
        alerts->shown.clear();
        EXPECT_EQ(d.openFile(c.path), c.opened) << c.path;
        EXPECT_EQ(alerts->shown.empty() ? "" : alerts->shown.back().messageText, c.lastAlert) << c.path;
    }
    // Each folder itself is the source, not its parent's folders.
    std::vector<std::string> names;
    for (LumoAppDelegate::Source const& source : d.sourcesController().arrangedObjects())
        names.push_back(source->displayName());
    // Sorted so that the check does not depend on the list's own order. Capitals come before small
    // letters here, hence "Pier" before "empty".
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Pier", "empty"}));
    LumoAppDelegate::Source const pier = d.sourcesContainDirectoryPath(plain);
    ASSERT_NE(pier, nullptr);
    waitUntilIdle(*pier);

    // A list: any failure is the application's failure reply; a list that
    // opens selects the clips at its paths.
    EXPECT_FALSE(application().openFiles({plain, missing}));
    EXPECT_FALSE(application().openFiles({other}));
    // Cleared, so that the selection checked after the next call can only come from opening the
    // list.
    d.sourcesController().setSelectedObjects({});
    EXPECT_TRUE(application().openFiles({plain, log}));
    EXPECT_EQ(d.sourcesController().selectedObjects(), LumoAppDelegate::FileSources{pier});
    ASSERT_NE(d.browserWindow(), nullptr);
    EXPECT_TRUE(d.browserWindow()->isVisible());
    waitUntilIdle(*pier);
    d.sourcesController().setContent({});
}

// Sets one default after another and checks which steps the delegate takes. The steps are read
// straight after the change without turning the run loop, so the reactions must come within the
// call that sets the value.
TEST_F(AppDelegateLaunch, ReactsToTheDefaultsItObserves)
{
    LumoAppDelegate& d = start();
    launch();
    auto const shown = std::make_shared<LaunchTestsDiscSource>("Shown", folder.path());
    auto const hidden = std::make_shared<LaunchTestsDiscSource>("Hidden", folder.path());
    // One source is selected and one is not, so a step's name tells which it acts on: the image
    // refresh is noted for the unselected "Hidden", the synchronising for the selected "Shown".
    d.sourcesController().setContent({shown, hidden});
    d.sourcesController().setSelectedObjects({shown});
    takeSteps();

    struct Case {
        char const* key;
        Foundation::Value value;
        std::vector<std::string> steps;
    };
    // Each value differs from the one before, so each is a change.
    bool const showTitle = defaults().boolForKey("ImageOptionsShowTitle");
    bool const showStatus = defaults().boolForKey("MetadataOverlayShowClipStatus");
    // The order is part of the test: "FetchProxiesAutomatically" and "AutoAddFiles" are turned off
    // first, which asks for nothing, and then on, which does. Moving a line could turn a change
    // into a repeated value that nobody is told about.
    Case const cases[] = {
        {"ImageOptionsShowTitle", Foundation::Value(!showTitle), {"setFilesWantCachedImageRefresh Hidden"}},
        {"MetadataOverlayShowClipStatus", Foundation::Value(!showStatus), {"setFilesWantCachedImageRefresh Hidden"}},
        {"FetchProxiesAutomatically", Foundation::Value(false), {}},
        {"FetchProxiesAutomatically", Foundation::Value(true), {"synchronise Shown"}},
        {"ShowOfflineDiscs", Foundation::Value(false), {"showOfflineDiscsAction"}},
        {"AutoAddFiles", Foundation::Value(false), {}},
        {"AutoAddFiles", Foundation::Value(true), {"scanMountedMedia"}},
        {"FileDisplayMode", Foundation::Value("List"), {"switchToListView"}},
        {"FileDisplayMode", Foundation::Value("Image"), {"switchToImageView"}},
        {"FileDisplayMode", Foundation::Value("ClipList"), {}},
        {"ImportFormat", Foundation::Value(std::int64_t(2)), {"setupImportButtonForCurrentModifiers"}},
    };
    for (Case const& c : cases) {
        defaults().setObject(c.value, c.key);
        EXPECT_EQ(takeSteps(), c.steps) << c.key;
    }
    d.sourcesController().setContent({});
}

// Sets the selection and the count together and compares the title. Exactly one selected source
// with a name gives its name, otherwise the program's own name stands. A count above zero is added
// in brackets.
TEST_F(AppDelegateLaunch, TheTitleNamesTheOneSelectedSourceAndCarriesTheWorkCount)
{
    LumoAppDelegate& d = start();
    // The delegate is not launched here, and a selected source reads its clips from the catalogue,
    // so it is opened by hand.
    ASSERT_TRUE(d.openDatabase());
    auto const named = std::make_shared<MXFFileSource>("Reel 7", folder.path());
    auto const offline = std::make_shared<LaunchTestsDiscSource>("DISC_0001", folder.path());
    offline->online = false;
    auto const nameless = std::make_shared<MXFFileSource>("", folder.path());
    d.sourcesController().setContent({named, offline, nameless});

    struct Case {
        std::string name;
        LumoAppDelegate::FileSources selected;
        long count;
        std::string title;
    };
    Case const cases[] = {
        {"none", {}, 0, "Vorn Skiffa"},
        {"one named", {named}, 0, "Reel 7"},
        {"an offline disc", {offline}, 0, "DISC_0001 (<not localized - Offline>)"},
        {"two", {named, offline}, 0, "Vorn Skiffa"},
        {"an empty name", {nameless}, 0, "Vorn Skiffa"},
        {"work queued", {named}, 12, "Reel 7 [12]"},
        {"more than shown", {}, 1000, "Vorn Skiffa [\u221E]"},
    };
    for (Case const& c : cases) {
        d.sourcesController().setSelectedObjects(c.selected);
        d.dockIconController().showDockIconProgressCount(c.count);
        EXPECT_EQ(d.windowTitle(), c.title) << c.name;
    }
    // The window is made only now, after the title was set, so it has to take over the current
    // title as it first shows.
    d.showBrowserWindow();
    EXPECT_EQ(d.browserWindow()->title(), "Vorn Skiffa [\u221E]");
    d.sourcesController().setContent({});
}

// Sends key events straight to the delegate, without a window. Control-P and Control-Shift-P run
// steps of its own, and Control with the left or right arrow goes to the keyboard handler, whose
// answer decides whether the key is consumed.
TEST_F(AppDelegateLaunch, KeysGoToThePosterFrameActionsAndTheKeyboardHandler)
{
    LumoAppDelegate& d = start();
    std::vector<std::uint16_t> handled;
    d.setKeyboardHandler([&handled](AppKit::KeyEvent const& event) {
        handled.push_back(event.keyCode);
        return true;
    });
    using namespace AppKit;
    struct Case {
        std::string name;
        std::uint16_t key;
        std::uint32_t flags;
        bool consumed;
        std::vector<std::string> steps;
    };
    // Control-left and Control-right are consumed but record no step, as the handler takes them.
    // Adding Command to Control-P, or leaving Control out, makes the key pass by.
    Case const cases[] = {
        {"Control-P", KeyCodeP, ControlKeyMask, true, {"setPosterFrame"}},
        {"Control-Shift-P", KeyCodeP, ControlKeyMask | ShiftKeyMask, true, {"gotoPosterFrame"}},
        {"Command-Control-P", KeyCodeP, ControlKeyMask | CommandKeyMask, false, {}},
        {"P", KeyCodeP, 0, false, {}},
        {"Control-left", KeyCodeLeftArrow, ControlKeyMask, true, {}},
        {"Control-right", KeyCodeRightArrow, ControlKeyMask, true, {}},
        {"right", KeyCodeRightArrow, 0, false, {}},
        {"Control-up", KeyCodeUpArrow, ControlKeyMask, false, {}},
    };
    for (Case const& c : cases) {
        KeyEvent event;
        event.keyCode = c.key;
        event.modifierFlags = c.flags;
        EXPECT_EQ(d.handleKeyDown(event), c.consumed) << c.name;
        EXPECT_EQ(takeSteps(), c.steps) << c.name;
    }
    // The handler saw just the two arrows pressed with Control; the plain right arrow and
    // Control-up did not reach it.
    EXPECT_EQ(handled, (std::vector<std::uint16_t>{KeyCodeLeftArrow, KeyCodeRightArrow}));
    // Without a handler the arrows are not consumed.
    d.setKeyboardHandler(nullptr);
    KeyEvent left;
    left.keyCode = KeyCodeLeftArrow;
    left.modifierFlags = ControlKeyMask;
    EXPECT_FALSE(d.handleKeyDown(left));

    // The modifiers alone, the low 16 bits cleared; none for no event.
    KeyEvent flags;
    // The low bits 0x0120 must not get through: 524288 | 0x0120 is 524576, and the step has to
    // name 524288.
    flags.modifierFlags = AlternateKeyMask | 0x0120;
    EXPECT_FALSE(d.handleFlagsChanged(&flags));
    EXPECT_FALSE(d.handleFlagsChanged(nullptr));
    EXPECT_EQ(takeSteps(), (std::vector<std::string>{"setupImportButtonForModifiers 524288",
                                                     "setupImportButtonForModifiers 0"}));
}

} // namespace

TEST(DockIconController, TextAndBadgeGeometryFollowTheCountAndTheIconsWidth)
{
    struct TextCase {
        long count;
        QString text;
    };
    // 999 and 1000 are the two sides of the limit: from 1000 on the infinity sign stands for the
    // number.
    TextCase const texts[] = {{1, "1"}, {999, "999"}, {1000, QString(QChar(0x221E))}, {250000, QString(QChar(0x221E))}};
    for (TextCase const& c : texts)
        EXPECT_EQ(LumoDockIconController::badgeText(c.count), c.text) << c.count;

    struct GeometryCase {
        std::string name;
        QSizeF icon;
        QSizeF text;
        QRectF badge;
        QRectF textRect;
    };
    // In the first case the text is centred at (128 - 24) / 2 = 52 and its top is 64 - 23 + 12 =
    // 53; the badge starts at 52 - 15 = 37 and is 24 + 30 = 54 wide. In the second the text starts
    // at (32 - 150) / 2 = -59, so the badge starts at -74, and its full width of 180 is cut to 26.
    GeometryCase const cases[] = {
        // The text's top at H/2 - h/2 + 12; 15 either side.
        {"fits", {128, 128}, {24, 46}, {37, 53, 54, 46}, {52, 53, 24, 46}},
        // Six digits on a 32-pixel icon: 26 wide, its left edge kept.
        {"clipped", {32, 32}, {150, 46}, {-74, 5, 26, 46}, {-59, 5, 150, 46}},
    };
    for (GeometryCase const& c : cases) {
        auto const [badge, text] = LumoDockIconController::badgeGeometry(c.icon, c.text);
        EXPECT_EQ(badge, c.badge) << c.name;
        EXPECT_EQ(text, c.textRect) << c.name;
    }
}

// Draws a badge on a plain blue icon and looks at the pixels: the fill colour at one point,
// nothing changed outside the badge, and enough white inside the text's rectangle. Counts of zero
// and below must give the plain icon back.
TEST(DockIconController, TheBadgeFillsItsRectangleWithTheTextInsideAndNoneRestoresThePlainIcon)
{
    QImage plain(128, 128, QImage::Format_ARGB32_Premultiplied);
    plain.fill(QColor(0, 0, 255));
    QImage const badged = LumoDockIconController::badgedIcon(plain, 3);
    // The expected rectangle is worked out from this font's metrics, so it has to agree with the
    // font the badge is drawn in.
    QFont font("DejaVu Sans");
    font.setPixelSize(40);
    font.setBold(true);
    QFontMetricsF const metrics(font);
    QSizeF const textSize(metrics.horizontalAdvance("3"), metrics.height());
    auto const [badge, text] = LumoDockIconController::badgeGeometry(QSizeF(128, 128), textSize);
    // White 0.2 at 0.6 over the blue, between the stroke and the text.
    QColor const fill = badged.pixelColor(int(badge.left() + 6), int(badge.center().y()));
    // White 0.2 is 51, and 51 * 0.6 = 30.6, so red and green come to about 31. Blue adds 255 * 0.4
    // = 102 to that, about 133. The tolerance of 3 takes up rounding.
    EXPECT_NEAR(fill.red(), 31, 3);
    EXPECT_NEAR(fill.green(), 31, 3);
    EXPECT_NEAR(fill.blue(), 133, 3);
    int white = 0;
    // Trimmed by 3 at the top and bottom, so that a bright pixel of the stroke is not counted as
    // part of the digit.
    QRectF const textInside = text.adjusted(0, 3, 0, -3);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            QColor const pixel = badged.pixelColor(x, y);
            QPointF const centre(x + 0.5, y + 0.5);
            // The margin of 1.5 leaves room for the stroke and its smoothed edge. Beyond it a
            // pixel has to be exactly the icon's blue.
            if (!badge.adjusted(-1.5, -1.5, 1.5, 1.5).contains(centre)) {
                EXPECT_EQ(pixel, QColor(0, 0, 255)) << x << "," << y;
            } else if (pixel.red() > 240 && pixel.blue() > 240 && textInside.contains(centre)) {
                ++white;
            }
        }
    }
    EXPECT_GT(white, 20) << "the digit is drawn in white";
    EXPECT_EQ(LumoDockIconController::badgedIcon(plain, 0), plain);
    EXPECT_EQ(LumoDockIconController::badgedIcon(plain, -2), plain);
}

// Posts many worker notices from two threads and checks that they end in a single redraw on the
// main run loop. Then it sets a count and clears it, watching the icon and what the launcher is
// told.
TEST_F(AppDelegateLaunch, ABurstOfWorkerNoticesRedrawsOnceAndTheLastFinishRestoresThePlainIcon)
{
    LumoAppDelegate& d = start();
    std::vector<std::pair<long, bool>> told;
    LumoDockIconController::setLauncherEntrySink(
        [&told](long count, bool visible) { told.emplace_back(count, visible); });
    LumoDockIconController& dock = d.dockIconController();
    QImage plain(64, 64, QImage::Format_ARGB32_Premultiplied);
    plain.fill(QColor(200, 30, 30));
    dock.setApplicationIcon(plain);

    // 50 notices from two worker threads within one pass.
    auto const notify = [] {
        // Each thread posts 25 notices, 13 of work started and 12 of work finished. They carry no
        // worker, so the count stays at 0.
        for (int i = 0; i < 25; ++i)
            Foundation::NotificationCenter::defaultCenter().post(
                i % 2 ? kLumoConversionWorkerWorkItemsFinished : kLumoConversionWorkerWorkItemStarted, nullptr);
    };
    std::thread first(notify);
    std::thread second(notify);
    // Both threads are joined before the loop is turned, so all 50 notices are in when the first
    // pass runs.
    first.join();
    second.join();
    int const before = dock.redrawCount();
    // One pass would do for the redraw; the further ones would bring out a second redraw if a
    // notice had asked for its own.
    for (int pass = 0; pass < 5; ++pass)
        runLoopOnce();
    EXPECT_EQ(dock.redrawCount(), before + 1);
    EXPECT_FALSE(dock.updateTimerPending());

    dock.showDockIconProgressCount(3);
    EXPECT_NE(dock.installedIcon(), plain);
    dock.showDockIconProgressCount(0);
    EXPECT_EQ(dock.installedIcon(), plain);
    // The first entry comes from the single redraw after the burst, the other two from the counts
    // set by hand. A count of 0 tells the launcher to hide the number.
    EXPECT_EQ(told, (std::vector<std::pair<long, bool>>{{0, false}, {3, true}, {0, false}}));
}
