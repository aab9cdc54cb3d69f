/*
 * Drives the one progress sheet that long operations share. Each start operation builds its status
 * line and passes it to start, which prepares the sheet and then tries to show it over the host's
 * window; progress and status updates follow while the work runs, and endProgressSheet takes the
 * sheet down. The status is also kept apart from the sheet, so it can be read when there is none.
 */
#include "ConverterApplication/shell/LumoProgressSheetController.h"

#include "ConverterApplication/core/support/LumoLocalized.h"
#include "Foundation/Exception.h"
#include "Platform/AppKit/Window.h"

// The host of the first call is held by reference for the rest of the process, so it must outlive
// every use of the controller.
LumoProgressSheetController& LumoProgressSheetController::controllerWithAppDelegate(LumoProgressSheetHost& host)
{
    // Kept for the life of the process: sheets may be ended from exit paths.
    static LumoProgressSheetController* const shared = new LumoProgressSheetController(host);
    return *shared;
}

LumoProgressSheetController::LumoProgressSheetController(LumoProgressSheetHost& host)
    : host_(host), sheet_(host.makeProgressSheetOutlet())
{
    // A missing sheet is logged but not fatal: the other methods test sheet_ before they use it.
    if (!sheet_)
        Foundation::log("Failed to load nib 'Progress'");
}

LumoProgressSheetController::~LumoProgressSheetController() = default;

std::string LumoProgressSheetController::scanStatusText(std::optional<std::string> const& name, int deviceType)
{
    // Type 3 counts as a disc only when it has a name: named "A" it gets the Ombra disc text,
    // unnamed it falls through to the plain scanning text.
    bool const disc = deviceType == 1 || deviceType == 3;
    if (name)
        return disc ? lumoLocalized("<not localized - Scanning Ombra disc '%@'...>", *name)
               : deviceType == 2 ? lumoLocalized("<not localized - Scanning Jotcard '%@'...>", *name)
                                 : lumoLocalized("<not localized - Scanning '%@'...>", *name);
    // An unnamed virtual volume is no device the user would know by type.
    return deviceType == 1   ? lumoLocalized("<not localized - Scanning Ombra Device...>")
           : deviceType == 2 ? lumoLocalized("<not localized - Scanning Jotcard...>")
                             : lumoLocalized("<not localized - Scanning...>");
}

std::string LumoProgressSheetController::removingStatusText(std::string const& name, bool isDisc)
{
    return isDisc ? lumoLocalized("<not localized - Removing offline media '%@'...>", name)
                  : lumoLocalized("<not localized - Removing folder '%@'...>", name);
}

void LumoProgressSheetController::start(std::string const& status, bool indeterminate)
{
    status_ = status;
    if (sheet_) {
        sheet_->setIndeterminate(indeterminate);
        sheet_->setAnimating(true);
        sheet_->setStatusText(status);
        sheet_->setSecondLine("");
    }
    // Comes last, so that a newly begun sheet already carries this operation's text. While the
    // application is inactive the prepared state simply waits for a later call.
    showProgressSheetIfBrowserVisible();
}

void LumoProgressSheetController::startScanProgressSheet(std::optional<std::string> const& name, int deviceType)
{
    start(scanStatusText(name, deviceType), true);
}

void LumoProgressSheetController::startRestoreSourceProgressSheet()
{
    start(lumoLocalized("<not localized - Restoring offline media...>"), true);
}

void LumoProgressSheetController::startRemovingProgressSheet(std::string const& name, bool isDisc)
{
    start(removingStatusText(name, isDisc), true);
}

void LumoProgressSheetController::startClearingProgressSheet(std::string const& name)
{
    start(lumoLocalized("<not localized - Clearing cache for '%@'...>", name), true);
}

void LumoProgressSheetController::startAddingFilesProgressSheet(std::string const&)
{
    start(lumoLocalized("<not localized - Adding files...>"), true);
}

void LumoProgressSheetController::startWaitingForSourcesProgressSheet()
{
    start(lumoLocalized("<not localized - Waiting for sources...>"), true);
}

void LumoProgressSheetController::startExportingProxyProgressSheet()
{
    if (sheet_) {
        sheet_->setRange(0, 1);
        // Must be tested before start, which may begin the sheet and so make it count as showing.
        if (!sheetIsVisible())
            sheet_->setValue(0);
    }
    start(lumoLocalized("<not localized - Exporting Proxy...>"), false);
}

void LumoProgressSheetController::startClipListProxyBuilderProgressSheet(std::string const&)
{
    if (sheet_ && !sheetIsVisible())
        sheet_->setValue(0);
    start(lumoLocalized("<not localized - Building clip list movie...>"), true);
}

void LumoProgressSheetController::showProgressSheetIfBrowserVisible()
{
    if (!host_.progressSheetApplicationIsActive())
        return;
    AppKit::Window* const window = host_.progressSheetWindow();
    if (window == nullptr || !sheet_)
        return;
    if (!window->isVisible())
        window->show();
    // Tested after the window is shown, so a hidden window comes back even when its sheet is
    // already running, and the sheet is not begun twice.
    if (sheetIsVisible())
        return;
    sheet_->beginSheet(*window);
}

bool LumoProgressSheetController::sheetIsVisible() const
{
    return (sheet_ && sheet_->isVisible()) || static_cast<bool>(session_);
}

void LumoProgressSheetController::setProgress(double value)
{
    if (sheet_) {
        sheet_->setValue(value);
        sheet_->display();
    }
}

void LumoProgressSheetController::setStatusText(std::string const& text)
{
    status_ = text;
    if (sheet_) {
        sheet_->setStatusText(text);
        sheet_->display();
    }
}

void LumoProgressSheetController::endProgressSheet()
{
    if (session_) {
        // Moved out and cleared before the call, so that a nested endProgressSheet cannot end the
        // session twice. The explicit null is needed because a moved-from std::function is left in
        // an unspecified state.
        ModalSession const ending = std::move(session_);
        session_ = nullptr;
        ending();
    }
    if (sheet_) {
        sheet_->setAnimating(false);
        sheet_->endSheet();
    }
}

bool LumoProgressSheetController::takeCancelRequest()
{
    return sheet_ && sheet_->takeCancelRequest();
}
