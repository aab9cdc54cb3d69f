// The server's window: the queue's table under the title "Outpost", with
// the work count in the title ("Outpost (3)") and on the window's icon.
#pragma once

#include "Platform/AppKit/Window.h"
#include "Server/LumoExportTableView.h"

#include <QImage>

class OutpostWindow : public AppKit::Window {
public:
    OutpostWindow(AppKit::ArrayController<LumoExportTableView::Item>& exportParamsController,
                  LumoExportTableView::Actions actions);

    LumoExportTableView& tableView() { return *tableView_; }
    // 0 or less: the plain title and icon.
    void setCount(long count);
    long count() const { return count_; }
    QImage const& iconImage() const { return icon_; }

private:
    LumoExportTableView* tableView_;
    QImage plainIcon_;
    QImage icon_;
    long count_ = 0;
};
