/*
 * Runs the application's life around a list of sources, a list of clips and one browser window
 * that is made on first showing. Selecting sources fills the clip list, and each change of the
 * arranged sources is handed to the shared library. Launching builds the menu first, then the
 * window, then the restored sources and the first selections, and leaves the scan of mounted media
 * to a later pass of the main loop. Quitting cancels the queued work and may wait for busy sources
 * before it replies. Flags such as applicationIsLaunching_, showingOverrideClips_ and
 * awaitingTermination_ carry state between these callbacks, so the order in which they are set
 * matters. Window parts are looked up through BrowserWindowOutlets and may be absent, so their
 * users test for null.
 */
#include "ConverterApplication/shell/LumoAppDelegate.h"
#include "ConverterApplication/core/actions/LumoTableViewDelegateCategory.h"

#include "ConverterApplication/core/store/cache/LumoImportPlaceholders.h"
#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoLibrary.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/actions/LumoActionsCategory.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/shell/LumoBackgroundQueue.h"
#include "ConverterApplication/shell/LumoDelegateControllers.h"
#include "ConverterApplication/shell/LumoDockIconController.h"
#include "ConverterApplication/core/actions/LumoImportCategory.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/actions/LumoLoggingCategory.h"
#include "ConverterApplication/shell/LumoMenusController.h"
#include "ConverterApplication/core/actions/LumoSourcesCategory.h"
#include "ConverterApplication/core/media/sources/LumoSourceFactory.h"
#include "ConverterApplication/core/actions/LumoStartupCategory.h"
#include "ConverterApplication/shell/LumoWindowUtilities.h"
#include "ConverterApplication/core/media/tasks/LumoImportWorkItem.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/UTF16Text.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "Foundation/Exception.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "Platform/AppKit/KeyCodes.h"
#include "Platform/AppKit/PanelPresenter.h"
#include "Platform/AppKit/QtMenuBinding.h"
#include "Platform/AppKit/StartupReport.h"
#include "Platform/AppKit/Window.h"

#include <QGuiApplication>
#include <QRect>

#include <optional>
#include <utility>
#include <QMenuBar>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

// The browser window's events, to the delegate.
// The names the two windows' frames are kept under.
constexpr char kLumoBrowserWindowFrameName[] = "LumoBrowserWindow";
// Written by saveWindowFrames and read back at launch; with a changed string, a frame stored under
// the old one would no longer be found.
constexpr char kLumoActivityWindowFrameName[] = "LumoTaskManagerWindow";

class AppDelegateBrowserWindowEvents : public AppKit::WindowDelegate {
public:
    explicit AppDelegateBrowserWindowEvents(LumoAppDelegate& appDelegate) : appDelegate_(appDelegate) {}
    void windowDidBecomeKey(AppKit::Window&) override { appDelegate_.windowDidBecomeKey(); }
    void windowDidResignKey(AppKit::Window&) override { appDelegate_.windowDidResignKey(); }
    void windowWillClose(AppKit::Window&) override { appDelegate_.windowWillClose(); }

private:
    // A plain reference: the delegate makes this object for itself and keeps it in
    // windowDelegate_, so no window event may arrive through it once the delegate is gone.
    LumoAppDelegate& appDelegate_;
};

} // namespace

// Wires the lists before any launch. The observers capture a bare this, because weak_from_this()
// gives an empty pointer while a constructor runs; the destructor therefore has to remove their
// tokens. Work that needs a weak pointer to the delegate, such as observeDefaults or the menu
// targets, belongs to a later step.
LumoAppDelegate::LumoAppDelegate(WindowMaker makeBrowserWindow, SheetMaker makeProgressSheet)
    : makeBrowserWindow_(std::move(makeBrowserWindow)), makeProgressSheet_(std::move(makeProgressSheet))
{
    // The sign of the difference is the answer: orders 5 and 2 give 3, orders 2 and 5 give -3.
    // Equal orders give 0 and leave the decision to the display name.
    auto const byOrder = [](Source const& a, Source const& b) {
        return a->sourceDisplayOrder() - b->sourceDisplayOrder();
    };
    auto const byName = [](Source const& a, Source const& b) { return a->displayName().compare(b->displayName()); };
    sourcesController_.setSortDescriptors({{"sourceDisplayOrder", false, "compare:", byOrder},
                                           {"displayName", true, "compare:", byName}});
    filesController_.setSortDescriptors(defaultClipSortDescriptors());
    // The override flag has to fall first, since showClipsOfSelectedSources returns at once while
    // it is set and the new selection's clips would not show. Before the window is made browser_
    // is null, the cast gives null, and only the lists and the stored title are brought up to
    // date.
    bindings_.push_back(sourcesController_.addObserver(AppKit::SelectionKey, [this](Foundation::Observable::Change const&) {
        showingOverrideClips_ = false;
        showClipsOfSelectedSources();
        updateEjectRemoveButtonForSelection();
        updateWindowTitleForSelection();
        if (auto* const outlets = dynamic_cast<BrowserWindowOutlets*>(browser_.get()))
            outlets->sourcesSelectionChanged();
    }));
    // Watches the arranged list rather than the selection, so that the library follows sources
    // that are added, removed or reordered.
    bindings_.push_back(sourcesController_.addObserver(AppKit::ArrangedObjectsKey,
                                                       [this](Foundation::Observable::Change const&) { sourcesChanged(); }));
    tableViewDelegate_ = std::make_shared<LumoTableViewDelegateCategory>(*this);
    registerListeners();
    observeClipArea();
    observeImportButton();
    windowDelegate_ = std::make_shared<AppDelegateBrowserWindowEvents>(*this);
    windowTitle_ = lumoLocalized("Vorn Skiffa");
    // awakeFromNib and the environment checks use startup_ without a test for null, so it is made
    // here, before any application callback can come.
    makeStartupCategory();
}

LumoAppDelegate::~LumoAppDelegate()
{
    // The catalogue's statements run to their end again for whatever comes
    // after this delegate (a test's next delegate).
    LumoDatabase::interruptStatementsAfter(std::nullopt);
    unregisterDeviceMountListeners();
    // The tokens are handed back to sourcesController_ alone, so bindings_ may hold only tokens
    // that came from it.
    for (std::uint64_t const token : bindings_)
        sourcesController_.removeObserver(token);
    // A timer still held is taken off the main loop, so that it does not fire after the delegate
    // has gone.
    if (sourceWaitingTimer_)
        Foundation::RunLoop::main().invalidate(*sourceWaitingTimer_);
}

// Gives the clip list's default order: source name first, then the place within the source, then
// the file name. Each descriptor carries a direct comparison of two clips and a keyed one for
// sorting many; the two must agree, or the order would depend on which of them is used.
std::vector<AppKit::SortDescriptor<std::shared_ptr<LumoMediaObject>>> LumoAppDelegate::defaultClipSortDescriptors()
{
    using Clip = std::shared_ptr<LumoMediaObject>;
    // A clip without a source gets the empty name, which compares lower than every other name.
    auto const sourceName = [](Clip const& clip) {
        return clip->source() ? clip->source()->displayName() : std::string();
    };
    // A clip with no source, or with no place in its source's list, gets -1, which lies below the
    // first real place, 0. Such clips therefore compare lower than the placed ones and equal to
    // each other.
    auto const order = [](Clip const& clip) -> long long {
        std::optional<std::size_t> const at = clip->source() ? clip->source()->displayOrderForClip(*clip) : std::nullopt;
        return at ? static_cast<long long>(*at) : -1;
    };
    // A clip's place is looked up in its source's list and its name read
    // through its metadata: a sort of many clips reads each key once.
    auto const compareNames = [](std::string const& a, std::string const& b) { return a.compare(b); };
    // Gives -1, 0 or 1 instead of a difference, because the difference of two long long values
    // need not fit in the int that is returned.
    auto const compareOrders = [](long long a, long long b) { return a < b ? -1 : a > b ? 1 : 0; };
    // The conversion to UTF-16 is part of the key, so the keyed sort does it while reading the
    // keys and not again at each comparison.
    auto const filename = [](Clip const& clip) { return UTF16Text::fromUTF8(clip->displayFilename()); };
    auto const compareFilenames = [](std::u16string const& a, std::u16string const& b) {
        return LumoExtensions::compareNumerically(a, b);
    };
    return {
        {"source.displayName", true, "compare:",
         [sourceName](Clip const& a, Clip const& b) { return sourceName(a).compare(sourceName(b)); },
         AppKit::keyedSortComparison<Clip>(sourceName, compareNames)},
        {"displayMetadata.MXFClipDisplayOrder", true, "compare:",
         [order](Clip const& a, Clip const& b) { return order(a) < order(b) ? -1 : order(a) > order(b) ? 1 : 0; },
         AppKit::keyedSortComparison<Clip>(order, compareOrders)},
        {"displayMetadata.MXFClipDisplayFilename", true, "compareNumerically:",
         [](Clip const& a, Clip const& b) {
             return LumoExtensions::compareNumerically(a->displayFilename(), b->displayFilename());
         },
         AppKit::keyedSortComparison<Clip>(filename, compareFilenames)},
    };
}

// Runs from the constructor, which is why the start-up category's step for the notification
// listeners has nothing left to do.
void LumoAppDelegate::registerListeners()
{
    Foundation::NotificationCenter& center = Foundation::NotificationCenter::defaultCenter();
    observations_.push_back(center.addObserver(kLumoEjectFailedNotification, nullptr,
                                               [this](Foundation::Notification const& n) { mediaEjectFailed(n); }));
    registerNotificationListeners();
}

// Hands the library the complete list in arranged order at each change, not the difference, so
// nothing has to be tracked between calls. An empty list is passed on too.
void LumoAppDelegate::sourcesChanged()
{
    LumoLibrary::Sources listed;
    for (Source const& source : sourcesController_.arrangedObjects())
        listed.push_back(source);
    LumoLibrary::sharedLibrary().setSources(std::move(listed));
}

// Rebuilds the clip list from nothing: the clips of each selected source follow one another in the
// order of the selection, and no selection gives an empty list. The selection observer and the
// ends of adding and removing clips all come through here.
void LumoAppDelegate::showClipsOfSelectedSources()
{
    // Clips put in the list by other means stay until the selection changes; without this test, a
    // source that finishes adding clips in the background would replace them.
    if (showingOverrideClips_)
        return;
    MXFFileSource::Clips clips;
    for (Source const& source : sourcesController_.selectedObjects())
        for (std::shared_ptr<LumoMediaObject> const& clip : source->files())
            clips.push_back(clip);
    filesController_.setContent(std::move(clips));
}

// --- launch, menus and window --------------------------------------------------------------------------

bool LumoAppDelegate::openDatabase()
{
    try {
        // The location has to be set before sharedDatabase() is first asked for, as that call is
        // what opens the catalogue. With no location stored, nothing is set and the database keeps
        // its own default.
        if (std::optional<std::string> const location = LumoDefaults::sharedDefaults().persistentDatabaseLocation())
            LumoDatabase::setDatabaseLocation(*location);
        // Called for its effect only: whatever it throws while opening is caught below, shown in a
        // critical alert and turned into false. The caller has to act on that false, for nothing
        // here ends the program.
        LumoDatabase::sharedDatabase();
        return true;
    } catch (std::exception const& failure) {
        LumoAlertLayout layout;
        layout.style = LumoAlertLayout::Style::Critical;
        layout.messageText = lumoLocalized("<not localized - Error Initialising Database>");
        layout.informativeText = failure.what();
        layout.defaultButton = lumoLocalized("<not localized - Quit>");
        LumoAlertUtilities::presenter()->runModal(layout);
        return false;
    }
}

void LumoAppDelegate::makeMainMenuOnce(AppKit::Application& application)
{
    // makeMainMenu replaces mainMenu_ without asking, so a second call would leave an existing
    // binding on the old menu. This test makes the call harmless for those who cannot know whether
    // the menu exists.
    if (!mainMenu_)
        makeMainMenu(application);
}

void LumoAppDelegate::makeMainMenu(AppKit::Application& application)
{
    mainMenu_ = std::make_shared<AppKit::Menu>();
    // Works on the menu just made. After it the menu must have at least one item and the first
    // must have a submenu, because the lines below take front() as the File menu without a test.
    makeMenusController();
    // The Window menu lists the program's windows, each time it opens.
    if (menusController_->windowMenu)
        menusController_->windowMenu->needsUpdate = [](AppKit::Menu& menu) {
            LumoWindowUtilities::listWindowsInMenu(menu);
        };
    // Preferences and Quit are the delegate's own, last in the File menu.
    auto const file = mainMenu_->items().front()->submenu;
    addActionMenuItems(*file);
    // The preferences controller is asked for when the item is chosen, not when the menu is built,
    // so a factory registered in the meantime still counts. With none registered, choosing the
    // item does nothing.
    auto const preferences = file->addItem("Preferences\u2026", [this](AppKit::MenuItem&) {
        if (LumoPreferencesControlling* const controller = preferencesController())
            controller->showPreferences();
    }, ",", SkiffaMenuTagPreferences);
    // The target is held weakly, so the menu does not keep the delegate alive. weak_from_this()
    // gives a usable pointer only once a shared_ptr owns the delegate, so the menu cannot be made
    // in the constructor.
    preferences->target = weak_from_this();
    auto const quit =
        file->addItem("Quit", [&application](AppKit::MenuItem&) { application.terminate(); }, "q", SkiffaMenuTagQuit);
    // Its action captured the application by reference, so the application has to outlive this
    // menu.
    quit->target = weak_from_this();
}

void LumoAppDelegate::bindMenu(QMenuBar* bar)
{
    // The binding is a child of its bar and goes with it.
    binding_ = new AppKit::QtMenuBinding(mainMenu_, bar);
}

// The first call makes and wires the window; later calls skip all of that and only bring it to the
// front. It can therefore be called from launch, activation and the opening of files without
// asking which came first.
void LumoAppDelegate::showBrowserWindow()
{
    // browser_ is filled before any wiring, because the outlets used by the attach calls below are
    // looked up through it.
    if (!browser_) {
        browser_ = makeBrowserWindow_();
        if (mainMenu_) {
            // The menus move from the windowless bar to the window's.
            binding_ = nullptr;
            // The binding belongs to the windowless bar and is destroyed with it, so the pointer
            // was cleared first; bindMenu then makes a fresh one on the window's own bar. Without
            // a windowless bar the reset does nothing.
            windowlessBar_.reset();
            bindMenu(browser_->menuBar());
        }
        if (AppKit::Application* const application = AppKit::Application::shared())
            application->setMainWindow(browser_.get());
        browser_->setDelegate(windowDelegate_);
        // Left out of the Windows menu, as start-up does for a window made
        // before it.
        browser_->setProperty("LumoExcludedFromWindowsMenu", true);
        // updateWindowTitleForSelection keeps the title in windowTitle_ even while there is no
        // window, so the new one starts with the title that fits the present selection.
        browser_->setTitle(windowTitle_);
        // A window that does not implement the outlets interface is still shown, but without key
        // handling, toolbar actions, the Add button or drops.
        if (auto* const outlets = dynamic_cast<BrowserWindowOutlets*>(browser_.get())) {
            outlets->setKeyHandlers([this](AppKit::KeyEvent const& event) { return handleKeyDown(event); },
                                    [this](AppKit::KeyEvent const* event) { handleFlagsChanged(event); });
            outlets->setToolbarActions([this] { runBrowserAction(&LumoActionsCategory::arrangeActivityWindowAtFront); },
                                       [this] { runBrowserAction(&LumoActionsCategory::print); });
            // The Add button beside Remove is File > Add Source...; drops of
            // folders and clip files take the same road.
            if (ButtonOutlet* const add = outlets->addSourceButton()) {
                add->setTitle(lumoLocalized("<not localized - Add>"));
                add->setEnabled(true);
                add->setAction([this] { runBrowserAction(&LumoActionsCategory::addSource); });
            }
            outlets->setDropHandler([this](std::vector<std::string> const& paths) { addDroppedPaths(paths); });
        }
        // Brings the new window's parts up to the lists as they stand: sources may have been
        // restored and selected long before, when the program was started with "-nowindow".
        updateForSourceListChange();
        attachSearchField();
        attachClipArea();
        attachImportButton();
        // The metadata panes beside the preview are the window's from now.
        metadataController();
        attachSourcesSelection();
        AppKit::reportFirstWindow(browser_.get());
        // Where and as large as it was left, when that is still on a screen.
        if (std::optional<LumoWindowUtilities::LumoStoredFrame> const frame =
                LumoWindowUtilities::storedFrameUsingName(kLumoBrowserWindowFrameName,
                                                          LumoWindowUtilities::screensAvailableFrame(),
                                                          {0, 0, browser_->minimumWidth(), browser_->minimumHeight()}))
            browser_->setGeometry(frame->x, frame->y, frame->width, frame->height);
    }
    // Outside the test above, so that it runs at each call. On the first, the stored frame is
    // already set, and the window appears in its place instead of jumping there.
    browser_->makeKeyAndOrderFront();
}

// --- launching ---------------------------------------------------------------------------------------------

void LumoAppDelegate::applicationWillFinishLaunching(AppKit::Application& application)
{
    // What the interface's loading does once its objects are connected.
    makeMainMenu(application);
    // Comes after the menu is made and may end the application, which is why isTerminating() is
    // asked before anything else is started.
    awakeFromNib();
    // A refused catalogue upgrade has ended the application already.
    if (application.isTerminating())
        return;
    // Called for its effect: it makes the controller. updateWindowTitleForSelection, run below,
    // adds the controller's suffix only when one already exists.
    dockIconController();

    checkEnvironment();
    performStep("updateWindowTitleForSelection", [this] { updateWindowTitleForSelection(); });
    // Entries an earlier run left unfinished go before anything uses the
    // cache, and the movies a killed import of this home left half written.
    purgeCache();
    performStep("removeAbandonedImportPlaceholders", [] { LumoImportPlaceholders::removeAbandoned(); });
}

// Runs both at launch and at the end of the program. Without a cache the two steps are still
// reported to the step observer but do nothing.
void LumoAppDelegate::purgeCache()
{
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    // The steps capture the local pointer by reference, so performStep has to run them before it
    // returns.
    performStep("purgePersistentCache", [&cache] {
        if (cache)
            cache->purgePersistentCache();
    });
    performStep("purgePersistentCacheInProgressItems", [&cache] {
        if (cache)
            cache->purgePersistentCacheInProgressItems();
    });
}

void LumoAppDelegate::applicationDidFinishLaunching(AppKit::Application& application)
{
    // An application that began to end during the first launch callback gets no window, sources or
    // server.
    if (application.isTerminating())
        return;
    // Covers a launch in which applicationWillFinishLaunching was not called; bindMenu below needs
    // the menu.
    if (!mainMenu_)
        makeMainMenu(application);
    // With "-nowindow" the menu still gets a bar, one that belongs to no window, and
    // showBrowserWindow later moves it to the real one. showWindowOnApplicationActivate_ is not
    // touched in this branch; in the other it is set only after the window has been shown.
    if (application.hasOption("-nowindow")) {
        windowlessBar_ = std::make_unique<QMenuBar>();
        bindMenu(windowlessBar_.get());
    } else {
        performStep("showBrowserWindow", [this] {
            showBrowserWindow();
            showWindowOnApplicationActivate_ = true;
        });
    }
    performStep("setupTaskManagerOutlineView", [this] {
        if (LumoTaskManagerControlling* const taskManager = taskManagerController()) {
            taskManager->setupTaskManagerOutlineView();
            // Shown at launch: where it was left, else beside the browser
            // once the browser has its place on the screen.
            if (taskManager->windowIsVisible()) {
                // Three outcomes: a stored frame places the panel at once; without one, the flag
                // leaves the placing to windowDidBecomeKey; and without a browser window the flag
                // stays false, as there is nothing to stand beside.
                LumoWindowUtilities::LumoStoredFrame const screens = LumoWindowUtilities::screensAvailableFrame();
                if (std::optional<LumoWindowUtilities::LumoStoredFrame> const frame =
                        LumoWindowUtilities::storedFrameUsingName(kLumoActivityWindowFrameName, screens, {}))
                    taskManager->showWindowWithContentFrame(
                        {double(frame->x), double(frame->y), double(frame->width), double(frame->height)},
                        browser_.get());
                else
                    arrangeActivityWhenBrowserIsKey_ = browser_ != nullptr;
            }
        }
    });
    // The sources have to be back in the list before the offline ones among them can be shown or
    // hidden, and before the first one can be selected.
    performStep("restorePersistentSources", [this] { restorePersistentSources(); });
    if (LumoDefaults::sharedDefaults().showOfflineDiscs())
        performStep("showOfflineSources", [this] { showOfflineSources(); });
    else
        performStep("hideOfflineSources", [this] { hideOfflineSources(); });
    updateForSourceListChange();
    // The mounted media are scanned on the next pass, after the window has
    // appeared.
    std::weak_ptr<LumoAppDelegate> const weak = weak_from_this();
    // A delay of zero still means a later pass of the loop. The weak pointer covers a delegate
    // that is gone before the timer fires.
    Foundation::RunLoop::main().scheduleTimer(std::chrono::seconds(0), [weak] {
        if (auto const self = weak.lock())
            self->deferredSourceTableSetupTimerCallback();
    });
    // Selecting the first source runs the selection observer, which fills the clip list. The count
    // of clips is therefore asked only after that and inside this branch; asked earlier, it would
    // still describe the old list.
    if (sourcesController_.arrangedCount() > 0) {
        performStep("selectFirstSource", [this] { sourcesController_.setSelectionIndexes({0}); });
        if (filesController_.arrangedCount() > 0)
            performStep("selectFirstClip", [this] { filesController_.setSelectionIndexes({0}); });
    }
    if (!application.hasOption("-noserver"))
        performStep("attachBrowseServer", [this] { attachBrowseServer(); });
    // Ends the loading mode that the start-up category switches on in enterClipsLoadingMode.
    if (ClipsScrollOutlet* const scroll = clipsScroll())
        scroll->setLoadingMode(false);
    // Falls at the end because willStartAddingClipsToSource starts no loading mode of its own
    // while it is set. Cleared earlier, the restoring of sources could switch a second one on and
    // off within the launch.
    applicationIsLaunching_ = false;
    AppKit::reportStartup("launched");
}

void LumoAppDelegate::deferredSourceTableSetupTimerCallback()
{
    // The scan goes first, so that the media it adds can be chosen by the loop below.
    performStep("scanMountedMedia", [this] { scanMountedMedia(); });
    // Selects the first source that is both ejectable and online, in place of the first row chosen
    // at launch. With a folder, an offline card and an online card in that order, the card in
    // third place is taken. When there is none, the launch's selection stays.
    for (Source const& source : sourcesController_.arrangedObjects())
        if (source->isEjectable() && source->isOnline()) {
            performStep("selectSource " + source->displayName(),
                        [this, &source] { sourcesController_.setSelectedObjects({source}); });
            break;
        }
    warnIfProCodecsNotInstalled();
}

// --- quitting ----------------------------------------------------------------------------------------------

AppKit::TerminateReply LumoAppDelegate::applicationShouldTerminate(AppKit::Application& application)
{
    // Asked again while the busy sources are waited for: the queued work
    // was cancelled already, and a work item stuck on a medium that went
    // away must not keep the program from ever ending. What it leaves is
    // cleared at the next launch.
    if (awaitingTermination_) {
        awaitingTermination_ = false;
        performStep("terminateNow", [] {});
        return AppKit::TerminateReply::Now;
    }
    // Only working imports lead to the question below; other queued work is cancelled unasked. The
    // worker is dereferenced only for sources that have work items.
    int imports = 0;
    for (Source const& source : sourcesController_.arrangedObjects())
        if (source->countWorkItems() > 0)
            imports += countWorkingImports(*source->worker());
    // A terminating signal is the system's word (with or without a window:
    // started by the editing application's plug-in, nobody may be there to
    // answer): the work is cancelled without a question.
    bool const asks = !application.isTerminationBySignal();
    if (imports > 0 && asks) {
        LumoAlertLayout layout;
        layout.messageText = lumoLocalized("<not localized - Active Import Tasks>");
        layout.informativeText = lumoLocalized(
            "<not localized - There are active clip import tasks running. Are you sure you want to quit?>");
        layout.defaultButton = lumoLocalized("<not localized - Quit>");
        layout.otherButton = lumoLocalized("<not localized - Cancel>");
        // Any answer but the default button keeps the program running. Nothing has been cancelled
        // up to here, so the imports go on as before.
        if (LumoAlertUtilities::presenter()->runModal(layout) != LumoAlertDefaultReturn)
            return AppKit::TerminateReply::Cancel;
    }
    // Ending: what the catalogue still runs a few seconds from now (a query
    // of a hostile catalogue that cannot end) is interrupted.
    LumoDatabase::interruptStatementsAfter(std::chrono::seconds(5));
    performStep("cancelWorkItems", [this] {
        // The flag is put back to its former value, not to false, so that code which had already
        // set it finds it still set.
        bool const inhibited = inhibitAutoTaskCreation_;
        inhibitAutoTaskCreation_ = true;
        for (Source const& source : sourcesController_.arrangedObjects()) {
            if (source->countWorkItems() == 0)
                continue;
            // Their placeholders go at the end, also of those whose
            // finishing the ending program never hears of.
            std::shared_ptr<LumoConversionWorker> const worker = source->worker();
            for (long i = 0, count = worker->countWorkItems(); i <= count; ++i)
                if (auto import = std::dynamic_pointer_cast<LumoImportWorkItem>(worker->workItemAtIndex(i)))
                    cancelledImports_.push_back(std::move(import));
            // The imports were noted before this call, so that the list of placeholders to remove
            // does not depend on what cancelling leaves in the queue.
            source->cancelWorkItems();
        }
        inhibitAutoTaskCreation_ = inhibited;
    });
    if (auto* const outlets = dynamic_cast<BrowserWindowOutlets*>(browser_.get()))
        if (!outlets->prepareForApplicationTerminate()) {
            // The program goes on after all, so the five-second limit set above has to be lifted;
            // otherwise it would interrupt statements that have nothing to do with quitting.
            LumoDatabase::interruptStatementsAfter(std::nullopt);
            return AppKit::TerminateReply::Cancel;
        }
    std::weak_ptr<LumoAppDelegate> const weak = weak_from_this();
    // The result tells whether there is anything to wait for. If so, the callback replies to the
    // application later; if not, the answer is given at once by the return value. The callback
    // holds the delegate weakly, as it may come after the delegate has gone.
    bool const waiting = waitForSources(sourcesController_.arrangedObjects(), [weak](FileSources const&) {
        if (auto const self = weak.lock())
            self->sendApplicationShouldTerminateReply();
    });
    if (!waiting)
        return AppKit::TerminateReply::Now;
    // Only this flag lets the later callback send its reply, and it also marks a second request to
    // quit, which then gets Now without waiting.
    awaitingTermination_ = true;
    return AppKit::TerminateReply::Later;
}

void LumoAppDelegate::sendApplicationShouldTerminateReply()
{
    // Keeps a late callback from answering twice. For example, the first request gets Later, a
    // second gets Now and clears the flag; when the sources finish after that, the call ends here.
    if (!awaitingTermination_)
        return;
    awaitingTermination_ = false;
    performStep("replyToApplicationShouldTerminate", [] {
        if (AppKit::Application* const application = AppKit::Application::shared())
            application->replyToApplicationShouldTerminate(true);
    });
}

void LumoAppDelegate::applicationWillTerminate(AppKit::Application&)
{
    performStep("removeScratchFolder", [this] { removeScratchFolder(); });
    performStep("removeCancelledImportPlaceholders", [this] {
        // An import that succeeded keeps its file, and one that no longer owns its placeholder is
        // left alone. Ownership is given up after the removal, so the same path is not removed
        // again on the item's behalf.
        for (std::shared_ptr<LumoImportWorkItem> const& import : cancelledImports_)
            if (!import->success() && import->ownsPlaceholder()) {
                std::error_code failed;
                // The form with an error code does not throw: a placeholder already gone, or one
                // that cannot be removed, does not stop the rest of the clearing up.
                std::filesystem::remove(import->importedFilePlaceholderPath(), failed);
                import->setOwnsPlaceholder(false);
            }
        cancelledImports_.clear();
    });
    purgeCache();
    if (ClipsTableOutlet* const table = clipsTable())
        performStep("saveClipsTableLayout", [table] { table->applicationWillTerminate(); });
    performStep("showDockIconProgressCount 0", [this] { dockIconController().showDockIconProgressCount(0); });
    // Must come before the browser is hidden, because saveWindowFrames stores only the frames of
    // visible windows.
    saveWindowFrames();
    if (browser_)
        browser_->hide();
}

// Called when the browser closes and again when the program ends. A window that is not visible is
// passed over, so the frame stored for it earlier stays and is not overwritten by that of a hidden
// window.
void LumoAppDelegate::saveWindowFrames()
{
    if (browser_ && browser_->isVisible()) {
        QRect const frame = browser_->geometry();
        LumoWindowUtilities::saveFrameUsingName({frame.x(), frame.y(), frame.width(), frame.height()},
                                                kLumoBrowserWindowFrameName);
    }
    if (LumoTaskManagerControlling* const taskManager = taskManagerController(); taskManager && taskManager->windowIsVisible()) {
        // The panel gives its frame in floating point while the store takes whole numbers; the
        // casts drop the fraction, so 100.7 becomes 100.
        Frame const frame = taskManager->windowContentFrame();
        LumoWindowUtilities::saveFrameUsingName({int(frame.x), int(frame.y), int(frame.width), int(frame.height)},
                                                kLumoActivityWindowFrameName);
    }
}

void LumoAppDelegate::removeScratchFolder()
{
    LumoDefaults::sharedDefaults().removeScratchDirectory();
}

// --- activation and the window --------------------------------------------------------------------------

void LumoAppDelegate::applicationDidBecomeActive(AppKit::Application&)
{
    // Stays quiet until the flag is set, which the ordinary launch does after its window has been
    // shown. Until then activation neither brings up a window nor synchronises a source.
    if (!showWindowOnApplicationActivate_)
        return;
    bringWindowForward();
    for (Source const& source : sourcesController_.selectedObjects())
        performStep("synchroniseIfRequired " + source->displayName(), [&source] { source->synchroniseIfRequired(); });
}

// Decides between three cases in this order: a modal window is raised and nothing else happens;
// any visible window of the program is enough and nothing is done; only when none is visible is
// the browser shown, and made if need be.
void LumoAppDelegate::bringWindowForward()
{
    AppKit::Application* const application = AppKit::Application::shared();
    if (QWidget* const modal = application ? application->modalWindow() : nullptr) {
        performStep("orderFrontModalWindow", [modal] {
            modal->raise();
            modal->activateWindow();
        });
        return;
    }
    bool const browserVisible = browser_ && browser_->isVisible();
    LumoTaskManagerControlling* const taskManager = taskManagerController();
    LumoPreferencesControlling* const preferences = preferencesController();
    if (browserVisible || (taskManager && taskManager->windowIsVisible()) ||
        (preferences && preferences->preferencesWindowIsVisible()))
        return;
    performStep("showBrowserWindow", [this, application] {
        showBrowserWindow();
        // The window manager may refuse it (focus-stealing prevention).
        if (application)
            application->activateIgnoringOtherApps();
    });
}

bool LumoAppDelegate::applicationShouldHandleReopen(AppKit::Application& application, bool)
{
    // Reopening is treated as an activation, under the same flag. The false says that the work is
    // done and the application need not open a window itself.
    applicationDidBecomeActive(application);
    return false;
}

void LumoAppDelegate::applicationDidResignActive(AppKit::Application&)
{
    if (FullScreenControllerOutlet* const fullScreen = fullScreenOutlet())
        performStep("exitFullScreen", [fullScreen] { fullScreen->exitFullScreen(); });
}

void LumoAppDelegate::windowDidBecomeKey()
{
    // The browser placed by the window system: the Activity panel shown at
    // launch goes beside it, both on the screen.
    if (std::exchange(arrangeActivityWhenBrowserIsKey_, false))
        runBrowserAction(&LumoActionsCategory::arrangeActivityWindowAtFront);
    if (PreviewPlayerOutlet* const preview = previewPlayer()) {
        preview->attachOverlaysToSplitView(nullptr, nullptr);
        preview->parentWindowDidBecomeKey();
    }
    // A null event stands for no modifiers, so the Import button starts from its plain setup each
    // time the window gets the keys.
    handleFlagsChanged(nullptr);
}

void LumoAppDelegate::windowDidResignKey()
{
    // The release of a key now goes to another window and would not be heard here, so the button
    // is put back as if no modifier were held.
    handleFlagsChanged(nullptr);
}

void LumoAppDelegate::windowWillClose()
{
    // Has to run while the window is still visible, as the frame of a hidden one is not stored.
    saveWindowFrames();
    if (PreviewPlayerOutlet* const preview = previewPlayer())
        preview->detachOverlays();
}

// --- opening files and folders ------------------------------------------------------------------------

bool LumoAppDelegate::openFile(std::string const& path)
{
    // Returns whether the path was taken on. A folder or clip file counts when at least one source
    // came of it; an empty path or an unknown extension gives false.
    if (path.empty())
        return false;
    if (LumoExtensions::isDirectory(path)) {
        // The folder itself is the source: its siblings are none of what
        // was asked for.
        return !addSourcesForPath(path, true, true).empty();
    }
    std::string extension = std::filesystem::path(path).extension().string();
    // Makes ".MXF" and ".mxf" equal for the comparisons below. The parameter is an unsigned char
    // because std::tolower is undefined for negative values, which a plain char can hold in names
    // outside ASCII.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A clip file chosen or dropped: the source that holds it, the disc or
    // card it belongs to or its folder, as a folder would be added.
    if (isClipFileExtension(extension))
        return !addSourcesForPath(LumoSourceFactory::sourceFolderForFile(path), true, true).empty();
    if (extension != ".qrntlog")
        return false;
    LumoLoggingCategory logging(*this, *AppKit::PanelPresenter::shared());
    std::optional<LumoLoggingCategory::Clips> const updated = logging.importLoggingDocumentFromPath(path);
    if (!updated || updated->empty())
        LumoAlertUtilities::alertWithTitle(
            lumoLocalized("<not localized - No Clips Updated>"),
            lumoLocalized("<not localized - The logging document did not contain any information about the clips in "
                          "the database>"));
    // A logging document counts as opened even when it changed no clip: the user was told by the
    // alert, and the caller should not report a failure on top of it.
    return true;
}

void LumoAppDelegate::applicationOpenFiles(AppKit::Application& application, std::vector<std::string> const& paths)
{
    // The window comes first, so that the sources and clips opened below have somewhere to show.
    showBrowserWindow();
    std::size_t failures = 0;
    for (std::string const& path : paths)
        if (!openFile(path))
            ++failures;
    // One failure makes the whole request fail and skips the selecting. With three paths of which
    // one fails, the other two sources have been added all the same, and all three paths were
    // tried.
    if (failures > 0) {
        application.replyToOpenOrPrint(false);
        return;
    }
    selectClipsWithPathsInCurrentSources(paths);
    // A folder given: its first clip, so that the preview shows it.
    selectFirstClipUnlessSelected();
}

// Expects the extension in lower case and with its dot, as std::filesystem gives it after the
// callers' conversion: ".mxf" matches, while "mxf" and ".MXF" do not.
bool LumoAppDelegate::isClipFileExtension(std::string const& extension)
{
    return extension == ".mxf" || extension == ".mp4" || extension == ".smi";
}

void LumoAppDelegate::addFilesAndFoldersAsAppropriate(std::vector<std::string> const& paths)
{
    // Every source the paths gave is selected at the end, not only the
    // last one's, so that two clips of two folders both show.
    FileSources added;
    std::vector<std::string> nothing;
    std::vector<std::string> files;
    // Records what one path gave: no source puts the path on the list to be reported, and a source
    // found by several paths is kept once, at its first place. Two clips of one folder thus select
    // a single source.
    auto const note = [&](std::string const& path, FileSources const& sources) {
        if (sources.empty())
            nothing.push_back(path);
        for (Source const& source : sources)
            if (std::find(added.begin(), added.end(), source) == added.end())
                added.push_back(source);
    };
    for (std::string const& path : paths) {
        if (LumoExtensions::isDirectory(path)) {
            note(path, scanVolume(path, true));
            continue;
        }
        std::string extension = std::filesystem::path(path).extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // A clip file must also exist to be looked up through its folder; one that does not goes
        // to openFile with the other files.
        if (isClipFileExtension(extension) && LumoExtensions::fileExists(path))
            note(path, scanVolume(LumoSourceFactory::sourceFolderForFile(path), true));
        else
            files.push_back(path);
    }
    // With nothing added, the selection is left as it was. Setting it runs the selection observer,
    // so the clips of all the added sources are in the list before the callers pick clips by path.
    if (!added.empty())
        sourcesController_.setSelectedObjects(added);
    // Other files as the desktop's Open takes them (a logging document);
    // one that opens nothing is told with the rest.
    for (std::string const& path : files)
        if (!openFile(path))
            nothing.push_back(path);
    // What gave nothing is told in the window's status line, not in silence;
    // a source without a clip likewise.
    std::vector<std::string> told;
    for (std::string const& path : nothing)
        told.push_back(lumoLocalized("<not localized - '%@' is no folder or clip this program reads>",
                                     LumoExtensions::displayName(path)));
    // A source that is not available is not reported, since its empty list says nothing about what
    // it holds.
    for (Source const& source : added)
        if (source->isAvailable() && source->files().empty())
            told.push_back(lumoLocalized("<not localized - '%@' holds no clips this program reads>",
                                         source->displayName()));
    showWindowStatus(told);
}

// Joins the lines into one text with "; " between them and none before the first, so "a" and "b"
// give "a; b". No lines still send an empty text. Without a window, nothing is told.
void LumoAppDelegate::showWindowStatus(std::vector<std::string> const& lines)
{
    auto* const outlets = dynamic_cast<BrowserWindowOutlets*>(browser_.get());
    if (outlets == nullptr)
        return;
    std::string text;
    for (std::string const& line : lines)
        text += (text.empty() ? "" : "; ") + line;
    outlets->showStatusMessage(text);
}

void LumoAppDelegate::addDroppedPaths(std::vector<std::string> const& paths)
{
    try {
        // The order counts: sources first, then the clips that were named, then the first clip if
        // none was picked. An exception from any of these is shown as an alert and goes no
        // further, as this is called from the window's drop handling.
        addFilesAndFoldersAsAppropriate(paths);
        selectClipsWithPathsInCurrentSources(paths);
        selectFirstClipUnlessSelected();
    } catch (std::exception const& failure) {
        LumoAlertUtilities::alertWithTitle(lumoLocalized("<not localized - Error Adding Source>"), failure.what());
    }
}

void LumoAppDelegate::selectFirstClipUnlessSelected()
{
    // Leaves a selection already made alone and does nothing on an empty list, where index 0 would
    // not exist. Its callers first try the clips whose paths were given.
    if (filesController_.selectedObjects().empty() && !filesController_.arrangedObjects().empty())
        filesController_.setSelectionIndexes({0});
}

// --- the defaults observed --------------------------------------------------------------------------------

void LumoAppDelegate::observeDefaults()
{
    LumoDefaults& defaults = LumoDefaults::sharedDefaults();
    // Changes may be found on another thread (another process's write):
    // the reaction runs on the main thread.
    auto const react = [weak = weak_from_this()](Foundation::UserDefaults::Change const& change) {
        Foundation::RunLoop& loop = Foundation::RunLoop::main();
        // The key is copied into the reaction, because the change it comes from may be gone by the
        // time the main loop runs it. The delegate is held weakly for the same reason.
        auto const reaction = [weak, key = change.key] {
            if (auto const self = weak.lock())
                self->observeDefaultsChange(key);
        };
        // On the main thread the reaction runs before the setter's caller goes on. From another
        // thread it is queued without waiting, so the writer is not held up by work on the window.
        if (loop.isCurrent())
            reaction();
        else
            loop.perform(reaction, false);
    };
    // The assignment replaces the observations of an earlier call, and the loop adds to the new
    // list; turning the two round would lose those of the single keys.
    defaultsObservations_ = defaults.addMetadataOverlayObserver(react);
    for (char const* key : {"ImportFormat", "FetchProxiesAutomatically", "ShowOfflineDiscs", "AutoAddFiles",
                            "FileDisplayMode"})
        defaultsObservations_.push_back(defaults.addObserver(key, react));
}

// Runs on the main thread, as observeDefaults arranges. It is given only the key and reads the
// present value itself, so when two changes come close together both reactions see the later
// value.
void LumoAppDelegate::observeDefaultsChange(std::string const& key)
{
    LumoDefaults& defaults = LumoDefaults::sharedDefaults();
    if (key.starts_with("MetadataOverlayShow") || key.starts_with("ImageOptions")) {
        // The selected sources draw their thumbnails now; the others when
        // next shown.
        FileSources const selected = sourcesController_.selectedObjects();
        for (Source const& source : sourcesController_.arrangedObjects())
            if (std::find(selected.begin(), selected.end(), source) == selected.end())
                performStep("setFilesWantCachedImageRefresh " + source->displayName(), [&source] {
                    for (std::shared_ptr<LumoMediaObject> const& clip : source->files())
                        clip->invalidateCachedImages();
                });
    } else if (key == "ImportFormat") {
        setUpImportButton();
    } else if (key == "FetchProxiesAutomatically") {
        // Only switching this on has an effect here: the selected sources are synchronised at
        // once. Switching it off leaves them as they are.
        if (defaults.fetchProxiesAutomatically())
            for (Source const& source : sourcesController_.selectedObjects())
                performStep("synchronise " + source->displayName(), [&source] { source->synchronise(); });
    } else if (key == "ShowOfflineDiscs") {
        performStep("showOfflineDiscsAction", [this, &defaults] {
            // The selection is noted before the list changes. It is put back only after showing;
            // on hiding, what stays selected is left to hideOfflineSources.
            std::vector<std::size_t> const selection = sourcesController_.selectionIndexes();
            if (defaults.showOfflineDiscs()) {
                showOfflineSources();
                sourcesController_.setSelectionIndexes(selection);
            } else {
                hideOfflineSources();
            }
        });
    } else if (key == "AutoAddFiles") {
        // Switching this on scans what is already mounted; switching it off removes nothing.
        if (defaults.autoAddFiles())
            performStep("scanMountedMedia", [this] { scanMountedMedia(); });
    } else if (key == "FileDisplayMode") {
        // The clip area's own members show the grid or the list.
        if (defaults.imageFileDisplayMode())
            performStep("switchToImageView", [this] { switchToImageView(); });
        else if (defaults.listFileDisplayMode())
            performStep("switchToListView", [this] { switchToListView(); });
    }
}

// --- the window title -------------------------------------------------------------------------------------

namespace {

// Each "%@" of the format in turn takes the next argument; an argument's own
// "%@" stays as it is.
std::string appDelegateTitleFormat(std::string const& format, std::vector<std::string> const& arguments)
{
    std::string text;
    std::size_t from = 0;
    for (std::string const& argument : arguments) {
        std::size_t const at = format.find("%@", from);
        if (at == std::string::npos)
            break;
        // Searching goes on behind the last placeholder in the format, never in the inserted text.
        // With "%@ (%@)", "Card" and "Offline", the first is found at 0 and the second at 4, which
        // gives "Card (Offline)". Spare arguments are dropped, and spare placeholders stay as they
        // are.
        text += format.substr(from, at - from) + argument;
        from = at + 2;
    }
    return text + format.substr(from);
}

} // namespace

// Names the window after the one selected source; with none, with several, or with a source
// without a name, the program's name stands. An ejectable source that is not online also gets the
// offline mark.
void LumoAppDelegate::updateWindowTitleForSelection()
{
    FileSources const selected = sourcesController_.selectedObjects();
    std::string title = lumoLocalized("Vorn Skiffa");
    if (selected.size() == 1 && !selected.front()->displayName().empty()) {
        Source const& source = selected.front();
        title = source->displayName();
        if (source->isEjectable() && !source->isOnline())
            title =
                appDelegateTitleFormat(lumoLocalized("%@ (%@)"), {title, lumoLocalized("<not localized - Offline>")});
    }
    // Reads the member and not dockIconController(), which would make the controller as a side
    // effect of setting a title.
    if (dockIconController_)
        title += dockIconController_->titleSuffix();
    // Kept also while there is no window; showBrowserWindow gives it to the window it makes.
    windowTitle_ = title;
    if (browser_)
        browser_->setTitle(title);
}

// --- keys -----------------------------------------------------------------------------------------------------

bool LumoAppDelegate::handleKeyDown(AppKit::KeyEvent const& event)
{
    bool const command = (event.modifierFlags & AppKit::CommandKeyMask) != 0;
    bool const control = (event.modifierFlags & AppKit::ControlKeyMask) != 0;
    if (event.keyCode == AppKit::KeyCodeP && control && !command) {
        // The browser's poster-frame actions act on the selected clip.
        if (event.modifierFlags & AppKit::ShiftKeyMask)
            performStep("gotoPosterFrame", [] {});
        else
            performStep("setPosterFrame", [] {});
        return true;
    }
    // Without a keyboardHandler_ the key counts as not handled. Command does not matter here,
    // unlike for P above, where it must not be held.
    if (control && (event.keyCode == AppKit::KeyCodeLeftArrow || event.keyCode == AppKit::KeyCodeRightArrow))
        return keyboardHandler_ && keyboardHandler_(event);
    return false;
}

// A null event stands for no modifiers. The result is false whatever the keys, so a change of
// modifiers is not claimed by the delegate.
bool LumoAppDelegate::handleFlagsChanged(AppKit::KeyEvent const* event)
{
    std::uint64_t const flags = event ? (event->modifierFlags & AppKit::DeviceIndependentModifierFlagsMask) : 0;
    performStep("setupImportButtonForModifiers " + std::to_string(flags),
                [this, flags] { showImportButtonSetup(LumoImportCategory(*this).setupImportButtonForModifiers(flags)); });
    return false;
}

// --- queries and controllers --------------------------------------------------------------------------------

void LumoAppDelegate::switchToPreferencesTab(int index)
{
    if (LumoPreferencesControlling* const preferences = preferencesController())
        preferences->switchToTab(index);
}

void LumoAppDelegate::updateTaskManagerWindow()
{
    if (LumoTaskManagerControlling* const taskManager = taskManagerController())
        taskManager->updateTaskManagerWindow();
}

// The number of a work item is looked up within the worker of one source, so both numbers are
// needed. An unknown source gives null.
std::shared_ptr<LumoWorkItem> LumoAppDelegate::workItemForID(std::int32_t workItemID, std::int32_t sourceID)
{
    Source const source = sourceForID(sourceID);
    return source ? source->worker()->workItemWithID(workItemID) : nullptr;
}

int LumoAppDelegate::countAllWorkItems()
{
    int count = 0;
    for (Source const& source : sourcesController_.arrangedObjects())
        count += source->countWorkItems();
    return count;
}

// One set of factories for the whole program, made at first use. A factory left empty means that
// its controller does not exist, and the accessors below then return null.
LumoControllerFactories& LumoControllerFactories::shared()
{
    static LumoControllerFactories factories;
    return factories;
}

namespace {

// Made once through its factory, while one is registered.
template <class Controller, class Factory, class... Arguments>
Controller* appDelegateLazyController(std::unique_ptr<Controller>& held, Factory const& factory,
                                      Arguments&&... arguments)
{
    // With no factory registered, nothing is remembered and the next call tries again, so a
    // factory may be registered late. Once made, a controller stays, even if its factory is
    // replaced. The pointer returned is still owned by held.
    if (!held && factory)
        held = factory(std::forward<Arguments>(arguments)...);
    return held.get();
}

} // namespace

LumoPreferencesControlling* LumoAppDelegate::preferencesController()
{
    return appDelegateLazyController(preferencesController_, LumoControllerFactories::shared().preferences, *this);
}

LumoTaskManagerControlling* LumoAppDelegate::taskManagerController()
{
    return appDelegateLazyController(taskManagerController_, LumoControllerFactories::shared().taskManager, *this);
}

LumoRenameSourceControlling* LumoAppDelegate::renameSourceController()
{
    return appDelegateLazyController(renameSourceController_, LumoControllerFactories::shared().renameSource, *this);
}

LumoSetupControlling* LumoAppDelegate::setupController()
{
    // The argument is evaluated at each call, so asking for the setup controller also makes the
    // preferences controller where it can, and passes null where it cannot.
    return appDelegateLazyController(setupController_, LumoControllerFactories::shared().setup, *this,
                                     preferencesController());
}

LumoMetadataControlling* LumoAppDelegate::metadataController()
{
    return appDelegateLazyController(metadataController_, LumoControllerFactories::shared().metadata, *this);
}

LumoDockIconController& LumoAppDelegate::dockIconController()
{
    if (!dockIconController_) {
        // Stored before awakeFromNib is called, so that a call back into this accessor from there
        // finds the controller and does not make a second one.
        dockIconController_ = std::make_shared<LumoDockIconController>(*this);
        dockIconController_->awakeFromNib();
    }
    return *dockIconController_;
}
bool LumoAppDelegate::validateMenuItem(AppKit::MenuItem& item)
{
    // The action items answer first; no value means that the item is not one of theirs. Of the
    // rest, Preferences is enabled only when its factory is registered, Quit always, and any other
    // item is disabled.
    if (std::optional<bool> const action = validateActionMenuItem(item))
        return *action;
    if (item.tag == SkiffaMenuTagPreferences)
        return LumoControllerFactories::shared().preferences != nullptr;
    return item.tag == SkiffaMenuTagQuit;
}

SourcesTableOutlet* LumoAppDelegate::sourcesTable() const
{
    // An outlet set directly on the delegate goes before the window's own, which lets it work
    // without a browser window. With neither, the result is null; ejectRemoveButton and
    // previewPlayer follow the same rule.
    if (sourcesTable_)
        return sourcesTable_;
    auto* const outlets = dynamic_cast<BrowserWindowOutlets*>(browser_.get());
    return outlets ? outlets->sourcesTable() : nullptr;
}

ButtonOutlet* LumoAppDelegate::ejectRemoveButton() const
{
    if (ejectRemoveButton_)
        return ejectRemoveButton_;
    auto* const outlets = dynamic_cast<BrowserWindowOutlets*>(browser_.get());
    return outlets ? outlets->ejectRemoveButton() : nullptr;
}

PreviewPlayerOutlet* LumoAppDelegate::previewPlayer() const
{
    if (previewPlayer_)
        return previewPlayer_;
    auto* const outlets = dynamic_cast<BrowserWindowOutlets*>(browser_.get());
    return outlets ? outlets->previewPlayer() : nullptr;
}

LumoProgressSheetController& LumoAppDelegate::progressSheetController()
{
    // One delegate per program: its controller is the program's.
    if (!progressSheetController_)
        progressSheetController_ = std::make_unique<LumoProgressSheetController>(*this);
    return *progressSheetController_;
}

bool LumoAppDelegate::progressSheetApplicationIsActive()
{
    // A function set in isActive_ replaces the application's own answer; without either, the
    // program counts as not active.
    if (isActive_)
        return isActive_();
    AppKit::Application* const application = AppKit::Application::shared();
    return application != nullptr && application->isActive();
}

std::unique_ptr<ProgressSheetOutlet> LumoAppDelegate::makeProgressSheetOutlet()
{
    // Null when no maker was given, so the caller has to cope with having no sheet.
    return makeProgressSheet_ ? makeProgressSheet_() : nullptr;
}

// --- services ---------------------------------------------------------------------------------------------

LumoAppDelegateServices::Clips LumoAppDelegate::currentlySelectedFiles()
{
    return filesController_.selectedObjects();
}

LumoAppDelegateServices::Clips LumoAppDelegate::arrangedFiles()
{
    return filesController_.arrangedObjects();
}

// Returns a copy of the list, so a caller may add or remove sources while going through it.
LumoAppDelegateServices::Sources LumoAppDelegate::arrangedSources()
{
    Sources sources;
    for (Source const& source : sourcesController_.arrangedObjects())
        sources.push_back(source);
    return sources;
}

LumoAppDelegateServices::Sources LumoAppDelegate::currentlySelectedSources()
{
    Sources sources;
    for (Source const& source : sourcesController_.selectedObjects())
        sources.push_back(source);
    return sources;
}

namespace {

std::shared_ptr<MXFFileSource> listedFileSource(std::shared_ptr<MXFSource> const& source)
{
    // A null source ends in the same exception as one of another type, since the cast of a null
    // pointer is null. The script calls below can therefore pass the result on without a test.
    auto file = std::dynamic_pointer_cast<MXFFileSource>(source);
    if (!file)
        throw Foundation::Exception("NoSuchSource", "The source is not one of the list's");
    return file;
}

} // namespace

LumoAppDelegateServices::Sources LumoAppDelegate::scriptAddSourcesForPath(std::string const& path, bool addContents,
                                                                          bool selectAdded)
{
    Sources sources;
    for (Source const& source : addSourcesForPath(path, addContents, selectAdded))
        sources.push_back(source);
    return sources;
}

void LumoAppDelegate::scriptEjectSource(std::shared_ptr<MXFSource> const& source)
{
    ejectSource(listedFileSource(source));
}

void LumoAppDelegate::scriptRemoveSource(std::shared_ptr<MXFSource> const& source, bool offerToDelete, bool allowBusy)
{
    removeSource(listedFileSource(source), offerToDelete, allowBusy);
}

// The result holds a value even when no import was made; the list is then empty. The paths follow
// the order of the work items that importClips returned.
std::optional<std::vector<std::string>> LumoAppDelegate::importClipsForScript(Clips const& clips, int format)
{
    LumoImportCategory imports(*this);
    std::vector<std::string> paths;
    for (std::shared_ptr<LumoImportWorkItem> const& item : imports.importClips(clips, format))
        paths.push_back(item->absoluteImportedFilePath());
    return paths;
}

std::uint64_t LumoAppDelegate::currentModifierFlags()
{
    // The modifiers noted for a click on the Import button go before the keys held now, which may
    // have changed since the click.
    if (importButtonClickFlags_)
        return *importButtonClickFlags_;
    if (QGuiApplication::instance() == nullptr)
        return 0;
    Qt::KeyboardModifiers const held = QGuiApplication::queryKeyboardModifiers();
    // Only Alt and Shift are passed on: both held give 0xA0000, neither gives 0.
    return (held & Qt::AltModifier ? 0x80000u : 0u) | (held & Qt::ShiftModifier ? 0x20000u : 0u);
}

// --- synchronisation ------------------------------------------------------------------------------------
// A source may tell of its clips from any thread: each call runs on the main
// thread while the caller waits. Adding shows the progress sheet once it has
// taken half a second; the clips reach the clip list when the batch ends.

namespace {

void appDelegateOnMain(std::function<void()> work)
{
    // On the main thread the work runs directly, because queueing it there and waiting would wait
    // for itself. From elsewhere the call returns only when the work is done, and this is what
    // allows the callers below to capture clips and sources by reference.
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    if (loop.isCurrent())
        work();
    else
        loop.perform(std::move(work), true);
}

} // namespace

void LumoAppDelegate::willStartAddingClipsToSource(MXFFileSource& source)
{
    appDelegateOnMain([this, &source] {
        // The start time both marks that a batch is running and serves didAddClip for the half
        // second before the sheet.
        addingStarted_ = Foundation::RunLoop::main().now();
        // The clips of the one selected source are being listed while none
        // shows yet; launching has a loading mode of its own.
        FileSources const selected = sourcesController_.selectedObjects();
        bool const first = selected.size() == 1 && selected.front().get() == &source && filesController_.content().empty();
        if (!first || applicationIsLaunching_ || loadingClipsOf_ != nullptr)
            return;
        if (ClipsScrollOutlet* const scroll = clipsScroll()) {
            // Noted only when there is a scroll view to switch, so that the end of the batch
            // switches off only a mode begun here. While one source is noted, another cannot take
            // its place.
            loadingClipsOf_ = &source;
            scroll->setLoadingMode(true);
        }
    });
}

void LumoAppDelegate::didAddClip(LumoMediaObject& clip, MXFFileSource& source)
{
    appDelegateOnMain([this, &clip, &source] {
        // A batch begun at 10.0 s shows nothing for a clip at 10.3 s; from 10.5 s on, each clip
        // updates the sheet. A clip reported outside a batch has no start time and is passed over.
        if (!addingStarted_ || Foundation::RunLoop::main().now() - *addingStarted_ < std::chrono::milliseconds(500))
            return;
        LumoProgressSheetController& sheet = progressSheetController();
        sheet.startAddingFilesProgressSheet("");
        sheet.setStatusText("Added " + source.displayName() + ", " + clip.displayName() + "...");
    });
}

void LumoAppDelegate::didFinishAddingClipsToSource(MXFFileSource& source)
{
    appDelegateOnMain([this, &source] {
        // Cleared first, so that a clip reported after the end cannot bring the sheet up again.
        addingStarted_.reset();
        progressSheetController().endProgressSheet();
        // The clips first, so that the placeholder goes as they come.
        showClipsOfSelectedSources();
        // Only the source whose listing switched the loading mode on may switch it off; another
        // that finishes meanwhile leaves it alone.
        if (loadingClipsOf_ == &source) {
            loadingClipsOf_ = nullptr;
            if (ClipsScrollOutlet* const scroll = clipsScroll())
                scroll->setLoadingMode(false);
        }
    });
}

void LumoAppDelegate::willStartRemovingClipsFromSource(MXFFileSource&) {}
void LumoAppDelegate::didRemoveClip(LumoMediaObject&, MXFFileSource&) {}
// The clip list is rebuilt once, when the removal is over; the start and the single clips are
// ignored, which spares a rebuild for each clip.
void LumoAppDelegate::didFinishRemovingClipsFromSource(MXFFileSource&)
{
    appDelegateOnMain([this] { showClipsOfSelectedSources(); });
}
