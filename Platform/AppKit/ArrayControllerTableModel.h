// An array controller shown on a QTableView: one row per arranged object,
// columns {identifier, title, text of an arranged object}. The view's
// selection and the controller's follow each other: rows picked in the view
// select the controller's objects, and a selection or arrangement changed
// in the controller is shown in the view.
#pragma once

#include "Platform/AppKit/ArrayController.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QTableView;

namespace AppKit {

struct TableColumn {
    std::string identifier;
    std::string title;
    // The text of the arranged object at the index.
    std::function<std::string(std::size_t)> text;
    // A check box column: whether the row's box is ticked (none: the row
    // shows no box), and what ticking or clearing it does (none: the box
    // only shows).
    std::function<std::optional<bool>(std::size_t)> checked;
    std::function<void(std::size_t, bool)> setChecked;
};

// A column that shows what `text` answers for each arranged object.
template <class T>
TableColumn tableColumn(ArrayController<T> const& controller, std::string identifier, std::string title,
                        std::function<std::string(T const&)> text)
{
    return {std::move(identifier), std::move(title), [&controller, text = std::move(text)](std::size_t row) {
                return row < controller.arrangedCount() ? text(controller.arrangedObjects()[row]) : std::string();
            },
            {},
            {}};
}

class ArrayControllerTableModel : public QAbstractTableModel {
public:
    // The controller outlives the model.
    ArrayControllerTableModel(ArrayControllerBase& controller, std::vector<TableColumn> columns,
                              QObject* parent = nullptr);
    ~ArrayControllerTableModel() override;

    int rowCount(QModelIndex const& parent = {}) const override;
    int columnCount(QModelIndex const& parent = {}) const override;
    QVariant data(QModelIndex const& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(QModelIndex const& index) const override;
    bool setData(QModelIndex const& index, QVariant const& value, int role) override;

    // Shows the model on the view (which it does not own) and keeps the two
    // selections in step from now on.
    void attach(QTableView* view);
    std::vector<TableColumn> const& columns() const { return columns_; }

private:
    void showSelection();
    void takeSelection();

    ArrayControllerBase& controller_;
    std::vector<TableColumn> columns_;
    QTableView* view_ = nullptr;
    std::uint64_t arrangedObservation_ = 0;
    std::uint64_t selectionObservation_ = 0;
    bool syncing_ = false;
};

} // namespace AppKit
