// The preview player's controller: it shows the proxy movie of the clip the
// browser chose in a passive movie view, keeps the timecode and selection
// texts under the picture up to date, and turns the movie's selection into
// the clip's current in/out point, frame-accurately, and back: a point
// chosen is shown in the movie and never read back into the clip, only the
// user's edits of the selection are. It draws
// nothing itself: the controller bar asks it for fractions and marks and
// forwards clicks. Main thread only; no toolkit in sight, so that it runs
// headless against doubles of its outlets.
#pragma once

#include "ConverterApplication/interface/player/LumoMarkers.h"
#include "ConverterApplication/interface/player/LumoMovieControllerOutlets.h"
#include "ConverterApplication/shell/BrowserOutlets.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/Observable.h"
#include "Foundation/RunLoop.h"
#include "QuickTime/Kit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LumoOmbraClipListReference;
class LumoSubclip;

// The shuttle's rates: J slows down and reverses, L speeds up, each up to
// eight times.
namespace LumoShuttle {
float nextRateUp(float rate);
float nextRateDown(float rate);
} // namespace LumoShuttle

namespace LumoMovieControllerClipLists {
// The segments of a list's references that are not forward references:
// {"frameIn", "frameOut"} of their begin and end timecodes counted from
// 00:00:00:00, -1 for no end.
Foundation::Array segmentsForReferences(std::vector<LumoOmbraClipListReference> const& references);
} // namespace LumoMovieControllerClipLists

// Movie times in whole frames, and times compared across scales.
namespace LumoMovieTime {
// The time on a frame boundary of a movie whose current time has scale
// `movieScale`, `sampleDuration` units a frame and its last frame at
// `lastTimeValue`: rounded half away from zero or truncated toward zero, in
// 64-bit integers, then capped at the last frame. A time in a coarser scale
// than the movie's, or a movie scale or sample duration that is not
// positive, leaves the time as it is.
QuickTime::QTTime wholeFrame(QuickTime::QTTime time, std::int32_t movieScale, std::int64_t sampleDuration,
                             std::int64_t lastTimeValue, bool truncate);
// Negative, 0 or positive, exactly across scales; an indefinite time equals
// only another indefinite one and lies after every other.
int compare(QuickTime::QTTime a, QuickTime::QTTime b);
// The time value at x on the track r (clamped to it) of a movie `duration`
// long whose last frame starts at `lastTimeValue`, in double precision and
// capped there; nothing for a track of no width or no duration.
std::optional<std::int64_t> timeValueForLocation(double x, LumoRect r, std::int64_t duration,
                                                 std::int64_t sampleDuration, std::int64_t lastTimeValue);
} // namespace LumoMovieTime

class LumoMovieController : public MovieControllerOutlet, public LumoMovieViewClient, public Foundation::Observable {
public:
    using Markers = std::vector<std::shared_ptr<LumoInOutMarker>>;
    using CoalescedMarks = std::shared_ptr<std::vector<std::shared_ptr<LumoEssenceMark>> const>;

    struct Outlets {
        LumoMovieTrackbar* statusView = nullptr;
        LumoMovieViewing* movieView = nullptr;
        LumoTextDisplay* timecodeDisplay = nullptr;
        LumoTextDisplay* inPointDisplay = nullptr;
        LumoTextDisplay* outPointDisplay = nullptr;
        LumoTextDisplay* durationDisplay = nullptr;
        LumoEssenceMarkDisplayOverlay* essenceMarkNameDisplay = nullptr;
        LumoInOutDisplayOverlay* inOutEditingDisplay = nullptr;
        LumoIncompleteDisplayOverlay* incompleteClipDisplay = nullptr;
        LumoButtonImages* playButton = nullptr;
        LumoSubclipsController* inOutPointsController = nullptr;
        LumoEssenceMarksController* essenceMarksController = nullptr;
    };

    // The clock of the throttled updates while the movie plays; the main
    // run loop's when none is given.
    explicit LumoMovieController(std::shared_ptr<Foundation::RunLoopClock> clock = nullptr);
    ~LumoMovieController() override;
    LumoMovieController(LumoMovieController const&) = delete;
    LumoMovieController& operator=(LumoMovieController const&) = delete;

    // Connects the outlets (none may be null except the overlays, the play
    // button and the lists), observes the movies' notifications and the
    // mark list, and hides the overlays.
    void awakeFromNib(Outlets outlets);
    Outlets const& outlets() const { return outlets_; }

    // --- clip and movie -------------------------------------------------------
    LumoMovieViewing* movieView() const { return outlets_.movieView; }
    std::shared_ptr<QuickTime::QTMovie> currentMovie() const;
    // The clip's proxy; the full-screen controller's is its full-resolution
    // movie.
    virtual std::shared_ptr<QuickTime::QTMovie> movieForCurrentFile() const;
    std::shared_ptr<LumoMediaObject> currentFile() const { return currentFile_; }
    std::shared_ptr<LumoSubclip> currentMarkInOutPoint() const { return currentMarkInOutPoint_; }
    // Nothing for the clip shown; raises "Error Loading Clip" for a clip
    // without a proxy movie, leaving the previous movie in the view, stopped.
    virtual void setCurrentFile(std::shared_ptr<LumoMediaObject> clip);
    void loadMovie();
    void setSyncEssenceMarkAfterFileLoad(bool sync) { syncEssenceMarkAfterFileLoad_ = sync; }
    void willUnsetMovie(std::shared_ptr<QuickTime::QTMovie> const& movie) override;
    void didSetMovie(std::shared_ptr<QuickTime::QTMovie> const& movie) override;
    // Tells observers of "canAddSubclips" and "canEditCurrentSubclip".
    void triggerSubclipEditingBindings();
    bool canAddSubclips() const;
    bool canEditCurrentSubclip() const;

    // --- time and texts ---------------------------------------------------------
    QuickTime::QTTime roundTimeToWholeFrame(QuickTime::QTTime time) const;
    QuickTime::QTTime truncTimeToWholeFrame(QuickTime::QTTime time) const;
    // The movie's time on its frame; the zero time without a movie.
    QuickTime::QTTime currentMovieTime() const;
    bool setTimecode(std::optional<std::string> const& timecode);
    bool takeTimecodeFromMovie();
    // What a movie tick, a time change (action 0) or the movie layer's
    // action filter asks for.
    virtual void handleMovieUpdate(std::uint16_t action);
    std::string const& timecode() const { return timecode_; }
    std::string const& selectionStartString() const { return selectionStart_; }
    std::string const& selectionEndString() const { return selectionEnd_; }
    std::string const& selectionDurationString() const { return selectionDuration_; }

    // --- selection and in/out points ----------------------------------------
    void setSelectionStart(std::optional<std::string> const& start, std::optional<std::string> const& end,
                           std::optional<std::string> const& duration);
    void updateSelectionDisplayText();
    bool takeSelectionFromMovie();
    void clearSelection();
    void clearCurrentMovieSelection();
    void setCurrentMovieSelection(QuickTime::QTTimeRange range, bool syncPlayhead, bool aggressiveAdd = false);
    void setCurrentMarkInOutPoint(std::shared_ptr<LumoSubclip> point);

    // --- what the bar draws -------------------------------------------------------
    double currentMovieTimeAsFraction() const;
    double movieTimeAsFraction(QuickTime::QTTime time) const;
    struct Portion {
        std::uint64_t start = 0;
        std::uint64_t length = 0;
    };
    std::optional<Portion> selectionAsPortion() const;
    int selectionMask() const { return selectionMask_; }
    bool isTrackingMouse() const { return trackingMouse_; }
    std::int64_t currentFrame() const;
    long frameCount() const;
    // The current point's times on their frames; the zero time without.
    QuickTime::QTTime selectionStart() const;
    QuickTime::QTTime selectionEnd() const;

    // --- in/out point actions (MovieControllerOutlet) -----------------------
    void addMarkInOutPoint() override;
    void setMarkInPoint() override;
    void setMarkOutPoint() override;
    void gotoMarkInPoint() override;
    void gotoMarkOutPoint() override;
    void deleteMarkInPoint() override;
    void deleteMarkOutPoint() override;
    void clearInOutSelection() override;
    void setInOutToWholeClip() override;
    void movePlayheadToSelectionStart();

    // --- transport (MovieControllerOutlet) -------------------------------------
    void playMovie() override;
    void playMovieAction();
    void stopMovie();
    void checkEndOfMovieBeforePlaying() override;
    void jklDoJ() override;
    void jklDoK() override;
    void jklDoL() override;
    void goToNextFrame() override;
    void goToPreviousFrame() override;
    void goToNextEditPoint() override;
    void goToPreviousEditPoint() override;
    void goToNextEssenceMark() override;
    void goToPreviousEssenceMark() override;
    // The full-screen controller has rules of its own.
    virtual float nextRateUp(float rate);
    virtual float nextRateDown(float rate);
    void goToNextFrameAction();
    void goToPreviousFrameAction();
    void goToNextEditPointAction();
    void goToPreviousEditPointAction();
    // Frame 0, the clip's end frame, the current point's in and out frames
    // and the clip list's segments.
    Markers editPoints();
    // Stops, then jumps to the nearest marker boundary after (direction > 0)
    // or before the current frame; nothing when there is none.
    void goToNext(Markers markers, int direction);
    // The play head to the mark's in frame, without the list following.
    void goToEssenceMark(std::shared_ptr<LumoInOutMarker> const& mark);
    void makeMovieViewFirstResponder();
    void updateControllerPlaybackGraphics();
    virtual std::optional<std::string> playButtonImage() const { return "MovieControllerPlayButton"; }
    virtual std::optional<std::string> pauseButtonImage() const { return "MovieControllerPauseButton"; }
    virtual std::optional<std::string> alternatePlayButtonImage() const { return std::nullopt; }
    virtual std::optional<std::string> alternatePauseButtonImage() const { return std::nullopt; }
    // The clip's sound channel switches and the balance of another movie
    // applied to the movie shown.
    void syncEnabledAudioChannels();
    void syncSoundBalanceToMovie(QuickTime::QTMovie const& movie);
    // Nothing: no play hints, metering or fast winding here.
    void updatePlayHints() {}
    void volumeMeteringTimerCallback() {}
    void fastForwardMovie() {}
    void rewindMovieFast() {}

    // --- essence marks -------------------------------------------------------------
    LumoMarkers::Marks essenceMarks() const;
    // Coalesced for the bar's width, made once and kept by the clip; none
    // for no marks or a bar of no width.
    CoalescedMarks essenceMarksForDrawing();
    CoalescedMarks essenceMarksForSearch();
    // Drops the coalesced marks and the last search result of the clip.
    void clearCoalescedEssenceMarks();
    // The mark at the frame on a track as wide as the rectangle, within
    // 3 points of it with slop (only at its ends or across it without).
    std::optional<LumoEssenceMarkFound> essenceMarkForFrame(std::int64_t frame, LumoRect rect, bool useSlop,
                                                            bool addAlpha, bool andSnapFrame);
    void updateEssenceMarkOverlayDisplay();
    std::shared_ptr<LumoEssenceMark> lookupEssenceMark(LumoInOutMarker const& mark) const;
    void syncEssenceMarkControllerSelection();
    // A clip list's segments, kept by the clip; none for another clip.
    std::optional<Markers> clipListSegments();

    // --- snapping -----------------------------------------------------------------
    // Candidate time values for a dragged time; none when nothing is near.
    std::optional<std::int64_t> essenceMarkSnapTime(QuickTime::QTTime movieTime, LumoRect rect);
    std::optional<std::int64_t> clipListSnapTime(QuickTime::QTTime movieTime, LumoRect rect);
    // To the play head (1), the in point (2) or the out point (4).
    std::optional<std::int64_t> snapTime(int snappable, QuickTime::QTTime movieTime, LumoRect rect);
    std::vector<std::int64_t> snapTimesForDraggable(int draggable, QuickTime::QTTime movieTime, LumoRect rect);
    // The nearest candidate when "SnapToObjectsInTimeline" is on, else the
    // time as it is.
    QuickTime::QTTime nearestSnapTimeForDraggable(int draggable, QuickTime::QTTime movieTime, LumoRect rect);

    // --- mouse tracking on the bar ---------------------------------------------------
    // The time at x on the track r, from frame 0 at its left end to the last
    // frame's start at its right end (clamped to both), in double precision;
    // the current time capped at the last frame for a track of no width or
    // a movie of no duration.
    QuickTime::QTTime movieTimeFromMouseLocation(double x, LumoRect r) const;
    // A press on the bar: the in handle, the out handle, the track (a jump
    // to the snapped whole frame, then a drag of the play head), the play
    // head beyond the track, in that order. Answers whether a drag began;
    // without one the movie view is first responder and the bar redrawn at
    // once.
    virtual bool handleMouseDownInControllerAt(LumoPoint point);
    // The drag's passes, until released or cancelled (the grab lost): each
    // first updates the in/out frames overlay. An exception ends the drag
    // (flags, mask and overlay cleared) and then passes on.
    virtual void trackingDragged(LumoPoint point);
    void trackingKeyDown(std::string const& characters);
    virtual void trackingPeriodic();
    virtual void trackingReleased(LumoPoint point);
    void trackingCancelled();
    // What is dragged (1 play head, 2 in, 4 out), how far the pointer was
    // off its handle's time when grabbed, and where it was last.
    struct LumoBarTracking {
        int code = 0;
        double grabOffset = 0;
        LumoPoint lastPoint;
    };
    std::optional<LumoBarTracking> const& barTracking() const { return barTracking_; }
    void setMovieToEquivalentTimeForPoint(double x, LumoRect inner);
    void setSelectionStartToEquivalentTimeForPoint(double x, LumoRect inner);
    void setSelectionEndToEquivalentTimeForPoint(double x, LumoRect inner);
    void setDragKeyHandler(LumoMovieDragKeyHandler* handler) { dragKeys_ = handler; }
    // The in/out frames overlay of a handle drag, for a clip whose proxy
    // is in the persistent cache; frames fetched only when a time changed.
    void showMarkInOutOverlayDisplay();
    void hideMarkInOutOverlayDisplay();
    void updateMarkInOutOverlayWindow();
    void clearMarkInOutOverlayImages();
    bool isTrackingMarkInOut() const { return trackingMarkInOut_; }

    // --- overlays -----------------------------------------------------------------
    // At or past the last frame of a clip whose rest lies elsewhere the note
    // shows where; before it the note hides; a complete clip leaves it be.
    // Run from every display update.
    virtual void updateIncompleteDisplayOverlay();
    // All three overlays hidden.
    void parentWindowDidClose();

protected:
    // One pass of a drag: the step, then the in/out frames overlay; an
    // exception ends the drag and passes on. Nothing without a drag.
    void runTrackingPass(std::function<void(LumoBarTracking&)> const& step);
    // The track of the drag under way.
    LumoRect trackingInner() const { return trackingInner_; }
    // Every way a drag ends (release, cancel, an exception) comes here last.
    virtual void barTrackingDidEnd() {}

private:
    // Set for the duration of one operation, cleared on every way out.
    struct Flag {
        explicit Flag(bool& flag) : flag_(flag) { flag_ = true; }
        ~Flag() { flag_ = false; }
        Flag(Flag const&) = delete;
        Flag& operator=(Flag const&) = delete;
        bool& flag_;
    };

    void setSelectionFromInOutPoint(std::shared_ptr<LumoSubclip> const& point);
    void addMarkInOutPointToClip(std::shared_ptr<LumoSubclip> const& point);
    std::shared_ptr<LumoSubclip> addMarkInOutPointBasedOnSelection();
    void updateMarkInOutPointBasedOnSelection(std::shared_ptr<LumoSubclip> const& point);
    std::shared_ptr<LumoSubclip> subclipOfMovieSelection() const;
    QuickTime::QTTime timeToWholeFrame(QuickTime::QTTime time, bool truncate) const;
    // Stops on the selection's start or end when there is a selection.
    void goToSelectionEdge(bool end);
    void invalidateBar();
    void barNeedsDisplay();
    void stepFrames(int direction);
    CoalescedMarks coalescedEssenceMarks(bool forDrawing);
    double trackWidth() const;
    std::optional<std::int64_t> snapSlop(LumoRect rect) const;
    void installActionFilter(std::shared_ptr<QuickTime::QTMovie> const& movie, bool install);
    void observeMovies();
    Foundation::RunLoopClock::TimePoint now() const;

    void beginBarTracking(LumoPoint point, int code, LumoRect inner);
    void endBarTracking();
    template <class Step>
    void trackingPass(Step const& step);

    Outlets outlets_;
    std::shared_ptr<Foundation::RunLoopClock> clock_;
    std::optional<LumoBarTracking> barTracking_;
    LumoRect trackingInner_;
    LumoMovieDragKeyHandler* dragKeys_ = nullptr;
    QuickTime::QTTime markInTime_{0, 0, QuickTime::kQTTimeIsIndefinite};
    QuickTime::QTTime markOutTime_{0, 0, QuickTime::kQTTimeIsIndefinite};
    std::shared_ptr<LumoMediaObject> currentFile_;
    std::uint64_t proxyMovieObservation_ = 0;
    std::uint64_t essenceMarksObservation_ = 0;
    QuickTime::QTTime currentTime_{0, 0, QuickTime::kQTTimeIsIndefinite};
    std::string timecode_;
    std::string selectionStart_;
    std::string selectionEnd_;
    std::string selectionDuration_;
    Foundation::RunLoopClock::TimePoint nextUpdateTime_;
    int selectionMask_ = 0;
    bool trackingMouse_ = false;
    bool trackingMarkInOut_ = false;
    bool blockPlayheadSyncToSelection_ = false;
    bool inSetCurrentTime_ = false;
    bool inAddMarkInOutPoint_ = false;
    bool inGoToEssenceMark_ = false;
    bool inSyncEssenceMarks_ = false;
    // While a chosen point is shown: the selection is not the user's edit.
    bool inApplyInOutPoint_ = false;
    bool syncEssenceMarkAfterFileLoad_ = true;
    std::shared_ptr<LumoSubclip> currentMarkInOutPoint_;
    Foundation::NotificationCenter::Observation timeObservation_;
    Foundation::NotificationCenter::Observation rateObservation_;
    Foundation::NotificationCenter::Observation selectionObservation_;
    // Cleared when the controller goes, so that a filter still installed on
    // a movie that outlives it reaches nothing.
    std::shared_ptr<LumoMovieController*> self_ = std::make_shared<LumoMovieController*>(this);
};
