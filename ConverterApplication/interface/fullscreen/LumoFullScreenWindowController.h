// One stay in full screen, without the toolkit: the zoom out of the preview
// and back into it, the full-screen list kept in step with the browser's
// list and the in/out point list, and the pointer and keys routed to the
// HUD and the strip. The widgets ("FullScreenWindow") answer through
// LumoFullScreenWindowViews; the clip plays in the full-screen movie
// controller. Main thread only.
#pragma once

#include "ConverterApplication/interface/fullscreen/LumoFullScreenFrames.h"
#include "ConverterApplication/interface/fullscreen/LumoFullScreenWindow.h"
#include "Foundation/NotificationCenter.h"
#include "Platform/AppKit/ArrayController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class LumoFullScreenMovieController;
class LumoMediaObject;
class LumoSubclip;

// Object: the window controller. Posted on the loop's next pass after
// Escape (or another exit) asked to leave.
inline constexpr char kLumoExitFullScreenNotification[] = "kLumoExitFullScreenNotification";
// Object: the window controller, once the zoom back into the preview ended.
inline constexpr char kLumoDidExitFullScreenNotification[] = "kLumoDidExitFullScreenNotification";

// What the window controller asks of the widgets of one stay in full
// screen. Frames and points are in the screen's coordinates, y down.
class LumoFullScreenWindowViews {
public:
    virtual ~LumoFullScreenWindowViews() = default;

    virtual bool windowIsVisible() = 0;
    // Transparent, told of every mouse move.
    virtual void prepareWindow() = 0;
    // Shown (ordered front, not yet full screen).
    virtual void orderWindowFront() = 0;
    // The preview's rectangle, and the main screen's.
    virtual LumoScreenFrame animateFromFrame() = 0;
    virtual LumoScreenFrame screenFrame() = 0;
    // The window at that frame, transparent.
    virtual void setWindowFrame(LumoScreenFrame frame) = 0;
    // The zoom: the window's frame from one rectangle to the other with a
    // fade in or out, 0.25 s on an in-out curve; `ended` runs when it has
    // run (a blocking zoom: before the call returns, no user input served
    // meanwhile).
    virtual void runZoom(LumoScreenFrame from, LumoScreenFrame to, bool fadeIn, std::function<void()> ended) = 0;
    // The HUD and the strip closed and forgotten.
    virtual void closeCompanions() = 0;
    // Full screen, key and in front.
    virtual void makeWindowKeyAndOrderFront() = 0;
    virtual void closeWindow() = 0;
    // The preview's window (the browser) key and in front.
    virtual void makeBrowserKeyAndOrderFront() = 0;

    // The strip shows that list (null: none); its selection scrolled to.
    virtual void setStripClips(AppKit::ArrayController<std::shared_ptr<LumoMediaObject>>* clips) = 0;
    // The HUD names the clip shown (none: nothing).
    virtual void showClipName(std::string const& name) {}
    virtual void scrollStripSelectionToVisible() = 0;
    virtual LumoScreenFrame stripActivationFrame() = 0;
    virtual bool stripVisible() = 0;
    virtual void stripOrderFront() = 0;
    virtual void stripOrderOut() = 0;
    virtual LumoScreenFrame hudFrame() = 0;
    virtual void hudOrderFront() = 0;
    // The pointer rests on the HUD: its fade-out waits.
    virtual void hudSuspendFadeOut() = 0;
    // A key: the HUD fades 2.0 s from now.
    virtual void hudStartFadeOutTimer() = 0;
};

class LumoFullScreenWindowController {
public:
    using Clips = AppKit::ArrayController<std::shared_ptr<LumoMediaObject>>;
    using Points = AppKit::ArrayController<std::shared_ptr<LumoSubclip>>;
    enum class Zoom { None, In, Out };

    // Which components are loaded and how to load one; the process's by
    // default (tests set their own, null restores it).
    struct Components {
        std::function<bool(std::string const& name)> isLoaded;
        std::function<bool(std::string const& name)> load;
    };
    static void setComponents(Components components);

    // `nib` owns the widgets behind `views` and the movie controller and
    // outlives everything else of this object.
    LumoFullScreenWindowController(LumoFullScreenWindowViews& views, LumoFullScreenMovieController& movieController,
                                   std::shared_ptr<void> nib = nullptr,
                                   Foundation::NotificationCenter& center = Foundation::NotificationCenter::defaultCenter());
    ~LumoFullScreenWindowController();
    LumoFullScreenWindowController(LumoFullScreenWindowController const&) = delete;
    LumoFullScreenWindowController& operator=(LumoFullScreenWindowController const&) = delete;

    LumoFullScreenMovieController& movieController() const { return movieController_; }
    LumoFullScreenWindowViews& views() const { return views_; }
    LumoFullScreenWindow& window() { return window_; }
    Clips& fullscreenFilesController() { return fullscreenFiles_; }
    Clips* filesController() const { return files_; }
    Points* subclipController() const { return subclips_; }

    void setFilesController(Clips* files);
    void setSubclipController(Points* points);
    void bindToFilesController();
    void updateMovieControllerSubclip();
    bool componentInstalled() const;

    // Raises "The Ombra Import Component is not installed" without the
    // import component; zooms in when the window was hidden.
    void showWindow();
    // Stops the movie, gives the proxy the last full-screen time, zooms out.
    void close();
    // Closed at once, without a zoom (a stay that failed to start).
    void closeWithoutZoom();
    // Escape: the browser's selection takes the full-screen list's, and
    // kLumoExitFullScreenNotification goes on the loop's next pass.
    void exitFullScreen();
    void selectPrevNextClip(int direction);

    // The running zoom, if any, and the direction of the last one.
    Zoom zoom() const { return zoom_; }
    bool animatingToFullScreen() const { return animatingToFullScreen_; }
    void animate(bool toFullScreen);

    void handleMouseMoved(LumoScreenPoint location);
    void handleKeyDown();

private:
    void setFile(std::shared_ptr<LumoMediaObject> clip);
    void fullscreenListChanged();
    void animationShouldStart(bool toFullScreen);
    void animationDidEnd(bool toFullScreen);
    void unbind();

    std::shared_ptr<void> nib_;
    LumoFullScreenWindowViews& views_;
    LumoFullScreenMovieController& movieController_;
    Foundation::NotificationCenter& center_;
    LumoFullScreenWindow window_;
    Clips fullscreenFiles_;
    Clips* files_ = nullptr;
    Points* subclips_ = nullptr;
    std::uint64_t contentBinding_ = 0;
    std::uint64_t subclipArranged_ = 0;
    std::uint64_t subclipSelection_ = 0;
    std::uint64_t ownArranged_ = 0;
    std::uint64_t ownSelection_ = 0;
    Foundation::NotificationCenter::Observation mouseMoved_;
    Foundation::NotificationCenter::Observation keyDown_;
    bool quiet_ = false;
    Zoom zoom_ = Zoom::None;
    bool animatingToFullScreen_ = false;
    // Cleared when the controller goes, so that a post still queued
    // reaches nothing.
    std::shared_ptr<LumoFullScreenWindowController*> self_ =
        std::make_shared<LumoFullScreenWindowController*>(this);
};
