/*
 * Searches real folders level by level, one criterion for each level, and describes what it finds
 * in a find record. findFirst either describes the node's own path or builds a finder that
 * compiles its pattern, reads the matching names and moves to the first result. At an inner level
 * next opens a child finder for a matching folder and keeps it in child_; find asks that child
 * first and goes on at its own level when the child is exhausted. The walk is therefore depth
 * first, and each finder keeps its place in next_.
 */
#include "ZentSDK/VFS/RealFinder.h"

#include "ZentSDK/SDKCommon/ConfinedOpen.h"
#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/VFS/VFSFinder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace ZENTCORE::VFS {

namespace {

void removeTrailingDelimiter(std::wstring& path)
{
    if (!path.empty() && path.back() == L'/')
        path.pop_back();
}

// Fills the record from a status: size, times, and the read-only bit when
// the owner may not write.
void describe(struct ::stat const& status, _ZENT_FIND_DATA* record)
{
    record->size = static_cast<std::uint64_t>(status.st_size);
    time2ts(status.st_mtime, record->lastWriteTime);
    time2ts(status.st_atime, record->lastAccessTime);
    time2ts(status.st_ctime, record->creationTime);
    // The bit is only added, never cleared, so callers must zero the record before describe.
    if ((status.st_mode & S_IWUSR) == 0)
        record->attributes |= _ZENT_ATTRIBUTE_READONLY;
}

// The names of the folder's entries, "." and ".." left out, as their bytes
// are; none when it does not open as a folder inside the disc folder.
std::vector<std::string> entriesOf(std::wstring const& root, std::wstring const& folder)
{
    std::vector<std::string> names;
    int const fd = PATH::openInside(root, folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return names;
    // On success the stream owns the descriptor and closedir closes it; only the failure branch
    // has to close it directly.
    DIR* const stream = ::fdopendir(fd);
    if (stream == nullptr) {
        ::close(fd);
        return names;
    }
    while (dirent const* entry = ::readdir(stream)) {
        // Copied at once, because the next readdir may overwrite the entry.
        std::string const name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(stream);
    return names;
}

} // namespace

void time2ts(std::time_t time, _ZENT_TIMESTAMP& stamp)
{
    std::tm utc{};
    if (::gmtime_r(&time, &utc) == nullptr)
        return;
    stamp.timeZone = 0;
    // tm_year counts from 1900 and tm_mon from 0: the values 124 and 0 become year 2024 and month
    // 1.
    stamp.year = static_cast<std::int16_t>(utc.tm_year + 1900);
    stamp.month = static_cast<std::int16_t>(utc.tm_mon + 1);
    stamp.day = static_cast<std::int16_t>(utc.tm_mday);
    stamp.hour = static_cast<std::int16_t>(utc.tm_hour);
    stamp.minute = static_cast<std::int16_t>(utc.tm_min);
    stamp.second = static_cast<std::int16_t>(utc.tm_sec);
}

RealFinder::RealFinder(std::wstring root, std::wstring folder, std::vector<std::wstring> criteria, unsigned tier)
    : root_(std::move(root)), folder_(std::move(folder)), criteria_(std::move(criteria)), tier_(tier)
{
}

std::shared_ptr<RealFinder> RealFinder::findFirst(_ZENT_FIND_DATA* record, std::shared_ptr<VFSNode> const& node,
                                                  std::vector<std::wstring> const& criteria, unsigned tier)
{
    if (tier > criteria.size())
        throw SDKException(__FILE__, __LINE__, SDKError::Internal, std::string("criteria_.size()"));
    // Opened below the disc folder as the volume was given it; the path
    // joins the two with one "/".
    std::wstring const& root = node->getBasePath();
    std::wstring base = root;
    // A base of "/disc/" and a node path of "/General/" give the folder "/disc/General".
    removeTrailingDelimiter(base);
    std::wstring path = base + node->getPath();
    removeTrailingDelimiter(path);
    std::shared_ptr<RealFinder> finder(new RealFinder(root, path, criteria, tier));
    if (tier == criteria.size()) {
        if (record != nullptr) {
            // Zeroing comes first, so a path whose status cannot be had leaves an all-zero record.
            std::memset(record, 0, sizeof *record);
            struct ::stat status {};
            if (PATH::statInside(root, path, status))
                describe(status, record);
        }
        // This finder has no pattern_, which is how find knows to report the end at once.
        return finder;
    }
    // The order matters: readNames dereferences pattern_, and next walks the names that readNames
    // collected.
    finder->pattern_ = compileCriterion(criteria[tier]);
    finder->readNames();
    finder->next(record);
    return finder;
}

// Takes the matching names once, so later changes to the folder add none. A folder that cannot be
// opened gives no names, and next then throws VFSNotFound.
void RealFinder::readNames()
{
    for (std::string const& entry : entriesOf(root_, folder_)) {
        std::wstring const name = util::widen(entry);
        // A name that is no UTF-8 could not be named back to this entry.
        if (util::narrow(name) != entry)
            continue;
        if (matchesCriterion(name, *pattern_))
            names_.push_back(name);
    }
    // readdir promises no order, so sorting is what makes the sequence of results repeatable.
    std::sort(names_.begin(), names_.end());
}

void RealFinder::find(_ZENT_FIND_DATA* record)
{
    if (!pattern_)
        throw VFSNotFound();
    if (child_) {
        try {
            child_->find(record);
            return;
        } catch (VFSNotFound const&) {
            // The child has run out; it is dropped and the search goes on with the next name at
            // this level.
            child_.reset();
        }
    }
    next(record);
}

void RealFinder::next(_ZENT_FIND_DATA* record)
{
    // With two criteria, tier 0 descends into matching folders and tier 1 is the leaf that lists
    // entries.
    bool const leaf = tier_ + 1 == criteria_.size();
    while (next_ < names_.size()) {
        // next_ moves on before any check, so a skipped name is not tried again and the next call
        // starts after the one returned. A name removed since readNames fails the status check and
        // is skipped.
        std::wstring const& name = names_[next_++];
        std::wstring const path = folder_ + L"/" + name;
        struct ::stat status {};
        // Not listed: an entry that leads out of the disc folder, or nowhere.
        if (!PATH::statInside(root_, path, status))
            continue;
        if (!leaf) {
            if (!S_ISDIR(status.st_mode))
                continue;
            std::shared_ptr<RealFinder> child(new RealFinder(root_, path, criteria_, tier_ + 1));
            child->pattern_ = compileCriterion(criteria_[tier_ + 1]);
            child->readNames();
            try {
                // The child fills the record itself, descending further if more criteria remain. A
                // folder without a match throws here and is passed over.
                child->next(record);
            } catch (VFSNotFound const&) {
                continue;
            }
            // Kept only after a success, so that the next find continues inside this folder.
            child_ = std::move(child);
            return;
        }
        if (record != nullptr) {
            std::memset(record, 0, sizeof *record);
            describe(status, record);
            // A longer name is cut to MaxFindNameLength characters; the array needs room for one
            // more, the terminator.
            std::size_t const length = std::min(name.size(), MaxFindNameLength);
            std::copy_n(name.begin(), length, record->name);
            record->name[length] = L'\0';
        }
        return;
    }
    // The record is written only when an entry is found, so it is unchanged here. next_ stays at
    // the end, and further calls throw again.
    throw VFSNotFound();
}

} // namespace ZENTCORE::VFS
