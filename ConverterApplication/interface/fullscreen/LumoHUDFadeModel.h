// The full-screen HUD's fading, as a state machine over the events that
// reach it: it fades in when brought forward, fades out when its one
// fade-out timer fires 2.0 s later, and is ordered out once transparent.
// The timer is never rescheduled: arming sets its next firing to now +
// 2.0 s, parking sets it to the distant future. Each event answers what the
// widget must do; the opacity is the widget's and is passed in.
#pragma once

#include <chrono>
#include <optional>

class LumoHUDFadeModel {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    enum class State { Hidden, FadingIn, Shown, FadingOut };
    enum class Fade { None, In, Out };

    static constexpr std::chrono::milliseconds FadeOutDelay{2000};
    static constexpr std::chrono::milliseconds FadeDuration{300};

    // What an event asks of the widget, in this order: stop the running
    // fades named, order the HUD in or out, start the fade named.
    struct Step {
        bool stopFadeIn = false;
        bool stopFadeOut = false;
        bool orderIn = false;
        bool orderOut = false;
        Fade start = Fade::None;
        bool operator==(Step const&) const = default;
    };

    State state() const { return state_; }
    // The timer's next firing; none while parked.
    std::optional<TimePoint> fireDate() const { return fireDate_; }

    // Brought forward (a mouse move outside the strip's activation area):
    // a fade-out stops, the fade-in starts unless the HUD is opaque
    // already, and the timer is armed.
    Step orderFront(TimePoint now, double alpha);
    // Ordered out: running fades stop and the timer is parked.
    Step orderOut();
    // The pointer rests on the HUD: it stays as long as the pointer does.
    void pointerOnHUD() { fireDate_.reset(); }
    // A key press keeps the HUD a further 2.0 s.
    void keyPressed(TimePoint now) { fireDate_ = now + FadeOutDelay; }
    // The timer fired: it is parked, a fade-in stops and the fade-out starts
    // unless the HUD is transparent already.
    Step timerFired(double alpha);
    // A fade ran to its end (not stopped): at alpha 0 the HUD is ordered out.
    Step animationEnded(double alpha);

private:
    State state_ = State::Hidden;
    std::optional<TimePoint> fireDate_;
};
