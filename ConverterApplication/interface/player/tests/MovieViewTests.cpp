// The movie views and the preview widget under the offscreen platform.
#include "ConverterApplication/interface/player/LumoMovieViews.h"
#include "ConverterApplication/interface/player/LumoPreviewPlayerWidget.h"
#include "ConverterApplication/interface/player/tests/PlayerTestSupport.h"
#include "Platform/AppKit/tests/QtTestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

// Logs the view's calls to its controller as strings, in order, so that a test can compare a whole
// sequence at once. A movie is logged only as present or nil, which tells setting from clearing
// but not one movie from another.
struct RecordingViewClient : LumoMovieViewClient {
    std::vector<std::string> calls;
    QuickTime::QTMovie const* seenActive = nullptr;
    void willUnsetMovie(std::shared_ptr<QuickTime::QTMovie> const& movie) override
    {
        calls.push_back(movie ? "willUnset movie" : "willUnset nil");
    }
    void didSetMovie(std::shared_ptr<QuickTime::QTMovie> const& movie) override
    {
        calls.push_back(movie ? "didSet movie" : "didSet nil");
    }
    void playMovie() override { calls.push_back("playMovie"); }
};

// Delivers a left-button event straight to the view; sendEvent returns after it is handled, so the
// effects can be checked at once. Qt sends a press before a double click, which is why the test
// sends the two in that order.
void movieViewTestClick(QWidget& view, QEvent::Type type)
{
    QPointF const at(5, 5);
    QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
}

} // namespace

TEST(MovieViews, ClicksStopAndDoubleClicksPlay)
{
    PlayerTestClocks clocks;
    QWidget window;
    // The window owns the field and the view. The field is there to hold the keyboard focus that a
    // click on the view must take away.
    auto* const field = new QLineEdit(&window);
    auto* const view = new LumoMovieView(&window);
    view->setGeometry(0, 30, 200, 100);
    window.resize(200, 300);
    window.show();
    RecordingViewClient client;
    view->setMovieController(&client);
    view->setMovie(playerTestMovie25());
    QuickTime::QTMovie& movie = *view->movie();

    // On a playing movie the first click stops it; the double click then
    // does not play.
    field->setFocus();
    movie.setRate(1);
    // Setting the movie has already logged calls of its own. Clearing them leaves only what the
    // clicks cause.
    client.calls.clear();
    movieViewTestClick(*view, QEvent::MouseButtonPress);
    EXPECT_EQ(movie.rate(), 0);
    // By now the movie is stopped, so its rate alone would suggest playing. The view has to
    // remember that the press before this one did the stopping.
    movieViewTestClick(*view, QEvent::MouseButtonDblClick);
    EXPECT_TRUE(client.calls.empty());
    // The click takes the focus from the field but does not move it to the view.
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(view->hasFocus());
    // On a stopped movie the double click plays.
    movieViewTestClick(*view, QEvent::MouseButtonPress);
    movieViewTestClick(*view, QEvent::MouseButtonDblClick);
    EXPECT_EQ(client.calls, std::vector<std::string>{"playMovie"});
    // The client is destroyed before the window and its view, so it is detached first and the view
    // keeps no pointer to it.
    view->setMovieController(nullptr);
}

TEST(MovieViews, SettingAMovieTellsTheControllerEveryTime)
{
    PlayerTestClocks clocks;
    LumoMovieView view;
    RecordingViewClient client;
    view.setMovieController(&client);
    std::shared_ptr<QuickTime::QTMovie> const first = playerTestMovie25();
    std::shared_ptr<QuickTime::QTMovie> const second = playerTestMovie25(false);
    view.setMovie(first);
    // Setting the same movie again is not skipped: it brings another willUnset and didSet pair,
    // and the movie must still be active afterwards.
    view.setMovie(first);
    EXPECT_TRUE(QuickTime::GetMovieActive(first->quickTimeMovie()));
    view.setMovie(second);
    EXPECT_FALSE(QuickTime::GetMovieActive(first->quickTimeMovie()));
    EXPECT_TRUE(QuickTime::GetMovieActive(second->quickTimeMovie()));
    view.setMovie(nullptr);
    // Four calls give four pairs. In each, willUnset carries the movie that leaves and didSet the
    // one that arrives, so the log begins and ends with nil.
    EXPECT_EQ(client.calls, (std::vector<std::string>{"willUnset nil", "didSet movie", "willUnset movie",
                                                      "didSet movie", "willUnset movie", "didSet movie",
                                                      "willUnset movie", "didSet nil"}));
    // Passive: no focus, no editing, no menu.
    EXPECT_EQ(view.focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(view.acceptsFirstResponder());
    EXPECT_FALSE(view.isEditable());
    EXPECT_FALSE(view.validateUserInterfaceItem());
    EXPECT_EQ(view.contextMenuPolicy(), Qt::PreventContextMenu);
    EXPECT_TRUE(view.movieControllerBounds().isEmpty());
    view.setMovieController(nullptr);
}

TEST(MovieViews, ThePreviewsHeightFollowsItsSuperview)
{
    // The view gets the superview's height less 82 and not below 0: 300 gives 218, 82 gives
    // exactly 0, and 60 would give -22 but is held at 0.
    struct Case {
        int superview;
        int height;
    } const cases[] = {{300, 218}, {82, 0}, {60, 0}};
    for (Case const& c : cases) {
        QWidget superview;
        superview.resize(400, 500);
        auto* const view = new LumoMovieView(&superview);
        view->setGeometry(10, 20, 200, 150);
        superview.show();
        // The superview starts at 500, unlike any row, so this is a real change of size and
        // happens while it is visible.
        superview.resize(400, c.superview);
        // The new height may arrive only with a later event, so the event loop runs until it does.
        ASSERT_TRUE(runEventsUntil([&] { return view->height() == c.height; })) << c.superview;
        // Only the height follows; the left edge, the top and the width stay as they were set.
        EXPECT_EQ(view->frame(), QRect(10, 20, 200, c.height));
    }
}

TEST(MovieViews, AMovieWithoutASizeGetsTheViewsBox)
{
    PlayerTestClocks clocks;
    QWidget superview;
    // 282 less the 82 from the test above is 200, so following the superview leaves the view at
    // the height set here.
    superview.resize(300, 282);
    auto* const view = new LumoMovieView(&superview);
    view->setGeometry(0, 0, 300, 200);

    // A picture track of no size yet, and another track the box can scale.
    std::shared_ptr<QuickTime::QTMovie> const sizeless = playerTestMovie(2500, 100, 10, std::nullopt, 0);
    QuickTime::NewMovieTrack(sizeless->quickTimeMovie(), QuickTime::IntToFixed(720), QuickTime::IntToFixed(576), 0);
    view->setMovie(sizeless);
    // Without a size there is no aspect ratio to keep, so the picture area is the whole view.
    EXPECT_EQ(view->movieBounds(), QRect(0, 0, 300, 200));
    view->frame();
    QuickTime::Rect box;
    QuickTime::GetMovieBox(sizeless->quickTimeMovie(), &box);
    EXPECT_EQ(box.right - box.left, 300);
    EXPECT_EQ(box.bottom - box.top, 200);

    std::shared_ptr<QuickTime::QTMovie> const sized = playerTestMovie25();
    view->setMovie(sized);
    view->frame();
    // A movie with a size of its own keeps its box of 720 by 576; fitting it to the view shows
    // only in movieBounds.
    QuickTime::GetMovieBox(sized->quickTimeMovie(), &box);
    EXPECT_EQ(box.right, 720);
    EXPECT_EQ(box.bottom, 576);
    // Letterboxed bounds reach outwards to whole points: 250 points wide
    // from 25.5.
    view->setGeometry(0, 0, 301, 200);
    QRect const bounds = view->movieBounds();
    EXPECT_EQ(bounds, QRect(25, 0, 251, 200));
}

TEST(MovieViews, GoesToFramesAndThePoster)
{
    PlayerTestClocks clocks;
    LumoFullScreenMovieView view;
    // No movie is set yet, so this call must simply return.
    view.gotoFrame(3);
    std::shared_ptr<QuickTime::QTMovie> const movie = playerTestMovie25();
    view.setMovie(movie);
    // Frames become time values at 100 units each: frame 25 is 2500.
    view.gotoFrame(25);
    EXPECT_EQ(movie->currentTime().timeValue, 2500);
    // The poster time is in the movie's own units, so 700 is frame 7 and is reached without
    // converting from a frame number.
    QuickTime::SetMoviePosterTime(movie->quickTimeMovie(), 700);
    view.gotoPosterFrame();
    EXPECT_EQ(movie->currentTime().timeValue, 700);
}

TEST(PreviewPlayerWidget, ShowsTheClipsProxyAndItsTexts)
{
    PlayerTestClocks clocks;
    playerTestCatalogue();
    auto const runClock = std::make_shared<Foundation::ManualRunLoopClock>();
    LumoPreviewPlayerWidget preview(nullptr, runClock);
    // A height of 382 leaves 300 for the movie view once the 82 below it are taken off, as checked
    // further down.
    preview.resize(400, 382);
    preview.show();
    PreviewPlayerOutlet& outlet = preview;
    auto clip = std::make_shared<PlayerTestClip>();
    clip->setProxyMovie(playerTestMovie25());
    outlet.setCurrentFile(clip);
    EXPECT_EQ(outlet.currentFile(), clip);
    // An assertion that ends the test, because the next line dereferences the movie.
    ASSERT_EQ(outlet.currentMovie(), clip->proxyMovie());
    // 2500 units at 2500 a second make one second. The label reads 10:00:01:00, so it counts from
    // a start of 10:00:00:00 and not from zero.
    outlet.currentMovie()->setCurrentTime({2500, 2500, 0});
    auto* const timecode = preview.findChild<QLabel*>("timecode");
    ASSERT_NE(timecode, nullptr);
    EXPECT_EQ(timecode->text(), "10:00:01:00");
    EXPECT_EQ(preview.movieView().height(), 300);
    // The in point is taken from the play head, so its label must show the same timecode.
    preview.controller().setMarkInPoint();
    EXPECT_EQ(preview.findChild<QLabel*>("in")->text(), "10:00:01:00");
    EXPECT_EQ(preview.playButton().imageName(), "MovieControllerPlayButton");
    // The names checked above are only strings. Loading the pictures from the Qt resources shows
    // that they are there, since QImage is null for a path it cannot read.
    for (char const* image : {":/LumoPlayer/MovieControllerPlayButton.png", ":/LumoPlayer/MovieControllerPauseButton.png"})
        EXPECT_FALSE(QImage(image).isNull()) << image;
    outlet.playMovieAction();
    EXPECT_NE(outlet.currentMovie()->rate(), 0);
    EXPECT_EQ(preview.playButton().imageName(), "MovieControllerPauseButton");
    EXPECT_FALSE(preview.playButton().icon().isNull());
    // A click on the real button, not a call to the outlet, so the button's connection is tested
    // too.
    preview.playButton().click();
    EXPECT_EQ(outlet.currentMovie()->rate(), 0);
    // Clearing the clip must reset the view and the labels, or the old in point would stay on
    // show.
    outlet.setCurrentFile(nullptr);
    EXPECT_FALSE(preview.movieView().movie());
    EXPECT_EQ(preview.findChild<QLabel*>("in")->text(), "00:00:00:00");
}

TEST(PreviewPlayerWidget, WhatTheInspectorReadsAndDrives)
{
    PlayerTestClocks clocks;
    playerTestCatalogue();
    LumoPreviewPlayerWidget preview(nullptr, std::make_shared<Foundation::ManualRunLoopClock>());
    auto clip = std::make_shared<PlayerTestClip>();
    clip->setProxyMovie(playerTestMovie25());
    preview.setCurrentFile(clip);
    preview.inspectorSeek(25);
    preview.inspectorAction("setMarkInPoint");
    Foundation::Dictionary state = preview.inspectorState();
    EXPECT_EQ(Foundation::valueForKey(state, "timecode").as<std::string>(), "10:00:01:00");
    EXPECT_EQ(Foundation::valueForKey(state, "in").as<std::string>(), "10:00:01:00");
    // Only the in was set, so the out is the clip's last frame: 39 seconds of 25 frames plus 24
    // make 999.
    EXPECT_EQ(Foundation::valueForKey(state, "out").as<std::string>(), "10:00:39:24");
    EXPECT_EQ(Foundation::valueForKey(state, "frame").integerValue(), 25);
    // The clock player shows no pictures.
    EXPECT_EQ(Foundation::valueForKey(state, "md5").as<std::string>(), "");
    EXPECT_FALSE(Foundation::valueForKey(state, "playing").boolValue());
    preview.inspectorAction("jklDoL");
    preview.inspectorAction("jklDoL");
    // The state is a copy from the moment of the call, so it is read again after the two L presses
    // that take the rate from 0 to 2.
    state = preview.inspectorState();
    EXPECT_EQ(Foundation::valueForKey(state, "rate").realValue(), 2.0);
    EXPECT_TRUE(Foundation::valueForKey(state, "playing").boolValue());
    preview.inspectorAction("jklDoK");
    // Frames past either end stay inside the movie.
    for (std::int64_t const frame : {std::int64_t{-5}, std::int64_t{1} << 40}) {
        preview.inspectorSeek(frame);
        std::int64_t const shown = Foundation::valueForKey(preview.inspectorState(), "frame").integerValue();
        EXPECT_EQ(shown, frame < 0 ? 0 : 999) << frame;
    }
    EXPECT_EQ(Foundation::valueForKey(preview.inspectorState(), "rate").realValue(), 0.0);
    // An unknown action must raise an exception and not be ignored. Without the failure line, a
    // call that returned quietly would pass.
    try {
        preview.inspectorAction("eject");
        ADD_FAILURE() << "no exception";
    } catch (Foundation::Exception const& exception) {
        EXPECT_EQ(exception.name(), "NoSuchAction");
    }
}
