// The progress sheet, built in code: a status line, a second line and a
// bar, window-modal over the browser. Object names: "progress",
// "progress/status", "progress/secondLine", "progress/bar". While it shows,
// Escape and Ctrl+. pressed in any window of the application are kept for
// the operation to take (and go nowhere else).
#pragma once

#include "ConverterApplication/shell/BrowserOutlets.h"
#include "Platform/AppKit/Window.h"

class QLabel;
class QProgressBar;

class ProgressSheet : public AppKit::Sheet, public ProgressSheetOutlet {
public:
    ProgressSheet();

    void setStatusText(std::string const& text) override;
    void setSecondLine(std::string const& text) override;
    void setIndeterminate(bool indeterminate) override;
    void setRange(double minimum, double maximum) override;
    void setValue(double value) override;
    double value() const override { return value_; }
    void setAnimating(bool animating) override;
    void beginSheet(AppKit::Window& window) override;
    void endSheet() override;
    bool isVisible() const override { return QDialog::isVisible(); }
    void display() override;
    bool takeCancelRequest() override;

    bool isAnimating() const { return animating_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The bar's whole range in steps.
    static constexpr int barSteps = 1000;
    void showValue();

    QLabel* status_;
    QLabel* secondLine_;
    QProgressBar* bar_;
    bool indeterminate_ = true;
    bool animating_ = false;
    bool cancelRequested_ = false;
    double minimum_ = 0;
    double maximum_ = 1;
    double value_ = 0;
};
