// Intermediate movies for the export tests, written with our movie writer
// as an editing application renders them: one video track of a codec, mono
// sound tracks of a chosen form, an optional timecode track, and switches
// that each break one check of the movie source.
#pragma once

#include "QuickTime/Types.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class ExportSound {
    Twos,         // version 1, big-endian
    Sowt,         // version 1, little-endian
    LpcmLittle,   // version 2 'lpcm' without the big-endian flag
    LpcmBig,      // version 2 'lpcm' with it
    In24EndaZero, // version 1 'in24' with an 'enda' atom of 0 (big-endian)
    In24EndaOne,  // ... and of 1 (little-endian)
    Ima4,         // a compressed format the source refuses
};

struct ExportMovieSpec {
    QuickTime::OSType codec = QuickTime::fourCC("mx5n");
    int width = 720;
    int height = 608;
    QuickTime::TimeScale timeScale = 25;
    QuickTime::TimeValue sampleDuration = 1;
    int frames = 50;
    int soundTracks = 4;
    ExportSound sound = ExportSound::Sowt;
    unsigned bytesPerSample = 3;
    // A timecode track starting at this frame number.
    std::optional<long> timecodeStart;
    bool dropFrame = false;
    // 0: the video's time scale.
    QuickTime::TimeScale timecodeScale = 0;
    // Sound tracks this many frames long (0: as long as the video).
    int soundFrames = 0;
    // A timecode track this many frames long (0: as long as the video).
    int timecodeFrames = 0;
    // Every picture shown this many frames after it is decoded, the video
    // track starting there (as ffmpeg writes long-GOP movies).
    int shownLater = 0;
    // The video track starts this many pictures further into what its media
    // shows: pictures decoded before the first one shown.
    int origin = 0;
    // Each breaks one check.
    bool noVideo = false;
    bool stereoTrack = false;
    bool rate44100 = false;
    bool twoSoundDescriptions = false;
    QuickTime::OSType secondVideoCodec = 0;
    std::optional<ExportSound> lastTrackSound;
    unsigned lastTrackBytesPerSample = 0;
    // The sample durations do not divide the media's duration.
    bool unevenSamples = false;
    // A D-10 frame whose KLV length claims this many bytes past its sample.
    std::optional<int> d10LengthPastSample;
    // The pictures: frame number to sample bytes (empty: made here).
    std::function<std::vector<std::uint8_t>(int)> picture;
};

// The D-10 sample of a frame: one KLV item with the 20-byte header (byte 16
// 0x83, then a 3-byte length) around a picture that starts with a sequence
// header.
std::vector<std::uint8_t> d10Sample(int frame, std::size_t valueSize = 1200);
// The same around a picture of ffmpeg's (fixture export_d10_625.m2v, ten
// pictures, taken in turn).
std::vector<std::uint8_t> d10FixtureSample(int frame);

// The PCM sample of a track at an index, as the sound tracks hold it in
// little-endian order (24 bits in bytes 0-2, 16 bits in bytes 0-1).
std::uint32_t exportSoundSample(int track, long index, unsigned bytesPerSample);

void makeExportMovie(ExportMovieSpec const& spec, std::string const& path);

// The movies the export refuses at its movie check, each by one change of
// the usual spec, with the sentence a user reads for it at every entry
// point (the run's message, outpost-export, the server's alert).
struct RefusedExportMovie {
    char const* name;
    std::function<void(ExportMovieSpec&)> change;
    char const* sentence;
};
std::vector<RefusedExportMovie> const& refusedExportMovies();
