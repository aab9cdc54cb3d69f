// The frame grabber this layer installs by default: pictures decoded with
// FFmpeg's decoders (FrameGrabber.cpp), and the picture formats it decodes,
// which the component registry also answers as decompressors.
#pragma once

#include "QuickTime/Components.h"
#include "QuickTime/Kit.h"
#include "QuickTime/SampleStore.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace QuickTime::detail {

// The decoders the grabber uses, by the name FFmpeg lists them under.
enum class PictureCodec { dv, mpeg2, mpeg4 };

constexpr char const* ffmpegDecoderName(PictureCodec codec)
{
    switch (codec) {
    case PictureCodec::dv:
        return "dvvideo";
    case PictureCodec::mpeg2:
        return "mpeg2video";
    case PictureCodec::mpeg4:
        return "mpeg4";
    }
    return "";
}

struct DecodedFormat {
    OSType format;
    PictureCodec codec;
};

// Every picture format the system writes, and the other names of the same
// codecs that ffmpeg writes. The codec comes from the description's format,
// never from the bytes.
inline constexpr PictureCodec mpeg2Codec = PictureCodec::mpeg2;
inline constexpr DecodedFormat decodedFormats[] = {
    {fourCC("dvc "), PictureCodec::dv}, {fourCC("dvcp"), PictureCodec::dv}, {fourCC("dvpp"), PictureCodec::dv},
    {fourCC("dv5n"), PictureCodec::dv}, {fourCC("dv5p"), PictureCodec::dv}, {fourCC("mx3n"), mpeg2Codec},
    {fourCC("mx3p"), mpeg2Codec},  {fourCC("mx4n"), mpeg2Codec},  {fourCC("mx4p"), mpeg2Codec},
    {fourCC("mx5n"), mpeg2Codec},  {fourCC("mx5p"), mpeg2Codec},  {fourCC("mp2v"), mpeg2Codec},
    {fourCC("m2v1"), mpeg2Codec},  {fourCC("hdv1"), mpeg2Codec},  {fourCC("hdv2"), mpeg2Codec},
    {fourCC("hdv3"), mpeg2Codec},  {fourCC("hdv6"), mpeg2Codec},  {fourCC("hdv7"), mpeg2Codec},
    {fourCC("hdv8"), mpeg2Codec},  {fourCC("xdhd"), mpeg2Codec},  {fourCC("xdv1"), mpeg2Codec},
    {fourCC("xdv2"), mpeg2Codec},  {fourCC("xdv3"), mpeg2Codec},  {fourCC("xdv4"), mpeg2Codec},
    {fourCC("xdv5"), mpeg2Codec},  {fourCC("xdv6"), mpeg2Codec},  {fourCC("xdv7"), mpeg2Codec},
    {fourCC("xdv8"), mpeg2Codec},  {fourCC("xdv9"), mpeg2Codec},  {fourCC("xdva"), mpeg2Codec},
    {fourCC("xdvb"), mpeg2Codec},  {fourCC("xdvc"), mpeg2Codec},  {fourCC("xdvd"), mpeg2Codec},
    {fourCC("xdve"), mpeg2Codec},  {fourCC("xdvf"), mpeg2Codec},  {fourCC("xd51"), mpeg2Codec},
    {fourCC("xd54"), mpeg2Codec},  {fourCC("xd55"), mpeg2Codec},  {fourCC("xd59"), mpeg2Codec},
    {fourCC("xd5a"), mpeg2Codec},  {fourCC("xd5b"), mpeg2Codec},  {fourCC("xd5c"), mpeg2Codec},
    {fourCC("xd5d"), mpeg2Codec},  {fourCC("xd5e"), mpeg2Codec},  {fourCC("xd5f"), mpeg2Codec},
    {fourCC("mp4v"), PictureCodec::mpeg4},
};

// One decompressor ('imdc', subtype the format) per format whose decoder
// this FFmpeg has, named with the decoder's long name. Asking loads FFmpeg,
// so the registry asks only once a search names decompressors; none when
// FFmpeg does not load.
std::vector<BuiltInComponent> decompressorComponents();

// The picture the first enabled video track of the movie shows at the
// movie time, as RGBA at the track's dimensions; none where the track
// shows nothing, where the sample cannot be read (a reference that names
// no file), or where it does not decode.
std::optional<Image> decodePicture(Movie movie, TimeValue64 movieTime);

// The decoder configuration inside an elementary stream descriptor (the
// payload of an 'esds' atom, version and flags first): the payload of its
// decoder specific information (tag 5); none when a descriptor is missing
// or a length runs past what holds it. It comes from the file's
// description, so the fuzz targets read it too.
std::optional<std::vector<std::uint8_t>> decoderConfiguration(std::span<std::uint8_t const> esds);

// Where decoding starts for a sample's picture: the random access point
// before it, or for a picture shown before that point (a leading picture of
// an open group) the one before that; none when there is none within 1000
// samples or past a change of description. Grabber and player share it.
std::optional<std::uint64_t> decodingStart(SampleStore const& samples, std::uint64_t sample);

class DecodingFrameGrabber : public FrameGrabber {
public:
    std::optional<Image> imageAtTime(Movie movie, TimeValue64 movieTime) override
    {
        return decodePicture(movie, movieTime);
    }
};

} // namespace QuickTime::detail
