// The controller bar under the preview picture and the full-screen
// trackbar: thin widgets over LumoMovieBarGeometry. They ask the controller
// what to draw, draw its images by resource name and convert the geometry's
// y-up rectangles to Qt's once, as they paint.
#pragma once

#include "ConverterApplication/interface/LumoSplitViewChildConstraints.h"
#include "ConverterApplication/interface/player/LumoMovieControllerOutlets.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class LumoMovieController;
class QWheelEvent;

// Hands a wheel event to another widget, at the same place on the screen,
// and accepts it; without a target the event goes the usual way (answers
// false).
bool lumoPassWheelEvent(QWheelEvent* event, QWidget* target);

// The bar's images by name, from the program's resources unless a test puts
// images of its own in their place; a null image is drawn as nothing.
using LumoBarImageSource = std::function<QImage(std::string const& name)>;
QImage lumoBarResourceImage(std::string const& name);

// The bars' widget: a press inside the bar goes to the controller; while it
// drags, the bar holds the mouse and the keyboard and feeds the drag its
// moves, its release and its key presses, so no other widget gets input; a
// bar deactivated or hidden ends the drag as a release at the last point.
class LumoMovieBarWidget : public QWidget {
public:
    explicit LumoMovieBarWidget(QWidget* parent) : QWidget(parent) {}
    void setController(LumoMovieController* controller) { controller_ = controller; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    LumoMovieController* controller_ = nullptr;

private:
    LumoPoint barPoint(QPointF position) const;
    // Runs a pass of the drag, and lets go of the mouse and the keyboard
    // once the drag has ended, also when the pass raised.
    template <class Pass>
    void dragPass(Pass const& pass);
    void endGrab();

    bool grabbing_ = false;
};

class LumoMovieStatusView : public LumoMovieBarWidget, public LumoMovieTrackbar {
public:
    explicit LumoMovieStatusView(QWidget* parent = nullptr);

    void setImageSource(LumoBarImageSource source);
    // Where the wheel over the bar goes: the movie view, whose wheel steps
    // frames.
    void setScrollTarget(QWidget* target) { scrollTarget_ = target; }

    QColor markerFillColor() const { return markerFill_; }
    QColor markerStrokeColor() const { return markerStroke_; }
    QColor markerHighlightFillColor() const { return markerHighlightFill_; }
    QColor clipListSegmentStrokeColor() const { return clipListSegmentStroke_; }
    QColor notLoadedOutlineColor() const { return notLoadedOutline_; }
    void setMarkerFillColor(QColor colour);
    void setMarkerStrokeColor(QColor colour);
    void setMarkerHighlightFillColor(QColor colour);
    void setClipListSegmentStrokeColor(QColor colour);
    double trackHeight() const { return trackHeight_; }

    // The whole bar, and the track in it at the fill image's height.
    LumoRect controllerRect() const;
    LumoRect innerControllerRect(LumoRect r, double h) const;
    double locationFromMovieTime(double fraction, LumoRect inner) const;
    // Paints since the widget was made (for tests of forced draws).
    int paintCount() const { return paints_; }

    void drawControllerForceDraw(bool force, int playHeadOn) override;
    LumoPoint selectionMarkerOffset() override;
    void invalidateController() override;
    LumoRect selectionEndRect(LumoRect inner) override;
    LumoRect selectionStartRect(LumoRect inner) override;
    LumoRect playHeadRect(LumoRect inner, bool forMouseTracking) override;
    LumoRect trackbarMouseTrackingRect() override;
    LumoRect trackbarDrawRect() override;
    void setNeedsDisplay(bool needsDisplay) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    class Painter;

    QPointer<QWidget> scrollTarget_;
    LumoBarImageSource images_;
    QColor markerFill_;
    QColor markerStroke_;
    QColor markerHighlightFill_;
    QColor clipListSegmentStroke_;
    QColor notLoadedOutline_;
    QColor timecodeText_;
    QFont timecodeFont_;
    double trackHeight_ = 0;
    // The mask of a forced draw, used by the paint it causes.
    std::optional<int> forcedMask_;
    bool painting_ = false;
    int paints_ = 0;
};

// The full-screen window's trackbar: the play head alone, no handles; the
// play head is dragged as on the preview's bar.
class LumoFullScreenMovieTrackbar : public LumoMovieBarWidget, public LumoMovieTrackbar {
public:
    explicit LumoFullScreenMovieTrackbar(QWidget* parent = nullptr);
    void setImageSource(LumoBarImageSource source);

    void drawControllerForceDraw(bool force, int playHeadOn) override;
    LumoPoint selectionMarkerOffset() override { return {}; }
    void invalidateController() override { update(); }
    LumoRect selectionEndRect(LumoRect) override { return {}; }
    LumoRect selectionStartRect(LumoRect) override { return {}; }
    LumoRect playHeadRect(LumoRect inner, bool forMouseTracking) override;
    LumoRect trackbarMouseTrackingRect() override;
    LumoRect trackbarDrawRect() override;
    void setNeedsDisplay(bool needsDisplay) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LumoBarImageSource images_;
};

// The box around the bar with its three groups of buttons: the middle group
// centred but never over the right group; it collapses with its pane and is
// never narrower than its groups.
class LumoMovieStatusBackgroundView : public QFrame, public LumoSplitViewChildConstraints {
public:
    LumoMovieStatusBackgroundView(QWidget* left, QWidget* center, QWidget* right, QWidget* parent = nullptr);
    bool splitViewChildCanCollapse() const override { return true; }
    LumoSplitViewChildSize splitViewChildMinimumSize() const override;
    void resizeSubviews();
    QWidget* leftButtonGroup() const { return left_; }
    QWidget* centerButtonGroup() const { return center_; }
    QWidget* rightButtonGroup() const { return right_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* left_;
    QWidget* center_;
    QWidget* right_;
};

namespace LumoMovieStatusBackground {
// The middle group's x: centred in the box unless that overlaps the right
// group, then just left of it.
double centerGroupX(double boxWidth, LumoRect center, LumoRect right);
} // namespace LumoMovieStatusBackground
