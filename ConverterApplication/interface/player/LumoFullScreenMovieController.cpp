/*
 * Carries a clip's position and selection between its proxy and its full-resolution movie, and
 * thins out drags on the bar. setCurrentFile caches the proxy's values, handleMovieUpdate queues
 * updateTimerFired once the movie has loaded, and that applies them. From then on each update
 * refreshes lastMovieTime_, which updateProxyMovieTime gives back to the proxy. A drag runs on its
 * own path: trackingDragged notes a point and a repeating timer applies it. Both timers reach the
 * controller through fullScreenSelf_.
 */
#include "ConverterApplication/interface/player/LumoFullScreenMovieController.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "QuickTime/MovieImport.h"

#include <algorithm>
#include <chrono>
#include <utility>

using QuickTime::QTTime;

namespace {

// The drag moves the movie at most this often: a full-resolution movie
// decodes slower than the pointer moves.
constexpr auto fullScreenDragPeriod = std::chrono::milliseconds(250);

// Runs the member on the controller if it still exists.
template <class Member>
Foundation::RunLoop::Work fullScreenControllerCall(std::shared_ptr<LumoFullScreenMovieController*> const& self,
                                                   Member member)
{
    // The work holds only a weak reference, so a queued timer does not keep the cell alive. The
    // call is dropped either when the cell is gone or when the destructor has already put null in
    // it.
    std::weak_ptr<LumoFullScreenMovieController*> const weak = self;
    return [weak, member] {
        if (std::shared_ptr<LumoFullScreenMovieController*> const controller = weak.lock(); controller && *controller)
            ((*controller)->*member)();
    };
}

} // namespace

// The self pointer is cleared first, so work that fires from here on finds null. The position is
// not handed to the proxy here: updateProxyMovieTime has to be called before.
LumoFullScreenMovieController::~LumoFullScreenMovieController()
{
    *fullScreenSelf_ = nullptr;
    clearUpdateTimer();
    stopPeriodicTimer();
    stopImporters();
}

std::shared_ptr<QuickTime::QTMovie> LumoFullScreenMovieController::movieForCurrentFile() const
{
    std::shared_ptr<LumoMediaObject> const clip = currentFile();
    return clip ? clip->fullResMovie() : nullptr;
}

void LumoFullScreenMovieController::setCurrentFile(std::shared_ptr<LumoMediaObject> clip)
{
    if (clip == currentFile())
        return;
    // These two act on currentFile(), so they must run before the base switches clips; afterwards
    // they would stop the new clip's import and move the new clip's proxy.
    stopImporters();
    updateProxyMovieTime();
    // A hand-over still pending belongs to the clip left.
    clearUpdateTimer();
    LumoMovieController::setCurrentFile(clip);
    waitingForFirstUpdate_ = true;
    if (!clip)
        return;
    if (std::shared_ptr<QuickTime::QTMovie> const proxy = clip->proxyMovie()) {
        // Until the hand-over this holds the proxy's own time, so leaving the clip early puts the
        // proxy back where it was.
        lastMovieTime_ = proxy->currentTime();
        cachedSelectionStart_ = proxy->selectionStart();
        cachedSelectionEnd_ = proxy->selectionEnd();
    }
}

void LumoFullScreenMovieController::handleMovieUpdate(std::uint16_t action)
{
    LumoMovieController::handleMovieUpdate(action);
    std::shared_ptr<QuickTime::QTMovie> const movie = currentMovie();
    if (!movie)
        return;
    if (waitingForFirstUpdate_) {
        // Only a complete movie can go to the proxy's time.
        if (!waitingForTimerToFire_ && movie->loadState() >= QuickTime::kMovieLoadStateComplete) {
            // Set before the timer fires, so that further updates in the meantime do not queue a
            // second hand-over.
            waitingForTimerToFire_ = true;
            updateTimer_ = Foundation::RunLoop::main().scheduleTimer(
                std::chrono::seconds(0),
                fullScreenControllerCall(fullScreenSelf_, &LumoFullScreenMovieController::updateTimerFired));
        }
        // Returning here keeps the movie's own time, not yet set from the proxy, from overwriting
        // the cached position.
        return;
    }
    lastMovieTime_ = movie->currentTime();
}

void LumoFullScreenMovieController::updateProxyMovieTime()
{
    if (std::shared_ptr<LumoMediaObject> const clip = currentFile())
        if (std::shared_ptr<QuickTime::QTMovie> const proxy = clip->proxyMovie())
            proxy->setCurrentTime(lastMovieTime_);
}

void LumoFullScreenMovieController::clearUpdateTimer()
{
    // The member is emptied as its value is taken, so a second call invalidates nothing. Resetting
    // the flag below lets a later update schedule again.
    if (std::optional<std::uint64_t> const timer = std::exchange(updateTimer_, std::nullopt))
        Foundation::RunLoop::main().invalidate(*timer);
    waitingForTimerToFire_ = false;
}

void LumoFullScreenMovieController::stopImporters()
{
    if (std::shared_ptr<LumoMediaObject> const clip = currentFile())
        clip->stopImportingFullResMovie();
}

void LumoFullScreenMovieController::updateTimerFired()
{
    // Cleared before the movie is touched: an update that arrives from now on records the position
    // instead of queuing another hand-over.
    waitingForFirstUpdate_ = false;
    waitingForTimerToFire_ = false;
    updateTimer_.reset();
    std::shared_ptr<QuickTime::QTMovie> const movie = currentMovie();
    if (!movie)
        return;
    // Shown while its import ran, the movie had no pictures to shape then:
    // complete, they take their production shape (their pixels' aspect).
    LumoMovieUtilities::setApertureDimensionsAndMode(*movie, "production");
    movie->setCurrentTime(lastMovieTime_);
    // The range takes a start and a length, so the cached end becomes a difference: start 300 and
    // end 900 give a length of 600 in the start's time scale.
    QTTime const start = cachedSelectionStart_;
    movie->setSelection(QuickTime::QTTimeRange{
        start, QTTime{cachedSelectionEnd_.timeValue - start.timeValue, start.timeScale, start.flags}});
    syncEnabledAudioChannels();
    if (std::shared_ptr<LumoMediaObject> const clip = currentFile())
        if (std::shared_ptr<QuickTime::QTMovie> const proxy = clip->proxyMovie())
            syncSoundBalanceToMovie(*proxy);
}

float LumoFullScreenMovieController::nextRateUp(float rate)
{
    // The base picks the next step and this caps it: a base answer of 2.0 comes back as 1.0.
    return std::min(LumoMovieController::nextRateUp(rate), 1.0f);
}

float LumoFullScreenMovieController::nextRateDown(float rate)
{
    // The floor at zero turns a reverse rate from the base, such as -1.0, into a stop.
    return std::max(LumoMovieController::nextRateDown(rate), 0.0f);
}

// --- the throttled drag -------------------------------------------------------------

bool LumoFullScreenMovieController::handleMouseDownInControllerAt(LumoPoint point)
{
    // Forgets the previous drag's point, so a period that ends before the pointer has moved does
    // nothing.
    throttledPoint_ = LumoPoint{};
    bool const began = LumoMovieController::handleMouseDownInControllerAt(point);
    // The timer starts only if the press is still being tracked when the base returns, and an
    // existing one is never doubled.
    if (began && isTrackingMouse() && !periodicTimer_)
        periodicTimer_ = Foundation::RunLoop::main().scheduleTimer(
            fullScreenDragPeriod,
            fullScreenControllerCall(fullScreenSelf_, &LumoFullScreenMovieController::trackingPeriodic), true,
            Foundation::CommonRunLoopModes);
    return began;
}

void LumoFullScreenMovieController::trackingDragged(LumoPoint point)
{
    // Only noted: the next period moves the movie.
    runTrackingPass([&](LumoBarTracking& tracking) {
        tracking.lastPoint = point;
        throttledPoint_ = point;
    });
}

void LumoFullScreenMovieController::trackingPeriodic()
{
    runTrackingPass([&](LumoBarTracking& tracking) {
        // The point is kept after use, so a pointer held still sets the same position again each
        // period.
        LumoPoint const q = throttledPoint_;
        if (q.x == 0 && q.y == 0)
            return;
        // Code 1 drags the play head, 2 the selection's start and 4 its end. The grab offset is
        // added for the start and subtracted for the end: with x 100 and an offset of 3, the start
        // goes to 103 and the end to 97.
        if (tracking.code == 1)
            setMovieToEquivalentTimeForPoint(q.x, trackingInner());
        else if (tracking.code == 2)
            setSelectionStartToEquivalentTimeForPoint(q.x + tracking.grabOffset, trackingInner());
        else if (tracking.code == 4)
            setSelectionEndToEquivalentTimeForPoint(q.x - tracking.grabOffset, trackingInner());
    });
}

void LumoFullScreenMovieController::trackingReleased(LumoPoint point)
{
    // Without a running drag the base's release is skipped as well.
    if (!barTracking())
        return;
    runTrackingPass([&](LumoBarTracking& tracking) {
        // The play head goes straight to the release point, which the last period may not have
        // reached. This happens before the base handles the release.
        if (tracking.code == 1)
            setMovieToEquivalentTimeForPoint(point.x, trackingInner());
    });
    LumoMovieController::trackingReleased(point);
}

void LumoFullScreenMovieController::barTrackingDidEnd()
{
    // Stopping the timer in this hook ties its life to the tracking itself, not to one particular
    // way of ending it.
    stopPeriodicTimer();
}

void LumoFullScreenMovieController::stopPeriodicTimer()
{
    if (std::optional<std::uint64_t> const timer = std::exchange(periodicTimer_, std::nullopt))
        Foundation::RunLoop::main().invalidate(*timer);
}
