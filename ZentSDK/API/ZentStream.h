// A file of a mounted volume as the toolkit's byte stream. Clips are named by
// the full path of a file one folder below the volume's root (a clip under
// Clip, an edit list under Edit, a proxy under Sub), root documents by the
// full path of a file directly in the root: the volume folder is what remains
// without the last two (respectively the last) components.
//
// A stream opens its file when it is made and is still made when the folder
// cannot be mounted or the file cannot be opened (`exists` false). Without a
// volume object it mounts the folder itself, in alias naming. Reads go
// straight to the library, in pieces of optimalBufferSize. One thread at a
// time uses a stream, but any thread may kill it: every later read and seek
// fails "stream killed" (a read already inside the library finishes first),
// for good.
#pragma once

#include "IO/PaldMXFStream.h"
#include "ZentSDK/API/zent_source.h"

#include <atomic>
#include <memory>
#include <string>

class ZentVolume;

class ZentStream : public PaldMXFStream {
public:
    enum class Form { Clip, RootFile };

    // `volume` may be null. May throw what opening throws.
    ZentStream(std::string const& path, std::shared_ptr<ZentVolume> volume, Form form);

    // The file's path inside the volume, from its leading "/".
    std::string const& path() const { return path_; }
    bool exists() const;

    // At most 0xFFFFFFFF bytes a call; a count of 0 or less reads nothing
    // (0). -1 at the end. Fails with std::ios_base::failure: "stream
    // killed", "not open" after close, "error reading file".
    long long read(char* buffer, long long count) override;
    // "stream killed", "not open", "invalid seekdir", "error seeking file".
    long long seek(long long offset, int whence) override;
    // 0 when there is no open file.
    long long fileSize() override;
    long long size() const;
    int optimalBufferSize() override;
    // The whole file, the position left where it was; nothing when it
    // cannot be read (the reason is logged).
    std::optional<std::vector<std::uint8_t>> contents() override;
    void close() override;
    // Opens the file again unless it is open; does not lift a kill.
    void reopen() override;
    void kill() override;
    // A new stream over the same file and volume object, opened afresh and
    // not killed.
    std::shared_ptr<PaldMXFStream> copy() const override;

private:
    void checkKilled() const;
    ombra::zent_source& opened();

    std::string path_;
    std::string volpath_;
    std::shared_ptr<ombra::zent_source> source_;
    std::shared_ptr<ZentVolume> volume_;
    Form form_;
    std::atomic<bool> killed_{false};
};
