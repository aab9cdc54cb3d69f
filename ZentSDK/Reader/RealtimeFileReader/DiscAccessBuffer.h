// Keeps a clip's separate files open (real-time metadata, every audio
// channel, video), carries out a planned list of block reads in the order
// given, and hands out single blocks from what it read until it is cleared.
// The blocks are read into windows: per file, each group of touching or
// overlapping blocks lies in one buffer, reused from read to read.
#pragma once

#include "ZentSDK/Reader/RealtimeFileReader/FileAccess.h"
#include "ZentSDK/Reader/RealtimeFileReader/OffsetCalculator.h"

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <memory>
#include <string>
#include <vector>

namespace ZENTCORE {

// Which separate file a block read concerns.
enum class RtDataType : std::int32_t { Rtmeta = 2, Audio = 3, Video = 4 };

} // namespace ZENTCORE

namespace ZENTCORE::NS_ClipReader {

struct BlockExtentWithChannel {
    RtDataType dataType = RtDataType::Rtmeta;
    // The audio channel (from 0) for audio, else 0.
    std::uint32_t channel = 0;
    BlockExtent blockExtent{0, 0};
};

// Where one run's blocks of every separate file are read: per file, the
// spans covered are joined where they touch or overlap, and each group gets
// one contiguous buffer, so that a run whose blocks were covered as one span
// finds its bytes in one piece. Buffers keep their size and contents from one
// use to the next (nothing is filled); only the spans are cleared.
class BlockWindows {
public:
    explicit BlockWindows(std::uint32_t audioChannels);
    BlockWindows(BlockWindows const&) = delete;
    BlockWindows& operator=(BlockWindows const&) = delete;

    // Forgets every span and group; the buffers stay for the next use.
    void clear();
    // Adds a span of the file's blocks; groups are made by place().
    void cover(RtDataType type, std::uint32_t channel, BlockExtent const& blocks);
    // Joins each file's spans into groups and gives every group a buffer of
    // its blocks. What the buffers held is undefined afterwards.
    void place();
    // The first byte of `blocks` when one group holds them all, else null.
    unsigned char* at(RtDataType type, std::uint32_t channel, BlockExtent const& blocks) const;

private:
    struct Release {
        void operator()(unsigned char* data) const;
    };
    struct Buffer {
        std::unique_ptr<unsigned char[], Release> data;
        std::size_t capacity = 0;
    };
    struct Group {
        BlockExtent blocks{0, 0};
        unsigned char* data = nullptr;
    };
    struct File {
        std::vector<BlockExtent> spans;
        std::vector<Group> groups;
        std::vector<Buffer> buffers;
    };
    File* fileOf(RtDataType type, std::uint32_t channel);
    File const* fileOf(RtDataType type, std::uint32_t channel) const;

    // Real-time metadata, the audio channels in order, video.
    std::vector<File> files_;
};

class DiscAccessBuffer {
public:
    // Opens the real-time metadata file, each audio file in channel order,
    // then the video file, all of the disc folder `root`; a failed open
    // closes those opened before it and throws its SDKException (-1300 "file
    // open error: " and the path from the default file access).
    static std::shared_ptr<DiscAccessBuffer> create(std::wstring const& root, std::wstring const& rtmetaPath,
                                                    std::vector<std::wstring> const& audioPaths,
                                                    std::wstring const& videoPath,
                                                    std::shared_ptr<SeparateFileIO> io = nullptr);

    // Closes every open file.
    virtual ~DiscAccessBuffer();

    // Reads every entry in list order: one seek and one read of the blocks
    // that lie inside the file; the rest of a block past the file's end is
    // zeros. What an earlier call read is forgotten; within the list, a read
    // that starts at the same block as an earlier one replaces it.
    // SDKException -1 "data type = N" for a type that is not 2, 3 or 4.
    virtual void executeRead(std::shared_ptr<std::vector<BlockExtentWithChannel>> const& list);
    // The same into `windows`, whose spans (the run's blocks) the entries'
    // spans join before the groups are placed; the blocks read stay in
    // `windows` where they were read until it is cleared or placed again.
    virtual void executeRead(std::shared_ptr<std::vector<BlockExtentWithChannel>> const& list,
                             BlockWindows& windows);
    // Copies the entry's blocks (65536 bytes each) from what was read;
    // SDKException -1 with the data type's "... buffer read error" when a
    // block was not read.
    virtual void getData(BlockExtentWithChannel const& entry, unsigned char* destination) const;
    virtual void clearData();
    // True when every block of the entry was read.
    bool holds(BlockExtentWithChannel const& entry) const;
    // Nothing when every block of the entry was read, else getData's
    // SDKException.
    void checkHeld(BlockExtentWithChannel const& entry) const;

    // The ranges of one separate file, as SeparateFileIO::readRanges reads
    // them; the blocks read before are kept. Returns the reads made.
    int readRanges(RtDataType type, std::uint32_t channel, std::span<FileAccess::FileRange const> ranges);
    // A range of one separate file to the output, as SeparateFileIO::send
    // sends it, once checkExtent has found it inside the file.
    void send(RtDataType type, std::uint32_t channel, ByteExtent const& bytes, SendOutput& output);
    // The bytes of a range of one separate file (inside the file as it was
    // opened, else checkExtent's failure) seen in place, in a read-only
    // mapping of the file in windows of up to 32 MiB (2 MiB for the
    // real-time metadata and sound); nullptr when the file access cannot
    // map, or the file no longer holds the range (it shrank):
    // its bytes must then be read, which fails as a read of the shorter
    // file fails. A window maps only what the file held when it was mapped.
    // A pointer stays valid until releaseMapped.
    unsigned char const* mapped(RtDataType type, std::uint32_t channel, ByteExtent const& bytes);
    // True when a page of a window mapped since the last release was found
    // cut from its file (it reads as zeros: MappedWindows); those windows
    // are dropped, so that the files are looked at again.
    bool dropCutWindows();
    // The windows that mapped asks no more for are unmapped.
    void releaseMapped();
    // The size of a separate file when it was opened.
    long long getFileSize(RtDataType type, std::uint32_t channel) const;
    // SDKException -1300 "read data error" when the range does not lie inside
    // the file: bytes past a file's end are never handed out.
    void checkExtent(RtDataType type, std::uint32_t channel, ByteExtent const& bytes) const;

private:
    struct BufferedRead {
        std::uint32_t blocks = 0;
        // In the windows of the last executeRead.
        unsigned char const* data = nullptr;
    };
    using BlockBuffer = std::map<std::uint32_t, BufferedRead>;
    struct File {
        int fd = -1;
        long long size = 0;
    };

    explicit DiscAccessBuffer(std::shared_ptr<SeparateFileIO> io);
    File const& fileOf(RtDataType type, std::uint32_t channel, unsigned long line) const;
    BlockBuffer const& bufferOf(RtDataType type, std::uint32_t channel) const;
    BlockBuffer& bufferOf(RtDataType type, std::uint32_t channel);
    File open(std::wstring const& root, std::wstring const& path, std::int32_t code);
    // Hands `part` the buffered blocks of the entry, read by read; false
    // when a block was not read.
    bool walk(BlockExtentWithChannel const& entry,
              std::function<void(unsigned char const*, unsigned long long)> const& part) const;

    std::shared_ptr<SeparateFileIO> io_;
    File rtmetaFile_;
    std::vector<File> audioFiles_;
    File videoFile_;
    BlockBuffer rtmetaBuffer_;
    std::vector<BlockBuffer> audioBuffers_;
    BlockBuffer videoBuffer_;
    // A file's mapped window.
    struct Mapping {
        SeparateFileIO::Window window;
        long long offset = 0;
        long long size = 0;
        // The furthest range handed out from the window.
        long long lastStart = 0;
        long long lastEnd = 0;
    };
    // Real-time metadata, audio channels, video.
    std::vector<Mapping> mappings_;
    // Windows replaced since the last release.
    std::vector<Mapping> retired_;
    // The windows of executeRead without windows of its own.
    std::unique_ptr<BlockWindows> ownWindows_;
};

} // namespace ZENTCORE::NS_ClipReader
