// The movie views of the preview and of full screen: passive pictures. They
// give no room to a controller of their own, refuse the keyboard focus,
// editing, dragging and the context menu, tell their controller when the
// movie changes, and turn a single click into stop and a double click into
// play.
#pragma once

#include "ConverterApplication/interface/player/LumoMovieControllerOutlets.h"

#include "QTMovieView.h"

#include <QRect>

class LumoMovieViewBase : public QuickTime::QTMovieView, public LumoMovieViewing {
public:
    explicit LumoMovieViewBase(QWidget* parent = nullptr);
    ~LumoMovieViewBase() override;

    LumoMovieViewClient* movieController() const { return movieController_; }
    void setMovieController(LumoMovieViewClient* controller) override { movieController_ = controller; }

    std::shared_ptr<QuickTime::QTMovie> movie() const override { return QTMovieView::movie(); }
    // Tells the controller before and after, even for the movie shown; the
    // new movie ends active, the old one inactive.
    void setMovie(std::shared_ptr<QuickTime::QTMovie> movie) override;
    void setNeedsDisplay() override { update(); }
    void makeFirstResponder() override;

    bool acceptsFirstResponder() const { return false; }
    bool validateUserInterfaceItem() const { return false; }
    void gotoPosterFrame();
    void gotoFrame(std::int64_t frame);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    LumoMovieViewClient* movieController_ = nullptr;
    bool lastSingleClickStopped_ = false;
};

// The preview's view: its height follows its superview's, 82 points less,
// whenever the superview is resized.
class LumoMovieView : public LumoMovieViewBase {
public:
    explicit LumoMovieView(QWidget* parent = nullptr);

    // Applies the height rule and the movie-box rule; answers the frame.
    QRect frame();
    // The picture's rectangle with its far edges raised to whole points.
    QRect movieBounds() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class LumoFullScreenMovieView : public LumoMovieViewBase {
public:
    using LumoMovieViewBase::LumoMovieViewBase;
    // The movie-box rule alone.
    QRect frame();
};
