// The browser window's keys and clicks, its toolbar, its presentation of
// validation errors and the check it makes before the program quits.
#include "ConverterApplication/interface/browser/BrowserWindow.h"

#include "ConverterApplication/interface/BrowserClipArea.h"
#include "ConverterApplication/interface/controls/LumoSegmentedControl.h"
#include "ConverterApplication/interface/player/LumoPreviewPlayerWidget.h"
#include "ConverterApplication/interface/sources/LumoSourcesTableView.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/shell/LumoKeyboardTypeSelect.h"
#include "ConverterApplication/shell/LumoMovieKeyboardHandler.h"
#include "ConverterApplication/core/media/sources/MXFSource.h"
#include "ConverterApplication/shell/LumoValidationErrors.h"
#include "Foundation/Bundle.h"
#include "Platform/AppKit/KeyCodes.h"
#include "Platform/AppKit/Toolbar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <map>

namespace {

// These identifiers tie the toolbar together. The delegate's lists name items by them,
// setUpKeysAndToolbar stores each item's entry under them, and rebuildToolbar looks that entry up
// for every item the toolbar holds. They also become the object names of the items' actions, so a
// changed string has to suit all of these uses.
constexpr char browserSearchItem[] = "LumoToolbarSearchItemIdentifier";
constexpr char browserViewModeItem[] = "LumoToolbarViewModeItemIdentifier";
constexpr char browserStatusFilterItem[] = "LumoToolbarStatusFilterItemIdentifier";
constexpr char browserActivityItem[] = "LumoToolbarActivityWindowItemIdentifier";
constexpr char browserPrintItem[] = "AppKitToolbarPrintItem";

class BrowserToolbarDelegate : public AppKit::ToolbarDelegate {
public:
    std::vector<std::string> toolbarDefaultItemIdentifiers(AppKit::Toolbar const&) override
    {
        // The print item is missing here but stands in the allowed list below, so it is on offer
        // without being part of the default layout.
        return {browserViewModeItem, browserStatusFilterItem, AppKit::ToolbarFlexibleSpaceItemIdentifier,
                browserSearchItem, browserActivityItem};
    }
    std::vector<std::string> toolbarAllowedItemIdentifiers(AppKit::Toolbar const&) override
    {
        return {AppKit::ToolbarSeparatorItemIdentifier,
                AppKit::ToolbarSpaceItemIdentifier,
                AppKit::ToolbarFlexibleSpaceItemIdentifier,
                browserPrintItem,
                browserActivityItem,
                browserViewModeItem,
                browserStatusFilterItem,
                browserSearchItem};
    }
};

// The view mode's and the status filter's controls, each in a view of the
// item's name.
QWidget* browserToolbarControl(QWidget* parent, char const* name, QWidget* control)
{
    // The row has no margins, so the size hint of the view is that of the control alone. The
    // toolbar later fixes the view at that hint.
    auto* const view = new QWidget(parent);
    view->setObjectName(name);
    auto* const row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    control->setParent(view);
    row->addWidget(control);
    return view;
}

// A text view (or an item view's editor) takes the letters typed in it,
// and the menu bar its arrows: the transport keys stay out of them.
bool browserViewKeepsItsKeys(QWidget* widget)
{
    // A null widget passes through all of this: the casts give null, the loop does not start and
    // the answer is false.
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget))
        return true;
    if (qobject_cast<QMenuBar*>(widget))
        return true;
    // An item view's open editor: a widget inside its viewport.
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up != nullptr; up = up->parentWidget())
        if (auto* const view = qobject_cast<QAbstractItemView*>(up))
            return view->viewport() != widget && view->viewport()->isAncestorOf(widget);
    return false;
}

// The keys that eventFilter reports to the modifier handler, on press and on release alike, and
// then leaves to the view. A key not listed here is treated as an ordinary one and its press goes
// through routeKeyPress.
bool browserIsModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == Qt::Key_CapsLock;
}

} // namespace

// The controller the keys drive, which also shows the last operation sent
// as the preview's status text (the "text" the inspector reads).
class BrowserTransportStatus : public MovieControllerOutlet {
public:
    explicit BrowserTransportStatus(LumoPreviewPlayerWidget& preview) : preview_(preview) {}

    // Each operation goes through send under its own method name. One that called the controller
    // directly would work but leave the previous operation's name in the status text.
    void setMarkInPoint() override { send("setMarkInPoint", &LumoMovieController::setMarkInPoint); }
    void gotoMarkInPoint() override { send("gotoMarkInPoint", &LumoMovieController::gotoMarkInPoint); }
    void deleteMarkInPoint() override { send("deleteMarkInPoint", &LumoMovieController::deleteMarkInPoint); }
    void setMarkOutPoint() override { send("setMarkOutPoint", &LumoMovieController::setMarkOutPoint); }
    void gotoMarkOutPoint() override { send("gotoMarkOutPoint", &LumoMovieController::gotoMarkOutPoint); }
    void deleteMarkOutPoint() override { send("deleteMarkOutPoint", &LumoMovieController::deleteMarkOutPoint); }
    void setInOutToWholeClip() override { send("setInOutToWholeClip", &LumoMovieController::setInOutToWholeClip); }
    void clearInOutSelection() override { send("clearInOutSelection", &LumoMovieController::clearInOutSelection); }
    void jklDoJ() override { send("jklDoJ", &LumoMovieController::jklDoJ); }
    void jklDoK() override { send("jklDoK", &LumoMovieController::jklDoK); }
    void jklDoL() override { send("jklDoL", &LumoMovieController::jklDoL); }
    void playMovie() override { send("playMovie", &LumoMovieController::playMovie); }
    void checkEndOfMovieBeforePlaying() override
    {
        send("checkEndOfMovieBeforePlaying", &LumoMovieController::checkEndOfMovieBeforePlaying);
    }
    void goToNextEssenceMark() override { send("goToNextEssenceMark", &LumoMovieController::goToNextEssenceMark); }
    void goToPreviousEssenceMark() override
    {
        send("goToPreviousEssenceMark", &LumoMovieController::goToPreviousEssenceMark);
    }
    void goToPreviousEditPoint() override
    {
        send("goToPreviousEditPoint", &LumoMovieController::goToPreviousEditPoint);
    }
    void goToNextEditPoint() override { send("goToNextEditPoint", &LumoMovieController::goToNextEditPoint); }
    void goToPreviousFrame() override { send("goToPreviousFrame", &LumoMovieController::goToPreviousFrame); }
    void goToNextFrame() override { send("goToNextFrame", &LumoMovieController::goToNextFrame); }
    void addMarkInOutPoint() override { send("addMarkInOutPoint", &LumoMovieController::addMarkInOutPoint); }

private:
    void send(char const* name, void (LumoMovieController::*operation)())
    {
        // The name is set before the operation runs, so it tells what was asked for, even when the
        // controller finds nothing to do. Anything the operation sets off already sees the new
        // text.
        preview_.setProperty("text", QString(name));
        (preview_.controller().*operation)();
    }

    LumoPreviewPlayerWidget& preview_;
};

// The keys the bar takes while its play head is dragged, by their characters.
class BrowserDragKeys : public LumoMovieDragKeyHandler {
public:
    explicit BrowserDragKeys(LumoMovieKeyboardHandler& handler) : handler_(handler) {}
    bool handleKeyDownWhileDragging(std::string const& characters) override
    {
        // Exactly one UTF-16 unit is accepted. An empty string, several characters, or a character
        // outside the basic plane (two units) is refused, and the bar keeps the key.
        QString const typed = QString::fromStdString(characters);
        if (typed.size() != 1)
            return false;
        // Qt numbers its letter keys by their capitals, hence the upper case: "j" becomes "J", 74,
        // which is Qt::Key_J. The event below still carries the character as it was typed.
        std::optional<std::uint16_t> const code = AppKit::keyCodeForQtKey(typed.at(0).toUpper().unicode(), false);
        if (!code)
            return false;
        AppKit::KeyEvent event;
        event.keyCode = *code;
        event.characters = characters;
        event.charactersIgnoringModifiers = characters;
        return handler_.handleKeyDownWhileDragging(event);
    }

private:
    LumoMovieKeyboardHandler& handler_;
};

// Without a split view of its own the sources pane answers its own minimum.
class BrowserPlainSourceSplitView : public SplitViewOutlet {
public:
    explicit BrowserPlainSourceSplitView(QWidget* pane) : pane_(pane) {}
    OutletSize splitViewChildMinimumSize() override
    {
        // The larger of the pane's hint and its set minimum counts, in each direction. Qt answers
        // -1 by -1 for a size that is not set, and so does the empty QSize used once the pane is
        // gone, so the result is raised to 0 before it is handed out.
        QSize const size = pane_ ? pane_->minimumSizeHint().expandedTo(pane_->minimumSize()) : QSize();
        return {static_cast<double>(std::max(size.width(), 0)), static_cast<double>(std::max(size.height(), 0))};
    }

private:
    // Becomes null when the pane is deleted, so a late question is answered with 0 by 0.
    QPointer<QWidget> pane_;
};

// An item of the toolbar as it shows: the view (or button) over its label.
struct BrowserToolbarEntry {
    // Neither pointer is owned here. The action is a child of the window, and the label sits in
    // the action's default widget, which the action owns.
    QWidgetAction* action = nullptr;
    QLabel* label = nullptr;
    // The menu form: its title and what choosing it does.
    std::string menuTitle;
    std::function<void()> menuAction;
};

// The order of the members matters: transport and dragKeys keep references to what is declared or
// passed in before them, and dragKeys needs keyboardHandler to be there first and to go after it.
struct BrowserWindow::LumoParts {
    LumoParts(BrowserWindow& window, LumoPreviewPlayerWidget& preview, QWidget* sourcesPane)
        : preview(preview), transport(preview), dragKeys(keyboardHandler), plainSplitView(sourcesPane)
    {
        (void)window;
    }
    // The preview's controller was given a pointer to dragKeys, which dies with this struct. The
    // preview is a child widget of the window and outlives the window's members, so the pointer
    // must be taken back here.
    ~LumoParts() { preview.controller().setDragKeyHandler(nullptr); }
    LumoParts(LumoParts const&) = delete;
    LumoParts& operator=(LumoParts const&) = delete;

    LumoPreviewPlayerWidget& preview;

    BrowserTransportStatus transport;
    LumoMovieKeyboardHandler keyboardHandler;
    BrowserDragKeys dragKeys;
    BrowserPlainSourceSplitView plainSplitView;
    // Not owned. While it is null, minSize asks plainSplitView instead.
    SplitViewOutlet* sourceSplitView = nullptr;
    std::unique_ptr<LumoKeyboardTypeSelect> sourcesTypeSelect;

    std::unique_ptr<AppKit::Toolbar> toolbar;
    std::size_t toolbarObservation = 0;
    QToolBar* bar = nullptr;
    std::map<std::string, BrowserToolbarEntry> entries;
    // The spaces and separators shown now, made again with each change.
    std::vector<QAction*> spacers;
    bool labels = false;
    std::string defaultSearchLabel;
    std::function<void()> activityAction;
    std::function<void()> printAction;

    ErrorChooser errorChooser;
    bool presentingError = false;
    bool preparingForTerminate = false;

    // The event last seen at its first receiver.
    QEvent const* seenEvent = nullptr;
    QPointer<QObject> seenReceiver;
};

// The constructor calls this once, after the list, the clip area and the search view are made,
// since all three are used here. The keys are wired first, then the toolbar's items are built, and
// at the end the bar is filled.
void BrowserWindow::setUpKeysAndToolbar()
{
    LumoPreviewPlayerWidget& preview = clipArea_->preview();
    parts_ = {new LumoParts(*this, preview, list_->parentWidget()), [](LumoParts* parts) { delete parts; }};
    LumoMovieKeyboardHandler& keys = parts_->keyboardHandler;
    // The keys drive the transport wrapper and not the preview's controller itself, so that each
    // operation they start also appears as the preview's text.
    keys.setMovieController(&parts_->transport);
    keys.setAddSubclipEnabled([&preview] { return preview.controller().canAddSubclips(); });
    // Moves the focus to the next view, or to the previous one while Shift is held.
    keys.setWindowKeyDown([this](AppKit::KeyEvent const& event) {
        focusNextPrevChild((event.modifierFlags & AppKit::ShiftKeyMask) == 0);
    });
    preview.controller().setDragKeyHandler(&parts_->dragKeys);
    // The sources list selects by the names typed.
    parts_->sourcesTypeSelect = std::make_unique<LumoKeyboardTypeSelect>(&sources_, [this](std::size_t index) {
        std::shared_ptr<MXFSource> const& source = sources_.arrangedObjects().at(index);
        return source ? source->displayName() : std::string();
    });
    if (QApplication::instance() != nullptr && !filtering_) {
        QApplication::instance()->installEventFilter(this);
        filtering_ = true;
    }

    // The toolbar's items, each made from its prototype.
    Foundation::Bundle const& bundle = Foundation::Bundle::main();
    parts_->defaultSearchLabel = bundle.localizedString("<not localized - Search>");
    // The view is found by the object name the constructor gave it. A null view would make the
    // prototype below build a plain tool button in place of the search field.
    QWidget* const searchView = findChild<QWidget*>("searchView");
    Foundation::UserDefaults& defaults = LumoDefaults::sharedDefaults().userDefaults();
    QWidget* const modeView = browserToolbarControl(this, "modeView", new LumoDisplayModeControl(defaults, this));
    QWidget* const filterView =
        browserToolbarControl(this, "filterView", new LumoFilterStatusControl(defaults, this));
    // Builds one item in two halves: the prototype registered with the toolbar, and the entry
    // holding the widget that stands for it in the bar. With a null view it makes a button that
    // runs the action; with a view of its own the item ignores the action. It uses
    // parts_->toolbar, so it may be called only after the toolbar is made below.
    auto const prototype = [&](char const* identifier, char const* label, char const* toolTip, QWidget* view,
                               std::function<void()> action, std::string menuTitle,
                               std::function<void()> menuAction) {
        AppKit::ToolbarItem item;
        item.identifier = identifier;
        item.label = item.paletteLabel = bundle.localizedString(label);
        item.toolTip = bundle.localizedString(toolTip);
        parts_->toolbar->addPrototype(item);
        BrowserToolbarEntry& entry = parts_->entries[identifier];
        auto* const shown = new QWidget(this);
        shown->setObjectName(QString(identifier) + "Item");
        auto* const column = new QVBoxLayout(shown);
        column->setContentsMargins(2, 0, 2, 0);
        column->setSpacing(0);
        if (view == nullptr) {
            // A button of the item's image and label.
            auto* const button = new QToolButton(shown);
            button->setObjectName(identifier);
            button->setAutoRaise(true);
            // The identifier is compared as a std::string because two char pointers would compare
            // addresses. Every other item without a view gets the print icon, so a further button
            // needs its own case here.
            button->setIcon(std::string(identifier) == browserActivityItem
                                ? QIcon(":/LumoBrowserWindow/Activity.png")
                                : QIcon::fromTheme("document-print"));
            button->setText(QString::fromStdString(item.label));
            QObject::connect(button, &QToolButton::clicked, shown, [action] {
                if (action)
                    action();
            });
            view = button;
        }
        // The view keeps the size it has as its smallest and largest.
        view->setFixedSize(view->sizeHint());
        view->setToolTip(QString::fromStdString(item.toolTip));
        column->addWidget(view, 0, Qt::AlignHCenter);
        entry.label = new QLabel(QString::fromStdString(item.label), shown);
        entry.label->setObjectName("label");
        entry.label->setAlignment(Qt::AlignHCenter);
        entry.label->setVisible(parts_->labels);
        column->addWidget(entry.label);
        entry.action = new QWidgetAction(this);
        entry.action->setObjectName(identifier);
        // The action takes ownership of the widget. It therefore survives being taken out of the
        // bar and is shown again, with its state, when the item returns.
        entry.action->setDefaultWidget(shown);
        entry.menuTitle = std::move(menuTitle);
        entry.menuAction = std::move(menuAction);
    };
    parts_->toolbar = std::make_unique<AppKit::Toolbar>("browserToolbar", std::make_shared<BrowserToolbarDelegate>(),
                                                        &LumoDefaults::sharedDefaults().userDefaults());
    // In the menu form, the items with a view of their own only turn the labels on, while the
    // activity and print items do there what their buttons do.
    auto const grow = [this] { growToolbarToIconAndText(); };
    // The stored action is looked up when the button is pressed, not when it is built.
    // setToolbarActions can thus set or replace it later without rebuilding the bar, and until
    // then a press does nothing.
    auto const activity = [this] {
        if (parts_->activityAction)
            parts_->activityAction();
    };
    auto const print = [this] {
        if (parts_->printAction)
            parts_->printAction();
    };
    std::string const searchLabel = parts_->defaultSearchLabel;
    prototype(browserSearchItem, "<not localized - Search>",
              "<not localized - Search box: type a word and begin searching>", searchView, {}, searchLabel, grow);
    prototype(browserViewModeItem, "<not localized - View Mode>", "<not localized - View clips as images or as a list>",
              modeView, {}, bundle.localizedString("<not localized - View Mode>"), grow);
    prototype(browserStatusFilterItem, "<not localized - Filter By Status>", "<not localized - Filter clips by status>",
              filterView, {}, bundle.localizedString("<not localized - Filter By Status>"), grow);
    prototype(browserActivityItem, "<not localized - Activity>", "<not localized - Show Activity Window>", nullptr,
              activity, bundle.localizedString("<not localized - Activity>"), activity);
    // The standard print item.
    prototype(browserPrintItem, "Print", "Print", nullptr, print, "Print", print);
    // The separator and the spaces get a prototype but no entry. rebuildToolbar takes the lack of
    // an entry as the sign to make them afresh.
    for (char const* space : {AppKit::ToolbarSeparatorItemIdentifier, AppKit::ToolbarSpaceItemIdentifier,
                              AppKit::ToolbarFlexibleSpaceItemIdentifier}) {
        AppKit::ToolbarItem item;
        item.identifier = space;
        parts_->toolbar->addPrototype(item);
    }

    parts_->bar = new QToolBar(this);
    parts_->bar->setObjectName("toolbar");
    parts_->bar->setMovable(false);
    parts_->bar->setFloatable(false);
    addToolBar(Qt::TopToolBarArea, parts_->bar);
    parts_->toolbarObservation =
        parts_->toolbar->addObserver("items", [this](Foundation::Observable::Change const&) { rebuildToolbar(); });
    // By now every item has its entry; one loaded without it would show as a blank space. The
    // rebuild that follows fills the bar whether or not loading told the observer of a change.
    parts_->toolbar->load();
    rebuildToolbar();
}

void BrowserWindow::rebuildToolbar()
{
    QToolBar* const bar = parts_->bar;
    // Removing an action does not delete it, so the items' own actions live on in their entries.
    // The loop runs over the list that actions() returned, which the removals do not touch.
    for (QAction* const action : bar->actions())
        bar->removeAction(action);
    // The separators and spaces belong to no entry and would pile up with each rebuild, so they
    // are deleted. Deleting a space's action deletes its widget too. The list is then cleared, or
    // the next rebuild would delete them again.
    for (QAction* const spacer : parts_->spacers)
        delete spacer;
    parts_->spacers.clear();
    QStringList shown;
    for (std::shared_ptr<AppKit::ToolbarItem> const& item : parts_->toolbar->items()) {
        shown << QString::fromStdString(item->identifier);
        auto const entry = parts_->entries.find(item->identifier);
        if (entry != parts_->entries.end()) {
            bar->addAction(entry->second.action);
            continue;
        }
        if (item->identifier == AppKit::ToolbarSeparatorItemIdentifier) {
            parts_->spacers.push_back(bar->addSeparator());
            continue;
        }
        auto* const spacer = new QWidget(bar);
        // What reaches this point has no entry and is not a separator. The flexible space takes
        // the width left over; anything else becomes a gap of 16 pixels. In the default layout the
        // flexible space pushes the search and activity items to the right end.
        bool const flexible = item->identifier == AppKit::ToolbarFlexibleSpaceItemIdentifier;
        spacer->setSizePolicy(flexible ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Preferred);
        if (!flexible)
            spacer->setFixedWidth(16);
        parts_->spacers.push_back(bar->addWidget(spacer));
    }
    // What the inspector lists.
    bar->setProperty("inspectorRows", shown);
}

LumoMovieKeyboardHandler& BrowserWindow::keyboardHandler()
{
    return parts_->keyboardHandler;
}

AppKit::Toolbar& BrowserWindow::toolbar()
{
    return *parts_->toolbar;
}

void BrowserWindow::setToolbarActions(std::function<void()> activity, std::function<void()> print)
{
    parts_->activityAction = std::move(activity);
    parts_->printAction = std::move(print);
}

void BrowserWindow::growToolbarToIconAndText()
{
    // The flag is what toolbarShowsLabels answers. The loop covers all entries, also those not in
    // the bar now, so an item added later shows its label as well.
    parts_->labels = true;
    for (auto const& [identifier, entry] : parts_->entries)
        entry.label->setVisible(true);
}

bool BrowserWindow::toolbarShowsLabels() const
{
    return parts_->labels;
}

std::pair<std::string, std::function<void()>> BrowserWindow::toolbarItemMenuForm(std::string const& identifier) const
{
    // The spaces and unknown identifiers have no entry and get an empty title and an empty
    // function, so a caller has to test the function before calling it.
    auto const entry = parts_->entries.find(identifier);
    if (entry == parts_->entries.end())
        return {};
    return {entry->second.menuTitle, entry->second.menuAction};
}

std::string BrowserWindow::searchItemLabel() const
{
    return parts_->entries.at(browserSearchItem).label->text().toStdString();
}

void BrowserWindow::setSearchStatusString(std::string const& status)
{
    // The search field exists before parts_ does, and its status text leads here; a status set
    // that early is dropped.
    if (!parts_)
        return;
    // A status such as "12 clips" replaces the label, and an empty one brings back the label kept
    // from set-up.
    std::string const label = status.empty() ? parts_->defaultSearchLabel : status;
    parts_->entries.at(browserSearchItem).label->setText(QString::fromStdString(label));
}

// --- the minimum size ---

OutletSize BrowserWindow::minSize() const
{
    // Only the width can be raised by the split view; the height stays the window's own. With an
    // own minimum of 600 by 400, a split view answering 700 gives 700 by 400, and one answering
    // 180 leaves 600 by 400.
    QSize const own = minimumSize().expandedTo(minimumSizeHint());
    OutletSize size{static_cast<double>(own.width()), static_cast<double>(own.height())};
    SplitViewOutlet* const split = parts_->sourceSplitView ? parts_->sourceSplitView : &parts_->plainSplitView;
    size.width = std::max(size.width, split->splitViewChildMinimumSize().width);
    return size;
}

void BrowserWindow::setSourceSplitView(SplitViewOutlet* splitView)
{
    parts_->sourceSplitView = splitView;
}

// --- keys and clicks ---

bool BrowserWindow::isPropagation(QObject* watched, QEvent* event)
{
    // Qt hands a key or click that a widget leaves to its parents, through
    // this filter again: only the first receiver is routed.
    auto* const widget = qobject_cast<QWidget*>(watched);
    auto* const seen = qobject_cast<QWidget*>(parts_->seenReceiver.data());
    // A key pressed in the search field is recorded with the field as its receiver. If the field
    // leaves it, the same event comes to the search view, an ancestor of the field, and is
    // recognised. The record is not changed then, so each further parent is still compared with
    // the first receiver. If that receiver has been deleted meanwhile, the event counts as new.
    if (event == parts_->seenEvent && widget != nullptr && seen != nullptr && widget != seen &&
        widget->isAncestorOf(seen))
        return true;
    parts_->seenEvent = event;
    parts_->seenReceiver = watched;
    return false;
}

// Installed on the application, so it sees the events of every object in the program and must sort
// out its own. Answering true ends the event here; the view never gets it.
bool BrowserWindow::eventFilter(QObject* watched, QEvent* event)
{
    QEvent::Type const type = event->type();
    bool const routed = type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::MouseButtonPress;
    if (parts_ == nullptr || !routed)
        return QMainWindow::eventFilter(watched, event);
    auto* const widget = qobject_cast<QWidget*>(watched);
    // Events for objects that are no widgets, such as the native window, and for other windows,
    // such as a message box over this one, are passed on. isPropagation stands last because it
    // records what it is asked about, and only this window's widgets should be recorded.
    if (widget == nullptr || widget->window() != this || isPropagation(watched, event))
        return QMainWindow::eventFilter(watched, event);
    if (type == QEvent::MouseButtonPress)
        return routeControlClick(widget, static_cast<QMouseEvent const&>(*event)) ||
               QMainWindow::eventFilter(watched, event);
    auto const& key = static_cast<QKeyEvent const&>(*event);
    if (browserIsModifierKey(key.key())) {
        if (flagsChanged_) {
            AppKit::KeyEvent flags;
            flags.modifierFlags = AppKit::modifierFlagsForQt(key.modifiers());
            flagsChanged_(&flags);
        }
        return QMainWindow::eventFilter(watched, event);
    }
    // The sources table takes its keys itself (its arrows and its
    // type-to-select) but Tab's.
    if (type == QEvent::KeyPress && list_ != nullptr && (widget == list_ || widget->parentWidget() == list_) &&
        !LumoSourcesTableView::sendEventKeyDownFilter(key))
        return QMainWindow::eventFilter(watched, event);
    // Auto-repeated presses are presses too; a release is the view's.
    if (type == QEvent::KeyPress && routeKeyPress(widget, key))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

bool BrowserWindow::routeKeyPress(QWidget* receiver, QKeyEvent const& key)
{
    // The order decides who wins a key: the delegate's handler, then the transport keys, then
    // type-to-select, and last the view itself, when false is answered.
    AppKit::KeyEvent const event = AppKit::keyEventFromQt(key);
    if (keyDown_ && keyDown_(event))
        return true;
    std::optional<AppKit::KeyEvent> forTransport = event;
    // A receiver that is a KeyDownFilter may hand back a changed event or none. That concerns the
    // transport keys alone: none skips them, and the steps after them still use the original
    // event.
    if (auto* const filter = dynamic_cast<KeyDownFilter*>(receiver))
        forTransport = filter->sendEventKeyDownFilter(event);
    // In a text field only the transport keys are held back. The delegate's handler has already
    // been offered the key.
    if (forTransport && !browserViewKeepsItsKeys(receiver) && parts_->keyboardHandler.handleKeyDown(*forTransport))
        return true;
    // The sources list passes the characters typed to its type-to-select.
    std::uint32_t const commands = AppKit::CommandKeyMask | AppKit::ControlKeyMask | AppKit::AlternateKeyMask;
    // Return, Tab and Escape carry control characters as their text, which are not printable and
    // so do not count as typed. Shift is not among the excluded modifiers, so capital letters do
    // count.
    bool const typed = !key.text().isEmpty() && key.text().at(0).isPrint() && !(event.modifierFlags & commands);
    if (receiver == list_ && typed) {
        parts_->sourcesTypeSelect->keyDown(event);
        return true;
    }
    return false;
}

bool BrowserWindow::routeControlClick(QWidget* receiver, QMouseEvent const& click)
{
    // The system's Control (Meta here) with the left button asks for the
    // view's context menu, as the right button does.
    if (click.button() != Qt::LeftButton || !(click.modifiers() & Qt::MetaModifier))
        return false;
    // The position is relative to the receiver, as a context menu event needs it. Sending this
    // event comes back through eventFilter, which does not route its type, so it cannot loop.
    QContextMenuEvent request(QContextMenuEvent::Mouse, click.position().toPoint(),
                              click.globalPosition().toPoint(), click.modifiers());
    request.setTimestamp(click.timestamp());
    QApplication::sendEvent(receiver, &request);
    // If a view took the request, the click is swallowed, so that it does not also select or press
    // something. If it was ignored, the click goes on as a normal one.
    return request.isAccepted();
}

// --- validation errors and the quit check ---

void BrowserWindow::setErrorChooser(ErrorChooser chooser)
{
    parts_->errorChooser = std::move(chooser);
}

bool BrowserWindow::isPresentingError() const
{
    return parts_->presentingError;
}

bool BrowserWindow::isPreparingForTerminate() const
{
    return parts_->preparingForTerminate;
}

namespace {

// A message box over the window with a button for each recovery option.
std::optional<std::size_t> browserChooseInMessageBox(QWidget* window, LumoPresentableError const& error)
{
    QMessageBox box(QMessageBox::Warning, QString(),
                    QString::fromStdString(LumoValidationErrors::localizedDescription(error.error)),
                    QMessageBox::NoButton, window);
    // The suggestion is optional: without it, or when the value is not a string, the box shows the
    // description alone.
    auto const suggestion = error.error.userInfo.find("NSLocalizedRecoverySuggestion");
    if (suggestion != error.error.userInfo.end() && suggestion->second.is<std::string>())
        box.setInformativeText(QString::fromStdString(suggestion->second.as<std::string>()));
    // The buttons stand in the order of the recovery options, so a button's place in this list is
    // the option's index: the second button gives 1.
    std::vector<QPushButton*> buttons;
    for (std::string const& option : LumoValidationErrors::recoveryOptions(error.error))
        buttons.push_back(box.addButton(QString::fromStdString(option), QMessageBox::AcceptRole));
    // This button is not put in the list, so pressing it matches nothing and the answer is none.
    if (buttons.empty())
        box.addButton(QMessageBox::Ok);
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i])
            return i;
    return std::nullopt;
}

// Sets the flag and clears it on every way out, unless asked to keep it.
class BrowserFlagScope {
public:
    // Both are references, and keep is read when the scope ends, not when it starts. They must
    // outlive the scope.
    BrowserFlagScope(bool& flag, bool const& keep) : flag_(flag), keep_(keep) { flag_ = true; }
    ~BrowserFlagScope()
    {
        if (!keep_)
            flag_ = false;
    }
    BrowserFlagScope(BrowserFlagScope const&) = delete;
    BrowserFlagScope& operator=(BrowserFlagScope const&) = delete;

private:
    bool& flag_;
    bool const& keep_;
};

} // namespace

bool BrowserWindow::presentError(LumoPresentableError const& error)
{
    // While the quit check runs the flag stays set, so that it sees that an
    // error was presented.
    BrowserFlagScope const presenting(parts_->presentingError, parts_->preparingForTerminate);
    // From here on only the error as changed counts: its options are the ones shown, the chosen
    // index refers to them, and its attempter receives it. A dismissal or an error without an
    // attempter counts as not recovered.
    LumoPresentableError const shown = LumoValidationErrors::willPresentError(error);
    std::optional<std::size_t> const chosen =
        parts_->errorChooser ? parts_->errorChooser(shown) : browserChooseInMessageBox(this, shown);
    if (!chosen || !shown.recoveryAttempter)
        return false;
    return shown.recoveryAttempter->attemptRecoveryFromError(shown, *chosen);
}

bool BrowserWindow::prepareForApplicationTerminate()
{
    // Resets both flags on every way out. The return value is worked out before this destructor
    // runs, so the answer still sees an error that was presented.
    struct Restore {
        LumoParts& parts;
        ~Restore()
        {
            parts.preparingForTerminate = false;
            parts.presentingError = false;
        }
    } const restore{*parts_};
    parts_->preparingForTerminate = true;
    // Cleared so that only errors presented from here on count against quitting.
    parts_->presentingError = false;
    // The field being edited loses the focus, which ends the edit: the
    // field validates what it holds then.
    if (QWidget* const focused = focusWidget(); focused != nullptr && focused != this)
        focused->clearFocus();
    // Losing the focus is handled before clearFocus returns, so an error presented by the field's
    // validation has set the flag by now, and presentError left it set because
    // preparingForTerminate is true. With nothing focused, no edit is ended and the answer is yes.
    return !parts_->presentingError;
}
