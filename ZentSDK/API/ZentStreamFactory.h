// The streams through which clients read a clip of a mounted virtual volume
// as one interleaved MXF file. The volumes register the source of those
// files once for the process; until one is registered there is no stream.
#pragma once

#include "IO/PaldMXFStream.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

// A clip's stream, which kill marks as killed: every later read and seek
// fails with std::ios_base::failure "stream killed" (a running read ends at
// its next call), whatever thread killed it.
class ZentStream : public PaldMXFStream {
public:
    explicit ZentStream(std::shared_ptr<PaldMXFStream> clip) : clip_(std::move(clip)) {}

    long long read(char* buffer, long long count) override;
    long long seek(long long offset, int whence) override;
    long long fileSize() override { return clip_->fileSize(); }
    int optimalBufferSize() override { return clip_->optimalBufferSize(); }
    void close() override { clip_->close(); }
    void reopen() override { clip_->reopen(); }
    void kill() override { killed_ = true; }
    bool killed() const { return killed_; }
    std::optional<std::vector<std::uint8_t>> contents() override;
    std::shared_ptr<PaldMXFStream> copy() const override;

private:
    void check() const;

    std::shared_ptr<PaldMXFStream> clip_;
    std::atomic<bool> killed_{false};
};

class ZentStreamFactory {
public:
    // Makes the stream of the clip file at a virtual path; may throw the
    // library's exception.
    using Source = std::function<std::shared_ptr<PaldMXFStream>(std::string const& virtualPath)>;

    // Replaces the source (an empty one removes it). Any thread.
    static void registerVirtualClipSource(Source source);

    // The stream of the clip at the virtual path; null when no source is
    // registered or it has no stream for the path. A failure of the library
    // raises Foundation::Exception "Exception creating stream for clip: "
    // and its message; any other "Unknown exception creating stream for
    // clip".
    static std::shared_ptr<ZentStream> streamWithVirtualClip(std::string const& virtualPath);
};
