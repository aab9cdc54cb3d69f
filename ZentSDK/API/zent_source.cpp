/*
 * Mounts a disc folder and reads one file in it through the exported C interface, keeping each
 * handle in a shared_ptr whose deleter closes it. The mount comes first, because the file is
 * opened with the volume's handle, and the source keeps its own share of that volume for as long
 * as it lives. A failed mount or open is stored as -1 and has to be looked for with handle(),
 * whereas a failed read or seek throws ios_base::failure.
 */
#include "ZentSDK/API/zent_source.h"

#include "ZentSDK/API/ZentSDKAPI.h"
#include "ZentSDK/SDKCommon/StringUtils.h"

#include <algorithm>
#include <vector>

namespace ombra {

namespace {

// The interface counts bytes in an unsigned int. Without this limit a request of 0x100000000 bytes
// would be cut to 0 and look like the end of the file.
constexpr std::streamsize LargestRead = 0xFFFFFFFF;

std::int32_t interfaceHandle(long handle)
{
    return static_cast<std::int32_t>(handle);
}

} // namespace

namespace detail {

void volume_deleter(long* handle)
{
    // shared_ptr runs its deleter even when it was built from a null pointer.
    if (handle == nullptr)
        return;
    if (*handle != -1)
        _ZENT_CloseVolume(interfaceHandle(*handle));
    delete handle;
}

void file_deleter(long* handle)
{
    if (handle == nullptr)
        return;
    if (*handle != -1)
        _ZENT_CloseHandle(interfaceHandle(*handle));
    delete handle;
}

} // namespace detail

zent_volume::zent_volume(std::string const& path, bool arbitrary)
{
    open(util::widen_using_xerces(path), arbitrary);
}

zent_volume::zent_volume(std::wstring const& path, bool arbitrary)
{
    open(path, arbitrary);
}

void zent_volume::open(std::wstring const& path, bool arbitrary)
{
    long const handle = _ZENT_CreateVolume(path.c_str(), arbitrary ? _ZENT_NAMING_ARBITRARY : _ZENT_NAMING_CANONICAL);
    // Opening again drops only this object's share: the earlier volume stays mounted while copies
    // still hold it.
    handle_ = std::shared_ptr<long>(new long(handle), detail::volume_deleter);
}

long zent_volume::handle() const
{
    // The holder is null once the object has been moved from, and that reads as not mounted.
    return handle_ ? *handle_ : -1;
}

std::wstring zent_volume::physical_path(std::wstring const& path) const
{
    // The first call passes no buffer and only asks for the length; the second fills a buffer of
    // that size.
    unsigned int needed = 0;
    if (_ZENT_GetDrelPath(interfaceHandle(handle()), path.c_str(), nullptr, 0, &needed) != _ZENT_SUCCESS || needed == 0)
        return {};
    std::vector<wchar_t> buffer(needed, L'\0');
    if (_ZENT_GetDrelPath(interfaceHandle(handle()), path.c_str(), buffer.data(), needed, nullptr) != _ZENT_SUCCESS)
        return {};
    // Building from the pointer stops at the first null, which leaves any terminator or unused
    // tail out of the result.
    return std::wstring(buffer.data());
}

zent_source::zent_source(zent_volume volume, std::string const& path, std::ios_base::openmode)
    : volume_(std::move(volume))
{
    open(path);
}

zent_source::zent_source(std::string const& volume, std::string const& path, std::ios_base::openmode)
    : volume_(volume, true)
{
    open(path);
}

void zent_source::open(std::string const& path)
{
    // The name is converted before the mount is checked, so a path that cannot be converted throws
    // even on an unmounted volume.
    std::wstring const name = util::widen_using_xerces(path);
    if (volume_.handle() == -1)
        return;
    long const handle = _ZENT_CreateFile(interfaceHandle(volume_.handle()), name.c_str(), _ZENT_ACCESS_READ, 0,
                                         nullptr, 0, 0, nullptr);
    file_ = std::shared_ptr<long>(new long(handle), detail::file_deleter);
}

long zent_source::handle() const
{
    return file_ ? *file_ : -1;
}

std::streamsize zent_source::read(char* buffer, std::streamsize count)
{
    unsigned int done = 0;
    // A negative count asks for 0 bytes. One call may deliver less than was asked, so callers go
    // by the returned count.
    auto const asked = static_cast<unsigned int>(std::clamp<std::streamsize>(count, 0, LargestRead));
    if (_ZENT_ReadFile(interfaceHandle(handle()), buffer, asked, &done) != _ZENT_SUCCESS)
        throw std::ios_base::failure("error reading file");
    return done;
}

std::int64_t zent_source::seek(std::int64_t offset, std::ios_base::seekdir way)
{
    _ZENT_WHENCE origin = _ZENT_SEEK_BEGIN;
    if (way == std::ios_base::cur)
        origin = _ZENT_SEEK_CURRENT;
    else if (way == std::ios_base::end)
        origin = _ZENT_SEEK_END;
    else if (way != std::ios_base::beg)
        throw std::ios_base::failure("invalid seekdir");
    long long position = 0;
    if (_ZENT_SetFilePointer(interfaceHandle(handle()), offset, &position, origin) != _ZENT_SUCCESS)
        throw std::ios_base::failure("error seeking file");
    return position;
}

long long zent_source::size() const
{
    long long size = 0;
    // A failure gives the same 0 as an empty file; handle() tells a file that was not opened from
    // an empty one.
    return _ZENT_GetFileSize(interfaceHandle(handle()), &size) == _ZENT_SUCCESS ? size : 0;
}

} // namespace ombra
