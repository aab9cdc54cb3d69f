// The full-screen window's movie controller: the preview's controller
// playing the clip's full-resolution movie. It starts where the proxy was
// once that movie is complete (position, selection, sound channels and
// balance), hands the position back to the proxy when the clip is left,
// stops the clip's import when it moves on, never shuttles faster than
// normal speed nor backwards, and while the play head is dragged moves the
// movie at most four times a second, to the latest pointer position. Main
// thread only; no toolkit in sight.
#pragma once

#include "ConverterApplication/interface/player/LumoMovieController.h"

#include <cstdint>
#include <memory>
#include <optional>

class LumoFullScreenMovieController : public LumoMovieController {
public:
    using LumoMovieController::LumoMovieController;
    ~LumoFullScreenMovieController() override;

    // The clip's full-resolution movie (cached, or the import's).
    std::shared_ptr<QuickTime::QTMovie> movieForCurrentFile() const override;
    // Nothing for the clip shown. Otherwise the clip left stops importing
    // and its proxy takes the last full-screen position; the new clip's
    // proxy gives the position and selection to start from.
    void setCurrentFile(std::shared_ptr<LumoMediaObject> clip) override;
    // The base update, then the hand-over once the movie is complete (one
    // main-loop pass later); after it the position is tracked.
    void handleMovieUpdate(std::uint16_t action) override;

    QuickTime::QTTime lastMovieTime() const { return lastMovieTime_; }
    bool isWaitingForFirstUpdate() const { return waitingForFirstUpdate_; }
    // The current clip's proxy goes to lastMovieTime: when the clip changes
    // and when full screen ends.
    void updateProxyMovieTime();
    void clearUpdateTimer();
    // The current clip's running import ends.
    void stopImporters();
    void updateTimerFired();

    // L up to normal speed, J down to stopped.
    float nextRateUp(float rate) override;
    float nextRateDown(float rate) override;
    std::optional<std::string> playButtonImage() const override { return "FSPlayOff"; }
    std::optional<std::string> alternatePlayButtonImage() const override { return "FSPlayOn"; }
    std::optional<std::string> pauseButtonImage() const override { return "FSPauseOff"; }
    std::optional<std::string> alternatePauseButtonImage() const override { return "FSPauseOn"; }

    // The throttled drag: presses as the base's, then a periodic 0.25 s
    // main-loop timer (first 0.25 s after the press) moves the movie to the
    // last pointer position; dragging alone moves nothing, and the release
    // moves the play head exactly once more.
    bool handleMouseDownInControllerAt(LumoPoint point) override;
    void trackingDragged(LumoPoint point) override;
    void trackingPeriodic() override;
    void trackingReleased(LumoPoint point) override;
    bool hasPeriodicTimer() const { return periodicTimer_.has_value(); }

protected:
    void barTrackingDidEnd() override;

private:
    void stopPeriodicTimer();

    QuickTime::QTTime lastMovieTime_ = QuickTime::QTZeroTime;
    QuickTime::QTTime cachedSelectionStart_ = QuickTime::QTZeroTime;
    QuickTime::QTTime cachedSelectionEnd_ = QuickTime::QTZeroTime;
    bool waitingForFirstUpdate_ = true;
    bool waitingForTimerToFire_ = false;
    std::optional<std::uint64_t> updateTimer_;
    std::optional<std::uint64_t> periodicTimer_;
    // The last pointer position of the drag; (0, 0) is none.
    LumoPoint throttledPoint_;
    // Cleared when the controller goes, so that a timer still queued
    // reaches nothing.
    std::shared_ptr<LumoFullScreenMovieController*> fullScreenSelf_ =
        std::make_shared<LumoFullScreenMovieController*>(this);
};
