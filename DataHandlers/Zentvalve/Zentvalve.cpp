#include "DataHandlers/Zentvalve/Zentvalve.h"

#include <cstring>
#include <sys/types.h>
#include <unistd.h>

namespace DataHandlers {

using namespace QuickTime;

namespace {

void appendUTF8(std::string& text, char32_t c)
{
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool emptyReference(Handle dataRef)
{
    return dataRef == nullptr || *dataRef == nullptr || GetHandleSize(dataRef) <= 0;
}

} // namespace

std::optional<std::string> zentReferencePath(Handle dataRef)
{
    if (emptyReference(dataRef))
        return std::nullopt;
    auto const* bytes = reinterpret_cast<unsigned char const*>(*dataRef);
    std::size_t const units = static_cast<std::size_t>(GetHandleSize(dataRef)) / 2;
    auto const unit = [bytes](std::size_t i) { return static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8); };
    std::string path;
    for (std::size_t i = 0; i < units; ++i) {
        char16_t const u = unit(i);
        if (u >= 0xD800 && u < 0xDC00) {
            if (i + 1 >= units || unit(i + 1) < 0xDC00 || unit(i + 1) >= 0xE000)
                return std::nullopt;
            appendUTF8(path, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else if (u >= 0xDC00 && u < 0xE000) {
            return std::nullopt;
        } else {
            appendUTF8(path, u);
        }
    }
    return path;
}

Zentvalve::~Zentvalve()
{
    closeForRead();
}

long Zentvalve::canUseDataRef(Handle dataRef)
{
    // The path is not examined here: a name of no clip fails at openForRead.
    return emptyReference(dataRef) ? 0 : 1;
}

ComponentResult Zentvalve::setDataRef(Handle dataRef)
{
    std::optional<std::string> path = zentReferencePath(dataRef);
    if (!path)
        return paramErr;
    virtualPath_ = std::move(*path);
    return noErr;
}

bool Zentvalve::compareDataRef(Handle dataRef)
{
    std::optional<std::string> const path = zentReferencePath(dataRef);
    return path && *path == virtualPath_;
}

wide Zentvalve::fileSize()
{
    if (stream_ == nullptr)
        return 0;
    std::lock_guard const hold(stream_->lock);
    return stream_->stream->fileSize();
}

ComponentResult Zentvalve::openForRead()
{
    if (stream_ != nullptr)
        return noErr;
    stream_ = ZentGlobalStreamFactory::sharedStreamFactory().retainStreamForVirtualClip(virtualPath_);
    if (stream_ == nullptr)
        return paramErr;
    streamPath_ = virtualPath_;
    return noErr;
}

ComponentResult Zentvalve::closeForRead()
{
    if (stream_ != nullptr) {
        stream_.reset();
        ZentGlobalStreamFactory::sharedStreamFactory().releaseStreamForVirtualClip(streamPath_);
    }
    return noErr;
}

ComponentResult Zentvalve::scheduleData(Ptr buffer, wide const* offset, long size, long refCon,
                                        DataHSchedulePtr schedule, DataHCompletionUPP completion)
{
    if (stream_ == nullptr || offset == nullptr || buffer == nullptr || *offset < 0 || size < 0)
        return paramErr;
    long done = 0;
    {
        // The seek and its read are one step on the shared stream.
        std::lock_guard const hold(stream_->lock);
        stream_->stream->seek(*offset, SEEK_SET);
        while (done < size) {
            long long const got = stream_->stream->read(buffer + done, size - done);
            if (got <= 0)
                break;
            done += static_cast<long>(got);
        }
    }
    OSErr status = noErr;
    if (done < size) {
        std::memset(buffer + done, 0, static_cast<std::size_t>(size - done));
        status = eofErr;
    }
    if (schedule != nullptr && completion != nullptr)
        completion(buffer, refCon, status);
    return status;
}

void Zentvalve::setIdleManager(IdleManager manager)
{
    // Reads complete inside their call: no idle time is ever needed.
    if (manager != nullptr)
        QTIdleManagerSetNextIdleTimeNever(manager);
}

std::shared_ptr<DataHandling> ZentvalveFactory::createDataHandler(ComponentInstance self)
{
    return std::make_shared<Zentvalve>(self, false);
}

} // namespace DataHandlers
