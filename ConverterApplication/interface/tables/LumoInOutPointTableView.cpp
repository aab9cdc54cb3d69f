/*
 * Applies the in/out point keys to the points of a controller. keyDown describes the points as
 * plain rows, asks lumoInOutKeyDown what the key means, then removes or switches points, sets the
 * selection and beeps as the answer says. keyPressEvent enters through it too and hands a key it
 * does not take on to QTableView. Without a controller no key is taken.
 */
#include "ConverterApplication/interface/tables/LumoInOutPointTableView.h"

#include "ConverterApplication/core/media/clips/LumoClipProperties.h"
#include "ConverterApplication/interface/tables/LumoInOutKeys.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Platform/AppKit/KeyCodes.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>

LumoInOutPointTableView::LumoInOutPointTableView(QWidget* parent) : QTableView(parent)
{
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The points keep one order: no column sorts them.
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setSectionsClickable(false);
}

int LumoInOutPointTableView::headerHeight() const
{
    return horizontalHeader()->sizeHint().height() + (buttonBar_ ? buttonBar_->height() : 0);
}

bool LumoInOutPointTableView::keyDown(AppKit::KeyEvent const& event, bool tableIsFirstResponder)
{
    if (controller_ == nullptr)
        return false;
    // The list is held by value, so the answer's row numbers still index it while removeObject
    // shrinks the controller's own list. Unselected rows keep their default false fields, which is
    // enough because lumoInOutKeyDown passes over them.
    Controller::Objects const points = controller_->arrangedObjects();
    std::vector<std::size_t> const selected = controller_->selectionIndexes();
    std::vector<LumoInOutPointRow> rows(points.size());
    for (std::size_t const row : selected)
        rows[row] = {true, points[row]->editableAsBool(), points[row]->enabledAsBool(),
                     points[row]->inhibitEnablingAsBool()};
    // A point leaves the controller only after its owner's clip properties agreed to remove it;
    // one without an owner stays.
    LumoInOutKeyAnswer const answer = lumoInOutKeyDown(event.keyCode, tableIsFirstResponder, rows);
    if (!answer.handled)
        return false;
    // A point its clip gave up leaves the rows too: the controller holds
    // its own list of them.
    for (std::size_t const row : answer.removals)
        if (LumoObject const owner = points[row]->owner())
            if (auto const properties = std::dynamic_pointer_cast<LumoClipProperties>(owner->clipProperties()))
                if (properties->removeInOutPoint(points[row]))
                    controller_->removeObject(points[row]);
    for (auto const& [row, enabled] : answer.toggles)
        points[row]->setEnabledWithBool(enabled);
    if (!answer.removals.empty() && answer.rowToSelect)
        controller_->setSelectionIndexes({*answer.rowToSelect});
    // The points' check boxes show what they became.
    viewport()->update();
    if (answer.beep) {
        if (beep_)
            beep_();
        else
            QApplication::beep();
    }
    return true;
}

std::optional<AppKit::KeyEvent> LumoInOutPointTableView::sendEventKeyDownFilter(AppKit::KeyEvent const& event)
{
    if (event.keyCode == AppKit::KeyCodeUpArrow || event.keyCode == AppKit::KeyCodeDownArrow)
        return std::nullopt;
    return event;
}

void LumoInOutPointTableView::keyPressEvent(QKeyEvent* event)
{
    // Qt delivers key presses to the widget with the focus, hence true.
    if (keyDown(AppKit::keyEventFromQt(*event), true)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
