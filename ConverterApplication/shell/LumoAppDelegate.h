// The application's delegate: it opens the catalogue at launch, keeps the
// browser's list of sources (adding, reconnecting, removing, ejecting and
// restoring them, their work cancelled or waited for), owns the progress
// sheet and shows the browser window with the main menu. It reaches the
// window's views through the outlets the window offers, so that it runs
// headless under test; the window itself comes from the interface through
// the maker it is given.
//
// The members of each area live in a file of their own: the list of sources
// in LumoAppDelegate+Sources.cpp, its restoration at launch in
// LumoAppDelegate+PersistentSources.cpp; the launch, the quit, activation,
// opening files and folders, the reactions to the defaults, the title and
// the keys in LumoAppDelegate.cpp.
#pragma once

#include "ConverterApplication/shell/BrowserOutlets.h"
#include "ConverterApplication/shell/LumoAppDelegateServices.h"
#include "ConverterApplication/shell/LumoProgressSheetController.h"
#include "ConverterApplication/sources/MXFFileSource.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/KeyEvent.h"
#include "Platform/AppKit/Menu.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LumoConversionWorker;
class LumoDockIconController;
class LumoImportWorkItem;
class LumoMetadataControlling;
class LumoPreferencesControlling;
class LumoRenameSourceControlling;
class LumoSetupControlling;
class LumoTaskManagerControlling;
class LumoWorkItem;
class QMenuBar;

namespace AppKit {
class QtMenuBinding;
class Window;
class WindowDelegate;
} // namespace AppKit

// The tags of the main menu's items that the delegate itself answers.
enum SkiffaMenuTag : int {
    SkiffaMenuTagQuit = 1,
};

class LumoAppDelegate : public AppKit::ApplicationDelegate,
                        public AppKit::MenuValidator,
                        public LumoAppDelegateServices,
                        public LumoProgressSheetHost,
                        public MXFFileSourceSynchronisationDelegate,
                        public std::enable_shared_from_this<LumoAppDelegate> {
public:
    using Source = std::shared_ptr<MXFFileSource>;
    using FileSources = std::vector<Source>;
    using SourcesController = AppKit::ArrayController<Source>;
    using FilesController = AppKit::ArrayController<std::shared_ptr<LumoMediaObject>>;
    using WindowMaker = std::function<std::unique_ptr<AppKit::Window>()>;
    using SheetMaker = std::function<std::unique_ptr<ProgressSheetOutlet>()>;

    // Without a sheet maker the progress sheet runs without a sheet.
    explicit LumoAppDelegate(WindowMaker makeBrowserWindow, SheetMaker makeProgressSheet = {});
    ~LumoAppDelegate() override;

    // --- launch, menus and window ----------------------------------------------------------
    void applicationDidFinishLaunching(AppKit::Application& application) override;
    bool applicationShouldHandleReopen(AppKit::Application& application, bool hasVisibleWindows) override;
    void applicationWillTerminate(AppKit::Application& application) override;
    bool validateMenuItem(AppKit::MenuItem& item) override;

    // The catalogue at the defaults' location, opened on the main thread;
    // a failure is shown and answers no (the launch then exits with 1).
    bool openDatabase();
    std::shared_ptr<AppKit::Menu> const& mainMenu() const { return mainMenu_; }
    // The main menu on Qt's menus: its triggerTag runs an item by its tag
    // after validation, with or without a window.
    AppKit::QtMenuBinding* menuBinding() const { return binding_; }
    AppKit::Window* browserWindow() override { return browser_.get(); }
    void showBrowserWindow();

    // Outlets set directly stand in for the window's (tests' recording
    // doubles); null leaves the window's.
    void setSourcesTable(SourcesTableOutlet* outlet) { sourcesTable_ = outlet; }
    void setEjectRemoveButton(ButtonOutlet* outlet) { ejectRemoveButton_ = outlet; }
    void setPreviewPlayer(PreviewPlayerOutlet* outlet) { previewPlayer_ = outlet; }
    SourcesTableOutlet* sourcesTable() const;
    ButtonOutlet* ejectRemoveButton() const;
    PreviewPlayerOutlet* previewPlayer() const;

    // The browse server, when it runs, posts its source-added notice here.
    void setSourceWasAddedHandler(std::function<void(Source const&)> handler) { sourceWasAdded_ = std::move(handler); }

    // --- the controllers -----------------------------------------------------------------------
    // Sorted by display order descending, then name.
    SourcesController& sourcesController() { return sourcesController_; }
    // The clips of the selected sources in order, or the clips shown in
    // their place (displayClips).
    FilesController& filesController() { return filesController_; }
    LumoProgressSheetController& progressSheetController();
    bool inhibitAutoTaskCreation() const { return inhibitAutoTaskCreation_; }
    // The clip list's default order: source name, clip order, file name.
    static std::vector<AppKit::SortDescriptor<std::shared_ptr<LumoMediaObject>>> defaultClipSortDescriptors();

    // --- queries over the arranged sources -------------------------------------------------
    Source sourcesContainPath(std::string const& path);
    FileSources sourcesRootedAtPath(std::string const& path);
    std::shared_ptr<MXFSource> sourcesContainSourceWithID(std::int64_t persistentID) override;
    Source sourcesContainDirectoryPath(std::string const& path);
    Source sourcesContainSourceUniqueID(std::string const& uniqueID);
    std::size_t countOnlineSources();
    std::size_t countPendingSources();
    bool sourceIsVisible(MXFFileSource& source);

    // --- the list of sources ---------------------------------------------------------------------
    // The sources at a folder or volume, made or reconnected, online,
    // synchronised and selected; empty for a path that is no folder or
    // holds no medium. The two flags have no effect.
    FileSources addSourcesForPath(std::string const& path, bool addContents, bool selectAdded);
    // Answers whether the source left the list. Raises for a busy source
    // unless busy ones are allowed.
    bool removeSource(Source const& source, bool offerToDelete, bool allowBusy);
    void removeSourceOfflineStructures(MXFFileSource& source);
    void refreshSource(Source const& source);
    void showOfflineSources();
    void hideOfflineSources();
    void updateForSourceListChange();
    void updateEjectRemoveButtonForSelection();
    void cancelTasksForSources();
    void cancelTasksForSource(Source const& source);
    void cancelTasksForSourceNonInteractive(MXFSource& source);
    void ejectSource(Source const& source);
    void ejectSourceSavingChanges(Source const& source);
    void deviceBusyAlert();
    void mediaEjectFailed(Foundation::Notification const& notification);
    bool saveMetadataChangesToDisc(MXFFileSource& source, std::optional<MXFFileSource::Clips> const& clips);
    // Runs the continuation with the sources once none of them is busy:
    // at once (answering no) or from a poll every 0.25 s (answering yes).
    using SourcesContinuation = std::function<void(FileSources const&)>;
    bool waitForSources(FileSources const& sources, SourcesContinuation continuation);
    bool checkSourceIsBusy(MXFFileSource& source);
    bool checkBusySources();
    bool isWaitingForSources() const { return sourceWaitingTimer_.has_value(); }
    void displayClips(MXFFileSource::Clips const& clips, bool selectSources) override;
    // The catalogue's folder sources at launch, asking where missing ones
    // went when the defaults allow.
    void restorePersistentSources();

    // The button's two actions on the selected sources.
    void ejectSelectedSources();
    void removeSelectedSources();

    // --- launching, quitting, activation, opening, defaults, title and keys ------------------
    // The launch in its order: before finishing, the browse server (unless
    // "-noserver"), the catalogue, the device listeners, the title and the
    // cache purge; on finishing, the window (unless "-nowindow"), the
    // restored and offline sources, the first source and clip, the server's
    // delegate; on the next pass the media scan, the first ejectable online
    // source and the environment check.
    void applicationWillFinishLaunching(AppKit::Application& application) override;
    AppKit::TerminateReply applicationShouldTerminate(AppKit::Application& application) override;
    void applicationDidBecomeActive(AppKit::Application& application) override;
    void applicationDidResignActive(AppKit::Application& application) override;
    void applicationOpenFiles(AppKit::Application& application, std::vector<std::string> const& paths) override;
    // The browser window's delegate calls.
    void windowDidBecomeKey();
    void windowDidResignKey();
    void windowWillClose();
    // Termination may go on (the busy sources are idle).
    void sendApplicationShouldTerminateReply();
    // A missing MPEG-2 decoder is a warning, on the first pass after the
    // launch.
    void checkEnvironment();
    void deferredSourceTableSetupTimerCallback();
    // Folders become their own sources (yes when one resulted); a logging
    // document is applied (yes, also when it matched no clip); other files
    // answer no.
    bool openFile(std::string const& path);
    // Folders to scanVolume, files to applicationOpenFiles.
    void addFilesAndFoldersAsAppropriate(std::vector<std::string> const& paths);
    // The changed key of the defaults this delegate observes.
    void observeDefaultsChange(std::string const& key);
    void updateWindowTitleForSelection();
    std::string windowTitle() const { return windowTitle_; }
    // Whether the key was consumed.
    bool handleKeyDown(AppKit::KeyEvent const& event);
    // The device-independent flags go to the import button; null for none.
    bool handleFlagsChanged(AppKit::KeyEvent const* event);
    void enterFullScreenMode();
    bool showWindowOnApplicationActivate() const { return showWindowOnApplicationActivate_; }
    bool applicationIsLaunching() const { return applicationIsLaunching_; }

    // Queries over the arranged sources.
    Source sourceForID(std::int32_t transientID);
    std::shared_ptr<LumoWorkItem> workItemForID(std::int32_t workItemID, std::int32_t sourceID);
    int countAllWorkItems();

    // The lazily made controllers, through the registered factories; null
    // while none is registered.
    LumoPreferencesControlling* preferencesController();
    LumoTaskManagerControlling* taskManagerController();
    LumoRenameSourceControlling* renameSourceController();
    LumoSetupControlling* setupController();
    LumoMetadataControlling* metadataController();
    LumoDockIconController& dockIconController();

    // Control with the arrows goes to the movie keyboard handler; without
    // one the key is not consumed.
    void setKeyboardHandler(std::function<bool(AppKit::KeyEvent const&)> handler)
    {
        keyboardHandler_ = std::move(handler);
    }
    void setFullScreenController(FullScreenControllerOutlet* outlet) { fullScreenController_ = outlet; }
    // Each step of the launch, the quit, activation and the reactions is
    // named to this observer before it runs; answering no holds the step
    // back (tests record the order and keep other areas' steps out).
    using StepObserver = std::function<bool(std::string const& step)>;
    void setStepObserver(StepObserver observer) { stepObserver_ = std::move(observer); }

    // --- mounted volumes and the browse server ---------------------------------------------
    void registerDeviceMountListeners();
    void scanMountedMedia();
    FileSources scanVolume(std::string const& folder, bool selectAdded);
    void startBrowseServer();
    void attachBrowseServer();

    // --- LumoAppDelegateServices --------------------------------------------------------------
    Clips currentlySelectedFiles() override;
    Clips arrangedFiles() override;
    Sources arrangedSources() override;
    Sources currentlySelectedSources() override;

    // --- the scripting interface's calls ---------------------------------------------------
    // The folder sources answered as sources; a source of another kind is
    // none of the list's and is refused as the list refuses it.
    Sources scriptAddSourcesForPath(std::string const& path, bool addContents, bool selectAdded) override;
    void scriptEjectSource(std::shared_ptr<MXFSource> const& source) override;
    void scriptRemoveSource(std::shared_ptr<MXFSource> const& source, bool offerToDelete, bool allowBusy) override;
    // Through the import request with its checks: the paths of the items
    // queued.
    std::optional<std::vector<std::string>> importClipsForScript(Clips const& clips, int format) override;
    Entries allCheckedWholeSubclips() override { return {}; }
    Entries allCheckedSubclips() override { return {}; }
    bool inOutSortOrder() override { return true; }
    std::optional<std::string> finalCutProProjectName() override { return std::nullopt; }
    std::uint64_t currentModifierFlags() override;
    void switchToPreferencesTab(int) override {}
    void updateTaskManagerWindow() override {}

    // --- LumoProgressSheetHost -------------------------------------------------------------------
    bool progressSheetApplicationIsActive() override;
    AppKit::Window* progressSheetWindow() override { return browser_.get(); }
    std::unique_ptr<ProgressSheetOutlet> makeProgressSheetOutlet() override;
    // Tests decide whether the application counts as active.
    void setApplicationIsActive(std::function<bool()> isActive) { isActive_ = std::move(isActive); }

    // --- MXFFileSourceSynchronisationDelegate ------------------------------------------------
    void willStartAddingClipsToSource(MXFFileSource& source) override;
    void didAddClip(LumoMediaObject& clip, MXFFileSource& source) override;
    void didFinishAddingClipsToSource(MXFFileSource& source) override;
    void willStartRemovingClipsFromSource(MXFFileSource& source) override;
    void didRemoveClip(LumoMediaObject& clip, MXFFileSource& source) override;
    void didFinishRemovingClipsFromSource(MXFFileSource& source) override;

private:
    struct WaitEntry {
        FileSources sources;
        SourcesContinuation continuation;
    };

    void makeMainMenu(AppKit::Application& application);
    void bindMenu(QMenuBar* bar);
    void registerListeners();
    // The library of workers' lookups follows the list.
    void sourcesChanged();
    void showClipsOfSelectedSources();
    void sourcesCameOnline(FileSources const& sources);

    WindowMaker makeBrowserWindow_;
    SheetMaker makeProgressSheet_;
    std::shared_ptr<AppKit::Menu> mainMenu_;
    std::unique_ptr<AppKit::Window> browser_;
    std::unique_ptr<QMenuBar> windowlessBar_;
    AppKit::QtMenuBinding* binding_ = nullptr;

    SourcesController sourcesController_;
    FilesController filesController_;
    bool showingOverrideClips_ = false;
    std::unique_ptr<LumoProgressSheetController> progressSheetController_;
    std::vector<WaitEntry> sourceWaitingArray_;
    std::optional<Foundation::RunLoop::TimerId> sourceWaitingTimer_;
    bool inhibitAutoTaskCreation_ = false;
    // When the source now adding clips began, on the run loop's clock.
    std::optional<Foundation::RunLoop::TimePoint> addingStarted_;

    SourcesTableOutlet* sourcesTable_ = nullptr;
    ButtonOutlet* ejectRemoveButton_ = nullptr;
    PreviewPlayerOutlet* previewPlayer_ = nullptr;
    std::function<void(Source const&)> sourceWasAdded_;
    std::function<bool()> isActive_;

    std::vector<Foundation::NotificationCenter::Observation> observations_;
    std::vector<std::uint64_t> bindings_;
    // --- launching, quitting, activation, opening, defaults, title and keys ------------------
    // Runs the named step unless the observer holds it back.
    template <class Body> void performStep(std::string const& step, Body&& body)
    {
        if (!stepObserver_ || stepObserver_(step))
            body();
    }
    void observeDefaults();
    void bringWindowForward();
    void removeScratchFolder();
    // The least recently used proxies beyond the limit, then the unfinished
    // ones.
    void purgeCache();
    void selectClipsAtPaths(std::vector<std::string> const& paths);
    // The full-resolution imports running or queued, not cancelled.
    static int countWorkingImports(LumoConversionWorker const& worker);
    StepObserver stepObserver_;
    bool showWindowOnApplicationActivate_ = true;
    bool applicationIsLaunching_ = true;
    bool awaitingTermination_ = false;
    std::string windowTitle_;
    std::function<bool(AppKit::KeyEvent const&)> keyboardHandler_;
    FullScreenControllerOutlet* fullScreenController_ = nullptr;
    std::unique_ptr<LumoPreferencesControlling> preferencesController_;
    std::unique_ptr<LumoTaskManagerControlling> taskManagerController_;
    std::unique_ptr<LumoRenameSourceControlling> renameSourceController_;
    std::unique_ptr<LumoSetupControlling> setupController_;
    std::unique_ptr<LumoMetadataControlling> metadataController_;
    std::shared_ptr<LumoDockIconController> dockIconController_;
    // The imports a quit cancelled.
    std::vector<std::shared_ptr<LumoImportWorkItem>> cancelledImports_;
    std::vector<Foundation::NotificationCenter::Observation> defaultsObservations_;
    std::shared_ptr<AppKit::WindowDelegate> windowDelegate_;
};
