// Building movies through the layer's calls the way the conversion engine
// does, for the tests: descriptions as callers fill them, movie files laid
// out as the converter's storage lays them out, scratch folders.
#pragma once

#include "QuickTime/QuickTime.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Owns a handle of any description type and disposes it.
template <class Record>
class OwnedHandle {
public:
    explicit OwnedHandle(Record** handle = nullptr) : handle_(handle) {}
    ~OwnedHandle()
    {
        if (handle_ != nullptr)
            QuickTime::DisposeHandle(reinterpret_cast<QuickTime::Handle>(handle_));
    }
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    OwnedHandle& operator=(OwnedHandle&&) = delete;
    Record** get() const { return handle_; }
    QuickTime::SampleDescriptionHandle description() const
    {
        return reinterpret_cast<QuickTime::SampleDescriptionHandle>(handle_);
    }
    QuickTime::Handle handle() const { return reinterpret_cast<QuickTime::Handle>(handle_); }

private:
    Record** handle_;
};

using ImageDescriptionOwner = OwnedHandle<QuickTime::ImageDescription>;
using SoundDescriptionOwner = OwnedHandle<QuickTime::SoundDescription>;
using TimeCodeDescriptionOwner = OwnedHandle<QuickTime::TimeCodeDescription>;
using HandleOwner = OwnedHandle<char>;

// A new movie, disposed of when it goes out of scope.
struct OwnedMovie {
    QuickTime::Movie movie = QuickTime::NewMovie(0);
    OwnedMovie() = default;
    OwnedMovie(OwnedMovie const&) = delete;
    OwnedMovie& operator=(OwnedMovie const&) = delete;
    ~OwnedMovie() { QuickTime::DisposeMovie(movie); }
};

// An 86-byte image description as the converter fills it.
ImageDescriptionOwner imageDescription(QuickTime::OSType codec, int width, int height, std::string const& name = "");
// Sound descriptions of version 0 (36 bytes) and 1 (52 bytes), the latter
// with bytes per packet, frame and sample all `bytesPerFrame`.
SoundDescriptionOwner soundDescriptionV0(QuickTime::OSType format, int channels, int bits, unsigned rate);
SoundDescriptionOwner soundDescriptionV1(QuickTime::OSType format, int channels, int bits, unsigned rate,
                                         unsigned bytesPerFrame);
// A 38-byte timecode description.
TimeCodeDescriptionOwner timeCodeDescription(std::int32_t flags, QuickTime::TimeScale scale,
                                             QuickTime::TimeValue frameDuration, int framesPerSecond);
// A handle holding the bytes.
HandleOwner handleWith(std::vector<std::uint8_t> const& bytes);
// A handle holding a new empty handle: the in-memory data reference.
HandleOwner handleDataReference();
// The alias record of a file, as a handle.
HandleOwner fileDataReference(std::string const& path);

// The channel layout a sound track holds: tag, bitmap, then the labels.
std::vector<QuickTime::UInt32> channelLayoutOf(QuickTime::Track track);

// A folder of its own under the build tree, empty at first.
std::string scratchFolder(std::string const& name);

// The converter's layout: a file that starts with a 16-byte 'mdat' header
// of 64-bit size (0 for now) padded to 4080 bytes, samples appended after
// it, the movie atom after them and the header's size set to the bytes
// before the movie atom.
void createMovieDataFile(std::string const& path);
QuickTime::OSErr finishMovieDataFile(QuickTime::Movie movie, std::string const& path);
// A file holding the movie atom alone (a reference movie).
QuickTime::OSErr writeMovieOnly(QuickTime::Movie movie, std::string const& path);
