#include "ConverterApplication/interface/browser/BrowserWindow.h"

#include "ConverterApplication/interface/BrowserClipArea.h"
#include "ConverterApplication/interface/clipsview/LumoFilesScrollView.h"
#include "ConverterApplication/interface/splits/LumoSplitView.h"
#include "ConverterApplication/interface/controls/LumoMetadataStatusPopUp.h"
#include "ConverterApplication/interface/controls/LumoSegmentedControl.h"
#include "ConverterApplication/interface/sources/LumoSourcesTableView.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/interface/player/LumoPreviewPlayerWidget.h"
#include "ConverterApplication/core/media/clips/LumoLibrary.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "Platform/AppKit/ArrayControllerTableModel.h"
#include "Platform/AppKit/QtMenuBinding.h"
#include "Platform/AppKit/KeyCodes.h"
#include "Foundation/Bundle.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

class BrowserWindow::Button : public ButtonOutlet {
public:
    explicit Button(QPushButton* button) : button_(button)
    {
        // The modifiers of the event that pressed it: the click's, also when
        // a test sends the click.
        QObject::connect(button_, &QPushButton::clicked, [this] {
            if (action_)
                action_(AppKit::modifierFlagsForQt(QGuiApplication::keyboardModifiers()));
        });
    }
    void setTitle(std::string const& title) override { button_->setText(QString::fromStdString(title)); }
    std::string title() const override { return button_->text().toStdString(); }
    void setEnabled(bool enabled) override { button_->setEnabled(enabled); }
    bool isEnabled() const override { return button_->isEnabled(); }
    void setAction(std::function<void()> action) override
    {
        action_ = nullptr;
        if (action)
            action_ = [action = std::move(action)](std::uint64_t) { action(); };
    }
    void setModifiedAction(std::function<void(std::uint64_t)> action) override { action_ = std::move(action); }

private:
    QPushButton* button_;
    std::function<void(std::uint64_t)> action_;
};

// The search field tells the delegate its text as it is typed; the text the
// delegate shows back is set quietly. The leading icon pops up the menu of
// fields under the field.
class BrowserWindow::SearchField : public SearchFieldOutlet {
public:
    SearchField(QLineEdit* field, QLabel* status, BrowserWindow& window)
        : field_(field), status_(status), window_(window)
    {
        QObject::connect(field_, &QLineEdit::textChanged, [this](QString const& text) {
            if (handler_)
                handler_(text.toStdString());
        });
        QIcon const icon =
            QIcon::fromTheme("edit-find", field_->style()->standardIcon(QStyle::SP_FileDialogContentsView));
        QAction* const opener = field_->addAction(icon, QLineEdit::LeadingPosition);
        opener->setObjectName("searchMenuButton");
        QObject::connect(opener, &QAction::triggered, [this] {
            if (menu_)
                menu_->popup(field_->mapToGlobal(field_->rect().bottomLeft()));
        });
        // Escape ends the search, as the clear button does.
        auto* const escape = new QShortcut(QKeySequence(Qt::Key_Escape), field_, nullptr, nullptr, Qt::WidgetShortcut);
        QObject::connect(escape, &QShortcut::activated, field_, [this] { field_->clear(); });
    }
    void setTextHandler(std::function<void(std::string const&)> handler) override { handler_ = std::move(handler); }
    void setText(std::string const& text) override
    {
        QString const shown = QString::fromStdString(text);
        if (field_->text() == shown)
            return;
        QSignalBlocker const quiet(field_);
        field_->setText(shown);
    }
    void setPlaceholderText(std::string const& text) override
    {
        field_->setPlaceholderText(QString::fromStdString(text));
    }
    void setSearchMenu(std::shared_ptr<AppKit::Menu> menu) override
    {
        delete menu_;
        menu_ = nullptr;
        if (!menu)
            return;
        // The binding is the QMenu's child and goes with it.
        menu_ = new QMenu(field_);
        new AppKit::QtMenuBinding(std::move(menu), menu_);
    }
    void setStatusText(std::string const& text) override
    {
        status_->setText(QString::fromStdString(text));
        window_.setSearchStatusString(text);
    }

private:
    QLineEdit* field_;
    QLabel* status_;
    BrowserWindow& window_;
    QMenu* menu_ = nullptr;
    std::function<void(std::string const&)> handler_;
};

namespace {

// The ring drawn inside the sources list while files are dragged over the
// window, in the highlight colour, three points wide.
class DropHighlight : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QPen pen(palette().color(QPalette::Highlight));
        pen.setWidth(3);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
};

// What the window's own pane states: the preview keeps room for its
// controller bar, and may be closed (the sources table speaks for itself).
struct BrowserPaneConstraints : LumoSplitViewChildConstraints {
    BrowserPaneConstraints(double width, double height) : minimum{width, height} {}
    bool splitViewChildCanCollapse() const override { return true; }
    LumoSplitViewChildSize splitViewChildMinimumSize() const override { return minimum; }
    LumoSplitViewChildSize minimum;
};

BrowserPaneConstraints const browserPreviewPane(0, 120);

} // namespace

BrowserWindow::BrowserWindow()
{
    setObjectName("browser");
    setTitle("Vorn Skiffa");
    resize(1024, 640);
    // The list shows the delegate's selection, which may be empty: after
    // the selected source is removed, none is selected, not its neighbour.
    sources_.setAvoidsEmptySelection(false);

    auto* const split = new LumoSplitView(Qt::Horizontal, this);
    split->setObjectName("split");
    auto* const pane = new QWidget(split);
    pane->setObjectName("sourcesPane");
    auto* const column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    list_ = new LumoSourcesTableView(sources_, pane);
    // Add and Eject/Remove side by side under the list.
    auto* const buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* const add = new QPushButton(pane);
    add->setObjectName("addSource");
    add->setEnabled(false);
    auto* const button = new QPushButton(pane);
    button->setObjectName("ejectRemove");
    button->setEnabled(false);
    // The Add button takes what room Remove leaves: the pane keeps the
    // narrowest width it had with Remove alone.
    add->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    buttons->addWidget(add, 1);
    buttons->addWidget(button, 1);
    column->addWidget(list_);
    column->addLayout(buttons);
    button_ = std::make_unique<Button>(button);
    addButton_ = std::make_unique<Button>(add);
    // The drop highlight: a frame over the list in the highlight colour,
    // which lets the pointer through to the list under it.
    dropHighlight_ = new DropHighlight(list_);
    dropHighlight_->setObjectName("dropHighlight");
    dropHighlight_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dropHighlight_->hide();
    clipArea_ = new BrowserClipArea(split);
    split->addWidget(pane);
    split->addWidget(clipArea_);
    split->setStretchFactor(1, 3);
    split->setSubviewOneSizeDelegate(list_);
    split->setSubviewTwoSizeDelegate(clipArea_);
    clipArea_->setSubviewOneSizeDelegate(&clipArea_->clipsScrollView());
    clipArea_->setSubviewTwoSizeDelegate(&browserPreviewPane);
    setCentralWidget(split);
    // The import button at the window's foot, right, under the clips; the
    // delegate gives it its title, state and action.
    auto* const import = new QPushButton(this);
    import->setObjectName("importButton");
    import->setEnabled(false);
    statusBar()->setSizeGripEnabled(false);
    // What an add or a drop has to tell, at the left of the foot.
    statusMessage_ = new QLabel(this);
    statusMessage_->setObjectName("statusMessage");
    statusBar()->addWidget(statusMessage_, 1);
    statusBar()->addPermanentWidget(import);
    importButton_ = std::make_unique<Button>(import);

    reloadSources();
    sourcesSelectionBinding_ = sources_.addObserver(AppKit::SelectionKey, [this](Foundation::Observable::Change const&) {
        if (showingDelegateSelection_ || !sourcesLink_.select)
            return;
        sourcesLink_.select(sources_.selectedObjects(), list_->handlingKeyEvent()   ? SourcesSelectionEvent::Key
                                                        : list_->handlingUIEvent() ? SourcesSelectionEvent::Click
                                                                                   : SourcesSelectionEvent::None);
    });

    // The search field with its status line: the view of the toolbar's
    // search item.
    auto* const searchView = new QWidget(this);
    searchView->setObjectName("searchView");
    auto* const searchRow = new QHBoxLayout(searchView);
    searchRow->setContentsMargins(0, 0, 0, 0);
    auto* const status = new QLabel(searchView);
    status->setObjectName("searchStatus");
    // The count the search shows has a room of its own, as wide as a count
    // of five figures: the toolbar item keeps the size it is made with, so
    // a count that took its room from the field would push the field's end
    // (and its clear button) out of sight, and the field would move as the
    // count came and went.
    QString const widestCount =
        QString::fromStdString(Foundation::Bundle::main().localizedString("<not localized - %d clips>"))
            .replace("%d", "99999");
    status->setMinimumWidth(status->fontMetrics().horizontalAdvance(widestCount));
    status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* const field = new QLineEdit(searchView);
    field->setObjectName("search");
    field->setClearButtonEnabled(true);
    field->setMinimumWidth(160);
    field->setMaximumWidth(260);
    // The status pop-up sets the status of the selected clips.
    statusPopUp_ = new LumoMetadataStatusPopUp(searchView);
    searchRow->addWidget(statusPopUp_);
    searchRow->addWidget(status);
    searchRow->addWidget(field);
    search_ = std::make_unique<SearchField>(field, status, *this);
    setUpKeysAndToolbar();

    // Which source is selected and what it holds are the delegate's; the
    // window knows the sources listed and the search typed.
    clipArea_->setPlaceholderFacts([this, field] {
        LumoPlaceholderFacts facts;
        facts.hasArrangedSources = !sources_.arrangedObjects().empty();
        facts.hasSelectedSource = true;
        facts.selectedSourceHasFiles = true;
        facts.searchString = field->text().toStdString();
        return facts;
    });
    clipArea_->clipsScrollView().checkShouldDisplayPlaceholderView();
    split->setAutosaveLayoutName("SourcesSplitView");
    clipArea_->setAutosaveLayoutName("PreviewSplitView");
    clipArea_->previewContentView().setAutosaveLayoutName("PreviewContentView");
}

BrowserWindow::~BrowserWindow()
{
    // The table watches the sources controller, which goes before the
    // window's child widgets do.
    sources_.removeObserver(sourcesSelectionBinding_);
    delete list_;
    list_ = nullptr;
}

void BrowserWindow::reloadSources()
{
    {
        // The list's own selection follows the content; the delegate's stays.
        showingDelegateSelection_ = true;
        sources_.setContent(LumoLibrary::sharedLibrary().sources());
        showingDelegateSelection_ = false;
    }
    if (sourcesLink_.selected)
        sourcesSelectionChanged();
    list_->reloadData();
    clipArea_->clipsScrollView().checkShouldDisplayPlaceholderView();
}

void BrowserWindow::setRowSeparator(int row)
{
    separator_ = row;
    list_->setRowSeparator(row);
}

ButtonOutlet* BrowserWindow::ejectRemoveButton()
{
    return button_.get();
}

ButtonOutlet* BrowserWindow::addSourceButton()
{
    return addButton_.get();
}

void BrowserWindow::setDropHandler(std::function<void(std::vector<std::string> const& paths)> handler)
{
    dropHandler_ = std::move(handler);
    setAcceptDrops(dropHandler_ != nullptr);
}

void BrowserWindow::showStatusMessage(std::string const& text)
{
    statusMessage_->setText(QString::fromStdString(text));
    statusMessage_->setToolTip(QString::fromStdString(text));
}

std::vector<std::string> BrowserWindow::droppedLocalPaths(QMimeData const* data)
{
    std::vector<std::string> paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    for (QUrl const& url : data->urls()) {
        // Only the files of this machine: a remote URL names nothing here.
        if (!url.isLocalFile() || url.hasQuery() || url.hasFragment())
            continue;
        std::string const path = url.toLocalFile().toStdString();
        if (!path.empty() && path.front() == '/' && path.find('\0') == std::string::npos)
            paths.push_back(path);
    }
    return paths;
}

void BrowserWindow::showDropHighlight(bool shown)
{
    if (dropHighlight_ == nullptr)
        return;
    if (shown) {
        dropHighlight_->setGeometry(list_->rect());
        dropHighlight_->raise();
    }
    dropHighlight_->setVisible(shown);
}

void BrowserWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!dropHandler_ || droppedLocalPaths(event->mimeData()).empty())
        return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    showDropHighlight(true);
}

void BrowserWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (!dropHandler_ || droppedLocalPaths(event->mimeData()).empty())
        return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void BrowserWindow::dragLeaveEvent(QDragLeaveEvent* event)
{
    showDropHighlight(false);
    event->accept();
}

void BrowserWindow::dropEvent(QDropEvent* event)
{
    showDropHighlight(false);
    std::vector<std::string> const paths = droppedLocalPaths(event->mimeData());
    if (!dropHandler_ || paths.empty())
        return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // After the drag ends: adding may show a progress sheet, which must not
    // run inside the drag's own event.
    QTimer::singleShot(0, this, [this, paths] {
        if (dropHandler_)
            dropHandler_(paths);
    });
}

ButtonOutlet* BrowserWindow::importButton()
{
    return importButton_.get();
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

ClipsScrollOutlet* BrowserWindow::clipsScroll()
{
    return clipArea_;
}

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

AppKit::ArrayController<std::shared_ptr<LumoEssenceMark>>* BrowserWindow::essenceMarksController()
{
    return &clipArea_->preview().essenceMarksController();
}

void BrowserWindow::attachClips(AppKit::ArrayController<std::shared_ptr<LumoMediaObject>>& controller,
                                ClipAreaActions actions)
{
    clipArea_->attachClips(controller, std::move(actions));
    attachFullScreen(&controller);
    statusPopUp_->setClipsController(&controller);
    list_->setFilesController(&controller);
}

void BrowserWindow::detachClips()
{
    attachFullScreen(nullptr);
    statusPopUp_->setClipsController(nullptr);
    list_->setFilesController(nullptr);
    clipArea_->detachClips();
}

void BrowserWindow::attachSourcesSelection(SourcesSelectionLink link)
{
    sourcesLink_ = std::move(link);
    list_->setContextualMenuProvider(sourcesLink_.contextualMenu);
    if (sourcesLink_.selected)
        sourcesSelectionChanged();
}

void BrowserWindow::sourcesSelectionChanged()
{
    if (!sourcesLink_.selected)
        return;
    std::vector<std::shared_ptr<MXFSource>> const selected = sourcesLink_.selected();
    if (selected == sources_.selectedObjects())
        return;
    showingDelegateSelection_ = true;
    sources_.setSelectedObjects(selected);
    showingDelegateSelection_ = false;
}

int BrowserWindow::focusedBrowserView()
{
    // The window's focus child, which it keeps while another window is
    // active (a menu open over it).
    QWidget* const focus = focusWidget();
    auto const holds = [focus](QWidget const* view) { return focus && view && (view == focus || view->isAncestorOf(focus)); };
    if (holds(list_))
        return 1;
    if (holds(clipArea_->grid()))
        return 2;
    if (holds(&clipArea_->table()))
        return 3;
    return 0;
}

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
