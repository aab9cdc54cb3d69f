// A clip's separate files in memory for the fuzz targets of the clip reader:
// files of the given sizes, named by their first letter (V, A, R), whose
// bytes no one reads (ScratchReads makes them the reader's files). A read past
// a file's end, or of a negative size, is a finding.
#pragma once

#include "FuzzSupport.h"

#include <map>
#include <string>

namespace fuzz {

class MemoryFiles {
public:
    MemoryFiles(long long video, long long audio, long long rtmeta) : video_(video), audio_(audio), rtmeta_(rtmeta) {}

    int openRead(std::wstring const& path)
    {
        int const fd = static_cast<int>(sizes_.size());
        sizes_[fd] = path.starts_with(L"V") ? video_ : path.starts_with(L"A") ? audio_ : rtmeta_;
        return fd;
    }
    long long size(int fd) { return sizes_.at(fd); }
    void seek(int fd, long long offset) { positions_[fd] = offset; }
    // A read's check and move without its bytes.
    void pass(int fd, long long size)
    {
        if (size < 0)
            finding("a read of " + std::to_string(size) + " octets");
        if (positions_[fd] + size > sizes_.at(fd))
            finding("read past the end of a file");
        positions_[fd] += size;
    }
    void close(int) {}

private:
    long long video_, audio_, rtmeta_;
    std::map<int, long long> sizes_;
    std::map<int, long long> positions_;
};

} // namespace fuzz
