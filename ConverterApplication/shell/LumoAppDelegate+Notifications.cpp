// The delegate's part in the work notifications: the category handles them
// and asks the browser's views, the player and the browse server through
// these members.
#include "ConverterApplication/shell/LumoAppDelegate.h"

#include "ConverterApplication/cache/LumoPersistentCache.h"
#include "ConverterApplication/settings/LumoDefaults.h"
#include "ConverterApplication/shell/LumoDistributedObjects.h"
#include "ConverterApplication/shell/LumoNotificationsCategory.h"
#include "ConverterApplication/tasks/LumoConversionWorker.h"

void LumoAppDelegate::registerNotificationListeners()
{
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
    if (std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache())
        cache->purgePersistentCacheInBackground();
}

bool LumoAppDelegate::clipsShownAsList() { return LumoDefaults::sharedDefaults().listFileDisplayMode(); }

