// The "FullScreenWindow" resource, built in code: the frameless black
// window (object name "fullscreen") with its full-screen movie view
// ("movie"), the HUD ("hud") holding the clip's name ("name"), the exit
// button ("exit"), the frame steps ("previous", "next") around the play
// button ("play"), the time display ("time") and the trackbar
// ("trackbar"), the thumbnail strip
// ("strip") and the full-screen list, wired to one full-screen movie
// controller and the window's own transport keys. The zoom is one
// animation group on the window's geometry and opacity.
#pragma once

#include "ConverterApplication/interface/fullscreen/LumoFullScreenWindowController.h"
#include "Foundation/Value.h"

#include <QParallelAnimationGroup>
#include <QPointer>
#include <QIcon>
#include <QWidget>

#include <chrono>
#include <memory>

class LumoFullScreenController;
class LumoFullScreenHUDWindow;
class LumoFullScreenMovieView;
class LumoFullScreenNavigationWindow;
class LumoFullScreenMovieTrackbar;
class LumoPlayButton;
class QLabel;
class QToolButton;
class LumoPreviewTextField;
namespace Foundation {
class RunLoopClock;
}

class LumoFullScreenWindowWidget : public QWidget {
public:
    // Between the zoom's ends: the run of a zoom, how long, and whether the
    // caller waits for its end (tests drive the animation clock instead).
    static void setZoomDuration(std::chrono::milliseconds duration);
    static std::chrono::milliseconds zoomDuration();
    static void setBlockingZoom(bool blocking);

    LumoFullScreenWindowWidget();
    ~LumoFullScreenWindowWidget() override;

    // The window's routing: keys and mouse moves of its views go there
    // first; null for none.
    void setRouting(LumoFullScreenWindow* window) { routing_ = window; }

    LumoFullScreenMovieView& movieView() const { return *movieView_; }
    LumoFullScreenHUDWindow& hud() const { return *hud_; }
    LumoFullScreenNavigationWindow& strip() const { return *strip_; }
    LumoPlayButton& playButton() const { return *play_; }
    QToolButton& previousButton() const { return *previous_; }
    QToolButton& nextButton() const { return *next_; }
    QToolButton& exitButton() const { return *exit_; }
    QLabel& clipName() const { return *name_; }
    LumoPreviewTextField& timeDisplay() const { return *time_; }
    LumoFullScreenMovieTrackbar& trackbar() const { return *trackbar_; }
    LumoPreviewTextField* hiddenField(int index) const { return hidden_[index]; }
    // The zoom running now, if any.
    QParallelAnimationGroup* zoomAnimation() const { return zoom_; }
    void runZoom(QRect from, QRect to, bool fadeIn, std::function<void()> ended);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isOwnEvent(QObject* watched) const;

    LumoFullScreenMovieView* movieView_;
    LumoFullScreenHUDWindow* hud_;
    LumoFullScreenNavigationWindow* strip_;
    LumoPlayButton* play_;
    QToolButton* previous_;
    QToolButton* next_;
    QToolButton* exit_;
    QLabel* name_;
    LumoPreviewTextField* time_;
    LumoFullScreenMovieTrackbar* trackbar_;
    LumoPreviewTextField* hidden_[3];
    LumoFullScreenWindow* routing_ = nullptr;
    QPointer<QParallelAnimationGroup> zoom_;
    QEvent const* seenKey_ = nullptr;
    QPointer<QWidget> seenReceiver_;
};

namespace LumoFullScreenWindowResource {
// The HUD's button images, drawn in white: "FSPlayOff", "FSPauseOff",
// "FSPlayOn", "FSPauseOn" (the play button's), "previous", "next" and
// "exit"; an empty icon for another name.
QIcon hudIcon(std::string const& name);
// A window controller for one stay in full screen over a new
// "FullScreenWindow": it zooms out of `animateFrom` and back, and gives
// `browser` the keyboard when it ends. The clock is the movie
// controller's (the main loop's when null).
std::shared_ptr<LumoFullScreenWindowController> load(QWidget* animateFrom, QWidget* browser,
                                                     std::shared_ptr<Foundation::RunLoopClock> clock = nullptr);
// The resource's window of that controller; null for another's.
LumoFullScreenWindowWidget* windowOf(LumoFullScreenWindowController const& controller);
// The program's slices of the synchronous exit: Qt's event loop (which
// drives the main run loop) for at most the slice, or until `done`.
void runEventLoopSlice(std::chrono::milliseconds slice, std::function<bool()> const& done);
// What the Inspector reads: {"state", "clip", "frame", "md5", "hudVisible",
// "stripVisible", "uiMode"}; the clip's name and the picture's md5 are ""
// while none is shown.
Foundation::Dictionary inspectorState(LumoFullScreenController const& controller);
} // namespace LumoFullScreenWindowResource
