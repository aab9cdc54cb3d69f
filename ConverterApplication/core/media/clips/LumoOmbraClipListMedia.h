// A disc layout's edit list (".SMI" in its "Edit" folder). It is imported
// only through its references, so its whole-clip entry can never be
// enabled.
#pragma once

#include "ConverterApplication/core/media/clips/LumoClipListBase.h"

class LumoOmbraClipListMedia : public LumoClipListBase {
public:
    using LumoClipListBase::LumoClipListBase;

    static std::shared_ptr<LumoOmbraClipListMedia> clipListWithPath(std::optional<std::string> path);

    // "<not localized - Clip List>", shown as its key without a strings table.
    std::optional<std::string> displayType() const override;
    std::shared_ptr<LumoSubclip> wholeClipSelection() const override;
};
