// The decoding player. The main thread owns the movie: it gathers, per
// sample of the first enabled video track, where its bytes are, its times
// and where decoding must start for it (the frame grabber's rule), and maps
// each tick's movie time through the edit list to the frame (the sample's
// place in display order) to show. The decode thread reads bytes through
// the SampleSource only and keeps one decoder open; the conversion thread
// makes the digest and the RGBA picture; at most eight pictures are in
// flight. Every jump of the time starts a new generation: what was decoded
// for an older one is dropped, so the latest time wins and scrubbing never
// queues.
#include "QuickTime/Player/DecodingPlayer.h"
#include "QuickTime/Player/DataHandlerSampleSource.h"

#include "QuickTime/FFmpegCalls.h"
#include "QuickTime/FrameGrabberDecoding.h"
#include "QuickTime/Model.h"

#include "Foundation/Exception.h"
#include "Foundation/RunLoop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <thread>

namespace QuickTime {

// ---- reading sample bytes --------------------------------------------------

FileSampleSource::~FileSampleSource()
{
    if (file_ >= 0)
        ::close(file_);
}

OSErr FileSampleSource::read(SampleLocation const& where, std::uint64_t offset, std::uint64_t size,
                             std::vector<std::uint8_t>& into)
{
    if (where.memory) {
        std::vector<std::uint8_t> const& memory = *where.memory;
        if (offset > memory.size() || size > memory.size() - offset)
            return invalidDataRef;
        into.assign(memory.begin() + static_cast<std::ptrdiff_t>(offset),
                    memory.begin() + static_cast<std::ptrdiff_t>(offset + size));
        return noErr;
    }
    if (where.type != AliasDataHandlerSubType || !where.path)
        return couldNotResolveDataRef;
    std::lock_guard<std::mutex> lock(lock_);
    if (file_ < 0 || openPath_ != *where.path) {
        if (file_ >= 0)
            ::close(file_);
        file_ = ::open(where.path->c_str(), O_RDONLY | O_CLOEXEC);
        openPath_ = *where.path;
        if (file_ < 0)
            return detail::statusOfErrno(errno);
    }
    // Nothing larger than the file is allocated for a sample.
    struct stat info {};
    if (::fstat(file_, &info) != 0 || offset > static_cast<std::uint64_t>(info.st_size) ||
        size > static_cast<std::uint64_t>(info.st_size) - offset)
        return readErr;
    into.resize(static_cast<std::size_t>(size));
    for (std::size_t done = 0; done < into.size();) {
        ssize_t const n = ::pread(file_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return readErr;
        done += static_cast<std::size_t>(n);
    }
    return noErr;
}

std::vector<SampleLocation> sampleLocations(MediaRecord const& media)
{
    std::vector<SampleLocation> locations;
    for (detail::DataRefEntry const& entry : media.dataRefs) {
        SampleLocation location;
        location.type = entry.type;
        location.data = entry.data;
        location.path = entry.path;
        if (entry.holdsMemory())
            location.memory = std::make_shared<detail::Bytes const>(entry.memory);
        locations.push_back(std::move(location));
    }
    return locations;
}

namespace {

using detail::Bytes;
using detail::ff;

struct SampleRecord {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::int64_t decodeTime = 0;
    std::int64_t displayTime = 0;
    std::int64_t duration = 0;
    // The sample decoding starts at for this one's picture; -1 for none.
    std::int64_t decodeFrom = -1;
    std::uint32_t description = 0;
    std::uint32_t location = 0;
};

// What the decode thread knows of the track: gathered on the main thread,
// never changed after, replaced whole when the movie grows.
struct Table {
    std::vector<SampleRecord> samples;
    // Frame (display order) to sample, and each frame's display time.
    std::vector<std::uint64_t> displayOrder;
    std::vector<std::int64_t> displayTimes;
    std::vector<Bytes> descriptions;
    std::vector<SampleLocation> locations;
    TimeScale timeScale = 0;
    int width = 0;
    int height = 0;
    TrackRecord const* track = nullptr;
    // The media's data reference changes the locations were gathered at.
    std::uint64_t dataRefChanges = 0;

    std::int64_t frames() const { return static_cast<std::int64_t>(displayOrder.size()); }
    // The frame that starts at a display time; -1 for none.
    std::int64_t frameOf(std::int64_t displayTime) const
    {
        auto const at = std::lower_bound(displayTimes.begin(), displayTimes.end(), displayTime);
        return at != displayTimes.end() && *at == displayTime ? at - displayTimes.begin() : -1;
    }
    // The frame shown at a media time: the last one that starts at or
    // before it.
    std::int64_t frameAt(std::int64_t mediaTime) const
    {
        auto const at = std::upper_bound(displayTimes.begin(), displayTimes.end(), mediaTime);
        return at == displayTimes.begin() ? -1 : (at - displayTimes.begin()) - 1;
    }
};

std::shared_ptr<Table const> gather(TrackRecord const& track)
{
    auto table = std::make_shared<Table>();
    MediaRecord const& media = *track.media;
    detail::SampleStore const& samples = media.samples;
    table->track = &track;
    table->timeScale = media.timeScale;
    table->width = static_cast<int>(FixedToInt(track.width));
    table->height = static_cast<int>(FixedToInt(track.height));
    table->descriptions = media.descriptions;
    table->locations = sampleLocations(media);
    table->dataRefChanges = media.dataRefChanges;
    std::uint64_t const count = samples.sampleCount();
    table->samples.reserve(count);
    for (std::uint64_t s = 0; s < count; ++s) {
        std::uint64_t const group = samples.groupOf(s);
        SampleRecord record;
        record.offset = samples.offsetOf(s);
        record.size = samples.groupSize(group);
        record.decodeTime = samples.decodeTimeOf(s);
        record.displayTime = record.decodeTime + samples.groupDisplayOffset(group);
        record.duration = samples.durationOf(s);
        record.description = samples.descriptionIndexOf(s);
        if (record.description >= 1 && record.description <= media.descriptions.size()) {
            Bytes const& description = media.descriptions[record.description - 1];
            // The description's data reference index, as the layer's own
            // reading takes it.
            if (description.size() >= 16) {
                SInt16 const index = detail::loadNative<SInt16>(description.data() + 14);
                record.location = static_cast<std::uint32_t>(std::max<SInt16>(1, index));
            }
        }
        if (std::optional<std::uint64_t> const start = detail::decodingStart(samples, s))
            record.decodeFrom = static_cast<std::int64_t>(*start);
        table->samples.push_back(record);
    }
    table->displayOrder.resize(count);
    for (std::uint64_t s = 0; s < count; ++s)
        table->displayOrder[s] = s;
    std::stable_sort(table->displayOrder.begin(), table->displayOrder.end(),
                     [&](std::uint64_t a, std::uint64_t b) {
                         return table->samples[a].displayTime < table->samples[b].displayTime;
                     });
    table->displayTimes.reserve(count);
    for (std::uint64_t const s : table->displayOrder)
        table->displayTimes.push_back(table->samples[s].displayTime);
    return table;
}

TrackRecord const* firstVideoTrack(Movie movie)
{
    for (auto const& track : movie->tracks)
        if (track->enabled && track->media && track->media->type == VideoMediaType)
            return track.get();
    return nullptr;
}

// The media time the track shows at a movie time, and which edit shows it;
// none in an empty edit or past the track.
std::optional<std::pair<std::int64_t, std::size_t>> mediaTimeAt(TrackRecord const& track, TimeScale movieScale,
                                                                std::int64_t movieTime)
{
    std::int64_t editStart = 0;
    for (std::size_t index = 0; index < track.edits.size(); ++index) {
        detail::Edit const& edit = track.edits[index];
        if (movieTime - editStart < edit.trackDuration) {
            if (edit.mediaTime < 0 || movieScale <= 0)
                return std::nullopt;
            auto const offset = static_cast<__int128>(movieTime - editStart) * track.media->timeScale * edit.rate /
                                (static_cast<__int128>(movieScale) * fixed1);
            return std::pair{edit.mediaTime + static_cast<std::int64_t>(offset), index};
        }
        editStart += edit.trackDuration;
    }
    return std::nullopt;
}

std::string hex(std::uint8_t const* bytes, std::size_t count)
{
    static char const digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Pictures in flight (decoded, converting, waiting to be shown) at most.
constexpr std::size_t picturesInFlight = 8;
// A picture not out of the decoder this many samples past its own is taken
// as one that does not decode.
constexpr std::int64_t feedSlack = 32;
// Backwards play keeps at most this many decoded pictures of a group (a
// group and the leading pictures before it; a longer one decodes again for
// what it dropped): 128 MB of 4:2:2 HD pictures.
constexpr std::size_t reverseCache = 32;

// The memory of pictures no longer held, given to the next ones: a fresh
// 8 MB picture (1080-line RGBA) is new memory from the system every frame,
// cleared by the kernel as it is first touched, cleared again by the
// vector and handed back when the picture goes, which took a fifth of HD
// playback's processor time. A picture's memory comes back when its last
// holder (a queue, the picture shown) lets it go, on whatever thread.
class PictureMemory : public std::enable_shared_from_this<PictureMemory> {
public:
    // A picture whose RGBA bytes hold `size` bytes, their values left from
    // an earlier picture when there was one (the conversion writes them all).
    std::shared_ptr<PlayerPicture> picture(std::size_t size)
    {
        std::vector<std::uint8_t> bytes;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!free_.empty()) {
                bytes = std::move(free_.back());
                free_.pop_back();
            }
        }
        bytes.resize(size);
        auto* const made = new PlayerPicture;
        made->rgba = std::move(bytes);
        return std::shared_ptr<PlayerPicture>(made, [memory = weak_from_this()](PlayerPicture* gone) {
            if (std::shared_ptr<PictureMemory> const kept = memory.lock())
                kept->give(std::move(gone->rgba));
            delete gone;
        });
    }

private:
    void give(std::vector<std::uint8_t> bytes)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // As many as can be in flight at once, and the one shown.
        if (bytes.capacity() > 0 && free_.size() < kept)
            free_.push_back(std::move(bytes));
    }

    static constexpr std::size_t kept = 10;
    std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> free_;
};

// The decode thread's decoder and how far it has been fed.
struct DecoderState {
    detail::CodecContext context;
    std::uint32_t description = 0;
    std::int64_t fedUntil = -1;
    std::int64_t lastOutput = -1;
    std::int64_t validFrom = 0;
    // The table's data reference changes when decoding last started.
    std::uint64_t dataRefChanges = 0;
    bool usable = false;
};

} // namespace

struct DecodingPlayer::Impl {
    struct Request {
        std::uint64_t generation = 0;
        std::int64_t want = -1;
        int direction = 0;
        std::shared_ptr<Table const> table;
        // Play that starts from the picture shown goes on after it.
        std::int64_t resumeAfter = -1;
    };
    struct Decoded {
        std::uint64_t generation;
        std::int64_t frame;
        detail::Frame picture;
    };
    struct Ready {
        std::uint64_t generation;
        std::shared_ptr<PlayerPicture const> picture;
    };

    Impl(Movie movie, Options options) : movie(movie), options(std::move(options))
    {
        // Each player reads through data handlers of its own, opened once
        // per reference and closed with it.
        if (!this->options.source)
            this->options.source = std::make_shared<DataHandlerSampleSource>();
    }
    ~Impl() { stop(); }

    void start();
    void stop();
    void decodeLoop();
    void convertLoop();
    // Decodes frame `next` (and, playing forwards, what follows it in the
    // decoder; backwards, the rest of its group); answers the last frame
    // handed on, or `next` when it does not decode.
    std::int64_t produce(DecoderState& state, Request const& request, std::int64_t next);
    bool emit(std::uint64_t generation, std::int64_t frame, AVFrame const* picture);
    std::int64_t failed(Request const& request, std::int64_t frame, char const* why);
    bool current(std::uint64_t generation)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return generation == request.generation && !stopping;
    }

    // Main thread.
    void advance(TimeValue64 time, double rate, bool jumped);
    void present();
    void show(std::shared_ptr<PlayerPicture const> picture);
    bool caughtUp();

    Movie movie;
    Options options;
    std::function<void()> observer;
    std::shared_ptr<PlayerPicture const> shown;
    std::shared_ptr<Table const> table;
    std::optional<std::size_t> edit;
    std::weak_ptr<Impl> self;
    bool started = false;

    // Shared with the threads.
    std::mutex mutex;
    std::condition_variable changed;
    Request request;
    std::deque<Decoded> decoded;
    std::deque<Ready> ready;
    std::size_t inFlight = 0;
    // The last frame the decode thread is done with, decoded or not, and
    // its generation (to tell when decoding has caught up with the time).
    std::uint64_t handledGeneration = ~std::uint64_t{0};
    std::int64_t handledFrame = -1;
    bool stopping = false;
    bool loggedFailure = false;
    std::atomic<bool> presentQueued{false};
    std::thread decoder;
    std::thread converter;
};

void DecodingPlayer::Impl::start()
{
    started = true;
    if (detail::loadDecoders() == nullptr)
        return;
    decoder = std::thread([this] { decodeLoop(); });
    converter = std::thread([this] { convertLoop(); });
}

void DecodingPlayer::Impl::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    if (decoder.joinable())
        decoder.join();
    if (converter.joinable())
        converter.join();
}

std::int64_t DecodingPlayer::Impl::failed(Request const& request, std::int64_t frame, char const* why)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!loggedFailure) {
        loggedFailure = true;
        Foundation::log("A picture of the movie's video track cannot be shown: %s", why);
    }
    changed.notify_all();
    return frame;
}

bool DecodingPlayer::Impl::emit(std::uint64_t generation, std::int64_t frame, AVFrame const* picture)
{
    detail::Frame copy(ff().av_frame_clone(picture));
    if (!copy)
        return false;
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return stopping || generation != request.generation || inFlight < picturesInFlight; });
    if (stopping || generation != request.generation)
        return false;
    decoded.push_back(Decoded{generation, frame, std::move(copy)});
    ++inFlight;
    changed.notify_all();
    return true;
}

void DecodingPlayer::Impl::decodeLoop()
{
    DecoderState state;
    std::uint64_t generation = ~std::uint64_t{0};
    std::int64_t lastEmitted = -1;
    bool pausedDone = false;
    for (;;) {
        Request work;
        std::int64_t next = -1;
        {
            std::unique_lock<std::mutex> lock(mutex);
            auto const nextFrame = [&]() -> std::int64_t {
                if (request.generation != generation)
                    return request.want;
                if (request.direction == 0)
                    return pausedDone ? -1 : request.want;
                if (lastEmitted < 0)
                    return request.want;
                std::int64_t const step = lastEmitted + request.direction;
                // A frame behind the time is late: skipped, never decoded.
                return request.direction > 0 ? std::max(step, request.want) : std::min(step, request.want);
            };
            changed.wait(lock, [&] {
                if (stopping || request.generation != generation)
                    return true;
                std::int64_t const frame = nextFrame();
                return request.table && frame >= 0 && frame < request.table->frames() && inFlight < picturesInFlight;
            });
            if (stopping)
                return;
            if (request.generation != generation) {
                generation = request.generation;
                lastEmitted = request.resumeAfter;
                pausedDone = false;
            }
            next = nextFrame();
            work = request;
            if (!work.table || next < 0 || next >= work.table->frames())
                continue;
        }
        std::int64_t const handled = produce(state, work, next);
        std::lock_guard<std::mutex> lock(mutex);
        handledGeneration = work.generation;
        handledFrame = work.direction == 0 ? next : handled;
        changed.notify_all();
        if (work.direction == 0)
            pausedDone = true;
        else
            lastEmitted = handled;
    }
}

std::int64_t DecodingPlayer::Impl::produce(DecoderState& state, Request const& work, std::int64_t next)
{
    Table const& table = *work.table;
    auto const sample = static_cast<std::int64_t>(table.displayOrder[static_cast<std::size_t>(next)]);
    SampleRecord const& record = table.samples[static_cast<std::size_t>(sample)];
    if (record.decodeFrom < 0)
        return failed(work, next, "no random access point before it");
    if (record.description < 1 || record.description > table.descriptions.size())
        return failed(work, next, "no description");
    if (!state.context || state.description != record.description) {
        state.context = detail::openPictureDecoder(table.descriptions[record.description - 1], table.timeScale,
                                                   options.decoderThreads);
        state.description = record.description;
        state.usable = false;
        if (!state.context)
            return failed(work, next, "no decoder for its format");
    }
    std::int64_t const start = record.decodeFrom;
    // The decoder goes on from where it is when the picture is still to
    // come out of it, nothing between holds a random access point to start
    // at instead, and the picture is not a leading one of the point decoding
    // last started at (whose references that start skipped).
    bool const continuing = state.usable && work.direction >= 0 && state.lastOutput < next &&
                            start <= state.fedUntil + 1 && state.fedUntil < sample + feedSlack &&
                            record.displayTime >= state.validFrom && state.dataRefChanges == table.dataRefChanges;
    if (!continuing) {
        ff().avcodec_flush_buffers(state.context.get());
        state.fedUntil = start - 1;
        state.lastOutput = -1;
        state.validFrom = table.samples[static_cast<std::size_t>(start)].displayTime;
        state.dataRefChanges = table.dataRefChanges;
        state.usable = true;
    }
    detail::Frame const frame(ff().av_frame_alloc());
    detail::Packet const packet(ff().av_packet_alloc());
    if (!frame || !packet)
        return failed(work, next, "no memory");
    std::map<std::int64_t, detail::Frame> cache;
    bool got = false;
    bool drained = false;
    std::int64_t highest = -1;
    auto const receive = [&]() -> bool {
        while (ff().avcodec_receive_frame(state.context.get(), frame.get()) == 0) {
            std::int64_t const f = table.frameOf(frame->best_effort_timestamp);
            bool const damaged = (frame->flags & AV_FRAME_FLAG_CORRUPT) || frame->decode_error_flags != 0;
            if (f >= 0 && !damaged && table.displayTimes[static_cast<std::size_t>(f)] >= state.validFrom) {
                state.lastOutput = std::max(state.lastOutput, f);
                if (work.direction < 0) {
                    if (f <= next) {
                        cache[f] = detail::Frame(ff().av_frame_clone(frame.get()));
                        if (cache.size() > reverseCache)
                            cache.erase(cache.begin());
                        got = got || f == next;
                    }
                } else if (f >= next && (work.direction > 0 || f == next)) {
                    if (!emit(work.generation, f, frame.get())) {
                        ff().av_frame_unref(frame.get());
                        return false;
                    }
                    highest = f;
                    got = true;
                }
            }
            ff().av_frame_unref(frame.get());
        }
        return true;
    };
    Bytes bytes;
    auto const sampleCount = static_cast<std::int64_t>(table.samples.size());
    while (!got) {
        if (!current(work.generation))
            return next;
        if (state.fedUntil + 1 < sampleCount && state.fedUntil < sample + feedSlack) {
            std::int64_t const s = ++state.fedUntil;
            SampleRecord const& fed = table.samples[static_cast<std::size_t>(s)];
            // An empty packet would end the stream: an empty sample has no
            // picture, and as a reference it is passed over; so is one that
            // cannot be read, the decoder concealing what it lacks.
            if (fed.location < 1 || fed.location > table.locations.size() || fed.size == 0 ||
                fed.size > static_cast<std::uint64_t>(INT32_MAX) ||
                options.source->read(table.locations[fed.location - 1], fed.offset, fed.size, bytes) != noErr) {
                if (s == sample) {
                    // Counted as fed, it would never be read again: the next
                    // try starts over from the random access point.
                    state.usable = false;
                    return failed(work, next, "its sample cannot be read");
                }
                continue;
            }
            if (ff().av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0)
                return failed(work, next, "no memory");
            std::memcpy(packet->data, bytes.data(), bytes.size());
            packet->pts = fed.displayTime;
            packet->dts = fed.decodeTime;
            packet->duration = fed.duration;
            int const sent = ff().avcodec_send_packet(state.context.get(), packet.get());
            ff().av_packet_unref(packet.get());
            if (sent < 0 && s == sample) {
                state.usable = false;
                return failed(work, next, "it does not decode");
            }
        } else if (!drained) {
            ff().avcodec_send_packet(state.context.get(), nullptr);
            drained = true;
            state.usable = false;
        } else {
            break;
        }
        if (!receive())
            return next;
    }
    if (!got)
        return failed(work, next, "it does not decode");
    // Backwards, the group's pictures go out from the latest down, and the
    // group before is decoded afresh for the next.
    if (work.direction < 0) {
        state.usable = false;
        std::int64_t lowest = next;
        for (auto at = cache.rbegin(); at != cache.rend(); ++at) {
            if (!at->second || !emit(work.generation, at->first, at->second.get()))
                return next;
            lowest = at->first;
        }
        return lowest;
    }
    return std::max(highest, next);
}

void DecodingPlayer::Impl::convertLoop()
{
    detail::Scaler scaler;
    std::vector<std::uint8_t> packed;
    auto const memory = std::make_shared<PictureMemory>();
    for (;;) {
        Decoded item;
        std::shared_ptr<Table const> frameTable;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return stopping || !decoded.empty(); });
            if (stopping)
                return;
            item = std::move(decoded.front());
            decoded.pop_front();
            frameTable = request.table;
            if (item.generation != request.generation || !frameTable) {
                --inFlight;
                changed.notify_all();
                continue;
            }
        }
        AVFrame const& source = *item.picture;
        int const width = frameTable->width > 0 && frameTable->height > 0 ? frameTable->width : source.width;
        int const height = frameTable->width > 0 && frameTable->height > 0 ? frameTable->height : source.height;
        bool const converted = options.convert && source.width > 0 && source.height > 0;
        std::shared_ptr<PlayerPicture> picture = memory->picture(
            converted ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4 : 0);
        picture->frame = item.frame;
        if (item.frame < frameTable->frames())
            picture->mediaTime = frameTable->displayTimes[static_cast<std::size_t>(item.frame)];
        auto const format = static_cast<AVPixelFormat>(source.format);
        if (options.digests) {
            int const size = ff().av_image_get_buffer_size(format, source.width, source.height, 1);
            if (size > 0) {
                packed.resize(static_cast<std::size_t>(size));
                ff().av_image_copy_to_buffer(packed.data(), size, source.data, source.linesize, format, source.width,
                                             source.height, 1);
                std::uint8_t digest[16];
                ff().av_md5_sum(digest, packed.data(), size);
                picture->md5 = hex(digest, sizeof digest);
            }
        }
        if (converted) {
            scaler.reset(ff().sws_getCachedContext(scaler.release(), source.width, source.height, format, width,
                                                   height, AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr));
            if (!scaler) {
                picture->rgba.clear();
            } else {
                detail::declareColours(scaler.get(), source);
                std::uint8_t* const destination[4] = {picture->rgba.data(), nullptr, nullptr, nullptr};
                int const strides[4] = {width * 4, 0, 0, 0};
                if (ff().sws_scale(scaler.get(), source.data, source.linesize, 0, source.height, destination,
                                   strides) == height) {
                    picture->width = width;
                    picture->height = height;
                } else {
                    picture->rgba.clear();
                }
            }
        }
        item.picture.reset();
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (item.generation == request.generation) {
                ready.push_back(Ready{item.generation, std::move(picture)});
            } else {
                --inFlight;
            }
            changed.notify_all();
        }
        if (!presentQueued.exchange(true))
            Foundation::performOnMain(
                [weak = self] {
                    if (std::shared_ptr<Impl> const impl = weak.lock()) {
                        impl->presentQueued = false;
                        impl->present();
                    }
                },
                false);
    }
}

void DecodingPlayer::Impl::show(std::shared_ptr<PlayerPicture const> picture)
{
    if (picture == shown)
        return;
    shown = std::move(picture);
    if (std::function<void()> const call = observer)
        call();
}

void DecodingPlayer::Impl::present()
{
    std::shared_ptr<PlayerPicture const> chosen;
    bool none = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        none = request.want < 0;
        while (!ready.empty()) {
            Ready& item = ready.front();
            std::int64_t const frame = item.picture->frame;
            bool take = false;
            if (item.generation == request.generation) {
                if (request.direction > 0 ? frame > request.want : request.direction < 0 ? frame < request.want : false)
                    break;
                take = request.direction != 0 || frame == request.want;
            }
            if (take)
                chosen = std::move(item.picture);
            ready.pop_front();
            --inFlight;
        }
        changed.notify_all();
    }
    if (none)
        show(nullptr);
    else if (chosen)
        show(std::move(chosen));
}

bool DecodingPlayer::Impl::caughtUp()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (request.want < 0 || !decoder.joinable())
        return true;
    if (shown && shown->frame == request.want)
        return true;
    // The decode thread is done with the time's frame (or has passed it: a
    // picture that does not decode), and what it handed on up to there has
    // been shown: only pictures still to come are in flight.
    int const direction = request.direction;
    std::int64_t const want = request.want;
    if (handledGeneration != request.generation ||
        (direction > 0 ? handledFrame < want : direction < 0 ? handledFrame > want : handledFrame != want))
        return false;
    auto const ahead = [&](Ready const& item) {
        return item.generation == request.generation &&
               (direction > 0 ? item.picture->frame > want : item.picture->frame < want);
    };
    return inFlight == static_cast<std::size_t>(std::count_if(ready.begin(), ready.end(), ahead));
}

void DecodingPlayer::Impl::advance(TimeValue64 time, double rate, bool jumped)
{
    if (!started)
        start();
    TrackRecord const* const track = firstVideoTrack(movie);
    std::int64_t want = -1;
    bool renewed = false;
    if (track != nullptr) {
        // At the very end the last picture stays.
        TimeValue64 const end = movie->duration();
        TimeValue64 const at = time >= end && end > 0 ? end - 1 : time;
        auto const media = mediaTimeAt(*track, movie->timeScale, at);
        // A movie that grows (an import adding samples) is gathered again
        // only once the time passes what was gathered.
        bool const grown = table && table->samples.size() != track->media->samples.sampleCount() &&
                           (table->displayTimes.empty() ||
                            (media && media->first >= table->displayTimes.back() +
                                                           table->samples[table->displayOrder.back()].duration));
        // A movie whose data moved (a proxy written under another name, then
        // moved into place) is read from where it is now.
        bool const moved = table && table->dataRefChanges != track->media->dataRefChanges;
        if (!table || table->track != track || grown || moved) {
            table = gather(*track);
            renewed = true;
        }
        if (media) {
            want = table->frameAt(media->first);
            jumped = jumped || edit != media->second;
            edit = media->second;
        } else {
            edit.reset();
        }
    } else {
        table.reset();
    }
    int const direction = rate > 0 ? 1 : rate < 0 ? -1 : 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        bool const unchanged = direction == 0 && shown && shown->frame == want && request.want == want;
        if ((jumped || renewed || direction != request.direction || request.table != table) && !unchanged) {
            bool const resumes = direction != 0 && !renewed && request.table == table && shown && shown->frame == want;
            ++request.generation;
            request.direction = direction;
            request.table = table;
            request.resumeAfter = resumes ? want : -1;
        }
        request.want = want;
    }
    changed.notify_all();
    present();
}

// ---- the player ------------------------------------------------------------

DecodingPlayer::DecodingPlayer(Movie movie, std::shared_ptr<PlayerClock> clock,
                               std::shared_ptr<PlayerScheduler> scheduler, Options options)
    : ClockPlayer(movie, std::move(clock), std::move(scheduler)),
      impl_(std::make_shared<Impl>(movie, std::move(options)))
{
    impl_->self = impl_;
    if (impl_->options.sound)
        if (auto soundClock = std::dynamic_pointer_cast<SoundClock>(this->clock()))
            sound_ = std::make_unique<SoundPlayback>(movie, std::move(soundClock), impl_->options.source,
                                                     impl_->options.feedSound);
}

DecodingPlayer::~DecodingPlayer()
{
    sound_.reset();
    impl_->stop();
}

void DecodingPlayer::setVolume(float volume)
{
    ClockPlayer::setVolume(volume);
    if (sound_)
        sound_->update(currentTime(), rate(), false, this->volume(), isMuted());
}

void DecodingPlayer::setMuted(bool muted)
{
    ClockPlayer::setMuted(muted);
    if (sound_)
        sound_->update(currentTime(), rate(), false, volume(), isMuted());
}

SoundPlayback* DecodingPlayer::sound() const
{
    return sound_.get();
}

std::shared_ptr<PlayerPicture const> DecodingPlayer::picture() const
{
    return impl_->shown;
}

void DecodingPlayer::setPictureObserver(std::function<void()> observer)
{
    impl_->observer = std::move(observer);
}

void DecodingPlayer::preparePicture()
{
    if (!impl_->started)
        timeDidAdvance(currentTime(), true);
}

void DecodingPlayer::dataReferencesChanged()
{
    if (impl_->started)
        timeDidAdvance(currentTime(), true);
}

void DecodingPlayer::present()
{
    impl_->present();
}

void DecodingPlayer::timeDidAdvance(TimeValue64 time, bool jumped)
{
    impl_->advance(time, rate(), jumped);
    if (sound_)
        sound_->update(time, rate(), jumped, volume(), isMuted());
}

bool DecodingPlayer::waitUntilCaughtUp(std::chrono::milliseconds timeout)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        impl_->present();
        if (impl_->caughtUp())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Short waits: a picture may arrive between the look and the wait.
        std::unique_lock<std::mutex> lock(impl_->mutex);
        impl_->changed.wait_for(lock, std::chrono::milliseconds(2));
    }
}

std::int64_t DecodingPlayer::frameCount()
{
    TrackRecord const* const track = firstVideoTrack(movie());
    return track ? static_cast<std::int64_t>(track->media->samples.sampleCount()) : 0;
}

std::optional<TimeValue64> DecodingPlayer::timeOfFrame(std::int64_t frame)
{
    TrackRecord const* const track = firstVideoTrack(movie());
    if (track == nullptr || frame < 0 || frame >= frameCount() || track->media->timeScale <= 0)
        return std::nullopt;
    if (!impl_->table || impl_->table->track != track || impl_->table->frames() != frameCount())
        impl_->table = gather(*track);
    std::int64_t const display = impl_->table->displayTimes[static_cast<std::size_t>(frame)];
    std::int64_t editStart = 0;
    for (detail::Edit const& edit : track->edits) {
        if (edit.mediaTime >= 0 && edit.rate > 0 && display >= edit.mediaTime) {
            // The first movie time whose media time reaches the frame.
            __int128 const numerator = static_cast<__int128>(display - edit.mediaTime) * movie()->timeScale * fixed1;
            __int128 const denominator = static_cast<__int128>(track->media->timeScale) * edit.rate;
            auto const into = static_cast<std::int64_t>((numerator + denominator - 1) / denominator);
            if (into < edit.trackDuration)
                return editStart + into;
        }
        editStart += edit.trackDuration;
    }
    return std::nullopt;
}

void DecodingPlayer::install(Options options)
{
    SetMoviePlayerFactory([options](Movie movie) -> std::shared_ptr<MoviePlayer> {
        std::shared_ptr<PlayerClock> clock = std::make_shared<SteadyPlayerClock>();
        if (options.sound)
            clock = std::make_shared<SoundClock>(std::move(clock));
        auto scheduler = std::make_shared<RunLoopPlayerScheduler>(clock);
        return std::make_shared<DecodingPlayer>(movie, std::move(clock), std::move(scheduler), options);
    });
}

} // namespace QuickTime
