/*
 * Stands between a reader and a real file access and keeps a tally per path. Opening a file ties
 * its descriptor to the path and to a position; the calls that follow find their tally through
 * that entry, and seeks and plain reads move the position so that each read can be logged with its
 * offset. Seeking or reading through a descriptor that was not opened here throws from the table
 * lookup.
 */
#include "ZentSDK/TestSupport/CountingFileIO.h"

#include "ZentSDK/SDKCommon/StringUtils.h"

CountingFileIO::CountingFileIO(std::shared_ptr<SeparateFileIO> forward)
    : forward_(forward ? std::move(forward) : ZENTCORE::NS_ClipReader::defaultSeparateFileIO())
{
}

int CountingFileIO::openRead(std::wstring const& root, std::wstring const& path)
{
    std::string const name = util::narrow(path);
    int const fd = forward_->openRead(root, path);
    // Reached only if the open succeeded, since a throw from the forwarded call passes by.
    ++counts_[name].opens;
    // Assigned and not inserted, so a descriptor number the system hands out again starts with its
    // new path at position 0.
    open_[fd] = {name, 0};
    return fd;
}

long long CountingFileIO::size(int fd)
{
    return forward_->size(fd);
}

void CountingFileIO::seek(int fd, long long offset)
{
    forward_->seek(fd, offset);
    Open& file = open_.at(fd);
    ++counts_[file.path].seeks;
    file.position = offset;
}

void CountingFileIO::read(int fd, long long size, unsigned char* buffer)
{
    Open& file = open_.at(fd);
    // Logged and counted before the read is forwarded, so a read that throws is in the record too;
    // the position moves only after success.
    reads_.push_back({file.path, file.position, size});
    Counts& counts = counts_[file.path];
    ++counts.reads;
    counts.bytes += size;
    forward_->read(fd, size, buffer);
    file.position += size;
}

int CountingFileIO::readRanges(int fd, std::span<ZENTCORE::NS_ClipReader::FileAccess::FileRange const> ranges)
{
    Open const& file = open_.at(fd);
    Counts& counts = counts_[file.path];
    // Each range is logged by itself, but the calls are counted from the forwarded result: three
    // ranges fetched by one vector read add three log entries and one read. The plain position
    // stays, as the ranges carry their own offsets.
    for (auto const& range : ranges) {
        reads_.push_back({file.path, range.offset, range.size});
        counts.bytes += range.size;
    }
    int const made = forward_->readRanges(fd, ranges);
    counts.reads += static_cast<unsigned>(made);
    counts.vectorReads += static_cast<unsigned>(made);
    return made;
}

CountingFileIO::Window CountingFileIO::map(int fd, long long offset, long long size)
{
    // An empty window is the answer while mapping is off, and neither the forwarded access nor the
    // tally sees the request.
    if (!maps_)
        return {};
    Window const window = forward_->map(fd, offset, size);
    if (window.at != nullptr)
        ++counts_[open_.at(fd).path].maps;
    return window;
}

void CountingFileIO::unmap(Window const& window, long long size)
{
    // Empty windows come from map when it is off or could not map, and there is nothing to give
    // back for them.
    if (window.at != nullptr)
        forward_->unmap(window, size);
}

void CountingFileIO::close(int fd)
{
    // The entry goes before the descriptor is closed. One that is not in the table is still
    // forwarded, only without being counted.
    auto const found = open_.find(fd);
    if (found != open_.end()) {
        ++counts_[found->second.path].closes;
        open_.erase(found);
    }
    forward_->close(fd);
}

CountingFileIO::Counts CountingFileIO::total() const
{
    Counts sum;
    for (auto const& [path, counts] : counts_) {
        sum.opens += counts.opens;
        sum.seeks += counts.seeks;
        sum.reads += counts.reads;
        sum.vectorReads += counts.vectorReads;
        sum.closes += counts.closes;
        sum.bytes += counts.bytes;
        sum.maps += counts.maps;
    }
    return sum;
}

void CountingFileIO::reset()
{
    counts_.clear();
    reads_.clear();
}
