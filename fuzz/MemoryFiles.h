// A clip's separate files in memory for the fuzz targets of the clip reader:
// files of the given sizes, named by their first letter (V, A, R), that
// read as zeros; a read past a file's end is a finding.
#pragma once

#include "FuzzSupport.h"

#include "ZentSDK/Reader/RealtimeFileReader/FileAccess.h"

#include <cstring>
#include <map>
#include <string>

namespace fuzz {

class MemoryFiles : public ZENTCORE::NS_ClipReader::SeparateFileIO {
public:
    MemoryFiles(long long video, long long audio, long long rtmeta) : video_(video), audio_(audio), rtmeta_(rtmeta) {}

    int openRead(std::wstring const& path) override
    {
        int const fd = static_cast<int>(sizes_.size());
        sizes_[fd] = path.starts_with(L"V") ? video_ : path.starts_with(L"A") ? audio_ : rtmeta_;
        return fd;
    }
    long long size(int fd) override { return sizes_.at(fd); }
    void seek(int fd, long long offset) override { positions_[fd] = offset; }
    void read(int fd, long long size, unsigned char* buffer) override
    {
        pass(fd, size);
        std::memset(buffer, 0, static_cast<std::size_t>(size));
    }
    // A read's check and move without its bytes.
    void pass(int fd, long long size)
    {
        if (positions_[fd] + size > sizes_.at(fd))
            finding("read past the end of a file");
        positions_[fd] += size;
    }
    void close(int) override {}

private:
    long long video_, audio_, rtmeta_;
    std::map<int, long long> sizes_;
    std::map<int, long long> positions_;
};

} // namespace fuzz
