#include "Platform/AppKit/QtToolbarBinding.h"

#include <QAction>
#include <QSizePolicy>
#include <QToolBar>
#include <QWidget>

namespace AppKit {

QtToolbarBinding::QtToolbarBinding(Toolbar& toolbar, QToolBar* bar) : QObject(bar), toolbar_(toolbar), bar_(bar)
{
    bar_->setObjectName(QString::fromStdString(toolbar_.identifier()));
    observation_ = toolbar_.addObserver("items", [this](Foundation::Observable::Change const&) { rebuild(); });
    rebuild();
}

QtToolbarBinding::~QtToolbarBinding()
{
    toolbar_.removeObserver(observation_);
}

void QtToolbarBinding::rebuild()
{
    bar_->clear();
    for (auto const& item : toolbar_.items()) {
        QString const identifier = QString::fromStdString(item->identifier);
        if (item->identifier == ToolbarSeparatorItemIdentifier) {
            bar_->addSeparator()->setObjectName(identifier);
            continue;
        }
        if (item->identifier == ToolbarSpaceItemIdentifier || item->identifier == ToolbarFlexibleSpaceItemIdentifier) {
            auto* const spacer = new QWidget(bar_);
            spacer->setObjectName(identifier);
            bool const flexible = item->identifier == ToolbarFlexibleSpaceItemIdentifier;
            spacer->setSizePolicy(flexible ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Preferred);
            if (!flexible)
                spacer->setFixedWidth(16);
            bar_->addWidget(spacer)->setObjectName(identifier);
            continue;
        }
        QAction* const action = bar_->addAction(QString::fromStdString(item->label));
        action->setObjectName(identifier);
        std::weak_ptr<ToolbarItem> const weak = item;
        QObject::connect(action, &QAction::triggered, this, [weak] {
            auto const shown = weak.lock();
            if (shown && shown->enabled && shown->action)
                shown->action(*shown);
        });
    }
    update();
}

void QtToolbarBinding::update()
{
    auto const& items = toolbar_.items();
    QList<QAction*> const actions = bar_->actions();
    for (qsizetype i = 0; i < actions.size() && i < static_cast<qsizetype>(items.size()); ++i) {
        ToolbarItem const& item = *items[static_cast<std::size_t>(i)];
        QAction* const action = actions[i];
        action->setProperty("tag", item.tag);
        if (action->isSeparator() || item.identifier == ToolbarSpaceItemIdentifier ||
            item.identifier == ToolbarFlexibleSpaceItemIdentifier)
            continue;
        action->setText(QString::fromStdString(item.label));
        action->setToolTip(QString::fromStdString(item.toolTip));
        action->setEnabled(item.enabled);
    }
}

} // namespace AppKit
