// A file access for the realtime reader's tests and benchmarks: forwards to
// the default one and records, per file, the opens, seeks, reads, bytes read
// and closes, and every read in the order it was issued; a read of ranges
// counts the positioned vector reads it made and records each range.
// Nothing is mapped unless told (the reader then reads every byte).
#pragma once

#include "ZentSDK/Reader/RealtimeFileReader/FileAccess.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CountingFileIO : public ZENTCORE::NS_ClipReader::SeparateFileIO {
public:
    struct Counts {
        unsigned opens = 0;
        unsigned seeks = 0;
        // Plain reads and vector reads.
        unsigned reads = 0;
        unsigned vectorReads = 0;
        unsigned closes = 0;
        long long bytes = 0;
        // Windows mapped, when mappings are made.
        unsigned maps = 0;
    };
    struct Read {
        std::string path;
        long long offset = 0;
        long long size = 0;
    };

    explicit CountingFileIO(std::shared_ptr<SeparateFileIO> forward = nullptr);

    int openRead(std::wstring const& root, std::wstring const& path) override;
    long long size(int fd) override;
    void seek(int fd, long long offset) override;
    void read(int fd, long long size, unsigned char* buffer) override;
    void close(int fd) override;
    int readRanges(int fd, std::span<ZENTCORE::NS_ClipReader::FileAccess::FileRange const> ranges) override;
    // With `maps`, windows are mapped as the forwarded access maps them.
    void setMaps(bool maps) { maps_ = maps; }
    Window map(int fd, long long offset, long long size) override;
    void unmap(Window const& window, long long size) override;

    // Per path (UTF-8), and over all files.
    std::map<std::string, Counts> const& counts() const { return counts_; }
    Counts total() const;
    std::vector<Read> const& reads() const { return reads_; }
    // Forgets the reads and counts so far (open files stay known).
    void reset();

private:
    struct Open {
        std::string path;
        long long position = 0;
    };

    std::shared_ptr<SeparateFileIO> forward_;
    std::map<int, Open> open_;
    std::map<std::string, Counts> counts_;
    std::vector<Read> reads_;
    bool maps_ = false;
};
