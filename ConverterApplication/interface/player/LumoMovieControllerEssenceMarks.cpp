// The clip's essence marks as the bar draws them and the list beside the
// preview selects them.
#include "ConverterApplication/interface/player/LumoMovieController.h"

#include "ConverterApplication/clips/LumoMediaObject.h"

void LumoMovieController::clearCoalescedEssenceMarks()
{
    if (!currentFile_)
        return;
    LumoClipDisplayCache& cache = currentFile_->displayCache();
    cache.setCoalescedEssenceMarksForDrawing(nullptr);
    cache.setCoalescedEssenceMarksForSearch(nullptr);
    cache.setLastEssenceMarkReturnedBySearch(nullptr);
}

void LumoMovieController::syncEssenceMarkControllerSelection()
{
    if (inGoToEssenceMark_ || inSyncEssenceMarks_ || !outlets_.essenceMarksController)
        return;
    Flag const syncing(inSyncEssenceMarks_);
    if (!currentFile_ || !currentFile_->hasEssenceMarks())
        outlets_.essenceMarksController->setSelectedObjects({});
}
