// The browser's clips controller: it arranges the clips it is given, or in
// their place a replacement list (search results) while one is set, with
// the same filter and sort; and it carries the search text, which the clips
// area's placeholder reads. Main thread only.
#pragma once

#include "Platform/AppKit/ArrayController.h"

#include <memory>
#include <optional>
#include <string>

class LumoMediaObject;

class LumoFilesArrayController : public AppKit::ArrayController<std::shared_ptr<LumoMediaObject>> {
public:
    using OverrideContent = std::shared_ptr<Objects const>;

    // Shown instead of the bound content until set to none; setting the
    // list already set (the same list, not an equal one) changes nothing.
    void setOverrideContent(OverrideContent content);
    OverrideContent const& overrideContent() const { return override_; }
    // The override content when one is set, else the bound content.
    Objects const& effectiveContent() const { return override_ ? *override_ : content(); }

    Objects arrangeObjects(Objects const& objects) const override;

    std::optional<std::string> const& searchString() const { return searchString_; }
    // Does not rearrange.
    void setSearchString(std::optional<std::string> text) { searchString_ = std::move(text); }

private:
    OverrideContent override_;
    std::optional<std::string> searchString_;
};
