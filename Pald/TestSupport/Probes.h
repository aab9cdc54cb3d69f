// What ffprobe, ffmpeg and mediainfo read of a file, for comparing with our
// own reading.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The number of packets of the first video stream, by ffprobe; throws when
// ffprobe gives no count.
unsigned long long ffprobeVideoPacketCount(std::string const& path);

// The size and hash of every video packet, in order ("size hash"), by
// ffmpeg's framemd5 output; a failed run or a line that is not understood
// is a test failure.
std::vector<std::string> videoPacketHashes(std::string const& path);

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
