// The delegate's part in finishing imports: revealing a movie in the file
// manager (the completion of each finished import item is the
// notifications category's).
#include "ConverterApplication/shell/LumoAppDelegate.h"

#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Interapp/FileManager.h"

void LumoAppDelegate::revealInFileManager(std::string const& path)
{
    bool const shown = fileManagerBus_ ? Interapp::FileManager::showItems(fileManagerBus_(), {path})
                                       : Interapp::FileManager::showItems({path});
    if (!shown)
        LumoExtensions::selectInFinder(path);
}
