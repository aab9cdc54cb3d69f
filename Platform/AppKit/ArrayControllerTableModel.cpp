/*
 * Presents a controller's arranged objects as a flat Qt table and mirrors its selection on one
 * attached view. No rows are cached: the row count comes from the controller, and cell text and
 * check states from the column callbacks, at each read. Controller notices arrive through two
 * observers that reset the model or repaint the selection, while the view's own picks travel back
 * through takeSelection(). The shared syncing_ flag stops either direction from echoing into the
 * other.
 */
#include "Platform/AppKit/ArrayControllerTableModel.h"

#include <QItemSelectionModel>
#include <QTableView>

namespace AppKit {

ArrayControllerTableModel::ArrayControllerTableModel(ArrayControllerBase& controller, std::vector<TableColumn> columns,
                                                     QObject* parent)
    : QAbstractTableModel(parent), controller_(controller), columns_(std::move(columns))
{
    // The notice comes twice, before and after the controller swaps its arranged objects, so the
    // reset opens on the old rows and closes on the new ones.
    arrangedObservation_ = controller_.addObserver(
        ArrangedObjectsKey,
        [this](Foundation::Observable::Change const& change) {
            if (change.prior) {
                beginResetModel();
                return;
            }
            endResetModel();
            // A reset clears the view's selection. An object that a sort moved from row 2 to row 0
            // stays selected without a selection notice, so it has to be marked again here.
            showSelection();
        },
        true);
    selectionObservation_ = controller_.addObserver(SelectionKey, [this](Foundation::Observable::Change const& change) {
        if (!change.prior)
            showSelection();
    });
}

ArrayControllerTableModel::~ArrayControllerTableModel()
{
    // Both callbacks capture this, so they must be gone before the model is; the controller has to
    // be alive still.
    controller_.removeObserver(arrangedObservation_);
    controller_.removeObserver(selectionObservation_);
}

int ArrayControllerTableModel::rowCount(QModelIndex const& parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(controller_.arrangedCount());
}

int ArrayControllerTableModel::columnCount(QModelIndex const& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ArrayControllerTableModel::data(QModelIndex const& index, int role) const
{
    if (!index.isValid() || index.column() >= static_cast<int>(columns_.size()))
        return {};
    TableColumn const& column = columns_[static_cast<std::size_t>(index.column())];
    auto const row = static_cast<std::size_t>(index.row());
    if (role == Qt::CheckStateRole && column.checked) {
        // An empty answer differs from false: it gives the view no check state, so no box is
        // drawn.
        std::optional<bool> const checked = column.checked(row);
        if (!checked)
            return {};
        return *checked ? Qt::Checked : Qt::Unchecked;
    }
    if (role != Qt::DisplayRole)
        return {};
    return column.text ? QString::fromStdString(column.text(row)) : QString();
}

Qt::ItemFlags ArrayControllerTableModel::flags(QModelIndex const& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid() || index.column() >= static_cast<int>(columns_.size()))
        return flags;
    TableColumn const& column = columns_[static_cast<std::size_t>(index.column())];
    // The optional is tested for presence, not for its value, so an unticked box can still be
    // ticked.
    if (column.checked && column.setChecked && column.checked(static_cast<std::size_t>(index.row())))
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool ArrayControllerTableModel::setData(QModelIndex const& index, QVariant const& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() >= static_cast<int>(columns_.size()))
        return false;
    TableColumn const& column = columns_[static_cast<std::size_t>(index.column())];
    auto const row = static_cast<std::size_t>(index.row());
    if (!column.checked || !column.setChecked || !column.checked(row) || row >= controller_.arrangedCount())
        return false;
    // Only Qt::Checked ticks; a partial state counts as clearing.
    column.setChecked(row, value.toInt() == Qt::Checked);
    // Announces the whole row, so the other columns of that object are read again too.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

QVariant ArrayControllerTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size()))
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(columns_[static_cast<std::size_t>(section)].title);
    return {};
}

void ArrayControllerTableModel::attach(QTableView* view)
{
    view_ = view;
    // setModel() gives the view a new selection model, so the connection below must come after it.
    view->setModel(this);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     [this] { takeSelection(); });
    showSelection();
}

void ArrayControllerTableModel::showSelection()
{
    if (!view_ || syncing_)
        return;
    // The select() below emits selectionChanged, which would otherwise come back through
    // takeSelection().
    syncing_ = true;
    QItemSelection selection;
    // Ranges span every column because selectedRows() reports only fully selected rows. Three
    // columns give 0 to 2.
    int const lastColumn = std::max(0, columnCount() - 1);
    for (std::size_t const row : controller_.selectionIndexes())
        selection.select(index(static_cast<int>(row), 0), index(static_cast<int>(row), lastColumn));
    view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
}

void ArrayControllerTableModel::takeSelection()
{
    if (syncing_)
        return;
    syncing_ = true;
    std::vector<std::size_t> rows;
    for (QModelIndex const& row : view_->selectionModel()->selectedRows())
        rows.push_back(static_cast<std::size_t>(row.row()));
    // selectedRows() promises no order.
    std::sort(rows.begin(), rows.end());
    // Clearing row 0 when the controller avoids an empty selection makes it choose row 0 again;
    // nothing changed for it, so no notice comes and the view must be refreshed explicitly below.
    controller_.setSelectionIndexes(std::move(rows));
    syncing_ = false;
    // The controller may refuse an empty selection; show what it kept.
    showSelection();
}

} // namespace AppKit
