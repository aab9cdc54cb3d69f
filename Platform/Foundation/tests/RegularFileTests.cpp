// Only regular files are opened, and nothing else a folder can hold makes
// the open wait: each kind below is refused at once, named for what it is.
#include "Foundation/RegularFile.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// One entry to make and open: `make` puts it at `path`, and `folder` is where relative link
// targets are found. `kind` is expected both from the open and from asking about the path alone.
struct Case {
    char const* name;
    std::function<void(std::string const& path, std::string const& folder)> make;
    bool followLinks;
    Foundation::FileKind kind;
    bool opens;
};

// The ASSERT macros return from the function they stand in, so this helper and makeSocket must
// return void.
void writeFile(std::string const& path)
{
    TemporaryFolder::removeQuietly(path);
    int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // The test reads these four bytes back, directly and through a link.
    ASSERT_EQ(::write(fd, "clip", 4), 4);
    ::close(fd);
}

// Binding alone creates the socket's entry in the folder, and the entry outlives the closed
// descriptor, so nothing needs to listen.
void makeSocket(std::string const& path)
{
    int const fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, which leaves room for the NUL that strcpy adds.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(RegularFile, OpensRegularFilesAndRefusesEveryOtherKindAtOnce)
{
    using Foundation::FileKind;
    // Gives a maker of symbolic links. An absolute target such as /dev/zero is kept, while "pipe"
    // becomes the folder's path plus "/pipe".
    auto const link = [](char const* target) {
        return [target](std::string const& path, std::string const& folder) {
            std::string const to = target[0] == '/' ? target : folder + "/" + target;
            ASSERT_EQ(::symlink(to.c_str(), path.c_str()), 0);
        };
    };
    // A followed link counts as what it leads to, so a dangling one is Missing; only an unfollowed
    // link is itself a Link.
    Case const cases[] = {
        {"regular", [](std::string const& path, std::string const&) { writeFile(path); }, true, FileKind::Regular, true},
        {"link to regular", link("target"), true, FileKind::Regular, true},
        {"link to regular, links not followed", link("target"), false, FileKind::Link, false},
        {"fifo", [](std::string const& path, std::string const&) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
         true, FileKind::Fifo, false},
        {"link to a fifo", link("pipe"), true, FileKind::Fifo, false},
        {"socket", [](std::string const& path, std::string const&) { makeSocket(path); }, true, FileKind::Socket,
         false},
        {"link to /dev/zero", link("/dev/zero"), true, FileKind::Device, false},
        {"folder", [](std::string const& path, std::string const&) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); },
         true, FileKind::Folder, false},
        {"dangling link", link("nothing"), true, FileKind::Missing, false},
        {"missing", [](std::string const&, std::string const&) {}, true, FileKind::Missing, false},
    };
    TemporaryFolder folder;
    // The links' targets are made before the loop; "nothing" never is, which leaves its link
    // dangling.
    writeFile(folder.path() + "/target");
    ASSERT_EQ(::mkfifo((folder.path() + "/pipe").c_str(), 0644), 0);
    int index = 0;
    for (Case const& one : cases) {
        SCOPED_TRACE(one.name);
        // Short names: a socket's path has a small limit.
        std::string const path = folder.path() + "/c" + std::to_string(index++) + ".MXF";
        one.make(path, folder.path());
        Foundation::OpenedRegularFile const opened = Foundation::openRegularFileForReading(path, one.followLinks);
        EXPECT_EQ(opened.kind, one.kind);
        EXPECT_EQ(bool(opened), one.opens);
        if (opened) {
            char bytes[8] = {};
            // The buffer has room for eight bytes, so a count of four shows the whole content was
            // read.
            EXPECT_EQ(::read(opened.fd, bytes, sizeof bytes), 4);
            // The descriptor handed out must be a blocking one, and the next check wants it closed
            // on exec.
            EXPECT_EQ(::fcntl(opened.fd, F_GETFL) & O_NONBLOCK, 0);
            EXPECT_NE(::fcntl(opened.fd, F_GETFD) & FD_CLOEXEC, 0);
            ::close(opened.fd);
        }
        EXPECT_EQ(Foundation::kindOfFile(path, one.followLinks), one.kind);
    }
    EXPECT_EQ(Foundation::describeFileKind(FileKind::Fifo), "a named pipe");
    // Given an error number, the description of a missing file is the system's own text for it.
    EXPECT_EQ(Foundation::describeFileKind(FileKind::Missing, ENOENT), std::strerror(ENOENT));
}

} // namespace
