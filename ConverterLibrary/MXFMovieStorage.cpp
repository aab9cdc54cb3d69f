/*
 * Lays out a movie file as a media-data atom from its first byte, with the movie atom behind it.
 * The constructor writes a header of size zero, createMedia adds a track and media and hands them
 * to a writer, and closing appends the movie atom and puts the real size into the header. In the
 * plain storage the movie layer writes samples through the file's data reference. The chunked
 * storage keeps its own descriptor, appends padded chunks at offset_, and gives its media an
 * in-memory reference until the close. Chunks must be written before the editing session ends or
 * empty tracks are trimmed, since both close that descriptor.
 */
#include "ConverterLibrary/MXFMovieStorage.h"

#include "ConverterLibrary/EngineSupport.h"
#include "ConverterLibrary/LumoExtensions.h"
#include "ConverterLibrary/LumoMovieUtilities.h"
#include "ConverterLibrary/MXFMedia.h"
#include "Foundation/PathStrings.h"

#include "Foundation/Bundle.h"
#include "Foundation/Exception.h"

#include "QuickTime/Environment.h"
#include "QuickTime/Model.h"
#include "QuickTime/MovieFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

using namespace QuickTime;

namespace {

// No write goes past the next multiple of this in the file. The page cache
// takes a long write in blocks of pages as large as the write allows, and a
// write of 2 MiB or more in blocks of 2 MiB, whose allocation can cost many
// times what the same pages cost in smaller blocks (where the memory was
// handed back to a virtual machine's host, which gives it again page by page
// as the block is cleared: one HD conversion in three, whose 3 MB chunks got
// such blocks, took three times as long). A few more calls cost next to
// nothing.
constexpr off_t LongestWrite = off_t{1} << 20;

// Writes every byte of the pieces at the offset, going on after short
// writes; false (errno set) when the file takes no more.
bool writeAllAt(int file, std::vector<iovec> pieces, off_t offset)
{
    std::vector<iovec> call;
    std::size_t first = 0;
    for (;;) {
        // Finished and empty pieces are passed over first, so that a call carries at least one
        // byte and a result of zero can only mean that the file takes nothing more.
        while (first < pieces.size() && pieces[first].iov_len == 0)
            ++first;
        if (first == pieces.size())
            return true;
        // Bytes left up to the next 1 MiB boundary: at offset 1,000,000 this is 48,576, and at a
        // boundary it is the full 1,048,576. It is never zero, so the loop below gathers at least
        // one piece.
        auto budget = static_cast<std::size_t>(LongestWrite - offset % LongestWrite);
        call.clear();
        for (std::size_t i = first; i < pieces.size() && budget > 0 && call.size() < IOV_MAX; ++i) {
            std::size_t const take = std::min(pieces[i].iov_len, budget);
            call.push_back(iovec{pieces[i].iov_base, take});
            budget -= take;
        }
        ssize_t written = ::pwritev(file, call.data(), static_cast<int>(call.size()), offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write of nothing leaves errno as it was, and callers turn errno into a status, so one
        // is set here.
        if (written == 0) {
            errno = EIO;
            return false;
        }
        offset += written;
        // Moves past what was written, which may end inside a piece. With pieces of 100 and 50
        // bytes and 120 written, the first is dropped and the second goes on 20 bytes further with
        // 30 left. The pieces are the function's own copy, so the caller's are not changed.
        while (first < pieces.size() && static_cast<std::size_t>(written) >= pieces[first].iov_len) {
            written -= static_cast<ssize_t>(pieces[first].iov_len);
            ++first;
        }
        if (first < pieces.size()) {
            pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + written;
            pieces[first].iov_len -= static_cast<std::size_t>(written);
        }
    }
}

// Owns an open descriptor and closes it on every way out of a scope, exceptions included. Copying
// is ruled out because two owners would close the same number twice.
class FileCloser {
public:
    explicit FileCloser(int file) : file_(file) {}
    ~FileCloser() { ::close(file_); }
    FileCloser(FileCloser const&) = delete;
    FileCloser& operator=(FileCloser const&) = delete;

private:
    int file_;
};

[[noreturn]] void raiseStatus(long status, char const* step)
{
    Pald::throwMovieConversionException(status, step);
}

// Must directly follow the movie call it judges, as another call in between could replace the
// error that GetMoviesError answers.
void raiseMoviesError(char const* step)
{
    OSErr const error = GetMoviesError();
    if (error != noErr)
        raiseStatus(error, step);
}

} // namespace

// A 32-bit size of 1 says that the real size follows the type as 64 bits, most significant byte
// first. A size of 0x1234 puts 0x12 into byte 14 and 0x34 into byte 15. The long form is used for
// small files too, so the header keeps its 16 bytes when the size is filled in at the close.
std::array<std::uint8_t, 16> MovieDataAtom::bytes() const
{
    std::array<std::uint8_t, 16> bytes{0, 0, 0, 1, 'm', 'd', 'a', 't'};
    for (int i = 0; i < 8; ++i)
        bytes[8 + i] = static_cast<std::uint8_t>(size >> (56 - 8 * i));
    return bytes;
}

// A path that already ends in "mov" stays as it is; otherwise the extension is replaced, not added
// to, so "clip.mxf" becomes "clip.mov".
std::string makeDotMovPath(std::string const& path)
{
    if (PathStrings::pathExtension(path) == "mov")
        return path;
    return PathStrings::appendingPathExtension(PathStrings::deletingPathExtension(path), "mov");
}

// ---- plain storage -----------------------------------------------------------

MXFMovieStorage::MXFMovieStorage(std::string const& path, LumoMovieInfoProvider* provider)
    : MXFMovieStorage(path, provider, false)
{
}

MXFMovieStorage::MXFMovieStorage(std::string const& path, LumoMovieInfoProvider* provider, bool keepFile)
    : path_(path), infoProvider_(provider)
{
    dataReference_ = QTDataReference::dataReferenceWithReferenceToFile(path_);
    movie_ = NewMovie(0);
    // The header: the 16 bytes of an empty media-data atom, then zeros up to
    // where the media data starts.
    std::vector<std::uint8_t> header(MovieDataStart, 0);
    std::array<std::uint8_t, 16> const atom = MovieDataAtom{0}.bytes();
    std::copy(atom.begin(), atom.end(), header.begin());
    // An existing file at the path is emptied.
    int const file = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool const written = file >= 0 && writeAllAt(file, {iovec{header.data(), header.size()}}, 0);
    if (!written || movie_ == nullptr || !dataReference_) {
        // The destructor does not run for an object whose constructor throws, so whatever was made
        // up to here is released by hand.
        if (file >= 0)
            ::close(file);
        if (movie_ != nullptr)
            DisposeMovie(movie_);
        LumoExtensions::throwString("Failed to write movie header");
    }
    // The chunked storage goes on writing through this descriptor; the plain one leaves the file
    // to the movie layer.
    if (keepFile)
        file_ = file;
    else
        ::close(file);
    offset_ = MovieDataStart;
}

MXFMovieStorage::~MXFMovieStorage()
{
    // An exception leaving a destructor would end the program, so a failed close is only logged.
    // After an earlier close this call finds no movie and leaves the file alone.
    try {
        MXFMovieStorage::closeMovieStorage();
    } catch (std::exception const& failure) {
        Foundation::log("Closing the movie storage of %s failed: %s", path_.c_str(), failure.what());
    }
    // The chunked storage has closed its descriptor and set it to -1 by now, so it is not closed a
    // second time.
    if (file_ >= 0)
        ::close(file_);
}

std::shared_ptr<MXFMedia> MXFMovieStorage::createMedia(Fixed width, Fixed height, short volume, OSType mediaType,
                                                       int timescale, int sampleDuration, MXFMediaClass writerClass,
                                                       char const* trackStep, char const* mediaStep)
{
    QuickTime::Track const track = NewMovieTrack(movie_, width, height, volume);
    raiseMoviesError(trackStep);
    // Decides where the media looks for its samples: in the movie file for the plain storage, in a
    // memory handle for the chunked one.
    std::shared_ptr<QTDataReference> const reference = mediaDataReference();
    Media const media = NewTrackMedia(track, mediaType, timescale, reference ? reference->dataRef() : nullptr,
                                      reference ? LumoExtensions::stringToOSType(reference->dataRefType()) : 0);
    raiseMoviesError(mediaStep);
    // shared_from_this needs a storage that is owned by a shared_ptr, as the factory makes it. The
    // storage holds its writers strongly and they hold it weakly, so the two do not keep each
    // other alive.
    std::shared_ptr<MXFMedia> writer = writerClass(media, shared_from_this(), sampleDuration);
    if (writer)
        media_.push_back(writer);
    return writer;
}

std::shared_ptr<MXFMedia> MXFMovieStorage::createVideoMediaOfWidth(int width, int height, int timescale,
                                                                   int sampleDuration, MXFMediaClass writerClass)
{
    return createMedia(IntToFixed(width), IntToFixed(height), 0, VideoMediaType, timescale, sampleDuration,
                       writerClass, "NewMovieTrack (Video)", "NewTrackMedia (VideoMediaType)");
}

// The sample rate is the time scale, so one sound frame lasts one unit: at 48,000 a second is
// 48,000 units. The volume 0x0100 is 1.0 in 8.8 fixed point.
std::shared_ptr<MXFMedia> MXFMovieStorage::createSoundMediaOfSampleRate(int sampleRate, MXFMediaClass writerClass)
{
    return createMedia(0, 0, 0x0100, SoundMediaType, sampleRate, 0, writerClass, "NewMovieTrack (Sound)",
                       "NewTrackMedia (SoundMediaType)");
}

std::shared_ptr<MXFMedia> MXFMovieStorage::createTimecodeWithTimescale(int timescale, MXFMediaClass writerClass)
{
    return createTimecodeWithTimescale(timescale, 0, 0, writerClass);
}

// The two unnamed numbers are ignored, so both overloads make the same track.
std::shared_ptr<MXFMedia> MXFMovieStorage::createTimecodeWithTimescale(int timescale, int, int,
                                                                       MXFMediaClass writerClass)
{
    return createMedia(0, 0, 0, TimeCodeMediaType, timescale, 0, writerClass, "NewMovieTrack (Timecode)",
                       "NewTrackMedia (TimeCodeMediaType)");
}

void MXFMovieStorage::beginEditingSession()
{
    for (auto const& writer : media_)
        writer->beginMediaEdits();
}

void MXFMovieStorage::endEditingSession()
{
    for (auto const& writer : media_)
        writer->endMediaEdits();
    // Comes after the writers have ended their edits: in the chunked storage it closes the file,
    // and a chunk written later would fail.
    updateMovieStorage();
}

void MXFMovieStorage::trimEmptyTracks()
{
    for (auto const& writer : media_)
        writer->trimEmptyTracks();
    updateMovieStorage();
}

void MXFMovieStorage::updateMovieStorage() {}

void MXFMovieStorage::writeChunk(std::span<std::uint8_t const> chunk, unsigned long alignment)
{
    writeChunkPieces({chunk}, alignment);
}

void MXFMovieStorage::writeChunkPieces(std::vector<std::span<std::uint8_t const>> const&, unsigned long)
{
    LumoExtensions::throwString("-writeChunk:alignment: called on non-chunked storage object");
}

std::shared_ptr<QTDataReference> MXFMovieStorage::mediaDataReference()
{
    return dataReference_;
}

void MXFMovieStorage::closeMovieStorage()
{
    closed_ = true;
    // Writers released here see the storage closed and keep away from it.
    std::vector<std::shared_ptr<MXFMedia>> writers;
    // The writers are moved out first, so that media_ is already empty while they are being
    // destroyed. One that is also held elsewhere lives on, but finds the storage closed.
    writers.swap(media_);
    writers.clear();
    if (movie_ == nullptr)
        return;
    // The failure is kept until the movie is disposed of and movie_ is null. A close that failed
    // is therefore not tried again by a second call or by the destructor.
    std::exception_ptr failure;
    try {
        finishFile();
    } catch (...) {
        failure = std::current_exception();
    }
    DisposeMovie(movie_);
    movie_ = nullptr;
    if (failure)
        std::rethrow_exception(failure);
}

void MXFMovieStorage::finishFile()
{
    // The chunked movie's media pointed at memory until now; their samples
    // lie in this file.
    LumoMovieUtilities::setMovie(movie_, *dataReference_, 0);
    // A file that is gone cannot be finished: that is a failure of the
    // conversion, not a movie left without its movie atom.
    int const file = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (file < 0)
        raiseStatus(detail::statusOfErrno(errno), "FSOpenFork failed while updating movie atom");
    FileCloser const closer(file);
    struct stat info {};
    if (::fstat(file, &info) != 0)
        raiseStatus(detail::statusOfErrno(errno), "FSOpenFork failed while updating movie atom");
    // Taken before the movie atom is added, because this length serves twice. In a file of
    // 10,000,000 bytes the movie atom goes to offset 10,000,000, and the media-data atom, which
    // starts at 0 and counts its own header, gets the size 10,000,000.
    std::uint64_t const size = static_cast<std::uint64_t>(info.st_size);
    OSErr const status = PutMovieIntoDataFork64(movie_, file, static_cast<SInt64>(size), 0);
    if (status != noErr)
        raiseStatus(status, "PutMovieIntoDataFork64 failed while updating movie atom");
    std::array<std::uint8_t, 16> atom = MovieDataAtom{size}.bytes();
    if (!writeAllAt(file, {iovec{atom.data(), atom.size()}}, 0))
        raiseStatus(detail::statusOfErrno(errno), "FSWriteFork failed while updating movie atom");
}

// ---- chunked storage ---------------------------------------------------------

MXFChunkedMovieStorage::MXFChunkedMovieStorage(std::string const& path, LumoMovieInfoProvider* provider)
    : MXFMovieStorage(path, provider, true)
{
}

MXFChunkedMovieStorage::~MXFChunkedMovieStorage()
{
    // Closes here because the base destructor can no longer reach this class's version. The base
    // then finds no movie and has nothing left to finish.
    try {
        MXFChunkedMovieStorage::closeMovieStorage();
    } catch (std::exception const& failure) {
        Foundation::log("Closing the movie storage of %s failed: %s", path().c_str(), failure.what());
    }
}

void MXFChunkedMovieStorage::updateMovieStorage()
{
    closeEssenceHandle();
    MXFMovieStorage::updateMovieStorage();
}

void MXFChunkedMovieStorage::closeEssenceHandle()
{
    if (file_ >= 0)
        ::close(file_);
    // Marks the descriptor as gone, so that closing again does nothing and a later chunk is
    // refused.
    file_ = -1;
}

void MXFChunkedMovieStorage::writeChunkPieces(std::vector<std::span<std::uint8_t const>> const& chunk,
                                              unsigned long alignment)
{
    std::uint64_t length = 0;
    for (std::span<std::uint8_t const> const piece : chunk)
        length += piece.size();
    // Rounds up to a multiple of the alignment: 1000 bytes at 512 become 1024, with 24 zeros,
    // while 1024 stay 1024. An alignment of 0 means no padding.
    std::uint64_t const padded = alignment == 0 ? length : (length + alignment - 1) / alignment * alignment;
    // An empty chunk returns before the descriptor is looked at, so it raises nothing even after
    // the file was closed.
    if (padded == 0)
        return;
    // The padding comes from a block of zeros of its own, so that nothing
    // past the chunk's bytes is read.
    static std::array<std::uint8_t const, 4096> const zeros{};
    // Declared out here because the pieces point into it until the write is done. Padding is
    // shorter than the alignment, so at 512 the fixed block is enough.
    std::vector<std::uint8_t> moreZeros;
    std::uint64_t const padding = padded - length;
    std::vector<iovec> pieces;
    pieces.reserve(chunk.size() + 1);
    for (std::span<std::uint8_t const> const piece : chunk)
        if (!piece.empty())
            pieces.push_back(iovec{const_cast<std::uint8_t*>(piece.data()), piece.size()});
    if (padding > zeros.size()) {
        moreZeros.resize(padding);
        pieces.push_back(iovec{moreZeros.data(), padding});
    } else if (padding > 0) {
        pieces.push_back(iovec{const_cast<std::uint8_t*>(zeros.data()), padding});
    }
    // A descriptor that is already closed ends in the same exception as a failed write.
    if (file_ < 0 || !writeAllAt(file_, std::move(pieces), offset_)) {
        // What was written of the chunk goes again, so that the file ends
        // where the next chunk will land.
        if (file_ >= 0) {
            [[maybe_unused]] int const trimmed = ::ftruncate(file_, offset_);
        }
        LumoExtensions::throwString(Foundation::Bundle::main().localizedString(
            "<not localized - The clip could not be imported. There may be insufficient disk space.>"));
    }
    // Moves on only after the whole chunk is written, and by the padded length, so the next chunk
    // starts aligned as well.
    offset_ += static_cast<std::int64_t>(padded);
}

void MXFChunkedMovieStorage::closeMovieStorage()
{
    // finishFile opens the file anew by its path, so the appending descriptor is not needed for
    // the close.
    closeEssenceHandle();
    MXFMovieStorage::closeMovieStorage();
}

std::shared_ptr<QTDataReference> MXFChunkedMovieStorage::mediaDataReference()
{
    // Made at the first request and then shared by the media of this storage, until finishFile
    // points the movie at the file.
    if (!mediaDataReference_)
        mediaDataReference_ = LumoMovieUtilities::handleDataReference();
    return mediaDataReference_;
}

// ---- factory -----------------------------------------------------------------

std::shared_ptr<MXFMovieStorage> MXFMovieStorageFactory::storageWithPath(std::string const& path,
                                                                         LumoMovieInfoProvider* provider)
{
    std::string const moviePath = makeDotMovPath(path);
    // Without a provider the plain storage is chosen.
    if (provider != nullptr && provider->getUseChunkedStorage())
        return std::make_shared<MXFChunkedMovieStorage>(moviePath, provider);
    return std::make_shared<MXFMovieStorage>(moviePath, provider);
}
