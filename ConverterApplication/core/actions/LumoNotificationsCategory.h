// What the application does with the reports of the workers, the clips, the
// sources and the clip-list proxy builder: every handler takes the
// notification and updates the browser through the delegate's services.
// Handlers the workers reach on their own threads hand themselves, with the
// same notification, to the main thread without waiting; the main loop's
// queue keeps one posting thread's order, and the hop holds the
// notification's objects until the handler ran. A hop that runs after its
// category has gone does nothing. The category is made with make_shared.
//
// Without services (the headless command) only the movie work is done: the
// clip's reference movie grows with every batch of references a preview's
// conversion writes, and is pointed at the finished proxy at its end.
#pragma once

#include "Foundation/NotificationCenter.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class LumoAppDelegateServices;
class LumoImportWorkItem;
class LumoMediaObject;
class LumoWorkItem;
template <class T>
class LumoDeferredTasks;

// Posted (no sender) by the Activity window's cancel buttons; userInfo
// {"workItemID", "sourceID"} cancels one work item of that source,
// {"sourceID"} alone all work of the source.
inline constexpr char kLumoCancelWorkItemNotification[] = "kLumoCancelWorkItemNotification";
// Posted (no sender) by the preview's keyboard handler.
inline constexpr char kLumoGotoPreviousClipNotification[] = "kLumoGotoPreviousClipNotification";
inline constexpr char kLumoGotoNextClipNotification[] = "kLumoGotoNextClipNotification";
// Posted by a disc source found without its profile document (the sender);
// nothing posts it yet.
inline constexpr char kMXFOmbraLyrnSourceMediaProMissing[] = "kMXFOmbraLyrnSourceMediaProMissing";
// Posted by a text field of the browser (the sender) at each change of its text.
inline constexpr char kLumoControlTextDidChangeNotification[] = "NSControlTextDidChangeNotification";

// One queued display update of a clip: "update" asks for the clips to be
// arranged again, otherwise only the clip's cell is redrawn.
struct LumoClipDisplayUpdate {
    std::shared_ptr<LumoMediaObject> file;
    bool update = false;
    friend bool operator==(LumoClipDisplayUpdate const&, LumoClipDisplayUpdate const&) = default;
};

class LumoNotificationsCategory : public std::enable_shared_from_this<LumoNotificationsCategory> {
public:
    // Null services: the headless command's movie work only.
    explicit LumoNotificationsCategory(LumoAppDelegateServices* services);
    // A pending import button refresh is dropped.
    ~LumoNotificationsCategory();
    LumoNotificationsCategory(LumoNotificationsCategory const&) = delete;
    LumoNotificationsCategory& operator=(LumoNotificationsCategory const&) = delete;

    // Observes every notification below on the centre, from any sender;
    // the observations end with the category. Called once.
    void registerNotificationListeners(Foundation::NotificationCenter& center);

    // --- the workers (each may arrive on a worker's thread) -------------------------------
    void workItemsAdded(Foundation::Notification const& note);
    void workItemStarted(Foundation::Notification const& note);
    void workItemProgress(Foundation::Notification const& note);
    void userInfoWorkItemCompleted(Foundation::Notification const& note);
    // Each finished item in order (workItemFinishedImpl).
    void workItemsFinished(Foundation::Notification const& note);
    // The failure's alert, then the item's worker goes on (clearSuspended),
    // whichever button was pressed; "Cancel All Tasks" first cancels the
    // rest of the source's work without asking.
    void workItemFailed(Foundation::Notification const& note);
    // The references go to the end of the clip's reference movie (made from
    // the first batch); a movie that had no sound track before has the
    // clip's sound settings synchronised afterwards; the player shows the
    // grown movie when the clip is the current one.
    void proxyWorkItemSampleReference(Foundation::Notification const& note);
    // userInfo {"sourceID"[, "workItemID"]}, integers: one item or all work
    // of the source; unknown ids and values of another type are ignored.
    void workItemCancelRequest(Foundation::Notification const& note);
    // Scheduling an import unticks the subclip it imports (the clip's whole
    // clip's entry for an import without one), while the defaults ask for it.
    void setSubclipEnabled(bool enabled, LumoWorkItem& item);
    // The import button follows the ticks: on the next pass, or a quarter
    // of a second after the last of several changes.
    void subclipCheckedStateChanged(Foundation::Notification const& note);
    bool importButtonUpdatePending() const { return importButtonUpdateTimer_.has_value(); }

    // --- clips and sources ------------------------------------------------------------------
    // Queued, and handled 30 a pass of the main loop.
    void fileDisplayNeedsUpdating(Foundation::Notification const& note);
    // Not registered (see registerNotificationListeners); for callers that want it.
    void clipPropertiesFetchComplete(Foundation::Notification const& note);
    void clipPosterFrameIndexUpdated(Foundation::Notification const& note);
    void clipMetadataWasChanged(Foundation::Notification const& note);
    void clipWasDeletedFromSource(Foundation::Notification const& note);
    void clipChangesSavedToDatabase(Foundation::Notification const& note);
    void sourceNameChanged(Foundation::Notification const& note);
    void sourceChangesSavedToDatabase(Foundation::Notification const& note);
    // A clip's full-resolution movie: handed on until it has loaded, then
    // its poster frame (at the key frame, else 0) taken from it, and made
    // the clip's proxy movie when asked; what that raises is ignored.
    void fullResolutionProxyImportStarted(Foundation::Notification const& note);
    // The text control edited last (the sender), kept until another one is.
    void clipMetadataDidChangeEditing(Foundation::Notification const& note);
    void const* lastEditedObject() const { return lastEditedObject_; }
    // One alert per source and per run.
    void mediaProFailure(Foundation::Notification const& note);
    // Each time it is posted.
    void mediaProMissing(Foundation::Notification const& note);
    void sourcesCameOnline(Foundation::Notification const& note);
    void sourcesWentOffline(Foundation::Notification const& note);
    void gotoPrevNextClip(Foundation::Notification const& note);

    // --- the clip-list proxy builder: a sheet once a build has run 1 s ----------------------
    void clipListProxyBuilderStarted(Foundation::Notification const& note);
    void clipListProxyBuilderProgress(Foundation::Notification const& note);
    void clipListProxyBuilderFinished(Foundation::Notification const& note);

    // A finished item, on the main thread: a preview's movie is pointed at
    // its written proxy (any further queued preview of the clip cancelled),
    // an import's completion runs (what it raises is shown under "Import
    // Error" and goes no further), a clip information's is told to the
    // browse server; then what the browser shows of the item. An item
    // whose clip's source has gone meanwhile only has its display updated.
    void workItemFinishedImpl(LumoWorkItem& item);
    // The current clip's preview follows it; its cell and row are redrawn.
    void updateUserInterfaceOnWorkItemNotification(LumoWorkItem& item);

private:
    using Handler = void (LumoNotificationsCategory::*)(Foundation::Notification const&);
    // Whether the handler may go on here; otherwise it is sent to the main
    // thread with the notification (its sender pinned as `pinned`).
    bool onMainThread(Foundation::Notification const& note, Handler handler,
                      std::shared_ptr<void const> pinned = nullptr);
    // The display update of the item the notification carries, on the main thread.
    void itemDisplayUpdate(Foundation::Notification const& note, Handler handler);
    void importWorkItemFinished(LumoImportWorkItem& item);
    void fileDisplayBatch(std::vector<LumoClipDisplayUpdate> const& batch);

    LumoAppDelegateServices* const services_;
    std::vector<Foundation::NotificationCenter::Observation> observations_;
    // The workers' failures are answered here (workItemFailed) while the
    // category observes them.
    std::shared_ptr<void const> failureAnswer_;
    std::unique_ptr<LumoDeferredTasks<LumoClipDisplayUpdate>> fileUpdateTasks_;
    std::optional<std::chrono::steady_clock::time_point> clipListProxyBuildStart_;
    std::optional<std::uint64_t> importButtonUpdateTimer_;
    void const* lastEditedObject_ = nullptr;
};
