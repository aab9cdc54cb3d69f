/*
 * Makes streams that belong to no volume object: the null volume makes each stream mount the
 * folder itself. Whatever the constructor throws leaves as the library's own exception.
 */
#include "ZentSDK/API/ZentStreamFactory.h"

#include "ZentSDK/API/ZentSDKException.h"

std::shared_ptr<ZentStream> ZentStreamFactory::streamWithVirtualClip(std::string const& path)
{
    return ZentSDKException::guarded("creating stream for clip", [&] {
        return std::make_shared<ZentStream>(path, nullptr, ZentStream::Form::Clip);
    });
}

std::shared_ptr<ZentStream> ZentStreamFactory::streamWithVirtualRootFile(std::string const& path)
{
    return ZentSDKException::guarded("creating stream for file", [&] {
        return std::make_shared<ZentStream>(path, nullptr, ZentStream::Form::RootFile);
    });
}

std::shared_ptr<ZentStream> ZentStreamWithVirtualClip(std::string const& path)
{
    // Shares the factory's body, so callers that find this function by name get the same
    // exceptions.
    return ZentStreamFactory::streamWithVirtualClip(path);
}
