// The main menu of the program: the menus controller reads the browser's
// selection and runs its items through the delegate, and the browser's
// actions (LumoActionsCategory) through the delegate's services.
#include "ConverterApplication/shell/LumoAppDelegate.h"

#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"
#include "ConverterApplication/core/media/clips/LumoClipProperties.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/actions/LumoActionsCategory.h"
#include "ConverterApplication/core/actions/LumoImportCategory.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/shell/LumoMenusController.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "Foundation/Exception.h"
#include "Platform/AppKit/PanelPresenter.h"
#include "Platform/AppKit/Window.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace {

using Clip = std::shared_ptr<LumoMediaObject>;

// The clips list's order compares the display metadata's values: numbers as
// numbers, texts as texts (without case for a case-insensitive selector),
// missing values first.
int appDelegateMenusCompare(Clip const& a, Clip const& b, std::string const& key, bool ignoringCase)
{
    // Both values are read afresh for each comparison, so an order made with this function follows
    // the metadata as it stands at the moment of sorting.
    auto const left = a->displayMetadata().valueForKey(key);
    auto const right = b->displayMetadata().valueForKey(key);
    bool const hasLeft = left && !left->isNull(), hasRight = right && !right->isNull();
    // A stored null counts as missing. Two missing values are equal, which keeps the ordering
    // consistent; if only the left one is missing the answer is -1, which puts it first.
    if (!hasLeft || !hasRight)
        return hasLeft == hasRight ? 0 : (hasLeft ? 1 : -1);
    // Integers and reals meet as doubles, so an integer 2 sorts before a real 2.5. Any other kind
    // gives no number and leaves the pair to the text comparison.
    auto const number = [](Foundation::Value const& value) -> std::optional<double> {
        if (value.is<std::int64_t>())
            return static_cast<double>(value.as<std::int64_t>());
        if (value.is<double>())
            return value.as<double>();
        return std::nullopt;
    };
    // Numbers are compared only when both sides are numbers. In a mixed pair such as 5 and "A1"
    // the number becomes an empty text below, and so sorts before "A1".
    if (auto const x = number(*left), y = number(*right); x && y)
        return *x < *y ? -1 : (*y < *x ? 1 : 0);
    auto text = [ignoringCase](Foundation::Value const& value) {
        std::string shown = value.is<std::string>() ? value.as<std::string>() : std::string();
        // The character goes in as unsigned because tolower is undefined for negative values,
        // which bytes above 127 can be where char is signed. The folding works byte by byte, so a
        // letter of several bytes is not folded as a whole.
        if (ignoringCase)
            std::transform(shown.begin(), shown.end(), shown.begin(), [](unsigned char c) { return std::tolower(c); });
        return shown;
    };
    int const order = text(*left).compare(text(*right));
    // The string comparison promises only a sign, so it is reduced to the same -1, 0 and 1 that
    // the other branches return.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace

// The menus controller sees the browser only through this host. Its queries read the delegate,
// clips, sources and defaults at the time of asking and keep no copy, so the menus follow the
// current state. Chosen items come back through perform, which sends them on to the delegate or to
// an action category. The host holds the delegate by reference and the controller weakly, so it
// keeps neither alive.
class LumoAppDelegateMenusHost : public LumoMenusHost {
public:
    explicit LumoAppDelegateMenusHost(LumoAppDelegate& delegate) : delegate_(delegate) {}

    LumoFocusedView currentlySelectedView() override
    {
        // There is no default label, so a compiler that warns about unhandled enumerators points
        // here when a responder kind is added.
        switch (delegate_.firstResponderKind()) {
        case LumoAppDelegateServices::Responder::SourcesTable:
            return LumoFocusedView::SourcesList;
        case LumoAppDelegateServices::Responder::ThumbnailGrid:
            return LumoFocusedView::ThumbnailGrid;
        case LumoAppDelegateServices::Responder::ClipsTable:
            return LumoFocusedView::ClipsList;
        case LumoAppDelegateServices::Responder::Other:
            break;
        }
        return LumoFocusedView::Other;
    }
    Clips selectedClips() override { return delegate_.currentlySelectedFiles(); }
    Sources selectedSources() override { return delegate_.sourcesController().selectedObjects(); }
    ClipFacts factsOfClip(LumoMediaObject& clip) override
    {
        // The facts are a snapshot for one validation, not a live view. A clip without a source is
        // reported as having its source unavailable.
        ClipFacts facts;
        MXFFileSource* const source = clip.source();
        facts.sourceAvailable = source != nullptr && source->isAvailable();
        facts.tasks = clip.countTasks();
        facts.canSaveChanges = clip.canSaveChanges();
        facts.proxyConversionStatus = clip.proxyConversionStatus();
        facts.hasEditableInOutPoints = clip.hasEditableInOutPoints();
        facts.hasEssenceMarks = clip.hasEssenceMarks();
        facts.hasMetadataEdits = clip.hasMetadataEdits();
        facts.canSupportFullScreen = clip.canSupportFullScreen();
        facts.isAvailableForImport = clip.isAvailableForImport();
        // The status is filled in only when the metadata holds a text; otherwise the field keeps
        // its default.
        if (auto const status = clip.displayMetadata().valueForKey("clipStatus"); status && status->is<std::string>())
            facts.status = status->as<std::string>();
        return facts;
    }
    SourceFacts factsOfSource(MXFFileSource& source) override
    {
        SourceFacts facts;
        facts.available = source.isAvailable();
        facts.ejectable = source.isEjectable();
        facts.hasPath = source.pathNoValidate().has_value();
        facts.workItems = source.countWorkItems();
        // The worker may be absent, and a source without one counts as having nothing in work.
        std::shared_ptr<LumoConversionWorker> const worker = source.worker();
        facts.hasWorkingItems = worker && worker->hasWorkingItems();
        facts.canSaveChanges = source.canSaveChanges();
        facts.hasUnsavedChanges = source.hasUnsavedChanges();
        facts.hasOnMediaMetadata = source.hasOnMediaMetadata();
        facts.changedClips = source.countChangedClips();
        return facts;
    }
    bool clipExistsOnDisc(LumoMediaObject& clip) override
    {
        return clip.source() != nullptr && clip.source()->clipExistsOnDisc(clip);
    }
    Clip currentlySelectedFile() override { return delegate_.currentlySelectedFile(); }
    bool clipHasProxyMovie(LumoMediaObject& clip) override { return clip.proxyMovie() != nullptr; }
    bool canFetchProxiesForAllClips() override { return delegate_.canFetchProxiesForAllClips(); }
    bool canFetchProxiesForSelectedClips() override { return delegate_.canFetchProxiesForSelectedClips(); }
    bool canDeleteSelectedClips() override { return delegate_.canDeleteSelectedClips(); }
    bool anyHaveWorkItems(Clips const& clips) override { return delegate_.anyHaveWorkItems(clips); }
    // The import category is made anew for each query, here and in the two below, so nothing is
    // carried from one validation to the next.
    bool importMenuItemEnabled() override { return LumoImportCategory(delegate_).importMenuItemEnabled(); }
    bool importAllCheckedClipsMenuItemEnabled() override
    {
        return LumoImportCategory(delegate_).importAllCheckedClipsMenuItemEnabled();
    }
    bool importAllCheckedSubclipsMenuItemEnabled() override
    {
        return LumoImportCategory(delegate_).importAllCheckedSubclipsMenuItemEnabled();
    }

    std::string ejectRemoveButtonTitle() override
    {
        // The menu item borrows title and state from the button in the window. Without a button
        // the title is empty, and the query below answers disabled.
        ButtonOutlet* const button = delegate_.ejectRemoveButton();
        return button ? button->title() : std::string();
    }
    bool ejectRemoveButtonEnabled() override
    {
        ButtonOutlet* const button = delegate_.ejectRemoveButton();
        return button && button->isEnabled();
    }
    // What the button runs for its title.
    void pressEjectRemoveButton() override
    {
        // The shown title decides which of the two actions runs. The text compared here must
        // therefore stay the same localized key that titles the button; if only one of them is
        // changed, Remove would take the eject branch.
        if (ejectRemoveButtonTitle() == lumoLocalized("<not localized - Remove>"))
            delegate_.removeSelectedSources();
        else
            delegate_.ejectSelectedSources();
    }

    bool listFileDisplayMode() override { return LumoDefaults::sharedDefaults().listFileDisplayMode(); }
    bool imageFileDisplayMode() override { return LumoDefaults::sharedDefaults().imageFileDisplayMode(); }
    void setListFileDisplayMode() override { LumoDefaults::sharedDefaults().setListFileDisplayMode(); }
    void setImageFileDisplayMode() override { LumoDefaults::sharedDefaults().setImageFileDisplayMode(); }

    // The clips list's column menu and its queries, in grid mode as in list
    // mode: the table is there in both.
    std::optional<std::string> columnIdentifierFromTag(int tag) override
    {
        ClipsTableOutlet* const table = delegate_.clipsTable();
        return table ? table->columnIdentifierFromTag(tag) : std::nullopt;
    }
    std::optional<SortDescription> sortDescriptionOfColumn(std::string const& identifier) override
    {
        ClipsTableOutlet* const table = delegate_.clipsTable();
        if (!table)
            return std::nullopt;
        // Two cases end without a sort description: no clips table, and a column the table gives
        // no sort key for.
        std::optional<ClipsTableOutlet::SortKey> const key = table->sortKeyOfColumn(identifier);
        if (!key)
            return std::nullopt;
        return SortDescription{key->key, key->selector};
    }
    std::vector<LumoClipSort> defaultSortDescriptors() override
    {
        return plain(LumoAppDelegate::defaultClipSortDescriptors());
    }
    bool columnActiveWithIdentifier(std::string const& identifier) override
    {
        ClipsTableOutlet* const table = delegate_.clipsTable();
        return table && table->columnShown(identifier);
    }
    void toggleColumn(std::string const& identifier) override
    {
        if (ClipsTableOutlet* const table = delegate_.clipsTable())
            table->toggleColumn(identifier);
    }
    void setColumnsLayoutToDefault() override
    {
        if (ClipsTableOutlet* const table = delegate_.clipsTable())
            table->setColumnsLayoutToDefault();
    }
    std::vector<LumoClipSort> filesSortDescriptors() override
    {
        return plain(delegate_.filesController().sortDescriptors());
    }
    void setFilesSortDescriptors(std::vector<LumoClipSort> const& descriptors) override
    {
        // The plain form has no comparison function, so a request for the default order is
        // recognised by its key, selector and direction and answered with the delegate's own
        // descriptors. Rebuilding them below would replace their comparisons with the generic
        // metadata one.
        auto const defaults = LumoAppDelegate::defaultClipSortDescriptors();
        if (descriptors == plain(defaults)) {
            delegate_.setFilesSortDescriptors(defaults);
            return;
        }
        std::vector<AppKit::SortDescriptor<Clip>> made;
        for (LumoClipSort const& sort : descriptors) {
            std::string const key = sort.key;
            // The first letter is left out of the search so that both spellings match:
            // "caseInsensitiveCompare:" and "localizedCaseInsensitiveCompare:" each contain the
            // rest.
            bool const ignoringCase = sort.selector.find("aseInsensitive") != std::string::npos;
            // Key and flag are captured by value because the comparison is kept with the
            // descriptor and is called long after this loop has ended.
            made.push_back({sort.key, sort.ascending, sort.selector, [key, ignoringCase](Clip const& a, Clip const& b) {
                                return appDelegateMenusCompare(a, b, key, ignoringCase);
                            }});
        }
        delegate_.setFilesSortDescriptors(std::move(made));
    }
    std::shared_ptr<AppKit::Menu> clipsColumnMenu() override
    {
        ClipsTableOutlet* const table = delegate_.clipsTable();
        return table ? table->columnsMenu() : nullptr;
    }

    bool imageOption(std::string const& key) override
    {
        return LumoDefaults::sharedDefaults().userDefaults().boolForKey(key);
    }
    void setImageOption(std::string const& key, bool on) override
    {
        // Image options have no member of their own: the menu key is the defaults key, so the
        // query above reads back what is stored here.
        LumoDefaults::sharedDefaults().userDefaults().setObject(Foundation::Value(on), key);
    }
    void setClipStatus(LumoMediaObject& clip, std::string const& status) override
    {
        // The value is written before the two views are told, so that a redraw finds the new
        // status. Only this clip is named to them.
        clip.displayMetadata().setValue(Foundation::Value(status), "clipStatus");
        delegate_.tickleImageView(&clip);
        delegate_.tickleListView(&clip);
    }

    void cancelTasksForSourceNonInteractive(MXFFileSource& source) override
    {
        delegate_.cancelTasksForSourceNonInteractive(source);
    }
    void clearProxyViewNow() override { delegate_.clearProxyViewNow(); }
    void startClearingProgressSheet(std::string const& name) override
    {
        delegate_.progressSheetController().startClearingProgressSheet(name);
    }
    void endProgressSheet() override { delegate_.progressSheetController().endProgressSheet(); }
    void clearOfflineCache(MXFFileSource& source) override { source.clearOfflineCache(true); }
    void refreshSource(Source const& source) override { delegate_.refreshSource(source); }
    std::string displayNameOfSource(MXFFileSource& source) override { return source.displayName(); }

    std::string displayNameOfClip(LumoMediaObject& clip) override
    {
        return clip.displayNameUsingShowTitleDefault();
    }
    // The order matters: old data is purged from all the clips first, then each source prepares
    // its own clips, and only then are the views brought up to date, so none of them is refreshed
    // from data about to be dropped. A clip without a source is purged but prepared by nobody.
    void prepareClipsForRefresh(Clips const& clips) override
    {
        for (auto const& clip : clips)
            clip->purgeTransientDataForRefresh();
        // Each source is called once with all of its clips. Clips from sources A, B and A give one
        // call for A with two clips and one for B with one.
        for (MXFFileSource* const source : sourcesOf(clips)) {
            Clips own;
            for (auto const& clip : clips)
                if (clip->source() == source)
                    own.push_back(clip);
            source->prepareClipsForMetadataRefresh(own);
        }
        // The preview is updated only if the clip it shows is among those refreshed; otherwise it
        // is left undisturbed.
        PreviewPlayerOutlet* const preview = delegate_.previewPlayer();
        if (preview && std::find(clips.begin(), clips.end(), preview->currentFile()) != clips.end())
            delegate_.updateProxyViewNow();
        // The purge may have changed values the list is sorted by, so the rows are arranged again.
        delegate_.rearrangeClipsTable();
        delegate_.tickleImageView(nullptr);
    }
    void synchroniseSourcesOfClips(Clips const& clips) override
    {
        // Several clips of one source still cost a single synchronisation, as the sources are made
        // distinct first.
        for (MXFFileSource* const source : sourcesOf(clips))
            source->synchronise();
    }
    Clips clipsOfSource(MXFFileSource& source) override { return source.files(); }
    void resetSourceMetadata(MXFFileSource& source) override { source.resetSourceMetadata(); }

    void synchroniseForImport(MXFFileSource& source) override { source.synchroniseForImport(); }
    void removeCachedProxy(LumoMediaObject& clip) override
    {
        std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
        // The cached proxy is found by the clip's UMID, so without a cache or a UMID there is
        // nothing to remove and the call does nothing.
        if (std::optional<std::string> const umid = clip.umidString(); cache && umid)
            cache->removeProxyForUMID(*umid);
    }
    void scheduleProxyConversion(MXFFileSource& source, LumoMediaObject& clip) override
    {
        source.scheduleProxyConversionTaskForFile(clip);
    }
    MXFFileSource* sourceOfClip(LumoMediaObject& clip) override { return clip.source(); }

    bool sourceIsOnRemovableVolume(MXFFileSource& source) override
    {
        // A source without a path is taken as not being on a removable volume.
        std::optional<std::string> const path = source.path();
        return path && LumoVolumeUtilities::volumeIsRemoveable(*path);
    }
    void revealSource(MXFFileSource& source) override
    {
        // The path can outlast what it names, for instance when a disc has been taken out, so the
        // file manager is asked only for a path that exists now.
        if (std::optional<std::string> const path = source.path(); path && LumoExtensions::fileExists(*path))
            delegate_.revealInFileManager(*path);
    }

    // Each menu action ends in one of four places: the delegate, the browser's actions, the import
    // category, or back in the controller for refetches and cache refreshes. Every case returns by
    // itself and there is no default label, so a compiler that warns about unhandled enumerators
    // reports an action added without a case.
    void perform(LumoMenuAction action) override
    {
        // The panels of the moment (tests put in their own).
        std::shared_ptr<AppKit::PanelPresenter> const panels = AppKit::PanelPresenter::shared();
        // The category gets a bare pointer to the presenter. The shared pointer above is declared
        // first and therefore released last, which keeps the panels alive for as long as the
        // category can use them.
        LumoActionsCategory actions(delegate_, panels.get());
        switch (action) {
        case LumoMenuAction::RefetchProxySelectedSources:
            // The controller is locked only for the call, and if it has gone the action is
            // dropped. This case and the next differ only in the clips handed over: those of the
            // selected sources here, the selected ones there.
            if (auto const menus = controller.lock())
                menus->refetchProxies(delegate_.clipsFromCurrentlySelectedSources());
            return;
        case LumoMenuAction::RefetchProxySelectedClips:
            if (auto const menus = controller.lock())
                menus->refetchProxies(delegate_.currentlySelectedFiles());
            return;
        case LumoMenuAction::CancelTasksOfCurrentlySelectedFiles:
            delegate_.cancelTasksOfCurrentlySelectedFiles();
            return;
        case LumoMenuAction::CancelTasksForSources:
            delegate_.cancelTasksForSources();
            return;
        case LumoMenuAction::DeleteSelectedClips:
            delegate_.deleteSelectedClips();
            return;
        case LumoMenuAction::RevealSelectedObjectInFinder:
            actions.revealSelectedObjectInFinder();
            return;
        case LumoMenuAction::ConnectCurrentSource:
            actions.connectCurrentSource();
            return;
        case LumoMenuAction::ImportLoggingDocument:
            actions.importLoggingDocument();
            return;
        case LumoMenuAction::SaveLoggingDocument:
            actions.saveLoggingDocument();
            return;
        case LumoMenuAction::SaveChangesOfSelectedSources:
            actions.saveChangesOfSelectedSources();
            return;
        case LumoMenuAction::SaveChangesOfSelectedClips:
            actions.saveChangesOfSelectedClips();
            return;
        case LumoMenuAction::RevertSelectedSourcesChanges:
            actions.revertSelectedSourcesChanges();
            return;
        case LumoMenuAction::RevertSelectedClipChanges:
            actions.revertSelectedClipChanges();
            return;
        case LumoMenuAction::SetPosterFrame:
        // Two menu items share this action; both set the poster frame in the same way.
        case LumoMenuAction::SetPosterFrameOfSelectedClip:
            actions.setPosterFrame();
            return;
        case LumoMenuAction::GotoPosterFrame:
            actions.gotoPosterFrame();
            return;
        case LumoMenuAction::EnterFullScreenMode:
            delegate_.enterFullScreenMode();
            return;
        case LumoMenuAction::ClearSubclipsOfSelectedClips:
            // Clips without editable in and out points are passed over, so a mixed selection is
            // allowed and only the clips that have such points are changed.
            for (auto const& clip : delegate_.currentlySelectedFiles())
                if (clip->hasEditableInOutPoints())
                    clip->properties()->clearEditableInOutPoints();
            return;
        case LumoMenuAction::MakeSubclipsFromEssenceMarksOfSelectedClips:
            actions.makeSubclipsFromEssenceMarksOfSelectedClips();
            return;
        case LumoMenuAction::ShowBrowserWindow:
            delegate_.showBrowserWindow();
            return;
        case LumoMenuAction::ShowTaskManagerWindow:
            actions.arrangeActivityWindowAtFront();
            return;
        case LumoMenuAction::RemoveSelectedSources:
            actions.removeSelectedSources();
            return;
        case LumoMenuAction::EjectSelectedSources:
            actions.ejectSelectedSources();
            return;
        case LumoMenuAction::ShowHelp:
            actions.showHelp();
            return;
        case LumoMenuAction::RefreshCacheOfSelectedSources:
            // Unlike the refetches, the cache refreshes pass no clips or sources: the controller
            // reads the selection for itself.
            if (auto const menus = controller.lock())
                menus->refreshCacheOfSelectedSources();
            return;
        case LumoMenuAction::RefreshCacheOfSelectedClips:
            if (auto const menus = controller.lock())
                menus->refreshCacheOfSelectedClips();
            return;
        case LumoMenuAction::CopyProxyOfSelectedClips:
            delegate_.copyProxyOfSelectedClips();
            return;
        case LumoMenuAction::ImportSelectedClips:
            LumoImportCategory(delegate_).importSelectedClips();
            return;
        case LumoMenuAction::ImportAllCheckedClips:
            LumoImportCategory(delegate_).importAllCheckedClips();
            return;
        case LumoMenuAction::ImportAllCheckedSubclips:
            LumoImportCategory(delegate_).importAllCheckedSubclips();
            return;
        }
    }

    // The controller over this host, which runs the refreshes.
    std::weak_ptr<LumoMenusController> controller;

private:
    // The distinct sources of the clips, in order.
    static std::vector<MXFFileSource*> sourcesOf(Clips const& clips)
    {
        // Clips without a source are left out, and the first appearance sets the place: sources A,
        // B, A and none give A, B. The pointers own nothing and are meant for use at once, while
        // the clips' sources are alive.
        std::vector<MXFFileSource*> sources;
        for (auto const& clip : clips)
            if (MXFFileSource* const source = clip->source();
                source != nullptr && std::find(sources.begin(), sources.end(), source) == sources.end())
                sources.push_back(source);
        return sources;
    }

    // Sort descriptors are reduced to key, selector and direction, dropping the comparison
    // function, because functions cannot be compared while these three can. This is what lets a
    // requested order be matched with the default one.
    template <class Descriptors> static std::vector<LumoClipSort> plain(Descriptors const& descriptors)
    {
        std::vector<LumoClipSort> made;
        for (auto const& descriptor : descriptors)
            made.push_back({descriptor.key, descriptor.selector, descriptor.ascending});
        return made;
    }

    // The delegate makes the host and owns it through menusHost_, so the reference holds as long
    // as the host is used from there.
    LumoAppDelegate& delegate_;
};

// The order is fixed by who needs whom. The controller takes the host by reference, so the host
// must already be kept in its member; the host learns of the controller only afterwards, and
// before the menu is built, so that its items can reach the refreshes. The main menu must exist
// already, since it is dereferenced here.
void LumoAppDelegate::makeMenusController()
{
    auto const host = std::make_shared<LumoAppDelegateMenusHost>(*this);
    menusHost_ = host;
    menusController_ = std::make_shared<LumoMenusController>(*menusHost_);
    host->controller = menusController_;
    // The copy action holds a plain this, so the menu must not call it once the delegate has gone.
    menusController_->buildMainMenu(*mainMenu_, [this](AppKit::MenuItem&) { copyClipSelectionToClipboard(); });
    menusController_->setupColumnsAndSortByMenu();
}

// --- the services the browser's actions ask of the delegate -----------------------------------------------

std::shared_ptr<LumoMediaObject> LumoAppDelegate::currentClip()
{
    // The single current clip is preferred. If there is none, the first clip of the selection
    // stands in, and an empty selection gives null, which callers must expect.
    if (Clip const selected = currentlySelectedFile())
        return selected;
    Clips const selected = currentlySelectedFiles();
    return selected.empty() ? nullptr : selected.front();
}

LumoAppDelegateServices::Responder LumoAppDelegate::firstResponderKind()
{
    // The window reports the focused view as a number: 1 for the sources table, 2 for the
    // thumbnail grid, 3 for the clips table. A missing browser, or one without these outlets,
    // counts as 0 and so ends as Other, like any unknown number.
    auto* const outlets = dynamic_cast<BrowserWindowOutlets*>(browser_.get());
    switch (outlets ? outlets->focusedBrowserView() : 0) {
    case 1:
        return Responder::SourcesTable;
    case 2:
        return Responder::ThumbnailGrid;
    case 3:
        return Responder::ClipsTable;
    default:
        return Responder::Other;
    }
}

void LumoAppDelegate::cancelWorkOfSource(std::shared_ptr<MXFSource> const& source, bool interactive)
{
    // The services speak of general sources while the delegate's own methods take file sources.
    // Here and in the methods below the cast bridges the two, and a null or another kind of source
    // is passed over.
    auto const folder = std::dynamic_pointer_cast<MXFFileSource>(source);
    if (!folder)
        return;
    if (interactive)
        cancelTasksForSource(folder);
    else
        cancelTasksForSourceNonInteractive(*folder);
}

bool LumoAppDelegate::removeSourceFromList(std::shared_ptr<MXFSource> const& source, bool offerToDelete, bool allowBusy)
{
    auto const folder = std::dynamic_pointer_cast<MXFFileSource>(source);
    // False covers two cases: the source is not a file source, so no removal was tried, or
    // removeSource itself answered false.
    return folder && removeSource(folder, offerToDelete, allowBusy);
}

void LumoAppDelegate::ejectSourceFromList(std::shared_ptr<MXFSource> const& source, bool savingChanges)
{
    auto const folder = std::dynamic_pointer_cast<MXFFileSource>(source);
    if (!folder)
        return;
    // Both branches eject; the flag only chooses whether the source goes through the variant that
    // saves its changes.
    if (savingChanges)
        ejectSourceSavingChanges(folder);
    else
        ejectSource(folder);
}

bool LumoAppDelegate::saveSourceChanges(MXFFileSource& source, std::optional<Clips> const& clips)
{
    return saveMetadataChangesToDisc(source, clips);
}

void LumoAppDelegate::redrawSourceCell(std::shared_ptr<MXFSource> const&)
{
    // The whole table is reloaded whichever source is given, so a caller need not know its row.
    if (SourcesTableOutlet* const table = sourcesTable())
        table->reloadData();
}

// Sources that are not file sources are dropped before the wait, and the continuation gets only
// what the wait hands back. Of three sources with one of another kind, at most the two file
// sources are waited for.
void LumoAppDelegate::waitUntilSourcesIdle(Sources const& sources, std::function<void(Sources const&)> continuation)
{
    FileSources folders;
    for (auto const& source : sources)
        if (auto folder = std::dynamic_pointer_cast<MXFFileSource>(source))
            folders.push_back(std::move(folder));
    // The continuation is moved into the callback, so it stays valid even if the wait ends after
    // this call has returned. The file sources are turned back into the general list type that it
    // expects.
    waitForSources(folders, [continuation = std::move(continuation)](FileSources const& idle) {
        continuation(Sources(idle.begin(), idle.end()));
    });
}
