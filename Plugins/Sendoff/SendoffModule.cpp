// The plug-in module's entry: Sendoff with the export window, the export
// server client and the plug-in's own resources.
#include "Foundation/Bundle.h"
#include "Sendoff.h"
#include "SendoffWindow.h"
#include "VornExportTaskManager.h"

#include <memory>

namespace {

// What the environment's calls share; a base made before Sendoff's
// controller.
struct SendoffPluginState {
    // The environment's calls copy this pointer, not the string, so a path that setBundle writes
    // after construction is still seen by calls set up before it.
    std::shared_ptr<std::string> presetsPath_ = std::make_shared<std::string>();
    std::shared_ptr<std::string> imagePath_ = std::make_shared<std::string>();
    std::shared_ptr<VornExportTaskManager> taskManager_ = std::make_shared<VornExportTaskManager>();
    // A shared slot holding a raw window pointer. The run call gets the slot's address and the
    // stop call reads whatever the slot then holds; it starts as null.
    std::shared_ptr<SendoffWindow*> window_ = std::make_shared<SendoffWindow*>(nullptr);
};

// Sendoff that takes its resources from the bundle the host gives it.
class SendoffPlugin : private SendoffPluginState, public Sendoff {
public:
    SendoffPlugin() : SendoffPluginState(), Sendoff(environment()) {}

    // May be called with a null bundle, which empties both paths; an empty presets path then loads
    // no presets.
    void setBundle(std::shared_ptr<Foundation::Bundle> bundle) override
    {
        PRODataInterchange::setBundle(bundle);
        *presetsPath_ = bundle ? bundle->pathForResource("Presets", "plist") : std::string();
        *imagePath_ = bundle ? bundle->pathForResource("Ombra", "tiff") : std::string();
    }

private:
    SendoffController::Environment environment()
    {
        SendoffController::Environment environment;
        // The path is read when the presets are asked for, not here. The bundle has to be set
        // before the first such call, because exportPresets keeps its first result for the whole
        // process.
        environment.presets = [path = presetsPath_] { return SendoffPresets::exportPresets(*path); };
        environment.connect = [manager = taskManager_] { return manager->connect(); };
        environment.exportMovie = [manager = taskManager_](std::string const& movie, std::string const& directory,
                                                           std::optional<std::string> const& name,
                                                           std::optional<std::string> const& frontPanel, bool custom,
                                                           bool anamorphic) {
            return manager->exportMovie(movie, directory, name, frontPanel, custom, anamorphic);
        };
        environment.runWindow = [image = imagePath_, window = window_](SendoffController& controller) {
            SendoffWindow::run(controller, *image, window.get());
        };
        environment.stopWindow = [window = window_] {
            // With no window in the slot, stopping does nothing.
            if (*window != nullptr) {
                (*window)->hide();
                (*window)->done(0);
            }
        };
        return environment;
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) PRODataInterchange* createDataInterchangePlugin()
{
    // Handed over as a raw pointer that nothing here keeps or deletes.
    return new SendoffPlugin;
}
