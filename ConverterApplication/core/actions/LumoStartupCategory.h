// The delegate's start-up: the class set-up done once per process, the
// steps that turn the loaded browser into a working one, the environment
// checks, and the catalogue's questions about creating and upgrading
// itself.
//
// The category is headless: what it asks of the delegate goes through
// LumoStartupServices, whose members do nothing by default, so that its
// order and its decisions are tested against a recording double and the
// program runs them against LumoAppDelegate (LumoAppDelegate+Startup.cpp).
#pragma once

#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class LumoStartupServices {
public:
    virtual ~LumoStartupServices() = default;

    // The process's command line, the program first.
    virtual std::vector<std::string> arguments() { return {}; }
    // Once per process: the value transformers under their class names.
    virtual void registerValueTransformers() {}

    // --- the steps of awakeFromNib, in their order -----------------------------------------
    // The clips area shows its placeholder, loading.
    virtual void enterClipsLoadingMode() {}
    virtual void startBrowseServer() {}
    // The flag that shows the window when the program is activated.
    virtual bool showWindowOnApplicationActivate() { return true; }
    virtual void setShowWindowOnApplicationActivate(bool show) { (void)show; }
    // The first-use dialog, modal; may raise.
    virtual void performInitialUserSetup() {}
    virtual void excludeWindowFromWindowsMenu() {}
    virtual void registerNotificationListeners() {}
    virtual void registerDeviceMountListeners() {}
    // Eject failures and changes of the clips' status filter.
    virtual void observeEjectFailedAndClipsFilters() {}
    // "ShowOfflineDiscs" and "AutoAddFiles", with their old and new values.
    virtual void observeSourceDefaults() {}
    // Neither the clips nor the sources controller selects what is inserted
    // or avoids an empty selection.
    virtual void configureArrayControllers() {}
    virtual void setUpPreviewPane() {}
    virtual void setUpMetadataPane() {}
    virtual void updateProxyView() {}
    virtual void updateMetadataView() {}
    virtual void updateEjectRemoveButtonForSelection() {}
    virtual void setupColumnsAndSortByMenu() {}
    virtual void createImageView() {}
    // The clips table's double action, the window's delegate and the
    // sources table's source delegate.
    virtual void setUpClipsTableAndDelegates() {}
    virtual void setSourcesSortOrder() {}
    virtual void switchToImageView() {}
    virtual void observeFileDisplayMode() {}
    virtual void setCloseButtonAction() {}
    virtual void attachOverlaysToSplitView() {}
    virtual void resetClipsFilterNow() {}
    virtual void setSplitViewAutosaveNames() {}
    virtual void setupImportButtonForModifiers(std::uint64_t modifiers) { (void)modifiers; }
    virtual void initializeSearchMenu() {}
    virtual void makePreferencesAndMetadataControllers() {}
    virtual void observeInOutAndEssenceMarks() {}
    // Registers the bundled component unless one is registered; false when
    // it cannot be.
    virtual bool loadComponent(std::string const& name);
    virtual void clearFinalCutProProjectNames() {}

    // --- the environment, the catalogue and the process ------------------------------------
    // The system fact of that selector; none when the call fails.
    virtual std::optional<std::int32_t> gestalt(std::uint32_t selector);
    virtual bool systemContainsCodec(std::uint32_t codec);
    // The application's usual termination.
    virtual void terminate() {}
    // Ends the process at once with the status, no handlers run (a test's
    // double returns).
    virtual void exitAtOnce(int status);
};

class LumoStartupCategory : public LumoDatabaseDelegate {
public:
    explicit LumoStartupCategory(LumoStartupServices& services);
    ~LumoStartupCategory() override;
    LumoStartupCategory(LumoStartupCategory const&) = delete;
    LumoStartupCategory& operator=(LumoStartupCategory const&) = delete;

    // Once per process, whichever category asks first: the transformers,
    // then the shared defaults (their values registered before any view
    // binds).
    void initializeClass();
    // The start-up steps; once, when the browser's objects exist.
    void awakeFromNib();
    bool awakeFromNibCalled() const { return awakeFromNibCalled_; }
    // The system and movie layer versions; too old ends the process after
    // the alert. A missing MPEG-2 decoder is only warned of. The two halves
    // on their own: looking for the decoder loads the decoders, which the
    // program does once its window is up.
    void checkEnvironment();
    // False when the versions were refused (and the process ended).
    bool checkSystemVersions();
    void warnIfProCodecsMissing();
    // Whether the arguments hold the option itself (never a longer word).
    static bool hasExactArgument(std::vector<std::string> const& arguments, std::string const& option);

    // --- LumoDatabaseDelegate ----------------------------------------------------------------
    bool willCreateDatabaseWithVersion(SchemaVersion version) override;
    void didCreateDatabase() override;
    // Asks only when the major number grows: Upgrade answers yes, Cancel
    // asks the application to end and answers no.
    bool willUpgradeDatabaseAt(std::string const& path, SchemaVersion from, SchemaVersion to) override;
    void didUpgradeDatabase() override;
    // Said on the main thread: the catalogue was removed while the program
    // ran; "Write Catalogue" writes what the program holds as a fresh one
    // there.
    void catalogueWasRemoved(std::string const& path) override;

private:
    void firstUseSetUp();
    bool openCatalogue();
    void writeSwitches();

    LumoStartupServices& services_;
    bool awakeFromNibCalled_ = false;
    // Once refused, every thread's connection is told no without asking.
    std::atomic<bool> upgradeRefused_ = false;
};
