// The output side of a conversion: one storage per movie file. It owns the
// movie being built, the file and the media writers made on it, and it
// finishes the file by appending the movie atom and setting the size of the
// media-data atom that opens the file.
//
// The file: a 16-byte 'mdat' header of the extended size form (size field
// 1, "mdat", a 64-bit size that is 0 until the file is finished and then
// covers everything up to the movie atom), zeros up to byte 4080, the
// media data from byte 4080 on, then the movie atom.
//
// The plain storage lets the movie layer write every sample into the file
// through the media's file reference. The chunked storage is handed whole
// chunks by its writers, appends each with one write (its padding to the
// alignment included, the chunk's pieces not copied), and the movie only
// records where the samples lie: until the file is finished its media point
// at an in-memory reference, then at the file itself.
//
// A storage and its writers are used by one thread at a time.
#pragma once

#include "ConverterLibrary/LumoMovieProviders.h"

#include "QuickTime/Kit.h"
#include "QuickTime/Movies.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class MXFMedia;
class MXFMovieStorage;

// Makes the writer of a new media of a storage: MXFMedia::make<Writer>.
using MXFMediaClass = std::shared_ptr<MXFMedia> (*)(QuickTime::Media media,
                                                    std::shared_ptr<MXFMovieStorage> const& storage,
                                                    int sampleDuration);

// The header of the media-data atom in the extended size form.
struct MovieDataAtom {
    std::uint64_t size = 0;
    // Size field 1, "mdat", the size; big-endian.
    std::array<std::uint8_t, 16> bytes() const;
};

// Where the media data of a converted movie starts.
inline constexpr std::int64_t MovieDataStart = 4080;

// The path with the extension "mov": unchanged when its extension is
// exactly that, else with its extension (if any) replaced.
std::string makeDotMovPath(std::string const& path);

class MXFMovieStorage : public std::enable_shared_from_this<MXFMovieStorage> {
public:
    // Creates the movie and the file with its header. Raises (throwString)
    // "Failed to write movie header" when the file cannot be written. The
    // provider is not owned and must outlive the storage.
    MXFMovieStorage(std::string const& path, LumoMovieInfoProvider* provider);
    // Closes the storage when that was not done; a failure is logged.
    virtual ~MXFMovieStorage();
    MXFMovieStorage(MXFMovieStorage const&) = delete;
    MXFMovieStorage& operator=(MXFMovieStorage const&) = delete;

    // A new track with its media and writer. Failures raise the conversion
    // exception with the movie layer's status ("NewMovieTrack (Video)",
    // "NewTrackMedia (VideoMediaType)" and the like).
    std::shared_ptr<MXFMedia> createVideoMediaOfWidth(int width, int height, int timescale, int sampleDuration,
                                                      MXFMediaClass writerClass);
    // The media's time scale is the sample rate.
    std::shared_ptr<MXFMedia> createSoundMediaOfSampleRate(int sampleRate, MXFMediaClass writerClass);
    // The timecode track has no size, whatever the video's.
    std::shared_ptr<MXFMedia> createTimecodeWithTimescale(int timescale, MXFMediaClass writerClass);
    std::shared_ptr<MXFMedia> createTimecodeWithTimescale(int timescale, int videoWidth, int videoHeight,
                                                          MXFMediaClass writerClass);

    // Begins and ends the media edits of every writer (ending flushes them);
    // removes the tracks whose media stayed empty.
    void beginEditingSession();
    void endEditingSession();
    void trimEmptyTracks();
    // The chunked storage closes its file here: no chunk comes after this.
    virtual void updateMovieStorage();
    // Appends a chunk and zeros up to the next multiple of the alignment.
    // The plain storage takes none: it raises "-writeChunk:alignment: called
    // on non-chunked storage object".
    void writeChunk(std::span<std::uint8_t const> chunk, unsigned long alignment);
    // The same for a chunk given as its pieces in order.
    virtual void writeChunkPieces(std::vector<std::span<std::uint8_t const>> const& chunk, unsigned long alignment);
    // Releases the writers, points every media at the file, appends the
    // movie atom, sets the header's size and disposes of the movie. A second
    // call does nothing. Raises the conversion exception ("FSOpenFork failed
    // while updating movie atom" -43 when the file is gone,
    // "PutMovieIntoDataFork64 failed while updating movie atom", "FSWriteFork
    // failed while updating movie atom"); the movie is disposed all the same.
    virtual void closeMovieStorage();

    QuickTime::Movie movie() const { return movie_; }
    // The output file's data reference.
    std::shared_ptr<QuickTime::QTDataReference> const& dataReference() const { return dataReference_; }
    std::string const& path() const { return path_; }
    std::vector<std::shared_ptr<MXFMedia>> const& media() const { return media_; }
    LumoMovieInfoProvider* provider() const { return infoProvider_; }
    // Where the next chunk lands.
    std::int64_t offset() const { return offset_; }
    // What the media of this storage are made on: the file's reference here.
    virtual std::shared_ptr<QuickTime::QTDataReference> mediaDataReference();
    // Closing has begun: the movie is gone or going, and writers released
    // from now on drop what they still hold.
    bool isClosed() const { return closed_; }

protected:
    // With `keepFile`, the file the header was written through stays open
    // for the chunks (file_).
    MXFMovieStorage(std::string const& path, LumoMovieInfoProvider* provider, bool keepFile);

    int file_ = -1;
    std::int64_t offset_ = 0;

private:
    std::shared_ptr<MXFMedia> createMedia(QuickTime::Fixed width, QuickTime::Fixed height, short volume,
                                          QuickTime::OSType mediaType, int timescale, int sampleDuration,
                                          MXFMediaClass writerClass, char const* trackStep, char const* mediaStep);
    void finishFile();

    QuickTime::Movie movie_ = nullptr;
    std::shared_ptr<QuickTime::QTDataReference> dataReference_;
    std::string path_;
    std::vector<std::shared_ptr<MXFMedia>> media_;
    LumoMovieInfoProvider* infoProvider_;
    bool closed_ = false;
};

class MXFChunkedMovieStorage : public MXFMovieStorage {
public:
    // The file stays open for the chunks until updateMovieStorage.
    MXFChunkedMovieStorage(std::string const& path, LumoMovieInfoProvider* provider);
    ~MXFChunkedMovieStorage() override;

    void updateMovieStorage() override;
    // Raises (throwString) the localised "<not localized - The clip could
    // not be imported. There may be insufficient disk space.>" when the
    // chunk cannot be written whole; the offset then stays where it was.
    void writeChunkPieces(std::vector<std::span<std::uint8_t const>> const& chunk, unsigned long alignment) override;
    void closeMovieStorage() override;
    void closeEssenceHandle();
    // An in-memory reference, made on first use.
    std::shared_ptr<QuickTime::QTDataReference> mediaDataReference() override;

private:
    std::shared_ptr<QuickTime::QTDataReference> mediaDataReference_;
};

class MXFMovieStorageFactory {
public:
    // A storage for the ".mov" form of the path: chunked when the provider
    // wants chunked storage.
    static std::shared_ptr<MXFMovieStorage> storageWithPath(std::string const& path, LumoMovieInfoProvider* provider);
};
