// Makes the seeds of the movie layer's targets at build time from small
// movies that ffmpeg wrote: each movie as it is and as this layer writes it
// again (its picture samples then in a file named by an alias record);
// every sample description in the movies, in its file form behind a byte
// for its kind; alias records of the forms this layer writes; a property
// list in both forms.
#include "Foundation/PropertyList.h"
#include "QuickTime/Alias.h"
#include "QuickTime/Descriptions.h"
#include "QuickTime/Handles.h"
#include "QuickTime/Model.h"
#include "QuickTime/MovieFile.h"
#include "QuickTime/MovieReader.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace QuickTime;
using Bytes = std::vector<std::uint8_t>;

namespace {

void write(fs::path const& folder, std::string const& target, std::string const& name, Bytes const& bytes)
{
    if (bytes.empty())
        return;
    fs::create_directories(folder / target);
    std::ofstream out(folder / target / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write seed " + (folder / target / name).string());
}

Bytes readFile(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    Bytes bytes(fs::file_size(path));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in || bytes.empty())
        throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

// The movie as this layer writes it.
Bytes written(Movie movie)
{
    int const file = ::memfd_create("seed", MFD_CLOEXEC);
    Bytes bytes;
    struct stat info {};
    OSErr const status = file >= 0 ? PutMovieIntoDataFork64(movie, file, 0, 0) : OSErr{ioErr};
    if (status == noErr && ::fstat(file, &info) == 0) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        if (::pread(file, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
            bytes.clear();
    }
    if (file >= 0)
        ::close(file);
    if (bytes.empty())
        throw std::runtime_error("cannot write a movie: " + std::to_string(status));
    return bytes;
}

void seedsOf(fs::path const& folder, fs::path const& moviePath)
{
    Bytes const bytes = readFile(moviePath);
    std::string const name = moviePath.filename().string();
    write(folder, "movie_file", name, bytes);
    Movie movie = nullptr;
    // Read as a movie on a disc, so that its own samples are a reference
    // to that file when it is written again.
    if (detail::readMovie(detail::MemorySource(bytes), "/media/disc/Edit/movie.mov", &movie) != noErr)
        throw std::runtime_error("cannot read " + moviePath.string());
    for (std::size_t t = 0; t < movie->tracks.size(); ++t) {
        MediaRecord& media = *movie->tracks[t]->media;
        for (std::size_t d = 0; d < media.descriptions.size(); ++d) {
            Bytes seed{static_cast<std::uint8_t>(media.descriptionKind())};
            Bytes const file = detail::fileDescription(media.descriptionKind(), media.descriptions[d]);
            seed.insert(seed.end(), file.begin(), file.end());
            write(folder, "sample_description", name + "." + std::to_string(t) + "." + std::to_string(d), seed);
        }
        // Picture samples in a file beside a movie two folders up.
        if (media.type == VideoMediaType) {
            Bytes const alias = AliasRecordRelativeTo("/media/disc/Clip/C0001V01.MXF", "/media/disc/Edit/movie.mov");
            Handle const reference = NewHandleWithBytes(alias.data(), static_cast<Size>(alias.size()));
            SetMediaDataRef(&media, 1, reference, AliasDataHandlerSubType);
            DisposeHandle(reference);
        }
    }
    write(folder, "movie_file", name + ".rewritten", written(movie));
    DisposeMovie(movie);
}

void otherSeeds(fs::path const& folder)
{
    write(folder, "alias_record", "absolute", NewAliasRecord("/media/disc/Clip/C0001V01.MXF"));
    write(folder, "alias_record", "relative",
          AliasRecordRelativeTo("/media/disc/Clip/C0001A01.MXF", "/media/disc/Edit/E0001.mov"));
    write(folder, "alias_record", "beside", AliasRecordRelativeTo("/tmp/clip.dv", "/tmp/clip.mov"));

    Foundation::Dictionary info;
    info["ComponentType"] = Foundation::Value(std::string("eat "));
    info["ComponentFlags"] = Foundation::Value(std::int64_t{64});
    info["ComponentFileExtensions"] =
        Foundation::Value(Foundation::Array{Foundation::Value(std::string("dv")), Foundation::Value(std::string("mxf"))});
    info["Scale"] = Foundation::Value(0.5);
    info["Enabled"] = Foundation::Value(true);
    info["Bytes"] = Foundation::Value(Foundation::Data{0, 1, 2, 0xFF});
    info["Made"] = Foundation::Value(Foundation::Date(std::chrono::seconds(1700000000)));
    Foundation::Value const list(info);
    using Foundation::PropertyList;
    for (auto [format, name] : {std::pair{PropertyList::Format::Binary, "list.binary"},
                                std::pair{PropertyList::Format::XML, "list.xml"}}) {
        std::optional<Foundation::Data> const data = PropertyList::toData(list, format);
        if (!data)
            throw std::runtime_error("cannot write a property list");
        write(folder, "property_list", name, Bytes(data->begin(), data->end()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER MOVIE...\n", argv[0]);
        return 2;
    }
    try {
        fs::path const folder(argv[1]);
        for (int i = 2; i < argc; ++i)
            seedsOf(folder, argv[i]);
        otherSeeds(folder);
    } catch (std::exception const& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
