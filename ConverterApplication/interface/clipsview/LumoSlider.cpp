/*
 * Brackets the time the left button holds the slider with two notifications. The press handler
 * sets tracking_ and posts the begin before QSlider handles the event, so observers hear it ahead
 * of any value change that press causes. Release, focus loss, hiding and a base handler that
 * throws all go through endTracking, which posts only while tracking_ is set.
 */
#include "LumoSlider.h"

#include "Foundation/NotificationCenter.h"

#include <QMouseEvent>

LumoSlider::LumoSlider(Qt::Orientation orientation, QWidget* parent, Foundation::NotificationCenter* center)
    : QSlider(orientation, parent), center_(center != nullptr ? *center : Foundation::NotificationCenter::defaultCenter())
{
}

LumoSlider::~LumoSlider() = default;

void LumoSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || tracking_) {
        QSlider::mousePressEvent(event);
        return;
    }
    tracking_ = true;
    center_.post(LumoSliderDidBeginTrackingNotification, static_cast<LumoSlider const*>(this));
    try {
        QSlider::mousePressEvent(event);
    } catch (...) {
        endTracking();
        throw;
    }
}

void LumoSlider::mouseReleaseEvent(QMouseEvent* event)
{
    try {
        QSlider::mouseReleaseEvent(event);
    } catch (...) {
        if (event->button() == Qt::LeftButton)
            endTracking();
        throw;
    }
    if (event->button() == Qt::LeftButton)
        endTracking();
}

void LumoSlider::focusOutEvent(QFocusEvent* event)
{
    QSlider::focusOutEvent(event);
    endTracking();
}

void LumoSlider::hideEvent(QHideEvent* event)
{
    QSlider::hideEvent(event);
    endTracking();
}

void LumoSlider::endTracking()
{
    if (!tracking_)
        return;
    // Cleared before the post, so an observer that hides the slider and so comes back here posts
    // no second end.
    tracking_ = false;
    center_.post(LumoSliderDidEndTrackingNotification, static_cast<LumoSlider const*>(this));
}
