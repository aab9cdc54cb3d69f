// The full-screen controller: the hand-over from the proxy once the
// full-resolution movie is complete and back when the clip is left, the
// shuttle capped at normal speed, its play button's images, and the drag
// that moves the movie only on its periodic events and on release, also
// from the mouse on the full-screen trackbar.
#include "ConverterApplication/interface/player/LumoFullScreenMovieController.h"
#include "ConverterApplication/interface/player/LumoMovieStatusView.h"
#include "ConverterApplication/interface/player/tests/PlayerTestSupport.h"

#include "ConverterApplication/core/media/movies/LumoMovieImporter.h"
#include "Platform/AppKit/tests/QtTestSupport.h"
#include "QuickTime/MovieImport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>


#include <stdexcept>
#include <tuple>

using QuickTime::QTTime;

namespace {

// A clip whose full-resolution movie the test gives.
class FullScreenTestClip : public PlayerTestClip {
public:
    using PlayerTestClip::PlayerTestClip;
    std::shared_ptr<QuickTime::QTMovie> fullRes;
    std::shared_ptr<QuickTime::QTMovie> fullResMovie() override { return fullRes; }
};

struct FullScreenTestBar : RecordingTrackbar {
    bool raises = false;
    // Only the play head's draws, so that the drag's end still draws.
    void drawControllerForceDraw(bool, int mask) override
    {
        if (raises && mask == 1)
            throw std::runtime_error("drawing failed");
    }
};

struct FullScreenTestBarHolder {
    FullScreenTestBar raisingBar;
};

// The full-screen controller over doubles of its outlets, on a main loop
// whose clock the test moves.
struct FullScreenHarness : FullScreenTestBarHolder, PlayerTestHarnessOf<LumoFullScreenMovieController> {
    std::shared_ptr<Foundation::RunLoopClock> previousMainClock = Foundation::RunLoop::main().clock();

    // With the given bar in place of the raising one.
    explicit FullScreenHarness(LumoMovieTrackbar* bar = nullptr) : PlayerTestHarnessOf(bar ? bar : &raisingBar)
    {
        Foundation::RunLoop::main().setClock(runClock);
    }
    ~FullScreenHarness()
    {
        controller.setCurrentFile(nullptr);
        Foundation::RunLoop::main().runPending();
        Foundation::RunLoop::main().setClock(previousMainClock);
    }

    // A clip whose proxy stands at `frame` with a selection, and whose
    // full-resolution movie is still loading.
    std::shared_ptr<FullScreenTestClip> clipAt(std::int64_t frame, std::int64_t selectionStart,
                                               std::int64_t selectionEnd)
    {
        auto clip = std::make_shared<FullScreenTestClip>();
        std::shared_ptr<QuickTime::QTMovie> const proxy = playerTestMovie25();
        proxy->setCurrentTime(QTTime{frame * 100, 2500, 0});
        proxy->setSelection({QTTime{selectionStart * 100, 2500, 0},
                             QTTime{(selectionEnd - selectionStart) * 100, 2500, 0}});
        clip->setProxyMovie(proxy);
        clip->fullRes = playerTestMovie25();
        QuickTime::SetMovieLoadState(clip->fullRes->quickTimeMovie(), QuickTime::kMovieLoadStatePlaythroughOK);
        return clip;
    }
    void pass()
    {
        Foundation::RunLoop::main().runPending();
    }
    static std::int64_t frameOf(QuickTime::QTMovie const& movie) { return movie.currentTime().timeValue / 100; }
};

} // namespace

// Position and selection come from the proxy only once the movie is
// complete, one loop pass later; then the full-screen position is tracked
// and goes back to the proxy when the clip is left, which also ends its
// import. A movie that never completes leaves the proxy's own time.
TEST(FullScreenMovieController, HandsOverFromAndBackToTheProxy)
{
    FullScreenHarness h;
    std::shared_ptr<FullScreenTestClip> const clip = h.clipAt(300, 200, 400);
    std::string const umid = "060a2b340101010501010d43130000001a2b3c4d5e6f708192a3b4c5d6e7f8fd";
    clip->setUmidString(umid);
    LumoFullResMovieCache::setImporter(
        std::make_shared<LumoMovieImporter>(LumoImportingMovie::movieWithImporter(nullptr, umid)), umid);
    // The proxy's balance, and the clip's first channel pair switched off.
    playerTestSound(*clip->proxyMovie(), 2);
    std::vector<QuickTime::Track> const sound{playerTestSound(*clip->fullRes, 1), playerTestSound(*clip->fullRes, 1)};
    clip->properties()->setSoundChannelBalance(-0.5f);
    clip->properties()->setSoundChannelEnabledAtIndex(0, false);
    auto const soundOf = [&] {
        QuickTime::Float32 balance = 0;
        QuickTime::GetMovieAudioBalance(clip->fullRes->quickTimeMovie(), &balance, 0);
        return std::make_tuple(balance, bool(QuickTime::GetTrackEnabled(sound[0])),
                               bool(QuickTime::GetTrackEnabled(sound[1])));
    };
    h.controller.setCurrentFile(clip);
    QuickTime::QTMovie& fullRes = *clip->fullRes;
    ASSERT_EQ(h.view.shown, clip->fullRes);
    EXPECT_EQ(h.controller.lastMovieTime(), (QTTime{30000, 2500, 0}));

    h.controller.handleMovieUpdate(0);
    h.pass();
    EXPECT_TRUE(h.controller.isWaitingForFirstUpdate()) << "still loading";
    EXPECT_EQ(FullScreenHarness::frameOf(fullRes), 0);

    QuickTime::SetMovieLoadState(fullRes.quickTimeMovie(), QuickTime::kMovieLoadStateComplete);
    h.controller.handleMovieUpdate(0);
    EXPECT_EQ(FullScreenHarness::frameOf(fullRes), 0) << "not before the loop's next pass";
    EXPECT_EQ(soundOf(), std::make_tuple(0.0f, true, true));
    h.pass();
    EXPECT_EQ(soundOf(), std::make_tuple(-0.5f, false, false)) << "the proxy's balance and channels";
    EXPECT_FALSE(h.controller.isWaitingForFirstUpdate());
    EXPECT_EQ(FullScreenHarness::frameOf(fullRes), 300);
    EXPECT_EQ(fullRes.selectionStart(), (QTTime{20000, 2500, 0}));
    EXPECT_EQ(fullRes.selectionDuration().timeValue, 20000);

    fullRes.setCurrentTime(QTTime{65000, 2500, 0});
    EXPECT_EQ(h.controller.lastMovieTime().timeValue, 65000) << "tracked from the time change";
    h.controller.setCurrentFile(clip);
    EXPECT_EQ(FullScreenHarness::frameOf(fullRes), 650) << "the same clip again changes nothing";
    EXPECT_FALSE(h.controller.isWaitingForFirstUpdate());
    EXPECT_NE(LumoFullResMovieCache::importerForUMID(umid), nullptr);

    std::shared_ptr<FullScreenTestClip> const next = h.clipAt(10, 0, 0);
    h.controller.setCurrentFile(next);
    EXPECT_EQ(FullScreenHarness::frameOf(*clip->proxyMovie()), 650);
    EXPECT_EQ(LumoFullResMovieCache::importerForUMID(umid), nullptr) << "the import left behind ends";
    EXPECT_TRUE(h.controller.isWaitingForFirstUpdate());

    // Never complete: the proxy keeps its own time.
    next->fullRes->setCurrentTime(QTTime{90000, 2500, 0});
    h.controller.handleMovieUpdate(0);
    h.pass();
    h.controller.setCurrentFile(nullptr);
    EXPECT_EQ(FullScreenHarness::frameOf(*next->proxyMovie()), 10);
}

// A movie whose import had not yet made its tracks when it was shown takes
// the production shape of its pictures once complete: 720 x 576 pictures of
// pixels 59:54 wide show 786.67 wide, as the clip is seen, not squeezed.
TEST(FullScreenMovieController, AMovieCompletedAfterItWasShownTakesItsProductionShape)
{
    using namespace QuickTime;
    FullScreenHarness h;
    std::shared_ptr<FullScreenTestClip> const clip = h.clipAt(0, 0, 0);
    clip->fullRes = QTMovie::movieWithQuickTimeMovie(NewMovie(0), true, false, nullptr);
    Movie const movie = clip->fullRes->quickTimeMovie();
    SetMovieTimeScale(movie, 2500);
    SetMovieLoadState(movie, kMovieLoadStatePlaythroughOK);
    h.controller.setCurrentFile(clip);
    ASSERT_EQ(h.view.shown, clip->fullRes);

    // The import adds its pictures.
    static HandleOwner const memory = handleDataReference();
    Track const track = NewMovieTrack(movie, IntToFixed(720), IntToFixed(576), 0);
    Media const media = NewTrackMedia(track, VideoMediaType, 2500, memory.handle(), HandleDataHandlerSubType);
    ImageDescriptionOwner const description = imageDescription(fourCC("dvcp"), 720, 576);
    PixelAspectRatioImageDescriptionExtension const wide{59, 54};
    ASSERT_EQ(ICMImageDescriptionSetProperty(reinterpret_cast<ImageDescriptionHandle>(description.handle()), kQTPropertyClass_ImageDescription,
                                             kICMImageDescriptionPropertyID_PixelAspectRatio, sizeof wide, &wide),
              noErr);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(AddMediaSample2(media, reinterpret_cast<UInt8 const*>("pict"), 4, 100, 0, description.description(),
                                  1, 0, nullptr),
                  noErr);
    ASSERT_EQ(InsertMediaIntoTrack(track, 0, 0, 1000, fixed1), noErr);
    EXPECT_EQ(clip->fullRes->currentSize().width, 720);

    SetMovieLoadState(movie, kMovieLoadStateComplete);
    h.controller.handleMovieUpdate(0);
    h.pass();
    EXPECT_NEAR(clip->fullRes->currentSize().width, 720.0 * 59 / 54, 0.01);
    EXPECT_EQ(clip->fullRes->currentSize().height, 576);
}

// A hand-over still pending when the clip changes is dropped: it would put
// the next clip's movie at a time before that movie is complete.
TEST(FullScreenMovieController, PendingHandOverGoesWithItsClip)
{
    FullScreenHarness h;
    std::shared_ptr<FullScreenTestClip> const first = h.clipAt(300, 0, 0);
    std::shared_ptr<FullScreenTestClip> const second = h.clipAt(700, 0, 0);
    h.controller.setCurrentFile(first);
    QuickTime::SetMovieLoadState(first->fullRes->quickTimeMovie(), QuickTime::kMovieLoadStateComplete);
    h.controller.handleMovieUpdate(0);
    h.controller.setCurrentFile(second);
    h.pass();
    EXPECT_TRUE(h.controller.isWaitingForFirstUpdate());
    EXPECT_EQ(FullScreenHarness::frameOf(*second->fullRes), 0);
}

// L never goes past normal speed, J never past stopped; the play button
// shows the full-screen images.
TEST(FullScreenMovieController, ShuttleAndPlayButton)
{
    struct Case {
        float rate;
        char key;
        float expected;
    } const cases[] = {{0, 'L', 1}, {1, 'L', 1}, {1, 'J', 0}, {0, 'J', 0}};
    FullScreenHarness h;
    std::shared_ptr<FullScreenTestClip> const clip = h.clipAt(0, 0, 0);
    h.controller.setCurrentFile(clip);
    for (Case const& c : cases) {
        clip->fullRes->setRate(c.rate);
        if (c.key == 'L')
            h.controller.jklDoL();
        else
            h.controller.jklDoJ();
        EXPECT_EQ(clip->fullRes->rate(), c.expected) << c.key << " at " << c.rate;
    }

    // A rate change updates the button.
    clip->fullRes->setRate(0);
    EXPECT_EQ(h.playButton.images.back(), "FSPlayOff");
    EXPECT_EQ(h.playButton.alternates.back(), "FSPlayOn");
    clip->fullRes->setRate(1);
    EXPECT_EQ(h.playButton.images.back(), "FSPauseOff");
    EXPECT_EQ(h.playButton.alternates.back(), "FSPauseOn");
    clip->fullRes->setRate(0);
}

// Drags of the play head as sequences of callbacks: only the periodic
// events (every 0.25 s from 0.25 s after the press) and the release move
// the movie, always to the latest pointer position.
TEST(FullScreenMovieController, DragMovesTheMovieOnlyPeriodically)
{
    PlayerTestSnapping const off(false);
    struct Step {
        enum Kind { drag, period, release } kind;
        double x = 0;
    };
    struct Case {
        char const* name;
        std::vector<Step> steps;
        // The frames the movie went to after the press.
        std::vector<std::int64_t> frames;
    } const cases[] = {
        {"ended before the first period: once, on release",
         {{Step::drag, 60}, {Step::drag, 90}, {Step::release, 120}},
         {400}},
        {"periods before the first drag move nothing",
         {{Step::period}, {Step::period}, {Step::drag, 60}, {Step::period}, {Step::release, 90}},
         {200, 300}},
        {"drags between two periods: one seek to the latest",
         {{Step::drag, 60}, {Step::drag, 90}, {Step::drag, 120}, {Step::period}, {Step::release, 150}},
         {400, 500}},
        {"a period after the release moves nothing",
         {{Step::drag, 60}, {Step::release, 60}, {Step::period}},
         {200}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        FullScreenHarness h;
        std::shared_ptr<FullScreenTestClip> const clip = h.clipAt(0, 0, 0);
        h.controller.setCurrentFile(clip);
        ASSERT_TRUE(h.controller.handleMouseDownInControllerAt({30, 6}));
        EXPECT_TRUE(h.controller.hasPeriodicTimer());
        std::vector<std::int64_t> frames;
        auto const observation = Foundation::NotificationCenter::defaultCenter().addObserver(
            QuickTime::QTMovieTimeDidChangeNotification, clip->fullRes.get(),
            [&](Foundation::Notification const&) { frames.push_back(FullScreenHarness::frameOf(*clip->fullRes)); });
        // Nothing fires before the first period is over.
        h.runClock->advance(std::chrono::milliseconds(249));
        h.pass();
        for (Step const& s : c.steps) {
            if (s.kind == Step::drag) {
                h.controller.trackingDragged({s.x, 6});
            } else if (s.kind == Step::period) {
                h.runClock->advance(std::chrono::milliseconds(250));
                h.pass();
            } else {
                h.controller.trackingReleased({s.x, 6});
            }
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_FALSE(h.controller.isTrackingMouse());
        EXPECT_FALSE(h.controller.hasPeriodicTimer());
    }

    // An exception in a pass ends the drag and its periodic events.
    FullScreenHarness h;
    std::shared_ptr<FullScreenTestClip> const clip = h.clipAt(0, 0, 0);
    h.controller.setCurrentFile(clip);
    ASSERT_TRUE(h.controller.handleMouseDownInControllerAt({30, 6}));
    h.controller.trackingDragged({60, 6});
    h.raisingBar.raises = true;
    EXPECT_THROW(h.controller.trackingPeriodic(), std::runtime_error);
    h.raisingBar.raises = false;
    EXPECT_FALSE(h.controller.isTrackingMouse());
    EXPECT_FALSE(h.controller.hasPeriodicTimer());
}

// The full-screen trackbar takes the drag from the mouse: the press moves the
// play head and holds the mouse, moves only note the pointer until the next
// period, the release moves the movie once more and lets go; hiding the bar
// (the HUD fading out) ends a drag.
TEST(FullScreenMovieController, TheTrackbarWidgetDrivesTheThrottledDrag)
{
    PlayerTestSnapping const off(false);
    QWidget window;
    auto* const trackbar = new LumoFullScreenMovieTrackbar(&window);
    window.resize(320, 40);
    trackbar->setGeometry(10, 8, 300, 24);
    window.show();
    FullScreenHarness h(trackbar);
    trackbar->setController(&h.controller);
    // The bar lets go of the controller before it goes.
    struct Unhook {
        LumoFullScreenMovieTrackbar* bar;
        ~Unhook() { bar->setController(nullptr); }
    } const unhook{trackbar};
    std::shared_ptr<FullScreenTestClip> const clip = h.clipAt(0, 0, 0);
    h.controller.setCurrentFile(clip);
    runEventsFor(20);
    int const y = trackbar->height() / 2;
    // The track runs 6 points in from either end: 288 points for 1000 frames.
    auto const frameAt = [](int x) { return (x - 6) / 288.0 * 1000; };
    auto const frame = [&] { return double(FullScreenHarness::frameOf(*clip->fullRes)); };
    auto const drag = [&](int x) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), trackbar->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(trackbar, &move);
    };

    QTest::mousePress(trackbar, Qt::LeftButton, Qt::NoModifier, QPoint(78, y));
    ASSERT_TRUE(h.controller.isTrackingMouse());
    EXPECT_TRUE(h.controller.hasPeriodicTimer());
    EXPECT_EQ(QWidget::mouseGrabber(), trackbar);
    EXPECT_NEAR(frame(), frameAt(78), 2);
    drag(150);
    EXPECT_NEAR(frame(), frameAt(78), 2) << "a move alone moves nothing";
    h.runClock->advance(std::chrono::milliseconds(250));
    h.pass();
    EXPECT_NEAR(frame(), frameAt(150), 2) << "the period goes to the latest point";
    drag(222);
    QTest::mouseRelease(trackbar, Qt::LeftButton, Qt::NoModifier, QPoint(258, y));
    EXPECT_NEAR(frame(), frameAt(258), 2);
    EXPECT_FALSE(h.controller.isTrackingMouse());
    EXPECT_FALSE(h.controller.hasPeriodicTimer());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

    QTest::mousePress(trackbar, Qt::LeftButton, Qt::NoModifier, QPoint(42, y));
    ASSERT_TRUE(h.controller.isTrackingMouse());
    trackbar->hide();
    EXPECT_FALSE(h.controller.isTrackingMouse());
    EXPECT_FALSE(h.controller.hasPeriodicTimer());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}
