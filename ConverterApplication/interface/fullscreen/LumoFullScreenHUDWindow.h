// The full-screen HUD: a translucent panel of the full-screen window's
// controls (its play button, time display and trackbar are placed in
// `contentView` by the window that holds it). It is an overlay widget of the
// full-screen window, above the strip, and never takes the keyboard focus.
// It fades in when brought forward, out 2.0 s later through its one
// fade-out timer (made with it, armed and parked by its firing date,
// invalidated when it goes), and is ordered out once transparent; a drag on
// its background moves it, and where it was left is kept in the user
// defaults for the next time. Scroll-wheel events over it go to its next
// responder (the full-screen window). Main thread only.
#pragma once

#include "ConverterApplication/interface/fullscreen/LumoFullScreenFrames.h"
#include "ConverterApplication/interface/fullscreen/LumoHUDFadeModel.h"
#include "Foundation/RunLoop.h"

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
namespace Foundation {
class UserDefaults;
}

// The HUD's background: a dark rounded panel; a drag on it moves the HUD.
class LumoFullScreenHUDBackground : public QWidget {
public:
    explicit LumoFullScreenHUDBackground(QWidget* hud);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<QPointF> grab_; // in the HUD's parent, from the HUD's origin
};

class LumoFullScreenHUDWindow : public QWidget {
public:
    // A child of the full-screen window, whose rectangle is the screen.
    LumoFullScreenHUDWindow(QWidget* fullScreenWindow, Foundation::UserDefaults& defaults,
                            Foundation::RunLoop& loop = Foundation::RunLoop::main(), QSize size = QSize(400, 100));
    ~LumoFullScreenHUDWindow() override;

    QWidget* contentView() const { return content_; }
    // Wheel events over the HUD are handed to it; none by default.
    void setNextResponder(QWidget* responder) { nextResponder_ = responder; }

    void orderFront();
    void orderOut();
    void fadeOutWindow();
    // Next firing in 2.0 s (a key press); parked (the pointer rests on it).
    void startFadeOutTimer();
    void clearFadeOutTimer();

    // The frame of the screen and the HUD's origin, y up from the bottom.
    LumoScreenFrame screenFrame() const;
    LumoScreenPoint defaultPosition() const;
    // The stored origin when it lies on this screen, else the default.
    void updatePosition();
    void savePosition();

    double alpha() const;
    LumoHUDFadeModel const& fadeModel() const { return model_; }
    QPropertyAnimation& fadeInAnimation() const { return *fadeIn_; }
    QPropertyAnimation& fadeOutAnimation() const { return *fadeOut_; }
    Foundation::RunLoop::TimerId fadeOutTimer() const { return timer_; }

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply(LumoHUDFadeModel::Step const& step);
    void animationDidEnd();
    void syncTimer();

    Foundation::UserDefaults& defaults_;
    Foundation::RunLoop& loop_;
    LumoHUDFadeModel model_;
    Foundation::RunLoop::TimerId timer_ = 0;
    QGraphicsOpacityEffect* opacity_;
    QPropertyAnimation* fadeIn_;
    QPropertyAnimation* fadeOut_;
    LumoFullScreenHUDBackground* background_;
    QWidget* content_;
    QPointer<QWidget> nextResponder_;
};
