#include "ConverterLibrary/Drawing/LumoTextLayout.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace LumoExtensions {

namespace {

QChar const Ellipsis(0x2026);

// Removes the last character, both units of a surrogate pair.
void chopCharacter(QString& text)
{
    int count = 1;
    if (text.size() >= 2 && text.back().isLowSurrogate() && text.at(text.size() - 2).isHighSurrogate())
        count = 2;
    text.chop(count);
}

struct LaidOutText {
    std::unique_ptr<QTextLayout> layout;
    // The index after the last line, the widest line and the lines' height.
    int end = 0;
    qreal width = 0;
    qreal height = 0;
};

// Lays the text out in lines of the width, each the font's line spacing high
// (or the maximum line height when that is less), while another whole line
// fits the height (<= 0: any height) and the lines are fewer than maxLines
// (<= 0: any number).
LaidOutText layOut(QString const& text, TextAttributes const& attributes, qreal width, qreal height, int maxLines)
{
    LaidOutText result;
    result.layout = std::make_unique<QTextLayout>(text, attributes.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    result.layout->setTextOption(option);
    qreal lineHeight = QFontMetricsF(attributes.font).lineSpacing();
    if (attributes.maximumLineHeight > 0)
        lineHeight = std::min(lineHeight, qreal(attributes.maximumLineHeight));
    result.layout->beginLayout();
    for (int lines = 0; maxLines <= 0 || lines < maxLines; ++lines) {
        if (height > 0 && result.height + lineHeight > height)
            break;
        QTextLine line = result.layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, result.height));
        result.height += lineHeight;
        result.width = std::max(result.width, line.naturalTextWidth());
        result.end = line.textStart() + line.textLength();
    }
    result.layout->endLayout();
    return result;
}

QString trimmed(QString text, QRectF const& rect, TextAttributes const& attributes)
{
    int const maxLines = attributes.maximumLines;
    if (maxLines <= 1)
        return text;
    qreal height = rect.height();
    int const lineHeight = static_cast<int>(attributes.maximumLineHeight);
    // A rectangle too low for the lines asked for gets room for one more.
    if (lineHeight > 0 && height < lineHeight * maxLines)
        height = lineHeight * (maxLines + 1);
    int const end = layOut(text, attributes, rect.width(), height, maxLines).end;
    if (end < text.size()) {
        int from = std::max(0, end - 2);
        if (from > 0 && text.at(from).isLowSurrogate() && text.at(from - 1).isHighSurrogate())
            --from;
        text.truncate(from);
        text.append(Ellipsis);
    }
    return text;
}

} // namespace

std::string truncateToWidth(std::string const& text, double width, TextAttributes const& attributes)
{
    QFontMetricsF const metrics(attributes.font);
    qreal const ellipsisWidth = metrics.horizontalAdvance(Ellipsis);
    QString remaining = QString::fromStdString(text);
    while (!remaining.isEmpty() && metrics.horizontalAdvance(remaining) + ellipsisWidth > width)
        chopCharacter(remaining);
    remaining.append(Ellipsis);
    return remaining.toStdString();
}

std::string trimToMaximumLines(std::string const& text, QRectF const& rect, TextAttributes const& attributes)
{
    return trimmed(QString::fromStdString(text), rect, attributes).toStdString();
}

QPointF drawCenteredInRect(
    std::string const& text, QPainter& painter, QRectF const& rect, TextAttributes const& attributes)
{
    QString const fitted = trimmed(QString::fromStdString(text), rect, attributes);
    LaidOutText const laidOut = layOut(fitted, attributes, rect.width(), 0, 0);
    qreal const width = std::min(laidOut.width, rect.width());
    qreal const height = std::min(laidOut.height, rect.height());
    // Centred, then out to whole pixels on every side.
    qreal const left = std::floor(rect.x() + (rect.width() - width) / 2);
    qreal const top = std::floor(rect.y() + (rect.height() - height) / 2);
    qreal const right = std::ceil(rect.x() + (rect.width() + width) / 2);
    qreal const bottom = std::ceil(rect.y() + (rect.height() + height) / 2);
    QRectF const drawn(left, top, right - left, bottom - top);

    painter.save();
    painter.setClipRect(drawn, Qt::IntersectClip);
    laidOut.layout->draw(&painter, drawn.topLeft());
    painter.restore();
    return {drawn.x(), drawn.y() + std::round(drawn.height()) - QFontMetricsF(attributes.font).descent()};
}

} // namespace LumoExtensions
