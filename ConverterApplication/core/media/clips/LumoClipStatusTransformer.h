// Clip status codes ("OK", "KEEP", "NG", any case) as the words the browser
// shows, and their rank when clips are sorted by status. Stateless class
// operations, callable from any thread: the clip model builds its display
// values, status menu and sort key with them, and the bound fields of the
// interface reach them through the transformer objects.
#pragma once

#include <optional>
#include <string>
#include <vector>

class LumoClipStatusTransformer {
public:
    // What no status (or an unknown one) shows.
    static std::optional<std::string> noStatusValue() { return "No Status"; }
    // "Good (OK)", "Keep (KEEP)", "Not Good (NG)", else noStatusValue().
    static std::optional<std::string> classTransformedValue(std::optional<std::string> const& status)
    {
        return displayValue(status, noStatusValue());
    }
    // The display texts of OK, KEEP, no status and NG, in that order.
    static std::vector<std::string> clipStatusDisplayValues();
    // OK 2, KEEP 1, NG -10, no or another status -1: good clips sort first.
    static int displayOrderForStatus(std::optional<std::string> const& status);
    // A display text (any case) back to its code; nothing for another text.
    static std::optional<std::string> reverseTransformedValue(std::optional<std::string> const& text);

protected:
    static std::optional<std::string> displayValue(std::optional<std::string> const& status,
                                                   std::optional<std::string> const& noStatus);
};

// For lists and printed clips: no status shows nothing, so no row is made.
class LumoClipStatusTransformerForListView : public LumoClipStatusTransformer {
public:
    static std::optional<std::string> noStatusValue() { return std::nullopt; }
    static std::optional<std::string> classTransformedValue(std::optional<std::string> const& status)
    {
        return displayValue(status, noStatusValue());
    }
};
