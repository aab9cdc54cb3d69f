// Presses and drags on the controller bar: x to time, the hit test, drag
// sequences as tables of callbacks, snapping while dragging, keys during a
// drag, an exception ending the drag, and the bar widget driving the same
// tracker from real mouse events.
#include "ConverterApplication/interface/player/LumoMovieBarGeometry.h"
#include "ConverterApplication/interface/player/LumoPreviewPlayerWidget.h"
#include "ConverterApplication/interface/player/tests/PlayerTestSupport.h"

#include "ConverterApplication/core/store/cache/LumoPersistentCache.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AppKit/tests/QtTestSupport.h"

#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

namespace G = LumoMovieBarGeometry;

// A bar 424 by 24 whose rectangles are the real geometry's over its
// controller; it records the masks of its forced draws.
struct TrackingTestBar : LumoMovieTrackbar {
    LumoMovieController* controller = nullptr;
    std::vector<int> forcedMasks;
    LumoRect bounds{0, 0, 424, 24};
    void drawControllerForceDraw(bool force, int mask) override
    {
        if (force)
            forcedMasks.push_back(mask);
    }
    LumoPoint selectionMarkerOffset() override { return G::kSelectionMarkerOffset; }
    void invalidateController() override {}
    double x(QuickTime::QTTime time) const
    {
        return G::locationFromFraction(controller->movieTimeAsFraction(time), G::trackbarMouseTrackingRect(bounds));
    }
    LumoRect selectionEndRect(LumoRect inner) override { return G::selectionEndRect(x(controller->selectionEnd()), inner); }
    LumoRect selectionStartRect(LumoRect inner) override
    {
        return G::selectionStartRect(x(controller->selectionStart()), inner);
    }
    LumoRect playHeadRect(LumoRect inner, bool tracking) override
    {
        return G::playHeadRect(controller->currentMovieTimeAsFraction(), inner, tracking);
    }
    LumoRect trackbarMouseTrackingRect() override { return G::trackbarMouseTrackingRect(bounds); }
    LumoRect trackbarDrawRect() override { return G::trackbarDrawRect(bounds); }
    void setNeedsDisplay(bool) override {}
};

// I and O set the points at the play head, N flips snapping; a key "!"
// raises, as a failing handler would.
struct ThreeKeys : LumoMovieDragKeyHandler {
    LumoMovieController* controller = nullptr;
    bool handleKeyDownWhileDragging(std::string const& characters) override
    {
        if (characters == "i")
            controller->setMarkInPoint();
        else if (characters == "o")
            controller->setMarkOutPoint();
        else if (characters == "n") {
            Foundation::UserDefaults& defaults = LumoDefaults::sharedDefaults().userDefaults();
            defaults.setObject(Foundation::Value(!defaults.boolForKey("SnapToObjectsInTimeline")),
                               "SnapToObjectsInTimeline");
        } else if (characters == "!")
            throw std::runtime_error("key handler failed");
        else
            return false;
        return true;
    }
};

// The 1000-frame 25 a second clip on the geometry bar: its tracking
// rectangle is x 12 to 412, y 4 to 20.
struct TrackingFixture {
    TrackingTestBar bar;
    PlayerTestHarness harness{&bar};
    ThreeKeys keys;
    std::shared_ptr<PlayerTestClip> clip;
    LumoMovieController& controller = harness.controller;

    TrackingFixture()
    {
        bar.controller = &controller;
        keys.controller = &controller;
        controller.setDragKeyHandler(&keys);
        clip = harness.showClip();
    }
    LumoRect inner() { return bar.trackbarMouseTrackingRect(); }
    double xOfFrame(std::int64_t frame) { return bar.x(QuickTime::QTTime{frame * 100, 2500, 0}); }
    std::int64_t frame() { return controller.currentFrame(); }
    void seek(std::int64_t frame)
    {
        harness.movie().setCurrentTime({frame * 100, 2500, 0});
        controller.handleMovieUpdate(0);
    }
    // An editable point from frame `in` to `out`, current.
    void select(std::int64_t in, std::int64_t out)
    {
        controller.setCurrentMovieSelection({{in * 100, 2500, 0}, {(out - in) * 100, 2500, 0}}, false);
    }
    std::pair<std::int64_t, std::int64_t> selection()
    {
        return {harness.movie().selectionStart().timeValue, harness.movie().selectionDuration().timeValue};
    }
};

} // namespace

TEST(MovieControllerTracking, XToTime)
{
    LumoRect const track{12, 4, 400, 16};
    // 1000 frames at 30000 / 1001 (last frame at 999999) and at 25 / 1
    // (2500 a second, last frame at 99900).
    struct Case {
        double x;
        LumoRect r;
        std::int64_t duration;
        std::int64_t sampleDuration;
        std::optional<std::int64_t> value;
    } const cases[] = {
        {12, track, 1001000, 1001, 0},          {412, track, 1001000, 1001, 999999},
        {-40, track, 1001000, 1001, 0},         {900, track, 1001000, 1001, 999999},
        {212, track, 1001000, 1001, 499999},    {412, track, 100000, 100, 99900},
        {212, track, 100000, 100, 49950},       {12, {12, 4, 0, 16}, 100000, 100, std::nullopt},
        {212, track, 0, 100, std::nullopt},     {212, track, 100, 100, 0},
    };
    for (Case const& c : cases)
        EXPECT_EQ(LumoMovieTime::timeValueForLocation(c.x, c.r, c.duration, c.sampleDuration,
                                                      c.duration - c.sampleDuration),
                  c.value)
            << c.x << " " << c.duration;

    // The inverse of the bar's mapping, frame by frame, over three hours at
    // 30000 / 1001: the x of frame n comes back as frame n once rounded to
    // a whole frame.
    std::int64_t const frames = 3 * 3600 * 30000 / 1001;
    std::int64_t const last = (frames - 1) * 1001;
    std::int64_t wrong = 0;
    for (std::int64_t n = 0; n < frames; ++n) {
        double const x = track.x + static_cast<double>(n * 1001) / static_cast<double>(last) * track.width;
        std::optional<std::int64_t> const value =
            LumoMovieTime::timeValueForLocation(x, track, frames * 1001, 1001, last);
        if (!value || std::llround(static_cast<double>(*value) / 1001.0) != n)
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);

    // Through the controller: the current time (capped) for a track of no
    // width.
    TrackingFixture fixture;
    fixture.seek(300);
    EXPECT_EQ(fixture.controller.movieTimeFromMouseLocation(50, {12, 4, 0, 16}).timeValue, 30000);
    EXPECT_EQ(fixture.controller.movieTimeFromMouseLocation(412, fixture.inner()).timeValue, 99900);
}

TEST(MovieControllerTracking, HitTestOrder)
{
    // The point from frame 100 (in handle from x 44.0) to 200 (out handle
    // from x 92.1); the play head at frame 500 (x 206.2 to 218.2, 17 high).
    enum class Press { inHandle, outHandle, track, playHeadBeyond, nothing };
    struct Case {
        Press press;
        LumoPoint point;
        int code;
        std::int64_t frameAfterPress;
    } const cases[] = {
        {Press::inHandle, {48, 5}, 2, 500},        // where it overlaps the track
        {Press::outHandle, {95, 0}, 4, 500},       //
        {Press::track, {312, 10}, 1, 749},         // a jump to the whole frame first
        {Press::playHeadBeyond, {210, 20.5}, 1, 500}, //
        {Press::nothing, {5, 22}, 0, 500},         //
    };
    for (Case const& c : cases) {
        TrackingFixture fixture;
        fixture.select(100, 200);
        fixture.seek(500);
        int const responders = fixture.harness.view.firstResponders;
        bool const began = fixture.controller.handleMouseDownInControllerAt(c.point);
        EXPECT_EQ(began, c.code != 0) << int(c.press);
        EXPECT_EQ(fixture.frame(), c.frameAfterPress) << int(c.press);
        if (began) {
            EXPECT_EQ(fixture.controller.barTracking()->code, c.code) << int(c.press);
            EXPECT_TRUE(fixture.controller.isTrackingMouse());
            EXPECT_EQ(fixture.controller.selectionMask(), c.code);
            fixture.controller.trackingReleased(c.point);
        }
        EXPECT_FALSE(fixture.controller.barTracking());
        EXPECT_FALSE(fixture.controller.isTrackingMouse());
        EXPECT_EQ(fixture.controller.selectionMask(), 0);
        EXPECT_EQ(fixture.harness.view.firstResponders, responders + 1) << int(c.press);
        ASSERT_FALSE(fixture.bar.forcedMasks.empty());
        EXPECT_EQ(fixture.bar.forcedMasks.back(), 0);
    }
    // A clip that takes no points: its handles do nothing but the final
    // steps.
    struct LockedClip : PlayerTestClip {
        bool canEditSubclips() const override { return false; }
    };
    TrackingFixture locked;
    auto const lockedClip = std::make_shared<LockedClip>();
    lockedClip->setProxyMovie(playerTestMovie25());
    locked.controller.setCurrentFile(lockedClip);
    std::shared_ptr<LumoSubclip> const point = LumoSubclip::subclipWithDictionary(
        LumoProperties{{"frameIn", Foundation::Value(100)},
                       {"frameOut", Foundation::Value(200)},
                       {"timeIn", QuickTime::QTTime{100 * 100, 2500, 0}},
                       {"timeOut", QuickTime::QTTime{200 * 100, 2500, 0}}});
    point->setEditableWithBool(true);
    locked.controller.setCurrentMarkInOutPoint(point);
    ASSERT_FALSE(locked.controller.canAddSubclips());
    locked.seek(500);
    std::pair<std::int64_t, std::int64_t> const before = locked.selection();
    int const lockedResponders = locked.harness.view.firstResponders;
    EXPECT_FALSE(locked.controller.handleMouseDownInControllerAt({48, 5}));
    EXPECT_EQ(locked.selection(), before);
    EXPECT_EQ(locked.harness.view.firstResponders, lockedResponders + 1);
    EXPECT_EQ(locked.bar.forcedMasks.back(), 0);

    // Where no handle is drawn (no point) a press there is on the track.
    TrackingFixture none;
    none.seek(500);
    EXPECT_TRUE(none.controller.handleMouseDownInControllerAt({14, 5}));
    EXPECT_EQ(none.controller.barTracking()->code, 1);
    none.controller.trackingCancelled();
}

TEST(MovieControllerTracking, DragSequences)
{
    PlayerTestSnapping const off(false);
    struct Step {
        enum Kind { drag, key, release } kind;
        double x;
        std::string characters;
    };
    struct Case {
        char const* name;
        LumoPoint press;
        std::vector<Step> steps;
        std::int64_t frame;
        std::pair<std::int64_t, std::int64_t> selection;
    } const cases[] = {
        {"the play head follows and clamps",
         {212.2, 10},
         {{Step::drag, 300, ""}, {Step::drag, -50, ""}, {Step::drag, 900, ""}, {Step::release, 900, ""}},
         999,
         {10000, 10000}},
        // Grabbed 3 points left of its time's x (52.04): no jump.
        {"the in handle keeps its grab offset",
         {49.04, 2},
         {{Step::drag, 49.04, ""}, {Step::release, 49.04, ""}},
         500,
         {10000, 10000}},
        {"the in handle moves by the pointer's way",
         {49.04, 2},
         {{Step::drag, 49.04 + 40, ""}, {Step::release, 89.04, ""}},
         500,
         {20000, 0}},
        {"the in handle past the out point leaves duration 0",
         {49.04, 2},
         {{Step::drag, 49.04 + 120, ""}, {Step::release, 0, ""}},
         500,
         {40000, 0}},
        // Grabbed 2 points right of its time's x (92.08).
        {"the out handle before the in point leaves one unit",
         {94.08, 2},
         {{Step::drag, 30, ""}, {Step::release, 30, ""}},
         500,
         {4000, 1}},
        {"O during a play-head drag sets the out point, the drag goes on",
         {312.2, 10},
         {{Step::key, 0, "o"}, {Step::drag, 372.2, ""}, {Step::release, 372.2, ""}},
         900,
         {10000, 65000}},
    };
    for (Case const& c : cases) {
        TrackingFixture fixture;
        fixture.select(100, 200);
        fixture.seek(500);
        ASSERT_TRUE(fixture.controller.handleMouseDownInControllerAt(c.press)) << c.name;
        for (Step const& s : c.steps) {
            if (s.kind == Step::drag)
                fixture.controller.trackingDragged({s.x, c.press.y});
            else if (s.kind == Step::key)
                fixture.controller.trackingKeyDown(s.characters);
            else
                fixture.controller.trackingReleased({s.x, c.press.y});
            if (s.kind != Step::release) {
                EXPECT_TRUE(fixture.controller.barTracking()) << c.name;
            }
        }
        EXPECT_FALSE(fixture.controller.barTracking()) << c.name;
        // A handle drag never moves the play head.
        EXPECT_EQ(fixture.frame(), c.frame) << c.name;
        EXPECT_EQ(fixture.selection(), c.selection) << c.name;
    }
}

TEST(MovieControllerTracking, SnappingWhileDragging)
{
    // A mark from frame 300 to 310 (x 132.1 to 136.1); 3 points of track
    // are 7.5 frames.
    struct Case {
        bool snap;
        double x;
        std::int64_t frame;
    } const cases[] = {
        {true, 131.0, 300},  // 2.7 frames before the mark: its nearer end
        {true, 137.0, 310},  // after it
        {false, 131.0, 297}, //
        {true, 180.0, 420},  // nothing near
        {true, 52.3, 100},   // the in point's exact time
    };
    for (Case const& c : cases) {
        PlayerTestSnapping const snapping(c.snap);
        TrackingFixture fixture;
        fixture.clip->displayCache().setDisplayEssenceMarks(
            std::make_shared<std::vector<std::shared_ptr<LumoEssenceMark>> const>(
                std::vector<std::shared_ptr<LumoEssenceMark>>{std::make_shared<LumoEssenceMark>(
                    LumoProperties{{"frameIn", Foundation::Value(300)}, {"frameOut", Foundation::Value(310)}})}));
        fixture.select(100, 200);
        fixture.seek(500);
        ASSERT_TRUE(fixture.controller.handleMouseDownInControllerAt({212.2, 10}));
        fixture.controller.trackingDragged({c.x, 10});
        EXPECT_EQ(fixture.frame(), c.frame) << c.x << " snap " << c.snap;
        fixture.controller.trackingReleased({c.x, 10});
    }
}

TEST(MovieControllerTracking, KeysAndExceptionsDuringADrag)
{
    PlayerTestSnapping const on(true);
    TrackingFixture fixture;
    fixture.seek(500);
    ASSERT_TRUE(fixture.controller.handleMouseDownInControllerAt({212.2, 10}));
    // N flips snapping; the drag goes on.
    fixture.controller.trackingKeyDown("n");
    EXPECT_FALSE(LumoDefaults::sharedDefaults().userDefaults().boolForKey("SnapToObjectsInTimeline"));
    EXPECT_TRUE(fixture.controller.isTrackingMouse());
    // A failing key ends the drag before the exception goes on.
    EXPECT_THROW(fixture.controller.trackingKeyDown("!"), std::runtime_error);
    EXPECT_FALSE(fixture.controller.barTracking());
    EXPECT_FALSE(fixture.controller.isTrackingMouse());
    EXPECT_EQ(fixture.controller.selectionMask(), 0);
    EXPECT_FALSE(fixture.controller.isTrackingMarkInOut());

    // Without a cached proxy the handles drag and the in/out overlay stays
    // hidden.
    fixture.select(100, 200);
    std::size_t const shown = fixture.harness.inOut.hidden.size();
    ASSERT_TRUE(fixture.controller.handleMouseDownInControllerAt({49.04, 2}));
    fixture.controller.trackingDragged({69.04, 2});
    EXPECT_FALSE(fixture.controller.isTrackingMarkInOut());
    EXPECT_EQ(std::count(fixture.harness.inOut.hidden.begin() + static_cast<std::ptrdiff_t>(shown),
                         fixture.harness.inOut.hidden.end(), false),
              0);
    fixture.controller.trackingReleased({69.04, 2});
    EXPECT_EQ(fixture.selection().first, 15000);
}

namespace {

// Counts the pictures asked for; each is 2 pixels wide.
struct CountingGrabber : QuickTime::FrameGrabber {
    std::vector<QuickTime::TimeValue64> times;
    std::optional<QuickTime::Image> imageAtTime(QuickTime::Movie, QuickTime::TimeValue64 time) override
    {
        times.push_back(time);
        return QuickTime::Image{2, 2, std::vector<std::uint8_t>(16, 255)};
    }
};

} // namespace

TEST(MovieControllerTracking, TheInOutFramesOfAHandleDrag)
{
    TrackingFixture fixture;
    // The clip's proxy in the persistent cache.
    std::string const umid = "060a2b340101010501010d4313000000aabbccddeeff00112233445566778899";
    fixture.clip->setUmidString(umid);
    std::shared_ptr<LumoPersistentCache> const cache = LumoCache::sharedCache();
    ASSERT_TRUE(cache);
    std::string const proxy = *cache->proxyPathForUMID(umid);
    std::ofstream(proxy) << "proxy";
    ASSERT_TRUE(fixture.clip->canSupportMarkInOutOverlay());
    auto const grabber = std::make_shared<CountingGrabber>();
    QuickTime::SetFrameGrabber(grabber);
    PlayerTestSnapping const off(false);

    fixture.select(100, 200);
    fixture.seek(500);
    ASSERT_TRUE(fixture.controller.handleMouseDownInControllerAt({49.04, 2}));
    EXPECT_TRUE(fixture.controller.isTrackingMarkInOut());
    EXPECT_FALSE(fixture.harness.inOut.hidden.back());
    // The in and out frames at once; then 40 moves over 5 frames fetch 5.
    EXPECT_EQ(grabber->times.size(), 2U);
    for (int i = 0; i < 40; ++i)
        fixture.controller.trackingDragged({fixture.xOfFrame(110 + 10 * (i / 8)) - 3 + 0.01 * (i % 8), 2});
    EXPECT_EQ(grabber->times.size(), 7U);
    EXPECT_EQ(fixture.frame(), 500);
    fixture.controller.trackingReleased({70, 2});
    EXPECT_TRUE(fixture.harness.inOut.hidden.back());
    EXPECT_EQ(fixture.harness.inOut.inImages.back(), "none");
    EXPECT_EQ(fixture.harness.inOut.outImages.back(), "none");
    EXPECT_FALSE(fixture.controller.isTrackingMarkInOut());

    // A failure inside a handle drag still hides the overlay and ends the
    // drag.
    ASSERT_TRUE(fixture.controller.handleMouseDownInControllerAt({94.08, 2}));
    EXPECT_FALSE(fixture.harness.inOut.hidden.back());
    EXPECT_THROW(fixture.controller.trackingKeyDown("!"), std::runtime_error);
    EXPECT_TRUE(fixture.harness.inOut.hidden.back());
    EXPECT_FALSE(fixture.controller.isTrackingMouse());
    EXPECT_FALSE(fixture.controller.isTrackingMarkInOut());

    QuickTime::SetFrameGrabber(nullptr);
    std::filesystem::remove(proxy);
}

TEST(MovieControllerTracking, TheBarWidgetDrivesTheDrag)
{
    PlayerTestClocks clocks;
    playerTestCatalogue();
    QWidget window;
    auto* const preview = new LumoPreviewPlayerWidget(&window, std::make_shared<Foundation::ManualRunLoopClock>());
    auto* const other = new QWidget(&window);
    struct CountingFilter : QObject {
        int mouseEvents = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonRelease)
                ++mouseEvents;
            return false;
        }
    } counting;
    other->installEventFilter(&counting);
    window.resize(424, 400);
    preview->setGeometry(0, 0, 424, 300);
    other->setGeometry(0, 300, 424, 100);
    window.show();
    auto clip = std::make_shared<PlayerTestClip>();
    clip->setProxyMovie(playerTestMovie25());
    preview->setCurrentFile(clip);
    LumoMovieStatusView& bar = preview->bar();
    runEventsFor(20);
    // The track's middle row in Qt's coordinates.
    int const y = bar.height() / 2;
    auto const xOf = [&](std::int64_t frame) {
        return static_cast<int>(std::lround(12 + frame / 999.0 * (bar.width() - 24)));
    };
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(xOf(40), y));
    EXPECT_TRUE(preview->controller().isTrackingMouse());
    EXPECT_NEAR(double(preview->controller().currentFrame()), 40, 2);
    QTest::mouseMove(&bar, QPoint(xOf(120), y));
    QMouseEvent move(QEvent::MouseMove, QPointF(xOf(120), y), bar.mapToGlobal(QPointF(xOf(120), y)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &move);
    EXPECT_NEAR(double(preview->controller().currentFrame()), 120, 2);
    // While the bar holds the mouse, the other widget hears nothing.
    EXPECT_EQ(QWidget::mouseGrabber(), &bar);
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(xOf(120), y));
    EXPECT_FALSE(preview->controller().isTrackingMouse());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(counting.mouseEvents, 0);
    // The wheel over the bar steps the movie as over the picture.
    std::int64_t const frame = preview->controller().currentFrame();
    QPointF const middle(bar.width() / 2.0, y);
    QWheelEvent wheel(middle, bar.mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&bar, &wheel);
    EXPECT_EQ(preview->controller().currentFrame(), frame + 1);
    // Losing the bar (here, hidden) ends a drag as a release where the
    // pointer last was, and lets go of the mouse.
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(xOf(300), y));
    ASSERT_TRUE(preview->controller().isTrackingMouse());
    bar.hide();
    EXPECT_FALSE(preview->controller().isTrackingMouse());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(preview->controller().selectionMask(), 0);
    preview->setCurrentFile(nullptr);
}
