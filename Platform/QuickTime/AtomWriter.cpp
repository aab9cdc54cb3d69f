/*
 * Serialises a tree of atoms in one pass, sizes first. Atom::write computes the whole subtree's
 * size for the header, then sends payload, streamed bytes and children, in that order, into a
 * ByteSink. The sink gathers small pieces in a buffer and hands full batches to deliver, which
 * FileSink turns into positioned writes. Bytes still buffered reach the target only on flush, so a
 * sink's result is known only after that.
 */
#include "QuickTime/AtomWriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace QuickTime::detail {

namespace {
constexpr std::size_t bufferSize = 1 << 20;
}

void ByteSink::put(std::uint64_t value, std::size_t width)
{
    // Eight bytes bound the width: a caller may ask for at most 8.
    std::uint8_t bytes[8];
    storeBE(bytes, value, width);
    putBytes({bytes, width});
}

void ByteSink::putBytes(std::span<std::uint8_t const> bytes)
{
    // Counted even after a failure, so Atom::write's size check still holds when the disk is full.
    written_ += bytes.size();
    if (failure_ != 0)
        return;
    // Flushing before a large block goes out directly keeps the bytes in order. With 1048570 bytes
    // held, a put of 8 would pass 1048576, so the held bytes leave first.
    if (buffer_.size() + bytes.size() > bufferSize)
        flush();
    if (bytes.size() >= bufferSize) {
        failure_ = deliver(bytes);
        return;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void ByteSink::flush()
{
    if (failure_ == 0 && !buffer_.empty())
        failure_ = deliver(buffer_);
    buffer_.clear();
}

int FileSink::deliver(std::span<std::uint8_t const> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pwrite may take fewer bytes than asked; done and offset_ advance together so the next
        // turn resumes exactly there. The descriptor's own file position is not used.
        ssize_t const n = ::pwrite(file_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset_));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes sets no errno, so it is reported as a full disk instead of looping
        // forever.
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(n);
        offset_ += static_cast<std::uint64_t>(n);
    }
    return 0;
}

std::uint64_t Atom::size() const
{
    std::uint64_t content = payload.size() + streamedSize;
    for (Atom const& child : children)
        content += child.size();
    // The larger header is chosen when the short form would overflow 32 bits: content of
    // 4294967287 gives 4294967295 and stays short, one byte more gives 4294967304 with 16 bytes of
    // header.
    return content + 8 > std::numeric_limits<std::uint32_t>::max() ? content + 16 : content + 8;
}

void Atom::write(ByteSink& sink) const
{
    std::uint64_t const total = size();
    std::uint64_t const start = sink.written();
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        // A 32-bit size of 1 tells readers that the real size follows the type as 64 bits.
        sink.put(1, 4);
        sink.put(type, 4);
        sink.put(total, 8);
    } else {
        sink.put(total, 4);
        sink.put(type, 4);
    }
    sink.putBytes(payload);
    if (stream)
        stream(sink);
    for (Atom const& child : children)
        child.write(sink);
    // A generator that wrote other than it announced would corrupt every
    // atom after it: a programming fault, caught in tests.
    if (sink.written() - start != total)
        std::abort();
}

Bytes fullPayload(std::uint8_t version, std::uint32_t flags)
{
    Bytes bytes;
    // Version 1 with flags 7 becomes the bytes 01 00 00 07; flag bits above 24 are masked off so
    // they cannot reach the version.
    appendBE(bytes, (std::uint32_t{version} << 24) | (flags & 0xFFFFFF), 4);
    return bytes;
}

} // namespace QuickTime::detail
