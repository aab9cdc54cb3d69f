/*
 * Paints a work count onto an icon as a rounded, partly transparent dark badge with white text.
 * One private function measures the text and places the badge, and both the query for the
 * rectangle and the painting go through it, so the two agree on the position. The text is measured
 * and drawn at the same forced resolution, because a font sized in points changes its pixel size
 * with the resolution of the image it is drawn on. Nothing is kept between calls.
 */
#include "Server/LumoExporterDockIcon.h"

#include "Server/LumoExportWorkItem.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// 72 dots an inch: a point is a pixel, as the badge's sizes mean it.
constexpr int dotsPerMeterAt72 = 2835;

QFont badgeFont()
{
    QFont font;
    font.setBold(true);
    font.setPointSizeF(40);
    return font;
}

struct Layout {
    QString text;
    QRectF badge;
};

Layout layout(QImage const& icon, long count)
{
    Layout result;
    result.text = QString::fromStdString(exportBadgeText(count));
    // The metrics need a paint device only for its resolution, so one pixel is enough; it must
    // carry the same resolution that badgedIcon sets before it draws.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    probe.setDotsPerMeterX(dotsPerMeterAt72);
    probe.setDotsPerMeterY(dotsPerMeterAt72);
    QFontMetricsF const metrics(badgeFont(), &probe);
    QSizeF const size(metrics.horizontalAdvance(result.text), metrics.height());
    // Centred, then 12 points lower.
    QPointF const topLeft((icon.width() - size.width()) / 2, (icon.height() - size.height()) / 2 + 12);
    QRectF badge(topLeft, size);
    badge.adjust(-15, 0, 15, 0);
    // At most six pixels less than the icon's width, so 122 on a 128-pixel icon.
    badge.setWidth(std::min(badge.width(), static_cast<qreal>(icon.width() - 6)));
    result.badge = badge;
    return result;
}

} // namespace

QImage LumoExporterDockIcon::applicationIcon()
{
    QImage icon(128, 128, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(38, 84, 124));
    painter.drawRoundedRect(QRectF(8, 8, 112, 112), 22, 22);
    // A disc's outline and its hub.
    painter.setPen(QPen(QColor(220, 230, 240), 6));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(64, 64), 38, 38);
    painter.drawEllipse(QPointF(64, 64), 8, 8);
    return icon;
}

QRectF LumoExporterDockIcon::badgeRect(QImage const& icon, long count)
{
    return count > 0 ? layout(icon, count).badge : QRectF();
}

QImage LumoExporterDockIcon::badgedIcon(QImage const& icon, long count)
{
    if (count <= 0)
        return icon;
    // The changes go to this image, so the caller's icon stays plain and can take the next count.
    QImage badged = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    badged.setDotsPerMeterX(dotsPerMeterAt72);
    badged.setDotsPerMeterY(dotsPerMeterAt72);
    Layout const place = layout(badged, count);
    QPainter painter(&badged);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    qreal const radius = place.badge.height() / 4;
    path.addRoundedRect(place.badge, radius, radius);
    painter.fillPath(path, QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.6f));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawPath(path);
    painter.setFont(badgeFont());
    painter.setPen(Qt::white);
    // Where the text was measured; a capped badge clips nothing of it.
    painter.drawText(place.badge, Qt::AlignCenter, place.text);
    return badged;
}
