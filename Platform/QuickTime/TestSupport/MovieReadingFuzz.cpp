#include "TestSupport/MovieReadingFuzz.h"

#include "QuickTime/Model.h"
#include "QuickTime/MovieFile.h"
#include "QuickTime/MovieReader.h"
#include "QuickTime/Kit.h"
#include "QuickTime/Samples.h"
#include "QuickTime/TimeCode.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

using namespace QuickTime;

namespace {

// What callers ask of every track: nothing here may fail otherwise than
// with a status.
void askAbout(Movie movie)
{
    GetMovieDuration(movie);
    Rect bounds;
    GetMovieNaturalBoundsRect(movie, &bounds);
    for (long i = 1; i <= GetMovieTrackCount(movie); ++i) {
        Track const track = GetMovieIndTrack(movie, i);
        Media const media = GetTrackMedia(track);
        GetTrackDuration(track);
        TimeValue64 decodeTime = 0, duration = 0;
        for (TimeValue64 time : {TimeValue64{0}, GetMediaDecodeDuration(media) / 2, GetMediaDecodeDuration(media) - 1})
            GetMediaSample2(media, nullptr, 0, nullptr, time, &decodeTime, &duration, nullptr, nullptr, nullptr, 1,
                            nullptr, nullptr);
        SampleReference64Record references[4];
        long count = 0;
        GetMediaSampleReferences64(media, 0, nullptr, nullptr, nullptr, 4, &count, references);
        short dataRefs = 0;
        GetMediaDataRefCount(media, &dataRefs);
        TimeCodeDef definition{};
        TimeCodeRecord record{};
        UserData source = nullptr;
        if (TCGetTimeCodeAtTime(GetMediaHandler(media), 0, nullptr, &definition, &record, &source) == noErr)
            DisposeUserData(source);
    }
    // The samples in a file that does not exist are never there: the
    // grabber finds its picture and answers nothing.
    std::shared_ptr<FrameGrabber> const grabber = GetFrameGrabber();
    for (TimeValue64 time : {TimeValue64{0}, TimeValue64{GetMovieDuration(movie)} / 2})
        grabber->imageAtTime(movie, time);
}

} // namespace

// The bytes are read as the movie file of this name, in a folder that does
// not exist: the movie's own samples are then an alias to that file, as for
// a movie read from a disc, and the writer writes them as a reference. (Read
// as bytes of no file, they would be bytes held nowhere, which the writer
// rightly refuses to place, so only movies without samples were written.)
constexpr char const* moviePath = "/nonexistent-fuzz-folder/movie.mov";

int fuzzOne(std::uint8_t const* data, std::size_t size)
{
    Movie movie = nullptr;
    if (detail::readMovie(detail::MemorySource({data, size}), moviePath, &movie) != noErr)
        return 0;
    askAbout(movie);
    int const file = ::memfd_create("movie", MFD_CLOEXEC);
    if (file >= 0 && PutMovieIntoDataFork64(movie, file, 0, 0) == noErr) {
        struct stat info {};
        ::fstat(file, &info);
        std::vector<std::uint8_t> written(static_cast<std::size_t>(info.st_size));
        if (::pread(file, written.data(), written.size(), 0) != static_cast<ssize_t>(written.size()))
            std::abort();
        Movie again = nullptr;
        if (detail::readMovie(detail::MemorySource(written), moviePath, &again) != noErr)
            std::abort();
        DisposeMovie(again);
    }
    if (file >= 0)
        ::close(file);
    DisposeMovie(movie);
    return 0;
}
