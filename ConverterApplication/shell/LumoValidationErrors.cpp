/*
 * Narrows a validation error to one button and sends the press back to the attempter it came with.
 * willPresentError copies the error, keeps the second option title, moves the original attempter
 * aside and installs LumoNarrowedRecovery, which calls attemptRecoveryFromError here. That
 * function turns index 0 into index 1 before it asks the original attempter. Errors of another
 * domain pass through unchanged.
 */
#include "ConverterApplication/shell/LumoValidationErrors.h"

#include "ConverterApplication/core/media/clips/LumoDisplayMetadata.h"

namespace {

// The window's part: the narrowed choice goes back to where it came from.
class LumoNarrowedRecovery : public LumoErrorRecoveryAttempter {
public:
    bool attemptRecoveryFromError(LumoPresentableError const& error, std::size_t optionIndex) override
    {
        return LumoValidationErrors::attemptRecoveryFromError(error, optionIndex);
    }
};

} // namespace

namespace LumoValidationErrors {

bool isValidationError(Foundation::Error const& error)
{
    return error.domain == kLumoMetadataValidationErrorDomain;
}

std::string localizedDescription(Foundation::Error const& error)
{
    auto const found = error.userInfo.find(kLumoLocalizedDescriptionKey);
    if (found != error.userInfo.end() && found->second.is<std::string>())
        return found->second.as<std::string>();
    return "The operation couldn\u2019t be completed. (" + error.domain + " error " + std::to_string(error.code) +
           ".)";
}

std::vector<std::string> recoveryOptions(Foundation::Error const& error)
{
    std::vector<std::string> options;
    auto const found = error.userInfo.find(kLumoLocalizedRecoveryOptionsKey);
    if (found == error.userInfo.end() || !found->second.is<Foundation::Array>())
        return options;
    // Entries that are not strings are skipped, so a later title moves up and its index here can
    // differ from its place in the stored array.
    for (Foundation::Value const& option : found->second.as<Foundation::Array>())
        if (option.is<std::string>())
            options.push_back(option.as<std::string>());
    return options;
}

LumoPresentableError willPresentError(LumoPresentableError const& error)
{
    if (!isValidationError(error.error))
        return error;
    LumoPresentableError shown = error;
    // The description is written out in full, so the shown error carries the fallback text when
    // the original had none.
    shown.error.userInfo[kLumoLocalizedDescriptionKey] = Foundation::Value(localizedDescription(error.error));
    std::vector<std::string> const options = recoveryOptions(error.error);
    // With fewer than two titles there is no second choice to single out, so the error keeps its
    // own options and attempter.
    if (options.size() > 1) {
        // For the titles {"A", "B"} the sheet gets {"B"}, and pressing it reports index 0.
        shown.error.userInfo[kLumoLocalizedRecoveryOptionsKey] = Foundation::Value(Foundation::Array{options[1]});
        shown.originalRecoveryAttempter = error.recoveryAttempter;
        shown.recoveryAttempter = std::make_shared<LumoNarrowedRecovery>();
    }
    return shown;
}

bool attemptRecoveryFromError(LumoPresentableError const& error, std::size_t optionIndex)
{
    if (!isValidationError(error.error))
        return true;
    if (!error.originalRecoveryAttempter)
        return false;
    // The single button stands for the original's second choice.
    return error.originalRecoveryAttempter->attemptRecoveryFromError(error, optionIndex == 0 ? 1 : optionIndex);
}

} // namespace LumoValidationErrors
