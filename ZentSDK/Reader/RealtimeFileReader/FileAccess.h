// Opening, positioning, reading and closing a clip's separate files through
// file descriptors, every failure turned into the library exception, and the
// seam through which the disc access buffer reaches them.
#pragma once

#include <memory>
#include <span>
#include <string>

namespace ZENTCORE {
class SendOutput;
}

namespace ZENTCORE::NS_ClipReader {

namespace FileAccess {

// The regular file `path` of the disc folder `root`, read-only, links
// followed only inside the disc folder; SDKException -1300 "file open
// error: " and the path when it does not open there.
int faOpenRead(std::wstring const& root, std::wstring const& path);
int faOpenRtRead(std::wstring const& root, std::wstring const& path);
// Exactly `size` bytes at the current position, or SDKException -1300
// "read data error" (also when the file ends before).
void faRead(int fd, long long size, unsigned char* buffer);
// From the file's start; SDKException -1500 "lseek failed".
void faSeek(int fd, long long offset);
// One range of a file and where its bytes go.
struct FileRange {
    long long offset;
    long long size;
    unsigned char* destination;
};
// Every range of `ranges`, which ascend and do not overlap, read with as
// few positioned vector reads as they allow: the bytes between neighbours
// up to 64 KiB apart are read and dropped, a wider gap starts another read.
// A range whose destination lies a few bytes past its offset (modulo 4 KiB),
// where the kernel's copy is slow, is read aside and copied, in parts of up
// to 256 KiB that end a read each. Returns the number of reads begun. A range the file does not hold whole
// fails SDKException -1300 "read data error" (the destinations may be
// partly written), ranges out of order -1 "file range order".
int faReadRanges(int fd, std::span<FileRange const> ranges);
// SDKException -1200 "close failed".
void faClose(int fd);
// The file's size in bytes; SDKException -1300 "file size error".
long long faSize(int fd);

} // namespace FileAccess

// How the disc access buffer reaches the separate files; tests and the
// benchmark put a recording one in place of the default.
class SeparateFileIO {
public:
    virtual ~SeparateFileIO() = default;
    // `path` lies in the disc folder `root`.
    virtual int openRead(std::wstring const& root, std::wstring const& path) = 0;
    virtual long long size(int fd) = 0;
    virtual void seek(int fd, long long offset) = 0;
    virtual void read(int fd, long long size, unsigned char* buffer) = 0;
    virtual void close(int fd) = 0;
    // Every range, as FileAccess::faReadRanges reads them (the same
    // failures), returning the number of reads made. This default seeks and
    // reads range by range.
    virtual int readRanges(int fd, std::span<FileAccess::FileRange const> ranges);
    // `size` bytes of the file at `offset` to the output (the kernel moves
    // them for the default access); the failures of a read (-1300 when the
    // file does not hold them) and of the output. This default seeks, reads
    // and writes them through memory.
    virtual void send(int fd, long long offset, long long size, SendOutput& output);
    // `size` bytes of the file from `offset` (a multiple of the page size)
    // mapped read-only, or a window at nullptr where the access cannot map
    // them: this default, and any failure (the bytes are then read). The
    // file must hold them when they are mapped. The window's slot, when it
    // is not -1, is its MappedWindows registration. Undone with unmap.
    struct Window {
        unsigned char const* at = nullptr;
        int slot = -1;
    };
    virtual Window map(int fd, long long offset, long long size);
    virtual void unmap(Window const& window, long long size);
};

// The FileAccess functions.
std::shared_ptr<SeparateFileIO> defaultSeparateFileIO();

} // namespace ZENTCORE::NS_ClipReader
