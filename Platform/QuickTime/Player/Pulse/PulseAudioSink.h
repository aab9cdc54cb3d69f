// The sound device as a player's sink: a playback stream of the session's
// sound server (PulseAudio's protocol, which PipeWire's server speaks too),
// fed without blocking from the player's feeding thread.
#pragma once

#include "QuickTime/Player/Sound.h"

#include <memory>
#include <string>

namespace QuickTime {

class PulseAudioSink : public AudioSink {
public:
    PulseAudioSink();
    ~PulseAudioSink() override;
    bool open(AudioFormat& format) override;
    std::size_t write(void const* frames, std::size_t count) override;
    std::int64_t framesPlayed() override;
    std::int64_t bufferedFrames() override;
    void pause() override;
    void resume() override;
    void flush() override;
    void close() override;
    std::string failure() const override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Makes the sound device every player's sink (the null sink where it does
// not open).
void installDeviceAudioSink();

} // namespace QuickTime
