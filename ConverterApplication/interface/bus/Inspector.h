// The test interface "com.vorn.quel.skiffa.Inspector": what an end-to-end
// test reads of the program's widgets and the input it gives them, over
// plain Qt introspection. Exported only when SKIFFA_INSPECT=1 (SkiffaBus.h).
//
// A path names a widget by object names from its top-level window down,
// joined by "/" ("browser/sources"); each name after the first is the
// nearest descendant of that name. A menu path goes on from a window by menu
// titles without their "&" or object names ("browser/File"). Modifiers are
// Qt::KeyboardModifiers bits.
//
//   Windows -> v        [{name, class, title, visible, active, modal, geometry [x, y, w, h]}]
//   Widget(s) -> v      {class, visible, enabled, text, toolTip (when it has one), checked, rows, checks (per cell: -1 no box,
//                       0 clear, 2 ticked), selectedRows, geometry}
//   Menu(s) -> v        [{title, tag, enabled, checkable, checked, state, separator, shortcut, submenu}] after validation
//   Texts(s) -> v       every text the visible window of that name shows ("": all windows and
//                       a menu a right click shows),
//                       [{path, kind, text, cut, size}]: kind title, text, toolTip, placeholder, tab,
//                       header, item, cell or menu (a menu bar's); cut: it does not fit its widget; a tab's geometry
//   Resize(s, x, x)     the window of the widget at the path given that width and height
//   Trigger(x) -> b     the item with the tag run (yes) or disabled (no)
//   Key(s, s, x)        a key ("Ctrl+Q", "Return", "a") pressed and released on the widget (on the
//                       pop-up menu instead while one is open)
//   Click(s, x, x, x)   a left click at a point of the widget (an item view's viewport)
//   Drag(s, x, x, x, x) the left button pressed at one point, moved to the other and released there
//   DragFiles(s, as, b) -> b file URIs dragged over the widget's centre (enter, move) and with yes
//                       dropped there, as a file manager's drag; whether the window took it
//   Hover(s, x, x)      the pointer moved to a point of the widget, no button held
//   ContextMenu(s, x, x) a right click's menu asked for at a point (Trigger then finds its items)
//   Alert -> v          the message box showing: {style, title, message, informative, buttons, default}
//   Answer(s)           the message box's button of that title pressed
//   Grab(s) -> ay       the widget drawn, as PNG
//   Insert(s, s)        text put into a line edit at its cursor, as a paste does
#pragma once

#include "ConverterApplication/interface/bus/SkiffaBus.h"
#include "Interapp/Bus.h"

#include <functional>
#include <memory>

class QWidget;

namespace SkiffaBus {

class Inspector {
public:
    // `trigger` runs menu items by tag; unset, triggerMenuItem does.
    // `preview` answers the preview's calls (PreviewOpen, PreviewState,
    // PreviewSeek, PreviewAction).
    Inspector(Interapp::Bus bus, std::function<bool(long tag)> trigger, Callbacks::Preview preview = {});
    ~Inspector();

    // The widget at a path; raises "NoSuchWidget".
    static QWidget* widgetAt(std::string const& path);
    // Finds the menu action whose "tag" property is the tag, lets its menu
    // validate it (aboutToShow), and runs it only when it is then enabled.
    // Raises "NoSuchItem" when no action has the tag.
    static bool triggerMenuItem(long tag);

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace SkiffaBus
