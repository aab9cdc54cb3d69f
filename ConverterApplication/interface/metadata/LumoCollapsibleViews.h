// The column of collapsible panes: each pane (`LumoCollapsibleSubview`)
// holds its expanded view, its one-line collapsed summary and its title;
// the column (`LumoCollapsibleArrayView`) stacks the panes it is given, each
// under a title bar whose release toggles the pane, and the metadata column
// (`LumoCollapsibleMetadataView`) shows the panes of the display mode kept in
// the user defaults. Main thread only.
#pragma once

#include "ConverterApplication/interface/arrays/LumoArrayView.h"
#include "ConverterApplication/interface/metadata/LumoCollapsibleObject.h"
#include "ConverterApplication/interface/metadata/LumoPaneColumnLayout.h"
#include "Foundation/NotificationCenter.h"

#include <array>
#include <memory>
#include <optional>

// Posted with the column's cell as sender when a pane's size changes.
inline constexpr char kLumoCollapsibleCellBoundsChangedNotification[] = "kLumoCollapsibleCellBoundsChangedNotification";

namespace Foundation {
class UserDefaults;
}

// One pane. It owns its three views; while a column shows the pane they are
// the column's children, otherwise its own, hidden.
class LumoCollapsibleSubview : public QWidget {
public:
    LumoCollapsibleSubview(QWidget* expandedView, QWidget* collapsedView, QWidget* labelView,
                           Foundation::UserDefaults* defaults = nullptr, QWidget* parent = nullptr);

    QWidget* expandedView() const { return expandedView_; }
    QWidget* collapsedView() const { return collapsedView_; }
    QWidget* labelView() const { return labelView_; }
    LumoCollapsibleObject& collapsibleObject();
    void setGrowable(bool growable) { collapsibleObject().setGrowable(growable); }
    void setMinimumHeight(double height) { collapsibleObject().setMinimumHeight(height); }

private:
    QWidget* expandedView_;
    QWidget* collapsedView_;
    QWidget* labelView_;
    Foundation::UserDefaults* defaults_;
    std::optional<LumoCollapsibleObject> object_;
};

class LumoCollapsibleArrayView : public LumoArrayView {
public:
    explicit LumoCollapsibleArrayView(QWidget* parent = nullptr);
    ~LumoCollapsibleArrayView() override;

    using PaneController = AppKit::ArrayController<LumoCollapsibleObject*>;
    PaneController& paneController() { return panes_; }

    // Names the pane, takes its collapsed state from the defaults and shows it.
    void addObject(LumoCollapsibleSubview& pane, std::string const& name);
    void removeObject(LumoCollapsibleSubview& pane);
    bool containsObject(LumoCollapsibleSubview& pane) const;
    void removeAllObjects();
    void cellBoundsChanged();
    // What a release in the pane's title bar does.
    void setPaneCollapsed(LumoCollapsibleObject& pane, bool collapsed);
    std::optional<std::size_t> trackedPane() const { return tracked_; }

    std::unique_ptr<LumoArrayViewCell> makeCell() override;
    QSizeF sizeOfObjectAtIndex(std::size_t index) const override;
    QColor backgroundColor() const override { return palette().window().color(); }

protected:
    // The column's arithmetic over the shown panes.
    virtual LumoPaneColumnLayout paneLayout() const;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The column takes its parent's width, and its height decides the room
    // the growable pane fills.
    bool event(QEvent* event) override;

private:
    void watchParent();

    void showViewsOf(LumoCollapsibleObject& pane);
    void returnViewsOf(LumoCollapsibleObject& pane);
    void placeViews();

    PaneController panes_;
    Foundation::NotificationCenter::Observation boundsObservation_;
    std::optional<std::size_t> tracked_;
    bool placing_ = false;
    QWidget* watchedParent_ = nullptr;
};

class LumoCollapsibleMetadataView : public LumoCollapsibleArrayView {
public:
    using Pane = LumoMetadataPanes::Pane;

    // `defaults` null: the shared defaults.
    explicit LumoCollapsibleMetadataView(Foundation::UserDefaults* defaults = nullptr, QWidget* parent = nullptr);

    // The outlets: one pane for each of the ten.
    void setPane(Pane pane, LumoCollapsibleSubview* view) { panes_[static_cast<std::size_t>(pane)] = view; }
    LumoCollapsibleSubview* pane(Pane pane) const { return panes_[static_cast<std::size_t>(pane)]; }
    // Once the panes are set: the minimum width, then the stored mode.
    void awakeFromNib();

    int displayMode() const { return displayMode_; }
    void setMetadataDisplayMode(int mode);
    bool isItemContentVisible(LumoCollapsibleSubview* pane);
    bool isSubclipListVisible() { return isItemContentVisible(pane(Pane::SubclipList)); }
    bool isEssenceMarkListVisible() { return isItemContentVisible(pane(Pane::EssenceMarkList)); }
    double verticalSpaceToFillByGrowable(LumoCollapsibleObject const& pane) const
    {
        return paneLayout().verticalSpaceToFillByGrowable(pane);
    }
    double minimumWidth() const { return minimumWidth_; }
    QSizeF splitViewChildMinimumSize() const { return QSizeF(minimumWidth_, 0); }
    bool splitViewChildCanCollapse() const { return true; }

protected:
    LumoPaneColumnLayout paneLayout() const override;

private:
    Foundation::UserDefaults& defaults() const;

    Foundation::UserDefaults* defaults_;
    std::array<LumoCollapsibleSubview*, LumoMetadataPanes::kPaneCount> panes_{};
    int displayMode_ = -1;
    double minimumWidth_ = 0.0;
    Foundation::NotificationCenter::Observation modeObservation_;
};
