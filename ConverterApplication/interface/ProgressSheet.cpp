/*
 * Shows how far a long operation has got and lets that operation learn that the user wants to
 * stop. The setters for range, value and busy state store their argument and then go through
 * showValue, which maps it onto the bar's fixed steps. Between beginSheet and endSheet a filter on
 * the whole application catches the cancel keys and sets a flag. The operation has to poll
 * takeCancelRequest, which runs the pending events so that the filter sees them, then returns the
 * flag and clears it.
 */
#include "ConverterApplication/interface/ProgressSheet.h"

#include "ConverterApplication/shell/LumoProxyExport.h"
#include "Platform/AppKit/KeyCodes.h"
#include "Platform/AppKit/RunLoopDriver.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

ProgressSheet::ProgressSheet()
{
    setObjectName("progress");
    auto* const column = new QVBoxLayout(this);
    status_ = new QLabel(this);
    status_->setObjectName("status");
    secondLine_ = new QLabel(this);
    secondLine_->setObjectName("secondLine");
    bar_ = new QProgressBar(this);
    bar_->setObjectName("bar");
    bar_->setTextVisible(false);
    column->addWidget(status_);
    column->addWidget(bar_);
    column->addWidget(secondLine_);
    setMinimumWidth(420);
    showValue();
}

void ProgressSheet::setStatusText(std::string const& text)
{
    status_->setText(QString::fromStdString(text));
}

void ProgressSheet::setSecondLine(std::string const& text)
{
    secondLine_->setText(QString::fromStdString(text));
}

void ProgressSheet::setIndeterminate(bool indeterminate)
{
    indeterminate_ = indeterminate;
    showValue();
}

void ProgressSheet::setRange(double minimum, double maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
    showValue();
}

void ProgressSheet::setValue(double value)
{
    value_ = value;
    showValue();
}

void ProgressSheet::showValue()
{
    // An indeterminate bar is Qt's busy bar, which moves by itself while
    // shown.
    if (indeterminate_) {
        bar_->setRange(0, 0);
        return;
    }
    bar_->setRange(0, barSteps);
    double const span = maximum_ - minimum_;
    // An empty or reversed range gives 0 instead of a division by zero. With a range of 0 to 4,
    // the value 1 is the fraction 0.25 and step 250 of 1000.
    double const fraction = span > 0 ? std::clamp((value_ - minimum_) / span, 0.0, 1.0) : 0.0;
    bar_->setValue(static_cast<int>(fraction * barSteps + 0.5));
}

void ProgressSheet::setAnimating(bool animating)
{
    animating_ = animating;
}

void ProgressSheet::beginSheet(AppKit::Window& window)
{
    // A key caught late in an earlier run must not cancel this one.
    cancelRequested_ = false;
    qApp->installEventFilter(this);
    AppKit::Sheet::beginSheet(&window);
    raise();
    activateWindow();
}

void ProgressSheet::endSheet()
{
    qApp->removeEventFilter(this);
    if (isShowing())
        AppKit::Sheet::endSheet(0);
    hide();
}

void ProgressSheet::display()
{
    repaint();
}

bool ProgressSheet::takeCancelRequest()
{
    {
        AppKit::RunLoopModeScope const modal(Foundation::ModalPanelRunLoopMode);
        QCoreApplication::processEvents();
    }
    return std::exchange(cancelRequested_, false);
}

bool ProgressSheet::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) && isVisible() &&
        LumoProxyExport::isCancelKey(AppKit::keyEventFromQt(*static_cast<QKeyEvent*>(event)))) {
        // Taken before a shortcut of the window (the menu's Ctrl+.) or a
        // dialog (Escape closing it) could act on it.
        event->accept();
        // An accepted ShortcutOverride is followed by the key press itself, so only the press
        // counts.
        if (event->type() == QEvent::KeyPress)
            cancelRequested_ = true;
        return true;
    }
    return AppKit::Sheet::eventFilter(watched, event);
}
