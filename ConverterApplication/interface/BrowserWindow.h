// The browser window: the sources of the library on the left, listed by
// their display names and descriptions, with the Eject/Remove button under
// them, and the clips area beside them (empty until the clip views arrive).
// Object names, from the window down: "browser", "browser/split",
// "browser/split/sources", "browser/split/ejectRemove", "browser/split/clips".
//
// It gives the delegate its plain views as outlets: the sources table (a
// line between the online and the offline sources) and the button. Key
// presses for any of its views reach the delegate's key handler before the
// view, and modifier keys pressed or let go its modifier handler.
#pragma once

#include "ConverterApplication/shell/BrowserOutlets.h"
#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/Window.h"

#include <memory>

class MXFSource;
class QPushButton;
class QTableView;

namespace AppKit {
class ArrayControllerTableModel;
}

class BrowserWindow : public AppKit::Window, public BrowserWindowOutlets, private SourcesTableOutlet {
public:
    using SourcesController = AppKit::ArrayController<std::shared_ptr<MXFSource>>;

    BrowserWindow();
    ~BrowserWindow() override;

    SourcesController& sourcesController() { return sources_; }
    // Shows the library's sources again, in the library's order.
    void reloadSources();
    // The row above which the line is drawn; -1 for none.
    int rowSeparator() const { return separator_; }

    SourcesTableOutlet* sourcesTable() override { return this; }
    ButtonOutlet* ejectRemoveButton() override;
    void setKeyHandlers(std::function<bool(AppKit::KeyEvent const&)> keyDown,
                        std::function<void(AppKit::KeyEvent const*)> flagsChanged) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Button;
    class SeparatorDelegate;
    void reloadData() override { reloadSources(); }
    void setRowSeparator(int row) override;

    SourcesController sources_;
    std::unique_ptr<AppKit::ArrayControllerTableModel> model_;
    QTableView* list_ = nullptr;
    std::unique_ptr<Button> button_;
    int separator_ = -1;
    std::function<bool(AppKit::KeyEvent const&)> keyDown_;
    std::function<void(AppKit::KeyEvent const*)> flagsChanged_;
    bool filtering_ = false;
};
