// skiffa-core as a user runs it: its answers and exit statuses.
#include "TestSupport/Command.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ToolCase {
    char const* arguments;
    int status;
    char const* firstLine;
};

TEST(SkiffaCoreTool, AnswersEachCommandAndRefusesWhatItDoesNotKnow)
{
    ToolCase const cases[] = {
        {"version", 0, "skiffa-core " SKIFFA_VERSION},
        {"--help", 0, "usage: skiffa-core [--home DIR] COMMAND [ARGUMENTS]"},
        {"", 2, "usage: skiffa-core [--home DIR] COMMAND [ARGUMENTS]"},
        {"version extra", 2, "usage: skiffa-core version "},
        {"frobnicate", 2, "skiffa-core: unknown command \"frobnicate\""},
    };
    for (ToolCase const& c : cases) {
        SCOPED_TRACE(c.arguments);
        CommandOutput const run = runCommand(std::string(SKIFFA_CORE) + " " + c.arguments, true);
        EXPECT_EQ(run.status, c.status);
        ASSERT_FALSE(run.lines.empty());
        EXPECT_EQ(run.lines.front(), c.firstLine);
    }
}

} // namespace
