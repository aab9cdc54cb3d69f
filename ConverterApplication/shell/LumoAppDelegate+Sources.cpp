// The browser's list of sources: adding and reconnecting the sources of a
// folder or volume, taking them offline or removing them with their
// records, ejecting them, cancelling or waiting for their work, and the
// offline discs of the catalogue shown or hidden.
#include "ConverterApplication/shell/LumoAppDelegate.h"

#include "ConverterApplication/core/actions/LumoActionsCategory.h"
#include "Platform/AppKit/PanelPresenter.h"

#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/actions/LumoSourcesCategory.h"
#include "ConverterApplication/core/media/sources/LumoSourceFactory.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterApplication/core/media/tasks/LumoWorkItem.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "Foundation/Exception.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

namespace {

// Puts a value back when the scope ends, also by an exception: a raising
// step must never leave automatic work inhibited or a controller's flag
// changed for the rest of the run.
template <class Restore>
class AppDelegateSourcesScopeExit {
public:
    // Nothing runs here. The callable must already hold the value to put back.
    explicit AppDelegateSourcesScopeExit(Restore restore) : restore_(std::move(restore)) {}
    // A destructor does not let exceptions out by default, so a callable that throws here would
    // end the program.
    ~AppDelegateSourcesScopeExit() { restore_(); }
    // A copy would run the callable a second time.
    AppDelegateSourcesScopeExit(AppDelegateSourcesScopeExit const&) = delete;
    AppDelegateSourcesScopeExit& operator=(AppDelegateSourcesScopeExit const&) = delete;

private:
    Restore restore_;
};

// The class of full-resolution imports, known by name: the import items are
// made above this layer.
bool appDelegateSourcesIsFullResolutionImport(LumoWorkItem const& item)
{
    // Climbs from the item's own class through its bases, so a class derived from the named one
    // counts too. An item without a class gives false.
    for (LumoWorkItemClass const* c = item.workItemClass(); c != nullptr; c = c->base)
        if (std::strcmp(c->name, "LumoFullResConversionWorkItem") == 0)
            return true;
    return false;
}

int appDelegateSourcesCountImports(std::vector<std::shared_ptr<LumoWorkItem>> const& items)
{
    // Every entry is dereferenced, so the list must hold no null items.
    return static_cast<int>(std::count_if(items.begin(), items.end(), [](std::shared_ptr<LumoWorkItem> const& item) {
        return appDelegateSourcesIsFullResolutionImport(*item);
    }));
}

int appDelegateSourcesCountWorkingImports(LumoConversionWorker const& worker)
{
    return appDelegateSourcesCountImports(worker.workingItems());
}

std::vector<std::string> appDelegateSourcesComponents(std::string const& path)
{
    std::vector<std::string> components;
    // Splits the normalised path into whole parts: "/Volumes/A/../B" becomes "/", "Volumes" and
    // "B". A trailing slash yields an empty part, which is dropped so that "/Volumes/B/" and
    // "/Volumes/B" compare equal.
    for (std::filesystem::path const& part : std::filesystem::path(path).lexically_normal())
        if (!part.empty())
            components.push_back(part.string());
    return components;
}

std::string appDelegateSourcesDescription(std::exception const& failure)
{
    // Foundation exceptions carry a reason meant for display; others have only their what() text.
    if (auto const* named = dynamic_cast<Foundation::Exception const*>(&failure))
        return named->reason();
    return failure.what();
}

} // namespace

int LumoAppDelegate::countWorkingImports(LumoConversionWorker const& worker)
{
    return appDelegateSourcesCountWorkingImports(worker);
}

// --- queries --------------------------------------------------------------------------------------------

LumoAppDelegate::Source LumoAppDelegate::sourcesContainPath(std::string const& path)
{
    // When the path has a mount point, the search is for that and not for the path itself. The
    // comparison below is exact, so a source is not found by a folder inside it.
    std::string const wanted = LumoVolumeUtilities::volumeMountPoint(path).value_or(path);
    for (Source const& source : sourcesController_.arrangedObjects()) {
        // An offline disc must not claim a path where another disc may be mounted now.
        if (source->isEjectable() && !source->isOnline())
            continue;
        if (source->pathNoValidate() == wanted)
            return source;
    }
    return nullptr;
}

LumoAppDelegate::FileSources LumoAppDelegate::sourcesRootedAtPath(std::string const& path)
{
    std::vector<std::string> const root = appDelegateSourcesComponents(path);
    FileSources rooted;
    for (Source const& source : sourcesController_.arrangedObjects()) {
        if (source->isEjectable() && !source->isOnline())
            continue;
        std::optional<std::string> const at = source->pathNoValidate();
        // A source without a path cannot lie under the root.
        if (!at)
            continue;
        std::vector<std::string> const components = appDelegateSourcesComponents(*at);
        // Compares whole parts from the start, so "/Volumes/A" matches "/Volumes/A/Clips" but not
        // "/Volumes/AB". The size test comes first because std::equal would otherwise read past
        // the end of a shorter path.
        if (components.size() >= root.size() && std::equal(root.begin(), root.end(), components.begin()))
            rooted.push_back(source);
    }
    return rooted;
}

std::shared_ptr<MXFSource> LumoAppDelegate::sourcesContainSourceWithID(std::int64_t persistentID)
{
    // The first match wins. showOfflineSources relies on the null result to decide whether a disc
    // still has to be added.
    for (Source const& source : sourcesController_.arrangedObjects())
        if (source->persistentSourceID() == persistentID)
            return source;
    return nullptr;
}

LumoAppDelegate::Source LumoAppDelegate::sourcesContainDirectoryPath(std::string const& path)
{
    for (Source const& source : sourcesController_.arrangedObjects()) {
        MXFFileSource const& listed = *source;
        // typeid on the reference gives the object's real class, so only plain MXFFileSource
        // objects qualify. A derived source at the same path is passed over, which a dynamic_cast
        // would not do.
        if (typeid(listed) == typeid(MXFFileSource) && listed.pathNoValidate() == path)
            return source;
    }
    return nullptr;
}

LumoAppDelegate::Source LumoAppDelegate::sourcesContainSourceUniqueID(std::string const& uniqueID)
{
    for (Source const& source : sourcesController_.arrangedObjects())
        if (source->sourceUniqueIdentifier() == uniqueID)
            return source;
    return nullptr;
}

std::size_t LumoAppDelegate::countOnlineSources()
{
    FileSources const& sources = sourcesController_.arrangedObjects();
    // Goes by a positive display order and not by isOnline. updateForSourceListChange hands the
    // number to the table as the separator's row.
    return static_cast<std::size_t>(
        std::count_if(sources.begin(), sources.end(), [](Source const& s) { return s->sourceDisplayOrder() > 0; }));
}

std::size_t LumoAppDelegate::countPendingSources()
{
    FileSources const& sources = sourcesController_.arrangedObjects();
    return static_cast<std::size_t>(
        std::count_if(sources.begin(), sources.end(), [](Source const& s) { return s->hasPendingTimer(); }));
}

bool LumoAppDelegate::sourceIsVisible(MXFFileSource& source)
{
    // With the preference off, a folder source is still visible but a disc only while online. With
    // it on, everything is.
    return LumoDefaults::sharedDefaults().showOfflineDiscs() || !source.isEjectable() || source.isOnline();
}

// --- adding ---------------------------------------------------------------------------------------------

LumoAppDelegate::FileSources LumoAppDelegate::addSourcesForPath(std::string const& path, bool, bool)
{
    // Remembers the IDs listed before, to tell a source that is new from one that was only
    // reconnected.
    std::set<std::int64_t> listedBefore;
    LumoSourceList list;
    // The category works on a copy of the content, so the controller is untouched if nothing is
    // added.
    list.sources = sourcesController_.content();
    for (Source const& source : list.sources)
        listedBefore.insert(source->persistentSourceID());
    FileSources const added = LumoSourcesCategory::addSourcesForPath(list, path, this);
    if (added.empty())
        return {};
    // The list's content follows the category's, a morphed source in the
    // place of the one it replaced.
    FileSources const before = sourcesController_.content();
    sourcesController_.setContent(list.sources);
    bool anyNew = false;
    for (Source const& source : added) {
        // Objects are compared here, IDs in the next test. A morphed source is a new object and is
        // announced, but if its ID was listed before it does not count as new.
        if (std::find(before.begin(), before.end(), source) == before.end() && sourceWasAdded_)
            sourceWasAdded_(source);
        if (!listedBefore.contains(source->persistentSourceID()))
            anyNew = true;
    }
    // The last source added becomes the selection. The early return above guarantees that there is
    // one.
    sourcesController_.setSelectedObjects({added.back()});
    // Only a source with a new ID resets the sort order; reconnecting a known one keeps the order
    // the user chose.
    if (anyNew)
        filesController_.setSortDescriptors(defaultClipSortDescriptors());
    // Posted after list, selection and sorting are settled, so listeners meet the finished state.
    // The payload holds all the sources the category returned, reconnected ones included.
    Foundation::Notification online;
    online.name = kMXFOmbraSourcesCameOnline;
    online.payload = added;
    Foundation::NotificationCenter::defaultCenter().post(online);
    return added;
}

// --- removing -------------------------------------------------------------------------------------------

bool LumoAppDelegate::removeSource(Source const& source, bool offerToDelete, bool allowBusy)
{
    // Cancelling comes before the busy test, so that test sees only work that is still counted
    // afterwards. If it throws, the source stays listed but the cancel has already been requested.
    cancelTasksForSourceNonInteractive(*source);
    if (!allowBusy && source->countWorkItems() > 0)
        Foundation::throwString(
            lumoLocalized("<not localized - Cannot remove '%@' as it still has active tasks>", source->displayName()));
    // An online source is only taken offline, even when deletion is offered. Records are deleted
    // for a source that is already offline, so removing a connected disc for good takes two calls.
    // The result is true only when the source has left the list.
    if (!offerToDelete || source->isOnline()) {
        source->setIsOnline(false);
        if (LumoDefaults::sharedDefaults().showOfflineDiscs())
            updateForSourceListChange();
        return false;
    }
    std::string const title = source->isEjectable() ? lumoLocalized("<not localized - Remove Ombra Device>")
                                                    : lumoLocalized("<not localized - Remove File Source>");
    std::string const message = lumoLocalized(
        "<not localized - Do you want to remove all offline records and cached files for \"%@\"?>",
        source->displayName());
    // Any answer but the default keeps the source, its records and its list entry.
    if (LumoAlertUtilities::cancelAlertWithTitle(title, message) != LumoAlertDefaultReturn)
        return false;
    // The caller's pointer may be the list's own entry.
    Source const removing = source;
    // The source is told on both sides of the deletion and leaves the list last. The local pointer
    // above keeps it alive after removeObject drops the list's own entry.
    removing->sourceWillBeRemoved();
    removeSourceOfflineStructures(*removing);
    removing->sourceWasRemoved();
    sourcesController_.removeObject(removing);
    updateForSourceListChange();
    return true;
}

void LumoAppDelegate::removeSourceOfflineStructures(MXFFileSource& source)
{
    LumoProgressSheetController& sheet = progressSheetController();
    sheet.startRemovingProgressSheet(source.displayName(), source.isEjectable());
    // Ends the sheet when the method is left, so after any alert shown by the catch block.
    AppDelegateSourcesScopeExit const ended([&sheet] { sheet.endProgressSheet(); });
    try {
        // The cache is cleared first; if that throws, the database entries are not touched. The
        // failure is shown to the user and does not reach the caller.
        source.clearOfflineCache(false);
        source.deleteDatabaseEntries();
    } catch (std::exception const& failure) {
        LumoAlertUtilities::alertWithTitle(lumoLocalized("<not localized - Error Removing Source>"),
                                           appDelegateSourcesDescription(failure));
    }
}

void LumoAppDelegate::refreshSource(Source const& source)
{
    // An empty pointer is accepted. Without the persistent cache or an available source there is
    // nothing to synchronise.
    if (!source || !LumoDefaults::sharedDefaults().enablePersistentCache() || !source->isAvailable())
        return;
    source->synchronise();
    // Tested after synchronising, which may have brought in clips. A selection the user already
    // has is left alone; otherwise the first clip is chosen.
    if (filesController_.selectedObjects().empty() && !filesController_.arrangedObjects().empty())
        filesController_.setSelectedObjects({filesController_.arrangedObjects().front()});
}

// --- offline sources ------------------------------------------------------------------------------------

void LumoAppDelegate::showOfflineSources()
{
    if (!LumoDefaults::sharedDefaults().showOfflineDiscs())
        return;
    LumoDatabaseRows const records = LumoDatabase::sharedDatabase().offlineNonFileSourceIDs();
    if (!records)
        return;
    bool const selects = sourcesController_.selectsInsertedObjects();
    // Used at the end only to see whether anything was selected before.
    std::vector<std::size_t> const selection = sourcesController_.selectionIndexes();
    bool sheetShown = false;
    {
        // The inner block ends before the selection is repaired below, so the controller's flag is
        // back to its old value by then.
        sourcesController_.setSelectsInsertedObjects(false);
        AppDelegateSourcesScopeExit const restored([&] { sourcesController_.setSelectsInsertedObjects(selects); });
        Foundation::RunLoop& loop = Foundation::RunLoop::main();
        Foundation::RunLoop::TimePoint const started = loop.now();
        try {
            for (LumoDatabaseRow const& record : *records) {
                // A quick restore shows no sheet. The time is checked before each record: at 20 ms
                // a record, the sheet would appear before the 27th, when 520 ms have passed.
                if (!sheetShown && loop.now() - started > std::chrono::milliseconds(500)) {
                    progressSheetController().startRestoreSourceProgressSheet();
                    sheetShown = true;
                }
                std::int64_t const id = Foundation::valueForKey(record, "ID").integerValue();
                std::optional<LumoDatabaseRow> const info = LumoDatabase::sharedDatabase().discInfoForDiscID(id);
                // A record without disc information is skipped, and the others are still restored.
                if (!info)
                    continue;
                int const type = static_cast<int>(Foundation::valueForKey(record, "TYPE").integerValue());
                Source const source = LumoSourceFactory::sharedFactory().sourceForType(type);
                // An unknown type costs only its own record; the loop goes on with the next.
                if (!source) {
                    Foundation::log("No source class for type %d", type);
                    continue;
                }
                source->setPersistentSourceID(id);
                Foundation::Value const& name = Foundation::valueForKey(*info, "NAME");
                // The column may hold something other than text, and then the source gets no name.
                source->setName(name.is<std::string>() ? std::optional<std::string>(name.as<std::string>())
                                                       : std::nullopt);
                // A disc that is already listed, for instance because it is connected, must not
                // appear twice. The source just made is then dropped.
                if (!sourcesContainSourceWithID(id))
                    sourcesController_.addObject(source);
            }
        } catch (std::exception const& failure) {
            // An exception ends the loop, but sources added before it stay in the list and the
            // steps below still run.
            LumoAlertUtilities::alertWithTitle(lumoLocalized("<not localized - Error Restoring Sources>"),
                                               appDelegateSourcesDescription(failure));
        }
    }
    // Ended only if it was started here, so a sheet belonging to other work is not closed.
    if (sheetShown)
        progressSheetController().endProgressSheet();
    // Insertions did not select anything, so a selection that was empty is given the first row. An
    // existing selection is not replaced.
    if (selection.empty() && !sourcesController_.arrangedObjects().empty())
        sourcesController_.setSelectionIndexes({0});
    updateForSourceListChange();
}

void LumoAppDelegate::hideOfflineSources()
{
    // The reverse of the guard in showOfflineSources, so calling both after a change of the
    // preference lets only the fitting one act.
    if (LumoDefaults::sharedDefaults().showOfflineDiscs())
        return;
    {
        bool const avoids = sourcesController_.avoidsEmptySelection();
        // Held off during the removals, so the controller need not pick a substitute each time a
        // selected source goes.
        sourcesController_.setAvoidsEmptySelection(false);
        AppDelegateSourcesScopeExit const restored([&] { sourcesController_.setAvoidsEmptySelection(avoids); });
        // Loops over a copy, because removeObject changes the content while the loop runs.
        for (Source const& source : FileSources(sourcesController_.content()))
            if (!sourceIsVisible(*source))
                sourcesController_.removeObject(source);
    }
    updateForSourceListChange();
}

void LumoAppDelegate::updateForSourceListChange()
{
    // The earlier value is kept and put back, not simply false. If a caller has already inhibited
    // automatic tasks, they stay inhibited after this call.
    bool const inhibited = inhibitAutoTaskCreation_;
    inhibitAutoTaskCreation_ = true;
    AppDelegateSourcesScopeExit const restored([&] { inhibitAutoTaskCreation_ = inhibited; });
    // Rearranged first, so the count, the button and the reload below all work from the new order.
    sourcesController_.rearrangeObjects();
    if (SourcesTableOutlet* const table = sourcesTable()) {
        std::size_t const online = countOnlineSources();
        // With three online sources and offline discs shown, the separator is set to 3. With no
        // online source, or with offline discs hidden, it is set to -1.
        table->setRowSeparator(online > 0 && LumoDefaults::sharedDefaults().showOfflineDiscs()
                                   ? static_cast<int>(online)
                                   : -1);
    }
    updateEjectRemoveButtonForSelection();
    // Reloaded last, when order, separator and button are settled.
    if (SourcesTableOutlet* const table = sourcesTable())
        table->reloadData();
}

void LumoAppDelegate::updateEjectRemoveButtonForSelection()
{
    ButtonOutlet* const button = ejectRemoveButton();
    if (button == nullptr)
        return;
    FileSources const selected = sourcesController_.selectedObjects();
    // With nothing selected the button is disabled, and its old action can stay because it cannot
    // be clicked.
    if (selected.empty()) {
        button->setEnabled(false);
        button->setTitle(lumoLocalized("<not localized - Remove>"));
        return;
    }
    button->setEnabled(true);
    // The first selected source decides title and action for the whole selection.
    MXFFileSource& first = *selected.front();
    std::optional<std::string> const path = first.pathNoValidate();
    // An ejectable source is ejected only while online, so an offline disc gets Remove. Any other
    // source gets Eject when its path lies on a removable volume; without a path it gets Remove.
    bool const ejects = first.isEjectable() ? first.isOnline()
                                            : path && LumoVolumeUtilities::volumeIsRemoveable(*path);
    if (ejects) {
        button->setTitle(lumoLocalized("<not localized - Eject>"));
        button->setAction([this] { ejectSelectedSources(); });
    } else {
        button->setTitle(lumoLocalized("<not localized - Remove>"));
        button->setAction([this] { removeSelectedSources(); });
    }
}

// --- cancelling -----------------------------------------------------------------------------------------

void LumoAppDelegate::cancelTasksForSources()
{
    for (Source const& source : sourcesController_.selectedObjects())
        cancelTasksForSource(source);
}

void LumoAppDelegate::cancelTasksForSource(Source const& source)
{
    // An empty pointer or an idle source returns before the worker is asked for.
    if (!source || source->countWorkItems() == 0)
        return;
    std::shared_ptr<LumoConversionWorker> const worker = source->worker();
    // Both counts of one moment: the worker takes its next item meanwhile.
    std::vector<std::shared_ptr<LumoWorkItem>> const items = worker->workingItems();
    int const working = static_cast<int>(items.size());
    // Items may be counted while none is being worked on. In that case no question is asked and
    // nothing is cancelled.
    if (working == 0)
        return;
    // True when every working item is an import: three of three gives the plain question, two of
    // three adds the Auto button.
    bool const importsOnly = appDelegateSourcesCountImports(items) == working;
    std::string const title = lumoLocalized("<not localized - Cancel Tasks>");
    std::string const cancel = lumoLocalized("<not localized - Cancel>");
    int answer;
    if (importsOnly) {
        answer = LumoAlertUtilities::alternateAlertWithTitle(
            title, cancel, "",
            lumoLocalized("<not localized - Cancel all the currently running tasks for '%@'?>", source->displayName()));
    } else {
        answer = LumoAlertUtilities::alternateAlertWithTitle(
            title, cancel, lumoLocalized("<not localized - Auto>"),
            lumoLocalized("<not localized - Cancel all the currently running tasks for '%@'?\n\nPressing Auto will "
                          "update the source next time you view it.>",
                          source->displayName()));
    }
    // Tested before anything is cancelled, so this answer leaves the work running.
    if (answer == LumoAlertOtherReturn)
        return;
    cancelTasksForSourceNonInteractive(*source);
    // Auto turns the later refresh on and Cancel turns it off. When only imports were running,
    // Auto was not offered and the source keeps its setting.
    if (!importsOnly)
        source->setWantsAutoRefresh(answer == LumoAlertAlternateReturn);
}

void LumoAppDelegate::cancelTasksForSourceNonInteractive(MXFSource& source)
{
    // Keeps automatic tasks from being created in place of those being cancelled. The earlier
    // value is put back, so this may run inside another inhibited stretch.
    bool const inhibited = inhibitAutoTaskCreation_;
    inhibitAutoTaskCreation_ = true;
    AppDelegateSourcesScopeExit const restored([&] { inhibitAutoTaskCreation_ = inhibited; });
    // The null class sets no limit to one kind of item. The worker is asked for only when there
    // are items.
    if (source.countWorkItems() > 0)
        source.worker()->cancelAllWorkItemsOfClass(nullptr);
}

// --- ejecting -------------------------------------------------------------------------------------------

void LumoAppDelegate::ejectSource(Source const& source)
{
    if (!source)
        return;
    // Read while the source is still online, and used again for the eject after it has been told
    // to go offline.
    std::optional<std::string> const path = source->pathNoValidate();
    if (!path || !LumoVolumeUtilities::volumeIsRemoveable(*path))
        return;
    // Any answer but the default leaves both the work and the volume alone. Otherwise the work is
    // cancelled before the eject is tried.
    if (source->countWorkItems() > 0) {
        if (LumoAlertUtilities::cancelAlertWithTitle(
                lumoLocalized("<not localized - Source Busy>"),
                lumoLocalized("<not localized - '%@' is currently busy. Do you want to cancel all current work "
                              "items and then eject?>",
                              source->displayName())) != LumoAlertDefaultReturn)
            return;
        cancelTasksForSourceNonInteractive(*source);
    }
    // The player lets go of a clip from this source first, since an open file can keep a volume
    // from being ejected. A clip from another source stays on show.
    if (PreviewPlayerOutlet* const preview = previewPlayer())
        if (std::shared_ptr<LumoMediaObject> const shown = preview->currentFile();
            shown && shown->source() == source.get())
            preview->setCurrentFile(nullptr);
    // Told before the volume goes, while its files can still be reached. A non-zero result from
    // ejectVolume brings up the busy alert.
    source->sourceGoingOffline();
    if (LumoVolumeUtilities::ejectVolume(*path) != 0)
        deviceBusyAlert();
}

void LumoAppDelegate::ejectSourceSavingChanges(Source const& source)
{
    // Ejects only after a successful save. A source that cannot save changes counts as not saved
    // and is not ejected.
    if (source && saveMetadataChangesToDisc(*source, std::nullopt))
        ejectSource(source);
}

void LumoAppDelegate::deviceBusyAlert()
{
    LumoAlertUtilities::alertWithTitle(
        lumoLocalized("<not localized - Device Busy>"),
        lumoLocalized("<not localized - The device could not be ejected, probably because it is busy.>"));
}

void LumoAppDelegate::mediaEjectFailed(Foundation::Notification const&)
{
    deviceBusyAlert();
}

bool LumoAppDelegate::saveMetadataChangesToDisc(MXFFileSource& source, std::optional<MXFFileSource::Clips> const& clips)
{
    if (!source.canSaveChanges())
        return false;
    try {
        // The images cached for each clip handed back by the save are dropped, so they are made
        // afresh from the saved state.
        for (std::shared_ptr<LumoMediaObject> const& clip : source.saveChangesToDisc(clips))
            clip->invalidateCachedImages();
        // Also reached when the save hands back no clips: true means that nothing failed, not that
        // something was written.
        return true;
    } catch (std::exception const& failure) {
        LumoAlertUtilities::alertWithTitle(lumoLocalized("<not localized - Save Failed>"),
                                           appDelegateSourcesDescription(failure));
        return false;
    }
}

// --- waiting --------------------------------------------------------------------------------------------

bool LumoAppDelegate::waitForSources(FileSources const& sources, SourcesContinuation continuation)
{
    // Queued before the check, so if the sources are already idle the continuation runs before
    // this call returns. The result covers all queued waits, so true may be due to an earlier
    // entry.
    sourceWaitingArray_.push_back({sources, std::move(continuation)});
    return checkBusySources();
}

bool LumoAppDelegate::checkSourceIsBusy(MXFFileSource& source)
{
    // A pending timer counts as busy because it may be about to start work.
    return source.hasPendingTimer() || source.countWorkItems() > 0;
}

bool LumoAppDelegate::checkBusySources()
{
    bool busy = false;
    // In order: a continuation may queue another wait, which joins the end.
    for (std::size_t i = 0; i < sourceWaitingArray_.size();) {
        FileSources const& sources = sourceWaitingArray_[i].sources;
        // A busy entry is stepped over, while a finished one is erased without advancing i. With A
        // busy and B and C idle, B is erased at index 1, C moves into its place and is handled
        // next.
        if (std::any_of(sources.begin(), sources.end(), [this](Source const& s) { return checkSourceIsBusy(*s); })) {
            busy = true;
            ++i;
            continue;
        }
        // Moved out and erased before the continuation runs, because a wait queued by it may move
        // the array's storage and would leave references into it dangling.
        WaitEntry entry = std::move(sourceWaitingArray_[i]);
        sourceWaitingArray_.erase(sourceWaitingArray_.begin() + static_cast<std::ptrdiff_t>(i));
        if (entry.continuation)
            entry.continuation(entry.sources);
    }
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    if (busy) {
        progressSheetController().startWaitingForSourcesProgressSheet();
        // One repeating timer serves all waits, so later checks do not add another. It calls this
        // method every 250 ms, in the modal panel mode as well, so waiting goes on while a panel
        // is open.
        if (!sourceWaitingTimer_)
            sourceWaitingTimer_ = loop.scheduleTimer(
                std::chrono::milliseconds(250), [this] { checkBusySources(); }, true,
                Foundation::DefaultRunLoopMode | Foundation::ModalPanelRunLoopMode);
    } else {
        sourceWaitingArray_.clear();
        if (sourceWaitingTimer_) {
            // Stops the polling. The reset lets a later wait schedule a new timer.
            loop.invalidate(*sourceWaitingTimer_);
            sourceWaitingTimer_.reset();
        }
        progressSheetController().endProgressSheet();
    }
    return busy;
}

// --- the clips shown --------------------------------------------------------------------------------------

void LumoAppDelegate::displayClips(MXFFileSource::Clips const& clips, bool selectSources)
{
    if (selectSources) {
        // Collects each listed source once, in the order its first clip appears: clips from B, A
        // and B select B and A. A clip whose source is not listed adds nothing.
        FileSources sources;
        for (std::shared_ptr<LumoMediaObject> const& clip : clips)
            for (Source const& listed : sourcesController_.arrangedObjects())
                if (listed.get() == clip->source() && std::find(sources.begin(), sources.end(), listed) == sources.end())
                    sources.push_back(listed);
        sourcesController_.setSelectedObjects(std::move(sources));
    }
    // After the sources' selection, which shows their own clips.
    showingOverrideClips_ = true;
    filesController_.setContent(clips);
    // A single clip is selected straight away; with several, no choice is made here.
    if (clips.size() == 1)
        filesController_.setSelectedObjects(clips);
}

// --- the button's actions -----------------------------------------------------------------------------------

// Through the browser's actions, which ask first (busy work, unsaved
// changes on a removable medium) and stop at the first failure.
void LumoAppDelegate::ejectSelectedSources()
{
    LumoActionsCategory(*this, AppKit::PanelPresenter::shared().get()).ejectSelectedSources();
}

void LumoAppDelegate::removeSelectedSources()
{
    // updateEjectRemoveButtonForSelection decides whether the button runs this or
    // ejectSelectedSources. The actions category is made for this one call and works on the
    // selection of the moment.
    LumoActionsCategory(*this, AppKit::PanelPresenter::shared().get()).removeSelectedSources();
}
