/*
 * Makes, names and removes a clip's file through calls relative to an open folder descriptor, so
 * they keep reaching the same folder even if its path is renamed meanwhile. A clip is created
 * under its temporary name, its descriptor is taken for writing, and place then renames it;
 * destruction removes what was not placed. Failures show in the object's state or the return
 * value, with the reason in errno.
 */
#include "Export/PartialClipFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int openFolder(int at, std::string const& path)
{
    return ::openat(at, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Renames without replacing: renameat2's own flag, or where the file system
// has none, a hard link (which never replaces either) and the old name's
// removal.
int renameWithoutReplacing(int folder, std::string const& from, std::string const& to)
{
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // These three codes mean the flag is not supported here. Any other, such as EEXIST for a taken
    // name, is the final answer.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -1;
    if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0)
        return -1;
    ::unlinkat(folder, from.c_str(), 0);
    return 0;
}

bool isOneComponent(std::string const& name)
{
    // A slash or ".." would lead out of the folder, and a NUL would cut the name short at c_str().
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

ExportFolder::ExportFolder(std::string path) : path_(std::move(path))
{
    // For "/clip.mxf" exportMovie passes an empty folder path, which means the root.
    descriptor_ = openFolder(AT_FDCWD, path_.empty() ? std::string("/") : path_);
}

ExportFolder::ExportFolder(ExportFolder const& parent, std::string const& name)
    : path_(parent.path() + "/" + name)
{
    if (!parent.isOpen() || !isOneComponent(name)) {
        errno = EINVAL;
        return;
    }
    descriptor_ = openFolder(parent.descriptor(), name);
}

ExportFolder::~ExportFolder()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool ExportFolder::has(std::string const& name) const
{
    struct stat status {};
    return ::fstatat(descriptor_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

PartialClipFile::PartialClipFile(std::shared_ptr<ExportFolder> folder, std::string const& name)
    : folder_(std::move(folder))
{
    if (!folder_ || !folder_->isOpen() || !isOneComponent(name)) {
        errno = EINVAL;
        return;
    }
    // For "a.mxf" the last name tried is ".a.mxf-999.partial". Only EEXIST moves on to the next.
    for (unsigned counter = 0; counter < 1000; ++counter) {
        std::string const candidate =
            "." + name + (counter == 0 ? std::string() : "-" + std::to_string(counter)) + ".partial";
        int const descriptor = ::openat(folder_->descriptor(), candidate.c_str(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (descriptor >= 0) {
            temporaryName_ = candidate;
            descriptor_ = descriptor;
            made_ = true;
            return;
        }
        if (errno != EEXIST)
            return;
    }
}

PartialClipFile::~PartialClipFile()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
    discard();
}

int PartialClipFile::takeDescriptor()
{
    int const descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

std::string PartialClipFile::temporaryPath() const
{
    return folder_->path() + "/" + temporaryName_;
}

bool PartialClipFile::place(std::string const& name)
{
    // A failed rename changes neither flag, so another name can be tried; after discard nothing
    // can be placed.
    if (!made_ || placed_ || !isOneComponent(name)) {
        errno = EINVAL;
        return false;
    }
    if (renameWithoutReplacing(folder_->descriptor(), temporaryName_, name) != 0)
        return false;
    placed_ = true;
    return true;
}

void PartialClipFile::discard()
{
    // Once placed, the temporary name may belong to another run's file, so it is left alone.
    if (made_ && !placed_)
        ::unlinkat(folder_->descriptor(), temporaryName_.c_str(), 0);
    made_ = false;
}
