// The sound device as a player's sink: Qt Multimedia's default output in
// pull mode, fed from a ring buffer the player's mixer fills.
#pragma once

#include "QuickTime/Player/Sound.h"

#include <memory>
#include <string>

namespace QuickTime {

class QtAudioSink : public AudioSink {
public:
    QtAudioSink();
    ~QtAudioSink() override;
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
void installQtAudioSink();

} // namespace QuickTime
