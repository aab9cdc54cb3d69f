/*
 * Keeps the movie in the view, the clip's current in/out point and the bar's texts and overlays in
 * step. Movie notifications and the action filter lead to handleMovieUpdate, which refreshes the
 * timecode, the incomplete-clip note and the mark selection. Edits go the other way: the mark
 * methods build a time range, and setCurrentMovieSelection rounds it, writes it to the movie and
 * reads it back as a subclip to add or replace a point. Choosing a stored point also writes to the
 * movie, so member flags held during such calls keep one direction from setting off the other.
 */
#include "ConverterApplication/interface/player/LumoMovieController.h"
#include "ConverterApplication/interface/player/LumoMovieControllerExtensions.h"

#include "ConverterApplication/core/media/clips/LumoClipProperties.h"
#include "ConverterApplication/core/media/clips/LumoMediaObject.h"
#include "ConverterApplication/core/support/LumoLocalized.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "ConverterLibrary/LumoTimecode.h"

#include <algorithm>
#include <chrono>
#include <limits>

using QuickTime::QTMovie;
using QuickTime::QTTime;
using QuickTime::QTTimeRange;

namespace {

constexpr char movieControllerZeroText[] = "00:00:00:00";
// About 33 display updates a second while the movie plays.
constexpr auto movieControllerUpdateInterval = std::chrono::nanoseconds(1'000'000'000 / 33);

// Half away from zero, or toward zero, in whole multiples of d (> 0).
__int128 movieControllerFrames(std::int64_t value, std::int64_t d, bool truncate)
{
    __int128 n = value / d;
    __int128 const rest = value % d;
    // The remainder has the sign of the value, so its size is compared and the step goes away from
    // zero. With d = 5, 7 leaves 2 and gives 1, 8 leaves 3 and gives 2, and -8 gives -2. Doubling
    // in 128 bits cannot overflow.
    if (!truncate && 2 * (rest < 0 ? -rest : rest) >= d)
        n += value < 0 ? -1 : 1;
    return n;
}

// A stored time may be a QTTime or its dictionary form; a missing key or a value of another kind
// gives nothing, which the caller treats as a point without a selection.
std::optional<QTTime> movieControllerTimeOf(LumoSubclip const& point, char const* key)
{
    LumoProperty const* const entry = point.objectForKey(key);
    if (entry == nullptr)
        return std::nullopt;
    if (QTTime const* const time = std::get_if<QTTime>(entry))
        return *time;
    if (Foundation::Value const* const value = std::get_if<Foundation::Value>(entry); value && value->is<Foundation::Dictionary>())
        return LumoQTTimeExtensions::asQTTime(value->as<Foundation::Dictionary>());
    return std::nullopt;
}

} // namespace

namespace LumoMovieTime {

// Snaps a time to a multiple of the frame length, counted in the time's own scale, and holds it at
// or before the last frame. With a movie scale of 600 and 20 units a frame, a time of 130 at scale
// 1200 has d = 40 and becomes 120. Without a usable scale or frame length the time comes back
// unchanged.
QTTime wholeFrame(QTTime time, std::int32_t movieScale, std::int64_t sampleDuration, std::int64_t lastTimeValue,
                  bool truncate)
{
    if (movieScale <= 0 || sampleDuration <= 0)
        return time;
    // A finer scale than the movie's counts more units to a frame; a
    // coarser one has no whole frames to keep to.
    __int128 const d = __int128{sampleDuration} * (time.timeScale / movieScale);
    if (d <= 0 || d > std::numeric_limits<std::int64_t>::max())
        return time;
    __int128 value = movieControllerFrames(time.timeValue, static_cast<std::int64_t>(d), truncate) * d;
    // The last frame's time is converted from the movie's scale to the time's. The limit has to
    // follow the rounding, which can step past the end: with 20 units a frame and a last frame at
    // 1000, 1012 rounds to 1020 and is brought back to 1000.
    __int128 const cap = __int128{lastTimeValue} * time.timeScale / movieScale;
    if (value > cap)
        value = cap;
    value = std::clamp<__int128>(value, std::numeric_limits<std::int64_t>::min(),
                                 std::numeric_limits<std::int64_t>::max());
    return QTTime{static_cast<std::int64_t>(value), time.timeScale, time.flags};
}

// Returns -1, 0 or 1. An indefinite time sorts after every definite one and equals another
// indefinite one. Differing scales are cross-multiplied in 128 bits rather than divided, so 1 at
// scale 30 and 20 at scale 600 both become 600 and compare equal. If either scale is not positive,
// the bare values are compared.
int compare(QTTime a, QTTime b)
{
    bool const aIndefinite = (a.flags & QuickTime::kQTTimeIsIndefinite) != 0;
    bool const bIndefinite = (b.flags & QuickTime::kQTTimeIsIndefinite) != 0;
    if (aIndefinite || bIndefinite)
        return aIndefinite == bIndefinite ? 0 : (aIndefinite ? 1 : -1);
    __int128 left = a.timeValue;
    __int128 right = b.timeValue;
    if (a.timeScale != b.timeScale && a.timeScale > 0 && b.timeScale > 0) {
        left *= b.timeScale;
        right *= a.timeScale;
    }
    return left < right ? -1 : (left > right ? 1 : 0);
}

} // namespace LumoMovieTime

LumoMovieController::LumoMovieController(std::shared_ptr<Foundation::RunLoopClock> clock)
    : clock_(std::move(clock))
{
    // The throttle in handleMovieUpdate thus lets the first update through at once.
    nextUpdateTime_ = now();
}

// The shared self pointer is cleared first, so an action filter that still runs finds no
// controller and returns. After that the observers on the clip and the marks controller are
// removed, since their callbacks hold a bare pointer to this object, and the view and the movie
// are detached while the outlets can still be used.
LumoMovieController::~LumoMovieController()
{
    *self_ = nullptr;
    if (currentFile_ && proxyMovieObservation_ != 0)
        currentFile_->removeObserver(proxyMovieObservation_);
    if (outlets_.essenceMarksController && essenceMarksObservation_ != 0)
        outlets_.essenceMarksController->removeObserver(essenceMarksObservation_);
    willUnsetMovie(nullptr);
    if (std::shared_ptr<QTMovie> const movie = currentMovie())
        installActionFilter(movie, false);
    if (outlets_.movieView)
        outlets_.movieView->setMovieController(nullptr);
}

Foundation::RunLoopClock::TimePoint LumoMovieController::now() const
{
    return clock_ ? clock_->now() : Foundation::RunLoop::main().now();
}

// The destructor undoes what is set up here on the marks controller and the movie view, so
// anything further registered with an outlet needs its counterpart there.
void LumoMovieController::awakeFromNib(Outlets outlets)
{
    outlets_ = outlets;
    observeMovies();
    if (outlets_.essenceMarksController)
        essenceMarksObservation_ = outlets_.essenceMarksController->addObserver(
            AppKit::ArrangedObjectsKey, [this](Change const&) { syncEssenceMarkControllerSelection(); });
    if (outlets_.movieView)
        outlets_.movieView->setMovieController(this);
    for (LumoDisplayOverlay* overlay : {static_cast<LumoDisplayOverlay*>(outlets_.essenceMarkNameDisplay),
                                        static_cast<LumoDisplayOverlay*>(outlets_.inOutEditingDisplay),
                                        static_cast<LumoDisplayOverlay*>(outlets_.incompleteClipDisplay)})
        if (overlay)
            overlay->orderOut();
}

void LumoMovieController::observeMovies()
{
    Foundation::NotificationCenter& centre = Foundation::NotificationCenter::defaultCenter();
    // From any movie, acted on only for the one shown.
    auto const shown = [this](Foundation::Notification const& notification) {
        std::shared_ptr<QTMovie> const movie = currentMovie();
        return movie && notification.object == movie.get();
    };
    // A null sender registers for every movie, so these observers stay valid when the view's movie
    // is replaced and need no new registration in loadMovie.
    timeObservation_ = centre.addObserver(QuickTime::QTMovieTimeDidChangeNotification, nullptr,
                                          [this, shown](Foundation::Notification const& notification) {
                                              // 0 is neither the idle nor the go-to-time action,
                                              // so an update that passes the throttle goes on to
                                              // select the mark under the play head.
                                              if (shown(notification))
                                                  handleMovieUpdate(0);
                                          });
    rateObservation_ = centre.addObserver(QuickTime::QTMovieRateDidChangeNotification, nullptr,
                                          [this, shown](Foundation::Notification const& notification) {
                                              // With no movie in the view, a rate change of any
                                              // movie refreshes the play graphics as well.
                                              if (!currentMovie() || shown(notification)) {
                                                  updatePlayHints();
                                                  updateControllerPlaybackGraphics();
                                              }
                                          });
    selectionObservation_ = centre.addObserver(QuickTime::QTMovieSelectionDidChangeNotification, nullptr,
                                               [this, shown](Foundation::Notification const& notification) {
                                                   if (shown(notification))
                                                       takeSelectionFromMovie();
                                               });
}

// --- clip and movie -----------------------------------------------------------

std::shared_ptr<QTMovie> LumoMovieController::currentMovie() const
{
    return outlets_.movieView ? outlets_.movieView->movie() : nullptr;
}

std::shared_ptr<QTMovie> LumoMovieController::movieForCurrentFile() const
{
    return currentFile_ ? currentFile_->proxyMovie() : nullptr;
}

// Switches clips in a fixed order: the old clip's observer is removed while currentFile_ still
// names that clip, and the old movie is stopped while the view still holds it. loadMovie throws
// for a clip without a movie; by then the new clip and its observer are in place, but the steps
// after the load are skipped.
void LumoMovieController::setCurrentFile(std::shared_ptr<LumoMediaObject> clip)
{
    if (clip == currentFile_)
        return;
    if (currentFile_ && proxyMovieObservation_ != 0)
        currentFile_->removeObserver(proxyMovieObservation_);
    proxyMovieObservation_ = 0;
    currentFile_ = std::move(clip);
    if (currentFile_)
        proxyMovieObservation_ = currentFile_->addObserver("proxyMovie", [this](Change const&) { loadMovie(); });
    if (std::shared_ptr<QTMovie> const movie = currentMovie())
        movie->stop();
    if (currentFile_) {
        loadMovie();
        if (syncEssenceMarkAfterFileLoad_)
            syncEssenceMarkControllerSelection();
    } else {
        if (outlets_.movieView)
            outlets_.movieView->setMovie(nullptr);
        clearSelection();
        if (outlets_.essenceMarksController)
            outlets_.essenceMarksController->setSelectedObjects({});
    }
    triggerSubclipEditingBindings();
    // The next update refreshes the timecode whatever the time.
    currentTime_ = QTTime{0, 0, QuickTime::kQTTimeIsIndefinite};
}

// Runs when the clip is set and again whenever its proxyMovie changes, so a movie that becomes
// available later replaces the one in the view. Having no clip is quietly accepted; a clip without
// a movie raises an exception.
void LumoMovieController::loadMovie()
{
    if (!currentFile_)
        return;
    std::shared_ptr<QTMovie> const movie = movieForCurrentFile();
    if (!movie)
        throw Foundation::Exception(lumoLocalized("<not localized - Error Loading Clip>"),
                                    lumoLocalized("<not localized - There was an unknown error while loading the clip>"));
    LumoMovieUtilities::setApertureDimensionsAndMode(*movie, "production");
    if (outlets_.movieView) {
        outlets_.movieView->setMovie(movie);
        updatePlayHints();
        outlets_.movieView->setNeedsDisplay();
    }
}

void LumoMovieController::installActionFilter(std::shared_ptr<QTMovie> const& movie, bool install)
{
    if (!install) {
        movie->setActionFilter(nullptr);
        return;
    }
    // The filter holds a weak reference to the controller's self pointer instead of `this`,
    // because the movie is shared and may outlive the controller. Both a vanished pointer and one
    // set to null by the destructor end the call.
    std::weak_ptr<LumoMovieController*> const reference = self_;
    movie->setActionFilter([reference](short action) {
        std::uint16_t const code = static_cast<std::uint16_t>(action);
        if (code != QuickTime::mcActionIdle && code != QuickTime::mcActionGoToTime &&
            code != QuickTime::mcActionSetVolume)
            return false;
        std::shared_ptr<LumoMovieController*> const controller = reference.lock();
        if (!controller || *controller == nullptr)
            return false;
        // Nothing the update raises may reach the movie layer.
        try {
            (*controller)->handleMovieUpdate(code);
        } catch (...) {
        }
        return false;
    });
}

// The destructor passes null to get the clean-up alone and removes the filter itself. Dropping the
// in/out point here leaves the movie's selection as it is, since setCurrentMarkInOutPoint writes
// to the movie only for a point it keeps or for a whole-clip point.
void LumoMovieController::willUnsetMovie(std::shared_ptr<QTMovie> const& movie)
{
    if (movie)
        installActionFilter(movie, false);
    parentWindowDidClose();
    clearCoalescedEssenceMarks();
    setCurrentMarkInOutPoint(nullptr);
}

void LumoMovieController::parentWindowDidClose()
{
    for (LumoDisplayOverlay* overlay : {static_cast<LumoDisplayOverlay*>(outlets_.essenceMarkNameDisplay),
                                        static_cast<LumoDisplayOverlay*>(outlets_.inOutEditingDisplay),
                                        static_cast<LumoDisplayOverlay*>(outlets_.incompleteClipDisplay)})
        if (overlay)
            overlay->setHidden(true);
}

void LumoMovieController::updateIncompleteDisplayOverlay()
{
    LumoIncompleteDisplayOverlay* const note = outlets_.incompleteClipDisplay;
    if (!note || !currentFile_ || currentFile_->isComplete())
        return;
    // Frames count from 0, so the last of 100 is 99. The note appears there and goes again when
    // the play head moves back; testing its hidden state first means the text is set only when it
    // appears.
    if (currentFrame() >= frameCount() - 1) {
        if (note->isHidden()) {
            note->setStringValue(currentFile_->incompleteClipLocation());
            note->setHidden(false);
        }
    } else if (!note->isHidden()) {
        note->setHidden(true);
    }
}

void LumoMovieController::didSetMovie(std::shared_ptr<QTMovie> const& movie)
{
    if (movie)
        installActionFilter(movie, true);
    clearCoalescedEssenceMarks();
    setCurrentMarkInOutPoint(nullptr);
}

// Both values are computed from the current clip and point and have no setter to announce a
// change. The empty will/did pair makes bound controls read them again, so it must come after the
// clip or point has been assigned.
void LumoMovieController::triggerSubclipEditingBindings()
{
    for (char const* key : {"canAddSubclips", "canEditCurrentSubclip"}) {
        willChangeValueForKey(key);
        didChangeValueForKey(key);
    }
}

// The owner of the current point decides when there is one; without a point, or for a point
// without an owner, the current clip does.
bool LumoMovieController::canAddSubclips() const
{
    if (currentMarkInOutPoint_)
        if (LumoObject const owner = currentMarkInOutPoint_->owner())
            return owner->canEditSubclips();
    return currentFile_ && currentFile_->canEditSubclips();
}

bool LumoMovieController::canEditCurrentSubclip() const
{
    return currentMarkInOutPoint_ ? currentMarkInOutPoint_->editableAsBool() : canAddSubclips();
}

// --- time and texts -------------------------------------------------------------

QTTime LumoMovieController::timeToWholeFrame(QTTime time, bool truncate) const
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    if (!movie)
        return time;
    // The scale of the movie's current time serves as the movie's own scale, in which the frame
    // length and the last frame's time are taken to be.
    return LumoMovieTime::wholeFrame(time, movie->currentTime().timeScale, LumoMovieUtilities::sampleDuration(*movie),
                                     LumoMovieUtilities::lastTimeValue(*movie), truncate);
}

QTTime LumoMovieController::roundTimeToWholeFrame(QTTime time) const
{
    return timeToWholeFrame(time, false);
}

QTTime LumoMovieController::truncTimeToWholeFrame(QTTime time) const
{
    return timeToWholeFrame(time, true);
}

// Truncated, so that a play head in the middle of a frame counts as that frame. With 20 units a
// frame, 35 gives 20, where rounding would already give the next frame at 40.
QTTime LumoMovieController::currentMovieTime() const
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    return movie ? truncTimeToWholeFrame(movie->currentTime()) : QuickTime::QTZeroTime;
}

// Returns whether the text changed. A missing or empty timecode becomes kUnknownTimecode before
// the comparison, so repeating it does not write to the display again.
bool LumoMovieController::setTimecode(std::optional<std::string> const& timecode)
{
    std::string const text = timecode && !timecode->empty() ? *timecode : std::string(kUnknownTimecode);
    if (text == timecode_)
        return false;
    timecode_ = text;
    if (outlets_.timecodeDisplay)
        outlets_.timecodeDisplay->setStringValue(timecode_);
    return true;
}

// Reads time and timecode from the movie and tells whether the time moved since the last call. A
// movie that ran past its last frame is stopped and set back to it first.
bool LumoMovieController::takeTimecodeFromMovie()
{
    // Setting the time below can report a time change that leads back here; the nested call ends
    // at once instead of correcting the movie again.
    if (inSetCurrentTime_)
        return false;
    std::shared_ptr<QTMovie> const movie = currentMovie();
    if (!movie)
        return false;
    QTTime time = movie->currentTime();
    // A movie of no frames has no last frame to go back to.
    std::int64_t const last = std::max<std::int64_t>(LumoMovieUtilities::lastTimeValue(*movie), 0);
    if (time.timeValue > last) {
        Flag const pulling(inSetCurrentTime_);
        movie->stop();
        movie->setCurrentTime(QTTime{last, time.timeScale, time.flags});
        // Read again, so that the time remembered is the one the movie actually took.
        time = movie->currentTime();
    }
    setTimecode(LumoTimecodeUtilities::timecodeDisplayString(movie->quickTimeMovie()));
    // The time decides, not setTimecode's result: the bar must be redrawn when the play head moves
    // even if the text stays the same, as with an unknown timecode.
    bool const changed = LumoMovieTime::compare(time, currentTime_) != 0;
    currentTime_ = time;
    return changed;
}

void LumoMovieController::handleMovieUpdate(std::uint16_t action)
{
    if (!currentFile_)
        return;
    std::shared_ptr<QTMovie> const movie = currentMovie();
    bool const playing = movie && movie->rate() != 0;
    Foundation::RunLoopClock::TimePoint const moment = now();
    // The limit of about 30.3 milliseconds between updates applies only during playback. A paused
    // movie is always taken up, so that a single step or the final position is not lost.
    if (playing && moment < nextUpdateTime_)
        return;
    nextUpdateTime_ = moment + movieControllerUpdateInterval;
    if (takeTimecodeFromMovie())
        invalidateBar();
    updateIncompleteDisplayOverlay();
    // The rate is read again because takeTimecodeFromMovie may have stopped the movie at its end,
    // which makes `playing` out of date.
    bool const paused = !movie || movie->rate() == 0;
    if (action == QuickTime::mcActionGoToTime || (action == QuickTime::mcActionIdle && paused))
        return;
    syncEssenceMarkControllerSelection();
}

// --- selection texts ------------------------------------------------------------

void LumoMovieController::setSelectionStart(std::optional<std::string> const& start,
                                            std::optional<std::string> const& end,
                                            std::optional<std::string> const& duration)
{
    // All three texts are set together, and a null or empty one shows as zero time.
    auto const shown = [](std::optional<std::string> const& text) {
        return text && !text->empty() ? *text : std::string(movieControllerZeroText);
    };
    selectionStart_ = shown(start);
    selectionEnd_ = shown(end);
    selectionDuration_ = shown(duration);
    updateSelectionDisplayText();
}

void LumoMovieController::updateSelectionDisplayText()
{
    if (outlets_.inPointDisplay)
        outlets_.inPointDisplay->setStringValue(selectionStart_);
    if (outlets_.outPointDisplay)
        outlets_.outPointDisplay->setStringValue(selectionEnd_);
    if (outlets_.durationDisplay)
        outlets_.durationDisplay->setStringValue(selectionDuration_);
}

// The texts come from the current in/out point and not from the movie's own selection; without a
// point all three go to zero. The result is true in both cases.
bool LumoMovieController::takeSelectionFromMovie()
{
    if (currentMarkInOutPoint_)
        setSelectionStart(currentMarkInOutPoint_->displayIn(), currentMarkInOutPoint_->displayOut(),
                          currentMarkInOutPoint_->displayDuration());
    else
        setSelectionStart(std::nullopt, std::nullopt, std::nullopt);
    barNeedsDisplay();
    return true;
}

void LumoMovieController::clearSelection()
{
    selectionStart_ = selectionEnd_ = selectionDuration_ = movieControllerZeroText;
    clearCurrentMovieSelection();
    updateSelectionDisplayText();
    barNeedsDisplay();
}

// The point is cleared directly, because setCurrentMarkInOutPoint itself calls this for a
// whole-clip point. The subclip bindings are not announced here, so a caller that needs them
// refreshed does that afterwards, as setCurrentFile does.
void LumoMovieController::clearCurrentMovieSelection()
{
    if (std::shared_ptr<QTMovie> const movie = currentMovie())
        movie->setSelection(QTTimeRange{QuickTime::QTZeroTime, QuickTime::QTZeroTime});
    currentMarkInOutPoint_ = nullptr;
}

void LumoMovieController::invalidateBar()
{
    if (outlets_.statusView)
        outlets_.statusView->invalidateController();
}

void LumoMovieController::barNeedsDisplay()
{
    if (outlets_.statusView)
        outlets_.statusView->setNeedsDisplay(true);
}

// --- selection and in/out points ----------------------------------------------

std::shared_ptr<LumoSubclip> LumoMovieController::subclipOfMovieSelection() const
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    std::optional<Foundation::Dictionary> const metadata = currentFile_ ? currentFile_->metadata() : std::nullopt;
    // Both a movie and the clip's metadata are needed. Callers take null to mean that there is
    // nothing to add or replace.
    if (!movie || !metadata)
        return nullptr;
    return LumoTimecodeUtilities::currentSubclipFromMovie(movie.get(), *metadata);
}

// Puts a range into the movie on whole frames and then, unless a stored point is merely being
// shown, turns it into an in/out point. Start and duration must share one scale, as their values
// are added directly.
void LumoMovieController::setCurrentMovieSelection(QTTimeRange range, bool syncPlayhead, bool aggressiveAdd)
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    if (!movie)
        return;
    // Held until the method returns. If a point set along the way leads to
    // setSelectionFromInOutPoint, the flag keeps that method from moving the play head.
    std::optional<Flag> blocking;
    if (!syncPlayhead)
        blocking.emplace(blockPlayheadSyncToSelection_);

    QTTime const start = [&] {
        QTTime rounded = roundTimeToWholeFrame(range.time);
        if (rounded.timeValue < 0)
            rounded.timeValue = 0;
        return rounded;
    }();
    QTTime duration = range.duration;
    if (duration.timeValue > 0) {
        // The end is rounded rather than the duration, so that both edges fall on frames. With 20
        // units a frame, start 13 and duration 30 give a start of 20, an end of 50 rounded to 60
        // and a duration of 40. At the last frame the end is held back to the start, and the
        // minimum of 1 keeps the selection from vanishing.
        QTTime const end = roundTimeToWholeFrame(QTTime{start.timeValue + duration.timeValue, start.timeScale, start.flags});
        duration.timeValue = std::max<std::int64_t>(end.timeValue - start.timeValue, 1);
    }
    movie->setSelection(QTTimeRange{start, duration});
    // A stored point shown in the movie is no edit: read back from a movie
    // that cannot say it (a stand-in shown while the clip's own preview is
    // made: another time scale, too short, no timecode), it would replace
    // the point, or add another, with what that movie could hold.
    if (inApplyInOutPoint_) {
        takeSelectionFromMovie();
        return;
    }

    std::shared_ptr<LumoSubclip> const current = currentMarkInOutPoint_;
    auto const makeCurrent = [this] {
        if (std::shared_ptr<LumoSubclip> const made = addMarkInOutPointBasedOnSelection())
            currentMarkInOutPoint_ = made;
    };
    // Without a point, or with one for the whole clip, the selection becomes a new point; an
    // editable point is replaced. A point that cannot be edited is left alone and a new one is
    // made beside it: at once with aggressiveAdd, otherwise only if the selection differs from it,
    // so that selecting the same range again adds no duplicate.
    if (!current || current->wholeClipAsBool())
        makeCurrent();
    else if (current->editableAsBool())
        updateMarkInOutPointBasedOnSelection(current);
    else if (aggressiveAdd)
        makeCurrent();
    else if (std::shared_ptr<LumoSubclip> const selected = subclipOfMovieSelection();
             selected && !selected->isEquivalentToSubclip(*current))
        makeCurrent();
    takeSelectionFromMovie();
}

// Returns the subclip even if the clip does not take it, so that setCurrentMovieSelection can
// still make it current. Null means only that no subclip could be made from the selection.
std::shared_ptr<LumoSubclip> LumoMovieController::addMarkInOutPointBasedOnSelection()
{
    std::shared_ptr<LumoSubclip> const subclip = subclipOfMovieSelection();
    if (subclip)
        addMarkInOutPointToClip(subclip);
    return subclip;
}

void LumoMovieController::addMarkInOutPointToClip(std::shared_ptr<LumoSubclip> const& point)
{
    if (!canAddSubclips() || !currentFile_)
        return;
    // Selecting the new point in the list can call movePlayheadToSelectionStart, which does
    // nothing while this flag is set, so adding a point leaves the play head in place.
    Flag const adding(inAddMarkInOutPoint_);
    if (currentFile_->properties()->addInOutPoint(point) && outlets_.inOutPointsController)
        outlets_.inOutPointsController->setSelectedObjects({point});
}

void LumoMovieController::updateMarkInOutPointBasedOnSelection(std::shared_ptr<LumoSubclip> const& point)
{
    std::shared_ptr<LumoSubclip> const selected = subclipOfMovieSelection();
    // An equivalent selection ends here, so an unchanged point keeps its identity and its enabled
    // state; a real replacement is always enabled.
    if (!selected || point->isEquivalentToSubclip(*selected))
        return;
    selected->setEnabledWithBool(true);
    LumoObject const shown = point->displayClip();
    // The replacement goes to the properties of the clip that displays the point, which need not
    // be the current clip. currentMarkInOutPoint_ is not assigned here.
    if (auto const properties = std::dynamic_pointer_cast<LumoClipProperties>(shown ? shown->clipProperties() : nullptr))
        properties->replaceInOutPoint(point, selected);
}

void LumoMovieController::setCurrentMarkInOutPoint(std::shared_ptr<LumoSubclip> point)
{
    if (point != currentMarkInOutPoint_) {
        if (point && point->wholeClipAsBool()) {
            // The whole clip is no selection of the movie.
            currentMarkInOutPoint_ = nullptr;
            clearCurrentMovieSelection();
        } else {
            currentMarkInOutPoint_ = std::move(point);
        }
        triggerSubclipEditingBindings();
    }
    // Outside the comparison above, so that setting the same point again still puts its selection
    // back into the movie.
    if (currentMarkInOutPoint_)
        setSelectionFromInOutPoint(currentMarkInOutPoint_);
}

// Shows a stored point in the movie without editing it. A point lacking either time empties the
// movie's selection and leaves the play head alone; so does one whose out lies before its in,
// except that a placeholder still takes the play head to its in point.
void LumoMovieController::setSelectionFromInOutPoint(std::shared_ptr<LumoSubclip> const& point)
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    if (!movie || inSyncEssenceMarks_)
        return;
    std::shared_ptr<LumoSubclip> const resolved = LumoTimecodeUtilities::resolveSubclip(*point);
    std::optional<QTTime> const in = movieControllerTimeOf(*resolved, LumoSubclipKeys::kMarkTimeInKey);
    std::optional<QTTime> const out = movieControllerTimeOf(*resolved, LumoSubclipKeys::kMarkTimeOutKey);
    QTTimeRange const none{QuickTime::QTZeroTime, QuickTime::QTZeroTime};
    if (!in || !out) {
        movie->setSelection(none);
        return;
    }
    // The play head follows only in a paused movie, so choosing a point does not interrupt
    // playback, and only while no edit is blocking it.
    auto const movePlayhead = [&] {
        if (movie->rate() == 0 && !blockPlayheadSyncToSelection_)
            movie->setCurrentTime(*in);
    };
    if (LumoMovieTime::compare(*in, *out) <= 0) {
        {
            // Makes setCurrentMovieSelection stop after writing the range and refreshing the
            // texts; otherwise it would add or replace a point for one that is already stored. The
            // scope ends before the play head is moved.
            Flag const applying(inApplyInOutPoint_);
            setCurrentMovieSelection(
                QTTimeRange{*in, QTTime{out->timeValue - in->timeValue, out->timeScale, out->flags}}, true);
        }
        movePlayhead();
        return;
    }
    if (point->placeholderAsBool())
        movePlayhead();
    movie->setSelection(none);
}

// --- what the bar draws -------------------------------------------------------------

double LumoMovieController::movieTimeAsFraction(QTTime time) const
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    if (!movie || time.timeValue <= 0 || movie->duration().timeValue <= 0)
        return 0.0;
    // A movie of one frame has its last frame at 0.
    std::int64_t const last = LumoMovieUtilities::lastTimeValue(*movie);
    if (last <= 0)
        return 0.0;
    // Dividing by the last frame's time rather than the movie's duration puts the last frame at
    // exactly 1: with a last frame at 1000, 500 gives 0.5 and 1000 gives 1. The time must be in
    // the movie's scale, and a later one gives more than 1.
    return static_cast<double>(time.timeValue) / static_cast<double>(last);
}

double LumoMovieController::currentMovieTimeAsFraction() const
{
    return movieTimeAsFraction(currentMovieTime());
}

std::optional<LumoMovieController::Portion> LumoMovieController::selectionAsPortion() const
{
    if (!currentMarkInOutPoint_)
        return std::nullopt;
    LumoSubclip const& point = *currentMarkInOutPoint_;
    // A point whose out lies before its in (a placeholder) covers nothing,
    // not nearly 2^64 frames.
    std::uint64_t const in = point.frameInAsLongLong();
    std::uint64_t const out = point.frameOutAsLongLong();
    std::uint64_t length = out > in ? out - in : 0;
    // A point that cannot be edited counts its out frame as well: in 10 and out 20 cover 11
    // frames, against 10 for an editable point. Equal in and out frames therefore still cover one
    // frame.
    if (!point.editableAsBool())
        ++length;
    return Portion{in, length};
}

std::int64_t LumoMovieController::currentFrame() const
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    return movie ? LumoMovieUtilities::currentFrame(*movie) : 0;
}

// The count comes from the clip's metadata, whereas currentFrame asks the movie in the view. It is
// 0 without a clip or metadata.
long LumoMovieController::frameCount() const
{
    std::optional<Foundation::Dictionary> const metadata = currentFile_ ? currentFile_->metadata() : std::nullopt;
    return metadata ? static_cast<long>(Foundation::valueForKey(*metadata, "Duration").integerValue()) : 0;
}

// Taken from the current in/out point, unlike movie->selectionStart(), which the mark methods use
// and which reads the movie's own selection.
QTTime LumoMovieController::selectionStart() const
{
    if (!currentMarkInOutPoint_)
        return QuickTime::QTZeroTime;
    return roundTimeToWholeFrame(LumoTimecodeUtilities::resolveSubclip(*currentMarkInOutPoint_)->timeInAsQTTime());
}

QTTime LumoMovieController::selectionEnd() const
{
    if (!currentMarkInOutPoint_)
        return QuickTime::QTZeroTime;
    return roundTimeToWholeFrame(LumoTimecodeUtilities::resolveSubclip(*currentMarkInOutPoint_)->timeOutAsQTTime());
}

// --- in/out point actions -------------------------------------------------------------

void LumoMovieController::addMarkInOutPoint()
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    if (!canAddSubclips() || !movie)
        return;
    std::optional<Foundation::Dictionary> const metadata = currentFile_->metadata();
    QTTime const time = movie->currentTime();
    // The current time serves as both in and out, so the point marks a single position.
    std::shared_ptr<LumoSubclip> const point =
        LumoTimecodeUtilities::subclipForMovie(movie.get(), time, time, metadata ? &*metadata : nullptr);
    if (!point)
        return;
    // Looked up before the point is added, as it could otherwise be found as its own equivalent.
    LumoClipProperties::Points const equivalents = currentFile_->properties()->lookupEquivalentInOutPoints(*point);
    addMarkInOutPointToClip(point);
    // The new point is enabled if nothing equivalent existed or if the only equivalent was the
    // whole clip. A second point at the same position is added but stays disabled.
    point->setEnabledWithBool(equivalents.empty() || (equivalents.size() == 1 && equivalents.front()->wholeClipAsBool()));
}

void LumoMovieController::setMarkInPoint()
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    if (!canAddSubclips() || !movie)
        return;
    QTTime const in = currentMovieTime();
    QTTime const end = movie->selectionEnd();
    // An out point at or after the play head is kept; otherwise, or with an end of 0, the
    // selection runs to the last frame. With the play head at 200 and a last frame at 1000, an end
    // of 600 gives a duration of 400, and an end of 100 gives 800.
    std::int64_t duration = end.timeValue != 0 && LumoMovieTime::compare(end, in) >= 0
                                ? end.timeValue - in.timeValue
                                : LumoMovieUtilities::lastTimeValue(*movie) - in.timeValue;
    // setCurrentMovieSelection leaves a duration of 0 as it is, which would be an empty selection;
    // 1 is extended or kept there.
    if (duration == 0)
        duration = 1;
    setCurrentMovieSelection(QTTimeRange{in, QTTime{duration, end.timeScale, end.flags}}, false, true);
    invalidateBar();
}

void LumoMovieController::setMarkOutPoint()
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    if (!canAddSubclips() || !movie)
        return;
    QTTime start = movie->selectionStart();
    QTTime const out = currentMovieTime();
    std::int64_t duration = 0;
    // An out point set before the in point discards the in point: with a selection from 400 and
    // the play head at 300, the new one runs from 0 to 300.
    if (LumoMovieTime::compare(out, start) < 0) {
        start = QTTime{0, out.timeScale, out.flags};
        duration = out.timeValue;
    } else {
        duration = out.timeValue - start.timeValue;
    }
    if (duration == 0)
        duration = 1;
    // A selection that would reach the movie's duration is made to end at the last frame's time
    // instead.
    if (!(start.timeValue + duration < movie->duration().timeValue))
        duration = LumoMovieUtilities::lastTimeValue(*movie) - start.timeValue;
    setCurrentMovieSelection(QTTimeRange{start, QTTime{duration, out.timeScale, out.flags}}, false, true);
    invalidateBar();
}

void LumoMovieController::goToSelectionEdge(bool end)
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    if (!movie)
        return;
    QTTime const edge = end ? movie->selectionEnd() : movie->selectionStart();
    // An edge at 0 with no duration is what clearCurrentMovieSelection leaves behind, so there is
    // nowhere to go. A real selection starting at 0 has a duration and passes.
    if (edge.timeValue == 0 && movie->selectionDuration().timeValue == 0)
        return;
    movie->stop();
    movie->setCurrentTime(edge);
    invalidateBar();
}

void LumoMovieController::gotoMarkInPoint()
{
    goToSelectionEdge(false);
}

void LumoMovieController::gotoMarkOutPoint()
{
    goToSelectionEdge(true);
}

void LumoMovieController::deleteMarkInPoint()
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    if (!movie || !canEditCurrentSubclip())
        return;
    QTTime const end = movie->selectionEnd();
    if (end.timeValue == 0 && movie->selectionDuration().timeValue == 0)
        return;
    // With the start moved to 0, the old end time is also the new duration, so the out point stays
    // where it was.
    setCurrentMovieSelection(QTTimeRange{QTTime{0, end.timeScale, 0}, end}, false);
    invalidateBar();
}

void LumoMovieController::deleteMarkOutPoint()
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    if (!movie || !canEditCurrentSubclip())
        return;
    QTTime const start = movie->selectionStart();
    QTTime const duration = movie->selectionDuration();
    if (start.timeValue == 0 && duration.timeValue == 0)
        return;
    // The in point stays and the duration is stretched to the last frame.
    setCurrentMovieSelection(
        QTTimeRange{start, QTTime{LumoMovieUtilities::lastTimeValue(*movie) - start.timeValue, duration.timeScale,
                                  duration.flags}},
        false);
    invalidateBar();
}

void LumoMovieController::setInOutToWholeClip()
{
    std::shared_ptr<QTMovie> const movie = currentMovie();
    if (!movie)
        return;
    // Only the scale and flags of this time are used, to express 0 and the last frame in the
    // movie's scale.
    QTTime const now = movie->currentTime();
    setCurrentMovieSelection(QTTimeRange{QTTime{0, now.timeScale, now.flags},
                                         QTTime{LumoMovieUtilities::lastTimeValue(*movie), now.timeScale, now.flags}},
                             false);
    invalidateBar();
}

void LumoMovieController::clearInOutSelection()
{
    clearCurrentMovieSelection();
    if (outlets_.inOutPointsController)
        outlets_.inOutPointsController->selectWholeClipForClip(currentFile_);
}

void LumoMovieController::movePlayheadToSelectionStart()
{
    if (inAddMarkInOutPoint_)
        return;
    gotoMarkInPoint();
}

// --- the in/out points list -------------------------------------------------------

void LumoSubclipsController::selectWholeClipForClip(std::shared_ptr<LumoMediaObject> const& clip)
{
    // The clip may be null, since clearInOutSelection passes currentFile_ without checking it.
    LumoMovieControllerExtensions::selectWholeClip(*this, clip.get());
}
