/*
 * Builds the export dialog and keeps it in step with its controller in both directions. A user's
 * action calls a setter of the controller; the controller's key observers then call refresh, which
 * redraws the whole window from the controller's getters. The window holds no export state of its
 * own, apart from the text being typed in the name field. A flag raised during a redraw keeps the
 * widgets' own signals from travelling back as choices. Closing also goes through the controller,
 * which ends the modal run.
 */
#include "SendoffWindow.h"

#include "Platform/AppKit/Window.h"
#include "SendoffController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Each run is escaped before the tags are added, so "<" in a text shows as itself; line breaks are
// replaced after escaping, or their tags would be escaped too.
QString sendoffHTML(SendoffStyledText const& text)
{
    QString html;
    for (SendoffStyledText::Run const& run : text.runs) {
        QString const escaped = QString::fromStdString(run.text).toHtmlEscaped().replace('\n', "<br>");
        html += run.bold ? "<b>" + escaped + "</b>" : escaped;
    }
    return html;
}

QPushButton* sendoffButton(QString const& title, char const* name, QWidget* parent)
{
    auto* const button = new QPushButton(title, parent);
    button->setObjectName(name);
    // In a dialog Qt makes push buttons auto-default, and Return would press the focused one.
    // Turned off, Return is left to the default button, Export.
    button->setAutoDefault(false);
    return button;
}

} // namespace

SendoffWindow::SendoffWindow(SendoffController& controller, std::string const& imagePath)
    : controller_(controller), imagePath_(imagePath)
{
    setObjectName("Sendoff");
    setWindowTitle("Export to Ombra");
    auto* const layout = new QVBoxLayout(this);
    names_ = new QLabel(this);
    names_->setObjectName("sequenceNames");
    layout->addWidget(names_);

    auto* const form = new QFormLayout;
    targets_ = new QComboBox(this);
    targets_->setObjectName("targets");
    form->addRow("Destination:", targets_);
    preamble_ = new QLabel(this);
    preamble_->setObjectName("preamble");
    preamble_->setWordWrap(true);
    form->addRow(preamble_);
    presets_ = new QComboBox(this);
    presets_->setObjectName("presets");
    form->addRow("Settings:", presets_);
    frontPanel_ = new QLabel(this);
    frontPanel_->setObjectName("frontPanel");
    frontPanel_->setWordWrap(true);
    form->addRow("Front panel:", frontPanel_);
    useCustomFilename_ = new QCheckBox("Clip name:", this);
    useCustomFilename_->setObjectName("useCustomFilename");
    filename_ = new QLineEdit(this);
    filename_->setObjectName("filename");
    form->addRow(useCustomFilename_, filename_);
    anamorphic_ = new QCheckBox("Anamorphic (16:9)", this);
    anamorphic_->setObjectName("anamorphic");
    form->addRow(anamorphic_);
    auto* const locationRow = new QHBoxLayout;
    location_ = new QLabel(this);
    location_->setObjectName("exportLocation");
    locationRow->addWidget(location_, 1);
    QPushButton* const chooseLocation = sendoffButton("Choose...", "chooseExportLocation", this);
    locationRow->addWidget(chooseLocation);
    form->addRow("Local folder:", locationRow);
    auto* const intermediateRow = new QHBoxLayout;
    intermediate_ = new QLabel(this);
    intermediate_->setObjectName("exportIntermediateLocation");
    intermediateRow->addWidget(intermediate_, 1);
    QPushButton* const chooseIntermediate = sendoffButton("Choose...", "chooseExportIntermediateLocation", this);
    intermediateRow->addWidget(chooseIntermediate);
    form->addRow("Render folder:", intermediateRow);
    layout->addLayout(form);

    auto* const buttons = new QHBoxLayout;
    QPushButton* const help = sendoffButton("?", "help", this);
    buttons->addWidget(help);
    buttons->addStretch(1);
    QPushButton* const cancel = sendoffButton("Cancel", "cancel", this);
    buttons->addWidget(cancel);
    export_ = sendoffButton("Export", "export", this);
    export_->setDefault(true);
    buttons->addWidget(export_);
    layout->addLayout(buttons);

    // The row is not the target's index, because separators take rows: with two discs, a separator
    // and the local folder, row 3 carries index 2. A separator has no item data and is ignored.
    // The activated signal comes from the user's choice, not from setCurrentIndex.
    connect(targets_, &QComboBox::activated, this, [this](int row) {
        QVariant const index = targets_->itemData(row);
        if (!refreshing_ && index.isValid())
            controller_.setSelectedExportTarget(index.toULongLong());
    });
    connect(presets_, &QComboBox::activated, this, [this](int row) {
        QVariant const index = presets_->itemData(row);
        if (!refreshing_ && index.isValid())
            controller_.choosePreset(index.toULongLong());
    });
    // textEdited fires for typing but not for setText, so no refresh guard is needed here. The
    // controller may store a cleaned name; the field shows it once editing has finished.
    connect(filename_, &QLineEdit::textEdited, this,
            [this](QString const& text) { controller_.setExportFilename(text.toStdString()); });
    connect(filename_, &QLineEdit::editingFinished, this, [this] { refresh(); });
    connect(useCustomFilename_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_)
            controller_.setUseCustomExportFilename(on);
    });
    connect(anamorphic_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_)
            controller_.setExportAnamophic(on);
    });
    connect(chooseLocation, &QPushButton::clicked, this, [this] { controller_.chooseExportLocation(); });
    connect(chooseIntermediate, &QPushButton::clicked, this,
            [this] { controller_.chooseExportIntermediateLocation(); });
    connect(help, &QPushButton::clicked, this, [this] { controller_.showHelp(); });
    connect(cancel, &QPushButton::clicked, this, [this] { controller_.closeExportWindow(); });
    connect(export_, &QPushButton::clicked, this, [this] { controller_.startExport(); });

    // Any of these keys redraws everything. A new controller property shown in the window needs
    // its key here, or the window goes stale.
    for (char const* key :
         {SendoffKeys::exportSequenceNamesDisplay, SendoffKeys::exportFilename, SendoffKeys::validExportFilename,
          SendoffKeys::canDefineExportFilename, SendoffKeys::useCustomExportFilename,
          SendoffKeys::exportConfigurationSupported, SendoffKeys::exportTargetWritable, SendoffKeys::exportAnamophic,
          SendoffKeys::exportLocation, SendoffKeys::exportIntermediateLocation, SendoffKeys::selectedExportTarget,
          SendoffKeys::targetsMenu, SendoffKeys::presetsMenu, SendoffKeys::selectedPreset,
          SendoffKeys::frontPanelDisplay})
        observations_.push_back(controller_.addObserver(key, [this](auto const&) { refresh(); }));
    refresh();
}

SendoffWindow::~SendoffWindow()
{
    // The observers capture this window, and the controller outlives it, so they must go before
    // the window does.
    for (std::uint64_t token : observations_)
        controller_.removeObserver(token);
}

void SendoffWindow::refresh()
{
    // setChecked below emits toggled when the state changes; without the flag a redraw would write
    // that state back to the controller.
    refreshing_ = true;
    names_->setText(QString::fromStdString(controller_.exportSequenceNamesDisplay()));
    QIcon const image(QPixmap(QString::fromStdString(imagePath_))
                          .scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Rebuilds a box from its menu. The selection is compared by the item's index, and the row
    // made current is the one just added, which accounts for separators before it.
    auto const fill = [](QComboBox* box, std::vector<SendoffMenuItem> const& menu, std::optional<std::size_t> selected,
                         QIcon const* icon) {
        box->clear();
        for (SendoffMenuItem const& item : menu) {
            if (item.separator) {
                box->insertSeparator(box->count());
                continue;
            }
            if (item.hasImage && icon != nullptr)
                box->addItem(*icon, QString::fromStdString(item.title), QVariant::fromValue<qulonglong>(item.index));
            else
                box->addItem(QString::fromStdString(item.title), QVariant::fromValue<qulonglong>(item.index));
            if (selected == item.index)
                box->setCurrentIndex(box->count() - 1);
        }
    };
    fill(targets_, controller_.targetsMenu(), controller_.selectedExportTarget(), &image);
    fill(presets_, controller_.presetsMenu(), controller_.selectedPreset(), nullptr);
    preamble_->setText(sendoffHTML(controller_.frontPanelPreamble()));
    frontPanel_->setText(sendoffHTML(controller_.frontPanelDisplay()));
    useCustomFilename_->setEnabled(controller_.canDefineExportFilename());
    useCustomFilename_->setChecked(controller_.useCustomExportFilename());
    filename_->setEnabled(controller_.canDefineExportFilename() && controller_.useCustomExportFilename());
    // While the user types, the field is left alone, as a rewrite would move the cursor and
    // replace half-typed text. A disabled field is always rewritten, since it shows the
    // controller's name.
    if (!filename_->hasFocus() || !filename_->isEnabled())
        filename_->setText(QString::fromStdString(controller_.exportFilename()));
    anamorphic_->setChecked(controller_.exportAnamophic());
    location_->setText(QString::fromStdString(controller_.exportLocation()));
    intermediate_->setText(QString::fromStdString(controller_.exportIntermediateLocation()));
    // Only the name decides this; a read-only destination leaves the button enabled.
    export_->setEnabled(controller_.validExportFilename());
    refreshing_ = false;
}

void SendoffWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Bound to the window as context, the deferred call below is dropped if the window is
    // destroyed first.
    controller_.setWindowVisible(true);
    // An application-modal window is the key one once it is up.
    QTimer::singleShot(0, this, [this] { controller_.windowDidBecomeKey(); });
}

void SendoffWindow::reject()
{
    // The close button and Escape close through the controller.
    controller_.closeExportWindow();
}

// The window lives on this stack frame. The caller's pointer is set before the modal loop, so that
// code run inside it can reach the window, and cleared before the window is destroyed.
void SendoffWindow::run(SendoffController& controller, std::string const& imagePath, SendoffWindow** current)
{
    SendoffWindow window(controller, imagePath);
    *current = &window;
    AppKit::runModal(window);
    *current = nullptr;
}
