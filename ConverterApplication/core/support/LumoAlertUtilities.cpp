#include "ConverterApplication/core/support/LumoAlertUtilities.h"

#include "ConverterLibrary/LumoExtensions.h"
#include "Foundation/Exception.h"

#include <mutex>

namespace {

class LoggingPresenter : public LumoAlertPresenter {
public:
    int runModal(LumoAlertLayout const& layout) override
    {
        Foundation::log("Alert: %s: %s", layout.messageText.c_str(), layout.informativeText.c_str());
        return LumoAlertDefaultReturn;
    }
};

std::mutex presenterMutex;

std::shared_ptr<LumoAlertPresenter>& installed()
{
    static std::shared_ptr<LumoAlertPresenter> presenter = std::make_shared<LoggingPresenter>();
    return presenter;
}

int run(LumoAlertLayout const& layout)
{
    return LumoAlertUtilities::presenter()->runModal(layout);
}

LumoAlertLayout layout(LumoAlertLayout::Style style, std::string const& title, std::string const& message,
                       std::string defaultButton, std::string alternate = {}, std::string other = {})
{
    LumoAlertLayout made;
    made.style = style;
    made.messageText = title;
    made.informativeText = message;
    made.defaultButton = std::move(defaultButton);
    made.alternateButton = std::move(alternate);
    made.otherButton = std::move(other);
    return made;
}

} // namespace

void LumoAlertUtilities::setPresenter(std::shared_ptr<LumoAlertPresenter> presenter)
{
    std::lock_guard const lock(presenterMutex);
    installed() = presenter ? std::move(presenter) : std::make_shared<LoggingPresenter>();
}

std::shared_ptr<LumoAlertPresenter> LumoAlertUtilities::presenter()
{
    std::lock_guard const lock(presenterMutex);
    return installed();
}

int LumoAlertUtilities::alertWithTitle(std::string const& title, std::string const& message)
{
    return run(layout(LumoAlertLayout::Style::Warning, title, message, LumoExtensions::localisedOK()));
}

int LumoAlertUtilities::cancelAlertWithTitle(std::string const& title, std::string const& message)
{
    return run(layout(LumoAlertLayout::Style::Critical, title, message, LumoExtensions::localisedOK(), {},
                      LumoExtensions::localisedCancel()));
}

int LumoAlertUtilities::safeCancelAlertWithTitle(std::string const& title, std::string const& message)
{
    LumoAlertLayout safe = layout(LumoAlertLayout::Style::Critical, title, message, LumoExtensions::localisedOK(), {},
                                  LumoExtensions::localisedCancel());
    safe.returnKeyButton = LumoAlertOtherReturn;
    return run(safe);
}

int LumoAlertUtilities::otherAlertWithTitle(std::string const& title, std::string const& other,
                                            std::string const& message)
{
    return run(layout(LumoAlertLayout::Style::Warning, title, message, LumoExtensions::localisedOK(), {}, other));
}

int LumoAlertUtilities::alternateAlertWithTitle(std::string const& title, std::string const& other,
                                                std::string const& alternate, std::string const& message)
{
    return alternateAlertWithTitle(title, LumoExtensions::localisedOK(), other, alternate, message);
}

int LumoAlertUtilities::alternateAlertWithTitle(std::string const& title, std::string const& defaultButton,
                                                std::string const& other, std::string const& alternate,
                                                std::string const& message)
{
    return run(layout(LumoAlertLayout::Style::Warning, title, message, defaultButton, alternate, other));
}

int ScriptedAlertPresenter::runModal(LumoAlertLayout const& layout)
{
    shown.push_back(layout);
    if (answers.empty())
        return LumoAlertDefaultReturn;
    int const answer = answers.front();
    answers.pop_front();
    return answer;
}

std::vector<std::string> ScriptedAlertPresenter::titles() const
{
    std::vector<std::string> all;
    for (LumoAlertLayout const& layout : shown)
        all.push_back(layout.messageText);
    return all;
}
