/*
 * Shows the clips in a table whose columns can be hidden, moved, resized and sorted, and keeps
 * these choices in the user defaults. The column layout is the authority: menu actions and
 * restores change it and applyLayout pushes it to the header, while a drag or resize in the header
 * is read back into it. The flag applying_ separates the two directions, so that signals caused by
 * the view's own header changes are not taken for the user's. Sorting lives in the controller, and
 * the header's arrow only mirrors its first descriptor. Restoring and saving need a controller and
 * defaults, so they work between attach and detach.
 */
#include "ConverterApplication/interface/tables/LumoFilesTableView.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/interface/grid/LumoStatusCell.h"
#include "ConverterApplication/interface/tables/LumoClipsTableModel.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "Foundation/Bundle.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AppKit/KeyCodes.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/QtMenuBinding.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QStyledItemDelegate>

#include <cmath>

namespace {

// The table's own order with every column shown; this stands until a stored or default arrangement
// is applied on top of it.
LumoColumnLayout filesTableFirstLayout()
{
    std::vector<LumoColumnLayout::Column> columns;
    for (LumoClipTableColumn const& column : lumoClipTableColumns())
        columns.push_back({column.identifier, column.width});
    return LumoColumnLayout(std::move(columns));
}

LumoColumnsMenuModel filesTableMenuModel()
{
    std::vector<LumoColumnsMenuModel::Column> columns;
    for (LumoClipTableColumn const& column : lumoClipTableColumns())
        columns.push_back({column.identifier, column.menuTitle ? lumoLocalized("<not localized - Clip Number>")
                                                               : std::string(column.title)});
    return LumoColumnsMenuModel(lumoLocalized("<not localized - Default Column Layout>"), columns);
}

// The model's logical column number is the place in the column table, whatever the header's visual
// order. Numbers out of range, such as the -1 of a cleared sort indicator, give an empty text.
std::string filesTableIdentifier(int logical)
{
    std::span<LumoClipTableColumn const> const columns = lumoClipTableColumns();
    return logical >= 0 && static_cast<std::size_t>(logical) < columns.size()
               ? std::string(columns[static_cast<std::size_t>(logical)].identifier)
               : std::string();
}

} // namespace

// Ends an edit on Return, Enter, Tab or Shift-Tab in place: the value is
// committed, the editor closes without a hint (so no next cell opens) and
// the table takes the focus back.
class LumoFilesTableView::EditingDelegate : public LumoStatusCell {
public:
    explicit EditingDelegate(LumoFilesTableView* table) : LumoStatusCell(table), table_(table) {}

    QWidget* createEditor(QWidget* parent, QStyleOptionViewItem const& option, QModelIndex const& index) const override
    {
        // Counts requests to open an editor and is never lowered, so it is a running total and not
        // the number open now. It is mutable because createEditor is const.
        ++opened;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    void paint(QPainter* painter, QStyleOptionViewItem const& option, QModelIndex const& index) const override
    {
        // Only status columns use the bar painting of the base class; the rest skip it and go
        // straight to the plain Qt delegate.
        if (lumoClipTableColumns()[static_cast<std::size_t>(index.column())].cell == LumoClipColumnCell::StatusBar)
            LumoStatusCell::paint(painter, option, index);
        else
            QStyledItemDelegate::paint(painter, option, index);
    }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* const editor = qobject_cast<QWidget*>(object);
        if (editor != nullptr && event->type() == QEvent::KeyPress) {
            int const key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                // The value must be committed before the editor is closed, since closing lets the
                // view dispose of the editor.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                table_->setFocus(Qt::OtherFocusReason);
                // Consuming the key keeps it from Qt's own delegate filter, which on Tab would
                // close the editor with a hint to edit the next cell. Other keys, Escape included,
                // still go to that filter.
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

    mutable int opened = 0;

private:
    LumoFilesTableView* table_;
};

// Gives nothing when the resource is missing, cannot be opened, is larger than 1048576 bytes or
// does not hold an arrangement; the view then keeps the column table's own order.
std::optional<LumoColumnArrangement> lumoDefaultColumnArrangements()
{
    std::string const path = Foundation::Bundle::main().pathForResource("ListColumns", "plist");
    if (path.empty())
        return std::nullopt;
    QFile file(QString::fromStdString(path));
    // The resource is a few KiB; anything far larger is not it.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20))
        return std::nullopt;
    QByteArray const bytes = file.readAll();
    return lumoArrangementFromResource(
        std::span<std::uint8_t const>(reinterpret_cast<std::uint8_t const*>(bytes.constData()), bytes.size()));
}

LumoFilesTableView::LumoFilesTableView(QWidget* parent)
    : QTableView(parent), layout_(filesTableFirstLayout()), menuModel_(filesTableMenuModel()),
      editing_(new EditingDelegate(this))
{
    setObjectName("table");
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(15 + 4);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    setItemDelegate(editing_);
    setWordWrap(false);
    QHeaderView* const header = horizontalHeader();
    header->setObjectName("header");
    header->setStretchLastSection(false);
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setHighlightSections(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    // The header reports the point in its viewport's coordinates, while the menu needs a global
    // one.
    connect(header, &QHeaderView::customContextMenuRequested, this,
            [this](QPoint const& at) { showColumnsMenu(horizontalHeader()->viewport()->mapToGlobal(at)); });
    connect(header, &QHeaderView::sectionMoved, this, [this] { takeHeaderOrder(); });
    // A width the user drags goes straight into the layout. Resizes made by applyLayout are
    // skipped, or the header's whole-pixel sizes would replace the layout's fractional widths.
    connect(header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (applying_)
            return;
        layout_.setWidth(filesTableIdentifier(logical), size);
        publishHeader();
    });
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this](int logical, Qt::SortOrder order) { headerSortIndicatorChanged(logical, order); });
    connect(this, &QTableView::doubleClicked, this, [this](QModelIndex const& index) {
        // A double click on an editable cell opens its editor, so the double action is left out
        // there.
        if (model_ && (model_->flags(index) & Qt::ItemIsEditable))
            return;
        // The clicked row is valid only while the action runs; before and after it is -1.
        clickedRow_ = index.row();
        if (doubleAction_)
            doubleAction_();
        clickedRow_ = -1;
    });
    // Builds the menu now, because applyLayout goes through menu_ without creating it.
    columnsMenu();
    menuModel_.updateColumnsMenu(layout_);
}

LumoFilesTableView::~LumoFilesTableView()
{
    // The view lets go of its model here, while the whole object still exists, and not during the
    // destruction of its members.
    detach();
}

// May be called again to change the controller; the old one is let go first. Controller and
// defaults are kept as plain pointers, so both must outlive the attachment. Without an arrangement
// from the caller, the bundled resource supplies the default.
void LumoFilesTableView::attach(Controller& controller, Foundation::UserDefaults& defaults,
                                std::optional<LumoColumnArrangement> defaultArrangement)
{
    detach();
    controller_ = &controller;
    defaults_ = &defaults;
    defaultArrangement_ = defaultArrangement ? std::move(defaultArrangement) : lumoDefaultColumnArrangements();
    model_ = std::make_unique<LumoClipsTableModel>(controller);
    model_->attach(this);
    // A reset model gives the header its sections afresh: the layout is
    // shown on them again.
    connect(model_.get(), &QAbstractItemModel::modelReset, this, [this] { applyLayout(); });
    // Both restores read the pointers set above and so must follow them. The last applyLayout
    // shows the layout and the sort arrow together once both are in place.
    restoreColumnArrangements();
    restoreSortOrder();
    applyLayout();
}

void LumoFilesTableView::detach()
{
    if (!controller_)
        return;
    // The view must drop the model before it is destroyed, or it would keep a pointer to a deleted
    // object. Nothing is saved here: a caller who wants the layout and the order kept must save
    // before detaching, since the pointers are cleared.
    setModel(nullptr);
    model_.reset();
    controller_ = nullptr;
    defaults_ = nullptr;
}

void LumoFilesTableView::applicationWillTerminate()
{
    saveSortOrder();
    saveColumnArrangements();
}

// Built once and shared: later calls return the same menu, so the header's popup and other users
// see the same check marks.
std::shared_ptr<AppKit::Menu> LumoFilesTableView::columnsMenu()
{
    if (menu_)
        return menu_;
    menu_ = std::make_shared<AppKit::Menu>("Columns");
    menu_->autoenablesItems = false;
    for (LumoColumnsMenuModel::Item const& item : menuModel_.items()) {
        if (item.separator) {
            std::shared_ptr<AppKit::MenuItem> const separator = AppKit::MenuItem::separatorItem();
            // The separator keeps its tag too, so applyLayout can look up entries by tag without
            // treating it specially.
            separator->tag = item.tag;
            menu_->addItem(separator);
            continue;
        }
        std::shared_ptr<AppKit::MenuItem> const added = menu_->addItem(
            item.title, [this](AppKit::MenuItem& chosen) { toggleColumnMenuItemAction(chosen.tag); }, {}, item.tag);
        added->keyEquivalentModifierMask = 0;
        if (!item.identifier.empty())
            added->representedObject = item.identifier;
    }
    return menu_;
}

bool LumoFilesTableView::columnActiveWithIdentifier(std::string const& identifier) const
{
    return layout_.columnActive(identifier);
}

std::optional<std::string> LumoFilesTableView::columnSortDescriptorColumnIdent(std::string const& key) const
{
    return sortKeys_.columnSortDescriptorColumnIdent(key);
}

std::optional<LumoSortDescription> LumoFilesTableView::sortDescriptionFromColumnIdentifier(
    std::string const& identifier) const
{
    return sortKeys_.sortDescriptionFromColumnIdentifier(identifier);
}

void LumoFilesTableView::toggleColumnMenuItemAction(int tag)
{
    std::optional<std::string> const identifier = menuModel_.columnIdentifierFromTag(tag);
    // Must be read before the toggle below, after which the column would already count as shown.
    bool const showing = identifier && !layout_.columnActive(*identifier);
    // Hiding the column that carries the sort keeps the sort: the
    // controller's descriptors are left as they are.
    menuModel_.toggleColumnMenuItemAction(tag, layout_, defaultArrangement_);
    applyLayout();
    // Scrolls sideways to a column that was just shown at the right end. The target is the topmost
    // visible row, so the vertical position stays; row 0 stands in when rowAt finds none.
    if (showing)
        if (int const logical = LumoClipsTableModel::columnOf(*identifier); logical >= 0 && model_ && model_->rowCount())
            scrollTo(model_->index(rowAt(0) < 0 ? 0 : rowAt(0), logical), QAbstractItemView::EnsureVisible);
}

// Goes through the menu's tag so that a call from code and a click in the menu take the same path.
// An identifier without a menu entry does nothing.
void LumoFilesTableView::toggleColumn(std::string const& identifier)
{
    if (std::optional<int> const tag = menuModel_.menuTagFromColumnIdentifier(identifier))
        toggleColumnMenuItemAction(*tag);
}

void LumoFilesTableView::setLayoutToDefault()
{
    toggleColumnMenuItemAction(LumoColumnsMenuModel::DefaultLayoutTag);
}

// The single descriptor replaces the whole order, so the secondary keys of the default order no
// longer apply after a click on a header. Without a controller or a key for the column, nothing
// changes and the answer is false.
bool LumoFilesTableView::sortByColumn(std::string const& identifier, bool ascending)
{
    std::optional<LumoSortDescription> const description = sortKeys_.sortDescriptionFromColumnIdentifier(identifier);
    if (!controller_ || !description)
        return false;
    // Setting the descriptors arranges the clips once.
    controller_->setSortDescriptors(lumoClipSortDescriptors({{description->key, ascending, description->selector}}));
    showSortIndicator();
    return true;
}

void LumoFilesTableView::saveSortOrder()
{
    // An empty order is not written, so the last saved one stays in the defaults.
    if (!controller_ || !defaults_ || controller_->sortDescriptors().empty())
        return;
    if (std::optional<Foundation::Data> const archive =
            lumoArchivedSortOrder(lumoStoredSortOrder(controller_->sortDescriptors())))
        defaults_->setObject(*archive, kLumoClipViewDisplayOrderKey);
}

void LumoFilesTableView::restoreSortOrder()
{
    if (!controller_ || !defaults_)
        return;
    // A stored order that is refused is replaced by the default as a whole; the two are not mixed.
    std::optional<LumoStoredSortOrder> const stored =
        sortKeys_.acceptedSortOrder(defaults_->objectForKey(kLumoClipViewDisplayOrderKey));
    controller_->setSortDescriptors(lumoClipSortDescriptors(stored ? *stored : lumoDefaultSortOrder()));
    showSortIndicator();
}

void LumoFilesTableView::saveColumnArrangements()
{
    if (!defaults_)
        return;
    if (std::optional<Foundation::Data> const archive = lumoArchivedArrangement(layout_.arrangement()))
        defaults_->setObject(*archive, kLumoClipViewColumnsArrangementKey);
}

// A stored arrangement wins over the default one. It counts as stored once the archive holds an
// array, even if none of its entries was sound, and the columns then stay as they are.
void LumoFilesTableView::restoreColumnArrangements()
{
    std::optional<LumoColumnArrangement> const stored =
        defaults_ ? lumoArrangementFromStored(defaults_->objectForKey(kLumoClipViewColumnsArrangementKey))
                  : std::nullopt;
    if (stored)
        layout_.doRestoreColumnArrangements(*stored);
    else if (defaultArrangement_)
        layout_.doRestoreColumnArrangements(*defaultArrangement_);
    menuModel_.updateColumnsMenu(layout_);
    applyLayout();
}

// The vertical arrows are kept for moving between rows, which matches keyPressEvent: there they go
// to the table before the keyboard handler is asked.
bool LumoFilesTableView::passesKeyToPreview(AppKit::KeyEvent const& event)
{
    return event.keyCode != AppKit::KeyCodeUpArrow && event.keyCode != AppKit::KeyCodeDownArrow;
}

void LumoFilesTableView::updateRowForRepresentedObject(LumoMediaObject const* clip)
{
    if (model_)
        model_->reloadRow(clip);
}

int LumoFilesTableView::openedEditors() const
{
    return editing_->opened;
}

void LumoFilesTableView::keyPressEvent(QKeyEvent* event)
{
    // Handled first, so the keyboard handler cannot take the arrows away from row navigation.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        QTableView::keyPressEvent(event);
        return;
    }
    // As in the grid: the menus have no Select All, and the preview's keys
    // do not take it.
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    // A key the handler declines is not given to the base view, so Qt's type-to-search in the rows
    // does not run.
    if (keyboardHandler_ && keyboardHandler_(AppKit::keyEventFromQt(*event))) {
        event->accept();
        return;
    }
    // Left to the window and the menus' key equivalents, as commands.
    event->ignore();
}

void LumoFilesTableView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // A clip not selected becomes the only one selected; a selected one
        // keeps the selection as it is for the menu.
        QModelIndex const index = indexAt(event->position().toPoint());
        // Without a model there is no selection model to ask. The selection covers the whole row,
        // as it does for a left click.
        if (index.isValid() && selectionModel() && !selectionModel()->isRowSelected(index.row(), QModelIndex()))
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The base class is not called for the right button, since its own press handling could
        // change the selection that the context menu is about to act on.
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void LumoFilesTableView::contextMenuEvent(QContextMenuEvent* event)
{
    setFocus(Qt::OtherFocusReason);
    QMenu* const menu = menuProvider_ ? menuProvider_() : nullptr;
    if (menu == nullptr) {
        // Without a provider or a menu the event stays unhandled and Qt offers it to the parent
        // widget.
        event->ignore();
        return;
    }
    menu->popup(event->globalPos());
    event->accept();
}

// Brings header, menu marks and sort arrow in line with the layout. It can be repeated at will, as
// a section already in place is not moved.
void LumoFilesTableView::applyLayout()
{
    QHeaderView* const header = horizontalHeader();
    // Without a model, or while the header does not have one section per column, there is nothing
    // to arrange; only the text property is refreshed. The layout is kept and shown by a later
    // call.
    if (!model_ || header->count() != static_cast<int>(lumoClipTableColumns().size())) {
        publishHeader();
        return;
    }
    // Moving, showing and resizing sections sends the same signals as the user's drags. Showing a
    // hidden section, for one, reports its former size, which would overwrite the layout's width.
    applying_ = true;
    std::vector<std::string> const order = layout_.allTableColumns();
    // Places sections from the left, so those already placed stay put. With the header at A, B, C
    // and the order C, A, B, moving C from 2 to 0 settles all three. Hidden columns come last in
    // the order and so end up behind the shown ones.
    for (std::size_t visual = 0; visual < order.size(); ++visual) {
        int const logical = LumoClipsTableModel::columnOf(order[visual]);
        if (logical >= 0 && header->visualIndex(logical) != static_cast<int>(visual))
            header->moveSection(header->visualIndex(logical), static_cast<int>(visual));
    }
    for (std::string const& identifier : order)
        header->setSectionHidden(LumoClipsTableModel::columnOf(identifier), !layout_.columnActive(identifier));
    // The header takes whole pixels, so 120.5 is shown as 121 while the layout keeps 120.5 for
    // saving.
    for (LumoColumnLayout::Column const& column : layout_.shownColumns())
        header->resizeSection(LumoClipsTableModel::columnOf(column.identifier),
                              static_cast<int>(std::lround(column.width)));
    applying_ = false;
    menuModel_.updateColumnsMenu(layout_);
    for (LumoColumnsMenuModel::Item const& item : menuModel_.items())
        if (std::shared_ptr<AppKit::MenuItem> const shown = menu_->itemWithTag(item.tag))
            shown->state = item.checked ? AppKit::MenuItemState::On : AppKit::MenuItemState::Off;
    // The binding exists only once the header's menu has been opened.
    if (headerMenuBinding_)
        headerMenuBinding_->update();
    showSortIndicator();
}

void LumoFilesTableView::takeHeaderOrder()
{
    if (applying_)
        return;
    // The user dragged a section: the shown columns take the header's order.
    QHeaderView const* const header = horizontalHeader();
    std::vector<std::string> dragged;
    for (int visual = 0; visual < header->count(); ++visual) {
        int const logical = header->logicalIndex(visual);
        // Hidden sections are passed over, so the list holds positions among the shown columns,
        // which is what the layout counts.
        if (!header->isSectionHidden(logical))
            dragged.push_back(filesTableIdentifier(logical));
    }
    // Settles the layout from the left, one place at a time. For A, B, C dragged to B, C, A, the
    // first step gives B, A, C, the second B, C, A, and the third finds A in place.
    for (std::size_t to = 0; to < dragged.size(); ++to) {
        std::int64_t const from = layout_.columnIndex(dragged[to]);
        if (from != LumoColumnNotFound)
            layout_.moveColumn(static_cast<std::size_t>(from), to);
    }
    publishHeader();
}

void LumoFilesTableView::showSortIndicator()
{
    QHeaderView* const header = horizontalHeader();
    // The former value is put back at the end, not simply false, so a call made while a layout is
    // being applied does not lift the guard early.
    bool const applying = applying_;
    applying_ = true;
    // The value -1 tells Qt to show no arrow; it stays when nothing is sorted or when no column
    // has the first descriptor's key.
    int logical = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    if (controller_ && !controller_->sortDescriptors().empty()) {
        AppKit::SortDescriptor<Clip> const& first = controller_->sortDescriptors().front();
        if (std::optional<std::string> const identifier = sortKeys_.columnSortDescriptorColumnIdent(first.key))
            logical = LumoClipsTableModel::columnOf(*identifier);
        order = first.ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    }
    header->setSortIndicator(logical, order);
    applying_ = applying;
    publishHeader();
}

void LumoFilesTableView::headerSortIndicatorChanged(int logical, Qt::SortOrder order)
{
    if (applying_)
        return;
    // The header has already moved its arrow when this signal arrives. If the column cannot sort,
    // the arrow is put back to match the controller's unchanged order.
    if (!sortByColumn(filesTableIdentifier(logical), order == Qt::AscendingOrder))
        showSortIndicator();
}

void LumoFilesTableView::showColumnsMenu(QPoint const& at)
{
    // The popup is created on first use and then kept. It is bound to the same shared menu that
    // applyLayout marks, and updated before each showing.
    if (!headerMenu_) {
        headerMenu_ = new QMenu(this);
        headerMenu_->setObjectName("Columns");
        headerMenuBinding_ = std::make_unique<AppKit::QtMenuBinding>(columnsMenu(), headerMenu_);
    }
    headerMenuBinding_->update();
    headerMenu_->popup(at);
}

// Writes the header's state into a property as one line: shown columns with rounded widths, hidden
// ones, then the first sort key with its direction. With a at 120 and b at 80.4 shown, c hidden
// and an ascending key k, the text is "a:120 b:80 | c | k+".
void LumoFilesTableView::publishHeader()
{
    std::string text;
    for (LumoColumnLayout::Column const& column : layout_.shownColumns())
        text += (text.empty() ? "" : " ") + column.identifier + ":" + std::to_string(std::lround(column.width));
    text += " |";
    for (LumoColumnLayout::Hidden const& hidden : layout_.hiddenColumns())
        text += " " + hidden.column.identifier;
    text += " |";
    if (controller_ && !controller_->sortDescriptors().empty()) {
        AppKit::SortDescriptor<Clip> const& first = controller_->sortDescriptors().front();
        text += " " + first.key + (first.ascending ? "+" : "-");
    }
    setProperty("text", QString::fromStdString(text));
}
