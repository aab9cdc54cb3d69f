// The application's alerts (LumoAlertUtilities' six layouts) on the
// interface's modal alert: the default button rightmost, the alternate left
// of it, the other one leftmost; Return presses the layout's Return button,
// Escape the "Cancel" button where there is one; the texts shown as
// written. Answers 1, 0 and -1 as the layouts do. Asked on another thread,
// the alert is run on the main thread while that thread waits.
#pragma once

#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "Platform/AppKit/Alert.h"

class QtAlertPresenter : public LumoAlertPresenter {
public:
    int runModal(LumoAlertLayout const& layout) override;

    // The alert of a layout, and the answer of each of its buttons.
    struct Described {
        AppKit::AlertDescription alert;
        std::vector<int> answers;
    };
    static Described describe(LumoAlertLayout const& layout);
};
