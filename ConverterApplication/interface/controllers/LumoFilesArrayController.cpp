/*
 * Swaps the override list in for the bound objects just before the base class arranges them, and
 * rearranges when the override changes.
 */
#include "LumoFilesArrayController.h"

void LumoFilesArrayController::setOverrideContent(OverrideContent content)
{
    if (content == override_)
        return;
    override_ = std::move(content);
    rearrangeObjects();
}

LumoFilesArrayController::Objects LumoFilesArrayController::arrangeObjects(Objects const& objects) const
{
    return ArrayController::arrangeObjects(override_ ? *override_ : objects);
}
