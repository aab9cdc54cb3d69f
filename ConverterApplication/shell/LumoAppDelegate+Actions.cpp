// The browser's actions that reach the program's windows and panels: the
// File menu's source, page set-up and print items, the about panel, the
// Activity window beside the browser, the rename dialog, and the services
// of LumoActionsCategory they go through.
#include "ConverterApplication/shell/LumoAppDelegate.h"

#include "ConverterApplication/core/actions/LumoActionsCategory.h"
#include "ConverterApplication/shell/LumoDelegateControllers.h"
#include "ConverterApplication/shell/LumoWindowUtilities.h"
#include "Foundation/Exception.h"
#include "Platform/AppKit/PanelPresenter.h"
#include "Platform/AppKit/Window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QRect>
#include <QRectF>
#include <QMessageBox>
#include <QScreen>

namespace {

// Copies Qt's integer rectangle into the Frame of doubles that the actions work with. Width and
// height are taken as such, so a null QRect becomes a frame of size 0 by 0.
LumoAppDelegateServices::Frame appDelegateActionsFrame(QRect const& rect)
{
    return {double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())};
}

} // namespace

// The actions object lives for this one call and keeps nothing between two menu picks. The shared
// pointer to the panels stays in scope until the action returns, because LumoActionsCategory gets
// the bare pointer.
void LumoAppDelegate::runBrowserAction(void (LumoActionsCategory::*action)())
{
    // The panels of the moment (tests put in their own).
    std::shared_ptr<AppKit::PanelPresenter> const panels = AppKit::PanelPresenter::shared();
    LumoActionsCategory actions(*this, panels.get());
    (actions.*action)();
}

// Needs mainMenu_ to be in place, with its Help and Window submenus, before it runs: those two are
// found by title, and an item whose submenu is not found is not added.
void LumoAppDelegate::addActionMenuItems(AppKit::Menu& file)
{
    struct Row {
        char const* title;
        int tag;
        char const* key;
        void (LumoActionsCategory::*action)();
    };
    // Menu order is row order. A row with a negative tag stands for a separator and has no action;
    // the last one divides these items from what is appended to the menu afterwards.
    Row const rows[] = {
        {"Add Source\u2026", SkiffaMenuTagAddSource, "o", &LumoActionsCategory::addSource},
        {"Duplicate Source\u2026", SkiffaMenuTagDuplicateSource, "", &LumoActionsCategory::duplicateSource},
        {"Rename Source\u2026", SkiffaMenuTagRenameSource, "", &LumoActionsCategory::renameCurrentSource},
        {"", -1, "", nullptr},
        {"Save Logging Document\u2026", SkiffaMenuTagSaveLoggingDocument, "", &LumoActionsCategory::saveLoggingDocument},
        {"Import Logging Document\u2026", SkiffaMenuTagImportLoggingDocument, "",
         &LumoActionsCategory::importLoggingDocument},
        {"", -1, "", nullptr},
        {"Page Setup\u2026", SkiffaMenuTagPageSetup, "", &LumoActionsCategory::runPageLayout},
        // No Ctrl+P: the View menu's Set Poster Frame has it.
        {"Print\u2026", SkiffaMenuTagPrint, "", &LumoActionsCategory::print},
        {"", -1, "", nullptr},
    };
    for (Row const& row : rows) {
        if (row.tag < 0) {
            file.addItem(AppKit::MenuItem::separatorItem());
            continue;
        }
        // Taken by value, since the rows are gone when this method returns while the handler stays
        // with the menu item. The target is a weak reference, so the menu does not keep the
        // delegate alive.
        auto const action = row.action;
        file.addItem(row.title, [this, action](AppKit::MenuItem&) { runBrowserAction(action); }, row.key, row.tag)
            ->target = weak_from_this();
    }
    // The about panel in the Help menu; the browser hidden or shown again
    // from the Window menu.
    for (auto const& item : mainMenu_->items()) {
        if (item->submenu && item->submenu->title == "Help")
            item->submenu
                ->addItem("About Skiffa",
                          [this](AppKit::MenuItem&) { runBrowserAction(&LumoActionsCategory::presentAboutPanel); }, "",
                          SkiffaMenuTagAbout)
                ->target = weak_from_this();
        if (item->submenu && item->submenu->title == "Window")
            item->submenu
                ->addItem("Hide Browser",
                          [this](AppKit::MenuItem&) { runBrowserAction(&LumoActionsCategory::toggleBrowserWindow); },
                          "", SkiffaMenuTagToggleBrowser)
                ->target = weak_from_this();
    }
}

// Answers for the tags handled here and gives nullopt for another tag, which leaves that item to
// the caller. An item is thus disabled by false and not by the missing answer.
std::optional<bool> LumoAppDelegate::validateActionMenuItem(AppKit::MenuItem& item)
{
    // Null when no source or more than one is selected, so Duplicate and Rename are disabled for a
    // selection of two just as for an empty one.
    auto const oneSource = [this]() -> Source {
        FileSources const selected = sourcesController_.selectedObjects();
        return selected.size() == 1 ? selected.front() : nullptr;
    };
    switch (item.tag) {
    case SkiffaMenuTagAddSource:
    case SkiffaMenuTagAbout:
    case SkiffaMenuTagSaveLoggingDocument:
    case SkiffaMenuTagImportLoggingDocument:
        return true;
    case SkiffaMenuTagToggleBrowser:
        // Always enabled, as the Window menu's items are; titled for what it does.
        item.title = browserWindowIsVisible() ? "Hide Browser" : "Show Browser";
        return true;
    case SkiffaMenuTagDuplicateSource: {
        Source const source = oneSource();
        return source && source->isAvailable();
    }
    case SkiffaMenuTagRenameSource: {
        Source const source = oneSource();
        // Besides a source that can be renamed, this needs a factory for the dialog; without one
        // showRenameSourceDialog would have nothing to open.
        return source && source->canRenameSource() && LumoControllerFactories::shared().renameSource != nullptr;
    }
    case SkiffaMenuTagPageSetup:
        return LumoControllerFactories::shared().printing != nullptr;
    case SkiffaMenuTagPrint:
        // Counts the arranged clips, those left by the status filter. With ten clips in the
        // sources and none passing the filter, Print is disabled.
        return LumoControllerFactories::shared().printing != nullptr && !filesController_.arrangedObjects().empty();
    default:
        return std::nullopt;
    }
}

// --- the services the browser's actions ask of the delegate -----------------------------------------------

void LumoAppDelegate::addFilesAndFoldersForPaths(std::vector<std::string> const& paths)
{
    addFilesAndFoldersAsAppropriate(paths);
}

// Tries the paths first; when they select nothing, the second call sees to it that the first clip
// is chosen if there is no selection yet.
void LumoAppDelegate::selectClipsAtPaths(std::vector<std::string> const& paths)
{
    selectClipsWithPathsInCurrentSources(paths);
    selectFirstClipUnlessSelected();
}

void LumoAppDelegate::showRenameSourceDialog(std::shared_ptr<MXFSource> const& source)
{
    if (LumoRenameSourceControlling* const controller = renameSourceController())
        controller->renameSource(source);
}

// Without a printing factory the result is nullopt. The printing object is made for this call and
// let go after it, so page settings last only through the dictionary passed in and returned.
std::optional<Foundation::Dictionary> LumoAppDelegate::runPageLayoutPanel(
    std::optional<Foundation::Dictionary> const& stored)
{
    auto const& make = LumoControllerFactories::shared().printing;
    return make ? make(*this)->runPageLayout(stored) : std::nullopt;
}

void LumoAppDelegate::printBrowserClips(double margins, bool verticallyCentred)
{
    auto const& make = LumoControllerFactories::shared().printing;
    if (!make)
        return;
    // Filled by printClips when it returns false; the reason goes to the log and the caller is not
    // told.
    std::string failure;
    if (!make(*this)->printClips(margins, verticallyCentred, failure))
        Foundation::log("The clips were not printed: %s", failure.c_str());
}

void LumoAppDelegate::showAboutPanel(std::string const& name, std::string const& version)
{
    QString const title = QString::fromStdString(name);
    // The window title takes the name as it is, while the text is rich text: there name and
    // version are escaped, so that a name like "A & B" or one with "<" is not read as markup.
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("About ") + title,
                    QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(),
                                                          QString::fromStdString(version).toHtmlEscaped()),
                    QMessageBox::Ok, browser_.get());
    if (QIcon const icon = QApplication::windowIcon(); !icon.isNull())
        box.setIconPixmap(icon.pixmap(64, 64));
    // Wide enough for its title in the title bar, which the text alone is not.
    box.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { min-width: 16em; }"));
    box.exec();
}

bool LumoAppDelegate::browserWindowIsVisible()
{
    return browser_ && browser_->isVisible();
}

// Showing goes through showBrowserWindow, which may be called without a browser yet; hiding closes
// an existing window and does nothing when there is none.
void LumoAppDelegate::setBrowserWindowShown(bool shown)
{
    if (shown)
        showBrowserWindow();
    else if (browser_)
        browser_->close();
}

void LumoAppDelegate::showPreferencesWindow()
{
    if (LumoPreferencesControlling* const controller = preferencesController())
        controller->showPreferences();
}

void LumoAppDelegate::stopModalWithCode(int code)
{
    AppKit::stopModalWithCode(code);
}

LumoAppDelegateServices::Frame LumoAppDelegate::browserWindowFrame()
{
    // With its title bar and borders: what must fit the screens.
    return browser_ ? appDelegateActionsFrame(browser_->frameGeometry()) : Frame{};
}

LumoAppDelegateServices::Frame LumoAppDelegate::browserWindowMinimumSize()
{
    // A size carried in a Frame: x and y are 0 and say nothing about where the window is.
    return browser_ ? Frame{0, 0, double(browser_->minimumWidth()), double(browser_->minimumHeight())} : Frame{};
}

LumoAppDelegateServices::Frame LumoAppDelegate::activityWindowFrame()
{
    LumoTaskManagerControlling* const taskManager = taskManagerController();
    return taskManager ? taskManager->windowFrame() : Frame{};
}

LumoAppDelegateServices::Frame LumoAppDelegate::screensAvailableUnion()
{
    // Starts as a null rectangle, which united ignores, and grows to the bounding box of the
    // screens' available areas. Areas of 1920 by 1040 at (0, 0) and 1280 by 984 at (1920, 0) give
    // 3200 by 1040, so the result can include parts that no screen covers.
    QRect visible;
    for (QScreen const* const screen : QGuiApplication::screens())
        visible = visible.united(screen->availableGeometry());
    return appDelegateActionsFrame(visible);
}

void LumoAppDelegate::animateBrowserToFrame(Frame const& frame)
{
    if (!browser_)
        return;
    // The frame with its decorations, made the inside that Qt moves.
    QRect const outer = browser_->frameGeometry(), inner = browser_->geometry();
    // Rounded to whole pixels before the decorations are taken off. With borders of 8 and a title
    // bar of 30, the four offsets are 8, 30, -8 and -8: a wanted outer frame of 1016 by 838 at (0,
    // 0) becomes an inside of 1000 by 800 at (8, 30).
    QRect const target = QRectF(frame.x, frame.y, frame.width, frame.height).toRect();
    LumoWindowUtilities::animateToFrame(
        *browser_, target.adjusted(inner.left() - outer.left(), inner.top() - outer.top(),
                                   inner.right() - outer.right(), inner.bottom() - outer.bottom()));
}

void LumoAppDelegate::showActivityWindowAtFrame(Frame const& frame)
{
    // The browser is passed along as the window the Activity window belongs beside; it is null
    // when there is no browser.
    if (LumoTaskManagerControlling* const taskManager = taskManagerController())
        taskManager->showWindowAtFrame(frame, browser_.get());
}
