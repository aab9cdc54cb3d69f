// Playback's clock and transport on a manual clock: time at rates, rate
// changes, stops at the ends, loops, selection play, steps, the action
// filter and the notifications, over in-memory movies of 29.97 and 25
// pictures a second.
#include "QuickTime/Kit.h"
#include "QuickTime/Player.h"
#include "QuickTime/Samples.h"
#include "TestSupport/MovieMaking.h"

#include "Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <map>

using namespace QuickTime;

namespace {

constexpr std::int64_t second = 1000000;

// A movie of `frames` one-byte pictures of `frameDuration` units at `scale`,
// the track's media inserted after `emptyEdit` units of nothing.
struct ClockMovie {
    OwnedMovie owner;
    HandleOwner memory = handleDataReference();

    ClockMovie(TimeScale scale, TimeValue frameDuration, int frames, TimeValue emptyEdit = 0)
    {
        SetMovieTimeScale(owner.movie, scale);
        Track const track = NewMovieTrack(owner.movie, 16 << 16, 9 << 16, 0);
        Media const media = NewTrackMedia(track, VideoMediaType, scale, memory.handle(), HandleDataHandlerSubType);
        ImageDescriptionOwner const description = imageDescription(fourCC("raw "), 16, 9);
        std::vector<UInt8> const pictures(static_cast<std::size_t>(frames));
        EXPECT_EQ(AddMediaSample2(media, pictures.data(), pictures.size(), frameDuration, 0,
                                  description.description(), static_cast<ItemCount>(frames), 0, nullptr),
                  noErr);
        EXPECT_EQ(InsertMediaIntoTrack(track, emptyEdit, 0, frameDuration * frames, fixed1), noErr);
    }
};

// The player of every movie made while it lives: a ClockPlayer on a
// manual clock, with what it told counted.
struct Harness {
    std::shared_ptr<ManualPlayerClock> clock = std::make_shared<ManualPlayerClock>();
    std::shared_ptr<ManualPlayerScheduler> scheduler = std::make_shared<ManualPlayerScheduler>();
    std::map<std::string, int> notes;
    std::map<short, int> actions;
    std::vector<Foundation::NotificationCenter::Observation> observations;

    explicit Harness(QTMovie const& movie)
    {
        SetMoviePlayerFactory([this](Movie m) { return std::make_shared<ClockPlayer>(m, clock, scheduler); });
        for (char const* name : {QTMovieRateDidChangeNotification, QTMovieTimeDidChangeNotification,
                                 QTMovieSelectionDidChangeNotification})
            observations.push_back(Foundation::NotificationCenter::defaultCenter().addObserver(
                name, &movie, [this, name](Foundation::Notification const&) { ++notes[name]; }));
    }
    ~Harness() { SetMoviePlayerFactory(nullptr); }
    int run(std::int64_t microseconds) { return scheduler->runUntil(*clock, clock->now() + microseconds); }
    void forget()
    {
        notes.clear();
        actions.clear();
    }
    int rateNotes() { return notes[QTMovieRateDidChangeNotification]; }
    int timeNotes() { return notes[QTMovieTimeDidChangeNotification]; }
};

} // namespace

TEST(Player, TimeRateAndTheEnds)
{
    // 1000 frames of 1001 units at 30000: 1001000 units.
    struct Case {
        char const* name;
        TimeValue64 start;
        double rate;
        std::int64_t microseconds;
        bool loops;
        bool selectionOnly;
        TimeValue64 time;
        double rateAfter;
        int rateNotes;
        int timeNotes;
        int ticks;
    };
    constexpr TimeValue64 end = 1001000;
    Case const cases[] = {
        // Ticks at the picture boundaries passed: 29 of them in a second.
        {"rate 1", 0, 1, second, false, false, 30000, 1, 0, 0, 29},
        {"rate 2", 0, 2, second, false, false, 60000, 2, 0, 0, 59},
        // Backwards, a boundary is passed one unit below a picture's start.
        {"rate -1", 500500, -1, second, false, false, 470500, -1, 0, 0, 30},
        // At most 120 ticks a second (8334 us apart), however many pictures pass.
        {"rate 8", 0, 8, second, false, false, 240000, 8, 0, 0, 119},
        {"stops at the end", end - 30000, 1, 2 * second, false, false, end, 0, 1, 0, 30},
        {"stops at 0", 15000, -1, second, false, false, 0, 0, 1, 0, 15},
        {"loops at the end", end - 15000, 1, second, true, false, 15000, 1, 0, 1, 29},
        {"loops at 0", 15000, -1, second, true, false, end - 15000, -1, 0, 1, 30},
        // The selection is [30030, 60060): 45000 units on from its start
        // wrap to 15000 past it.
        {"stops at the selection's end", 30030, 1, 2 * second, false, true, 60060, 0, 1, 0, 30},
        {"loops in the selection", 30030, 1, 1500000, true, true, 45000, 1, 0, 1, 44},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ClockMovie made(30000, 1001, 1000);
        QTMovie movie(made.owner.movie, false);
        Harness harness(movie);
        movie.setSelection({QTMakeTime(30030, 30000), QTMakeTime(30030, 30000)});
        EXPECT_EQ(harness.notes[QTMovieSelectionDidChangeNotification], 1);
        movie.setCurrentTime(QTMakeTime(c.start, 30000));
        movie.setLoops(c.loops);
        movie.setPlaysSelectionOnly(c.selectionOnly);
        int idles = 0;
        movie.setActionFilter([&idles](short action) {
            idles += action == mcActionIdle;
            return false;
        });
        movie.setRate(static_cast<float>(c.rate));
        harness.forget();
        EXPECT_EQ(movie.currentTime().timeValue, c.start);
        int const ticks = harness.run(c.microseconds);
        EXPECT_EQ(movie.currentTime().timeValue, c.time);
        EXPECT_EQ(movie.rate(), c.rateAfter);
        EXPECT_EQ(harness.rateNotes(), c.rateNotes);
        EXPECT_EQ(harness.timeNotes(), c.timeNotes);
        // Once stopped, ticks come every quarter second for the filter.
        if (c.rateAfter != 0) {
            EXPECT_EQ(ticks, c.ticks);
        }
        EXPECT_EQ(idles, ticks);
        // The model's time follows the player's.
        EXPECT_EQ(GetMovieTime(made.owner.movie, nullptr), c.time);
    }
}

TEST(Player, RateChangesKeepTheTimeContinuous)
{
    ClockMovie made(30000, 1001, 1000);
    QTMovie movie(made.owner.movie, false);
    Harness harness(movie);
    movie.play();
    harness.clock->advance(second / 2);
    EXPECT_EQ(movie.currentTime().timeValue, 15000);
    movie.setRate(2);
    EXPECT_EQ(movie.currentTime().timeValue, 15000);
    harness.clock->advance(second / 2);
    EXPECT_EQ(movie.currentTime().timeValue, 45000);
    movie.setRate(-0.5f);
    harness.clock->advance(second);
    EXPECT_EQ(movie.currentTime().timeValue, 30000);
    // Each change of rate told once; setting the same rate tells nothing.
    movie.setRate(-0.5f);
    EXPECT_EQ(harness.rateNotes(), 3);
    EXPECT_EQ(harness.timeNotes(), 0);
    movie.stop();
    harness.clock->advance(second);
    EXPECT_EQ(movie.currentTime().timeValue, 30000);
    EXPECT_EQ(GetMovieRate(made.owner.movie), 0);
    SetMovieRate(made.owner.movie, 2 * fixed1);
    EXPECT_EQ(movie.rate(), 2.0f);
}

TEST(Player, StepsAndTheFilter)
{
    struct Case {
        char const* name;
        TimeScale scale;
        TimeValue frame;
        TimeValue emptyEdit;
        TimeValue64 start;
        int direction;
        TimeValue64 time;
        int timeNotes;
    };
    // 1000 frames: the last step reaches 999 frames in; a 25 a second movie
    // of 100 frames behind 10 units of nothing lasts 110.
    Case const cases[] = {
        {"forward from 0", 30000, 1001, 0, 0, 1, 1001, 1},
        {"back at 0 stays", 30000, 1001, 0, 0, -1, 0, 0},
        {"back from the last", 30000, 1001, 0, 999999, -1, 998998, 1},
        {"forward at the last stays", 30000, 1001, 0, 999999, 1, 999999, 0},
        {"forward at the end goes no further", 30000, 1001, 0, 1001000, 1, 1001000, 0},
        {"after an empty edit", 25, 1, 10, 109, 1, 109, 0},
        {"back into an empty edit", 25, 1, 10, 10, -1, 9, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ClockMovie made(c.scale, c.frame, c.scale == 25 ? 100 : 1000, c.emptyEdit);
        QTMovie movie(made.owner.movie, false);
        Harness harness(movie);
        std::map<short, int> actions;
        movie.setActionFilter([&actions](short action) {
            ++actions[action];
            return false;
        });
        movie.setCurrentTime(QTMakeTime(c.start, c.scale));
        EXPECT_EQ(actions[mcActionGoToTime], 1);
        movie.play();
        harness.forget();
        c.direction > 0 ? movie.stepForward() : movie.stepBackward();
        EXPECT_EQ(movie.rate(), 0.0f);
        EXPECT_EQ(harness.rateNotes(), 1);
        EXPECT_EQ(movie.currentTime().timeValue, c.time);
        EXPECT_EQ(harness.timeNotes(), c.timeNotes);
        EXPECT_EQ(actions[mcActionGoToTime], 1 + c.timeNotes);
    }

    // The volume, its action, and idle every quarter second while paused.
    ClockMovie made(30000, 1001, 1000);
    QTMovie movie(made.owner.movie, false);
    Harness harness(movie);
    std::map<short, int> actions;
    movie.setActionFilter([&actions](short action) {
        ++actions[action];
        return false;
    });
    movie.setVolume(0.5f);
    EXPECT_EQ(actions[mcActionSetVolume], 1);
    EXPECT_EQ(GetMovieVolume(made.owner.movie), 128);
    movie.setMuted(true);
    EXPECT_EQ(GetMovieVolume(made.owner.movie), -128);
    EXPECT_EQ(harness.run(second), 4);
    EXPECT_EQ(actions[mcActionIdle], 4);
    // Without a filter a paused movie does not tick.
    movie.setActionFilter(nullptr);
    EXPECT_EQ(harness.run(second), 0);
}

TEST(Player, MovieCallsOfTheLayer)
{
    ClockMovie made(30000, 1001, 1000);
    Movie const movie = made.owner.movie;
    EXPECT_EQ(GetMovieLoadState(movie), kMovieLoadStateComplete);
    SetMovieLoadState(movie, kMovieLoadStatePlayable);
    EXPECT_EQ(QTMovie(movie, false).loadState(), kMovieLoadStatePlayable);
    Rect box;
    GetMovieBox(movie, &box);
    EXPECT_EQ(box.right - box.left, 16);
    EXPECT_EQ(box.bottom - box.top, 9);
    Rect const wanted{10, 20, 28, 52};
    SetMovieBox(movie, &wanted);
    GetMovieBox(movie, &box);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.left, 20);
    EXPECT_EQ(box.bottom, 28);
    EXPECT_EQ(box.right, 52);
    EXPECT_EQ(QTMovie(movie, false).currentSize().width, 16);
    // The layer's own player runs without a decoder or an interface.
    StartMovie(movie);
    EXPECT_EQ(GetMovieRate(movie), fixed1);
    StopMovie(movie);
    EXPECT_EQ(GetMovieRate(movie), 0);
    EXPECT_EQ(GetMovieRate(nullptr), 0);
    EXPECT_EQ(GetMoviesError(), invalidMovie);
}
