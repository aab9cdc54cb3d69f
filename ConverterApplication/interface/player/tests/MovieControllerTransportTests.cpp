// Play and pause, the shuttle, frame steps, jumps and the sound settings,
// on real movies played on a manual clock.
#include "ConverterApplication/interface/player/tests/PlayerTestSupport.h"

#include "ConverterApplication/core/media/clips/LumoClipProperties.h"
#include "QuickTime/CoreAudio.h"

namespace {

// A sound track of `channels` channels of silence, its samples in memory.
std::shared_ptr<LumoSubclip> transportTestPoint(std::optional<std::int64_t> in, std::optional<std::int64_t> out)
{
    // An absent bound leaves its key out of the dictionary instead of storing a placeholder, so a
    // row can build a point that has an in but no out, as (100, nullopt) does below.
    LumoProperties properties;
    if (in)
        properties.emplace("frameIn", Foundation::Value(*in));
    if (out)
        properties.emplace("frameOut", Foundation::Value(*out));
    return LumoSubclip::subclipWithDictionary(properties);
}

} // namespace

TEST(Shuttle, RatesUpAndDown)
{
    // Each row holds a rate and the rates one step up and one step down from it. Steps double away
    // from zero and halve towards it, and at 1 and -1 they cross to the other sign without
    // stopping at 0. From 0.5, up goes to 1 while down halves to 0.25. Doubling ends at 8, yet a
    // rate already beyond that is not pulled back: 16 up stays 16, 16 down gives 8.
    struct Case {
        float rate;
        float up;
        float down;
    } const cases[] = {
        {0, 1, -1},       {0.5f, 1, 0.25f}, {1, 2, -1},       {2, 4, 1},      {8, 8, 4},        {16, 16, 8},
        {-0.5f, -0.25f, -1}, {-1, 1, -2}, {-2, -1, -4}, {-8, -4, -8}, {-16, -8, -16},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(LumoShuttle::nextRateUp(c.rate), c.up) << c.rate;
        EXPECT_EQ(LumoShuttle::nextRateDown(c.rate), c.down) << c.rate;
    }
}

TEST(MovieControllerTransport, TheShuttleKeys)
{
    PlayerTestHarness harness;
    harness.showClip();
    QuickTime::QTMovie& movie = harness.movie();
    std::vector<float> rates;
    for (int i = 0; i < 5; ++i) {
        // Each press steps from the rate the last one left: 0 to 1, 2, 4 and 8, and the fifth
        // press finds the limit.
        harness.controller.jklDoL();
        rates.push_back(movie.rate());
    }
    EXPECT_EQ(rates, (std::vector<float>{1, 2, 4, 8, 8}));
    rates.clear();
    for (int i = 0; i < 8; ++i) {
        // From the 8 that L left, three presses halve down to 1, the fourth turns straight to -1,
        // and the rest double to -8, where the last one changes nothing.
        harness.controller.jklDoJ();
        rates.push_back(movie.rate());
    }
    EXPECT_EQ(rates, (std::vector<float>{4, 2, 1, -1, -2, -4, -8, -8}));
    // At -1 a single L turns the movie forwards. From -2 it would only slow it to -1.
    movie.setRate(-1);
    harness.controller.jklDoL();
    EXPECT_EQ(movie.rate(), 1);
    harness.controller.jklDoK();
    EXPECT_EQ(movie.rate(), 0);

    // Only L starts again from the beginning on the last frame.
    movie.setCurrentTime({99900, 2500, 0});
    // Time value 99900 is frame 999 at 100 units a frame. Playing backwards from the last frame
    // has somewhere to go, so J must keep the position.
    harness.controller.jklDoJ();
    EXPECT_EQ(movie.rate(), -1);
    EXPECT_EQ(movie.currentTime().timeValue, 99900);
    // K comes first so that L is tried as a start from rest. From -1 it would give 1 as well, but
    // by turning round.
    harness.controller.jklDoK();
    movie.setCurrentTime({99900, 2500, 0});
    harness.controller.jklDoL();
    EXPECT_EQ(movie.rate(), 1);
    EXPECT_EQ(movie.currentTime().timeValue, 0);
}

TEST(MovieControllerTransport, PlayAndPauseWithTheButtonsImages)
{
    PlayerTestHarness harness;
    // No clip is shown yet, so the button has to fall back to the play image without a movie to
    // ask for its rate.
    harness.controller.updateControllerPlaybackGraphics();
    EXPECT_EQ(harness.playButton.images.back(), "MovieControllerPlayButton");
    harness.showClip();
    QuickTime::QTMovie& movie = harness.movie();
    movie.setCurrentTime({99900, 2500, 0});
    // On the last frame there is nothing left to play, so starting has to rewind first: 99900
    // becomes 0.
    harness.controller.playMovie();
    EXPECT_NE(movie.rate(), 0);
    EXPECT_EQ(movie.currentTime().timeValue, 0);
    EXPECT_EQ(harness.playButton.images.back(), "MovieControllerPauseButton");
    EXPECT_EQ(harness.playButton.alternates.back(), "nil");
    // The same call toggles: on a running movie it stops and brings the play image back.
    harness.controller.playMovie();
    EXPECT_EQ(movie.rate(), 0);
    EXPECT_EQ(harness.playButton.images.back(), "MovieControllerPlayButton");
    // The action does what playMovie does and also makes the view first responder. A count of 1
    // after two plain playMovie calls shows that those did not claim it.
    harness.controller.playMovieAction();
    EXPECT_EQ(harness.view.firstResponders, 1);
    EXPECT_NE(movie.rate(), 0);
}

TEST(MovieControllerTransport, FrameSteps)
{
    // Positions are time values, 100 to a frame: from 5000, frame 50, a step lands on 5100 or
    // 4900. The playing flag is both the starting state and the expected one, since a step must
    // neither stop nor start the movie.
    struct Case {
        char const* name;
        std::int64_t from;
        bool forward;
        bool playing;
        std::int64_t to;
    } const cases[] = {
        {"back at 0 stays", 0, false, false, 0},
        {"forward on the last frame stays", 99900, true, false, 99900},
        {"forward", 5000, true, false, 5100},
        {"back", 5000, false, false, 4900},
        {"during playback", 5000, true, true, 5100},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each row, so that no rate or position carries over from the row before.
        PlayerTestHarness harness;
        harness.showClip();
        harness.movie().setCurrentTime({c.from, 2500, 0});
        if (c.playing)
            harness.movie().setRate(1);
        if (c.forward)
            harness.controller.goToNextFrame();
        else
            harness.controller.goToPreviousFrame();
        EXPECT_EQ(harness.movie().currentTime().timeValue, c.to);
        EXPECT_EQ(harness.movie().rate() != 0, c.playing);
    }
}

TEST(MovieControllerTransport, EditPointJumps)
{
    // Positions are in frames and are multiplied by 100 for the movie. The stops are the clip's
    // two ends, the point's in and out and the segments' bounds, and the nearest one in the
    // direction of travel wins. At 300, with a point of 100 to 200 and a segment of 400 to 600,
    // next is 400 and previous is 200.
    struct Case {
        char const* name;
        std::shared_ptr<LumoSubclip> point;
        std::int64_t at;
        std::int64_t next;
        std::int64_t previous;
        bool segments = false;
    } const cases[] = {
        // The clip's end is one frame past the last: the update that its
        // time change brings pulls it back onto the last frame.
        {"no point", nullptr, 500, 999, 0},
        {"inside a point", transportTestPoint(100, 200), 150, 200, 100},
        {"before a point", transportTestPoint(100, 200), 50, 100, 0},
        {"after a point", transportTestPoint(100, 200), 300, 999, 200},
        {"a point without out", transportTestPoint(100, std::nullopt), 150, 999, 100},
        {"inside a clip-list segment", nullptr, 500, 600, 400, true},
        {"between segments and a point", transportTestPoint(100, 200), 300, 400, 200, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Both directions start from the same frame, so each needs its own player: the first jump
        // would have moved the play head.
        for (bool forward : {true, false}) {
            PlayerTestHarness harness;
            auto const clip = harness.showClip();
            // Segments reach the controller through the clip's display cache and the point through
            // its own setter, so the last row checks that both sources are merged.
            if (c.segments)
                clip->displayCache().setClipListSegments(std::make_shared<Foundation::Array const>(Foundation::Array{
                    Foundation::Value(Foundation::Dictionary{{"frameIn", Foundation::Value(400)},
                                                             {"frameOut", Foundation::Value(600)}})}));
            if (c.point)
                harness.controller.setCurrentMarkInOutPoint(c.point);
            harness.movie().setCurrentTime({c.at * 100, 2500, 0});
            // The movie runs beforehand so that a rate of 0 afterwards shows that the jump itself
            // stopped it.
            harness.movie().setRate(1);
            if (forward)
                harness.controller.goToNextEditPoint();
            else
                harness.controller.goToPreviousEditPoint();
            EXPECT_EQ(harness.movie().rate(), 0);
            EXPECT_EQ(harness.movie().currentTime().timeValue, (forward ? c.next : c.previous) * 100);
        }
    }
    // Nothing to go to: stopped where it was.
    PlayerTestHarness harness;
    harness.showClip();
    harness.movie().setCurrentTime({3000, 2500, 0});
    harness.movie().setRate(1);
    harness.controller.goToNext({}, 1);
    EXPECT_EQ(harness.movie().rate(), 0);
    EXPECT_EQ(harness.movie().currentTime().timeValue, 3000);
    // The play head is on frame 30 and the search goes backwards, so the mark at 50 is on the
    // wrong side. The -1 beside it must not be taken for a frame, although it is lower than 30.
    harness.controller.goToNext({LumoInOutMarker::markerWithInFrame(50, -1)}, -1);
    EXPECT_EQ(harness.movie().currentTime().timeValue, 3000);
}

TEST(MovieControllerTransport, EssenceMarkJumps)
{
    PlayerTestHarness harness;
    auto const clip = harness.showClip();
    auto const mark = [](std::int64_t in) {
        return std::make_shared<LumoEssenceMark>(
            LumoProperties{{"frameIn", Foundation::Value(in)}, {"frameOut", Foundation::Value(-1)}});
    };
    LumoMarkers::Marks const marks{mark(40), mark(60)};
    // The cache and the list get the same mark objects, so the selection checks below can compare
    // pointers.
    clip->displayCache().setDisplayEssenceMarks(
        std::make_shared<std::vector<std::shared_ptr<LumoEssenceMark>> const>(marks));
    harness.marks.setContent(marks);
    harness.controller.goToNextEssenceMark();
    EXPECT_EQ(harness.movie().currentTime().timeValue, 4000);
    // The play head now stands exactly on the mark at 40. The search must pass over a mark at the
    // current frame, or it would stay there for good.
    harness.controller.goToNextEssenceMark();
    EXPECT_EQ(harness.movie().currentTime().timeValue, 6000);
    harness.controller.goToPreviousEssenceMark();
    EXPECT_EQ(harness.movie().currentTime().timeValue, 4000);

    // Picking a mark in the list moves the play head without the list
    // following it.
    harness.marks.setSelectedObjects({marks[1]});
    harness.controller.goToEssenceMark(marks[0]);
    EXPECT_EQ(harness.movie().currentTime().timeValue, 4000);
    EXPECT_EQ(harness.marks.selectedObjects(), LumoMarkers::Marks{marks[1]});

    // While the list follows the play head, a jump does nothing.
    harness.movie().setCurrentTime({6000, 2500, 0});
    harness.marks.setSelectedObjects({});
    bool jumped = false;
    // The jump is made from inside the selection change, while the sync is still under way. That
    // is the moment at which it has to be ignored.
    std::uint64_t const observer = harness.marks.addObserver(AppKit::SelectionKey, [&](Foundation::Observable::Change const&) {
        harness.controller.goToEssenceMark(marks[0]);
        jumped = true;
    });
    harness.controller.syncEssenceMarkControllerSelection();
    // The handler holds references to locals of this test, so it is removed before they go out of
    // scope.
    harness.marks.removeObserver(observer);
    // Without this flag, a play head that has not moved could just mean that the handler never
    // ran.
    EXPECT_TRUE(jumped);
    EXPECT_EQ(harness.movie().currentTime().timeValue, 6000);
}

TEST(MovieControllerTransport, SoundChannelsAndBalance)
{
    {
        PlayerTestHarness harness;
        std::shared_ptr<QuickTime::QTMovie> const movie = playerTestMovie25();
        QuickTime::Track const track = playerTestSound(*movie, 8);
        auto const clip = harness.showClip(movie);
        std::shared_ptr<LumoClipProperties> const properties = clip->properties();
        // An index stands for a pair of channels, 2n and 2n + 1, so pairs 0 and 2 switch on
        // channels 0, 1, 4 and 5.
        for (int pair = 0; pair < 4; ++pair)
            properties->setSoundChannelEnabledAtIndex(pair, pair == 0 || pair == 2);
        harness.controller.syncEnabledAudioChannels();
        // Mask 0x33: channels 0, 1, 4 and 5.
        using QuickTime::kAudioChannelLabel_Left;
        using QuickTime::kAudioChannelLabel_Right;
        using QuickTime::kAudioChannelLabel_Unused;
        // After two leading zeros comes one label per channel. In an enabled pair the even channel
        // is left and the odd one right; channels of a disabled pair stay in the layout as unused,
        // so the others keep their places.
        EXPECT_EQ(channelLayoutOf(track),
                  (std::vector<QuickTime::UInt32>{0, 0, kAudioChannelLabel_Left, kAudioChannelLabel_Right,
                                                  kAudioChannelLabel_Unused, kAudioChannelLabel_Unused,
                                                  kAudioChannelLabel_Left, kAudioChannelLabel_Right,
                                                  kAudioChannelLabel_Unused, kAudioChannelLabel_Unused}));

        // The balance of another movie.
        std::shared_ptr<QuickTime::QTMovie> const other = playerTestMovie25(false);
        playerTestSound(*other, 2);
        QuickTime::SetMovieAudioBalance(other->quickTimeMovie(), -0.5f, 0);
        // The argument is the source: its balance of -0.5 goes to the movie on show.
        harness.controller.syncSoundBalanceToMovie(*other);
        QuickTime::Float32 balance = 0;
        QuickTime::GetMovieAudioBalance(movie->quickTimeMovie(), &balance, 0);
        EXPECT_EQ(balance, -0.5f);
    }
    {
        PlayerTestHarness harness;
        std::shared_ptr<QuickTime::QTMovie> const movie = playerTestMovie25();
        // With mono tracks, channel n is track n, and whole tracks are switched instead of labels.
        // Pairs 0 and 1 keep tracks 0 to 3 on and pair 2 turns off 4 and 5. Pair 3 has no tracks
        // here and must be passed over.
        std::vector<QuickTime::Track> tracks;
        for (int i = 0; i < 6; ++i)
            tracks.push_back(playerTestSound(*movie, 1));
        auto const clip = harness.showClip(movie);
        for (int pair = 0; pair < 4; ++pair)
            clip->properties()->setSoundChannelEnabledAtIndex(pair, pair < 2);
        harness.controller.syncEnabledAudioChannels();
        std::vector<bool> enabled;
        for (QuickTime::Track const track : tracks)
            enabled.push_back(QuickTime::GetTrackEnabled(track));
        EXPECT_EQ(enabled, (std::vector<bool>{true, true, true, true, false, false}));
    }
    // No sound track: nothing to do.
    PlayerTestHarness harness;
    harness.showClip();
    // The sync must cope with an empty track list and must not add a track of its own.
    harness.controller.syncEnabledAudioChannels();
    EXPECT_TRUE(harness.movie().tracksOfMediaType("soun").empty());
}
