// The pop-up that sets the status of the selected clips: its items are the
// clips' status texts, and G, K, N, Delete and Forward Delete set "OK",
// "KEEP", "NG" or no status on every selected clip at once; other keys work
// as they do on any pop-up.
#pragma once

#include <QComboBox>

#include <memory>
#include <optional>
#include <string>

class LumoMediaObject;
namespace AppKit {
template <class T>
class ArrayController;
}

class LumoMetadataStatusPopUp : public QComboBox {
public:
    using ClipsController = AppKit::ArrayController<std::shared_ptr<LumoMediaObject>>;

    explicit LumoMetadataStatusPopUp(QWidget* parent = nullptr);

    // The browser's clips; null for none. The controller outlives its use.
    void setClipsController(ClipsController* controller) { clipsController_ = controller; }
    // Sets the status (none clears it) on every selected clip.
    void setSelectedClipStatus(std::optional<std::string> const& status);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ClipsController* clipsController_ = nullptr;
};
