/*
 * Paints the current picture of a movie's player and turns wheel movement into single frame steps.
 * setMovie ties the view to one player through a picture observer and marks the movie active;
 * detach undoes both. A new picture only asks for a repaint: paintEvent then fetches the picture
 * afresh and places it by movieBounds.
 */
#include "QTMovieView.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QPainter>
#include <QWheelEvent>

namespace QuickTime {

QTMovieView::QTMovieView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    // Every pixel is painted (or left transparent on purpose) by the view.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QTMovieView::~QTMovieView()
{
    detach();
}

// The observer holds a bare pointer to this view, so it must be gone before the view is. movie_
// stays set: the caller replaces it or is being destroyed.
void QTMovieView::detach()
{
    if (!movie_)
        return;
    movie_->player().setPictureObserver(nullptr);
    SetMovieActive(movie_->quickTimeMovie(), false);
}

void QTMovieView::setMovie(std::shared_ptr<QTMovie> movie)
{
    if (movie == movie_)
        return;
    // detach works on movie_, so it has to run before the new movie takes its place.
    detach();
    movie_ = std::move(movie);
    if (movie_) {
        SetMovieActive(movie_->quickTimeMovie(), true);
        MoviePlayer& player = movie_->player();
        // A new picture repaints only the view; so does a change of size.
        player.setPictureObserver([this] { update(); });
        player.preparePicture();
    }
    update();
}

void QTMovieView::setPreservesAspectRatio(bool preserves)
{
    preservesAspectRatio_ = preserves;
    update();
}

void QTMovieView::setFillColor(QColor color)
{
    fillColor_ = color;
    update();
}

QRect QTMovieView::movieBounds() const
{
    if (!movie_)
        return {};
    QSizeF natural(movie_->currentSize().width, movie_->currentSize().height);
    // Without a usable current size the picture's own size gives the shape; lacking both, the
    // whole view is the answer.
    if (std::shared_ptr<PlayerPicture const> const picture = movie_->player().picture();
        natural.isEmpty() && picture)
        natural = QSizeF(picture->width, picture->height);
    if (!preservesAspectRatio_ || natural.isEmpty())
        return rect();
    // A 320 by 240 movie in a 400 by 400 view scales to 400 by 300 and starts at (0, 50).
    QSizeF const fitted = natural.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    QPointF const origin((width() - fitted.width()) / 2, (height() - fitted.height()) / 2);
    return QRectF(origin, fitted).toRect();
}

void QTMovieView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    std::shared_ptr<PlayerPicture const> const picture = movie_ ? movie_->player().picture() : nullptr;
    // Four bytes a pixel; a shorter buffer would let QImage read past its end.
    bool const drawable = picture && picture->width > 0 && picture->height > 0 &&
                          picture->rgba.size() >= static_cast<std::size_t>(picture->width) * picture->height * 4;
    QRect const bounds = movieBounds();
    QRegion fill(rect());
    if (drawable)
        fill -= bounds;
    if (fillColor_.alpha() > 0)
        for (QRect const& part : fill)
            painter.fillRect(part, fillColor_);
    if (drawable) {
        // QImage borrows these bytes without copying them; the shared pointer above keeps them
        // alive until they are drawn.
        QImage const image(picture->rgba.data(), picture->width, picture->height, picture->width * 4,
                           QImage::Format_RGBA8888);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(bounds, image);
    }
}

void QTMovieView::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
}

void QTMovieView::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
}

void QTMovieView::wheelEvent(QWheelEvent* event)
{
    if (!movie_) {
        event->ignore();
        return;
    }
    // Down and right step forwards; a notch is 120 units of angle. Qt gives
    // a scroll down, and a scroll to the right, a negative delta.
    QPoint const delta = event->angleDelta();
    // Smaller deltas add up across events: three of -40 make one step forward, one of -240 makes
    // two. What is left stays between -119 and 119.
    wheelRemainder_ += -delta.y() - delta.x();
    while (wheelRemainder_ >= 120) {
        movie_->stepForward();
        wheelRemainder_ -= 120;
    }
    while (wheelRemainder_ <= -120) {
        movie_->stepBackward();
        wheelRemainder_ += 120;
    }
    event->accept();
}

void QTMovieView::contextMenuEvent(QContextMenuEvent* event)
{
    QWidget::contextMenuEvent(event);
}

} // namespace QuickTime
