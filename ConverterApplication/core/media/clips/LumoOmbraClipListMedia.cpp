/*
 * Makes disc clip lists as shared objects, names their type for display, and marks the base
 * class's whole-clip selection as one that must not be enabled.
 */
#include "ConverterApplication/core/media/clips/LumoOmbraClipListMedia.h"

#include "ConverterApplication/core/support/LumoLocalized.h"

std::shared_ptr<LumoOmbraClipListMedia> LumoOmbraClipListMedia::clipListWithPath(std::optional<std::string> path)
{
    return std::make_shared<LumoOmbraClipListMedia>(std::move(path));
}

std::optional<std::string> LumoOmbraClipListMedia::displayType() const
{
    return lumoLocalized("<not localized - Clip List>");
}

std::shared_ptr<LumoSubclip> LumoOmbraClipListMedia::wholeClipSelection() const
{
    std::shared_ptr<LumoSubclip> const whole = LumoClipListBase::wholeClipSelection();
    // A null selection from the base is passed on as null.
    if (whole)
        whole->setInhibitEnablingWithBool(true);
    return whole;
}
