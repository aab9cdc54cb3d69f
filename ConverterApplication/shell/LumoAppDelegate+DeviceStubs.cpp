// The mounted volumes and the browse server as the launch calls them; their
// own area gives them their bodies.
#include "ConverterApplication/shell/LumoAppDelegate.h"

void LumoAppDelegate::registerDeviceMountListeners() {}

void LumoAppDelegate::scanMountedMedia() {}

LumoAppDelegate::FileSources LumoAppDelegate::scanVolume(std::string const&, bool)
{
    return {};
}

void LumoAppDelegate::startBrowseServer() {}

void LumoAppDelegate::attachBrowseServer() {}
