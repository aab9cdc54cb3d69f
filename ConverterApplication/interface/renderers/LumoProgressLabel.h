// What the progress overlay says of a clip's work: the running import with
// the number of further tasks, or only the number of queued tasks, or
// nothing at all.
#pragma once

#include "ConverterApplication/interface/renderers/LumoCellFacts.h"

#include <string>

class LumoProgressLabel {
public:
    enum class Form {
        // Nothing is drawn.
        None,
        // The label above an empty box: tasks wait, none of them an import.
        QueuedOnly,
        // The label above the bar, the percentage below it.
        WithBar,
    };

    std::string text;
    Form form = Form::None;

    static LumoProgressLabel forFacts(LumoCellFacts const& facts);
};
