/*
 * Serves reads of a clip through a stream shared with other handlers of the same path. A reference
 * is decoded into a path by setDataRef, openForRead takes a use of that path's stream,
 * scheduleData reads from it inside the call, and closeForRead gives the use back. Reading needs
 * an open stream: without one scheduleData answers paramErr and fileSize answers 0.
 */
#include "DataHandlers/Zentvalve/Zentvalve.h"

#include "ConverterLibrary/UTF16Text.h"

#include <cstring>
#include <sys/types.h>
#include <unistd.h>

namespace DataHandlers {

using namespace QuickTime;

namespace {

bool emptyReference(Handle dataRef)
{
    return dataRef == nullptr || *dataRef == nullptr || GetHandleSize(dataRef) <= 0;
}

} // namespace

std::optional<std::string> zentReferencePath(Handle dataRef)
{
    if (emptyReference(dataRef))
        return std::nullopt;
    // Read as unsigned bytes so that neither half of a unit is sign-extended: 0x41 0x00 gives the
    // unit 0x0041. Halving the size drops an odd last byte, so 9 bytes give 4 units.
    auto const* bytes = reinterpret_cast<unsigned char const*>(*dataRef);
    std::u16string units(static_cast<std::size_t>(GetHandleSize(dataRef)) / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    // Units that are not UTF-16 name no file: refused rather than replaced.
    for (std::size_t i = 0; i < units.size(); ++i) {
        // A high surrogate followed by a low one is a valid pair and both are stepped over; either
        // one alone refuses the whole reference.
        if (UTF16Text::isHighSurrogate(units[i]) && i + 1 < units.size() && UTF16Text::isLowSurrogate(units[i + 1]))
            ++i;
        else if (UTF16Text::isHighSurrogate(units[i]) || UTF16Text::isLowSurrogate(units[i]))
            return std::nullopt;
    }
    return UTF16Text::toUTF8(units);
}

Zentvalve::~Zentvalve()
{
    // Gives back the use of a handler destroyed while open. After an explicit close this does
    // nothing, so the count is not lowered twice.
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
    // A reference that cannot be decoded leaves the earlier path in place.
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
    // Opening again takes no second use, so one close is enough. A reference set while open is
    // read only after a close and a new open.
    if (stream_ != nullptr)
        return noErr;
    stream_ = ZentGlobalStreamFactory::sharedStreamFactory().retainStreamForVirtualClip(virtualPath_);
    if (stream_ == nullptr)
        return paramErr;
    // Remembers the key the use was taken under, because setDataRef may change virtualPath_ before
    // closeForRead releases it.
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
        // A read may return less than was asked, so it repeats until the range is full or a read
        // gives nothing more.
        while (done < size) {
            long long const got = stream_->stream->read(buffer + done, size - done);
            if (got <= 0)
                break;
            done += static_cast<long>(got);
        }
    }
    OSErr status = noErr;
    // For 100 bytes at offset 950 of a 1000-byte file, 50 are read, the other 50 are zeroed and
    // the status is eofErr.
    if (done < size) {
        std::memset(buffer + done, 0, static_cast<std::size_t>(size - done));
        status = eofErr;
    }
    // Runs after the stream's lock is let go: a routine that schedules another read on the same
    // stream would otherwise wait for a lock its own thread holds.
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
    // Not owning: destroying the handler must leave open the instance it was created for.
    return std::make_shared<Zentvalve>(self, false);
}

} // namespace DataHandlers
