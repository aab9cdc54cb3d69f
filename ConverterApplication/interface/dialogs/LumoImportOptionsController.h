// The import-options dialog: what an import is about to do, and Import or
// Cancel. Its buttons run the handlers it is given (the browser's actions,
// which end its modal run with 1 or 0); Escape and the close button answer
// 0. The dialog is named "importOptions", its text "importOptionsMessage",
// its buttons "import" and "cancel". Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QDialog;
class QLabel;

class LumoImportOptionsController {
public:
    LumoImportOptionsController(std::function<void()> importButton, std::function<void()> cancelButton);
    ~LumoImportOptionsController();
    QDialog* window() const { return window_.get(); }

    // Shows the message and runs the dialog application-modal until a
    // button's handler (or Escape) ends it; answers the code it ended with.
    int runModal(std::string const& message);

private:
    std::unique_ptr<QDialog> window_;
    QLabel* message_ = nullptr;
};
