// The clips table's status column: the clip's task progress as the thin
// embedded bar, nothing while no task runs. The column's model answers the
// clip's progress (percent) under ProgressRole.
#pragma once

#include <QStyledItemDelegate>

class LumoStatusCell : public QStyledItemDelegate {
public:
    static constexpr int ProgressRole = Qt::UserRole + 41;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, QStyleOptionViewItem const& option, QModelIndex const& index) const override;
};
