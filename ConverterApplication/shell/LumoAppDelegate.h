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
#include "ConverterApplication/core/actions/LumoAppDelegateServices.h"
#include "ConverterApplication/core/support/LumoDeferredTasks.h"
#include "ConverterApplication/shell/LumoProgressSheetController.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "Foundation/Exception.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/Observable.h"
#include "Foundation/RunLoop.h"
#include "Foundation/UserDefaults.h"
#include "Interapp/Bus.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/KeyEvent.h"
#include "Platform/AppKit/Menu.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QColor;

class LumoActionsCategory;
class LumoBackgroundQueue;
class LumoConversionWorker;
class LumoDistributedObjects;
class LumoDockIconController;
struct LumoImportButtonSetup;
class LumoImportWorkItem;
class LumoMenusController;
class LumoMenusHost;
class LumoMetadataControlling;
class LumoNotificationsCategory;
class LumoPreferencesControlling;
class LumoRenameSourceControlling;
class LumoSearchCategory;
class LumoSetupControlling;
class LumoStartupCategory;
class LumoStartupServices;
class LumoTableViewDelegateCategory;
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
    SkiffaMenuTagPreferences = 2,
    // The browser's actions of the File and Help menus (LumoAppDelegate+Actions.cpp).
    SkiffaMenuTagAddSource = 20,
    SkiffaMenuTagDuplicateSource = 21,
    SkiffaMenuTagRenameSource = 22,
    SkiffaMenuTagPageSetup = 23,
    SkiffaMenuTagPrint = 24,
    SkiffaMenuTagAbout = 25,
    // The Window menu's Hide Browser / Show Browser; the File menu's logging
    // documents.
    SkiffaMenuTagToggleBrowser = 26,
    SkiffaMenuTagSaveLoggingDocument = 27,
    SkiffaMenuTagImportLoggingDocument = 28,
};

class LumoAppDelegate : public AppKit::ApplicationDelegate,
                        public AppKit::MenuValidator,
                        public LumoAppDelegateServices,
                        public LumoProgressSheetHost,
                        public MXFFileSourceSynchronisationDelegate,
                        public std::enable_shared_from_this<LumoAppDelegate>,
                        public Foundation::Observable {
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
    // The window's import button; null for none (LumoAppDelegate+ImportButton.cpp).
    ButtonOutlet* importButton() const;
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
    bool sourceIsVisible(MXFFileSource& source) override;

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

    // --- device handling and the browse server's callbacks ---------------------------------
    // The mount monitor's reports become these handlers' notifications, the
    // mount point under "NSDevicePath"; each hops to the main thread without
    // waiting when called on another.
    void unregisterDeviceMountListeners();
    void deviceDidMount(Foundation::Notification const& notification);
    void deviceWillUnmount(Foundation::Notification const& notification);
    void deviceDidUnmount(Foundation::Notification const& notification);
    // Empty where nothing is of interest.
    FileSources scanVolumeMountPoint(std::string const& path, bool selectAdded);
    bool volumeIsOfInterest(std::string const& path);
    // A memory card's image folders, else the path itself.
    std::vector<std::string> volumesRootedAt(std::string const& path);
    FileSources scanVolumes(std::vector<std::string> const& folders, bool selectAdded);
    FileSources scanVolumeElement(std::string const& folder, bool selectAdded);
    // 1 optical disc, 2 memory card, 3 disc read through the disc library, else 0.
    static int deviceTypeForVolume(std::string const& folder);
    // The listed source of the transient id, or null.
    Source sourceForID(std::int64_t transientSourceID);
    void selectFileFromID(std::int64_t fileID, std::int64_t sourceID);
    // The clips' (fileID, sourceID) conversions into the folder, queued at
    // high priority; a clip whose source, clip or importer is missing is left
    // out. Their movies' names (and the clips' folders) are made on the
    // naming queue, off the main thread, by the import naming rules; then,
    // on the main thread, the items are queued and `done` is called with
    // them, or with what the naming raised and none queued.
    using ConversionsDone = std::function<void(std::vector<std::shared_ptr<LumoImportWorkItem>> const& items,
                                               std::optional<Foundation::Exception> const& failure)>;
    void scheduleConversionWorkItems(std::vector<std::pair<std::int64_t, std::int64_t>> const& clips,
                                     std::string const& location, std::optional<std::string> const& projectName,
                                     ConversionsDone done);
    void activateApplication(std::optional<std::vector<std::string>> const& projects,
                             std::optional<std::string> const& name);
    std::vector<std::string> const& finalCutProProjectNames() const { return finalCutProProjectNames_; }
    // Also preselects the first name (none for an empty list).
    void setFinalCutProProjectNames(std::vector<std::string> names);
    void setFinalCutProProjectName(std::optional<std::string> name) { finalCutProProjectName_ = std::move(name); }
    bool sendToFinalCutProject() const;
    // Announced to the observers of "sendToFinalCutProject" and of the keys
    // that follow from it (keyDependencies).
    void setSendToFinalCutProject(bool send);
    // The sending checkbox's title, and its status text's colour: plain
    // black while sending is on, the disabled text's colour otherwise.
    std::string sendToProjectCheckboxTitle() const;
    QColor sendToFinalCutProjectStatusColour() const;
    // Null until startBrowseServer has made it (or with -noserver).
    LumoDistributedObjects* browseServer() const { return browseServer_.get(); }
    // The bus the server is made on; the session bus unless set.
    void setBrowseServerBus(std::function<Interapp::Bus()> bus) { browseServerBus_ = std::move(bus); }
    // The bus the file manager is asked to reveal items on; the session bus
    // unless set.
    void setFileManagerBus(std::function<Interapp::Bus()> bus) { fileManagerBus_ = std::move(bus); }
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
    // The browser's and the shown Activity panel's frames, for the next
    // launch.
    void saveWindowFrames();
    void windowDidResignKey();
    void windowWillClose();
    // Termination may go on (the busy sources are idle).
    void sendApplicationShouldTerminateReply();
    // A missing MPEG-2 decoder is a warning, on the first pass after the
    // launch.
    // The start-up steps once the objects exist, and the environment checks
    // (LumoAppDelegate+Startup.cpp); the catalogue's delegate.
    void awakeFromNib();
    void checkEnvironment();
    // Looks for the MPEG-2 decoder (loading the decoders), once the window
    // is up.
    void warnIfProCodecsNotInstalled();
    LumoStartupCategory& startupCategory() { return *startup_; }
    void deferredSourceTableSetupTimerCallback();
    // Folders become their own sources (yes when one resulted); a logging
    // document is applied (yes, also when it matched no clip); other files
    // answer no.
    bool openFile(std::string const& path);
    // Folders to scanVolume, clip files to the source of the folder or
    // layout holding them, other files to openFile (a logging document); every
    // source found selected, and what gave none told in the window's
    // status line.
    void addFilesAndFoldersAsAppropriate(std::vector<std::string> const& paths);
    // ".mxf", ".mp4", ".smi" (lower case, with the dot).
    static bool isClipFileExtension(std::string const& extension);
    // The lines joined in the window's status line; none clears it.
    void showWindowStatus(std::vector<std::string> const& lines);
    // Folders and files dropped on the window: added as the add panel's.
    void addDroppedPaths(std::vector<std::string> const& paths);
    // After an add: the first clip listed, when none is selected, so that
    // the preview shows it.
    void selectFirstClipUnlessSelected();
    // The changed key of the defaults this delegate observes.
    void observeDefaultsChange(std::string const& key);
    void updateWindowTitleForSelection();
    std::string windowTitle() const { return windowTitle_; }
    // Whether the key was consumed.
    bool handleKeyDown(AppKit::KeyEvent const& event);
    // The device-independent flags go to the import button; null for none.
    bool handleFlagsChanged(AppKit::KeyEvent const* event);
    // The import button shows the setup: its title, and enabled while
    // every condition holds (again whenever the selections or the listed
    // clips change).
    void showImportButtonSetup(LumoImportButtonSetup const& setup);
    // The button pressed with those modifiers held: the import they choose.
    void importButtonClicked(std::uint64_t modifierFlags);
    void enterFullScreenMode();
    // Leaves full-screen playback and waits, a bounded time, for the browser
    // (LumoAppDelegate+FullScreen.cpp).
    void exitFullScreenSynchronously();
    // The controller set, else the browser window's; null for none.
    FullScreenControllerOutlet* fullScreenOutlet();
    void leaveFullScreenPlayback() override { exitFullScreenSynchronously(); }
    bool fullScreenShown() override;
    void selectAdjacentFullScreenClip(int direction) override;
    // The previous/next-clip keys outside full screen: within a selection
    // of several clips, the subclip list's whole clips; else the clips list
    // (LumoAppDelegate+ClipArea.cpp).
    void selectAdjacentWholeClip(int direction) override;
    void selectAdjacentClip(int direction) override;
    bool showWindowOnApplicationActivate() const { return showWindowOnApplicationActivate_; }
    bool applicationIsLaunching() const { return applicationIsLaunching_; }

    // Queries over the arranged sources.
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
    // --- the clip search (LumoAppDelegate+Search.cpp) ---------------------------------------
    // Made on first use, its menu built; the window's search field and
    // status line follow it once the window is shown.
    LumoSearchCategory& searchCategory();
    void setSearchString(std::optional<std::string> const& text);
    void refreshSearch();
    void setOverrideContentNone() override;
    void tickleImageView(std::shared_ptr<LumoMediaObject> const& clip) override;
    void attachSearchField();
    // --- finishing imports -------------------------------------------------------------------
    // The file manager shows the item; without one its folder opens.
    void revealInFileManager(std::string const& path) override;
    // --- the work notifications (LumoAppDelegate+Notifications.cpp) ---------------------------
    // The workers', clips' and sources' reports reach the browser through
    // the category, on the main thread; registered once, when made.
    void registerNotificationListeners();
    void showCurrentClipInPreview(bool now) override;
    void redrawClipRow(std::shared_ptr<LumoMediaObject> const& clip) override;
    void searchAgain() override;
    void filterClipsAgain() override;
    void rearrangeClips() override;
    void sourceListChanged() override;
    void updateWindowTitle() override;
    void selectClips(Clips const& clips) override;
    void invalidatePlayer() override;
    void tellBrowseServer(BrowseServerNews news, std::shared_ptr<LumoMediaObject> const& clip) override;
    void cancelAllTasksOfSource(MXFSource& source) override;
    std::shared_ptr<MXFSource> sourceWithTransientID(std::int64_t transientSourceID) override;
    void requestThumbnail(std::shared_ptr<LumoMediaObject> const& clip, std::int64_t frame) override;
    void purgeCacheInBackground() override;
    bool clipsShownAsList() override;
    // --- the selections of the browser's tables (LumoAppDelegate+Notifications.cpp) -----------
    LumoTableViewDelegateCategory& tableViewDelegate() { return *tableViewDelegate_; }
    // The window's sources table shows and changes the sources controller's
    // selection, and offers the source menu.
    void attachSourcesSelection();
    bool autoTaskCreationInhibited() override { return inhibitAutoTaskCreation_; }
    TableEvent sourcesTableEvent() override;
    void clearSearchText() override;
    void stopPreviewMovie() override;
    void updateEjectRemoveButton() override { updateEjectRemoveButtonForSelection(); }
    void setClipsLoadingMode(bool loading) override;
    void refreshSelectedSource(MXFFileSource& source) override;
    std::shared_ptr<LumoSubclip> selectedInOutPoint() override { return currentSelectedSubclip(); }
    std::shared_ptr<LumoEssenceMark> selectedEssenceMark() override;
    void setSuperHighlightedClips(Clips const& clips) override;
    void scrollToClip(std::shared_ptr<LumoMediaObject> const& clip) override;
    void showSubclipInPlayer(std::shared_ptr<LumoSubclip> const& subclip) override;
    void setPlayerJumpsToMarkOnLoad(bool jumps) override;
    void selectWholeClipOf(std::shared_ptr<LumoMediaObject> const& clip) override;
    void goToEssenceMark(std::shared_ptr<LumoEssenceMark> const& mark) override;
    // The metadata pane's subclip and essence-mark lists (the preview's)
    // tell the table delegate what is chosen in them, until detached.
    void attachMetadataLists();
    void detachMetadataLists();
    void setUpImportButton() override;
    void addFullResolutionProxyRequest(std::shared_ptr<LumoMediaObject> const& clip,
                                       std::shared_ptr<QuickTime::QTMovie> const& movie) override;
    void setPosterFrameFromMovie(std::int64_t frame, std::shared_ptr<LumoMediaObject> const& clip,
                                 std::shared_ptr<QuickTime::QTMovie> const& movie) override;
    // --- the clip area: selection, list and grid, status filter, preview, thumbnails, deleting, copying ---
    using Clip = std::shared_ptr<LumoMediaObject>;
    using InOutController = AppKit::ArrayController<std::shared_ptr<LumoSubclip>>;
    // The filter of the clips by their status: what it lets through, and
    // its text form for logs and tests.
    struct ClipsFilter {
        std::string text;
        std::function<bool(Clip const&)> matches;
    };
    // Outlets set directly stand in for the window's, as above.
    void setClipsScroll(ClipsScrollOutlet* outlet) { clipsScroll_ = outlet; }
    void setClipsGrid(ClipsGridOutlet* outlet) { clipsGrid_ = outlet; }
    void setClipsTable(ClipsTableOutlet* outlet) { clipsTable_ = outlet; }
    void setPreviewContainer(PreviewContainerOutlet* outlet) { previewContainer_ = outlet; }
    void setInOutController(InOutController* controller) { inOutController_ = controller; }
    ClipsScrollOutlet* clipsScroll() const;
    ClipsGridOutlet* clipsGrid() const;
    ClipsTableOutlet* clipsTable() const;
    PreviewContainerOutlet* previewContainer() const;
    InOutController* inOutController() const;
    // While set, the preview follows the selection at once rather than on
    // the next pass.
    void setApplicationIsLaunching(bool launching) { applicationIsLaunching_ = launching; }

    Source currentlySelectedSource();
    std::shared_ptr<LumoSubclip> currentSelectedSubclip();
    // The one selected clip; with several, the clip of the selected in/out
    // point; null otherwise.
    Clip currentlySelectedFile();
    // The clips of the folder sources among them, in order.
    Clips clipsFromSources(Sources const& sources);
    Clips clipsFromCurrentlySelectedSources();
    bool anyHaveWorkItems(Clips const& clips);
    bool canDeleteSelectedClips();
    bool canFetchProxiesForClips(Clips const& clips);
    bool canFetchProxiesForSelectedClips();
    bool canFetchProxiesForAllClips();
    void cancelTasksOfCurrentlySelectedFiles();
    void setFilesSortDescriptors(std::vector<AppKit::SortDescriptor<Clip>> descriptors);
    // Selects the clips of the selected sources at those paths; with none
    // found the selection stays.
    void selectClipsWithPathsInCurrentSources(std::vector<std::string> const& paths);

    // The list and the grid, after "FileDisplayMode".
    void switchToListView();
    void switchToImageView();
    void sliderDidBeginTracking();
    void sliderDidEndTracking();
    bool temporarilyShowingImageView() const { return temporarilyShowingImageView_; }
    // Shows the clip again (all clips when null) in the view shown.
    void tickleListView(LumoMediaObject const* clip);
    void tickleImageView(LumoMediaObject const* clip);

    // The status filter: a change within 0.25 s of another filters once.
    void resetClipsFilter();
    void resetClipsFilterNow();
    static ClipsFilter clipsFilterPredicate();
    void rearrangeClipsTable();

    // The preview pane follows the current clip.
    void updateProxyView();
    void updateProxyViewNow();
    void clearProxyViewNow();
    // For the grid, and for the list when a row was clicked.
    void imageViewWasDoubleClicked(bool fromList);

    // The clip's key frame, and its thumbnail from that frame of its proxy.
    void setPosterFrameToFrame(std::int64_t frame, LumoMediaObject& clip);
    void setPosterFrameToFrame(std::int64_t frame, LumoMediaObject& clip, QuickTime::QTMovie& movie);
    // One request a pass of the run loop.
    void addThumbnailUpdateRequestForClip(Clip const& clip, std::int64_t frame, bool disposeMovie);
    // The movie becomes the clip's preview once it has loaded.
    void addFullResolutionProxyRequestForClip(Clip const& clip, std::shared_ptr<QuickTime::QTMovie> const& movie);
    std::size_t pendingThumbnailUpdates() const;
    std::size_t pendingFullResolutionProxies() const;

    // Asks, then deletes the selected clips their sources let go.
    void deleteSelectedClips();
    // The visible columns, or the in/out points with Alt held.
    void copyClipSelectionToClipboard();
    void copyClipDescriptionsToClipboard(Clips const& clips);
    void copyClipSubclipsToClipboard(Clips const& clips);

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
    Entries allCheckedWholeSubclips() override;
    Entries allCheckedSubclips() override;
    bool inOutSortOrder() override { return true; }
    std::optional<std::string> finalCutProProjectName() override { return finalCutProProjectName_; }
    std::uint64_t currentModifierFlags() override;
    void switchToPreferencesTab(int index) override;
    void updateTaskManagerWindow() override;
    // What the browser's actions ask (LumoAppDelegate+Menus.cpp).
    std::shared_ptr<LumoMediaObject> currentClip() override;
    Responder firstResponderKind() override;
    void cancelWorkOfSource(std::shared_ptr<MXFSource> const& source, bool interactive) override;
    void waitUntilSourcesIdle(Sources const& sources, std::function<void(Sources const&)> continuation) override;
    bool removeSourceFromList(std::shared_ptr<MXFSource> const& source, bool offerToDelete, bool allowBusy) override;
    void ejectSourceFromList(std::shared_ptr<MXFSource> const& source, bool savingChanges) override;
    bool saveSourceChanges(MXFFileSource& source, std::optional<Clips> const& clips) override;
    void redrawSourceCell(std::shared_ptr<MXFSource> const& source) override;
    // The browser's actions that reach windows and panels (LumoAppDelegate+Actions.cpp).
    void runBrowserAction(void (LumoActionsCategory::*action)());
    void addFilesAndFoldersForPaths(std::vector<std::string> const& paths) override;
    void selectClipsAtPaths(std::vector<std::string> const& paths) override;
    void showRenameSourceDialog(std::shared_ptr<MXFSource> const& source) override;
    std::optional<Foundation::Dictionary> runPageLayoutPanel(std::optional<Foundation::Dictionary> const& stored) override;
    void printBrowserClips(double margins, bool verticallyCentred) override;
    void showAboutPanel(std::string const& name, std::string const& version) override;
    bool browserWindowIsVisible() override;
    void setBrowserWindowShown(bool shown) override;
    void showPreferencesWindow() override;
    void stopModalWithCode(int code) override;
    Frame browserWindowFrame() override;
    Frame browserWindowMinimumSize() override;
    Frame activityWindowFrame() override;
    Frame screensAvailableUnion() override;
    void animateBrowserToFrame(Frame const& frame) override;
    void showActivityWindowAtFrame(Frame const& frame) override;
    // The subclip (frames and display timecodes) of the preview's selection;
    // null without a movie or a clip in the preview (LumoAppDelegate+Timecode.cpp).
    std::shared_ptr<LumoSubclip> currentSubclip();
    // The main menu's controller; null before the menu is made.
    LumoMenusController* menusController() const { return menusController_.get(); }
    // The main menu and its controller as launching makes them, for a
    // delegate that is not launched (tests of its menus); once.
    void makeMainMenuOnce(AppKit::Application& application);
    // Exports the proxies of the selected clips that have one, through the
    // panels of the moment (LumoAppDelegate+Export.cpp).
    void copyProxyOfSelectedClips();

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

protected:
    // Views bound to a key that follows from another are refreshed when the
    // other changes: "playbackRateDisplay" follows "playbackRate", the Final
    // Cut Pro checkbox's title and colour follow "sendToFinalCutProject".
    std::span<KeyDependency const> keyDependencies() const override;

private:
    struct WaitEntry {
        FileSources sources;
        SourcesContinuation continuation;
    };

    void makeMainMenu(AppKit::Application& application);
    // The File menu's source, page set-up and print items, the Help menu's
    // about item, and their validation (none: not one of them).
    void addActionMenuItems(AppKit::Menu& file);
    std::optional<bool> validateActionMenuItem(AppKit::MenuItem& item);
    void bindMenu(QMenuBar* bar);
    // The menus controller over the delegate, and the menus it sends to.
    void makeMenusController();
    void registerListeners();
    // The library of workers' lookups follows the list.
    void sourcesChanged();
    void showClipsOfSelectedSources();

    WindowMaker makeBrowserWindow_;
    SheetMaker makeProgressSheet_;
    std::shared_ptr<AppKit::Menu> mainMenu_;
    std::unique_ptr<AppKit::Window> browser_;
    std::unique_ptr<QMenuBar> windowlessBar_;
    AppKit::QtMenuBinding* binding_ = nullptr;
    std::shared_ptr<LumoMenusHost> menusHost_;
    std::shared_ptr<LumoMenusController> menusController_;

    SourcesController sourcesController_;
    FilesController filesController_;
    bool showingOverrideClips_ = false;
    std::unique_ptr<LumoProgressSheetController> progressSheetController_;
    std::vector<WaitEntry> sourceWaitingArray_;
    std::optional<Foundation::RunLoop::TimerId> sourceWaitingTimer_;
    bool inhibitAutoTaskCreation_ = false;
    // When the source now adding clips began, on the run loop's clock.
    std::optional<Foundation::RunLoop::TimePoint> addingStarted_;
    // The selected source whose clips are being listed for the first time:
    // the clips area shows that it is loading until the batch ends.
    MXFFileSource const* loadingClipsOf_ = nullptr;

    SourcesTableOutlet* sourcesTable_ = nullptr;
    ButtonOutlet* ejectRemoveButton_ = nullptr;
    // The import button's setup shown now, and the modifiers of the click
    // being handled (the category reads them as the current ones).
    std::shared_ptr<LumoImportButtonSetup const> importButtonSetup_;
    std::optional<std::uint64_t> importButtonClickFlags_;
    void observeImportButton();
    void attachImportButton();
    void updateImportButtonEnabled();
    PreviewPlayerOutlet* previewPlayer_ = nullptr;
    std::function<void(Source const&)> sourceWasAdded_;
    std::function<bool()> isActive_;

    std::vector<Foundation::NotificationCenter::Observation> observations_;
    std::shared_ptr<LumoNotificationsCategory> notifications_;
    std::shared_ptr<LumoTableViewDelegateCategory> tableViewDelegate_;
    SourcesSelectionEvent sourcesTableEvent_ = SourcesSelectionEvent::None;
    bool clipsLoading_ = false;
    std::vector<std::uint64_t> bindings_;

    // --- device handling and the browse server -------------------------------------------------
    void devicePerformOnMain(void (LumoAppDelegate::*handler)(Foundation::Notification const&),
                             Foundation::Notification const& notification);
    std::vector<Foundation::NotificationCenter::Observation> deviceObservations_;
    std::optional<Foundation::UserDefaults::Observation> autoAddObservation_;
    bool deviceMonitorStarted_ = false;
    std::shared_ptr<LumoDistributedObjects> browseServer_;
    std::unique_ptr<LumoBackgroundQueue> conversionNaming_;
    std::function<Interapp::Bus()> browseServerBus_;
    std::function<Interapp::Bus()> fileManagerBus_;
    std::vector<Foundation::NotificationCenter::Observation> distributedObservations_;
    std::vector<std::string> finalCutProProjectNames_;
    std::optional<std::string> finalCutProProjectName_;
    // The clip search and the field showing it.
    std::shared_ptr<LumoSearchCategory> search_;
    std::vector<std::uint64_t> searchBindings_;
    SearchFieldOutlet* searchField_ = nullptr;
    // --- the clip area ---
    struct ThumbnailRequest {
        Clip file;
        std::int64_t frame = 0;
        bool disposeMovie = false;
        bool operator==(ThumbnailRequest const&) const = default;
    };
    struct FullResolutionRequest {
        std::shared_ptr<QuickTime::QTMovie> movie;
        Clip clip;
        bool operator==(FullResolutionRequest const&) const = default;
    };
    void observeClipArea();
    // The window's clip views over the clips controller.
    void attachClipArea();
    void thumbnailUpdateTask(ThumbnailRequest const& request);
    void fullResolutionProxyTask();
    void scheduleFullResolutionTimer(bool everyPass);
    ClipsScrollOutlet* clipsScroll_ = nullptr;
    ClipsGridOutlet* clipsGrid_ = nullptr;
    ClipsTableOutlet* clipsTable_ = nullptr;
    PreviewContainerOutlet* previewContainer_ = nullptr;
    InOutController* inOutController_ = nullptr;
    bool temporarilyShowingImageView_ = false;
    std::optional<Foundation::RunLoop::TimerId> filterTimer_;
    std::optional<Foundation::RunLoop::TimerId> proxyViewTimer_;
    std::unique_ptr<LumoDeferredTasks<ThumbnailRequest>> thumbnailUpdateTasks_;
    std::vector<FullResolutionRequest> fullResolutionProxyTasks_;
    std::optional<Foundation::RunLoop::TimerId> fullResolutionTimer_;
    bool fullResolutionTimerEveryPass_ = false;
    std::vector<std::uint64_t> clipAreaBindings_;
    std::vector<std::pair<Foundation::Observable*, std::uint64_t>> metadataListBindings_;
    // Last, so that it runs first when the delegate goes.
    struct ClipAreaDetach {
        std::function<void()> run;
        ~ClipAreaDetach()
        {
            if (run)
                run();
        }
    } clipAreaDetach_;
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
    // The full-resolution imports running or queued, not cancelled.
    static int countWorkingImports(LumoConversionWorker const& worker);
    StepObserver stepObserver_;
    bool showWindowOnApplicationActivate_ = true;
    // The Activity panel shown at launch without a stored frame waits for
    // the browser's place.
    bool arrangeActivityWhenBrowserIsKey_ = false;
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
    // --- start-up ---
    friend class LumoAppDelegateStartupServices;
    void makeStartupCategory();
    std::unique_ptr<LumoStartupServices> startupServices_;
    std::unique_ptr<LumoStartupCategory> startup_;
};
