/*
 * Keeps transparent child widgets lying over a view and draws text, still images or a note in
 * them. Attaching moves the overlay into the view's window and starts watching the view's
 * surroundings; each watched event then ends in reposition(), whose resize reaches the subclasses
 * through layoutContent(). Two visibilities are kept apart: the overlay widget is shown while
 * attached unless ordered out, and its content widget follows setHidden() and the pane's collapsed
 * state. Subclasses put their widgets inside the content widget, so both apply to them.
 */
#include "ConverterApplication/interface/player/LumoOverlayWindow.h"

#include "ConverterApplication/interface/player/LumoOverlayLayout.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>

namespace {

QColor overlayWithAlpha(QColor colour, float factor)
{
    colour.setAlphaF(colour.alphaF() * factor);
    return colour;
}

// Qt's rectangle of a y-up one inside a parent `height` high.
QRect overlayQtRect(LumoRect r, double height)
{
    // Qt's y runs downwards, so the top edge is the height less the rectangle's upper edge: y 10
    // and height 20 in a parent 100 high give a top of 70.
    return QRectF(r.x, height - r.y - r.height, r.width, r.height).toRect();
}

QPixmap overlayPixmap(std::optional<QuickTime::Image> const& image)
{
    // A missing image, or one with too few bytes for four per pixel, gives a null pixmap, which
    // leaves the label empty. The factors are widened before multiplying so that large sizes don't
    // overflow int.
    if (!image || image->width <= 0 || image->height <= 0 ||
        image->rgba.size() < static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 4)
        return QPixmap();
    QImage const view(image->rgba.data(), image->width, image->height, image->width * 4, QImage::Format_RGBA8888);
    // The QImage above only borrows the caller's bytes; the copy owns its pixels, so nothing made
    // from it depends on the image's lifetime.
    return QPixmap::fromImage(view.copy());
}

} // namespace

LumoOverlayWindow::LumoOverlayWindow(QWidget* parent) : QWidget(parent), content_(new QWidget(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAutoFillBackground(false);
    // Hidden content matches the initial value of shouldBeHidden_. The overlay itself is hidden
    // with QWidget's own method, since setHidden() and isHidden() in this class speak of the
    // content.
    content_->hide();
    QWidget::hide();
}

LumoOverlayWindow::~LumoOverlayWindow()
{
    watch(false);
}

void LumoOverlayWindow::attachToSplitView(QSplitter* splitView, QWidget* view, bool wantSubViewNotifications)
{
    // A null view leaves an earlier attachment as it was.
    if (!view)
        return;
    watch(false);
    attachedView_ = view;
    splitView_ = splitView;
    followViewFrame_ = wantSubViewNotifications;
    QWidget* const parentWindow = (splitView ? static_cast<QWidget*>(splitView) : view)->window();
    // setParent() hides a widget, so the show() below must come after it. The overlay has to sit
    // in the view's own window for reposition() to map coordinates between them.
    if (parentWidget() != parentWindow)
        setParent(parentWindow);
    watch(true);
    QWidget::show();
    raise();
    if (splitView_)
        splitViewDidResizeSubviews();
    reposition();
}

void LumoOverlayWindow::detach()
{
    // The content's hidden state is not reset here, so a later attachment starts with what was
    // last asked for.
    watch(false);
    QWidget::hide();
    attachedView_ = nullptr;
    splitView_ = nullptr;
}

void LumoOverlayWindow::watch(bool on)
{
    // Widgets destroyed in the meantime have turned into null pointers and are skipped. Clearing
    // the list and the connection first means that watching again never registers anything twice.
    for (QPointer<QWidget> const& widget : watched_)
        if (widget)
            widget->removeEventFilter(this);
    watched_.clear();
    QObject::disconnect(splitterConnection_);
    if (!on || !attachedView_)
        return;
    // The view and every ancestor up to the window: a move or resize of any
    // of them moves the view in the window. The view's own frame only when
    // asked for.
    for (QWidget* widget = followViewFrame_ ? attachedView_.data() : attachedView_->parentWidget(); widget;
         widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        watched_.append(widget);
        if (widget->isWindow())
            break;
    }
    // Dragging a splitter handle can collapse or reopen a pane, so it rechecks the content's
    // visibility at once.
    if (splitView_)
        splitterConnection_ =
            connect(splitView_.data(), &QSplitter::splitterMoved, this, [this] { splitViewDidResizeSubviews(); });
}

bool LumoOverlayWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // Collapse is rechecked before the overlay moves. Moving it can't loop back here, because
        // the overlay is not itself among the watched widgets, and the event still goes on to the
        // widget it was meant for.
        if (splitView_ && (watched == splitView_ || event->type() == QEvent::Resize))
            splitViewDidResizeSubviews();
        reposition();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool LumoOverlayWindow::paneCollapsed() const
{
    // Without a split view nothing can collapse, so only shouldBeHidden_ decides.
    if (!splitView_ || !attachedView_)
        return false;
    for (int i = 0; i < splitView_->count(); ++i) {
        QWidget* const pane = splitView_->widget(i);
        if (pane != attachedView_ && !pane->isAncestorOf(attachedView_))
            continue;
        // A pane counts as collapsed when nothing of it is left along the
        // split view's axis.
        QList<int> const sizes = splitView_->sizes();
        if (i < sizes.size() && sizes[i] == 0)
            return true;
    }
    return false;
}

void LumoOverlayWindow::splitViewDidResizeSubviews()
{
    // Hiding for a collapsed pane leaves the remembered state alone, so that
    // expanding brings back what was last asked for.
    content_->setVisible(!paneCollapsed() && !shouldBeHidden_);
}

void LumoOverlayWindow::reposition()
{
    if (!attachedView_ || !parentWidget())
        return;
    QPoint const origin = attachedView_->mapTo(parentWidget(), QPoint(0, 0));
    QSize size = attachedView_->size();
    // With the option on and the bar visible, a view 300 wide and a bar extent of 16 give an
    // overlay 284 wide, leaving the bar uncovered.
    if (avoidsVerticalScrollBar_)
        if (auto* const scroll = qobject_cast<QAbstractScrollArea*>(attachedView_.data()))
            if (scroll->verticalScrollBar() && scroll->verticalScrollBar()->isVisible())
                size.setWidth(size.width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    setGeometry(QRect(origin, size));
    raise();
}

void LumoOverlayWindow::orderOut()
{
    // Takes the whole overlay off the screen but keeps the attachment and the watching;
    // attachToSplitView() shows it again.
    QWidget::hide();
}

void LumoOverlayWindow::setHidden(bool hidden)
{
    shouldBeHidden_ = hidden;
    content_->setVisible(!hidden && !paneCollapsed());
}

bool LumoOverlayWindow::isHidden() const
{
    // Also true while a collapsed pane hides the content, even if shouldBeHidden() is false.
    return content_->isHidden();
}

void LumoOverlayWindow::setHandlesMouseClicks(bool on)
{
    handlesMouseClicks_ = on;
    // The attribute withholds enter and leave events as well, so tracking the attached view has an
    // effect only while click handling is on.
    setAttribute(Qt::WA_TransparentForMouseEvents, !on);
}

void LumoOverlayWindow::enterEvent(QEnterEvent* event)
{
    // The overlay stays visible when its content is hidden, so it can still notice the pointer
    // coming in. Showing needs an active window; hiding on leave does not.
    if (tracksAttachedView_ && attachedView_ && attachedView_->window()->isActiveWindow())
        setHidden(false);
    QWidget::enterEvent(event);
}

void LumoOverlayWindow::leaveEvent(QEvent* event)
{
    if (tracksAttachedView_)
        setHidden(true);
    QWidget::leaveEvent(event);
}

void LumoOverlayWindow::mousePressEvent(QMouseEvent* event)
{
    passClickThrough(event);
}

void LumoOverlayWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    passClickThrough(event);
}

void LumoOverlayWindow::passClickThrough(QMouseEvent* event)
{
    QWidget* const shown = content_->isVisible() ? content_ : nullptr;
    // Hidden content counts as being outside, so the click is passed on. Visible content fills the
    // overlay and keeps its clicks.
    bool const outside = !shown || !shown->geometry().contains(event->position().toPoint());
    if (!handlesMouseClicks_ || !outside || !attachedView_) {
        QWidget::mousePressEvent(event);
        return;
    }
    // To the widget under the click in the attached view's window, as the
    // same click: buttons, modifiers and (through the event type) count.
    QWidget* const window = attachedView_->window();
    QPoint const inWindow = mapTo(window, event->position().toPoint());
    // childAt() skips widgets transparent to the mouse; without this it would find the overlay
    // itself and send the click back here. Restoring to false is right because this point is
    // reached only with click handling on.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    QWidget* const target = window->childAt(inWindow);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    QWidget* const receiver = target ? target : window;
    QPointF const local = receiver->mapFrom(window, inWindow);
    QMouseEvent forwarded(event->type(), local, receiver->mapToGlobal(local), event->button(), event->buttons(),
                          event->modifiers());
    forwarded.setTimestamp(event->timestamp());
    // sendEvent() delivers before it returns and takes no ownership, so the event can live on the
    // stack.
    QApplication::sendEvent(receiver, &forwarded);
}

void LumoOverlayWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The content gets its new size first, since layoutContent() in the subclasses may read its
    // rectangle.
    content_->setGeometry(rect());
    layoutContent();
}

// --- the text field -------------------------------------------------------------

LumoOverlayTextField::LumoOverlayTextField(QWidget* parent) : QWidget(parent)
{
    // Clicks on the text fall to the overlay beneath, which decides whether to pass them on.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void LumoOverlayTextField::setText(QString text)
{
    text_ = std::move(text);
    update();
}

void LumoOverlayTextField::setColours(QColor text, QColor background)
{
    textColour_ = text;
    background_ = background;
    update();
}

void LumoOverlayTextField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    painter.setPen(textColour_);
    // A name wider than the band (a KLV mark's packet in hexadecimal runs
    // past a hundred characters) ends in an ellipsis inside it rather than
    // being cut at both edges of the picture.
    constexpr int Margin = 8;
    QRect const room = rect().adjusted(Margin, 0, -Margin, 0);
    painter.drawText(room, Qt::AlignCenter, fontMetrics().elidedText(text_, Qt::ElideRight, room.width()));
}

// --- the essence mark's name ------------------------------------------------------

LumoEssenceMarkOverlayWindow::LumoEssenceMarkOverlayWindow(QWidget* parent)
    : LumoOverlayWindow(parent), field_(new LumoOverlayTextField(contentViewToShowHide())),
      foreground_(QColor::fromRgbF(1, 1, 1, 1)), background_(QColor::fromRgbF(0, 0, 0, 0.3f))
{
    field_->setObjectName("essenceMarkName");
    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPointSize(13);
    field_->setFont(font);
    field_->setColours(foreground_, background_);
}

void LumoEssenceMarkOverlayWindow::setStringValue(std::string const& text)
{
    field_->setText(QString::fromStdString(text));
}

std::string LumoEssenceMarkOverlayWindow::stringValue() const
{
    return field_->text().toStdString();
}

// Scales the stored colours, not those now in the field, so fades don't add up: the band's alpha
// of 0.3 at factor 0.5 is 0.15, however often it is applied.
void LumoEssenceMarkOverlayWindow::setAlphaFade(float alpha)
{
    // Only alpha is scaled, so the text and its band fade together.
    field_->setColours(overlayWithAlpha(foreground_, alpha), overlayWithAlpha(background_, alpha));
}

LumoColor LumoEssenceMarkOverlayWindow::displayBackgroundColor() const
{
    // Reports the band's colour as faded at present, not the stored one.
    QColor const colour = field_->backgroundColour();
    return LumoColor{colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF()};
}

void LumoEssenceMarkOverlayWindow::layoutContent()
{
    // A band across the top of the picture.
    int const band = 24;
    field_->setGeometry(0, 10, width(), band);
}

// --- the in and out frames ------------------------------------------------------------

LumoInOutOverlayWindow::LumoInOutOverlayWindow(QWidget* parent)
    : LumoOverlayWindow(parent), container_(new QWidget(contentViewToShowHide())), in_(new QLabel(container_)),
      out_(new QLabel(container_))
{
    in_->setObjectName("markIn");
    out_->setObjectName("markOut");
    for (QLabel* view : {in_, out_}) {
        view->setScaledContents(true);
        view->setAlignment(Qt::AlignCenter);
    }
    // The overlay paints no background of its own, so the container must fill itself for its
    // palette's window colour to appear.
    container_->setAutoFillBackground(true);
    setDisplayBackgroundColor(LumoColor{});
    container_->hide();
}

void LumoInOutOverlayWindow::setMarkInImage(std::optional<QuickTime::Image> const& image)
{
    in_->setPixmap(overlayPixmap(image));
}

void LumoInOutOverlayWindow::setMarkOutImage(std::optional<QuickTime::Image> const& image)
{
    out_->setPixmap(overlayPixmap(image));
}

void LumoInOutOverlayWindow::setMarkInOutImagesHidden(bool hidden)
{
    // Acts on the container alone, a second switch inside the content: the images are seen only
    // when this and setHidden() both allow it.
    imagesHidden_ = hidden;
    container_->setVisible(!hidden);
    contentViewToShowHide()->update();
}

void LumoInOutOverlayWindow::setDisplayBackgroundColor(LumoColor colour)
{
    QPalette palette = container_->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(colour.red, colour.green, colour.blue, colour.alpha));
    container_->setPalette(palette);
}

void LumoInOutOverlayWindow::layoutContent()
{
    container_->setGeometry(contentViewToShowHide()->rect());
    LumoOverlayLayout::InOutHalves const halves = LumoOverlayLayout::inOutHalves(
        LumoRect{0, 0, double(container_->width()), double(container_->height())});
    // The halves come with y growing upwards and are flipped against the same container height
    // they were computed from.
    in_->setGeometry(overlayQtRect(halves.in, container_->height()));
    out_->setGeometry(overlayQtRect(halves.out, container_->height()));
}

// --- the incomplete-clip note ------------------------------------------------------------

LumoIncompleteOverlayWindow::LumoIncompleteOverlayWindow(QWidget* parent)
    : LumoOverlayWindow(parent), container_(new QWidget(contentViewToShowHide())), location_(new QLabel(container_))
{
    container_->setObjectName("incompleteClip");
    container_->setAutoFillBackground(true);
    QPalette palette = container_->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0, 0, 0, 0.5f));
    palette.setColor(QPalette::WindowText, Qt::white);
    container_->setPalette(palette);
    location_->setAlignment(Qt::AlignCenter);
    location_->setWordWrap(true);
    // The height of 40 is the part that lasts: layoutContent() reads it back and replaces the
    // position and width.
    container_->setGeometry(10, 0, 200, 40);
}

void LumoIncompleteOverlayWindow::setStringValue(std::string const& text)
{
    location_->setText(QString::fromStdString(text));
}

void LumoIncompleteOverlayWindow::layoutContent()
{
    // Across the picture with a margin; only its y follows the height.
    int const h = container_->height();
    double const y = LumoOverlayLayout::incompleteNoteY(height(), h);
    // In an overlay 400 by 600 the note's y is 321, so its top in Qt's terms is 600 - 321 - 40 =
    // 239 and its width 380.
    container_->setGeometry(10, static_cast<int>(height() - y - h), std::max(width() - 20, 0), h);
    location_->setGeometry(container_->rect().adjusted(6, 2, -6, -2));
}

// --- textured buttons -----------------------------------------------------------------

void LumoTexturedButton::awakeFromNib()
{
    // The rule counts y upwards from the parent's bottom edge.
    int const parentHeight = parentWidget() ? parentWidget()->height() : height();
    // The icon, bezel and control size must be set before this call. With an image, a button 32
    // high at y 30 in a parent 100 high starts at 38 from the bottom, moves up 6 to 44 and becomes
    // 21 high, so its new top is 35. A second call changes nothing, as the bezel is then no longer
    // textured square.
    LumoOverlayLayout::TexturedButton const made = LumoOverlayLayout::texturedButton(
        {bezel_, small_, !icon().isNull(), double(parentHeight - y() - height()), double(height())});
    bezel_ = made.bezel;
    small_ = made.smallControlSize;
    int const newHeight = static_cast<int>(made.height);
    setGeometry(x(), static_cast<int>(parentHeight - made.y - newHeight), width(), newHeight);
}
