/*
 * Connects the application delegate to the concrete interface controllers through a shared table
 * of factories. Thin adapters implement the interfaces the delegate knows and forward to the real
 * controllers. registerInterfaceControllers only fills the table; the adapters are made later,
 * when a factory is called with the delegate.
 */
#include "ConverterApplication/interface/LumoControllerRegistry.h"

#include "ConverterApplication/interface/PreferencesWindow.h"
#include "ConverterApplication/interface/activity/LumoTaskManagerController.h"
#include "ConverterApplication/interface/dialogs/LumoSourceDialogs.h"
#include "ConverterApplication/interface/metadata/LumoMetadataRegistration.h"
#include "ConverterApplication/interface/printing/LumoPrinting.h"
#include "ConverterApplication/interface/transformers/LumoValueTransformer.h"
#include "ConverterApplication/shell/LumoAppDelegate.h"
#include "ConverterApplication/shell/LumoDelegateControllers.h"
#include "ConverterApplication/shell/LumoWindowUtilities.h"
#include "Platform/AppKit/Window.h"

#include <QRectF>

namespace {

class RegistrySetupController : public LumoSetupControlling {
public:
    void performInitialUserSetup() override { controller_.performInitialUserSetup(); }

private:
    LumoSetupController controller_;
};

class RegistryRenameSourceController : public LumoRenameSourceControlling {
public:
    // The callback runs after construction and holds the delegate by reference, so the delegate
    // must outlive this controller. It refreshes the source list first and then the window title.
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
    // The browser window is asked for once, here, unlike in the printing controller, which asks
    // the delegate at each call.
    explicit RegistryTaskManagerController(LumoAppDelegate& appDelegate)
        : controller_(makeLumoTaskManagerController(appDelegate.browserWindow()))
    {
    }
    // The controller may have no window; that counts as not visible here, gives a frame of zeros
    // below and makes the show methods return early.
    bool windowIsVisible() const override { return controller_->window() != nullptr && controller_->window()->isVisible(); }
    void setupTaskManagerOutlineView() override { controller_->setupTaskManagerOutlineView(); }
    void updateTaskManagerWindow() override { controller_->updateTaskManagerWindow(); }
    LumoAppDelegateServices::Frame windowFrame() const override
    {
        // With its title bar and borders, as the browser's is counted.
        QRect const frame = controller_->window() != nullptr ? controller_->window()->frameGeometry() : QRect();
        return {double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())};
    }
    // Takes a frame that includes the title bar and borders, the counterpart of windowFrame. The
    // geometry is set before the window is shown.
    void showWindowAtFrame(LumoAppDelegateServices::Frame const& frame, AppKit::Window* relativeTo) override
    {
        QWidget* const window = controller_->window();
        if (window == nullptr)
            return;
        // toRect rounds to whole pixels, so an x of 10.6 becomes 11.
        QRect const target = QRectF(frame.x, frame.y, frame.width, frame.height).toRect();
        bool const shown = relativeTo != nullptr && relativeTo->isVisible();
        // setGeometry places the content without its borders, so the wanted outer frame has to be
        // converted first. The helper gets both rectangles of this window and of the browser; when
        // the browser is absent or hidden, empty ones stand for it.
        window->setGeometry(LumoWindowUtilities::contentFrameForFrame(
            target, window->frameGeometry(), window->geometry(), shown ? relativeTo->frameGeometry() : QRect(),
            shown ? relativeTo->geometry() : QRect()));
        controller_->showTaskManagerWindowRelativeTo(relativeTo);
    }
    // The content area alone, without title bar and borders. Pair it with
    // showWindowWithContentFrame: giving this frame to showWindowAtFrame would count the borders
    // wrongly.
    LumoAppDelegateServices::Frame windowContentFrame() const override
    {
        QRect const frame = controller_->window() != nullptr ? controller_->window()->geometry() : QRect();
        return {double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())};
    }
    void showWindowWithContentFrame(LumoAppDelegateServices::Frame const& frame, AppKit::Window* relativeTo) override
    {
        if (controller_->window() == nullptr)
            return;
        // No conversion is needed, since a content frame is just what setGeometry takes.
        controller_->window()->setGeometry(QRectF(frame.x, frame.y, frame.width, frame.height).toRect());
        controller_->showTaskManagerWindowRelativeTo(relativeTo);
    }

private:
    std::shared_ptr<LumoTaskManagerController> controller_;
};

// The browser's page set-up and its clips printed.
class RegistryPrintingController : public LumoPrintingControlling {
public:
    explicit RegistryPrintingController(LumoAppDelegate& appDelegate) : appDelegate_(appDelegate) {}
    std::optional<Foundation::Dictionary> runPageLayout(std::optional<Foundation::Dictionary> const& stored) override
    {
        return LumoPrinting::runPageLayout(stored, appDelegate_.browserWindow());
    }
    bool printClips(double margins, bool verticallyCentred, std::string& failure) override
    {
        return LumoPrinting::printClips(appDelegate_.filesController(), margins, verticallyCentred, failure);
    }

private:
    // Held by reference, so the delegate has to outlive this controller.
    LumoAppDelegate& appDelegate_;
};

} // namespace

// Each factory set here as a lambda builds a new adapter and gives its ownership to the caller
// through the unique_ptr. Nothing is constructed by these assignments themselves.
void LumoControllerRegistry::registerInterfaceControllers()
{
    LumoControllerFactories& factories = LumoControllerFactories::shared();
    // Setup needs neither the delegate nor the preferences controller, so both arguments are
    // ignored.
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
    factories.printing = [](LumoAppDelegate& appDelegate) -> std::unique_ptr<LumoPrintingControlling> {
        return std::make_unique<RegistryPrintingController>(appDelegate);
    };
    // The registry makes the standard transformers when first asked:
    // asking for each makes them before any view binds one by name.
    factories.registerValueTransformers = [] {
        for (std::string const& name : LumoValueTransformers::standardNames())
            LumoValueTransformers::registerTransformer(name, LumoValueTransformers::transformerNamed(name));
    };
}
