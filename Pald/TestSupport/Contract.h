// Checking the contract failures (util::assertion_failure) that a call ends
// with.
#pragma once

#include "KLV/Assertion.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Expects the statement to break the contract whose condition is `text`, a
// string literal.
#define EXPECT_CONTRACT(statement, text)                                                                               \
    try {                                                                                                              \
        statement;                                                                                                     \
        ADD_FAILURE() << "no contract failure";                                                                        \
    } catch (util::assertion_failure const& failure) {                                                                 \
        EXPECT_EQ(failure.check(), text);                                                                              \
    }

// The condition of the contract that `action` breaks, or "" when it breaks
// none.
inline std::string contractFailure(std::function<void()> const& action)
{
    try {
        action();
    } catch (util::assertion_failure const& failure) {
        return failure.check();
    }
    return "";
}
