// skiffa: the application on Qt Widgets over the application core. It drives
// the main run loop from Qt's event loop, shows its alerts on the interface,
// and runs through the application delegate: the catalogue opened (the
// program exits with 1 when it cannot be), its folder sources restored, the
// offline discs shown or hidden, then the browser window.
//
// Arguments: "-nowindow" launches without the window (activating the
// program shows it), "-noserver" without the browse server; every other
// argument is a folder to list as a source or a logging document to apply.
#include "ConverterApplication/interface/BrowserClipArea.h"
#include "ConverterApplication/interface/browser/BrowserWindow.h"
#include "ConverterApplication/interface/bus/Inspector.h"
#include "ConverterApplication/interface/fullscreen/LumoFullScreenController.h"
#include "ConverterApplication/interface/fullscreen/LumoFullScreenWindowResource.h"
#include "ConverterApplication/interface/player/LumoPreviewPlayerWidget.h"
#include "ConverterApplication/interface/bus/LauncherEntry.h"
#include "ConverterApplication/interface/LumoControllerRegistry.h"
#include "ConverterApplication/interface/bus/LumoScriptingBus.h"
#include "ConverterApplication/interface/ProgressSheet.h"
#include "ConverterApplication/interface/bus/SkiffaBus.h"
#include "ConverterApplication/shell/LumoAppDelegate.h"
#include "ConverterApplication/shell/LumoDockIconController.h"
#include "ConverterApplication/shell/QtAlertPresenter.h"
#include "Platform/AppKit/Application.h"
#include "PulseAudioSink.h"
#include "QuickTime/AudioCodec.h"
#include "QuickTime/Player/DecodingPlayer.h"
#include "QuickTime/QuickTime.h"
#include "Foundation/InstallLayout.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/QtMenuBinding.h"
#include "Platform/AppKit/RunLoopDriver.h"
#include "Devices/MountMonitor.h"
#include "Devices/Volumes.h"
#include "Foundation/Exception.h"

#include <QFileSystemWatcher>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

// With the inspector, SKIFFA_DEVICE_ROOTS ("PROC:SYS") names the procfs and
// sysfs roots of a test's fixture volumes. A fixture table is a plain file
// that gives no kernel event: its folder is watched, and each change wakes
// the mount monitor. Without the inspector the variable is ignored.
std::unique_ptr<QFileSystemWatcher> skiffaFixtureDeviceRoots()
{
    char const* inspect = ::getenv("SKIFFA_INSPECT");
    char const* roots = ::getenv("SKIFFA_DEVICE_ROOTS");
    if (inspect == nullptr || std::string(inspect) != "1" || roots == nullptr)
        return nullptr;
    std::string const text = roots;
    std::size_t const colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        return nullptr;
    Devices::SystemRoots fixture = Devices::systemRoots();
    fixture.proc = text.substr(0, colon);
    fixture.sys = text.substr(colon + 1);
    Devices::setSystemRoots(fixture);
    auto watcher = std::make_unique<QFileSystemWatcher>();
    watcher->addPath(QString::fromStdString(fixture.proc + "/self"));
    QObject::connect(watcher.get(), &QFileSystemWatcher::directoryChanged,
                     [](QString const&) { Devices::mountMonitor()->wake(); });
    return watcher;
}

} // namespace

int main(int argc, char** argv)
{
    AppKit::Application application(argc, argv);
    // A second start while the program runs hands its folders to the
    // running one and ends: two programs over one catalogue would each
    // keep their own picture of it.
    try {
        if (SkiffaBus::handOffToRunningProgram(application.fileArguments()))
            return 0;
    } catch (std::exception const& failure) {
        Foundation::log("The running program refused the request: %s", failure.what());
        return 1;
    }
    AppKit::RunLoopDriver driver;
    std::unique_ptr<QFileSystemWatcher> const fixtureRoots = skiffaFixtureDeviceRoots();
    LumoAlertUtilities::setPresenter(std::make_shared<QtAlertPresenter>());
    LumoControllerRegistry::registerInterfaceControllers();

    // Movies show their pictures and play their sound on the sound server
    // (on the null sink where there is none); under the Inspector every
    // picture carries its md5, which tests compare with ffmpeg's.
    QuickTime::RegisterComponentsInFolder(Foundation::InstallLayout::componentsFolder(),
                                          QuickTime::kAudioDecoderComponentType);
    QuickTime::installDeviceAudioSink();
    QuickTime::DecodingPlayer::Options playing;
    playing.sound = true;
    char const* const inspecting = ::getenv("SKIFFA_INSPECT");
    playing.digests = inspecting != nullptr && std::string_view(inspecting) == "1";
    QuickTime::DecodingPlayer::install(playing);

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
        // Items of no menu of the bar: a view's own menus (the clips table's
        // Columns), found among the windows' menus.
        if (binding == nullptr || !binding->menu()->itemWithTag(static_cast<int>(tag)))
            return SkiffaBus::Inspector::triggerMenuItem(tag);
        return binding->triggerTag(static_cast<int>(tag));
    };
    // The preview as the Inspector drives it: the browser window's preview
    // pane, which shows the selected clip on the loop's next pass.
    auto const previewWidget = [delegate]() -> LumoPreviewPlayerWidget& {
        auto* const browser = dynamic_cast<BrowserWindow*>(delegate->browserWindow());
        if (browser == nullptr)
            throw Foundation::Exception("NoPreview", "The browser window is not shown");
        return browser->clipArea().preview();
    };
    callbacks.preview.open = [delegate](std::string const& folder) {
        if (delegate->addSourcesForPath(folder, true, true).empty())
            throw Foundation::Exception("NoSource", "No source at '" + folder + "'");
        if (!delegate->filesController().arrangedObjects().empty())
            delegate->filesController().setSelectionIndexes({0});
    };
    callbacks.preview.state = [previewWidget] { return previewWidget().inspectorState(); };
    callbacks.preview.seek = [previewWidget](std::int64_t frame) { previewWidget().inspectorSeek(frame); };
    // "enterFullScreen" is the full-screen command, as its menu item sends it.
    callbacks.preview.action = [previewWidget, delegate](std::string const& action) {
        if (action == "enterFullScreen")
            return delegate->enterFullScreenMode();
        previewWidget().inspectorAction(action);
    };
    callbacks.preview.fullScreenState = [delegate] {
        auto* const browser = dynamic_cast<BrowserWindow*>(delegate->browserWindow());
        auto* const fullScreen = browser ? dynamic_cast<LumoFullScreenController*>(browser->fullScreenController()) : nullptr;
        if (fullScreen == nullptr)
            throw Foundation::Exception("NoPreview", "The browser shows no clips");
        return LumoFullScreenWindowResource::inspectorState(*fullScreen);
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
