#include "IO/PaldFileOutput.h"

#include <fcntl.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ios>

PaldFileOutputBuffer::PaldFileOutputBuffer(std::string const& path, std::shared_ptr<ombra::file_calls> calls)
    : calls_(std::move(calls)), buffer_(BufferSize)
{
    // An embedded NUL would name another file.
    if (path.find('\0') != std::string::npos)
        throw std::ios_base::failure("bad open");
    fd_ = calls_->open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ == -1)
        throw std::ios_base::failure("bad open");
    restartBuffer();
}

void PaldFileOutputBuffer::restartBuffer()
{
    auto const into = static_cast<std::size_t>(base_ % static_cast<std::streamoff>(WriteAlignment));
    setp(buffer_.data(), buffer_.data() + buffer_.size() - into);
}

PaldFileOutputBuffer::~PaldFileOutputBuffer()
{
    close();
}

bool PaldFileOutputBuffer::close()
{
    if (fd_ == -1)
        return false;
    bool const written = writeOut(nullptr, 0);
    // Truncating a file to its own size gives back the blocks allocated
    // past it (also those of an allocation that failed half way). The
    // octets are all there whether or not that works.
    if (reserveTried_) {
        off_t const size = calls_->size(fd_);
        if (size >= 0)
            calls_->truncate(fd_, size);
    }
    bool const closed = calls_->close(fd_) == 0;
    fd_ = -1;
    setp(nullptr, nullptr);
    return written && closed;
}

bool PaldFileOutputBuffer::writeOut(char const* more, std::size_t count)
{
    if (fd_ == -1)
        return false;
    auto const held = static_cast<std::size_t>(pptr() - pbase());
    if (held + count != 0)
        reserveTo(base_ + static_cast<std::streamoff>(held + count));
    iovec pieces[2] = {{pbase(), held}, {const_cast<char*>(more), count}};
    iovec* next = pieces;
    int left = 2;
    std::streamoff at = base_;
    while (left > 0) {
        if (next->iov_len == 0) {
            ++next;
            --left;
            continue;
        }
        // No call past the next multiple of LongestWrite.
        auto budget = static_cast<std::size_t>(static_cast<std::streamoff>(LongestWrite) -
                                               at % static_cast<std::streamoff>(LongestWrite));
        iovec call[2];
        int taken = 0;
        for (; taken < left && budget > 0; ++taken) {
            std::size_t const take = std::min(next[taken].iov_len, budget);
            call[taken] = iovec{next[taken].iov_base, take};
            budget -= take;
        }
        ssize_t const written = calls_->writev(fd_, call, taken);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        // A write may take part of what it was given: go on from there.
        auto done = static_cast<std::size_t>(written);
        while (left > 0 && done >= next->iov_len) {
            done -= next->iov_len;
            ++next;
            --left;
        }
        if (left > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + done;
            next->iov_len -= done;
        }
    }
    base_ += static_cast<std::streamoff>(held + count);
    restartBuffer();
    return true;
}

void PaldFileOutputBuffer::reserveTo(std::streamoff end)
{
    if (!reserving_ || end <= reserved_)
        return;
    // From where the write starts when it starts past what was allocated
    // (after a seek beyond the end): the gap stays a hole.
    std::streamoff const from = std::max(reserved_, base_);
    std::streamoff const to = end + static_cast<std::streamoff>(ReserveAhead);
    reserveTried_ = true;
    if (calls_->reserve(fd_, static_cast<off_t>(from), static_cast<off_t>(to - from)) != 0) {
        // Not supported here, or no room for the stretch ahead: the writes
        // themselves find out whether the octets fit.
        reserving_ = false;
        return;
    }
    reserved_ = to;
}

std::streamsize PaldFileOutputBuffer::xsputn(char const* octets, std::streamsize count)
{
    if (count <= 0)
        return 0;
    auto const n = static_cast<std::size_t>(count);
    if (n >= LargePiece) {
        // Out with what gathered, up to the last multiple of the alignment
        // within the piece; the rest (less than the alignment) is copied.
        auto const held = static_cast<std::streamoff>(pptr() - pbase());
        std::streamoff const end = base_ + held + static_cast<std::streamoff>(n);
        auto const tail = static_cast<std::size_t>(end % static_cast<std::streamoff>(WriteAlignment));
        if (!writeOut(octets, n - tail))
            return 0;
        std::memcpy(pptr(), octets + (n - tail), tail);
        pbump(static_cast<int>(tail));
        return count;
    }
    // The buffer filled to its end goes out, and the rest of the piece
    // starts the next.
    std::size_t done = 0;
    for (;;) {
        auto const room = static_cast<std::size_t>(epptr() - pptr());
        std::size_t const now = std::min(room, n - done);
        std::memcpy(pptr(), octets + done, now);
        pbump(static_cast<int>(now));
        done += now;
        if (done == n)
            return count;
        if (!writeOut(nullptr, 0))
            return static_cast<std::streamsize>(done);
    }
}

PaldFileOutputBuffer::int_type PaldFileOutputBuffer::overflow(int_type c)
{
    if (!writeOut(nullptr, 0))
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int PaldFileOutputBuffer::sync()
{
    return writeOut(nullptr, 0) ? 0 : -1;
}

std::streampos PaldFileOutputBuffer::seekoff(std::streamoff offset, std::ios_base::seekdir way,
                                             std::ios_base::openmode which)
{
    std::streampos const failed(std::streamoff(-1));
    if ((which & std::ios_base::out) == 0 || fd_ == -1)
        return failed;
    // Where the output stands needs no system call.
    if (way == std::ios_base::cur && offset == 0)
        return std::streampos(base_ + (pptr() - pbase()));
    // After writing out, the file's own position is the output's.
    if (!writeOut(nullptr, 0))
        return failed;
    int const whence = way == std::ios_base::beg ? SEEK_SET : way == std::ios_base::cur ? SEEK_CUR : SEEK_END;
    off_t const position = calls_->seek(fd_, static_cast<off_t>(offset), whence);
    if (position < 0)
        return failed;
    base_ = static_cast<std::streamoff>(position);
    return std::streampos(base_);
}

std::streampos PaldFileOutputBuffer::seekpos(std::streampos position, std::ios_base::openmode which)
{
    return seekoff(static_cast<std::streamoff>(position), std::ios_base::beg, which);
}

PaldFileOutputStream::PaldFileOutputStream(std::string const& path, std::shared_ptr<ombra::file_calls> calls)
    : std::ostream(nullptr), buffer_(path, std::move(calls))
{
    rdbuf(&buffer_);
}

void PaldFileOutputStream::close()
{
    if (!buffer_.close())
        setstate(std::ios_base::badbit);
}
