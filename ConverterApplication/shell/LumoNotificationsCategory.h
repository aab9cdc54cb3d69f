// What the application does when the workers report on a clip's preview:
// the clip's reference movie grows with every batch of references the
// proxy's conversion writes, so that the part written so far plays, and
// when the preview ends the movie is pointed at the finished proxy. Each
// handler takes the worker's notification; one that arrives on another
// thread is handed to the main thread, without waiting, and handled there.
// The application delegate registers them with the rest of its handlers.
#pragma once

#include "Foundation/NotificationCenter.h"

class LumoAppDelegateServices;
class LumoImportWorkItem;
class LumoWorkItem;

// Posted (no sender) by the Activity window's cancel buttons; userInfo
// {"workItemID", "sourceID"} cancels one work item of that source,
// {"sourceID"} alone all work of the source.
inline constexpr char kLumoCancelWorkItemNotification[] = "kLumoCancelWorkItemNotification";

namespace LumoNotificationsCategory {

// kLumoConversionWorkerWorkItemSampleReference: the references go to the
// end of the clip's reference movie (made from the first batch); a movie
// that had no sound track before has the clip's sound settings synchronised
// afterwards. Nothing for an item without a clip or without references.
void proxyWorkItemSampleReference(Foundation::Notification const& note);

// kLumoConversionWorkerWorkItemsFinished: each item in order.
void workItemsFinished(Foundation::Notification const& note);

// A finished item, on the main thread. For a preview: when its output file
// exists, the reference movie's tracks are pointed at it; the clip's
// builder is then reset (the movie becomes the clip's proxy movie, with the
// "NoMedia" background when the item was cancelled) and any further queued
// preview of the clip is cancelled. Other items, and what the interface
// shows of any item, are the application delegate's.
void workItemFinishedImpl(LumoWorkItem& item);

// kLumoConversionWorkerWorkItemsFinished in the program: each finished
// import item's completion, on the main thread; what it raises is shown
// under "<not localized - Import Error>" and goes no further. The services
// reveal movies in the file manager (null: their folder is opened).
void importWorkItemsFinished(Foundation::Notification const& note, LumoAppDelegateServices* services);
void importWorkItemFinished(LumoImportWorkItem& item, LumoAppDelegateServices* services);

} // namespace LumoNotificationsCategory
