/*
 * Lets a caller on the bus look at and drive the running Qt program: it lists windows, describes
 * widgets, collects shown texts, and sends keys, clicks, drags and menu triggers. A request enters
 * through the method table built in the Inspector constructor, whose entries unpack the arguments
 * and pass them to the functions of the unnamed namespace. Those find their target from a
 * slash-separated path of names, with Inspector::widgetAt for widgets and menuAt for menus, afresh
 * for each request, so no widget pointer is kept between calls. A target that can't be found
 * leaves as a Foundation::Exception with a code name and a message. What lives on between calls is
 * the trigger function, the exported object and the preview callbacks copied into its table.
 */
#include "ConverterApplication/interface/bus/Inspector.h"

#include "ConverterApplication/interface/bus/SkiffaBus.h"
#include "Foundation/Exception.h"
#include "Interapp/ExportedObject.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QTest>

#include <algorithm>
#include <deque>

namespace SkiffaBus {
namespace {

using Foundation::Array;
using Foundation::Data;
using Foundation::Dictionary;
using Foundation::Value;

std::string text(QString const& string)
{
    return string.toStdString();
}

// Qt marks a mnemonic with an ampersand, so "&Open" is compared and reported as "Open". Every
// ampersand goes, which turns "Save && Quit" into "Save  Quit" with two spaces; a caller has to
// name the title in that form.
std::string plainTitle(QString title)
{
    return text(title.remove(QLatin1Char('&')));
}

// Empty parts are dropped, so "/Main//list/" yields "Main" and "list", while "" and "/" yield an
// empty vector that callers must check before they take the first name.
std::vector<std::string> components(std::string const& path)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // After a trailing slash start equals the size; find then returns npos and the loop leaves
    // through the break, with nothing added.
    while (start <= path.size()) {
        std::size_t const slash = path.find('/', start);
        std::size_t const end = slash == std::string::npos ? path.size() : slash;
        if (end > start)
            out.push_back(path.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return out;
}

// Hidden windows match too, and of several windows with one name the first in Qt's list wins.
// Menus are top-level widgets to Qt and are passed over here. A miss gives null, so that each
// caller can raise its own error.
QWidget* topLevel(std::string const& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (text(widget->objectName()) == name && qobject_cast<QMenu*>(widget) == nullptr)
            return widget;
    return nullptr;
}

// The nearest descendant widget of that name, breadth first.
QWidget* descendant(QObject* from, std::string const& name)
{
    // The queue starts with the children, so the starting widget never matches its own name.
    std::deque<QObject*> queue(from->children().begin(), from->children().end());
    while (!queue.empty()) {
        QObject* const object = queue.front();
        queue.pop_front();
        if (auto* widget = qobject_cast<QWidget*>(object); widget != nullptr && text(widget->objectName()) == name)
            return widget;
        // Objects that aren't widgets can't match but still have their children queued. Appending
        // at the back finishes one depth before the next, so a shallow match beats a deep one, and
        // among equals the earlier in child order wins.
        queue.insert(queue.end(), object->children().begin(), object->children().end());
    }
    return nullptr;
}

// Being noreturn, it lets callers use a pointer after their null check with no further branch.
[[noreturn]] void noWidget(std::string const& path)
{
    throw Foundation::Exception("NoSuchWidget", "No widget at \"" + path + "\"");
}

// A window reports its outer frame in screen coordinates, decoration included; any other widget
// reports its place relative to its parent.
Array geometry(QWidget const* widget)
{
    QRect const frame = widget->isWindow() ? widget->frameGeometry() : widget->geometry();
    return {frame.x(), frame.y(), frame.width(), frame.height()};
}

// Where the widget lies on the screen, for input a test sends through the
// window system itself.
Array screenGeometry(QWidget const* widget)
{
    // The origin is the widget's own top left corner, inside any window frame. With a title bar 30
    // pixels high, a window framed at y 100 reports 100 from geometry and 130 here.
    QPoint const origin = widget->mapToGlobal(QPoint(0, 0));
    return {origin.x(), origin.y(), widget->width(), widget->height()};
}

// The menus of a window's menu bar, or of a menu.
QList<QAction*> menuActions(QWidget* widget)
{
    if (auto* menu = qobject_cast<QMenu*>(widget))
        return menu->actions();
    // QMainWindow::menuBar() makes an empty bar when the window has none, so the result can be
    // used without a null check.
    if (auto* window = qobject_cast<QMainWindow*>(widget))
        return window->menuBar()->actions();
    // Other windows may hold a menu bar at any depth, for instance inside a layout's pane; with
    // none the list is empty, which callers treat as no menus.
    if (auto* bar = widget->findChild<QMenuBar*>())
        return bar->actions();
    return {};
}

// Walks a path such as "Main/File/Recent": the first part names a window, each later one a menu by
// its title without ampersands or by its object name. At least two parts are needed, since a
// window alone is no menu. Unlike widgetAt, no level may be left out.
QMenu* menuAt(std::string const& path)
{
    std::vector<std::string> const names = components(path);
    if (names.size() < 2)
        throw Foundation::Exception("NoSuchMenu", "No menu at \"" + path + "\"");
    QWidget* current = topLevel(names[0]);
    if (current == nullptr)
        throw Foundation::Exception("NoSuchMenu", "No window \"" + names[0] + "\"");
    for (std::size_t i = 1; i < names.size(); ++i) {
        QMenu* next = nullptr;
        // The search runs on after a match, so when two menus at this level share a name the later
        // one is taken.
        for (QAction* action : menuActions(current))
            if (action->menu() != nullptr &&
                (plainTitle(action->text()) == names[i] || text(action->menu()->objectName()) == names[i]))
                next = action->menu();
        if (next == nullptr)
            throw Foundation::Exception("NoSuchMenu", "No menu at \"" + path + "\"");
        current = next;
    }
    // The cast holds because two or more names mean the loop ran at least once, and each pass sets
    // current from a QMenu.
    return static_cast<QMenu*>(current);
}

// Every menu that windows show, their submenus too.
void collectMenus(QList<QAction*> const& actions, std::vector<QMenu*>& menus)
{
    for (QAction* action : actions)
        if (QMenu* menu = action->menu(); menu != nullptr && std::find(menus.begin(), menus.end(), menu) == menus.end()) {
            // A menu is recorded before its submenus are entered. That puts parents ahead of
            // children, which decides the first match in triggerMenuItem, and makes the find above
            // stop the recursion should a menu be reachable from itself.
            menus.push_back(menu);
            collectMenus(menu->actions(), menus);
        }
}

// Hidden windows are listed as well, told apart by "visible"; texts, in contrast, skips them.
Value windows()
{
    Array list;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMenu*>(widget) != nullptr)
            continue;
        list.push_back(Dictionary{
            {"name", text(widget->objectName())},
            {"class", std::string(widget->metaObject()->className())},
            {"title", text(widget->windowTitle())},
            {"visible", widget->isVisible()},
            {"active", widget->isActiveWindow()},
            {"modal", widget->isModal()},
            {"geometry", geometry(widget)},
            // The window system's id, 0 while it has none.
            {"windowId", static_cast<std::int64_t>(widget->internalWinId())},
        });
    }
    return list;
}

// Answers a dictionary whose first five keys are present for any widget. "toolTip", "text",
// "checked", "checks", "rows" and "selectedRows" appear only where they apply, so a reader must
// allow for their absence.
Value describe(std::string const& path)
{
    QWidget* const widget = Inspector::widgetAt(path);
    Dictionary out{
        {"class", std::string(widget->metaObject()->className())},
        {"visible", widget->isVisible()},
        {"enabled", widget->isEnabled()},
        {"geometry", geometry(widget)},
        {"screen", screenGeometry(widget)},
    };
    if (!widget->toolTip().isEmpty())
        out["toolTip"] = text(widget->toolTip());
    // The known kinds come first, then any widget with a "text" property that converts to a
    // string, and a window's title only when nothing before it matched. Button text is given raw,
    // ampersands included, while texts strips them.
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        out["text"] = text(button->text());
        out["checked"] = button->isCheckable() && button->isChecked();
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        out["text"] = text(label->text());
    } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        out["text"] = text(line->text());
    } else if (QVariant const property = widget->property("text"); property.canConvert<QString>()) {
        out["text"] = text(property.toString());
    } else if (widget->isWindow()) {
        out["text"] = text(widget->windowTitle());
    }
    // Reads the model rather than the painted view, so rows scrolled out of sight are included and
    // there is no upper limit. rowCount() without a parent counts top-level rows, so the children
    // of a tree's rows are not listed.
    if (auto* view = qobject_cast<QAbstractItemView*>(widget); view != nullptr && view->model() != nullptr) {
        QAbstractItemModel const* model = view->model();
        Array rows;
        // Each cell's check box: -1 none, else Qt's check state (0 clear, 2
        // ticked).
        Array checks;
        for (int row = 0; row < model->rowCount(); ++row) {
            Array columns;
            Array boxes;
            for (int column = 0; column < model->columnCount(); ++column) {
                QModelIndex const cell = model->index(row, column);
                columns.push_back(text(model->data(cell).toString()));
                QVariant const state = model->data(cell, Qt::CheckStateRole);
                boxes.push_back(state.isValid() ? static_cast<std::int64_t>(state.toInt()) : std::int64_t{-1});
            }
            rows.push_back(std::move(columns));
            checks.push_back(std::move(boxes));
        }
        out["checks"] = std::move(checks);
        Array selected;
        // selectedRows() gives the rows in which every column is selected, in no promised order.
        // Sorting makes the answer steady: rows picked as 4 then 1 are reported as 1, 4.
        if (QItemSelectionModel const* selection = view->selectionModel()) {
            std::vector<int> indexes;
            for (QModelIndex const& index : selection->selectedRows())
                indexes.push_back(index.row());
            std::sort(indexes.begin(), indexes.end());
            for (int index : indexes)
                selected.push_back(index);
        }
        out["rows"] = std::move(rows);
        out["selectedRows"] = std::move(selected);
    } else {
        // A view of its own drawing tells its rows through properties.
        QVariant const rows = widget->property("inspectorRows");
        // A widget without the property gives an invalid QVariant, which doesn't convert, so no
        // "rows" key is written. A missing "inspectorSelectedRows" gives an empty list instead.
        if (rows.canConvert<QStringList>()) {
            Array list;
            for (QString const& row : rows.toStringList())
                list.push_back(text(row));
            out["rows"] = std::move(list);
            Array selected;
            for (QVariant const& index : widget->property("inspectorSelectedRows").toList())
                selected.push_back(index.toLongLong());
            out["selectedRows"] = std::move(selected);
        }
    }
    return out;
}

// A widget's place for a message: the object names from its window down,
// an unnamed widget by its class and its place among its parent's children.
std::string textsPath(QWidget const* widget)
{
    std::vector<std::string> parts;
    // The climb ends at the first window, because a dialog can itself have a parent widget whose
    // names don't belong in the path.
    for (QWidget const* at = widget; at != nullptr; at = at->isWindow() ? nullptr : at->parentWidget()) {
        if (!at->objectName().isEmpty()) {
            parts.push_back(text(at->objectName()));
            continue;
        }
        // Unnamed ancestors are left out, and only the widget itself falls back to class and
        // index. An unnamed label that is the third child of an unnamed pane in "Main" becomes
        // "Main/QLabel[2]". widgetAt compares object names, so such a last part is there to be
        // read, not to be looked up.
        if (at != widget)
            continue;
        // The index counts all child objects, layouts included, and stays 0 for a widget without a
        // parent.
        int index = 0;
        if (QObject const* parent = at->parent())
            index = int(parent->children().indexOf(const_cast<QWidget*>(at)));
        parts.push_back(std::string(at->metaObject()->className()) + "[" + std::to_string(index) + "]");
    }
    std::string path;
    // The parts were gathered from the widget upward, so they are joined in reverse to put the
    // window first.
    for (auto part = parts.rbegin(); part != parts.rend(); ++part)
        path += (path.empty() ? "" : "/") + *part;
    return path;
}

// Whether a single line of text needs more width than it has.
bool textsCut(QFontMetrics const& metrics, QString const& line, int width)
{
    // Text exactly as wide as its room still fits; 100 pixels of text in 99 pixels is cut.
    return !line.isEmpty() && metrics.horizontalAdvance(line) > width;
}

// Judges a label by its height when it wraps, and otherwise by the width of each line and then the
// height of all lines together. Rich text is answered as not cut, since plain font metrics would
// measure its markup as text.
bool textsLabelCut(QLabel const* label)
{
    if (label->text().isEmpty() || label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
        return false;
    QRect const room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                      -label->margin());
    // A wrapped label grows downward rather than sideways, so the height it needs at this width is
    // what counts, with one pixel of tolerance.
    if (label->wordWrap())
        return label->heightForWidth(room.width()) > room.height() + 1;
    QFontMetrics const metrics = label->fontMetrics();
    // QLabel's indent is negative when left to Qt; the max keeps a value of -1 from adding a pixel
    // to the room.
    for (QString const& line : label->text().split(QLatin1Char('\n')))
        if (textsCut(metrics, line, room.width() - std::max(0, label->indent())))
            return true;
    // Every line has to fit in height as well, with two pixels of tolerance: three lines of 16
    // pixels need 48, so the label counts as cut once its room is below 46.
    return metrics.height() * int(label->text().count(QLatin1Char('\n')) + 1) > room.height() + 2;
}

// Every text a window shows, widget by widget: its title, labels, buttons,
// tool tips, placeholders, tabs, headers, combo items and item-view cells,
// each {path, kind, text, cut}, where `cut` says a label's, button's, tab's,
// header's, placeholder's or combo's text does not fit the room it has.
Value texts(std::string const& name)
{
    // An empty name covers every visible window. A name that matches no visible window gives an
    // empty list, not an exception.
    Array out;
    // Shared by all branches below, so that empty strings are dropped in one place and entries
    // look alike. A default QRect is null, which is how entries other than tabs go without a
    // "geometry" key.
    auto const add = [&out](QWidget const* widget, char const* kind, QString const& shown, bool cut,
                            QRect const& where = QRect()) {
        if (shown.isEmpty())
            return;
        Dictionary entry{{"path", textsPath(widget)}, {"kind", std::string(kind)}, {"text", text(shown)}, {"cut", cut},
                         {"size", Array{widget->width(), widget->height()}}};
        // A tab's place in its bar, for a click.
        if (!where.isNull())
            entry["geometry"] = Array{where.x(), where.y(), where.width(), where.height()};
        out.push_back(std::move(entry));
    };
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // A menu a right click popped up counts among every window's.
        if (auto* popup = qobject_cast<QMenu*>(window); popup != nullptr && popup->isVisible() && name.empty())
            for (QAction* action : popup->actions())
                if (action->isVisible() && !action->isSeparator())
                    add(popup, "item", plainTitle(action->text()).c_str(), false);
        if (!window->isVisible() || qobject_cast<QMenu*>(window) != nullptr ||
            (!name.empty() && text(window->objectName()) != name))
            continue;
        add(window, "title", window->windowTitle(), false);
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        // findChildren leaves out the window itself, whose own tool tip and text would otherwise
        // be missed.
        widgets.prepend(window);
        for (QWidget* widget : widgets) {
            // A widget of no extent shows nothing (a pane laid out afresh).
            if (!widget->isVisibleTo(window) || (widget != window && !widget->isVisible()) ||
                widget->width() <= 0 || widget->height() <= 0)
                continue;
            add(widget, "toolTip", widget->toolTip(), false);
            // A widget is handled by the first branch that fits, so the order matters where
            // classes derive from one another: QHeaderView is a QAbstractItemView and has to be
            // tested before it.
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                add(widget, "text", label->text(), textsLabelCut(label));
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                // The size hint covers the icon and the style's padding as well as the text, so it
                // is compared with the whole button, allowing one pixel.
                bool const cut = !button->text().isEmpty() && button->sizeHint().width() > button->width() + 1;
                add(widget, "text", plainTitle(button->text()).c_str(), cut);
            } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
                QStyleOptionFrame option;
                option.initFrom(line);
                option.rect = line->contentsRect();
                QRect const room = line->style()->subElementRect(QStyle::SE_LineEditContents, &option, line);
                QMargins const margins = line->textMargins();
                // Actions in the field (a search field's icon) take room too.
                int used = 0;
                // Each visible action is taken to be as wide as the field is high.
                for (QAction* action : line->actions())
                    if (action->isVisible())
                        used += line->height();
                // With contents 200 pixels wide, no text margins and one action in a field 24
                // pixels high, 200 - 24 - 4 leaves 172 for the text.
                int const width = room.width() - margins.left() - margins.right() - used - 4;
                // A text too long for its field must at least be whole in
                // the field's tool tip.
                add(widget, "text", line->text(),
                    line->toolTip() != line->text() && textsCut(line->fontMetrics(), line->text(), width));
                // Qt draws the placeholder only while the field is empty, so only then is it a
                // shown text.
                if (line->text().isEmpty())
                    add(widget, "placeholder", line->placeholderText(),
                        textsCut(line->fontMetrics(), line->placeholderText(), width));
            } else if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
                for (QAction* action : bar->actions())
                    if (action->isVisible())
                        add(widget, "menu", plainTitle(action->text()).c_str(), false);
            } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
                for (int i = 0; i < tabs->count(); ++i) {
                    QRect const tab = tabs->tabRect(i);
                    // A tab scrolled partly out of the bar counts as cut even if its text fits its
                    // own width.
                    bool const cut = !tabs->rect().contains(tab) ||
                                     textsCut(tabs->fontMetrics(), tabs->tabText(i), tab.width() - 8);
                    add(widget, "tab", plainTitle(tabs->tabText(i)).c_str(), cut, tab);
                }
            } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
                QAbstractItemModel const* model = header->model();
                // Without a model the count is forced to 0, which keeps headerData below from
                // being called through a null pointer.
                int const sections = model == nullptr ? 0 : header->count();
                int const margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
                for (int i = 0; i < sections; ++i) {
                    if (header->isSectionHidden(i) || header->sectionSize(i) <= 0)
                        continue;
                    QString const title = model->headerData(i, header->orientation()).toString();
                    // Only a horizontal header's section size is a width. A section of 100 pixels
                    // with a margin of 4 leaves 92 for the title, as the margin comes off on both
                    // sides; a vertical header is never reported as cut.
                    add(widget, "header", title,
                        header->orientation() == Qt::Horizontal &&
                            textsCut(header->fontMetrics(), title, header->sectionSize(i) - 2 * margin));
                }
            } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                QStyleOptionComboBox option;
                option.initFrom(combo);
                // The style is asked for the text part of the box, so the arrow and the frame
                // don't count as room for the current text.
                QRect const field =
                    combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
                add(widget, "text", combo->currentText(), textsCut(combo->fontMetrics(), combo->currentText(), field.width()));
                // The choices are listed even while the list is closed, so they are not measured.
                for (int i = 0; i < combo->count(); ++i)
                    add(widget, "item", combo->itemText(i), false);
            } else if (auto* view = qobject_cast<QAbstractItemView*>(widget);
                       view != nullptr && view->model() != nullptr) {
                QAbstractItemModel const* model = view->model();
                // At most the first 200 rows are read, which bounds the answer for large models:
                // of 5000 rows, 0 to 199 are reported. Empty cells and tool tips are dropped by
                // add.
                for (int row = 0; row < std::min(model->rowCount(), 200); ++row)
                    for (int column = 0; column < model->columnCount(); ++column) {
                        QModelIndex const index = model->index(row, column);
                        add(widget, "cell", model->data(index).toString(), false);
                        add(widget, "toolTip", model->data(index, Qt::ToolTipRole).toString(), false);
                    }
            } else if (QVariant const rows = widget->property("inspectorRows"); rows.canConvert<QStringList>()) {
                for (QString const& row : rows.toStringList())
                    add(widget, "cell", row, false);
            } else if (QVariant const property = widget->property("text"); property.canConvert<QString>()) {
                add(widget, "text", property.toString(), false);
            }
        }
    }
    return out;
}

Value menu(std::string const& path)
{
    QMenu* const shown = menuAt(path);
    // Validation runs as the menu is about to open.
    Q_EMIT shown->aboutToShow();
    Array items;
    // The actions are read only after the signal above, because its handlers may add, remove,
    // enable or tick items.
    for (QAction* action : shown->actions()) {
        // An action without a tag is reported with a default Value, which keeps it distinct from
        // one whose tag is 0. The "state" entry makes no such difference: without that property it
        // reads 0.
        QVariant const tag = action->property("tag");
        items.push_back(Dictionary{
            {"title", plainTitle(action->text())},
            {"tag", tag.isValid() ? Value(tag.toLongLong()) : Value()},
            {"enabled", action->isEnabled()},
            {"checkable", action->isCheckable()},
            {"checked", action->isChecked()},
            // The menu item's state: 1 on, 0 off, -1 mixed.
            {"state", Value(static_cast<std::int64_t>(action->property("state").toInt()))},
            {"separator", action->isSeparator()},
            {"shortcut", text(action->shortcut().toString(QKeySequence::PortableText))},
            {"submenu", action->menu() != nullptr},
        });
    }
    return items;
}

QMessageBox* shownAlert()
{
    // The active modal box is preferred because it is the one that takes input when several are
    // open. Only without one does any visible box count. Callers need no null check, as having
    // none throws.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        return box;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
            return box;
    throw Foundation::Exception("NoAlert", "No alert is showing");
}

// The buttons from left to right as shown.
QList<QAbstractButton*> shownButtons(QMessageBox* box)
{
    QList<QAbstractButton*> buttons = box->buttons();
    // Buttons may sit inside a nested button box, so their positions are mapped to the message box
    // before they are compared. The sort is stable, which keeps buttons at the same x in Qt's
    // order.
    std::stable_sort(buttons.begin(), buttons.end(), [box](QAbstractButton* a, QAbstractButton* b) {
        return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
    });
    return buttons;
}

Value alert()
{
    QMessageBox* const box = shownAlert();
    // Only warning and critical icons have styles of their own; information, question and no icon
    // all stay "informational".
    char const* style = "informational";
    if (box->icon() == QMessageBox::Warning)
        style = "warning";
    else if (box->icon() == QMessageBox::Critical)
        style = "critical";
    Array buttons;
    for (QAbstractButton* button : shownButtons(box))
        buttons.push_back(plainTitle(button->text()));
    // A box without a default button answers an empty string under "default".
    QAbstractButton* const fallback = box->defaultButton();
    return Dictionary{
        {"style", std::string(style)},
        {"title", text(box->windowTitle())},
        {"message", text(box->text())},
        {"informative", text(box->informativeText())},
        {"buttons", std::move(buttons)},
        {"default", fallback != nullptr ? plainTitle(fallback->text()) : std::string()},
    };
}

void answer(std::string const& title)
{
    QMessageBox* const box = shownAlert();
    // Titles are compared without ampersands, in the form alert reports them, and the first match
    // is clicked. The function returns at once, so the buttons aren't touched after handlers that
    // may have closed the box.
    for (QAbstractButton* button : box->buttons())
        if (plainTitle(button->text()) == title) {
            button->click();
            return;
        }
    throw Foundation::Exception("NoSuchButton", "The alert has no button \"" + title + "\"");
}

// The mask drops bits that are not modifiers: 0x02000041 keeps only 0x02000000, which is Shift.
Qt::KeyboardModifiers modifiersFrom(Value const& value)
{
    return Qt::KeyboardModifiers::fromInt(static_cast<int>(value.integerValue()) & Qt::KeyboardModifierMask);
}

// Sends one key press and release. Modifiers come from the key's name and from the separate
// number, and are combined: "Ctrl+S" with Shift in the number arrives as Ctrl+Shift+S.
void key(std::string const& path, std::string const& name, Value const& modifiers)
{
    // An empty path means whatever has the focus, then the active window, and fails if there is
    // neither. A path that is given either resolves or throws inside widgetAt.
    QWidget* target = path.empty() ? QApplication::focusWidget() : Inspector::widgetAt(path);
    if (target == nullptr)
        target = QApplication::activeWindow();
    if (target == nullptr)
        noWidget(path);
    QKeySequence const sequence = QKeySequence::fromString(QString::fromStdString(name), QKeySequence::PortableText);
    // Exactly one key is accepted: "Ctrl+K, Ctrl+C" counts 2 and an empty name counts 0. The count
    // must be tested first, as sequence[0] is valid only when there is a key.
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
        throw Foundation::Exception("NoSuchKey", "No key \"" + name + "\"");
    QKeyCombination const combination = sequence[0];
    // An open pop-up menu holds the keyboard, as it does for a user's keys.
    if (QWidget* const popup = QApplication::activePopupWidget()) {
        // The pop-up takes the key even when the path names another widget, though that path had
        // to resolve first.
        QTest::keyClick(popup, combination.key(), combination.keyboardModifiers() | modifiersFrom(modifiers));
        return;
    }
    // Shortcuts reach only the active window, as a user's keys would.
    if (QWidget* window = target->window(); !window->isActiveWindow()) {
        // activateWindow is a request to the window system, which may act on it later or not at
        // all; setActiveWindow makes Qt treat the window as active at once, before the key is
        // sent.
        window->activateWindow();
        QApplication::setActiveWindow(window);
    }
    Qt::KeyboardModifiers const all = combination.keyboardModifiers() | modifiersFrom(modifiers);
    QTest::keyClick(target, combination.key(), all);
}

// Text put into a line edit at its cursor as a paste puts it: through the
// field's validator, with the characters a key could not type (a tab).
void insertText(std::string const& path, std::string const& inserted)
{
    auto* const line = qobject_cast<QLineEdit*>(Inspector::widgetAt(path));
    if (line == nullptr)
        throw Foundation::Exception("NotALineEdit", "No line edit at \"" + path + "\"");
    // This focus reason doesn't select the whole text as tabbing into the field does, so the
    // cursor and any selection stay. insert then replaces the selection, if there is one.
    line->setFocus(Qt::OtherFocusReason);
    line->insert(QString::fromStdString(inserted));
}

void click(std::string const& path, Value const& x, Value const& y, Value const& modifiers)
{
    QWidget* target = Inspector::widgetAt(path);
    // The cells of an item view are drawn in its viewport, which also takes the mouse events, so
    // the point is counted from the viewport's corner and not from the view's.
    if (auto* view = qobject_cast<QAbstractItemView*>(target))
        target = view->viewport();
    QPoint const point(static_cast<int>(x.integerValue()), static_cast<int>(y.integerValue()));
    // A target 100 pixels wide accepts x from 0 to 99; anything else throws before an event is
    // sent.
    if (!target->rect().contains(point))
        throw Foundation::Exception("OutsideWidget", "The point lies outside \"" + path + "\"");
    QTest::mouseClick(target, Qt::LeftButton, modifiersFrom(modifiers), point);
}

// The target of a pointer at a point: an item view's viewport.
QWidget* pointerTarget(std::string const& path, std::vector<QPoint> const& points)
{
    QWidget* target = Inspector::widgetAt(path);
    if (auto* view = qobject_cast<QAbstractItemView*>(target))
        target = view->viewport();
    // All points are checked before the target is handed out, so a drag with a bad end point fails
    // before its press and leaves no button held.
    for (QPoint const& point : points)
        if (!target->rect().contains(point))
            throw Foundation::Exception("OutsideWidget", "The point lies outside \"" + path + "\"");
    return target;
}

QPoint pointFrom(Value const& x, Value const& y)
{
    return {static_cast<int>(x.integerValue()), static_cast<int>(y.integerValue())};
}

// In steps, so that the widget sees a drag past its threshold as a user's.
void drag(std::string const& path, QPoint const& from, QPoint const& to)
{
    QWidget* const target = pointerTarget(path, {from, to});
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    constexpr int steps = 8;
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing keeps rounding errors from adding up, and the last step
        // lands exactly on the end point. From x 0 to 80 the moves go to 10, 20 and so on up to
        // 80.
        QPoint const at = from + (to - from) * i / steps;
        // A move changes no button, hence NoButton first; the second argument says the left one is
        // still held, which widgets look at to tell a drag from a hover.
        QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(target, &move);
    }
    QTest::mouseRelease(target, Qt::LeftButton, {}, to);
}

// Files dragged from a file manager over the widget's centre: the drag
// enters and moves there, and with `drop` is dropped; the events go to the
// widget or the nearest window part above it that takes drops, as Qt
// delivers a desktop's drag. Answers whether the drop (or the hovering
// drag) was accepted.
bool dragFiles(std::string const& path, Array const& uris, bool drop)
{
    QWidget* target = Inspector::widgetAt(path);
    if (auto* view = qobject_cast<QAbstractItemView*>(target))
        target = view->viewport();
    QWidget* taker = target;
    while (taker != nullptr && !taker->acceptDrops())
        taker = taker->parentWidget();
    // With no widget on the way up taking drops, the answer is false and no event is sent.
    if (taker == nullptr)
        return false;
    QList<QUrl> urls;
    for (Value const& uri : uris)
        urls << QUrl(QString::fromStdString(uri.as<std::string>()));
    // The events carry only a pointer to this object. It can live on the stack because sendEvent
    // returns after the handlers have run.
    QMimeData data;
    data.setUrls(urls);
    // The centre is taken in the target, but the events need it in the taker's coordinates. As the
    // taker may lie above the target, the point goes up to the window and back down.
    QPoint const at = target->mapTo(taker->window(), target->rect().center());
    QPointF const local = taker->mapFrom(taker->window(), at);
    QDragEnterEvent enter(local.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(taker, &enter);
    // A refused enter ends the drag, so the taker sees neither a move nor a drop.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(local.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(taker, &move);
    // Without a drop, the answer is whether the move was accepted, so a taker can accept the enter
    // and still refuse this spot.
    if (!drop)
        return move.isAccepted();
    QDropEvent dropped(local, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(taker, &dropped);
    return dropped.isAccepted();
}

// The pointer moved over the widget with no button held.
void hover(std::string const& path, QPoint const& at)
{
    QWidget* const target = pointerTarget(path, {at});
    // The event is sent straight to the widget, so it arrives whether or not mouse tracking is on.
    QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(target, &move);
}

void contextMenu(std::string const& path, QPoint const& at)
{
    QWidget* const target = pointerTarget(path, {at});
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    // If the handler opens its menu with exec(), this call returns only once that menu has closed.
    QApplication::sendEvent(target, &event);
}

// Draws the widget with its children into a pixmap and answers it as PNG bytes. The widget is
// rendered anew, so other windows lying over it don't show.
Value grab(std::string const& path)
{
    QPixmap const picture = Inspector::widgetAt(path)->grab();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Saving fails for a null pixmap, such as a widget of no size gives.
    if (!picture.save(&buffer, "PNG"))
        throw Foundation::Exception("GrabFailed", "\"" + path + "\" could not be drawn");
    auto const* first = reinterpret_cast<std::uint8_t const*>(png.constData());
    return Data(first, first + png.size());
}

} // namespace

// Members are destroyed in reverse order, so the exported object goes before the trigger that its
// "Trigger" method reaches through a raw pointer. Keep the object last.
struct Inspector::State {
    std::function<bool(long)> trigger;
    std::unique_ptr<Interapp::ExportedObject> object;
};

// The first name picks a top-level window and each further one the nearest descendant of that
// name, so levels between may be left out: "Main/ok" finds "ok" at any depth. "Main" alone gives
// the window itself. The result is never null; an empty path or an unknown name throws
// NoSuchWidget.
QWidget* Inspector::widgetAt(std::string const& path)
{
    std::vector<std::string> const names = components(path);
    if (names.empty())
        noWidget(path);
    QWidget* current = topLevel(names[0]);
    for (std::size_t i = 1; current != nullptr && i < names.size(); ++i)
        current = descendant(current, names[i]);
    if (current == nullptr)
        noWidget(path);
    return current;
}

// Looks for the tag in open pop-ups, then in menu bars with their submenus, then in the other
// menus windows own; the first match wins. Answers true once the item was triggered and false if
// it is disabled, and throws if no item has the tag.
bool Inspector::triggerMenuItem(long tag)
{
    std::vector<QMenu*> menus;
    // An open pop-up menu first, then every window's.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* popup = qobject_cast<QMenu*>(widget); popup != nullptr && popup->isVisible())
            menus.push_back(popup);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMenu*>(widget) == nullptr)
            collectMenus(menuActions(widget), menus);
    // Then the menus a window's views keep for a right click, shown or not.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMenu*>(widget) == nullptr)
            for (QMenu* kept : widget->findChildren<QMenu*>())
                if (std::find(menus.begin(), menus.end(), kept) == menus.end())
                    menus.push_back(kept);
    for (QMenu* menu : menus)
        for (QAction* action : menu->actions()) {
            QVariant const property = action->property("tag");
            // Validity is tested before the value because a missing tag would read as 0 and match
            // a search for 0. Items that open a submenu are skipped, as triggering them runs no
            // command.
            if (!property.isValid() || property.toLongLong() != tag || action->menu() != nullptr)
                continue;
            // The signal lets handlers bring the item up to date as if the menu were opening, so
            // isEnabled has to be read after it.
            Q_EMIT menu->aboutToShow();
            if (!action->isEnabled())
                return false;
            action->trigger();
            return true;
        }
    throw Foundation::Exception("NoSuchItem", "No menu item has the tag " + std::to_string(tag));
}

// Each table entry holds a method name, the signatures of its arguments and result, and a handler
// that reads the arguments by position. The two must be changed together: "sxx" goes with a string
// in a[0] and integers in a[1] and a[2].
Inspector::Inspector(Interapp::Bus bus, std::function<bool(long tag)> trigger, Callbacks::Preview preview)
    : state_(std::make_unique<State>())
{
    // Every preview entry runs this test before its call, so a program that leaves a callback
    // unset answers NoPreview instead of calling an empty one.
    auto const previewCall = [](bool set) {
        if (!set)
            throw Foundation::Exception("NoPreview", "This program has no preview to inspect");
    };
    // A trigger passed in replaces the menu search entirely; triggerMenuItem serves only when none
    // is given.
    state_->trigger = trigger ? std::move(trigger) : triggerMenuItem;
    // The handler keeps this plain pointer, which stays valid because State lives on the heap and
    // owns the object that holds the handler.
    State* const state = state_.get();
    // Reads the first argument as a string, so it suits only entries whose signature starts with
    // "s". "Answer" and "PreviewAction" use it for a button title and an action name, not for a
    // path.
    auto path = [](Array const& arguments) { return arguments[0].as<std::string>(); };
    std::vector<Interapp::Method> methods = {
        {"Windows", "", "v", [](Array const&) { return windows(); }},
        {"Widget", "s", "v", [path](Array const& a) { return describe(path(a)); }},
        {"Menu", "s", "v", [path](Array const& a) { return menu(path(a)); }},
        {"Texts", "s", "v", [path](Array const& a) { return texts(path(a)); }},
        {"Resize", "sxx", "",
         [path](Array const& a) {
             QWidget* const window = Inspector::widgetAt(path(a));
             // The path may name any widget in the window; it is the window around it that gets
             // the new size.
             window->window()->resize(int(a[1].integerValue()), int(a[2].integerValue()));
             return Value();
         }},
        {"Trigger", "x", "b", [state](Array const& a) { return Value(state->trigger(a[0].integerValue())); }},
        {"Key", "ssx", "",
         [path](Array const& a) {
             key(path(a), a[1].as<std::string>(), a[2]);
             return Value();
         }},
        {"Click", "sxxx", "",
         [path](Array const& a) {
             click(path(a), a[1], a[2], a[3]);
             return Value();
         }},
        {"Drag", "sxxxx", "",
         [path](Array const& a) {
             drag(path(a), pointFrom(a[1], a[2]), pointFrom(a[3], a[4]));
             return Value();
         }},
        {"DragFiles", "sasb", "b",
         [path](Array const& a) { return Value(dragFiles(path(a), a[1].as<Array>(), a[2].boolValue())); }},
        {"Hover", "sxx", "",
         [path](Array const& a) {
             hover(path(a), pointFrom(a[1], a[2]));
             return Value();
         }},
        {"ContextMenu", "sxx", "",
         [path](Array const& a) {
             contextMenu(path(a), pointFrom(a[1], a[2]));
             return Value();
         }},
        {"Alert", "", "v", [](Array const&) { return alert(); }},
        {"Answer", "s",
         "",
         [path](Array const& a) {
             answer(path(a));
             return Value();
         }},
        {"Grab", "s", "ay", [path](Array const& a) { return grab(path(a)); }},
        {"PreviewOpen", "s", "",
         [preview, previewCall, path](Array const& a) {
             previewCall(bool(preview.open));
             preview.open(path(a));
             return Value();
         }},
        {"PreviewState", "", "v",
         [preview, previewCall](Array const&) {
             previewCall(bool(preview.state));
             return Value(preview.state());
         }},
        {"PreviewSeek", "x", "",
         [preview, previewCall](Array const& a) {
             previewCall(bool(preview.seek));
             preview.seek(a[0].integerValue());
             return Value();
         }},
        {"PreviewAction", "s", "",
         [preview, previewCall, path](Array const& a) {
             previewCall(bool(preview.action));
             preview.action(path(a));
             return Value();
         }},
        {"Insert", "ss", "",
         [path](Array const& a) {
             insertText(path(a), a[1].as<std::string>());
             return Value();
         }},
        {"FullScreenState", "", "v",
         [preview, previewCall](Array const&) {
             previewCall(bool(preview.fullScreenState));
             return Value(preview.fullScreenState());
         }},
    };
    // Created last, when the trigger is set and the table complete, so no method can run against a
    // half-built state.
    state_->object =
        std::make_unique<Interapp::ExportedObject>(std::move(bus), inspectorPath, inspectorInterface, std::move(methods));
}

// Defined here, where State is a complete type, as the unique_ptr needs in order to delete it.
Inspector::~Inspector() = default;

} // namespace SkiffaBus
