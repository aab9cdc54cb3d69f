// Full-screen playback as the delegate reaches it: the command, the
// synchronous exit that ejecting and quitting wait for, and the previous
// and next clip keys while the clip plays full screen.
#include "ConverterApplication/shell/LumoAppDelegate.h"
#include "Platform/AppKit/Window.h"

FullScreenControllerOutlet* LumoAppDelegate::fullScreenOutlet()
{
    if (fullScreenController_)
        return fullScreenController_;
    auto* const outlets = dynamic_cast<BrowserWindowOutlets*>(browser_.get());
    return outlets ? outlets->fullScreenController() : nullptr;
}

void LumoAppDelegate::enterFullScreenMode()
{
    if (FullScreenControllerOutlet* const fullScreen = fullScreenOutlet())
        fullScreen->enterFullScreen();
}

void LumoAppDelegate::exitFullScreenSynchronously()
{
    FullScreenControllerOutlet* const fullScreen = fullScreenOutlet();
    if (fullScreen && fullScreen->inFullScreen())
        fullScreen->exitFullScreenSynchronously();
}

bool LumoAppDelegate::fullScreenShown()
{
    FullScreenControllerOutlet* const fullScreen = fullScreenOutlet();
    return fullScreen && fullScreen->inFullScreen();
}

void LumoAppDelegate::selectAdjacentFullScreenClip(int direction)
{
    if (FullScreenControllerOutlet* const fullScreen = fullScreenOutlet())
        fullScreen->selectPrevNextClip(direction);
}
