/*
 * Turns notifications from conversion workers, clips, sources and the clip-list builder into
 * updates of the browser, made through the services object. registerNotificationListeners ties
 * each name to a handler, and the observers hold the category weakly. Handlers that call
 * onMainThread are run again on the main thread when posted from elsewhere, so code before that
 * call also runs on the posting thread. Several handlers therefore secure the item, the clip or
 * the source's identifier before the hop. Bursts of subclip ticks are gathered by a timer, and
 * display updates by a deferred batch.
 */
#include "ConverterApplication/core/actions/LumoNotificationsCategory.h"

#include "ConverterApplication/core/media/clips/LumoClipProperties.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/media/movies/LumoOmbraClipListProxyBuilder.h"
#include "ConverterApplication/core/media/movies/LumoReferenceMovieBuilder.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/actions/LumoAppDelegateServices.h"
#include "ConverterApplication/core/support/LumoDeferredTasks.h"
#include "ConverterApplication/core/actions/LumoImportActionsCategory.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/actions/LumoSourcesCategory.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/core/media/sources/MXFOmbraLyrnSource.h"
#include "ConverterApplication/core/media/tasks/LumoClipWorkItems.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterApplication/core/media/tasks/LumoImportWorkItem.h"
#include "ConverterApplication/core/media/tasks/LumoProxyConversionWorkItem.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Platform/QuickTime/Kit.h"
#include "ConverterLibrary/LumoConverter.h"
#include "Foundation/RunLoop.h"

#include <algorithm>
#include <filesystem>

namespace {

using Services = LumoAppDelegateServices;
using FileSources = std::vector<std::shared_ptr<MXFFileSource>>;

bool notificationsMovieHasSound(LumoReferenceMovie const& movie)
{
    // One track present among indexes 0 to 7 is enough; gaps before it do not matter.
    for (int index = 0; index < 8; ++index)
        if (movie.audioTrack(index) != nullptr)
            return true;
    return false;
}

// The item a Started, Progress, Failed or Completed notification is about.
std::shared_ptr<LumoWorkItem> notificationsItemOf(Foundation::Notification const& note)
{
    // The pointer form of any_cast gives null for another payload type, so a notification without
    // an item yields null instead of raising.
    if (auto const* item = std::any_cast<std::shared_ptr<LumoWorkItem>>(&note.payload))
        return *item;
    return nullptr;
}

// The clip a clip's own notification is about: its payload when it carries
// the clip, else its sender (a clip posts with itself as the sender).
std::shared_ptr<LumoMediaObject> notificationsClipOf(Foundation::Notification const& note)
{
    if (auto const* clip = std::any_cast<std::shared_ptr<LumoMediaObject>>(&note.payload))
        return *clip;
    if (note.object == nullptr)
        return nullptr;
    // The cast checks nothing, so a notification without a clip payload must have the clip itself
    // as its sender. The lock gives null when no shared pointer owns the clip any more, as during
    // its destruction.
    auto const* sender = static_cast<LumoMediaObject const*>(note.object);
    return std::const_pointer_cast<LumoMediaObject>(sender->weak_from_this().lock());
}

// An integer of the dictionary; none for a missing key or another type, so
// that a peer's text or real number names no item.
std::optional<std::int64_t> notificationsIntegerFor(Foundation::Dictionary const& info, char const* key)
{
    Foundation::Value const& value = Foundation::valueForKey(info, key);
    if (!value.is<std::int64_t>())
        return std::nullopt;
    return value.integerValue();
}

bool notificationsSourceIsListed(MXFSource const* source, Services::Sources const& sources)
{
    return source != nullptr && std::any_of(sources.begin(), sources.end(), [&](std::shared_ptr<MXFSource> const& s) {
               return s.get() == source;
           });
}

} // namespace

LumoNotificationsCategory::LumoNotificationsCategory(LumoAppDelegateServices* services) : services_(services) {}

LumoNotificationsCategory::~LumoNotificationsCategory()
{
    // The timer belongs to the main run loop, not to this object, so it is withdrawn here. Its
    // block holds the category weakly and would find nothing to do.
    if (importButtonUpdateTimer_)
        Foundation::RunLoop::main().invalidate(*importButtonUpdateTimer_);
}

// Returns true when the caller may go on at once. On another thread it queues the same handler
// with a copy of the notification and returns false, and the caller must return; the handler later
// starts over from its first line on the main thread. The copy keeps the payload but not the
// object behind the bare sender pointer, so a handler that needs the sender passes it as pinned,
// and the queued block holds it until the handler has run.
bool LumoNotificationsCategory::onMainThread(Foundation::Notification const& note, Handler handler,
                                             std::shared_ptr<void const> pinned)
{
    if (Foundation::RunLoop::isMainThread())
        return true;
    // Weak, so a queued call neither keeps the category alive nor reaches it once it is gone.
    std::weak_ptr<LumoNotificationsCategory> const weak = weak_from_this();
    Foundation::performOnMain(
        [weak, note, handler, pinned] {
            if (std::shared_ptr<LumoNotificationsCategory> const self = weak.lock())
                (self.get()->*handler)(note);
        },
        false);
    return false;
}

// Call it only when a shared pointer already owns the category: before that, as in a constructor,
// weak_from_this is empty and the observers would find nobody to call. A second call adds a second
// set of observers.
void LumoNotificationsCategory::registerNotificationListeners(Foundation::NotificationCenter& center)
{
    struct Row {
        char const* name;
        Handler handler;
    };
    // Not "kLumoClipAsyncPropertiesFetchComplete": redrawing the grid's cell
    // at each clip's fetch made the program's exit trip the leak checker's
    // thread-local walk in the end-to-end tests; the cell draws the fetched
    // properties when it is next drawn.
    static constexpr Row rows[] = {
        {kLumoConversionWorkerWorkItemsAdded, &LumoNotificationsCategory::workItemsAdded},
        {kLumoConversionWorkerWorkItemStarted, &LumoNotificationsCategory::workItemStarted},
        {kLumoConversionWorkerWorkItemProgress, &LumoNotificationsCategory::workItemProgress},
        {kLumoConversionWorkerWorkItemsFinished, &LumoNotificationsCategory::workItemsFinished},
        {kLumoConversionWorkerWorkItemFailed, &LumoNotificationsCategory::workItemFailed},
        {kLumoUserInfoConversionWorkerCompleted, &LumoNotificationsCategory::userInfoWorkItemCompleted},
        {kLumoConversionWorkerWorkItemSampleReference, &LumoNotificationsCategory::proxyWorkItemSampleReference},
        {kLumoClipPropertiesDisplayUpdateRequired, &LumoNotificationsCategory::fileDisplayNeedsUpdating},
        {kLumoCancelWorkItemNotification, &LumoNotificationsCategory::workItemCancelRequest},
        {kLumoClipPropertiesPosterIndexUpdated, &LumoNotificationsCategory::clipPosterFrameIndexUpdated},
        {kLumoClipMetadataWasChanged, &LumoNotificationsCategory::clipMetadataWasChanged},
        {kLumoClipWasDeletedFromSource, &LumoNotificationsCategory::clipWasDeletedFromSource},
        {kLumoClipMetadataWasSavedToDatabase, &LumoNotificationsCategory::clipChangesSavedToDatabase},
        {kLumoSourceNameChanged, &LumoNotificationsCategory::sourceNameChanged},
        {kMXFOmbraLyrnSourceMediaProFailure, &LumoNotificationsCategory::mediaProFailure},
        {kMXFOmbraSourcesCameOnline, &LumoNotificationsCategory::sourcesCameOnline},
        {kMXFOmbraSourcesWentOffline, &LumoNotificationsCategory::sourcesWentOffline},
        {kLumoGotoPreviousClipNotification, &LumoNotificationsCategory::gotoPrevNextClip},
        {kLumoGotoNextClipNotification, &LumoNotificationsCategory::gotoPrevNextClip},
        {kLumoClipListProxyBuilderStartedNotification, &LumoNotificationsCategory::clipListProxyBuilderStarted},
        {kLumoClipListProxyBuilderProgressNotification, &LumoNotificationsCategory::clipListProxyBuilderProgress},
        {kLumoClipListProxyBuilderFinishedNotification, &LumoNotificationsCategory::clipListProxyBuilderFinished},
        {kLumoClipPropertiesInOutPointsEnabledStateChanged, &LumoNotificationsCategory::subclipCheckedStateChanged},
        {kLumoControlTextDidChangeNotification, &LumoNotificationsCategory::clipMetadataDidChangeEditing},
        {kLumoSourceMetadataWasSavedToDatabase, &LumoNotificationsCategory::sourceChangesSavedToDatabase},
        {kLumoFullResolutionProxyImportStarted, &LumoNotificationsCategory::fullResolutionProxyImportStarted},
        {kMXFOmbraLyrnSourceMediaProMissing, &LumoNotificationsCategory::mediaProMissing},
    };
    std::weak_ptr<LumoNotificationsCategory> const weak = weak_from_this();
    failureAnswer_ = std::make_shared<LumoConversionWorker::FailureAnswer>();
    for (Row const& row : rows)
        observations_.push_back(
            center.addObserver(row.name, nullptr, [weak, handler = row.handler](Foundation::Notification const& note) {
                if (std::shared_ptr<LumoNotificationsCategory> const self = weak.lock())
                    (self.get()->*handler)(note);
            }));
}

// --- the workers ------------------------------------------------------------------------------

void LumoNotificationsCategory::updateUserInterfaceOnWorkItemNotification(LumoWorkItem& item)
{
    // An item without a clip has nothing to redraw. The preview is refreshed only when it shows
    // the item's clip, while the clip's picture and list row are refreshed whatever is selected.
    std::shared_ptr<LumoMediaObject> const clip = item.file();
    if (services_ == nullptr || !clip)
        return;
    if (services_->currentClip() == clip)
        services_->showCurrentClipInPreview(false);
    services_->tickleImageView(clip);
    services_->redrawClipRow(clip);
}

void LumoNotificationsCategory::workItemsAdded(Foundation::Notification const& note)
{
    if (!onMainThread(note, &LumoNotificationsCategory::workItemsAdded))
        return;
    if (auto const* added = std::any_cast<LumoWorkItemsAddedInfo>(&note.payload))
        for (std::shared_ptr<LumoWorkItem> const& item : added->workitems)
            if (item) {
                updateUserInterfaceOnWorkItemNotification(*item);
                // The subclip is unticked as soon as its import is queued, not when the import
                // ends.
                setSubclipEnabled(false, *item);
            }
}

void LumoNotificationsCategory::setSubclipEnabled(bool enabled, LumoWorkItem& item)
{
    auto* const import = dynamic_cast<LumoImportWorkItem*>(&item);
    if (import == nullptr || !LumoDefaults::sharedDefaults().clearSubclipEnabledFlagAfterImport())
        return;
    std::shared_ptr<LumoMediaObject> const clip = item.file();
    if (!clip)
        return;
    // An item with a selection changes the matching in/out point of its clip; one without changes
    // the whole-clip entry. When the lookup finds nothing, no flag changes.
    std::shared_ptr<LumoSubclip> const subclip = import->selection()
                                                     ? clip->properties()->lookupInOutPoint(*import->selection())
                                                     : clip->properties()->wholeClipSelection();
    if (subclip)
        subclip->setEnabledWithBool(enabled);
}

void LumoNotificationsCategory::subclipCheckedStateChanged(Foundation::Notification const& note)
{
    if (!onMainThread(note, &LumoNotificationsCategory::subclipCheckedStateChanged))
        return;
    Foundation::RunLoop& loop = Foundation::RunLoop::main();
    // Ticking several subclips at once sets the button up once.
    if (importButtonUpdateTimer_ && loop.setFireDate(*importButtonUpdateTimer_, loop.now() + std::chrono::milliseconds(250)))
        return;
    // The first tick sets the button up with no delay. A further tick while that timer still waits
    // moves it to 250 ms from now, so five quick ticks end in one set-up, 250 ms after the last. A
    // timer that setFireDate cannot move is replaced by a new one.
    importButtonUpdateTimer_ = loop.scheduleTimer(Foundation::RunLoop::Duration::zero(), [weak = weak_from_this()] {
        std::shared_ptr<LumoNotificationsCategory> const self = weak.lock();
        if (!self)
            return;
        // Cleared first, so that a tick arriving from here on starts a fresh timer instead of
        // trying to move one that has fired.
        self->importButtonUpdateTimer_.reset();
        if (self->services_ != nullptr)
            self->services_->setUpImportButton();
    });
}

// The common body of the started, progress and completed handlers. Each passes itself as the
// handler, so that a hop to the main thread repeats that handler.
void LumoNotificationsCategory::itemDisplayUpdate(Foundation::Notification const& note, Handler handler)
{
    if (!onMainThread(note, handler))
        return;
    if (std::shared_ptr<LumoWorkItem> const item = notificationsItemOf(note))
        updateUserInterfaceOnWorkItemNotification(*item);
}

void LumoNotificationsCategory::workItemStarted(Foundation::Notification const& note)
{
    itemDisplayUpdate(note, &LumoNotificationsCategory::workItemStarted);
}

void LumoNotificationsCategory::workItemProgress(Foundation::Notification const& note)
{
    itemDisplayUpdate(note, &LumoNotificationsCategory::workItemProgress);
}

void LumoNotificationsCategory::userInfoWorkItemCompleted(Foundation::Notification const& note)
{
    // The sender is the item, pinned (as the payload) on the posting thread.
    if (note.object != nullptr && !note.payload.has_value()) {
        auto const* sender = static_cast<LumoWorkItem const*>(note.object);
        Foundation::Notification pinned = note;
        pinned.payload = std::const_pointer_cast<LumoWorkItem>(sender->weak_from_this().lock());
        // The second call always finds a payload, even when the lock gave null, because an any
        // that holds a null pointer still has a value. The recursion therefore ends after one
        // step, and itemDisplayUpdate ignores the null item.
        userInfoWorkItemCompleted(pinned);
        return;
    }
    itemDisplayUpdate(note, &LumoNotificationsCategory::userInfoWorkItemCompleted);
}

void LumoNotificationsCategory::workItemsFinished(Foundation::Notification const& note)
{
    if (!onMainThread(note, &LumoNotificationsCategory::workItemsFinished))
        return;
    if (auto const* items = std::any_cast<LumoWorkItems>(&note.payload))
        for (std::shared_ptr<LumoWorkItem> const& item : *items)
            if (item)
                workItemFinishedImpl(*item);
}

// Each kind of item has its own follow-up, and the shared redraw comes last so that it shows the
// state they leave. A preview hands its file to the clip, an import runs its completion actions,
// and a clip information item is told to the browse server. These parts need the clip's source;
// the redraw needs only the clip.
void LumoNotificationsCategory::workItemFinishedImpl(LumoWorkItem& item)
{
    std::shared_ptr<LumoMediaObject> const clip = item.file();
    // A clip whose source was removed meanwhile has nobody to hand work to.
    MXFFileSource* const source = clip ? clip->source() : nullptr;
    if (auto* const preview = dynamic_cast<LumoPreviewWorkItem*>(&item); preview != nullptr && source != nullptr) {
        std::optional<std::string> const output = preview->proxyOutputPath();
        std::error_code failure;
        // The disk is asked because an item can finish without having written its file. The
        // error-code form makes a path that cannot be examined count as not written instead of
        // raising.
        bool const written = output && std::filesystem::is_regular_file(*output, failure);
        if (written) {
            std::shared_ptr<LumoReferenceMovieBuilder> const builder = clip->proxyReferenceMovieBuilder();
            std::shared_ptr<QuickTime::QTDataReference> const reference =
                QuickTime::QTDataReference::dataReferenceWithReferenceToFile(*output);
            // Done before resetProxyReferenceMovieBuilder below, while the clip still has this
            // builder. The step is skipped when the builder, its movie or the data reference is
            // null.
            if (builder && builder->referenceMovie() && reference)
                builder->referenceMovie()->setMediaDataReference(*reference);
        }
        clip->resetProxyReferenceMovieBuilder(item.cancelled());
        if (services_ != nullptr) {
            services_->invalidatePlayer();
            // A missing key frame or one of 0 asks for no thumbnail here; a value of 120 is passed
            // on as it is.
            if (written)
                if (std::optional<Foundation::Value> const keyFrame = clip->displayMetadata().valueForKey("clipKeyFrame");
                    keyFrame && keyFrame->integerValue() != 0)
                    services_->requestThumbnail(clip, keyFrame->integerValue());
            // The clip is selected only when the item's source is among the selected ones and no
            // clip is selected, so a finished preview does not replace a selection the user has
            // made.
            if (notificationsSourceIsListed(item.owner(), services_->currentlySelectedSources()) &&
                services_->currentlySelectedFiles().empty()) {
                services_->selectClips({clip});
                services_->tickleImageView(nullptr);
            }
            if (written)
                services_->purgeCacheInBackground();
        }
        // A preview asked for meanwhile is no longer needed, unless this one
        // only opened the clip's own file for a picture and kept the movie
        // from the clip (a clip's information item does, for a clip that
        // is its own proxy): the clip still has no preview to show.
        if (!preview->proxyIsReferenceMovie() || preview->shouldSetReferenceMovieInClip())
            source->worker()->cancelWorkItemOfClass(&LumoPreviewWorkItem::itemClass, clip.get());
    } else if (auto* const import = dynamic_cast<LumoImportWorkItem*>(&item); import != nullptr && source != nullptr) {
        importWorkItemFinished(*import);
    } else if (item.isKindOf(&LumoClipInfoWorkItem::itemClass) && source != nullptr && services_ != nullptr) {
        services_->tellBrowseServer(Services::BrowseServerNews::FileInfoCompleted, clip);
    }
    if (services_ == nullptr || !clip)
        return;
    // Dropped before the redraw below, which could otherwise paint pictures cached before the item
    // finished.
    clip->invalidateCachedImages();
    services_->searchAgain();
    updateUserInterfaceOnWorkItemNotification(item);
}

// Exceptions from the completion actions are caught and shown here, so the rest of
// workItemFinishedImpl and the items after this one in the same notification still run.
void LumoNotificationsCategory::importWorkItemFinished(LumoImportWorkItem& item)
{
    std::optional<std::string> failure;
    try {
        LumoImportActionsCategory(services_).runImportCompletionActionsForWorkItem(item);
    } catch (Foundation::Exception const& raised) {
        failure = raised.reason();
    } catch (std::exception const& raised) {
        failure = raised.what();
    }
    if (failure)
        LumoAlertUtilities::alertWithTitle(lumoLocalized("<not localized - Import Error>"), *failure);
}

void LumoNotificationsCategory::workItemFailed(Foundation::Notification const& note)
{
    if (!onMainThread(note, &LumoNotificationsCategory::workItemFailed))
        return;
    std::shared_ptr<LumoWorkItem> const item = notificationsItemOf(note);
    if (!item)
        return;
    std::optional<Foundation::Exception> const exception = item->exception();
    // A catalogue removed while the program runs is told once, by its own
    // alert: the items it failed go on without a second word each.
    if (exception && exception->name() == LumoCatalogueRemovedExceptionName) {
        // The worker waits, suspended, on this path too. Returning without releasing it would
        // leave it waiting, as there is no alert here whose answer would do so.
        if (std::shared_ptr<LumoConversionWorker> const worker = item->worker())
            worker->clearSuspended();
        updateUserInterfaceOnWorkItemNotification(*item);
        return;
    }
    std::string const message = exception ? exception->reason() : std::string();
    std::string const title = item->isKindOf(&LumoFullResConversionWorkItem::itemClass)
                                  ? lumoLocalized("<not localized - Import Error>")
                              : item->isKindOf(&LumoPreviewWorkItem::itemClass)
                                  ? lumoLocalized("<not localized - Preview Import Error>")
                                  : lumoLocalized("<not localized - Error>");
    // Only the "other" button, which carries the cancel text, cancels the source's tasks; after
    // every other answer the worker simply goes on.
    int const answer =
        LumoAlertUtilities::otherAlertWithTitle(title, lumoLocalized("<not localized - Cancel All Tasks>"), message);
    // The clip's source, when it is still there: a removed source's items
    // are cancelled with it, and nothing is asked of it here.
    std::shared_ptr<LumoMediaObject> const clip = item->file();
    // Only a clip whose source is gone makes the owner null, and the item's owner is then not even
    // asked for. An item without a clip keeps its owner.
    MXFSource* const owner = clip && clip->source() == nullptr ? nullptr : item->owner();
    // The tasks are cancelled before the worker is released below; in the other order it could
    // start the next of them in between.
    if (answer == LumoAlertOtherReturn && owner != nullptr && services_ != nullptr)
        services_->cancelAllTasksOfSource(*owner);
    // The worker waited, suspended, since the failure; it goes on only now
    // that the alert has been answered.
    if (std::shared_ptr<LumoConversionWorker> const worker = item->worker())
        worker->clearSuspended();
    updateUserInterfaceOnWorkItemNotification(*item);
}

void LumoNotificationsCategory::proxyWorkItemSampleReference(Foundation::Notification const& note)
{
    if (!onMainThread(note, &LumoNotificationsCategory::proxyWorkItemSampleReference))
        return;
    auto const* given = std::any_cast<LumoWorkItemSampleReferences>(&note.payload);
    if (given == nullptr || !given->item || !given->references || given->references->empty())
        return;
    std::shared_ptr<LumoMediaObject> const clip = given->item->file();
    if (!clip)
        return;
    std::shared_ptr<LumoReferenceMovieBuilder> const builder =
        clip->proxyReferenceMovieBuilderWithReferences(*given->references);
    if (!builder || !builder->referenceMovie())
        return;
    // Read before the references are added, because the sound settings are synced only when the
    // movie had no audio track until now. For a movie that already has sound, as with a later
    // batch of the same preview, nothing is synced.
    bool const hadSound = notificationsMovieHasSound(*builder->referenceMovie());
    builder->appendProxyReferences(*given->references);
    if (!hadSound)
        if (std::shared_ptr<LumoClipProperties> const properties = clip->properties())
            properties->syncSoundProperties(false);
    if (services_ != nullptr && services_->currentClip() == clip)
        services_->invalidatePlayer();
}

void LumoNotificationsCategory::workItemCancelRequest(Foundation::Notification const& note)
{
    if (!onMainThread(note, &LumoNotificationsCategory::workItemCancelRequest))
        return;
    if (services_ == nullptr)
        return;
    std::optional<std::int64_t> const sourceID = notificationsIntegerFor(note.userInfo, "sourceID");
    if (!sourceID)
        return;
    std::shared_ptr<MXFSource> const source = services_->sourceWithTransientID(*sourceID);
    if (!source)
        return;
    // Without a "workItemID" the request is for the whole source, and all its tasks are cancelled.
    // A value of the wrong type is a different case: it names no item and cancels nothing, so a
    // malformed request does not widen to everything.
    if (Foundation::valueForKey(note.userInfo, "workItemID").isNull()) {
        services_->cancelAllTasksOfSource(*source);
        return;
    }
    std::optional<std::int64_t> const itemID = notificationsIntegerFor(note.userInfo, "workItemID");
    // The range is tested before the cast to 32 bits, which would otherwise turn a large number
    // into another item's identifier: 4294967301 would become 5.
    if (!itemID || *itemID < INT32_MIN || *itemID > INT32_MAX)
        return;
    std::shared_ptr<LumoWorkItem> const item = source->worker()->workItemWithID(static_cast<std::int32_t>(*itemID));
    if (!item)
        return;
    // On the worker of the item's clip's source, which is the one asked
    // unless the clip has moved on.
    MXFFileSource* const clipSource = item->file() ? item->file()->source() : nullptr;
    (clipSource != nullptr ? clipSource->worker() : source->worker())->cancelWorkItem(item);
}

// --- clips and sources ---------------------------------------------------------------------------

void LumoNotificationsCategory::fileDisplayNeedsUpdating(Foundation::Notification const& note)
{
    // The clip is pinned on the posting thread, where it is alive.
    auto const* given = std::any_cast<LumoClipPropertiesDisplayUpdate>(&note.payload);
    // The payload names its file by a plain pointer. The dynamic cast leaves out files that are
    // not clips, and the lock leaves out a clip that nothing owns any more.
    LumoMediaObject* const clip = given != nullptr ? dynamic_cast<LumoMediaObject*>(given->file) : nullptr;
    std::shared_ptr<LumoMediaObject> held = clip != nullptr ? clip->weak_from_this().lock() : nullptr;
    if (!held)
        return;
    LumoClipDisplayUpdate update{std::move(held), given->update};
    if (!Foundation::RunLoop::isMainThread()) {
        Foundation::Notification pinned = note;
        pinned.payload = update;
        Foundation::performOnMain(
            [weak = weak_from_this(), pinned] {
                if (std::shared_ptr<LumoNotificationsCategory> const self = weak.lock())
                    self->fileDisplayNeedsUpdating(pinned);
            },
            false);
        return;
    }
    if (services_ == nullptr)
        return;
    if (!fileUpdateTasks_) {
        // This object owns the deferred tasks, so a shared pointer in their block would make the
        // category own itself and never be freed.
        std::weak_ptr<LumoNotificationsCategory> const weak = weak_from_this();
        fileUpdateTasks_ = std::make_unique<LumoDeferredTasks<LumoClipDisplayUpdate>>(
            [weak](std::vector<LumoClipDisplayUpdate> const& batch) {
                if (std::shared_ptr<LumoNotificationsCategory> const self = weak.lock())
                    self->fileDisplayBatch(batch);
            });
        fileUpdateTasks_->setLimit(30);
    }
    fileUpdateTasks_->restartWithObject(std::move(update));
}

void LumoNotificationsCategory::fileDisplayBatch(std::vector<LumoClipDisplayUpdate> const& batch)
{
    bool rearranged = false;
    bool const list = services_->clipsShownAsList();
    // The preview of a clip whose metadata or proxy arrived after it was
    // selected shows what arrived.
    std::shared_ptr<LumoMediaObject> const current = services_->currentClip();
    // Done once for the batch, however many of its updates are about the current clip.
    if (current && std::any_of(batch.begin(), batch.end(),
                               [&](LumoClipDisplayUpdate const& update) { return update.file == current; }))
        services_->showCurrentClipInPreview(false);
    for (LumoClipDisplayUpdate const& update : batch) {
        // Rearranging concerns the whole view, so it happens once per batch. With flags true,
        // true, false, the first update rearranges and refreshes the view, the second adds nothing
        // to that, and the third refreshes its own clip's picture. Rows of the list are redrawn
        // for each update regardless.
        if (update.update && !rearranged) {
            services_->rearrangeClips();
            services_->tickleImageView(nullptr);
            rearranged = true;
        } else if (!update.update) {
            services_->tickleImageView(update.file);
        }
        if (list)
            services_->redrawClipRow(update.file);
    }
}

void LumoNotificationsCategory::clipPropertiesFetchComplete(Foundation::Notification const& note)
{
    // Taken before the hop and passed as pinned, so that the sender pointer in the copied
    // notification is still valid when this handler starts again on the main thread and reads it a
    // second time.
    std::shared_ptr<LumoMediaObject> const clip = notificationsClipOf(note);
    if (!onMainThread(note, &LumoNotificationsCategory::clipPropertiesFetchComplete, clip))
        return;
    if (!clip || services_ == nullptr)
        return;
    clip->invalidateCachedImages();
    services_->tickleImageView(clip);
}

void LumoNotificationsCategory::clipPosterFrameIndexUpdated(Foundation::Notification const& note)
{
    // Held across the hop for the same reason as in clipPropertiesFetchComplete: the second run
    // reads the sender again.
    std::shared_ptr<LumoMediaObject> const clip = notificationsClipOf(note);
    if (!onMainThread(note, &LumoNotificationsCategory::clipPosterFrameIndexUpdated, clip))
        return;
    if (!clip || services_ == nullptr)
        return;
    // A key frame of 0 counts here, unlike after a finished preview; only a missing value asks for
    // no thumbnail.
    if (std::optional<Foundation::Value> const keyFrame = clip->displayMetadata().valueForKey("clipKeyFrame"))
        services_->requestThumbnail(clip, keyFrame->integerValue());
}

void LumoNotificationsCategory::clipMetadataWasChanged(Foundation::Notification const& note)
{
    // Each keystroke in a cell of the clips table changes the clip; the
    // filter and the search wait until the edit ends.
    if (services_ == nullptr || services_->editingClipsTableCell())
        return;
    services_->filterClipsAgain();
    services_->searchAgain();
    // The filter and the search need no clip, so they have run already; a payload without a clip
    // skips only the redraws.
    if (auto const* clip = std::any_cast<std::shared_ptr<LumoMediaObject>>(&note.payload); clip && *clip) {
        services_->redrawClipRow(*clip);
        services_->tickleImageView(*clip);
    }
}

void LumoNotificationsCategory::clipWasDeletedFromSource(Foundation::Notification const& note)
{
    if (services_ == nullptr || note.object == nullptr)
        return;
    // Found by its identifier on the posting thread, where it is alive.
    std::int32_t const sourceID = static_cast<MXFFileSource const*>(note.object)->transientSourceID();
    // Only the number crosses to the main thread. The source is looked up again there, so one
    // removed in the meantime is not found and nothing is redrawn.
    if (!Foundation::RunLoop::isMainThread()) {
        Foundation::performOnMain(
            [weak = weak_from_this(), sourceID] {
                std::shared_ptr<LumoNotificationsCategory> const self = weak.lock();
                if (!self)
                    return;
                if (std::shared_ptr<MXFSource> const source = self->services_->sourceWithTransientID(sourceID))
                    self->services_->redrawSourceCell(source);
            },
            false);
        return;
    }
    if (std::shared_ptr<MXFSource> const source = services_->sourceWithTransientID(sourceID))
        services_->redrawSourceCell(source);
}

void LumoNotificationsCategory::clipChangesSavedToDatabase(Foundation::Notification const& note)
{
    if (services_ == nullptr)
        return;
    // The cast checks nothing, so the sender must be a file source. With no sender, or one the
    // services no longer know, only the pictures are refreshed.
    if (note.object != nullptr)
        if (std::shared_ptr<MXFSource> const source =
                services_->sourceWithTransientID(static_cast<MXFFileSource const*>(note.object)->transientSourceID()))
            services_->redrawSourceCell(source);
    services_->tickleImageView(nullptr);
}

void LumoNotificationsCategory::sourceChangesSavedToDatabase(Foundation::Notification const& note)
{
    if (services_ == nullptr || note.object == nullptr)
        return;
    if (std::shared_ptr<MXFSource> const source =
            services_->sourceWithTransientID(static_cast<MXFFileSource const*>(note.object)->transientSourceID()))
        services_->redrawSourceCell(source);
}

void LumoNotificationsCategory::fullResolutionProxyImportStarted(Foundation::Notification const& note)
{
    if (!onMainThread(note, &LumoNotificationsCategory::fullResolutionProxyImportStarted))
        return;
    auto const* given = std::any_cast<LumoFullResolutionProxyImport>(&note.payload);
    if (given == nullptr || !given->clip || !given->movie || services_ == nullptr)
        return;
    // QuickTime's value for a movie that has loaded completely. In another state, even a playable
    // one, the clip and movie are handed to the services as a request, and neither the poster
    // frame nor the proxy movie is set here.
    constexpr long loadStateComplete = 100000;
    if (given->movie->loadState() != loadStateComplete) {
        services_->addFullResolutionProxyRequest(given->clip, given->movie);
        return;
    }
    try {
        std::optional<Foundation::Value> const keyFrame = given->clip->displayMetadata().valueForKey("clipKeyFrame");
        services_->setPosterFrameFromMovie(keyFrame ? keyFrame->integerValue() : 0, given->clip, given->movie);
        // Inside the same try as the poster frame: when that raises, the proxy movie is not set
        // either, and the failure is logged without an alert.
        if (given->setMovie)
            given->clip->setProxyMovie(given->movie);
    } catch (std::exception const& failure) {
        Foundation::log("Poster frame from the full-resolution movie not set: %s", failure.what());
    }
}

void LumoNotificationsCategory::clipMetadataDidChangeEditing(Foundation::Notification const& note)
{
    if (note.object != lastEditedObject_)
        lastEditedObject_ = note.object;
}

void LumoNotificationsCategory::sourceNameChanged(Foundation::Notification const&)
{
    if (services_ != nullptr)
        services_->updateWindowTitle();
}

void LumoNotificationsCategory::mediaProFailure(Foundation::Notification const& note)
{
    if (note.object == nullptr)
        return;
    // The sender is the disc source; held by its identifier across the hop.
    std::int32_t const sourceID = static_cast<MXFOmbraLyrnSource const*>(note.object)->transientSourceID();
    // Used by both the direct and the queued path. It captures nothing and takes the category as
    // an argument, so the queued block can hold the category weakly and look the source up by
    // number when it runs.
    auto const show = [](LumoNotificationsCategory& self, std::int32_t id) {
        if (self.services_ == nullptr)
            return;
        std::shared_ptr<MXFSource> const found = self.services_->sourceWithTransientID(id);
        auto* const source = dynamic_cast<MXFOmbraLyrnSource*>(found.get());
        // The mark on the source limits the alert to one per source for as long as the mark stays
        // set. A source that is gone, or of another class, is left alone.
        if (source == nullptr || source->warnedMediaPro())
            return;
        // Set before the alert, so that a second failure handled while the alert is open finds the
        // mark and stays silent.
        source->setWarnedMediaPro(true);
        std::string const name = source->displayName();
        LumoAlertUtilities::alertWithTitle(
            lumoLocalized("<not localized - Error Reading MEDIAPRO.XML>"),
            lumoLocalized("<not localized - The source '%@' failed to read its MEDIAPRO.XML file. This may be "
                          "corrected by ejecting and re-inserting the media.>",
                          name.empty() ? lumoLocalized("<not localized - Unknown>") : name));
    };
    if (Foundation::RunLoop::isMainThread()) {
        show(*this, sourceID);
        return;
    }
    Foundation::performOnMain(
        [weak = weak_from_this(), sourceID, show] {
            if (std::shared_ptr<LumoNotificationsCategory> const self = weak.lock())
                show(*self, sourceID);
        },
        false);
}

void LumoNotificationsCategory::mediaProMissing(Foundation::Notification const& note)
{
    auto const* source = static_cast<MXFOmbraLyrnSource const*>(note.object);
    // Without a sender, or with a source that has no name, the alert uses the word for unknown.
    std::string const name = source != nullptr ? source->displayName() : std::string();
    LumoAlertUtilities::alertWithTitle(
        lumoLocalized("<not localized - Missing MEDIAPRO.XML>"),
        lumoLocalized("<not localized - The source '%@' has no MEDIAPRO.XML file. This is most likely due to out of "
                      "date firmware on the Ombra device. Please update the firmware to the latest version.>",
                      name.empty() ? lumoLocalized("<not localized - Unknown>") : name));
}

void LumoNotificationsCategory::sourcesCameOnline(Foundation::Notification const& note)
{
    if (!onMainThread(note, &LumoNotificationsCategory::sourcesCameOnline))
        return;
    // The payload holds the sources by shared pointer, so the copied notification keeps them alive
    // across the hop.
    auto const* sources = std::any_cast<FileSources>(&note.payload);
    if (sources == nullptr || sources->empty() || services_ == nullptr)
        return;
    services_->sourceListChanged();
    services_->rearrangeClips();
    services_->tickleImageView(nullptr);
    services_->redrawClipRow(nullptr);
    std::shared_ptr<LumoMediaObject> const current = services_->currentClip();
    // Every source in the list is told it is online, and the loop notes on the way whether one of
    // them holds the current clip. Only then is the preview shown anew.
    bool showsOne = false;
    for (std::shared_ptr<MXFFileSource> const& source : *sources) {
        source->sourceCameOnline();
        showsOne = showsOne || (current && current->source() == source.get());
    }
    if (showsOne)
        services_->showCurrentClipInPreview(true);
    services_->tellBrowseServer(Services::BrowseServerNews::SourceMounted, nullptr);
}

void LumoNotificationsCategory::sourcesWentOffline(Foundation::Notification const& note)
{
    if (!onMainThread(note, &LumoNotificationsCategory::sourcesWentOffline))
        return;
    auto const* sources = std::any_cast<FileSources>(&note.payload);
    if (sources == nullptr || sources->empty() || services_ == nullptr)
        return;
    // Read before sourceListChanged and rearrangeClips, which may take the offline source and its
    // clips out of view. The comparison is thus made with the clip that was current when the
    // source went away.
    std::shared_ptr<LumoMediaObject> const current = services_->currentClip();
    bool showsOne = false;
    for (std::shared_ptr<MXFFileSource> const& source : *sources) {
        source->sourceWentOffline();
        showsOne = showsOne || (current && current->source() == source.get());
    }
    // An offline source is hidden or shown as offline.
    services_->sourceListChanged();
    services_->rearrangeClips();
    if (showsOne)
        services_->showCurrentClipInPreview(true);
    services_->tellBrowseServer(Services::BrowseServerNews::SourceUnmounted, nullptr);
}

void LumoNotificationsCategory::gotoPrevNextClip(Foundation::Notification const& note)
{
    if (services_ == nullptr)
        return;
    // Both notifications lead here, and any name other than the next one counts as previous.
    int const direction = note.name == kLumoGotoNextClipNotification ? 1 : -1;
    // Full screen comes before the selection. With two or more clips selected the step goes to the
    // adjacent whole clip, with one or none to the adjacent clip.
    if (services_->fullScreenShown())
        services_->selectAdjacentFullScreenClip(direction);
    else if (services_->currentlySelectedFiles().size() > 1)
        services_->selectAdjacentWholeClip(direction);
    else
        services_->selectAdjacentClip(direction);
}

// --- the clip-list proxy builder ----------------------------------------------------------------

void LumoNotificationsCategory::clipListProxyBuilderStarted(Foundation::Notification const& note)
{
    if (!onMainThread(note, &LumoNotificationsCategory::clipListProxyBuilderStarted))
        return;
    // The start time also marks that a build is running: without it, progress shows no sheet.
    clipListProxyBuildStart_ = Foundation::RunLoop::main().now();
}

void LumoNotificationsCategory::clipListProxyBuilderProgress(Foundation::Notification const& note)
{
    if (!onMainThread(note, &LumoNotificationsCategory::clipListProxyBuilderProgress))
        return;
    // The sheet is kept from builds of up to one second. With a start at 10.0 s, progress at 10.8
    // s does nothing and progress at 11.2 s asks for the sheet, as does each later one.
    if (services_ != nullptr && clipListProxyBuildStart_ &&
        Foundation::RunLoop::main().now() - *clipListProxyBuildStart_ > std::chrono::seconds(1))
        services_->showClipListBuildSheet();
}

void LumoNotificationsCategory::clipListProxyBuilderFinished(Foundation::Notification const& note)
{
    if (!onMainThread(note, &LumoNotificationsCategory::clipListProxyBuilderFinished))
        return;
    // Cleared so that progress arriving late cannot bring the sheet back. The call to end the
    // sheet is made whether or not the build lasted long enough to show it.
    clipListProxyBuildStart_.reset();
    if (services_ != nullptr)
        services_->endClipListBuildSheet();
}
