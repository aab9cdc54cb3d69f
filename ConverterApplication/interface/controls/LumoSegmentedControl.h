// The browser's segmented controls: a row of checkable tool buttons in one
// button group, each segment showing the image of its name. The status
// filter lets any set of segments be on; the display mode exactly one. Both
// show what their state class reads from the user defaults, again on every
// change of those defaults, and write through it when clicked. Segments are
// named "segment0", "segment1", ... for the Inspector.
#pragma once

#include "ConverterApplication/interface/controls/LumoControlStates.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <span>
#include <vector>

class QButtonGroup;
class QToolButton;

class LumoSegmentedControl : public QWidget {
public:
    LumoSegmentedControl(std::span<char const* const> imageNames, bool exclusive, QWidget* parent);
    ~LumoSegmentedControl() override;

    // The look of the segments; 2 unless a subclass says otherwise. The
    // control is 26 high in style 2, 24 in any other.
    virtual int style() const { return 2; }
    int segmentCount() const { return static_cast<int>(buttons_.size()); }
    QToolButton* segment(int index) const;
    bool isSelected(int index) const;

protected:
    // The user turned the segment on or off.
    virtual void segmentClicked(int index, bool on) = 0;
    // Shows the segments as given, telling nobody.
    void showSelected(std::vector<bool> const& selected);
    // Called once a subclass is complete: fixes the height by `style`.
    void finishSetUp();

private:
    QButtonGroup* group_;
    std::vector<QToolButton*> buttons_;
};

// Runs the work now on the main thread, else queues it there without
// waiting; it runs only while the token's owner is still alive (the owner
// clears it on the main thread as it goes).
void lumoPerformOnMainWhileAlive(std::weak_ptr<bool> alive, std::function<void()> work);

// An image of the segment names the controls use, drawn in the palette's
// text colour: the status words, the no-status mark, the grid and the list.
QPixmap lumoSegmentImage(char const* name, QColor const& colour);

class LumoFilterStatusControl : public LumoSegmentedControl {
public:
    // Follows "kLumoClipsFiltersChanged" of the default notification centre.
    explicit LumoFilterStatusControl(Foundation::UserDefaults& defaults, QWidget* parent = nullptr);
    ~LumoFilterStatusControl() override;
    void clipsFiltersChanged();

protected:
    void segmentClicked(int index, bool on) override;

private:
    LumoStatusFilterState state_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Foundation::NotificationCenter::Observation observation_;
};

class LumoDisplayModeControl : public LumoSegmentedControl {
public:
    // Follows the defaults' "FileDisplayMode".
    explicit LumoDisplayModeControl(Foundation::UserDefaults& defaults, QWidget* parent = nullptr);
    ~LumoDisplayModeControl() override;
    void updateState();

protected:
    void segmentClicked(int index, bool on) override;

private:
    LumoDisplayModeState state_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Foundation::NotificationCenter::Observation observation_;
};
