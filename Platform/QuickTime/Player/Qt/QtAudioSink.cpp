// The device sink. Qt's sink and its device object live on a thread of
// their own with an event loop (the sink pulls on its timers there); every
// call from a player goes to that thread and waits. Frames heard are what
// the device has processed less what it still holds, less the silence given
// it while the ring ran dry and less what it held at flushes, so the clock
// counts only the sound asked for that reached the listener.
#include "QtAudioSink.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

namespace QuickTime {

namespace {

// Pulled by the device: the ring's bytes, silence when it is empty.
class RingDevice : public QIODevice {
public:
    std::mutex lock;
    std::deque<char> ring;
    std::size_t capacity = 0;
    std::int64_t silenceBytes = 0;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 1 << 16; }

protected:
    qint64 readData(char* data, qint64 size) override
    {
        std::lock_guard<std::mutex> guard(lock);
        auto const take = static_cast<std::size_t>(std::min<qint64>(size, static_cast<qint64>(ring.size())));
        std::copy(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(take), data);
        ring.erase(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(take));
        if (take < static_cast<std::size_t>(size)) {
            std::memset(data + take, 0, static_cast<std::size_t>(size) - take);
            silenceBytes += size - static_cast<qint64>(take);
        }
        return size;
    }
    qint64 writeData(char const*, qint64) override { return -1; }
};

} // namespace

struct QtAudioSink::Impl {
    QThread thread;
    QObject* context = nullptr;
    QAudioSink* sink = nullptr;
    RingDevice device;
    AudioFormat format;
    std::string failure;
    // Frames the device held at flushes: played, but not the sound asked
    // for since.
    std::int64_t skipped = 0;
    std::int64_t heardMost = 0;

    template <class Call>
    void onThread(Call call)
    {
        if (context == nullptr)
            return;
        QMetaObject::invokeMethod(context, call, Qt::BlockingQueuedConnection);
    }
    // On the sink's thread.
    std::int64_t heardNow()
    {
        if (sink == nullptr)
            return heardMost;
        std::int64_t const bytesPerFrame = static_cast<std::int64_t>(format.bytesPerFrame());
        std::int64_t const processed = sink->processedUSecs() * format.rate / 1000000;
        std::int64_t const held = (sink->bufferSize() - sink->bytesFree()) / bytesPerFrame;
        std::int64_t silence = 0;
        {
            std::lock_guard<std::mutex> guard(device.lock);
            silence = device.silenceBytes / bytesPerFrame;
        }
        heardMost = std::max(heardMost, std::max<std::int64_t>(0, processed - held - silence) - skipped);
        return heardMost;
    }
};

QtAudioSink::QtAudioSink() : impl_(std::make_unique<Impl>()) {}

QtAudioSink::~QtAudioSink()
{
    close();
}

bool QtAudioSink::open(AudioFormat& format)
{
    QAudioDevice const output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) {
        impl_->failure = "there is no default sound output device";
        return false;
    }
    QAudioFormat wanted;
    wanted.setSampleRate(static_cast<int>(format.rate));
    wanted.setChannelCount(2);
    wanted.setSampleFormat(QAudioFormat::Int16);
    if (!output.isFormatSupported(wanted)) {
        wanted.setSampleRate(output.preferredFormat().sampleRate());
        if (!output.isFormatSupported(wanted))
            wanted.setSampleFormat(QAudioFormat::Float);
        if (!output.isFormatSupported(wanted)) {
            impl_->failure = "the sound device takes neither 16-bit nor float stereo";
            return false;
        }
    }
    format.rate = static_cast<unsigned>(wanted.sampleRate());
    format.channels = 2;
    format.floatSamples = wanted.sampleFormat() == QAudioFormat::Float;
    impl_->format = format;
    {
        std::lock_guard<std::mutex> guard(impl_->device.lock);
        // Half a second of sound ahead at most.
        impl_->device.capacity = format.rate / 2 * format.bytesPerFrame();
    }
    impl_->thread.start();
    impl_->context = new QObject;
    impl_->context->moveToThread(&impl_->thread);
    bool started = false;
    impl_->onThread([&] {
        impl_->sink = new QAudioSink(output, wanted);
        impl_->sink->setBufferSize(static_cast<qsizetype>(format.rate / 10 * format.bytesPerFrame()));
        impl_->device.open(QIODevice::ReadOnly);
        impl_->sink->start(&impl_->device);
        started = impl_->sink->error() == QAudio::NoError;
        // Opened paused, as the other sinks: the player resumes it when
        // sound starts.
        impl_->sink->suspend();
    });
    if (!started) {
        impl_->failure = "the sound device does not start";
        close();
        return false;
    }
    return true;
}

std::size_t QtAudioSink::write(void const* frames, std::size_t count)
{
    RingDevice& device = impl_->device;
    std::size_t const bytesPerFrame = impl_->format.bytesPerFrame();
    std::lock_guard<std::mutex> guard(device.lock);
    std::size_t const room = device.capacity > device.ring.size() ? (device.capacity - device.ring.size()) / bytesPerFrame : 0;
    std::size_t const took = std::min(count, room);
    auto const* bytes = static_cast<char const*>(frames);
    device.ring.insert(device.ring.end(), bytes, bytes + took * bytesPerFrame);
    return took;
}

std::int64_t QtAudioSink::framesPlayed()
{
    std::int64_t heard = impl_->heardMost;
    impl_->onThread([&] { heard = impl_->heardNow(); });
    return heard;
}

std::int64_t QtAudioSink::bufferedFrames()
{
    std::int64_t held = 0;
    impl_->onThread([&] {
        if (impl_->sink != nullptr)
            held = (impl_->sink->bufferSize() - impl_->sink->bytesFree()) /
                   static_cast<std::int64_t>(impl_->format.bytesPerFrame());
    });
    std::lock_guard<std::mutex> guard(impl_->device.lock);
    return held + static_cast<std::int64_t>(impl_->device.ring.size() / std::max<std::size_t>(1, impl_->format.bytesPerFrame()));
}

void QtAudioSink::pause()
{
    impl_->onThread([&] {
        if (impl_->sink != nullptr)
            impl_->sink->suspend();
    });
}

void QtAudioSink::resume()
{
    impl_->onThread([&] {
        if (impl_->sink != nullptr)
            impl_->sink->resume();
    });
}

void QtAudioSink::flush()
{
    impl_->onThread([&] {
        if (impl_->sink == nullptr)
            return;
        // What the device holds already plays out (restarting the device
        // to drop it leaves some backends stopped); it is not counted as
        // heard.
        impl_->heardNow();
        std::lock_guard<std::mutex> guard(impl_->device.lock);
        impl_->device.ring.clear();
        impl_->skipped += (impl_->sink->bufferSize() - impl_->sink->bytesFree()) /
                          static_cast<std::int64_t>(impl_->format.bytesPerFrame());
    });
}

void QtAudioSink::close()
{
    if (impl_->context == nullptr)
        return;
    impl_->onThread([&] {
        if (impl_->sink != nullptr) {
            impl_->sink->stop();
            delete impl_->sink;
            impl_->sink = nullptr;
        }
        impl_->device.close();
    });
    impl_->thread.quit();
    impl_->thread.wait();
    // Its thread is over: the context goes from here.
    delete impl_->context;
    impl_->context = nullptr;
}

std::string QtAudioSink::failure() const
{
    return impl_->failure;
}

void installQtAudioSink()
{
    SetAudioSinkFactory([] { return std::make_unique<QtAudioSink>(); });
}

} // namespace QuickTime
