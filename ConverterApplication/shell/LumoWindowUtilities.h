// Small window helpers: the close button's action, the 0.3 s fade and
// frame animations (ease in and out) that run on Qt's animation clock, and
// the Window menu's list of windows.
#pragma once

#include <functional>
#include <optional>
#include <string>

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
// The inside, as Qt places it, of a window whose outside (title bar and
// borders included) is to be `frame`: the window's own borders (its
// `outer` and `inner` rectangles) when it has been framed; a window not
// shown yet has none to tell, and takes those of a window of the program
// that is (`shownOuter`, `shownInner`), so that its title bar does not land
// off the screen.
QRect contentFrameForFrame(QRect const& frame, QRect const& outer, QRect const& inner, QRect const& shownOuter,
                           QRect const& shownInner);
// The program's windows after the menu's own items: a separator, then one
// item per shown, non-modal window with a title that does not ask to be
// left out (the property "LumoExcludedFromWindowsMenu"), in the order of
// their titles, the active one checked; choosing one brings its window to
// the front. Each call replaces the list the previous one made.
void listWindowsInMenu(AppKit::Menu& menu);

// A window's rectangle (its inside, as Qt places it) kept in the
// application's defaults under "NSWindow Frame <name>" as the text
// "x y width height", so that it reopens where and as large as it was
// left. A stored rectangle is given back only when it is four whole
// numbers, at least `minimum` large, and lies on the screens' available
// area (`screens`); anything else is none, and the window is placed anew.
struct LumoStoredFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
void saveFrameUsingName(LumoStoredFrame const& frame, std::string const& name);
std::optional<LumoStoredFrame> storedFrameUsingName(std::string const& name, LumoStoredFrame const& screens,
                                                    LumoStoredFrame const& minimum);
// The union of the screens' available areas.
LumoStoredFrame screensAvailableFrame();

} // namespace LumoWindowUtilities
