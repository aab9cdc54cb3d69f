// Work on whole sources: a disc layout's source information read from its
// DISCMETA.XML and handed to the source on the main thread; a source's
// folder duplicated file by file (links as links, never into itself,
// progress by bytes, cancelled within a file without leaving a part of it).
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"
#include "ConverterApplication/core/media/sources/MXFFileSource.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterApplication/core/media/tasks/LumoSourceWorkItems.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "Foundation/XMLDocument.h"
#include "TestSupport/Command.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

void writeSourceFile(fs::path const& path, std::string const& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The keys come in the dictionary's own iteration order and are not sorted here, so the expected
// lists of the cases have to be written in that order.
std::vector<std::string> keysOf(Foundation::Dictionary const& values)
{
    std::vector<std::string> keys;
    for (auto const& [key, value] : values)
        keys.push_back(key);
    return keys;
}

// A fresh catalogue for the sources that keep what they are told.
class SourceInfoWorkItem : public CatalogueTest {};

} // namespace

// Each document goes through twice: parsed directly, which shows a parsing error by itself, then
// through an item performed on another thread, which shows the hand-over. A missing or broken
// document gives no keys, yet the source must still be told once.
TEST_F(SourceInfoWorkItem, ReadsTheDiscMetadataAndHandsItOverOnTheMainThread)
{
    struct Case {
        char const* name;
        std::optional<std::string> document; // none: no DISCMETA.XML
        std::vector<std::string> keys;
    };
    Case const cases[] = {
        {"title and description only",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<DiscMeta xmlns=\"urn:schemas-glimmerDisc:discMeta:ver.1.00\">"
         "<MainTitle usAscii=\"Harbour survey\"/><Description>East quay</Description></DiscMeta>\n",
         {"SourceAsciiTitle", "SourceDescription"}},
        {"every value", readFileText(DISC_DOCUMENT_FIXTURES "/discmeta-full.xml"),
         {"SourceAsciiSubtitle", "SourceAsciiTitle", "SourceDescription", "SourceInternationalSubtitle",
          "SourceInternationalTitle", "SourceKeyframe", "SourceKeyframeClipId", "SourceUserDate",
          "SourceUserDateType", "SourceUserDiscId"}},
        {"no document", std::nullopt, {}},
        {"not XML", "<DiscMeta><MainTitle", {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path const disc = fs::path(folder.path()) / c.name;
        fs::create_directories(disc);
        if (c.document)
            writeSourceFile(disc / "DISCMETA.XML", *c.document);
        EXPECT_EQ(keysOf(LumoOmbraSourceInfoWorkItem::readDiscMeta((disc / "DISCMETA.XML").string())), c.keys);

        // Performed on a thread of its own, as a worker does; the source
        // hears of it on the main thread.
        auto const source = std::make_shared<MXFFileSource>("Disc", disc.string());
        // Counted apart by thread, so a notification posted on the wrong one shows up as told
        // instead of passing. Both are atomic because that one would be counted off the main
        // thread.
        std::atomic<int> told{0}, toldOnMain{0};
        auto const changed = Foundation::NotificationCenter::defaultCenter().addObserver(
            kLumoSourceMetadataWasChanged, source.get(), [&](Foundation::Notification const& note) {
                if (note.userInfo.at("keyPath") == Foundation::Value(std::string()))
                    ++(Foundation::RunLoop::isMainThread() ? toldOnMain : told);
            });
        LumoOmbraSourceInfoWorkItem item(source);
        EXPECT_EQ(item.workItemDescription(), "Fetching source info for 'Disc'");
        // The main thread is blocked in join until perform returns, so the item has to queue its
        // hand-over and not wait for it; the run loop below then delivers it.
        std::thread([&] { item.perform(); }).join();
        // Ends as soon as either counter moves; ten seconds only bound a run in which nothing
        // arrives. Counting told too means a notification on the wrong thread fails the test at
        // once.
        Foundation::RunLoop::main().runUntil(Foundation::RunLoop::main().now() + std::chrono::seconds(10),
                                             [&] { return toldOnMain + told > 0; });
        EXPECT_EQ(toldOnMain, 1);
        EXPECT_EQ(told, 0);
    }
    // The table above compares keys only; here the values are looked at, with their types: the
    // keyframe becomes the integer 1200, while the clip id stays the string C0003.
    auto const full = LumoOmbraSourceInfoWorkItem::discMetaFromDocument(
        *Foundation::XMLDocument::parse(readFileText(DISC_DOCUMENT_FIXTURES "/discmeta-full.xml")));
    EXPECT_EQ(full.at("SourceAsciiTitle"), Foundation::Value(std::string("Harbour survey")));
    EXPECT_EQ(full.at("SourceKeyframe"), Foundation::Value(std::int64_t(1200)));
    EXPECT_EQ(full.at("SourceKeyframeClipId"), Foundation::Value(std::string("C0003")));
}

TEST_F(SourceInfoWorkItem, DoesNothingForAGoneSourceOrWhenCancelled)
{
    auto const gone = std::make_shared<MXFFileSource>("Gone", folder.path() + "/gone");
    LumoOmbraSourceInfoWorkItem unavailable(gone);
    auto const here = std::make_shared<MXFFileSource>("Here", folder.path());
    LumoOmbraSourceInfoWorkItem cancelled(here);
    cancelled.cancel();
    int told = 0;
    auto const changed = Foundation::NotificationCenter::defaultCenter().addObserver(
        kLumoSourceMetadataWasChanged, nullptr, [&](Foundation::Notification const&) { ++told; });
    for (LumoWorkItem* item : {static_cast<LumoWorkItem*>(&unavailable), static_cast<LumoWorkItem*>(&cancelled)})
        std::thread([item] { item->perform(); }).join();
    // With no condition given the loop runs its whole 50 milliseconds, so a hand-over queued for
    // the main thread would arrive before the zero is checked.
    Foundation::RunLoop::main().runUntil(Foundation::RunLoop::main().now() + std::chrono::milliseconds(50));
    EXPECT_EQ(told, 0);
}

// Only a tilde at the very start counts, and one before an unknown user's name stays as it is.
// HOME ends in a slash here: ~/Copies must still get a single slash, while a bare ~ keeps the one
// HOME has.
TEST(DuplicateSourceWorkItem, ExpandsALeadingTilde)
{
    char const* const home = std::getenv("HOME");
    // Copied, because the pointer from getenv may stop being valid once setenv changes the
    // variable.
    std::string const savedHome = home != nullptr ? home : "";
    ::setenv("HOME", "/home/editor/", 1);
    struct Case {
        char const* path;
        char const* expanded;
    };
    for (Case const c : {Case{"~", "/home/editor/"}, Case{"~/Copies", "/home/editor/Copies"},
                         Case{"~/", "/home/editor/"}, Case{"/media/~/x", "/media/~/x"}, Case{"Copies~", "Copies~"},
                         Case{"~no-such-user-of-this-machine/x", "~no-such-user-of-this-machine/x"}})
        EXPECT_EQ(LumoExpandTildeInPath(c.path), c.expanded) << c.path;
    ::setenv("HOME", savedHome.c_str(), 1);
}

namespace {

// A source folder with files at two depths, an empty folder, a link loop,
// a link up and a dangling link.
void makeSourceFolder(fs::path const& source)
{
    writeSourceFile(source / "a.txt", "alpha\n");
    writeSourceFile(source / "sub/b.bin", std::string(70000, 'b'));
    writeSourceFile(source / "sub/deeper/c", "c");
    fs::create_directories(source / "empty");
    // Points at the folder that holds it: a walk that followed it would go down into the same
    // files again and again.
    fs::create_directory_symlink(".", source / "loop");
    fs::create_directory_symlink("..", source / "sub/up");
    // Its target does not exist, so it can only be copied by reading the link; opening it would
    // fail.
    fs::create_symlink("missing", source / "dangling");
}

// What `diff -r` finds between the folders, links compared as links; an
// empty folder only in the source aside.
std::vector<std::string> differences(fs::path const& source, fs::path const& copy)
{
    // Without --no-dereference diff would follow the links, into the loop and onto the missing
    // target. The paths stand in single quotes, so they must hold no such quote themselves.
    CommandOutput const diff =
        runCommand("diff -r --no-dereference '" + source.string() + "' '" + copy.string() + "'", true);
    std::vector<std::string> lines;
    // The item copies files and links, and a folder with nothing in it is not made in the copy;
    // that one line is expected and dropped.
    for (std::string const& line : diff.lines)
        if (line != "Only in " + source.string() + ": empty")
            lines.push_back(line);
    return lines;
}

struct DuplicationCase {
    char const* name;
    // The destination from the test's folder; "~" is the test's home.
    std::string destination;
    // Run before the item.
    std::function<void(fs::path const& root)> prepare;
    // The failure, when the item must fail.
    std::optional<std::string> failure;
};

} // namespace

TEST(DuplicateSourceWorkItem, CopiesTheSourceFolderFileByFile)
{
    TemporaryFolder const folder;
    fs::path const root(folder.path());
    fs::path const source = root / "source";
    makeSourceFolder(source);
    fs::create_directories(root / "home");
    // Gives the source a second path whose text does not begin with the source's: to-source/new
    // lies inside the source, which shows only when the link is resolved.
    fs::create_directory_symlink(source, root / "to-source");
    char const* const home = std::getenv("HOME");
    // HOME moves into the temporary folder, so the case with a tilde does not write to the real
    // home; the old value is put back after the cases.
    std::string const savedHome = home != nullptr ? home : "";
    ::setenv("HOME", (root / "home").c_str(), 1);

    std::string const refused = "Cannot duplicate a source into a folder inside it";
    // The older a.txt holds 40 bytes against the 6 of the new one, so a copy that overwrote
    // without truncating would leave a tail for diff to find. The refused cases come last, so
    // nothing they might leave in the source reaches the comparisons of the copies.
    DuplicationCase const cases[] = {
        {"into a new folder", (root / "copy").string(), nullptr, std::nullopt},
        {"over an older copy", (root / "older").string(),
         [](fs::path const& at) { writeSourceFile(at / "older/a.txt", "an older alpha, longer than the new one\n"); },
         std::nullopt},
        {"into the home folder", "~/Copies", nullptr, std::nullopt},
        {"into the source", source.string(), nullptr, refused},
        {"into a folder inside the source", (source / "sub/copy").string(), nullptr, refused},
        {"through a link to the source", (root / "to-source/new").string(), nullptr, refused},
    };
    for (DuplicationCase const& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.prepare)
            c.prepare(root);
        auto const from = std::make_shared<MXFFileSource>("Source", source.string());
        LumoDuplicateSourceWorkItem item(from, c.destination);
        EXPECT_EQ(item.workItemDescription(), "Duplicating 'Source'...");
        fs::path const copy =
            c.destination.starts_with("~") ? root / "home" / c.destination.substr(2) : fs::path(c.destination);
        EXPECT_EQ(item.outputLocation(), copy.string());
        if (c.failure) {
            // Caught by hand to compare the reason. ADD_FAILURE records without leaving the test,
            // so the later cases run and HOME is still put back.
            try {
                item.perform();
                ADD_FAILURE() << "no failure";
            } catch (Foundation::Exception const& failure) {
                EXPECT_EQ(failure.reason(), *c.failure);
            }
            // Nothing was made inside the source.
            EXPECT_FALSE(fs::exists(source / "sub/copy"));
            EXPECT_FALSE(fs::exists(source / "new"));
            continue;
        }
        item.perform();
        EXPECT_EQ(differences(source, copy), std::vector<std::string>{}) << copy;
        EXPECT_FALSE(fs::exists(copy / "empty"));
        EXPECT_EQ(fs::read_symlink(copy / "loop"), ".");
        EXPECT_EQ(fs::read_symlink(copy / "dangling"), "missing");
        EXPECT_EQ(item.progress(), 100);
    }
    ::setenv("HOME", savedHome.c_str(), 1);

    // No source folder, no destination, or cancelled before it began: nothing.
    auto const gone = std::make_shared<MXFFileSource>("Gone", (root / "gone").string());
    LumoDuplicateSourceWorkItem(gone, (root / "from-gone").string()).perform();
    LumoDuplicateSourceWorkItem cancelled(std::make_shared<MXFFileSource>("Source", source.string()),
                                          (root / "cancelled").string());
    cancelled.cancel();
    cancelled.perform();
    EXPECT_FALSE(fs::exists(root / "from-gone"));
    EXPECT_FALSE(fs::exists(root / "cancelled"));
    // Without a name the description drops the quotes, and the empty destination must make perform
    // return without raising.
    LumoDuplicateSourceWorkItem unnamed(std::make_shared<MXFFileSource>(std::nullopt, source.string()), "");
    EXPECT_EQ(unnamed.workItemDescription(), "Duplicating source...");
    unnamed.perform();
}

// On the source's worker: progress in whole percent of the bytes, rising;
// a cancel within the large file leaves none of it, and the files listed
// before it stay whole.
TEST(DuplicateSourceWorkItem, ReportsProgressAndCancelsWithinAFile)
{
    TemporaryFolder const folder;
    fs::path const root(folder.path());
    fs::path const source = root / "source";
    writeSourceFile(source / "a", "a");
    writeSourceFile(source / "b", "b");
    // 6 MiB, or 6291456 bytes, beside three files of one byte: the small ones come to far less
    // than one percent, so the first step in whole percent comes from the large file.
    writeSourceFile(source / "large", std::string(std::size_t(6) << 20, 'l'));
    writeSourceFile(source / "z", "z");
    // The order the walk lists them in.
    std::vector<std::string> order;
    // The order of a directory walk is unspecified, so it is observed here instead of assumed from
    // the names. The item is expected to meet the files in the same order.
    for (fs::recursive_directory_iterator it(source), end; it != end; ++it)
        order.push_back(it->path().filename().string());

    for (bool const cancelling : {false, true}) {
        SCOPED_TRACE(cancelling ? "cancelled within the large file" : "whole");
        fs::path const copy = root / (cancelling ? "cancelled" : "whole");
        auto const from = std::make_shared<MXFFileSource>("Source", source.string());
        auto const item = std::make_shared<LumoDuplicateSourceWorkItem>(from, copy.string());
        std::mutex mutex;
        std::vector<int> progress;
        std::atomic<bool> finished{false};
        auto& center = Foundation::NotificationCenter::defaultCenter();
        auto const onProgress =
            center.addObserver(kLumoConversionWorkerWorkItemProgress, item.get(), [&](Foundation::Notification const&) {
                std::lock_guard lock(mutex);
                progress.push_back(int(item->progress()));
                // The first block of the large file is in: the rest of it
                // must not come.
                if (cancelling)
                    item->cancel();
            });
        auto const onFinish = center.addObserver(kLumoConversionWorkerWorkItemsFinished, nullptr,
                                                 [&](Foundation::Notification const&) {
                                                     // Set before the wake-up: the main run loop may be
                                                     // asleep, and waking it makes it look at its
                                                     // condition again, which must then find the flag.
                                                     finished = true;
                                                     Foundation::RunLoop::main().wakeUp();
                                                 });
        from->worker()->scheduleWorkItem(item);
        Foundation::RunLoop::main().runUntil(Foundation::RunLoop::main().now() + std::chrono::seconds(60),
                                             [&] { return finished.load(); });
        // The worker is stopped and waited for before anything is read, so no block is still being
        // written and no observer still runs when the copy is listed.
        from->worker()->stop();
        from->worker()->waitUntilStopped();
        ASSERT_TRUE(finished);
        EXPECT_FALSE(item->exception());

        std::lock_guard lock(mutex);
        ASSERT_FALSE(progress.empty());
        EXPECT_TRUE(std::ranges::is_sorted(progress));
        if (!cancelling) {
            EXPECT_EQ(progress.back(), 100);
            EXPECT_EQ(differences(source, copy), std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(progress.size(), 1u);
        EXPECT_LT(progress.back(), 100);
        std::vector<std::string> left;
        for (fs::directory_entry const& entry : fs::directory_iterator(copy))
            left.push_back(entry.path().filename().string());
        std::ranges::sort(left);
        // If the walk gives b, large, a, z, only b may be left: a and z come after the cancel, and
        // the part of large already written must be gone. Both lists are sorted because the copy
        // may be listed in another order.
        std::vector<std::string> before(order.begin(), std::ranges::find(order, "large"));
        std::ranges::sort(before);
        EXPECT_EQ(left, before);
        for (std::string const& name : left)
            EXPECT_EQ(readFileText((copy / name).string()), name);
    }
}
