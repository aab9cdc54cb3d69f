// Separate files in memory whose reads leave the reader's buffer as it was:
// no target looks at the files' bytes, and writing megabytes of zeros into
// the reader's freshly allocated buffers was most of an execution (every page
// of them faulted in anew under the address sanitizer), and zeroing a scratch
// copy instead still a tenth of one. Each read is checked against its file by
// MemoryFiles, and the reader's buffer is checked to hold the whole read: its
// first and last octet are written, and under the address sanitizer no octet
// of it may be poisoned.
#pragma once

#include "MemoryFiles.h"

#include "ZentSDK/Reader/RealtimeFileReader/FileAccess.h"

#include <sanitizer/asan_interface.h>

#include <memory>
#include <string>

// g++ names the address sanitizer by a macro, clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_ADDRESS_SANITIZER 1
#endif
#endif

namespace fuzz {

class ScratchReads : public ZENTCORE::NS_ClipReader::SeparateFileIO {
public:
    explicit ScratchReads(std::shared_ptr<MemoryFiles> files) : files_(std::move(files)) {}

    int openRead(std::wstring const& /*root*/, std::wstring const& path) override { return files_->openRead(path); }
    long long size(int fd) override { return files_->size(fd); }
    void seek(int fd, long long offset) override { files_->seek(fd, offset); }
    void read(int fd, long long size, unsigned char* buffer) override
    {
        files_->pass(fd, size);
        if (size <= 0)
            return;
#if defined(FUZZ_ADDRESS_SANITIZER)
        bool const poisoned = __asan_region_is_poisoned(buffer, static_cast<std::size_t>(size)) != nullptr;
#else
        bool const poisoned = false;
#endif
        if (poisoned)
            finding("a read of " + std::to_string(size) + " octets into a smaller buffer");
        buffer[0] = 0;
        buffer[size - 1] = 0;
    }
    void close(int fd) override { files_->close(fd); }

private:
    std::shared_ptr<MemoryFiles> files_;
};

} // namespace fuzz
