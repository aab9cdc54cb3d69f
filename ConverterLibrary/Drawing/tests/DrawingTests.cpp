/*
 * Checks rounded-rectangle paths, image scaling and fading, the badges and picture data against
 * computed values rather than stored pictures. Paths are reduced by anchors() to the points they
 * pass through, which are then compared in order by near(). Images are judged by their size, by
 * single pixels, and by QImage::cacheKey() where the very same image has to come back. The scaling
 * and fading tests start from the solid picture of opaqueImage(), so that whichever pixel is read
 * shows the expected colour or opacity.
 */
#include "ConverterLibrary/Drawing/LumoGraphicsUtilities.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <vector>

namespace {

// One point a path passes through and the kind of element that led there; for a curve, anchors()
// stores its end point.
struct Element {
    QPainterPath::ElementType type;
    QPointF point;
};

// The path's move, line and curve-end points (control points left out);
// a line to where the path already is says nothing and is left out too.
std::vector<Element> anchors(QPainterPath const& path)
{
    std::vector<Element> result;
    for (int i = 0; i < path.elementCount(); ++i) {
        QPainterPath::Element const e = path.elementAt(i);
        QPointF point(e.x, e.y);
        if (e.type == QPainterPath::CurveToElement) {
            // The curve ends at the second control-point element after it.
            QPainterPath::Element const end = path.elementAt(i + 2);
            point = QPointF(end.x, end.y);
            // Together with the loop's own step this passes both data elements of the curve, which
            // would otherwise be listed as points of their own.
            i += 2;
        } else if (e.type == QPainterPath::LineToElement && !result.empty() && result.back().point == point) {
            // A radius of half the height leaves no straight part on the short sides; in the first
            // case below the curve to (10, 25) is followed directly by the curve to (30, 5).
            continue;
        }
        result.push_back({e.type, point});
    }
    return result;
}

// Points at the ends of arcs are computed and may differ from round numbers in their last digits,
// hence the tolerance on each coordinate.
bool near(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6;
}

// The colour has full alpha, so a lower alpha in a result can only come from the function under
// test.
QImage opaqueImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 20));
    return image;
}

} // namespace

TEST(RoundRect, CornersAreQuarterCirclesOfAtMostHalfTheShortSide)
{
    using T = QPainterPath::ElementType;
    auto const M = T::MoveToElement;
    auto const L = T::LineToElement;
    auto const C = T::CurveToElement;
    // In the first case the radius 30 is more than half the height 40, so 20 is used: the path
    // starts at (10 + 50, 5 + 40) = (60, 45) and its first line ends at x = 10 + 20 = 30.
    struct Case {
        char const* name;
        QRectF rect;
        qreal radius;
        // From the middle of the edge at y + height, through the corners.
        std::vector<Element> anchors;
    } const cases[] = {
        {"radius cut to half the height", QRectF(10, 5, 100, 40), 30,
            {{M, {60, 45}}, {L, {30, 45}}, {C, {10, 25}}, {C, {30, 5}}, {L, {90, 5}}, {C, {110, 25}},
                {C, {90, 45}}, {L, {60, 45}}}},
        {"radius as given", QRectF(0, 0, 100, 40), 8,
            {{M, {50, 40}}, {L, {8, 40}}, {C, {0, 32}}, {L, {0, 8}}, {C, {8, 0}}, {L, {92, 0}}, {C, {100, 8}},
                {L, {100, 32}}, {C, {92, 40}}, {L, {50, 40}}}},
    };
    for (Case const& c : cases) {
        QPainterPath const path = RoundRect::bezierPathWithRoundedRect(c.rect, c.radius);
        std::vector<Element> const found = anchors(path);
        // Stops here on a different count, since the loop below reads both lists with the same
        // index.
        ASSERT_EQ(found.size(), c.anchors.size()) << c.name;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].type, c.anchors[i].type) << c.name << ": element " << i;
            EXPECT_TRUE(near(found[i].point, c.anchors[i].point))
                << c.name << ": element " << i << " at " << found[i].point.x() << "," << found[i].point.y();
        }
        EXPECT_EQ(path.boundingRect(), c.rect) << c.name;
        // The corner itself is cut off; the rest is inside.
        qreal const r = std::min(c.radius, std::min(c.rect.width(), c.rect.height()) / 2);
        // With r = 8 this point lies 1.6 in from both sides, about 9.05 from the arc's centre and
        // so outside the arc.
        EXPECT_FALSE(path.contains(c.rect.topLeft() + QPointF(r * 0.2, r * 0.2))) << c.name;
        EXPECT_TRUE(path.contains(c.rect.center())) << c.name;
        // The arc passes at r from the corner's centre halfway round.
        QPointF const centre = c.rect.topLeft() + QPointF(r, r);
        // For r = 20 in the first case the centre is (30, 25) and this point about (15.86, 10.86).
        QPointF const halfway = centre - QPointF(r, r) / std::sqrt(2.0);
        // The filled area counts for intersects() too, so the small square is hit when the arc
        // bulges at least this far; a straight cut between the arc's ends would miss it.
        EXPECT_TRUE(path.intersects(QRectF(halfway - QPointF(0.05, 0.05), QSizeF(0.1, 0.1)))) << c.name;
    }
}

TEST(RoundRect, EmptyRectanglesAddNothingAndNoRadiusGivesThePlainRectangle)
{
    // Zero size, zero height and negative width are all empty to QRectF, whatever the radius.
    EXPECT_EQ(RoundRect::bezierPathWithRoundedRect(QRectF(0, 0, 0, 0), 5).elementCount(), 0);
    EXPECT_EQ(RoundRect::bezierPathWithRoundedRect(QRectF(3, 3, 10, 0), 5).elementCount(), 0);
    EXPECT_EQ(RoundRect::bezierPathWithRoundedRect(QRectF(3, 3, -10, 4), 5).elementCount(), 0);

    for (qreal radius : {0.0, -4.0}) {
        QPainterPath const path = RoundRect::bezierPathWithRoundedRect(QRectF(10, 5, 100, 40), radius);
        std::vector<Element> const found = anchors(path);
        // The plain rectangle starts at the corner (x, y), not in the middle of an edge, and its
        // closing line back to the start makes the fifth point.
        std::vector<QPointF> const corners{{10, 5}, {110, 5}, {110, 45}, {10, 45}, {10, 5}};
        ASSERT_EQ(found.size(), corners.size()) << "radius " << radius;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            EXPECT_TRUE(near(found[i].point, corners[i])) << "radius " << radius << ", corner " << i;
            EXPECT_NE(found[i].type, QPainterPath::CurveToElement);
        }
    }

    // Appending keeps what the path held.
    QPainterPath path;
    path.addEllipse(QRectF(0, 0, 4, 4));
    int const before = path.elementCount();
    RoundRect::appendBezierPathWithRoundedRect(path, QRectF(0, 0, 20, 20), 5);
    EXPECT_GT(path.elementCount(), before);
}

TEST(LumoGraphicsUtilities, ScaledImagesKeepTheirProportionsAndAreOpaque)
{
    QImage const source = opaqueImage(640, 480);
    QImage const scaled = LumoGraphicsUtilities::imageScaledToMaximumWidth(source, 200);
    // The height follows from the width: 480 * 200 / 640 = 150.
    EXPECT_EQ(scaled.size(), QSize(200, 150));
    EXPECT_EQ(qAlpha(scaled.pixel(100, 75)), 255);
    EXPECT_EQ(QColor(scaled.pixel(100, 75)).red(), 200);

    // Not wider than the width, or without height: the image itself.
    EXPECT_EQ(LumoGraphicsUtilities::imageScaledToMaximumWidth(source, 800).cacheKey(), source.cacheKey());
    // The boundary: an equal width is still not wider. Equal cache keys show that the result
    // shares the source's pixels and no scaled copy was made.
    EXPECT_EQ(LumoGraphicsUtilities::imageScaledToMaximumWidth(source, 640).cacheKey(), source.cacheKey());
    QImage const empty;
    EXPECT_TRUE(LumoGraphicsUtilities::imageScaledToMaximumWidth(empty, 10).isNull());
}

TEST(LumoGraphicsUtilities, FadedImagesTakeTheSizeAndTheOpacity)
{
    QImage const source = opaqueImage(64, 48);
    struct Case {
        // The expected alpha is 255 times the fraction: 0.5 gives 127.5 and 0.25 gives 63.75, so
        // the checks allow a difference of 1 for rounding. The 100 x 10 case also stretches the
        // picture out of its proportions, as fading fills the size it is given.
        double fraction;
        QSize size;
        int alpha;
    } const cases[] = {
        {1.0, {32, 24}, 255},
        {0.5, {64, 48}, 128},
        {0.25, {100, 10}, 64},
        {0.0, {8, 8}, 0},
    };
    for (Case const& c : cases) {
        QImage const faded = LumoGraphicsUtilities::imageFadedTo(source, c.fraction, c.size);
        ASSERT_EQ(faded.size(), c.size) << c.fraction;
        QPoint const middle(c.size.width() / 2, c.size.height() / 2);
        EXPECT_NEAR(qAlpha(faded.pixel(middle)), c.alpha, 1) << c.fraction;
        // Every pixel of the new image is covered.
        EXPECT_NEAR(qAlpha(faded.pixel(0, 0)), c.alpha, 1) << c.fraction;
        EXPECT_NEAR(qAlpha(faded.pixel(c.size.width() - 1, c.size.height() - 1)), c.alpha, 1) << c.fraction;
    }
    // One side of 0 is enough to make the size empty.
    EXPECT_TRUE(LumoGraphicsUtilities::imageFadedTo(source, 1.0, QSize(0, 5)).isNull());
    EXPECT_EQ(LumoGraphicsUtilities::bitmapImageFromPICT(source).cacheKey(), source.cacheKey());
}

TEST(LumoGraphicsUtilities, BadgesLoadFromTheLibrarysResources)
{
    QImage const completed = LumoGraphicsUtilities::completedBadgeImage();
    QImage const error = LumoGraphicsUtilities::errorBadgeImage();
    // Both must have loaded before the pixel reads below mean anything.
    ASSERT_FALSE(completed.isNull());
    ASSERT_FALSE(error.isNull());
    EXPECT_EQ(completed.size(), QSize(32, 32));
    EXPECT_EQ(error.size(), QSize(32, 32));
    // Round badges on a transparent ground, one green, one red.
    EXPECT_TRUE(completed.hasAlphaChannel());
    EXPECT_EQ(qAlpha(completed.pixel(0, 0)), 0);
    // Only the channels are compared with each other, so the exact shade of a badge may change
    // without breaking the test.
    QColor const green(completed.pixel(16, 5));
    QColor const red(error.pixel(16, 5));
    EXPECT_GT(green.green(), green.red());
    EXPECT_GT(red.red(), red.green());
    // Loaded once and kept.
    EXPECT_EQ(LumoGraphicsUtilities::completedBadgeImage().cacheKey(), completed.cacheKey());
}

TEST(LumoGraphicsUtilities, PictureDataGetsAFileHeaderOfZeros)
{
    EXPECT_FALSE(LumoGraphicsUtilities::dataFromPicData(std::nullopt));
    Foundation::Data const picture{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::optional<Foundation::Data> const data = LumoGraphicsUtilities::dataFromPicData(picture);
    ASSERT_TRUE(data);
    // 512 bytes of header and the 10 bytes of the picture.
    ASSERT_EQ(data->size(), 522u);
    EXPECT_EQ(Foundation::Data(data->begin(), data->begin() + 512), Foundation::Data(512, 0));
    EXPECT_EQ(Foundation::Data(data->begin() + 512, data->end()), picture);
    // Empty data is not the same as no data: it still gets its header.
    EXPECT_EQ(LumoGraphicsUtilities::dataFromPicData(Foundation::Data{})->size(), 512u);

    // A picture handle: a copy of its bytes; the handle stays the caller's.
    EXPECT_FALSE(LumoGraphicsUtilities::dataFromPicHandle(nullptr));
    QuickTime::Handle const handle =
        QuickTime::NewHandleWithBytes(picture.data(), static_cast<QuickTime::Size>(picture.size()));
    std::optional<Foundation::Data> const fromHandle = LumoGraphicsUtilities::dataFromPicHandle(handle);
    // Both ways in must give the same bytes, header included.
    EXPECT_EQ(fromHandle, data);
    (*handle)[0] = 99;
    // Index 512 is the first byte after the header; it still holds 1 although the handle's byte
    // was changed, so the result is a copy.
    EXPECT_EQ(fromHandle->at(512), 1);
    // The call above left the handle alive, so it is released here.
    QuickTime::DisposeHandle(handle);
}
