// How the browser window presents the metadata validation errors: of the
// recovery choices an error brings only the second is offered, alone, as
// the sheet's single button; choosing it asks the error's own attempter for
// that second choice. Other errors are presented as they come.
#pragma once

#include "Foundation/Exception.h"

#include <cstddef>
#include <memory>

inline constexpr char kLumoLocalizedRecoveryOptionsKey[] = "NSLocalizedRecoveryOptions";

struct LumoPresentableError;

// What recovers from an error when the user picks one of its choices.
class LumoErrorRecoveryAttempter {
public:
    virtual ~LumoErrorRecoveryAttempter() = default;
    // Whether it recovered.
    virtual bool attemptRecoveryFromError(LumoPresentableError const& error, std::size_t optionIndex) = 0;
};

// An error with the titles of its choices (an array of strings under
// kLumoLocalizedRecoveryOptionsKey) and what acts on them.
struct LumoPresentableError {
    Foundation::Error error;
    std::shared_ptr<LumoErrorRecoveryAttempter> recoveryAttempter;
    // The attempter the error came with, where a validation error's choices
    // were narrowed ("LumoOriginalRecoveryAttempter").
    std::shared_ptr<LumoErrorRecoveryAttempter> originalRecoveryAttempter;
};

namespace LumoValidationErrors {

bool isValidationError(Foundation::Error const& error);
// The error's description, a general one when it has none.
std::string localizedDescription(Foundation::Error const& error);
std::vector<std::string> recoveryOptions(Foundation::Error const& error);

// The error as the window presents it.
LumoPresentableError willPresentError(LumoPresentableError const& error);
// A validation error's single choice is the original's second, which goes
// to the original attempter (no when there is none); other errors answer yes.
bool attemptRecoveryFromError(LumoPresentableError const& error, std::size_t optionIndex);

} // namespace LumoValidationErrors
