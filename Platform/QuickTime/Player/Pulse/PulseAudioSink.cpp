// The stream runs on the sound library's own thread (its threaded main
// loop); every call takes that loop's lock, so the player may call from any
// thread and a write never waits for the device. The stream starts corked,
// as the other sinks start paused, and asks for a short latency so that the
// frames heard follow what was written closely.
//
// Frames heard are the stream's playback time, which the server reports
// with its latency removed and which stands still while the stream is
// corked or has run dry (it then waits for its prebuffer again), so the
// clock counts only the sound asked for that reached the listener. Frames
// dropped by a flush were never heard and move nothing.
#include "PulseAudioSink.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace QuickTime {

namespace {

// The latency asked of the server: a tenth of a second buffered ahead.
constexpr pa_usec_t targetLatency = 100000;

void signalLoop(pa_threaded_mainloop* loop)
{
    pa_threaded_mainloop_signal(loop, 0);
}

} // namespace

struct PulseAudioSink::Impl {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    AudioFormat format;
    std::string failure;
    // Frames written since the last flush, counted from what had been
    // heard at it; frames heard at most so far.
    std::int64_t written = 0;
    std::int64_t heardMost = 0;

    // With the loop's lock held.
    std::int64_t heardLocked()
    {
        pa_usec_t time = 0;
        if (stream != nullptr && pa_stream_get_time(stream, &time) == 0)
            heardMost = std::max(heardMost, static_cast<std::int64_t>(time * format.rate / 1000000));
        return heardMost;
    }
    void finish(pa_operation* operation)
    {
        if (operation != nullptr)
            pa_operation_unref(operation);
    }
    bool fail(char const* what)
    {
        failure = what;
        if (context != nullptr && pa_context_errno(context) != 0)
            failure += std::string(": ") + pa_strerror(pa_context_errno(context));
        return false;
    }
};

PulseAudioSink::PulseAudioSink() : impl_(std::make_unique<Impl>()) {}

PulseAudioSink::~PulseAudioSink()
{
    close();
}

bool PulseAudioSink::open(AudioFormat& format)
{
    Impl& impl = *impl_;
    // The server converts rates itself: the player's mix goes as it is.
    format.channels = 2;
    format.floatSamples = false;
    impl.format = format;
    impl.loop = pa_threaded_mainloop_new();
    if (impl.loop == nullptr)
        return impl.fail("the sound library does not start");
    impl.context = pa_context_new(pa_threaded_mainloop_get_api(impl.loop), "skiffa");
    if (impl.context == nullptr) {
        close();
        return impl.fail("the sound library does not start");
    }
    pa_context_set_state_callback(
        impl.context, [](pa_context*, void* loop) { signalLoop(static_cast<pa_threaded_mainloop*>(loop)); },
        impl.loop);
    // Never a server started for us: no server means no sound.
    if (pa_context_connect(impl.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        impl.fail("there is no sound server");
        close();
        return false;
    }
    pa_threaded_mainloop_lock(impl.loop);
    if (pa_threaded_mainloop_start(impl.loop) < 0) {
        pa_threaded_mainloop_unlock(impl.loop);
        impl.fail("the sound library does not start");
        close();
        return false;
    }
    for (;;) {
        pa_context_state_t const state = pa_context_get_state(impl.context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            impl.fail("there is no sound server");
            pa_threaded_mainloop_unlock(impl.loop);
            close();
            return false;
        }
        pa_threaded_mainloop_wait(impl.loop);
    }
    pa_sample_spec const spec{PA_SAMPLE_S16LE, format.rate, 2};
    impl.stream = pa_stream_new(impl.context, "playback", &spec, nullptr);
    bool good = impl.stream != nullptr;
    if (good) {
        pa_stream_set_state_callback(
            impl.stream, [](pa_stream*, void* loop) { signalLoop(static_cast<pa_threaded_mainloop*>(loop)); },
            impl.loop);
        pa_buffer_attr attributes;
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(targetLatency, &spec));
        attributes.prebuf = static_cast<std::uint32_t>(-1);
        attributes.minreq = static_cast<std::uint32_t>(-1);
        attributes.fragsize = static_cast<std::uint32_t>(-1);
        auto const flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                                          PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
        good = pa_stream_connect_playback(impl.stream, nullptr, &attributes, flags, nullptr, nullptr) == 0;
    }
    while (good) {
        pa_stream_state_t const state = pa_stream_get_state(impl.stream);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state))
            good = false;
        else
            pa_threaded_mainloop_wait(impl.loop);
    }
    pa_threaded_mainloop_unlock(impl.loop);
    if (!good) {
        impl.fail("the sound server refuses a playback stream");
        close();
        return false;
    }
    return true;
}

std::size_t PulseAudioSink::write(void const* frames, std::size_t count)
{
    Impl& impl = *impl_;
    if (impl.stream == nullptr)
        return 0;
    std::size_t const bytesPerFrame = impl.format.bytesPerFrame();
    pa_threaded_mainloop_lock(impl.loop);
    std::size_t const writable = pa_stream_writable_size(impl.stream);
    std::size_t took = writable == static_cast<std::size_t>(-1) ? 0 : std::min(count, writable / bytesPerFrame);
    if (took > 0 && pa_stream_write(impl.stream, frames, took * bytesPerFrame, nullptr, 0, PA_SEEK_RELATIVE) != 0)
        took = 0;
    impl.written += static_cast<std::int64_t>(took);
    pa_threaded_mainloop_unlock(impl.loop);
    return took;
}

std::int64_t PulseAudioSink::framesPlayed()
{
    Impl& impl = *impl_;
    if (impl.stream == nullptr)
        return impl.heardMost;
    pa_threaded_mainloop_lock(impl.loop);
    std::int64_t const heard = impl.heardLocked();
    pa_threaded_mainloop_unlock(impl.loop);
    return heard;
}

std::int64_t PulseAudioSink::bufferedFrames()
{
    Impl& impl = *impl_;
    if (impl.stream == nullptr)
        return 0;
    pa_threaded_mainloop_lock(impl.loop);
    std::int64_t const held = std::max<std::int64_t>(0, impl.written - impl.heardLocked());
    pa_threaded_mainloop_unlock(impl.loop);
    return held;
}

void PulseAudioSink::pause()
{
    Impl& impl = *impl_;
    if (impl.stream == nullptr)
        return;
    pa_threaded_mainloop_lock(impl.loop);
    impl.finish(pa_stream_cork(impl.stream, 1, nullptr, nullptr));
    pa_threaded_mainloop_unlock(impl.loop);
}

void PulseAudioSink::resume()
{
    Impl& impl = *impl_;
    if (impl.stream == nullptr)
        return;
    pa_threaded_mainloop_lock(impl.loop);
    impl.finish(pa_stream_cork(impl.stream, 0, nullptr, nullptr));
    pa_threaded_mainloop_unlock(impl.loop);
}

void PulseAudioSink::flush()
{
    Impl& impl = *impl_;
    if (impl.stream == nullptr)
        return;
    pa_threaded_mainloop_lock(impl.loop);
    impl.finish(pa_stream_flush(impl.stream, nullptr, nullptr));
    // What follows is counted from what was heard: the dropped frames
    // were not.
    impl.written = impl.heardLocked();
    pa_threaded_mainloop_unlock(impl.loop);
}

void PulseAudioSink::close()
{
    Impl& impl = *impl_;
    if (impl.loop == nullptr)
        return;
    pa_threaded_mainloop_lock(impl.loop);
    if (impl.stream != nullptr) {
        pa_stream_set_state_callback(impl.stream, nullptr, nullptr);
        pa_stream_disconnect(impl.stream);
        pa_stream_unref(impl.stream);
        impl.stream = nullptr;
    }
    if (impl.context != nullptr) {
        pa_context_set_state_callback(impl.context, nullptr, nullptr);
        pa_context_disconnect(impl.context);
        pa_context_unref(impl.context);
        impl.context = nullptr;
    }
    pa_threaded_mainloop_unlock(impl.loop);
    pa_threaded_mainloop_stop(impl.loop);
    pa_threaded_mainloop_free(impl.loop);
    impl.loop = nullptr;
}

std::string PulseAudioSink::failure() const
{
    return impl_->failure;
}

void installDeviceAudioSink()
{
    SetAudioSinkFactory([] { return std::make_unique<PulseAudioSink>(); });
}

} // namespace QuickTime
