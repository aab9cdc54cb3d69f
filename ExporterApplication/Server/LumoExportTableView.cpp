/*
 * Shows the items of an array controller in a table and turns keys and drops into calls on two
 * optional callbacks. The controller holds the rows and the selection; the view reads the
 * selection from it and hands it on. A drag is first judged by whether it carries URLs, then by
 * its position at each move, and both tests are made again by dropFiles when it lands.
 */
#include "Server/LumoExportTableView.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

namespace {

std::vector<AppKit::TableColumn> columns(AppKit::ArrayController<LumoExportTableView::Item> const& controller)
{
    using Item = LumoExportTableView::Item;
    return {
        AppKit::tableColumn<Item>(controller, "nameDisplay", "Name", [](Item const& item) { return item->nameDisplay; }),
        AppKit::tableColumn<Item>(controller, "destinationDisplay", "Destination",
                                  [](Item const& item) { return item->destinationDisplay; }),
        AppKit::tableColumn<Item>(controller, "status", "Status", [](Item const& item) { return item->status; }),
    };
}

} // namespace

LumoExportTableView::LumoExportTableView(AppKit::ArrayController<Item>& exportParamsController, Actions actions,
                                         QWidget* parent)
    : QTableView(parent), exportParamsController_(exportParamsController), actions_(std::move(actions)),
      model_(exportParamsController, columns(exportParamsController), this)
{
    setObjectName("queue");
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setAcceptDrops(true);
    // The viewport is the widget under the pointer and passes its drag events on to the view's
    // handlers, so it has to accept drops too.
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    model_.attach(this);
}

void LumoExportTableView::deleteSelection()
{
    if (actions_.remove)
        actions_.remove(exportParamsController_.selectedObjects());
}

void LumoExportTableView::selectAll()
{
    exportParamsController_.setSelectedObjects(exportParamsController_.arrangedObjects());
}

bool LumoExportTableView::acceptsDropAt(QPoint const& point) const
{
    // Over no cell indexAt gives an invalid index, whose row is -1. With three rows, a point on
    // the last one gives 2, which is below the count of 3, and the drop is refused.
    int const row = indexAt(point).row();
    return row < 0 || row >= static_cast<int>(exportParamsController_.arrangedCount());
}

void LumoExportTableView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        deleteSelection();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void LumoExportTableView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void LumoExportTableView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls() && acceptsDropAt(event->position().toPoint())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// The answer tells whether the drop was taken, not whether a file was added: a web link dropped
// below the rows gives true without a call to addFiles.
bool LumoExportTableView::dropFiles(QMimeData const& data, QPoint const& point)
{
    if (!data.hasUrls() || !acceptsDropAt(point))
        return false;
    std::vector<std::string> paths;
    for (QUrl const& url : data.urls())
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdString());
    if (actions_.addFiles && !paths.empty())
        actions_.addFiles(paths);
    return true;
}

void LumoExportTableView::dropEvent(QDropEvent* event)
{
    if (!dropFiles(*event->mimeData(), event->position().toPoint())) {
        event->ignore();
        return;
    }
    // The copy action tells the source of the drag to keep its files.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
