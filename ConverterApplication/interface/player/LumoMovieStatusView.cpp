/*
 * Paints the preview's controller bar, the full-screen trackbar and the box around the button
 * groups, and turns input on the bars into drags run by the controller. The widgets hold colours,
 * images and grab state, but ask the controller for positions and marks at each paint, so
 * setController must come before a bar can show them. A press may start a drag; moves, releases,
 * keys, deactivation and hiding then go through one common pass, which lets go of the grabs as
 * soon as the controller reports no drag. In the preview's bar, the painting flag and the forced
 * handle mask decide whether a redraw request paints at once, later or not at all.
 */
#include "ConverterApplication/interface/player/LumoMovieStatusView.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/interface/player/LumoMovieBarGeometry.h"
#include "ConverterApplication/interface/player/LumoMovieController.h"
#include "Foundation/Exception.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QWheelEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QResizeEvent>

#include <algorithm>

namespace G = LumoMovieBarGeometry;

// A name without a resource gives a null image, which the drawing code tests for and skips.
QImage lumoBarResourceImage(std::string const& name)
{
    return QImage(QString::fromStdString(":/LumoPlayer/" + name + ".png"));
}

namespace {

// The mini control size's system font.
constexpr double barTimecodePointSize = 9;

QColor barDeviceRGB(double r, double g, double b, double a)
{
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                            static_cast<float>(a));
}

QColor barWhite(double w, double a)
{
    return barDeviceRGB(w, w, w, a);
}

double barFrameLength(std::uint64_t frames)
{
    return static_cast<double>(frames);
}

} // namespace

// One pass of drawing: the geometry's y-up rectangles become Qt's here,
// y' = H - y - h, and images are drawn upright at their origins.
class LumoMovieStatusView::Painter {
public:
    // A QPainter on a widget may be active only during that widget's paint event, so this object
    // is made there and lives for one pass. The height is taken once, so that the whole pass flips
    // against the same value.
    Painter(LumoMovieStatusView& view, LumoMovieController& controller, int mask)
        : view_(view), controller_(controller), painter_(&view), mask_(mask), height_(view.height())
    {
        painter_.setRenderHint(QPainter::Antialiasing, true);
    }

    // The order of the calls is the stacking order: the marks lie over the track, the selection
    // over the marks, and the play head over the handles. In the mask, bit 2 lights the start
    // handle, bit 4 the end handle, and bit 1 keeps the timecode away. With mask 2 during a drag,
    // the start handle is lit, the end handle is not, and the timecode is drawn.
    void draw()
    {
        LumoRect const t = view_.innerControllerRect(view_.controllerRect(), view_.trackHeight_);
        drawControllerTrack(t);
        drawEssenceMarks(t);
        std::shared_ptr<LumoSubclip> const point = controller_.currentMarkInOutPoint();
        if (point) {
            drawSelectionFill(t);
            // A point that cannot be edited still gets its fill, but no handles.
            if (point->editableAsBool()) {
                drawImage(mask_ & 2 ? "MovieControllerSelectionStartOn" : "MovieControllerSelectionStartOff",
                          view_.selectionStartRect(t));
                drawImage(mask_ & 4 ? "MovieControllerSelectionEndOn" : "MovieControllerSelectionEndOff",
                          view_.selectionEndRect(t));
            }
        }
        drawImage("MovieControllerPlayHeadOn", view_.playHeadRect(t, false));
        if (controller_.isTrackingMouse() && !(mask_ & 1))
            drawTrackingSelectionTimecode(t);
        std::shared_ptr<LumoMediaObject> const clip = controller_.currentFile();
        if (clip && clip->type() == 1 && clip->wantsVisibleClipSegments())
            drawClipListSegments(t);
    }

private:
    // In a bar 20 high, a rectangle at y 4 with height 10 gets its top at 6.
    QRectF qt(LumoRect r) const { return QRectF(r.x, height_ - r.y - r.height, r.width, r.height); }
    // A point has no height to subtract, so y 4 in the same bar becomes 16.
    QPointF qt(LumoPoint p) const { return QPointF(p.x, height_ - p.y); }

    // Calling an empty std::function throws, so a missing source is answered with a null image
    // instead.
    QImage image(std::string const& name) const { return view_.images_ ? view_.images_(name) : QImage(); }

    // At the rectangle's origin (its bottom left, y up), at the image's size.
    void drawImage(std::string const& name, LumoRect at)
    {
        QImage const picture = image(name);
        if (picture.isNull())
            return;
        // The given width and height are not used. The picture's own size goes into the flip so
        // that its bottom edge lands on at.y: in a bar 20 high, a picture 10 high at y 2 has its
        // top at 8.
        painter_.drawImage(qt(LumoRect{at.x, at.y, double(picture.width()), double(picture.height())}).topLeft(),
                           picture);
    }

    // The dashed outline spans the whole track, and the loaded portions are painted over it, so
    // the outline stays visible where nothing is loaded. Without a clip the outline is all there
    // is.
    void drawControllerTrack(LumoRect t)
    {
        if (t.width <= 0)
            return;
        QPen outline(view_.notLoadedOutline_, 1);
        // Qt counts dash lengths in pen widths, so with this pen the dashes are half a unit long
        // and the gaps one unit.
        outline.setDashPattern({0.5, 1.0});
        outline.setDashOffset(0);
        painter_.setPen(outline);
        painter_.setBrush(Qt::NoBrush);
        // A pen 1 wide is centred on its path. Moving the path in by half a unit keeps the line
        // inside the track: for x 10 and width 100 the path runs from 10.5 to 109.5 and the ink
        // from 10 to 110.
        painter_.drawRect(qt(LumoRect{t.x + 0.5, t.y + 0.5, t.width - 1, t.height - 1}));
        std::shared_ptr<LumoMediaObject> const clip = controller_.currentFile();
        if (!clip)
            return;
        std::vector<LumoRect> fills;
        for (Foundation::Value const& portion : clip->loadedProxyMoviePortions()) {
            // Entries that are not dictionaries are skipped; the rest are read as a start and a
            // length on the same scale as frameCount().
            if (!portion.is<Foundation::Dictionary>())
                continue;
            Foundation::Dictionary const& fields = portion.as<Foundation::Dictionary>();
            G::Portion const p{static_cast<double>(Foundation::valueForKey(fields, "start").integerValue()),
                               static_cast<double>(Foundation::valueForKey(fields, "length").integerValue())};
            fills.push_back(G::fillRectForPortion(p, controller_.frameCount(), t));
        }
        // The rectangles are gathered first because solidRuns needs the whole list at once. Each
        // run it returns gets its own pair of end caps.
        for (LumoRect const& run : G::solidRuns(fills, t))
            drawSolidControllerFill(run);
    }

    // Stretches the fill image over the run and then lays the caps over its two ends. The caps
    // come last so that the fill does not cover them.
    void drawSolidControllerFill(LumoRect s)
    {
        LumoRect const whole = G::wholeFillRect(s);
        QImage const fill = image("MovieControllerFill");
        if (!fill.isNull())
            painter_.drawImage(qt(whole), fill);
        drawImage("MovieControllerLeftEndcap", LumoRect{whole.x, whole.y, 0, 0});
        QImage const right = image("MovieControllerRightEndcap");
        // The right cap is set back by its own width to end flush with the run: for a run from 10
        // to 60 and a cap 4 wide it starts at 56.
        if (!right.isNull())
            drawImage("MovieControllerRightEndcap", LumoRect{whole.x + whole.width - right.width(), whole.y, 0, 0});
    }

    void drawEssenceMarks(LumoRect t)
    {
        LumoMovieController::CoalescedMarks const shared = controller_.essenceMarksForDrawing();
        if (!shared || shared->empty())
            return;
        // A copy, because the drawing order is changed below and the list is shared with the
        // controller.
        std::vector<std::shared_ptr<LumoEssenceMark>> marks(shared->begin(), shared->end());
        std::optional<LumoEssenceMarkFound> const found =
            controller_.essenceMarkForFrame(controller_.currentFrame(), t, false, false, false);
        std::shared_ptr<LumoEssenceMark> const current = found ? found->mark : nullptr;
        if (current) {
            // The current mark goes last, so that it lies over its neighbours.
            std::erase_if(marks, [&](auto const& mark) { return mark == current || mark->isEqual(*current); });
            // The current mark is added even if the list did not hold it, and since its equals
            // were just erased it is drawn once.
            marks.push_back(current);
        }
        painter_.setPen(QPen(view_.markerStroke_, 0.5));
        for (auto const& mark : marks) {
            LumoMarkers::Frames const frames = LumoMarkers::framesOf(*mark);
            std::array<LumoPoint, 5> const points = G::markPolygon(frames.in, frames.out, controller_.frameCount(), t);
            QPainterPath path;
            path.moveTo(qt(points[0]));
            for (std::size_t i = 1; i < points.size(); ++i)
                path.lineTo(qt(points[i]));
            path.closeSubpath();
            // Comparing pointers is enough here, as the current mark itself was put into the list.
            painter_.fillPath(path, mark == current ? view_.markerHighlightFill_ : view_.markerFill_);
            painter_.drawPath(path);
        }
    }

    // Nothing is drawn without a portion, for a width of zero or less, or without the fill image.
    void drawSelectionFill(LumoRect t)
    {
        std::optional<LumoMovieController::Portion> const portion = controller_.selectionAsPortion();
        if (!portion)
            return;
        LumoRect const f = G::fillRectForPortion(
            G::Portion{barFrameLength(portion->start), barFrameLength(portion->length)}, controller_.frameCount(), t);
        QImage const fill = image("MovieControllerSelectionFill");
        if (f.width <= 0 || fill.isNull())
            return;
        // The saved state confines the opacity to this image. Without the restore, the handles and
        // the play head drawn afterwards would be translucent too.
        painter_.save();
        painter_.setOpacity(0.6);
        painter_.drawImage(qt(G::wholeFillRect(f)), fill, fill.rect());
        painter_.restore();
    }

    // Shows the start's timecode when bit 2 of the mask is set and the end's otherwise. The space
    // is measured with the end's text in both cases, and an empty end text means that nothing is
    // drawn.
    void drawTrackingSelectionTimecode(LumoRect t)
    {
        std::string const& end = controller_.selectionEndString();
        if (end.empty())
            return;
        QFontMetricsF const metrics(view_.timecodeFont_);
        double const w = metrics.horizontalAdvance(QString::fromStdString(end));
        double anchor = 0;
        // The text is anchored one unit past the right edge of the start handle, or one unit past
        // the left edge of the end handle: a start handle at 40 with width 6 gives 47, an end
        // handle at 80 gives 81.
        if (mask_ & 2) {
            LumoRect const start = view_.selectionStartRect(t);
            anchor = start.x + start.width + 1;
        } else {
            anchor = view_.selectionEndRect(t).x + 1;
        }
        LumoRect const at = G::trackingTimecodeRect(anchor, w, metrics.height(), t);
        painter_.setFont(view_.timecodeFont_);
        painter_.setPen(view_.timecodeText_);
        std::string const& text = mask_ & 2 ? controller_.selectionStartString() : end;
        painter_.drawText(qt(at), Qt::AlignLeft | Qt::AlignBottom, QString::fromStdString(text));
    }

    void drawClipListSegments(LumoRect t)
    {
        std::optional<LumoMovieController::Markers> const segments = controller_.clipListSegments();
        if (!segments || segments->size() < 2)
            return;
        QPainterPath path;
        // Starts at 1 because a line marks the boundary between two segments and the first has
        // none before it: three segments give at most two lines. A segment for which boundaryX has
        // no answer is left out.
        for (std::size_t i = 1; i < segments->size(); ++i) {
            std::optional<double> const x =
                G::boundaryX(LumoMarkers::framesOf(*(*segments)[i]).in, controller_.frameCount(), t);
            if (!x)
                continue;
            path.moveTo(qt(LumoPoint{*x, t.y}));
            path.lineTo(qt(LumoPoint{*x, t.y + t.height}));
        }
        painter_.strokePath(path, QPen(view_.clipListSegmentStroke_, 0.5));
    }

    LumoMovieStatusView& view_;
    LumoMovieController& controller_;
    QPainter painter_;
    int mask_;
    double height_;
};

LumoMovieStatusView::LumoMovieStatusView(QWidget* parent)
    : LumoMovieBarWidget(parent), markerFill_(barDeviceRGB(0.5333, 0.5529, 0.4549, 0.9)),
      markerStroke_(barWhite(0.14, 1.0)), markerHighlightFill_(barDeviceRGB(0.898, 0.9137, 0.8118, 0.9)),
      clipListSegmentStroke_(barWhite(0.34, 1.0)), notLoadedOutline_(Qt::gray), timecodeText_(barWhite(0.2, 1.0)),
      timecodeFont_("DejaVu Sans")
{
    timecodeFont_.setPointSizeF(barTimecodePointSize);
    // Goes through the setter rather than assigning the field, because the setter also works out
    // trackHeight_, which would otherwise stay 0.
    setImageSource(lumoBarResourceImage);
}

// The track takes its height from the fill image, so a new source can change the layout as well as
// the look. An empty source or a missing image falls back to kDrawHeight.
void LumoMovieStatusView::setImageSource(LumoBarImageSource source)
{
    images_ = std::move(source);
    QImage const fill = images_ ? images_("MovieControllerFill") : QImage();
    trackHeight_ = fill.isNull() ? G::kDrawHeight : fill.height();
    update();
}

void LumoMovieStatusView::setMarkerFillColor(QColor colour)
{
    markerFill_ = colour;
    update();
}

void LumoMovieStatusView::setMarkerStrokeColor(QColor colour)
{
    markerStroke_ = colour;
    update();
}

void LumoMovieStatusView::setMarkerHighlightFillColor(QColor colour)
{
    markerHighlightFill_ = colour;
    update();
}

void LumoMovieStatusView::setClipListSegmentStrokeColor(QColor colour)
{
    clipListSegmentStroke_ = colour;
    update();
}

LumoRect LumoMovieStatusView::controllerRect() const
{
    return LumoRect{0, 0, double(width()), double(height())};
}

LumoRect LumoMovieStatusView::innerControllerRect(LumoRect r, double h) const
{
    return G::innerControllerRect(r, h);
}

double LumoMovieStatusView::locationFromMovieTime(double fraction, LumoRect inner) const
{
    return G::locationFromFraction(fraction, inner);
}

// Without force the mask argument is dropped and an ordinary redraw is asked for. With force the
// mask is stored before repaint(), which paints directly instead of waiting for the event loop.
// Asked for during a paint, the new mask takes effect with the next one, since the pass under way
// has already read its own.
void LumoMovieStatusView::drawControllerForceDraw(bool force, int playHeadOn)
{
    if (!force) {
        setNeedsDisplay(true);
        return;
    }
    // The handle shown as active stays so until the next plain redraw is
    // asked for. Asked from within this bar's own painting, the pass under
    // way is the draw and nothing more is scheduled, so that display passes
    // never follow one another without end.
    forcedMask_ = playHeadOn;
    if (!painting_)
        repaint();
}

LumoPoint LumoMovieStatusView::selectionMarkerOffset()
{
    return G::kSelectionMarkerOffset;
}

void LumoMovieStatusView::invalidateController()
{
    setNeedsDisplay(true);
}

// The selection's end goes from movie time to a fraction, then to an x in the track, then to the
// handle's rectangle. Nothing is cached, so drawing follows the controller's current selection.
// Without a controller the fraction is 0, the start of the track.
LumoRect LumoMovieStatusView::selectionEndRect(LumoRect inner)
{
    double const f = controller_ ? controller_->movieTimeAsFraction(controller_->selectionEnd()) : 0;
    return G::selectionEndRect(G::locationFromFraction(f, inner), inner);
}

LumoRect LumoMovieStatusView::selectionStartRect(LumoRect inner)
{
    double const f = controller_ ? controller_->movieTimeAsFraction(controller_->selectionStart()) : 0;
    return G::selectionStartRect(G::locationFromFraction(f, inner), inner);
}

LumoRect LumoMovieStatusView::playHeadRect(LumoRect inner, bool forMouseTracking)
{
    return G::playHeadRect(controller_ ? controller_->currentMovieTimeAsFraction() : 0, inner, forMouseTracking);
}

LumoRect LumoMovieStatusView::trackbarMouseTrackingRect()
{
    return G::trackbarMouseTrackingRect(controllerRect());
}

LumoRect LumoMovieStatusView::trackbarDrawRect()
{
    return G::trackbarDrawRect(controllerRect());
}

// A request made while painting is dropped, or each paint could schedule the next. Otherwise the
// forced mask is cleared, so the coming paint uses the controller's own selection mask again.
void LumoMovieStatusView::setNeedsDisplay(bool needsDisplay)
{
    if (!needsDisplay || painting_)
        return;
    forcedMask_.reset();
    update();
}

void LumoMovieStatusView::paintEvent(QPaintEvent*)
{
    ++paints_;
    if (!controller_)
        return;
    // What the controller asks for while the bar paints (a forced draw, a
    // redisplay) is this pass; no exception leaves the event handler.
    painting_ = true;
    try {
        // The temporary Painter is destroyed at the end of this statement, so painting on the
        // widget is finished before the overlay is updated. If drawing throws, the overlay update
        // is skipped.
        Painter(*this, *controller_, forcedMask_.value_or(controller_->selectionMask())).draw();
        controller_->updateEssenceMarkOverlayDisplay();
    } catch (std::exception const& error) {
        Foundation::log("The controller bar could not be drawn: %s", error.what());
    }
    // Reached after a caught exception too. Were the flag left set, setNeedsDisplay would ignore
    // later requests and a forced draw would no longer repaint.
    painting_ = false;
}

void LumoMovieStatusView::resizeEvent(QResizeEvent* event)
{
    // The marks are merged per point of the track's width, so a new width
    // merges them again.
    if (controller_ && event->size() != event->oldSize())
        controller_->clearCoalescedEssenceMarks();
    QWidget::resizeEvent(event);
}

// --- presses and drags ------------------------------------------------------------

LumoPoint LumoMovieBarWidget::barPoint(QPointF position) const
{
    // The counterpart of the flip in Painter: in a bar 20 high, a press 5 below the top becomes y
    // 15.
    return LumoPoint{position.x(), height() - position.y()};
}

template <class Pass>
void LumoMovieBarWidget::dragPass(Pass const& pass)
{
    if (!controller_)
        return;
    try {
        pass(*controller_);
    } catch (std::exception const& error) {
        Foundation::log("The drag on the controller bar ended: %s", error.what());
    }
    // The controller decides when a drag is over, so it is asked after each pass. Outside a drag
    // this is harmless, since endGrab does nothing unless this widget holds the grabs.
    if (!controller_->barTracking())
        endGrab();
}

void LumoMovieBarWidget::endGrab()
{
    if (!grabbing_)
        return;
    // Cleared before the releases, so that a call arriving while they run finds nothing left to
    // do.
    grabbing_ = false;
    releaseMouse();
    releaseKeyboard();
}

void LumoMovieBarWidget::mousePressEvent(QMouseEvent* event)
{
    // Other buttons, a bar without a controller and a second press during a drag get the default
    // handling and do not disturb the drag.
    if (!controller_ || event->button() != Qt::LeftButton || controller_->barTracking()) {
        QWidget::mousePressEvent(event);
        return;
    }
    LumoPoint const point = barPoint(event->position());
    bool began = false;
    dragPass([&](LumoMovieController& controller) { began = controller.handleMouseDownInControllerAt(point); });
    // The grabs are taken after the press was handled, and only if a drag is still running. A
    // press that the controller deals with at once, or one that threw, leaves mouse and keyboard
    // free.
    if (began && controller_->barTracking()) {
        grabbing_ = true;
        grabMouse();
        grabKeyboard();
    }
}

void LumoMovieBarWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Only the left button's drag counts, as the drag's event mask has it.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // With the mouse grabbed, positions outside the bar arrive as well, so the point may be
    // negative or lie beyond the width or height.
    LumoPoint const point = barPoint(event->position());
    dragPass([&](LumoMovieController& controller) { controller.trackingDragged(point); });
}

void LumoMovieBarWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    LumoPoint const point = barPoint(event->position());
    dragPass([&](LumoMovieController& controller) { controller.trackingReleased(point); });
}

void LumoMovieBarWidget::keyPressEvent(QKeyEvent* event)
{
    if (!controller_ || !controller_->barTracking()) {
        QWidget::keyPressEvent(event);
        return;
    }
    std::string const characters = event->text().toLower().toStdString();
    dragPass([&](LumoMovieController& controller) { controller.trackingKeyDown(characters); });
}

// Qt sends this event when the window gains activation as well as when it loses it, hence the test
// for an inactive window.
void LumoMovieBarWidget::changeEvent(QEvent* event)
{
    // A window deactivated (a dialog, another window) ends the drag as a
    // release at the last point.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        dragPass([](LumoMovieController& controller) { controller.trackingCancelled(); });
    QWidget::changeEvent(event);
}

// Ends the drag before the base class handles the event, so that a bar no longer on screen does
// not keep the mouse and keyboard.
void LumoMovieBarWidget::hideEvent(QHideEvent* event)
{
    dragPass([](LumoMovieController& controller) { controller.trackingCancelled(); });
    QWidget::hideEvent(event);
}

bool lumoPassWheelEvent(QWheelEvent* event, QWidget* target)
{
    if (target == nullptr)
        return false;
    // The event's own position is relative to the widget that received it, so it is worked out
    // again for the target; the deltas, buttons and phase are passed on unchanged.
    QPointF const at = target->mapFromGlobal(event->globalPosition());
    QWheelEvent forwarded(at, event->globalPosition(), event->pixelDelta(), event->angleDelta(), event->buttons(),
                          event->modifiers(), event->phase(), event->inverted(), event->source());
    // sendEvent delivers before it returns, which is why the event can live on the stack. The
    // original is then accepted whatever the target did with its copy, so that a parent does not
    // scroll as well.
    QApplication::sendEvent(target, &forwarded);
    event->accept();
    return true;
}

// The target is held in a QPointer, which turns null when that widget is deleted; the wheel then
// gets the default handling.
void LumoMovieStatusView::wheelEvent(QWheelEvent* event)
{
    if (!lumoPassWheelEvent(event, scrollTarget_))
        QWidget::wheelEvent(event);
}

// --- full-screen trackbar -------------------------------------------------------

LumoFullScreenMovieTrackbar::LumoFullScreenMovieTrackbar(QWidget* parent) : LumoMovieBarWidget(parent)
{
    setImageSource(lumoBarResourceImage);
}

void LumoFullScreenMovieTrackbar::setImageSource(LumoBarImageSource source)
{
    images_ = std::move(source);
    update();
}

// Both arguments are ignored: there are no handles to light, and the paint waits for the event
// loop.
void LumoFullScreenMovieTrackbar::drawControllerForceDraw(bool, int)
{
    update();
}

// Ignores the rectangle passed in and works from the whole widget, so callers may pass an empty
// one.
LumoRect LumoFullScreenMovieTrackbar::playHeadRect(LumoRect, bool)
{
    return G::fullScreenPlayHeadRect(controller_ ? controller_->currentMovieTimeAsFraction() : 0,
                                     LumoRect{0, 0, double(width()), double(height())});
}

LumoRect LumoFullScreenMovieTrackbar::trackbarMouseTrackingRect()
{
    return G::fullScreenTrackRect(LumoRect{0, 0, double(width()), double(height())});
}

LumoRect LumoFullScreenMovieTrackbar::trackbarDrawRect()
{
    return trackbarMouseTrackingRect();
}

void LumoFullScreenMovieTrackbar::setNeedsDisplay(bool needsDisplay)
{
    if (needsDisplay)
        update();
}

void LumoFullScreenMovieTrackbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The slot the play head runs in, from the first frame's centre to the
    // last's, and over it the current in/out point's run.
    double const inset = height() / 2.0;
    double const middle = height() / 2.0;
    double const length = std::max(width() - 2 * inset, 0.0);
    painter.setPen(QPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.35f), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(inset, middle), QPointF(inset + length, middle));
    if (controller_ && controller_->currentMarkInOutPoint()) {
        double const from = std::clamp(controller_->movieTimeAsFraction(controller_->selectionStart()), 0.0, 1.0);
        // The lower bound is from, so the run cannot go backwards; from itself is at most 1, which
        // keeps the bounds in the order std::clamp requires.
        double const to = std::clamp(controller_->movieTimeAsFraction(controller_->selectionEnd()), from, 1.0);
        painter.setPen(QPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.9f), 3, Qt::SolidLine, Qt::FlatCap));
        // A point without length is still drawn one unit long: with both ends at 0.5 in a slot
        // from 10 to 390, the line runs from 200 to 201.
        painter.drawLine(QPointF(inset + from * length, middle), QPointF(inset + std::max(to * length, from * length + 1), middle));
        painter.setPen(QPen(Qt::white, 1.5));
        for (double const at : {from, to})
            painter.drawLine(QPointF(inset + at * length, middle - 5), QPointF(inset + at * length, middle + 5));
    }
    QImage const head = images_ ? images_("FSLCDSliderPlayHead") : QImage();
    if (head.isNull())
        return;
    LumoRect const at = playHeadRect({}, false);
    // The flip uses the image's height, so that its bottom edge sits at the rectangle's origin: in
    // a bar 20 high, an image 16 high at y 2 has its top at 2.
    painter.drawImage(QPointF(at.x, height() - at.y - head.height()), head);
}

// --- the box around the bar ---------------------------------------------------------

namespace LumoMovieStatusBackground {

// In a box 400 wide a middle group of 100 is centred at 150. With the right group at 300 it stays
// there; with the right group at 240 and at the same height the two would overlap, and it moves to
// 140. Groups that merely touch do not count as overlapping, and in a narrow box the result can be
// negative.
double centerGroupX(double boxWidth, LumoRect center, LumoRect right)
{
    double const x = (boxWidth - center.width) / 2;
    bool const overlaps = x < right.x + right.width && right.x < x + center.width &&
                          center.y < right.y + right.height && right.y < center.y + center.height;
    return overlaps ? right.x - center.width : x;
}

} // namespace LumoMovieStatusBackground

// The three groups must not be null, as they are used at once. They become children of this box,
// so Qt deletes them along with it.
LumoMovieStatusBackgroundView::LumoMovieStatusBackgroundView(QWidget* left, QWidget* center, QWidget* right,
                                                             QWidget* parent)
    : QFrame(parent), left_(left), center_(center), right_(right)
{
    for (QWidget* group : {left_, center_, right_})
        group->setParent(this);
}

// Built from the groups' present widths and the box's present height, so the answer changes when
// either does.
LumoSplitViewChildSize LumoMovieStatusBackgroundView::splitViewChildMinimumSize() const
{
    return LumoSplitViewChildSize{double(left_->width() + center_->width() + right_->width()), double(height())};
}

void LumoMovieStatusBackgroundView::resizeSubviews()
{
    auto const rect = [](QWidget const* w) {
        return LumoRect{double(w->x()), double(w->y()), double(w->width()), double(w->height())};
    };
    // The outer groups keep to their edges, as their resizing rules did.
    left_->move(0, left_->y());
    right_->move(width() - right_->width(), right_->y());
    // Must follow the move of the right group, whose new position decides whether the middle group
    // can stay centred.
    double const x = LumoMovieStatusBackground::centerGroupX(width(), rect(center_), rect(right_));
    center_->move(static_cast<int>(x), center_->y());
}

void LumoMovieStatusBackgroundView::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    resizeSubviews();
}

void LumoMovieStatusBackgroundView::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QFrame::paintEvent draws, because two painters
        // may not be active on one widget at the same time. The background goes first so that the
        // frame lies over it.
        QPainter painter(this);
        painter.fillRect(event->rect(), barWhite(0.9333, 1.0));
    }
    QFrame::paintEvent(event);
}
