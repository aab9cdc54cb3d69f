// The queue's table: name, destination and status of each item. Delete
// (and Backspace) removes the selected items that are complete, the others
// stay; select all selects every row; movie files dropped below the last
// row are handed on to be queued.
#pragma once

#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/ArrayControllerTableModel.h"
#include "Server/LumoExportWorkItem.h"

#include <QTableView>

class QMimeData;

#include <functional>
#include <memory>
#include <string>
#include <vector>

class LumoExportTableView : public QTableView {
public:
    using Item = std::shared_ptr<LumoExportWorkItem>;
    struct Actions {
        // Removes those of the items that are complete.
        std::function<void(std::vector<Item> const&)> remove;
        std::function<void(std::vector<std::string> const& paths)> addFiles;
    };

    LumoExportTableView(AppKit::ArrayController<Item>& exportParamsController, Actions actions,
                        QWidget* parent = nullptr);

    void deleteSelection();
    void selectAll() override;
    // Whether a drop at the point (of the viewport) would be taken: only
    // below the last row.
    bool acceptsDropAt(QPoint const& point) const;
    // A drop of the data at the point: its local files handed on to be
    // queued when it is taken. Answers whether it was.
    bool dropFiles(QMimeData const& data, QPoint const& point);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    AppKit::ArrayController<Item>& exportParamsController_;
    Actions actions_;
    AppKit::ArrayControllerTableModel model_;
};
