// FFmpeg's decoding calls as this layer opens them, shared by the frame
// grabber and the player so that both load, name and free them one way.
// Only the code that decodes includes it: it brings FFmpeg's headers.
#pragma once

#include "QuickTime/Bytes.h"
#include "QuickTime/FrameGrabberDecoding.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/macros.h>
#include <libavutil/md5.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <optional>

namespace QuickTime::detail {

// FFmpeg's libraries are opened the first time a picture is decoded, not
// with this library: they and what they pull in are about a hundred shared
// objects, whose loading and binding took some 30 ms of the start of every
// process that links the movie layer (some 6 % of a one-minute clip's
// conversion, which decodes nothing). The names carry the major versions of
// the headers built against, so the calls match what they were built for.
#define QT_DECODER_CALLS(X)                                                                                             \
    X(avutil, av_frame_alloc)                                                                                          \
    X(avutil, av_frame_free)                                                                                           \
    X(avutil, av_frame_move_ref)                                                                                       \
    X(avutil, av_frame_unref)                                                                                          \
    X(avutil, av_mallocz)                                                                                              \
    X(avcodec, av_new_packet)                                                                                          \
    X(avcodec, av_packet_alloc)                                                                                        \
    X(avcodec, av_packet_free)                                                                                         \
    X(avcodec, av_packet_unref)                                                                                        \
    X(avutil, av_frame_clone)                                                                                          \
    X(avutil, av_image_copy_to_buffer)                                                                                 \
    X(avutil, av_image_get_buffer_size)                                                                                \
    X(avutil, av_md5_sum)                                                                                              \
    X(avcodec, avcodec_alloc_context3)                                                                                 \
    X(avcodec, avcodec_flush_buffers)                                                                                  \
    X(avcodec, avcodec_find_decoder)                                                                                   \
    X(avcodec, avcodec_free_context)                                                                                   \
    X(avcodec, avcodec_open2)                                                                                          \
    X(avcodec, avcodec_receive_frame)                                                                                  \
    X(avcodec, avcodec_send_packet)                                                                                    \
    X(swscale, sws_freeContext)                                                                                        \
    X(swscale, sws_getCachedContext)                                                                                   \
    X(swscale, sws_getCoefficients)                                                                                    \
    X(swscale, sws_getColorspaceDetails)                                                                               \
    X(swscale, sws_getContext)                                                                                         \
    X(swscale, sws_scale)                                                                                              \
    X(swscale, sws_setColorspaceDetails)

struct Decoders {
#define QT_DECODER_FIELD(library, name) decltype(&::name) name = nullptr;
    QT_DECODER_CALLS(QT_DECODER_FIELD)
#undef QT_DECODER_FIELD
};

// The calls, once all three libraries and every call were found; null
// (logged once) otherwise, and no picture decodes.
Decoders const* loadDecoders();
// The calls, once loadDecoders has found them.
Decoders const& ff();

AVCodecID avCodecOf(PictureCodec codec);
std::optional<AVCodecID> codecOf(OSType format);

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { ff().avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { ff().av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { ff().av_packet_free(&packet); }
};
struct ScalerDeleter {
    void operator()(SwsContext* scaler) const { ff().sws_freeContext(scaler); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Scaler = std::unique_ptr<SwsContext, ScalerDeleter>;

// A decoder for the description's format (its 'esds' configuration for
// MPEG-4), opened with `threads` threads (0: FFmpeg's choice); null when
// the format names no codec this FFmpeg decodes or the decoder refuses it.
CodecContext openPictureDecoder(Bytes const& description, TimeScale timeScale, int threads);

// What ffmpeg's own conversion does with a picture's declared colours: the
// matrix the stream names (601 when it names none), its range.
void declareColours(SwsContext* scaler, AVFrame const& frame);

} // namespace QuickTime::detail
