// The browser window: the sources of the library on the left, listed by
// their display names and descriptions, with the Eject/Remove button under
// them, and the clip area beside them (BrowserClipArea: the clips over the
// preview). Object names, from the window down: "browser", "browser/split",
// "browser/split/sources", "browser/split/ejectRemove",
// "browser/split/clipArea", "browser/clips", "browser/preview"; on the search
// bar "browser/search" (the search field, its leading icon opening the menu
// of fields to search) and "browser/searchStatus".
//
// It gives the delegate its plain views as outlets: the sources table (a
// line between the online and the offline sources), the button, and the
// clip area's views. Key presses for any of its views reach the delegate's
// key handler before the view, and modifier keys pressed or let go its
// modifier handler.
#pragma once

#include "ConverterApplication/shell/BrowserOutlets.h"
#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/Window.h"

#include <memory>

class BrowserClipArea;
class LumoMetadataStatusPopUp;
class LumoSourcesTableView;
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
    // The table itself: its contextual menu and clips are set on it.
    LumoSourcesTableView& sourcesTableView() { return *list_; }

    SourcesTableOutlet* sourcesTable() override { return this; }
    ButtonOutlet* ejectRemoveButton() override;
    SearchFieldOutlet* searchField() override;

    // --- the clip area ---
    BrowserClipArea& clipArea() { return *clipArea_; }
    PreviewPlayerOutlet* previewPlayer() override;
    ClipsScrollOutlet* clipsScroll() override;
    ClipsGridOutlet* clipsGrid() override;
    ClipsTableOutlet* clipsTable() override;
    PreviewContainerOutlet* previewContainer() override;
    AppKit::ArrayController<std::shared_ptr<LumoSubclip>>* inOutController() override;
    void attachClips(AppKit::ArrayController<std::shared_ptr<LumoMediaObject>>& controller,
                     ClipAreaActions actions) override;
    void detachClips() override;
    void setKeyHandlers(std::function<bool(AppKit::KeyEvent const&)> keyDown,
                        std::function<void(AppKit::KeyEvent const*)> flagsChanged) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Button;
    void reloadData() override { reloadSources(); }
    void setRowSeparator(int row) override;

    SourcesController sources_;
    LumoSourcesTableView* list_ = nullptr;
    LumoMetadataStatusPopUp* statusPopUp_ = nullptr;
    std::unique_ptr<Button> button_;
    int separator_ = -1;
    class SearchField;
    std::unique_ptr<SearchField> search_;
    BrowserClipArea* clipArea_ = nullptr;
    std::function<bool(AppKit::KeyEvent const&)> keyDown_;
    std::function<void(AppKit::KeyEvent const*)> flagsChanged_;
    bool filtering_ = false;
};
