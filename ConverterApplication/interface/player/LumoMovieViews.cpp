/*
 * Shows a movie for a controller and turns mouse events into playback. setMovie brackets each
 * change with calls to the controller and switches the movies' active state; the mouse handlers
 * stop a movie directly but start it through the controller. Both frame() methods give a sizeless
 * movie a box to draw in, and the preview's first fits its own height to its parent.
 */
#include "ConverterApplication/interface/player/LumoMovieViews.h"

#include "ConverterLibrary/LumoTimecode.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QMouseEvent>

#include <cmath>

using QuickTime::QTMovie;

namespace {

// A movie that reports no size yet gets the view's picture rectangle as its
// box, so that it has somewhere to draw.
void movieViewsGiveMovieABox(QuickTime::QTMovieView const& view, QRect bounds)
{
    std::shared_ptr<QTMovie> const movie = view.movie();
    if (!movie || movie->currentSize().height != 0 || view.height() == 0 || movie->quickTimeMovie() == nullptr)
        return;
    QuickTime::Rect box;
    box.bottom = static_cast<QuickTime::SInt16>(bounds.height());
    box.right = static_cast<QuickTime::SInt16>(bounds.width());
    QuickTime::SetMovieBox(movie->quickTimeMovie(), &box);
}

} // namespace

LumoMovieViewBase::LumoMovieViewBase(QWidget* parent) : QTMovieView(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setPreservesAspectRatio(true);
    setFillColor(QColor(0, 0, 0, 0));
}

LumoMovieViewBase::~LumoMovieViewBase()
{
    // The controller is dropped and the base's setMovie is called by name, so tearing the view
    // down skips the notifications and the active-state switching of this class's own setMovie.
    movieController_ = nullptr;
    QTMovieView::setMovie(nullptr);
}

void LumoMovieViewBase::setMovie(std::shared_ptr<QTMovie> movie)
{
    std::shared_ptr<QTMovie> const old = QTMovieView::movie();
    if (movieController_)
        movieController_->willUnsetMovie(old);
    // Deactivating comes before activating so that setting the same movie again leaves it active;
    // the other way round it would end inactive.
    if (old)
        QuickTime::SetMovieActive(old->quickTimeMovie(), false);
    if (movie)
        QuickTime::SetMovieActive(movie->quickTimeMovie(), true);
    QTMovieView::setMovie(movie);
    if (movieController_)
        movieController_->didSetMovie(movie);
}

void LumoMovieViewBase::makeFirstResponder()
{
    // The view takes no focus: the field that has it gives it up, and the
    // window's own key handling gets the keys.
    if (QWidget* const focused = window()->focusWidget())
        focused->clearFocus();
    window()->setFocus(Qt::OtherFocusReason);
}

void LumoMovieViewBase::gotoPosterFrame()
{
    std::shared_ptr<QTMovie> const shown = movie();
    if (!shown)
        return;
    QuickTime::QTTime const now = shown->currentTime();
    QuickTime::QTTime const poster = shown->posterTime();
    shown->setCurrentTime(QuickTime::QTTime{poster.timeValue, now.timeScale, now.flags});
}

void LumoMovieViewBase::gotoFrame(std::int64_t frame)
{
    if (std::shared_ptr<QTMovie> const shown = movie())
        shown->setCurrentTime(LumoTimecodeUtilities::qtTimeforFrameNumber(static_cast<std::int32_t>(frame), *shown));
}

void LumoMovieViewBase::mousePressEvent(QMouseEvent* event)
{
    makeFirstResponder();
    std::shared_ptr<QTMovie> const shown = movie();
    // A negative rate counts as playing too. Qt delivers the second press of a double click as a
    // double-click event, not as a press, so the flag still holds the first click's outcome when
    // mouseDoubleClickEvent reads it.
    lastSingleClickStopped_ = shown && shown->rate() != 0;
    if (lastSingleClickStopped_)
        shown->stop();
    event->accept();
}

void LumoMovieViewBase::mouseDoubleClickEvent(QMouseEvent* event)
{
    makeFirstResponder();
    // The first click of a double click on a playing movie stopped it.
    if (!lastSingleClickStopped_ && movieController_)
        movieController_->playMovie();
    event->accept();
}

void LumoMovieViewBase::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void LumoMovieViewBase::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}

LumoMovieView::LumoMovieView(QWidget* parent) : LumoMovieViewBase(parent)
{
    if (parent)
        parent->installEventFilter(this);
}

bool LumoMovieView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        frame();
    return LumoMovieViewBase::eventFilter(watched, event);
}

QRect LumoMovieView::frame()
{
    if (QWidget const* const superview = parentWidget()) {
        // A parent 400 high gives 318; one of 82 or less gives 0, and then the movie box is left
        // alone.
        int const height = std::max(superview->height() - 82, 0);
        if (height != this->height())
            setGeometry(QRect(x(), y(), width(), height));
    }
    movieViewsGiveMovieABox(*this, movieBounds());
    return geometry();
}

QRect LumoMovieView::movieBounds() const
{
    std::shared_ptr<QTMovie> const shown = movie();
    if (!shown)
        return {};
    QSizeF natural(shown->currentSize().width, shown->currentSize().height);
    // An empty current size falls back on the size of the player's picture. With neither, the
    // whole view is the answer, which is what a sizeless movie gets as its box.
    if (std::shared_ptr<QuickTime::PlayerPicture const> const picture = shown->player().picture();
        natural.isEmpty() && picture)
        natural = QSizeF(picture->width, picture->height);
    if (!preservesAspectRatio() || natural.isEmpty())
        return rect();
    QSizeF const fitted = natural.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    double const left = (width() - fitted.width()) / 2;
    double const top = (height() - fitted.height()) / 2;
    int const x0 = static_cast<int>(std::floor(left));
    int const y0 = static_cast<int>(std::floor(top));
    // QRect's second corner is inclusive, hence the - 1. A 1920 by 1080 movie in a 400 by 300 view
    // fits as 400 by 225 with its top at 37.5, so the rows run from 37 to 262, 226 in all.
    return QRect(QPoint(x0, y0), QPoint(static_cast<int>(std::ceil(left + fitted.width())) - 1,
                                        static_cast<int>(std::ceil(top + fitted.height())) - 1));
}

QRect LumoFullScreenMovieView::frame()
{
    movieViewsGiveMovieABox(*this, QTMovieView::movieBounds());
    return geometry();
}
