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
// clip area's views, and the import button at the window's foot
// ("browser/importButton"). Key presses for any of its views reach the delegate's
// key handler before the view, and modifier keys pressed or let go its
// modifier handler.
//
// The routing of keys and clicks, the toolbar ("browser/toolbar"), the
// presentation of validation errors and the quit check are in
// LumoBrowserWindow.cpp.
#pragma once

#include "ConverterApplication/shell/BrowserOutlets.h"
#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/Window.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class BrowserClipArea;
class LumoMovieKeyboardHandler;
struct LumoPresentableError;
namespace AppKit {
class Toolbar;
}
class LumoMetadataStatusPopUp;
class LumoSourcesTableView;
class MXFSource;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QLabel;
class QMimeData;
class QMouseEvent;
class QPushButton;
class QTableView;
class QToolBar;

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
    // Beside it ("browser/addSource").
    ButtonOutlet* addSourceButton() override;
    // Drops of local folders and files anywhere on the window; while one
    // is dragged over it the sources list shows the drop highlight
    // ("browser/dropHighlight").
    void setDropHandler(std::function<void(std::vector<std::string> const& paths)> handler) override;
    // In the status line at the window's foot, left of the import button
    // ("browser/statusMessage").
    void showStatusMessage(std::string const& text) override;
    // The local paths a drag carries (its file URLs); none when it carries
    // no local file.
    static std::vector<std::string> droppedLocalPaths(QMimeData const* data);
    // At the bottom right of the window ("browser/importButton").
    ButtonOutlet* importButton() override;
    SearchFieldOutlet* searchField() override;

    // --- the clip area ---
    BrowserClipArea& clipArea() { return *clipArea_; }
    PreviewPlayerOutlet* previewPlayer() override;
    ClipsScrollOutlet* clipsScroll() override;
    ClipsGridOutlet* clipsGrid() override;
    ClipsTableOutlet* clipsTable() override;
    PreviewContainerOutlet* previewContainer() override;
    AppKit::ArrayController<std::shared_ptr<LumoSubclip>>* inOutController() override;
    AppKit::ArrayController<std::shared_ptr<LumoEssenceMark>>* essenceMarksController() override;
    // Full-screen playback of the preview's clip, once clips are attached
    // (fullscreen/LumoFullScreenBrowserWindow.cpp).
    FullScreenControllerOutlet* fullScreenController() override;
    void attachClips(AppKit::ArrayController<std::shared_ptr<LumoMediaObject>>& controller,
                     ClipAreaActions actions) override;
    void detachClips() override;
    void attachSourcesSelection(SourcesSelectionLink link) override;
    void sourcesSelectionChanged() override;
    int focusedBrowserView() override;
    void setKeyHandlers(std::function<bool(AppKit::KeyEvent const&)> keyDown,
                        std::function<void(AppKit::KeyEvent const*)> flagsChanged) override;

    // --- keys, toolbar, errors and the quit check (LumoBrowserWindow.cpp) ---
    LumoMovieKeyboardHandler& keyboardHandler();
    AppKit::Toolbar& toolbar();
    // The activity and print items' actions; null does nothing.
    void setToolbarActions(std::function<void()> activity, std::function<void()> print) override;
    // The toolbar shows its items' labels under their views.
    void growToolbarToIconAndText();
    bool toolbarShowsLabels() const;
    // The menu form of an item: its title and what choosing it does.
    std::pair<std::string, std::function<void()>> toolbarItemMenuForm(std::string const& identifier) const;
    // The label the search item shows now.
    std::string searchItemLabel() const;
    // The search status as the delegate tells it; empty restores the
    // search item's own label.
    void setSearchStatusString(std::string const& status);

    // The sources pane's minimum width raises the window's own.
    OutletSize minSize() const;
    // The split view the sources sit in (null: the window's own).
    void setSourceSplitView(SplitViewOutlet* splitView);

    // Chooses among the error's recovery options: the index, or none for
    // a dismissal. Null shows a message box with a button for each.
    using ErrorChooser = std::function<std::optional<std::size_t>(LumoPresentableError const& error)>;
    void setErrorChooser(ErrorChooser chooser);
    // Presents the error as willPresentError makes it and sends the chosen
    // option to its attempter; answers whether it recovered.
    bool presentError(LumoPresentableError const& error);
    bool isPresentingError() const;
    bool isPreparingForTerminate() const;
    // Ends the editing in the window (which may present a validation
    // error); no when an error was presented meanwhile.
    bool prepareForApplicationTerminate() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setUpKeysAndToolbar();
    void rebuildToolbar();
    bool routeKeyPress(QWidget* receiver, QKeyEvent const& key);
    bool routeControlClick(QWidget* receiver, QMouseEvent const& click);
    // Whether the event is one whose first receiver the window saw already.
    bool isPropagation(QObject* watched, QEvent* event);

    class Button;
    void reloadData() override { reloadSources(); }
    void setRowSeparator(int row) override;

    SourcesController sources_;
    // The delegate's selection, shown quietly; the user's, handed on.
    SourcesSelectionLink sourcesLink_;
    bool showingDelegateSelection_ = false;
    std::uint64_t sourcesSelectionBinding_ = 0;
    LumoSourcesTableView* list_ = nullptr;
    LumoMetadataStatusPopUp* statusPopUp_ = nullptr;
    std::unique_ptr<Button> button_;
    std::unique_ptr<Button> importButton_;
    std::unique_ptr<Button> addButton_;
    std::function<void(std::vector<std::string> const&)> dropHandler_;
    QWidget* dropHighlight_ = nullptr;
    QLabel* statusMessage_ = nullptr;
    void showDropHighlight(bool shown);
    int separator_ = -1;
    class SearchField;
    std::unique_ptr<SearchField> search_;
    BrowserClipArea* clipArea_ = nullptr;
    std::function<bool(AppKit::KeyEvent const&)> keyDown_;
    std::function<void(AppKit::KeyEvent const*)> flagsChanged_;
    bool filtering_ = false;
    void attachFullScreen(AppKit::ArrayController<std::shared_ptr<LumoMediaObject>>* clips);
    std::shared_ptr<FullScreenControllerOutlet> fullScreen_;

    // The keys, the toolbar and the error state, made in
    // setUpKeysAndToolbar (the deleter lets this header stay light).
    struct LumoParts;
    std::unique_ptr<LumoParts, void (*)(LumoParts*)> parts_{nullptr, nullptr};
};

// The browser window under its name in the system's design.
using LumoBrowserWindow = BrowserWindow;
