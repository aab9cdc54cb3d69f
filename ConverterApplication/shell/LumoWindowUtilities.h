// Small window helpers: the close button's action, and the 0.3 s fade and
// frame animations (ease in and out) that run on Qt's animation clock.
#pragma once

#include <functional>

class QPropertyAnimation;
class QRect;
class QWidget;
namespace AppKit {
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

} // namespace LumoWindowUtilities
