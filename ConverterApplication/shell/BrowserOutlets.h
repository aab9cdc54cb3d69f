// The views of the browser window as the delegate and its helpers see them.
//
// The delegate drives the window through these small abstract classes, so that
// it runs headless under test against recording doubles, and so that each view
// can be replaced by a richer one without the delegate changing. Each holds
// exactly the operations its callers send; a caller that needs another adds it.
#pragma once

#include "Foundation/Value.h"
#include "Platform/AppKit/KeyEvent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LumoEssenceMark;
class LumoMediaObject;
class LumoSubclip;
class MXFSource;
class QSplitter;
class QWidget;
namespace QuickTime {
class QTMovie;
}
namespace AppKit {
template <class T>
class ArrayController;
class Menu;
} // namespace AppKit

// A rectangle of a view, in its points, top-down.
struct OutletRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct OutletSize {
    double width = 0;
    double height = 0;
};

// The clips shown as a grid of cells.
class ClipsGridOutlet {
public:
    virtual ~ClipsGridOutlet() = default;
    // The clip's cell as a handle of the grid's own, null when it has none.
    virtual void const* cellForRepresentedObject(LumoMediaObject const* clip) = 0;
    virtual bool getRowColumnOfCell(void const* cell, int& row, int& column) = 0;
    virtual OutletRect cellFrameAtRowColumn(int row, int column) = 0;
    virtual void setNeedsDisplayInRect(OutletRect const& rect) = 0;
    // The whole grid and the view around it draw again.
    virtual void setNeedsDisplayOfGrid() {}
    // The clips of the subclip or essence mark chosen (none: no mark), and
    // a clip's cell scrolled into view.
    virtual void setSuperHighlightedClips(std::vector<std::shared_ptr<LumoMediaObject>> clips) { (void)clips; }
    virtual void scrollToRepresentedObject(LumoMediaObject const* clip) { (void)clip; }
};

// The two views the clips scroll view can show.
enum class ClipsDocumentView { None, List, Grid };

// The scroll view of the clip area, showing the list or the grid.
class ClipsScrollOutlet {
public:
    virtual ~ClipsScrollOutlet() = default;
    virtual ClipsDocumentView documentView() = 0;
    virtual void setDocumentView(ClipsDocumentView view) = 0;
    virtual void setNeedsDisplay() = 0;
    // While sources load, the scroll view may show that instead.
    virtual void setLoadingMode(bool loading) { (void)loading; }
    // Whether sources are listed, one is selected and it holds clips, asked
    // each time the scroll view chooses what its placeholder says.
    struct SourceFacts {
        bool hasArrangedSources = false;
        bool hasSelectedSource = false;
        bool selectedSourceHasFiles = false;
    };
    virtual void setSourceFacts(std::function<SourceFacts()> facts) { (void)facts; }
    // They changed: the placeholder is chosen again.
    virtual void sourceFactsDidChange() {}
};

// One column of the clips table as the copy of the table reads it: its
// header, whether it shows a bound value, the bound key path (as bound,
// with "arrangedObjects."), and what the value passes through on its way
// to the cell, each optional.
struct ClipsTableColumn {
    std::string title;
    bool hasValueBinding = false;
    std::string keyPath;
    std::function<std::optional<Foundation::Value>(std::optional<Foundation::Value> const&)> transformer;
    std::function<std::string(Foundation::Value const&)> formatter;
};

// The table of clips.
class ClipsTableOutlet {
public:
    virtual ~ClipsTableOutlet() = default;
    // Shows the clip again (the whole table when null).
    virtual void reloadData(LumoMediaObject const* clip) = 0;
    // The row last clicked; -1 for a click outside the rows.
    virtual int clickedRow() = 0;
    // The columns in display order, hidden ones left out.
    virtual std::vector<ClipsTableColumn> columns() = 0;
    // Keeps what must outlive the process (the sort and column layout).
    virtual void applicationWillTerminate() {}

    // The table's column menu (the default layout, then one item per
    // column, by tag), which the main menu's Columns and Sort By copy, and
    // what those copies ask of it; none for a table without columns.
    struct SortKey {
        std::string key;
        std::string selector;
    };
    virtual std::shared_ptr<AppKit::Menu> columnsMenu() { return nullptr; }
    virtual std::optional<std::string> columnIdentifierFromTag(int) { return std::nullopt; }
    virtual std::optional<SortKey> sortKeyOfColumn(std::string const&) { return std::nullopt; }
    virtual bool columnShown(std::string const&) { return false; }
    virtual void toggleColumn(std::string const&) {}
    virtual void setColumnsLayoutToDefault() {}
};

// The box the preview player sits in.
class PreviewContainerOutlet {
public:
    virtual ~PreviewContainerOutlet() = default;
    // No content, the text in its place.
    virtual void showPlaceholderText(std::string const& text) = 0;
    // The player's view as the content (left as it is when it is already).
    virtual void showPreview() = 0;
    // What the player's overlays follow: the split view and the box.
    virtual QSplitter* previewSplitView() { return nullptr; }
    virtual QWidget* containerView() { return nullptr; }
};

// What the clip area's views send to the delegate.
namespace AppKit {
class Menu;
} // namespace AppKit

struct ClipAreaActions {
    // A double click in the list (true) or the grid.
    std::function<void(bool fromList)> doubleClicked;
    std::function<void()> copy;
    std::function<void()> deleteSelected;
    std::function<void()> setPosterFrame;
    // The contextual menu of the selected clips; null for none.
    std::function<std::shared_ptr<AppKit::Menu>()> contextualMenu;
};

namespace AppKit {
class Menu;
class Window;
} // namespace AppKit

// The preview player beside the clips.
class PreviewPlayerOutlet {
public:
    virtual ~PreviewPlayerOutlet() = default;
    virtual std::shared_ptr<LumoMediaObject> currentFile() = 0;
    virtual void setCurrentFile(std::shared_ptr<LumoMediaObject> clip) = 0;
    // The movie shown; none by default.
    virtual std::shared_ptr<QuickTime::QTMovie> currentMovie() { return nullptr; }
    // Plays or pauses, the preview taking the keys from any field.
    virtual void playMovieAction() {}
    // The window holding the preview became key.
    virtual void parentWindowDidBecomeKey() {}
    // The controller bar draws again.
    virtual void invalidateController() {}
    // The overlays over the picture follow the view (in the split view's
    // pane, when one is given); each one already attached is left alone.
    virtual void attachOverlaysToSplitView(QSplitter* /*splitView*/, QWidget* /*subView*/) {}
    virtual void detachOverlays() {}
    // The subclip's points become the movie's selection (the play head at
    // its in point while stopped); null clears the selection.
    virtual void setCurrentMarkInOutPoint(std::shared_ptr<LumoSubclip> point) { (void)point; }
    // Whether a clip loaded next selects the mark under the play head.
    virtual void setSyncEssenceMarkAfterFileLoad(bool sync) { (void)sync; }
    // The play head to the mark's in frame.
    virtual void goToEssenceMark(std::shared_ptr<LumoEssenceMark> const& mark) { (void)mark; }
    // The subclips list selects the clip's whole-clip entry alone.
    virtual void selectWholeClip(std::shared_ptr<LumoMediaObject> const& clip) { (void)clip; }
};

// The movie controller the browser window's transport and mark keys drive.
class MovieControllerOutlet {
public:
    virtual ~MovieControllerOutlet() = default;

    virtual void setMarkInPoint() = 0;
    virtual void gotoMarkInPoint() = 0;
    virtual void deleteMarkInPoint() = 0;
    virtual void setMarkOutPoint() = 0;
    virtual void gotoMarkOutPoint() = 0;
    virtual void deleteMarkOutPoint() = 0;
    virtual void setInOutToWholeClip() = 0;
    virtual void clearInOutSelection() = 0;

    virtual void jklDoJ() = 0;
    virtual void jklDoK() = 0;
    virtual void jklDoL() = 0;
    virtual void playMovie() = 0;
    virtual void checkEndOfMovieBeforePlaying() = 0;

    virtual void goToNextEssenceMark() = 0;
    virtual void goToPreviousEssenceMark() = 0;
    virtual void goToPreviousEditPoint() = 0;
    virtual void goToNextEditPoint() = 0;
    virtual void goToPreviousFrame() = 0;
    virtual void goToNextFrame() = 0;

    // Return, Enter and keypad plus while the add-subclip button is enabled.
    virtual void addMarkInOutPoint() = 0;
};

// A view that sees the window's key presses before the transport keys do:
// it answers the key they are to see (the same or another), or none to keep
// the key from them.
class KeyDownFilter {
public:
    virtual ~KeyDownFilter() = default;
    virtual std::optional<AppKit::KeyEvent> sendEventKeyDownFilter(AppKit::KeyEvent const& event) = 0;
};

// The split view of the sources, whose panes bound the window's minimum size.
class SplitViewOutlet {
public:
    virtual ~SplitViewOutlet() = default;
    // The smallest size its panes allow, in points.
    virtual OutletSize splitViewChildMinimumSize() = 0;
};

// The full-screen playback of the selected clip.
class FullScreenControllerOutlet {
public:
    virtual ~FullScreenControllerOutlet() = default;
    virtual void enterFullScreen() = 0;
    virtual void exitFullScreen() = 0;
    virtual bool inFullScreen() { return false; }
    // Leaves and waits, a bounded time, until the browser is back.
    virtual void exitFullScreenSynchronously() { exitFullScreen(); }
    // The previous (negative) or the next clip of the full-screen list.
    virtual void selectPrevNextClip(int direction) { (void)direction; }
};

// The table of sources beside the clips.
class SourcesTableOutlet {
public:
    virtual ~SourcesTableOutlet() = default;
    // Shows the list as the delegate's sources controller arranges it now.
    virtual void reloadData() = 0;
    // A line between the rows before and at this index; -1 for none.
    virtual void setRowSeparator(int row) = 0;
};

// A push button whose title, state and action the delegate sets.
class ButtonOutlet {
public:
    virtual ~ButtonOutlet() = default;
    virtual void setTitle(std::string const& title) = 0;
    virtual std::string title() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    // Run when the button is pressed; null for nothing.
    virtual void setAction(std::function<void()> action) = 0;
    // The same, told the modifier flags (AppKit's bits) of the click that
    // pressed it; a button that cannot tell them gives none.
    virtual void setModifiedAction(std::function<void(std::uint64_t modifierFlags)> action)
    {
        if (!action)
            return setAction(nullptr);
        setAction([action = std::move(action)] { action(0); });
    }
};

// The sheet that shows a long operation's progress on the browser window:
// a status line, a second line, a bar (indeterminate, or between a minimum
// and a maximum) and its animation.
class ProgressSheetOutlet {
public:
    virtual ~ProgressSheetOutlet() = default;
    virtual void setStatusText(std::string const& text) = 0;
    virtual void setSecondLine(std::string const& text) = 0;
    virtual void setIndeterminate(bool indeterminate) = 0;
    virtual void setRange(double minimum, double maximum) = 0;
    virtual void setValue(double value) = 0;
    virtual double value() const = 0;
    virtual void setAnimating(bool animating) = 0;
    // Window-modal over the window (the browser).
    virtual void beginSheet(AppKit::Window& window) = 0;
    virtual void endSheet() = 0;
    virtual bool isVisible() const = 0;
    // Draws what changed at once, without waiting for the event loop.
    virtual void display() = 0;
    // Lets the interface take in what was typed, then answers whether a
    // key that stops the operation (Escape, Ctrl+.) was pressed since it
    // last answered, and forgets it; never, by default.
    virtual bool takeCancelRequest() { return false; }
};

// The search field over the clips and the status line that counts what it
// found. The field tells its text as it changes (empty once cleared) and
// opens the search menu from its leading icon.
class SearchFieldOutlet {
public:
    virtual ~SearchFieldOutlet() = default;
    virtual void setTextHandler(std::function<void(std::string const&)> handler) = 0;
    // Shows the text without telling the handler.
    virtual void setText(std::string const& text) = 0;
    virtual void setPlaceholderText(std::string const& text) = 0;
    virtual void setSearchMenu(std::shared_ptr<AppKit::Menu> menu) = 0;
    // Empty hides the status line's text.
    virtual void setStatusText(std::string const& text) = 0;
};

// The sources table's selection is the delegate's: the table shows what
// `selected` answers and hands the user's changes to `select`, with the
// kind of event that made them; its right click shows `contextualMenu`.
enum class SourcesSelectionEvent { None, Click, Key };
struct SourcesSelectionLink {
    std::function<std::vector<std::shared_ptr<MXFSource>>()> selected;
    std::function<void(std::vector<std::shared_ptr<MXFSource>> const&, SourcesSelectionEvent)> select;
    std::function<std::shared_ptr<AppKit::Menu>(std::shared_ptr<MXFSource> const&)> contextualMenu;
};

// What the browser window offers the delegate; null for a view it does not
// have.
class BrowserWindowOutlets {
public:
    virtual ~BrowserWindowOutlets() = default;
    virtual SourcesTableOutlet* sourcesTable() { return nullptr; }
    virtual ButtonOutlet* ejectRemoveButton() { return nullptr; }
    // The Add button beside it.
    virtual ButtonOutlet* addSourceButton() { return nullptr; }
    // Local folders and files dropped on the sources list or the window go
    // to the handler; null takes no drop.
    virtual void setDropHandler(std::function<void(std::vector<std::string> const& paths)> handler)
    {
        (void)handler;
    }
    // A message in the window's status line; empty clears it.
    virtual void showStatusMessage(std::string const& text) { (void)text; }
    // The import button, whose title and state follow the modifier keys.
    virtual ButtonOutlet* importButton() { return nullptr; }
    virtual PreviewPlayerOutlet* previewPlayer() { return nullptr; }
    virtual SearchFieldOutlet* searchField() { return nullptr; }
    virtual ClipsScrollOutlet* clipsScroll() { return nullptr; }
    virtual ClipsGridOutlet* clipsGrid() { return nullptr; }
    virtual ClipsTableOutlet* clipsTable() { return nullptr; }
    virtual PreviewContainerOutlet* previewContainer() { return nullptr; }
    // The preview's list of the current clip's in/out points.
    virtual AppKit::ArrayController<std::shared_ptr<LumoSubclip>>* inOutController() { return nullptr; }
    // The preview's list of the current clip's essence marks.
    virtual AppKit::ArrayController<std::shared_ptr<LumoEssenceMark>>* essenceMarksController() { return nullptr; }
    // Full-screen playback of the preview's clip; null for none.
    virtual FullScreenControllerOutlet* fullScreenController() { return nullptr; }
    // The clip views show the controller's clips and send their actions.
    virtual void attachClips(AppKit::ArrayController<std::shared_ptr<LumoMediaObject>>& controller,
                             ClipAreaActions actions)
    {
        (void)controller, (void)actions;
    }
    // Before the controller goes.
    virtual void detachClips() {}
    // The sources table follows the link (an empty link ends it), and
    // shows the delegate's selection again after it changed.
    virtual void attachSourcesSelection(SourcesSelectionLink link) { (void)link; }
    virtual void sourcesSelectionChanged() {}
    // Asked before the program quits; no keeps it running.
    virtual bool prepareForApplicationTerminate() { return true; }
    // The view holding the window's keyboard focus: 1 the sources list, 2
    // the thumbnail grid, 3 the clips list, 0 any other.
    virtual int focusedBrowserView() { return 0; }
    // The window's key presses and modifier changes (null for none) go to
    // the handlers; a key press they do not consume goes on as usual.
    virtual void setKeyHandlers(std::function<bool(AppKit::KeyEvent const&)> keyDown,
                                std::function<void(AppKit::KeyEvent const*)> flagsChanged)
    {
        (void)keyDown, (void)flagsChanged;
    }
    // The toolbar's Activity and Print items run these; null does nothing.
    virtual void setToolbarActions(std::function<void()> activity, std::function<void()> print)
    {
        (void)activity, (void)print;
    }
};
