/*
 * Turns a clip's facts into print rows: the filename first, then the facts that have text, in a
 * fixed order. Rows start one line high, and the comment is resized last because its room depends
 * on how many others there are.
 */
#include "ConverterApplication/interface/renderers/LumoPrintRows.h"

#include "ConverterApplication/core/media/clips/LumoClipStatusTransformer.h"

#include <QFontMetricsF>
#include <QString>

#include <algorithm>
#include <cmath>

double LumoFontTextMeasure::heightOfText(std::string const& text, double width, double height) const
{
    QRectF const room(0, 0, std::max(width, 0.0), std::max(height, 0.0));
    return QFontMetricsF(font_).boundingRect(room, Qt::TextWordWrap, QString::fromStdString(text)).height();
}

std::vector<LumoPrintRow> LumoPrintRows::forFacts(LumoCellFacts const& facts, QSizeF const& textColumn,
                                                  LumoTextMeasure const& measure)
{
    std::optional<std::string> const code = facts.status.present() ? facts.status.text : std::nullopt;
    std::optional<std::string> const status = LumoClipStatusTransformerForListView::classTransformedValue(code);
    struct Entry {
        char const* label;
        std::optional<std::string> const* text;
    };
    // Pointing at the optionals avoids copies and lets the loop recognise the comment by its
    // address.
    Entry const entries[] = {
        {"Title:", &facts.title},           {"Creator:", &facts.creator},     {"Comment:", &facts.comment},
        {"Status:", &status},               {"Source:", &facts.sourceName},   {"Duration:", &facts.duration},
        {"Video:", &facts.videoSummary},    {"Audio:", &facts.audioSummary},
    };
    std::vector<LumoPrintRow> rows{{"Filename:", facts.filename, RowHeight}};
    // Zero can stand for no comment because the filename always holds index 0.
    std::size_t comment = 0;
    for (Entry const& entry : entries) {
        if (!*entry.text || (*entry.text)->empty())
            continue;
        if (entry.text == &facts.comment)
            comment = rows.size();
        rows.push_back({entry.label, **entry.text, RowHeight});
    }
    if (comment != 0) {
        // With a column 60 high and three other rows, 60 - 33 leaves 27, or two whole lines. A
        // comment measured at 40 gets 22, one measured at 11 keeps 11. Without room for a line its
        // height is 0, but the row stays listed.
        double const available = textColumn.height() - RowHeight * double(rows.size() - 1);
        double const lines = std::max(0.0, std::floor(available / RowHeight));
        double const laidOut =
            measure.heightOfText(rows[comment].text, textColumn.width() - CommentWidthLoss, std::max(available, 0.0));
        rows[comment].height = std::max(0.0, std::min(laidOut, lines * RowHeight));
    }
    return rows;
}
