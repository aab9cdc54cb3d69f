// The transport and mark keys every clip view shares: I, O, X, J, K, L, M,
// the arrows, space, tab, return (keypad Enter and plus too), read by the
// keyboard's key code and the four modifiers, sent to the movie controller.
// A key of the table is consumed even when its modifiers select nothing;
// every other key goes on to the view.
#pragma once

#include "ConverterApplication/core/actions/LumoNotificationsCategory.h"
#include "Platform/AppKit/KeyEvent.h"

#include <functional>

class MovieControllerOutlet;
namespace Foundation {
class NotificationCenter;
class UserDefaults;
} // namespace Foundation

class LumoMovieKeyboardHandler {
public:
    // Null defaults are the application's; a null centre the process's.
    explicit LumoMovieKeyboardHandler(Foundation::UserDefaults* defaults = nullptr,
                                      Foundation::NotificationCenter* center = nullptr);

    // The controller the keys drive; null sends nothing (keys are still consumed).
    void setMovieController(MovieControllerOutlet* controller) { movieController_ = controller; }
    // Whether the add-subclip button is enabled now; null is disabled.
    void setAddSubclipEnabled(std::function<bool()> enabled) { addSubclipEnabled_ = std::move(enabled); }
    // Tab goes to the window's own key handling.
    void setWindowKeyDown(std::function<void(AppKit::KeyEvent const&)> keyDown) { windowKeyDown_ = std::move(keyDown); }

    // Whether the key was consumed.
    bool handleKeyDown(AppKit::KeyEvent const& event);
    // While the play head is dragged: I and O set the marks, N turns
    // snapping over; only those are consumed.
    bool handleKeyDownWhileDragging(AppKit::KeyEvent const& event);

private:
    Foundation::UserDefaults& defaults_;
    Foundation::NotificationCenter& center_;
    MovieControllerOutlet* movieController_ = nullptr;
    std::function<bool()> addSubclipEnabled_;
    std::function<void(AppKit::KeyEvent const&)> windowKeyDown_;
};
