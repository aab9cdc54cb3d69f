#include "ZentSDK/Volume/NRTFileCache.h"

#include "ZentSDK/SDKCommon/MemoryDevices.h"
#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/ConfinedOpen.h"
#include "ZentSDK/SDKCommon/StringUtils.h"

#include <cerrno>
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

std::shared_ptr<NRTFileCache> NRTFileCache::readOpened(int fd, std::wstring const& path)
{
    Descriptor const file{fd};
    try {
        struct stat status {};
        if (file.fd < 0 || ::fstat(file.fd, &status) != 0)
            throw SDKException(__FILE__, __LINE__, SDKError::FileIO, systemFailure(path + L" open error"));
        // Told as openRegularFile tells it.
        if (!S_ISREG(status.st_mode))
            throw SDKException(__FILE__, __LINE__, SDKError::FileIO,
                               systemFailure(path + L" open error", S_ISDIR(status.st_mode) ? EISDIR : EINVAL));
        auto const size = static_cast<std::uint64_t>(status.st_size);
        if (size > MaximumSize)
            throw SDKException(__FILE__, __LINE__, SDKError::FileRead, path + L" too large");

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

} // namespace ZENTCORE::FSM
