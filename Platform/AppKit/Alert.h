// A modal alert on QMessageBox: a style, the message text (the title) and
// the informative text under it, both shown as plain text, and up to three
// buttons, the first the default one. Return presses the return-key button
// and Escape the cancel button; without a cancel button Escape does
// nothing, unless the alert has a single button, which it then presses.
//
// The message box is named "alert" and its buttons "button0", "button1"
// and "button2" in the order given, for tests and the inspector.
#pragma once

#include <optional>
#include <string>
#include <vector>

class QMessageBox;

namespace AppKit {

struct AlertDescription {
    enum class Style { Informational, Warning, Critical };
    Style style = Style::Warning;
    std::string messageText;
    std::string informativeText;
    // The default button first, then the alternate and the other one; they
    // stand right to left.
    std::vector<std::string> buttons;
    std::optional<std::size_t> returnKeyButton = 0;
    std::optional<std::size_t> cancelButton;
};

// The message box of the description, not shown yet.
QMessageBox* makeAlert(AlertDescription const& description);
// Runs it application-modal in the modal-panel run-loop mode; answers the
// index of the button pressed (none when the box was closed otherwise).
std::optional<std::size_t> runAlert(AlertDescription const& description);

} // namespace AppKit
