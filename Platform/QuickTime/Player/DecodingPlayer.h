// The player that shows pictures: the ClockPlayer's time and rate, and the
// first enabled video track's pictures decoded ahead on a thread of their
// own and converted to RGBA on a second one. The picture shown is always
// the one whose display interval covers the movie time, or, while decoding
// catches up, the nearest one before it in the direction of play; pictures
// are never shown out of order and a late one is skipped, never queued.
#pragma once

#include "QuickTime/Player.h"
#include "QuickTime/Player/SampleSource.h"
#include "QuickTime/Player/Sound.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace QuickTime {

class DecodingPlayer : public ClockPlayer {
public:
    struct Options {
        // RGBA at the track's size through the aperture mode, for display.
        bool convert = true;
        // The md5 of each decoded picture in the decoder's own pixel format,
        // packed without padding.
        bool digests = false;
        // Decoder threads; 0 lets FFmpeg choose.
        int decoderThreads = 0;
        std::shared_ptr<SampleSource> source;
        // Plays the sound tracks on the installed sink; the player's clock
        // must then be a SoundClock, which follows the sink while sound
        // plays. Without a feeding thread the caller feeds the sink
        // (`sound()->feed()`).
        bool sound = false;
        bool feedSound = true;
    };

    DecodingPlayer(Movie movie, std::shared_ptr<PlayerClock> clock, std::shared_ptr<PlayerScheduler> scheduler,
                   Options options);
    ~DecodingPlayer() override;

    void setVolume(float volume) override;
    void setMuted(bool muted) override;
    // The sound half; null without sound.
    SoundPlayback* sound() const;

    std::shared_ptr<PlayerPicture const> picture() const override;
    void setPictureObserver(std::function<void()> observer) override;
    void preparePicture() override;
    void dataReferencesChanged() override;

    // Shows what has been decoded for the time now (what a tick would show).
    void present();
    // Waits until decoding has caught up with the time now, at most the
    // timeout, showing what arrives; answers whether it caught up (the
    // picture shown is then the time's own, or none where it has none or
    // it does not decode).
    bool waitUntilCaughtUp(std::chrono::milliseconds timeout);

    // The frames of the first enabled video track (its samples in display
    // order), and the first movie time that shows a frame (through the
    // edit list); none for a frame the movie never shows.
    std::int64_t frameCount();
    std::optional<TimeValue64> timeOfFrame(std::int64_t frame);

    // Makes DecodingPlayer every movie's player, on the steady clock (with
    // sound, the sound clock over it) and the main run loop.
    static void install(Options options);

    struct Impl;

protected:
    void timeDidAdvance(TimeValue64 time, bool jumped) override;

private:
    std::shared_ptr<Impl> impl_;
    std::unique_ptr<SoundPlayback> sound_;
};

} // namespace QuickTime
