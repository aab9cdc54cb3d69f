#include "ZentSDK/Volume/NRTFileCache.h"

#include "ZentSDK/SDKCommon/MemoryDevices.h"
#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/ConfinedOpen.h"
#include "ZentSDK/SDKCommon/StringUtils.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <streambuf>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZENTCORE::FSM {

namespace {

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// Opened without waiting, as openRegularFile opens: a FIFO under a
// document's name would block the mount until a writer came.
std::shared_ptr<NRTFileCache> NRTFileCache::create(std::wstring const& root, std::wstring const& path)
{
    return readOpened(PATH::openInside(root, path, O_RDONLY | O_NONBLOCK), path);
}

std::shared_ptr<NRTFileCache> NRTFileCache::createIfPresent(PATH::ConfinedFolder const& folder,
                                                            std::wstring const& path)
{
    int const fd = folder.open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    return readOpened(fd, path);
}

namespace {

// The size of the regular file behind the descriptor, checked as every
// document of a disc is: SDKException -1000 "<path> open error" for one that
// did not open or is no regular file (told as openRegularFile tells it),
// -1300 "<path> too large" above NRTFileCache::MaximumSize.
std::uint64_t documentSize(int fd, std::wstring const& path)
{
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0)
        throw SDKException(__FILE__, __LINE__, SDKError::FileIO, systemFailure(path + L" open error"));
    if (!S_ISREG(status.st_mode))
        throw SDKException(__FILE__, __LINE__, SDKError::FileIO,
                           systemFailure(path + L" open error", S_ISDIR(status.st_mode) ? EISDIR : EINVAL));
    auto const size = static_cast<std::uint64_t>(status.st_size);
    if (size > NRTFileCache::MaximumSize)
        throw SDKException(__FILE__, __LINE__, SDKError::FileRead, path + L" too large");
    return size;
}

} // namespace

std::shared_ptr<NRTFileCache> NRTFileCache::readOpened(int fd, std::wstring const& path)
{
    Descriptor const file{fd};
    try {
        std::uint64_t const size = documentSize(file.fd, path);
        std::shared_ptr<NRTFileCache> cache(new NRTFileCache(path));
        cache->bytes_.resize(static_cast<std::size_t>(size));
        readFully(file.fd, cache->bytes_, path);
        return cache;
    } catch (SDKException const&) {
        throw;
    } catch (...) {
        throw SDKException(__FILE__, __LINE__, SDKError::FileIO, path);
    }
}

void readFully(int fd, std::vector<unsigned char>& bytes, std::wstring const& path)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t const got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw SDKException(__FILE__, __LINE__, SDKError::FileRead, systemFailure(path + L" read error"));
        if (got == 0) // the file shrank since it was opened
            throw SDKException(__FILE__, __LINE__, SDKError::FileRead, path + L" read error");
        done += static_cast<std::size_t>(got);
    }
}

std::shared_ptr<std::istream> NRTFileCache::getStream() const
{
    auto owner = shared_from_this();
    auto* stream = new MemoryInputStream(MemorySource(bytes_));
    return std::shared_ptr<std::istream>(stream, [owner](std::istream* s) { delete static_cast<MemoryInputStream*>(s); });
}

namespace {

// Reads the document's first `size` bytes from its descriptor a piece at a
// time. A read that fails, or the file ending first (it shrank), is kept
// and ends the stream: the parser sees the end of its input, and
// DocumentFile::checkRead tells the reason.
class DocumentBuffer : public std::streambuf {
public:
    DocumentBuffer(std::shared_ptr<DocumentFile const> file, int fd)
        : file_(std::move(file)), fd_(fd), piece_(PieceSize)
    {
    }

    std::exception_ptr const& failure() const { return failure_; }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (failure_ || offset_ == file_->getSize())
            return traits_type::eof();
        std::size_t const wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(PieceSize, file_->getSize() - offset_));
        ssize_t got;
        do
            got = ::pread(fd_, piece_.data(), wanted, static_cast<off_t>(offset_));
        while (got < 0 && errno == EINTR);
        std::wstring const& path = file_->getFilePath();
        if (got <= 0) {
            failure_ = std::make_exception_ptr(
                got < 0 ? SDKException(__FILE__, __LINE__, SDKError::FileRead, systemFailure(path + L" read error"))
                        : SDKException(__FILE__, __LINE__, SDKError::FileRead, path + L" read error"));
            return traits_type::eof();
        }
        offset_ += static_cast<std::uint64_t>(got);
        setg(piece_.data(), piece_.data(), piece_.data() + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    // The parser asks for 48 KiB at a time.
    static constexpr std::size_t PieceSize = 64 * 1024;

    std::shared_ptr<DocumentFile const> file_;
    int fd_;
    std::vector<char> piece_;
    std::uint64_t offset_ = 0;
    std::exception_ptr failure_;
};

class DocumentStream : public std::istream {
public:
    DocumentStream(std::shared_ptr<DocumentFile const> file, int fd)
        : std::istream(nullptr), buffer_(std::move(file), fd)
    {
        rdbuf(&buffer_);
    }

    DocumentBuffer const& buffer() const { return buffer_; }

private:
    DocumentBuffer buffer_;
};

} // namespace

DocumentFile::DocumentFile(int fd, std::wstring path, std::uint64_t size)
    : fd_(fd), filePath_(std::move(path)), size_(size)
{
}

DocumentFile::~DocumentFile()
{
    ::close(fd_);
}

std::shared_ptr<DocumentFile> DocumentFile::open(std::wstring const& root, std::wstring const& path)
{
    Descriptor file{PATH::openInside(root, path, O_RDONLY | O_NONBLOCK)};
    std::uint64_t const size = documentSize(file.fd, path);
    std::shared_ptr<DocumentFile> document(new DocumentFile(file.fd, path, size));
    file.fd = -1;
    return document;
}

std::shared_ptr<DocumentFile> DocumentFile::openIfPresent(PATH::ConfinedFolder const& folder, std::wstring const& path)
{
    Descriptor file{folder.open(path, O_RDONLY | O_NONBLOCK)};
    if (file.fd < 0)
        return nullptr;
    std::uint64_t const size = documentSize(file.fd, path);
    std::shared_ptr<DocumentFile> document(new DocumentFile(file.fd, path, size));
    file.fd = -1;
    return document;
}

std::shared_ptr<std::istream> DocumentFile::getStream() const
{
    return std::make_shared<DocumentStream>(shared_from_this(), fd_);
}

void DocumentFile::checkRead(std::istream const& stream)
{
    if (auto const* const document = dynamic_cast<DocumentStream const*>(&stream))
        if (document->buffer().failure())
            std::rethrow_exception(document->buffer().failure());
}

} // namespace ZENTCORE::FSM
