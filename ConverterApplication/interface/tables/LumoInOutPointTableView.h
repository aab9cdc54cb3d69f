// The table of a clip's in and out points in the metadata pane: no sort
// indicators on its header (its order is fixed), its header height counted
// with the bar of buttons under it, and the keys of LumoInOutKeys over the
// points of its controller: the editable selected points removed from
// their clips, or every selected point enabled or disabled.
#pragma once

#include "ConverterApplication/shell/BrowserOutlets.h"
#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/KeyEvent.h"

#include <QTableView>

#include <functional>
#include <memory>

class LumoSubclip;

class LumoInOutPointTableView : public QTableView, public KeyDownFilter {
public:
    using Point = std::shared_ptr<LumoSubclip>;
    using Controller = AppKit::ArrayController<Point>;

    explicit LumoInOutPointTableView(QWidget* parent = nullptr);

    // The points the keys act on; the controller outlives the table.
    void setPointsController(Controller* controller) { controller_ = controller; }
    void setButtonBar(QWidget* bar) { buttonBar_ = bar; }
    int headerHeight() const;
    // Where the system's beep sounds (QApplication::beep unless set).
    void setBeep(std::function<void()> beep) { beep_ = std::move(beep); }

    // A key the pane passes on while the table may not have the focus;
    // answers whether the table's keys took it.
    bool keyDown(AppKit::KeyEvent const& event, bool tableIsFirstResponder);
    // The browser window's routing: Up and Down move the table's rows and
    // never step the preview.
    std::optional<AppKit::KeyEvent> sendEventKeyDownFilter(AppKit::KeyEvent const& event) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Controller* controller_ = nullptr;
    QWidget* buttonBar_ = nullptr;
    std::function<void()> beep_;
};
