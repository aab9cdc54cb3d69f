// Small drawing utilities of the deliverables that carry the engine: the two
// status badges, picture data with its file header, rounded-rectangle paths
// and image fading and scaling.
#pragma once

#include "Foundation/Value.h"
#include "QuickTime/Handles.h"

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSize>

#include <optional>

class LumoGraphicsUtilities {
public:
    // The badges "complete.tif" and "error.tif" among this library's
    // resources, loaded once for the process; a null image while one cannot
    // be loaded (a later call tries again).
    static QImage completedBadgeImage();
    static QImage errorBadgeImage();

    // Picture data as a picture file holds it: 512 zero bytes of file header,
    // then the picture's bytes; nothing for nothing.
    static std::optional<Foundation::Data> dataFromPicData(std::optional<Foundation::Data> const& picture);
    // The same of the bytes of a picture handle, copied while it is locked;
    // nothing for a null handle. The handle stays the caller's.
    static std::optional<Foundation::Data> dataFromPicHandle(QuickTime::Handle picture);

    // A new image of the size holding the image drawn over its whole area
    // with the opacity fraction (0 to 1); a null image for an empty size.
    static QImage imageFadedTo(QImage const& image, double fraction, QSize size);
    // The image itself when it is not wider than the width or has no height;
    // else a copy scaled to that width, its height in proportion.
    static QImage imageScaledToMaximumWidth(QImage const& image, int width);
    // Images here are always bitmaps: the image itself.
    static QImage bitmapImageFromPICT(QImage const& image);
};

namespace RoundRect {

// A new path holding the rounded rectangle.
QPainterPath bezierPathWithRoundedRect(QRectF const& rect, qreal radius);
// Appends the rectangle with its corners rounded: nothing for an empty
// rectangle, the plain rectangle for a radius of 0 or less, else a radius
// of at most half the shorter side. The path starts in the middle of the
// edge at y + height and runs through the corners (x, y + height), (x, y),
// (x + width, y) and (x + width, y + height).
void appendBezierPathWithRoundedRect(QPainterPath& path, QRectF const& rect, qreal radius);

} // namespace RoundRect
