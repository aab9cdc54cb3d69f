/*
 * Reads planned blocks of a clip's separate files into memory and serves them from there, or gives
 * access to file ranges by sending or mapping them. executeRead covers the list's spans in a
 * BlockWindows, has it place one buffer per joined group, reads each entry into its spot and
 * records it by start block; getData and holds then follow those records through walk. The records
 * point into the windows, so they are good only until the windows are placed again or destroyed.
 * Mapped windows are a separate path with their own lifetime, ended by releaseMapped,
 * dropCutWindows or the destructor.
 */
#include "ZentSDK/Reader/RealtimeFileReader/DiscAccessBuffer.h"

#include "ZentSDK/Reader/RealtimeFileReader/MappedWindows.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace ZENTCORE::NS_ClipReader {

namespace {

std::string typeText(RtDataType type)
{
    return "data type = " + std::to_string(static_cast<std::int32_t>(type));
}

// Every block of a window starts on a page: sizes are whole blocks.
constexpr std::size_t WindowAlignment = 4096;
// std::aligned_alloc wants a size that is a multiple of the alignment, and place() asks for whole
// blocks.
static_assert(BlockSize % WindowAlignment == 0);

// The switch breaks for video instead of throwing there, so that the function has a throw on every
// path and can be marked noreturn.
[[noreturn]] void throwNotRead(RtDataType type)
{
    switch (type) {
    case RtDataType::Rtmeta:
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "real time metadata buffer read error");
    case RtDataType::Audio:
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, "audio data buffer read error");
    case RtDataType::Video:
        break;
    }
    throw SDKException(__FILE__, __LINE__, SDKError::Internal, "video data buffer read error");
}

} // namespace

// Two entries more than the channels: the real-time metadata in front and the video at the back.
BlockWindows::BlockWindows(std::uint32_t audioChannels) : files_(audioChannels + 2) {}

void BlockWindows::Release::operator()(unsigned char* data) const
{
    std::free(data);
}

// Null for an audio channel out of range or an unknown type, which cover() turns into an exception
// and at() into a null result. The channel is ignored for the other two types.
BlockWindows::File* BlockWindows::fileOf(RtDataType type, std::uint32_t channel)
{
    switch (type) {
    case RtDataType::Rtmeta:
        return &files_.front();
    case RtDataType::Audio:
        return channel < files_.size() - 2 ? &files_[channel + 1] : nullptr;
    case RtDataType::Video:
        return &files_.back();
    }
    return nullptr;
}

BlockWindows::File const* BlockWindows::fileOf(RtDataType type, std::uint32_t channel) const
{
    // The cast is harmless because the other overload only looks the entry up and changes nothing.
    return const_cast<BlockWindows*>(this)->fileOf(type, channel);
}

void BlockWindows::clear()
{
    for (File& file : files_) {
        file.spans.clear();
        file.groups.clear();
    }
}

// Spans add up until clear(), also across calls of place(), so a caller can cover a whole run
// first and let executeRead add its entries. An empty span is dropped, but only after its type and
// channel were checked.
void BlockWindows::cover(RtDataType type, std::uint32_t channel, BlockExtent const& blocks)
{
    File* const file = fileOf(type, channel);
    if (file == nullptr)
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, typeText(type) + "/" + std::to_string(channel));
    if (blocks.size != 0)
        file->spans.push_back(blocks);
}

void BlockWindows::place()
{
    for (File& file : files_) {
        file.groups.clear();
        // Sorting by start lets one pass do the joining, since a span can then touch only the
        // group made last. Spans {14,2}, {20,1} and {10,4} become the groups {10,6} and {20,1}.
        std::sort(file.spans.begin(), file.spans.end(),
                  [](BlockExtent const& x, BlockExtent const& y) { return x.start < y.start; });
        for (BlockExtent const& span : file.spans) {
            if (!file.groups.empty() && span.start <= supOf(file.groups.back().blocks)) {
                BlockExtent& joined = file.groups.back().blocks;
                // The larger end counts, because a span may lie inside the group already: {12,2}
                // after {10,8} must leave the end at 18.
                joined.size = static_cast<std::uint32_t>(std::max(supOf(joined), supOf(span)) - joined.start);
                continue;
            }
            file.groups.push_back({span, nullptr});
        }
        // The list of buffers only grows. Group g takes buffer g whatever blocks that held before,
        // which is why old contents mean nothing after placing.
        if (file.buffers.size() < file.groups.size())
            file.buffers.resize(file.groups.size());
        for (std::size_t g = 0; g < file.groups.size(); ++g) {
            Buffer& buffer = file.buffers[g];
            std::size_t const size = static_cast<std::size_t>(file.groups[g].blocks.size) * BlockSize;
            if (buffer.capacity < size) {
                // Left unfilled: every byte handed out is read or copied in
                // first. Page-aligned, as the system copies a read several
                // times faster to an aligned buffer than to one 16 bytes off.
                buffer.data.reset();
                void* const data = std::aligned_alloc(WindowAlignment, size);
                if (data == nullptr)
                    throw std::bad_alloc();
                buffer.data.reset(static_cast<unsigned char*>(data));
                buffer.capacity = size;
            }
            file.groups[g].data = buffer.data.get();
        }
    }
}

// The blocks must lie in a single group: with groups {10,6} and {20,1}, blocks 12 to 14 are found,
// while a range from 15 to 20 gives null. The pointer is valid until the next place() that
// replaces the buffer, or the end of this object.
unsigned char* BlockWindows::at(RtDataType type, std::uint32_t channel, BlockExtent const& blocks) const
{
    File const* const file = fileOf(type, channel);
    if (file == nullptr || blocks.size == 0)
        return nullptr;
    for (Group const& group : file->groups)
        if (blocks.start >= group.blocks.start && supOf(blocks) <= supOf(group.blocks))
            return group.data + static_cast<std::size_t>(blocks.start - group.blocks.start) * BlockSize;
    return nullptr;
}

std::shared_ptr<DiscAccessBuffer> DiscAccessBuffer::create(std::wstring const& root, std::wstring const& rtmetaPath,
                                                           std::vector<std::wstring> const& audioPaths,
                                                           std::wstring const& videoPath,
                                                           std::shared_ptr<SeparateFileIO> io)
{
    // Held from the start, so that a failed open closes what was opened.
    std::shared_ptr<DiscAccessBuffer> buffer(new DiscAccessBuffer(io ? std::move(io) : defaultSeparateFileIO()));
    buffer->rtmetaFile_ = buffer->open(root, rtmetaPath, SDKError::RtMetaFileOpen);
    for (std::wstring const& path : audioPaths) {
        buffer->audioFiles_.push_back(buffer->open(root, path, SDKError::AudioFileOpen));
        // One record map per audio file, so that a channel number that fileOf accepts is also
        // valid in bufferOf.
        buffer->audioBuffers_.emplace_back();
    }
    buffer->videoFile_ = buffer->open(root, videoPath, SDKError::VideoFileOpen);
    buffer->ownWindows_ = std::make_unique<BlockWindows>(static_cast<std::uint32_t>(audioPaths.size()));
    return buffer;
}

DiscAccessBuffer::DiscAccessBuffer(std::shared_ptr<SeparateFileIO> io) : io_(std::move(io)) {}

DiscAccessBuffer::File DiscAccessBuffer::open(std::wstring const& root, std::wstring const& path, std::int32_t code)
{
    File file;
    file.fd = io_->openRead(root, path);
    // -1 stands for "not open": descriptor 0 is a file like any other.
    assertionCheck(__FILE__, __LINE__, file.fd >= 0, code, path);
    // The descriptor is not yet in a member, so the destructor would not close it if asking for
    // the size failed.
    try {
        file.size = io_->size(file.fd);
    } catch (...) {
        io_->close(file.fd);
        throw;
    }
    return file;
}

// Retired windows go first, then the current ones, which releaseMapped leaves alone. It also runs
// after a failed create, where files not reached still have descriptor -1 and are skipped.
DiscAccessBuffer::~DiscAccessBuffer()
{
    releaseMapped();
    for (Mapping const& mapping : mappings_)
        if (mapping.window.at != nullptr)
            io_->unmap(mapping.window, mapping.size);
    auto const close = [this](File const& file) {
        if (file.fd < 0)
            return;
        // An exception leaving a destructor would end the program, so close's SDKException stops
        // here.
        try {
            io_->close(file.fd);
        } catch (SDKException const&) {
            // Nothing was written: a failed close loses nothing.
        }
    };
    close(rtmetaFile_);
    for (File const& file : audioFiles_)
        close(file);
    close(videoFile_);
}

// Checks type and channel for the methods that use a file. The line is the caller's, so that the
// exception names the place of the call and not this function.
DiscAccessBuffer::File const& DiscAccessBuffer::fileOf(RtDataType type, std::uint32_t channel,
                                                       unsigned long line) const
{
    switch (type) {
    case RtDataType::Rtmeta:
        return rtmetaFile_;
    case RtDataType::Audio:
        // Checked on every read: the message is made only when it fails.
        if (channel >= audioFiles_.size())
            throw SDKException(__FILE__, line, SDKError::Internal, "audio channel = " + std::to_string(channel));
        return audioFiles_[channel];
    case RtDataType::Video:
        return videoFile_;
    }
    throw SDKException(__FILE__, line, SDKError::Internal, typeText(type));
}

// Does not check the channel itself: callers run fileOf with the same type and channel first.
DiscAccessBuffer::BlockBuffer const& DiscAccessBuffer::bufferOf(RtDataType type, std::uint32_t channel) const
{
    switch (type) {
    case RtDataType::Rtmeta:
        return rtmetaBuffer_;
    case RtDataType::Audio:
        return audioBuffers_[channel];
    case RtDataType::Video:
        break;
    }
    return videoBuffer_;
}

DiscAccessBuffer::BlockBuffer& DiscAccessBuffer::bufferOf(RtDataType type, std::uint32_t channel)
{
    return const_cast<BlockBuffer&>(static_cast<DiscAccessBuffer const*>(this)->bufferOf(type, channel));
}

void DiscAccessBuffer::executeRead(std::shared_ptr<std::vector<BlockExtentWithChannel>> const& list)
{
    // Without this the spans of earlier lists would stay and the groups would grow from call to
    // call. A caller with windows of its own clears them itself.
    ownWindows_->clear();
    executeRead(list, *ownWindows_);
}

void DiscAccessBuffer::executeRead(std::shared_ptr<std::vector<BlockExtentWithChannel>> const& list,
                                   BlockWindows& windows)
{
    // The records must go before place(), which may free the buffers they point to. If a later
    // step throws, no record of an earlier list is left.
    clearData();
    // All entries are checked and covered before the first read, so a bad type or channel fails
    // without touching the disc, and the buffers do not move once reading starts.
    for (BlockExtentWithChannel const& entry : *list) {
        fileOf(entry.dataType, entry.channel, __LINE__);
        windows.cover(entry.dataType, entry.channel, entry.blockExtent);
    }
    windows.place();
    for (BlockExtentWithChannel const& entry : *list) {
        File const& file = fileOf(entry.dataType, entry.channel, __LINE__);
        // at() answers null for an empty extent, which the check below would take for an error.
        if (entry.blockExtent.size == 0)
            continue;
        unsigned char* const data = windows.at(entry.dataType, entry.channel, entry.blockExtent);
        assertionCheck(__FILE__, __LINE__, data != nullptr, SDKError::Internal, "read outside its window");
        long long const offset = static_cast<long long>(entry.blockExtent.start) * BlockSize;
        long long const length = static_cast<long long>(entry.blockExtent.size) * BlockSize;
        // The file's last block is read too: what lies past the end is zero.
        long long const inFile = std::clamp(file.size - offset, 0LL, length);
        if (inFile > 0) {
            io_->seek(file.fd, offset);
            io_->read(file.fd, inFile, data);
        }
        std::memset(data + inFile, 0, static_cast<std::size_t>(length - inFile));
        // Recorded only once the read has succeeded, so a failed read is not handed out as data.
        bufferOf(entry.dataType, entry.channel)[entry.blockExtent.start] = {entry.blockExtent.size, data};
    }
}

// Follows the records from the last read that starts at or before the first block. With reads
// {10,4} and {14,2}, blocks 12 to 14 come as two parts, of 2 blocks and 1. An empty entry is true
// without any part. Parts before a gap have already been handed over when the result is false.
bool DiscAccessBuffer::walk(BlockExtentWithChannel const& entry,
                            std::function<void(unsigned char const*, unsigned long long)> const& part) const
{
    fileOf(entry.dataType, entry.channel, __LINE__);
    BlockBuffer const& buffer = bufferOf(entry.dataType, entry.channel);
    unsigned long long block = entry.blockExtent.start;
    unsigned long long const end = block + entry.blockExtent.size;
    // The read that holds the first block, then the reads after it.
    auto read = buffer.upper_bound(entry.blockExtent.start);
    read = read == buffer.begin() ? buffer.end() : std::prev(read);
    while (block < end) {
        // A gap shows as a next read that starts after the wanted block; no read at all before the
        // first block has been turned into end() above.
        if (read == buffer.end() || block < read->first || block >= read->first + read->second.blocks)
            return false;
        unsigned long long const count = std::min<unsigned long long>(end, read->first + read->second.blocks) - block;
        part(read->second.data + (block - read->first) * BlockSize, count);
        block += count;
        ++read;
    }
    return true;
}

// The destination needs room for all blocks of the entry. When a block is missing, the ones before
// it may already have been copied by the time the exception is thrown.
void DiscAccessBuffer::getData(BlockExtentWithChannel const& entry, unsigned char* destination) const
{
    bool const held = walk(entry, [&destination](unsigned char const* blocks, unsigned long long count) {
        std::memcpy(destination, blocks, count * BlockSize);
        destination += count * BlockSize;
    });
    if (!held)
        throwNotRead(entry.dataType);
}

// Runs the same walk as getData with a part that does nothing, so the two agree on what is held.
bool DiscAccessBuffer::holds(BlockExtentWithChannel const& entry) const
{
    return walk(entry, [](unsigned char const*, unsigned long long) {});
}

void DiscAccessBuffer::checkHeld(BlockExtentWithChannel const& entry) const
{
    if (!holds(entry))
        throwNotRead(entry.dataType);
}

// Drops only the records; the bytes stay in the windows, whose buffers are reused.
void DiscAccessBuffer::clearData()
{
    rtmetaBuffer_.clear();
    for (BlockBuffer& buffer : audioBuffers_)
        buffer.clear();
    videoBuffer_.clear();
}

int DiscAccessBuffer::readRanges(RtDataType type, std::uint32_t channel,
                                 std::span<FileAccess::FileRange const> ranges)
{
    return io_->readRanges(fileOf(type, channel, __LINE__).fd, ranges);
}

void DiscAccessBuffer::send(RtDataType type, std::uint32_t channel, ByteExtent const& bytes, SendOutput& output)
{
    checkExtent(type, channel, bytes);
    io_->send(fileOf(type, channel, __LINE__).fd, bytes.start, bytes.size, output);
}

unsigned char const* DiscAccessBuffer::mapped(RtDataType type, std::uint32_t channel, ByteExtent const& bytes)
{
    // Windows start on 2 MiB bounds, which every page size divides. The
    // small pieces' files (real-time metadata, sound) are seen through
    // windows of 2 MiB: a read that copies them maps them too, and kept
    // resident nine such files' 32 MiB windows would be its memory.
    constexpr long long Alignment = 2 << 20;
    long long const Window = type == RtDataType::Video ? 32 << 20 : Alignment;
    File const& file = fileOf(type, channel, __LINE__);
    checkExtent(type, channel, bytes);
    // Made on first use, with the same layout as BlockWindows: metadata, channels, video. fileOf
    // has already checked the channel that indexes it.
    if (mappings_.empty())
        mappings_.resize(audioFiles_.size() + 2);
    Mapping& mapping = type == RtDataType::Rtmeta  ? mappings_.front()
                       : type == RtDataType::Video ? mappings_.back()
                                                   : mappings_[channel + 1];
    if (mapping.window.at != nullptr && bytes.start >= mapping.offset &&
        bytes.sup() <= mapping.offset + mapping.size) {
        // Ranges can be asked for out of order; the marks move forward only, so that an earlier
        // range does not hide how far the window was used.
        if (bytes.start >= mapping.lastStart) {
            mapping.lastStart = bytes.start;
            mapping.lastEnd = bytes.sup();
        }
        return mapping.window.at + (bytes.start - mapping.offset);
    }
    // A view asks for the pictures' keys before the pictures, and the
    // picture behind the last key may straddle the window's end: unless the
    // window was used to its end, the next one also holds what lies from
    // the last range handed out, so that it is not mapped again for that
    // picture (1 MiB views of an HD clip mapped each window's pages twice).
    long long from = bytes.start;
    // Say the window is 0 to 32 MiB, the last range was 30 to 31 MiB and the new one is 31.5 to 33
    // MiB: the next window then starts at 30 MiB instead of 31.5 rounded down.
    if (type == RtDataType::Video && mapping.window.at != nullptr && bytes.start > mapping.lastStart &&
        mapping.lastEnd < mapping.offset + mapping.size)
        from = std::min(from, mapping.lastStart);
    // Not unmapped yet, because pointers handed out from it stay valid until releaseMapped.
    if (mapping.window.at != nullptr)
        retired_.push_back(mapping);
    // Emptied before the steps that may fail, so that after a null result the retired window is
    // not also the current one.
    mapping = {};
    // A page mapped past the file's end could not be read: only what the
    // file holds now is mapped, and a range it no longer holds is read.
    long long const size = io_->size(file.fd);
    if (bytes.sup() > size)
        return nullptr;
    // The start is rounded down to the alignment and the end covers at least the range. A sound
    // range from 5 to 8 MiB gets a window from 4 to 8 MiB, not 4 to 6, if the file is that long.
    long long const start = from / Alignment * Alignment;
    long long const end = std::min(size, std::max(bytes.sup(), start + Window));
    SeparateFileIO::Window const window = io_->map(file.fd, start, end - start);
    if (window.at == nullptr)
        return nullptr;
    mapping = {window, start, end - start, bytes.start, bytes.sup()};
    return window.at + (bytes.start - start);
}

// Checks current and retired windows alike. Pointers into a dropped window end here, earlier than
// releaseMapped, so on true the caller must ask mapped() again.
bool DiscAccessBuffer::dropCutWindows()
{
    bool cut = false;
    auto const drop = [&](Mapping& mapping) {
        if (mapping.window.at == nullptr || !MappedWindows::cut(mapping.window.slot))
            return;
        cut = true;
        io_->unmap(mapping.window, mapping.size);
        mapping = {};
    };
    for (Mapping& mapping : mappings_)
        drop(mapping);
    for (Mapping& mapping : retired_)
        drop(mapping);
    // releaseMapped unmaps every retired entry without testing it, so the emptied ones must not
    // stay in the list.
    std::erase_if(retired_, [](Mapping const& mapping) { return mapping.window.at == nullptr; });
    return cut;
}

// The current windows stay mapped, so that the next calls of mapped() can go on using them.
void DiscAccessBuffer::releaseMapped()
{
    for (Mapping const& mapping : retired_)
        io_->unmap(mapping.window, mapping.size);
    retired_.clear();
}

long long DiscAccessBuffer::getFileSize(RtDataType type, std::uint32_t channel) const
{
    return fileOf(type, channel, __LINE__).size;
}

// Measures against the size at opening, not the present one. The size is subtracted instead of
// added to the start, so that huge values cannot overflow: in a file of 100 bytes, 20 bytes from
// 90 fail as 90 > 80, while an empty range at 100 passes.
void DiscAccessBuffer::checkExtent(RtDataType type, std::uint32_t channel, ByteExtent const& bytes) const
{
    long long const size = getFileSize(type, channel);
    assertionCheck(__FILE__, __LINE__, bytes.start >= 0 && bytes.size >= 0 && bytes.start <= size - bytes.size, SDKError::FileRead,
                   "read data error");
}

} // namespace ZENTCORE::NS_ClipReader
