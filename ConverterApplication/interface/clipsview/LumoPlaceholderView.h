// What the clips area shows in place of the clips: a white view with a text
// saying why, a spinner right of it while clips load, and under it the
// button that shows every clip again (when the status filter hides them
// all). Object names "placeholder", "placeholder/text",
// "placeholder/spinner", "placeholder/showClips".
#pragma once

#include "ConverterApplication/interface/clipsview/LumoPlaceholderLayout.h"

#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

class LumoPlaceholderView : public QWidget {
public:
    explicit LumoPlaceholderView(QWidget* parent = nullptr);
    ~LumoPlaceholderView() override;

    // An equal text changes nothing.
    void setStringValue(std::string const& text);
    std::string stringValue() const;
    void setShowClipsButtonVisible(bool visible);
    bool showClipsButtonVisible() const;
    // Run when the show-clips button is clicked.
    void setShowClipsAction(std::function<void()> action) { showClips_ = std::move(action); }

    void startSpinner();
    void stopSpinner();
    bool animatingSpinner() const { return animatingSpinner_; }

    LumoPlaceholderSize requiredTextSize() const;
    void layoutContent();

    QLabel& textField() { return *text_; }
    QProgressBar& spinner() { return *spinner_; }
    QPushButton& showClipsButton() { return *button_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* text_;
    QProgressBar* spinner_;
    QPushButton* button_;
    std::function<void()> showClips_;
    bool animatingSpinner_ = false;
};
