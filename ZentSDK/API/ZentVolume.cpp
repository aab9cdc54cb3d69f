/*
 * Keeps one mounted volume and answers questions about its clips: physical path, existence,
 * streams and file properties. Paths may be given in full or from the volume's root, as the folder
 * is stripped before the library is asked. Properties come from a table that is filled by two
 * searches on first use and kept, under a lock, until it is invalidated.
 */
#include "ZentSDK/API/ZentVolume.h"

#include "ZentSDK/API/ZentSDKAPI.h"
#include "ZentSDK/API/ZentSDKException.h"
#include "ZentSDK/API/ZentStream.h"
#include "ZentSDK/SDKCommon/SDKTimeStamp.h"
#include "ZentSDK/SDKCommon/StringUtils.h"

#include "Foundation/PathStrings.h"

#include <stdexcept>

namespace {

std::int32_t interfaceHandle(long handle)
{
    // The volume object gives its handle as a long, the exported functions take 32 bits; -1 stays
    // -1.
    return static_cast<std::int32_t>(handle);
}

} // namespace

// volume_ is built from path_, since the parameter has been moved from by then; path_ must
// therefore stay declared ahead of volume_ in the class.
ZentVolume::ZentVolume(std::string path, bool arbitraryMode)
    : path_(std::move(path))
    , volume_(std::make_shared<ombra::zent_volume>(util::ns2utf8(path_), arbitraryMode))
{
}

// With the folder "/disc", "/disc/Clip/A.MXF" becomes "/Clip/A.MXF" and "/disc" becomes empty,
// while "/disc2/Clip/A.MXF" is returned whole.
std::string ZentVolume::insideVolume(std::string const& path) const
{
    // The folder only where a component of the path ends with it.
    if (!path_.empty() && path.compare(0, path_.size(), path_) == 0 &&
        (path.size() == path_.size() || path[path_.size()] == '/' || path_.back() == '/'))
        return path.substr(path_.size());
    return path;
}

std::string ZentVolume::physicalPathForVirtualClip(std::string const& path)
{
    return ZentSDKException::guarded("getting the path for a clip", [&] {
        std::wstring const real =
            volume_->physical_path(util::widen_using_xerces(util::ns2utf8(insideVolume(path))));
        // An empty answer stands for no mapping; thrown inside the guarded body, it reaches the
        // caller as "Zent SDK Exception".
        if (real.empty())
            throw std::runtime_error("no physical mapping for path");
        return util::utf82ns(util::narrow_using_xerces(real)).value_or(std::string());
    });
}

bool ZentVolume::virtualClipExists(std::string const& path)
{
    std::string const inside = util::ns2utf8(insideVolume(path));
    if (inside.empty())
        return false;
    std::wstring name;
    try {
        name = util::widen_using_xerces(inside);
    } catch (...) {
        // A name that cannot be converted counts as a clip that does not exist, so this query does
        // not throw for it.
        return false;
    }
    unsigned int attributes = 0;
    return _ZENT_GetFileAttributes(interfaceHandle(volume_->handle()), name.c_str(), &attributes) == _ZENT_SUCCESS;
}

std::shared_ptr<ZentStream> ZentVolume::streamWithVirtualClip(std::string const& path)
{
    // The stream shares this mount and keeps the volume alive. shared_from_this needs the volume
    // to be owned by a shared_ptr; otherwise it throws, and guarded raises that too.
    return ZentSDKException::guarded("creating stream for clip", [&] {
        return std::make_shared<ZentStream>(path, shared_from_this(), ZentStream::Form::Clip);
    });
}

std::shared_ptr<ZentStream> ZentVolume::streamWithVirtualRootFile(std::string const& path)
{
    return ZentSDKException::guarded("creating stream for file", [&] {
        return std::make_shared<ZentStream>(path, shared_from_this(), ZentStream::Form::RootFile);
    });
}

ZentClipProperties ZentVolume::filePropertiesWithVirtualClip(std::string const& path)
{
    return ZentSDKException::guarded("getting file properties for clip", [&] {
        // Held until the entry has been copied out, so that an invalidation on another thread
        // cannot drop the table during the lookup.
        std::lock_guard const lock(clipPropertiesLock_);
        ClipPropertiesCache const& cache = readClipProperties();
        // Only the file name counts: "/disc/Clip/A.MXF" and "Clip/A.MXF" find the same entry.
        auto const found = cache.find(PathStrings::lastPathComponent(path));
        if (found == cache.end())
            throw std::runtime_error("no cached properties for path");
        return found->second;
    });
}

void ZentVolume::invalidateClipProperties()
{
    std::lock_guard const lock(clipPropertiesLock_);
    clipProperties_.reset();
}

// The caller must hold clipPropertiesLock_, and the reference is good only while it does.
ZentVolume::ClipPropertiesCache& ZentVolume::readClipProperties()
{
    if (!clipProperties_) {
        ClipPropertiesCache cache;
        // Clips and edit lists share the one table; a later name replaces an
        // earlier one.
        addClipPropertiesWithPattern(cache, L"Clip/*.MXF");
        addClipPropertiesWithPattern(cache, L"Edit/*.SMI");
        // Stored only once both searches are done, so an exception midway leaves no half-filled
        // table and the next call starts again.
        clipProperties_ = std::move(cache);
    }
    return *clipProperties_;
}

void ZentVolume::addClipPropertiesWithPattern(ClipPropertiesCache& cache, std::wstring const& pattern)
{
    _ZENT_FIND_DATA record{};
    std::int32_t const find = _ZENT_FindFirstFile(interfaceHandle(volume_->handle()), pattern.c_str(), &record);
    // A search that yields no handle adds nothing and is not an error, so a volume without edit
    // lists still gets its table.
    if (find == _ZENT_NO_HANDLE)
        return;
    do
        addClipProperties(cache, record, record.name);
    while (_ZENT_FindNextFile(find, &record) == _ZENT_SUCCESS);
    _ZENT_FindClose(find);
}

void ZentVolume::addClipProperties(ClipPropertiesCache& cache, _ZENT_FIND_DATA const& record, wchar_t const* name)
{
    std::optional<std::string> const key = util::utf82ns(util::narrow_using_xerces(name));
    // An entry whose name cannot be converted is left out instead of failing the whole table.
    if (!key)
        return;
    ZentClipProperties properties;
    properties.locked = (record.attributes & _ZENT_ATTRIBUTE_READONLY) != 0;
    properties.size = record.size;
    properties.creation = ZENTCORE::NS_TIMESTAMP::secondsSince1970(record.creationTime);
    // Seconds from the calendar values in UTC, 64-bit: the same in every
    // time zone, and past 2038.
    // A stamp beyond what the clock's ticks hold (the year 0 of a record
    // never stamped) stays at the epoch instead of wrapping round.
    constexpr std::int64_t reach =
        std::chrono::duration_cast<std::chrono::seconds>(Foundation::TimePoint::duration::max()).count() - 1;
    // With nanosecond ticks, for example, reach would be 9223372035 seconds, about 292 years
    // either side of 1970; the year 0 lies far outside it.
    std::int64_t const written = ZENTCORE::NS_TIMESTAMP::secondsSince1970(record.lastWriteTime);
    if (written > -reach && written < reach)
        properties.modification = Foundation::TimePoint(std::chrono::seconds(written));
    cache[*key] = properties;
}
