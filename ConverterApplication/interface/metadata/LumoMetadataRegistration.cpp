#include "ConverterApplication/interface/metadata/LumoMetadataRegistration.h"

#include "ConverterApplication/interface/BrowserClipArea.h"
#include "ConverterApplication/interface/browser/BrowserWindow.h"
#include "ConverterApplication/core/media/clips/LumoDisplayMetadata.h"
#include "ConverterApplication/interface/metadata/LumoMetadataController.h"
#include "ConverterApplication/interface/player/LumoPreviewPlayerWidget.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/shell/LumoAppDelegate.h"

std::unique_ptr<LumoMetadataControlling> makeLumoMetadataController(LumoAppDelegate& appDelegate)
{
    // The panes live in the browser window, and are made once it is.
    auto* const browser = dynamic_cast<BrowserWindow*>(appDelegate.browserWindow());
    if (browser == nullptr)
        return nullptr;
    LumoMetadataController::Connections connections;
    connections.filesController = &appDelegate.filesController();
    connections.inOutController = appDelegate.inOutController();
    connections.essenceMarksController = &browser->clipArea().preview().essenceMarksController();
    connections.listsFollowTheSelectedClip = true;
    // The browser window hands every key of its views to the delegate's key
    // handler first, so the lists need no handler of their own there.
    connections.presentValidationError = [](Foundation::Error const& error) {
        auto text = [&error](char const* key) {
            Foundation::Value const value = Foundation::valueForKey(error.userInfo, key);
            return value.is<std::string>() ? value.as<std::string>() : std::string();
        };
        LumoAlertUtilities::alertWithTitle(text(kLumoLocalizedDescriptionKey), text(kLumoLocalizedRecoverySuggestionKey));
    };
    connections.canEditSourceName = [&appDelegate] { return appDelegate.currentlySelectedSources().size() == 1; };
    auto controller = std::make_unique<LumoMetadataController>(std::move(connections));
    controller->placeIn(browser->clipArea().previewContentView(), browser->clipArea().metadataBox());
    return controller;
}
