// The delegate's part in finishing imports: revealing a movie in the file
// manager (the completion of each finished import item is the
// notifications category's).
#include "ConverterApplication/shell/LumoAppDelegate.h"

#include "ConverterApplication/tasks/LumoConversionWorker.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "Interapp/FileManager.h"

void LumoAppDelegate::revealInFileManager(std::string const& path)
{
    if (!Interapp::FileManager::showItems({path}))
        LumoExtensions::selectInFinder(path);
}
