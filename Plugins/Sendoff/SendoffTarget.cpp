/*
 * Gives an export target its path and menu title, and decides whether a clip can be named there
 * and which folders the local chooser lists.
 */
#include "SendoffTarget.h"

#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"

#include <sys/stat.h>

void SendoffTarget::setPathAndName(std::optional<std::string> const& newPath)
{
    if (!newPath)
        return;
    path = *newPath;
    name = LumoDefaults::abbreviatingWithTilde(path);
    if (name == path && LumoVolumeUtilities::volumeIsGlimmer(path))
        name = LumoExtensions::displayName(path);
}

bool SendoffTarget::supportsCustomFilenames() const
{
    if (local)
        return true;
    struct stat info {};
    // Asked of the file system at each call, so an alias file that comes or goes changes the
    // answer.
    return ::stat((path + "/ALIAS.XML").c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool SendoffGlimmerFilter::shouldShowFilename(std::string const& path)
{
    return !LumoVolumeUtilities::volumeIsGlimmer(path);
}
