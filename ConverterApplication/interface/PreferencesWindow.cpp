/*
 * Lays out the preferences window by hand, with four tab pages and an edit sheet for preview
 * applications, and ties its controls to keys of the user defaults. A stored value reaches its
 * control through an observer, and a user's change goes back to the defaults or to the controller.
 * The controller in turn drives the window through its outlet methods, which refill labels, the
 * pop-up and the applications table. The last part builds the controller's environment from the
 * app delegate, the shared cache and the open panels, and registers the factory that hands the
 * delegate a handle on that controller.
 */
#include "ConverterApplication/interface/PreferencesWindow.h"

#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"
#include "ConverterApplication/interface/dialogs/LumoOpenPanelUtilities.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/shell/LumoAppDelegate.h"
#include "ConverterApplication/shell/LumoDelegateControllers.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterLibrary/LumoVolumeUtilities.h"
#include "Platform/AppKit/Application.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QUrl>

#include <cctype>
#include <cmath>
#include <stdexcept>

// The pop-up rebuilds its menu each time it is about to open.
class PreferencesApplicationPopup : public QComboBox {
public:
    PreferencesApplicationPopup(LumoPreferencesController& controller, QWidget* parent)
        : QComboBox(parent), controller_(controller)
    {
    }
    void showPopup() override
    {
        // The refresh has to come before the base call, which opens the list with whatever items
        // the box holds at that moment.
        controller_.updatePreviewApplicationPopup();
        QComboBox::showPopup();
    }

private:
    LumoPreferencesController& controller_;
};

// The edit sheet's table: desktop entries dropped from another application
// between its rows join the list there.
class PreferencesApplicationsTable : public QTableWidget {
public:
    PreferencesApplicationsTable(LumoPreferencesController& controller, QWidget* parent)
        : QTableWidget(0, 2, parent), controller_(controller)
    {
        // An item view gets its drag events through its viewport, so both must accept drops.
        // DropOnly keeps the rows themselves from being dragged out.
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DropOnly);
    }

    // The drop a pointer at that point makes: the row before which it goes,
    // and whether it is on a row rather than between two.
    LumoPreferencesController::Drop dropAt(QMimeData const* data, QPoint point, bool fromThisProcess) const
    {
        LumoPreferencesController::Drop drop;
        drop.fromThisProcess = fromThisProcess;
        // URLs that are not local files are skipped, so a dragged web link gives a drop with no
        // paths. The drop is still returned, and the controller decides what to make of it.
        if (data != nullptr)
            for (QUrl const& url : data->urls())
                if (url.isLocalFile())
                    drop.paths.push_back(url.toLocalFile().toStdString());
        QModelIndex const index = indexAt(point);
        // A point on no cell, such as the space below the last row, means an append. In an empty
        // table that is row 0.
        if (!index.isValid()) {
            drop.row = rowCount();
            return drop;
        }
        QRect const rect = visualRect(index);
        // The top and bottom quarters of a row, at least 2 pixels each, count as the gaps beside
        // it. For row 3, 30 pixels high with its top at 0, the margin is 7: y 0 to 6 gives row 3,
        // y 23 to 29 gives row 4, and 7 to 22 is on row 3 itself.
        int const margin = std::max(2, rect.height() / 4);
        if (point.y() < rect.top() + margin)
            drop.row = index.row();
        else if (point.y() > rect.bottom() - margin)
            drop.row = index.row() + 1;
        else {
            drop.row = index.row();
            drop.onRow = true;
        }
        return drop;
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // Entering is judged by the presence of URLs alone. Whether the position suits is asked
        // anew on each move, since the answer can change from row to row.
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        // Qt gives a source object only for drags begun in this application, so a non-null source
        // marks the drop as coming from this process.
        if (controller_.validateDrop(dropAt(event->mimeData(), event->position().toPoint(), event->source() != nullptr))) {
            // The action is set to copy whatever the source proposed, so that a file manager
            // offering a move is not told that its file has been moved away.
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else
            event->ignore();
    }
    void dropEvent(QDropEvent* event) override
    {
        // The drop is worked out again from the release point in the same way as during the move,
        // and the event is accepted only if the controller takes it.
        if (controller_.acceptDrop(dropAt(event->mimeData(), event->position().toPoint(), event->source() != nullptr))) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else
            event->ignore();
    }

private:
    LumoPreferencesController& controller_;
};

PreferencesTrackingSlider::PreferencesTrackingSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    // The hooks are tested when the signal arrives, not when it is connected, because the owner
    // assigns them after construction and may leave them empty. Qt sends these signals for
    // dragging the handle; changes by keyboard or wheel arrive through valueChanged alone.
    QObject::connect(this, &QSlider::sliderPressed, this, [this] {
        if (didBeginTracking)
            didBeginTracking();
    });
    QObject::connect(this, &QSlider::sliderReleased, this, [this] {
        if (didEndTracking)
            didEndTracking();
    });
}

// The observers of the controls' keys: each control shows its key's value
// and stores what the user sets.
struct PreferencesWindow::Bindings {
    // Held by reference, so the defaults must outlive the bindings.
    Foundation::UserDefaults& defaults;
    // The observations are kept here for as long as the controls should follow their keys; the
    // window's destructor clears them.
    std::vector<Foundation::UserDefaults::Observation> observations;

    // Runs the update once at once, so the control starts with the stored value, and again on each
    // change of the key. The update must therefore be callable as soon as it is passed in, with
    // its widgets already made.
    void observe(char const* key, std::function<void()> update)
    {
        update();
        observations.push_back(
            defaults.addObserver(key, [update](Foundation::UserDefaults::Change const&) { update(); }));
    }
    // Binds both ways. The key is captured as a bare pointer, so it must outlive the box; the
    // callers pass string literals.
    void checkBox(QCheckBox* box, char const* key)
    {
        observe(key, [this, box, key] {
            // Without the blocker, showing a stored value would emit toggled and write that same
            // value back to the defaults.
            QSignalBlocker const blocker(box);
            box->setChecked(defaults.boolForKey(key));
        });
        QObject::connect(box, &QCheckBox::toggled, box,
                         [this, key](bool on) { defaults.setObject(Foundation::Value(on), key); });
    }
    // A folder shown as stored; it is set through its chooser.
    void folderField(QLineEdit* field, char const* key)
    {
        // The binding goes one way, and a key without a string shows as an empty field. Signals
        // stay on here because the folder row relies on textChanged to update its tool tip and
        // cursor.
        observe(key, [this, field, key] {
            field->setText(QString::fromStdString(defaults.stringForKey(key).value_or(std::string())));
        });
    }
    void label(QLabel* shown, char const* key)
    {
        observe(key, [this, shown, key] {
            shown->setText(QString::fromStdString(defaults.stringForKey(key).value_or(std::string())));
        });
    }
};

namespace {

constexpr int kPreferencesWindowWidth = 560;
// The vertical step between rows, counted from a first row at 20: row 4 starts at 20 + 4 * 30 =
// 140.
constexpr int kPreferencesRow = 30;

// The page becomes the button's parent and so deletes it. The title is localized here, whereas
// preferencesLabel takes text that is ready to show. The wrapping lambda drops the checked flag
// that clicked carries.
QPushButton* preferencesButton(QWidget* page, char const* title, char const* name, QRect frame,
                               std::function<void()> action)
{
    auto* const button = new QPushButton(QString::fromStdString(lumoLocalized(title)), page);
    button->setObjectName(name);
    button->setGeometry(frame);
    QObject::connect(button, &QPushButton::clicked, button, [action] { action(); });
    return button;
}

QLabel* preferencesLabel(QWidget* page, std::string const& text, char const* name, QRect frame)
{
    auto* const label = new QLabel(QString::fromStdString(text), page);
    label->setObjectName(name);
    label->setGeometry(frame);
    label->setWordWrap(true);
    return label;
}

// A folder's row: its label, the folder as stored (set through its
// chooser) and the button that runs the chooser.
QLineEdit* preferencesFolderRow(QWidget* page, char const* title, std::string const& name, std::function<void()> choose)
{
    preferencesLabel(page, lumoLocalized(title), (name + "Label").c_str(), {20, 20, 120, 24});
    auto* const folder = new QLineEdit(page);
    folder->setObjectName(QString::fromStdString(name));
    folder->setGeometry(140, 20, 270, 24);
    folder->setReadOnly(true);
    // A path longer than the field shows its end (the cursor stands there
    // once it is set) and whole in the tool tip.
    QObject::connect(folder, &QLineEdit::textChanged, folder, [folder](QString const& text) {
        folder->setToolTip(text);
        folder->setCursorPosition(int(text.size()));
    });
    // The object names derive from the row's name: "cacheFolder" gives the label
    // "cacheFolderLabel" and the button "chooseCacheFolder". The name must not be empty, or
    // substr(1) would throw.
    std::string const button = "choose" + std::string(1, char(std::toupper(name[0]))) + name.substr(1);
    preferencesButton(page, "<not localized - Choose...>", button.c_str(), {420, 18, 100, 28}, std::move(choose));
    return folder;
}

QCheckBox* preferencesCheckBox(QWidget* page, char const* title, char const* name, int top)
{
    auto* const box = new QCheckBox(QString::fromStdString(lumoLocalized(title)), page);
    box->setObjectName(name);
    box->setGeometry(20, top, kPreferencesWindowWidth - 60, 24);
    return box;
}

// The window goes key: the controller fits it and counts the cache.
class PreferencesWindowKeyDelegate : public AppKit::WindowDelegate {
public:
    explicit PreferencesWindowKeyDelegate(LumoPreferencesController& controller) : controller_(controller) {}
    void windowDidBecomeKey(AppKit::Window&) override { controller_.windowDidBecomeKey(); }

private:
    LumoPreferencesController& controller_;
};

} // namespace

// The bindings are made in the initializer list because the tab builders called below already
// register observers with them.
PreferencesWindow::PreferencesWindow(LumoPreferencesController& controller)
    : controller_(controller), bindings_(new Bindings{controller.defaults().userDefaults(), {}})
{
    setObjectName("preferences");
    setTitle(lumoLocalized("<not localized - Preferences>"));
    auto* const content = new QWidget(this);
    setCentralWidget(content);
    tabs_ = new QTabWidget(content);
    tabs_->setObjectName("preferencesTabs");
    tabs_->setGeometry(10, 10, kPreferencesWindowWidth - 20, 360);
    struct Tab {
        char const* title;
        char const* name;
        void (PreferencesWindow::*build)(QWidget*);
    };
    // The order here fixes the indexes that selectTab takes: 0 General, 1 Cache, 2 Import and 3
    // Export.
    Tab const tabs[] = {
        {"<not localized - General>", "generalTab", &PreferencesWindow::buildGeneralTab},
        {"<not localized - Cache>", "cacheTab", &PreferencesWindow::buildCacheTab},
        {"<not localized - Import>", "importTab", &PreferencesWindow::buildImportTab},
        {"<not localized - Export>", "exportTab", &PreferencesWindow::buildExportTab},
    };
    for (Tab const& tab : tabs) {
        auto* const page = new QWidget;
        page->setObjectName(tab.name);
        (this->*tab.build)(page);
        tabs_->addTab(page, QString::fromStdString(lumoLocalized(tab.title)));
    }
    buildEditSheet();
    resize(kPreferencesWindowWidth, 400);
    // Connected once the pages are in and the window has its size. Adding the first tab to an
    // empty tab widget already emits currentChanged, which would otherwise run the fit in the
    // middle of construction.
    QObject::connect(tabs_, &QTabWidget::currentChanged, this, [this](int) { fitToSelectedTab(); });
    windowDelegate_ = std::make_shared<PreferencesWindowKeyDelegate>(controller_);
    setDelegate(windowDelegate_);
    // The close button hides the window and lets the cache purge; Escape
    // closes it too, as it closes dialogs on this desktop.
    setCloseAction([this] { controller_.closePreferencesWindow(); });
    auto* const escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // With this context the shortcut works whichever control of the window has the focus.
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, this, [this] { controller_.closePreferencesWindow(); });
}

PreferencesWindow::~PreferencesWindow()
{
    // No observer may reach the widgets while they go.
    bindings_->observations.clear();
}

void PreferencesWindow::buildGeneralTab(QWidget* page)
{
    preferencesLabel(page, lumoLocalized("<not localized - Preview Application:>"), "previewApplicationLabel",
                     {20, 20, 160, 24});
    popup_ = new PreferencesApplicationPopup(controller_, page);
    popup_->setObjectName("previewApplication");
    popup_->setGeometry(190, 20, 260, 26);
    // The activated signal comes from a user's choice and not from setCurrentIndex, so refilling
    // the menu is not taken for a choice. The index counts separators too, and so matches the
    // position in the item list last passed to setPreviewApplicationMenu.
    QObject::connect(popup_, &QComboBox::activated, popup_,
                     [this](int index) { controller_.previewApplicationItemChosen(index); });

    preferencesLabel(page, lumoLocalized("<not localized - Thumbnail Size:>"), "thumbnailMagnificationLabel",
                     {20, 20 + kPreferencesRow * 2, 160, 24});
    slider_ = new PreferencesTrackingSlider(page);
    slider_->setObjectName("thumbnailMagnification");
    slider_->setGeometry(190, 20 + kPreferencesRow * 2, 260, 24);
    // Hundredths of the magnification, from half size to twice the size.
    slider_->setRange(50, 200);
    // Rounding matters here: 1.15 * 100 is slightly below 115 in binary floating point, and a
    // plain cast would give 114. A stored value beyond the range is shown at the nearest end, and
    // the blocker keeps that clamped value from being stored.
    bindings_->observe("ThumbnailMagnification", [this] {
        QSignalBlocker const blocker(slider_);
        slider_->setValue(static_cast<int>(std::lround(bindings_->defaults.doubleForKey("ThumbnailMagnification") * 100)));
    });
    // The way back divides by 100, so 125 is stored as 1.25. The store sets off the observer
    // above, which sets the same position with signals blocked, and the round ends there.
    QObject::connect(slider_, &QSlider::valueChanged, slider_, [this](int value) {
        bindings_->defaults.setObject(Foundation::Value(value / 100.0), "ThumbnailMagnification");
    });
    slider_->didBeginTracking = [this] { controller_.sliderDidBeginTracking(); };
    slider_->didEndTracking = [this] { controller_.sliderDidEndTracking(); };

    bindings_->checkBox(preferencesCheckBox(page, "<not localized - Add files automatically>", "autoAddFiles",
                                            20 + kPreferencesRow * 4),
                        "AutoAddFiles");
    bindings_->checkBox(preferencesCheckBox(page, "<not localized - Show offline discs>", "showOfflineDiscs",
                                            20 + kPreferencesRow * 5),
                        "ShowOfflineDiscs");
}

void PreferencesWindow::buildCacheTab(QWidget* page)
{
    QLineEdit* const folder =
        preferencesFolderRow(page, "<not localized - Cache Folder:>", "cacheFolder", [this] { controller_.chooseCacheDirectory(); });
    bindings_->folderField(folder, "PersistentRootDirectory");

    preferencesLabel(page, lumoLocalized("<not localized - Limit (percent of disk):>"), "cacheLimitLabel",
                     {20, 20 + kPreferencesRow * 2, 180, 24});
    auto* const limit = new QLineEdit(page);
    limit->setObjectName("cacheLimit");
    limit->setGeometry(200, 20 + kPreferencesRow * 2, 60, 24);
    // Accepts whole percentages from 0 to 100. The line edit is the validator's parent and deletes
    // it.
    limit->setValidator(new QDoubleValidator(0, 100, 0, limit));
    // The number is shown without decimals, so a stored 12.7 appears as 13. Showing it stores
    // nothing; the defaults keep 12.7 until an edit is finished.
    bindings_->observe("PersistentSpaceLimitPercentage", [this, limit] {
        QSignalBlocker const blocker(limit);
        limit->setText(QString::number(bindings_->defaults.doubleForKey("PersistentSpaceLimitPercentage"), 'f', 0));
    });
    // The value is stored when editing ends, by Return or loss of focus, and not at each
    // keystroke, so that typing 50 does not set a limit of 5 on the way.
    QObject::connect(limit, &QLineEdit::editingFinished, limit, [this, limit] {
        bool valid = false;
        double const percentage = limit->text().toDouble(&valid);
        if (valid && percentage >= 0 && percentage <= 100)
            controller_.defaults().setPersistentSpaceLimitPercentage(percentage);
    });
    limitDisplay_ = preferencesLabel(page, "", "cacheLimitDisplay", {270, 20 + kPreferencesRow * 2, 80, 24});
    explainDisplay_ = preferencesLabel(page, "", "cacheExplanation", {20, 20 + kPreferencesRow * 3, 500, 48});
    availableDisplay_ = preferencesLabel(page, "", "cacheAvailable", {20, 20 + kPreferencesRow * 5, 500, 24});
    // Unlike the three labels above, this one is filled through setCacheInfoText and has no
    // display name in displayValueChanged.
    cacheInfo_ = preferencesLabel(page, "", "cacheInfo", {20, 20 + kPreferencesRow * 6, 380, 24});
    preferencesButton(page, "<not localized - Clear Cache>", "clearCache", {400, 18 + kPreferencesRow * 6, 120, 28},
                      [this] { controller_.clearCache(); });
    // This must follow the creation of the three labels, because displayValueChanged writes
    // through their pointers.
    for (char const* name : {kLumoPersistentSpaceLimitDisplay, kLumoPersistentSpaceLimitExplainDisplay,
                             kLumoAvailableSpaceDisplay})
        displayValueChanged(name);
}

void PreferencesWindow::buildImportTab(QWidget* page)
{
    QLineEdit* const folder =
        preferencesFolderRow(page, "<not localized - Import Folder:>", "importFolder", [this] { controller_.chooseImportDirectory(); });
    bindings_->folderField(folder, "ImportDirectory");

    preferencesLabel(page, lumoLocalized("<not localized - Import Format:>"), "importFormatLabel",
                     {20, 20 + kPreferencesRow, 120, 24});
    auto* const format = new QComboBox(page);
    format->setObjectName("importFormat");
    format->setGeometry(140, 20 + kPreferencesRow, 200, 26);
    // The format's number is the item's data: 1 full resolution, 2 proxy.
    format->addItem(QString::fromStdString(lumoLocalized("<not localized - Full Resolution>")), 1);
    format->addItem(QString::fromStdString(lumoLocalized("<not localized - Proxy>")), 2);
    // The stored number is looked up in the item data, so 2 selects index 1. A number that no item
    // carries makes findData return -1, which leaves the box without a selection.
    bindings_->observe("ImportFormat", [this, format] {
        QSignalBlocker const blocker(format);
        format->setCurrentIndex(format->findData(static_cast<int>(bindings_->defaults.integerForKey("ImportFormat"))));
    });
    // The item's data is stored and not its index, so choosing the first entry writes 1. New
    // entries can thus be put in any order as long as their numbers stay the same.
    QObject::connect(format, &QComboBox::activated, format, [this, format](int index) {
        bindings_->defaults.setObject(Foundation::Value(format->itemData(index).toInt()), "ImportFormat");
    });

    struct Option {
        char const* title;
        char const* name;
        char const* key;
    };
    Option const options[] = {
        {"<not localized - Convert to the import folder>", "convertToOutputDirectory", "ConvertToOutputDirectory"},
        {"<not localized - Use the disc name for the clips folder>", "useDiscNameForClipsFolder",
         "UseDiscNameForClipsFolder"},
        {"<not localized - Disc name in the file name>", "useDiscNameInFilename", "UseDiscNameInFilename"},
        {"<not localized - Clip title in the file name>", "useClipTitleInFilename", "UseClipTitleInFilename"},
        {"<not localized - UMID in the file name>", "useUMIDInFilename", "UseUMIDInFilename"},
        {"<not localized - Timecode in the file name>", "useTimecodeInFilename", "UseTimecodeInFilename"},
        {"<not localized - Subclip index in the file name>", "useSubclipIndexInFilename", "UseSubclipIndexInFilename"},
        {"<not localized - Overwrite existing files>", "overwriteFiles", "OverwriteFiles"},
    };
    // The boxes start at 80, below the format row, and follow in steps of 26. The eight options
    // take 80 to 262, top ends at 288, and the example label lands at 292. Another option moves
    // the label down by 26.
    int top = 20 + kPreferencesRow * 2;
    for (Option const& option : options) {
        bindings_->checkBox(preferencesCheckBox(page, option.title, option.name, top), option.key);
        top += kPreferencesRow - 4;
    }
    // The example is shown from its key and not put together here, so the label changes when a new
    // text is stored under that key.
    bindings_->label(preferencesLabel(page, "", "exampleOutputFilename", {20, top + 4, 500, 24}),
                     "ExampleOutputFilename");
}

void PreferencesWindow::buildExportTab(QWidget* page)
{
    QLineEdit* const folder =
        preferencesFolderRow(page, "<not localized - Export Folder:>", "exportFolder", [this] { controller_.chooseExportDirectory(); });
    bindings_->folderField(folder, "ExportDirectory");
}

void PreferencesWindow::buildEditSheet()
{
    sheet_ = new AppKit::Sheet(this);
    sheet_->setObjectName("previewApplicationsEditSheet");
    sheet_->resize(440, 300);
    applications_ = new PreferencesApplicationsTable(controller_, sheet_);
    applications_->setObjectName("previewApplicationsTable");
    applications_->setGeometry(10, 10, 420, 240);
    applications_->setHorizontalHeaderLabels({QString::fromStdString(lumoLocalized("<not localized - Name>")),
                                              QString::fromStdString(lumoLocalized("<not localized - Path>"))});
    applications_->horizontalHeader()->setStretchLastSection(true);
    applications_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The table emits itemChanged for items set by code as well as for edits. The flag leaves out
    // those set by previewApplicationsChanged, and the column test limits renaming to the name
    // column.
    QObject::connect(applications_, &QTableWidget::itemChanged, applications_, [this](QTableWidgetItem* item) {
        if (!fillingApplications_ && item->column() == 0)
            controller_.renameUserPreviewApplication(item->row(), item->text().toStdString());
    });
    preferencesButton(sheet_, "+", "addPreviewApplication", {10, 260, 30, 28},
                      [this] { controller_.addPreviewApplicationInEditSheet(); });
    // The row numbers are copied out before the controller is called, because a removal can lead
    // to the table being refilled, which would invalidate the model indexes. Qt promises no order
    // for the selected rows, and with nothing selected the list is empty.
    preferencesButton(sheet_, "-", "removePreviewApplication", {44, 260, 30, 28}, [this] {
        std::vector<int> rows;
        for (QModelIndex const& index : applications_->selectionModel()->selectedRows())
            rows.push_back(index.row());
        controller_.removeUserPreviewApplications(rows);
    });
    preferencesButton(sheet_, "<not localized - Done>", "closePreviewApplicationsEditSheet", {340, 260, 90, 28},
                      [this] { controller_.closePreviewApplicationsEditSheet(); });
}

// --- the outlet ------------------------------------------------------------------------------

void PreferencesWindow::showWindow()
{
    // The volume's figures change while the window is hidden.
    for (char const* name : {kLumoPersistentSpaceLimitDisplay, kLumoPersistentSpaceLimitExplainDisplay,
                             kLumoAvailableSpaceDisplay})
        displayValueChanged(name);
    // Reached through its own menu item, never the Window menu's list.
    setProperty("LumoExcludedFromWindowsMenu", true);
    // Becoming key reaches the controller's windowDidBecomeKey through the delegate set in the
    // constructor.
    makeKeyAndOrderFront();
}

void PreferencesWindow::orderOut()
{
    // The qualified name is needed: a plain orderOut() would call this method again without end.
    AppKit::Window::orderOut();
}

bool PreferencesWindow::isVisible() const
{
    return QWidget::isVisible();
}

// Takes 0 to 3 with the present tabs and throws for anything else, such as -1 or 4. Selecting the
// tab that is already current emits no currentChanged, so the fit is run directly in that case;
// otherwise the signal runs it.
void PreferencesWindow::selectTab(int index)
{
    if (index < 0 || index >= tabs_->count())
        throw std::out_of_range("No preferences tab has the index " + std::to_string(index));
    if (index == tabs_->currentIndex())
        fitToSelectedTab();
    else
        tabs_->setCurrentIndex(index);
}

// Measures the current page's children, lets tabFit work out a window height and an upward shift,
// and applies both. With no page or no result the layout stays as it is. The children really move,
// so the next call measures them from their new places.
void PreferencesWindow::fitToSelectedTab()
{
    QWidget* const page = tabs_->currentWidget();
    if (page == nullptr)
        return;
    std::vector<QWidget*> children;
    std::vector<LumoPreferencesChildFrame> frames;
    // Only direct children are measured and moved, since a widget nested in one of them travels
    // with its parent.
    for (QWidget* const child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        children.push_back(child);
        frames.push_back({child->y(), child->height()});
    }
    std::optional<LumoPreferencesTabFit> const fit = LumoPreferencesController::tabFit(frames, height());
    if (!fit)
        return;
    // The tab view takes the new height less the gap above and below it;
    // its page's children move up by the shift. Resizing keeps the top.
    tabs_->setGeometry(tabs_->x(), tabs_->y(), tabs_->width(), fit->height - LumoPreferencesController::kTabGap);
    for (QWidget* const child : children)
        child->move(child->x(), child->y() - fit->shift);
    resize(width(), fit->height);
}

void PreferencesWindow::setCacheInfoText(std::string const& text)
{
    cacheInfo_->setText(QString::fromStdString(text));
}

// Rebuilds the pop-up from the list. A separator takes an index of its own, so for an item, a
// separator and an item, selected 2 means the last one; -1 selects nothing.
void PreferencesWindow::setPreviewApplicationMenu(std::vector<LumoPreviewMenuItem> const& items, int selected)
{
    // Clearing and filling change the current index by themselves. The blocker hides these steps
    // from listeners, and the wanted index is set last, since the first item added to an empty box
    // becomes current.
    QSignalBlocker const blocker(popup_);
    popup_->clear();
    for (LumoPreviewMenuItem const& item : items) {
        if (item.separator)
            popup_->insertSeparator(popup_->count());
        else
            popup_->addItem(QString::fromStdString(item.title));
    }
    popup_->setCurrentIndex(selected);
}

// The name only says which figure has changed; the text is fetched from the controller at this
// point. A missing text empties its label, and a name other than these three is ignored.
void PreferencesWindow::displayValueChanged(std::string const& name)
{
    auto const show = [](QLabel* label, std::optional<std::string> const& text) {
        label->setText(QString::fromStdString(text.value_or(std::string())));
    };
    if (name == kLumoPersistentSpaceLimitDisplay)
        show(limitDisplay_, controller_.persistentSpaceLimitDisplay());
    else if (name == kLumoPersistentSpaceLimitExplainDisplay)
        show(explainDisplay_, controller_.persistentSpaceLimitExplainDisplay());
    else if (name == kLumoAvailableSpaceDisplay)
        show(availableDisplay_, controller_.availableSpaceDisplay());
}

void PreferencesWindow::previewApplicationsChanged()
{
    // Raised for the whole refill, so that setting the items is not reported to the controller as
    // renaming by the user.
    fillingApplications_ = true;
    Foundation::Array const list = controller_.userPreviewApplications();
    applications_->setRowCount(static_cast<int>(list.size()));
    for (std::size_t row = 0; row < list.size(); ++row) {
        // An entry that is not a dictionary still gets a row, with blank cells. Skipping it would
        // shift the rows after it, and renaming and removing pass row numbers back as positions in
        // the list.
        Foundation::Dictionary const entry =
            list[row].is<Foundation::Dictionary>() ? list[row].as<Foundation::Dictionary>() : Foundation::Dictionary{};
        int column = 0;
        for (char const* key : {"name", "path"}) {
            Foundation::Value const& value = Foundation::valueForKey(entry, key);
            auto* const item = new QTableWidgetItem(
                QString::fromStdString(value.is<std::string>() ? value.as<std::string>() : std::string()));
            // Only the name can be edited in place. The path is made read-only because the
            // itemChanged handler ignores that column, and an edit there would be shown without
            // being stored.
            if (column == 1)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            // The table takes ownership of the item and deletes the one it replaces, so a refill
            // over existing rows leaks nothing.
            applications_->setItem(static_cast<int>(row), column++, item);
        }
    }
    fillingApplications_ = false;
}

void PreferencesWindow::beginEditSheet()
{
    sheet_->beginSheet(this);
}

void PreferencesWindow::endEditSheet()
{
    sheet_->endSheet(0);
    sheet_->hide();
}

bool PreferencesWindow::editSheetIsShowing() const
{
    return sheet_->isShowing();
}

// --- the factory --------------------------------------------------------------------------------

namespace {

// The delegate's handle on the process's one controller.
class PreferencesControllerHandle : public LumoPreferencesControlling {
public:
    // The handle shares ownership, so the controller lives at least as long as the handle, and
    // dropping the handle does not end a controller that is also held elsewhere.
    explicit PreferencesControllerHandle(std::shared_ptr<LumoPreferencesController> controller)
        : controller_(std::move(controller))
    {
    }
    bool preferencesWindowIsVisible() const override { return controller_->preferencesWindowIsVisible(); }
    void switchToTab(int index) override { controller_->switchToTab(index); }
    void showPreferences() override { controller_->showPreferencesWindow(); }

private:
    std::shared_ptr<LumoPreferencesController> controller_;
};

// Fills the environment through which the controller reaches the rest of the program. Several
// hooks capture the delegate by reference, so it must outlive the controller.
std::shared_ptr<LumoPreferencesController> preferencesControllerForDelegate(LumoAppDelegate& appDelegate)
{
    LumoPreferencesController::Environment environment;
    environment.services = &appDelegate;
    environment.terminate = [] {
        if (AppKit::Application* const application = AppKit::Application::shared())
            application->terminate();
    };
    environment.sliderDidBeginTracking = [&appDelegate] { appDelegate.sliderDidBeginTracking(); };
    environment.sliderDidEndTracking = [&appDelegate] { appDelegate.sliderDidEndTracking(); };
    // The shared cache is fetched at each call and not captured, so these hooks follow whichever
    // cache exists at the time. Without one, the limit counts as not exceeded, the space used is
    // 0, and purging and clearing do nothing.
    environment.spaceLimitExceeded = [] {
        std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
        return cache && cache->persistentSpaceLimitExceeded();
    };
    environment.spaceUsed = [] {
        std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
        return cache ? cache->persistentSpaceUsed() : std::uint64_t(0);
    };
    environment.purge = [] {
        if (std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache())
            cache->purgePersistentCache();
    };
    environment.clearCache = [] {
        if (std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache())
            cache->clear();
    };
    environment.volume = [](std::string const& root) -> std::optional<LumoPreferencesController::VolumeFigures> {
        std::optional<std::uint64_t> const size = LumoVolumeUtilities::volumeSize(root);
        // What the user may write, as the source pane counts it: blocks kept for
        // the system are no room for the cache.
        std::optional<std::uint64_t> const free = LumoVolumeUtilities::volumeAvailableSpace(root);
        // Both figures or none: if either cannot be read, the controller gets no value and not a
        // half-filled pair.
        if (!size || !free)
            return std::nullopt;
        return LumoPreferencesController::VolumeFigures{*size, *free};
    };
    environment.chooseDirectory = [](std::optional<std::string> const& start) {
        return LumoOpenPanelUtilities::chooseDirectoryStartingAt(start, std::nullopt);
    };
    environment.chooseCacheDirectory = [] { return LumoOpenPanelUtilities::chooseCacheDirectory(std::nullopt, std::nullopt); };
    // This chooser reports through a callback, whereas the directory choosers return their result
    // directly.
    environment.chooseApplications = [](std::function<void(int, std::vector<std::string>)> didEnd) {
        LumoOpenPanelUtilities::chooseApplication(true, std::move(didEnd));
    };
    // The window keeps a reference to the controller that asked for it, so it must not outlive
    // that controller.
    environment.makeWindow = [](LumoPreferencesController& controller) -> std::unique_ptr<LumoPreferencesWindowOutlet> {
        return std::make_unique<PreferencesWindow>(controller);
    };
    return std::make_shared<LumoPreferencesController>(std::move(environment));
}

} // namespace

void PreferencesWindow::registerPreferencesController()
{
    // Registering stores the factory and builds nothing yet; the controller and its environment
    // are made when the factory runs. The inner lambda ignores its services argument and uses the
    // captured delegate, because the environment needs the full LumoAppDelegate for the slider
    // hooks.
    LumoControllerFactories::shared().preferences =
        [](LumoAppDelegate& appDelegate) -> std::unique_ptr<LumoPreferencesControlling> {
        return std::make_unique<PreferencesControllerHandle>(LumoPreferencesController::controllerWithAppDelegate(
            appDelegate, [&appDelegate](LumoAppDelegateServices&) { return preferencesControllerForDelegate(appDelegate); }));
    };
}
