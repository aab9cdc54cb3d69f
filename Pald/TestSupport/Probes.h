// What ffprobe, ffmpeg and mediainfo read of a file, for comparing with our
// own reading.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// The number of packets of the first video stream, by ffprobe; throws when
// ffprobe gives no count.
unsigned long long ffprobeVideoPacketCount(std::string const& path);

// The value of one tag of a section ("format", "stream": the first stream
// that has it) by ffprobe; throws when ffprobe prints none.
std::string ffprobeTag(std::string const& path, std::string const& section, std::string const& tag);

// One packet as ffmpeg's framemd5 output lists it.
struct PacketHash {
    int stream = 0;
    long long dts = 0;
    // INT64_MIN when the packet has no presentation time.
    long long pts = 0;
    long long size = 0;
    std::string hash;
};

// Every packet of the mapped streams (`-map` arguments, "0" for all), in
// the order ffmpeg reads them, copied without decoding; `inputOptions` go
// before the input ("-enable_drefs 1"). A failed run or a line that is not
// understood is a test failure.
std::vector<PacketHash> framemd5Packets(std::string const& path, std::string const& inputOptions = "",
                                        std::string const& map = "0");

// Every decoded picture of the first video stream as framemd5 lists it
// (times in the output's time base), in the order ffmpeg shows them;
// `options` go after the mapping ("-fps_mode passthrough"), `inputOptions`
// before the input. A failed run, or a complaint of the decoder (it comes
// in with the pictures), is a test failure.
std::vector<PacketHash> decodedPictures(std::string const& path, std::string const& options = "",
                                        std::string const& inputOptions = "");
// Their hashes alone.
std::vector<std::string> decodedPictureHashes(std::string const& path, std::string const& options = "",
                                              std::string const& inputOptions = "");

// The size and hash of every video packet, in order ("size hash").
std::vector<std::string> videoPacketHashes(std::string const& path);

// What ffprobe prints with these options in its flat form, as
// "streams.stream.0.codec_name" -> "pcm_s16be" (quotes removed).
std::map<std::string, std::string> ffprobeValues(std::string const& path, std::string const& options);

// One line of mediainfo's detailed listing (--Details=1): an offset in
// hexadecimal, then text indented by its depth below the top-level element:
//   "000000 Closed and Complete Header Partition Pack (124 bytes)"   depth 0
//   "000018  KAGSize:                               512 (0x00000200)" depth 1
struct MediainfoLine {
    long long offset = 0;
    std::size_t depth = 0;
    // Without the indentation and the white space at the end.
    std::string text;
    // For text of the form "Name (16 bytes)": the name and the size; -1
    // on other lines.
    std::string name;
    long long size = -1;
};

// The lines of mediainfo's detailed listing that start with an offset.
std::vector<MediainfoLine> mediainfoDetails(std::string const& path);

// MD5 of bytes, as ffmpeg prints it.
std::string md5Text(unsigned char const* bytes, std::size_t size);
