/*
 * Climbs the parent chain to the nearest scroll area and scrolls a rectangle into view there.
 */
#include "LumoScrollAreas.h"

#include <QRect>
#include <QScrollArea>

QScrollArea* lumoEnclosingScrollArea(QWidget const* widget)
{
    for (QWidget* parent = widget->parentWidget(); parent != nullptr; parent = parent->parentWidget())
        if (auto* const area = qobject_cast<QScrollArea*>(parent))
            return area;
    return nullptr;
}

bool lumoScrollRectToVisible(QWidget const* widget, QRect const& rect)
{
    QScrollArea* const area = lumoEnclosingScrollArea(widget);
    if (area == nullptr)
        return false;
    // Half the size is the margin around the centre: width 100 gives 50 each way.
    area->ensureVisible(rect.center().x(), rect.center().y(), rect.width() / 2, rect.height() / 2);
    return true;
}
