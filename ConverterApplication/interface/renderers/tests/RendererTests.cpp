// The clip renderers: the cell's geometry, badge plans, progress labels and
// print rows as tables without drawing; then the drawing itself on images,
// read where a drawing rule shows in the pixels.
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/media/clips/LumoOmbraClipMedia.h"
#include "ConverterApplication/interface/renderers/LumoCellGeometry.h"
#include "ConverterApplication/interface/renderers/LumoProgressLabel.h"
#include "ConverterApplication/interface/renderers/LumoRendererFactory.h"
#include "ConverterApplication/interface/renderers/LumoRendererStyles.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/store/settings/tests/TestHome.h"
#include "ConverterApplication/core/support/LumoLocalized.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Foundation::Dictionary;
using Foundation::Value;

namespace {

QSizeF const FourThree(640, 480);
QSizeF const SixteenNine(1920, 1080);
// At a side of 180 the cell's lengths have scale 1, so expected values can be written as they are;
// the 100-point cell multiplies them by 100/180.
QRectF const FullCell(0, 0, 180, 180);
QRectF const CompactCell(0, 0, 100, 100);

// Compares position and size within 1e-9, since lengths scaled by 100/180 have no exact binary
// form and can differ in the last bits with the order of calculation. The text names the table row
// in a failure.
void expectRect(QRectF const& actual, QRectF const& expected, std::string const& what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9) << what;
}

// A clip with a thumbnail that the renderers draw badges over, and
// nothing else.
LumoCellFacts plainFacts()
{
    LumoCellFacts facts;
    facts.thumbnailSize = FourThree;
    facts.isSupportedWithoutOverride = true;
    return facts;
}

// Opaque white makes translucent drawing readable as plain numbers: black at alpha 0.6 over it
// leaves 255 x 0.4 = 102 in each channel.
QImage whiteImage(QSize size = QSize(180, 180))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// The tolerance is per channel and inclusive, to absorb rounding in blending; alpha is not
// compared. Where a test expects a colour to be absent, a wider tolerance makes that check
// stricter.
bool near(QColor const& colour, int red, int green, int blue, int tolerance = 3)
{
    return std::abs(colour.red() - red) <= tolerance && std::abs(colour.green() - green) <= tolerance &&
           std::abs(colour.blue() - blue) <= tolerance;
}

std::string describe(QColor const& colour)
{
    return std::to_string(colour.red()) + "," + std::to_string(colour.green()) + "," + std::to_string(colour.blue()) +
           "," + std::to_string(colour.alpha());
}

} // namespace

// GoogleTest finds this by argument-dependent lookup in the row type's own namespace, the global
// one, so it has to stand outside the unnamed namespace. Texts are cut to 12 characters, which
// keeps a 2000-character comment from flooding a failure message.
void PrintTo(LumoPrintRow const& row, std::ostream* out)
{
    *out << "{" << row.label << " " << row.text.substr(0, 12) << (row.text.size() > 12 ? "..." : "") << " "
         << row.height << "}";
}

// Runs one set of checks over frames of several sizes and positions. The picture's rectangles are
// given per case, while the text rows are derived from the drawing area with fixed point offsets,
// so a row height that began to scale with the frame would fail in the compact case.
TEST(CellGeometry, RectanglesScaleWithTheFrameWhileTextRowsKeepTheirPoints)
{
    double const s = 100.0 / 180.0;
    struct Case {
        char const* what;
        QRectF frame;
        QSizeF thumbnail;
        QRectF area;
        QRectF destination;
        double radius;
    };
    QRectF const compactArea(4 * s, 4 * s, 100 - 8 * s, 100 - 8 * s);
    // The picture gets the upper three quarters of the area, less 6 scaled points on each side. In
    // the full cell that is 172 x 0.75 = 129 high, less 12, so 117.
    QRectF const compactImage(compactArea.x(), compactArea.y(), compactArea.width(), 0.75 * compactArea.height());
    QRectF const compactInset = compactImage.adjusted(6 * s, 6 * s, -6 * s, -6 * s);
    // A wide picture keeps its width and is centred in height: 16:9 at 160 wide is 90 high, so its
    // top is 10 + (117 - 90) / 2 = 23.5. A picture that would be higher than 117, such as 4:3 with
    // 120, takes the whole 160 x 117, and so does a size with a zero side.
    Case const cases[] = {
        {"4:3 fits as it is", FullCell, FourThree, {4, 4, 172, 172}, {10, 10, 160, 117}, 10},
        {"16:9 letterboxed", FullCell, SixteenNine, {4, 4, 172, 172}, {10, 23.5, 160, 90}, 10},
        {"no thumbnail", FullCell, {}, {4, 4, 172, 172}, {10, 10, 160, 117}, 10},
        {"no height is no thumbnail", FullCell, {640, 0}, {4, 4, 172, 172}, {10, 10, 160, 117}, 10},
        {"no width is no thumbnail", FullCell, {0, 480}, {4, 4, 172, 172}, {10, 10, 160, 117}, 10},
        {"taller than wide is never narrowed", FullCell, {480, 640}, {4, 4, 172, 172}, {10, 10, 160, 117}, 10},
        {"moved frame", {200, 40, 180, 180}, FourThree, {204, 44, 172, 172}, {210, 50, 160, 117}, 10},
        {"compact, no thumbnail", CompactCell, {}, compactArea, compactInset, 10 * s},
    };
    for (Case const& c : cases) {
        LumoCellGeometry const geometry(c.frame, c.thumbnail);
        expectRect(geometry.drawingArea(), c.area, c.what);
        expectRect(geometry.backgroundRect(), c.area.adjusted(-1, -1, 1, 1), c.what);
        EXPECT_NEAR(geometry.backgroundRadius(), c.radius, 1e-9) << c.what;
        expectRect(geometry.destinationRect(), c.destination, c.what);
        // The text rows keep their heights and insets in points.
        QRectF const a = c.area;
        // For the full cell the area ends at 176, which puts the name at y 132, the start and end
        // timecodes at 146.2 and the duration at 160.6.
        expectRect(geometry.nameRect(), {a.x() + 4, a.bottom() - 44, a.width() - 8, 16}, c.what);
        expectRect(geometry.lowResNameRect(), {a.x() + 2, a.y() + 0.75 * a.height(), a.width() - 4, 0.25 * a.height()},
                   c.what);
        expectRect(geometry.clipStartTimecodeRect(), {a.x(), a.bottom() - 29.8, a.width() / 2, 16}, c.what);
        expectRect(geometry.clipEndTimecodeRect(), {a.center().x(), a.bottom() - 29.8, a.width() / 2, 16}, c.what);
        expectRect(geometry.clipDurationRect(), {a.x() + a.width() / 4, a.bottom() - 15.4, a.width() / 2, 16}, c.what);
    }

    // The icons sit before the duration and start texts, after the end text.
    QPointF const baseline(50, 100);
    // The icon's right edge stays 2 points before the text: 50 - 11 - 2 = 37.
    EXPECT_EQ(LumoCellGeometry::durationIconAnchor(baseline, 11), QPointF(37, 98));
    EXPECT_EQ(LumoCellGeometry::startIconAnchor(baseline, 5), QPointF(43, 99));
    // The second argument is the text's width here, not the icon's: 50 + 40 + 4 = 94.
    EXPECT_EQ(LumoCellGeometry::endIconAnchor(baseline, 40), QPointF(94, 99));
    // The anchor is the icon's lower left corner, so a height of 7 lifts the top from 98 to 91.
    EXPECT_EQ(LumoCellGeometry::iconRect(QPointF(37, 98), QSizeF(11, 7)), QRectF(37, 91, 11, 7));
    expectRect(LumoCellGeometry::outlineRect({10, 10, 160, 117}), {9.25, 8.75, 161.5, 119.5}, "outline");
}

TEST(CellGeometry, BadgesTakeTheirPlaceInTheContainerAndStayElevenPointsHigh)
{
    QRectF const container(10, 23.5, 160, 90);
    double const tw = 30;
    // With a text 30 wide the badge is 34 wide, so the columns start at 12, 75 and 134, and a
    // badge in the last one ends 2 points before the container's right edge at 170. The lowest row
    // starts at 101.5.
    double const left = 12, top = 25.5, centre = 10 + 2 + (160 - tw - 4) / 2, right = 10 + 160 - tw - 6,
                 bottom = 23.5 + 90 - 12;
    struct Case {
        int position;
        double x, y;
    };
    // A second row lies 13 points from the first: the badge's 11 and a gap of 2. Numbers outside 0
    // to 10, here 11 and -1, fall back to the place of 0.
    Case const cases[] = {
        {0, left, top},          {1, left, top + 13},     {2, centre, top},    {3, right, top},
        {4, right, top + 13},    {5, left, bottom},       {6, right, bottom},  {7, right, bottom - 13},
        {8, left, bottom - 13},  {9, centre, bottom},     {10, centre, bottom - 13},
        {11, left, top},         {-1, left, top},
    };
    for (Case const& c : cases)
        expectRect(LumoCellGeometry::metadataOverlayRect(container, tw, c.position), {c.x, c.y, tw + 4, 11},
                   "position " + std::to_string(c.position));
    // A compact cell's badges are no smaller.
    LumoCellGeometry const compact(CompactCell, FourThree);
    EXPECT_EQ(LumoCellGeometry::metadataOverlayRect(compact.destinationRect(), tw, 0).size(), QSizeF(tw + 4, 11));
    // What is filled: the origin truncated, the size rounded.
    EXPECT_EQ(LumoCellGeometry::metadataOverlayFillRect({12.7, 25.5, 33.4, 11}), QRectF(12, 25, 33, 11));
    // Rounding the origin would give 26 for 25.9, and truncating the width would give 33 for 33.6,
    // so this pair tells the two rules apart.
    EXPECT_EQ(LumoCellGeometry::metadataOverlayFillRect({12.2, 25.9, 33.6, 11}), QRectF(12, 25, 34, 11));
}

TEST(CellGeometry, ProgressRowsAreFourteenPointFourScaledApartAndTheBarNeverShorterThanItsDot)
{
    struct Case {
        char const* what;
        QRectF frame;
        QRectF bar;
        double step;
        QRectF box;
        QRectF barRect;
    };
    double const s = 100.0 / 180.0;
    LumoCellGeometry const compact(CompactCell, SixteenNine);
    QRectF const r = compact.destinationRect().adjusted(5 * s, 0, -5 * s, 0);
    QRectF const compactBar(r.x() + 10 * s, r.center().y() - 6 * s, r.width() - 20 * s, 12 * s);
    // The box is the union of the three rows, grown by 8 at the sides and 6 at top and bottom. In
    // the full cell the rows run from 48.1 to 88.9, so the box runs from 42.1 to 94.9 and, taken
    // to whole pixels, from 42 to 95: a height of 53.
    QRectF const compactUnion = compactBar.adjusted(0, -14.4 * s, 0, 14.4 * s).adjusted(-8 * s, -6 * s, 8 * s, 6 * s);
    // The rectangle the bar is drawn in keeps a height of 12 points before it is grown to whole
    // pixels, even in the compact cell, where the row itself shrinks to 12 x 100 / 180 = 6.67. In
    // the full cell 62.5 to 74.5 becomes 62 to 75.
    Case const cases[] = {
        // D {10, 23.5, 160, 90}; R {15, 23.5, 150, 90}.
        {"full detail", FullCell, {25, 62.5, 130, 12}, 14.4, {17, 42, 146, 53}, {25, 62, 130, 13}},
        {"compact", CompactCell, compactBar, 14.4 * s, QRectF(compactUnion.toAlignedRect()),
         QRectF(QRectF(compactBar.x(), r.center().y() - 6, compactBar.width(), 12).toAlignedRect())},
    };
    for (Case const& c : cases) {
        LumoCellGeometry::ProgressRows const rows = LumoCellGeometry(c.frame, SixteenNine).progressRows();
        expectRect(rows.bar, c.bar, c.what);
        expectRect(rows.above, c.bar.translated(0, -c.step), c.what);
        expectRect(rows.below, c.bar.translated(0, c.step), c.what);
        expectRect(rows.box, c.box, c.what);
        expectRect(rows.barRect, c.barRect, c.what);
    }

    QRectF const rect(0, 0, 120, 12);
    struct Bar {
        double percent;
        double end;
    };
    // The line's ends lie half the bar's height inside it, so 50% of 120 ends at 60 - 6 = 54 and
    // 100% at 114. At 5% the same sum gives 0, which is held at the start, 6. A NaN compares false
    // with any bound, so a plain clamp would let it through.
    Bar const bars[] = {{0, 6}, {50, 54}, {100, 114}, {150, 114}, {-5, 6}, {std::nan(""), 6}, {5, 6}};
    for (Bar const& bar : bars) {
        QLineF const line = LumoCellGeometry::progressBarLine(rect, bar.percent);
        EXPECT_EQ(line.p1(), QPointF(6, 6)) << bar.percent;
        EXPECT_EQ(line.p2(), QPointF(bar.end, 6)) << bar.percent;
    }
}

// Plans are compared index by index, so the right badges in another order fail too. The facts are
// built first, and the table pairs them with a renderer kind, a detail level and switches.
TEST(BadgePlan, FollowsTheTableByKindDetailAndSwitchesInDrawingOrder)
{
    using Kind = LumoRendererKind;
    LumoCellFacts everything = plainFacts();
    everything.status = LumoCellValue::of("OK");
    // Alpha 153 is not zero, so this colour passes into the plan as the badge's background;
    // clearOK below has the same red at alpha 0 and gets none.
    everything.statusColour = QColor(255, 0, 0, 153);
    everything.proxyConversionStatus = 2;
    everything.hasInOutPoints = true;
    everything.hasEssenceMarks = true;
    everything.isSupportedWithoutOverride = false;
    everything.videoFormat = LumoCellValue::of("HD422");
    everything.videoBitRate = LumoCellValue::of("50 CBR");
    everything.audioChannelCount = LumoCellValue::of(Value(2));
    everything.audioQuantizationBits = LumoCellValue::of(Value(16));
    everything.editRate = LumoCellValue::of("25p");
    everything.timecodeType = LumoCellValue::of("NDF");

    LumoCellFacts clearOK = plainFacts();
    clearOK.status = LumoCellValue::of("OK");
    clearOK.statusColour = QColor(255, 0, 0, 0);

    LumoCellFacts take = plainFacts();
    take.isSpanned = true;
    take.isComplete = false;
    take.isSupportedWithoutOverride = false;

    LumoCellFacts audio = plainFacts();
    audio.audioChannelCount = LumoCellValue::of(Value(2));
    audio.audioQuantizationBits = LumoCellValue::of(Value(16));
    LumoCellFacts markedAudio = audio;
    // The bits stay at 16, so the case shows that one marked half drops the whole audio badge
    // rather than leaving the bits alone.
    markedAudio.audioChannelCount = LumoCellValue::of(LumoBindings::multipleValues());
    LumoCellFacts markedFormat = plainFacts();
    markedFormat.videoFormat = LumoCellValue::of(LumoBindings::multipleValues());

    LumoCellFacts noThumbnail = everything;
    noThumbnail.thumbnailSize = QSizeF(640, 0);

    LumoOverlaySwitches const on;
    LumoOverlaySwitches masterOff;
    masterOff.overlay = false;
    LumoOverlaySwitches proxyOff;
    proxyOff.proxyStatus = false;

    std::optional<QColor> const none;
    struct Case {
        char const* what;
        // A reference, so the facts must live as long as the table. The row that passes
        // plainFacts() directly is still valid, since brace initialisation of an aggregate extends
        // the temporary's life to that of the table; giving Case a constructor would end that.
        LumoCellFacts const& facts;
        Kind kind;
        bool fullDetail;
        LumoOverlaySwitches switches;
        std::vector<LumoBadge> badges;
    };
    Case const cases[] = {
        {"every badge of a disc clip, in drawing order", everything, Kind::OmbraClip, true, on,
         {{"OK", 5, QColor(255, 0, 0, 153)}, {"PROXY", 9, none}, {"IN/OUT", 6, none}, {"EM", 8, none},
          {"NO CODEC", 10, none}, {"HD422", 0, none}, {"50 CBR", 1, none}, {"2ch/16bit", 2, none},
          {"25p", 3, none}, {"NDF", 4, none}}},
        {"compact draws only NO CODEC", everything, Kind::OmbraClip, false, on, {{"NO CODEC", 10, none}}},
        {"the base renderer has no subclip or format badges", everything, Kind::MediaObject, true, on,
         {{"OK", 5, QColor(255, 0, 0, 153)}, {"PROXY", 9, none}, {"EM", 8, none}, {"NO CODEC", 10, none}}},
        {"a setting leaves out its badge alone", everything, Kind::MediaObject, true, proxyOff,
         {{"OK", 5, QColor(255, 0, 0, 153)}, {"EM", 8, none}, {"NO CODEC", 10, none}}},
        {"a transparent status colour gives the default background", clearOK, Kind::OmbraClip, true, on,
         {{"OK", 5, none}}},
        {"a spanned incomplete take without codec", take, Kind::KlobTake, true, on,
         {{"INCOMPLETE", 10, none}, {"NO CODEC", 10, none}}},
        {"a take has no subclip or proxy badge", everything, Kind::KlobTake, false, on, {{"NO CODEC", 10, none}}},
        {"a clip list is always LIST", plainFacts(), Kind::OmbraClipList, true, on, {{"LIST", 6, none}}},
        {"audio channels and bits", audio, Kind::OmbraClip, true, on, {{"2ch/16bit", 2, none}}},
        {"a marker for the channels plans no audio badge", markedAudio, Kind::OmbraClip, true, on, {}},
        {"a marker is never a badge's text", markedFormat, Kind::OmbraClip, true, on, {}},
        {"the master switch off plans nothing", everything, Kind::OmbraClip, true, masterOff, {}},
        {"no thumbnail plans nothing", noThumbnail, Kind::OmbraClip, true, on, {}},
    };
    for (Case const& c : cases) {
        std::vector<LumoBadge> const planned = LumoBadgePlan::badges(c.facts, c.kind, c.fullDetail, c.switches);
        // An ASSERT, because the loop below reads both lists by the same index; with an EXPECT a
        // longer plan would read past the end of the expected one.
        ASSERT_EQ(planned.size(), c.badges.size()) << c.what;
        for (std::size_t i = 0; i < planned.size(); ++i) {
            EXPECT_EQ(planned[i].text, c.badges[i].text) << c.what;
            EXPECT_EQ(planned[i].position, c.badges[i].position) << c.what << " " << planned[i].text;
            EXPECT_EQ(planned[i].background, c.badges[i].background) << c.what << " " << planned[i].text;
        }
    }
}

// Each row sets both conversion statuses, the task count and the active flag. The active task is
// the import itself and comes off the count: two tasks with one active read "(1)", a single active
// task reads no number, and three with none active read "(3)".
TEST(ProgressLabel, NamesTheImportAndTheTasksBesideIt)
{
    using Form = LumoProgressLabel::Form;
    std::string const proxy = lumoLocalized("<not localized - Importing Proxy>");
    std::string const clip = lumoLocalized("<not localized - Importing Clip>");
    struct Case {
        char const* what;
        int proxyStatus, fullResStatus;
        std::size_t tasks;
        bool active;
        std::string text;
        Form form;
    };
    Case const cases[] = {
        {"two queued, no conversion", 0, 0, 2, false, lumoLocalized("Tasks in queue") + " (2)", Form::QueuedOnly},
        {"a running proxy import of two tasks", 1, 0, 2, true, proxy + " (1)", Form::WithBar},
        {"the running import alone", 1, 0, 1, true, proxy, Form::WithBar},
        {"a clip import with three waiting", 0, 1, 3, false, clip + " (3)", Form::WithBar},
        {"the proxy import named first", 1, 1, 0, false, proxy, Form::WithBar},
        {"an import whose task is done", 0, 2, 0, false, "", Form::None},
        {"nothing at all", 0, 0, 0, false, "", Form::None},
    };
    for (Case const& c : cases) {
        LumoCellFacts facts;
        facts.proxyConversionStatus = c.proxyStatus;
        facts.fullResConversionStatus = c.fullResStatus;
        facts.countTasks = c.tasks;
        facts.hasActiveTask = c.active;
        LumoProgressLabel const label = LumoProgressLabel::forFacts(facts);
        EXPECT_EQ(label.form, c.form) << c.what;
        if (c.form != Form::None) {
            EXPECT_EQ(label.text, c.text) << c.what;
        }
    }
}

namespace {

// Every character 5 points wide, lines 9.5 points high; records the width
// it was asked for.
struct FixedMeasure : LumoTextMeasure {
    // Replaces real font measuring, so that heights can be worked out by hand: at the 234 points
    // these tests expect to be asked for, 60 characters need 300 and take 2 lines, 19 points.
    double heightOfText(std::string const& text, double width, double) const override
    {
        asked = width;
        double const lines = std::max(1.0, std::ceil(double(text.size()) * 5 / width));
        return lines * 9.5;
    }
    // Mutable because the overridden method is const. It starts at 0, so 0 later means that no
    // height was asked for.
    mutable double asked = 0;
};

} // namespace

// The comment's height depends on the rows after it as well as before it: Status comes later in
// the list, yet its 11 points are taken off first. A column of 30 points is less than the three
// fixed rows' 33, and the remainder is then held at 0, not negative.
TEST(PrintRows, FilenameAlwaysOthersWithTextsAndTheCommentWhatRemains)
{
    LumoCellFacts base;
    base.filename = "C0001.MXF";
    std::string const shortComment(60, 'x');
    std::string const longComment(2000, 'x');
    struct Case {
        char const* what;
        std::optional<std::string> title;
        std::optional<std::string> status;
        std::optional<std::string> comment;
        double columnHeight;
        std::vector<LumoPrintRow> rows;
    };
    Case const cases[] = {
        {"the file name alone", std::nullopt, std::nullopt, std::nullopt, 200, {{"Filename:", "C0001.MXF", 11}}},
        {"empty texts are left out, no status has no row", "", "", "", 200, {{"Filename:", "C0001.MXF", 11}}},
        {"an unknown status has no row either", std::nullopt, "MAYBE", std::nullopt, 200,
         {{"Filename:", "C0001.MXF", 11}}},
        {"a status in its words", "Pier", "ok", std::nullopt, 200,
         {{"Filename:", "C0001.MXF", 11}, {"Title:", "Pier", 11}, {"Status:", "Good (OK)", 11}}},
        // 200 - 3 x 11 leaves 167: 15 lines, 165 points; two lines are laid out.
        {"a short comment its laid-out height", "Pier", "KEEP", shortComment, 200,
         {{"Filename:", "C0001.MXF", 11}, {"Title:", "Pier", 11}, {"Comment:", shortComment, 19},
          {"Status:", "Keep (KEEP)", 11}}},
        {"a long comment whole lines of what remains", "Pier", "KEEP", longComment, 200,
         {{"Filename:", "C0001.MXF", 11}, {"Title:", "Pier", 11}, {"Comment:", longComment, 165},
          {"Status:", "Keep (KEEP)", 11}}},
        {"no room left: no height", "Pier", "KEEP", longComment, 30,
         {{"Filename:", "C0001.MXF", 11}, {"Title:", "Pier", 11}, {"Comment:", longComment, 0},
          {"Status:", "Keep (KEEP)", 11}}},
    };
    for (Case const& c : cases) {
        LumoCellFacts facts = base;
        facts.title = c.title;
        facts.status = c.status ? LumoCellValue::of(c.status->c_str()) : LumoCellValue{};
        facts.comment = c.comment;
        // New for each case, so that a width asked for in an earlier case cannot satisfy the check
        // below.
        FixedMeasure const measure;
        EXPECT_EQ(LumoPrintRows::forFacts(facts, QSizeF(300, c.columnHeight), measure), c.rows) << c.what;
        if (c.comment && !c.comment->empty()) {
            EXPECT_EQ(measure.asked, 300 - 66) << c.what;
        }
    }

    // The rows in the order the layout gives them, each behind its text.
    LumoCellFacts all = base;
    all.title = "T";
    all.creator = "C";
    all.comment = "c";
    all.status = LumoCellValue::of("NG");
    all.sourceName = "DISC_0001";
    all.duration = "00:00:10:00";
    all.videoSummary = "HD422, 25p";
    all.audioSummary = "4ch/24bit";
    std::vector<std::string> labels;
    for (LumoPrintRow const& row : LumoPrintRows::forFacts(all, QSizeF(300, 400), FixedMeasure()))
        labels.push_back(row.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Filename:", "Title:", "Creator:", "Comment:", "Status:", "Source:",
                                                "Duration:", "Video:", "Audio:"}));
}

TEST(ClipRenderer, TheFactoryAnswersOneSharedRendererByClipClass)
{
    EXPECT_EQ(LumoRendererFactory::renderer(nullptr), nullptr);
    auto const base = std::make_shared<LumoMediaObject>();
    EXPECT_EQ(LumoRendererFactory::renderer(base.get()), nullptr);
    auto const clip = std::make_shared<LumoOmbraClipMedia>("/media/C0001.MXF");
    LumoMediaObjectRenderer* const renderer = LumoRendererFactory::renderer(clip.get());
    EXPECT_EQ(renderer, &LumoRendererFactory::discClipRenderer());
    // The second clip exists only to the end of this statement, while the renderer stays, since it
    // belongs to the factory and not to the clip.
    EXPECT_EQ(renderer, LumoRendererFactory::renderer(std::make_shared<LumoOmbraClipMedia>().get()));
    EXPECT_EQ(renderer->kind(), LumoRendererKind::OmbraClip);
    // The card clips' renderer is a clip renderer of its own.
    EXPECT_NE(&LumoRendererFactory::cardClipRenderer(), &LumoRendererFactory::discClipRenderer());
    EXPECT_EQ(LumoRendererFactory::cardClipRenderer().kind(), LumoRendererKind::OmbraClip);
    EXPECT_EQ(LumoRendererFactory::clipListRenderer().kind(), LumoRendererKind::OmbraClipList);
    EXPECT_EQ(LumoRendererFactory::takeRenderer().kind(), LumoRendererKind::KlobTake);
    // Two calls, one address: like the factory's renderers, the progress renderer is a single
    // shared instance.
    EXPECT_EQ(&LumoMediaObjectProgressRenderer::renderer(), &LumoMediaObjectProgressRenderer::renderer());
}

TEST(ClipRenderer, TheSelectedFrameFollowsTheViewAndThePrintedThumbnailIsCentred)
{
    struct View : LumoImageViewCellOwner {
        bool active = false;
        bool drawCellsActive() const override { return active; }
    };
    View view;
    LumoMediaObjectRenderer& renderer = LumoRendererFactory::discClipRenderer();
    QPalette const palette = QGuiApplication::palette();
    // Expects that no view is set at the start; without a view the frame takes the inactive
    // colour.
    EXPECT_EQ(renderer.frameColour(true), palette.color(QPalette::Inactive, QPalette::Highlight));
    renderer.setView(&view);
    EXPECT_EQ(renderer.frameColour(true), palette.color(QPalette::Inactive, QPalette::Highlight));
    view.active = true;
    EXPECT_EQ(renderer.frameColour(true), palette.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(renderer.frameColour(false), QColor::fromRgbF(2.0f / 3, 2.0f / 3, 2.0f / 3, 0.15f));
    // The view is a local of this test and the renderer outlives it, so the pointer is taken back
    // here.
    renderer.setView(nullptr);

    // In a 300-point high frame the 4:3 thumbnail, 160 x 120 in the
    // 180-point column, is centred: y from 90 to 210.
    LumoCellFacts facts = plainFacts();
    facts.thumbnail = QImage(640, 480, QImage::Format_ARGB32_Premultiplied);
    facts.thumbnail.fill(Qt::black);
    facts.filename = "C0001.MXF";
    QImage page = whiteImage(QSize(500, 300));
    {
        QPainter painter(&page);
        renderer.printContent(painter, QRectF(0, 0, 500, 300), facts, LumoOverlaySwitches());
    }
    // Two of the points lie 2 pixels inside opposite corners of the picture, which spans 10 to 170
    // by 90 to 210, so a shift or a wrong size of more than that shows.
    for (QPoint const inside : {QPoint(12, 92), QPoint(90, 150), QPoint(168, 208)})
        EXPECT_TRUE(near(page.pixelColor(inside), 0, 0, 0)) << inside.x() << "," << inside.y();
    for (QPoint const outside : {QPoint(90, 80), QPoint(90, 220)})
        EXPECT_TRUE(near(page.pixelColor(outside), 255, 255, 255)) << outside.x() << "," << outside.y();
    // The rows are drawn beside it.
    bool written = false;
    for (int y = 140; y < 160 && !written; ++y)
        for (int x = 180; x < 500 && !written; ++x)
            written = page.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_TRUE(written);

    // A comment left no height draws no label over the next row's.
    auto const printed = [](std::vector<LumoPrintRow> const& rows) {
        QImage image = whiteImage(QSize(320, 100));
        QPainter painter(&image);
        LumoMediaObjectRenderer::printTextContent(painter, rows, QRectF(0, 0, 320, 100));
        return image;
    };
    LumoPrintRow const name{"Filename:", "C0001.MXF", 11};
    LumoPrintRow const status{"Status:", "Good (OK)", 11};
    // Whole images are compared, so the row without height has to leave no mark and also must not
    // move the next row.
    EXPECT_EQ(printed({name, {"Comment:", "A long comment", 0}, status}), printed({name, status}));
    // Guards the line above: if the status row drew nothing, equal images would prove nothing.
    EXPECT_NE(printed({name, status}), printed({name}));
}

// Follows display properties from a dictionary through the clip into the facts, then checks that
// drawing from the clip and drawing from those facts give the same image. The database location
// and the shared renderer's state outlast the test, so both are dealt with at its end; the checks
// are EXPECTs, since an ASSERT would leave before that.
TEST(ClipRenderer, FactsComeFromTheClipsDisplayMetadataAndTheDefaults)
{
    // A clip's properties are read from the catalogue on first use.
    std::optional<std::string> const catalogue = LumoDatabase::databaseLocation();
    // Comes before the clip is used, so that its properties are looked up in the test's own
    // catalogue.
    LumoDatabase::setDatabaseLocation(testHome() + "/Database.sqlite3");
    auto const clip = std::make_shared<LumoOmbraClipMedia>("/media/C0001.MXF");
    clip->setDisplayPropertiesFromDictionary(
        Dictionary{{"MXFClipDisplayTitle", Value("Pier")},
                   {"MXFClipDisplayFormat", Value("HD422")},
                   {"MXFClipChannelCount", Value(4)},
                   {"MXFClipQuantizationBits", Value(24)},
                   {"MXFClipDisplayDuration", Value("00:00:10:00")},
                   {"MXFClipStatusDisplayPackage", Value(Dictionary{{"display", Value("ok")}})}},
        std::nullopt, false);
    QImage thumbnail(64, 36, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(Qt::white);
    clip->setProxyThumbnail(thumbnail);
    clip->setProxyConversionStatus(2);

    LumoDefaults const& defaults = LumoDefaults::sharedDefaults();
    LumoCellFacts const facts = LumoCellFacts::fromClip(*clip, defaults);
    EXPECT_EQ(facts.displayName, clip->displayNameUsingShowTitleDefault());
    EXPECT_EQ(facts.thumbnailSize, QSizeF(64, 36));
    EXPECT_EQ(facts.status.text, "ok");
    LumoColour const ok = defaults.statusColourForOK();
    EXPECT_EQ(facts.statusColour, QColor::fromRgbF(float(ok.r), float(ok.g), float(ok.b), float(ok.a)));
    EXPECT_EQ(facts.videoFormat.text, "HD422");
    EXPECT_EQ(facts.audioChannelCount.text, "4");
    EXPECT_EQ(facts.audioQuantizationBits.text, "24");
    EXPECT_EQ(facts.duration, "00:00:10:00");
    EXPECT_EQ(facts.proxyConversionStatus, 2);
    EXPECT_EQ(facts.filename, "C0001.MXF");
    EXPECT_EQ(facts.title, "Pier");
    EXPECT_EQ(facts.audioSummary, "4ch/24bit");
    EXPECT_FALSE(facts.sourceName.has_value());

    // The name takes its mark while edits wait to be written back; an
    // empty name never does.
    LumoCellFacts named;
    named.displayName = "Pier";
    EXPECT_EQ(named.drawnName(), "Pier");
    named.hasMetadataEdits = true;
    EXPECT_EQ(named.drawnName(), "Pier *");
    named.displayName = "";
    EXPECT_EQ(named.drawnName(), "");
    named.displayName.reset();
    EXPECT_EQ(named.drawnName(), std::nullopt);

    // Drawn from the clip, the cell is the one its facts give.
    LumoMediaObjectRenderer& renderer = *LumoRendererFactory::renderer(clip.get());
    // A shared renderer keeps what earlier tests set, so clip, highlight and view are all given
    // before drawing; the two images may then differ in nothing but where their facts come from.
    renderer.setMediaObject(clip.get());
    renderer.setHighlighted(false);
    renderer.setView(nullptr);
    QImage fromClip = whiteImage();
    QImage fromFacts = whiteImage();
    {
        QPainter painter(&fromClip);
        renderer.drawContentInFrame(painter, FullCell, true, false);
    }
    {
        QPainter painter(&fromFacts);
        renderer.drawContent(painter, FullCell, true, false, facts, LumoOverlaySwitches::fromDefaults(defaults));
    }
    EXPECT_EQ(fromClip, fromFacts);
    // Two blank images would be equal as well; this rules that out.
    EXPECT_NE(fromClip, whiteImage());
    // The clip is released when the test ends, while the renderer stays.
    renderer.setMediaObject(nullptr);
    if (catalogue)
        LumoDatabase::setDatabaseLocation(*catalogue);
}

TEST(ClipRenderer, BadgesOutlineAndProgressShowInThePixels)
{
    QImage white(640, 480, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    LumoCellFacts facts = plainFacts();
    facts.thumbnail = white;
    facts.videoFormat = LumoCellValue::of("HD422");
    facts.status = LumoCellValue::of("OK");
    facts.statusColour = QColor(0, 200, 0);
    LumoOverlaySwitches switches;
    // Switches off the status badge, yet the ring in the status colour is still expected below, so
    // the two are independent.
    switches.clipStatus = false;
    LumoMediaObjectRenderer const& renderer = LumoRendererFactory::discClipRenderer();

    QImage cell = whiteImage();
    {
        QPainter painter(&cell);
        renderer.drawContent(painter, FullCell, true, false, facts, switches);
    }
    // The position-0 badge at {12, 12}: black at alpha 0.6 over the white
    // picture inside, the picture just outside.
    EXPECT_TRUE(near(cell.pixelColor(12, 17), 102, 102, 102)) << describe(cell.pixelColor(12, 17));
    EXPECT_TRUE(near(cell.pixelColor(11, 17), 255, 255, 255)) << describe(cell.pixelColor(11, 17));
    EXPECT_TRUE(near(cell.pixelColor(20, 11), 255, 255, 255)) << describe(cell.pixelColor(20, 11));
    // The ring around D {10, 10, 160, 117} in the status colour, the cell's
    // background beyond it.
    EXPECT_TRUE(near(cell.pixelColor(9, 68), 0, 200, 0)) << describe(cell.pixelColor(9, 68));
    // The picture ends at x 170, so columns 9 and 170 are the first ones outside it, left and
    // right.
    EXPECT_TRUE(near(cell.pixelColor(170, 68), 0, 200, 0)) << describe(cell.pixelColor(170, 68));
    EXPECT_FALSE(near(cell.pixelColor(6, 68), 0, 200, 0, 60)) << describe(cell.pixelColor(6, 68));

    // The progress bar of a running proxy import at 50%: the bar rectangle
    // {25, 62, 130, 13} covered from its left end to 65 + 6 points in, the
    // box's black at alpha 0.3 beyond; nothing outside the box.
    LumoCellFacts importing;
    importing.thumbnailSize = SixteenNine;
    importing.proxyConversionStatus = 1;
    importing.countTasks = 1;
    importing.hasActiveTask = true;
    QImage progress = whiteImage();
    {
        QPainter painter(&progress);
        LumoMediaObjectProgressRenderer::renderer().drawProgress(painter, FullCell, true, 50.0f, importing);
    }
    // The box leaves 255 x 0.7, about 179, and the bar's white at alpha 0.85 over it gives 216.75
    // + 26.85, about 244. The bar is blended over the box, not over the white cell.
    int const box = int(std::lround(255 * 0.7));
    int const bar = int(std::lround(255 * 0.85 + box * 0.15));
    // The bar spans x 25 to 155, so half of it ends at 90; 85 is the last sample before that and
    // 93 the first after it.
    for (int x : {27, 60, 85}) {
        QColor const pixel = progress.pixelColor(x, 68);
        EXPECT_TRUE(near(pixel, bar, bar, bar)) << x << ": " << describe(pixel);
    }
    for (int x : {93, 120, 150}) {
        QColor const pixel = progress.pixelColor(x, 68);
        EXPECT_TRUE(near(pixel, box, box, box)) << x << ": " << describe(pixel);
    }
    EXPECT_TRUE(near(progress.pixelColor(10, 68), 255, 255, 255)) << describe(progress.pixelColor(10, 68));

    // At 0% only the box remains; with nothing to report nothing at all.
    QImage none = whiteImage();
    {
        QPainter painter(&none);
        LumoMediaObjectProgressRenderer::renderer().drawProgress(painter, FullCell, true, 0.0f, importing);
        EXPECT_TRUE(near(none.pixelColor(40, 68), box, box, box)) << describe(none.pixelColor(40, 68));
        // A thumbnail size and a percentage are given, but no import and no tasks, so the empty
        // label alone has to keep the drawing away.
        LumoCellFacts idle;
        idle.thumbnailSize = SixteenNine;
        QImage untouched = whiteImage();
        QPainter idlePainter(&untouched);
        LumoMediaObjectProgressRenderer::renderer().drawProgress(idlePainter, FullCell, true, 50.0f, idle);
        idlePainter.end();
        EXPECT_EQ(untouched, whiteImage());
    }
}

// Works out where the icon would stand from the timecode style, the duration rectangle and the
// icon anchor, and compares that small rectangle with a cell drawn without a duration. For "---"
// it must be unchanged and for a real duration it must differ. The second check shows that the
// rectangle is in the right spot; without it the first could pass by looking elsewhere.
TEST(ClipRenderer, AnUnknownDurationIsDrawnWithoutItsIcon)
{
    LumoMediaObjectRenderer const& renderer = LumoRendererFactory::discClipRenderer();
    auto const draw = [&renderer](std::optional<std::string> duration) {
        LumoCellFacts facts;
        facts.duration = std::move(duration);
        QImage image = whiteImage();
        QPainter painter(&image);
        renderer.drawContent(painter, FullCell, true, false, facts, LumoOverlaySwitches());
        return image;
    };
    // Where the icon of a text goes: before the left end of its baseline.
    auto const iconRect = [](std::string const& text) {
        QImage scratch = whiteImage();
        QPainter painter(&scratch);
        LumoRendererStyles::TextStyle const style = LumoRendererStyles::style(LumoRendererStyles::Style::Timecode);
        // Draws on a scratch image just to learn the returned baseline start; centring makes it
        // depend on the text's width, so each text has its own icon rectangle.
        QPointF const baseline = LumoExtensions::drawCenteredInRect(
            text, painter, LumoCellGeometry(FullCell).clipDurationRect(), style.attributes);
        return LumoCellGeometry::iconRect(LumoCellGeometry::durationIconAnchor(baseline, 11), QSizeF(11, 7))
            .toAlignedRect();
    };
    QImage const empty = draw(std::nullopt);
    auto const same = [&empty](QImage const& image, QRect const& rect) {
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (image.pixel(x, y) != empty.pixel(x, y))
                    return false;
        return true;
    };
    QRect const unknownIcon = iconRect("---");
    // Outside the image pixel() has no valid value to give, so a misplaced rectangle stops the
    // test here.
    ASSERT_TRUE(QRect(0, 0, 180, 180).contains(unknownIcon));
    EXPECT_TRUE(same(draw("---"), unknownIcon));
    QRect const knownIcon = iconRect("00:00:10:00");
    EXPECT_FALSE(same(draw("00:00:10:00"), knownIcon));
}
