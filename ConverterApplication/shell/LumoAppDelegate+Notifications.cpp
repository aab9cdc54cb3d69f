// The delegate's part in the work notifications: the category handles them
// and asks the browser's views, the player and the browse server through
// these members.
#include "ConverterApplication/shell/LumoAppDelegate.h"

#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"
#include "ConverterApplication/core/media/clips/LumoEssenceMark.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/shell/LumoDistributedObjects.h"
#include "ConverterApplication/core/actions/LumoImportCategory.h"
#include "ConverterApplication/shell/LumoMenusController.h"
#include "ConverterApplication/core/actions/LumoNotificationsCategory.h"
#include "ConverterApplication/shell/LumoSearchCategory.h"
#include "ConverterApplication/core/actions/LumoTableViewDelegateCategory.h"
#include "Foundation/Exception.h"
#include "Platform/AppKit/Window.h"
#include "Platform/QuickTime/Kit.h"

#include <algorithm>
#include <exception>
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"

// Carries requests on to the clip views, preview player, browse server and sources, and binds the
// sources table, the subclips and the essence marks to the table delegate. Registration creates
// the category once and keeps it. Members that need the player or the grid do nothing while that
// outlet is absent. A change in the sources table goes through the attached link to the sources
// controller and then to the table delegate, while sourcesTableEvent_ holds its kind.
// attachMetadataLists stores observer tokens, which detachMetadataLists hands back.
void LumoAppDelegate::registerNotificationListeners()
{
    // A second call leaves the existing category and its registrations in place.
    if (notifications_)
        return;
    notifications_ = std::make_shared<LumoNotificationsCategory>(this);
    notifications_->registerNotificationListeners(Foundation::NotificationCenter::defaultCenter());
}

void LumoAppDelegate::showCurrentClipInPreview(bool now)
{
    if (now)
        updateProxyViewNow();
    else
        updateProxyView();
}

// The list view takes a plain pointer, so an empty clip reaches it as null.
void LumoAppDelegate::redrawClipRow(std::shared_ptr<LumoMediaObject> const& clip) { tickleListView(clip.get()); }

void LumoAppDelegate::searchAgain() { refreshSearch(); }

void LumoAppDelegate::filterClipsAgain() { resetClipsFilter(); }

void LumoAppDelegate::rearrangeClips() { rearrangeClipsTable(); }

void LumoAppDelegate::sourceListChanged() { updateForSourceListChange(); }

void LumoAppDelegate::updateWindowTitle() { updateWindowTitleForSelection(); }

void LumoAppDelegate::selectClips(Clips const& clips) { filesController_.setSelectedObjects(clips); }

void LumoAppDelegate::invalidatePlayer()
{
    if (PreviewPlayerOutlet* const player = previewPlayer())
        player->invalidateController();
}

void LumoAppDelegate::tellBrowseServer(BrowseServerNews news, std::shared_ptr<LumoMediaObject> const& clip)
{
    // Without a browse server the news is dropped, not kept for later.
    if (!browseServer_)
        return;
    switch (news) {
    case BrowseServerNews::SourceMounted:
        browseServer_->postSourceWasMountedNotification();
        break;
    case BrowseServerNews::SourceUnmounted:
        browseServer_->postSourceWasUnmountedNotification();
        break;
    case BrowseServerNews::FileInfoCompleted:
        // This post takes the clip by reference, so the news is dropped when no clip came with it.
        // The two source posts ignore the clip.
        if (clip)
            browseServer_->postFileInfoCompletedNotification(*clip);
        break;
    }
}

void LumoAppDelegate::cancelAllTasksOfSource(MXFSource& source) { cancelTasksForSourceNonInteractive(source); }

std::shared_ptr<MXFSource> LumoAppDelegate::sourceWithTransientID(std::int64_t transientSourceID)
{
    return sourceForID(transientSourceID);
}

void LumoAppDelegate::requestThumbnail(std::shared_ptr<LumoMediaObject> const& clip, std::int64_t frame)
{
    addThumbnailUpdateRequestForClip(clip, frame, false);
}

void LumoAppDelegate::purgeCacheInBackground()
{
    // The shared cache may be absent, and then there is nothing to purge. The local pointer keeps
    // it alive during the call.
    if (std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache())
        cache->purgePersistentCacheInBackground();
}

bool LumoAppDelegate::clipsShownAsList() { return LumoDefaults::sharedDefaults().listFileDisplayMode(); }


// --- the selections of the browser's tables ---------------------------------------------------------

namespace {

// The kind of event a change of the sources table came from, while the
// change is handled; the one before it afterwards, however it ends.
class NotificationsSourcesEventScope {
public:
    // The old event is copied into before_ ahead of the overwrite in the body, so scopes can nest:
    // a Click scope inside a Key scope puts back Key, not None.
    NotificationsSourcesEventScope(SourcesSelectionEvent& held, SourcesSelectionEvent event)
        : held_(held), before_(held)
    {
        held_ = event;
    }
    ~NotificationsSourcesEventScope() { held_ = before_; }
    // A copy would put the old event back a second time, perhaps over a newer one.
    NotificationsSourcesEventScope(NotificationsSourcesEventScope const&) = delete;
    NotificationsSourcesEventScope& operator=(NotificationsSourcesEventScope const&) = delete;

private:
    // Refers to the delegate's own field, so the delegate must outlive the scope. The callbacks
    // below ensure this by locking the delegate before they make one.
    SourcesSelectionEvent& held_;
    SourcesSelectionEvent before_;
};

} // namespace

// Fills a link with three callbacks, to read the selection, to apply the user's choice and to
// build the menu, and hands it to the window's outlets. Nothing is attached when the browser does
// not offer them.
void LumoAppDelegate::attachSourcesSelection()
{
    auto* const outlets = dynamic_cast<BrowserWindowOutlets*>(browser_.get());
    if (!outlets)
        return;
    // The callbacks hold the delegate weakly, so the link does not keep it alive. Each one locks
    // the pointer for the length of its own call and gives up when the delegate is gone.
    std::weak_ptr<LumoAppDelegate> const weak = weak_from_this();
    // The table shows the sources controller's selection and hands the
    // user's changes to it. A right click makes the source the delegate's
    // selection before its menu, as it makes it the table's.
    SourcesSelectionLink link;
    // The table deals in MXFSource pointers, so the controller's sources are converted one by one.
    // Once the delegate is gone the list is empty.
    link.selected = [weak] {
        std::vector<std::shared_ptr<MXFSource>> selected;
        if (std::shared_ptr<LumoAppDelegate> const delegate = weak.lock())
            for (Source const& source : delegate->sourcesController_.selectedObjects())
                selected.push_back(source);
        return selected;
    };
    link.select = [weak](std::vector<std::shared_ptr<MXFSource>> const& chosen, SourcesSelectionEvent event) {
        std::shared_ptr<LumoAppDelegate> const delegate = weak.lock();
        if (!delegate)
            return;
        // The listed sources of the table's rows, in the table's order.
        FileSources selected;
        // The outer loop follows the chosen rows, so rows C and A give C, A even if the controller
        // arranges A first. Comparing addresses turns each MXFSource back into the listed Source,
        // and a row whose source is no longer listed drops out.
        for (std::shared_ptr<MXFSource> const& source : chosen)
            for (Source const& listed : delegate->sourcesController_.arrangedObjects())
                if (listed.get() == source.get())
                    selected.push_back(listed);
        // Called while the controller still holds the old selection, so it must stay ahead of
        // setSelectedObjects.
        delegate->tableViewDelegate().tableViewSelectionIsChanging(LumoBrowserTable::Sources);
        // Set before the controller changes, so that whatever reacts to the new selection, and the
        // did-change handler after it, can ask sourcesTableEvent for the kind.
        NotificationsSourcesEventScope const handling(delegate->sourcesTableEvent_, event);
        // What the user chose in the table is handled as the table
        // delegate says.
        if (delegate->sourcesController_.setSelectedObjects(std::move(selected)))
            delegate->tableViewDelegate().tableViewSelectionDidChange(LumoBrowserTable::Sources);
    };
    link.contextualMenu = [weak](std::shared_ptr<MXFSource> const& clicked) -> std::shared_ptr<AppKit::Menu> {
        std::shared_ptr<LumoAppDelegate> const delegate = weak.lock();
        // Without the delegate or its menus controller there is no menu, and the selection stays
        // as it was.
        if (!delegate || !delegate->menusController())
            return nullptr;
        FileSources const selected = delegate->sourcesController_.selectedObjects();
        // A right click inside the selection keeps all of it. With A and B selected, clicking B
        // leaves both selected, while clicking C selects C alone.
        bool const inSelection = std::any_of(selected.begin(), selected.end(),
                                             [&](Source const& source) { return source.get() == clicked.get(); });
        if (!inSelection)
            for (Source const& listed : delegate->sourcesController_.arrangedObjects())
                if (listed.get() == clicked.get()) {
                    // Click holds only while the new selection is made; the earlier kind is back
                    // before the menu is built.
                    NotificationsSourcesEventScope const handling(delegate->sourcesTableEvent_,
                                                                  SourcesSelectionEvent::Click);
                    delegate->sourcesController_.setSelectedObjects({listed});
                }
        return delegate->menusController()->contextualMenuForSource();
    };
    outlets->attachSourcesSelection(std::move(link));
}

// --- the subclips and essence marks of the metadata pane -----------------------------------------

namespace {

// A list's change is handled as the table delegate says; what that raises
// is logged and goes no further than the list that changed.
template <class Handle>
void notificationsHandleListChange(char const* list, Handle const& handle)
{
    // The Foundation handler stands first so that the exception's name and reason are logged and
    // not just its what() text.
    try {
        handle();
    } catch (Foundation::Exception const& raised) {
        Foundation::log("*** Exception handling the %s selection: %s: %s", list, raised.name().c_str(),
                        raised.reason().c_str());
    } catch (std::exception const& raised) {
        Foundation::log("*** Exception handling the %s selection: %s", list, raised.what());
    }
}

} // namespace

void LumoAppDelegate::attachMetadataLists()
{
    // Earlier bindings go first, even when no outlets are found below, so attaching again never
    // handles one change twice.
    detachMetadataLists();
    auto* const outlets = dynamic_cast<BrowserWindowOutlets*>(browser_.get());
    if (!outlets)
        return;
    // A change of the subclips' selection or content, or of the marks'
    // selection (the player's own as its play head passes them too), shows
    // what is chosen unless it was shown last.
    if (InOutController* const points = inOutController())
        for (char const* key : {AppKit::SelectionKey, AppKit::ArrangedObjectsKey})
            metadataListBindings_.emplace_back(
                points, points->addObserver(key, [this](Foundation::Observable::Change const& change) {
                    // A prior notice arrives before the change, when the list still has its old
                    // state. Only the notice that follows is handled.
                    if (!change.prior)
                        notificationsHandleListChange(
                            "subclips", [this] { tableViewDelegate().inOutTableSelectionDidChange(false); });
                }));
    // Bound independently of the subclips, since either controller may be missing without
    // affecting the other.
    if (auto* const marks = outlets->essenceMarksController())
        metadataListBindings_.emplace_back(
            marks, marks->addObserver(AppKit::SelectionKey, [this](Foundation::Observable::Change const& change) {
                if (!change.prior)
                    notificationsHandleListChange(
                        "essence marks", [this] { tableViewDelegate().essenceMarksTableSelectionDidChange(false); });
            }));
}

// The observers hold a bare pointer to the delegate, so they must be removed before it goes away.
void LumoAppDelegate::detachMetadataLists()
{
    // Each token is valid only for the list that issued it, which is why the two are stored as a
    // pair.
    for (auto const& [list, token] : metadataListBindings_)
        list->removeObserver(token);
    // Emptied so that a second detach finds nothing and no token is returned twice.
    metadataListBindings_.clear();
}

// With several marks selected, only the first counts. Null means that there is no marks controller
// or that nothing is selected.
std::shared_ptr<LumoEssenceMark> LumoAppDelegate::selectedEssenceMark()
{
    auto* const outlets = dynamic_cast<BrowserWindowOutlets*>(browser_.get());
    auto* const marks = outlets ? outlets->essenceMarksController() : nullptr;
    if (!marks)
        return nullptr;
    std::vector<std::shared_ptr<LumoEssenceMark>> const selected = marks->selectedObjects();
    return selected.empty() ? nullptr : selected.front();
}

void LumoAppDelegate::setSuperHighlightedClips(Clips const& clips)
{
    if (ClipsGridOutlet* const grid = clipsGrid())
        grid->setSuperHighlightedClips(clips);
}

void LumoAppDelegate::scrollToClip(std::shared_ptr<LumoMediaObject> const& clip)
{
    if (ClipsGridOutlet* const grid = clipsGrid())
        grid->scrollToRepresentedObject(clip.get());
}

void LumoAppDelegate::showSubclipInPlayer(std::shared_ptr<LumoSubclip> const& subclip)
{
    // An empty subclip pointer is passed on as it is, not filtered out here.
    if (PreviewPlayerOutlet* const player = previewPlayer())
        player->setCurrentMarkInOutPoint(subclip);
}

void LumoAppDelegate::setPlayerJumpsToMarkOnLoad(bool jumps)
{
    if (PreviewPlayerOutlet* const player = previewPlayer())
        player->setSyncEssenceMarkAfterFileLoad(jumps);
}

void LumoAppDelegate::selectWholeClipOf(std::shared_ptr<LumoMediaObject> const& clip)
{
    if (PreviewPlayerOutlet* const player = previewPlayer())
        player->selectWholeClip(clip);
}

void LumoAppDelegate::goToEssenceMark(std::shared_ptr<LumoEssenceMark> const& mark)
{
    if (PreviewPlayerOutlet* const player = previewPlayer())
        player->goToEssenceMark(mark);
}

LumoAppDelegateServices::TableEvent LumoAppDelegate::sourcesTableEvent()
{
    // Translates the browser's event kind into the one the services use. Outside a
    // NotificationsSourcesEventScope the field has its resting value. There is no default case, so
    // a compiler can warn when a new kind is not handled.
    switch (sourcesTableEvent_) {
    case SourcesSelectionEvent::Key:
        return TableEvent::Key;
    case SourcesSelectionEvent::Click:
        return TableEvent::Click;
    case SourcesSelectionEvent::None:
        break;
    }
    return TableEvent::None;
}

void LumoAppDelegate::clearSearchText()
{
    // Reads search_ directly and not through searchCategory(), which would create the category
    // just to clear it. A text that is already empty is not set again.
    if (search_ && search_->searchString() && !search_->searchString()->empty())
        setSearchString(std::nullopt);
}

void LumoAppDelegate::stopPreviewMovie()
{
    // The player may be there without a movie, so both are tested. The shared pointer holds the
    // movie while it stops.
    if (PreviewPlayerOutlet* const player = previewPlayer())
        if (std::shared_ptr<QuickTime::QTMovie> const movie = player->currentMovie())
            movie->stop();
}

void LumoAppDelegate::setClipsLoadingMode(bool loading)
{
    // Leaving loading mode drops the clicks and keys queued meanwhile: a
    // mode never entered is not left, and the user's input stays.
    if (loading == clipsLoading_)
        return;
    // Stored before the view is told, so a nested call with the same value returns at once.
    clipsLoading_ = loading;
    if (ClipsScrollOutlet* const scroll = clipsScroll())
        scroll->setLoadingMode(loading);
}

void LumoAppDelegate::refreshSelectedSource(MXFFileSource& source)
{
    // refreshSource needs the list's shared pointer, so the reference is matched by address. The
    // selection is not consulted: a listed source is refreshed whether selected or not, and an
    // unlisted one is ignored.
    for (Source const& listed : sourcesController_.arrangedObjects())
        if (listed.get() == &source)
            refreshSource(listed);
}

void LumoAppDelegate::setUpImportButton()
{
    // Working out the setup and showing it form one step, so a failure in the first leaves the
    // button as it was.
    performStep("setupImportButtonForCurrentModifiers",
                [this] { showImportButtonSetup(LumoImportCategory(*this).setupImportButtonForCurrentModifiers()); });
}

void LumoAppDelegate::addFullResolutionProxyRequest(std::shared_ptr<LumoMediaObject> const& clip,
                                                    std::shared_ptr<QuickTime::QTMovie> const& movie)
{
    addFullResolutionProxyRequestForClip(clip, movie);
}

void LumoAppDelegate::setPosterFrameFromMovie(std::int64_t frame, std::shared_ptr<LumoMediaObject> const& clip,
                                              std::shared_ptr<QuickTime::QTMovie> const& movie)
{
    // Clip and movie are handed on as references, so the request ends here if either is missing.
    if (clip && movie)
        setPosterFrameToFrame(frame, *clip, *movie);
}
