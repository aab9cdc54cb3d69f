#include "ConverterApplication/interface/fullscreen/LumoFullScreenWindow.h"

#include "Platform/AppKit/KeyCodes.h"

bool LumoFullScreenWindow::sendKeyDown(AppKit::KeyEvent const& event)
{
    if (blocked_ && blocked_())
        return true;
    bool handled = false;
    if (event.keyCode == AppKit::KeyCodeEscape) {
        if (escape_)
            escape_();
        handled = true;
    } else if (keyboardHandler_) {
        handled = keyboardHandler_(event);
    }
    // Told also for Escape: the HUD's timer restarts on a window that is
    // going away, which does no harm.
    Foundation::Notification note;
    note.name = kLumoFullScreenKeyDownNotification;
    note.object = this;
    note.payload = event;
    center_.post(note);
    return handled;
}

void LumoFullScreenWindow::sendMouseMoved(LumoScreenPoint location)
{
    if (blocked_ && blocked_())
        return;
    Foundation::Notification note;
    note.name = kLumoFullScreenMouseMovedNotification;
    note.object = this;
    note.payload = location;
    center_.post(note);
}
