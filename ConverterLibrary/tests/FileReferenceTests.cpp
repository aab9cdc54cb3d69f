// Movie files started through the file data handler, and the file
// references and specifications of paths.
#include "ConverterLibrary/DataHandlerFiles.h"
#include "ConverterLibrary/LumoExtensions.h"

#include "TestSupport/Fixtures.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace QuickTime;
namespace fs = std::filesystem;

namespace {

std::string contents(std::string const& path)
{
    return readFileText(path);
}

// The umask belongs to the whole process, so the destructor puts the old one back even when a
// failed ASSERT leaves the test early.
class ScopedUmask {
public:
    // umask returns the mask it replaces, so one call both installs the new mask and saves the
    // old.
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

} // namespace

// Created (or emptied), padded and closed, a movie file holds exactly the
// preamble: 'wide', then an 'mdat' header whose size is still 0.
TEST(DataHandlerFiles, CreatePadAndClose)
{
    TemporaryFolder folder;
    // The length is given because the literal holds zero bytes, at the first of which a plain C
    // string would end. The 'w' is no hex digit, so it ends the \x08 escape.
    std::string const preamble("\0\0\0\x08wide\0\0\0\0mdat", 16);
    struct Case {
        char const* name;
        char const* before; // null: no file yet
        mode_t umask;
        // A new file gets 0666 less the umask: 022 leaves 0644, 027 leaves 0640. An existing file
        // keeps the 0600 it was given, whatever the umask.
        unsigned mode;
    } const cases[] = {
        {"a new file", nullptr, 022, 0644},
        {"a new file under another umask", nullptr, 027, 0640},
        {"an existing file, emptied", "older and longer contents", 022, 0600},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const path = folder.path() + "/" + c.name + ".mov";
        if (c.before != nullptr) {
            // The temporary stream is closed at the end of this statement, so the old contents are
            // on disk before the handler opens the file.
            std::ofstream(path) << c.before;
            fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
        }
        ScopedUmask const mask(c.umask);
        ComponentInstance handler = nullptr;
        ASSERT_EQ(Pald::CreateDataHandler(path, &handler), noErr);
        ASSERT_NE(handler, nullptr);
        // Creating alone writes nothing and has already dropped any older contents; the 16 bytes
        // come from PadFile.
        EXPECT_EQ(fs::file_size(path), 0u);
        wide offset = 0;
        EXPECT_EQ(Pald::PadFile(handler, &offset, 0), noErr);
        EXPECT_EQ(offset, 16);
        Pald::CloseDataHandler(handler);
        EXPECT_EQ(contents(path), preamble);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // The mask drops the file type bits that st_mode also carries.
        EXPECT_EQ(info.st_mode & 07777, c.mode);
    }
}

TEST(DataHandlerFiles, Failures)
{
    TemporaryFolder folder;
    // A value other than null, so that the null found after a failed open shows that the call
    // cleared it.
    ComponentInstance handler = reinterpret_cast<ComponentInstance>(1);
    EXPECT_EQ(Pald::CreateDataHandler("", &handler), paramErr);
    EXPECT_EQ(Pald::CreateDataHandler(folder.path() + "/movie.mov", nullptr), paramErr);
    // The null result pointer is refused before a file is made.
    EXPECT_FALSE(fs::exists(folder.path() + "/movie.mov"));
    EXPECT_EQ(Pald::CreateDataHandler(folder.path() + "/missing/movie.mov", &handler), fnfErr);
    EXPECT_EQ(handler, nullptr);
    EXPECT_EQ(Pald::CreateDataHandler(folder.path(), &handler), ioErr);
    EXPECT_EQ(handler, nullptr);

    // A write that fails is reported, and the offset stays.
    ASSERT_EQ(Pald::CreateDataHandler("/dev/full", &handler), noErr);
    wide offset = 4080;
    // /dev/full opens normally and fails writes with ENOSPC, so the error appears here and not in
    // CreateDataHandler.
    EXPECT_EQ(Pald::PadFile(handler, &offset, 16), dskFulErr);
    EXPECT_EQ(offset, 4080);
    EXPECT_EQ(Pald::PadFile(handler, nullptr, 16), -1);
    Pald::CloseDataHandler(handler);
    // Closing null must simply return; reaching the end of the test is the check.
    Pald::CloseDataHandler(nullptr);
}

// A reference names the item's absolute path, device and inode; a
// specification gives back the path of the item it names.
TEST(FileReferences, OfPathsAndSpecifications)
{
    TemporaryFolder folder;
    std::string const path = folder.path() + "/clip.mxf";
    std::ofstream(path) << "x";
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);

    FSRef const ref = LumoExtensions::fsRef(path);
    EXPECT_EQ(ref.path, path);
    EXPECT_EQ(ref.device, static_cast<std::uint64_t>(info.st_dev));
    EXPECT_EQ(ref.inode, static_cast<std::uint64_t>(info.st_ino));
    // The relative path is taken from the current directory and must resolve to the same absolute
    // path.
    FSRef const relative = LumoExtensions::fsRef(fs::relative(path).string());
    EXPECT_EQ(relative.path, path);
    for (std::string const& nothing : {folder.path() + "/missing", std::string()}) {
        FSRef const none = LumoExtensions::fsRef(nothing);
        EXPECT_EQ(none.path, "");
        EXPECT_EQ(none.device, 0u);
        EXPECT_EQ(none.inode, 0u);
    }

    FSSpec spec{path};
    EXPECT_EQ(LumoExtensions::fileSpecToString(&spec), path);
    // The "/./" must be gone from the result, so the path is resolved and not just handed back.
    spec.path = folder.path() + "/./clip.mxf";
    EXPECT_EQ(LumoExtensions::fileSpecToString(&spec), path);
    spec.path = folder.path() + "/missing";
    EXPECT_EQ(LumoExtensions::fileSpecToString(&spec), std::nullopt);
    EXPECT_EQ(LumoExtensions::fileSpecToString(nullptr), std::nullopt);

    // Paths longer than the platform's 1024 bytes are paths here too.
    std::string deep = folder.path();
    // Each step adds 201 bytes, so the path ends between 1500 and 1700 bytes while each name stays
    // within the usual limit of 255.
    while (deep.size() < 1500)
        deep += "/" + std::string(200, 'd');
    fs::create_directories(deep);
    spec.path = deep + "/clip.mxf";
    std::ofstream(spec.path) << "x";
    EXPECT_EQ(LumoExtensions::fileSpecToString(&spec), spec.path);
}
