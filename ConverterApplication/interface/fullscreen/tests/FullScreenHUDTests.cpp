// The full-screen HUD as a widget under the offscreen platform, over a
// screen-sized parent, defaults in a folder of the test's own and timers on
// a manual clock: its fades and their timer, its remembered position, a
// drag on its background, and the wheel handed to the window below.
#include "ConverterApplication/interface/fullscreen/LumoFullScreenHUDWindow.h"
#include "ConverterApplication/interface/fullscreen/LumoHUDPlacement.h"
#include "ConverterApplication/core/store/settings/tests/TestHome.h"
#include "Foundation/UserDefaults.h"

#include <QPropertyAnimation>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace std::chrono_literals;

namespace {

struct HUDWheelCatcher : QWidget {
    int wheels = 0;
    void wheelEvent(QWheelEvent* event) override
    {
        ++wheels;
        event->accept();
    }
};

struct HUDFixture {
    std::filesystem::path folder;
    std::unique_ptr<Foundation::UserDefaults> defaults;
    Foundation::RunLoop loop;
    std::shared_ptr<Foundation::ManualRunLoopClock> clock = std::make_shared<Foundation::ManualRunLoopClock>();
    HUDWheelCatcher screen;

    explicit HUDFixture(std::string const& name) : folder(testHome() + "/fullscreen-hud-" + name)
    {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        defaults = std::make_unique<Foundation::UserDefaults>("com.vorn.quel.skiffa", folder.string());
        loop.setClock(clock);
        screen.resize(1280, 1024);
        screen.show();
    }
    std::unique_ptr<LumoFullScreenHUDWindow> make()
    {
        return std::make_unique<LumoFullScreenHUDWindow>(&screen, *defaults, loop, QSize(400, 100));
    }
    void advance(std::chrono::milliseconds step)
    {
        clock->advance(step);
        loop.runPending(Foundation::DefaultRunLoopMode);
    }
};

void hudSendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

TEST(FullScreenHUD, FadesInArmsItsTimerFadesOutAndGoes)
{
    HUDFixture fixture("fades");
    auto hud = fixture.make();
    EXPECT_EQ(hud->alpha(), 0.0);
    EXPECT_FALSE(hud->isVisible());
    EXPECT_EQ(hud->focusPolicy(), Qt::NoFocus);
    // Made with the HUD and parked at once.
    EXPECT_TRUE(fixture.loop.isValid(hud->fadeOutTimer()));
    EXPECT_EQ(fixture.loop.nextTimerDate(), Foundation::RunLoop::distantFuture());

    hud->orderFront();
    EXPECT_TRUE(hud->isVisible());
    EXPECT_EQ(hud->fadeInAnimation().state(), QAbstractAnimation::Running);
    EXPECT_EQ(fixture.loop.nextTimerDate(), fixture.loop.now() + 2s);
    // Halfway through the in-out curve, about half opaque.
    hud->fadeInAnimation().pause();
    hud->fadeInAnimation().setCurrentTime(150);
    EXPECT_NEAR(hud->alpha(), 0.5, 0.05);
    hud->fadeInAnimation().setCurrentTime(300); // runs to its end
    EXPECT_EQ(hud->alpha(), 1.0);
    EXPECT_EQ(hud->fadeModel().state(), LumoHUDFadeModel::State::Shown);

    // The pointer resting on it parks the timer for as long as it rests.
    hud->clearFadeOutTimer();
    fixture.advance(60s);
    EXPECT_EQ(hud->fadeOutAnimation().state(), QAbstractAnimation::Stopped);
    // A key press keeps it 2.0 s more; then the timer fires it out.
    hud->startFadeOutTimer();
    fixture.advance(1999ms);
    EXPECT_EQ(hud->fadeOutAnimation().state(), QAbstractAnimation::Stopped);
    fixture.advance(1ms);
    EXPECT_EQ(hud->fadeOutAnimation().state(), QAbstractAnimation::Running);
    EXPECT_EQ(fixture.loop.nextTimerDate(), Foundation::RunLoop::distantFuture());
    hud->fadeOutAnimation().pause();
    hud->fadeOutAnimation().setCurrentTime(300);
    EXPECT_EQ(hud->alpha(), 0.0);
    EXPECT_FALSE(hud->isVisible());

    // Ordering out stops a running fade and parks the timer.
    hud->orderFront();
    hud->orderOut();
    EXPECT_EQ(hud->fadeInAnimation().state(), QAbstractAnimation::Stopped);
    EXPECT_FALSE(hud->isVisible());
    EXPECT_EQ(fixture.loop.nextTimerDate(), Foundation::RunLoop::distantFuture());

    // The timer goes with the HUD: a later firing finds nothing.
    Foundation::RunLoop::TimerId const timer = hud->fadeOutTimer();
    hud.reset();
    EXPECT_FALSE(fixture.loop.isValid(timer));
}

TEST(FullScreenHUD, SitsWhereItWasDraggedOrAtTheDefault)
{
    HUDFixture fixture("position");
    {
        // Nothing stored: centred, its centre a quarter up from the bottom;
        // placing it stores nothing.
        auto hud = fixture.make();
        EXPECT_EQ(hud->defaultPosition(), (LumoScreenPoint{440, 206}));
        EXPECT_EQ(hud->pos(), QPoint(440, 1024 - 206 - 100));
        EXPECT_EQ(fixture.defaults->stringForKey(LumoHUDPlacement::PositionDefaultsKey), std::nullopt);

        // A drag on the background moves it and stores where it was left.
        hud->orderFront();
        QWidget* const background = hud->childAt(10, 10);
        ASSERT_NE(background, nullptr);
        // Positions in the background as it is when each event arrives.
        hudSendMouse(background, QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton);
        hudSendMouse(background, QEvent::MouseMove, QPointF(110, -190), Qt::LeftButton);
        hudSendMouse(background, QEvent::MouseButtonRelease, QPointF(10, 10), Qt::NoButton);
        EXPECT_EQ(hud->pos(), QPoint(540, 518));
        EXPECT_EQ(fixture.defaults->stringForKey(LumoHUDPlacement::PositionDefaultsKey), "{540, 406}");
    }
    // The next HUD starts there.
    EXPECT_EQ(fixture.make()->pos(), QPoint(540, 518));

    // A position from a larger screen puts it back at the default.
    fixture.defaults->setObject(Foundation::Value("{1900, 1300}"), LumoHUDPlacement::PositionDefaultsKey);
    EXPECT_EQ(fixture.make()->pos(), QPoint(440, 718));
}

TEST(FullScreenHUD, ItsPanelShowsOverTheWindowOnlyAsOpaqueAsItIs)
{
    HUDFixture fixture("pixels");
    fixture.screen.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    fixture.screen.setPalette(palette);
    auto hud = fixture.make();
    QPoint const middle = hud->geometry().center();
    auto const lightness = [&] { return fixture.screen.grab().toImage().pixelColor(middle).lightness(); };
    EXPECT_EQ(lightness(), 255);

    hud->orderFront();
    hud->fadeInAnimation().pause();
    hud->fadeInAnimation().setCurrentTime(150);
    int const half = lightness();
    hud->fadeInAnimation().setCurrentTime(300);
    int const full = lightness();
    // A dark panel, darker as it becomes opaque.
    EXPECT_LT(full, 100);
    EXPECT_GT(half, full + 40);
    EXPECT_LT(half, 255);

    hud->orderOut();
    EXPECT_EQ(lightness(), 255);
}

TEST(FullScreenHUD, TheWheelOverItReachesTheWindowBelow)
{
    HUDFixture fixture("wheel");
    auto hud = fixture.make();
    hud->setNextResponder(&fixture.screen);
    hud->orderFront();
    QPointF const at(20, 20);
    QWheelEvent wheel(at, hud->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(hud.get(), &wheel);
    EXPECT_EQ(fixture.screen.wheels, 1);
}
