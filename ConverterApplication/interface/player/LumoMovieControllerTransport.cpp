// Play and pause, the shuttle, frame steps, edit-point and essence-mark
// jumps, the play button and the sound settings a movie is given.
#include "ConverterApplication/interface/player/LumoMovieController.h"

#include "ConverterApplication/core/media/clips/LumoClipProperties.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/interface/player/LumoMarkers.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "ConverterLibrary/LumoSubclip.h"

#include <algorithm>

using QuickTime::QTMovie;
using QuickTime::QTTime;

namespace LumoShuttle {

// Moves one step up a ladder of doublings: -8, -4, -2, -1, 1, 2, 4, 8. A reverse rate is halved
// until it reaches -1, a forward rate is doubled, and from standstill the first step is 1. The cap
// is tested before doubling, so 8 stays 8, while an odd rate such as 6 still goes to 12 and then
// stays there.
float nextRateUp(float rate)
{
    if (rate == 0.0f)
        return 1.0f;
    if (rate >= 8.0f)
        return rate;
    // Steps over zero. Without this case -1 would become -0.5, then -0.25, and further steps would
    // shrink the reverse rate without turning it forward.
    if (rate == -1.0f)
        return 1.0f;
    return rate < 0.0f ? rate * 0.5f : rate * 2.0f;
}

// Mirror of nextRateUp: 8, 4, 2, 1, -1, -2, -4, -8. A forward rate is first slowed to 1 and then
// turned to -1, without passing through a stop.
float nextRateDown(float rate)
{
    if (rate == 0.0f)
        return -1.0f;
    if (rate <= -8.0f)
        return rate;
    if (rate == 1.0f)
        return -1.0f;
    return rate > 0.0f ? rate * 0.5f : rate * 2.0f;
}

} // namespace LumoShuttle

float LumoMovieController::nextRateUp(float rate)
{
    return LumoShuttle::nextRateUp(rate);
}

float LumoMovieController::nextRateDown(float rate)
{
    return LumoShuttle::nextRateDown(rate);
}

// A toggle on the rate, not on a play state of its own: any rate other than 0, reverse and shuttle
// rates included, counts as playing and is stopped.
void LumoMovieController::playMovie()
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    if (!movie)
        return;
    if (movie->rate() != 0) {
        movie->stop();
        return;
    }
    // Has to come before play(), which would otherwise start at the last frame with nothing left
    // ahead.
    checkEndOfMovieBeforePlaying();
    movie->play();
}

void LumoMovieController::playMovieAction()
{
    makeMovieViewFirstResponder();
    playMovie();
}

void LumoMovieController::stopMovie()
{
    if (std::shared_ptr<QTMovie> const movie = currentMovie())
        movie->stop();
}

// Rewinds to 0 when the play head is at or past the last time value. The two values are compared
// as plain numbers, so both must be in the same time scale; the new time keeps the scale and flags
// of the current one.
void LumoMovieController::checkEndOfMovieBeforePlaying()
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    if (!movie)
        return;
    QTTime const time = movie->currentTime();
    if (time.timeValue >= LumoMovieUtilities::lastTimeValue(*movie))
        movie->setCurrentTime(QTTime{0, time.timeScale, time.flags});
}

// There is no end check here, because stepping the rate down from standstill plays backwards and
// the last frame is a valid place to start from.
void LumoMovieController::jklDoJ()
{
    if (std::shared_ptr<QTMovie> const movie = currentMovie())
        movie->setRate(nextRateDown(movie->rate()));
}

void LumoMovieController::jklDoK()
{
    stopMovie();
}

void LumoMovieController::jklDoL()
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    if (!movie)
        return;
    // Rewinds first, as playMovie does, so that a forward rate set at the end of the movie has
    // something to play.
    checkEndOfMovieBeforePlaying();
    movie->setRate(nextRateUp(movie->rate()));
}

// Just the sign of direction counts, and 0 steps back. The result is held between 0 and the last
// time value: with a sample duration of 100 and a last value of 900, a step forward from 850 gives
// 900 and a step back from 50 gives 0.
void LumoMovieController::stepFrames(int direction)
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    if (!movie)
        return;
    QTTime time = movie->currentTime();
    std::int64_t const frame = LumoMovieUtilities::sampleDuration(*movie);
    time.timeValue = direction > 0 ? std::min(time.timeValue + frame, LumoMovieUtilities::lastTimeValue(*movie))
                                   : std::max<std::int64_t>(time.timeValue - frame, 0);
    // The movie keeps its rate: a step during playback moves the play head
    // and playback goes on from there.
    movie->setCurrentTime(time);
}

void LumoMovieController::goToNextFrame()
{
    stepFrames(1);
}

void LumoMovieController::goToPreviousFrame()
{
    stepFrames(-1);
}

void LumoMovieController::goToNextFrameAction()
{
    makeMovieViewFirstResponder();
    goToNextFrame();
}

void LumoMovieController::goToPreviousFrameAction()
{
    makeMovieViewFirstResponder();
    goToPreviousFrame();
}

// Gathers the stops in no particular order, possibly with duplicates; goToNext sorts and filters
// them. An out frame of -1 marks a stop with a single edge. With 100 frames and a current point
// from 20 to 40 the list is 0, 100, 20, 40, followed by the clip list's segments if there are any.
LumoMovieController::Markers LumoMovieController::editPoints()
{
    Markers points{LumoInOutMarker::markerWithInFrame(0, -1), LumoInOutMarker::markerWithInFrame(frameCount(), -1)};
    if (currentMarkInOutPoint_) {
        LumoMarkers::Frames const frames = LumoMarkers::framesOf(*currentMarkInOutPoint_);
        points.push_back(LumoInOutMarker::markerWithInFrame(frames.in, -1));
        if (currentMarkInOutPoint_->frameOut())
            points.push_back(LumoInOutMarker::markerWithInFrame(frames.out, -1));
    }
    if (std::optional<Markers> const segments = clipListSegments())
        points.insert(points.end(), segments->begin(), segments->end());
    return points;
}

void LumoMovieController::goToNextEditPoint()
{
    goToNext(editPoints(), 1);
}

void LumoMovieController::goToPreviousEditPoint()
{
    goToNext(editPoints(), -1);
}

void LumoMovieController::goToNextEditPointAction()
{
    makeMovieViewFirstResponder();
    goToNextEditPoint();
}

void LumoMovieController::goToPreviousEditPointAction()
{
    makeMovieViewFirstResponder();
    goToPreviousEditPoint();
}

void LumoMovieController::goToNextEssenceMark()
{
    LumoMarkers::Marks const marks = essenceMarks();
    goToNext(Markers(marks.begin(), marks.end()), 1);
}

void LumoMovieController::goToPreviousEssenceMark()
{
    LumoMarkers::Marks const marks = essenceMarks();
    goToNext(Markers(marks.begin(), marks.end()), -1);
}

// The markers come by value, so sorting and erasing leave the caller's list alone. The frame is
// read before the movie is stopped, and the stop happens even when there turns out to be no marker
// to go to.
void LumoMovieController::goToNext(Markers markers, int direction)
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    if (!movie)
        return;
    std::int64_t const frame = LumoMovieUtilities::currentFrame(*movie);
    movie->stop();
    if (markers.empty())
        return;
    std::stable_sort(markers.begin(), markers.end(),
                     [](auto const& a, auto const& b) { return a->compare(*b) < 0; });
    // Keeps the markers with at least one edge on the wanted side of the play head. The test for
    // out > 0 matters when going back: at frame 30 an open marker (50, -1) would otherwise pass
    // because -1 < 30, and the jump could lead forward to 50.
    std::erase_if(markers, [&](std::shared_ptr<LumoInOutMarker> const& marker) {
        LumoMarkers::Frames const frames = LumoMarkers::framesOf(*marker);
        bool const kept = direction > 0 ? frames.in > frame || (frames.out > 0 && frames.out > frame)
                                        : frames.in < frame || (frames.out > 0 && frames.out < frame);
        return !kept;
    });
    if (markers.empty())
        return;
    LumoMarkers::Frames const target = LumoMarkers::framesOf(direction > 0 ? *markers.front() : *markers.back());
    // Picks the nearer edge of the chosen marker. For a marker from 20 to 40, going forward from
    // 10 lands on 20 and from 30 on 40; going back from 45 lands on 40 and from 30 on 20.
    std::int64_t const to = direction > 0 ? (frame < target.in ? target.in : target.out)
                                          : (target.out > 0 && frame > target.out ? target.out : target.in);
    QTTime time = movie->currentTime();
    // Frame numbers become movie time through one sample duration, which takes the frames to be
    // equally long: frame 40 at a duration of 100 is time 4000.
    time.timeValue = to * LumoMovieUtilities::sampleDuration(*movie);
    movie->setCurrentTime(time);
    invalidateBar();
}

void LumoMovieController::goToEssenceMark(std::shared_ptr<LumoInOutMarker> const& mark)
{
    // Lives until the method returns, so it spans the seek below and whatever that sets off.
    Flag const jumping(inGoToEssenceMark_);
    std::shared_ptr<QTMovie> const movie = currentMovie();
    // While the marks are being synchronised a jump is ignored, so the synchronisation cannot move
    // the play head through here. Unlike goToNext, this method leaves the movie's rate alone.
    if (!mark || inSyncEssenceMarks_ || !movie)
        return;
    QTTime time = movie->currentTime();
    time.timeValue = LumoMarkers::framesOf(*mark).in * LumoMovieUtilities::sampleDuration(*movie);
    movie->setCurrentTime(time);
    invalidateBar();
}

void LumoMovieController::makeMovieViewFirstResponder()
{
    if (outlets_.movieView)
        outlets_.movieView->makeFirstResponder();
}

void LumoMovieController::updateControllerPlaybackGraphics()
{
    if (!outlets_.playButton)
        return;
    std::shared_ptr<QTMovie> const movie = currentMovie();
    // No movie counts as stopped, and reverse play counts as playing.
    bool const playing = movie && movie->rate() != 0;
    outlets_.playButton->setImage(playing ? pauseButtonImage() : playButtonImage());
    outlets_.playButton->setAlternateImage(playing ? alternatePauseButtonImage() : alternatePlayButtonImage());
}

void LumoMovieController::syncEnabledAudioChannels()
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    if (!movie || !currentFile_)
        return;
    std::shared_ptr<LumoClipProperties> const properties = currentFile_->properties();
    std::vector<std::shared_ptr<QuickTime::QTTrack>> const tracks = movie->tracksOfMediaType("soun");
    // A single track carries the channels itself, so they are switched by a bit mask. Each clip
    // setting governs a pair of channels: with settings 0 and 2 enabled, bits 0, 1, 4 and 5 are
    // set and the mask is 0x33.
    if (tracks.size() == 1) {
        std::uint32_t mask = 0;
        for (int i = 0; i < 8; ++i)
            if (properties->soundChannelEnabledAtIndex(i / 2))
                mask |= 1u << i;
        LumoMovieUtilities::setEnabledChannels(*movie, mask, *tracks.front());
        return;
    }
    // With several tracks the tracks themselves are switched, again in pairs: tracks 0 and 1
    // follow setting 0, tracks 2 and 3 follow setting 1.
    for (std::size_t i = 0; i < tracks.size(); ++i)
        tracks[i]->setEnabled(properties->soundChannelEnabledAtIndex(static_cast<int>(i / 2)));
}

void LumoMovieController::syncSoundBalanceToMovie(QTMovie const& movie)
{
    std::shared_ptr<QTMovie> const current = currentMovie();
    if (!current)
        return;
    // The results of both calls are ignored, so this 0 is what gets set if the read leaves the
    // variable untouched.
    QuickTime::Float32 balance = 0;
    QuickTime::GetMovieAudioBalance(movie.quickTimeMovie(), &balance, 0);
    QuickTime::SetMovieAudioBalance(current->quickTimeMovie(), balance, 0);
}
