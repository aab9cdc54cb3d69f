// The delegate's secondary windows as the shell sees them: preferences,
// the task manager, renaming a source, the first-use set-up and the
// metadata. Each is made on first use by the factory its own area registers
// (the shell knows none of their classes) and kept for the delegate's life;
// until a factory is registered the delegate's accessor answers null and its
// callers skip the controller.
#pragma once

#include <functional>
#include <memory>

class LumoAppDelegate;
class MXFSource;

class LumoPreferencesControlling {
public:
    virtual ~LumoPreferencesControlling() = default;
    virtual bool preferencesWindowIsVisible() const = 0;
    virtual void switchToTab(int index) { (void)index; }
    // The window brought to the front; nothing by default.
    virtual void showPreferences() {}
};

class LumoTaskManagerControlling {
public:
    virtual ~LumoTaskManagerControlling() = default;
    virtual bool windowIsVisible() const = 0;
    // Once, while the program finishes launching.
    virtual void setupTaskManagerOutlineView() {}
    virtual void updateTaskManagerWindow() {}
};

class LumoRenameSourceControlling {
public:
    virtual ~LumoRenameSourceControlling() = default;
    virtual void renameSource(std::shared_ptr<MXFSource> source) = 0;
};

class LumoSetupControlling {
public:
    virtual ~LumoSetupControlling() = default;
    // Runs the dialog until it is confirmed.
    virtual void performInitialUserSetup() = 0;
};

class LumoMetadataControlling {
public:
    virtual ~LumoMetadataControlling() = default;
};

// The program's factories; a test sets the ones it needs and puts the
// registry back empty.
struct LumoControllerFactories {
    std::function<std::unique_ptr<LumoPreferencesControlling>(LumoAppDelegate&)> preferences;
    std::function<std::unique_ptr<LumoTaskManagerControlling>(LumoAppDelegate&)> taskManager;
    std::function<std::unique_ptr<LumoRenameSourceControlling>(LumoAppDelegate&)> renameSource;
    // Made with the preferences controller (null without one).
    std::function<std::unique_ptr<LumoSetupControlling>(LumoAppDelegate&, LumoPreferencesControlling*)> setup;
    std::function<std::unique_ptr<LumoMetadataControlling>(LumoAppDelegate&)> metadata;
    // Registers the value transformers by their class names (once, as the
    // delegate's class is set up).
    std::function<void()> registerValueTransformers;

    static LumoControllerFactories& shared();
};
