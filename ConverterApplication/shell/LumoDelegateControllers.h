// The delegate's secondary windows as the shell sees them: preferences,
// the task manager, renaming a source, the first-use set-up and the
// metadata. Each is made on first use by the factory its own area registers
// (the shell knows none of their classes) and kept for the delegate's life;
// until a factory is registered the delegate's accessor answers null and its
// callers skip the controller.
#pragma once

#include "ConverterApplication/core/actions/LumoAppDelegateServices.h"
#include "Foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class LumoAppDelegate;
class MXFSource;
namespace AppKit {
class Window;
}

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
    // The window's frame, and the window put at a frame and shown beside
    // the browser window (`relativeTo`); none and nothing by default.
    virtual LumoAppDelegateServices::Frame windowFrame() const { return {}; }
    virtual void showWindowAtFrame(LumoAppDelegateServices::Frame const& frame, AppKit::Window* relativeTo)
    {
        (void)frame, (void)relativeTo;
    }
    // The same without the window's title bar and borders (what a later
    // launch puts back before the window system has decorated it).
    virtual LumoAppDelegateServices::Frame windowContentFrame() const { return windowFrame(); }
    virtual void showWindowWithContentFrame(LumoAppDelegateServices::Frame const& frame, AppKit::Window* relativeTo)
    {
        showWindowAtFrame(frame, relativeTo);
    }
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

// The page set-up and printing of the browser's clips.
class LumoPrintingControlling {
public:
    virtual ~LumoPrintingControlling() = default;
    // The page set-up panel over the browser, starting from the stored
    // set-up (the printer's default for none); the set-up chosen, none when
    // cancelled.
    virtual std::optional<Foundation::Dictionary> runPageLayout(std::optional<Foundation::Dictionary> const& stored) = 0;
    // The shared set-up with the margins (points) and vertical centring,
    // the print panel, then the browser's clips printed; false with why
    // when cancelled or nothing printed.
    virtual bool printClips(double margins, bool verticallyCentred, std::string& failure) = 0;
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
    // Made for each use: it holds nothing between them.
    std::function<std::unique_ptr<LumoPrintingControlling>(LumoAppDelegate&)> printing;
    // Registers the value transformers by their class names (once, as the
    // delegate's class is set up).
    std::function<void()> registerValueTransformers;

    static LumoControllerFactories& shared();
};
