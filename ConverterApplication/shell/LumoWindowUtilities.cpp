#include "ConverterApplication/shell/LumoWindowUtilities.h"

#include "Platform/AppKit/Window.h"

#include <QPropertyAnimation>
#include <QRect>
#include <QWidget>

namespace {

QPropertyAnimation* windowUtilitiesAnimation(QWidget& window, QByteArray const& property, QVariant const& end)
{
    auto* const animation = new QPropertyAnimation(&window, property, &window);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setEndValue(end);
    return animation;
}

} // namespace

namespace LumoWindowUtilities {

void setCloseButtonSelector(AppKit::Window& window, std::function<void()> action)
{
    window.setCloseAction(std::move(action));
}

QPropertyAnimation* fadeToVisible(QWidget& window, bool visible)
{
    if (window.isVisible() == visible)
        return nullptr;
    QPropertyAnimation* const animation = windowUtilitiesAnimation(window, "windowOpacity", visible ? 1.0 : 0.0);
    if (visible) {
        window.setWindowOpacity(0.0);
        window.show();
    } else {
        QObject::connect(animation, &QPropertyAnimation::finished, &window, [&window] {
            window.hide();
            window.setWindowOpacity(1.0);
        });
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

QPropertyAnimation* animateToFrame(QWidget& window, QRect const& frame)
{
    QPropertyAnimation* const animation = windowUtilitiesAnimation(window, "geometry", frame);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace LumoWindowUtilities
