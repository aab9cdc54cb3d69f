/*
 * Builds three small Qt dialogs in code and runs them: folder set-up, source renaming and the
 * ticking of offline sources. A controller owns its QDialog, and the widgets inside are children
 * of that dialog, so the raw pointers to them last as long as it does. Button clicks arrive
 * through dialogButton at public controller methods, which can also be called directly. Text is
 * QString inside the widgets and UTF-8 std::string outside them. Set-up reaches the defaults only
 * on OK. In the rename dialog source_ tells whether a rename is under way, so it has to be cleared
 * before the dialog is ended.
 */
#include "LumoSourceDialogs.h"

#include "LumoOpenPanelUtilities.h"
#include "LumoRenameSourceName.h"

#include "ConverterApplication/interface/clipsview/LumoTaskWindow.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// The dialog is both the button's parent and the connection's context, so button and connection go
// with it. That is what lets the actions capture a bare controller pointer: the controller owns
// the dialog.
QPushButton* dialogButton(QDialog& dialog, char const* name, char const* key, std::function<void()> action)
{
    auto* const button = new QPushButton(QString::fromStdString(lumoLocalized(key)), &dialog);
    button->setObjectName(name);
    QObject::connect(button, &QPushButton::clicked, &dialog, [action = std::move(action)] { action(); });
    return button;
}

// The length is passed on, so a NUL inside the text survives: "x\0y" stays three characters and
// the rename check can still see it.
QString fromUtf8(std::string const& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Built from pointer and size for the same reason as fromUtf8: a NUL in a field must not cut the
// name short.
std::string toUtf8(QString const& text)
{
    QByteArray const bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The browser shows a sheet: a window-modal dialog attached to it, open.
bool browserShowsSheet(QWidget* browser, QDialog const* except)
{
    // Without a browser there is nothing to carry a sheet, so the caller takes its non-blocking
    // path.
    if (browser == nullptr)
        return false;
    // The search goes through nested children too. A closed dialog can remain a child, hence the
    // test for visibility, and the asking window is itself a child of the browser, hence `except`.
    for (QDialog const* dialog : browser->findChildren<QDialog*>())
        if (dialog != except && dialog->isVisible() && dialog->windowModality() == Qt::WindowModal)
            return true;
    return false;
}

} // namespace

LumoSetupController::LumoSetupController() : window_(std::make_unique<QDialog>())
{
    window_->setObjectName("setup");
    window_->setWindowTitle(QString::fromStdString(lumoLocalized("<not localized - Welcome>")));
    // Its choose buttons act once per click, however quickly they come.
    new LumoTaskWindow(window_.get());
    auto* const grid = new QGridLayout(window_.get());
    // `field` points at the controller's own member, so the loop below both creates the line edit
    // and stores it in cache_, import_ or export_.
    struct Row {
        char const* label;
        char const* name;
        QLineEdit** field;
        void (LumoSetupController::*choose)();
    } const rows[] = {
        {"<not localized - Cache Folder:>", "cacheDirectoryLocation", &cache_, &LumoSetupController::chooseCacheDirectory},
        {"<not localized - Import Folder:>", "importDirectoryLocation", &import_,
         &LumoSetupController::chooseImportDirectory},
        {"<not localized - Export Folder:>", "exportDirectoryLocation", &export_,
         &LumoSetupController::chooseExportDirectory},
    };
    int line = 0;
    for (Row const& row : rows) {
        grid->addWidget(new QLabel(QString::fromStdString(lumoLocalized(row.label)), window_.get()), line, 0);
        *row.field = new QLineEdit(window_.get());
        (*row.field)->setObjectName(row.name);
        // Each path shows whole where the screen has room: the field grows
        // to it (up to half the screen); past that its end shows (the cursor
        // stands there after a path is set), and the whole path is its tool
        // tip.
        QLineEdit* const field = *row.field;
        // textChanged also fires for setText, so typed, chosen and default paths are all sized
        // here. On a screen 1920 wide the room is 960: a text 100 wide gives the minimum of 200,
        // one 300 wide gives 324, and one 1200 wide stops at 960.
        QObject::connect(field, &QLineEdit::textChanged, window_.get(), [this, field](QString const& text) {
            field->setToolTip(text);
            QScreen const* const screen = window_->screen();
            int const room = screen != nullptr ? screen->availableGeometry().width() / 2 : 600;
            field->setMinimumWidth(std::clamp(field->fontMetrics().horizontalAdvance(text) + 24, 200, room));
            window_->adjustSize();
        });
        grid->addWidget(*row.field, line, 1);
        // Copied out because the click comes long after the local `rows` table is gone; only the
        // member pointer is captured.
        auto const choose = row.choose;
        // The button is named after its field, for instance "cacheDirectoryLocationChoose", which
        // is how it can be found from outside.
        grid->addWidget(dialogButton(*window_, (std::string(row.name) + "Choose").c_str(), "<not localized - Choose...>",
                                     [this, choose] { (this->*choose)(); }),
                        line, 2);
        ++line;
    }
    auto* const buttons = new QHBoxLayout;
    buttons->addWidget(dialogButton(*window_, "quit", "<not localized - Quit>", [this] { quitApplication(); }));
    buttons->addStretch();
    // Despite the method's name this button neither closes nor cancels: it refills the fields and
    // leaves the dialog running.
    buttons->addWidget(dialogButton(*window_, "reset", "<not localized - Use Defaults>", [this] { cancelSetupWindow(); }));
    QPushButton* const ok = dialogButton(*window_, "ok", "<not localized - OK>", [this] { confirmSetupWindow(); });
    ok->setDefault(true);
    buttons->addWidget(ok);
    // `line` is 3 after the loop, so the buttons take the row below the fields and span the three
    // columns.
    grid->addLayout(buttons, line, 0, 1, 3);
}

// Defined here, where QDialog is a complete type; the header only declares it, and unique_ptr
// could not delete it there.
LumoSetupController::~LumoSetupController() = default;

std::string LumoSetupController::cacheDirectoryLocation() const { return toUtf8(cache_->text()); }
std::string LumoSetupController::importDirectoryLocation() const { return toUtf8(import_->text()); }
std::string LumoSetupController::exportDirectoryLocation() const { return toUtf8(export_->text()); }

// Changes the fields only. Each setText also runs the textChanged handler, which updates the tool
// tip and the width.
void LumoSetupController::setLocations(std::string const& cache, std::string const& import,
                                       std::string const& exportFolder)
{
    cache_->setText(fromUtf8(cache));
    import_->setText(fromUtf8(import));
    export_->setText(fromUtf8(exportFolder));
}

// A default that is not set shows as an empty field. The fields are filled before the loop starts,
// so they replace whatever an earlier run left in them.
void LumoSetupController::performInitialUserSetup()
{
    LumoDefaults& defaults = LumoDefaults::sharedDefaults();
    setLocations(LumoDefaults::expandingTilde(defaults.persistentRootDirectory().value_or("")),
                 LumoDefaults::expandingTilde(defaults.importDirectory().value_or("")),
                 LumoDefaults::expandingTilde(defaults.exportDirectory().value_or("")));
    window_->setWindowModality(Qt::ApplicationModal);
    // Blocks until the dialog ends. The result is not read because confirmSetupWindow has already
    // stored the fields by then; any other ending stores nothing.
    window_->exec();
    window_->hide();
}

// The chooser starts from what the field holds now, not from the stored default. When it is
// cancelled the field keeps its text.
void LumoSetupController::chooseCacheDirectory()
{
    if (std::optional<std::string> const chosen =
            LumoOpenPanelUtilities::chooseCacheDirectory(std::nullopt, cacheDirectoryLocation()))
        cache_->setText(fromUtf8(*chosen));
}

// The chooser may answer in "~" form, and that text goes into the field unexpanded, so readers of
// the field must expand it before using it as a path.
void LumoSetupController::chooseImportDirectory()
{
    if (std::optional<std::string> const chosen =
            LumoOpenPanelUtilities::chooseDirectoryStartingAt(importDirectoryLocation(), std::nullopt))
        import_->setText(fromUtf8(*chosen));
}

void LumoSetupController::chooseExportDirectory()
{
    if (std::optional<std::string> const chosen =
            LumoOpenPanelUtilities::chooseDirectoryStartingAt(exportDirectoryLocation(), std::nullopt))
        export_->setText(fromUtf8(*chosen));
}

void LumoSetupController::cancelSetupWindow()
{
    setLocations(LumoDefaults::factoryPersistentRootDirectory(), LumoDefaults::factoryDefaultImportDirectory(),
                 LumoDefaults::factoryDefaultExportDirectory());
}

// The defaults are written before accept ends the modal loop, so whoever waits in
// performInitialUserSetup finds the new values on return.
void LumoSetupController::confirmSetupWindow()
{
    LumoDefaults& defaults = LumoDefaults::sharedDefaults();
    defaults.setPersistentRootDirectory(cacheDirectoryLocation());
    defaults.setImportDirectory(importDirectoryLocation());
    defaults.setExportDirectory(exportDirectoryLocation());
    window_->accept();
}

// Rejecting ends the dialog's own loop without storing anything; the application is then asked to
// quit.
void LumoSetupController::quitApplication()
{
    window_->reject();
    QCoreApplication::quit();
}

// The dialog is a child of the browser and is also owned here, so the controller must be destroyed
// before the browser. Deleting the dialog first takes it off its parent; the other way round it
// would be deleted twice.
LumoRenameSourceController::LumoRenameSourceController(QWidget* browser, std::function<void()> updateSourceView)
    : browser_(browser), updateSourceView_(std::move(updateSourceView)), window_(std::make_unique<QDialog>(browser))
{
    window_->setObjectName("renameSource");
    auto* const layout = new QVBoxLayout(window_.get());
    layout->addWidget(new QLabel(QString::fromStdString(lumoLocalized("<not localized - Rename Source:>")), window_.get()));
    name_ = new QLineEdit(window_.get());
    name_->setObjectName("renameSourceName");
    layout->addWidget(name_);
    // Typed names are corrected as they are typed.
    QObject::connect(name_, &QLineEdit::textEdited, window_.get(), [this](QString const& text) {
        // textEdited fires for the user's edits but not for setText, so the correction below does
        // not call this handler again.
        LumoRenameSourceValidation const checked = LumoRenameSourceName::validate(toUtf8(text));
        QString const corrected = fromUtf8(checked.value.value_or(""));
        // The field is left alone when nothing was corrected: setText moves the cursor to the end,
        // which would disturb typing in the middle of a name.
        if (corrected != text) {
            name_->setText(corrected);
            if (checked.caretResets > 0)
                name_->setCursorPosition(0);
        }
    });
    auto* const buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(dialogButton(*window_, "cancel", "<not localized - Cancel>", [this] { renameSourceCancelButton(); }));
    QPushButton* const ok = dialogButton(*window_, "ok", "<not localized - OK>", [this] { renameSourceOKButton(); });
    ok->setDefault(true);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // Escape and the window's close end it as Cancel does.
    QObject::connect(window_.get(), &QDialog::rejected, window_.get(), [this] {
        // dismissRenameSheetWithCode clears source_ before it ends the dialog, so a rejection it
        // causes itself stops here. Only Escape or closing the window arrives with the source
        // still set.
        if (source_)
            dismissRenameSheetWithCode(0);
    });
}

LumoRenameSourceController::~LumoRenameSourceController() = default;

// None means no rename is under way, which differs from an empty string, a name the user has
// emptied.
std::optional<std::string> LumoRenameSourceController::renameSourceName() const
{
    if (!source_)
        return std::nullopt;
    return toUtf8(name_->text());
}

// Validates on its own because setText does not trigger the textEdited handler.
void LumoRenameSourceController::setRenameSourceName(std::optional<std::string> name)
{
    LumoRenameSourceValidation const checked = LumoRenameSourceName::validate(std::move(name));
    name_->setText(fromUtf8(checked.value.value_or("")));
}

// A null source or one of another kind is turned away before any state changes. Otherwise the
// method returns at once for a sheet, but only after the dialog has ended for the
// application-modal window.
void LumoRenameSourceController::renameSource(std::shared_ptr<MXFSource> source)
{
    if (!std::dynamic_pointer_cast<MXFFileSource>(source))
        return;
    source_ = std::move(source);
    setRenameSourceName(source_->displayName());
    // Our own window is left out, or a rename window still open would count as the other sheet.
    modal_ = browserShowsSheet(browser_, window_.get());
    if (modal_) {
        window_->setWindowModality(Qt::ApplicationModal);
        int const code = window_->exec();
        // OK and Cancel have already dismissed and cleared source_ by now, so their code is kept;
        // this covers an ending that left the source set.
        if (source_)
            dismissRenameSheetWithCode(code == QDialog::Accepted ? 1 : 0);
    } else {
        window_->setWindowModality(Qt::WindowModal);
        window_->open();
    }
}

// An empty name or a source that cannot be renamed is ignored without an alert. A refused or
// failed rename shows one and returns before the dismissal, so the window stays open with the
// typed name.
void LumoRenameSourceController::renameSourceOKButton()
{
    // This local pointer keeps the source alive through the dismissal, which drops the
    // controller's own reference.
    auto const source = std::dynamic_pointer_cast<MXFFileSource>(source_);
    std::string const name = toUtf8(name_->text());
    if (!source || name.empty() || !source->canRenameSource())
        return;
    std::string const title = lumoLocalized("<not localized - Failed to Rename Source>");
    // A name with a "/" or NUL would name another place than a folder
    // beside this one: refused as a failed rename.
    if (LumoRenameSourceName::isRefused(name)) {
        LumoAlertUtilities::alertWithTitle(
            title, lumoLocalized("<not localized - It wasn't possible to rename the source to '%@'>", name));
        return;
    }
    try {
        if (!source->renameSource(name)) {
            LumoAlertUtilities::alertWithTitle(
                title, lumoLocalized("<not localized - It wasn't possible to rename the source to '%@'>", name));
            return;
        }
    } catch (std::exception const& error) {
        LumoAlertUtilities::alertWithTitle(title, error.what());
        return;
    }
    // The window is closed and the source cleared before the browser refreshes, so the callback
    // sees a finished rename and may start another.
    dismissRenameSheetWithCode(1);
    if (updateSourceView_)
        updateSourceView_();
}

void LumoRenameSourceController::renameSourceCancelButton()
{
    dismissRenameSheetWithCode(0);
}

void LumoRenameSourceController::dismissRenameSheetWithCode(int code)
{
    lastCode_ = code;
    // Must come before done: ending with Rejected emits `rejected`, and its handler would dismiss
    // a second time if the source were still set.
    source_.reset();
    if (window_->isVisible())
        window_->done(code == 1 ? QDialog::Accepted : QDialog::Rejected);
    window_->hide();
    name_->clear();
}

// One stretched column with both headers hidden makes the table look like a plain list of tick
// boxes.
LumoOfflineSourcesController::LumoOfflineSourcesController() : window_(std::make_unique<QDialog>())
{
    window_->setObjectName("offlineSources");
    auto* const layout = new QVBoxLayout(window_.get());
    table_ = new QTableWidget(0, 1, window_.get());
    table_->setObjectName("offlineSourcesTable");
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    layout->addWidget(table_);
    auto* const buttons = new QHBoxLayout;
    buttons->addWidget(dialogButton(*window_, "allOn", "<not localized - All On>", [this] { onAllOn(); }));
    buttons->addWidget(dialogButton(*window_, "allOff", "<not localized - All Off>", [this] { onAllOff(); }));
    buttons->addStretch();
    buttons->addWidget(dialogButton(*window_, "cancel", "<not localized - Cancel>", [this] { onCancel(); }));
    QPushButton* const ok = dialogButton(*window_, "ok", "<not localized - OK>", [this] { onOK(); });
    ok->setDefault(true);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
}

LumoOfflineSourcesController::~LumoOfflineSourcesController() = default;

std::optional<std::vector<std::shared_ptr<MXFSource>>> LumoOfflineSourcesController::presentWithOfflineSources(
    std::vector<std::shared_ptr<MXFSource>> sources, QWidget* attachedTo)
{
    // Row i of the table stands for sources_[i] from here on; the ticks are turned back into
    // sources by that index.
    sources_ = std::move(sources);
    table_->setRowCount(static_cast<int>(sources_.size()));
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        auto* const item = new QTableWidgetItem(fromUtf8(sources_[i]->displayName()));
        // Neither editable nor selectable, so ticking the box is the only change a user can make
        // to a row.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // The table takes ownership of the item and deletes the one that was in the cell, so
        // presenting again starts with fresh, unticked rows.
        table_->setItem(static_cast<int>(i), 0, item);
    }
    // The Qt::Dialog flag is needed because setParent with a parent alone would turn the window
    // into a widget embedded in it.
    if (attachedTo != nullptr)
        window_->setParent(attachedTo, Qt::Dialog);
    window_->setWindowModality(attachedTo != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    int const code = window_->exec();
    window_->hide();
    // Cancelling answers none, while OK with nothing ticked answers an empty list; callers have to
    // tell the two apart.
    if (code != QDialog::Accepted)
        return std::nullopt;
    std::vector<std::shared_ptr<MXFSource>> enabled;
    for (std::size_t i = 0; i < sources_.size(); ++i)
        if (table_->item(static_cast<int>(i), 0)->checkState() == Qt::Checked)
            enabled.push_back(sources_[i]);
    return enabled;
}

// Only the ticks change here. The sources themselves are not touched, and the ticks count only if
// OK ends the dialog.
void LumoOfflineSourcesController::setEnabled(bool enabled)
{
    for (int row = 0; row < table_->rowCount(); ++row)
        table_->item(row, 0)->setCheckState(enabled ? Qt::Checked : Qt::Unchecked);
}

void LumoOfflineSourcesController::onAllOn()
{
    setEnabled(true);
}

void LumoOfflineSourcesController::onAllOff()
{
    setEnabled(false);
}

void LumoOfflineSourcesController::onOK()
{
    window_->done(QDialog::Accepted);
}

void LumoOfflineSourcesController::onCancel()
{
    window_->done(QDialog::Rejected);
}
