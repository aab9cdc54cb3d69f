// An atom walker for checking written movie files by their bytes, written
// apart from the layer's writer: it knows which atoms hold atoms and reads
// every size from the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct WalkedAtom {
    // Types from the top, joined by '/': "moov/trak/mdia/minf/stbl/stsd".
    std::string path;
    std::string type;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t headerSize = 0;
    // The payload (after the header) of atoms up to 1 MiB that hold no atoms.
    std::vector<std::uint8_t> payload;
};

// Every atom of the file in file order (from a byte offset on); empty when the file cannot be read.
// An atom whose size runs past its parent stops the walk at that level and
// is recorded with type "!bad".
std::vector<WalkedAtom> walkAtoms(std::string const& path, std::uint64_t from = 0);

// The atoms at this path, in order.
std::vector<WalkedAtom> atomsAt(std::vector<WalkedAtom> const& atoms, std::string const& path);
std::optional<WalkedAtom> firstAtomAt(std::vector<WalkedAtom> const& atoms, std::string const& path);

// Big-endian fields of a payload.
std::uint64_t beField(std::vector<std::uint8_t> const& bytes, std::size_t offset, std::size_t width);
