/*
 * Draws a white area holding a wrapped message, a busy indicator and a button that runs a
 * callback. Changes to the text, the spinner state or the view's size lead to layoutContent(),
 * which measures the text again and places all three children. The child widgets themselves hold
 * the text and the button's visibility, so the getters read them back.
 */
#include "LumoPlaceholderView.h"

#include "ConverterApplication/core/support/LumoLocalized.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>

namespace {

QRect placeholderQtRect(LumoLayoutRect const& r)
{
    return QRectF(r.x, r.y, r.width, r.height).toRect();
}

} // namespace

LumoPlaceholderView::LumoPlaceholderView(QWidget* parent)
    : QWidget(parent), text_(new QLabel(this)), spinner_(new QProgressBar(this)), button_(new QPushButton(this))
{
    setObjectName("placeholder");
    text_->setObjectName("text");
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    // A busy bar: no range, moving of its own.
    spinner_->setObjectName("spinner");
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(16, 16);
    spinner_->hide();
    button_->setObjectName("showClips");
    button_->setText(QString::fromStdString(lumoLocalized("<not localized - Show All Clips>")));
    // Sized once here from its caption; layoutContent() reads this size and only moves the button.
    button_->adjustSize();
    button_->hide();
    QObject::connect(button_, &QPushButton::clicked, this, [this] {
        // The callback is looked up at click time, so one set or replaced after construction is
        // used; an empty one is skipped.
        if (showClips_)
            showClips_();
    });
    layoutContent();
}

LumoPlaceholderView::~LumoPlaceholderView() = default;

void LumoPlaceholderView::setStringValue(std::string const& text)
{
    QString const shown = QString::fromStdString(text);
    // Unchanged text needs no new measuring or placing.
    if (text_->text() == shown)
        return;
    text_->setText(shown);
    layoutContent();
}

std::string LumoPlaceholderView::stringValue() const
{
    return text_->text().toStdString();
}

void LumoPlaceholderView::setShowClipsButtonVisible(bool visible)
{
    button_->setVisible(visible);
}

bool LumoPlaceholderView::showClipsButtonVisible() const
{
    // Reads the button's own hidden flag. isVisible() would be false whenever the placeholder
    // itself is not on screen.
    return !button_->isHidden();
}

void LumoPlaceholderView::startSpinner()
{
    // The flag goes first because layoutContent() uses it to shift the text left; the spinner is
    // shown after that, already in position.
    animatingSpinner_ = true;
    layoutContent();
    spinner_->show();
}

void LumoPlaceholderView::stopSpinner()
{
    spinner_->hide();
    animatingSpinner_ = false;
    layoutContent();
}

LumoPlaceholderSize LumoPlaceholderView::requiredTextSize() const
{
    QFontMetricsF const metrics(text_->font());
    QString const text = text_->text();
    return LumoPlaceholderLayout::requiredTextSize(
        {double(width()), double(height())}, animatingSpinner_, spinner_->width(),
        [&](LumoPlaceholderSize limits) {
            // Measured with the label's own font, centring and word wrap, so that the lines break
            // as the label will break them.
            QRectF const used = metrics.boundingRect(QRectF(0, 0, limits.width, limits.height),
                                                     Qt::AlignCenter | Qt::TextWordWrap, text);
            // Rounded up so that a fraction of a pixel is not cut off: a width of 123.2 becomes
            // 124, and 132 after the layout's extra 8.
            return LumoPlaceholderSize{std::ceil(used.width()), std::ceil(used.height())};
        });
}

void LumoPlaceholderView::layoutContent()
{
    LumoPlaceholderFrames const frames = LumoPlaceholderLayout::layoutContent(
        {double(width()), double(height())}, requiredTextSize(),
        {double(spinner_->width()), double(spinner_->height())},
        {double(button_->width()), double(button_->height())}, animatingSpinner_);
    // Only the text is resized; the spinner and the button keep their sizes and are moved by their
    // top left corners.
    text_->setGeometry(placeholderQtRect(frames.text));
    spinner_->move(placeholderQtRect(frames.spinner).topLeft());
    button_->move(placeholderQtRect(frames.button).topLeft());
    update();
}

void LumoPlaceholderView::paintEvent(QPaintEvent* event)
{
    QPainter(this).fillRect(event->rect(), Qt::white);
}

void LumoPlaceholderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The width limits where the text wraps, so a resize can change its height and with it the
    // button's position.
    layoutContent();
}
