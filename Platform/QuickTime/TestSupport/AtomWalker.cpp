/*
 * Lists the nested atoms of a file flat, a container ahead of its contents. walkAtoms opens the
 * file and gives its byte range to walk, which decodes headers through readBE and calls itself for
 * containers with the range narrowed to their contents. The path lookups and beField then work on
 * the finished list and payloads without touching the file.
 */
#include "TestSupport/AtomWalker.h"

#include <fstream>
#include <set>

namespace {

// Atoms made of atoms; 'meta' of a movie has no version and flags here.
std::set<std::string> const containers{"moov", "trak", "mdia", "minf", "dinf", "stbl", "edts", "udta",
                                       "tapt", "gmhd", "tmcd", "meta", "ilst"};

// A short read leaves the stream failed, which would spoil later seeks, so the state is cleared
// first. ok can only turn false here, so one flag covers several reads.
std::uint64_t readBE(std::ifstream& in, std::uint64_t offset, std::size_t width, bool& ok)
{
    std::uint8_t bytes[8] = {};
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(width));
    ok = ok && in.gcount() == static_cast<std::streamsize>(width);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// Under 'ilst' the type is a number, so type 1 becomes "1". Elsewhere 0xA9 shows as '@' and other
// unprintable bytes as '?'.
std::string typeName(std::uint32_t type, bool underIlst)
{
    if (underIlst)
        return std::to_string(type);
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        auto const c = static_cast<unsigned char>(type >> shift);
        name += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : c == 0xA9 ? '@' : '?';
    }
    return name;
}

void walk(std::ifstream& in, std::uint64_t begin, std::uint64_t end, std::string const& parent,
          std::vector<WalkedAtom>& atoms)
{
    std::uint64_t at = begin;
    bool const underIlst = parent.ends_with("ilst");
    // The unsigned difference cannot wrap, since an accepted size fits in the range. Fewer than 8
    // leftover bytes are ignored.
    while (end - at >= 8) {
        bool ok = true;
        std::uint64_t size = readBE(in, at, 4, ok);
        auto const type = static_cast<std::uint32_t>(readBE(in, at + 4, 4, ok));
        std::uint64_t header = 8;
        // Size 1 puts the real size in the 8 bytes after the type; size 0 stretches the atom to
        // the end of its range.
        if (size == 1) {
            size = readBE(in, at + 8, 8, ok);
            header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        WalkedAtom atom;
        atom.type = typeName(type, underIlst);
        atom.path = parent.empty() ? atom.type : parent + "/" + atom.type;
        atom.offset = at;
        atom.size = size;
        atom.headerSize = header;
        // Without this check a size below the header would make size - header wrap. The path keeps
        // the type as read, and the levels above go on with their next atom.
        if (!ok || size < header || size > end - at) {
            atom.type = "!bad";
            atoms.push_back(atom);
            return;
        }
        bool const container = containers.count(atom.type) > 0 || underIlst;
        if (!container && size - header <= (1u << 20)) {
            atom.payload.resize(size - header);
            in.clear();
            in.seekg(static_cast<std::streamoff>(at + header));
            in.read(reinterpret_cast<char*>(atom.payload.data()), static_cast<std::streamsize>(size - header));
        }
        atoms.push_back(atom);
        if (container)
            walk(in, at + header, at + size, atom.path, atoms);
        at += size;
    }
}

} // namespace

std::vector<WalkedAtom> walkAtoms(std::string const& path, std::uint64_t from)
{
    std::vector<WalkedAtom> atoms;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return atoms;
    in.seekg(0, std::ios::end);
    auto const end = static_cast<std::uint64_t>(in.tellg());
    if (from <= end)
        walk(in, from, end, "", atoms);
    return atoms;
}

std::vector<WalkedAtom> atomsAt(std::vector<WalkedAtom> const& atoms, std::string const& path)
{
    std::vector<WalkedAtom> found;
    for (WalkedAtom const& atom : atoms)
        if (atom.path == path)
            found.push_back(atom);
    return found;
}

std::optional<WalkedAtom> firstAtomAt(std::vector<WalkedAtom> const& atoms, std::string const& path)
{
    for (WalkedAtom const& atom : atoms)
        if (atom.path == path)
            return atom;
    return std::nullopt;
}

// Stops at the payload's end, so asking 4 bytes with 2 left gives a 16-bit value. The bytes 00 00
// 02 58 read as 600.
std::uint64_t beField(std::vector<std::uint8_t> const& bytes, std::size_t offset, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width && offset + i < bytes.size(); ++i)
        value = (value << 8) | bytes[offset + i];
    return value;
}
