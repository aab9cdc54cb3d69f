// The program's delegate until the application's own one takes over: after
// the launch it shows the browser window (unless started with -nowindow)
// with the main menu, File > "Quit" (Ctrl+Q) quitting the application. The
// window comes from the interface through the maker it is given, so the
// shell does not depend on the interface.
#pragma once

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Menu.h"

#include <functional>
#include <memory>

class QMenuBar;

namespace AppKit {
class QtMenuBinding;
class Window;
} // namespace AppKit

// The tags of the main menu's items that the delegate itself answers.
enum SkiffaMenuTag : int {
    SkiffaMenuTagQuit = 1,
};

class SkiffaApplicationDelegate : public AppKit::ApplicationDelegate,
                                  public AppKit::MenuValidator,
                                  public std::enable_shared_from_this<SkiffaApplicationDelegate> {
public:
    using WindowMaker = std::function<std::unique_ptr<AppKit::Window>()>;
    explicit SkiffaApplicationDelegate(WindowMaker makeBrowserWindow);
    ~SkiffaApplicationDelegate() override;

    void applicationDidFinishLaunching(AppKit::Application& application) override;
    bool applicationShouldHandleReopen(AppKit::Application& application, bool hasVisibleWindows) override;
    void applicationWillTerminate(AppKit::Application& application) override;
    bool validateMenuItem(AppKit::MenuItem& item) override;

    std::shared_ptr<AppKit::Menu> const& mainMenu() const { return mainMenu_; }
    // The main menu on Qt's menus: its triggerTag runs an item by its tag
    // after validation, with or without a window.
    AppKit::QtMenuBinding* menuBinding() const { return binding_; }
    AppKit::Window* browserWindow() const { return browser_.get(); }

private:
    void makeMainMenu(AppKit::Application& application);
    void showBrowserWindow(AppKit::Application& application);
    void bindMenu(QMenuBar* bar);

    WindowMaker makeBrowserWindow_;
    std::shared_ptr<AppKit::Menu> mainMenu_;
    std::unique_ptr<AppKit::Window> browser_;
    // The bar of the menus while there is no window to carry them.
    std::unique_ptr<QMenuBar> windowlessBar_;
    AppKit::QtMenuBinding* binding_ = nullptr;
};
