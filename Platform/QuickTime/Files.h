// File specifications and file references: the records callers and
// components pass to name files. Here both carry a POSIX path; a reference
// names an existing file and also records its device and inode, so that a
// reference to a file that was replaced no longer resolves.
#pragma once

#include "QuickTime/Types.h"

#include <cstdint>
#include <string>

namespace QuickTime {

struct FSSpec {
    std::string path;
};
using FSSpecPtr = FSSpec*;

struct FSRef {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// A reference to the file or folder at a path (UTF-8, absolute or relative
// to the working directory); fnfErr when nothing is there.
OSStatus FSPathMakeRef(UInt8 const* path, FSRef* ref, Boolean* isDirectory);
// The absolute path of a reference into a buffer of `maxPathSize` bytes
// with its terminator; fnfErr when the file is no longer the one referred
// to, paramErr when the buffer is too small.
OSStatus FSRefMakePath(FSRef const* ref, UInt8* path, UInt32 maxPathSize);
OSErr FSpMakeFSRef(FSSpec const* source, FSRef* newRef);
// Of the catalogue information only the file specification and the
// parent's reference are given; asking for more is paramErr.
OSErr FSGetCatalogInfo(FSRef const* ref, UInt32 whichInfo, void* catalogInfo, void* outName, FSSpec* fsSpec,
                       FSRef* parentRef);

} // namespace QuickTime
