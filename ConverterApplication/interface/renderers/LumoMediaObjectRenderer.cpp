/*
 * Paints a clip as a cell, as a print layout or as a progress overlay, from a set of facts and the
 * rectangles LumoCellGeometry works out. The calls ending in InFrame gather the facts from the
 * clip and the shared defaults and pass them to const counterparts that do the painting. In a cell
 * the order of painting is the stacking order, from the background up to the badges. View,
 * highlight and clip are state kept on the renderer, so they have to be set before a call that
 * reads them. Painter settings changed on the way are bracketed by save and restore.
 */
#include "ConverterApplication/interface/renderers/LumoMediaObjectRenderer.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/interface/renderers/LumoCellGeometry.h"
#include "ConverterApplication/interface/renderers/LumoProgressLabel.h"
#include "ConverterApplication/interface/renderers/LumoRendererStyles.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterLibrary/Drawing/LumoGraphicsUtilities.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <charconv>
#include <cmath>
#include <string_view>

using LumoRendererStyles::Style;
using LumoRendererStyles::TextStyle;

namespace {

// A key for lumoLocalized rather than display text; the cell and the print layout look up the same
// one.
char const NoImageKey[] = "<not localized - No Image Available>";
// The clip model's text of an unknown value.
char const UnknownText[] = "---";

// The icons among the interface library's resources, read once; a missing
// one is a null image, which is skipped.
QImage const& icon(char const* name)
{
    // All three images load on the first call, whichever name is asked for. A name that matches
    // neither of the two tested below gets the end icon.
    static QImage const duration(QStringLiteral(":/LumoRenderers/InOutDuration.png"));
    static QImage const start(QStringLiteral(":/LumoRenderers/InOutStart.png"));
    static QImage const end(QStringLiteral(":/LumoRenderers/InOutEnd.png"));
    std::string_view const which(name);
    return which == "InOutDuration" ? duration : which == "InOutStart" ? start : end;
}

// The image's pixel size is taken one to one as its size in the painter's units, so a 10 by 8
// pixel image covers 10 by 8 units.
void drawIcon(QPainter& painter, QImage const& image, QPointF const& anchor)
{
    if (image.isNull())
        return;
    painter.drawImage(LumoCellGeometry::iconRect(anchor, QSizeF(image.size())), image);
}

// Draws the text centred in the rectangle in the style; answers the left end
// of its last line's baseline and the drawn text's width.
struct Drawn {
    QPointF baseline;
    // Measured as a single line of the fitted text; the end icon is placed from it.
    double width = 0;
};

// The fitted string is both drawn and measured, so the width answered belongs to what is on screen
// and not to the caller's longer text. Callers need the result because the text's left end is
// known only once it has been centred.
Drawn drawCentred(QPainter& painter, std::string const& text, QRectF const& rect, TextStyle const& style)
{
    QString const shown = LumoRendererStyles::fitted(QString::fromStdString(text), rect.width(), style);
    painter.save();
    painter.setPen(style.colour);
    QPointF const baseline =
        LumoExtensions::drawCenteredInRect(shown.toStdString(), painter, rect, style.attributes);
    painter.restore();
    return {baseline, QFontMetricsF(style.attributes.font).horizontalAdvance(shown)};
}

// Draws the text from the rectangle's top in the style's alignment, as the
// print layout does.
void drawInRect(QPainter& painter, std::string const& text, QRectF const& rect, TextStyle const& style)
{
    // A narrow print frame gets here: the value column loses 66 points to the label and insets, so
    // a text column of 60 would give it a width of -6.
    if (rect.height() <= 0 || rect.width() <= 0)
        return;
    QString shown = QString::fromStdString(text);
    int flags = int(style.alignment) | Qt::AlignTop;
    if (style.wordWrap) {
        // A limit of one line or less leaves the text whole, and the clip set below cuts off what
        // does not fit.
        if (style.attributes.maximumLines > 1)
            shown = QString::fromStdString(LumoExtensions::trimToMaximumLines(text, rect, style.attributes));
        flags |= Qt::TextWordWrap;
    } else {
        shown = LumoRendererStyles::fitted(shown, rect.width(), style);
    }
    painter.save();
    // Intersecting keeps a clip the caller has already set; replacing it would let the text paint
    // outside that region. The clip also stops wrapped lines from running into the next row.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setFont(style.attributes.font);
    painter.setPen(style.colour);
    painter.drawText(rect, flags, shown);
    painter.restore();
}

// Rounds to a whole number whatever the locale: 42.4 gives "42%", 99.6 gives "100%" and 0.3 gives
// "0%".
std::string percentText(double percent)
{
    char text[32];
    auto const end = std::to_chars(text, text + sizeof text, percent, std::chars_format::fixed, 0).ptr;
    return std::string(text, end) + "%";
}

// Filling the path with a colour leaves the painter's pen and brush alone. The corners are smooth
// only if the caller has turned antialiasing on.
void fillRounded(QPainter& painter, QRectF const& rect, double radius, QColor const& colour)
{
    painter.fillPath(RoundRect::bezierPathWithRoundedRect(rect, radius), colour);
}

} // namespace

// --- cells ------------------------------------------------------------------------------

void LumoMediaObjectRenderer::drawContentInFrame(QPainter& painter, QRectF const& frame, bool fullDetail,
                                                 bool showProgress)
{
    if (mediaObject_ == nullptr)
        return;
    LumoDefaults const& defaults = LumoDefaults::sharedDefaults();
    // Facts and switches are gathered once before painting, so one drawing uses the same set
    // throughout.
    drawContent(painter, frame, fullDetail, showProgress, LumoCellFacts::fromClip(*mediaObject_, defaults),
                LumoOverlaySwitches::fromDefaults(defaults));
}

// Reads the highlight, and through it the view, but not the clip. Each part has its own fixed
// rectangle, so a missing name or timecode leaves its place blank and the other parts stay where
// they are.
void LumoMediaObjectRenderer::drawContent(QPainter& painter, QRectF const& frame, bool fullDetail, bool showProgress,
                                          LumoCellFacts const& facts, LumoOverlaySwitches const& switches) const
{
    LumoCellGeometry const geometry(frame, facts.thumbnailSize);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, geometry.backgroundRect(), geometry.backgroundRadius(), frameColour(highlighted_));

    if (std::optional<std::string> const name = facts.drawnName(); name && !name->empty())
        drawCentred(painter, *name, fullDetail ? geometry.nameRect() : geometry.lowResNameRect(),
                    LumoRendererStyles::style(fullDetail ? Style::NameFullDetail : Style::NameCompact,
                                              facts.clipColour));

    // The thumbnail, the no-image text and the badges all share this rectangle, which keeps the
    // badges on the picture and off the empty bands around it.
    QRectF const destination = geometry.destinationRect();
    // With showProgress set, a clip without a thumbnail gets no text here, which leaves the area
    // clear for the progress overlay that a separate renderer paints.
    if (facts.hasThumbnail())
        drawThumbnail(painter, destination, facts);
    else if (!showProgress)
        drawCentred(painter, lumoLocalized(NoImageKey), destination,
                    LumoRendererStyles::style(fullDetail ? Style::NoImageFullDetail : Style::NoImageCompact,
                                              facts.clipColour));

    // Compact cells stop at the name and picture, plus badges if switched on.
    if (fullDetail) {
        if (facts.duration) {
            Drawn const drawn = drawCentred(painter, *facts.duration, geometry.clipDurationRect(),
                                            LumoRendererStyles::style(Style::Timecode, facts.clipColour));
            // An unknown duration is still drawn as its dashes, but without the icon; the start
            // and end timecodes follow the same rule.
            if (*facts.duration != UnknownText) {
                QImage const& image = icon("InOutDuration");
                drawIcon(painter, image, LumoCellGeometry::durationIconAnchor(drawn.baseline, image.width()));
            }
        }
        // Asked for without the clip's colour, unlike the name and duration styles, so the start
        // and end timecodes do not pass it on.
        TextStyle const secondary = LumoRendererStyles::style(Style::SecondaryTimecode);
        if (facts.startTimecode) {
            Drawn const drawn = drawCentred(painter, *facts.startTimecode, geometry.clipStartTimecodeRect(), secondary);
            if (*facts.startTimecode != UnknownText) {
                QImage const& image = icon("InOutStart");
                drawIcon(painter, image, LumoCellGeometry::startIconAnchor(drawn.baseline, image.width()));
            }
        }
        if (facts.endTimecode) {
            Drawn const drawn = drawCentred(painter, *facts.endTimecode, geometry.clipEndTimecodeRect(), secondary);
            // This icon stands after the text, so its place depends on the text's width; the other
            // two are placed by their own icon's width.
            if (*facts.endTimecode != UnknownText)
                drawIcon(painter, icon("InOutEnd"), LumoCellGeometry::endIconAnchor(drawn.baseline, drawn.width));
        }
    }

    // Painted last so that the badges lie over both the picture and its ring.
    if (facts.hasThumbnail() && switches.overlay)
        drawOverlays(painter, destination, fullDetail, facts, switches);
    painter.restore();
}

// The picture and the ring are separate steps: when the image is null but the facts report a
// thumbnail, the ring in the status colour is still drawn.
void LumoMediaObjectRenderer::drawThumbnail(QPainter& painter, QRectF const& destination,
                                            LumoCellFacts const& facts) const
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Sets the opacity outright, so one the caller put on the painter does not reach the picture
    // or ring. Fading a whole cell has to be done another way, such as on a finished rendering.
    painter.setOpacity(1.0);
    if (!facts.thumbnail.isNull())
        painter.drawImage(destination, facts.thumbnail);
    // The stroke is centred on its path, so a width of 2.25 reaches 1.125 to each side of the
    // outline rectangle.
    QPen pen(facts.statusColour, LumoCellGeometry::OutlineWidth);
    painter.setPen(pen);
    // drawPath also fills with the current brush, which would cover the picture just drawn.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(RoundRect::bezierPathWithRoundedRect(LumoCellGeometry::outlineRect(destination),
                                                          LumoCellGeometry::OutlineRadius));
    painter.restore();
}

// The virtual kind() is what lets the disc, list and card renderers get different badges while
// sharing all the drawing code. Where two badges overlap, the later one in the plan is on top.
void LumoMediaObjectRenderer::drawOverlays(QPainter& painter, QRectF const& container, bool fullDetail,
                                           LumoCellFacts const& facts, LumoOverlaySwitches const& switches) const
{
    for (LumoBadge const& badge : LumoBadgePlan::badges(facts, kind(), fullDetail, switches))
        drawMetadataOverlayString(painter, badge, container);
}

// The text is measured first, since the badge's width follows from it.
void LumoMediaObjectRenderer::drawMetadataOverlayString(QPainter& painter, LumoBadge const& badge,
                                                        QRectF const& container)
{
    TextStyle const style = LumoRendererStyles::style(Style::Badge);
    double const width = QFontMetricsF(style.attributes.font).horizontalAdvance(QString::fromStdString(badge.text));
    QRectF const rect = LumoCellGeometry::metadataOverlayRect(container, width, badge.position);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, LumoCellGeometry::metadataOverlayFillRect(rect), LumoCellGeometry::BadgeRadius,
                badge.background.value_or(LumoRendererStyles::badgeBackground()));
    // Centred in the badge's exact rectangle, not the rounded one that is filled. A text 30 wide
    // has a badge of 34 by 11, and the inset of 1 leaves it 32 by 9, so it still fits.
    drawCentred(painter, badge.text, rect.adjusted(1, 1, -1, -1), style);
    painter.restore();
}

QColor LumoMediaObjectRenderer::frameColour(bool highlighted) const
{
    return highlighted ? selectedFrameColour() : deselectedFrameColour();
}

// Without a view the inactive highlight is used. A view that has been set must still be alive, as
// the pointer is followed here.
QColor LumoMediaObjectRenderer::selectedFrameColour() const
{
    bool const active = view_ != nullptr && view_->drawCellsActive();
    return QGuiApplication::palette().color(active ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
}

// The colour is translucent, so whatever lies under the cell shows through its background.
QColor LumoMediaObjectRenderer::deselectedFrameColour()
{
    QColor colour = LumoRendererStyles::lightGrey();
    colour.setAlphaF(0.15f);
    return colour;
}

// --- printing ---------------------------------------------------------------------------

void LumoMediaObjectRenderer::printContentInFrame(QPainter& painter, QRectF const& frame)
{
    if (mediaObject_ == nullptr)
        return;
    LumoDefaults const& defaults = LumoDefaults::sharedDefaults();
    printContent(painter, frame, LumoCellFacts::fromClip(*mediaObject_, defaults),
                 LumoOverlaySwitches::fromDefaults(defaults));
}

// The image column is 180 wide whatever the frame, which makes the geometry's scale exactly 1; the
// text gets the rest. A frame of 500 by 120 splits into 180 and 320.
void LumoMediaObjectRenderer::printContent(QPainter& painter, QRectF const& frame, LumoCellFacts const& facts,
                                           LumoOverlaySwitches const& switches) const
{
    QRectF const imageColumn(frame.x(), frame.y(), 180, frame.height());
    QRectF const textColumn(frame.x() + 180, frame.y(), frame.width() - 180, frame.height());
    QRectF destination = LumoCellGeometry(imageColumn, facts.thumbnailSize).destinationRect();
    // The geometry places the picture for a cell with text under it. Here it is moved, at the same
    // size, to the middle of the row: 90 high in a frame of 120 starts 15 down.
    destination.moveTop(frame.y() + (frame.height() - destination.height()) / 2);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (facts.hasThumbnail()) {
        drawThumbnail(painter, destination, facts);
        // Print has no compact form, so the badges are planned at full detail.
        if (switches.overlay)
            drawOverlays(painter, destination, true, facts, switches);
    } else {
        drawCentred(painter, lumoLocalized(NoImageKey), destination, LumoRendererStyles::style(Style::PrintNoImage));
    }
    // The rows are measured in the font of the style that draws multi-line values; another font
    // would make the comment's height disagree with its drawn lines.
    TextStyle const lines = LumoRendererStyles::style(Style::PrintValueLines);
    LumoFontTextMeasure const measure(lines.attributes.font);
    printTextContent(painter, LumoPrintRows::forFacts(facts, textColumn.size(), measure), textColumn);
    painter.restore();
}

// Centres the block of rows in the frame: 33 points of rows in a height of 99 start 33 down. Rows
// taller than the frame extend equally beyond its top and bottom.
void LumoMediaObjectRenderer::printTextContent(QPainter& painter, std::vector<LumoPrintRow> const& rows,
                                               QRectF const& frame)
{
    double total = 0;
    for (LumoPrintRow const& row : rows)
        total += row.height;
    double y = frame.y() + (frame.height() - total) / 2;
    double const labelX = frame.x();
    double const valueX = frame.x() + LumoPrintRows::LabelWidth + LumoPrintRows::ValueInset;
    // Takes off 50 + 2 * 8 = 66, the same amount as CommentWidthLoss, so a text column of 320
    // leaves 254. The two must change together, or comments wrap differently from how they were
    // measured.
    double const valueWidth = frame.width() - LumoPrintRows::LabelWidth - 2 * LumoPrintRows::ValueInset;
    TextStyle const label = LumoRendererStyles::style(Style::PrintLabel);
    TextStyle const oneLine = LumoRendererStyles::style(Style::PrintValueOneLine);
    for (LumoPrintRow const& row : rows) {
        // A row left no height has no room for its value: its label is
        // not drawn over the next row's.
        if (row.height > 0) {
            drawInRect(painter, row.label, QRectF(labelX, y, LumoPrintRows::LabelWidth, LumoPrintRows::RowHeight),
                       label);
            QRectF const value(valueX, y, valueWidth, row.height);
            if (row.height > LumoPrintRows::RowHeight) {
                // The line limit follows from the height: a row of 33 allows 3 lines.
                int const count = int(std::floor(row.height / LumoPrintRows::RowHeight));
                drawInRect(painter, row.text, value, LumoRendererStyles::style(Style::PrintValueLines, {}, count));
            } else {
                drawInRect(painter, row.text, value, oneLine);
            }
        }
        y += row.height;
    }
}

// --- progress ---------------------------------------------------------------------------

LumoMediaObjectProgressRenderer& LumoMediaObjectProgressRenderer::renderer()
{
    // Never released: cells draw with it until the process ends.
    static auto* const shared = new LumoMediaObjectProgressRenderer;
    return *shared;
}

// Uses the clip set on this renderer, which is a shared instance, so it has to be set again before
// drawing another clip's progress.
void LumoMediaObjectProgressRenderer::drawProgressInFrame(QPainter& painter, QRectF const& frame, bool fullDetail,
                                                          float percentage)
{
    if (mediaObject() == nullptr)
        return;
    drawProgress(painter, frame, fullDetail, percentage,
                 LumoCellFacts::fromClip(*mediaObject(), LumoDefaults::sharedDefaults()));
}

// The label decides the form. With None nothing is painted, not even the dark box.
void LumoMediaObjectProgressRenderer::drawProgress(QPainter& painter, QRectF const& frame, bool fullDetail,
                                                   float percentage, LumoCellFacts const& facts) const
{
    LumoProgressLabel const label = LumoProgressLabel::forFacts(facts);
    if (label.form == LumoProgressLabel::Form::None)
        return;
    LumoCellGeometry::ProgressRows const rows = LumoCellGeometry(frame, facts.thumbnailSize).progressRows();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, rows.box, rows.boxRadius, QColor::fromRgbF(0, 0, 0, 0.3f));
    TextStyle const text =
        LumoRendererStyles::style(fullDetail ? Style::ProgressFullDetail : Style::ProgressCompact);
    // Queued work shows its text at both detail levels and ignores the percentage. Otherwise a
    // percentage of zero or less leaves just the box, and compact cells get the bar without the
    // texts.
    if (label.form == LumoProgressLabel::Form::QueuedOnly) {
        drawCentred(painter, label.text, rows.above, text);
    } else if (percentage > 0) {
        // Nearly opaque white is passed here in place of the bar's own light grey, to stand out on
        // the dark box.
        LumoEmbeddedProgressBar::drawInRect(painter, rows.barRect, percentage, QColor::fromRgbF(1, 1, 1, 0.85f));
        if (fullDetail) {
            drawCentred(painter, percentText(percentage), rows.below, text);
            drawCentred(painter, label.text, rows.above, text);
        }
    }
    painter.restore();
}

QColor LumoEmbeddedProgressBar::colour()
{
    return LumoRendererStyles::lightGrey();
}

void LumoEmbeddedProgressBar::drawInRect(QPainter& painter, QRectF const& rect, float percent)
{
    drawInRect(painter, rect, percent, colour());
}

void LumoEmbeddedProgressBar::drawInRect(QPainter& painter, QRectF const& rect, float percent, QColor const& colour)
{
    // A line of the bar's width with round caps, filled as the shape it
    // strokes, so that a zero-length line still shows its dot.
    QLineF const line = LumoCellGeometry::progressBarLine(rect, percent);
    // The caps add half the height at each end. With half at 6, a line from x = 10 to 50 becomes a
    // shape from 4 to 56, and a line of no length becomes a 12 by 12 circle. The height has to
    // agree with LumoCellGeometry::ProgressBarHeight, from which the line is worked out.
    double const half = height() / 2.0;
    QRectF const shape(line.x1() - half, line.y1() - half, line.x2() - line.x1() + 2 * half, 2 * half);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, shape, half, colour);
    painter.restore();
}
