/*
 * Changes the sample rate of interleaved sound with libswresample, which is loaded at run time
 * rather than linked. push hands float frames to convert, directly or as 16-bit samples, and
 * convert appends the result to a queue of floats in made_, from which pull takes frames. flush
 * brings out what the library still holds back at the end. The queue's unpulled frames lie between
 * madeStart_ and madeEnd_, both counted in frames, while the capacities count single samples.
 */
#include "QuickTime/Player/Resampler.h"

#include "Foundation/Exception.h"
#include "Foundation/SharedLibrary.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
#include <libswresample/swresample.h>
#include <libswresample/version.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QuickTime::detail {

namespace {

// One list makes both the table's fields and the code that fills them, so a new call needs only a
// line here. The first argument must be the name of the library handle's variable in
// resamplerCalls.
#define QT_RESAMPLER_CALLS(X)                                                                                           \
    X(avutil, av_channel_layout_default)                                                                               \
    X(swresample, swr_alloc_set_opts2)                                                                                 \
    X(swresample, swr_convert)                                                                                         \
    X(swresample, swr_free)                                                                                            \
    X(swresample, swr_get_out_samples)                                                                                 \
    X(swresample, swr_init)

struct ResamplerCalls {
#define QT_RESAMPLER_FIELD(library, name) decltype(&::name) name = nullptr;
    QT_RESAMPLER_CALLS(QT_RESAMPLER_FIELD)
#undef QT_RESAMPLER_FIELD
};

// The calls, once both libraries and every call were found; null (with
// the failure) otherwise. The names carry the headers' major versions.
ResamplerCalls const* resamplerCalls(std::string& why)
{
    static std::string failure;
    // Runs once, on the first call; a failed load is remembered and not tried again. The major
    // versions must match the headers because AVChannelLayout is laid out by this code and filled
    // by the library.
    static ResamplerCalls const* const loaded = []() -> ResamplerCalls const* {
        void* const avutil = Foundation::openSharedLibrary("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), failure);
        void* const swresample =
            avutil ? Foundation::openSharedLibrary("libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR), failure)
                   : nullptr;
        if (swresample == nullptr)
            return nullptr;
        static ResamplerCalls calls;
        bool found = true;
#define QT_RESAMPLER_BIND(library, name)                                                                               \
    calls.name = reinterpret_cast<decltype(&::name)>(Foundation::sharedLibrarySymbol(library, #name, failure));       \
    found = found && calls.name != nullptr;
        QT_RESAMPLER_CALLS(QT_RESAMPLER_BIND)
#undef QT_RESAMPLER_BIND
        return found ? &calls : nullptr;
    }();
    why = failure;
    return loaded;
}

} // namespace

struct SoundResampler::Context {
    SwrContext* swr = nullptr;
};

std::unique_ptr<SoundResampler> SoundResampler::create(unsigned channels, unsigned inputRate, unsigned outputRate,
                                                       bool sixteenBits, std::string& failure)
{
    ResamplerCalls const* const calls = resamplerCalls(failure);
    if (calls == nullptr)
        return nullptr;
    AVChannelLayout layout;
    calls->av_channel_layout_default(&layout, static_cast<int>(channels));
    AVSampleFormat const format = sixteenBits ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
    SwrContext* swr = nullptr;
    // The output side comes first in the arguments, then the input. Layout and format are the same
    // on both, so only the rate changes. The free below also copes with a context that was never
    // allocated.
    if (calls->swr_alloc_set_opts2(&swr, &layout, format, static_cast<int>(outputRate), &layout, format,
                                   static_cast<int>(inputRate), 0, nullptr) < 0 ||
        calls->swr_init(swr) < 0) {
        calls->swr_free(&swr);
        failure = "the resampler does not take its rate";
        return nullptr;
    }
    std::unique_ptr<SoundResampler> made(new SoundResampler);
    made->context_ = new Context{swr};
    made->channels_ = channels;
    made->inputRate_ = inputRate;
    made->outputRate_ = outputRate;
    made->sixteenBits_ = sixteenBits;
    return made;
}

SoundResampler::~SoundResampler()
{
    if (context_ != nullptr) {
        std::string unused;
        // A context exists only if create found the calls, so the table cannot be null here.
        resamplerCalls(unused)->swr_free(&context_->swr);
        delete context_;
    }
}

// Runs input through the library and queues what comes out; a null input with a count of 0 drains
// it. On failure the frames already queued stay available to pull.
bool SoundResampler::convert(void const* input, std::size_t count)
{
    std::string unused;
    ResamplerCalls const& calls = *resamplerCalls(unused);
    // An upper bound that includes what the library has buffered; the true number is known only
    // after the conversion.
    int const room = calls.swr_get_out_samples(context_->swr, static_cast<int>(count));
    if (room < 0)
        return false;
    // Room for what comes out, behind what is still unpulled.
    std::size_t const held = madeEnd_ - madeStart_;
    // In samples, not frames: 100 stereo frames held and room for 50 more need 300 floats.
    std::size_t const need = (held + static_cast<std::size_t>(room)) * channels_;
    if (need > madeCapacity_) {
        std::unique_ptr<float[]> grown(new float[need]);
        std::copy(made_.get() + madeStart_ * channels_, made_.get() + madeEnd_ * channels_, grown.get());
        made_ = std::move(grown);
        madeCapacity_ = need;
    } else if (madeStart_ > 0) {
        // The unpulled frames move to the front over pulled ones; the two ranges may overlap,
        // which memmove allows.
        std::memmove(made_.get(), made_.get() + madeStart_ * channels_, held * channels_ * sizeof(float));
    }
    madeStart_ = 0;
    madeEnd_ = held;
    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(made_.get() + held * channels_);
    // The queue holds floats, so 16-bit output goes through a scratch buffer first; float output
    // is written straight behind the held frames.
    if (sixteenBits_) {
        std::size_t const samples = static_cast<std::size_t>(room) * channels_;
        if (samples > scratchOutCapacity_) {
            scratchOut_.reset(new short[samples]);
            scratchOutCapacity_ = samples;
        }
        out = reinterpret_cast<std::uint8_t*>(scratchOut_.get());
    }
    auto const* in = static_cast<std::uint8_t const*>(input);
    int const got = calls.swr_convert(context_->swr, &out, room, input != nullptr ? &in : nullptr,
                                      static_cast<int>(count));
    if (got < 0)
        return false;
    if (sixteenBits_)
        for (std::size_t i = 0; i < static_cast<std::size_t>(got) * channels_; ++i)
            made_[held * channels_ + i] = static_cast<float>(scratchOut_[i]) / 32768.0f;
    madeEnd_ += static_cast<std::size_t>(got);
    return true;
}

bool SoundResampler::push(float const* frames, std::size_t count)
{
    // Callers may pass a null pointer with no frames, which convert would otherwise take as the
    // end of the sound.
    if (count == 0)
        return true;
    if (!sixteenBits_)
        return convert(frames, count);
    std::size_t const samples = count * channels_;
    if (samples > scratchCapacity_) {
        scratchIn_.reset(new short[samples]);
        scratchCapacity_ = samples;
    }
    // Full scale 1.0 gives 32768, one more than a short holds, and is clamped to 32767; -1.0 fits
    // exactly as -32768. convert divides by the same 32768, so 0.5 goes in as 16384 and returns to
    // 0.5 as a sample value.
    for (std::size_t i = 0; i < samples; ++i)
        scratchIn_[i] = static_cast<short>(std::clamp(std::lrint(frames[i] * 32768.0f), -32768L, 32767L));
    return convert(scratchIn_.get(), count);
}

// Drops nothing: the frames the library's filter held back join the queue behind the unpulled
// ones, and pull still has to fetch them.
bool SoundResampler::flush()
{
    return convert(nullptr, 0);
}

// Gives fewer frames than asked when the queue runs short, and 0 when it is empty: with madeStart_
// at 10 and madeEnd_ at 50, asking for 64 gives 40. The space is reused only at the next convert.
std::size_t SoundResampler::pull(float* frames, std::size_t count)
{
    std::size_t const taken = std::min(count, madeEnd_ - madeStart_);
    std::copy(made_.get() + madeStart_ * channels_, made_.get() + (madeStart_ + taken) * channels_, frames);
    madeStart_ += taken;
    return taken;
}

} // namespace QuickTime::detail
