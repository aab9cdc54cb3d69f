// Small window helpers: the close button's action, the 0.3 s fade and
// frame animations (ease in and out) that run on Qt's animation clock, and
// the Window menu's list of windows.
#pragma once

#include <functional>

class QPropertyAnimation;
class QRect;
class QWidget;
namespace AppKit {
class Menu;
class Window;
}

namespace LumoWindowUtilities {

// The close button runs the action in place of closing; null closes again.
void setCloseButtonSelector(AppKit::Window& window, std::function<void()> action);
// Fades the window in (shown first, transparent) or out (hidden at the
// end, opaque again); none when it already is as asked. The animation
// belongs to the window and deletes itself when it stops.
QPropertyAnimation* fadeToVisible(QWidget& window, bool visible);
// Moves and sizes the window to the frame.
QPropertyAnimation* animateToFrame(QWidget& window, QRect const& frame);
// The program's windows after the menu's own items: a separator, then one
// item per shown, non-modal window with a title that does not ask to be
// left out (the property "LumoExcludedFromWindowsMenu"), in the order of
// their titles, the active one checked; choosing one brings its window to
// the front. Each call replaces the list the previous one made.
void listWindowsInMenu(AppKit::Menu& menu);

} // namespace LumoWindowUtilities
