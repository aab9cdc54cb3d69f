/*
 * Shows the work count in two places at once, the title and the window's icon, around the table
 * that fills the window. Each new count is drawn on the kept plain icon, not on the last badged
 * one, so badges cannot pile up.
 */
#include "Server/OutpostWindow.h"

#include "Server/LumoExportWorkItem.h"
#include "Server/LumoExporterDockIcon.h"

#include <QIcon>
#include <QPixmap>

OutpostWindow::OutpostWindow(AppKit::ArrayController<LumoExportTableView::Item>& exportParamsController,
                             LumoExportTableView::Actions actions)
    : tableView_(new LumoExportTableView(exportParamsController, std::move(actions), this)),
      plainIcon_(LumoExporterDockIcon::applicationIcon())
{
    setObjectName("outpost");
    setCentralWidget(tableView_);
    resize(560, 260);
    setCount(0);
}

void OutpostWindow::setCount(long count)
{
    count_ = count;
    std::string const badge = exportBadgeText(count);
    setTitle(badge.empty() ? "Outpost" : "Outpost (" + badge + ")");
    icon_ = LumoExporterDockIcon::badgedIcon(plainIcon_, count);
    setWindowIcon(QIcon(QPixmap::fromImage(icon_)));
}
