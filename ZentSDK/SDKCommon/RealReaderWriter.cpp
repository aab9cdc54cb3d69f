/*
 * Wraps the descriptor of one regular file on the volume as a read-only handle. create opens the
 * file confined to the disc folder; Read and Seek then work on the position the kernel keeps with
 * the descriptor. Close sets the descriptor to -1, after which the operations here throw instead
 * of reaching a number that may by then belong to another file.
 */
#include "ZentSDK/SDKCommon/RealReaderWriter.h"

#include "ZentSDK/SDKCommon/ConfinedOpen.h"
#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/SDKPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ZENTCORE {

RealReaderWriter::RealReaderWriter(std::shared_ptr<FileStructureManager> const& owner) : GenericReaderWriter(owner)
{
}

// Releases a descriptor that Close was not called for; the volume is not told here. After Close or
// a failed create there is nothing to release.
RealReaderWriter::~RealReaderWriter()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

std::shared_ptr<RealReaderWriter> RealReaderWriter::create(std::shared_ptr<FileStructureManager> const& owner,
                                                           std::wstring const& root, std::wstring const& path,
                                                           std::uint32_t /*desiredAccess*/,
                                                           std::uint32_t /*shareMode*/, void const* /*security*/,
                                                           std::uint32_t /*creationDisposition*/,
                                                           std::uint32_t /*flags*/, void const* /*templateFile*/)
{
    // The handle exists before the file is opened, so a failed allocation cannot strand an open
    // descriptor.
    std::shared_ptr<RealReaderWriter> handle(new RealReaderWriter(owner));
    // Only a regular file: a FIFO in the disc folder, or a folder, is none.
    handle->descriptor_ = PATH::openRegularFile(root, PATH::DrelFullPath(root, path));
    // A path that leads outside the disc folder is reported as a bad parameter carrying the path;
    // other failures, such as an absent file, are I/O errors with the system's reason.
    if (handle->descriptor_ < 0 && errno == EXDEV)
        throw SDKException(__FILE__, __LINE__, SDKError::InvalidParameter, path);
    if (handle->descriptor_ < 0)
        throw SDKException(__FILE__, __LINE__, SDKError::FileIO, systemFailure("open() failed"));
    return handle;
}

void RealReaderWriter::checkDescriptor() const
{
    if (descriptor_ < 0)
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, std::string("invalid handle value"));
}

void RealReaderWriter::Close()
{
    checkDescriptor();
    // Linux releases the descriptor even when close reports an error, so it
    // is never closed a second time (it may already be another file's).
    int const result = ::close(descriptor_);
    int const error = errno;
    // Cleared before the throw below, so the destructor does not close the number again.
    descriptor_ = -1;
    // An interrupted close has still released the descriptor, so it counts as done and the handle
    // goes on to unregister.
    if (result != 0 && error != EINTR)
        throw SDKException(__FILE__, __LINE__, SDKError::FileIO, systemFailure("CloseHandle error", error));
    unregisterFromFSM();
}

long long RealReaderWriter::GetFileSize()
{
    checkDescriptor();
    struct stat status;
    if (::fstat(descriptor_, &status) != 0)
        throw SDKException(__FILE__, __LINE__, SDKError::FileIO, systemFailure("fstat() failed"));
    return status.st_size;
}

void RealReaderWriter::Read(void* buffer, unsigned count, unsigned* read)
{
    checkDescriptor();
    if (buffer == nullptr)
        throw SDKException(__FILE__, __LINE__, SDKError::InvalidParameter, std::string("buffer"));
    ssize_t got;
    // Only an interrupted call is repeated. A short count is passed on as it is, and 0 at the end
    // of the file is what ends the loop in GenericReaderWriter::Send.
    do
        got = ::read(descriptor_, buffer, count);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        throw SDKException(__FILE__, __LINE__, SDKError::FileIO, systemFailure("error has occured while reading"));
    if (read != nullptr)
        *read = static_cast<unsigned>(got);
}

void RealReaderWriter::Seek(long long distance, long long* newPosition, _ZENT_WHENCE whence)
{
    checkDescriptor();
    int origin;
    switch (whence) {
    case _ZENT_SEEK_BEGIN:
        origin = SEEK_SET;
        break;
    case _ZENT_SEEK_CURRENT:
        origin = SEEK_CUR;
        break;
    case _ZENT_SEEK_END:
        origin = SEEK_END;
        break;
    default:
        throw SDKException(__FILE__, __LINE__, SDKError::InvalidParameter, std::string("invalid ZENT_Whence value"));
    }
    // Unlike MemorySource, this does not clamp: a position past the end is accepted and a read
    // there delivers 0 bytes, while a target before the start fails and leaves the position
    // unchanged.
    off_t const position = ::lseek(descriptor_, static_cast<off_t>(distance), origin);
    if (position < 0)
        throw SDKException(__FILE__, __LINE__, SDKError::FileIO, systemFailure("lseek"));
    if (newPosition != nullptr)
        *newPosition = position;
}

void RealReaderWriter::Write(void const* buffer, unsigned /*count*/, unsigned* /*written*/)
{
    // A closed handle or null buffer is reported first; otherwise the write is refused as
    // unsupported.
    checkDescriptor();
    if (buffer == nullptr)
        throw SDKException(__FILE__, __LINE__, SDKError::InvalidParameter, std::string("buffer"));
    throw SDKException(__FILE__, __LINE__, SDKError::NotSupported, std::string("Write"));
}

} // namespace ZENTCORE
