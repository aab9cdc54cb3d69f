// The movie view: a widget that shows the picture its movie's player shows,
// letterboxed to keep the aspect ratio unless told otherwise, the fill
// colour where no picture is. It has no controller of its own; a wheel
// notch steps one frame (down or right forwards, up or left back). The
// mouse, wheel and context menu handlers are virtual for views that do more.
#pragma once

#include "QuickTime/Kit.h"

#include <QColor>
#include <QWidget>

#include <memory>

namespace QuickTime {

class QTMovieView : public QWidget {
public:
    explicit QTMovieView(QWidget* parent = nullptr);
    ~QTMovieView() override;

    // The movie becomes active, the one before inactive.
    void setMovie(std::shared_ptr<QTMovie> movie);
    std::shared_ptr<QTMovie> movie() const { return movie_; }
    bool preservesAspectRatio() const { return preservesAspectRatio_; }
    void setPreservesAspectRatio(bool preserves);
    // Drawn where no picture is; a transparent colour draws nothing.
    QColor fillColor() const { return fillColor_; }
    void setFillColor(QColor color);
    // The picture's rectangle in the view; empty without a movie.
    QRect movieBounds() const;
    // No controller is built in.
    QRect movieControllerBounds() const { return {}; }
    bool isEditable() const { return false; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void detach();

    std::shared_ptr<QTMovie> movie_;
    bool preservesAspectRatio_ = true;
    QColor fillColor_ = Qt::black;
    int wheelRemainder_ = 0;
};

} // namespace QuickTime
