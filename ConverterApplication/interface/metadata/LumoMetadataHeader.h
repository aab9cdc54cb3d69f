// Above the pane column: the two-segment control choosing the display mode
// (0 information, 1 metadata), which writes the mode to the user defaults
// and follows them, so that the column and the control agree and the mode
// survives a restart. Main thread only.
#pragma once

#include <QWidget>

#include "Foundation/UserDefaults.h"

#include <array>
#include <functional>

class QPushButton;

// Two segments of one row, 24 points high, one selected at a time, each
// with a tag. A click selects its segment and calls the action.
class LumoMetadataTabControl : public QWidget {
public:
    static constexpr int kHeight = 24;

    explicit LumoMetadataTabControl(QWidget* parent = nullptr);

    int style() const { return 1; }
    int segmentCount() const { return static_cast<int>(segments_.size()); }
    int selectedSegment() const;
    void setSelectedSegment(int segment);
    int tagForSegment(int segment) const;
    void setTag(int tag, int segment);
    void setLabel(QString const& label, int segment);
    QPushButton* segmentButton(int segment) const;
    std::function<void(LumoMetadataTabControl&)> action;

private:
    std::array<QPushButton*, 2> segments_{};
    std::array<int, 2> tags_{};
};

class LumoMetadataHeaderContainer : public QWidget {
public:
    // `defaults` null: the shared defaults.
    explicit LumoMetadataHeaderContainer(Foundation::UserDefaults* defaults = nullptr, QWidget* parent = nullptr);

    LumoMetadataTabControl& tabControl() { return *tabControl_; }
    void metadataHeaderButtonPressed();
    void updateButtonStates();
    QSizeF splitViewChildMinimumSize() const { return QSizeF(0, height()); }
    bool splitViewChildCanCollapse() const { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Foundation::UserDefaults& defaults() const;

    Foundation::UserDefaults* defaults_;
    LumoMetadataTabControl* tabControl_;
    Foundation::UserDefaults::Observation modeObservation_;
};
