// A list pane's content: a table over an array controller, as tall as its
// rows and one more (never fewer than two) plus its header, telling its pane
// that height as the pane's minimum whenever the rows change. Arrow keys move
// the table's selection; any other key goes first to the keyboard handler
// (the preview's transport keys), and to the table only when the handler
// leaves it. Keyboard focus arriving in a table with rows and no selection
// selects the first row; a click does not. Clicking the selected row again
// posts the table's selection notice, as a new selection would, so that the
// table's delegate acts on it again. Main thread only.
#pragma once

#include "Platform/AppKit/ArrayController.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Posted with the container's table view as sender.
inline constexpr char kLumoTableViewSelectionDidChangeNotification[] = "NSTableViewSelectionDidChangeNotification";

class LumoCollapsibleSubview;
class QKeyEvent;
class QTableView;
class QVBoxLayout;

namespace AppKit {
class ArrayControllerTableModel;
struct TableColumn;
} // namespace AppKit

class LumoMetadataTableContainer : public QWidget {
public:
    // The controller outlives the container. The table is the list's own
    // unless one is given (the container takes it).
    LumoMetadataTableContainer(AppKit::ArrayControllerBase& controller, std::vector<AppKit::TableColumn> columns,
                               QWidget* parent = nullptr, QTableView* table = nullptr);
    ~LumoMetadataTableContainer() override;

    QTableView& tableView() const { return *table_; }
    AppKit::ArrayControllerBase& arrayController() const { return controller_; }
    void setCollapsibleParent(LumoCollapsibleSubview* parent)
    {
        collapsibleParent_ = parent;
        resizeToContent();
    }
    // Below the table: the pane's buttons.
    void addButtonBar(QWidget* bar);

    double headerHeight() const;
    double minimumHeight() const;
    void resizeToContent();

    // A key the handler takes goes no further.
    std::function<bool(QKeyEvent const&)> keyboardHandler;
    // The essence-mark list: a click below the last row leaves the selection.
    bool ignoresClicksBelowLastRow = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppKit::ArrayControllerBase& controller_;
    std::unique_ptr<AppKit::ArrayControllerTableModel> model_;
    QTableView* table_;
    QVBoxLayout* layout_;
    QWidget* buttonBar_ = nullptr;
    LumoCollapsibleSubview* collapsibleParent_ = nullptr;
    std::uint64_t arrangedToken_ = 0;
    std::vector<std::size_t> selectionAtPress_;
};
