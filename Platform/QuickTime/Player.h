// Movie playback as the movie layer sees it: a movie's player keeps its
// rate, time, selection play and looping on a clock, ticks on the main
// thread and tells observers what changed. The layer's own player (the
// ClockPlayer) shows no pictures and plays no sound, so headless programs
// and tests play movies without loading a decoder; a decoding layer installs
// a factory of players that also show pictures.
#pragma once

#include "QuickTime/Movies.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace QuickTime {

// Monotonic microseconds.
class PlayerClock {
public:
    virtual ~PlayerClock() = default;
    virtual std::int64_t now() = 0;
};

class SteadyPlayerClock : public PlayerClock {
public:
    std::int64_t now() override;
};

// Time that moves only when a test moves it.
class ManualPlayerClock : public PlayerClock {
public:
    std::int64_t now() override;
    void set(std::int64_t microseconds);
    void advance(std::int64_t microseconds) { set(now() + microseconds); }

private:
    std::mutex mutex_;
    std::int64_t now_ = 0;
};

// Calls a player's tick on the main thread once its clock reaches a time.
// One tick is pending at most: scheduling replaces it.
class PlayerScheduler {
public:
    virtual ~PlayerScheduler() = default;
    virtual void schedule(std::int64_t due, std::function<void()> tick) = 0;
    virtual void cancel() = 0;
};

// A one-shot timer of the main run loop, timed on the player's clock.
class RunLoopPlayerScheduler : public PlayerScheduler {
public:
    explicit RunLoopPlayerScheduler(std::shared_ptr<PlayerClock> clock) : clock_(std::move(clock)) {}
    ~RunLoopPlayerScheduler() override;
    void schedule(std::int64_t due, std::function<void()> tick) override;
    void cancel() override;

private:
    std::shared_ptr<PlayerClock> clock_;
    std::uint64_t timer_ = 0;
};

// The pending tick kept for a test to fire.
class ManualPlayerScheduler : public PlayerScheduler {
public:
    void schedule(std::int64_t due, std::function<void()> tick) override;
    void cancel() override;
    std::optional<std::int64_t> due() const { return tick_ ? std::optional<std::int64_t>(due_) : std::nullopt; }
    // Fires the pending tick, if any; answers whether one ran.
    bool fire();
    // Moves the clock to every pending tick's time up to `until`, firing
    // each, then to `until`; answers how many ticks ran.
    int runUntil(ManualPlayerClock& clock, std::int64_t until);

private:
    std::int64_t due_ = 0;
    std::function<void()> tick_;
};

// Action codes the action filter is called with.
inline constexpr short mcActionIdle = 1;
inline constexpr short mcActionGoToTime = 12;
inline constexpr short mcActionSetVolume = 14;

// Notification names, posted on the default centre with the movie's
// wrapper (or, with none, the movie) as their object.
inline constexpr char const* QTMovieRateDidChangeNotification = "QTMovieRateDidChangeNotification";
inline constexpr char const* QTMovieTimeDidChangeNotification = "QTMovieTimeDidChangeNotification";
inline constexpr char const* QTMovieSelectionDidChangeNotification = "QTMovieSelectionDidChangeNotification";

// A decoded picture as a player shows it: RGBA at the track's size through
// the aperture mode (when the player converts), and the digest of the
// decoder's own picture (when asked for).
struct PlayerPicture {
    // The sample's place in display order, from 0, and its display start
    // in media time.
    std::int64_t frame = 0;
    std::int64_t mediaTime = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    std::string md5;
};

// What the movie layer asks of a movie's player; every call on the main
// thread.
class MoviePlayer {
public:
    virtual ~MoviePlayer() = default;

    virtual double rate() const = 0;
    virtual void setRate(double rate) = 0;
    virtual TimeValue64 currentTime() const = 0;
    // A time set by a caller: posts the time notification and calls the
    // action filter with go-to-time.
    virtual void setCurrentTime(TimeValue64 time) = 0;
    // One video sample forwards (+1) or backwards (-1), the movie stopped.
    virtual void step(int direction) = 0;

    virtual bool loops() const = 0;
    virtual void setLoops(bool loops) = 0;
    virtual bool playsSelectionOnly() const = 0;
    virtual void setPlaysSelectionOnly(bool selectionOnly) = 0;
    virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;
    virtual bool isMuted() const = 0;
    virtual void setMuted(bool muted) = 0;

    virtual void setActionFilter(std::function<bool(short action)> filter) = 0;
    virtual void setNotificationObject(void const* object) = 0;
    virtual void const* notificationObject() const = 0;

    // The picture shown now; null where nothing shows (no picture yet, an
    // empty edit, a player that decodes none).
    virtual std::shared_ptr<PlayerPicture const> picture() const { return nullptr; }
    // Called on the main thread whenever the picture shown changes.
    virtual void setPictureObserver(std::function<void()> observer) { (void)observer; }
    // Starts showing the picture of the time now (a view that shows the
    // movie asks this first).
    virtual void preparePicture() {}
    // Called on the main thread when a media's data reference was replaced
    // (SetMediaDataRef): its samples now lie elsewhere, and the picture
    // shown is read again from there.
    virtual void dataReferencesChanged() {}
};

// Time and rate on a clock, no pictures, no sound. Time runs as
// t = t0 + (clock - c0) x rate x scale, anchored afresh at every change of
// rate or time, so a change of rate never makes the time jump.
class ClockPlayer : public MoviePlayer {
public:
    ClockPlayer(Movie movie, std::shared_ptr<PlayerClock> clock, std::shared_ptr<PlayerScheduler> scheduler);
    ~ClockPlayer() override;

    double rate() const override { return rate_; }
    void setRate(double rate) override;
    TimeValue64 currentTime() const override;
    void setCurrentTime(TimeValue64 time) override;
    void step(int direction) override;

    bool loops() const override { return loops_; }
    void setLoops(bool loops) override { loops_ = loops; }
    bool playsSelectionOnly() const override { return selectionOnly_; }
    void setPlaysSelectionOnly(bool selectionOnly) override { selectionOnly_ = selectionOnly; }
    float volume() const override { return volume_; }
    void setVolume(float volume) override;
    bool isMuted() const override { return muted_; }
    void setMuted(bool muted) override { muted_ = muted; }

    void setActionFilter(std::function<bool(short action)> filter) override;
    void setNotificationObject(void const* object) override { object_ = object; }
    void const* notificationObject() const override { return object_; }

    // The duration of the first video track's first sample in movie time
    // (a tenth of a second's worth when there is none), and the last time
    // a step reaches: the duration less one sample.
    TimeValue64 sampleDuration() const;
    TimeValue64 lastTimeValue() const;

protected:
    Movie movie() const { return movie_; }
    std::shared_ptr<PlayerClock> const& clock() const { return clock_; }
    // Called on the main thread after every tick and every jump of the time
    // with the time then; `jumped` for a time set, a step, a wrap, a change
    // of direction.
    virtual void timeDidAdvance(TimeValue64 time, bool jumped) { (void)time, (void)jumped; }

private:
    void anchor(TimeValue64 time);
    TimeValue64 timeAt(std::int64_t clockTime) const;
    std::pair<TimeValue64, TimeValue64> bounds() const;
    void tick();
    void scheduleTick();
    void post(char const* name);
    void callFilter(short action);
    void jumpTo(TimeValue64 time);

    Movie movie_;
    std::shared_ptr<PlayerClock> clock_;
    std::shared_ptr<PlayerScheduler> scheduler_;
    double rate_ = 0;
    TimeValue64 t0_ = 0;
    std::int64_t c0_ = 0;
    bool loops_ = false;
    bool selectionOnly_ = false;
    float volume_ = 1;
    bool muted_ = false;
    std::function<bool(short)> filter_;
    void const* object_;
};

// Makes the player of a movie, on first use of a playback call. Setting none
// goes back to the layer's ClockPlayer on the steady clock and the main run
// loop.
using MoviePlayerFactory = std::function<std::shared_ptr<MoviePlayer>(Movie movie)>;
void SetMoviePlayerFactory(MoviePlayerFactory factory);

namespace detail {
// The movie's player, made by the installed factory when it has none yet.
MoviePlayer& moviePlayer(Movie movie);
// The movie's player if it has one (none for no movie).
MoviePlayer* existingMoviePlayer(Movie movie);
} // namespace detail

// The playback calls of the movie interface; rates as 16.16 numbers,
// volumes as 8.8 (negative while muted).
Fixed GetMovieRate(Movie movie);
void SetMovieRate(Movie movie, Fixed rate);
// At the movie's preferred rate.
void StartMovie(Movie movie);
void StopMovie(Movie movie);
short GetMovieVolume(Movie movie);
void SetMovieVolume(Movie movie, short volume);
// The natural bounds through the movie's matrix; setting a box sets the
// matrix that scales and moves the natural bounds onto it.
void GetMovieBox(Movie movie, Rect* box);
void SetMovieBox(Movie movie, Rect const* box);
// kMovieLoadStateComplete unless an importing client said less.
long GetMovieLoadState(Movie movie);
void SetMovieLoadState(Movie movie, long loadState);

} // namespace QuickTime
