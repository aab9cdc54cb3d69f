// Opening what lies inside a disc folder, and nothing else. Every file and
// folder of a mounted volume is opened here: the documents the mount reads,
// the clip reader's separate files, the proxies, edit lists and General
// files, and the paths a listing describes. A symbolic link anywhere on the
// way is followed only while it stays inside the disc folder's real path; a
// path that would leave it, through a link or "..", is refused as a whole.
//
// The kernel resolves the path beneath the disc folder when it can (openat2
// with RESOLVE_BENEATH, in one call); where it has no such call, or refuses a
// link it cannot judge alone (an absolute one, which RESOLVE_BENEATH never
// follows), the path is walked one name at a time with O_NOFOLLOW, each
// link's target checked against the disc folder before it is followed.
// Either way what is opened is what was checked: no name is looked up twice.
#pragma once

#include <istream>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace ZENTCORE::PATH {

// How links are resolved: by the kernel where it can, else by the walk; or
// by the walk alone (tests hold the two to the same answers).
enum class LinkResolution { Automatic, Walk };

// A descriptor of what `path` names, opened with `flags` (O_CLOEXEC is
// added), or -1 with errno:
//   EXDEV   the path, or a link on the way, leads out of the disc folder
//   ELOOP   more than 40 links on the way
//   EINVAL  `path` does not begin with `root`, or holds a NUL
//   else    the open's own (ENOENT, ENOTDIR, EACCES ...)
// `path` is the disc folder `root` followed by a path inside it, as the
// Drel functions build them ("<root>/MIDUN/INDEX.XML"); an empty root is the
// current folder. The disc folder itself may be reached through links.
int openInside(std::string const& root, std::string const& path, int flags,
               LinkResolution resolution = LinkResolution::Automatic);
int openInside(std::wstring const& root, std::wstring const& path, int flags,
               LinkResolution resolution = LinkResolution::Automatic);

// The disc folder opened once, for the many opens inside it that a mount
// makes (every material's documents and proxy): each open then resolves only
// its own path beneath the folder, exactly as openInside does, without
// resolving the folder's path again. The folder itself is resolved when this
// is made, links and all; one that did not open fails every open with the
// errno of its own open.
class ConfinedFolder {
public:
    explicit ConfinedFolder(std::wstring const& root);
    ~ConfinedFolder();
    ConfinedFolder(ConfinedFolder const&) = delete;
    ConfinedFolder& operator=(ConfinedFolder const&) = delete;

    // As openInside(root, path, flags) and statInside(root, path, status).
    int open(std::wstring const& path, int flags) const;
    bool stat(std::wstring const& path, struct ::stat& status) const;

private:
    std::string root_;
    int top_;
    int error_;
};

// The status of what `path` names inside the disc folder, links followed
// as openInside follows them; false with errno as openInside sets it.
bool statInside(std::wstring const& root, std::wstring const& path, struct ::stat& status);

// Whether `path` lies inside the disc folder as far as it exists: true when
// it opens, or when a name on the way is absent (nothing below it can lead
// elsewhere); false when it leads out or cannot be resolved (a dangling link
// out, a name below a file).
bool isInside(std::wstring const& root, std::wstring const& path);

// A read-only descriptor of the regular file at `path` inside the disc
// folder, its status in `status` when given; -1 when it does not open, lies
// outside or is no regular file (errno EXDEV for outside). Opened without
// waiting: a FIFO under a file's name would block the open until a writer
// came, and every open of the volume behind it.
int openRegularFile(std::wstring const& root, std::wstring const& path, struct ::stat* status = nullptr);

// An input stream over the regular file at `path` inside the disc folder,
// as openRegularFile opens it (the stream owns the descriptor); null when
// it does not open.
std::shared_ptr<std::istream> openRegularStream(std::wstring const& root, std::wstring const& path);

} // namespace ZENTCORE::PATH
