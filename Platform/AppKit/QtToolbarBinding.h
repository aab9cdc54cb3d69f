// Shows a toolbar of the model (Toolbar.h) on a QToolBar and follows its
// changes: one action per item, named after its identifier and carrying
// its tag (dynamic property "tag"); separators and (flexible) spaces as
// Qt's separators and spacers. A click runs the item's action when the item
// is enabled.
#pragma once

#include "Platform/AppKit/Toolbar.h"

#include <QObject>

#include <cstdint>

class QToolBar;

namespace AppKit {

class QtToolbarBinding : public QObject {
public:
    // The toolbar outlives the binding, which goes with the QToolBar.
    QtToolbarBinding(Toolbar& toolbar, QToolBar* bar);
    ~QtToolbarBinding() override;

    // Shows the items' labels and enabled flags again.
    void update();

private:
    void rebuild();

    Toolbar& toolbar_;
    QToolBar* bar_;
    std::uint64_t observation_ = 0;
};

} // namespace AppKit
