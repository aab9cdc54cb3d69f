// A sound track's frames at another rate than the output's, resampled as
// ffmpeg resamples them: libswresample at its default filter, opened the
// first time a track needs it (so a movie at the output's rate never loads
// it). No Qt, no FFmpeg headers here.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace QuickTime::detail {

class SoundResampler {
public:
    // `sixteenBits`: the frames are 16-bit samples as floats (s / 32768),
    // which are resampled as 16-bit ones, the way ffmpeg resamples what its
    // 16-bit decoders make; else as floats. Null, and why in `failure`,
    // when the library cannot be opened or refuses the rates.
    static std::unique_ptr<SoundResampler> create(unsigned channels, unsigned inputRate, unsigned outputRate,
                                                  bool sixteenBits, std::string& failure);
    ~SoundResampler();
    SoundResampler(SoundResampler const&) = delete;
    SoundResampler& operator=(SoundResampler const&) = delete;

    // Interleaved frames in; answers false when the library fails.
    bool push(float const* frames, std::size_t count);
    // The end of the input: what the filter still holds comes out.
    bool flush();
    // Up to `count` resampled frames (interleaved) out of those made so far;
    // answers how many.
    std::size_t pull(float* frames, std::size_t count);
    unsigned channels() const { return channels_; }

    struct Context;

private:
    SoundResampler() = default;
    bool convert(void const* input, std::size_t count);
    Context* context_ = nullptr;
    unsigned channels_ = 0;
    unsigned inputRate_ = 0;
    unsigned outputRate_ = 0;
    bool sixteenBits_ = false;
    // Made and not yet pulled, interleaved.
    std::unique_ptr<float[]> made_;
    std::size_t madeCapacity_ = 0;
    std::size_t madeStart_ = 0;
    std::size_t madeEnd_ = 0;
    std::unique_ptr<short[]> scratchIn_;
    std::size_t scratchCapacity_ = 0;
    std::unique_ptr<short[]> scratchOut_;
    std::size_t scratchOutCapacity_ = 0;
};

} // namespace QuickTime::detail
