// Text properties rather than pixels: widths and line counts measured with
// the DejaVu font that the tests install.
#include "ConverterLibrary/Drawing/LumoTextLayout.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>

#include <string>

using namespace LumoExtensions;

namespace {

// Three bytes in UTF-8, so sizes of std::string count it as 3, while a QString counts it as one
// unit.
std::string const Ellipsis = "\u2026";

// The defaults of 0 set no limit on the lines and leave the font's own line spacing in force.
TextAttributes dejaVu(int maximumLines = 0, double maximumLineHeight = 0)
{
    TextAttributes attributes;
    attributes.font = QFont("DejaVu Sans", 12);
    attributes.maximumLines = maximumLines;
    attributes.maximumLineHeight = maximumLineHeight;
    return attributes;
}

// Measures in the same way as truncateToWidth(), so the two agree on what fits.
qreal widthOf(std::string const& text, TextAttributes const& attributes)
{
    return QFontMetricsF(attributes.font).horizontalAdvance(QString::fromStdString(text));
}

// The lines the text takes in the width, with no limit of height.
int linesOf(std::string const& text, qreal width, TextAttributes const& attributes)
{
    QTextLayout layout(QString::fromStdString(text), attributes.font);
    QTextOption option;
    // The wrapping has to match that of the code under test, or the line counts would not be
    // comparable; a word wider than the line is broken inside.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides where this line ends and thus where the next one starts, so it is set
        // before another line is created.
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

// The bounds of the dark pixels.
QRect inkBounds(QImage const& image)
{
    // Starts as a null rectangle, which a union ignores, and stays null when nothing was drawn.
    // Pale pixels at the smoothed edges of letters fall above the threshold of 128 and are not
    // counted.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

QImage drawn(std::string const& text, QRectF const& rect, TextAttributes const& attributes, QPointF& baseline)
{
    // Larger than the rectangles used below, which reach at most to (250, 160), so ink that strays
    // out of them shows up instead of being lost at the canvas edge.
    QImage canvas(300, 200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setPen(Qt::black);
    baseline = drawCenteredInRect(text, painter, rect, attributes);
    return canvas;
}

// Long enough to run past three lines of width 160 and short enough to fit in twelve, which the
// cases below rely on.
std::string const Sentence = "The quick brown fox jumps over the lazy dog while the camcorder records every frame "
                             "of it in long-GOP MPEG-2 on a disc";

} // namespace

// Qt quietly substitutes another font for a missing one; this test then names the cause when the
// measurements of the others are off.
TEST(TextLayout, TheTestFontIsInstalled)
{
    EXPECT_TRUE(QFontDatabase::families().contains("DejaVu Sans"));
    // QFontInfo tells the font really in use, where QFont would only repeat the family asked for.
    EXPECT_EQ(QFontInfo(dejaVu().font).family(), "DejaVu Sans");
}

TEST(TextLayout, TruncatedTextFitsTheWidthAndEndsWithAnEllipsis)
{
    TextAttributes const attributes = dejaVu();
    struct Case {
        std::string text;
        double width;
    } const cases[] = {
        {"Clip0001 interview in the studio", 80},
        {"Clip0001 interview in the studio", 1000},
        {"\u65E5\u672C\u8A9E\u306E\u30AF\u30EA\u30C3\u30D7\u540D", 40},
        // Characters outside the basic plane are cut whole.
        {"A\U0001F3AC\U0001F3AC\U0001F3AC\U0001F3AC", 30},
        {"", 50},
        {"Wide", 1},
    };
    for (Case const& c : cases) {
        std::string const truncated = truncateToWidth(c.text, c.width, attributes);
        // Ends the test here if the ellipsis is missing, because the next line takes its size off
        // the end.
        ASSERT_TRUE(truncated.ends_with(Ellipsis)) << c.text;
        std::string const kept = truncated.substr(0, truncated.size() - Ellipsis.size());
        EXPECT_TRUE(c.text.starts_with(kept)) << c.text;
        EXPECT_EQ(QString::fromStdString(kept).toStdString(), kept) << "a cut inside a character: " << c.text;
        // With nothing kept the ellipsis stands alone and may be wider than the room, as for
        // "Wide" in a width of 1.
        if (!kept.empty()) {
            EXPECT_LE(widthOf(truncated, attributes), c.width + 0.01) << c.text;
        }
        // Nothing more is cut than it takes: one character more would not fit.
        QString const whole = QString::fromStdString(c.text);
        QString const left = QString::fromStdString(kept);
        if (left.size() < whole.size()) {
            // Steps over a whole character: two units where a surrogate pair begins, else one.
            qsizetype next = left.size() + (whole.at(left.size()).isHighSurrogate() ? 2 : 1);
            // Strictly greater, since truncateToWidth() stops cutting as soon as the text and its
            // ellipsis are exactly as wide as the room.
            EXPECT_GT(widthOf((whole.left(next) + QChar(0x2026)).toStdString(), attributes), c.width) << c.text;
        }
    }
    EXPECT_EQ(truncateToWidth("Clip", 1000, attributes), "Clip" + Ellipsis);
    EXPECT_EQ(truncateToWidth("Clip", 1, attributes), Ellipsis);
}

TEST(TextLayout, TrimmedTextLaysOutInAtMostTheMaximumLines)
{
    // The field lines is read only for trimmed cases; the others hold 0 there and must return the
    // sentence unchanged.
    struct Case {
        char const* name;
        int maximumLines;
        double maximumLineHeight;
        QRectF rect;
        bool trimmed;
        int lines;
    } const cases[] = {
        {"two lines of a long text", 2, 0, QRectF(0, 0, 160, 200), true, 2},
        {"three lines", 3, 0, QRectF(0, 0, 160, 200), true, 3},
        {"enough lines", 12, 0, QRectF(0, 0, 160, 400), false, 0},
        {"one line keeps the text", 1, 0, QRectF(0, 0, 160, 200), false, 0},
        {"no limit keeps the text", 0, 0, QRectF(0, 0, 160, 200), false, 0},
        // Too low for two lines of 15: stretched to 45, room for two.
        {"low rectangle, stretched", 2, 15, QRectF(0, 0, 160, 10), true, 2},
        // No line height: the rectangle's own height holds one line.
        {"low rectangle, not stretched", 3, 0, QRectF(0, 0, 160, 25), true, 1},
    };
    // linesOf() uses only the font, so attributes without limits serve for every case.
    TextAttributes base = dejaVu();
    for (Case const& c : cases) {
        TextAttributes const attributes = dejaVu(c.maximumLines, c.maximumLineHeight);
        std::string const trimmed = trimToMaximumLines(Sentence, c.rect, attributes);
        if (!c.trimmed) {
            EXPECT_EQ(trimmed, Sentence) << c.name;
            continue;
        }
        EXPECT_TRUE(trimmed.ends_with(Ellipsis)) << c.name << ": " << trimmed;
        // Laying the result out afresh shows that the added ellipsis did not push the text onto a
        // further line.
        EXPECT_EQ(linesOf(trimmed, c.rect.width(), base), c.lines) << c.name << ": " << trimmed;
        // Sizes are in bytes: the ellipsis adds 3, so the text is shorter only because more than
        // that was cut.
        EXPECT_LT(trimmed.size(), Sentence.size()) << c.name;
    }
    // A text that ends within its lines gets no ellipsis, unlike one passed to truncateToWidth().
    EXPECT_EQ(trimToMaximumLines("Clip", QRectF(0, 0, 160, 200), dejaVu(2)), "Clip");
}

TEST(TextLayout, CentredTextSitsInTheMiddleOnWholePixels)
{
    TextAttributes const attributes = dejaVu(2);
    QRectF const rect(50, 40, 200, 120);
    QPointF baseline;
    // No descenders: the ink ends at the baseline.
    QRect const ink = inkBounds(drawn("Clear 0001", rect, attributes, baseline));
    ASSERT_FALSE(ink.isEmpty()) << "nothing drawn";
    // The ink is a little narrower than the measured text, and the box is moved out to whole
    // pixels, so the centres agree only roughly.
    EXPECT_NEAR(ink.center().x(), rect.center().x(), 3);
    // More room is allowed here because the line's height includes space for descenders, which
    // this text lacks.
    EXPECT_NEAR(ink.center().y(), rect.center().y(), 6);
    EXPECT_EQ(baseline.x(), std::floor(baseline.x()));
    EXPECT_LE(baseline.x(), ink.left());
    // QRect::bottom() is the last dark row itself, so the edge below the ink is one more.
    EXPECT_NEAR(baseline.y(), ink.bottom() + 1, 2);

    // A long text is trimmed to its lines and stays inside the rectangle.
    QRectF const narrow(50, 40, 120, 120);
    QRect const lines = inkBounds(drawn(Sentence, narrow, attributes, baseline));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(narrow.contains(QRectF(lines))) << lines.x() << "," << lines.y() << " " << lines.width() << "x"
                                                << lines.height();
    // Two lines are allowed, so their ink must stay below the height of three.
    EXPECT_LT(lines.height(), 3 * QFontMetricsF(attributes.font).lineSpacing());
}
