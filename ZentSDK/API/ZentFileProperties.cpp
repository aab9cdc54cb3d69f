/*
 * Opens the clip through a temporary stream just long enough to ask its size; the stream is gone
 * again on return.
 */
#include "ZentSDK/API/ZentFileProperties.h"

#include "ZentSDK/API/ZentSDKException.h"
#include "ZentSDK/API/ZentStream.h"

std::optional<ZentFileSize> ZentFileProperties::filePropertiesWithVirtualClip(std::string const& path)
{
    return ZentSDKException::guarded("getting file properties of clip", [&]() -> std::optional<ZentFileSize> {
        ZentStream const stream(path, nullptr, ZentStream::Form::Clip);
        // An empty clip gives a size of 0, whereas one that cannot be opened gives no value.
        if (!stream.exists())
            return std::nullopt;
        return ZentFileSize{stream.size()};
    });
}
