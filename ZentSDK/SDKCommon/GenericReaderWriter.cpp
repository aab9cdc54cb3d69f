/*
 * Supplies the fallback behaviour of a file handle. Reading, seeking, sizing and writing throw an
 * exception naming the operation, so a derived handle overrides what it can do. Sending is built
 * on the virtual Read, so overriding Read is enough to make it work. Closing only asks the owning
 * volume to drop the handle.
 */
#include "ZentSDK/SDKCommon/GenericReaderWriter.h"

#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/SendOutput.h"
#include "ZentSDK/Volume/FileStructureManager.h"

#include <algorithm>
#include <vector>

namespace ZENTCORE {

GenericReaderWriter::GenericReaderWriter(std::shared_ptr<FileStructureManager> const& owner) : owner_(owner) {}

GenericReaderWriter::~GenericReaderWriter() = default;

void GenericReaderWriter::Close()
{
    unregisterFromFSM();
}

std::wstring const& GenericReaderWriter::GetClipId() const
{
    throw SDKException(__FILE__, __LINE__, SDKError::NotSupported, "GetClipId");
}

long long GenericReaderWriter::GetFileSize()
{
    throw SDKException(__FILE__, __LINE__, SDKError::NotSupported, "GetFileSize");
}

unsigned GenericReaderWriter::GetFileType()
{
    return 1;
}

void GenericReaderWriter::Read(void* /*buffer*/, unsigned /*count*/, unsigned* /*read*/)
{
    throw SDKException(__FILE__, __LINE__, SDKError::NotSupported, "Read");
}

void GenericReaderWriter::Send(int output, unsigned count, unsigned* sent)
{
    SendOutput out(output);
    // Holds at most 1 MiB at a time, so 3 MiB takes three full reads; a count of 0 skips the loop.
    std::vector<unsigned char> buffer(std::min(count, 1u << 20));
    unsigned total = 0;
    while (total < count) {
        unsigned got = 0;
        Read(buffer.data(), std::min<unsigned>(count - total, static_cast<unsigned>(buffer.size())), &got);
        // The end of the data is no error: it shows only as a sent count below the one asked for.
        if (got == 0)
            break;
        out.write(buffer.data(), got);
        total += got;
    }
    if (sent != nullptr)
        *sent = total;
}

void GenericReaderWriter::Seek(long long /*distance*/, long long* /*newPosition*/, _ZENT_WHENCE /*whence*/)
{
    throw SDKException(__FILE__, __LINE__, SDKError::NotSupported, "Seek");
}

void GenericReaderWriter::Write(void const* /*buffer*/, unsigned /*count*/, unsigned* /*written*/)
{
    throw SDKException(__FILE__, __LINE__, SDKError::NotSupported, "Write");
}

void GenericReaderWriter::unregisterFromFSM()
{
    auto const volume = owner_.lock();
    if (!volume)
        return;
    // Unlike shared_from_this, this gives null instead of throwing; the pointer also keeps the
    // handle alive during CloseHandle.
    auto const self = weak_from_this().lock();
    if (!self)
        return;
    volume->CloseHandle(std::static_pointer_cast<VolumeHandle>(self));
}

} // namespace ZENTCORE
