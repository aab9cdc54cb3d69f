// The memory a long reference movie takes in the movie model, and the time
// to build and write it: a million long-GOP pictures at 29.97 of varying
// size, each a sample reference into an interleaved file, and eight sound
// tracks of one reference per edit unit (1602 or 1601 frames of 24 bits), all
// added in sample tables of 20000 entries as the index movie maker adds them.
//
//   quicktime_model [pictures [output]]
//
// Prints the heap the model holds (malloc's count of bytes in use), what the
// sample tables report of themselves, and the size and writing time of the
// movie atom.
#include "QuickTime/QuickTime.h"
#include "QuickTime/Model.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace QuickTime;

namespace {

// Sizes the per-track vectors as well as the loops, so tracks, media, totals, tables and
// description IDs share one index.
constexpr int soundTracks = 8;
// Pictures per round of building: each round makes one picture table and one sound table per
// track, so the default million takes 50 rounds.
constexpr long batch = 20000;
// In units of the 2997 time scale: 2997 / 100 gives 29.97 pictures a second.
constexpr TimeValue pictureDuration = 100;

// Only the difference between two calls is used, which leaves out what the process held before
// building.
std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The caller owns the handle. It starts cleared, so the fields not set here are zero.
Handle imageDescription()
{
    Handle const handle = NewHandleClear(sizeof(ImageDescription));
    auto& d = *reinterpret_cast<ImageDescription*>(*handle);
    d.idSize = sizeof(ImageDescription);
    d.cType = fourCC("xdv2");
    // Data references count from 1; this is the one each media is created with.
    d.dataRefIndex = 1;
    d.width = 1920;
    d.height = 1080;
    d.depth = 24;
    d.clutID = -1;
    return handle;
}

// Packed signed 24-bit mono at 48000 Hz: one frame a packet and 3 bytes a frame, the same 3 bytes
// that the sound references give as sample size. The caller disposes of the handle.
SoundDescriptionHandle soundDescription()
{
    AudioStreamBasicDescription const format{48000, kAudioFormatLinearPCM,
                                             kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked, 3, 1, 3, 1,
                                             24, 0};
    SoundDescriptionHandle handle = nullptr;
    QTSoundDescriptionCreate(&format, nullptr, 0, nullptr, 0, kQTSoundDescriptionKind_Movie_Version2, &handle);
    (**handle).dataRefIndex = 1;
    return handle;
}

} // namespace

int main(int argc, char** argv)
{
    long const pictures = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::string const output = argc > 2 ? argv[2] : "/tmp/quicktime_model_bench.mov";
    // The fixed seed gives the same picture sizes in every run, so that runs can be compared.
    std::mt19937 random(1);

    // Read before anything of the movie exists, so the later difference also takes in the small
    // handles made along with it.
    std::size_t const heapBefore = heapInUse();
    auto const buildStart = std::chrono::steady_clock::now();
    Movie const movie = NewMovie(0);
    // The same scale as the picture media, so a picture lasts exactly 100 units in both.
    SetMovieTimeScale(movie, 2997);
    std::vector<std::uint8_t> const alias = NewAliasRecord("/media/clip.mxf");
    Handle const dataRef = NewHandleWithBytes(alias.data(), static_cast<Size>(alias.size()));

    Track const video = NewMovieTrack(movie, IntToFixed(1920), IntToFixed(1080), 0);
    Media const pictureMedia = NewTrackMedia(video, VideoMediaType, 2997, dataRef, AliasDataHandlerSubType);
    std::vector<Track> soundTrack;
    std::vector<Media> soundMedia;
    for (int t = 0; t < soundTracks; ++t) {
        soundTrack.push_back(NewMovieTrack(movie, 0, 0, 0x100));
        soundMedia.push_back(NewTrackMedia(soundTrack.back(), SoundMediaType, 48000, dataRef, AliasDataHandlerSubType));
    }
    Handle const picture = imageDescription();
    SoundDescriptionHandle const sound = soundDescription();

    // Edit unit n: the picture, then eight sound elements, each with its
    // key and length before it.
    constexpr int cadence[5] = {1602, 1601, 1602, 1601, 1602};
    // The running position in the imagined media file, which is never opened here. It needs 64
    // bits: an edit unit averages about 200 kB, so a million of them reach some 200 GB.
    std::uint64_t offset = 65536;
    // Samples inserted so far per track, which is also the media time where the track's next batch
    // begins.
    std::vector<std::int64_t> soundTotal(soundTracks, 0);
    for (long first = 0; first < pictures; first += batch) {
        // The last batch may be short: 50000 pictures go in as 20000, 20000 and 10000.
        long const last = std::min(pictures, first + batch);
        QTMutableSampleTableRef pictureTable = nullptr;
        QTSampleTableCreateMutable(kCFAllocatorDefault, 2997, nullptr, &pictureTable);
        QTSampleDescriptionID pictureID = 0;
        QTSampleTableAddSampleDescription(pictureTable, reinterpret_cast<SampleDescriptionHandle>(picture), 0,
                                          &pictureID);
        std::vector<QTMutableSampleTableRef> soundTables(soundTracks);
        std::vector<QTSampleDescriptionID> soundIDs(soundTracks);
        for (int t = 0; t < soundTracks; ++t) {
            QTSampleTableCreateMutable(kCFAllocatorDefault, 2997, nullptr, &soundTables[t]);
            QTSampleTableAddSampleDescription(soundTables[t], reinterpret_cast<SampleDescriptionHandle>(sound), 0,
                                              &soundIDs[t]);
        }
        for (long n = first; n < last; ++n) {
            // I B B P B B ... in groups of 15: sizes, display offsets and
            // flags as the long-GOP pictures get them.
            long const inGop = n % 15;
            // Within a group, 0 is the intra picture, 3, 6, 9 and 12 are predicted, and the other
            // ten are bidirectional.
            bool const intra = inGop == 0;
            bool const bidirectional = inGop % 3 != 0;
            std::uint64_t const size = intra ? 500000 + random() % 50000 : bidirectional ? 80000 + random() % 40000
                                                                                          : 200000 + random() % 60000;
            // Pictures are added in decode order, and the offset moves each to its display time.
            // The first four decode at 0, 100, 200 and 300 and display at 200, 0, 100 and 500; the
            // next two B pictures fill 300 and 400. Each display time is thus taken once.
            TimeValue64 const displayOffset = intra || !bidirectional ? 200 : -100;
            MediaSampleFlags const flags = intra ? 0x40000000u : bidirectional ? 0x08000001u : 0x40000001u;
            // The reference points past the 20 bytes before the picture, and the offset then
            // advances over both.
            QTSampleTableAddSampleReferences(pictureTable, static_cast<SInt64>(offset + 20), size, pictureDuration,
                                             displayOffset, 1, flags, pictureID, nullptr);
            offset += 20 + size;
            // Five units hold 8008 sound frames, which at 48000 Hz matches five pictures at 29.97.
            int const frames = cadence[n % 5];
            for (int t = 0; t < soundTracks; ++t) {
                // One call describes a whole run of adjoining 3-byte samples, each lasting 1. With
                // 1602 frames the run is 4806 bytes, and the offset moves on by 4830.
                QTSampleTableAddSampleReferences(soundTables[t], static_cast<SInt64>(offset + 24), 3, 1, 0, frames, 0,
                                                 soundIDs[t], nullptr);
                offset += 24 + static_cast<std::uint64_t>(frames) * 3;
            }
        }
        // Must be read before the table is added: the old duration is where this batch starts, and
        // the growth is its length. The second batch starts at 2000000.
        TimeValue64 const videoStart = GetMediaDecodeDuration(pictureMedia);
        AddSampleTableToMedia(pictureMedia, pictureTable, 1, QTSampleTableGetNumberOfSamples(pictureTable), nullptr);
        // A track start of -1 appends at the track's end, so the batches follow each other without
        // a gap.
        InsertMediaIntoTrack(video, -1, static_cast<TimeValue>(videoStart),
                             static_cast<TimeValue>(GetMediaDecodeDuration(pictureMedia) - videoStart), fixed1);
        QTSampleTableRelease(pictureTable);
        for (int t = 0; t < soundTracks; ++t) {
            SInt64 const count = QTSampleTableGetNumberOfSamples(soundTables[t]);
            AddSampleTableToMedia(soundMedia[t], soundTables[t], 1, count, nullptr);
            // After a million pictures a track holds 1601600000 samples, which still fits the
            // 32-bit TimeValue.
            InsertMediaIntoTrack(soundTrack[t], -1, static_cast<TimeValue>(soundTotal[t]), static_cast<TimeValue>(count),
                                 fixed1);
            soundTotal[t] += count;
            QTSampleTableRelease(soundTables[t]);
        }
    }
    double const buildSeconds = secondsSince(buildStart);
    // Read after every batch has released its own tables, but before the descriptions and the data
    // reference are disposed of.
    std::size_t const heapAfter = heapInUse();
    std::size_t tables = pictureMedia->samples.memoryBytes();
    for (Media const media : soundMedia)
        tables += media->samples.memoryBytes();

    int const file = ::open(output.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    auto const writeStart = std::chrono::steady_clock::now();
    OSErr const status = PutMovieIntoDataFork64(movie, file, 0, 0);
    double const writeSeconds = secondsSince(writeStart);
    // The file was truncated on opening, so its end gives the size of what was written.
    off_t const written = ::lseek(file, 0, SEEK_END);
    ::close(file);
    // The output is deleted even when it was named on the command line; only its size and writing
    // time are kept.
    std::remove(output.c_str());

    // The first track's total stands for all, since each track gets the same frame count per edit
    // unit.
    std::printf("movie model: %ld pictures + %d sound tracks (%lld sound samples each)\n", pictures, soundTracks,
                static_cast<long long>(soundTotal[0]));
    std::printf("  heap held by the model: %.1f MB (sample tables: %.1f MB)\n", (heapAfter - heapBefore) / 1e6,
                tables / 1e6);
    std::printf("  built in %.2f s; movie atom %.1f MB written in %.2f s (status %d)\n", buildSeconds, written / 1e6,
                writeSeconds, status);
    DisposeHandle(picture);
    DisposeHandle(reinterpret_cast<Handle>(sound));
    DisposeHandle(dataRef);
    DisposeMovie(movie);
    return status == noErr ? 0 : 1;
}
