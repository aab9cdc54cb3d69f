/*
 * Turns HUD events into instructions: each handler compares the old state with the opacity it may
 * be given, fills a Step and moves to the next state. Stop flags are read from state_ before it is
 * overwritten, so that order must stay. The caller carries out the Step and reports a completed
 * fade through animationEnded().
 */
#include "LumoHUDFadeModel.h"

LumoHUDFadeModel::Step LumoHUDFadeModel::orderFront(TimePoint now, double alpha)
{
    Step step;
    step.orderIn = true;
    step.stopFadeOut = state_ == State::FadingOut;
    // A fade-in may start only while the HUD is not fully opaque.
    if (alpha < 1.0) {
        // A fade-in already running is left to run on instead of starting again; the timer below
        // is re-armed either way.
        if (state_ != State::FadingIn)
            step.start = Fade::In;
        state_ = State::FadingIn;
    } else {
        state_ = State::Shown;
    }
    fireDate_ = now + FadeOutDelay;
    return step;
}

LumoHUDFadeModel::Step LumoHUDFadeModel::orderOut()
{
    Step step;
    step.stopFadeIn = state_ == State::FadingIn;
    step.stopFadeOut = state_ == State::FadingOut;
    step.orderOut = true;
    state_ = State::Hidden;
    fireDate_.reset();
    return step;
}

LumoHUDFadeModel::Step LumoHUDFadeModel::timerFired(double alpha)
{
    Step step;
    fireDate_.reset();
    step.stopFadeIn = state_ == State::FadingIn;
    // A fade-out may start only while the HUD is not fully transparent.
    if (alpha > 0.0) {
        if (state_ != State::FadingOut)
            step.start = Fade::Out;
        state_ = State::FadingOut;
    } else {
        state_ = State::Hidden;
    }
    return step;
}

LumoHUDFadeModel::Step LumoHUDFadeModel::animationEnded(double alpha)
{
    Step step;
    if (alpha <= 0.0) {
        step.orderOut = true;
        state_ = State::Hidden;
    } else if (state_ == State::FadingIn) {
        state_ = State::Shown;
    }
    return step;
}
