// Streams over a file of a disc folder named by its full path, each mounting
// the folder anew in alias naming: what the import component and the
// virtual-clip data handler open from a 'zENT' reference.
#pragma once

#include "ZentSDK/API/ZentStream.h"

#include <memory>
#include <string>

class ZentStreamFactory {
public:
    // Always a stream, whose `exists` says whether the file could be opened;
    // raises "Zent SDK Exception" when making it throws.
    static std::shared_ptr<ZentStream> streamWithVirtualClip(std::string const& path);
    static std::shared_ptr<ZentStream> streamWithVirtualRootFile(std::string const& path);
};
