/*
 * Builds the browser's widget tree and hands its views to the delegate as outlets. Two small
 * adapters wrap the button and the search field, while the clip outlets are passed on from the
 * clip area. After construction, attachClips gives one clips controller to the clip area, the
 * status pop-up and the sources table, and detachClips takes it back from all three. Keys take
 * another path: setKeyHandlers stores the delegate's handlers and puts the window on the
 * application as an event filter, which offers them the keys meant for this window's widgets.
 */
#include "ConverterApplication/interface/BrowserWindow.h"

#include "ConverterApplication/interface/BrowserClipArea.h"
#include "ConverterApplication/interface/controls/LumoMetadataStatusPopUp.h"
#include "ConverterApplication/interface/controls/LumoSegmentedControl.h"
#include "ConverterApplication/interface/sources/LumoSourcesTableView.h"
#include "ConverterApplication/settings/LumoDefaults.h"
#include "ConverterApplication/interface/player/LumoPreviewPlayerWidget.h"
#include "ConverterApplication/clips/LumoLibrary.h"
#include "ConverterApplication/sources/MXFFileSource.h"
#include "Platform/AppKit/ArrayControllerTableModel.h"
#include "Platform/AppKit/QtMenuBinding.h"
#include "Platform/AppKit/KeyCodes.h"

#include <QApplication>
#include <QKeyEvent>

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

// Wraps the push button as an outlet. The click is connected once and reads action_ each time, so
// setAction can replace the action without connecting again, and a click with no action set does
// nothing.
class BrowserWindow::Button : public ButtonOutlet {
public:
    explicit Button(QPushButton* button) : button_(button)
    {
        QObject::connect(button_, &QPushButton::clicked, [this] {
            if (action_)
                action_();
        });
    }
    void setTitle(std::string const& title) override { button_->setText(QString::fromStdString(title)); }
    std::string title() const override { return button_->text().toStdString(); }
    void setEnabled(bool enabled) override { button_->setEnabled(enabled); }
    bool isEnabled() const override { return button_->isEnabled(); }
    void setAction(std::function<void()> action) override { action_ = std::move(action); }

private:
    // Borrowed: the sources pane is the widget's Qt parent and deletes it.
    QPushButton* button_;
    std::function<void()> action_;
};

// The search field tells the delegate its text as it is typed; the text the
// delegate shows back is set quietly. The leading icon pops up the menu of
// fields under the field.
class BrowserWindow::SearchField : public SearchFieldOutlet {
public:
    SearchField(QLineEdit* field, QLabel* status) : field_(field), status_(status)
    {
        // The handler is looked up at each change, so text typed before setTextHandler is called
        // goes nowhere and a later handler simply takes over.
        QObject::connect(field_, &QLineEdit::textChanged, [this](QString const& text) {
            if (handler_)
                handler_(text.toStdString());
        });
        QIcon const icon =
            QIcon::fromTheme("edit-find", field_->style()->standardIcon(QStyle::SP_FileDialogContentsView));
        QAction* const opener = field_->addAction(icon, QLineEdit::LeadingPosition);
        opener->setObjectName("searchMenuButton");
        QObject::connect(opener, &QAction::triggered, [this] {
            // Maps the field's lower left corner to the screen, so the menu drops down from the
            // field's edge and not from the icon. Without a menu the icon does nothing.
            if (menu_)
                menu_->popup(field_->mapToGlobal(field_->rect().bottomLeft()));
        });
    }
    void setTextHandler(std::function<void(std::string const&)> handler) override { handler_ = std::move(handler); }
    void setText(std::string const& text) override
    {
        QString const shown = QString::fromStdString(text);
        // QLineEdit's setText moves the cursor to the end and drops the selection. Leaving equal
        // text alone keeps the user's place when the delegate shows back what was just typed.
        if (field_->text() == shown)
            return;
        // Blocks textChanged for the rest of the scope; otherwise the handler would take the
        // delegate's own text for typing.
        QSignalBlocker const quiet(field_);
        field_->setText(shown);
    }
    void setPlaceholderText(std::string const& text) override
    {
        field_->setPlaceholderText(QString::fromStdString(text));
    }
    void setSearchMenu(std::shared_ptr<AppKit::Menu> menu) override
    {
        // The old menu goes first, and the pointer is cleared so that a null menu leaves the icon
        // with nothing to pop up rather than a deleted one.
        delete menu_;
        menu_ = nullptr;
        if (!menu)
            return;
        // The binding is the QMenu's child and goes with it.
        menu_ = new QMenu(field_);
        new AppKit::QtMenuBinding(std::move(menu), menu_);
    }
    void setStatusText(std::string const& text) override { status_->setText(QString::fromStdString(text)); }

private:
    QLineEdit* field_;
    QLabel* status_;
    QMenu* menu_ = nullptr;
    std::function<void(std::string const&)> handler_;
};

// Builds the window from the left to the right, then the search bar. The widgets belong to their
// Qt parents; only the two adapters, button_ and search_, are owned by the window itself, so they
// are made once their widgets exist.
BrowserWindow::BrowserWindow()
{
    setObjectName("browser");
    setTitle("Vorn Skiffa");
    resize(1024, 640);

    auto* const split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName("split");
    auto* const pane = new QWidget(split);
    pane->setObjectName("sourcesPane");
    auto* const column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    list_ = new LumoSourcesTableView(sources_, pane);
    auto* const button = new QPushButton(pane);
    button->setObjectName("ejectRemove");
    // Stays disabled until it is enabled through the button's outlet.
    button->setEnabled(false);
    column->addWidget(list_);
    column->addWidget(button);
    button_ = std::make_unique<Button>(button);
    clipArea_ = new BrowserClipArea(split);
    split->addWidget(pane);
    split->addWidget(clipArea_);
    // Index 1 is the clip area, since the pane was added before it. The pane keeps the default
    // factor of 0, so extra width goes to the clips.
    split->setStretchFactor(1, 3);
    setCentralWidget(split);

    // Needs list_, which reloadSources uses without a check.
    reloadSources();

    auto* const searchBar = new QToolBar(this);
    searchBar->setObjectName("searchBar");
    searchBar->setMovable(false);
    searchBar->setFloatable(false);
    auto* const status = new QLabel(searchBar);
    status->setObjectName("searchStatus");
    auto* const spacer = new QWidget(searchBar);
    // The expanding spacer takes the bar's spare width and so pushes the search field to the right
    // end.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* const field = new QLineEdit(searchBar);
    field->setObjectName("search");
    field->setClearButtonEnabled(true);
    field->setMaximumWidth(260);
    // The status filter, the grid/list switch and the status pop-up follow
    // the application's defaults.
    Foundation::UserDefaults& defaults = LumoDefaults::sharedDefaults().userDefaults();
    searchBar->addWidget(new LumoFilterStatusControl(defaults, searchBar));
    searchBar->addWidget(new LumoDisplayModeControl(defaults, searchBar));
    statusPopUp_ = new LumoMetadataStatusPopUp(searchBar);
    searchBar->addWidget(statusPopUp_);
    searchBar->addWidget(status);
    searchBar->addWidget(spacer);
    searchBar->addWidget(field);
    addToolBar(Qt::TopToolBarArea, searchBar);
    search_ = std::make_unique<SearchField>(field, status);
}

BrowserWindow::~BrowserWindow()
{
    // The table watches the sources controller, which goes before the
    // window's child widgets do.
    delete list_;
    list_ = nullptr;
}

// Also serves as the sources outlet's reloadData, so a reload asked for there reads the library
// again instead of redrawing the rows already held. The controller gets its content before the
// table reloads from it.
void BrowserWindow::reloadSources()
{
    sources_.setContent(LumoLibrary::sharedLibrary().sources());
    list_->reloadData();
}

void BrowserWindow::setRowSeparator(int row)
{
    // Kept here as well so that rowSeparator() can answer without asking the table.
    separator_ = row;
    list_->setRowSeparator(row);
}

ButtonOutlet* BrowserWindow::ejectRemoveButton()
{
    return button_.get();
}

SearchFieldOutlet* BrowserWindow::searchField()
{
    return search_.get();
}

// --- the clip area ---

PreviewPlayerOutlet* BrowserWindow::previewPlayer()
{
    return &clipArea_->preview();
}

// The clip area is itself the scroll, table and preview container outlet: clipsScroll, clipsTable
// and previewContainer return the same object through different base classes.
ClipsScrollOutlet* BrowserWindow::clipsScroll()
{
    return clipArea_;
}

// Null until attachClips has run, as the clip area has no grid before that, so callers have to
// check.
ClipsGridOutlet* BrowserWindow::clipsGrid()
{
    return clipArea_->grid();
}

ClipsTableOutlet* BrowserWindow::clipsTable()
{
    return clipArea_;
}

PreviewContainerOutlet* BrowserWindow::previewContainer()
{
    return clipArea_;
}

AppKit::ArrayController<std::shared_ptr<LumoSubclip>>* BrowserWindow::inOutController()
{
    return &clipArea_->preview().inOutPointsController();
}

// The controller is passed on by reference and by pointer, not owned. It must stay alive until
// detachClips has been called.
void BrowserWindow::attachClips(AppKit::ArrayController<std::shared_ptr<LumoMediaObject>>& controller,
                                ClipAreaActions actions)
{
    clipArea_->attachClips(controller, std::move(actions));
    statusPopUp_->setClipsController(&controller);
    list_->setFilesController(&controller);
}

// Clears the pointers in the pop-up and the sources table first, then lets the clip area go.
void BrowserWindow::detachClips()
{
    statusPopUp_->setClipsController(nullptr);
    list_->setFilesController(nullptr);
    clipArea_->detachClips();
}

// May be called again to change the handlers; the filter is installed only the first time. With no
// application object yet, filtering_ stays false and a later call tries again.
void BrowserWindow::setKeyHandlers(std::function<bool(AppKit::KeyEvent const&)> keyDown,
                                   std::function<void(AppKit::KeyEvent const*)> flagsChanged)
{
    keyDown_ = std::move(keyDown);
    flagsChanged_ = std::move(flagsChanged);
    // The application's filter sees a key before the view with the focus
    // does, as the window's own handling must.
    if (!filtering_ && QApplication::instance() != nullptr) {
        QApplication::instance()->installEventFilter(this);
        filtering_ = true;
    }
}

// Sees the events of the whole application and sorts out the key events for this window. Returning
// true consumes the event; false, or the base class's answer, lets it travel on to its widget.
bool BrowserWindow::eventFilter(QObject* watched, QEvent* event)
{
    // This test must come first: the cast to QKeyEvent below relies on it.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QMainWindow::eventFilter(watched, event);
    auto* const widget = qobject_cast<QWidget*>(watched);
    // Qt delivers a key to the native QWindow before the widget with the focus; that is no
    // QWidget, so the cast gives null and the delivery is passed over. Widgets of other windows,
    // open menus among them, fail the window() test.
    if (widget == nullptr || widget->window() != this)
        return QMainWindow::eventFilter(watched, event);
    auto const& key = static_cast<QKeyEvent const&>(*event);
    bool const modifier = key.key() == Qt::Key_Shift || key.key() == Qt::Key_Control || key.key() == Qt::Key_Alt ||
                          key.key() == Qt::Key_Meta || key.key() == Qt::Key_Super_L || key.key() == Qt::Key_Super_R;
    if (modifier) {
        if (flagsChanged_) {
            AppKit::KeyEvent flags;
            // Qt gives the modifiers as they stand just after the event, so pressing Shift reports
            // it held and letting it go reports it released. Both the press and the release come
            // through here.
            flags.modifierFlags = AppKit::modifierFlagsForQt(key.modifiers());
            flagsChanged_(&flags);
        }
        // The handler only observes modifiers, so the view still gets the key.
        return false;
    }
    // The sources table takes its keys itself but Tab's.
    if (event->type() == QEvent::KeyPress && (widget == list_ || widget->parentWidget() == list_) &&
        !LumoSourcesTableView::sendEventKeyDownFilter(key))
        return QMainWindow::eventFilter(watched, event);
    // Auto-repeated presses are presses too; a release is the view's.
    if (event->type() == QEvent::KeyPress && keyDown_ && keyDown_(AppKit::keyEventFromQt(key)))
        return true;
    return QMainWindow::eventFilter(watched, event);
}
