// What the player's tests share: movies in memory played by the movie
// layer's clock player on a manual clock, a clip whose proxy is such a movie,
// and recording doubles of the controller's outlets (they record calls and
// decide nothing).
#pragma once

#include "ConverterApplication/TestSupport/FakeFileSource.h"
#include "ConverterApplication/core/store/catalogue/LumoDatabase.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/store/settings/tests/TestHome.h"
#include "Foundation/UserDefaults.h"
#include "ConverterApplication/interface/player/LumoMovieController.h"
#include "ConverterLibrary/LumoTimecodeTrackBuilder.h"
#include "TestSupport/MovieMaking.h"

#include "Foundation/RunLoop.h"
#include "QuickTime/Kit.h"
#include "QuickTime/Player.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Movies play on a clock that moves only when the test moves it.
struct PlayerTestClocks {
    std::shared_ptr<QuickTime::ManualPlayerClock> clock = std::make_shared<QuickTime::ManualPlayerClock>();
    std::shared_ptr<QuickTime::ManualPlayerScheduler> scheduler = std::make_shared<QuickTime::ManualPlayerScheduler>();
    PlayerTestClocks()
    {
        QuickTime::SetMoviePlayerFactory([clock = clock, scheduler = scheduler](QuickTime::Movie movie) {
            return std::make_shared<QuickTime::ClockPlayer>(movie, clock, scheduler);
        });
    }
    ~PlayerTestClocks() { QuickTime::SetMoviePlayerFactory(nullptr); }
    PlayerTestClocks(PlayerTestClocks const&) = delete;
    PlayerTestClocks& operator=(PlayerTestClocks const&) = delete;
    // Moves the clock, running the player's ticks on the way.
    void advance(std::int64_t microseconds) { scheduler->runUntil(*clock, clock->now() + microseconds); }
};

struct PlayerTestTimecode {
    std::int64_t startFrame = 0;
    bool dropFrame = false;
    int rateNumerator = 25;
    int rateDenominator = 1;
};

// A movie of `frames` pictures of `frameDuration` units in `scale` (720 x
// 576 unless given another height), with a continuous timecode track when
// asked.
inline std::shared_ptr<QuickTime::QTMovie> playerTestMovie(QuickTime::TimeScale scale,
                                                           QuickTime::TimeValue frameDuration, int frames,
                                                           std::optional<PlayerTestTimecode> timecode = std::nullopt,
                                                           int height = 576)
{
    using namespace QuickTime;
    static HandleOwner const memory = handleDataReference();
    Movie const movie = NewMovie(0);
    SetMovieTimeScale(movie, scale);
    Track const track = NewMovieTrack(movie, IntToFixed(720), IntToFixed(height), 0);
    Media const media = NewTrackMedia(track, VideoMediaType, scale, memory.handle(), HandleDataHandlerSubType);
    ImageDescriptionOwner const description = imageDescription(fourCC("dvcp"), 720, 576);
    for (int i = 0; i < frames; ++i)
        EXPECT_EQ(AddMediaSample2(media, reinterpret_cast<UInt8 const*>("pict"), 4, frameDuration, 0,
                                  description.description(), 1, 0, nullptr),
                  noErr);
    EXPECT_EQ(InsertMediaIntoTrack(track, 0, 0, frames * frameDuration, fixed1), noErr);
    if (timecode)
        AddTimecodeTrackToMovieAssumingContinuousTimecode(movie, timecode->startFrame, timecode->dropFrame, frames,
                                                          timecode->rateNumerator, timecode->rateDenominator);
    return QTMovie::movieWithQuickTimeMovie(movie, true, false, nullptr);
}

// 1000 frames at 25 a second from 10:00:00:00, as the proxies of 25-frame
// clips are made (2500 units a second, 100 a frame).
inline std::shared_ptr<QuickTime::QTMovie> playerTestMovie25(bool withTimecode = true)
{
    return playerTestMovie(2500, 100, 1000,
                           withTimecode ? std::optional<PlayerTestTimecode>(PlayerTestTimecode{900000, false, 25, 1})
                                        : std::nullopt);
}

// A sound track of 0.1 s of silence, 16-bit at 48 kHz, in memory.
inline QuickTime::Track playerTestSound(QuickTime::QTMovie const& movie, int channels)
{
    using namespace QuickTime;
    static HandleOwner const memory = handleDataReference();
    Track const track = NewMovieTrack(movie.quickTimeMovie(), 0, 0, 0x100);
    Media const media = NewTrackMedia(track, SoundMediaType, 48000, memory.handle(), HandleDataHandlerSubType);
    SoundDescriptionOwner const description = soundDescriptionV0(fourCC("twos"), channels, 16, 48000);
    std::vector<UInt8> const silence(static_cast<std::size_t>(4800 * 2 * channels), 0);
    EXPECT_EQ(AddMediaSample2(media, silence.data(), silence.size(), 1, 0, description.description(), 4800, 0, nullptr),
              noErr);
    EXPECT_EQ(InsertMediaIntoTrack(track, 0, 0, 4800, fixed1), noErr);
    return track;
}

// A clip's properties are read from the catalogue on first use. The test
// program empties its home between tests: the connection to an earlier
// test's catalogue is let go, as a removed catalogue is never written into.
inline void playerTestCatalogue()
{
    LumoDatabase::closeSharedDatabase();
    if (!LumoDatabase::databaseLocation())
        LumoDatabase::setDatabaseLocation(testHome() + "/Database.sqlite3");
}

// A clip of 1000 frames at 25 a second whose proxy the test sets.
class PlayerTestClip : public FakeClip {
public:
    using FakeClip::FakeClip;
    std::optional<Foundation::Dictionary> metadata() const override { return metadata_; }
    Foundation::Dictionary metadata_{{"EditRateNumerator", Foundation::Value(25)},
                                     {"EditRateDenominator", Foundation::Value(1)},
                                     {"Duration", Foundation::Value(1000)}};
};

// "SnapToObjectsInTimeline" for the test's time, on again afterwards.
struct PlayerTestSnapping {
    explicit PlayerTestSnapping(bool on) { set(on); }
    ~PlayerTestSnapping() { set(true); }
    PlayerTestSnapping(PlayerTestSnapping const&) = delete;
    PlayerTestSnapping& operator=(PlayerTestSnapping const&) = delete;
    static void set(bool on)
    {
        LumoDefaults::sharedDefaults().userDefaults().setObject(Foundation::Value(on), "SnapToObjectsInTimeline");
    }
};

struct RecordingTrackbar : LumoMovieTrackbar {
    int invalidations = 0;
    int displays = 0;
    LumoRect drawRect{0, 0, 300, 12};
    void drawControllerForceDraw(bool, int) override {}
    LumoPoint selectionMarkerOffset() override { return {}; }
    void invalidateController() override { ++invalidations; }
    LumoRect selectionEndRect(LumoRect inner) override { return inner; }
    LumoRect selectionStartRect(LumoRect inner) override { return inner; }
    LumoRect playHeadRect(LumoRect inner, bool) override { return inner; }
    LumoRect trackbarMouseTrackingRect() override { return drawRect; }
    LumoRect trackbarDrawRect() override { return drawRect; }
    void setNeedsDisplay(bool) override { ++displays; }
};

// Tells its controller around every change, as the real view does.
struct RecordingMovieView : LumoMovieViewing {
    std::shared_ptr<QuickTime::QTMovie> shown;
    LumoMovieViewClient* controller = nullptr;
    int movieChanges = 0;
    int firstResponders = 0;
    std::shared_ptr<QuickTime::QTMovie> movie() const override { return shown; }
    void setMovie(std::shared_ptr<QuickTime::QTMovie> movie) override
    {
        ++movieChanges;
        if (controller)
            controller->willUnsetMovie(shown);
        shown = std::move(movie);
        if (controller)
            controller->didSetMovie(shown);
    }
    void setNeedsDisplay() override {}
    void makeFirstResponder() override { ++firstResponders; }
    void setMovieController(LumoMovieViewClient* client) override { controller = client; }
};

struct RecordingText : LumoTextDisplay {
    std::vector<std::string> shown;
    void setStringValue(std::string const& text) override { shown.push_back(text); }
    std::string last() const { return shown.empty() ? std::string("(nothing)") : shown.back(); }
};

struct RecordingButton : LumoButtonImages {
    std::vector<std::string> images;
    std::vector<std::string> alternates;
    void setImage(std::optional<std::string> const& name) override { images.push_back(name.value_or("nil")); }
    void setAlternateImage(std::optional<std::string> const& name) override
    {
        alternates.push_back(name.value_or("nil"));
    }
};

template <class Overlay>
struct RecordingOverlay : Overlay {
    int orderOuts = 0;
    std::vector<bool> hidden;
    void orderOut() override { ++orderOuts; }
    void setHidden(bool value) override { hidden.push_back(value); }
};

struct RecordingMarkOverlay : RecordingOverlay<LumoEssenceMarkDisplayOverlay> {
    std::string text;
    float alpha = -1;
    void setStringValue(std::string const& value) override { text = value; }
    std::string stringValue() const override { return text; }
    void setAlphaFade(float value) override { alpha = value; }
};

struct RecordingIncompleteOverlay : RecordingOverlay<LumoIncompleteDisplayOverlay> {
    std::string text;
    void setStringValue(std::string const& value) override { text = value; }
    bool isHidden() const override { return hidden.empty() || hidden.back(); }
};

// Records the frames it is given: "none" or the picture's width.
struct RecordingInOutOverlay : RecordingOverlay<LumoInOutDisplayOverlay> {
    std::vector<std::string> inImages, outImages;
    std::vector<bool> imagesHidden;
    static std::string describe(std::optional<QuickTime::Image> const& image)
    {
        return image ? std::to_string(image->width) : "none";
    }
    void setMarkInImage(std::optional<QuickTime::Image> const& image) override { inImages.push_back(describe(image)); }
    void setMarkOutImage(std::optional<QuickTime::Image> const& image) override
    {
        outImages.push_back(describe(image));
    }
    void setMarkInOutImagesHidden(bool value) override { imagesHidden.push_back(value); }
};

// A controller (the preview's, or one derived from it) wired to doubles of
// every outlet; the controller goes first.
template <class Controller>
struct PlayerTestHarnessOf {
    PlayerTestClocks clocks;
    std::shared_ptr<Foundation::ManualRunLoopClock> runClock = std::make_shared<Foundation::ManualRunLoopClock>();
    RecordingTrackbar bar;
    RecordingMovieView view;
    RecordingText timecode, in, out, duration;
    RecordingButton playButton;
    RecordingMarkOverlay markName;
    RecordingInOutOverlay inOut;
    RecordingIncompleteOverlay incomplete;
    LumoSubclipsController points;
    LumoEssenceMarksController marks;
    Controller controller{runClock};

    // With another bar than the recording one when given.
    explicit PlayerTestHarnessOf(LumoMovieTrackbar* statusView = nullptr)
    {
        playerTestCatalogue();
        marks.setAvoidsEmptySelection(false);
        LumoMovieController::Outlets outlets;
        outlets.statusView = statusView ? statusView : &bar;
        outlets.movieView = &view;
        outlets.timecodeDisplay = &timecode;
        outlets.inPointDisplay = &in;
        outlets.outPointDisplay = &out;
        outlets.durationDisplay = &duration;
        outlets.essenceMarkNameDisplay = &markName;
        outlets.inOutEditingDisplay = &inOut;
        outlets.incompleteClipDisplay = &incomplete;
        outlets.playButton = &playButton;
        outlets.inOutPointsController = &points;
        outlets.essenceMarksController = &marks;
        controller.awakeFromNib(outlets);
    }
    ~PlayerTestHarnessOf() { controller.setCurrentFile(nullptr); }

    // A clip of the 25-frame movie, shown.
    std::shared_ptr<PlayerTestClip> showClip(std::shared_ptr<QuickTime::QTMovie> movie = playerTestMovie25())
    {
        auto clip = std::make_shared<PlayerTestClip>();
        clip->setProxyMovie(std::move(movie));
        controller.setCurrentFile(clip);
        // The list shows the clip's points, as its binding would.
        points.setContent(clip->properties()->inOutPoints());
        return clip;
    }
    QuickTime::QTMovie& movie() { return *view.shown; }
};
using PlayerTestHarness = PlayerTestHarnessOf<LumoMovieController>;
