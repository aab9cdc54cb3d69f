#include "Platform/AppKit/QtMenuBinding.h"

#include "Platform/AppKit/KeyCodes.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>

namespace AppKit {

namespace {

// The mark of the mixed state: a dash where the check mark would be.
QIcon const& dashIcon()
{
    static QIcon const icon = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setPen(QPen(QApplication::palette().color(QPalette::WindowText), 2));
        painter.drawLine(4, 8, 12, 8);
        return QIcon(pixmap);
    }();
    return icon;
}

QKeySequence shortcutFor(MenuItem const& item)
{
    if (item.keyEquivalent.empty())
        return {};
    QString const key = QString::fromStdString(item.keyEquivalent);
    std::uint32_t flags = item.keyEquivalentModifierMask;
    if (key.size() == 1 && key[0].isUpper())
        flags |= ShiftKeyMask;
    QKeySequence const plain(key.toUpper());
    if (plain.isEmpty())
        return {};
    return QKeySequence(QKeyCombination(qtModifiersForFlags(flags & ~NumericPadKeyMask), plain[0].key()));
}

} // namespace

QtMenuBinding::QtMenuBinding(std::shared_ptr<Menu> mainMenu, QMenuBar* bar)
    : QObject(bar), menu_(std::move(mainMenu)), bar_(bar)
{
    buildBar();
    qApp->installEventFilter(this);
}

QtMenuBinding::QtMenuBinding(std::shared_ptr<Menu> menu, QMenu* qmenu) : QObject(qmenu), menu_(std::move(menu)), root_(qmenu)
{
    build(qmenu, menu_);
    qmenu->installEventFilter(this);
}

QtMenuBinding::~QtMenuBinding()
{
    if (bar_)
        qApp->removeEventFilter(this);
}

void QtMenuBinding::buildBar()
{
    // The menus built before go with their actions.
    built_.clear();
    bar_->clear();
    dropSubmenus(bar_);
    for (auto const& item : menu_->items()) {
        if (!item->submenu || item->hidden)
            continue;
        QMenu* const qmenu = bar_->addMenu(QString::fromStdString(item->submenu->title.empty() ? item->title
                                                                                              : item->submenu->title));
        qmenu->setObjectName(qmenu->title());
        build(qmenu, item->submenu);
    }
}

void QtMenuBinding::build(QMenu* qmenu, std::shared_ptr<Menu> const& menu)
{
    // Submenus are rebuilt with their menu.
    qmenu->clear();
    dropSubmenus(qmenu);
    Built built{menu, {}, {}};
    if (!built_.count(qmenu))
        QObject::connect(qmenu, &QMenu::aboutToShow, this, [this, qmenu] { refresh(qmenu); });
    for (auto const& item : menu->items()) {
        QAction* action = nullptr;
        if (item->separator) {
            action = qmenu->addSeparator();
        } else if (item->submenu) {
            QMenu* const sub = qmenu->addMenu(QString::fromStdString(item->title));
            sub->setObjectName(QString::fromStdString(item->title));
            build(sub, item->submenu);
            action = sub->menuAction();
        } else {
            action = qmenu->addAction(QString::fromStdString(item->title));
            action->setObjectName(QString::fromStdString(item->title));
            action->setShortcut(shortcutFor(*item));
            // Shown in the menu; the binding itself runs key equivalents,
            // after validation, wherever the focus is.
            action->setShortcutContext(Qt::WidgetShortcut);
            std::weak_ptr<MenuItem> const weak = item;
            QObject::connect(action, &QAction::triggered, this, [this, weak] {
                if (auto const shown = weak.lock())
                    perform(*shown);
            });
        }
        show(action, *item);
        built.items.push_back(item);
        built.actions.push_back(action);
    }
    built_[qmenu] = std::move(built);
}

void QtMenuBinding::dropSubmenus(QWidget* parent)
{
    for (QMenu* const old : parent->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        for (QMenu* const nested : old->findChildren<QMenu*>())
            built_.erase(nested);
        built_.erase(old);
        delete old;
    }
}

bool QtMenuBinding::changed(Built const& built, Menu const& menu) const
{
    if (built.items.size() != menu.items().size())
        return true;
    for (std::size_t i = 0; i < built.items.size(); ++i)
        if (built.items[i].lock() != menu.items()[i])
            return true;
    return false;
}

void QtMenuBinding::refresh(QMenu* qmenu)
{
    auto const found = built_.find(qmenu);
    if (found == built_.end())
        return;
    auto const menu = found->second.menu.lock();
    if (!menu)
        return;
    if (menu->needsUpdate)
        menu->needsUpdate(*menu);
    if (changed(found->second, *menu))
        build(qmenu, menu);
    Built const& built = built_[qmenu];
    for (std::size_t i = 0; i < built.items.size(); ++i)
        if (auto const item = built.items[i].lock()) {
            menu->validate(*item);
            show(built.actions[i], *item);
        }
}

void QtMenuBinding::show(QAction* action, MenuItem const& item)
{
    action->setProperty("tag", item.tag);
    action->setProperty("state", static_cast<int>(item.state));
    action->setVisible(!item.hidden);
    if (item.separator)
        return;
    action->setText(QString::fromStdString(item.title));
    action->setEnabled(item.enabled);
    bool const on = item.state == MenuItemState::On;
    action->setCheckable(on);
    action->setChecked(on);
    action->setIcon(item.state == MenuItemState::Mixed ? dashIcon() : QIcon());
    action->setIconVisibleInMenu(item.state == MenuItemState::Mixed);
}

QAction* QtMenuBinding::actionForItem(MenuItem const& item) const
{
    for (auto const& [qmenu, built] : built_)
        for (std::size_t i = 0; i < built.items.size(); ++i)
            if (built.items[i].lock().get() == &item)
                return built.actions[i];
    return nullptr;
}

bool QtMenuBinding::perform(MenuItem& item)
{
    auto const menu = menu_->menuOfItem(item);
    if (!menu)
        return false;
    bool const ran = menu->performItem(item);
    if (QAction* const action = actionForItem(item))
        show(action, item);
    return ran;
}

bool QtMenuBinding::triggerTag(int tag)
{
    auto const item = menu_->itemWithTag(tag);
    return item && perform(*item);
}

bool QtMenuBinding::performKeyEquivalent(KeyEvent const& event)
{
    return menu_->performKeyEquivalent(event);
}

void QtMenuBinding::update()
{
    std::vector<QMenu*> menus;
    for (auto const& [qmenu, built] : built_)
        menus.push_back(qmenu);
    for (QMenu* const qmenu : menus)
        refresh(qmenu);
}

void QtMenuBinding::rebuild()
{
    if (bar_)
        buildBar();
    else
        build(root_, menu_);
}

bool QtMenuBinding::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // A key press reaches the application's filter once for each object it
    // is offered to on its way up; only the first offer, to a widget of a
    // window, is taken.
    auto* const widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    // While an application-modal window is up, the main menu's key
    // equivalents wait: the keys are the modal window's.
    if (bar_) {
        QWidget* const modal = QApplication::activeModalWidget();
        if (modal && modal->windowModality() == Qt::ApplicationModal)
            return false;
    }
    auto const& key = static_cast<QKeyEvent const&>(*event);
    if (key.isAutoRepeat() && !(key.modifiers() & Qt::ControlModifier))
        return false;
    return performKeyEquivalent(keyEventFromQt(key));
}

} // namespace AppKit
