// A split view of two panes that keeps each pane at or above the minimum its
// delegate states, lets a pane collapse only when its delegate allows it,
// and keeps its layout in the user defaults under
// "LumoSplitViewLayout" + its name, so that it comes back as it was left.
// A collapsed pane is one of no extent along the axis, which the divider
// dragged open brings back. It answers for itself as a pane of an outer
// split view (its minimum both panes' and the divider, collapsible when
// both are).
#pragma once

#include "ConverterApplication/interface/splits/LumoSplitConstraints.h"

#include <QList>
#include <QSplitter>

#include <string>

namespace Foundation {
class UserDefaults;
}

class LumoSplitView : public QSplitter, public LumoSplitViewChildConstraints {
public:
    // The standard defaults unless others are given.
    explicit LumoSplitView(Qt::Orientation orientation, QWidget* parent = nullptr,
                           Foundation::UserDefaults* defaults = nullptr);
    ~LumoSplitView() override;

    // Who speaks for the first (left or top) and second pane; null for none.
    void setSubviewOneSizeDelegate(LumoSplitViewChildConstraints const* delegate);
    void setSubviewTwoSizeDelegate(LumoSplitViewChildConstraints const* delegate);

    std::string const& autosaveLayoutName() const { return name_; }
    // Another name loads its layout (at the first layout while the split
    // view is not shown yet); the same name changes nothing. Empty: the
    // layout is neither stored nor loaded.
    void setAutosaveLayoutName(std::string const& name);
    void storeLayout();
    void loadLayout();
    // How many times a stored layout was read.
    int layoutLoads() const { return loads_; }

    void collapseSubviewAt(int index);
    bool isSubviewCollapsed(int index) const;

    LumoSplitConstraints constraints() const;
    LumoSplitViewChildSize splitViewChildMinimumSize() const override;
    bool splitViewChildCanCollapse() const override;

    // Where the divider goes when dragged to the position (the first pane's
    // extent): within the delegates' minimums, or collapsing a pane that
    // may collapse once it is dragged past half its minimum.
    int constrainedDividerPosition(int proposed) const;

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Handle;
    void applyConstraints();
    void readLayout();

    Foundation::UserDefaults& defaults_;
    LumoSplitViewChildConstraints const* one_ = nullptr;
    LumoSplitViewChildConstraints const* two_ = nullptr;
    std::string name_;
    bool loadPending_ = false;
    int loads_ = 0;
    // The panes' extents as last laid out, from which a resize shares.
    QList<int> laidOut_;
};
