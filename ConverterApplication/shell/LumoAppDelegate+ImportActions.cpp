// The delegate's part in finishing imports: the completion of each finished
// import item, and revealing a movie in the file manager.
#include "ConverterApplication/shell/LumoAppDelegate.h"

#include "ConverterApplication/shell/LumoNotificationsCategory.h"
#include "ConverterApplication/tasks/LumoConversionWorker.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Interapp/FileManager.h"

void LumoAppDelegate::registerImportCompletionListener()
{
    observations_.push_back(Foundation::NotificationCenter::defaultCenter().addObserver(
        kLumoConversionWorkerWorkItemsFinished, nullptr,
        [this](Foundation::Notification const& note) { LumoNotificationsCategory::importWorkItemsFinished(note, this); }));
}

void LumoAppDelegate::revealInFileManager(std::string const& path)
{
    if (!Interapp::FileManager::showItems({path}))
        LumoExtensions::selectInFinder(path);
}
