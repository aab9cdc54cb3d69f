// Play and pause, the shuttle, frame steps and jumps, and the play button.
#include "ConverterApplication/interface/player/LumoMovieController.h"

#include "ConverterLibrary/LumoMovieUtilities.h"

using QuickTime::QTMovie;

void LumoMovieController::playMovie()
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    if (!movie)
        return;
    if (movie->rate() != 0) {
        movie->stop();
        return;
    }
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

void LumoMovieController::checkEndOfMovieBeforePlaying()
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    if (!movie)
        return;
    QuickTime::QTTime const time = movie->currentTime();
    if (time.timeValue >= LumoMovieUtilities::lastTimeValue(*movie))
        movie->setCurrentTime(QuickTime::QTTime{0, time.timeScale, time.flags});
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
    bool const playing = movie && movie->rate() != 0;
    outlets_.playButton->setImage(playing ? "MovieControllerPauseButton" : "MovieControllerPlayButton");
    outlets_.playButton->setAlternateImage(std::nullopt);
}

void LumoMovieController::jklDoJ() {}
void LumoMovieController::jklDoK() {}
void LumoMovieController::jklDoL() {}
void LumoMovieController::goToNextFrame() {}
void LumoMovieController::goToPreviousFrame() {}
void LumoMovieController::goToNextEditPoint() {}
void LumoMovieController::goToPreviousEditPoint() {}
void LumoMovieController::goToNextEssenceMark() {}
void LumoMovieController::goToPreviousEssenceMark() {}
