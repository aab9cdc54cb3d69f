// What the clips area says when it shows no clips, and whether it offers
// the button that shows them again: the first of the reasons below that
// holds, in this order, as the application's localised text.
#pragma once

#include <string>

struct LumoPlaceholderFacts {
    bool loading = false;
    bool hasArrangedSources = false;
    bool hasSelectedSource = false;
    bool selectedSourceHasFiles = false;
    bool hasArrangedFiles = false;
    // Empty when no search is made.
    std::string searchString;
};

struct LumoPlaceholderContent {
    std::string text;
    bool showClipsButtonVisible = false;
    friend bool operator==(LumoPlaceholderContent const&, LumoPlaceholderContent const&) = default;
};

namespace LumoPlaceholderText {

// Loading; no sources; none selected; the selected one empty; a search
// that matched nothing (the search string in quotes); the status filter
// hiding every clip (the one case with the button); otherwise no text.
LumoPlaceholderContent content(LumoPlaceholderFacts const& facts);

} // namespace LumoPlaceholderText
