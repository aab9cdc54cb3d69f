/*
 * Builds the import dialog once and runs it as often as asked. A button only calls the handler
 * given to the constructor; the dialog closes when that handler ends the modal run, and runModal
 * hands the resulting code to its caller. The label, buttons and layouts belong to the dialog,
 * which the controller owns.
 */
#include "LumoImportOptionsController.h"

#include "ConverterApplication/core/support/LumoLocalized.h"
#include "Platform/AppKit/Window.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The dialog is the button's parent and deletes it, so callers must not; the click connection
// holds its own copy of the action.
QPushButton* importOptionsButton(QDialog& dialog, char const* name, char const* key, std::function<void()> action)
{
    auto* const button = new QPushButton(QString::fromStdString(lumoLocalized(key)), &dialog);
    button->setObjectName(name);
    // A handler that is missing leaves the dialog up: nothing else ends it.
    QObject::connect(button, &QPushButton::clicked, &dialog, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

} // namespace

LumoImportOptionsController::LumoImportOptionsController(std::function<void()> importButton,
                                                         std::function<void()> cancelButton)
    : window_(std::make_unique<QDialog>())
{
    window_->setObjectName("importOptions");
    window_->setWindowTitle(QString::fromStdString(lumoLocalized("<not localized - Import Options>")));
    auto* const layout = new QVBoxLayout(window_.get());
    message_ = new QLabel(window_.get());
    message_->setObjectName("importOptionsMessage");
    message_->setWordWrap(true);
    layout->addWidget(message_);
    auto* const buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(
        importOptionsButton(*window_, "cancel", "<not localized - Cancel>", std::move(cancelButton)));
    QPushButton* const accepting =
        importOptionsButton(*window_, "import", "<not localized - Import>", std::move(importButton));
    // Return presses Import, the default button.
    accepting->setDefault(true);
    buttons->addWidget(accepting);
    layout->addLayout(buttons);
}

LumoImportOptionsController::~LumoImportOptionsController() = default;

int LumoImportOptionsController::runModal(std::string const& message)
{
    // The length is passed explicitly, so the text is not cut at a null character.
    message_->setText(QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
    // Escape and the close button reject: 0, as Cancel.
    int const code = AppKit::runModal(*window_);
    // Hidden, not destroyed: the same dialog serves the next run with a new message.
    window_->hide();
    return code;
}
