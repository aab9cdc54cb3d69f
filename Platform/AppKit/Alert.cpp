#include "Platform/AppKit/Alert.h"

#include "Platform/AppKit/Window.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace AppKit {

QMessageBox* makeAlert(AlertDescription const& description)
{
    auto* const box = new QMessageBox();
    box->setObjectName("alert");
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(description.messageText));
    box->setInformativeText(QString::fromStdString(description.informativeText));
    // The informative label guesses its format on its own; markup in a
    // message is shown as written.
    for (QLabel* const label : box->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    switch (description.style) {
    case AlertDescription::Style::Informational: box->setIcon(QMessageBox::Information); break;
    case AlertDescription::Style::Warning: box->setIcon(QMessageBox::Warning); break;
    case AlertDescription::Style::Critical: box->setIcon(QMessageBox::Critical); break;
    }
    // One role for all, added from the last to the first: every desktop's
    // button layout then keeps them in that order, left to right, so the
    // first (default) button stands rightmost.
    std::vector<QPushButton*> buttons(description.buttons.size());
    for (std::size_t i = description.buttons.size(); i-- > 0;) {
        QPushButton* const button =
            box->addButton(QString::fromStdString(description.buttons[i]), QMessageBox::ActionRole);
        button->setObjectName(QStringLiteral("button%1").arg(i));
        button->setAutoDefault(false);
        button->setDefault(false);
        buttons[i] = button;
    }
    if (description.returnKeyButton && *description.returnKeyButton < buttons.size())
        box->setDefaultButton(buttons[*description.returnKeyButton]);
    // Without a cancel button Escape does nothing, not whatever Qt guesses
    // (Qt keeps letting it close an alert of a single button).
    if (description.cancelButton && *description.cancelButton < buttons.size())
        box->setEscapeButton(buttons[*description.cancelButton]);
    else
        box->setEscapeButton(static_cast<QAbstractButton*>(nullptr));
    return box;
}

std::optional<std::size_t> runAlert(AlertDescription const& description)
{
    std::unique_ptr<QMessageBox> const box(makeAlert(description));
    runModal(*box);
    QAbstractButton* const clicked = box->clickedButton();
    for (std::size_t i = 0; i < description.buttons.size(); ++i)
        if (clicked && clicked->objectName() == QStringLiteral("button%1").arg(i))
            return i;
    return std::nullopt;
}

} // namespace AppKit
