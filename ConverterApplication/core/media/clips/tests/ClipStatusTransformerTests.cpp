/*
 * Runs a table of clip statuses through the conversion to display text, to list text and to a sort
 * rank, then checks the list of display texts and the conversion back to a status.
 */
#include "ConverterApplication/core/media/clips/LumoClipStatusTransformer.h"

#include <gtest/gtest.h>

TEST(ClipStatusTransformer, StatusesShowAndRankWithoutRegardToCase)
{
    struct Case {
        std::optional<std::string> status;
        std::optional<std::string> shown;
        std::optional<std::string> shownInLists;
        int order;
    };
    // "GOOD" is a word from the display text, not a status, so it is handled like a missing or
    // empty one. Those rank -1, between "keep" at 1 and "NG" at -10, and show no text in lists.
    Case const cases[] = {
        {"OK", "Good (OK)", "Good (OK)", 2},
        {"ok", "Good (OK)", "Good (OK)", 2},
        {"Ok", "Good (OK)", "Good (OK)", 2},
        {"keep", "Keep (KEEP)", "Keep (KEEP)", 1},
        {"NG", "Not Good (NG)", "Not Good (NG)", -10},
        {std::nullopt, "No Status", std::nullopt, -1},
        {"GOOD", "No Status", std::nullopt, -1},
        {"", "No Status", std::nullopt, -1},
    };
    for (Case const& c : cases) {
        std::string const what = c.status.value_or("(none)");
        EXPECT_EQ(LumoClipStatusTransformer::classTransformedValue(c.status), c.shown) << what;
        EXPECT_EQ(LumoClipStatusTransformerForListView::classTransformedValue(c.status), c.shownInLists) << what;
        EXPECT_EQ(LumoClipStatusTransformer::displayOrderForStatus(c.status), c.order) << what;
    }
    EXPECT_EQ(LumoClipStatusTransformer::clipStatusDisplayValues(),
              (std::vector<std::string>{"Good (OK)", "Keep (KEEP)", "No Status", "Not Good (NG)"}));
    EXPECT_EQ(LumoClipStatusTransformer::reverseTransformedValue("good (ok)"), "OK");
    EXPECT_EQ(LumoClipStatusTransformer::reverseTransformedValue("NOT GOOD (NG)"), "NG");
    // Case is ignored on the way back, but the whole display text is needed; a part of it gives no
    // status.
    EXPECT_EQ(LumoClipStatusTransformer::reverseTransformedValue("Good"), std::nullopt);
}
