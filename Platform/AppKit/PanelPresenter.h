// Open, save and folder panels behind one presenter, so that the system's
// callers ask for a path the same way whether a person answers a Qt file
// dialog (non-native, the same on every desktop) or a test answers with
// what it scripted.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace AppKit {

class Window;

struct PanelRequest {
    enum class Kind { Open, Save, Folder };
    Kind kind = Kind::Open;
    std::string title;
    std::string message;
    // The title of the button that accepts; the panel's own when empty.
    std::string prompt;
    std::string directory;
    // Folders offered beside the list, one click away (the panel's places).
    std::vector<std::string> places;
    // Save panels: the file name proposed.
    std::string nameFieldValue;
    // Open panels: the extensions accepted (no dot), all when empty.
    std::vector<std::string> allowedFileTypes;
    bool allowsMultipleSelection = false;
    // Open panels: whether folders may be chosen beside the files (Open
    // takes the selected items as they are; a double click still enters a
    // folder).
    bool canChooseDirectories = false;
    // Which items the panel lists (by full path); all when empty.
    std::function<bool(std::string const& path)> shouldShowFilename;
    // Save panels: a check box under the name field when it has a title and
    // a state, which it starts from and where the choice is left.
    std::string accessoryCheckBoxTitle;
    bool* accessoryCheckBoxState = nullptr;
    // The window the panel belongs to while it runs (shown over it); none:
    // a panel of its own.
    Window* sheetWindow = nullptr;
};

class PanelPresenter {
public:
    virtual ~PanelPresenter() = default;
    // The paths chosen; none when cancelled.
    virtual std::optional<std::vector<std::string>> runModal(PanelRequest const& request) = 0;

    // The one installed (the Qt dialogs unless a test installs its own).
    static std::shared_ptr<PanelPresenter> shared();
    // Null puts the Qt dialogs back.
    static void setShared(std::shared_ptr<PanelPresenter> presenter);
};

// QFileDialog, non-native, application-modal in the modal-panel mode. The
// dialog is named "panel".
class QtPanelPresenter : public PanelPresenter {
public:
    std::optional<std::vector<std::string>> runModal(PanelRequest const& request) override;
};

// Answers scripted in order, and keeps the requests it was given.
class ScriptedPanelPresenter : public PanelPresenter {
public:
    void script(std::optional<std::vector<std::string>> answer) { answers_.push_back(std::move(answer)); }
    std::vector<PanelRequest> const& requests() const { return requests_; }
    // With nothing scripted, cancelled.
    std::optional<std::vector<std::string>> runModal(PanelRequest const& request) override;

private:
    std::vector<std::optional<std::vector<std::string>>> answers_;
    std::size_t answered_ = 0;
    std::vector<PanelRequest> requests_;
};

} // namespace AppKit
