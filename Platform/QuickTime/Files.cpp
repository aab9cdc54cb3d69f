/*
 * Turns paths into references that carry a normalised absolute path plus device and inode, and
 * turns them back after checking the file again. Both ways of making a reference, and the parent
 * lookup, go through makeRef. Nothing is held open, so each later use calls stat on the stored
 * path anew.
 */
#include "QuickTime/Files.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

namespace QuickTime {

namespace {

OSErr statusOf(std::error_code const& error)
{
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory ? OSErr{fnfErr}
                                                                                                : OSErr{ioErr};
}

OSErr makeRef(std::string const& path, FSRef* ref, Boolean* isDirectory)
{
    if (ref == nullptr || path.empty())
        return paramErr;
    std::error_code error;
    // Normalising is purely textual: "/a/link/../b" becomes "/a/b" even when link is a symbolic
    // link pointing elsewhere, and it is this text that stat then checks.
    std::filesystem::path const absolute = std::filesystem::absolute(path, error).lexically_normal();
    if (error)
        return statusOf(error);
    struct stat info {};
    if (::stat(absolute.c_str(), &info) != 0)
        return fnfErr;
    std::string text = absolute.string();
    // Normalising keeps a trailing slash, so "/a/b/" is cut to "/a/b" here; the root "/" stays
    // whole.
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    *ref = FSRef{text, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    if (isDirectory != nullptr)
        *isDirectory = S_ISDIR(info.st_mode);
    return noErr;
}

} // namespace

OSStatus FSPathMakeRef(UInt8 const* path, FSRef* ref, Boolean* isDirectory)
{
    if (path == nullptr)
        return paramErr;
    return makeRef(reinterpret_cast<char const*>(path), ref, isDirectory);
}

OSStatus FSRefMakePath(FSRef const* ref, UInt8* path, UInt32 maxPathSize)
{
    if (ref == nullptr || path == nullptr)
        return paramErr;
    struct stat info {};
    if (::stat(ref->path.c_str(), &info) != 0 || static_cast<std::uint64_t>(info.st_dev) != ref->device ||
        static_cast<std::uint64_t>(info.st_ino) != ref->inode)
        return fnfErr;
    // The terminator counts: a path of 4 bytes needs a buffer of 5.
    if (ref->path.size() + 1 > maxPathSize)
        return paramErr;
    std::memcpy(path, ref->path.c_str(), ref->path.size() + 1);
    return noErr;
}

OSErr FSpMakeFSRef(FSSpec const* source, FSRef* newRef)
{
    if (source == nullptr)
        return paramErr;
    return makeRef(source->path, newRef, nullptr);
}

OSErr FSGetCatalogInfo(FSRef const* ref, UInt32 whichInfo, void* catalogInfo, void* outName, FSSpec* fsSpec,
                       FSRef* parentRef)
{
    if (ref == nullptr || whichInfo != 0 || catalogInfo != nullptr || outName != nullptr)
        return paramErr;
    struct stat info {};
    if (::stat(ref->path.c_str(), &info) != 0 || static_cast<std::uint64_t>(info.st_ino) != ref->inode)
        return fnfErr;
    if (fsSpec != nullptr)
        fsSpec->path = ref->path;
    // fsSpec is already filled at this point, even if making the parent's reference fails. The
    // root's parent is the root itself.
    if (parentRef != nullptr)
        return makeRef(std::filesystem::path(ref->path).parent_path().string(), parentRef, nullptr);
    return noErr;
}

} // namespace QuickTime
