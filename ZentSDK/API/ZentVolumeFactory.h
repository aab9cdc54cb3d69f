// Mounts disc folders for the application.
#pragma once

#include "ZentSDK/API/ZentVolume.h"

#include <memory>
#include <string>

class ZentVolumeFactory {
public:
    // In alias naming when arbitraryMode, else canonical. Raises "Zent SDK
    // Exception" with "Exception creating volume: " and the library's
    // message when the folder cannot be mounted.
    static std::shared_ptr<ZentVolume> volumeWithPath(std::string const& path, bool arbitraryMode);
};
