// The split views: where the divider may go and which pane may collapse,
// how the panes share a new size, the rectangle texts and the stored layout
// as tables without a display; then the split view itself offscreen.
#include "ConverterApplication/interface/splits/LumoRectStrings.h"
#include "ConverterApplication/interface/splits/LumoSplitConstraints.h"
#include "ConverterApplication/interface/splits/LumoSplitLayoutStore.h"
#include "ConverterApplication/interface/splits/LumoSplitResize.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A pane with fixed answers: minimum width, minimum height and whether it may collapse. Tests pass
// its address as a delegate, so it has to live as long as the object that asks it.
struct SplitTestPane : LumoSplitViewChildConstraints {
    SplitTestPane(double width, double height, bool collapse) : minimum{width, height}, collapses(collapse) {}
    LumoSplitViewChildSize splitViewChildMinimumSize() const override { return minimum; }
    bool splitViewChildCanCollapse() const override { return collapses; }
    LumoSplitViewChildSize minimum;
    bool collapses;
};

} // namespace

// Runs one table of delegate pairs through the divider limits, the collapse answers and the split
// view's own minimum, with a divider of 1.
TEST(LumoSplitConstraints, DividerLimitsCollapsingAndOwnMinimum)
{
    SplitTestPane const sources{180, 100, true};
    SplitTestPane const clips{300, 200, false};
    SplitTestPane const folding{50, 40, true};
    struct Case {
        char const* name;
        bool vertical;
        SplitTestPane const* first;
        SplitTestPane const* second;
        // The first is 10 only when there is no first delegate. The second is 1000 less the second
        // pane's minimum along the axis: 1000 - 300 = 700 side by side, 1000 - 200 = 800 stacked.
        double minCoordinate, maxCoordinate; // for proposed 10 and 1000
        bool collapse0, collapse1, ownCollapse;
        LumoSplitViewChildSize ownMinimum;
    };
    // Own minimum side by side: 180 + 300 + 1 = 481 wide and the larger of 100 and 200 high.
    // Stacked, the same panes need the larger of 180 and 300 in width and 100 + 200 + 1 = 301 in
    // height. With no delegates just the divider's 1 remains.
    Case const cases[] = {
        {"no delegates: unrestricted, nothing collapses", true, nullptr, nullptr, 10, 1000, false, false, false, {1, 0}},
        {"side by side", true, &sources, &clips, 180, 700, true, false, false, {481, 200}},
        {"stacked", false, &sources, &clips, 100, 800, true, false, false, {300, 301}},
        {"first delegate only", true, &sources, nullptr, 180, 1000, true, false, false, {181, 100}},
        {"second delegate only", false, nullptr, &folding, 10, 960, false, true, false, {50, 41}},
        {"both collapse", true, &sources, &folding, 180, 950, true, true, true, {231, 100}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        LumoSplitConstraints const split(c.vertical, c.first, c.second, 1);
        EXPECT_DOUBLE_EQ(split.constrainMinCoordinate(10), c.minCoordinate);
        EXPECT_DOUBLE_EQ(split.constrainMaxCoordinate(1000), c.maxCoordinate);
        EXPECT_EQ(split.canCollapseSubview(0), c.collapse0);
        EXPECT_EQ(split.canCollapseSubview(1), c.collapse1);
        // Indexes outside the two panes are tried in each row, so they must be refused even where
        // both panes may collapse.
        EXPECT_FALSE(split.canCollapseSubview(2));
        EXPECT_FALSE(split.canCollapseSubview(-1));
        // Asked through the interface's methods, the way an outer split view would ask.
        EXPECT_EQ(split.splitViewChildCanCollapse(), c.ownCollapse);
        EXPECT_DOUBLE_EQ(split.splitViewChildMinimumSize().width, c.ownMinimum.width);
        EXPECT_DOUBLE_EQ(split.splitViewChildMinimumSize().height, c.ownMinimum.height);
    }
}

// The inner object is handed to the outer one as an ordinary delegate, so the minimum it computes
// must already contain its own divider.
TEST(LumoSplitConstraints, NestedSplitViewsAddUpWithTheirDividers)
{
    // The preview over the metadata (stacked, divider 9) beside the sources
    // (side by side, divider 1).
    SplitTestPane const preview{320, 240, false};
    SplitTestPane const metadata{200, 120, true};
    LumoSplitConstraints const inner(false, &preview, &metadata, 9);
    SplitTestPane const sources{180, 100, true};
    LumoSplitConstraints const outer(true, &sources, &inner, 1);
    // Stacked, the larger of 320 and 200 is the width, and 240 + 120 + 9 = 369 the height.
    EXPECT_DOUBLE_EQ(inner.minimumSize().width, 320);
    EXPECT_DOUBLE_EQ(inner.minimumSize().height, 369);
    // Side by side, 180 + 320 + 1 = 501 is the width, and the inner height of 369 exceeds the 100
    // of the sources.
    EXPECT_DOUBLE_EQ(outer.minimumSize().width, 501);
    EXPECT_DOUBLE_EQ(outer.minimumSize().height, 369);
    // 1024 less the inner view's width of 320.
    EXPECT_DOUBLE_EQ(outer.constrainMaxCoordinate(1024), 704);
    // The metadata pane may collapse but the preview may not, and a split view collapses as a
    // whole only if both panes can.
    EXPECT_FALSE(outer.canCollapseSubview(1));
}

// Compares resize() with sizes worked out by hand, from plain proportion to panes that cannot both
// fit.
TEST(LumoSplitResize, PanesShareTheNewSizeAboveTheirMinimums)
{
    struct Case {
        char const* name;
        LumoSplitResizeInput input;
        LumoSplitViewChildSize first, second;
        bool smaller;
    };
    // Widths vary while the height goes from 600 to 500, so a 500 in the expected sizes shows that
    // the extent across the axis comes from the new size. The direction and the divider of 1 are
    // the input's defaults.
    auto const sideBySide = [](double one, double two, double width, double m1, double m2) {
        LumoSplitResizeInput input;
        input.first = {one, 600};
        input.second = {two, 600};
        input.size = {width, 500};
        input.firstMinimum = {m1, 0};
        input.secondMinimum = {m2, 0};
        return input;
    };
    // The room is 300 - 9 = 291, of which the first pane's share is about 147.7. Its minimum lifts
    // it to 200, and the second gets 300 - 200 - 9 = 91, still above its 60.
    LumoSplitResizeInput stacked;
    stacked.verticalDivider = false;
    stacked.first = {800, 300};
    stacked.second = {800, 291};
    stacked.size = {700, 300};
    stacked.firstMinimum = {0, 200};
    stacked.secondMinimum = {0, 60};
    stacked.divider = 9;
    // An old extent of 0 earns a share of 0, and the flag keeps the minimum of 180 from opening
    // the pane again. The second gets the full 600 - 1 = 599.
    LumoSplitResizeInput firstCollapsed = sideBySide(0, 1023, 600, 180, 0);
    firstCollapsed.firstCollapsed = true;
    // The mirror case: the first pane takes 599, and without the flag the second would be raised
    // to its 300.
    LumoSplitResizeInput secondCollapsed = sideBySide(700, 0, 600, 0, 300);
    secondCollapsed.secondCollapsed = true;
    // A minimum height of 700 in a split view 500 high lifts that one pane's height and sets the
    // flag, while the widths stay in proportion: 599 × 0.2 = 119.8, and 479.2 for the other.
    LumoSplitResizeInput tallMinimum = sideBySide(200, 800, 600, 0, 0);
    tallMinimum.firstMinimum.height = 700;
    // The two rows flagged for width have minimums of 180 and 400, which with the divider need
    // 581, more than their 500 and 300. At 300 the second pane keeps its 400 although that is
    // wider than the split view.
    Case const cases[] = {
        {"no minimums: in proportion", sideBySide(200, 800, 501, 0, 0), {100, 500}, {400, 500}, false},
        {"both empty share evenly", sideBySide(0, 0, 201, 0, 0), {100, 500}, {100, 500}, false},
        {"the first pane stays at its minimum", sideBySide(200, 823, 600, 180, 0), {180, 500}, {419, 500}, false},
        {"the first gives way to the second's minimum", sideBySide(300, 723, 500, 180, 400), {99, 500}, {400, 500},
         true},
        {"narrower than the second's minimum", sideBySide(300, 723, 300, 180, 400), {0, 500}, {400, 500}, true},
        {"stacked, by heights", stacked, {700, 200}, {700, 91}, false},
        {"a collapsed first pane stays closed", firstCollapsed, {0, 500}, {599, 500}, false},
        {"a collapsed second pane is left alone", secondCollapsed, {599, 500}, {0, 500}, false},
        {"a minimum across the axis raises the pane", tallMinimum, {119.8, 700}, {479.2, 500}, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        LumoSplitResizeResult const result = LumoSplitResize::resize(c.input);
        // Proportional extents come out of a division, so they are compared with a small
        // tolerance.
        EXPECT_NEAR(result.first.width, c.first.width, 1e-9);
        EXPECT_NEAR(result.first.height, c.first.height, 1e-9);
        EXPECT_NEAR(result.second.width, c.second.width, 1e-9);
        EXPECT_NEAR(result.second.height, c.second.height, 1e-9);
        EXPECT_EQ(result.smallerThanMinimum, c.smaller);
    }
}

// The first table is checked in both directions; the second holds texts as a person or a damaged
// file might supply them, which the writer would not produce in that form.
TEST(LumoRectStrings, WrittenAndReadBack)
{
    struct Written {
        LumoLayoutRect rect;
        char const* text;
    };
    // A negative zero is written as "0" and still compares equal when read back. A million comes
    // out as "1e+06" because that is shorter than its seven digits.
    Written const written[] = {
        {{0, 0, 180, 600}, "{{0, 0}, {180, 600}}"},
        {{181, -0.0, 842.5, 600}, "{{181, 0}, {842.5, 600}}"},
        {{-12.25, 3, 0.1, 1e6}, "{{-12.25, 3}, {0.1, 1e+06}}"},
    };
    for (Written const& w : written) {
        SCOPED_TRACE(w.text);
        EXPECT_EQ(LumoRectStrings::stringFromRect(w.rect), w.text);
        EXPECT_EQ(LumoRectStrings::rectFromString(w.text), w.rect);
    }
    struct Read {
        char const* text;
        std::optional<LumoLayoutRect> rect;
    };
    // The accepted rows cover missing blanks, extra blanks with a leading plus, left-out numbers
    // and exponents. The refused ones fail for different reasons: no number at all, a fifth number
    // inside or after the braces, a letter where a number should start, a value that is infinite
    // or out of range, a number cut short by 'x', and signs without digits.
    Read const read[] = {
        {"{{1,2},{3,4}}", LumoLayoutRect{1, 2, 3, 4}},
        {"  {{ +1 , 2 }, { 3 , 4 }}\n", LumoLayoutRect{1, 2, 3, 4}},
        {"{{10, 20}}", LumoLayoutRect{10, 20, 0, 0}},
        {"{{0, 0}, {180}}", LumoLayoutRect{0, 0, 180, 0}},
        {"{{1e2, 2.5E1}, {3, 4}}", LumoLayoutRect{100, 25, 3, 4}},
        {"", std::nullopt},
        {"{{}, {}}", std::nullopt},
        {"{{0, 0}, {180, 600, 7}}", std::nullopt},
        {"{{0, 0}, {180, 600}} 1", std::nullopt},
        {"{{nan, 0}, {180, 600}}", std::nullopt},
        {"{{-inf, 0}, {180, 600}}", std::nullopt},
        {"{{1e999, 0}, {180, 600}}", std::nullopt},
        {"{{0x10, 0}, {180, 600}}", std::nullopt},
        {"{{+-1, 0}, {180, 600}}", std::nullopt},
        {"{{1, 2}, {3, 4}}x", std::nullopt},
        {"{{-, 2}, {3, 4}}", std::nullopt},
    };
    for (Read const& r : read) {
        SCOPED_TRACE(r.text);
        // Comparing optionals covers both outcomes: a refused text must give nothing, an accepted
        // one exactly these numbers.
        EXPECT_EQ(LumoRectStrings::rectFromString(r.text), r.rect);
    }
}

// Checks the written form first, then reads a table of stored values for a split view of 1024 by
// 600.
TEST(LumoSplitLayoutStore, StoredEntriesAreReadCheckedAndBounded)
{
    using Foundation::Array;
    using Foundation::Dictionary;
    EXPECT_EQ(LumoSplitLayoutStore::keyForLayoutName("SourcesSplitView"), "LumoSplitViewLayoutSourcesSplitView");
    // The second entry is collapsed yet has a width of 843: the frame and the flag are stored
    // independently, neither derived from the other.
    std::vector<LumoSplitLayoutEntry> const written = {{{0, 0, 180, 600}, false}, {{181, 0, 843, 600}, true}};
    Foundation::Value const stored = LumoSplitLayoutStore::layoutValue(written);
    // Pins down the key names and the frame text, since layouts already saved can be read back
    // only while these stay the same.
    EXPECT_EQ(stored, Foundation::Value(Array{Dictionary{{"frame", "{{0, 0}, {180, 600}}"}, {"collapsed", false}},
                                              Dictionary{{"frame", "{{181, 0}, {843, 600}}"}, {"collapsed", true}}}));

    LumoSplitViewChildSize const size{1024, 600};
    // Only the widths have minimums, so a negative height rises to 0 and no further.
    std::vector<LumoSplitViewChildSize> const minimums = {{180, 0}, {300, 0}};
    using Entries = std::vector<std::optional<LumoSplitLayoutEntry>>;
    auto const entry = [](LumoLayoutRect frame, bool collapsed) { return std::optional(LumoSplitLayoutEntry{frame, collapsed}); };
    struct Case {
        char const* name;
        Foundation::Value stored;
        // An empty optional stands for an entry that did not read, an empty vector for a value
        // that is not an array.
        Entries entries;
    };
    // With these limits a width of -400 becomes 180 and one of -1 becomes 300, while 1e300 and
    // 1e308 come down to 1024 across and 600 in height. A plain string of width 0 is raised to 180
    // and stays open, because a string carries no flag. Of three stored entries the last is
    // dropped, as there are two minimums.
    Case const cases[] = {
        {"as written", stored, {entry({0, 0, 180, 600}, false), entry({181, 0, 843, 600}, true)}},
        {"more entries than panes", Array{"{{0, 0}, {200, 600}}", "{{201, 0}, {823, 600}}", "{{0, 0}, {5, 5}}"},
         {entry({0, 0, 200, 600}, false), entry({201, 0, 823, 600}, false)}},
        {"fewer entries leave the rest", Array{Dictionary{{"frame", "{{0, 0}, {250, 600}}"}, {"collapsed", true}}},
         {entry({0, 0, 250, 600}, true)}},
        {"a string never collapses", Array{"{{0, 0}, {0, 600}}"}, {entry({0, 0, 180, 600}, false)}},
        {"collapsed as a number", Array{Dictionary{{"frame", "{{0, 0}, {200, 600}}"}, {"collapsed", 1}}},
         {entry({0, 0, 200, 600}, true)}},
        {"entries that do not read are skipped",
         Array{Dictionary{{"frame", "{{0, 0}, {nan, 600}}"}}, Dictionary{{"collapsed", true}}},
         {std::nullopt, std::nullopt}},
        {"neither a dictionary nor a string", Array{42, Array{}}, {std::nullopt, std::nullopt}},
        {"not an array", Foundation::Value("{{0, 0}, {180, 600}}"), {}},
        {"no default", Foundation::Value(), {}},
        {"negative sizes rise to the minimums",
         Array{"{{-50, -10}, {-400, -600}}", "{{0, 0}, {-1, 0}}"},
         {entry({0, 0, 180, 0}, false), entry({0, 0, 300, 0}, false)}},
        {"huge sizes stay inside the split view",
         Array{"{{1e300, 0}, {1e308, 1e308}}", Dictionary{{"frame", "{{0, 0}, {900, 700}}"}}},
         {entry({1024, 0, 1024, 600}, false), entry({0, 0, 900, 600}, false)}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LumoSplitLayoutStore::entriesToLoad(c.stored, size, minimums), c.entries);
    }
    // A split view smaller than a minimum holds the pane to its own size.
    EXPECT_EQ(LumoSplitLayoutStore::entriesToLoad(Array{"{{0, 0}, {50, 50}}"}, {100, 40}, {{180, 0}}),
              Entries{entry({0, 0, 100, 40}, false)});
}

// --- the split view offscreen ---

#include "ConverterApplication/interface/splits/LumoSplitView.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AppKit/tests/QtTestSupport.h"

#include <QMouseEvent>
#include <QSplitterHandle>
#include <QTemporaryDir>

namespace {

// Drags the divider as a user would, its handle pressed, moved to put the
// divider at the position, and let go.
void splitViewDrag(QSplitter& split, int position)
{
    // QSplitter keeps a hidden handle 0 before the first pane, so the divider between the two
    // panes is number 1.
    QSplitterHandle* const handle = split.handle(1);
    // Handle remembers the pressed point as its offset, so the same point is added to the target
    // below and the two cancel out, leaving exactly the wanted position.
    QPoint const grip = handle->rect().center();
    auto const send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, local, handle->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        // Delivered at once, without the event queue, so the caller can read the new sizes as soon
        // as the drag returns.
        QCoreApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    QPoint const at = split.orientation() == Qt::Horizontal ? QPoint(position + grip.x(), grip.y())
                                                            : QPoint(grip.x(), position + grip.y());
    // Converted before the handle moves. The global point sent along with it is the one the
    // handle's move code reads.
    QPoint const there = handle->mapFrom(&split, at);
    send(QEvent::MouseMove, there, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, there, Qt::NoButton);
}

// A shown split view of 1024 by 600 with two plain panes, a divider of 1 and the layout name
// already set.
struct SplitViewWindow {
    explicit SplitViewWindow(Foundation::UserDefaults& defaults, std::string const& name = "SourcesSplitView")
        : split(Qt::Horizontal, nullptr, &defaults)
    {
        split.setObjectName("split");
        split.addWidget(new QWidget);
        split.addWidget(new QWidget);
        // Set once the panes exist, so their collapsibility is applied right away.
        split.setSubviewOneSizeDelegate(&sources);
        split.setSubviewTwoSizeDelegate(&clips);
        split.setHandleWidth(1);
        split.resize(1024, 600);
        // Named while still hidden, so the load has to wait for the window to appear and the test
        // covers the delayed path.
        split.setAutosaveLayoutName(name);
        split.show();
        runEventsUntil([&] { return split.isVisible() && split.width() == 1024; });
    }
    // Declared before the split view and therefore destroyed after it, because it keeps bare
    // pointers to both delegates.
    SplitTestPane sources{180, 0, true};
    SplitTestPane clips{300, 0, false};
    LumoSplitView split;
};

} // namespace

// One defaults object in a temporary folder serves the windows in turn, so what one stores the
// next one reads under the same name.
TEST(LumoSplitView, KeepsMinimumsAndComesBackAsItWasLeft)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Foundation::UserDefaults defaults("com.vorn.quel.skiffa.splits", folder.path().toStdString());
    std::string const key = "LumoSplitViewLayoutSourcesSplitView";
    {
        SplitViewWindow window(defaults);
        // Both the resize and the show event could start the pending load, and it must still
        // happen just once.
        EXPECT_EQ(window.split.layoutLoads(), 1);
        window.split.setAutosaveLayoutName("SourcesSplitView");
        EXPECT_EQ(window.split.layoutLoads(), 1) << "the same name does not load again";

        struct Drag {
            int to, first;
        };
        // The sources pane stops at its minimum and collapses past half of
        // it; the clips pane keeps its minimum and never collapses.
        for (Drag const drag : {Drag{100, 180}, Drag{60, 0}, Drag{1000, 723}, Drag{250, 250}}) {
            SCOPED_TRACE(drag.to);
            splitViewDrag(window.split, drag.to);
            // The first pane can have at most 1023 - 300 = 723. The third drag starts from the
            // collapsed pane, so it also shows that dragging the divider opens it again.
            EXPECT_EQ(window.split.sizes()[0], drag.first);
        }
        // The last drag is what remains stored: 250, the divider at 250, then a second pane
        // starting at 251 with 1023 - 250 = 773.
        EXPECT_EQ(defaults.objectForKey(key),
                  LumoSplitLayoutStore::layoutValue({{{0, 0, 250, 600}, false}, {{251, 0, 773, 600}, false}}));

        // Narrower: the first pane stays at its minimum, then the second at
        // its own, the first giving way and the message logged once.
        window.split.resize(600, 600);
        ASSERT_TRUE(runEventsUntil([&] { return window.split.width() == 600; }));
        // In proportion the first pane would get about 146 of 599; raised to 180 it leaves 419, so
        // both minimums fit at this width.
        EXPECT_GE(window.split.sizes()[0], 180);
        EXPECT_GE(window.split.sizes()[1], 300);
        // Capture starts after the resize to 600, so that only the step to 400, below the 180 +
        // 300 + 1 = 481 needed, is examined.
        testing::internal::CaptureStderr();
        window.split.resize(400, 600);
        ASSERT_TRUE(runEventsUntil([&] { return window.split.width() == 400; }));
        std::string const logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(window.split.sizes()[1], 300);
        std::string const message = "Somebody set splitview split smaller than its minimum size";
        // The name in the message is the object name the window gave its split view.
        ASSERT_NE(logged.find(message), std::string::npos) << logged;
        // Searching again from just past the first hit proves that the message was not logged
        // twice.
        EXPECT_EQ(logged.find(message, logged.find(message) + 1), std::string::npos) << logged;

        window.split.resize(1024, 600);
        ASSERT_TRUE(runEventsUntil([&] { return window.split.width() == 1024; }));
        // Puts the divider back without storing; collapseSubviewAt then starts from these extents
        // and stores 0 and 1023.
        window.split.setSizes({250, 773});
        window.split.collapseSubviewAt(0);
        EXPECT_TRUE(window.split.isSubviewCollapsed(0));
        EXPECT_FALSE(window.split.isSubviewCollapsed(1));
    }
    {
        // Reading lifts the stored width of 0 to the minimum of 180, so it is the stored flag that
        // closes the pane again here.
        SplitViewWindow window(defaults);
        EXPECT_TRUE(window.split.isSubviewCollapsed(0));
        // The collapsed pane takes no room, which leaves 1024 less the divider.
        EXPECT_EQ(window.split.sizes()[1], 1023);
    }
    // Stored by hand, or damaged: held to the split view and the minimums.
    struct Case {
        char const* name;
        Foundation::Value stored;
        // A value of -1 means that no exact extent is expected, since an unreadable frame does not
        // place the divider.
        int first;
    };
    Case const cases[] = {
        {"a plain string frame, never collapsed", Foundation::Array{"{{0, 0}, {260, 600}}"}, 260},
        {"a negative width rises to the minimum", Foundation::Array{"{{0, 0}, {-400, 600}}"}, 180},
        {"a huge one leaves the second its minimum", Foundation::Array{"{{0, 0}, {1e308, 1e308}}"}, 723},
        {"a frame that does not read leaves the pane", Foundation::Array{"{{0, 0}, {nan, 600}}"}, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each window, because loading a layout ends with storing the result
        // under the same key.
        defaults.setObject(c.stored, key);
        SplitViewWindow window(defaults);
        if (c.first >= 0) {
            // For the huge frame two bounds act in turn: the store cuts the width to 1024, then
            // the second pane's minimum pulls the divider back to 723.
            EXPECT_EQ(window.split.sizes()[0], c.first);
        }
        // No row carries a collapsed flag, so the first pane has to be open even where its stored
        // width was negative.
        EXPECT_FALSE(window.split.isSubviewCollapsed(0));
        EXPECT_GE(window.split.sizes()[1], 300);
    }
}
