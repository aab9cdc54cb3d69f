#include "ZentSDK/SDKCommon/ConfinedOpen.h"

#include "ZentSDK/SDKCommon/StringUtils.h"

#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

namespace ZENTCORE::PATH {

namespace {

// As the kernel's own path walk allows.
constexpr int MaxLinks = 40;

// Closes its descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    Descriptor(Descriptor const&) = delete;
    Descriptor& operator=(Descriptor const&) = delete;
    ~Descriptor() { reset(-1); }

    int get() const { return fd_; }
    int release()
    {
        int const fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    void reset(int fd)
    {
        if (fd_ >= 0) {
            int const saved = errno;
            ::close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }

    int fd_;
};

int failure(int error)
{
    errno = error;
    return -1;
}

// The names of a path, "" and "." left out ("a//./b" is a and b).
std::deque<std::string> namesOf(std::string_view path)
{
    std::deque<std::string> names;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t const slash = std::min(path.find('/', at), path.size());
        std::string_view const name = path.substr(at, slash - at);
        if (!name.empty() && name != ".")
            names.emplace_back(name);
        at = slash + 1;
    }
    return names;
}

// What `path` names below the folder whose names are `folder`, when its own
// names begin with those; nothing otherwise. Compared name by name as
// written, so a target spelled through ".." or another link to the disc
// folder is not taken for a place inside it.
std::optional<std::deque<std::string>> below(std::deque<std::string> const& folder, std::string_view path)
{
    std::deque<std::string> names = namesOf(path);
    if (names.size() < folder.size())
        return std::nullopt;
    for (std::size_t n = 0; n < folder.size(); ++n)
        if (names[n] != folder[n])
            return std::nullopt;
    names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(folder.size()));
    return names;
}

std::optional<std::string> realPath(std::string const& path)
{
    char* const resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// The disc folder as an absolute link target may name it: by its real path,
// or by the path the volume was given (made absolute), which leads to the
// same folder.
std::vector<std::deque<std::string>> spellingsOf(std::string const& root)
{
    std::vector<std::deque<std::string>> spellings;
    if (std::optional<std::string> const real = realPath(root))
        spellings.push_back(namesOf(*real));
    std::string given = root;
    if (given.empty() || given.front() != '/') {
        char here[PATH_MAX];
        if (::getcwd(here, sizeof here) == nullptr)
            return spellings;
        given = std::string(here) + "/" + given;
    }
    spellings.push_back(namesOf(given));
    return spellings;
}

std::optional<std::string> linkTarget(int folder, char const* name)
{
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t const length = ::readlinkat(folder, name, buffer.data(), buffer.size());
        if (length < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        if (buffer.size() >= PATH_MAX)
            return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

// The walk: each name opened below the folder reached so far, never through
// a link; a link's target is put in place of its name, from the disc folder
// when it is absolute (and only when it names a place inside it), from the
// link's own folder when it is relative. ".." climbs back up the folders
// opened on the way and never above the disc folder.
int walk(std::string const& root, int top, std::deque<std::string> names, int flags)
{
    std::vector<Descriptor> folders; // below the disc folder, in order
    std::optional<std::vector<std::deque<std::string>>> spellings;
    int links = 0;
    if (names.empty())
        return ::openat(top, ".", flags | O_CLOEXEC);
    while (!names.empty()) {
        std::string const name = std::move(names.front());
        names.pop_front();
        if (name == "..") {
            if (folders.empty())
                return failure(EXDEV);
            folders.pop_back();
            if (names.empty())
                return ::openat(folders.empty() ? top : folders.back().get(), ".", flags | O_CLOEXEC);
            continue;
        }
        int const at = folders.empty() ? top : folders.back().get();
        bool const last = names.empty();
        // O_PATH with O_NOFOLLOW opens a link itself; any other open of a
        // link with O_NOFOLLOW fails, with ELOOP (ENOTDIR with O_DIRECTORY).
        int const how = last ? flags : O_PATH;
        Descriptor opened(::openat(at, name.c_str(), how | O_NOFOLLOW | O_CLOEXEC));
        int const refused = opened.get() < 0 ? errno : 0;
        if (refused != 0 && refused != ELOOP && !(refused == ENOTDIR && (how & O_DIRECTORY) != 0))
            return -1;
        if (opened.get() >= 0) {
            struct ::stat status {};
            if (::fstat(opened.get(), &status) != 0)
                return -1;
            if (!S_ISLNK(status.st_mode)) {
                if (last)
                    return opened.release();
                if (!S_ISDIR(status.st_mode))
                    return failure(ENOTDIR);
                folders.push_back(std::move(opened));
                continue;
            }
        }
        // A link (or, when the open was refused, perhaps none: the refusal
        // stands then): its target in place of its name.
        std::optional<std::string> const target = linkTarget(at, name.c_str());
        if (!target)
            return failure(refused != 0 ? refused : errno);
        if (++links > MaxLinks)
            return failure(ELOOP);
        if (target->empty())
            return failure(ENOENT);
        std::deque<std::string> replaced;
        if (target->front() == '/') {
            if (!spellings)
                spellings = spellingsOf(root);
            std::optional<std::deque<std::string>> inside;
            for (auto const& spelling : *spellings)
                if ((inside = below(spelling, *target)))
                    break;
            if (!inside)
                return failure(EXDEV);
            folders.clear();
            replaced = std::move(*inside);
        } else {
            replaced = namesOf(*target);
        }
        names.insert(names.begin(), replaced.begin(), replaced.end());
        if (names.empty())
            return ::openat(folders.empty() ? top : folders.back().get(), ".", flags | O_CLOEXEC);
    }
    return failure(ENOENT); // not reached: the last name returns
}

// Cleared once the kernel turned out to have no openat2 (or a filter
// refuses it), so later opens go to the walk at once.
std::atomic<bool> kernelBeneath{true};

// The kernel's resolution beneath the disc folder; nothing when it cannot
// answer alone (no openat2, an absolute link, a climb it refuses), so that
// the walk decides.
std::optional<int> openBeneath(int top, std::string const& relative, int flags)
{
    if (!kernelBeneath.load(std::memory_order_relaxed))
        return std::nullopt;
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long const fd = ::syscall(SYS_openat2, top, relative.empty() ? "." : relative.c_str(), &how, sizeof how);
    if (fd >= 0)
        return static_cast<int>(fd);
    switch (errno) {
    case ENOSYS:
    case EPERM:
    case E2BIG:
        kernelBeneath.store(false, std::memory_order_relaxed);
        return std::nullopt;
    case EXDEV: // an absolute link, or ".." above the disc folder
    case ELOOP: // a magic link, or a loop: the walk names which
    // A rename anywhere on the system while a ".." was resolved: the kernel
    // cannot vouch for the climb and asks for another try. The walk checks
    // each step itself, so it answers without retrying.
    case EAGAIN:
        return std::nullopt;
    default:
        return -1;
    }
}

// The disc folder itself is the user's to name, links and all.
int openTop(std::string const& root)
{
    return ::open(root.empty() ? "." : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// `path` (the disc folder's path `root` followed by a path inside it)
// opened beneath the disc folder's descriptor `top`.
int openBelow(std::string const& root, int top, std::string const& path, int flags, LinkResolution resolution)
{
    std::string_view relative = std::string_view(path).substr(root.size());
    while (!relative.empty() && relative.front() == '/')
        relative.remove_prefix(1);
    if (resolution == LinkResolution::Automatic)
        if (std::optional<int> const fd = openBeneath(top, std::string(relative), flags))
            return *fd;
    return walk(root, top, namesOf(relative), flags);
}

// The checks of a path before anything is opened: EINVAL for a NUL, or for
// a path that does not begin with the disc folder's.
bool acceptable(std::string const& root, std::string const& path)
{
    if (path.find('\0') != std::string::npos || root.find('\0') != std::string::npos ||
        path.compare(0, root.size(), root) != 0)
        return false;
    std::string_view const relative = std::string_view(path).substr(root.size());
    return root.empty() || root.back() == '/' || relative.empty() || relative.front() == '/';
}

} // namespace

int openInside(std::string const& root, std::string const& path, int flags, LinkResolution resolution)
{
    if (!acceptable(root, path))
        return failure(EINVAL);
    Descriptor const top(openTop(root));
    if (top.get() < 0)
        return -1;
    return openBelow(root, top.get(), path, flags, resolution);
}

int openInside(std::wstring const& root, std::wstring const& path, int flags, LinkResolution resolution)
{
    return openInside(util::narrow(root), util::narrow(path), flags, resolution);
}

ConfinedFolder::ConfinedFolder(std::wstring const& root) : root_(util::narrow(root)), top_(-1), error_(0)
{
    if (root_.find('\0') != std::string::npos)
        return; // every open fails on the path check first
    top_ = openTop(root_);
    error_ = top_ < 0 ? errno : 0;
}

ConfinedFolder::~ConfinedFolder()
{
    if (top_ >= 0)
        ::close(top_);
}

int ConfinedFolder::open(std::wstring const& path, int flags) const
{
    std::string const narrowPath = util::narrow(path);
    if (!acceptable(root_, narrowPath))
        return failure(EINVAL);
    if (top_ < 0)
        return failure(error_);
    return openBelow(root_, top_, narrowPath, flags, LinkResolution::Automatic);
}

bool ConfinedFolder::stat(std::wstring const& path, struct ::stat& status) const
{
    Descriptor const fd(open(path, O_PATH));
    return fd.get() >= 0 && ::fstat(fd.get(), &status) == 0;
}

bool statInside(std::wstring const& root, std::wstring const& path, struct ::stat& status)
{
    Descriptor const fd(openInside(root, path, O_PATH));
    return fd.get() >= 0 && ::fstat(fd.get(), &status) == 0;
}

bool isInside(std::wstring const& root, std::wstring const& path)
{
    Descriptor const fd(openInside(root, path, O_PATH));
    return fd.get() >= 0 || errno == ENOENT;
}

int openRegularFile(std::wstring const& root, std::wstring const& path, struct ::stat* status)
{
    Descriptor fd(openInside(root, path, O_RDONLY | O_NONBLOCK));
    struct ::stat own {};
    struct ::stat& info = status != nullptr ? *status : own;
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0)
        return -1;
    if (!S_ISREG(info.st_mode))
        return failure(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    return fd.release();
}

namespace {

// An input stream that owns its buffer over a descriptor, and with it the
// descriptor.
class DescriptorStream : public std::istream {
public:
    explicit DescriptorStream(int fd) : std::istream(nullptr), buffer_(fd, std::ios::in) { rdbuf(&buffer_); }

private:
    __gnu_cxx::stdio_filebuf<char> buffer_;
};

} // namespace

std::shared_ptr<std::istream> openRegularStream(std::wstring const& root, std::wstring const& path)
{
    int const fd = openRegularFile(root, path);
    if (fd < 0)
        return nullptr;
    return std::make_shared<DescriptorStream>(fd);
}

} // namespace ZENTCORE::PATH
