// The plug-in module's entry: Pullway with the import window, the browse
// server client on the session bus and the system's alerts.
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "Pullway.h"
#include "PullwayWindow.h"

#include <memory>

namespace {

// The callbacks outlive this function but the window comes and goes, so they share one slot that
// holds the current window or null, and each looks into it at the moment it is called.
Pullway::Environment pullwayModuleEnvironment()
{
    auto const window = std::make_shared<PullwayWindow*>(nullptr);
    Pullway::Environment environment;
    PullwayController::Environment& controller = environment.controller;
    controller.makeClient = [] { return std::make_unique<PullwayClient>(); };
    controller.alert = [](std::string const& title, std::string const& message) {
        LumoAlertUtilities::alertWithTitle(title, message);
    };
    controller.runWindow = [window](PullwayController& owner) { PullwayWindow::run(owner, window.get()); };
    // done ends the dialog directly. Going through reject would not do, since PullwayWindow
    // overrides it to ask the controller to close.
    controller.stopWindow = [window] {
        if (*window != nullptr) {
            (*window)->hide();
            (*window)->done(0);
        }
    };
    controller.desktopFolder = [] { return LumoDefaults::userDesktopDirectory(); };
    controller.changed = [window] {
        if (*window != nullptr)
            (*window)->refresh();
    };
    controller.spinner = [window](bool spinning) {
        if (*window != nullptr)
            (*window)->setSpinning(spinning);
    };
    environment.useImportPluginUI = [] { return Pullway::useImportPluginUI(); };
    return environment;
}

} // namespace

// C linkage and default visibility keep the entry findable by its plain name in the loaded module.
// Nothing here keeps the new object, so the caller holds the only pointer.
extern "C" __attribute__((visibility("default"))) PRODataInterchange* createDataInterchangePlugin()
{
    return new Pullway(pullwayModuleEnvironment());
}
