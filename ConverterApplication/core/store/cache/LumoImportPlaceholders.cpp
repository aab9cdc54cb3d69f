/*
 * Records the placeholder files each process makes, so that a later process can delete those a
 * dead one left behind. make and note append the path to this process's journal, which stays
 * locked while it runs; removeAbandoned tells dead writers from living ones by trying each
 * journal's lock. Shared state sits behind one mutex, and a lock file in the journal folder orders
 * the processes; the mutex is taken first, then the file lock. The questions about names being
 * written use neither: they list the folder of the final path and take the names apart.
 */
#include "ConverterApplication/core/store/cache/LumoImportPlaceholders.h"

#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "Foundation/Exception.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <set>

namespace fs = std::filesystem;

namespace {

constexpr char JournalExtension[] = ".journal";

// Every field is read and written with lock held; the helpers that take a Journals& expect their
// caller to hold it.
struct Journals {
    std::mutex lock;
    std::optional<std::string> folder;
    int own = -1; // this process's journal, held locked while it runs
    std::string ownFolder;
    // Called with the mutex and the folder lock held, so it must not call back into make, note or
    // removeAbandoned: the mutex is not recursive.
    std::function<void(std::string const&)> madeObserver;
};

Journals& journals()
{
    static Journals* const shared = new Journals; // used until the process ends
    return *shared;
}

// Every process's writes and the removals of abandoned placeholders are
// one at a time across the home: a placeholder is noted before it is made,
// and nothing a living process notes is removed.
class FolderLock {
public:
    explicit FolderLock(std::string const& folder)
    {
        std::error_code ignored;
        fs::create_directories(folder, ignored);
        fd_ = ::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock()
    {
        // Closing drops the lock. The file stays, because a process waiting on a deleted one would
        // hold a lock that no newcomer sees.
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderLock(FolderLock const&) = delete;
    FolderLock& operator=(FolderLock const&) = delete;

private:
    int fd_ = -1;
};

std::string folderLocked(Journals& state)
{
    if (!state.folder)
        state.folder = LumoDefaults::expandingTilde(LumoDefaults::factoryPersistentRootDirectory()) +
                       "/Imports in progress";
    return *state.folder;
}

// This process's journal, made and locked on first use; -1 when it cannot be.
int ownJournal(Journals& state, std::string const& folder)
{
    if (state.own >= 0 && state.ownFolder == folder)
        return state.own;
    if (state.own >= 0)
        ::close(state.own);
    std::random_device random;
    // A process id can come round again while an old journal still lies here; the random number
    // keeps the two apart.
    std::string const path = folder + "/" + std::to_string(::getpid()) + "-" + std::to_string(random()) +
                             JournalExtension;
    state.own = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    state.ownFolder = folder;
    // The caller holds the folder lock, so no removal in another process can find this journal
    // between its making and its locking.
    if (state.own >= 0 && ::flock(state.own, LOCK_EX | LOCK_NB) != 0) {
        ::close(state.own);
        state.own = -1;
    }
    return state.own;
}

void noteLocked(Journals& state, std::string const& folder, std::string const& placeholder)
{
    int const journal = ownJournal(state, folder);
    if (journal < 0)
        return;
    std::string const line = placeholder + "\n";
    std::size_t written = 0;
    while (written < line.size()) {
        ssize_t const n = ::write(journal, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += std::size_t(n);
    }
}

std::vector<std::string> linesOf(int fd)
{
    std::vector<std::string> lines;
    std::string text;
    char buffer[4096];
    for (;;) {
        // Reading by offset leaves the descriptor's position alone, so removeAbandoned can call
        // this twice on one descriptor and get the whole file both times.
        ssize_t const n = ::pread(fd, buffer, sizeof buffer, off_t(text.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, std::size_t(n));
        if (text.size() > (std::size_t(64) << 20))
            break; // no journal of ours is that long
    }
    // Only lines closed by a newline count: a journal that ends in the middle of a path gives that
    // path up, since the cut text could name another file. Empty lines are skipped.
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        if (end > start)
            lines.push_back(text.substr(start, end - start));
    return lines;
}

bool isPlaceholderName(std::string const& name)
{
    return name.starts_with(LumoDefaults::inProgressFilenamePrefix());
}

// The final name a placeholder's name holds a place for: "InProgress-", the
// item's number, then "-" and the name; nothing for other names.
std::optional<std::string> finalNameOfPlaceholder(std::string const& name)
{
    std::string const prefix = LumoDefaults::inProgressFilenamePrefix();
    if (!name.starts_with(prefix))
        return std::nullopt;
    // For InProgress-12-Take-3.mov the prefix ends at 11 and the digits at 13, so the answer is
    // Take-3.mov; later hyphens belong to the name. InProgress-AB.mov has no number and gives
    // nothing, though isPlaceholderName accepts it.
    std::size_t const digits = name.find_first_not_of("0123456789", prefix.size());
    if (digits == std::string::npos || digits == prefix.size() || name[digits] != '-' || digits + 1 == name.size())
        return std::nullopt;
    return name.substr(digits + 1);
}

// Calls `each` with the final name of every placeholder in the folder while
// it answers yes; answers whether it went through them all.
template <class Each>
bool forEachFinalName(fs::path const& folder, Each each)
{
    std::error_code failure;
    for (fs::directory_iterator entry(folder, failure), end; !failure && entry != end; entry.increment(failure))
        if (std::optional<std::string> const name = finalNameOfPlaceholder(entry->path().filename().string()))
            if (!each(*name))
                return false;
    return true;
}

// Removed inside its folder, only a regular file, never through a link.
bool removePlaceholder(std::string const& placeholder)
{
    fs::path const path(placeholder);
    if (!path.is_absolute() || !isPlaceholderName(path.filename().string()))
        return false;
    // The check and the removal both go through this descriptor, so they concern the same folder
    // even if its path is renamed or replaced between them.
    int const folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    struct stat status {};
    bool const removed = ::fstatat(folder, path.filename().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISREG(status.st_mode) && ::unlinkat(folder, path.filename().c_str(), 0) == 0;
    ::close(folder);
    return removed;
}

} // namespace

namespace LumoImportPlaceholders {

std::string journalFolder()
{
    Journals& state = journals();
    std::lock_guard const held(state.lock);
    return folderLocked(state);
}

void setJournalFolder(std::string folder)
{
    Journals& state = journals();
    std::lock_guard const held(state.lock);
    state.folder = std::move(folder);
}

bool make(std::string const& placeholder)
{
    Journals& state = journals();
    std::lock_guard const held(state.lock);
    std::string const folder = folderLocked(state);
    FolderLock const across(folder);
    fs::path const path(placeholder);
    std::string const parent = path.parent_path().string();
    int const directory = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int made = -1, error = errno;
    if (directory >= 0) {
        // Noted before it is made: a process killed between the two leaves a line for a file that
        // is not there, which removal skips. The other way round a file could stay that no journal
        // names.
        noteLocked(state, folder, placeholder);
        made = ::openat(directory, path.filename().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0666);
        // Kept before close can change errno.
        error = errno;
        ::close(directory);
    }
    if (made >= 0) {
        ::close(made);
        if (state.madeObserver)
            state.madeObserver(placeholder);
        return true;
    }
    // Without the folder open, error comes from opening the parent, so only a failure of openat
    // can mean a taken name.
    if (directory >= 0 && error == EEXIST)
        return false;
    Foundation::throwString("Failed to create import placeholder file.\n\nImport destination at '" + parent +
                            "' may be read-only or full.");
}

void setMakeObserver(std::function<void(std::string const& placeholder)> observer)
{
    Journals& state = journals();
    std::lock_guard const held(state.lock);
    state.madeObserver = std::move(observer);
}

void note(std::string const& placeholder)
{
    Journals& state = journals();
    std::lock_guard const held(state.lock);
    std::string const folder = folderLocked(state);
    FolderLock const across(folder);
    noteLocked(state, folder, placeholder);
}

bool isBeingWritten(std::string const& finalPath)
{
    fs::path const path(finalPath);
    std::string const wanted = path.filename().string();
    // The callback says yes to other names, so the walk stops at the first match, and a walk that
    // was cut short means the name was found.
    return !forEachFinalName(path.parent_path(), [&](std::string const& name) { return name != wanted; });
}

bool BeingWritten::contains(std::string const& finalPath)
{
    fs::path const path(finalPath);
    std::string const folder = path.parent_path().string();
    auto found = folders_.find(folder);
    if (found == folders_.end()) {
        found = folders_.emplace(folder, std::set<std::string>()).first;
        forEachFinalName(folder, [&names = found->second](std::string const& name) {
            names.insert(name);
            return true;
        });
    }
    return found->second.contains(path.filename().string());
}

bool BeingWritten::containsNow(std::string const& finalPath)
{
    if (!isBeingWritten(finalPath))
        return false;
    fs::path const path(finalPath);
    folders_[path.parent_path().string()].insert(path.filename().string());
    return true;
}

void BeingWritten::made(std::string const& placeholder)
{
    fs::path const path(placeholder);
    if (std::optional<std::string> name = finalNameOfPlaceholder(path.filename().string()))
        folders_[path.parent_path().string()].insert(std::move(*name));
}

std::vector<std::string> removeAbandoned()
{
    Journals& state = journals();
    std::lock_guard const held(state.lock);
    std::string const folder = folderLocked(state);
    std::error_code failure;
    // Asked before the folder lock, whose constructor would make the folder.
    if (!fs::is_directory(folder, failure))
        return {};
    FolderLock const across(folder);
    // Gathered from the journals before anything is removed, since a living journal listed later
    // may name a path that an abandoned one names too.
    std::set<std::string> living;
    std::vector<std::pair<std::string, int>> abandoned; // the journal and its descriptor, locked
    std::vector<std::string> listed;
    for (fs::directory_iterator entry(folder, failure), end; !failure && entry != end; entry.increment(failure)) {
        std::string const path = entry->path().string();
        if (!path.ends_with(JournalExtension))
            continue;
        int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // Read before the lock is tried, because a journal that is held gives its lines as living.
        // Writers need the folder lock held here, so none of them adds a line meanwhile.
        std::vector<std::string> lines = linesOf(fd);
        // Ours is held on another descriptor: it counts as living too.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            living.insert(lines.begin(), lines.end());
            ::close(fd);
            continue;
        }
        lines = linesOf(fd); // all of it, now that nobody writes it
        listed.insert(listed.end(), lines.begin(), lines.end());
        abandoned.emplace_back(path, fd);
    }
    std::vector<std::string> removed;
    for (std::string const& placeholder : listed)
        if (!living.contains(placeholder) && removePlaceholder(placeholder))
            removed.push_back(placeholder);
    // The journals go last: if this process dies before, they remain and the next removal finds
    // the same paths. Each is still locked while it is unlinked.
    for (auto const& [path, fd] : abandoned) {
        ::unlink(path.c_str());
        ::close(fd);
    }
    return removed;
}

} // namespace LumoImportPlaceholders
