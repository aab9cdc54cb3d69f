// Drives the main Foundation::RunLoop from Qt's event loop, so that work
// performed on the main thread and the loop's timers run while Qt runs,
// also inside a modal dialog's own loop.
//
// Each pass runs `runPending(mode)` from a zero-interval QTimer, which Qt
// runs after the input already waiting: a repeating 0.0 s timer of the loop
// never starves input. A single-shot QTimer wakes the next pass when the
// next timer of the mode falls due. The mode is the modal-panel mode while a
// RunLoopModeScope of it is open (around each dialog's exec) or an
// application-modal window is up, the event-tracking mode while a mouse
// button is held or a menu is open, and the default mode otherwise; a timer
// of another mode waits until its mode comes back.
#pragma once

#include "Foundation/RunLoop.h"

#include <atomic>
#include <memory>

namespace AppKit {

class RunLoopDriver {
public:
    // Installs itself as the loop's wake-up handler; one driver at a time,
    // made on the main thread after the QApplication.
    explicit RunLoopDriver(Foundation::RunLoop& loop = Foundation::RunLoop::main());
    ~RunLoopDriver();
    RunLoopDriver(RunLoopDriver const&) = delete;
    RunLoopDriver& operator=(RunLoopDriver const&) = delete;

    // The driver installed; null when there is none.
    static RunLoopDriver* current();

    Foundation::RunLoopMode currentMode() const;
    // Passes run so far.
    std::uint64_t passes() const;
    // Asks for a pass soon, from any thread.
    void schedulePass();

private:
    friend class RunLoopModeScope;
    struct Qt;
    void pass();
    void pushMode(Foundation::RunLoopMode mode);
    void popMode();

    Foundation::RunLoop& loop_;
    std::unique_ptr<Qt> qt_;
};

// The mode of the passes while it lives (innermost scope wins), e.g. the
// modal-panel mode around a dialog's exec. On the main thread only.
class RunLoopModeScope {
public:
    explicit RunLoopModeScope(Foundation::RunLoopMode mode);
    ~RunLoopModeScope();
    RunLoopModeScope(RunLoopModeScope const&) = delete;
    RunLoopModeScope& operator=(RunLoopModeScope const&) = delete;

private:
    RunLoopDriver* driver_;
};

} // namespace AppKit
