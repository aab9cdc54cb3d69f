/*
 * Filters the application's events and, for a left double click on a widget whose window is
 * window_, sends that widget a press with the same positions, buttons, modifiers, device and
 * timestamp, then swallows the original. The release that follows is untouched, so the widget sees
 * press, release, press, release.
 */
#include "LumoTaskWindow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

LumoTaskWindow::LumoTaskWindow(QWidget* window) : QObject(window), window_(window)
{
    // A click goes to the widget under the pointer, not to its window: the
    // application's filter sees them all.
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->installEventFilter(this);
}

LumoTaskWindow::~LumoTaskWindow()
{
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeEventFilter(this);
}

bool LumoTaskWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonDblClick)
        return QObject::eventFilter(watched, event);
    auto const& doubleClick = static_cast<QMouseEvent const&>(*event);
    auto* const widget = qobject_cast<QWidget*>(watched);
    if (doubleClick.button() != Qt::LeftButton || widget == nullptr || window_ == nullptr ||
        widget->window() != window_)
        return QObject::eventFilter(watched, event);
    QMouseEvent press(QEvent::MouseButtonPress, doubleClick.position(), doubleClick.scenePosition(),
                      doubleClick.globalPosition(), doubleClick.button(), doubleClick.buttons(),
                      doubleClick.modifiers(), doubleClick.pointingDevice());
    press.setTimestamp(doubleClick.timestamp());
    // Sent rather than posted, so it arrives before the release. It passes through this filter
    // too, but as a press it is let by.
    QCoreApplication::sendEvent(widget, &press);
    return true;
}
