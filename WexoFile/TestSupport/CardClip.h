// Card clip files for tests and benchmarks: ffmpeg makes the essence (MPEG-2
// long GOP pictures, 16-bit big-endian PCM per sound track; cached in the
// build tree), and a small box writer lays it out as a card clip: "ftyp";
// "moov" with "mvhd", a video "trak" (tkhd flags 7, edts/elst, mdhd, hdlr
// 'vide', vmhd, dinf, stbl with an "mp4v" description and its "esds", stts,
// ctts, stss, sdtp from the pictures' coding types, stsc, stsz, stco), one
// sound "trak" per track ('twos'), "meta" (hdlr, "xml " with the clip's
// metadata document); "mdat" with the video and sound chunks.
//
// The returned CardClip records where everything was put, so that tests
// compare a reader's answers with what the file holds.
#pragma once

#include "KLV/Identifiers.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct CardSoundTrack {
    unsigned channels = 2;
    unsigned sampleRate = 48000;
};

struct CardClipSpec {
    unsigned width = 1920;
    unsigned height = 1080;
    // The frame rate as ffmpeg takes it, and the media time scale and sample
    // duration that stand for it in the file.
    unsigned rateNumerator = 30000;
    unsigned rateDenominator = 1001;
    bool interlaced = true;
    // -b:v and -maxrate, in Mb/s; also the description's maximum bit rate.
    unsigned megabitsPerSecond = 35;
    unsigned frames = 45;
    unsigned gop = 15;
    std::vector<CardSoundTrack> sound{CardSoundTrack{}};
    // Sample-to-chunk runs (first chunk from 1, samples per chunk) of every
    // track; empty: one chunk per GOP.
    std::vector<std::pair<unsigned, unsigned>> chunkRuns;
    // The tables describe this many frames (0: the essence's own), the
    // chunks past the essence's repeating its chunks: a long clip over a
    // short "mdat".
    unsigned tableFrames = 0;
    // Descriptor lengths in the "esds" of four bytes instead of one.
    bool longDescriptorLengths = false;
    bool mdatFirst = false;

    // The metadata document: written from these values unless `document`
    // is given, whose bytes are stored as they stand.
    std::optional<std::string> document;
    std::wstring formatFps = L"59.94i";
    // The first LTC value (frames, seconds, minutes, hours in BCD; bit 6 of
    // the frames byte is the drop-frame flag); none: no LTC change table.
    std::optional<std::array<unsigned char, 4>> startLtc = std::array<unsigned char, 4>{0x00, 0x00, 0x00, 0x01};
    unsigned tcFps = 30;
    bool withUmid = true;
    // Bytes after the closing tag, as cameras pad the box.
    std::string documentPadding = "\n\n  ";
};

struct CardPicture {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    char type = 'I';
    std::int64_t displayIndex = 0;
};

struct CardClip {
    std::string path;
    CardClipSpec spec;
    // Decode order, as the tables describe them (tableFrames of them).
    std::vector<CardPicture> pictures;
    std::vector<std::uint64_t> videoChunkOffsets;
    // Per sound track.
    std::vector<std::vector<std::uint64_t>> soundChunkOffsets;
    // Per sound track: its big-endian interleaved samples as ffmpeg made
    // them (the essence's frames only).
    std::vector<std::vector<unsigned char>> pcm;
    // The media time scale and sample duration of the video track; the
    // composition offset shift (frames) that the edit list removes.
    unsigned timeScale = 0;
    unsigned sampleDuration = 0;
    unsigned shift = 0;
    UMID umid{UMID::Basic};
    // The bytes of the "xml " box after its version and flags.
    std::vector<unsigned char> document;
};

// Makes the clip at `path`; throws std::runtime_error when ffmpeg fails.
CardClip makeCardClip(CardClipSpec const& spec, std::string const& path);

// The metadata document that makeCardClip stores for these options (their
// `document` when given), with this UMID and duration.
std::vector<unsigned char> cardMetadataDocument(CardClipSpec const& spec, UMID const& umid, unsigned frames);

// The dependency byte of a picture type ('I', 'P', 'B').
unsigned char cardDependencyByte(char type);
