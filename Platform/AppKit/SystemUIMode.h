// Whether the desktop's own panels show beside the program. Hiding them all
// is what the full-screen window does on its own here (a frameless window
// shown full screen on the main screen, which window managers keep above
// their panels and docks, and stacked above the program's other windows);
// the program's menu bar lives in the browser window, so it goes with it.
// The mode asked for is recorded, so that tests and the Inspector read it,
// and an observer (the full-screen window) may act on each change.
#pragma once

#include <functional>

namespace AppKit {

class SystemUIMode {
public:
    enum Mode { normal = 0, allHidden = 3 };

    static void setMode(Mode mode);
    static Mode mode();
    // Told of every mode set; null for none.
    static void setObserver(std::function<void(Mode)> observer);
    static char const* name(Mode mode) { return mode == allHidden ? "allHidden" : "normal"; }
};

} // namespace AppKit
