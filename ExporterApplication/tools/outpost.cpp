// outpost: the export server. It serves export requests on the session bus
// and movies dropped on its window or named on its command line, writes
// each as an MXF clip, one at a time, and quits after the last one unless
// "QuitWhenComplete" says otherwise.
//   outpost [FILE...]
#include "ConverterApplication/shell/QtAlertPresenter.h"
#include "Devices/Volumes.h"
#include "Export/QTMXFExport.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/RunLoopDriver.h"
#include "Server/LumoExporterController.h"
#include "Server/OutpostServer.h"
#include "Server/OutpostWindow.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

#ifdef OUTPOST_TEST_HOOKS
// Tests answer the alerts with the buttons named, in order, in
// OUTPOST_ALERT_ANSWERS ("Try Again,Cancel"); an alert past the list gets
// its default button. Each alert goes to standard error as it is shown.
class ScriptedAlertPresenter : public LumoAlertPresenter {
public:
    explicit ScriptedAlertPresenter(std::string const& answers)
    {
        std::size_t start = 0;
        while (start <= answers.size()) {
            std::size_t const end = std::min(answers.find(',', start), answers.size());
            answers_.push_back(answers.substr(start, end - start));
            start = end + 1;
        }
    }
    int runModal(LumoAlertLayout const& layout) override
    {
        std::string const answer = next_ < answers_.size() ? answers_[next_++] : layout.defaultButton;
        int const code = answer == layout.alternateButton ? LumoAlertAlternateReturn
                         : answer == layout.otherButton   ? LumoAlertOtherReturn
                                                          : LumoAlertDefaultReturn;
        Foundation::log("Alert \"%s\": %s [%s]", layout.messageText.c_str(), layout.informativeText.c_str(),
                        answer.c_str());
        return code;
    }

private:
    std::vector<std::string> answers_;
    std::size_t next_ = 0;
};
#endif

std::shared_ptr<LumoAlertPresenter> alertPresenter()
{
#ifdef OUTPOST_TEST_HOOKS
    if (char const* answers = std::getenv("OUTPOST_ALERT_ANSWERS"))
        return std::make_shared<ScriptedAlertPresenter>(answers);
#endif
    return std::make_shared<QtAlertPresenter>();
}

class OutpostDelegate : public AppKit::ApplicationDelegate {
public:
    std::function<void(std::vector<std::string> const&)> openFiles;
    std::function<void()> willTerminate;
    void applicationOpenFiles(AppKit::Application&, std::vector<std::string> const& paths) override
    {
        openFiles(paths);
    }
    void applicationWillTerminate(AppKit::Application&) override { willTerminate(); }
};

} // namespace

int main(int argc, char** argv)
{
#ifdef OUTPOST_TEST_HOOKS
    // A fixture tree (FakeMounts') in place of /proc and /sys, so that tests
    // show the program test folders as mounted discs.
    if (char const* root = std::getenv("OUTPOST_SYSTEM_ROOT"))
        Devices::setSystemRoots({std::string(root) + "/proc", std::string(root) + "/sys", "/run"});
#endif
    AppKit::Application application(argc, argv);
    AppKit::RunLoopDriver driver;
    LumoAlertUtilities::setPresenter(alertPresenter());
    Foundation::UserDefaults& defaults = QTMXFExport::defaults();
    defaults.registerDefaults({{"QuitWhenComplete", Foundation::Value(true)}});

    std::unique_ptr<OutpostServer> server;
    std::unique_ptr<OutpostWindow> window;
    LumoExporterController::Host host;
    host.badge = [&](long count) {
        window->setCount(count);
        server->setCount(count);
    };
    host.completed = [&](std::string const& mxf, Foundation::Dictionary const& userInfo) {
        server->postCompletion(mxf, userInfo);
    };
    host.terminate = [&application] { application.terminate(); };
    host.quitWhenComplete = [&defaults] {
        defaults.synchronize();
        return defaults.boolForKey("QuitWhenComplete");
    };
    LumoExporterController controller(std::move(host));

    window = std::make_unique<OutpostWindow>(
        controller.exportParamsController(),
        LumoExportTableView::Actions{
            [&controller](std::vector<LumoExporterController::Item> const& items) { controller.deleteItems(items); },
            [&controller](std::vector<std::string> const& paths) { controller.addFilesToWorkQueue(paths); }});
    application.setMainWindow(window.get());
    auto delegate = std::make_shared<OutpostDelegate>();
    delegate->openFiles = [&controller](std::vector<std::string> const& paths) {
        controller.addFilesToWorkQueue(paths);
    };
    delegate->willTerminate = [&] {
        window->setCount(0);
        server->setCount(0);
    };
    application.setDelegate(delegate);

    controller.start();
    server = std::make_unique<OutpostServer>(Interapp::Bus::session(), [&controller](Foundation::Dictionary const& request) {
        controller.exportMovieWithParams(request);
    });

    // The first launch centres the window.
    if (!defaults.boolForKey("ExporterRunOnce")) {
        defaults.setObject(Foundation::Value(true), "ExporterRunOnce");
        if (QScreen* screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - window->rect().center());
    }
    window->makeKeyAndOrderFront();

    int const status = application.run();
    // The worker first, whose steps reach the window; then the window,
    // whose table shows the controller's queue.
    controller.stop();
    window.reset();
    LumoAlertUtilities::setPresenter(nullptr);
    return status;
}
