// A table's column header that only shows the titles: presses select,
// move or resize nothing, no resize cursor shows over it, and the wheel over
// it scrolls the table below.
#pragma once

#include <QHeaderView>

class QAbstractItemView;

class LumoUnselectableTableHeaderView : public QHeaderView {
public:
    explicit LumoUnselectableTableHeaderView(QAbstractItemView* table);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QAbstractItemView* table_;
};
