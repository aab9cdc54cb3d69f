// Full-screen playback as the browser starts and ends it, without the
// toolkit: the preview's clip zooms out to the whole main screen at full
// resolution (browsing → zooming in → full screen), Escape, the command, a
// failed import or leaving the application bring the browser back at the
// frame watched last (→ zooming out → browsing). One per browser window;
// the stay's window controller is made from the "FullScreenWindow"
// resource given as a factory, and lives exactly from the entry until the
// exit has ended. Main thread only.
#pragma once

#include "ConverterApplication/interface/fullscreen/LumoFullScreenWindowController.h"
#include "ConverterApplication/shell/BrowserOutlets.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"

#include <chrono>
#include <functional>
#include <memory>

class LumoMovieController;

class LumoFullScreenController : public FullScreenControllerOutlet {
public:
    enum class State { Browsing, ZoomingIn, FullScreen, ZoomingOut };
    using WindowControllerFactory = std::function<std::shared_ptr<LumoFullScreenWindowController>()>;
    // Runs the loop for at most one slice, or until `done` answers yes.
    using SliceRunner = std::function<void(std::chrono::milliseconds slice, std::function<bool()> const& done)>;

    struct Outlets {
        LumoMovieController* previewController = nullptr;
        LumoFullScreenWindowController::Clips* filesController = nullptr;
        LumoFullScreenWindowController::Points* subclipController = nullptr;
    };

    LumoFullScreenController(Outlets outlets, WindowControllerFactory factory,
                             Foundation::NotificationCenter& center = Foundation::NotificationCenter::defaultCenter(),
                             Foundation::RunLoop& loop = Foundation::RunLoop::main());
    ~LumoFullScreenController() override;
    LumoFullScreenController(LumoFullScreenController const&) = delete;
    LumoFullScreenController& operator=(LumoFullScreenController const&) = delete;

    State state() const;
    static char const* stateName(State state);
    bool inFullScreen() override { return windowController_ != nullptr; }
    LumoFullScreenWindowController* windowController() const { return windowController_.get(); }
    // The stay's movie controller; null while browsing.
    LumoFullScreenMovieController* movieController() const;

    // Nothing for a clip that cannot play full screen; an alert when its
    // source cannot or the stay fails to start.
    void enterFullScreen() override;
    // The zoom back starts (nothing while it runs already).
    void exitFullScreen() override;
    // Leaves and runs the loop in 0.25 s slices until the exit has ended or
    // 2.0 s have passed.
    void exitFullScreenSynchronously() override;
    void selectPrevNextClip(int direction) override;

    // The loop's slices of the synchronous exit; by default the run loop's
    // own (runUntil).
    void setSliceRunner(SliceRunner runner) { sliceRunner_ = std::move(runner); }

    static constexpr std::chrono::milliseconds SynchronousExitLimit{2000};
    static constexpr std::chrono::milliseconds SynchronousExitSlice{250};

private:
    void didExitFullScreen();
    void movieImportFailed(Foundation::Notification const& note);

    Outlets outlets_;
    WindowControllerFactory factory_;
    Foundation::NotificationCenter& center_;
    Foundation::RunLoop& loop_;
    SliceRunner sliceRunner_;
    std::shared_ptr<LumoFullScreenWindowController> windowController_;
    Foundation::NotificationCenter::Observation exit_;
    Foundation::NotificationCenter::Observation didExit_;
    Foundation::NotificationCenter::Observation importFailed_;
};
