#include "ZentSDK/VFS/RealFinder.h"

#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/VFS/VFSUtils.h"

#include <sys/stat.h>

#include <cstring>
#include <optional>

namespace ZENTCORE::VFS {

namespace {

void removeTrailingDelimiter(std::wstring& path)
{
    if (!path.empty() && path.back() == L'/')
        path.pop_back();
}

// Zeroes the record, then fills it from the status of `path` (followed
// through links) when there is one.
void findDataForPath(std::string const& path, _ZENT_FIND_DATA* record)
{
    if (record == nullptr)
        return;
    std::memset(record, 0, sizeof *record);
    struct stat status;
    if (path.empty() || ::stat(path.c_str(), &status) != 0)
        return;
    record->size = static_cast<std::uint64_t>(status.st_size);
    time2ts(status.st_mtime, record->lastWriteTime);
    time2ts(status.st_atime, record->lastAccessTime);
    time2ts(status.st_ctime, record->creationTime);
    if ((status.st_mode & S_IWUSR) == 0)
        record->attributes |= _ZENT_ATTRIBUTE_READONLY;
}

} // namespace

void time2ts(std::time_t time, _ZENT_TIMESTAMP& stamp)
{
    std::tm utc{};
    if (::gmtime_r(&time, &utc) == nullptr)
        return;
    stamp.timeZone = 0;
    stamp.year = static_cast<std::int16_t>(utc.tm_year + 1900);
    stamp.month = static_cast<std::int16_t>(utc.tm_mon + 1);
    stamp.day = static_cast<std::int16_t>(utc.tm_mday);
    stamp.hour = static_cast<std::int16_t>(utc.tm_hour);
    stamp.minute = static_cast<std::int16_t>(utc.tm_min);
    stamp.second = static_cast<std::int16_t>(utc.tm_sec);
}

std::shared_ptr<RealFinder> RealFinder::findFirst(_ZENT_FIND_DATA* record, std::shared_ptr<VFSNode> const& node,
                                                  std::vector<std::wstring> const& criteria, unsigned tier)
{
    if (tier > criteria.size())
        throw SDKException(__FILE__, __LINE__, -1, std::string("criteria_.size()"));
    std::wstring base = node->getBasePath();
    removeTrailingDelimiter(base);
    std::wstring nodePath = base + node->getPath();
    removeTrailingDelimiter(nodePath);
    std::wstring path = nodePath;
    for (std::size_t at = tier; at < criteria.size(); ++at)
        path += L"/" + criteria[at];
    std::shared_ptr<RealFinder> finder(new RealFinder());

    // Inside the disc folder, and names appended below a real folder stay
    // inside that folder.
    std::optional<std::string> resolved = resolveInside(util::narrow(path), util::narrow(base));
    if (resolved && tier < criteria.size() && !resolveInside(util::narrow(nodePath), util::narrow(base)))
        resolved.reset();
    if (resolved && tier < criteria.size() && !resolveInside(*resolved, util::narrow(nodePath)))
        resolved.reset();
    findDataForPath(resolved.value_or(std::string()), record);
    return finder;
}

void RealFinder::find(_ZENT_FIND_DATA* /*record*/)
{
    throw VFSNotFound();
}

} // namespace ZENTCORE::VFS
