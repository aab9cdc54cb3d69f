// Reading a movie file into the model. A file is outside input: every size,
// count and offset in it is checked against the atom that holds it before
// it is used, and nothing is allocated that the file's own bytes do not
// stand for (sample tables of constant runs stay runs).
#pragma once

#include "QuickTime/Movies.h"

#include <cstdint>
#include <span>
#include <string>

namespace QuickTime::detail {

// Where a movie file's bytes come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Exactly `count` bytes from `offset`; false when they cannot be had.
    virtual bool read(std::uint64_t offset, std::size_t count, std::uint8_t* into) const = 0;
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<std::uint8_t const> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, std::size_t count, std::uint8_t* into) const override;

private:
    std::span<std::uint8_t const> bytes_;
};

class FileSource : public ByteSource {
public:
    FileSource(int file, std::uint64_t size) : file_(file), size_(size) {}
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::size_t count, std::uint8_t* into) const override;

private:
    int file_;
    std::uint64_t size_;
};

// The movie in the bytes of a whole file. `moviePath` is where the file
// lies (empty for bytes of no file): the movie's self references stand for
// it, and alias records are resolved from it. noMovieFound without a movie
// atom (or with a compressed one), badPublicMovieAtom for a damaged one,
// memFullErr when memory runs out.
OSErr readMovie(ByteSource const& source, std::string const& moviePath, Movie* movie);

} // namespace QuickTime::detail
