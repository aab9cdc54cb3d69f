// The text column of a clip's print layout: label and value rows, 11 points
// each, the comment given what height remains (whole lines of it, no more
// than its text needs). Text is measured through LumoTextMeasure, so the
// rows are worked out without fonts in tests.
#pragma once

#include "ConverterApplication/interface/renderers/LumoCellFacts.h"

#include <QFont>
#include <QSizeF>

#include <string>
#include <vector>

class LumoTextMeasure {
public:
    virtual ~LumoTextMeasure() = default;
    // The height of the text laid out in lines of the width, with room for
    // at most the height given (more when the text needs it).
    virtual double heightOfText(std::string const& text, double width, double height) const = 0;
};

// The measure of a font's metrics, word-wrapped.
class LumoFontTextMeasure : public LumoTextMeasure {
public:
    explicit LumoFontTextMeasure(QFont font) : font_(std::move(font)) {}
    double heightOfText(std::string const& text, double width, double height) const override;

private:
    QFont font_;
};

struct LumoPrintRow {
    std::string label;
    std::string text;
    double height = 0;

    friend bool operator==(LumoPrintRow const&, LumoPrintRow const&) = default;
};

class LumoPrintRows {
public:
    static constexpr double RowHeight = 11;
    // The label column's width, and the value's inset on each side.
    static constexpr double LabelWidth = 50;
    static constexpr double ValueInset = 8;
    // What the comment's measured width is short of the column's.
    static constexpr double CommentWidthLoss = 66;

    // "Filename:" always; the others only with a text.
    static std::vector<LumoPrintRow> forFacts(LumoCellFacts const& facts, QSizeF const& textColumn,
                                              LumoTextMeasure const& measure);
};
