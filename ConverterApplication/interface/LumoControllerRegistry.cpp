#include "ConverterApplication/interface/LumoControllerRegistry.h"

#include "ConverterApplication/interface/PreferencesWindow.h"
#include "ConverterApplication/interface/activity/LumoTaskManagerController.h"
#include "ConverterApplication/interface/dialogs/LumoSourceDialogs.h"
#include "ConverterApplication/interface/metadata/LumoMetadataRegistration.h"
#include "ConverterApplication/interface/transformers/LumoValueTransformer.h"
#include "ConverterApplication/shell/LumoAppDelegate.h"
#include "ConverterApplication/shell/LumoDelegateControllers.h"
#include "Platform/AppKit/Window.h"

namespace {

class RegistrySetupController : public LumoSetupControlling {
public:
    void performInitialUserSetup() override { controller_.performInitialUserSetup(); }

private:
    LumoSetupController controller_;
};

class RegistryRenameSourceController : public LumoRenameSourceControlling {
public:
    explicit RegistryRenameSourceController(LumoAppDelegate& appDelegate)
        : controller_(appDelegate.browserWindow(), [&appDelegate] {
              appDelegate.updateForSourceListChange();
              appDelegate.updateWindowTitleForSelection();
          })
    {
    }
    void renameSource(std::shared_ptr<MXFSource> source) override { controller_.renameSource(std::move(source)); }

private:
    LumoRenameSourceController controller_;
};

// The Activity panel, shown below the browser window.
class RegistryTaskManagerController : public LumoTaskManagerControlling {
public:
    explicit RegistryTaskManagerController(LumoAppDelegate& appDelegate)
        : controller_(makeLumoTaskManagerController(appDelegate.browserWindow()))
    {
    }
    bool windowIsVisible() const override { return controller_->window() != nullptr && controller_->window()->isVisible(); }
    void setupTaskManagerOutlineView() override { controller_->setupTaskManagerOutlineView(); }
    void updateTaskManagerWindow() override { controller_->updateTaskManagerWindow(); }

private:
    std::shared_ptr<LumoTaskManagerController> controller_;
};

} // namespace

void LumoControllerRegistry::registerInterfaceControllers()
{
    LumoControllerFactories& factories = LumoControllerFactories::shared();
    factories.setup = [](LumoAppDelegate&, LumoPreferencesControlling*) -> std::unique_ptr<LumoSetupControlling> {
        return std::make_unique<RegistrySetupController>();
    };
    factories.renameSource = [](LumoAppDelegate& appDelegate) -> std::unique_ptr<LumoRenameSourceControlling> {
        return std::make_unique<RegistryRenameSourceController>(appDelegate);
    };
    factories.taskManager = [](LumoAppDelegate& appDelegate) -> std::unique_ptr<LumoTaskManagerControlling> {
        return std::make_unique<RegistryTaskManagerController>(appDelegate);
    };
    PreferencesWindow::registerPreferencesController();
    factories.metadata = makeLumoMetadataController;
    // The registry makes the standard transformers when first asked:
    // asking for each makes them before any view binds one by name.
    factories.registerValueTransformers = [] {
        for (std::string const& name : LumoValueTransformers::standardNames())
            LumoValueTransformers::registerTransformer(name, LumoValueTransformers::transformerNamed(name));
    };
}
