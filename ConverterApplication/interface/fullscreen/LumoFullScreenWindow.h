// The full-screen window's own event routing, without the toolkit: every
// key press is offered first to Escape (leave full screen, handled), then to
// the window's keyboard handler (the browser's transport keys), and is told
// to the window controller afterwards, handled or not; every mouse move is
// told too. Only what nobody handled goes on to the views as usual.
#pragma once

#include "ConverterApplication/interface/fullscreen/LumoFullScreenFrames.h"
#include "Foundation/NotificationCenter.h"
#include "Platform/AppKit/KeyEvent.h"

#include <functional>

// Object: the window; payload: the AppKit::KeyEvent.
inline constexpr char kLumoFullScreenKeyDownNotification[] = "kLumoFullScreenKeyDownNotification";
// Object: the window; payload: the LumoScreenPoint of the pointer, in the
// screen's coordinates (y down from its top left).
inline constexpr char kLumoFullScreenMouseMovedNotification[] = "kLumoFullScreenMouseMovedNotification";

class LumoFullScreenWindow {
public:
    using KeyHandler = std::function<bool(AppKit::KeyEvent const&)>;

    explicit LumoFullScreenWindow(Foundation::NotificationCenter& center = Foundation::NotificationCenter::defaultCenter())
        : center_(center)
    {
    }

    // The window's keyboard handler; null handles nothing.
    void setKeyboardHandler(KeyHandler handler) { keyboardHandler_ = std::move(handler); }
    // What Escape does: the window controller's exit.
    void setEscapeAction(std::function<void()> action) { escape_ = std::move(action); }
    // While it answers yes (a zoom runs), keys are swallowed and the pointer
    // is not told.
    void setInputBlocked(std::function<bool()> blocked) { blocked_ = std::move(blocked); }

    // Answers whether the key was handled; an unhandled one is dispatched
    // as usual by the caller.
    bool sendKeyDown(AppKit::KeyEvent const& event);
    void sendMouseMoved(LumoScreenPoint location);

private:
    Foundation::NotificationCenter& center_;
    KeyHandler keyboardHandler_;
    std::function<void()> escape_;
    std::function<bool()> blocked_;
};
