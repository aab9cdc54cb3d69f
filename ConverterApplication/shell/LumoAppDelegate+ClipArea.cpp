// The clip area of the browser: what is selected, the list or the grid, the
// status filter, the preview pane, poster frames and the thumbnails made from
// them one a pass, full-resolution movies adopted as previews once loaded,
// deleting clips from their media and copying them as text.
#include "ConverterApplication/shell/LumoAppDelegate.h"

#include "ConverterApplication/shell/LumoMenusController.h"
#include "ConverterApplication/core/actions/LumoTableViewDelegateCategory.h"

#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/media/clips/LumoWholeClipRows.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/shell/LumoClipKeyPaths.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "ConverterLibrary/LumoTimecode.h"
#include "Foundation/Exception.h"
#include "Platform/AppKit/Clipboard.h"
#include "Platform/AppKit/Window.h"
#include "Platform/QuickTime/Kit.h"

#include <QImage>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

namespace {

constexpr char ClipAreaStatusKey[] = "MXFClipStatusDisplayPackage.display";
// A full-resolution request is looked at every pass while the last look
// changed something, else at this interval, so that a loading movie does
// not keep the loop from sleeping.
constexpr auto ClipAreaFullResolutionIdleInterval = std::chrono::milliseconds(20);
// The two load states fullResolutionProxyTask acts on: the error state drops a request, and a
// state at or above the complete one lets the movie be adopted. A value in between means that it
// is still loading.
constexpr long ClipAreaLoadStateError = -1;
constexpr long ClipAreaLoadStateComplete = 100000;

// Gives nullopt for a null clip, for a missing status and for one that is not a string. An empty
// string is passed on as it is; the filter's test for clips without a status accepts both.
std::optional<std::string> clipAreaStatusText(LumoAppDelegate::Clip const& clip)
{
    if (!clip)
        return std::nullopt;
    std::optional<Foundation::Value> const value = clip->displayMetadata().valueForKey(ClipAreaStatusKey);
    if (!value || !value->is<std::string>())
        return std::nullopt;
    return value->as<std::string>();
}

bool clipAreaEqualsIgnoringCase(std::string const& a, std::string const& b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The casts keep bytes above 127 from reaching tolower as negative numbers, which it does not
    // allow.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::shared_ptr<LumoMediaObject> clipAreaMediaObject(LumoObject const& object)
{
    // Null for a null object and for one of another class, so callers test the result instead of
    // the kind of object.
    return std::dynamic_pointer_cast<LumoMediaObject>(object);
}

} // namespace

// --- outlets ----------------------------------------------------------------------------------------------

namespace {

// The cast gives null for a missing window as well as for one that does not offer the outlets, so
// the accessors below work before the browser exists.
BrowserWindowOutlets* clipAreaOutlets(AppKit::Window* window)
{
    return dynamic_cast<BrowserWindowOutlets*>(window);
}

// The outlet set directly, else the window's.
template <class Outlet>
Outlet* clipAreaOutlet(Outlet* set, AppKit::Window* window, Outlet* (BrowserWindowOutlets::*get)())
{
    // An outlet set on the delegate wins over the window's own. Both may be missing, so callers
    // must be ready for null.
    if (set)
        return set;
    BrowserWindowOutlets* const outlets = clipAreaOutlets(window);
    return outlets ? (outlets->*get)() : nullptr;
}

} // namespace

ClipsScrollOutlet* LumoAppDelegate::clipsScroll() const
{
    return clipAreaOutlet(clipsScroll_, browser_.get(), &BrowserWindowOutlets::clipsScroll);
}

ClipsGridOutlet* LumoAppDelegate::clipsGrid() const
{
    return clipAreaOutlet(clipsGrid_, browser_.get(), &BrowserWindowOutlets::clipsGrid);
}

ClipsTableOutlet* LumoAppDelegate::clipsTable() const
{
    return clipAreaOutlet(clipsTable_, browser_.get(), &BrowserWindowOutlets::clipsTable);
}

PreviewContainerOutlet* LumoAppDelegate::previewContainer() const
{
    return clipAreaOutlet(previewContainer_, browser_.get(), &BrowserWindowOutlets::previewContainer);
}

LumoAppDelegate::InOutController* LumoAppDelegate::inOutController() const
{
    return clipAreaOutlet(inOutController_, browser_.get(), &BrowserWindowOutlets::inOutController);
}

void LumoAppDelegate::selectAdjacentWholeClip(int direction)
{
    if (InOutController* const rows = inOutController())
        LumoWholeClipRows::selectPrevNextWholeClip(*rows, direction);
}

void LumoAppDelegate::selectAdjacentClip(int direction)
{
    // From the selected clip to its neighbour, kept at the first and the
    // last; without a selection the last (backwards) or the first.
    std::size_t const count = filesController_.arrangedObjects().size();
    // Must come first: with no clips, count - 1 would wrap round to the largest size_t and be used
    // as an index.
    if (count == 0)
        return;
    std::vector<std::size_t> const selected = filesController_.selectionIndexes();
    std::size_t next = direction < 0 ? count - 1 : 0;
    // With several clips selected the first index counts. Of 5 clips with index 2 selected,
    // forwards gives 3 and backwards 1; from 4 forwards min(5, 4) stays at 4, and from 0 backwards
    // the test for 0 avoids the unsigned wrap.
    if (!selected.empty())
        next = direction < 0 ? (selected.front() == 0 ? 0 : selected.front() - 1)
                             : std::min(selected.front() + 1, count - 1);
    filesController_.setSelectionIndexes({next});
}

// Sets up the model side of the clip area and needs no window. The filter is set before the
// selection is observed, so this first arrangement does not run the selection handler.
void LumoAppDelegate::observeClipArea()
{
    filesController_.setFilterPredicate(clipsFilterPredicate().matches);
    clipAreaBindings_.push_back(filesController_.addObserver(
        AppKit::SelectionKey,
        [this](Foundation::Observable::Change const&) { tableViewDelegate().filesTableSelectionDidChange(); }));
    // The filter's predicate holds the settings read when it was built, so a changed setting takes
    // effect through this notification, which rebuilds the predicate after a short delay.
    observations_.push_back(Foundation::NotificationCenter::defaultCenter().addObserver(
        kLumoClipsFiltersChanged, nullptr, [this](Foundation::Notification const&) { resetClipsFilter(); }));
}

// Connects the browser window's views with the clips controller; without a window that has the
// outlets nothing is attached. The views are attached before the display mode is applied and the
// preview filled, as those last steps reach the views through the outlets.
void LumoAppDelegate::attachClipArea()
{
    BrowserWindowOutlets* const outlets = clipAreaOutlets(browser_.get());
    if (!outlets)
        return;
    // The views keep these callbacks and may outlast the delegate, so each one locks the weak
    // pointer and does nothing, or answers with null or empty facts, once the delegate is gone.
    std::weak_ptr<LumoAppDelegate> const weak = weak_from_this();
    auto const send = [weak](void (LumoAppDelegate::*action)()) {
        return [weak, action] {
            if (std::shared_ptr<LumoAppDelegate> const delegate = weak.lock())
                ((*delegate).*action)();
        };
    };
    ClipAreaActions actions;
    actions.doubleClicked = [weak](bool fromList) {
        if (std::shared_ptr<LumoAppDelegate> const delegate = weak.lock())
            delegate->imageViewWasDoubleClicked(fromList);
    };
    actions.copy = send(&LumoAppDelegate::copyClipSelectionToClipboard);
    actions.deleteSelected = send(&LumoAppDelegate::deleteSelectedClips);
    actions.contextualMenu = [weak]() -> std::shared_ptr<AppKit::Menu> {
        std::shared_ptr<LumoAppDelegate> const delegate = weak.lock();
        return delegate && delegate->menusController() ? delegate->menusController()->contextualMenuForSelectedFiles()
                                                       : nullptr;
    };
    outlets->attachClips(filesController_, std::move(actions));
    // The scroll view asks for these facts through the callback and is told below when to ask
    // again, so it holds no copy that could fall behind the sources controller.
    if (ClipsScrollOutlet* const scroll = clipsScroll())
        scroll->setSourceFacts([weak] {
            ClipsScrollOutlet::SourceFacts facts;
            std::shared_ptr<LumoAppDelegate> const delegate = weak.lock();
            Source const source = delegate ? delegate->currentlySelectedSource() : nullptr;
            facts.hasArrangedSources = delegate && delegate->sourcesController_.arrangedCount() > 0;
            facts.hasSelectedSource = source != nullptr;
            facts.selectedSourceHasFiles = source && !source->files().empty();
            return facts;
        });
    // Another source selected or listed can change what the placeholder
    // says while the clips shown stay the same (none).
    for (char const* key : {AppKit::SelectionKey, AppKit::ArrangedObjectsKey})
        bindings_.push_back(sourcesController_.addObserver(key, [this](Foundation::Observable::Change const& change) {
            // A change is announced beforehand as well, marked as prior. That one is skipped,
            // because the selection and the list still have their old contents then.
            if (ClipsScrollOutlet* const scroll = clipsScroll(); scroll && !change.prior)
                scroll->sourceFactsDidChange();
        }));
    attachMetadataLists();
    // The window's views let go of the controller before it goes.
    clipAreaDetach_.run = [this, outlets] {
        detachMetadataLists();
        outlets->detachClips();
    };
    // Brings the document view in line with the stored display mode. The switch methods leave the
    // view alone when it is the right one already.
    if (LumoDefaults::sharedDefaults().imageFileDisplayMode())
        switchToImageView();
    else
        switchToListView();
    updateProxyViewNow();
}

// --- queries ----------------------------------------------------------------------------------------------

LumoAppDelegate::Source LumoAppDelegate::currentlySelectedSource()
{
    FileSources const selected = sourcesController_.selectedObjects();
    return selected.empty() ? nullptr : selected.front();
}

std::shared_ptr<LumoSubclip> LumoAppDelegate::currentSelectedSubclip()
{
    InOutController* const points = inOutController();
    if (!points)
        return nullptr;
    InOutController::Objects const selected = points->selectedObjects();
    // Null unless exactly one row is selected, so callers never act on an arbitrary one of several
    // in and out points.
    return selected.size() == 1 ? selected.front() : nullptr;
}

// One selected clip is the answer itself. With several, the single selected subclip decides
// through its display clip, and without such a subclip the result is null, which the preview shows
// as a multiple selection.
LumoAppDelegate::Clip LumoAppDelegate::currentlySelectedFile()
{
    Clips const selected = filesController_.selectedObjects();
    if (selected.size() == 1)
        return selected.front();
    if (selected.empty())
        return nullptr;
    std::shared_ptr<LumoSubclip> const subclip = currentSelectedSubclip();
    return subclip ? clipAreaMediaObject(subclip->displayClip()) : nullptr;
}

// Works on the arranged clips, so a checked point of a clip hidden by the status filter is left
// out. Together with allCheckedSubclips it splits the checked points in two: each is either a
// whole clip or a part, never in both lists.
LumoAppDelegateServices::Entries LumoAppDelegate::allCheckedWholeSubclips()
{
    Entries entries;
    for (Clip const& clip : filesController_.arrangedObjects())
        for (std::shared_ptr<LumoSubclip> const& point : clip->properties()->inOutPoints())
            if (point->wholeClipAsBool() && point->enabledAsBool())
                entries.push_back(point);
    return entries;
}

LumoAppDelegateServices::Entries LumoAppDelegate::allCheckedSubclips()
{
    Entries entries;
    for (Clip const& clip : filesController_.arrangedObjects())
        for (std::shared_ptr<LumoSubclip> const& point : clip->properties()->inOutPoints())
            if (!point->wholeClipAsBool() && point->enabledAsBool())
                entries.push_back(point);
    return entries;
}

LumoAppDelegateServices::Clips LumoAppDelegate::clipsFromSources(Sources const& sources)
{
    Clips clips;
    // A source that is not an MXFFileSource adds no clips. The order is that of the sources and
    // then of their files, and a source listed twice gives its clips twice.
    for (std::shared_ptr<MXFSource> const& source : sources)
        if (auto* const folder = dynamic_cast<MXFFileSource*>(source.get()))
            for (Clip const& clip : folder->files())
                clips.push_back(clip);
    return clips;
}

LumoAppDelegateServices::Clips LumoAppDelegate::clipsFromCurrentlySelectedSources()
{
    return clipsFromSources(currentlySelectedSources());
}

bool LumoAppDelegate::anyHaveWorkItems(Clips const& clips)
{
    return std::any_of(clips.begin(), clips.end(), [](Clip const& clip) {
        // The tests run from cheap to costly and depend on their order: the source may be null,
        // and its worker is asked only when the source has work items. The null class asks for
        // work of whatever kind on this clip.
        MXFFileSource* const source = clip->source();
        return source != nullptr && source->countWorkItems() > 0 &&
               source->worker()->hasWorkItemOfClass(nullptr, clip.get()) != 0;
    });
}

// True for an empty selection too, and false as soon as one selected clip cannot be deleted. That
// is stricter than deleteSelectedClips, which deletes those it can and passes over the rest.
bool LumoAppDelegate::canDeleteSelectedClips()
{
    for (Clip const& clip : filesController_.selectedObjects())
        if (MXFFileSource* const source = clip->source(); source == nullptr || !source->canDeleteClip(*clip))
            return false;
    return true;
}

bool LumoAppDelegate::canFetchProxiesForClips(Clips const& clips)
{
    return std::any_of(clips.begin(), clips.end(), [](Clip const& clip) { return clip->canFetchProxy(); });
}

bool LumoAppDelegate::canFetchProxiesForSelectedClips()
{
    return canFetchProxiesForClips(filesController_.selectedObjects());
}

bool LumoAppDelegate::canFetchProxiesForAllClips()
{
    return canFetchProxiesForClips(filesController_.arrangedObjects());
}

void LumoAppDelegate::cancelTasksOfCurrentlySelectedFiles()
{
    // Skips clips without a source and sources without work, so their worker is not asked for.
    // Unselected clips of the same source keep their tasks, as the cancelling names the clip.
    for (Clip const& clip : filesController_.selectedObjects())
        if (MXFFileSource* const source = clip->source(); source != nullptr && source->countWorkItems() > 0)
            source->worker()->cancelWorkItemOfClass(nullptr, clip.get());
}

void LumoAppDelegate::setFilesSortDescriptors(std::vector<AppKit::SortDescriptor<Clip>> descriptors)
{
    filesController_.setSortDescriptors(std::move(descriptors));
    filesController_.rearrangeObjects();
    tickleImageView(nullptr);
}

void LumoAppDelegate::selectClipsWithPathsInCurrentSources(std::vector<std::string> const& paths)
{
    // Gathered by source, then by path, then by file, so the result follows the given paths within
    // each source. The search in found keeps a clip from being entered twice when a path is
    // repeated, say for {"a", "b", "a"}.
    Clips found;
    for (Source const& source : sourcesController_.selectedObjects())
        for (std::string const& path : paths) {
            if (!source->containsFileWithPath(path))
                continue;
            for (Clip const& clip : source->files())
                if (clip->pathNoValidate() == path && std::find(found.begin(), found.end(), clip) == found.end())
                    found.push_back(clip);
        }
    // Paths that match nothing leave the present selection as it was, which lets
    // selectClipsAtPaths fall back to the first clip.
    if (found.empty())
        return;
    filesController_.setSelectedObjects(std::move(found));
    tickleImageView(nullptr);
}

// --- list and grid ------------------------------------------------------------------------------------------

namespace {

// Does nothing when the wanted view is already in place, so repeated switches cause no redrawing.
void clipAreaShowDocumentView(ClipsScrollOutlet* scroll, ClipsDocumentView view)
{
    if (!scroll || scroll->documentView() == view)
        return;
    scroll->setNeedsDisplay();
    scroll->setDocumentView(view);
}

} // namespace

void LumoAppDelegate::switchToListView()
{
    ClipsScrollOutlet* const scroll = clipsScroll();
    if (!scroll || scroll->documentView() == ClipsDocumentView::List)
        return;
    clipAreaShowDocumentView(scroll, ClipsDocumentView::List);
}

void LumoAppDelegate::switchToImageView()
{
    ClipsScrollOutlet* const scroll = clipsScroll();
    if (!scroll || scroll->documentView() == ClipsDocumentView::Grid)
        return;
    clipAreaShowDocumentView(scroll, ClipsDocumentView::Grid);
    tickleImageView(nullptr);
}

// Shows the grid while the slider is dragged in list mode and leaves the stored display mode
// untouched. The flag is set only here, so that sliderDidEndTracking goes back to the list just
// when this method left it.
void LumoAppDelegate::sliderDidBeginTracking()
{
    if (!LumoDefaults::sharedDefaults().listFileDisplayMode())
        return;
    switchToImageView();
    temporarilyShowingImageView_ = true;
}

void LumoAppDelegate::sliderDidEndTracking()
{
    if (!temporarilyShowingImageView_)
        return;
    switchToListView();
    temporarilyShowingImageView_ = false;
}

// Goes by the stored display mode and not by the view on screen: during a slider drag in list mode
// the table is still the one refreshed, and tickleImageView returns early.
void LumoAppDelegate::tickleListView(LumoMediaObject const* clip)
{
    if (!LumoDefaults::sharedDefaults().listFileDisplayMode())
        return;
    if (ClipsTableOutlet* const table = clipsTable())
        table->reloadData(clip);
}

void LumoAppDelegate::tickleImageView(LumoMediaObject const* clip)
{
    if (!LumoDefaults::sharedDefaults().imageFileDisplayMode())
        return;
    ClipsGridOutlet* const grid = clipsGrid();
    if (!grid)
        return;
    // Null redraws the whole grid, which is what a changed order, selection or filter calls for. A
    // given clip redraws its own cell, and nothing if the grid has no cell for it.
    if (!clip) {
        grid->setNeedsDisplayOfGrid();
        return;
    }
    void const* const cell = grid->cellForRepresentedObject(clip);
    int row = 0;
    int column = 0;
    if (cell && grid->getRowColumnOfCell(cell, row, column))
        grid->setNeedsDisplayInRect(grid->cellFrameAtRowColumn(row, column));
}

// --- the status filter ----------------------------------------------------------------------------------------

LumoAppDelegate::ClipsFilter LumoAppDelegate::clipsFilterPredicate()
{
    LumoDefaults& defaults = LumoDefaults::sharedDefaults();
    if (defaults.filterStatusShowAllClips())
        return {"TRUEPREDICATE", [](Clip const&) { return true; }};
    using StatusTest = bool (*)(std::optional<std::string> const&);
    struct Clause {
        bool on;
        char const* text;
        StatusTest test;
    };
    // Each row pairs a setting with a condition as text and as a test, and the two have to be
    // changed together. A clip with some other status, such as "HOLD", meets none of the four and
    // appears only when all clips are shown.
    Clause const clauses[] = {
        {defaults.filterStatusGoodShots(),
         "(displayProperties.MXFClipStatusDisplayPackage.display like[c] \"OK\")",
         [](std::optional<std::string> const& s) { return s && clipAreaEqualsIgnoringCase(*s, "OK"); }},
        {defaults.filterStatusNotGoodShots(),
         "(displayProperties.MXFClipStatusDisplayPackage.display like[c] \"NG\")",
         [](std::optional<std::string> const& s) { return s && clipAreaEqualsIgnoringCase(*s, "NG"); }},
        {defaults.filterStatusKeepShots(),
         "(displayProperties.MXFClipStatusDisplayPackage.display like[c] \"KEEP\")",
         [](std::optional<std::string> const& s) { return s && clipAreaEqualsIgnoringCase(*s, "KEEP"); }},
        {defaults.filterStatusNoneShots(),
         "((displayProperties.MXFClipStatusDisplayPackage.display == nil) or "
         "(displayProperties.MXFClipStatusDisplayPackage.display == ''))",
         [](std::optional<std::string> const& s) { return !s || s->empty(); }},
    };
    std::string text;
    std::vector<StatusTest> tests;
    for (Clause const& clause : clauses) {
        if (!clause.on)
            continue;
        // With the settings for OK and NG on, the text becomes the first condition, " or " and the
        // second, and tests holds two functions; a clip needs to pass one of them.
        if (!text.empty())
            text += " or ";
        text += clause.text;
        tests.push_back(clause.test);
    }
    // No status chosen hides every clip. It is handled apart so that the text is a valid predicate
    // instead of an empty string.
    if (tests.empty())
        return {"FALSEPREDICATE", [](Clip const&) { return false; }};
    // The tests are copied into the function because it lives on in the controller. The status is
    // looked up once for a clip and then given to each test.
    return {text, [tests](Clip const& clip) {
                std::optional<std::string> const status = clipAreaStatusText(clip);
                return std::any_of(tests.begin(), tests.end(), [&](StatusTest test) { return test(status); });
            }};
}

void LumoAppDelegate::resetClipsFilter()
{
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    // Each new request cancels the waiting one, so a burst is filtered once. Changes at 0, 100 and
    // 200 ms lead to a single run at about 450 ms.
    if (filterTimer_)
        loop.invalidate(*filterTimer_);
    std::weak_ptr<LumoAppDelegate> const weak = weak_from_this();
    filterTimer_ = loop.scheduleTimer(
        std::chrono::milliseconds(250),
        [weak] {
            if (std::shared_ptr<LumoAppDelegate> const delegate = weak.lock()) {
                // Cleared before the work, because this timer has fired: a change arriving during
                // the filtering then starts a new timer and does not cancel a spent one.
                delegate->filterTimer_.reset();
                delegate->resetClipsFilterNow();
            }
        },
        false, Foundation::DefaultRunLoopMode);
}

void LumoAppDelegate::resetClipsFilterNow()
{
    // A copy of the arrangement before the filter changes, compared below so that the grid is
    // redrawn only when clips came, went or moved.
    Clips const kept = filesController_.arrangedObjects();
    // Setting the filter arranges the clips again; the controller tells its
    // observers only when the arrangement is another one.
    inhibitAutoTaskCreation_ = true;
    // The flag must not stay set if the predicate or an observer throws, or automatic task
    // creation would remain inhibited afterwards. It is cleared on both ways out.
    try {
        filesController_.setFilterPredicate(clipsFilterPredicate().matches);
    } catch (...) {
        inhibitAutoTaskCreation_ = false;
        throw;
    }
    inhibitAutoTaskCreation_ = false;
    if (filesController_.arrangedObjects() != kept)
        tickleImageView(nullptr);
    // When the filter has hidden the selected clips, the first remaining one is selected, so the
    // preview has a clip to show. With nothing left the selection stays empty.
    if (filesController_.selectedObjects().empty() && filesController_.arrangedCount() > 0)
        filesController_.setSelectionIndexes({0});
}

void LumoAppDelegate::rearrangeClipsTable()
{
    // Sorting anew can move the selection and so run the observers, but it is no wish of the user
    // to start work; hence the same flag, cleared on failure too, as in resetClipsFilterNow.
    inhibitAutoTaskCreation_ = true;
    try {
        filesController_.rearrangeObjects();
        tickleImageView(nullptr);
    } catch (...) {
        inhibitAutoTaskCreation_ = false;
        throw;
    }
    inhibitAutoTaskCreation_ = false;
}

// --- the preview pane ---------------------------------------------------------------------------------------------

void LumoAppDelegate::updateProxyView()
{
    // During launch the preview is updated at once. Later calls are gathered: each cancels the
    // timer still waiting, so ten selection changes in one pass of the loop end in one update,
    // made with the last selection.
    if (applicationIsLaunching_) {
        updateProxyViewNow();
        return;
    }
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    if (proxyViewTimer_)
        loop.invalidate(*proxyViewTimer_);
    std::weak_ptr<LumoAppDelegate> const weak = weak_from_this();
    // Also while the mouse is held, so that the preview follows a drag
    // through the clips.
    proxyViewTimer_ = loop.scheduleTimer(
        Foundation::RunLoop::Duration::zero(),
        [weak] {
            std::shared_ptr<LumoAppDelegate> const delegate = weak.lock();
            if (!delegate)
                return;
            // Released before the update, so that a request made while the update runs gets a
            // timer of its own.
            delegate->proxyViewTimer_.reset();
            try {
                delegate->updateProxyViewNow();
            } catch (std::exception const& failure) {
                // The preview keeps what it showed.
                Foundation::log("The preview could not be updated: %s", failure.what());
            }
        },
        false, Foundation::DefaultRunLoopMode | Foundation::EventTrackingRunLoopMode);
}

void LumoAppDelegate::updateProxyViewNow()
{
    // The clip is settled in two steps: the selected file, then the clip behind the single
    // selected subclip if there is one. The subclip wins, so its own movie is shown even when it
    // comes from another clip than the selected file.
    Clip clip = currentlySelectedFile();
    if (std::shared_ptr<LumoSubclip> const subclip = currentSelectedSubclip())
        if (Clip const owner = clipAreaMediaObject(subclip->displayClip()))
            clip = owner;
    std::shared_ptr<QuickTime::QTMovie> const movie = clip ? clip->proxyMovie() : nullptr;
    PreviewPlayerOutlet* const player = previewPlayer();
    PreviewContainerOutlet* const box = previewContainer();
    // Without a movie the player is emptied, the box shows a text and the overlays are detached.
    // Player and box are tested each time because either outlet may be missing.
    if (!movie) {
        if (player)
            player->setCurrentFile(nullptr);
        if (box)
            box->showPlaceholderText(filesController_.selectedObjects().size() > 1
                                         ? lumoLocalized("<not localized - Multiple Selection>")
                                         : lumoLocalized("<not localized - No Preview Available>"));
        if (player)
            player->detachOverlays();
    } else {
        // Tells a movie new to the player from one being refreshed. Only a new one is stopped, set
        // and given its volume; doing so on a refresh would interrupt playback each time the
        // selection is announced again.
        bool const loaded = player && movie != player->currentMovie();
        if (loaded) {
            // The outgoing movie is stopped before the player lets go of it, as it would otherwise
            // be out of reach while it could still be playing and heard.
            if (std::shared_ptr<QuickTime::QTMovie> const shown = player->currentMovie())
                shown->stop();
            movie->stop();
            player->setCurrentFile(clip);
            movie->setVolume(1.0f);
        }
        if (box)
            box->showPreview();
        if (player) {
            player->attachOverlaysToSplitView(box ? box->previewSplitView() : nullptr,
                                              box ? box->containerView() : nullptr);
            player->parentWindowDidBecomeKey();
        }
        // A movie just loaded has no selection: it gets the chosen
        // subclip's. The movie shown already keeps its play head where the
        // user left it when its preview is only refreshed.
        if (loaded)
            tableViewDelegate().updatePreviewControllerSubclip();
    }
    if (player)
        player->invalidateController();
}

// The player is emptied first because updateProxyViewNow loads a movie only when it differs from
// the player's current one; a plain update would leave the same movie in place.
void LumoAppDelegate::clearProxyViewNow()
{
    if (PreviewPlayerOutlet* const player = previewPlayer())
        player->setCurrentFile(nullptr);
    updateProxyViewNow();
}

void LumoAppDelegate::imageViewWasDoubleClicked(bool fromList)
{
    // In the list a double click can land outside the rows, which the table reports as row -1. It
    // must not play the selected clip; clicks from the grid need no such test here.
    if (fromList) {
        ClipsTableOutlet* const table = clipsTable();
        if (!table || table->clickedRow() == -1)
            return;
    }
    Clip const clip = currentlySelectedFile();
    if (!clip)
        return;
    // A clip with a movie ends here in either case: an empty movie is passed over silently, and
    // another is set in the player and played. The alerts further down concern clips without a
    // movie.
    if (std::shared_ptr<QuickTime::QTMovie> const movie = clip->proxyMovie()) {
        if (movie->duration().timeValue == 0)
            return;
        if (PreviewPlayerOutlet* const player = previewPlayer()) {
            player->setCurrentFile(clip);
            player->playMovieAction();
        }
        return;
    }
    MXFFileSource* const source = clip->source();
    if (!source)
        return;
    // Stays null when the source can be reached, and then the double click has no effect. A source
    // that can be ejected is judged by being online, another by being available, and the texts
    // differ in whether putting the medium back helps.
    char const* message = nullptr;
    if (source->isEjectable()) {
        if (!source->isOnline())
            message = clip->wantsCachedProxies() ? "<not localized - A proxy has not yet been converted for this file. "
                                                   "Re-insert the original media '%@' to convert the proxy.>"
                                                 : "<not localized - The original media '%@' needs to be available "
                                                   "to see the preview movie for this clip.>";
    } else if (!source->isAvailable()) {
        message = "<not localized - A proxy has not yet been converted for this file but the original file source "
                  "'%@' is not available.>";
    }
    if (message)
        LumoAlertUtilities::alertWithTitle(lumoLocalized("<not localized - Preview Unavailable>"),
                                           lumoLocalized(message, source->displayName()));
}

// --- poster frames and thumbnails ----------------------------------------------------------------------------------

void LumoAppDelegate::setPosterFrameToFrame(std::int64_t frame, LumoMediaObject& clip, QuickTime::QTMovie& movie)
{
    clip.displayMetadata().setValue(Foundation::Value(frame), "clipKeyFrame");
    // Frames past what a time of the movie can say lie outside its video.
    std::int32_t const asked = frame < 0 || frame > std::numeric_limits<std::int32_t>::max()
                                   ? std::numeric_limits<std::int32_t>::max()
                                   : static_cast<std::int32_t>(frame);
    QuickTime::QTTime const time = LumoTimecodeUtilities::qtTimeforFrameNumber(asked, movie);
    std::optional<std::string> const umid = clip.umidString();
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    // The test for negative frames is needed beside the range test, since they were replaced by
    // the largest 32-bit number above. Frame -1 and frame 3000000000 are both asked for as
    // 2147483647.
    if (frame >= 0 && LumoMovieUtilities::timeWithinVideoTrackRange(movie, time)) {
        LumoMovieUtilities::setApertureDimensionsAndMode(movie, "production");
        std::optional<QuickTime::Image> const picture = LumoMovieUtilities::frameImageAtTimeWithSizeCheck(movie, time);
        // Four bytes a pixel: a picture of 1920 by 1080 must have at least 8294400 bytes. A
        // shorter buffer would be read past its end by QImage, so the clip keeps its present
        // thumbnail instead.
        if (!picture || picture->rgba.size() < std::size_t(picture->width) * std::size_t(picture->height) * 4)
            return;
        // QImage only refers to the picture's bytes, which go away at the end of this block; copy
        // gives the image memory of its own.
        QImage image = QImage(picture->rgba.data(), picture->width, picture->height, picture->width * 4,
                              QImage::Format_RGBA8888)
                           .copy();
        // The image that the cache hands back replaces the one just made, so clip and cache show
        // the same. Without a UMID there is no key to store it under, and the clip gets the image
        // directly.
        if (umid && !umid->empty() && cache)
            image = cache->storeThumbnail(image, *umid);
        clip.setProxyThumbnail(image);
        tickleImageView(&clip);
        return;
    }
    // The frame has no picture in this movie. The cached thumbnail is removed together with the
    // clip's, or the old picture could return from the cache.
    clip.setProxyThumbnail(QImage());
    if (umid && !umid->empty() && cache)
        cache->removeThumbnailForUMID(*umid);
}

void LumoAppDelegate::setPosterFrameToFrame(std::int64_t frame, LumoMediaObject& clip)
{
    // Looks for a movie without having one made: first the clip's own, then the cached proxy for
    // its UMID. If neither is there nothing changes, and the clip's clipKeyFrame is not written
    // either.
    std::shared_ptr<QuickTime::QTMovie> movie = clip.proxyMovieDontCreate();
    if (!movie) {
        std::optional<std::string> const umid = clip.umidString();
        std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
        if (umid && !umid->empty() && cache)
            movie = cache->proxyForUMID(*umid);
    }
    if (movie)
        setPosterFrameToFrame(frame, clip, *movie);
}

void LumoAppDelegate::addThumbnailUpdateRequestForClip(Clip const& clip, std::int64_t frame, bool disposeMovie)
{
    // The queue is made at the first request, so pendingThumbnailUpdates has to allow for its
    // absence. The limit of 1 spreads the work over passes of the loop, since taking a picture
    // from a movie is slow enough to be felt.
    if (!thumbnailUpdateTasks_) {
        std::weak_ptr<LumoAppDelegate> const weak = weak_from_this();
        thumbnailUpdateTasks_ = std::make_unique<LumoDeferredTasks<ThumbnailRequest>>(
            [weak](std::vector<ThumbnailRequest> const& batch) {
                if (std::shared_ptr<LumoAppDelegate> const delegate = weak.lock())
                    for (ThumbnailRequest const& request : batch)
                        delegate->thumbnailUpdateTask(request);
            });
        thumbnailUpdateTasks_->setLimit(1);
    }
    thumbnailUpdateTasks_->restartWithObject({clip, frame, disposeMovie});
}

void LumoAppDelegate::thumbnailUpdateTask(ThumbnailRequest const& request)
{
    if (!request.file)
        return;
    // The thumbnail comes first because it is taken from the clip's movie, which the next step may
    // let go. With disposeMovie the clip holds the movie just long enough for its picture.
    setPosterFrameToFrame(request.frame, *request.file);
    if (request.disposeMovie)
        request.file->setProxyMovie(nullptr);
}

std::size_t LumoAppDelegate::pendingThumbnailUpdates() const
{
    return thumbnailUpdateTasks_ ? thumbnailUpdateTasks_->count() : 0;
}

void LumoAppDelegate::addFullResolutionProxyRequestForClip(Clip const& clip,
                                                           std::shared_ptr<QuickTime::QTMovie> const& movie)
{
    // The request waits in the list while the movie loads. The timer is set to every pass at once,
    // even if it was running at the slower interval for older requests.
    fullResolutionProxyTasks_.push_back({movie, clip});
    scheduleFullResolutionTimer(true);
}

void LumoAppDelegate::scheduleFullResolutionTimer(bool everyPass)
{
    // Keeps a timer that already runs at the wanted pace. fullResolutionProxyTask calls this after
    // each look, and would otherwise cancel and remake its own timer every time. A change of pace
    // needs a new timer.
    if (fullResolutionTimer_ && fullResolutionTimerEveryPass_ == everyPass)
        return;
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    if (fullResolutionTimer_)
        loop.invalidate(*fullResolutionTimer_);
    std::weak_ptr<LumoAppDelegate> const weak = weak_from_this();
    fullResolutionTimerEveryPass_ = everyPass;
    fullResolutionTimer_ = loop.scheduleTimer(
        everyPass ? Foundation::RunLoop::Duration::zero()
                  : std::chrono::duration_cast<Foundation::RunLoop::Duration>(ClipAreaFullResolutionIdleInterval),
        [weak] {
            if (std::shared_ptr<LumoAppDelegate> const delegate = weak.lock())
                delegate->fullResolutionProxyTask();
        },
        true, Foundation::DefaultRunLoopMode);
}

// Looks once at each waiting request: one without movie or clip, or with a failed movie, is
// dropped, a loaded one is adopted, and the rest wait for the next look. Dropping and adopting
// both count as a change, which sets the pace of the timer.
void LumoAppDelegate::fullResolutionProxyTask()
{
    bool changed = false;
    std::vector<FullResolutionRequest> pending;
    // Adopting may queue further requests: the list is taken first.
    std::vector<FullResolutionRequest> const requests = std::move(fullResolutionProxyTasks_);
    // A vector that was moved from may hold anything, so it is emptied expressly; requests added
    // during the loop then stand in it alone.
    fullResolutionProxyTasks_.clear();
    for (FullResolutionRequest const& request : requests) {
        if (!request.movie || !request.clip) {
            changed = true;
            continue;
        }
        long const state = request.movie->loadState();
        if (state == ClipAreaLoadStateError) {
            changed = true;
        } else if (state >= ClipAreaLoadStateComplete) {
            changed = true;
            // The movie is given to the clip before the thumbnail is requested, because the
            // request carries only clip and frame and finds the movie through the clip. A clip
            // without a recorded poster frame uses frame 0.
            request.clip->setProxyMovie(request.movie);
            std::optional<Foundation::Value> const keyFrame =
                request.clip->displayMetadata().valueForKey("clipKeyFrame");
            addThumbnailUpdateRequestForClip(request.clip, keyFrame ? keyFrame->integerValue() : 0, true);
        } else {
            pending.push_back(request);
        }
    }
    // Requests still loading keep their place ahead of those added during the loop. With A still
    // loading, B finished and C added meanwhile, the list becomes A, C.
    pending.insert(pending.end(), fullResolutionProxyTasks_.begin(), fullResolutionProxyTasks_.end());
    fullResolutionProxyTasks_ = std::move(pending);
    if (fullResolutionProxyTasks_.empty()) {
        if (fullResolutionTimer_)
            Foundation::RunLoop::main().invalidate(*fullResolutionTimer_);
        // The handle must be cleared as well as the timer: scheduleFullResolutionTimer takes a set
        // handle for a running timer and would start none for the next request.
        fullResolutionTimer_.reset();
        return;
    }
    // After a change the next look comes in the following pass; after a look in which every movie
    // was still loading it comes 20 ms later.
    scheduleFullResolutionTimer(changed);
}

std::size_t LumoAppDelegate::pendingFullResolutionProxies() const
{
    return fullResolutionProxyTasks_.size();
}

// --- deleting ------------------------------------------------------------------------------------------------------

void LumoAppDelegate::deleteSelectedClips()
{
    // The list is fixed before the user is asked, so the number in the question is that of the
    // clips tried afterwards. Clips without a source or not deletable are left out, which also
    // lets the loop below use source() without a test.
    Clips deletable;
    for (Clip const& clip : filesController_.selectedObjects())
        if (MXFFileSource* const source = clip->source(); source != nullptr && source->canDeleteClip(*clip))
            deletable.push_back(clip);
    if (deletable.empty())
        return;
    int answer = 0;
    if (deletable.size() == 1) {
        answer = LumoAlertUtilities::safeCancelAlertWithTitle(
            lumoLocalized("<not localized - Delete Clip>"),
            lumoLocalized("<not localized - The clip \"%@\" will be deleted from the media immediately. Are you sure "
                          "you want to continue?>",
                          deletable.front()->displayName()));
    } else {
        std::string message = lumoLocalized("<not localized - The %d selected clips will be deleted from the media "
                                            "immediately. Are you sure you want to continue?>");
        // Puts the number in for the two characters of "%d": with 3 clips the text says "The 3
        // selected clips". A translation without the placeholder is shown unchanged.
        if (std::size_t const at = message.find("%d"); at != std::string::npos)
            message.replace(at, 2, std::to_string(deletable.size()));
        answer = LumoAlertUtilities::safeCancelAlertWithTitle(lumoLocalized("<not localized - Delete Clips>"), message);
    }
    // Only the default button deletes; closing the alert in another way counts as a refusal.
    if (answer != LumoAlertDefaultReturn)
        return;
    std::size_t deleted = 0;
    // The first failure ends the loop, and clips after it are not tried. Raised after each
    // success, deleted is then the number really gone: if the third of five fails, it is 2.
    try {
        for (Clip const& clip : deletable) {
            clip->source()->deleteClip(*clip);
            ++deleted;
        }
    } catch (std::exception const& failure) {
        Foundation::log("%s", failure.what());
        // The user learns that some clips are still on the medium.
        std::string counted = lumoLocalized("<not localized - %d of %d clips were deleted.>");
        // Each turn fills the first "%d" still there, so the order of the numbers matters: for 2
        // and 5 the text becomes "2 of %d" and then "2 of 5".
        for (std::size_t const number : {deleted, deletable.size()})
            if (std::size_t const at = counted.find("%d"); at != std::string::npos)
                counted.replace(at, 2, std::to_string(number));
        LumoAlertUtilities::alertWithTitle(lumoLocalized("<not localized - Delete Failed>"),
                                           std::string(failure.what()) + "\n\n" + counted);
    }
    // Reached after a failure too, since some clips may have gone before it.
    tickleImageView(nullptr);
}

// --- copying as text -----------------------------------------------------------------------------------------------

void LumoAppDelegate::copyClipSelectionToClipboard()
{
    Clips const selected = filesController_.selectedObjects();
    if (selected.empty())
        return;
    constexpr std::uint64_t alternateKey = 0x80000;
    // The modifier held at the moment of copying chooses the form: with the alternate key one line
    // for each subclip, without it one line for each clip with the columns of the list.
    if (currentModifierFlags() & alternateKey)
        copyClipSubclipsToClipboard(selected);
    else
        copyClipDescriptionsToClipboard(selected);
}

void LumoAppDelegate::copyClipDescriptionsToClipboard(Clips const& clips)
{
    // Columns without a value binding have no text to copy and are left out here once, so titles
    // and rows below run over the same columns. Without a table the list is empty and the lines
    // have no fields.
    std::vector<ClipsTableColumn> columns;
    if (ClipsTableOutlet* const table = clipsTable())
        for (ClipsTableColumn& column : table->columns())
            if (column.hasValueBinding)
                columns.push_back(std::move(column));
    std::string text;
    for (std::size_t i = 0; i < columns.size(); ++i)
        text += (i == 0 ? "" : "\t") + columns[i].title;
    text += "\n";
    for (Clip const& clip : clips) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // The tab is written before the value is looked up, so a column skipped below still
            // takes its place. With values "A", none and "C" the row is "A", two tabs and "C", in
            // line with the titles.
            if (i > 0)
                text += "\t";
            ClipsTableColumn const& column = columns[i];
            if (column.keyPath.empty())
                continue;
            std::optional<Foundation::Value> value = lumoClipValueAtKeyPath(*clip, column.keyPath);
            // Called even when the clip has no value, since a transformer can turn a missing one
            // into a text; emptiness is therefore tested after it.
            if (column.transformer)
                value = column.transformer(value);
            if (!value || value->isNull())
                continue;
            text += column.formatter ? column.formatter(*value) : lumoClipValueText(*value);
        }
        text += "\n";
    }
    AppKit::Clipboard::setString(text);
}

void LumoAppDelegate::copyClipSubclipsToClipboard(Clips const& clips)
{
    std::string text = "Source\tFilename\tTitle\tIn\tOut\tDuration\n";
    // Writes the tab whether or not there is a value, so a missing one leaves an empty field and
    // later fields stay under their titles.
    auto const field = [&text](std::optional<std::string> const& value) {
        if (value)
            text += *value;
        text += "\t";
    };
    auto const clipFields = [&field](LumoMediaObject& clip) {
        field(clip.source() ? std::optional<std::string>(clip.source()->displayName()) : std::nullopt);
        field(clip.displayFilename());
        std::optional<Foundation::Value> const title = clip.displayMetadata().valueForKey("clipTitle");
        field(title && title->is<std::string>() ? std::optional<std::string>(title->as<std::string>()) : std::nullopt);
    };
    for (Clip const& clip : clips) {
        LumoClipProperties::Points const& points = clip->properties()->inOutPoints();
        // A clip without in and out points still gets a row, with its own start, end and duration.
        // A clip with three points gets three rows, whether or not the points are checked.
        if (points.empty()) {
            clipFields(*clip);
            field(clip->displayStartTimecode());
            field(clip->displayEndTimecode());
            field(clip->displayDuration());
            text += "\n";
            continue;
        }
        for (std::shared_ptr<LumoSubclip> const& point : points) {
            // Source, filename and title come from the clip the point belongs to; the selected
            // clip stands in when the point has none or it is not a LumoMediaObject.
            Clip const owner = clipAreaMediaObject(point->clip());
            clipFields(owner ? *owner : *clip);
            field(point->displayIn());
            field(point->displayOut());
            field(point->displayDuration());
            text += "\n";
        }
    }
    AppKit::Clipboard::setString(text);
}
