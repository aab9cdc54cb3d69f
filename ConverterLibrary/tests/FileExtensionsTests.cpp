// File and folder queries and changes over a temporary folder.
#include "ConverterLibrary/LumoExtensions.h"

#include "Foundation/Exception.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace LumoExtensions;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    // Keeps the pointer to the name, not a copy, so the name must outlive the object. The callers
    // pass string literals.
    ScopedEnvironment(char const* name, std::string const& value) : name_(name)
    {
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // gave.
        if (char const* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        // A variable that was unset is removed again and not left as an empty string, which a
        // program could take differently.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    char const* name_;
    std::optional<std::string> old_;
};

void makeFile(std::string const& path, std::size_t size = 0)
{
    // Makes the parent folders too, so callers can name a deep path at once. An existing file is
    // overwritten, and its size is then exactly the size asked for.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

} // namespace

TEST(FileExtensions, QueriesFollowLinksAndAnswerNothingForMissingItems)
{
    TemporaryFolder const folder;
    std::string const file = folder.path() + "/C0001.MXF";
    // 1536 bytes are 1.5 times 1024, hence "1.50 KB" below.
    makeFile(file, 1536);
    fs::create_symlink(file, folder.path() + "/link.MXF");
    // The link itself exists but its target does not. Since the queries follow links, it must
    // count as missing.
    fs::create_symlink(folder.path() + "/gone", folder.path() + "/broken");
    std::string const missing = folder.path() + "/missing";

    EXPECT_EQ(fileSize(file), 1536u);
    EXPECT_EQ(fileSize(folder.path() + "/link.MXF"), 1536u);
    EXPECT_EQ(displaySize(file), "1.50 KB");
    EXPECT_FALSE(fileSize(missing));
    EXPECT_FALSE(displaySize(missing));
    EXPECT_FALSE(fileModificationDate(missing));
    auto const modified = fileModificationDate(file);
    ASSERT_TRUE(modified);
    // Five minutes leave room for a slow machine and still catch a date with a wrong epoch or
    // unit.
    EXPECT_LT(std::chrono::abs(*modified - std::chrono::system_clock::now()), std::chrono::minutes(5));

    struct Case {
        std::string path;
        bool exists, directory;
    } const cases[] = {
        {file, true, false},
        {folder.path() + "/link.MXF", true, false},
        {folder.path(), true, true},
        {folder.path() + "/", true, true},
        {folder.path() + "/broken", false, false},
        {missing, false, false},
        {"", false, false},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(fileExists(c.path), c.exists) << c.path;
        EXPECT_EQ(directoryExists(c.path), c.directory) << c.path;
        EXPECT_EQ(isDirectory(c.path), c.directory) << c.path;
    }
}

TEST(FileExtensions, CreateDirectoriesMakesWhatIsMissingAndNamesTheFolderThatFails)
{
    TemporaryFolder const folder;
    std::string const deep = folder.path() + "/a/b/c";
    createDirectories(deep);
    EXPECT_TRUE(directoryExists(deep));
    // A folder that is already there is no error, and neither are doubled or trailing slashes.
    EXPECT_NO_THROW(createDirectories(deep));
    EXPECT_NO_THROW(createDirectories(folder.path() + "//a/b/d/"));
    EXPECT_TRUE(directoryExists(folder.path() + "/a/b/d"));

    // The exception names the folder at which the work stopped, not the whole path asked for. With
    // the long name, "made" is created, the 300-character folder fails and "z" is never tried, so
    // the message ends at the long name.
    struct Case {
        char const* name;
        std::string path;
        std::string failing;
        std::string made;
    } const cases[] = {
        {"below a file", folder.path() + "/file/z", folder.path() + "/file/z", ""},
        // The folders made before the failure stay.
        {"a name too long", folder.path() + "/made/" + std::string(300, 'n') + "/z",
            folder.path() + "/made/" + std::string(300, 'n'), folder.path() + "/made"},
    };
    // Has to exist before the loop, as the first case needs a plain file where a folder would go.
    makeFile(folder.path() + "/file");
    for (auto const& c : cases) {
        try {
            createDirectories(c.path);
            ADD_FAILURE() << c.name << ": nothing raised";
        } catch (Foundation::Exception const& e) {
            EXPECT_EQ(e.name(), "Exception") << c.name;
            EXPECT_EQ(e.reason(), "<not localized - Failed to create directory at '" + c.failing + "'>") << c.name;
        }
        if (!c.made.empty()) {
            EXPECT_TRUE(directoryExists(c.made)) << c.name;
        }
    }
}

TEST(FileExtensions, LockingIsTheOwnersWritePermission)
{
    TemporaryFolder const folder;
    std::string const file = folder.path() + "/clip.mov";
    // The mode is set outright after this, so the checks do not depend on the umask of whoever
    // runs them.
    makeFile(file);
    ::chmod(file.c_str(), 0644);
    EXPECT_FALSE(isLocked(file));
    EXPECT_EQ(setIsLocked(file, true), 0);
    EXPECT_TRUE(isLocked(file));
    struct stat info {};
    ::stat(file.c_str(), &info);
    // Locking takes away the owner's write bit and leaves the rest: 0644 becomes 0444, and
    // unlocking brings 0644 back.
    EXPECT_EQ(info.st_mode & 0777, 0444u);
    EXPECT_EQ(setIsLocked(file, false), 0);
    EXPECT_FALSE(isLocked(file));
    ::stat(file.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    // A missing item and a path that runs through a file give the same code; a name too long for
    // the file system gives another.
    EXPECT_EQ(setIsLocked(folder.path() + "/missing", true), -43);
    EXPECT_EQ(setIsLocked(file + "/below-a-file", true), -43);
    EXPECT_EQ(setIsLocked(folder.path() + "/" + std::string(300, 'n'), true), -36);
    // With no item to ask about, the answer is false and not an error.
    EXPECT_FALSE(isLocked(folder.path() + "/missing"));
}

TEST(FileExtensions, TrashIsTheUsersTrashFolder)
{
    TemporaryFolder const folder;
    // Puts the trash inside the temporary folder, so the user's real one is not touched.
    ScopedEnvironment const data("XDG_DATA_HOME", folder.path() + "/data");
    std::string const trashed = folder.path() + "/data/Trash/files/C0001.MXF";
    makeFile(trashed);
    // Shares its first letters with the trash folder. A comparison of text without regard to whole
    // folder names would take it for trash.
    makeFile(folder.path() + "/data/Trash-not/C0001.MXF");
    makeFile(folder.path() + "/clips/C0001.MXF");
    fs::create_symlink(folder.path() + "/data/Trash/files", folder.path() + "/shortcut");

    EXPECT_TRUE(isInTrash(trashed));
    // The "files" folder counts as in the trash, but its parent "Trash" does not.
    EXPECT_TRUE(isInTrash(folder.path() + "/data/Trash/files"));
    // The path does not mention the trash; following the link does.
    EXPECT_TRUE(isInTrash(folder.path() + "/shortcut/C0001.MXF"));
    EXPECT_FALSE(isInTrash(folder.path() + "/data/Trash"));
    EXPECT_FALSE(isInTrash(folder.path() + "/data/Trash-not/C0001.MXF"));
    EXPECT_FALSE(isInTrash(folder.path() + "/clips/C0001.MXF"));
    // The path lies under the trash, but an item that does not exist is in no folder.
    EXPECT_FALSE(isInTrash(folder.path() + "/data/Trash/files/missing"));
}

TEST(FileExtensions, RenameStaysInItsFolderAndNeverReplaces)
{
    TemporaryFolder const folder;
    std::string const base = folder.path() + "/clip.mov";
    std::string const longName = std::string(300, 'n');
    // 300 characters of two bytes each in UTF-8. The cut counts characters, so 255 of them remain,
    // and these are still too many bytes.
    std::string const longWide = [] {
        std::string text;
        for (int i = 0; i < 300; ++i)
            text += "\u00E9";
        return text;
    }();
    struct Case {
        char const* name;
        std::string newName;
        // The name the item ends up with, or nothing when the rename is refused.
        std::optional<std::string> answer;
    } const cases[] = {
        {"plain", "take 2.mov", "take 2.mov"},
        {"the same name", "clip.mov", "clip.mov"},
        {"a name of another item", "other.mov", std::nullopt},
        {"a slash", "../escaped.mov", std::nullopt},
        {"a slash alone", "/", std::nullopt},
        {"dot", ".", std::nullopt},
        {"dot dot", "..", std::nullopt},
        {"empty", "", std::nullopt},
        {"NUL", std::string("a\0b", 3), std::nullopt},
        {"cut to 255 characters", longName, longName.substr(0, 255)},
        // 255 two-byte characters are 510 bytes: more than a name may hold.
        {"too long in bytes", longWide, std::nullopt},
    };
    for (auto const& c : cases) {
        // Starts each case from the same two files, since an earlier case may have renamed the
        // clip. Their sizes, 3 and 5 bytes, tell them apart afterwards whatever they are called.
        fs::remove_all(folder.path());
        fs::create_directories(folder.path());
        makeFile(base, 3);
        makeFile(folder.path() + "/other.mov", 5);
        EXPECT_EQ(renamePathTo(base, c.newName), c.answer) << c.name;
        std::size_t const count = std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator());
        EXPECT_EQ(count, 2u) << c.name << ": an item was lost or made";
        EXPECT_EQ(fs::file_size(folder.path() + "/other.mov"), 5u) << c.name;
        if (c.answer) {
            EXPECT_EQ(fs::file_size(folder.path() + "/" + *c.answer), 3u) << c.name;
        } else {
            EXPECT_EQ(fs::file_size(base), 3u) << c.name;
        }
        // This is where "../escaped.mov" would land if the slash were let through.
        EXPECT_FALSE(fs::exists(fs::path(folder.path()).parent_path() / "escaped.mov")) << c.name;
    }
    EXPECT_EQ(renamePathTo(folder.path() + "/missing", "new"), std::nullopt);
    // Keeping the same name succeeds for an item that exists, but not for one that is missing.
    EXPECT_EQ(renamePathTo(folder.path() + "/missing", "missing"), std::nullopt);
}

TEST(FileExtensions, ListingsAreSortedAndReplaceFoldersByTheirContents)
{
    TemporaryFolder const folder;
    std::string const root = folder.path() + "/Disc";
    makeFile(root + "/b.xml");
    makeFile(root + "/a/x");
    makeFile(root + "/a/y/z");
    makeFile(root + "/.hidden");
    fs::create_directories(root + "/c");
    using Paths = std::vector<std::string>;
    // The depth is how many levels of folders give way to their contents. At 1, "a" becomes a/x
    // and a/y, and the empty "c" disappears; at 2, a/y becomes a/y/z. Relative paths are what
    // follows the receiver's text, so they start with a slash unless the receiver ends in one. A
    // missing receiver or a plain file lists nothing.
    struct Case {
        std::string receiver;
        int depth;
        bool absolute;
        Paths paths;
    } const cases[] = {
        {root, 0, true, {root + "/.hidden", root + "/a", root + "/b.xml", root + "/c"}},
        {root, 1, true, {root + "/.hidden", root + "/a/x", root + "/a/y", root + "/b.xml"}},
        {root, 2, true, {root + "/.hidden", root + "/a/x", root + "/a/y/z", root + "/b.xml"}},
        {root, 2, false, {"/.hidden", "/a/x", "/a/y/z", "/b.xml"}},
        {root + "/", 0, false, {".hidden", "a", "b.xml", "c"}},
        {root + "/missing", 1, true, {}},
        {root + "/b.xml", 1, true, {}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(shallowDirectoryListing(c.receiver, c.depth, c.absolute), c.paths)
            << c.receiver << ", depth " << c.depth;
}

TEST(FileExtensions, RevealOpensTheParentFolderWithoutAShell)
{
    TemporaryFolder const folder;
    std::string const bin = folder.path() + "/bin";
    std::string const record = folder.path() + "/arguments";
    // A stand-in viewer that writes down what it was given.
    makeFile(bin + "/xdg-open");
    // The script records the number of arguments and then each one on its own line, so a path
    // split at its spaces would show. Its exit status comes from XDG_TEST_STATUS, or is 0 when
    // that is unset.
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << record
                                     << "'\nexit \"${XDG_TEST_STATUS:-0}\"\n";
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    // A shell would split this path at the spaces and end a command at the semicolon. The record
    // must show it whole, as one argument.
    std::string const clip = folder.path() + "/Clips; rm -rf x/C0001.MXF";
    makeFile(clip);
    // With this folder alone on the path, a real viewer on the machine cannot be started.
    ScopedEnvironment const path("PATH", bin);

    auto const recorded = [&] {
        std::ifstream in(record);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_TRUE(selectInFinder(clip));
    EXPECT_EQ(recorded(), "1\n" + folder.path() + "/Clips; rm -rf x\n");

    // A relative path that begins with "-" reaches the viewer as an absolute one.
    std::string const current = fs::current_path().string();
    // The working folder belongs to the whole process, so it is put back right after the call. The
    // check in between is an EXPECT, which does not leave the test early when it fails.
    fs::current_path(folder.path());
    makeFile(folder.path() + "/-n/C0002.MXF");
    EXPECT_TRUE(selectInFinder("-n/C0002.MXF"));
    fs::current_path(current);
    EXPECT_EQ(recorded(), "1\n" + folder.path() + "/-n\n");

    {
        ScopedEnvironment const failing("XDG_TEST_STATUS", "1");
        EXPECT_FALSE(selectInFinder(clip));
    }
    // Removes the earlier record, so that its absence afterwards proves the viewer was not started
    // for a missing item.
    fs::remove(record);
    EXPECT_FALSE(selectInFinder(folder.path() + "/missing"));
    EXPECT_FALSE(fs::exists(record));
    ScopedEnvironment const noViewer("PATH", folder.path() + "/nothing-here");
    EXPECT_FALSE(selectInFinder(clip));
}

TEST(FileExtensions, AliasesNameTheItemByItsAbsolutePath)
{
    TemporaryFolder const folder;
    std::string const clip = folder.path() + "/Clip 0001.MXF";
    makeFile(clip);
    fs::create_directories(folder.path() + "/Folder");

    std::optional<Foundation::Data> const record = alias(clip);
    // The record is dereferenced below, so the test must stop here if there is none.
    ASSERT_TRUE(record);
    EXPECT_EQ(resolveAlias(*record), clip);
    // Setting all 32 flag bits must not change the answer.
    EXPECT_EQ(resolveAliasWithFlags(*record, 0xFFFFFFFFul), clip);
    std::optional<Foundation::Data> const folderRecord = alias(folder.path() + "/Folder");
    ASSERT_TRUE(folderRecord);
    EXPECT_EQ(resolveAlias(*folderRecord), folder.path() + "/Folder");

    // A relative path is taken from the working folder.
    std::string const previous = fs::current_path().string();
    fs::current_path(folder.path());
    std::optional<Foundation::Data> const relative = alias("Clip 0001.MXF");
    fs::current_path(previous);
    ASSERT_TRUE(relative);
    // Resolved after the working folder was put back, so the record must hold the full path and
    // not the relative one it was made from.
    EXPECT_EQ(resolveAlias(*relative), clip);

    EXPECT_EQ(alias(folder.path() + "/missing.MXF"), std::nullopt);
    EXPECT_EQ(alias(""), std::nullopt);
    // A record cut short, or one without a path, resolves to nothing; so does
    // one whose item has gone.
    EXPECT_EQ(resolveAlias(Foundation::Data(record->begin(), record->begin() + 100)), std::nullopt);
    EXPECT_EQ(resolveAlias(Foundation::Data(record->size(), 0)), std::nullopt);
    EXPECT_EQ(resolveAlias({}), std::nullopt);
    // Removed last, because the checks above need the clip. The record itself is still whole, so
    // the missing item alone makes it resolve to nothing.
    fs::remove(clip);
    EXPECT_EQ(resolveAlias(*record), std::nullopt);
}
