/*
 * Builds the overlay's text and form from a clip's facts in one pass: a conversion status of 1
 * names the import, the proxy one first, then the task count is appended to that name or stands
 * alone.
 */
#include "ConverterApplication/interface/renderers/LumoProgressLabel.h"

#include "ConverterApplication/core/support/LumoLocalized.h"

LumoProgressLabel LumoProgressLabel::forFacts(LumoCellFacts const& facts)
{
    LumoProgressLabel label;
    if (facts.proxyConversionStatus == 1)
        label.text = lumoLocalized("<not localized - Importing Proxy>");
    else if (facts.fullResConversionStatus == 1)
        label.text = lumoLocalized("<not localized - Importing Clip>");
    label.form = Form::WithBar;

    std::size_t tasks = facts.countTasks;
    if (tasks > 0) {
        if (label.text.empty()) {
            label.text = lumoLocalized("Tasks in queue") + " (" + std::to_string(tasks) + ")";
            label.form = Form::QueuedOnly;
        } else {
            // The running task is the import the label names.
            if (facts.hasActiveTask)
                --tasks;
            // One active task leaves 0, so no "(0)" follows the name.
            if (tasks > 0)
                label.text += " (" + std::to_string(tasks) + ")";
        }
    }
    if (label.text.empty())
        label.form = Form::None;
    return label;
}
