/*
 * Answers a style name with the font, colour, alignment and line limits to draw with, looked up in
 * one constant table, and shortens a text to a width for a given style. The two are used in turn:
 * style() gives the record and fitted() measures with that record's font, so a shortened text
 * suits the width only if it is then drawn with the same record. Nothing is kept between calls.
 */
#include "ConverterApplication/interface/renderers/LumoRendererStyles.h"

#include <QFontMetricsF>

namespace LumoRendererStyles {

namespace {

QFont font(int size, bool bold)
{
    QFont made(QStringLiteral("DejaVu Sans"));
    made.setPixelSize(size);
    made.setBold(bold);
    return made;
}

QColor white(double level, double alpha = 1.0)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

struct Row {
    Style style;
    bool bold;
    int size;
    // The colour when none is given, and whether a given one replaces it.
    QColor (*colour)();
    // False keeps the row's own colour even when the caller passes one, as for badges and progress
    // texts.
    bool takesColour;
    Qt::Alignment alignment;
    bool wordWrap;
    double maximumLineHeight;
    int maximumLines;
};

QColor black() { return Qt::black; }
QColor badgeText() { return white(1.0, 0.9); }
QColor progressText() { return white(1.0, 0.85); }

// One row for each enumerator; the lookup goes by the style field, so the rows' order is free.
Row const Rows[] = {
    {Style::NameFullDetail, true, SmallSystemFontSize, black, true, Qt::AlignHCenter, false, 0, 1},
    {Style::NameCompact, true, LabelFontSize, black, true, Qt::AlignHCenter, true, 10, 2},
    {Style::NoImageFullDetail, true, SmallSystemFontSize, black, true, Qt::AlignHCenter, false, 0, 0},
    {Style::NoImageCompact, true, LabelFontSize, black, true, Qt::AlignHCenter, true, 10, 0},
    {Style::Timecode, false, SmallSystemFontSize, black, true, Qt::AlignHCenter, false, 10, 0},
    {Style::SecondaryTimecode, false, MiniSystemFontSize, darkGrey, true, Qt::AlignHCenter, false, 10, 0},
    {Style::Badge, false, MiniSystemFontSize, badgeText, false, Qt::AlignHCenter, false, 10, 0},
    {Style::ProgressFullDetail, true, SmallSystemFontSize, progressText, false, Qt::AlignHCenter, false, 0, 1},
    {Style::ProgressCompact, true, LabelFontSize, progressText, false, Qt::AlignHCenter, true, 10, 2},
    {Style::PrintLabel, true, PrintFontSize, black, false, Qt::AlignRight, false, 0, 0},
    {Style::PrintValueOneLine, false, PrintFontSize, black, false, Qt::AlignLeft, false, 0, 0},
    {Style::PrintValueLines, false, PrintFontSize, black, false, Qt::AlignLeft, true, 0, 0},
    {Style::PrintNoImage, true, PrintFontSize, black, false, Qt::AlignHCenter, false, 0, 0},
};

} // namespace

QFont regularFont(int size) { return font(size, false); }
QFont boldFont(int size) { return font(size, true); }
QColor lightGrey() { return white(2.0 / 3.0); }
QColor grey() { return white(0.5); }
QColor darkGrey() { return white(1.0 / 3.0); }
QColor badgeBackground() { return white(0.0, 0.6); }

TextStyle style(Style which, std::optional<QColor> const& colour, int lines)
{
    for (Row const& row : Rows) {
        if (row.style != which)
            continue;
        TextStyle made;
        made.attributes.font = font(row.size, row.bold);
        made.attributes.maximumLineHeight = row.maximumLineHeight;
        // The caller's count reaches PrintValueLines alone; other styles ignore it and use the
        // row's.
        made.attributes.maximumLines = which == Style::PrintValueLines ? lines : row.maximumLines;
        // An invalid QColor counts as none: NameCompact with QColor() still comes out black.
        made.colour = row.takesColour && colour && colour->isValid() ? *colour : row.colour();
        made.alignment = row.alignment;
        made.wordWrap = row.wordWrap;
        return made;
    }
    // Reached for a style without a row: default font, centred, no wrap, invalid colour.
    return {};
}

QString fitted(QString const& text, double width, TextStyle const& style)
{
    // Wrapping text stays whole, since breaking it into lines is left to the layout.
    if (style.wordWrap)
        return text;
    return QFontMetricsF(style.attributes.font).elidedText(text, Qt::ElideMiddle, width);
}

} // namespace LumoRendererStyles
