/*
 * Builds the main menu after the launch and binds it to a menu bar: a bar of its own when started
 * without a window, otherwise the browser window's. The window is made once, on first need, and
 * kept for later showings. When it comes after a windowless start, the menu is bound anew to its
 * bar.
 */
#include "ConverterApplication/shell/SkiffaApplicationDelegate.h"

#include "Platform/AppKit/QtMenuBinding.h"
#include "Platform/AppKit/StartupReport.h"
#include "Platform/AppKit/Window.h"

#include <QMenuBar>

SkiffaApplicationDelegate::SkiffaApplicationDelegate(WindowMaker makeBrowserWindow)
    : makeBrowserWindow_(std::move(makeBrowserWindow))
{
}

SkiffaApplicationDelegate::~SkiffaApplicationDelegate() = default;

void SkiffaApplicationDelegate::makeMainMenu(AppKit::Application& application)
{
    mainMenu_ = std::make_shared<AppKit::Menu>();
    auto const file = std::make_shared<AppKit::Menu>("File");
    // The menu refers to the delegate weakly, so the two do not keep each other alive. The
    // delegate must already be owned by a shared_ptr here, or the reference is empty.
    file->validator = weak_from_this();
    mainMenu_->addItem("File", {})->submenu = file;
    file->addItem("Quit", [&application](AppKit::MenuItem&) { application.terminate(); }, "q", SkiffaMenuTagQuit);
}

void SkiffaApplicationDelegate::bindMenu(QMenuBar* bar)
{
    // The binding is a child of its bar and goes with it.
    binding_ = new AppKit::QtMenuBinding(mainMenu_, bar);
}

void SkiffaApplicationDelegate::applicationDidFinishLaunching(AppKit::Application& application)
{
    makeMainMenu(application);
    if (application.hasOption("-nowindow")) {
        windowlessBar_ = std::make_unique<QMenuBar>();
        bindMenu(windowlessBar_.get());
    } else {
        showBrowserWindow(application);
    }
    AppKit::reportStartup("launched");
}

void SkiffaApplicationDelegate::showBrowserWindow(AppKit::Application& application)
{
    if (!browser_) {
        browser_ = makeBrowserWindow_();
        // The menus move from the windowless bar to the window's.
        binding_ = nullptr;
        // Deleting the bar deletes its binding as well, which is why binding_ was cleared first;
        // bindMenu then sets the new one.
        windowlessBar_.reset();
        bindMenu(browser_->menuBar());
        application.setMainWindow(browser_.get());
        AppKit::reportFirstWindow(browser_.get());
    }
    browser_->makeKeyAndOrderFront();
}

bool SkiffaApplicationDelegate::applicationShouldHandleReopen(AppKit::Application& application, bool hasVisibleWindows)
{
    if (!hasVisibleWindows)
        showBrowserWindow(application);
    return false;
}

void SkiffaApplicationDelegate::applicationWillTerminate(AppKit::Application&)
{
    if (browser_)
        browser_->hide();
}

bool SkiffaApplicationDelegate::validateMenuItem(AppKit::MenuItem& item)
{
    // Items with another tag, 0 included, are answered no.
    return item.tag == SkiffaMenuTagQuit;
}
