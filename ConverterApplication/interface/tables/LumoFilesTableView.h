// The clips table of the list view: every column of the column table on
// one model, the header showing the layout model's columns (shown, hidden,
// moved and sized by the user, and through the Columns menu on the header),
// header clicks sorting the clips controller by the column's sort key, the
// sort order and column arrangement written at termination and applied
// when the table is attached (the stored arrangement, else the default
// layout). Up and Down move the selection, Select All (Ctrl+A) selects
// every clip; every other key is offered to the keyboard handler (the
// preview's), never to the table's own typing.
// An in-place edit ended with Return or Tab leaves the table focused with
// no next cell opened. The table's "text" property describes its header for
// the Inspector: one "identifier:width" per shown column in order, "|", the
// hidden identifiers, "|", the sort key and "+" or "-".
#pragma once

#include "ConverterApplication/interface/tables/LumoColumnLayout.h"
#include "ConverterApplication/interface/tables/LumoColumnSortKeys.h"
#include "ConverterApplication/interface/tables/LumoColumnsMenuModel.h"
#include "Platform/AppKit/ArrayController.h"
#include "ConverterApplication/shell/BrowserOutlets.h"
#include "Platform/AppKit/KeyEvent.h"

#include <QTableView>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class LumoClipsTableModel;
class LumoMediaObject;
class QMenu;

namespace AppKit {
class Menu;
class QtMenuBinding;
} // namespace AppKit

namespace Foundation {
class UserDefaults;
}

inline constexpr char kLumoClipViewDisplayOrderKey[] = "ClipViewDisplayOrder";
inline constexpr char kLumoClipViewColumnsArrangementKey[] = "ClipViewColumnsArrangement";

class LumoFilesTableView : public QTableView, public KeyDownFilter {
public:
    using Clip = std::shared_ptr<LumoMediaObject>;
    using Controller = AppKit::ArrayController<Clip>;
    using KeyboardHandler = std::function<bool(AppKit::KeyEvent const&)>;

    explicit LumoFilesTableView(QWidget* parent = nullptr);
    ~LumoFilesTableView() override;

    // Shows the controller's clips and applies the stored arrangement (or
    // the default one) and sort order from the defaults, which outlive the
    // table. The default arrangement is the "ListColumns" resource's
    // unless given.
    void attach(Controller& controller, Foundation::UserDefaults& defaults,
                std::optional<LumoColumnArrangement> defaultArrangement = std::nullopt);
    void detach();
    // At termination: the sort order, then the column arrangement.
    void applicationWillTerminate();

    LumoColumnLayout const& layout() const { return layout_; }
    // The Columns menu, built once; the menu bar's copies validate with
    // the two queries below.
    std::shared_ptr<AppKit::Menu> columnsMenu();
    bool columnActiveWithIdentifier(std::string const& identifier) const;
    std::optional<std::string> columnIdentifierFromTag(int tag) const { return menuModel_.columnIdentifierFromTag(tag); }
    std::optional<std::string> columnSortDescriptorColumnIdent(std::string const& key) const;
    std::optional<LumoSortDescription> sortDescriptionFromColumnIdentifier(std::string const& identifier) const;
    void toggleColumnMenuItemAction(int tag);
    void toggleColumn(std::string const& identifier);
    void setLayoutToDefault();
    // The controller sorted by one column, as a header click does; no for
    // a column without a sort key.
    bool sortByColumn(std::string const& identifier, bool ascending);

    void saveSortOrder();
    void restoreSortOrder();
    void saveColumnArrangements();
    void restoreColumnArrangements();

    // Whether the browser window lets the preview's keyboard handler see the
    // key first: every key but Up and Down.
    static bool passesKeyToPreview(AppKit::KeyEvent const& event);
    // The browser window's routing: Up and Down stay with the table.
    std::optional<AppKit::KeyEvent> sendEventKeyDownFilter(AppKit::KeyEvent const& event) override
    {
        return passesKeyToPreview(event) ? std::optional<AppKit::KeyEvent>(event) : std::nullopt;
    }
    void setKeyboardHandler(KeyboardHandler handler) { keyboardHandler_ = std::move(handler); }
    // The contextual menu of the selected clips; none leaves the click.
    void setContextualMenuProvider(std::function<QMenu*()> provider) { menuProvider_ = std::move(provider); }
    void setDoubleAction(std::function<void()> action) { doubleAction_ = std::move(action); }

    // Redraws the clip's row; a clip not arranged is ignored, null redraws
    // every row.
    void updateRowForRepresentedObject(LumoMediaObject const* clip);
    int clickedRow() const { return clickedRow_; }
    LumoClipsTableModel* clipsModel() const { return model_.get(); }
    // How many in-place editors were opened (what tests count).
    int openedEditors() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class EditingDelegate;

    void applyLayout();
    void takeHeaderOrder();
    void showSortIndicator();
    void headerSortIndicatorChanged(int logical, Qt::SortOrder order);
    void showColumnsMenu(QPoint const& at);
    void publishHeader();

    LumoColumnLayout layout_;
    LumoColumnSortKeys sortKeys_;
    LumoColumnsMenuModel menuModel_;
    std::shared_ptr<AppKit::Menu> menu_;
    QMenu* headerMenu_ = nullptr;
    std::unique_ptr<AppKit::QtMenuBinding> headerMenuBinding_;
    std::optional<LumoColumnArrangement> defaultArrangement_;
    Controller* controller_ = nullptr;
    Foundation::UserDefaults* defaults_ = nullptr;
    std::unique_ptr<LumoClipsTableModel> model_;
    EditingDelegate* editing_;
    KeyboardHandler keyboardHandler_;
    std::function<QMenu*()> menuProvider_;
    std::function<void()> doubleAction_;
    int clickedRow_ = -1;
    bool applying_ = false;
};

// The default layout from the main bundle's "ListColumns" resource; nothing
// when it is missing or unreadable.
std::optional<LumoColumnArrangement> lumoDefaultColumnArrangements();
