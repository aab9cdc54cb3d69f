// Fitting a text to the room a view has for it: cut to a width with an
// ellipsis, trimmed to a number of lines, or drawn centred in a rectangle.
// Texts are UTF-8; characters are counted as UTF-16 units, and a cut never
// splits a surrogate pair.
#pragma once

#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QRectF>

#include <string>

namespace LumoExtensions {

// The attributes a text is laid out with.
struct TextAttributes {
    QFont font;
    // The paragraph style's maximum line height; 0 for none.
    double maximumLineHeight = 0;
    // "MaximumLinesAttribute": the most lines trimToMaximumLines keeps; 1 or
    // less keeps every line.
    int maximumLines = 0;
};

// The text less as many characters at its end as it takes for it and an
// ellipsis to fit the width, followed by the ellipsis (also when nothing had
// to go).
std::string truncateToWidth(std::string const& text, double width, TextAttributes const& attributes);

// The text laid out in lines of the rectangle's width, as many as fit its
// height (a height below maximumLines x maximumLineHeight stretched to one
// line more than that) but at most maximumLines; when the text goes on past
// the last line, its last two characters there and everything after become an
// ellipsis.
std::string trimToMaximumLines(std::string const& text, QRectF const& rect, TextAttributes const& attributes);

// Draws the trimmed text with the painter's pen in a rectangle of its size
// (at most the given one's) centred in the given one, on whole pixels; the
// answer is the baseline of its last line at the text's left edge.
QPointF drawCenteredInRect(
    std::string const& text, QPainter& painter, QRectF const& rect, TextAttributes const& attributes);

} // namespace LumoExtensions
