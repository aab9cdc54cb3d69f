// The sound half of playback, without Qt: where mixed frames go (a sink,
// the device's or a stand-in), how a track's sample description is read for
// playback, and the mixer that turns a movie's sound tracks into the
// sink's two channels with every gain the movie and its tracks set.
#pragma once

#include "QuickTime/Movies.h"
#include "QuickTime/Player.h"
#include "QuickTime/Player/SampleSource.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace QuickTime {

// What a sink plays: interleaved frames of two channels.
struct AudioFormat {
    unsigned rate = 48000;
    unsigned channels = 2;
    // 32-bit float samples, else 16-bit signed.
    bool floatSamples = false;
    std::size_t bytesPerFrame() const { return channels * (floatSamples ? 4u : 2u); }
};

// Where mixed sound goes. Every call may come from any thread.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    // Opens with the format asked for; a sink may change the rate to its
    // own and says so in `format`. Answers false (and `failure` why) when
    // it cannot play.
    virtual bool open(AudioFormat& format) = 0;
    // Takes up to `count` frames without blocking; answers how many.
    virtual std::size_t write(void const* frames, std::size_t count) = 0;
    // Frames the listener has heard since open, latency removed: the
    // sound clock.
    virtual std::int64_t framesPlayed() = 0;
    virtual std::int64_t bufferedFrames() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Drops what was taken and not yet heard.
    virtual void flush() = 0;
    virtual void close() = 0;
    virtual std::string failure() const { return {}; }
};

// Takes every frame and plays it on the steady clock, as a device would.
class NullAudioSink : public AudioSink {
public:
    bool open(AudioFormat& format) override;
    std::size_t write(void const* frames, std::size_t count) override;
    std::int64_t framesPlayed() override;
    std::int64_t bufferedFrames() override;
    void pause() override;
    void resume() override;
    void flush() override;
    void close() override;

private:
    std::int64_t playedLocked();
    std::mutex mutex_;
    unsigned rate_ = 48000;
    std::int64_t written_ = 0;
    // Frames heard up to `since_` (microseconds, steady), and whether time
    // moves.
    std::int64_t playedAtSince_ = 0;
    std::int64_t since_ = 0;
    bool running_ = false;
};

// For tests: takes up to a capacity and plays only what the test releases;
// keeps every frame it took, in order, as 16-bit or float samples.
class ManualAudioSink : public AudioSink {
public:
    explicit ManualAudioSink(std::size_t capacity = 1u << 20) : capacity_(capacity) {}
    bool open(AudioFormat& format) override;
    std::size_t write(void const* frames, std::size_t count) override;
    std::int64_t framesPlayed() override;
    std::int64_t bufferedFrames() override;
    void pause() override;
    void resume() override;
    void flush() override;
    void close() override;

    // Plays up to `frames` of what is buffered (none while paused).
    void release(std::int64_t frames);
    std::vector<std::int16_t> takenSamples();
    std::vector<float> takenFloats();
    bool paused();
    int flushes();
    // Refuses to open, with this reason.
    void refuseOpen(std::string reason) { refusal_ = std::move(reason); }
    std::string failure() const override { return refusal_; }

private:
    std::mutex mutex_;
    std::size_t capacity_;
    AudioFormat format_;
    std::vector<std::uint8_t> taken_;
    std::int64_t written_ = 0;
    std::int64_t played_ = 0;
    bool paused_ = false;
    int flushes_ = 0;
    std::string refusal_;
};

// Makes the sink a player plays on; none installed (or a sink that does
// not open) means the null sink.
using AudioSinkFactory = std::function<std::unique_ptr<AudioSink>()>;
void SetAudioSinkFactory(AudioSinkFactory factory);
std::unique_ptr<AudioSink> MakeAudioSink();

// How a sound description's samples are laid out, read for playback.
struct SoundFormat {
    // AES3: D-10's sound, 32-byte frames of eight channel words, which an
    // audio decoder component turns into PCM before it is mixed.
    enum class Coding { SignedInt, UnsignedInt, Float, ALaw, MuLaw, AES3 };
    OSType format = 0;
    Coding coding = Coding::SignedInt;
    unsigned channels = 0;
    // Bits of one channel's sample as stored (for AES3, as decoded).
    unsigned bits = 0;
    unsigned bytesPerFrame = 0;
    double rate = 0;
    bool bigEndian = true;
};

// The description's layout, or why it cannot play (a format with no
// decoder here, or fields no sound has).
struct SoundFormatResult {
    std::optional<SoundFormat> format;
    std::string refusal;
};
SoundFormatResult soundFormatOf(std::span<std::uint8_t const> description);

// One frame's channels as floats in [-1, 1]; `bytes` holds bytesPerFrame.
// AES3 frames are silence here: they play once their decoder made PCM of
// them.
void decodeSoundFrame(SoundFormat const& format, std::uint8_t const* bytes, float* channels);

// Per channel of a track, its gain into the left and the right side.
struct ChannelGains {
    std::vector<float> left;
    std::vector<float> right;
};
// The routing of a track's channels: a muted track adds nothing; with a
// layout that describes its channels, a channel labelled unused is silent and the others go left when
// their place among the movie's sound channels (`firstChannel` is the
// track's first) is even, right when odd, so a movie of one mono track per
// channel routes as one track of many would; without a layout a mono track
// goes to both sides and a track of more channels its even channels left,
// odd right. `gain` is the track's and movie's volume together; balance b
// scales the left by min(1, 1 - b) and the right by min(1, 1 + b).
ChannelGains channelGains(unsigned channels, unsigned firstChannel,
                          std::optional<std::vector<std::uint8_t>> const& layout, bool muted, float gain,
                          float balance);

// A movie's sound tracks mixed to a sink's format. The main thread gathers
// (`refresh`) what every enabled sound track holds and how loud it is; a
// feeding thread renders from that alone, never touching the movie.
class SoundMixer {
public:
    SoundMixer(Movie movie, std::shared_ptr<SampleSource> source);
    ~SoundMixer();

    // Main thread: reads the tracks, their gains and the movie's volume
    // (the player's `volume` 0 ... 1 and mute).
    void refresh(float volume, bool muted);
    // Whether any track adds sound at the gains gathered last.
    bool audible() const;

    // Starts rendering at a movie time, in the sink's format.
    void start(TimeValue64 movieTime, AudioFormat const& format);
    // Renders the next `count` frames into `out` (bytesPerFrame each).
    void render(void* out, std::size_t count);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The player's clock: while sound plays, the frames the listener has heard
// (so pictures are shown against what is heard), else a base clock; its
// value never jumps at a handover. A sink that stops playing for half a
// second hands the clock back to the base clock.
class SoundClock : public PlayerClock {
public:
    explicit SoundClock(std::shared_ptr<PlayerClock> base) : base_(std::move(base)) {}
    std::int64_t now() override;
    // From now on the clock follows the sink's frames heard at this rate.
    void follow(AudioSink* sink, unsigned rate);
    void release();
    // Whether it follows a sink (not handed back after a stall).
    bool following();
    bool stalled();

private:
    std::int64_t valueLocked(std::int64_t base);
    std::mutex mutex_;
    std::shared_ptr<PlayerClock> base_;
    AudioSink* sink_ = nullptr;
    unsigned rate_ = 48000;
    std::int64_t offset_ = 0;
    std::int64_t anchorValue_ = 0;
    std::int64_t anchorFrames_ = 0;
    std::int64_t lastFrames_ = 0;
    std::int64_t lastAdvance_ = 0;
    bool stalled_ = false;
    bool loggedStall_ = false;
};

// A movie's sound as its player plays it: the mixer feeding the sink at
// rate 1 while a track is audible, the clock following the sink meanwhile;
// silent, the sink paused and flushed, at any other rate. Every start,
// stop, seek and change of rate flushes the sink.
class SoundPlayback {
public:
    // `feedThread` feeds the sink from a thread of its own; without one
    // the caller feeds it (`feed`).
    SoundPlayback(Movie movie, std::shared_ptr<SoundClock> clock, std::shared_ptr<SampleSource> source,
                  bool feedThread);
    ~SoundPlayback();

    // Main thread, after every tick and change of the player.
    void update(TimeValue64 time, double rate, bool jumped, float volume, bool muted);
    // Writes what the sink takes, up to a quarter second ahead.
    void feed();
    bool playing();
    // The sink played on (once opened), and its rate.
    AudioSink* sink();
    unsigned sinkRate();

private:
    void stopLocked();
    std::mutex mutex_;
    Movie movie_;
    std::shared_ptr<SoundClock> clock_;
    SoundMixer mixer_;
    std::unique_ptr<AudioSink> sink_;
    AudioFormat format_;
    bool opened_ = false;
    bool playing_ = false;
    double rate_ = 0;
    std::vector<std::uint8_t> pending_;
    std::size_t pendingFrames_ = 0;
    std::size_t pendingDone_ = 0;
    bool stopping_ = false;
    std::thread feeder_;
};

} // namespace QuickTime
