// Streams over files, read through lyrn_source in plain blocks of up to
// 64 KiB, or in one read of any size through readLarge.
#pragma once

#include "IO/AlignedFile.h"
#include "IO/PaldMXFStream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class PaldFileStream : public PaldMXFStream, public PaldMXFStreamPath, public PaldMXFStreamLargeReads {
public:
    // Opens the file; fails "bad open".
    explicit PaldFileStream(std::string path);

    // Fails "stream killed" after kill, "not open" after close.
    long long read(char* buffer, long long count) override;
    long long readLarge(char* buffer, long long count) override;
    long long seek(long long offset, int whence) override;
    // A file stream reports no size: always 0.
    long long fileSize() override;
    int optimalBufferSize() override;
    // Drops this stream's device; the file closes when no copy of the device
    // refers to it.
    void close() override;
    // Opens the file again from its start unless the stream is open. A killed
    // stream stays killed.
    void reopen() override;
    void kill() override;
    // The whole file read afresh from the path.
    std::optional<std::vector<std::uint8_t>> contents() override;
    // A fresh, open, whole-file stream on the same path.
    std::shared_ptr<PaldMXFStream> copy() const override;

    std::string path() const override;
    void setPath(std::string const& path) override;

protected:
    struct Unopened {};
    PaldFileStream(std::string path, Unopened);

    std::string path_;
    std::shared_ptr<ombra::lyrn_source> source_;
    std::atomic<bool> killed_{false};

private:
    ombra::lyrn_source& opened();
};

// A file stream over a window of the file: `start` and `duration` are a byte
// offset and a byte count, and the window must lie within the file ("bad
// partial offset/duration").
class PaldPartialGetFileStream : public PaldFileStream {
public:
    PaldPartialGetFileStream(std::string path, std::uint32_t start, std::uint32_t duration);

    void reopen() override;

private:
    std::uint32_t start_;
    std::uint32_t duration_;
};

class PaldFileStreamFactory {
public:
    static std::shared_ptr<PaldFileStream> streamWithFile(std::string const& path);
    static std::shared_ptr<PaldPartialGetFileStream> streamWithFile(
        std::string const& path, std::uint32_t start, std::uint32_t duration);
};
