// The delegate's start-up through its category: each of the category's
// calls is a step the step observer names, doing what the delegate has for
// it. The browser window is made when it is first shown (after the launch,
// or on activation after "-nowindow"), and sets up its own views as it is
// made and attached; the steps on its views act on a window that exists.
#include "ConverterApplication/shell/LumoAppDelegate.h"

#include "ConverterApplication/shell/LumoDelegateControllers.h"
#include "ConverterApplication/core/actions/LumoImportCategory.h"
#include "ConverterApplication/shell/LumoMenusController.h"
#include "ConverterApplication/core/actions/LumoStartupCategory.h"
#include "Platform/AppKit/Window.h"

class LumoAppDelegateStartupServices : public LumoStartupServices {
public:
    explicit LumoAppDelegateStartupServices(LumoAppDelegate& appDelegate) : d_(appDelegate) {}

    std::vector<std::string> arguments() override
    {
        AppKit::Application* const application = AppKit::Application::shared();
        return application ? application->arguments() : std::vector<std::string>{};
    }
    void registerValueTransformers() override
    {
        if (LumoControllerFactories::shared().registerValueTransformers)
            LumoControllerFactories::shared().registerValueTransformers();
    }
    void enterClipsLoadingMode() override
    {
        d_.performStep("setLoadingMode", [this] {
            if (ClipsScrollOutlet* const scroll = d_.clipsScroll())
                scroll->setLoadingMode(true);
        });
    }
    void startBrowseServer() override { d_.performStep("startBrowseServer", [this] { d_.startBrowseServer(); }); }
    bool showWindowOnApplicationActivate() override { return d_.showWindowOnApplicationActivate_; }
    void setShowWindowOnApplicationActivate(bool show) override { d_.showWindowOnApplicationActivate_ = show; }
    void performInitialUserSetup() override
    {
        d_.performStep("performInitialUserSetup", [this] {
            if (LumoSetupControlling* const setup = d_.setupController())
                setup->performInitialUserSetup();
        });
    }
    void excludeWindowFromWindowsMenu() override
    {
        d_.performStep("excludeFromWindowsMenu", [this] {
            if (d_.browser_)
                d_.browser_->setProperty("LumoExcludedFromWindowsMenu", true);
        });
    }
    // Registered when the delegate is made, so that a delegate that never
    // launches (a script's, a test's) hears its workers too.
    void registerNotificationListeners() override { d_.performStep("registerNotificationListeners", [] {}); }
    void registerDeviceMountListeners() override
    {
        d_.performStep("registerDeviceMountListeners", [this] { d_.registerDeviceMountListeners(); });
    }
    void observeEjectFailedAndClipsFilters() override { d_.performStep("observeEjectFailedAndClipsFilters", [] {}); }
    void observeSourceDefaults() override { d_.performStep("observeDefaults", [this] { d_.observeDefaults(); }); }
    // From now on the delegate chooses the lists' selections itself: a
    // source or clip added is not selected for it, and removing the
    // selected one leaves none (the members that add and remove sources
    // keep their own settings of the two flags for their duration).
    void configureArrayControllers() override
    {
        d_.performStep("configureArrayControllers", [this] {
            d_.filesController_.setSelectsInsertedObjects(false);
            d_.filesController_.setAvoidsEmptySelection(false);
            d_.sourcesController_.setSelectsInsertedObjects(false);
            d_.sourcesController_.setAvoidsEmptySelection(false);
        });
    }
    void setUpPreviewPane() override { d_.performStep("setUpPreviewPane", [] {}); }
    void setUpMetadataPane() override { d_.performStep("setUpMetadataPane", [] {}); }
    void updateProxyView() override { d_.performStep("updateProxyView", [this] { d_.updateProxyView(); }); }
    void updateMetadataView() override { d_.performStep("updateMetadataView", [] {}); }
    void updateEjectRemoveButtonForSelection() override
    {
        d_.performStep("updateEjectRemoveButtonForSelection", [this] { d_.updateEjectRemoveButtonForSelection(); });
    }
    void setupColumnsAndSortByMenu() override
    {
        d_.performStep("setupColumnsAndSortByMenu", [this] {
            if (LumoMenusController* const menus = d_.menusController())
                menus->setupColumnsAndSortByMenu();
        });
    }
    void createImageView() override { d_.performStep("createImageView", [] {}); }
    void setUpClipsTableAndDelegates() override { d_.performStep("setUpClipsTableAndDelegates", [] {}); }
    // Set when the delegate is made: its list is sorted before any launch.
    void setSourcesSortOrder() override { d_.performStep("setSourcesSortOrder", [] {}); }
    void switchToImageView() override { d_.performStep("switchToImageView", [this] { d_.switchToImageView(); }); }
    // Among the defaults observeSourceDefaults registers.
    void observeFileDisplayMode() override { d_.performStep("observeFileDisplayMode", [] {}); }
    void setCloseButtonAction() override { d_.performStep("setCloseButtonAction", [] {}); }
    // The preview attaches its overlays whenever it shows a movie.
    void attachOverlaysToSplitView() override { d_.performStep("attachOverlaysToSplitView", [] {}); }
    void resetClipsFilterNow() override
    {
        d_.performStep("resetClipsFilterNow", [this] { d_.resetClipsFilterNow(); });
    }
    void setSplitViewAutosaveNames() override { d_.performStep("setSplitViewAutosaveNames", [] {}); }
    void setupImportButtonForModifiers(std::uint64_t modifiers) override
    {
        d_.performStep("setupImportButtonForModifiers " + std::to_string(modifiers),
                       [this, modifiers] { LumoImportCategory(d_).setupImportButtonForModifiers(modifiers); });
    }
    void initializeSearchMenu() override
    {
        d_.performStep("initializeSearchMenu", [this] { d_.searchCategory(); });
    }
    void makePreferencesAndMetadataControllers() override
    {
        d_.performStep("preferencesController", [this] { d_.preferencesController(); });
        d_.performStep("metadataController", [this] { d_.metadataController(); });
    }
    void observeInOutAndEssenceMarks() override { d_.performStep("observeInOutAndEssenceMarks", [] {}); }
    bool loadComponent(std::string const& name) override
    {
        bool loaded = true;
        d_.performStep("loadComponent " + name,
                       [&] { loaded = LumoStartupServices::loadComponent(name); });
        return loaded;
    }
    void clearFinalCutProProjectNames() override
    {
        d_.performStep("setFinalCutProProjectNames", [this] { d_.setFinalCutProProjectNames({}); });
    }
    void terminate() override
    {
        d_.performStep("terminate", [] {
            if (AppKit::Application* const application = AppKit::Application::shared())
                application->terminate();
        });
    }
    void exitAtOnce(int status) override
    {
        d_.performStep("exit " + std::to_string(status), [this, status] { LumoStartupServices::exitAtOnce(status); });
    }

private:
    LumoAppDelegate& d_;
};

std::span<Foundation::Observable::KeyDependency const> LumoAppDelegate::keyDependencies() const
{
    static constexpr KeyDependency dependencies[] = {
        {"playbackRateDisplay", "playbackRate"},
        {"sendToProjectCheckboxTitle", "sendToFinalCutProject"},
        {"sendToFinalCutProjectStatusColour", "sendToFinalCutProject"},
    };
    return dependencies;
}

void LumoAppDelegate::makeStartupCategory()
{
    startupServices_ = std::make_unique<LumoAppDelegateStartupServices>(*this);
    startup_ = std::make_unique<LumoStartupCategory>(*startupServices_);
    startup_->initializeClass();
}

void LumoAppDelegate::awakeFromNib()
{
    if (!startup_->awakeFromNibCalled())
        startup_->awakeFromNib();
}

void LumoAppDelegate::checkEnvironment()
{
    performStep("checkEnvironment", [this] { startup_->checkSystemVersions(); });
}

void LumoAppDelegate::warnIfProCodecsNotInstalled()
{
    performStep("warnIfProCodecsNotInstalled", [this] { startup_->warnIfProCodecsMissing(); });
}
