/*
 * Reacts to selection changes in the browser's four tables: sources, clips, in/out subclips and
 * essence marks. A change of sources is normally put off to a timer on the main run loop, whose
 * callback brings a single selected folder up to date and then restores the clip selection stored
 * in the folders while the selection was changing. Changes in the other tables are handled
 * directly and update the preview. The last clips, subclip and mark are remembered, to refresh
 * what was shown before or to skip a repeated marker. The object must be owned by a shared_ptr for
 * the timer to reach it.
 */
#include "ConverterApplication/core/actions/LumoTableViewDelegateCategory.h"

#include "ConverterApplication/core/media/clips/LumoEssenceMark.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/actions/LumoAppDelegateServices.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Foundation/Exception.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <exception>

namespace {

// Arrow-key browsing through the sources handles only the source the user
// stops on; a click is handled on the next pass.
constexpr auto TableDelegateKeySelectionPause = std::chrono::milliseconds(250);

// Gives null for an empty pointer and for a source that is not a folder. The result owns nothing,
// so the caller must keep the shared pointer while using it.
MXFFileSource* tableDelegateFolderOf(std::shared_ptr<MXFSource> const& source)
{
    return dynamic_cast<MXFFileSource*>(source.get());
}

// Null when the marker is neither a subclip nor an essence mark, or when its clip is gone or is
// not a LumoMediaObject; callers have to test for it.
std::shared_ptr<LumoMediaObject> tableDelegateClipOf(LumoInOutMarker const& marker)
{
    if (auto const* subclip = dynamic_cast<LumoSubclip const*>(&marker))
        return std::dynamic_pointer_cast<LumoMediaObject>(subclip->clip());
    if (auto const* mark = dynamic_cast<LumoEssenceMark const*>(&marker))
        return std::dynamic_pointer_cast<LumoMediaObject>(mark->clip());
    return nullptr;
}

// Whether the marker chosen now is the one shown last: the same live
// object, or none again. A marker that has gone since is no marker chosen
// now, not even one made at its address.
template <class Marker>
bool tableDelegateSameAsLast(std::shared_ptr<Marker> const& now, std::weak_ptr<Marker> const& last)
{
    // lock() gives null for an object that has gone, which can never equal the live marker chosen
    // now.
    if (now)
        return now == last.lock();
    // Ownership is compared because an expired weak pointer also locks to null. Only a pointer
    // that never held anything, or was reset, is equivalent to the empty one: if the last subclip
    // was deleted and nothing is selected now, this answers false and the change is handled.
    std::weak_ptr<Marker> const none;
    return !last.owner_before(none) && !none.owner_before(last);
}

} // namespace

LumoTableViewDelegateCategory::LumoTableViewDelegateCategory(LumoAppDelegateServices& services) : services_(services)
{
}

LumoTableViewDelegateCategory::~LumoTableViewDelegateCategory()
{
    cancelSourceSelectionTimer();
}

bool LumoTableViewDelegateCategory::inhibitAutoTaskCreation() const
{
    // Either side can hold automatic work back: this object's own flag or the application's.
    return inhibitAutoTaskCreation_ || services_.autoTaskCreationInhibited();
}

void LumoTableViewDelegateCategory::cancelSourceSelectionTimer()
{
    if (sourceSelectionTimer_)
        Foundation::RunLoop::main().invalidate(*sourceSelectionTimer_);
    // Emptying the handle makes a second cancel harmless.
    sourceSelectionTimer_.reset();
}

void LumoTableViewDelegateCategory::tableViewSelectionIsChanging(LumoBrowserTable table)
{
    if (table != LumoBrowserTable::Sources)
        return;
    // The current clip selection is shared out among the selected folders, each keeping only the
    // clips it lists. With A and B from one folder and C from another selected, the first stores A
    // and B, the second C. A folder with none of them stores an empty selection. The timer
    // callback reads these back.
    Clips const selected = services_.currentlySelectedFiles();
    for (std::shared_ptr<MXFSource> const& source : services_.currentlySelectedSources()) {
        MXFFileSource* const folder = tableDelegateFolderOf(source);
        if (folder == nullptr)
            continue;
        MXFFileSource::Clips const files = folder->files();
        Clips own;
        for (std::shared_ptr<LumoMediaObject> const& clip : selected)
            if (std::find(files.begin(), files.end(), clip) != files.end())
                own.push_back(clip);
        folder->setSelectedFiles(std::move(own));
    }
}

void LumoTableViewDelegateCategory::tableViewSelectionDidChange(std::optional<LumoBrowserTable> table)
{
    // No table given means the sources, handled at once instead of through the timer. The two
    // marker tables are called with force, so choosing the same marker again still moves the
    // preview.
    switch (table.value_or(LumoBrowserTable::Sources)) {
    case LumoBrowserTable::Sources:
        sourcesTableSelectionDidChange(!table.has_value());
        break;
    case LumoBrowserTable::Clips:
        filesTableSelectionDidChange();
        break;
    case LumoBrowserTable::InOut:
        inOutTableSelectionDidChange(true);
        break;
    case LumoBrowserTable::EssenceMarks:
        essenceMarksTableSelectionDidChange(true);
        break;
    }
}

// --- the sources -----------------------------------------------------------------------------------

void LumoTableViewDelegateCategory::sourcesTableSelectionDidChange(bool immediately)
{
    // The search text is cleared only when a key or click caused the change, so a selection
    // changed by the program leaves the user's search alone.
    LumoAppDelegateServices::TableEvent const event = services_.sourcesTableEvent();
    if (event != LumoAppDelegateServices::TableEvent::None)
        services_.clearSearchText();
    services_.stopPreviewMovie();
    // On this path the cached images are not dropped, and what the steps raise reaches the caller
    // instead of the log.
    if (immediately) {
        sourceTableSelectionDidChangeTimerCallback();
        return;
    }
    for (std::shared_ptr<MXFSource> const& source : services_.currentlySelectedSources())
        if (MXFFileSource* const folder = tableDelegateFolderOf(source))
            for (std::shared_ptr<LumoMediaObject> const& clip : folder->files())
                clip->invalidateCachedImages();
    // Each change replaces the timer still waiting, so a run of arrow keys ends in one callback:
    // keys at 0 and 100 ms cancel the first timer and fire once at about 350 ms.
    cancelSourceSelectionTimer();
    std::chrono::milliseconds const pause = event == LumoAppDelegateServices::TableEvent::Key
                                                ? TableDelegateKeySelectionPause
                                                : std::chrono::milliseconds(0);
    // The timer must not keep this object alive, so it holds a weak pointer and does nothing when
    // the object has gone.
    std::weak_ptr<LumoTableViewDelegateCategory> const weak = weak_from_this();
    sourceSelectionTimer_ = Foundation::RunLoop::main().scheduleTimer(pause, [weak] {
        std::shared_ptr<LumoTableViewDelegateCategory> const self = weak.lock();
        if (!self)
            return;
        // Forgotten before the steps run, so the cancel at their end does not invalidate a timer
        // that has already fired.
        self->sourceSelectionTimer_.reset();
        // What the steps raise ends the selection's handling, not the loop.
        try {
            self->sourceTableSelectionDidChangeTimerCallback();
        } catch (Foundation::Exception const& raised) {
            Foundation::log("*** Exception handling the sources selection: %s: %s", raised.name().c_str(),
                            raised.reason().c_str());
        } catch (std::exception const& raised) {
            Foundation::log("*** Exception handling the sources selection: %s", raised.what());
        }
    });
}

void LumoTableViewDelegateCategory::sourceTableSelectionDidChangeTimerCallback()
{
    // A failure is held back until the loading mode is off and the image view refreshed, then
    // raised again. Without this the clips area could stay on its loading placeholder.
    std::exception_ptr raised;
    try {
        services_.updateEjectRemoveButton();
        services_.updateWindowTitle();
        LumoAppDelegateServices::Sources const selected = services_.currentlySelectedSources();
        // Only a lone folder source is populated and synchronised; with several selected, or one
        // of another kind, the callback goes straight to the clips. The list in selected keeps the
        // source alive behind this raw pointer.
        MXFFileSource* const source = selected.size() == 1 ? tableDelegateFolderOf(selected.front()) : nullptr;
        if (source != nullptr) {
            // A source that cannot be read now shows what it has; the user
            // is not interrupted for it.
            try {
                // The placeholder appears only when the catalogue has to be read, and must be up
                // before the populating starts.
                if (source->requiresPopulateFromDatabase())
                    services_.setClipsLoadingMode(true);
                source->populateFromDatabaseIfRequired();
                source->synchronise();
            } catch (Foundation::Exception const& failure) {
                Foundation::log("Selected source not synchronised: %s", failure.reason().c_str());
            } catch (std::exception const& failure) {
                Foundation::log("Selected source not synchronised: %s", failure.what());
            }
            source->touchPersistentCacheFilesForSource();
            if (source->wantsAutoRefresh())
                services_.refreshSelectedSource(*source);
        }
        // Gives the preview something to show: when no clip is selected, the first in display
        // order is chosen. A stored selection found further down replaces it.
        if (services_.currentlySelectedFiles().empty()) {
            Clips const arranged = services_.arrangedFiles();
            if (!arranged.empty())
                services_.selectClips({arranged.front()});
        }
        services_.rearrangeClips();
    } catch (...) {
        raised = std::current_exception();
    }
    services_.setClipsLoadingMode(false);
    services_.tickleImageView(nullptr);
    if (raised)
        std::rethrow_exception(raised);
    // Reached only when nothing was raised. The clips stored in the selected folders are gathered
    // into one selection, and when there are none the present selection stands.
    Clips stored;
    for (std::shared_ptr<MXFSource> const& source : services_.currentlySelectedSources())
        if (MXFFileSource* const folder = tableDelegateFolderOf(source))
            for (std::shared_ptr<LumoMediaObject> const& clip : folder->selectedFiles())
                stored.push_back(clip);
    if (!stored.empty()) {
        services_.selectClips(stored);
        services_.tickleImageView(nullptr);
    }
    // Needed for the immediate path, where an earlier timer may still be waiting and would repeat
    // the same work.
    cancelSourceSelectionTimer();
}

// --- the clips, subclips and essence marks ---------------------------------------------------------

void LumoTableViewDelegateCategory::filesTableSelectionDidChange()
{
    Clips const selected = services_.currentlySelectedFiles();
    clipsLRU_.addObjectsAndPurge(std::vector<std::shared_ptr<LumoLRUClient>>(selected.begin(), selected.end()));
    services_.updateWindowTitle();
    // Cache work is started for a single clip only, so selecting many does not queue work for
    // each. It is asked for when the proxy is absent or a placeholder, the thumbnail is null or
    // the metadata is incomplete; one of these is enough.
    if (selected.size() == 1 && !inhibitAutoTaskCreation()) {
        LumoMediaObject& clip = *selected.front();
        clip.invalidateCachedImages();
        std::shared_ptr<QuickTime::QTMovie> const proxy = clip.proxyMovieDontCreate();
        bool const wantsWork = !proxy || clip.proxyIsPlaceholder(proxy.get()) ||
                               clip.proxyThumbnailDontCreate().isNull() || clip.hasIncompleteMetadata();
        if (wantsWork)
            if (MXFFileSource* const source = clip.source())
                source->populateCacheForClip(clip);
    }
    services_.setSuperHighlightedClips({});
    // Clips that have just left the selection drop their images as well as those that joined it,
    // so neither is drawn from a stale image at the refresh below. The old list must be used
    // before it is overwritten.
    for (std::shared_ptr<LumoMediaObject> const& clip : lastFilesTableViewSelection_)
        clip->invalidateCachedImages();
    for (std::shared_ptr<LumoMediaObject> const& clip : selected)
        clip->invalidateCachedImages();
    services_.tickleImageView(nullptr);
    lastFilesTableViewSelection_ = selected;
    services_.showCurrentClipInPreview(false);
    services_.updateMetadataView();
}

void LumoTableViewDelegateCategory::metadataTableSelectionDidChange(LumoInOutMarker const* marker)
{
    // No marker clears the highlight. A marker whose clip cannot be found leaves the highlight as
    // it was, and the preview is updated in either case.
    if (marker == nullptr) {
        services_.setSuperHighlightedClips({});
    } else if (std::shared_ptr<LumoMediaObject> const clip = tableDelegateClipOf(*marker)) {
        services_.setSuperHighlightedClips({clip});
        services_.scrollToClip(clip);
    }
    services_.showCurrentClipInPreview(true);
}

void LumoTableViewDelegateCategory::updatePreviewControllerSubclip()
{
    services_.showSubclipInPlayer(services_.selectedInOutPoint());
}

void LumoTableViewDelegateCategory::inOutTableSelectionDidChange(bool force)
{
    std::shared_ptr<LumoSubclip> const subclip = services_.selectedInOutPoint();
    // Without force, a subclip that is still the last one shown ends here, so the player is not
    // set to it again.
    if (!force && tableDelegateSameAsLast(subclip, lastSelectedSubclip_))
        return;
    metadataTableSelectionDidChange(subclip.get());
    services_.showSubclipInPlayer(subclip);
    // Recorded after the steps, so if one of them raises, the next call does not take this subclip
    // for one already shown.
    lastSelectedSubclip_ = subclip;
}

void LumoTableViewDelegateCategory::essenceMarksTableSelectionDidChange(bool force)
{
    std::shared_ptr<LumoEssenceMark> const mark = services_.selectedEssenceMark();
    if (!force && tableDelegateSameAsLast(mark, lastSelectedEssenceMark_))
        return;
    if (mark) {
        std::shared_ptr<LumoMediaObject> const clip = tableDelegateClipOf(*mark);
        // The clip is selected only when it differs from the current one, so moving between marks
        // of the same clip does not reload it.
        if (clip && clip != services_.currentClip()) {
            // The player goes to the mark below, not when the clip has loaded.
            services_.setPlayerJumpsToMarkOnLoad(false);
            // The destructor turns the jump on again when this block ends, even if selecting the
            // clip raises. It sets true whatever the flag was before.
            struct JumpBack {
                LumoAppDelegateServices& services;
                ~JumpBack() { services.setPlayerJumpsToMarkOnLoad(true); }
            } const jumpBack{services_};
            services_.selectWholeClipOf(clip);
        }
    }
    services_.showCurrentClipInPreview(true);
    // While automatic work is inhibited the preview still shows the clip, but the player is not
    // moved to the mark.
    if (mark && !inhibitAutoTaskCreation())
        services_.goToEssenceMark(mark);
    lastSelectedEssenceMark_ = mark;
}
