// Where the player's decode thread reads sample bytes: the one seam between
// playback and the data behind a movie's references. The player gathers on
// the main thread what each reference is (its kind, the file it names, the
// bytes a memory reference holds) so that reading never touches the movie.
#pragma once

#include "QuickTime/Types.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace QuickTime {

struct SampleLocation {
    OSType type = 0;
    // The reference's own bytes, for sources that resolve other kinds.
    std::vector<std::uint8_t> data;
    // The file an alias reference names.
    std::optional<std::string> path;
    // The bytes of a handle or self reference held in memory.
    std::shared_ptr<std::vector<std::uint8_t> const> memory;
};

struct MediaRecord;

// Where each of a media's data references keeps its bytes, gathered on the
// main thread for reading on another.
std::vector<SampleLocation> sampleLocations(MediaRecord const& media);

class SampleSource {
public:
    virtual ~SampleSource() = default;
    // The `size` bytes at `offset` of the reference; noErr, or the status
    // that says why not (nothing is allocated past what the data holds).
    // Called on a decode thread.
    virtual OSErr read(SampleLocation const& where, std::uint64_t offset, std::uint64_t size,
                       std::vector<std::uint8_t>& into) = 0;
};

// The layer's own reading: memory references, and files named by alias
// references (each kept open while the source lives).
class FileSampleSource : public SampleSource {
public:
    ~FileSampleSource() override;
    OSErr read(SampleLocation const& where, std::uint64_t offset, std::uint64_t size,
               std::vector<std::uint8_t>& into) override;

private:
    std::mutex lock_;
    std::string openPath_;
    int file_ = -1;
};

} // namespace QuickTime
