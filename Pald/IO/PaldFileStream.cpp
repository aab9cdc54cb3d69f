/*
 * Reads files as byte streams through a shared lyrn_source, either whole or limited to a window
 * given by start and duration. Constructors open the source through reopen, and read, readLarge
 * and seek reach it through opened(), which throws once the stream is killed or closed. Contents
 * bypasses that source and its position by reading the path with its own ifstream. The factory
 * functions return streams that are already open.
 */
#include "IO/PaldFileStream.h"

#include <climits>
#include <fstream>
#include <ios>

namespace {

// Plain reads in blocks of at most 64 KiB; bit 2 has no effect on reading.
constexpr int fileStreamHints = 4;
constexpr int fileStreamBufferSize = 65536;

[[noreturn]] void fail(char const* text)
{
    throw std::ios_base::failure(text);
}

std::ios_base::seekdir direction(int whence)
{
    switch (whence) {
    case 0:
        return std::ios_base::beg;
    case 1:
        return std::ios_base::cur;
    case 2:
        return std::ios_base::end;
    default:
        // Any other direction leaves the position where it is.
        return static_cast<std::ios_base::seekdir>(whence);
    }
}

} // namespace

PaldFileStream::PaldFileStream(std::string path) : path_(std::move(path))
{
    reopen();
}

// Opens nothing: a virtual call made here would reach this class's reopen, not the derived one, so
// the derived constructor calls reopen itself.
PaldFileStream::PaldFileStream(std::string path, Unopened) : path_(std::move(path)) {}

ombra::lyrn_source& PaldFileStream::opened()
{
    // Checked before source_, so a stream both killed and closed reports the kill.
    if (killed_.load())
        fail("stream killed");
    if (!source_)
        fail("not open");
    return *source_;
}

long long PaldFileStream::read(char* buffer, long long count)
{
    ombra::lyrn_source& source = opened();
    // The device takes an int; larger counts get one block anyway.
    int const n = count > INT_MAX ? INT_MAX : count < 0 ? 0 : static_cast<int>(count);
    return source.read(buffer, n);
}

long long PaldFileStream::readLarge(char* buffer, long long count)
{
    return opened().read_large(buffer, count);
}

long long PaldFileStream::seek(long long offset, int whence)
{
    return static_cast<long long>(std::streamoff(opened().seek(offset, direction(whence))));
}

long long PaldFileStream::fileSize()
{
    return 0;
}

int PaldFileStream::optimalBufferSize()
{
    return fileStreamBufferSize;
}

void PaldFileStream::close()
{
    source_.reset();
}

void PaldFileStream::reopen()
{
    // An open stream keeps its source and position; starting over takes close first.
    if (source_ && source_->is_open())
        return;
    auto fresh = std::make_shared<ombra::lyrn_source>();
    fresh->open(path_, std::ios_base::in, fileStreamHints);
    // Assigned only after open has returned, so an exception from open leaves source_ as it was.
    source_ = std::move(fresh);
}

void PaldFileStream::kill()
{
    // Touches nothing but the atomic flag; a read already past opened() runs on, and the next call
    // fails.
    killed_.store(true);
}

std::optional<std::vector<std::uint8_t>> PaldFileStream::contents()
{
    std::ifstream file(path_, std::ios_base::binary);
    if (!file)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::vector<char> chunk(fileStreamBufferSize);
    // The last, short block fails the read but still counts through gcount: 70000 octets come as
    // 65536, then 4464, then 0, which ends the loop. An empty file gives an empty vector.
    while (file.read(chunk.data(), fileStreamBufferSize) || file.gcount() > 0)
        bytes.insert(bytes.end(), chunk.data(), chunk.data() + file.gcount());
    // A read error (a directory, an I/O fault) is not the end of the file.
    if (file.bad() || !file.eof())
        return std::nullopt;
    return bytes;
}

std::shared_ptr<PaldMXFStream> PaldFileStream::copy() const
{
    return std::make_shared<PaldFileStream>(path_);
}

std::string PaldFileStream::path() const
{
    return path_;
}

void PaldFileStream::setPath(std::string const& path)
{
    // An open source goes on reading the old file, while contents and copy use the new path at
    // once.
    path_ = path;
}

PaldPartialGetFileStream::PaldPartialGetFileStream(std::string path, std::uint32_t start, std::uint32_t duration)
    : PaldFileStream(std::move(path), Unopened{})
    , start_(start)
    , duration_(duration)
{
    reopen();
}

void PaldPartialGetFileStream::reopen()
{
    if (source_ && source_->is_open())
        return;
    auto fresh = std::make_shared<ombra::lyrn_source>();
    fresh->open(start_, duration_, path_, std::ios_base::in, fileStreamHints);
    source_ = std::move(fresh);
}

std::shared_ptr<PaldFileStream> PaldFileStreamFactory::streamWithFile(std::string const& path)
{
    return std::make_shared<PaldFileStream>(path);
}

std::shared_ptr<PaldPartialGetFileStream> PaldFileStreamFactory::streamWithFile(
    std::string const& path, std::uint32_t start, std::uint32_t duration)
{
    return std::make_shared<PaldPartialGetFileStream>(path, start, duration);
}
