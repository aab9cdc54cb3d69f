// skiffa: the application on Qt Widgets over the application core. It drives
// the main run loop from Qt's event loop, shows its alerts on the interface,
// and runs through the application delegate: the catalogue opened (the
// program exits with 1 when it cannot be), its folder sources restored, the
// offline discs shown or hidden, then the browser window.
//
// Arguments: "-nowindow" launches without the window (activating the
// program shows it), "-noserver" without the browse server; every other
// argument is a folder to list as a source or a logging document to apply.
#include "ConverterApplication/interface/BrowserWindow.h"
#include "ConverterApplication/interface/LauncherEntry.h"
#include "ConverterApplication/interface/LumoControllerRegistry.h"
#include "ConverterApplication/interface/LumoScriptingBus.h"
#include "ConverterApplication/interface/ProgressSheet.h"
#include "ConverterApplication/interface/SkiffaBus.h"
#include "ConverterApplication/shell/LumoAppDelegate.h"
#include "ConverterApplication/shell/LumoDockIconController.h"
#include "ConverterApplication/shell/QtAlertPresenter.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/QtMenuBinding.h"
#include "Platform/AppKit/RunLoopDriver.h"
#include "Foundation/Exception.h"

#include <string>

int main(int argc, char** argv)
{
    AppKit::Application application(argc, argv);
    AppKit::RunLoopDriver driver;
    LumoAlertUtilities::setPresenter(std::make_shared<QtAlertPresenter>());
    LumoControllerRegistry::registerInterfaceControllers();

    auto const delegate = std::make_shared<LumoAppDelegate>([] { return std::make_unique<BrowserWindow>(); },
                                                            [] { return std::make_unique<ProgressSheet>(); });
    application.setDelegate(delegate);

    // The program's bus name, org.freedesktop.Application and, with
    // SKIFFA_INSPECT=1, the inspector: after the application object and its
    // delegate exist, before the launch, so that a request that arrives
    // early waits for the loop rather than for a missing object.
    SkiffaBus::Callbacks callbacks;
    callbacks.reopen = [&application] { application.reopen(); };
    callbacks.openFiles = [&application](std::vector<std::string> const& paths) {
        if (!application.openFiles(paths))
            throw Foundation::Exception("OpenFailed", "Not every path given could be opened");
    };
    callbacks.terminate = [&application] { application.terminate(); };
    callbacks.triggerMenuItem = [delegate](long tag) {
        // Through the menus' own validation, so a disabled item never runs.
        AppKit::QtMenuBinding* const binding = delegate->menuBinding();
        if (binding == nullptr || !binding->menu()->itemWithTag(static_cast<int>(tag)))
            throw Foundation::Exception("NoSuchItem", "No menu item has the tag " + std::to_string(tag));
        return binding->triggerTag(static_cast<int>(tag));
    };
    SkiffaBus::Services services(std::move(callbacks));
    // The work count for docks and task bars, on the program's connection.
    LumoDockIconController::setLauncherEntrySink([bus = services.bus()](long count, bool visible) {
        SkiffaBus::sendLauncherEntryUpdate(bus, count, visible);
    });
    // The scripting objects beside the program's own, while the delegate
    // lives.
    LumoScriptingBus const scripting(*delegate, services);

    int const status = application.run();
    LumoDockIconController::setLauncherEntrySink(nullptr);
    LumoAlertUtilities::setPresenter(nullptr);
    return status;
}
