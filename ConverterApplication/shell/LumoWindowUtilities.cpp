/*
 * Helpers for Qt windows: animations, the list of windows in a menu, and window frames kept in the
 * defaults. The animations share one builder, and each is started by the function that makes it.
 * The menu list is rebuilt on each call, with its items recognised by the type of their
 * represented object. Frames are written as text and are checked against a minimum size and the
 * screens' area when read back.
 */
#include "ConverterApplication/shell/LumoWindowUtilities.h"

#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "Foundation/UserDefaults.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdint>
#include <sstream>

#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/Window.h"

#include <QApplication>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

QPropertyAnimation* windowUtilitiesAnimation(QWidget& window, QByteArray const& property, QVariant const& end)
{
    // The window is both target and parent, so the animation goes with it. No start value is set:
    // Qt takes the property's current value when the animation starts.
    auto* const animation = new QPropertyAnimation(&window, property, &window);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setEndValue(end);
    return animation;
}

// What marks the Window menu's items that list windows (the separator's
// window is null).
struct WindowUtilitiesMenuEntry {
    // A QPointer turns null when its widget is destroyed, so an item left in the menu holds no
    // dangling window.
    QPointer<QWidget> window;
};

bool windowUtilitiesIsListed(QWidget const& widget)
{
    // The type must be exactly Window or Dialog, which leaves out popups, tool windows and splash
    // screens.
    Qt::WindowType const type = widget.windowType();
    return (type == Qt::Window || type == Qt::Dialog) && widget.isVisible() && !widget.isModal() &&
           !widget.windowTitle().isEmpty() && !widget.property("LumoExcludedFromWindowsMenu").toBool();
}

} // namespace

namespace LumoWindowUtilities {

void setCloseButtonSelector(AppKit::Window& window, std::function<void()> action)
{
    window.setCloseAction(std::move(action));
}

QPropertyAnimation* fadeToVisible(QWidget& window, bool visible)
{
    if (window.isVisible() == visible)
        return nullptr;
    QPropertyAnimation* const animation = windowUtilitiesAnimation(window, "windowOpacity", visible ? 1.0 : 0.0);
    if (visible) {
        // The opacity drops to 0 before the window is shown, so it does not flash up, and before
        // the animation starts, so the fade begins from 0.
        window.setWindowOpacity(0.0);
        window.show();
    } else {
        // Hiding waits for the end of the fade. The opacity goes back to 1 only after that, so the
        // window does not reappear for a moment and a later plain show() is opaque.
        QObject::connect(animation, &QPropertyAnimation::finished, &window, [&window] {
            window.hide();
            window.setWindowOpacity(1.0);
        });
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

QPropertyAnimation* animateToFrame(QWidget& window, QRect const& frame)
{
    QPropertyAnimation* const animation = windowUtilitiesAnimation(window, "geometry", frame);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

// Each edge of the frame moves by the distance between the outer and inner edges. With an outer
// rectangle of 0,0 800x630 and an inner one of 0,30 800x600, a frame at 100,100 of 800x630 gives
// 100,130 of 800x600. Equal rectangles count as not framed yet, and the shown window's pair is
// used.
QRect contentFrameForFrame(QRect const& frame, QRect const& outer, QRect const& inner, QRect const& shownOuter,
                           QRect const& shownInner)
{
    bool const framed = outer != inner;
    QRect const& from = framed ? outer : shownOuter;
    QRect const& to = framed ? inner : shownInner;
    return frame.adjusted(to.left() - from.left(), to.top() - from.top(), to.right() - from.right(),
                          to.bottom() - from.bottom());
}

void listWindowsInMenu(AppKit::Menu& menu)
{
    // The old items are collected first and removed afterwards, as removing them inside the loop
    // would change the list being walked.
    std::vector<std::shared_ptr<AppKit::MenuItem>> listedBefore;
    for (auto const& item : menu.items())
        if (item->representedObject.type() == typeid(WindowUtilitiesMenuEntry))
            listedBefore.push_back(item);
    for (auto const& item : listedBefore)
        menu.removeItem(item);
    std::vector<QWidget*> windows;
    for (QWidget* const widget : QApplication::topLevelWidgets())
        if (windowUtilitiesIsListed(*widget))
            windows.push_back(widget);
    // The old list is gone by now, so with no windows the menu ends without a separator too.
    if (windows.empty())
        return;
    // Qt keeps its windows unordered: by title, the same at every opening.
    std::stable_sort(windows.begin(), windows.end(), [](QWidget const* a, QWidget const* b) {
        return QString::localeAwareCompare(a->windowTitle(), b->windowTitle()) < 0;
    });
    auto const separator = AppKit::MenuItem::separatorItem();
    separator->representedObject = WindowUtilitiesMenuEntry{};
    menu.addItem(separator);
    QWidget const* const active = QApplication::activeWindow();
    for (QWidget* const window : windows) {
        // The action holds a guarded pointer, so choosing an item whose window has since been
        // destroyed does nothing.
        QPointer<QWidget> const listed(window);
        auto const item = menu.addItem(window->windowTitle().toStdString(), [listed](AppKit::MenuItem&) {
            if (!listed)
                return;
            listed->show();
            listed->raise();
            listed->activateWindow();
        });
        item->representedObject = WindowUtilitiesMenuEntry{listed};
        item->state = window == active ? AppKit::MenuItemState::On : AppKit::MenuItemState::Off;
    }
}

namespace {

std::string storedFrameKey(std::string const& name)
{
    return "NSWindow Frame " + name;
}

} // namespace

void saveFrameUsingName(LumoStoredFrame const& frame, std::string const& name)
{
    // An empty frame is not written, so an earlier good one stays stored.
    if (frame.width <= 0 || frame.height <= 0)
        return;
    std::string const text = std::to_string(frame.x) + " " + std::to_string(frame.y) + " " +
                             std::to_string(frame.width) + " " + std::to_string(frame.height);
    Foundation::UserDefaults& defaults = LumoDefaults::sharedDefaults().userDefaults();
    // An unchanged frame is not written again.
    if (defaults.objectForKey(storedFrameKey(name)) != Foundation::Value(text))
        defaults.setObject(Foundation::Value(text), storedFrameKey(name));
}

std::optional<LumoStoredFrame> storedFrameUsingName(std::string const& name, LumoStoredFrame const& screens,
                                                    LumoStoredFrame const& minimum)
{
    Foundation::Value const stored = LumoDefaults::sharedDefaults().userDefaults().objectForKey(storedFrameKey(name));
    if (!stored.is<std::string>())
        return std::nullopt;
    std::istringstream in(stored.as<std::string>());
    LumoStoredFrame frame;
    std::string rest;
    // The last read must fail: "0 0 800 600 x" is refused for its extra word. A number too large
    // for an int fails the extraction as well.
    if (!(in >> frame.x >> frame.y >> frame.width >> frame.height) || (in >> rest))
        return std::nullopt;
    // A minimum of zero or less still asks for at least 1, so an empty frame is refused.
    bool const large = frame.width >= std::max(minimum.width, 1) && frame.height >= std::max(minimum.height, 1);
    // On the screens: inside their available area, whole.
    bool const inside = frame.x >= screens.x && frame.y >= screens.y &&
                        std::int64_t{frame.x} + frame.width <= std::int64_t{screens.x} + screens.width &&
                        std::int64_t{frame.y} + frame.height <= std::int64_t{screens.y} + screens.height;
    if (!large || !inside)
        return std::nullopt;
    return frame;
}

LumoStoredFrame screensAvailableFrame()
{
    // Starts as a null rectangle, which united() ignores, so the first screen's area is taken as
    // it is.
    QRect visible;
    for (QScreen const* const screen : QGuiApplication::screens())
        visible = visible.united(screen->availableGeometry());
    return {visible.x(), visible.y(), visible.width(), visible.height()};
}

} // namespace LumoWindowUtilities
