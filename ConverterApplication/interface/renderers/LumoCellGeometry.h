// Where a clip cell puts each of its parts, for a square frame (180 points
// full detail, 100 compact) and the clip's thumbnail size, in top-down
// coordinates. Insets and radii scale with the frame (s = width / 180); the
// text rows, badges and icons keep their sizes in points.
#pragma once

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class LumoCellGeometry {
public:
    // An empty thumbnail size (no width or no height) means no thumbnail.
    explicit LumoCellGeometry(QRectF const& frame, QSizeF const& thumbnail = {});

    double scale() const { return frame_.width() / 180.0; }
    QRectF const& frame() const { return frame_; }

    // The frame inset by 4s.
    QRectF drawingArea() const;
    // The rounded background: the drawing area grown by 1, radius 10s.
    QRectF backgroundRect() const;
    double backgroundRadius() const { return 10 * scale(); }
    // The drawing area's upper three quarters.
    QRectF imageRect() const;
    // The image area inset by 6s, fitted to the thumbnail.
    QRectF destinationRect() const;
    QRectF nameRect() const;
    QRectF lowResNameRect() const;
    QRectF clipStartTimecodeRect() const;
    QRectF clipEndTimecodeRect() const;
    QRectF clipDurationRect() const;

    // Letterboxes the rectangle to the thumbnail's aspect, vertically
    // centred, when it is taller than that; never narrows it. Without a
    // thumbnail (or one without width or height) it stays as it is.
    static QRectF scaleThumbnailRect(QRectF const& rect, QSizeF const& thumbnail);
    static bool hasThumbnail(QSizeF const& thumbnail) { return thumbnail.width() > 0 && thumbnail.height() > 0; }

    // The ring around the thumbnail: its rectangle and corner radius, and
    // its line width.
    static QRectF outlineRect(QRectF const& destination);
    static constexpr double OutlineRadius = 2.25;
    static constexpr double OutlineWidth = 2.25;

    // The lower-left corners of the three timecode icons, from the left
    // end of the drawn text's baseline; the end icon follows the text.
    static QPointF durationIconAnchor(QPointF const& baseline, double iconWidth);
    static QPointF startIconAnchor(QPointF const& baseline, double iconWidth);
    static QPointF endIconAnchor(QPointF const& baseline, double textWidth);
    // The icon's rectangle from its lower-left corner.
    static QRectF iconRect(QPointF const& anchor, QSizeF const& icon);

    // A badge of a text's width at one of the eleven positions of the
    // container (any other position is 0's, the top left): 11 points high
    // and the text's width plus 4 wide.
    static QRectF metadataOverlayRect(QRectF const& container, double textWidth, int position);
    // What is filled of it: the origin truncated toward zero, the size
    // rounded to the nearest point.
    static QRectF metadataOverlayFillRect(QRectF const& badge);
    static constexpr double BadgeHeight = 11;
    static constexpr double BadgeRadius = 2;

    // The progress overlay: the bar row, the rows above and below it, the
    // dark box around all three, and the bar itself.
    struct ProgressRows {
        QRectF bar;
        QRectF above;
        QRectF below;
        QRectF box;
        double boxRadius = 0;
        QRectF barRect;
    };
    ProgressRows progressRows() const;

    // The embedded bar of a rectangle at a percentage (clamped to 0..100, a
    // NaN counted as 0): the centre line of a stroke of the bar's height
    // with round caps, never shorter than one dot.
    static QLineF progressBarLine(QRectF const& rect, double percent);
    static constexpr double ProgressBarHeight = 12;

private:
    QRectF frame_;
    QSizeF thumbnail_;
};
