// One pane of the metadata column as the column lays it out: its three views
// (the expanded content, the one-line collapsed summary, the title), which
// of them it shows, and the sizes the column needs. A named pane keeps its
// collapsed state in the user defaults under "<name>Collapsed", so that it
// comes back the same after a restart. Main thread only.
#pragma once

#include <QSizeF>

#include <string>

class QWidget;

namespace Foundation {
class UserDefaults;
}

class LumoCollapsibleObject {
public:
    // `defaults` null: the shared defaults.
    explicit LumoCollapsibleObject(Foundation::UserDefaults* defaults = nullptr);

    static std::string collapsedDefaultsKey(std::string const& name) { return name + "Collapsed"; }

    // Not owned: the pane's views live in its widget.
    QWidget* owner = nullptr;
    QWidget* expandedView = nullptr;
    QWidget* collapsedView = nullptr;
    QWidget* labelView = nullptr;
    // The view shown now, the expanded or the collapsed one.
    QWidget* content = nullptr;

    std::string const& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // The stored default when the pane is named and one exists, else the
    // state last set.
    bool collapsed() const;
    // Writes the default as well when the pane is named.
    void setCollapsed(bool collapsed);

    double collapsedHeight() const { return collapsedHeight_; }
    void setCollapsedHeight(double height) { collapsedHeight_ = height; }
    double minimumHeight() const { return minimumHeight_; }
    void setMinimumHeight(double height) { minimumHeight_ = height; }
    bool growable() const { return growable_; }
    void setGrowable(bool growable) { growable_ = growable; }
    bool hasContent() const { return content != nullptr; }

    // For a pane without content.
    void setStoredSize(QSizeF size) { storedSize_ = size; }
    // The content's size (else the stored one); a growable pane asks for its
    // minimum height, a collapsed one for its collapsed height.
    QSizeF size() const;

private:
    Foundation::UserDefaults& defaults() const;

    Foundation::UserDefaults* defaults_;
    std::string name_;
    bool collapsed_ = false;
    double collapsedHeight_ = 0.0;
    double minimumHeight_ = 0.0;
    bool growable_ = false;
    QSizeF storedSize_;
};
