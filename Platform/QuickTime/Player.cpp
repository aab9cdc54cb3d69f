/*
 * Plays a movie by computing its time from an anchor (a movie time and the clock reading it
 * belongs to) and the rate, so late or missed ticks don't slow it down. Changes of rate or
 * position set a new anchor, post notifications and schedule the next tick; ticks follow the play,
 * stop or wrap it at the end, and give the action filter its idle calls. Time and ticks come from
 * a clock and a scheduler, each in a real and a manually driven form. The movie calls at the end
 * reach the player through the movie, which gets one when first needed.
 */
#include "QuickTime/Player.h"

#include "QuickTime/Environment.h"
#include "QuickTime/Model.h"
#include "QuickTime/MovieImport.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace QuickTime {

using detail::setMoviesError;

// ---- clocks and schedulers -------------------------------------------------

std::int64_t SteadyPlayerClock::now()
{
    // A steady clock never goes back, so changes to the system's time of day don't move the play.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t ManualPlayerClock::now()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

void ManualPlayerClock::set(std::int64_t microseconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    now_ = microseconds;
}

RunLoopPlayerScheduler::~RunLoopPlayerScheduler()
{
    cancel();
}

// Holds one timer at most: a new tick replaces the pending one. A due time already past gives a
// delay of 0, and the tick runs on the main run loop.
void RunLoopPlayerScheduler::schedule(std::int64_t due, std::function<void()> tick)
{
    cancel();
    std::int64_t const delay = std::max<std::int64_t>(0, due - clock_->now());
    timer_ = Foundation::RunLoop::main().scheduleTimer(std::chrono::microseconds(delay), std::move(tick));
}

void RunLoopPlayerScheduler::cancel()
{
    if (timer_ != 0)
        Foundation::RunLoop::main().invalidate(std::exchange(timer_, 0));
}

void ManualPlayerScheduler::schedule(std::int64_t due, std::function<void()> tick)
{
    due_ = due;
    tick_ = std::move(tick);
}

void ManualPlayerScheduler::cancel()
{
    tick_ = nullptr;
}

bool ManualPlayerScheduler::fire()
{
    if (!tick_)
        return false;
    // The slot is emptied before the call because a tick usually schedules its successor; clearing
    // it afterwards would drop that one.
    std::function<void()> const tick = std::exchange(tick_, nullptr);
    tick();
    return true;
}

int ManualPlayerScheduler::runUntil(ManualPlayerClock& clock, std::int64_t until)
{
    int ticks = 0;
    while (tick_ && due_ <= until) {
        // Each tick sees the clock at its own due time, as if it came exactly on time. The maximum
        // keeps an overdue tick from turning the clock back.
        clock.set(std::max(clock.now(), due_));
        fire();
        ++ticks;
    }
    clock.set(std::max(clock.now(), until));
    return ticks;
}

// ---- the clock player ------------------------------------------------------

namespace {

// Ticks come no closer than this (120 a second), whatever the rate.
constexpr std::int64_t shortestTick = 8334;
// While paused, the action filter hears of idle time this often.
constexpr std::int64_t pausedIdleInterval = 250000;
// The step where no video sample says otherwise, and the longest first
// sample believed (a longer one is a damaged table, not a picture's time),
// as the application's frame arithmetic takes them.
constexpr TimeValue64 fallbackSampleDuration = 100;
constexpr TimeValue64 longestSampleDuration = 65536;

} // namespace

ClockPlayer::ClockPlayer(Movie movie, std::shared_ptr<PlayerClock> clock, std::shared_ptr<PlayerScheduler> scheduler)
    : movie_(movie), clock_(std::move(clock)), scheduler_(std::move(scheduler)), object_(movie)
{
    t0_ = movie_->currentTime;
    c0_ = clock_->now();
}

ClockPlayer::~ClockPlayer()
{
    // The scheduled tick holds a plain pointer to this player, so it must not outlive it.
    scheduler_->cancel();
}

// The first enabled video track with media decides, and its first sample stands for all. A sample
// of 1000 at media scale 25000 lasts 24 in a movie of scale 600. An empty media, or a duration
// that rescales to 0, gives the fallback.
TimeValue64 ClockPlayer::sampleDuration() const
{
    for (auto const& track : movie_->tracks) {
        MediaRecord const* const media = track->media.get();
        if (!track->enabled || media == nullptr || media->type != VideoMediaType)
            continue;
        if (media->samples.sampleCount() == 0 || media->timeScale <= 0)
            break;
        TimeValue64 const duration = detail::rescale(media->samples.durationOf(0), movie_->timeScale, media->timeScale);
        return duration > 0 && duration < longestSampleDuration ? duration : fallbackSampleDuration;
    }
    return fallbackSampleDuration;
}

// Where the last picture starts, if all last as long as the first: 2376 for a movie of 2400 with
// samples of 24.
TimeValue64 ClockPlayer::lastTimeValue() const
{
    return std::max<TimeValue64>(0, movie_->duration() - sampleDuration());
}

std::pair<TimeValue64, TimeValue64> ClockPlayer::bounds() const
{
    if (selectionOnly_ && movie_->selectionDuration > 0)
        return {movie_->selectionTime, TimeValue64{movie_->selectionTime} + movie_->selectionDuration};
    return {0, movie_->duration()};
}

// Not limited to the bounds, since tick() needs the overshoot. At rate 1 and scale 600, 500000
// microseconds after the anchor add 300 units.
TimeValue64 ClockPlayer::timeAt(std::int64_t clockTime) const
{
    if (rate_ == 0)
        return t0_;
    // Long double keeps microseconds x scale exact well past a day at
    // any real scale; the small bias keeps a tick scheduled at a boundary
    // from landing one unit short of it.
    long double const elapsed =
        static_cast<long double>(clockTime - c0_) * rate_ * movie_->timeScale / 1e6L;
    return t0_ + static_cast<TimeValue64>(std::floor(elapsed + 1e-7L));
}

TimeValue64 ClockPlayer::currentTime() const
{
    TimeValue64 const time = timeAt(clock_->now());
    if (rate_ == 0)
        return time;
    auto const [low, high] = bounds();
    // Past the end but before the tick that handles it, callers see the end itself. Including t0_
    // keeps a position set outside the selection from being pulled into it.
    return std::clamp(time, std::min(low, t0_), std::max(high, t0_));
}

// Restarts the reckoning from now, so a caller that changes the rate must read the time under the
// old rate first.
void ClockPlayer::anchor(TimeValue64 time)
{
    t0_ = time;
    c0_ = clock_->now();
    movie_->currentTime = time;
}

void ClockPlayer::post(char const* name)
{
    Foundation::NotificationCenter::defaultCenter().post(name, object_);
}

void ClockPlayer::callFilter(short action)
{
    // Calls a copy, so a filter that replaces itself through setActionFilter isn't destroyed while
    // it runs. Its answer is ignored.
    if (std::function<bool(short)> const filter = filter_)
        filter(action);
}

void ClockPlayer::setRate(double rate)
{
    if (!std::isfinite(rate) || rate == rate_)
        return;
    TimeValue64 time = currentTime();
    // Starting, stopping and reversing count as jumps; going from rate 1 to 2 does not.
    bool jumped = (rate > 0) != (rate_ > 0) || rate == 0 || rate_ == 0;
    bool moved = false;
    if (rate != 0) {
        // Playing the selection from outside it starts at its near end.
        auto const [low, high] = bounds();
        // With a selection from 600 to 1200, forward play from 0 starts at 600 and backward play
        // at 1200. A time exactly at the far end is left alone, and the next tick stops or wraps
        // there.
        if (time < low || time > high) {
            time = rate > 0 ? low : high;
            moved = jumped = true;
        }
    }
    rate_ = rate;
    anchor(time);
    post(QTMovieRateDidChangeNotification);
    if (moved)
        post(QTMovieTimeDidChangeNotification);
    timeDidAdvance(time, jumped);
    scheduleTick();
}

// The rate is kept, so a playing movie goes on from the new time. The pending tick was worked out
// from the old anchor and has to be replaced.
void ClockPlayer::jumpTo(TimeValue64 time)
{
    anchor(time);
    post(QTMovieTimeDidChangeNotification);
    timeDidAdvance(time, true);
    callFilter(mcActionGoToTime);
    scheduleTick();
}

void ClockPlayer::setCurrentTime(TimeValue64 time)
{
    // The limit is the whole movie, even when only the selection plays.
    jumpTo(std::clamp<TimeValue64>(time, 0, movie_->duration()));
}

void ClockPlayer::step(int direction)
{
    // Stopping first brings the running time into t0_, which is read next.
    setRate(0);
    TimeValue64 const time = t0_;
    TimeValue64 const last = lastTimeValue();
    // Near the end a forward step never goes back: with a last picture at 2376, a step from 2390
    // stays at 2390. Any direction of 0 or less steps backward.
    TimeValue64 const next = direction > 0 ? std::max(time, std::min(time + sampleDuration(), last))
                                           : std::min(time, std::max<TimeValue64>(time - sampleDuration(), 0));
    if (next != time)
        jumpTo(next);
}

void ClockPlayer::setVolume(float volume)
{
    if (!std::isfinite(volume))
        return;
    volume_ = volume;
    callFilter(mcActionSetVolume);
}

void ClockPlayer::setActionFilter(std::function<bool(short)> filter)
{
    filter_ = std::move(filter);
    // A paused player ticks only while it has a filter, so setting or removing one starts or ends
    // those ticks.
    scheduleTick();
}

void ClockPlayer::tick()
{
    if (rate_ != 0) {
        std::int64_t const now = clock_->now();
        TimeValue64 const time = timeAt(now);
        auto const [low, high] = bounds();
        if ((rate_ > 0 && time >= high) || (rate_ < 0 && time <= low)) {
            if (loops_ && high > low) {
                // Wrapping keeps the overshoot: in a loop from 0 to 2400, 2410 becomes 10, and -10
                // in backward play becomes 2390. The remainder also covers a tick late by more
                // than a whole loop.
                TimeValue64 const over = (rate_ > 0 ? time - high : low - time) % (high - low);
                anchor(rate_ > 0 ? low + over : high - over);
                post(QTMovieTimeDidChangeNotification);
                timeDidAdvance(t0_, true);
            } else {
                // The rate is cleared before the notification, so observers already find the
                // player stopped.
                rate_ = 0;
                anchor(time >= high ? high : low);
                post(QTMovieRateDidChangeNotification);
                timeDidAdvance(t0_, false);
            }
        } else {
            // The anchor stays as it is; setting it at every tick would add up the rounding of
            // each.
            movie_->currentTime = time;
            timeDidAdvance(time, false);
        }
    }
    callFilter(mcActionIdle);
    // Comes last, so it works from whatever rate, time or filter the callbacks above have left.
    scheduleTick();
}

void ClockPlayer::scheduleTick()
{
    std::int64_t const now = clock_->now();
    if (rate_ == 0) {
        if (filter_)
            scheduler_->schedule(now + pausedIdleInterval, [this] { tick(); });
        else
            scheduler_->cancel();
        return;
    }
    // The next tick comes when the time reaches the next sample boundary in
    // the direction of play (for backwards play, one unit before it), or
    // the end it stops or wraps at.
    TimeValue64 const time = timeAt(now);
    TimeValue64 const frame = sampleDuration();
    auto const [low, high] = bounds();
    // With frames of 24 and a time of 30, forward play aims at 48 and backward play at 23.
    TimeValue64 const target = rate_ > 0 ? std::min(high, (std::max<TimeValue64>(time, 0) / frame + 1) * frame)
                                         : std::max(low, std::max<TimeValue64>(time, 0) / frame * frame - 1);
    long double const clockDelta =
        static_cast<long double>(target - t0_) * 1e6L / (static_cast<long double>(rate_) * movie_->timeScale);
    // Measured from the anchor and rounded up, so the tick doesn't come before its boundary: 48
    // units at scale 600 and rate 1 are due 80000 microseconds after c0_.
    std::int64_t due = c0_ + static_cast<std::int64_t>(std::ceil(clockDelta));
    due = std::max(due, now + shortestTick);
    scheduler_->schedule(due, [this] { tick(); });
}

// ---- the movie's player ----------------------------------------------------

namespace {

// Guards installedFactory, since different movies may ask for their players on different threads.
std::mutex factoryLock;
MoviePlayerFactory installedFactory;

std::shared_ptr<MoviePlayer> defaultPlayer(Movie movie)
{
    // The scheduler turns due times into delays with the same clock the player computes them from;
    // the two must share it.
    auto clock = std::make_shared<SteadyPlayerClock>();
    auto scheduler = std::make_shared<RunLoopPlayerScheduler>(clock);
    return std::make_shared<ClockPlayer>(movie, std::move(clock), std::move(scheduler));
}

} // namespace

// Affects only movies that have no player yet.
void SetMoviePlayerFactory(MoviePlayerFactory factory)
{
    std::lock_guard<std::mutex> lock(factoryLock);
    installedFactory = std::move(factory);
}

MoviePlayer& detail::moviePlayer(Movie movie)
{
    if (!movie->player) {
        MoviePlayerFactory factory;
        {
            std::lock_guard<std::mutex> lock(factoryLock);
            // Copied so that the factory runs outside the lock and may itself call
            // SetMoviePlayerFactory without a deadlock. A factory that returns null leaves the
            // movie to the default player.
            factory = installedFactory;
        }
        std::shared_ptr<MoviePlayer> player = factory ? factory(movie) : nullptr;
        movie->player = player ? std::move(player) : defaultPlayer(movie);
    }
    return *movie->player;
}

MoviePlayer* detail::existingMoviePlayer(Movie movie)
{
    return movie != nullptr ? movie->player.get() : nullptr;
}

// ---- the playback calls ----------------------------------------------------

Fixed GetMovieRate(Movie movie)
{
    if (movie == nullptr) {
        setMoviesError(invalidMovie);
        return 0;
    }
    setMoviesError(noErr);
    // Asking for the rate doesn't create a player; a movie without one is at rate 0.
    MoviePlayer const* const player = detail::existingMoviePlayer(movie);
    return player ? DoubleToFixed(player->rate()) : 0;
}

void SetMovieRate(Movie movie, Fixed rate)
{
    if (movie == nullptr) {
        setMoviesError(invalidMovie);
        return;
    }
    detail::moviePlayer(movie).setRate(FixedToDouble(rate));
    // Set after the player's calls, because filters and observers they run may make movie calls
    // that leave their own error.
    setMoviesError(noErr);
}

void StartMovie(Movie movie)
{
    if (movie == nullptr) {
        setMoviesError(invalidMovie);
        return;
    }
    SetMovieRate(movie, movie->preferredRate != 0 ? movie->preferredRate : fixed1);
}

void StopMovie(Movie movie)
{
    SetMovieRate(movie, 0);
}

short GetMovieVolume(Movie movie)
{
    if (movie == nullptr) {
        setMoviesError(invalidMovie);
        return 0;
    }
    setMoviesError(noErr);
    MoviePlayer const* const player = detail::existingMoviePlayer(movie);
    if (player == nullptr)
        return movie->preferredVolume;
    // Volume is 8.8 fixed point, 256 for full, and a muted player answers it negated: 0.5 gives
    // 128, or -128 when muted.
    auto const volume = static_cast<short>(std::clamp(std::lround(player->volume() * 256.0f), 0L, 0x7FFFL));
    return player->isMuted() ? static_cast<short>(-volume) : volume;
}

void SetMovieVolume(Movie movie, short volume)
{
    if (movie == nullptr) {
        setMoviesError(invalidMovie);
        return;
    }
    MoviePlayer& player = detail::moviePlayer(movie);
    // The sign carries the mute, so -256 mutes and still stores a volume of 1.0, while zero or
    // more unmutes.
    player.setMuted(volume < 0);
    player.setVolume(static_cast<float>(volume < 0 ? -volume : volume) / 256.0f);
    setMoviesError(noErr);
}

void GetMovieBox(Movie movie, Rect* box)
{
    GetMovieNaturalBoundsRect(movie, box);
}

void SetMovieBox(Movie movie, Rect const* box)
{
    if (movie == nullptr || box == nullptr) {
        setMoviesError(movie == nullptr ? invalidMovie : paramErr);
        return;
    }
    MatrixRecord const kept = movie->matrix;
    // The natural box is measured through the movie's matrix, so that must be the identity to get
    // the size before scaling. The kept matrix comes back only if the box is refused.
    SetIdentityMatrix(&movie->matrix);
    Rect natural;
    GetMovieNaturalBoundsRect(movie, &natural);
    double const width = natural.right - natural.left;
    double const height = natural.bottom - natural.top;
    if (box->right < box->left || box->bottom < box->top) {
        movie->matrix = kept;
        setMoviesError(paramErr);
        return;
    }
    // An empty natural side keeps a scale of 1 instead of dividing by 0.
    double const sx = width > 0 ? (box->right - box->left) / width : 1;
    double const sy = height > 0 ? (box->bottom - box->top) / height : 1;
    movie->matrix.matrix[0][0] = DoubleToFixed(sx);
    movie->matrix.matrix[1][1] = DoubleToFixed(sy);
    // The offset makes up for the scaled natural corner: a left edge of 5 at scale 2 lands on 10,
    // so a box starting at 10 needs an offset of 0.
    movie->matrix.matrix[2][0] = DoubleToFixed(box->left - natural.left * sx);
    movie->matrix.matrix[2][1] = DoubleToFixed(box->top - natural.top * sy);
    setMoviesError(noErr);
}

long GetMovieLoadState(Movie movie)
{
    if (movie == nullptr) {
        setMoviesError(invalidMovie);
        return kMovieLoadStateError;
    }
    setMoviesError(noErr);
    return movie->loadState;
}

void SetMovieLoadState(Movie movie, long loadState)
{
    if (movie == nullptr) {
        setMoviesError(invalidMovie);
        return;
    }
    // Only the stored value changes; neither the player nor any observer is told.
    movie->loadState = loadState;
    setMoviesError(noErr);
}

} // namespace QuickTime
