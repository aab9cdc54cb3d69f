// Shows menus of the model (Menu.h) on Qt's menus: a main menu on a
// QMenuBar (each of its items with a submenu is one menu of the bar), or one
// menu on a QMenu. Each menu is validated before it opens, so it shows its
// items enabled, checked (on) or with a dash (mixed) as their targets say;
// a key equivalent or a click validates its item again first, and a
// disabled item never runs.
//
// Each QAction carries the dynamic property "tag" (its item's tag) and
// "state" (0 off, 1 on, -1 mixed); each QMenu and QAction is named after
// its title, so that tests and the inspector find them.
#pragma once

#include "Platform/AppKit/Menu.h"

#include <QObject>

#include <map>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace AppKit {

class QtMenuBinding : public QObject {
public:
    // The main menu on the bar. Its key equivalents work in every window of
    // the application while the binding lives, except while an
    // application-modal window is up.
    QtMenuBinding(std::shared_ptr<Menu> mainMenu, QMenuBar* bar);
    // One menu (a context menu, a pop-up) on the QMenu; its key equivalents
    // work while it is open.
    QtMenuBinding(std::shared_ptr<Menu> menu, QMenu* qmenu);
    ~QtMenuBinding() override;

    std::shared_ptr<Menu> const& menu() const { return menu_; }

    // Validates the item of the tag (anywhere in the menus) and runs it when
    // it is enabled; answers whether it ran. What the inspector's
    // Trigger(tag) calls.
    bool triggerTag(int tag);
    // Validates the item and runs it when it is enabled.
    bool perform(MenuItem& item);
    // The event as a key equivalent of an item; answers whether one ran.
    bool performKeyEquivalent(KeyEvent const& event);
    // Validates every menu and shows the answers on its actions, as if each
    // had opened; what the inspector reads menus after.
    void update();
    // Builds the Qt menus again from the model (after items were added or
    // removed; opening a menu does it for that menu too).
    void rebuild();

    // The action shown for the item; null when it is not shown.
    QAction* actionForItem(MenuItem const& item) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Built {
        std::weak_ptr<Menu> menu;
        std::vector<std::weak_ptr<MenuItem>> items;
        std::vector<QAction*> actions;
    };
    void build(QMenu* qmenu, std::shared_ptr<Menu> const& menu);
    void buildBar();
    // Deletes the QMenus made for the widget's items, and forgets them.
    void dropSubmenus(QWidget* parent);
    void refresh(QMenu* qmenu);
    void show(QAction* action, MenuItem const& item);
    bool changed(Built const& built, Menu const& menu) const;

    std::shared_ptr<Menu> menu_;
    QMenuBar* bar_ = nullptr;
    QMenu* root_ = nullptr;
    std::map<QMenu*, Built> built_;
};

} // namespace AppKit
