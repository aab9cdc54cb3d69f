/*
 * Swallows the mouse events of a table's column header before QHeaderView can act on them, and
 * passes wheel events on to that table.
 */
#include "ConverterApplication/interface/sources/LumoUnselectableTableHeaderView.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>

LumoUnselectableTableHeaderView::LumoUnselectableTableHeaderView(QAbstractItemView* table)
    : QHeaderView(Qt::Horizontal, table), table_(table)
{
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    setSortIndicatorShown(false);
}

void LumoUnselectableTableHeaderView::mousePressEvent(QMouseEvent* event)
{
    // Accepted without a call to the base class, which would otherwise begin a section press or a
    // resize.
    event->accept();
}

void LumoUnselectableTableHeaderView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void LumoUnselectableTableHeaderView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void LumoUnselectableTableHeaderView::mouseMoveEvent(QMouseEvent* event)
{
    // The header would show its resize cursor over a section's edge.
    viewport()->unsetCursor();
    event->accept();
}

void LumoUnselectableTableHeaderView::wheelEvent(QWheelEvent* event)
{
    // A scroll area takes its wheel events through the viewport; sendEvent delivers at once, so
    // the caller's event needs no copy.
    QCoreApplication::sendEvent(table_->viewport(), event);
}
