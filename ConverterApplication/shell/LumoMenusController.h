// The main menu's File, View, Clip, Window, image-options and status menus,
// and the columns and sort-by submenus: every item carries a tag, and one
// controller runs an item by its tag on the current selection and enables,
// retitles and ticks it from that selection. It holds nothing of its own but
// its two submenu copies; what it reads and does goes through a host (the
// application delegate's adapter in the program, a recording double in the
// tests).
#pragma once

#include "Platform/AppKit/Menu.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LumoMediaObject;
class MXFFileSource;

// The tags the main menu's items carry.
enum LumoMenuTag : int {
    LumoMenuTagDefaultColumns = 1000,
    LumoMenuTagListMode = 2000,
    LumoMenuTagImageMode = 2001,
    LumoMenuTagFullScreen = 2003,
    LumoMenuTagViewUnused = 3000,
    LumoMenuTagViewPosterFrame = 4001,
    LumoMenuTagFetchProxies = 5000,
    LumoMenuTagFetchMetadata = 5001,
    LumoMenuTagCancelTasks = 6000,
    LumoMenuTagEjectRemove = 6001,
    LumoMenuTagDeleteClips = 6003,
    LumoMenuTagImportSelected = 7000,
    LumoMenuTagImportChecked = 7001,
    LumoMenuTagImportCheckedSubclips = 7002,
    LumoMenuTagBrowserWindow = 8000,
    LumoMenuTagActivityWindow = 8001,
    LumoMenuTagViewAlways = 9000,
    LumoMenuTagSetPosterFrame = 10003,
    LumoMenuTagExportProxies = 10004,
    LumoMenuTagClearSubclips = 10006,
    LumoMenuTagSubclipsFromMarks = 10007,
    LumoMenuTagGotoPosterFrame = 10008,
    LumoMenuTagRevertClipChanges = 10009,
    LumoMenuTagImageOptions = 11000,
    LumoMenuTagColumns = 11001,
    LumoMenuTagReveal = 13000,
    LumoMenuTagConnect = 13001,
    LumoMenuTagImportLog = 14000,
    LumoMenuTagExportLog = 14001,
    LumoMenuTagSaveChanges = 14002,
    LumoMenuTagRevertChanges = 14003,
    LumoMenuTagStatus = 15000,
    LumoMenuTagStatusOK = 15001,
    LumoMenuTagStatusKeep = 15002,
    LumoMenuTagStatusNone = 15003,
    LumoMenuTagStatusNG = 15004,
};

// What the menus ask the delegate to do (each sent with no sender).
enum class LumoMenuAction {
    RefetchProxySelectedSources,
    RefetchProxySelectedClips,
    RefreshCacheOfSelectedSources,
    RefreshCacheOfSelectedClips,
    CancelTasksOfCurrentlySelectedFiles,
    CancelTasksForSources,
    DeleteSelectedClips,
    RevealSelectedObjectInFinder,
    ConnectCurrentSource,
    ImportLoggingDocument,
    SaveLoggingDocument,
    SaveChangesOfSelectedSources,
    SaveChangesOfSelectedClips,
    RevertSelectedSourcesChanges,
    RevertSelectedClipChanges,
    SetPosterFrame,
    EnterFullScreenMode,
    SetPosterFrameOfSelectedClip,
    CopyProxyOfSelectedClips,
    ClearSubclipsOfSelectedClips,
    MakeSubclipsFromEssenceMarksOfSelectedClips,
    GotoPosterFrame,
    ShowBrowserWindow,
    ShowTaskManagerWindow,
    RemoveSelectedSources,
    EjectSelectedSources,
    ImportSelectedClips,
    ImportAllCheckedClips,
    ImportAllCheckedSubclips,
    ShowHelp,
};
// The action's name as the delegate's member is called.
char const* lumoMenuActionName(LumoMenuAction action);

// The focused view, as the delegate's currentlySelectedView answers.
enum class LumoFocusedView { Other = 0, SourcesList = 1, ThumbnailGrid = 2, ClipsList = 3 };

// One key of the clip list's order, as the sort descriptors hold it.
struct LumoClipSort {
    std::string key;
    std::string selector = "compare:";
    bool ascending = true;
    friend bool operator==(LumoClipSort const&, LumoClipSort const&) = default;
};

class LumoMenusHost {
public:
    using Clip = std::shared_ptr<LumoMediaObject>;
    using Clips = std::vector<Clip>;
    using Source = std::shared_ptr<MXFFileSource>;
    using Sources = std::vector<Source>;

    // What the menus read of one clip.
    struct ClipFacts {
        bool sourceAvailable = false;
        std::size_t tasks = 0;
        bool canSaveChanges = false;
        // 2: a proxy exists in the persistent cache.
        std::int32_t proxyConversionStatus = 0;
        bool hasEditableInOutPoints = false;
        bool hasEssenceMarks = false;
        bool hasMetadataEdits = false;
        bool canSupportFullScreen = false;
        bool isAvailableForImport = false;
        // The display metadata's status; none without one.
        std::optional<std::string> status;
    };
    // What the menus read of one source.
    struct SourceFacts {
        bool available = false;
        bool ejectable = false;
        bool hasPath = false;
        int workItems = 0;
        // Its worker runs or holds work.
        bool hasWorkingItems = false;
        bool canSaveChanges = false;
        bool hasUnsavedChanges = false;
        bool hasOnMediaMetadata = false;
        std::int64_t changedClips = 0;
    };

    virtual ~LumoMenusHost() = default;

    virtual LumoFocusedView currentlySelectedView() = 0;
    virtual Clips selectedClips() = 0;
    virtual Sources selectedSources() = 0;
    virtual ClipFacts factsOfClip(LumoMediaObject& clip) = 0;
    virtual SourceFacts factsOfSource(MXFFileSource& source) = 0;
    // The clip's source finds the clip's file on its medium.
    virtual bool clipExistsOnDisc(LumoMediaObject& clip) = 0;
    // The clip the preview shows of the selection (the one selected clip),
    // null for none; whether it has a proxy movie.
    virtual Clip currentlySelectedFile() = 0;
    virtual bool clipHasProxyMovie(LumoMediaObject& clip) = 0;

    virtual bool canFetchProxiesForAllClips() = 0;
    virtual bool canFetchProxiesForSelectedClips() = 0;
    virtual bool canDeleteSelectedClips() = 0;
    virtual bool anyHaveWorkItems(Clips const& clips) = 0;
    // The File menu's import items are enabled as the import button is for
    // the same choice of clips: the selection, every listed clip, every
    // listed clip with subclips.
    virtual bool importMenuItemEnabled() = 0;
    virtual bool importAllCheckedClipsMenuItemEnabled() = 0;
    virtual bool importAllCheckedSubclipsMenuItemEnabled() = 0;

    // The browser's Eject/Remove button: its title, whether it is enabled,
    // and its action (what the menu item runs).
    virtual std::string ejectRemoveButtonTitle() = 0;
    virtual bool ejectRemoveButtonEnabled() = 0;
    virtual void pressEjectRemoveButton() = 0;

    // "FileDisplayMode" of the shared defaults.
    virtual bool listFileDisplayMode() = 0;
    virtual bool imageFileDisplayMode() = 0;
    virtual void setListFileDisplayMode() = 0;
    virtual void setImageFileDisplayMode() = 0;

    // The clips list: its column of a tag, the sort description of a column
    // (its "key" and its "selector", empty for the default comparison), its
    // default order, whether a column is shown; none where the list has none.
    struct SortDescription {
        std::string key;
        std::string selector;
    };
    virtual std::optional<std::string> columnIdentifierFromTag(int tag) = 0;
    virtual std::optional<SortDescription> sortDescriptionOfColumn(std::string const& identifier) = 0;
    virtual std::vector<LumoClipSort> defaultSortDescriptors() = 0;
    virtual bool columnActiveWithIdentifier(std::string const& identifier) = 0;
    virtual void toggleColumn(std::string const& identifier) = 0;
    virtual void setColumnsLayoutToDefault() = 0;
    // The delegate's files sort descriptors.
    virtual std::vector<LumoClipSort> filesSortDescriptors() = 0;
    virtual void setFilesSortDescriptors(std::vector<LumoClipSort> const& descriptors) = 0;
    // The clips list's column menu, which set-up copies; none without a list.
    virtual std::shared_ptr<AppKit::Menu> clipsColumnMenu() = 0;

    // The image options' switches in the shared defaults.
    virtual bool imageOption(std::string const& key) = 0;
    virtual void setImageOption(std::string const& key, bool on) = 0;

    // Sets the clip's display status.
    virtual void setClipStatus(LumoMediaObject& clip, std::string const& status) = 0;

    // What the cache refresh of sources asks.
    virtual void cancelTasksForSourceNonInteractive(MXFFileSource& source) = 0;
    virtual void clearProxyViewNow() = 0;
    virtual void startClearingProgressSheet(std::string const& name) = 0;
    virtual void endProgressSheet() = 0;
    virtual void clearOfflineCache(MXFFileSource& source) = 0;
    virtual void refreshSource(Source const& source) = 0;
    virtual std::string displayNameOfSource(MXFFileSource& source) = 0;

    // What refreshing cached data does: the clips drop their transient
    // data and their sources are told (the preview, the metadata views, the
    // list and the grid follow); their sources fetch it again; a source's
    // clips; a source's own metadata read again from its medium.
    virtual std::string displayNameOfClip(LumoMediaObject& clip) = 0;
    virtual void prepareClipsForRefresh(Clips const& clips) = 0;
    virtual void synchroniseSourcesOfClips(Clips const& clips) = 0;
    virtual Clips clipsOfSource(MXFFileSource& source) = 0;
    virtual void resetSourceMetadata(MXFFileSource& source) = 0;

    // What fetching proxies again does: the source checks its medium for
    // import; the clip's proxy leaves the shared cache; a new proxy
    // conversion of the clip is queued on its source's worker.
    virtual void synchroniseForImport(MXFFileSource& source) = 0;
    virtual void removeCachedProxy(LumoMediaObject& clip) = 0;
    virtual void scheduleProxyConversion(MXFFileSource& source, LumoMediaObject& clip) = 0;
    // The clip's source; null for none.
    virtual MXFFileSource* sourceOfClip(LumoMediaObject& clip) = 0;

    // Whether the source's folder lies on a removable volume; shows it in
    // the desktop's file manager.
    virtual bool sourceIsOnRemovableVolume(MXFFileSource& source) = 0;
    virtual void revealSource(MXFFileSource& source) = 0;

    virtual void perform(LumoMenuAction action) = 0;
};

class LumoMenusController : public AppKit::MenuValidator, public std::enable_shared_from_this<LumoMenusController> {
public:
    using Clips = LumoMenusHost::Clips;
    using Sources = LumoMenusHost::Sources;

    explicit LumoMenusController(LumoMenusHost& host) : host_(host) {}

    // The menus the main menu holds, which validation tells apart.
    std::shared_ptr<AppKit::Menu> fileMenu, viewMenu, clipMenu, windowMenu, hudMenu, statusMenu;
    std::shared_ptr<AppKit::MenuItem> columnsMenuItem, sortByMenuItem, hudMenuItem;

    // Builds the File, Edit, View, Clip, Window and Help menus into the
    // main menu, each item with its tag and sent to this controller (the
    // Edit menu's Copy runs `copy`). The File menu ends with a separator,
    // for the owner's Quit.
    void buildMainMenu(AppKit::Menu& mainMenu, AppKit::MenuItem::Action copy);

    // Once the clips list exists: the columns and sort-by copies of its
    // column menu, and the log items taken out of the File menu.
    void setupColumnsAndSortByMenu();
    std::shared_ptr<AppKit::Menu> const& columnsMenu() const { return columnsMenu_; }
    std::shared_ptr<AppKit::Menu> const& sortByMenu() const { return sortByMenu_; }

    // Dispatch on the item's tag.
    void fileMenuItemAction(AppKit::MenuItem& item);
    void viewMenuItemAction(AppKit::MenuItem& item);
    void clipMenuItemAction(AppKit::MenuItem& item);
    void windowMenuItemAction(AppKit::MenuItem& item);
    void statusMenuAction(AppKit::MenuItem& item);
    void columnsMenuItemAction(AppKit::MenuItem& item);
    void sortbyMenuItemAction(AppKit::MenuItem& item);

    // Source by source in selection order, stopping at the first Cancel:
    // busy ones asked to cancel their work, available ones whether to update
    // or refresh their cache (a refresh clears it first), then refreshed.
    void refreshCacheMenuItemAction();
    void setStatusOnClips(std::string const& status);
    // Drops and fetches again the cached data of the selected clips, or of
    // the selected sources' clips, after asking about unavailable sources,
    // missing clips and unsaved changes; Cancel changes nothing.
    void refreshCacheOfSelectedClips();
    // The clips' sources are synchronised for import; every clip of an
    // available source loses its cached proxy and gets a new conversion.
    // Nothing for no clips.
    void refetchProxies(Clips const& clips);
    void refreshCacheOfSelectedSources();
    static bool menuItemIsEqualToStatus(int tag, std::optional<std::string> const& status);

    bool validateMenuItem(AppKit::MenuItem& item) override;
    bool validateFileMenuItem(AppKit::MenuItem& item);
    bool validateViewMenuItem(AppKit::MenuItem& item);
    bool validateClipMenuItem(AppKit::MenuItem& item);
    bool validateSortByMenuItem(AppKit::MenuItem& item);
    bool validateImageOptionsMenuItem(AppKit::MenuItem& item);
    bool validateListColumnsMenuItem(AppKit::MenuItem& item);
    bool validateStatusMenuItem(AppKit::MenuItem& item);

    // --- logic and validation the contextual menus share --------------------------------------
    // The clips whose proxy is in the persistent cache.
    Clips filterClipsWithExportableProxies(Clips const& clips);
    // Not empty, every clip's source available and no clip with tasks.
    bool validateFetchMetadataMenuItemForClips(Clips const& clips);
    // Not empty, every source available and none with work items.
    bool validateFetchMetadataMenuItemForSources(Sources const& sources);
    static std::string titleOfFetchMetadataMenuItemForClips(std::size_t count);
    static std::string titleOfFetchMetadataMenuItemForSources(std::size_t count);
    static std::string invalidatedTitleOfFetchMetadataMenuItemForClips(std::size_t count);
    static std::string invalidatedTitleOfFetchMetadataMenuItemForSources(std::size_t count);
    static std::string titleOfFetchMetadataContextualMenuItem();

    // --- the contextual menus of the clip views and of the sources list ----------------------
    // Null without a selected clip (or source). Groups whose items all
    // stay out leave no separator behind.
    std::shared_ptr<AppKit::Menu> contextualMenuForSelectedFiles();
    std::shared_ptr<AppKit::Menu> contextualMenuForSource();
    // A separator unless the menu is empty or already ends with one.
    static void addSeparator(AppKit::Menu& menu);
    static void removeSpuriousLastSeparator(AppKit::Menu& menu);

private:
    // Refreshing: false where it stopped.
    bool checkClipsForRefresh(Clips const& clips);
    bool clearCacheForClipsForRefresh(Clips const& clips, bool changesConfirmed);
    bool refreshCacheOfClips(Clips const& clips, bool check, bool changesConfirmed);
    AppKit::MenuItem::Action sendingTo(void (LumoMenusController::*member)(AppKit::MenuItem&));
    // The column an item of the columns copy stands for.
    std::optional<std::string> columnOfItem(AppKit::MenuItem const& item);
    // The clips list's column menu copied into `copy`, each item sending
    // `action`.
    void copyColumnMenu(AppKit::Menu& copy, AppKit::MenuItem::Action action) const;

    LumoMenusHost& host_;
    std::shared_ptr<AppKit::Menu> columnsMenu_;
    std::shared_ptr<AppKit::Menu> sortByMenu_;
};
