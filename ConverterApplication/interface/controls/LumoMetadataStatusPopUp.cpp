#include "ConverterApplication/interface/controls/LumoMetadataStatusPopUp.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/media/clips/LumoClipStatusTransformer.h"
#include "ConverterApplication/interface/controls/LumoControlStates.h"
#include "Foundation/Exception.h"
#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/KeyCodes.h"

#include <QKeyEvent>

namespace {
// The status's own key, which marks the clip's edit as pending so that the
// catalogue records it; the virtual status key would set the value without
// that, and the status would be lost with the program.
constexpr char StatusPopUpStatusKey[] = "clipStatus";
} // namespace

LumoMetadataStatusPopUp::LumoMetadataStatusPopUp(QWidget* parent) : QComboBox(parent)
{
    setObjectName("statusPopUp");
    for (std::string const& text : LumoClipStatusTransformer::clipStatusDisplayValues())
        addItem(QString::fromStdString(text));
    connect(this, &QComboBox::activated, this, [this](int index) {
        std::optional<std::string> const status =
            LumoClipStatusTransformer::reverseTransformedValue(itemText(index).toStdString());
        setSelectedClipStatus(status);
    });
}

void LumoMetadataStatusPopUp::setSelectedClipStatus(std::optional<std::string> const& status)
{
    if (clipsController_ == nullptr)
        return;
    std::optional<Foundation::Value> const value =
        status ? std::optional<Foundation::Value>(Foundation::Value(*status)) : std::nullopt;
    for (std::shared_ptr<LumoMediaObject> const& clip : clipsController_->selectedObjects()) {
        if (!clip)
            continue;
        // A clip that refuses (not editable) keeps its status; the others
        // still take theirs.
        try {
            clip->displayMetadata().setValue(value, StatusPopUpStatusKey);
        } catch (Foundation::Exception const& refused) {
            Foundation::log("Status not set: %s", refused.reason().c_str());
        }
    }
}

void LumoMetadataStatusPopUp::keyPressEvent(QKeyEvent* event)
{
    std::optional<LumoStatusKeys::Effect> const effect =
        LumoStatusKeys::effectOfKeyCode(AppKit::keyEventFromQt(*event).keyCode);
    if (!effect) {
        QComboBox::keyPressEvent(event);
        return;
    }
    setSelectedClipStatus(effect->status);
    event->accept();
}
