// A slider that tells when the user starts and stops dragging it: a press
// posts "LumoSliderDidBeginTracking" and the release
// "LumoSliderDidEndTracking", each with the slider (a LumoSlider const*) as
// the object, through the notification centre it was given. Tracking that
// ends without a release (the slider loses the focus or is hidden while the
// button is held) posts the end too, so that observers never wait for one.
#pragma once

#include <QSlider>

namespace Foundation {
class NotificationCenter;
}

inline constexpr char LumoSliderDidBeginTrackingNotification[] = "LumoSliderDidBeginTracking";
inline constexpr char LumoSliderDidEndTrackingNotification[] = "LumoSliderDidEndTracking";

class LumoSlider : public QSlider {
public:
    // The process's default centre unless one is given.
    explicit LumoSlider(Qt::Orientation orientation, QWidget* parent = nullptr,
                        Foundation::NotificationCenter* center = nullptr);
    ~LumoSlider() override;

    bool isTracking() const { return tracking_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void endTracking();

    Foundation::NotificationCenter& center_;
    bool tracking_ = false;
};
