/*
 * Makes a volume object and turns a failed mount into an exception.
 */
#include "ZentSDK/API/ZentVolumeFactory.h"

#include "ZentSDK/API/ZentSDKException.h"

#include <stdexcept>

std::shared_ptr<ZentVolume> ZentVolumeFactory::volumeWithPath(std::string const& path, bool arbitraryMode)
{
    return ZentSDKException::guarded("creating volume", [&] {
        auto volume = std::make_shared<ZentVolume>(path, arbitraryMode);
        // The constructor leaves a failed mount as handle -1, so it is tested here.
        if (volume->volume()->handle() == -1)
            throw std::runtime_error(ZentSDKException::lastErrorMessage());
        return volume;
    });
}
