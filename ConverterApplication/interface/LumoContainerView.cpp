/*
 * Hosts one content view at a time, resized with the box, or paints a placeholder text while there
 * is none. Setting the content also settles the border, and painting fills the background first,
 * then the text, then the frame.
 */
#include "ConverterApplication/interface/LumoContainerView.h"

#include <QFontMetricsF>
#include <QPainter>

LumoContainerView::LumoContainerView(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
}

void LumoContainerView::setContentView(QWidget* view)
{
    // The former view is only hidden; it remains a child of the box.
    if (content_ && content_ != view)
        content_->hide();
    content_ = view;
    if (content_) {
        content_->setParent(this);
        content_->setGeometry(contentsRect());
        content_->show();
    }
    setFrameShape(!content_ && drawsBorderWhenNoContent_ ? QFrame::Box : QFrame::NoFrame);
    update();
}

QColor LumoContainerView::backgroundColour()
{
    if (!background_)
        background_ = QColor(Qt::white);
    return *background_;
}

void LumoContainerView::setPlaceholderText(std::string const& text)
{
    placeholder_ = text;
    update();
}

void LumoContainerView::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (content_)
        content_->setGeometry(contentsRect());
}

void LumoContainerView::paintEvent(QPaintEvent* event)
{
    {
        // This scope ends the painter before QFrame paints on the same widget.
        QPainter painter(this);
        painter.fillRect(rect(), backgroundColour());
        if (!content_ && !placeholder_.empty()) {
            QString const text = QString::fromStdString(placeholder_);
            QFontMetricsF const metrics(attributes_.font);
            QRectF const bounds = metrics.tightBoundingRect(text);
            // The text's centre a sixth of the height above the middle (y
            // grows downwards here).
            double const centreX = width() / 2.0;
            double const centreY = height() / 2.0 - height() * 0.16667;
            // Subtracting left and top turns the wanted box into a baseline origin. In a box 120
            // high the centre is y 40; text bounds 10 high with top -9 give 40 - 5 + 9 = 44.
            QPointF const origin(centreX - bounds.width() / 2.0 - bounds.left(),
                                 centreY - bounds.height() / 2.0 - bounds.top());
            painter.setFont(attributes_.font);
            painter.setPen(attributes_.colour);
            painter.drawText(origin, text);
        }
    }
    QFrame::paintEvent(event);
}

void setContentViewIfNeeded(LumoContainerView& box, QWidget* view)
{
    if (box.contentView() != view)
        box.setContentView(view);
}
