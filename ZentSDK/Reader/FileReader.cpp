/*
 * Serves reads, seeks and size queries on one disc file through a single input stream, which holds
 * the current position. The open stores that stream in the reader before handing it out, so the
 * other calls use it without a null test. They refuse a stream in a failed state, and a read that
 * meets the end clears the end state so later calls still work.
 */
#include "ZentSDK/Reader/FileReader.h"

#include "ZentSDK/SDKCommon/ConfinedOpen.h"
#include "ZentSDK/SDKCommon/SDKException.h"

#include <cerrno>

namespace ZENTCORE {

FileReader::FileReader(std::shared_ptr<FileStructureManager> const& owner, std::wstring path)
    : GenericReaderWriter(owner), path_(std::move(path))
{
}

std::shared_ptr<FileReader> FileReader::create(std::shared_ptr<FileStructureManager> const& owner,
                                               std::wstring const& root, std::wstring const& path)
{
    // The constructor is private, so the reader is built with new here; a throw below releases it
    // through the shared pointer.
    std::shared_ptr<FileReader> reader(new FileReader(owner, path));
    reader->stream_ = PATH::openRegularStream(root, path);
    // Both failures give a null stream, so errno has to be examined straight after the open, and
    // this narrower case before the general one.
    if (!reader->stream_ && errno == EXDEV)
        throw SDKException(__FILE__, __LINE__, SDKError::InvalidParameter, path);
    if (!reader->stream_)
        throw SDKException(__FILE__, __LINE__, SDKError::FileIO, systemFailure(L"file open error: " + path));
    return reader;
}

long long FileReader::GetFileSize()
{
    if (!stream_->good())
        throw SDKException(__FILE__, __LINE__, SDKError::FileIO, std::string("invalid stream"));
    // Measuring moves the stream to its end, so the position is saved and put back; callers, Seek
    // among them, rely on it being unchanged.
    std::streampos const here = stream_->tellg();
    stream_->seekg(0, std::ios::end);
    std::streampos const end = stream_->tellg();
    stream_->seekg(here);
    if (!stream_->good() || end < 0)
        throw SDKException(__FILE__, __LINE__, SDKError::FileIO, std::string("error has occured while getting file size"));
    return static_cast<long long>(end);
}

void FileReader::Read(void* buffer, unsigned count, unsigned* read)
{
    // Zeroed before the checks, so a call that throws reports 0 bytes.
    if (read != nullptr)
        *read = 0;
    if (buffer == nullptr)
        throw SDKException(__FILE__, __LINE__, SDKError::InvalidParameter, std::string("buffer"));
    if (!stream_->good())
        throw SDKException(__FILE__, __LINE__, SDKError::FileIO, std::string("invalid stream"));
    stream_->read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
    std::streamsize const got = stream_->gcount();
    // A short read sets the fail state along with the end state. With 10 bytes left and a count of
    // 16, got is 10, and without the clear the next check would throw.
    if (stream_->eof())
        stream_->clear();
    if (!stream_->good())
        throw SDKException(__FILE__, __LINE__, SDKError::FileIO, std::string("error has occured while reading"));
    if (read != nullptr)
        *read = static_cast<unsigned>(got);
}

void FileReader::Seek(long long distance, long long* newPosition, _ZENT_WHENCE whence)
{
    if (!stream_->good())
        throw SDKException(__FILE__, __LINE__, SDKError::FileIO, std::string("invalid stream"));
    long long target;
    switch (whence) {
    case _ZENT_SEEK_BEGIN:
        target = distance;
        break;
    case _ZENT_SEEK_CURRENT:
        if (__builtin_add_overflow(static_cast<long long>(stream_->tellg()), distance, &target))
            throw SDKException(__FILE__, __LINE__, SDKError::InvalidParameter, std::string("negative seek position"));
        break;
    case _ZENT_SEEK_END:
        // In a file of 100 bytes, a distance of -30 gives 70, while -130 gives -30 and is refused
        // below before the stream moves.
        if (__builtin_add_overflow(GetFileSize(), distance, &target))
            throw SDKException(__FILE__, __LINE__, SDKError::InvalidParameter, std::string("negative seek position"));
        break;
    default:
        throw SDKException(__FILE__, __LINE__, SDKError::InvalidParameter, "seek ref = " + std::to_string(whence));
    }
    if (target < 0)
        throw SDKException(__FILE__, __LINE__, SDKError::InvalidParameter, std::string("negative seek position"));
    stream_->seekg(static_cast<std::streamoff>(target));
    stream_->clear();
    if (!stream_->good())
        throw SDKException(__FILE__, __LINE__, SDKError::FileIO, std::string("error has occured while seekgin"));
    if (newPosition != nullptr)
        *newPosition = target;
}

} // namespace ZENTCORE
