// The frame grabber: the picture a movie shows at a time, decoded with
// FFmpeg's decoders from the samples' bytes. The first enabled video track
// gives it: its edit list leads from the movie time to a media time, the
// sample displayed then is found by display time, and decoding starts at the
// random access point it depends on (for a leading picture of an open group,
// the one before), so long-GOP pictures decode with their references; a
// picture without a random access point near enough before it is not
// decoded. The
// codec comes from the description's format, never from the bytes. The
// picture is converted to RGBA (the colour matrix and range the stream
// declares, as ffmpeg's own conversion takes them) and scaled to the track's
// dimensions. One decoder per grab; nothing is shared between grabs.
#include "QuickTime/FrameGrabberDecoding.h"

#include "QuickTime/FFmpegCalls.h"
#include "QuickTime/Model.h"

#include "Foundation/Exception.h"
#include "Foundation/SharedLibrary.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace QuickTime {

namespace {

using detail::Bytes;
using detail::DecodedFormat;
using detail::PictureCodec;
using detail::decodedFormats;
using detail::CodecContext;
using detail::Frame;
using detail::Packet;
using detail::Scaler;
using detail::ff;
using detail::loadDecoders;
using detail::avCodecOf;
using detail::codecOf;
using detail::declareColours;

} // namespace

// The calls, once all three libraries and every call were found; null
// (logged once) otherwise, and no picture decodes.
detail::Decoders const* detail::loadDecoders()
{
    static Decoders const* const loaded = []() -> Decoders const* {
        std::string failure;
        auto const open = [&failure](char const* name) {
            void* const library = Foundation::openSharedLibrary(name, failure);
            if (library == nullptr)
                Foundation::log("Pictures cannot be decoded: %s", failure.c_str());
            return library;
        };
        // Opened in the order they depend on one another, and never closed.
        void* const avutil = open("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR));
        void* const swscale = avutil ? open("libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR)) : nullptr;
        void* const avcodec = swscale ? open("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)) : nullptr;
        if (avcodec == nullptr)
            return nullptr;
        static Decoders decoders;
        bool found = true;
#define QT_DECODER_BIND(library, name)                                                                                 \
    decoders.name = reinterpret_cast<decltype(&::name)>(Foundation::sharedLibrarySymbol(library, #name, failure));    \
    if (decoders.name == nullptr) {                                                                                    \
        Foundation::log("Pictures cannot be decoded: %s", failure.c_str());                                            \
        found = false;                                                                                                 \
    }
        QT_DECODER_CALLS(QT_DECODER_BIND)
#undef QT_DECODER_BIND
#undef QT_DECODER_CALLS
        return found ? &decoders : nullptr;
    }();
    return loaded;
}

// The calls, once loadDecoders has found them.
detail::Decoders const& detail::ff()
{
    return *loadDecoders();
}

AVCodecID detail::avCodecOf(PictureCodec codec)
{
    switch (codec) {
    case PictureCodec::dv:
        return AV_CODEC_ID_DVVIDEO;
    case PictureCodec::mpeg2:
        return AV_CODEC_ID_MPEG2VIDEO;
    case PictureCodec::mpeg4:
        return AV_CODEC_ID_MPEG4;
    }
    return AV_CODEC_ID_NONE;
}

std::optional<AVCodecID> detail::codecOf(OSType format)
{
    for (DecodedFormat const& entry : decodedFormats)
        if (entry.format == format)
            return avCodecOf(entry.codec);
    return std::nullopt;
}

// Found through the stream descriptor (tag 3) and the decoder configuration
// (tag 4); every length checked against what holds it.
std::optional<Bytes> detail::decoderConfiguration(std::span<std::uint8_t const> esds)
{
    if (esds.size() < 4)
        return std::nullopt;
    std::span<std::uint8_t const> rest = esds.subspan(4);
    auto const descriptor = [&rest](std::uint8_t& tag) -> std::optional<std::span<std::uint8_t const>> {
        if (rest.empty())
            return std::nullopt;
        tag = rest[0];
        std::size_t at = 1;
        std::size_t length = 0;
        for (int i = 0; i < 4; ++i) {
            if (at >= rest.size())
                return std::nullopt;
            std::uint8_t const byte = rest[at++];
            length = (length << 7) | (byte & 0x7F);
            if (!(byte & 0x80))
                break;
        }
        if (length > rest.size() - at)
            return std::nullopt;
        auto const body = rest.subspan(at, length);
        rest = rest.subspan(at + length);
        return body;
    };
    std::uint8_t tag = 0;
    auto stream = descriptor(tag);
    if (!stream || tag != 3 || stream->size() < 3)
        return std::nullopt;
    // Stream id, then flags that say which optional fields follow.
    std::uint8_t const flags = (*stream)[2];
    std::size_t skip = 3 + ((flags & 0x80) ? 2 : 0);
    if ((flags & 0x40) && skip < stream->size())
        skip += 1 + (*stream)[skip];
    skip += (flags & 0x20) ? 2 : 0;
    if (skip > stream->size())
        return std::nullopt;
    rest = stream->subspan(skip);
    auto config = descriptor(tag);
    if (!config || tag != 4 || config->size() < 13)
        return std::nullopt;
    rest = config->subspan(13);
    auto specific = descriptor(tag);
    if (!specific || tag != 5)
        return std::nullopt;
    return Bytes(specific->begin(), specific->end());
}

void detail::declareColours(SwsContext* scaler, AVFrame const& frame)
{
    int* inverse = nullptr;
    int* table = nullptr;
    int sourceFull = 0, destinationFull = 0, brightness = 0, contrast = 0, saturation = 0;
    ff().sws_getColorspaceDetails(scaler, &inverse, &sourceFull, &table, &destinationFull, &brightness, &contrast,
                             &saturation);
    int colorspace = frame.colorspace;
    if (colorspace < 1 || colorspace > 10 || colorspace == 8)
        colorspace = AVCOL_SPC_BT470BG;
    int const* const coefficients = ff().sws_getCoefficients(colorspace);
    if (frame.color_range != AVCOL_RANGE_UNSPECIFIED)
        sourceFull = frame.color_range == AVCOL_RANGE_JPEG;
    ff().sws_setColorspaceDetails(scaler, coefficients, sourceFull, coefficients, destinationFull, brightness, contrast,
                             saturation);
}

namespace {

std::optional<Image> convert(AVFrame const& frame, int width, int height)
{
    if (frame.width <= 0 || frame.height <= 0)
        return std::nullopt;
    if (width <= 0 || height <= 0) {
        width = frame.width;
        height = frame.height;
    }
    Scaler const scaler(ff().sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), width,
                                       height, AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler)
        return std::nullopt;
    declareColours(scaler.get(), frame);
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::uint8_t* const destination[4] = {image.rgba.data(), nullptr, nullptr, nullptr};
    int const strides[4] = {width * 4, 0, 0, 0};
    if (ff().sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, destination, strides) != height)
        return std::nullopt;
    return image;
}

struct Picture {
    MediaRecord const* media = nullptr;
    std::uint64_t sample = 0;
    std::int64_t displayTime = 0;
};

std::int64_t displayTimeOf(detail::SampleStore const& samples, std::uint64_t sample)
{
    return samples.decodeTimeOf(sample) + samples.groupDisplayOffset(samples.groupOf(sample));
}

// A picture is looked for among the samples this near its decode
// position, and decoded from a random access point at most this far back:
// the reordering and the groups of real streams are far shorter, and a
// damaged or hostile table cannot make one grab walk or decode a whole
// movie.
constexpr std::uint64_t searchReach = 256;
constexpr std::uint64_t decodeReach = 1000;

// The sample the first enabled video track displays at a movie time.
std::optional<Picture> pictureAt(Movie movie, TimeValue64 movieTime)
{
    if (movie == nullptr || movieTime < 0)
        return std::nullopt;
    TrackRecord const* track = nullptr;
    for (auto const& candidate : movie->tracks)
        if (candidate->enabled && candidate->media && candidate->media->type == VideoMediaType) {
            track = candidate.get();
            break;
        }
    if (track == nullptr)
        return std::nullopt;
    MediaRecord const& media = *track->media;
    std::int64_t editStart = 0;
    std::optional<std::int64_t> mediaTime;
    for (detail::Edit const& edit : track->edits) {
        if (movieTime - editStart < edit.trackDuration) {
            if (edit.mediaTime >= 0)
                mediaTime = edit.mediaTime +
                            static_cast<std::int64_t>(static_cast<__int128>(movieTime - editStart) * media.timeScale *
                                                      edit.rate / (static_cast<__int128>(movie->timeScale) * fixed1));
            break;
        }
        editStart += edit.trackDuration;
    }
    detail::SampleStore const& samples = media.samples;
    if (!mediaTime || samples.sampleCount() == 0)
        return std::nullopt;
    std::uint64_t const last = samples.sampleCount() - 1;
    std::uint64_t const near = samples.sampleAtDecodeTime(*mediaTime).value_or(last);
    std::uint64_t const from = near > searchReach ? near - searchReach : 0;
    std::uint64_t const to = std::min(last, near + searchReach);
    std::optional<Picture> best;
    for (std::uint64_t s = from; s <= to; ++s) {
        std::int64_t const display = displayTimeOf(samples, s);
        if (display <= *mediaTime && display + std::max<std::int64_t>(1, samples.durationOf(s)) > *mediaTime &&
            (!best || display > best->displayTime))
            best = Picture{&media, s, display};
    }
    return best;
}

bool randomAccess(detail::SampleStore const& samples, std::uint64_t group)
{
    MediaSampleFlags const flags = samples.groupFlags(group);
    return !(flags & mediaSampleNotSync) || (flags & mediaSamplePartialSync);
}

// The last random access point at or before a sample, walking back by
// groups (samples of a group share their flags and description); none past
// a change of description.
std::optional<std::uint64_t> previousPoint(detail::SampleStore const& samples, std::uint64_t from,
                                           std::uint32_t description)
{
    for (std::uint64_t group = samples.groupOf(from) + 1; group-- > 0;) {
        std::uint64_t const first = samples.groupFirstSample(group);
        if (samples.descriptionIndexOf(first) != description)
            return std::nullopt;
        if (randomAccess(samples, group))
            return std::min(from, first + samples.groupSampleCount(group) - 1);
    }
    return std::nullopt;
}

// Where decoding starts for the picture: the random access point before it,
// or for a picture shown before that point (a leading picture of an open
// group) the one before that. None when there is none near enough.
} // namespace

std::optional<std::uint64_t> detail::decodingStart(SampleStore const& samples, std::uint64_t sample)
{
    std::uint32_t const description = samples.descriptionIndexOf(sample);
    std::optional<std::uint64_t> start = previousPoint(samples, sample, description);
    if (!start)
        return std::nullopt;
    bool const partial = samples.groupFlags(samples.groupOf(*start)) & mediaSampleNotSync;
    if (partial && *start > 0 && displayTimeOf(samples, sample) < displayTimeOf(samples, *start))
        if (std::optional<std::uint64_t> const earlier = previousPoint(samples, *start - 1, description))
            start = earlier;
    if (sample - *start > decodeReach)
        return std::nullopt;
    return start;
}

namespace {

// A decompressor says what it is and no more: pictures are decoded by the
// grabber, and it states no chunk-size preference.
ComponentResult decompressorEntry(ComponentParameters* params, Handle)
{
    switch (params->what) {
    case kComponentOpenSelect:
    case kComponentCloseSelect:
        return noErr;
    case kComponentCanDoSelect: {
        auto const selector = static_cast<SInt16>(params->paramSize >= sizeof(std::uintptr_t) ? params->params[0] : 0);
        return selector >= kComponentVersionSelect && selector <= kComponentOpenSelect ? 1 : 0;
    }
    case kComponentVersionSelect:
        return 0x00010000;
    default:
        return badComponentSelector;
    }
}

} // namespace

std::vector<detail::BuiltInComponent> detail::decompressorComponents()
{
    std::vector<BuiltInComponent> components;
    if (loadDecoders() == nullptr)
        return components;
    for (DecodedFormat const& entry : decodedFormats) {
        AVCodec const* const codec = ff().avcodec_find_decoder(avCodecOf(entry.codec));
        if (codec == nullptr)
            continue;
        // The long name lives as long as FFmpeg, which is never unloaded.
        components.push_back({{decompressorComponentType, entry.format, fourCC("appl"), 0, 0}, decompressorEntry,
                              codec->long_name != nullptr ? codec->long_name : codec->name});
    }
    return components;
}

detail::CodecContext detail::openPictureDecoder(Bytes const& description, TimeScale timeScale, int threads)
{
    if (description.size() < 8)
        return nullptr;
    std::optional<AVCodecID> const codecId = codecOf(loadNative<OSType>(description.data() + 4));
    AVCodec const* const codec = codecId ? ff().avcodec_find_decoder(*codecId) : nullptr;
    if (codec == nullptr)
        return nullptr;
    CodecContext context(ff().avcodec_alloc_context3(codec));
    if (!context)
        return nullptr;
    context->pkt_timebase = AVRational{1, timeScale};
    context->thread_count = threads;
    // Slices, not frames: frame threads hold pictures back, which a seek
    // would wait for.
    if (threads != 1)
        context->thread_type = FF_THREAD_SLICE;
    if (*codecId == AV_CODEC_ID_MPEG4)
        if (auto const esds = extension(DescriptionKind::Image, description, fourCC("esds")))
            if (std::optional<Bytes> const configuration = decoderConfiguration(*esds);
                configuration && !configuration->empty()) {
                context->extradata = static_cast<std::uint8_t*>(
                    ff().av_mallocz(configuration->size() + AV_INPUT_BUFFER_PADDING_SIZE));
                if (context->extradata == nullptr)
                    return nullptr;
                std::memcpy(context->extradata, configuration->data(), configuration->size());
                context->extradata_size = static_cast<int>(configuration->size());
            }
    if (ff().avcodec_open2(context.get(), codec, nullptr) < 0)
        return nullptr;
    return context;
}

std::optional<Image> detail::decodePicture(Movie movie, TimeValue64 movieTime)
{
    std::optional<Picture> const picture = pictureAt(movie, movieTime);
    if (!picture || loadDecoders() == nullptr)
        return std::nullopt;
    MediaRecord const& media = *picture->media;
    detail::SampleStore const& samples = media.samples;
    CodecContext const context =
        detail::openPictureDecoder(media.descriptions[samples.descriptionIndexOf(picture->sample) - 1],
                                   media.timeScale, 1);
    if (!context)
        return std::nullopt;

    Frame const frame(ff().av_frame_alloc());
    Frame const found(ff().av_frame_alloc());
    Packet const packet(ff().av_packet_alloc());
    if (!frame || !found || !packet)
        return std::nullopt;
    bool have = false;
    bool damaged = false;
    auto const drain = [&] {
        while (ff().avcodec_receive_frame(context.get(), frame.get()) == 0) {
            if (frame->best_effort_timestamp == picture->displayTime && !have) {
                damaged = (frame->flags & AV_FRAME_FLAG_CORRUPT) || frame->decode_error_flags != 0;
                ff().av_frame_move_ref(found.get(), frame.get());
                have = true;
            }
            ff().av_frame_unref(frame.get());
        }
    };
    std::optional<std::uint64_t> const start = detail::decodingStart(samples, picture->sample);
    if (!start)
        return std::nullopt;
    for (std::uint64_t s = *start; s <= picture->sample; ++s) {
        Bytes bytes;
        if (readSampleBytes(media, s, 1, bytes) != noErr || bytes.size() > static_cast<std::size_t>(INT32_MAX))
            return std::nullopt;
        // An empty packet would end the stream: an empty sample has no
        // picture, and as a reference it is passed over.
        if (bytes.empty()) {
            if (s == picture->sample)
                return std::nullopt;
            continue;
        }
        if (ff().av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0)
            return std::nullopt;
        std::memcpy(packet->data, bytes.data(), bytes.size());
        packet->pts = displayTimeOf(samples, s);
        packet->dts = samples.decodeTimeOf(s);
        packet->duration = samples.durationOf(s);
        int const sent = ff().avcodec_send_packet(context.get(), packet.get());
        ff().av_packet_unref(packet.get());
        // The picture itself must decode; a reference that does not leaves
        // the decoder to conceal, as players do.
        if (sent < 0 && s == picture->sample)
            return std::nullopt;
        drain();
    }
    ff().avcodec_send_packet(context.get(), nullptr);
    drain();
    if (!have || damaged)
        return std::nullopt;
    Fixed width = 0, height = 0;
    GetTrackDimensions(media.track, &width, &height);
    return convert(*found, static_cast<int>(FixedToInt(width)), static_cast<int>(FixedToInt(height)));
}

} // namespace QuickTime
