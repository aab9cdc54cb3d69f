/*
 * Turns an alert layout into the modal alert's description and the pressed button back into the
 * layout's answer. describe() fills the buttons and the answers in step, so one index serves both
 * lists. runModal() moves itself to the main thread if needed, runs the alert and looks the answer
 * up.
 */
#include "ConverterApplication/shell/QtAlertPresenter.h"

#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/RunLoop.h"

QtAlertPresenter::Described QtAlertPresenter::describe(LumoAlertLayout const& layout)
{
    Described described;
    AppKit::AlertDescription& alert = described.alert;
    alert.style = layout.style == LumoAlertLayout::Style::Critical ? AppKit::AlertDescription::Style::Critical
                                                                     : AppKit::AlertDescription::Style::Warning;
    alert.messageText = layout.messageText;
    alert.informativeText = layout.informativeText;
    alert.returnKeyButton.reset();
    std::pair<std::string const*, int> const buttons[] = {{&layout.defaultButton, LumoAlertDefaultReturn},
                                                          {&layout.alternateButton, LumoAlertAlternateReturn},
                                                          {&layout.otherButton, LumoAlertOtherReturn}};
    for (auto const& [title, answer] : buttons) {
        // Untitled buttons are left out, which shifts the later ones: "Quit", "" and "Cancel" give
        // two buttons with the answers of the default and the other button, and the cancel index
        // is 1.
        if (title->empty())
            continue;
        // The size before the push is the index this button is about to get.
        if (answer == layout.returnKeyButton)
            alert.returnKeyButton = alert.buttons.size();
        if (*title == LumoExtensions::localisedCancel())
            alert.cancelButton = alert.buttons.size();
        alert.buttons.push_back(*title);
        described.answers.push_back(answer);
    }
    return described;
}

int QtAlertPresenter::runModal(LumoAlertLayout const& layout)
{
    if (!Foundation::RunLoop::isMainThread()) {
        int answer = LumoAlertDefaultReturn;
        // The call waits for the block to finish, which the captures by reference rely on.
        Foundation::performOnMain([&] { answer = runModal(layout); }, true);
        return answer;
    }
    Described const described = describe(layout);
    std::optional<std::size_t> const pressed = AppKit::runAlert(described.alert);
    if (pressed && *pressed < described.answers.size())
        return described.answers[*pressed];
    // Closed without a button: as Cancel where there is one.
    if (described.alert.cancelButton)
        return described.answers[*described.alert.cancelButton];
    return LumoAlertDefaultReturn;
}
