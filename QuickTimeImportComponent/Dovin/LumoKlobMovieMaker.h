// A card clip as a reference movie: video, sound and timecode tracks whose
// samples point straight into the clip file, the movie's structure kept in
// memory. The maker builds it once per cycle; referenceMovie hands the movie
// over and starts a new cycle.
#pragma once

#include "QuickTimeImportComponent/Dovin/LumoKlobWexoFileReader.h"

#include "Foundation/XMLDocument.h"
#include "QuickTime/Kit.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the movie is built from, as read from the clip.
struct KlobClipTables {
    std::string path;
    int editRateNumerator = 0;
    int editRateDenominator = 0;
    bool progressive = false;
    // The video track header's size, the "mp4v" description's width and
    // maximum bit rate.
    int trackWidth = 0;
    int trackHeight = 0;
    int codedWidth = 0;
    std::uint32_t maxBitRate = 0;
    // The video "stts" sample duration.
    std::uint32_t clipSampleDuration = 0;

    struct Picture {
        std::uint64_t offset = 0;
        std::int64_t size = 0;
        std::uint32_t flags = 0;
    };
    // In decode order, with one composition offset per sample.
    std::vector<Picture> pictures;
    std::vector<std::int32_t> compositionOffsets;

    struct SampleRun {
        std::uint32_t firstChunk = 0; // from 1
        std::uint32_t samplesPerChunk = 0;
    };
    // The first sound track, when the clip has one.
    struct Sound {
        std::uint32_t sampleRate = 0; // raw 16.16
        unsigned channels = 0;
        unsigned bitsPerSample = 0;
        std::vector<std::uint64_t> chunkOffsets;
        std::vector<SampleRun> runs;
    };
    std::optional<Sound> sound;
};

// Of an opened and indexed clip.
KlobClipTables klobClipTables(nsWexoFile::WexoFileClip const& clip, std::string const& path);

// Adds the video and (48 kHz only) sound tracks of the tables to the movie,
// its structure then stored in memory through a handle reference, which is
// answered. Failures raise the card reader's exception with the failed
// step's text.
std::shared_ptr<QuickTime::QTDataReference> addKlobReferenceTracks(QuickTime::Movie movie,
                                                                   KlobClipTables const& tables);

// The display offset of a picture in the movie: its composition offset in
// clip frames, less one frame (the first picture shows at 0), in movie time.
// For a clip whose pictures are reordered (klobReordered).
std::int64_t klobDisplayOffset(std::int32_t compositionOffset, std::uint32_t clipSampleDuration,
                               std::int32_t sampleDuration);

// Whether the clip shows its pictures in another order than it decodes
// them: their composition offsets, in whole clip frames, are not all the
// same. A clip that is not (all-intra, or without B pictures) shows each
// picture at its decode time, display offset 0. The clip sample duration
// is not 0.
bool klobReordered(std::vector<std::int32_t> const& compositionOffsets, std::uint32_t clipSampleDuration);

class LumoKlobMovieMaker {
public:
    // The maker makes its own movie.
    LumoKlobMovieMaker();
    // The maker fills this movie (none: makes its own) and never disposes of it.
    explicit LumoKlobMovieMaker(QuickTime::Movie movie);
    ~LumoKlobMovieMaker();
    LumoKlobMovieMaker(LumoKlobMovieMaker const&) = delete;
    LumoKlobMovieMaker& operator=(LumoKlobMovieMaker const&) = delete;

    void setReader(std::shared_ptr<LumoKlobWexoFileReader> reader);
    std::shared_ptr<LumoKlobWexoFileReader> const& reader() const { return reader_; }
    QuickTime::Movie movie() const { return movie_; }

    // Builds the movie unless that was done. Raises (throwString) "Exception
    // reading Ombra Wexo clip: <text>" for a failed step, "Unknown exception
    // reading Ombra Wexo clip" for any other failure but the clip's own
    // opening failure, which passes through.
    void make();
    // make, then the movie goes to the caller (inactive; the wrapper
    // disposes of it); the next make builds a new one.
    std::shared_ptr<QuickTime::QTMovie> referenceMovie();

    // The clip's metadata document: its text up to and including
    // "</NonRealTimeMeta>", white space at the start dropped; none when the
    // text is not UTF-8, has no closing tag or does not parse.
    static std::unique_ptr<Foundation::XMLDocument> nonRealtimeXML(nsWexoFile::WexoFileClip const& clip);
    static std::unique_ptr<Foundation::XMLDocument> nonRealtimeXML(std::vector<unsigned char> const& xml);
    // A timecode track from the document's LTC change table at the clip's
    // edit rate; nothing without a movie, a document or a change. The movie
    // goes on without the track when building it fails.
    void addTimecodeTrack(QuickTime::Movie movie, Foundation::XMLDocument const* document);

private:
    QuickTime::Movie movie_ = nullptr;
    std::shared_ptr<LumoKlobWexoFileReader> reader_;
    bool done_ = false;
    bool ownMovie_ = false;
};

class LumoKlobMovieMakerFactory {
public:
    static std::shared_ptr<LumoKlobMovieMaker> movieMakerWithPath(std::string const& path,
                                                                  QuickTime::Movie movie);
    static std::shared_ptr<LumoKlobMovieMaker> movieMakerWithPath(std::string const& path);
};
