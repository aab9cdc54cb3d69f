#include "IO/PaldFileOutput.h"

#include <fcntl.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

void PaldFileOutputBuffer::restartBuffer(std::size_t kept)
{
    std::size_t end = buffer_.size();
    if (waiting_.empty())
        end -= static_cast<std::size_t>(base_ % static_cast<std::streamoff>(WriteAlignment));
    setp(buffer_.data(), buffer_.data() + end);
    pbump(static_cast<int>(kept));
    stretch_ = pptr();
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
    stretch_ = nullptr;
    waiting_.clear();
    waitingSize_ = 0;
    regions_.clear();
    return written && closed;
}

void PaldFileOutputBuffer::pointInto(std::shared_ptr<void const> owner, char const* begin, std::size_t size)
{
    if (begin != nullptr && size != 0)
        regions_.push_back(Region{std::move(owner), begin, size});
}

bool PaldFileOutputBuffer::pointable(char const* octets, std::size_t count) const
{
    auto const at = reinterpret_cast<std::uintptr_t>(octets);
    for (Region const& region : regions_) {
        auto const begin = reinterpret_cast<std::uintptr_t>(region.begin);
        if (at >= begin && at - begin <= region.size && count <= region.size - (at - begin))
            return true;
    }
    return false;
}

std::size_t PaldFileOutputBuffer::held() const
{
    return waitingSize_ + static_cast<std::size_t>(pptr() - stretch_);
}

void PaldFileOutputBuffer::closeStretch()
{
    if (pptr() == stretch_)
        return;
    auto const length = static_cast<std::size_t>(pptr() - stretch_);
    waiting_.push_back(iovec{stretch_, length});
    waitingSize_ += length;
    stretch_ = pptr();
}

bool PaldFileOutputBuffer::fail()
{
    failed_ = true;
    waiting_.clear();
    waitingSize_ = 0;
    setp(nullptr, nullptr);
    stretch_ = nullptr;
    return false;
}

bool PaldFileOutputBuffer::writeOut(char const* more, std::size_t count)
{
    if (fd_ == -1 || failed_)
        return false;
    closeStretch();
    if (count != 0) {
        waiting_.push_back(iovec{const_cast<char*>(more), count});
        waitingSize_ += count;
    }
    // Nothing of `more` may wait past the call: all goes.
    return writeWaiting(waitingSize_);
}

bool PaldFileOutputBuffer::writeWaiting(std::size_t count)
{
    if (fd_ == -1 || failed_)
        return false;
    closeStretch();
    if (waitingSize_ != 0)
        reserveTo(base_ + static_cast<std::streamoff>(waitingSize_));
    std::size_t first = 0;
    std::streamoff at = base_;
    std::size_t left = count;
    while (left > 0) {
        // No call past the next multiple of LongestWrite.
        auto budget = std::min(left, static_cast<std::size_t>(static_cast<std::streamoff>(LongestWrite) -
                                                               at % static_cast<std::streamoff>(LongestWrite)));
        iovec call[MostWaiting + 2];
        int taken = 0;
        for (std::size_t i = first; i < waiting_.size() && budget > 0 && taken < static_cast<int>(std::size(call));
             ++i, ++taken) {
            std::size_t const take = std::min(waiting_[i].iov_len, budget);
            call[taken] = iovec{waiting_[i].iov_base, take};
            budget -= take;
        }
        ssize_t const written = calls_->writev(fd_, call, taken);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return fail();
        at += written;
        left -= static_cast<std::size_t>(written);
        // A write may take part of what it was given: go on from there.
        auto done = static_cast<std::size_t>(written);
        while (done > 0 && done >= waiting_[first].iov_len) {
            done -= waiting_[first].iov_len;
            ++first;
        }
        if (done > 0) {
            waiting_[first].iov_base = static_cast<char*>(waiting_[first].iov_base) + done;
            waiting_[first].iov_len -= done;
        }
    }
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(first));
    waitingSize_ -= count;
    base_ += static_cast<std::streamoff>(count);
    // What waits on of the buffer's own moves to its start, in order (each
    // piece lies past where the one before it went).
    char* to = buffer_.data();
    char const* const bufferEnd = buffer_.data() + buffer_.size();
    for (iovec& piece : waiting_) {
        auto* const from = static_cast<char*>(piece.iov_base);
        if (from < buffer_.data() || from >= bufferEnd)
            continue;
        if (from != to)
            std::memmove(to, from, piece.iov_len);
        piece.iov_base = to;
        to += piece.iov_len;
    }
    // The buffer's octets stay pieces that wait; the new stretch starts
    // after them.
    restartBuffer(static_cast<std::size_t>(to - buffer_.data()));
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
    if (fd_ == -1 || failed_)
        return 0;
    auto const n = static_cast<std::size_t>(count);
    if (n >= HeldPiece && pointable(octets, n)) {
        closeStretch();
        waiting_.push_back(iovec{const_cast<char*>(octets), n});
        waitingSize_ += n;
        // Out go the whole stretches of LongestWrite that wait; once many
        // pieces wait, what fills up to the last multiple of the alignment.
        std::streamoff const end = base_ + static_cast<std::streamoff>(waitingSize_);
        auto const unit = static_cast<std::streamoff>(waiting_.size() >= MostWaiting ? WriteAlignment : LongestWrite);
        std::streamoff const cut = end / unit * unit;
        if (cut > base_ && !writeWaiting(static_cast<std::size_t>(cut - base_)))
            return 0;
        return count;
    }
    if (n >= LargePiece) {
        // Out with what gathered, up to the last multiple of the alignment
        // within the piece; the rest (less than the alignment) is copied.
        auto const gathered = static_cast<std::streamoff>(held());
        std::streamoff const end = base_ + gathered + static_cast<std::streamoff>(n);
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
        return std::streampos(base_ + static_cast<std::streamoff>(held()));
    // After writing out, the file's own position is the output's.
    if (!writeOut(nullptr, 0))
        return failed;
    int const whence = way == std::ios_base::beg ? SEEK_SET : way == std::ios_base::cur ? SEEK_CUR : SEEK_END;
    off_t const position = calls_->seek(fd_, static_cast<off_t>(offset), whence);
    if (position < 0)
        return failed;
    base_ = static_cast<std::streamoff>(position);
    restartBuffer();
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
