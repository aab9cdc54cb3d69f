/*
 * Serves sequential reads from an in-memory byte vector. Read copies from position_ and moves it
 * on, Seek only moves it, and both take the end from GetFileSize.
 */
#include "ZentSDK/Reader/VirtualFileReader.h"

#include "ZentSDK/SDKCommon/SDKException.h"

#include <algorithm>
#include <cstring>

namespace ZENTCORE {

// Null content is replaced by an empty vector, so the other methods can dereference content_
// without a check.
VirtualFileReader::VirtualFileReader(std::shared_ptr<FileStructureManager> const& owner, Bytes content,
                                     std::wstring name, _ZENT_NAMING_MODE mode)
    : GenericReaderWriter(owner), name_(std::move(name)), mode_(mode),
      content_(content ? std::move(content) : std::make_shared<std::vector<unsigned char> const>())
{
}

std::shared_ptr<VirtualFileReader> VirtualFileReader::create(std::shared_ptr<FileStructureManager> const& owner,
                                                             Bytes content, std::wstring const& name,
                                                             _ZENT_NAMING_MODE mode)
{
    // The constructor is private, out of reach of std::make_shared, hence the plain new.
    return std::shared_ptr<VirtualFileReader>(new VirtualFileReader(owner, std::move(content), name, mode));
}

long long VirtualFileReader::GetFileSize()
{
    return static_cast<long long>(content_->size());
}

void VirtualFileReader::Read(void* buffer, unsigned count, unsigned* read)
{
    if (buffer == nullptr)
        throw SDKException(__FILE__, __LINE__, SDKError::InvalidParameter, std::string("buffer"));
    long long const size = GetFileSize();
    long long const n = std::min<long long>(count, size - position_);
    // At the end n is 0 and the copy is skipped, as an empty vector's data() may be null; the
    // caller then gets a count of 0, not an exception.
    if (n > 0)
        std::memcpy(buffer, content_->data() + position_, static_cast<std::size_t>(n));
    position_ += std::max<long long>(n, 0);
    if (read != nullptr)
        *read = static_cast<unsigned>(std::max<long long>(n, 0));
}

void VirtualFileReader::Seek(long long distance, long long* newPosition, _ZENT_WHENCE whence)
{
    long long const size = GetFileSize();
    // Each origin keeps the position within 0 .. size; the sums are made so
    // that no distance overflows.
    switch (whence) {
    case _ZENT_SEEK_BEGIN:
        position_ = std::clamp(distance, 0LL, size);
        break;
    case _ZENT_SEEK_CURRENT:
        // With size 100 and position 40, -50 gives 0, 70 gives 100 and 25 gives 65.
        position_ = distance < -position_ ? 0 : distance > size - position_ ? size : position_ + distance;
        break;
    case _ZENT_SEEK_END:
        // With size 100, -30 gives 70, -150 gives 0 and 5 gives 100.
        position_ = distance >= 0 ? size : distance < -size ? 0 : size + distance;
        break;
    default:
        // Thrown before newPosition is written, so the caller's variable keeps its value.
        throw SDKException(__FILE__, __LINE__, SDKError::InvalidParameter, "seek reference = " + std::to_string(whence));
    }
    if (newPosition != nullptr)
        *newPosition = position_;
}

} // namespace ZENTCORE
