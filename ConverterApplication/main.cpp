// skiffa: the application on Qt Widgets over the application core. It drives
// the main run loop from Qt's event loop, shows its alerts on the interface,
// and, until the shell's own delegate arrives, shows the browser window
// with the sources list.
#include "ConverterApplication/interface/BrowserWindow.h"
#include "ConverterApplication/shell/QtAlertPresenter.h"
#include "ConverterApplication/shell/SkiffaApplicationDelegate.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/RunLoopDriver.h"

int main(int argc, char** argv)
{
    AppKit::Application application(argc, argv);
    AppKit::RunLoopDriver driver;
    LumoAlertUtilities::setPresenter(std::make_shared<QtAlertPresenter>());

    auto const delegate =
        std::make_shared<SkiffaApplicationDelegate>([] { return std::make_unique<BrowserWindow>(); });
    application.setDelegate(delegate);

    // ---- D-Bus services ----------------------------------------------------
    // The program's bus name, org.freedesktop.Application and, with
    // SKIFFA_INSPECT=1, the inspector are installed here: after the
    // application object and its delegate exist, before the launch.
    // ------------------------------------------------------------------------

    int const status = application.run();
    LumoAlertUtilities::setPresenter(nullptr);
    return status;
}
