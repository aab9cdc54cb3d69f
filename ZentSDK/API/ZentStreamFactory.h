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

// The clip factory under a plain name, for a program that opens this library
// only when it first needs a virtual clip's stream: the XML parser it brings
// is then loaded by the few processes that read virtual clips.
// Only C++ callers look it up (by name, so unmangled).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" std::shared_ptr<ZentStream> ZentStreamWithVirtualClip(std::string const& path);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
