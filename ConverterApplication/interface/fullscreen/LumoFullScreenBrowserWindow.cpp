// The browser window's full-screen playback: one controller over the
// preview, the clips attached and the preview's in/out point list, whose
// stays are "FullScreenWindow" resources zooming out of the preview.
#include "ConverterApplication/interface/BrowserClipArea.h"
#include "ConverterApplication/interface/browser/BrowserWindow.h"
#include "ConverterApplication/interface/fullscreen/LumoFullScreenController.h"
#include "ConverterApplication/interface/fullscreen/LumoFullScreenWindowResource.h"
#include "ConverterApplication/interface/player/LumoMovieViews.h"
#include "ConverterApplication/interface/player/LumoPreviewPlayerWidget.h"

FullScreenControllerOutlet* BrowserWindow::fullScreenController()
{
    return fullScreen_.get();
}

void BrowserWindow::attachFullScreen(AppKit::ArrayController<std::shared_ptr<LumoMediaObject>>* clips)
{
    // A stay still running ends with the list it follows.
    fullScreen_.reset();
    if (clips == nullptr)
        return;
    LumoPreviewPlayerWidget& preview = clipArea_->preview();
    LumoFullScreenController::Outlets outlets;
    outlets.previewController = &preview.controller();
    outlets.filesController = clips;
    outlets.subclipController = &preview.inOutPointsController();
    QWidget* const zoomFrom = &preview.movieView();
    auto controller = std::make_shared<LumoFullScreenController>(
        outlets, [zoomFrom, this] { return LumoFullScreenWindowResource::load(zoomFrom, this); });
    controller->setSliceRunner(LumoFullScreenWindowResource::runEventLoopSlice);
    fullScreen_ = std::move(controller);
}
