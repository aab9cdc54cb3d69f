// The controller bar and the overlays as widgets under the offscreen
// platform: which step drew a pixel (flat-colour images under the bar's
// image names tell), forced draws, the marks merged again for a new width,
// the box of button groups, the overlays following their view, and the
// incomplete-clip note's rule.
#include "ConverterApplication/interface/player/LumoMovieStatusView.h"
#include "ConverterApplication/interface/player/LumoOverlayWindow.h"
#include "ConverterApplication/interface/player/LumoPreviewPlayerWidget.h"
#include "ConverterApplication/interface/player/tests/PlayerTestSupport.h"

#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Platform/AppKit/tests/QtTestSupport.h"

#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QTest>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// A clip whose loaded portions and completeness the test says.
class BarTestClip : public PlayerTestClip {
public:
    using PlayerTestClip::PlayerTestClip;
    Foundation::Array portions;
    int clipType = 0;
    bool complete = true;
    std::string location;
    Foundation::Array loadedProxyMoviePortions() const override { return portions; }
    int type() const override { return clipType; }
    bool isComplete() const override { return complete; }
    std::string incompleteClipLocation() const override { return location; }
};

Foundation::Value barTestPortion(std::int64_t start, std::int64_t length)
{
    return Foundation::Value(
        Foundation::Dictionary{{"start", Foundation::Value(start)}, {"length", Foundation::Value(length)}});
}

QRgb const barFill = qRgb(0, 200, 0);
QRgb const barCap = qRgb(0, 0, 200);
QRgb const barSelection = qRgb(255, 0, 0);
QRgb const barHandleOff = qRgb(128, 128, 0);
QRgb const barHandleOn = qRgb(255, 0, 255);
QRgb const barHead = qRgb(0, 255, 255);

// Flat images of the sizes the bar relies on; the fill's height (10) is
// the track's.
QImage barTestImage(std::string const& name)
{
    static std::map<std::string, std::tuple<int, int, QRgb>> const images{
        {"MovieControllerFill", {1, 10, barFill}},
        {"MovieControllerLeftEndcap", {2, 10, barCap}},
        {"MovieControllerRightEndcap", {2, 10, barCap}},
        {"MovieControllerSelectionFill", {1, 10, barSelection}},
        {"MovieControllerSelectionStartOff", {8, 10, barHandleOff}},
        {"MovieControllerSelectionEndOff", {8, 10, barHandleOff}},
        {"MovieControllerSelectionStartOn", {8, 10, barHandleOn}},
        {"MovieControllerSelectionEndOn", {8, 10, barHandleOn}},
        {"MovieControllerPlayHeadOn", {12, 13, barHead}},
    };
    auto const found = images.find(name);
    if (found == images.end())
        return QImage();
    auto const [w, h, colour] = found->second;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// The preview with its real bar, 424 wide: its 30-point bar has a track
// 400 wide at x 12, rows 10 to 19 in Qt's coordinates. With 401 frames a
// frame is one point; with 4001 a tenth of one.
struct BarFixture {
    PlayerTestClocks clocks;
    std::shared_ptr<Foundation::ManualRunLoopClock> runClock = std::make_shared<Foundation::ManualRunLoopClock>();
    LumoPreviewPlayerWidget preview{nullptr, runClock};
    std::shared_ptr<BarTestClip> clip = std::make_shared<BarTestClip>();

    explicit BarFixture(int frames = 401, Foundation::Array portions = {})
    {
        playerTestCatalogue();
        bar().setImageSource(barTestImage);
        preview.resize(424, 300);
        preview.show();
        // The bar's own row, 30 high, whatever the preview's layout.
        bar().setGeometry(0, 0, 424, 30);
        clip->metadata_["Duration"] = Foundation::Value(frames);
        clip->portions = std::move(portions);
        clip->setProxyMovie(playerTestMovie(2500, 100, frames));
        preview.setCurrentFile(clip);
        seek(0);
    }
    ~BarFixture() { preview.setCurrentFile(nullptr); }
    LumoMovieStatusView& bar() { return preview.bar(); }
    LumoMovieController& controller() { return preview.controller(); }
    void seek(std::int64_t frame)
    {
        controller().currentMovie()->setCurrentTime({frame * 100, 2500, 0});
        controller().handleMovieUpdate(0);
    }
    QImage pixels() { return bar().grab().toImage(); }
};

} // namespace

TEST(MovieBar, LoadedPortionsCloserThanOneAndAHalfPointsMerge)
{
    // At a tenth of a point a frame: the first run ends at 112.5, the second
    // starts 1.5 or 1.6 points later. Pixel 113 lies in the gap.
    struct Case {
        std::int64_t secondStart;
        QRgb at113;
        QRgb at114;
    } const cases[] = {{1020, barFill, barFill}, {1021, 0, barCap}};
    for (Case const& c : cases) {
        BarFixture fixture(4001, {barTestPortion(0, 1000), barTestPortion(c.secondStart, 500)});
        // The play head out of the way, at x 306 to 317.
        fixture.seek(3000);
        QImage const image = fixture.pixels();
        EXPECT_EQ(image.pixel(50, 15), barFill) << c.secondStart;
        EXPECT_EQ(image.pixel(12, 15), barCap) << c.secondStart;
        if (c.at113)
            EXPECT_EQ(image.pixel(113, 15), c.at113) << c.secondStart;
        else
            EXPECT_NE(image.pixel(113, 15), barFill) << c.secondStart;
        EXPECT_EQ(image.pixel(114, 15), c.at114) << c.secondStart;
        // Beyond the loaded runs only the outline's dashes are drawn.
        EXPECT_NE(image.pixel(300, 15), barFill);
    }
}

TEST(MovieBar, AProxyStillLoadingDrawsItsLoadedRunsWhereAPressFindsTheirFrames)
{
    // A frame a point, frame f at x 12 + f. The proxy's loaded portions grow
    // from pass to pass: every column of the track shows the fill or an end
    // cap exactly where a run is, and a press on a run's first and last
    // columns puts the play head on the frames at the run's ends.
    struct Run {
        int left, right;
        std::int64_t firstFrame, lastFrame;
    };
    struct Case {
        char const* name;
        Foundation::Array portions;
        std::vector<Run> runs;
    };
    Case const stages[] = {
        {"nothing loaded yet", {}, {}},
        {"the first 100 frames", {barTestPortion(0, 100)}, {{12, 112, 0, 100}}},
        {"and frames 150 to 249", {barTestPortion(0, 100), barTestPortion(150, 100)},
         {{12, 112, 0, 100}, {162, 262, 150, 250}}},
        {"the gap loaded", {barTestPortion(0, 250)}, {{12, 262, 0, 250}}},
        {"the whole proxy, half a point short of the end", {barTestPortion(0, 401)}, {{12, 411, 0, 399}}},
    };
    BarFixture fixture;
    for (Case const& c : stages) {
        SCOPED_TRACE(c.name);
        fixture.clip->portions = c.portions;
        // The play head out of the way, at x 356 to 367.
        fixture.seek(350);
        QImage const image = fixture.pixels();
        for (int x = 12; x < 412; ++x) {
            if (x >= 356 && x <= 367)
                continue;
            bool const inRun =
                std::ranges::any_of(c.runs, [x](Run const& run) { return run.left <= x && x <= run.right; });
            QRgb const pixel = image.pixel(x, 15);
            EXPECT_EQ(pixel == barFill || pixel == barCap, inRun) << x;
        }
        for (Run const& run : c.runs) {
            EXPECT_EQ(image.pixel(run.left, 15), barCap) << run.left;
            EXPECT_EQ(image.pixel(run.right, 15), barCap) << run.right;
            for (auto const& [x, frame] : {std::pair{run.left, run.firstFrame}, std::pair{run.right, run.lastFrame}}) {
                LumoPoint const press{double(x), 15};
                ASSERT_TRUE(fixture.controller().handleMouseDownInControllerAt(press)) << x;
                fixture.controller().trackingReleased(press);
                EXPECT_EQ(fixture.controller().currentFrame(), frame) << x;
            }
        }
    }
}

TEST(MovieBar, TheCurrentMarkIsDrawnLastInTheHighlightColour)
{
    // A spike at frame 100 and a range from 104 to 140: their feet overlap
    // at x 113 to 116, below the track (row 21); x 111 is the spike's
    // alone, x 117 and 150 the range's. The current mark is the one at the
    // play head's frame, a range's anywhere from its in to its out frame.
    struct Case {
        std::int64_t frame;
        bool highlighted;
        char const* first;
        char const* second;
    } const cases[] = {
        {0, false, "fill", "fill"},
        {100, true, "highlight", "fill"},
        {102, false, "fill", "fill"},
        {104, true, "fill", "highlight"},
        {120, true, "fill", "highlight"},
    };
    // A mark's own pixel: its colour at 0.9 over the bar's background.
    auto const drawnAt = [](QImage const& image, int x) -> std::string {
        QRgb const background = image.pixel(200, 21), pixel = image.pixel(x, 21);
        auto const shows = [&](double r, double g, double b) {
            auto const near = [](int channel, double colour, int under) {
                return std::abs(channel - (0.9 * colour * 255 + 0.1 * under)) <= 3;
            };
            return near(qRed(pixel), r, qRed(background)) && near(qGreen(pixel), g, qGreen(background)) &&
                   near(qBlue(pixel), b, qBlue(background));
        };
        if (shows(0.5333, 0.5529, 0.4549))
            return "fill";
        if (shows(0.898, 0.9137, 0.8118))
            return "highlight";
        return "neither";
    };
    for (Case const& c : cases) {
        BarFixture fixture;
        fixture.clip->displayCache().setDisplayEssenceMarks(
            std::make_shared<std::vector<std::shared_ptr<LumoEssenceMark>> const>(
                std::vector<std::shared_ptr<LumoEssenceMark>>{
                    std::make_shared<LumoEssenceMark>(LumoProperties{{"frameIn", Foundation::Value(100)}}),
                    std::make_shared<LumoEssenceMark>(LumoProperties{{"frameIn", Foundation::Value(104)},
                                                                     {"frameOut", Foundation::Value(140)}})}));
        fixture.controller().clearCoalescedEssenceMarks();
        fixture.seek(c.frame);
        QImage const image = fixture.pixels();
        // The highlight's green is 0.9137, the fill's 0.5529.
        int const green = qGreen(image.pixel(114, 21));
        if (c.highlighted)
            EXPECT_GT(green, 200) << c.frame;
        else
            EXPECT_LT(green, 180) << c.frame;
        EXPECT_EQ(drawnAt(image, 111), c.first) << c.frame;
        EXPECT_EQ(drawnAt(image, 117), c.second) << c.frame;
        EXPECT_EQ(drawnAt(image, 150), c.second) << c.frame;
    }
}

TEST(MovieBar, SelectionFillAndHandles)
{
    struct Case {
        bool editable;
        int mask;
        QRgb startHandle;
        QRgb endHandle;
    } const cases[] = {
        {true, 0, barHandleOff, barHandleOff},
        {true, 2, barHandleOn, barHandleOff},
        {true, 4, barHandleOff, barHandleOn},
        {false, 6, 0, 0},
    };
    for (Case const& c : cases) {
        // The track fully loaded, the selection from frame 100 to 200.
        BarFixture fixture(401, {barTestPortion(0, 401)});
        std::shared_ptr<LumoSubclip> const point = LumoSubclip::subclipWithDictionary(LumoProperties{
            {"frameIn", Foundation::Value(100)},
            {"frameOut", Foundation::Value(200)},
            {"timeIn", QuickTime::QTTime{100 * 100, 2500, 0}},
            {"timeOut", QuickTime::QTTime{200 * 100, 2500, 0}}});
        point->setEditableWithBool(c.editable);
        fixture.controller().setCurrentMarkInOutPoint(point);
        fixture.seek(350);
        fixture.bar().drawControllerForceDraw(true, c.mask);
        QImage const image = fixture.pixels();
        // 0.6 of the selection's red over the fill's green.
        QRgb const blended = image.pixel(150, 15);
        EXPECT_NEAR(qRed(blended), 153, 2);
        EXPECT_NEAR(qGreen(blended), 80, 2);
        EXPECT_EQ(image.pixel(250, 15), barFill);
        // The handles hang below the track: the in handle left of x 112,
        // the out handle right of x 212 (rows 20 to 29).
        QRgb const start = image.pixel(108, 25);
        QRgb const end = image.pixel(215, 25);
        if (c.startHandle) {
            EXPECT_EQ(start, c.startHandle) << c.mask;
            EXPECT_EQ(end, c.endHandle) << c.mask;
        } else {
            EXPECT_NE(start, barHandleOn);
            EXPECT_NE(start, barHandleOff);
            EXPECT_NE(end, barHandleOn);
            EXPECT_NE(end, barHandleOff);
        }
        // The play head at frame 350: its image from x 356, over the track.
        EXPECT_EQ(image.pixel(360, 15), barHead);
    }
}

TEST(MovieBar, ClipListBoundariesLeaveOutTheFirstClip)
{
    // A list's clips from frames 0, 200 and 300: lines at x 212.5 and
    // 312.5, half a point wide, none at the first clip's start.
    struct Case {
        int type;
        std::vector<std::int64_t> starts;
        std::vector<int> lines;
        std::vector<int> none;
    } const cases[] = {
        {1, {0, 200, 300}, {212, 312}, {12, 100}},
        {1, {0}, {}, {12, 212}},
        {0, {0, 200}, {}, {212}},
    };
    for (Case const& c : cases) {
        BarFixture fixture(401, {barTestPortion(0, 401)});
        fixture.clip->clipType = c.type;
        Foundation::Array segments;
        for (std::int64_t start : c.starts)
            segments.push_back(Foundation::Value(Foundation::Dictionary{{"frameIn", Foundation::Value(start)},
                                                                        {"frameOut", Foundation::Value(-1)}}));
        fixture.clip->displayCache().setClipListSegments(
            std::make_shared<Foundation::Array const>(std::move(segments)));
        fixture.seek(380);
        QImage const image = fixture.pixels();
        // The line's grey over the fill's green (and the end cap's blue).
        for (int x : c.lines)
            EXPECT_GT(qRed(image.pixel(x, 15)), 20) << x;
        for (int x : c.none)
            EXPECT_EQ(qRed(image.pixel(x, 15)), 0) << x;
    }
}

TEST(MovieBar, TheDraggedHandlesTimecode)
{
    // Dark text above the track near the in handle (x 113) or the out
    // handle (x 213); none while the play head is dragged.
    auto const darkNear = [](QImage const& image, int x) {
        for (int column = x - 20; column <= x + 20; ++column)
            for (int row = 0; row < 10; ++row) {
                QRgb const pixel = image.pixel(column, row);
                if (std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) < 110)
                    return true;
            }
        return false;
    };
    struct Case {
        LumoPoint press;
        bool nearIn;
        bool nearOut;
    } const cases[] = {{{108, 5}, true, false}, {{215, 5}, false, true}, {{300, 15}, false, false}};
    for (Case const& c : cases) {
        BarFixture fixture(401, {barTestPortion(0, 401)});
        fixture.controller().setCurrentMovieSelection({{100 * 100, 2500, 0}, {100 * 100, 2500, 0}}, false);
        fixture.seek(380);
        ASSERT_TRUE(fixture.controller().handleMouseDownInControllerAt(c.press));
        QImage const image = fixture.pixels();
        EXPECT_EQ(darkNear(image, 113), c.nearIn) << c.press.x;
        EXPECT_EQ(darkNear(image, 213), c.nearOut) << c.press.x;
        fixture.controller().trackingReleased(c.press);
        EXPECT_FALSE(darkNear(fixture.pixels(), 113));
    }
}

TEST(MovieBar, ForcedDrawsPaintOnceAndNeverLoop)
{
    BarFixture fixture;
    ASSERT_TRUE(runEventsUntil([&] { return fixture.bar().paintCount() > 0; }));
    runEventsFor(50);
    // Outside painting a forced draw paints at once.
    int const before = fixture.bar().paintCount();
    fixture.bar().drawControllerForceDraw(true, 1);
    EXPECT_EQ(fixture.bar().paintCount(), before + 1);

    // Asked from within the painting (here, while the play head's image
    // is fetched), it is that same pass: nothing more is scheduled.
    int asked = 0;
    fixture.bar().setImageSource([&](std::string const& name) {
        if (name == "MovieControllerPlayHeadOn" && fixture.bar().paintCount() > before + 1) {
            ++asked;
            fixture.bar().drawControllerForceDraw(true, 0);
            fixture.bar().invalidateController();
        }
        return barTestImage(name);
    });
    fixture.bar().update();
    ASSERT_TRUE(runEventsUntil([&] { return asked > 0; }, 1000)) << fixture.bar().paintCount() << " " << before;
    int const after = fixture.bar().paintCount();
    runEventsFor(100);
    EXPECT_EQ(fixture.bar().paintCount(), after);
}

TEST(MovieBar, ANewWidthMergesTheMarksAgain)
{
    BarFixture fixture;
    fixture.clip->displayCache().setDisplayEssenceMarks(
        std::make_shared<std::vector<std::shared_ptr<LumoEssenceMark>> const>(std::vector<std::shared_ptr<LumoEssenceMark>>{
            std::make_shared<LumoEssenceMark>(LumoProperties{{"frameIn", Foundation::Value(10)}})}));
    struct Case {
        QRect geometry;
        bool kept;
    } const cases[] = {{{0, 0, 424, 30}, true}, {{0, 5, 424, 30}, true}, {{0, 5, 300, 30}, false}};
    for (Case const& c : cases) {
        ASSERT_TRUE(fixture.controller().essenceMarksForDrawing());
        fixture.bar().setGeometry(c.geometry);
        EXPECT_EQ(fixture.clip->displayCache().coalescedEssenceMarksForDrawing() != nullptr, c.kept)
            << c.geometry.width();
    }
}

TEST(MovieBar, TheBoxKeepsTheMiddleGroupClearOfTheRightOne)
{
    struct Case {
        int width;
        int centerX;
    } const cases[] = {{400, 150}, {260, 80}, {200, 40}, {150, -10}};
    for (Case const& c : cases) {
        auto* const left = new QWidget;
        auto* const center = new QWidget;
        auto* const right = new QWidget;
        left->resize(50, 20);
        center->resize(100, 20);
        right->resize(60, 20);
        LumoMovieStatusBackgroundView box(left, center, right);
        box.resize(c.width, 20);
        box.resizeSubviews();
        EXPECT_EQ(center->x(), c.centerX) << c.width;
        EXPECT_EQ(right->x(), c.width - 60) << c.width;
        EXPECT_TRUE(box.splitViewChildCanCollapse());
        EXPECT_DOUBLE_EQ(box.splitViewChildMinimumSize().width, 210);
        EXPECT_DOUBLE_EQ(box.splitViewChildMinimumSize().height, 20);
    }
}

TEST(MovieBar, TheFullScreenTrackbarHasNoHandles)
{
    LumoFullScreenMovieTrackbar bar;
    bar.resize(300, 20);
    for (LumoRect inner : {LumoRect{}, LumoRect{6, 0, 288, 20}}) {
        LumoRect const start = bar.selectionStartRect(inner);
        LumoRect const end = bar.selectionEndRect(inner);
        EXPECT_EQ(start.width + start.height + end.width + end.height + start.x + end.x, 0);
    }
    EXPECT_DOUBLE_EQ(bar.trackbarDrawRect().x, 6);
    EXPECT_DOUBLE_EQ(bar.trackbarMouseTrackingRect().width, 288);
    EXPECT_DOUBLE_EQ(bar.playHeadRect({}, true).x, 5.5);
}

namespace {

// A window with a split view whose second pane holds a white view.
struct OverlayFixture {
    QWidget window;
    QSplitter* split = new QSplitter(Qt::Vertical, &window);
    QWidget* top = new QWidget;
    QWidget* pane = new QWidget;
    QWidget* view = new QWidget(pane);

    OverlayFixture()
    {
        split->addWidget(top);
        split->addWidget(pane);
        split->setChildrenCollapsible(true);
        view->setAutoFillBackground(true);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Window, Qt::white);
        view->setPalette(palette);
        auto* const layout = new QVBoxLayout(pane);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->addWidget(view);
        window.resize(400, 400);
        split->setGeometry(0, 0, 400, 400);
        window.show();
        split->setSizes({100, 300});
        runEventsFor(20);
    }
    QRect viewInWindow() const { return QRect(view->mapTo(&window, QPoint(0, 0)), view->size()); }
};

} // namespace

TEST(MovieBarOverlays, FollowTheirViewAndItsPane)
{
    OverlayFixture fixture;
    LumoIncompleteOverlayWindow overlay;
    overlay.attachToSplitView(fixture.split, fixture.view, true);
    EXPECT_EQ(overlay.parentWidget(), &fixture.window);
    EXPECT_EQ(overlay.geometry(), fixture.viewInWindow());
    overlay.setHidden(false);

    fixture.split->setGeometry(0, 0, 400, 380);
    fixture.split->setSizes({150, 230});
    EXPECT_TRUE(runEventsUntil([&] { return overlay.geometry() == fixture.viewInWindow(); }));
    fixture.window.resize(500, 450);
    fixture.split->setGeometry(20, 10, 480, 440);
    EXPECT_TRUE(runEventsUntil([&] { return overlay.geometry() == fixture.viewInWindow(); }));

    // Collapsing the pane hides the content; expanding brings back the
    // state last asked for, whichever it was.
    for (bool hidden : {false, true}) {
        overlay.setHidden(hidden);
        fixture.split->setSizes({440, 0});
        EXPECT_TRUE(runEventsUntil([&] { return overlay.isHidden(); })) << hidden;
        EXPECT_EQ(overlay.shouldBeHidden(), hidden);
        fixture.split->setSizes({200, 240});
        EXPECT_TRUE(runEventsUntil([&] { return overlay.isHidden() == hidden; })) << hidden;
        EXPECT_EQ(overlay.geometry(), fixture.viewInWindow());
    }
    overlay.detach();
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_FALSE(overlay.isAttached());
}

TEST(MovieBarOverlays, TheOptionsOffAndOn)
{
    OverlayFixture fixture;
    struct PressCounter : QObject {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            presses += event->type() == QEvent::MouseButtonPress;
            return false;
        }
    } counter;
    fixture.view->installEventFilter(&counter);
    LumoEssenceMarkOverlayWindow overlay;
    overlay.attachToView(fixture.view);
    QPoint const middle = overlay.rect().center();
    // Off: the pointer goes through to the view.
    EXPECT_EQ(QApplication::widgetAt(overlay.mapToGlobal(middle)), fixture.view);
    // On: a click where no content shows is the view's, with its button and
    // modifiers; one on the shown content stays the overlay's.
    overlay.setHandlesMouseClicks(true);
    QTest::mouseClick(&overlay, Qt::LeftButton, Qt::ShiftModifier, middle);
    EXPECT_EQ(counter.presses, 1);
    overlay.setHidden(false);
    QTest::mouseClick(&overlay, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_EQ(counter.presses, 1);

    // Leaving a scroll view's vertical scroller uncovered.
    QScrollArea scroll(&fixture.window);
    scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll.setGeometry(0, 0, 200, 100);
    scroll.show();
    overlay.setAvoidsVerticalScrollBar(true);
    overlay.attachToView(&scroll);
    EXPECT_EQ(overlay.width(), 200 - overlay.style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

TEST(MovieBarOverlays, ThePreviewAttachesOnlyWhatIsNotShown)
{
    OverlayFixture fixture;
    PlayerTestClocks clocks;
    LumoPreviewPlayerWidget preview(nullptr, std::make_shared<Foundation::ManualRunLoopClock>());
    preview.attachOverlaysToSplitView(fixture.split, fixture.view);
    EXPECT_EQ(preview.incompleteOverlay().attachedView(), fixture.view);
    // Already shown: a second attach leaves it where it is.
    preview.attachOverlaysToSplitView(nullptr, fixture.top);
    EXPECT_EQ(preview.essenceMarkOverlay().attachedView(), fixture.view);
    preview.detachOverlays();
    EXPECT_FALSE(preview.inOutOverlay().isAttached());
    // Detaching what is not shown does nothing.
    preview.detachOverlays();
    EXPECT_FALSE(preview.inOutOverlay().isVisible());
}

TEST(MovieBar, TheTextsUnderThePictureAreDrawnDarkOnALightStrip)
{
    // The preview sits in a black box; the strip under its picture is the
    // bar box's light grey, and each text there shows as dark pixels on it.
    PlayerTestClocks clocks;
    QWidget box;
    box.setAutoFillBackground(true);
    QPalette palette = box.palette();
    palette.setColor(QPalette::Window, Qt::black);
    box.setPalette(palette);
    auto* const preview = new LumoPreviewPlayerWidget(&box, std::make_shared<Foundation::ManualRunLoopClock>());
    box.resize(480, 300);
    preview->setGeometry(0, 0, 480, 300);
    box.show();
    for (char const* name : {"in", "out", "duration"})
        box.findChild<QLabel*>(name)->setText("10:00:01:00");
    runEventsFor(20);
    QImage const image = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (char const* name : {"in", "duration", "out"}) {
        auto* const field = box.findChild<QLabel*>(name);
        QRect const frame(field->mapTo(&box, QPoint(0, 0)), field->size());
        ASSERT_GT(frame.height(), 0) << name;
        int dark = 0;
        int light = 0;
        for (int y = frame.top(); y <= frame.bottom(); ++y)
            for (int x = frame.left(); x <= frame.right(); ++x) {
                int const grey = qGray(image.pixel(x * image.width() / box.width(), y * image.height() / box.height()));
                dark += grey < 100 ? 1 : 0;
                light += grey > 200 ? 1 : 0;
            }
        EXPECT_GT(dark, 20) << name << ": no text drawn";
        EXPECT_GT(light, frame.width() * frame.height() / 2) << name << ": not on a light strip";
    }
}

TEST(MovieBarOverlays, TheMarkNameFadesTextAndBandTogether)
{
    // The band is black at 0.3 over the white view.
    struct Case {
        float fade;
        int grey;
    } const cases[] = {{1, 178}, {0.5f, 217}, {0, 255}};
    OverlayFixture fixture;
    LumoEssenceMarkOverlayWindow overlay;
    overlay.attachToView(fixture.view);
    overlay.setStringValue("Goal");
    overlay.setHidden(false);
    for (Case const& c : cases) {
        overlay.setAlphaFade(c.fade);
        EXPECT_NEAR(overlay.displayBackgroundColor().alpha, 0.3 * c.fade, 0.01);
        QImage const image = fixture.window.grab().toImage();
        QPoint const inBand = fixture.viewInWindow().topLeft() + QPoint(2, 12);
        EXPECT_NEAR(qRed(image.pixel(inBand)), c.grey, 2) << c.fade;
    }
}

TEST(MovieBarOverlays, AMarkNameWiderThanTheBandEndsInsideIt)
{
    // White text on the band (grey 178 over the white view): a name too
    // wide for it leaves the band's edges clear; a short one is drawn whole.
    struct Case {
        char const* name;
        std::string text;
    } const cases[] = {
        {"short", "Goal"},
        {"a KLV mark's packet in hexadecimal", "060E2B34010101010E1001010203040328202122232425262728292A2B2C2D2E2F"
                                               "303132333435363738393A3B3C3D3E3F4041424344454647"},
    };
    OverlayFixture fixture;
    LumoEssenceMarkOverlayWindow overlay;
    overlay.attachToView(fixture.view);
    overlay.setHidden(false);
    for (Case const& c : cases) {
        overlay.setStringValue(c.text);
        EXPECT_EQ(overlay.stringValue(), c.text) << c.name;
        runEventsFor(20);
        QImage const image = fixture.window.grab().toImage();
        QRect const view = fixture.viewInWindow();
        int edges = 0;
        int inside = 0;
        for (int y = view.top() + 10; y < view.top() + 34; ++y)
            for (int x = view.left(); x <= view.right(); ++x) {
                bool const text = qRed(image.pixel(x, y)) > 240;
                bool const edge = x < view.left() + 6 || x > view.right() - 6;
                (edge ? edges : inside) += text ? 1 : 0;
            }
        EXPECT_EQ(edges, 0) << c.name << ": text reaches the band's edge";
        EXPECT_GT(inside, 20) << c.name << ": no text drawn";
    }
}

TEST(MovieBarOverlays, ContentLayout)
{
    LumoInOutOverlayWindow inOut;
    inOut.resize(220, 100);
    inOut.show();
    inOut.setMarkInOutImagesHidden(false);
    EXPECT_EQ(inOut.markOutImageView().geometry(), QRect(15, 15, 90, 70));
    EXPECT_EQ(inOut.markInImageView().geometry(), QRect(115, 15, 90, 70));
    // The note's container, 40 high, at y 121 and 82 counted upwards.
    struct Case {
        int height;
        int qtY;
    } const notes[] = {{200, 200 - 121 - 40}, {100, 100 - 82 - 40}};
    for (Case const& c : notes) {
        LumoIncompleteOverlayWindow note;
        note.resize(300, c.height);
        note.show();
        EXPECT_EQ(note.incompleteClipContainer().y(), c.qtY) << c.height;
        EXPECT_EQ(note.incompleteClipContainer().height(), 40);
    }
}

TEST(MovieBarOverlays, TexturedButtonsInTheirParent)
{
    // 30 high at Qt y 40 in a 100-point box: y 30 counted upwards, which
    // grows by 5 (21 high) or by 3 (25 high).
    struct Case {
        bool image;
        bool small;
        QRect after;
    } const cases[] = {
        {true, false, {10, 44, 80, 21}},
        {false, false, {10, 42, 80, 25}},
        {false, true, {10, 40, 80, 30}},
    };
    for (Case const& c : cases) {
        QWidget box;
        box.resize(200, 100);
        auto* const button = new LumoTexturedButton(&box);
        button->setGeometry(10, 40, 80, 30);
        button->setBezelStyle(LumoOverlayLayout::LumoBezelStyle::texturedSquare);
        button->setSmallControlSize(c.small);
        if (c.image) {
            QPixmap pixmap(8, 8);
            pixmap.fill(Qt::black);
            button->setIcon(QIcon(pixmap));
        }
        button->awakeFromNib();
        EXPECT_EQ(button->geometry(), c.after) << c.image << c.small;
        EXPECT_EQ(button->bezelStyle(), LumoOverlayLayout::LumoBezelStyle::texturedRounded);
    }
}

TEST(MovieBarOverlays, TheIncompleteNoteShowsAtTheLastFrame)
{
    // A take whose rest lies on a card that is not there: the note shows
    // at its last frame and hides before it; a complete clip leaves it be.
    PlayerTestHarness harness;
    auto clip = std::make_shared<BarTestClip>();
    clip->complete = false;
    clip->location = "The clip continues on card 2";
    clip->setProxyMovie(playerTestMovie25());
    harness.controller.setCurrentFile(clip);
    struct Case {
        std::int64_t frame;
        bool hidden;
    } const steps[] = {{500, true}, {999, false}, {999, false}, {998, true}, {1200, false}};
    for (Case const& s : steps) {
        harness.movie().setCurrentTime({s.frame * 100, 2500, 0});
        harness.controller.handleMovieUpdate(0);
        EXPECT_EQ(harness.incomplete.isHidden(), s.hidden) << s.frame;
    }
    EXPECT_EQ(harness.incomplete.text, clip->location);
    // Shown once per arrival at the end, not at every update there.
    EXPECT_EQ(std::count(harness.incomplete.hidden.begin(), harness.incomplete.hidden.end(), false), 2);

    clip->complete = true;
    std::size_t const calls = harness.incomplete.hidden.size();
    harness.movie().setCurrentTime({100, 2500, 0});
    harness.controller.handleMovieUpdate(0);
    EXPECT_EQ(harness.incomplete.hidden.size(), calls);
}
