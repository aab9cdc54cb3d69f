#include "ZentSDK/API/ZentStreamFactory.h"

#include "ZentSDK/SDKCommon/SDKException.h"

#include "Foundation/Exception.h"

#include <cstdio>
#include <ios>
#include <mutex>

namespace {

std::mutex sourceLock;
ZentStreamFactory::Source& registeredSource()
{
    static ZentStreamFactory::Source source;
    return source;
}

constexpr char kStreamExceptionName[] = "ZentStreamException";
constexpr char kCreating[] = "creating stream for clip";

} // namespace

void ZentStream::check() const
{
    if (killed_)
        throw std::ios_base::failure("stream killed");
}

long long ZentStream::read(char* buffer, long long count)
{
    check();
    return clip_->read(buffer, count);
}

long long ZentStream::seek(long long offset, int whence)
{
    check();
    return clip_->seek(offset, whence);
}

std::optional<std::vector<std::uint8_t>> ZentStream::contents()
{
    check();
    return clip_->contents();
}

std::shared_ptr<PaldMXFStream> ZentStream::copy() const
{
    return std::make_shared<ZentStream>(clip_->copy());
}

void ZentStreamFactory::registerVirtualClipSource(Source source)
{
    std::lock_guard<std::mutex> const lock(sourceLock);
    registeredSource() = std::move(source);
}

std::shared_ptr<ZentStream> ZentStreamFactory::streamWithVirtualClip(std::string const& virtualPath)
{
    Source source;
    {
        std::lock_guard<std::mutex> const lock(sourceLock);
        source = registeredSource();
    }
    if (!source)
        return nullptr;
    std::shared_ptr<PaldMXFStream> clip;
    try {
        clip = source(virtualPath);
    } catch (ZENTCORE::SDKException const& e) {
        throw Foundation::Exception(kStreamExceptionName, std::string("Exception ") + kCreating + ": " + e.what());
    } catch (...) {
        throw Foundation::Exception(kStreamExceptionName, std::string("Unknown exception ") + kCreating);
    }
    return clip ? std::make_shared<ZentStream>(std::move(clip)) : nullptr;
}
