/*
 * Supplies badge images, PICT file data, scaled or faded images and rounded-rectangle paths. The
 * badges come from compiled-in resources and are kept in a mutex-guarded cache, while the other
 * helpers hold no state. Several build on one another: the handle version of the PICT conversion
 * ends in the data version, and scaling is a fade at full opacity.
 */
#include "ConverterLibrary/Drawing/LumoGraphicsUtilities.h"

#include <QPainter>

#include <algorithm>
#include <mutex>

// Outside any namespace, as the resource macro wants.
static void initialiseBadgeResources()
{
    Q_INIT_RESOURCE(LumoBadges);
}

namespace {

// Loads a badge on first use and then returns the kept image. There are two slots: "complete.tif"
// has its own, and any other name shares the error slot, so a third badge would need a slot too.
QImage cachedBadge(char const* name)
{
    static std::once_flag resources;
    std::call_once(resources, initialiseBadgeResources);
    static std::mutex badgesMutex;
    static QImage completed;
    static QImage error;
    std::lock_guard<std::mutex> lock(badgesMutex);
    bool const isCompleted = std::string_view(name) == "complete.tif";
    QImage& badge = isCompleted ? completed : error;
    // A failed load leaves the image null, so the next call tries again.
    if (badge.isNull())
        badge.load(QStringLiteral(":/LumoGraphicsUtilities/") + QString::fromLatin1(name));
    return badge;
}

} // namespace

QImage LumoGraphicsUtilities::completedBadgeImage()
{
    return cachedBadge("complete.tif");
}

QImage LumoGraphicsUtilities::errorBadgeImage()
{
    return cachedBadge("error.tif");
}

std::optional<Foundation::Data> LumoGraphicsUtilities::dataFromPicData(std::optional<Foundation::Data> const& picture)
{
    if (!picture)
        return std::nullopt;
    // A PICT file starts with a 512-byte header that picture data in memory lacks; zeros fill it,
    // so 100 bytes of picture become 612.
    Foundation::Data data(512, 0);
    data.insert(data.end(), picture->begin(), picture->end());
    return data;
}

std::optional<Foundation::Data> LumoGraphicsUtilities::dataFromPicHandle(QuickTime::Handle picture)
{
    if (picture == nullptr)
        return std::nullopt;
    // Locked so that the block cannot move while its bytes are copied through the raw pointer. The
    // handle itself stays the caller's.
    QuickTime::HLock(picture);
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(*picture);
    std::optional<Foundation::Data> data =
        dataFromPicData(Foundation::Data(bytes, bytes + QuickTime::GetHandleSize(picture)));
    QuickTime::HUnlock(picture);
    return data;
}

QImage LumoGraphicsUtilities::imageFadedTo(QImage const& image, double fraction, QSize size)
{
    if (size.isEmpty())
        return {};
    QImage faded(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, which would show through wherever the drawing is not
    // opaque.
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(fraction);
    // Stretches the whole image over the target; the proportions are kept only if the caller's
    // size has them.
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), image, QRectF(image.rect()));
    return faded;
}

QImage LumoGraphicsUtilities::imageScaledToMaximumWidth(QImage const& image, int width)
{
    if (image.width() <= width || image.height() <= 0 || width <= 0)
        return image;
    // An image of 400 by 300 limited to width 100 becomes 75 high. A very flat one, 1000 by 2,
    // would round to 0, so the height is held at 1 or more. Working in double also avoids integer
    // overflow in the product.
    int const height = std::max(1, qRound(static_cast<double>(image.height()) * width / image.width()));
    return imageFadedTo(image, 1.0, QSize(width, height));
}

QImage LumoGraphicsUtilities::bitmapImageFromPICT(QImage const& image)
{
    return image;
}

namespace RoundRect {

QPainterPath bezierPathWithRoundedRect(QRectF const& rect, qreal radius)
{
    QPainterPath path;
    appendBezierPathWithRoundedRect(path, rect, radius);
    return path;
}

void appendBezierPathWithRoundedRect(QPainterPath& path, QRectF const& rect, qreal radius)
{
    qreal const x = rect.x();
    qreal const y = rect.y();
    qreal const w = rect.width();
    qreal const h = rect.height();
    if (w <= 0 || h <= 0)
        return;
    if (radius <= 0) {
        path.addRect(rect);
        return;
    }
    // Limited to half the shorter side so that opposite arcs cannot overlap: a 100 by 40 rectangle
    // with radius 30 gets 20, making its short sides half circles.
    qreal const r = std::min(radius, std::min(w, h) / 2);
    // Each corner: a line to where the arc meets the edge, then a quarter
    // circle to the next edge. Angles are Qt's (counter-clockwise from 3
    // o'clock with y downwards); every arc turns -90 degrees.
    struct Corner {
        qreal centreX;
        qreal centreY;
        qreal startAngle;
    } const corners[] = {
        {x + r, y + h - r, 270},
        {x + r, y + r, 180},
        {x + w - r, y + r, 90},
        {x + w - r, y + h - r, 0},
    };
    // Starts in the middle of the bottom edge and runs bottom left, top left, top right, bottom
    // right. The order of the corners matters, because arcTo draws the straight edge from the
    // current point to the start of each arc.
    path.moveTo(x + w / 2, y + h);
    for (Corner const& corner : corners)
        path.arcTo(QRectF(corner.centreX - r, corner.centreY - r, 2 * r, 2 * r), corner.startAngle, -90);
    path.closeSubpath();
}

} // namespace RoundRect
