// The scroll area a view sits in, and a rectangle of the view scrolled into
// sight there, for the views that scroll to their selection.
#pragma once

class QRect;
class QScrollArea;
class QWidget;

// The nearest scroll area above the widget; none outside one.
QScrollArea* lumoEnclosingScrollArea(QWidget const* widget);
// The widget's rectangle made visible in its scroll area; false outside one.
bool lumoScrollRectToVisible(QWidget const* widget, QRect const& rect);
