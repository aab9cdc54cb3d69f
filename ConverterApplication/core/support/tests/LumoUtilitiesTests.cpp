// The shared utilities: the per-thread nested lock, the recently-used list,
// the run-loop batches, the restartable update timer, the array and data
// extensions, the system checks, the application locator and the copy.
#include "ConverterApplication/core/support/LumoDeferredTasks.h"
#include "ConverterApplication/core/support/LumoExtensions.h"
#include "ConverterApplication/core/support/LumoFileCopyOperation.h"
#include "ConverterApplication/core/support/LumoFileManagerHandler.h"
#include "ConverterApplication/core/support/LumoForwarder.h"
#include "ConverterApplication/core/support/LumoLRU.h"
#include "ConverterApplication/core/support/LumoMachineUtilities.h"
#include "ConverterApplication/core/support/LumoReadWriteLockable.h"
#include "ConverterApplication/core/support/LumoUpdateTimerClient.h"

#include "Foundation/Exception.h"
#include "Foundation/InstallLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Whether another thread could take the lockable's write lock now.
bool freeForOthers(LumoReadWriteLockable& lockable)
{
    // The launch policy forces a new thread. Nesting is counted per thread, so a try from the
    // calling thread would meet its own count instead of the lock.
    return std::async(std::launch::async, [&] {
        bool const taken = lockable.tryAcquireWriteLock();
        // Released on the thread that took it, so the probe leaves the lockable as it found it.
        if (taken)
            lockable.releaseReadWriteLock();
        return taken;
    }).get();
}

// The process number keeps parallel runs apart, and removing the folder first clears what an
// earlier run with the same number may have left.
fs::path freshFolder(std::string const& name)
{
    fs::path const folder = fs::path(::testing::TempDir()) / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Missing parent folders are made on the way, so a test can lay out a tree by naming its files.
// The stream is a temporary and closes at the end of its statement, so the text is on disk when
// the function returns.
void writeFile(fs::path const& path, std::string const& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(LumoReadWriteLockable, NestsPerThreadAndPerLockable)
{
    LumoReadWriteLockable a, b;
    // Nested reads take the lock once and free it with the last release.
    a.acquireReadLock();
    a.acquireReadLock();
    EXPECT_EQ(a.nestingCount(), 2);
    a.releaseReadWriteLock();
    // One of two reads is released; the lock itself must stay until the count reaches zero.
    EXPECT_FALSE(freeForOthers(a));
    a.releaseReadWriteLock();
    EXPECT_EQ(a.nestingCount(), 0);
    EXPECT_TRUE(freeForOthers(a));

    // Holding one lockable does not make another one's acquisition a count:
    // both are locked.
    a.acquireReadLock();
    // Were the count kept per thread alone, this would only raise it and leave b unlocked, which
    // the probe of b would show.
    b.acquireWriteLock();
    EXPECT_FALSE(freeForOthers(a));
    EXPECT_FALSE(freeForOthers(b));
    b.releaseReadWriteLock();
    EXPECT_TRUE(freeForOthers(b));
    EXPECT_FALSE(freeForOthers(a));

    // A write after a read cannot upgrade: it raises, and the read lock is
    // still held once.
    try {
        // Waiting here would never end, since the thread would wait for its own read lock; hence
        // the exception.
        a.acquireWriteLock();
        ADD_FAILURE() << "no exception";
    } catch (Foundation::Exception const& e) {
        EXPECT_EQ(e.reason(), "LumoReadWriteLockable: write lock requested while the read lock is held");
    }
    // The failed request must not have changed the count, so a single release is enough to free
    // the lock.
    EXPECT_EQ(a.nestingCount(), 1);
    a.releaseReadWriteLock();
    EXPECT_TRUE(freeForOthers(a));

    // A read inside a write only counts.
    {
        // The scopes end in reverse order: the read goes first and lowers the count to 1, then the
        // write frees the lock.
        LumoLockScope const writing(a, LumoLockScope::writing);
        LumoLockScope const reading(a, LumoLockScope::reading);
        EXPECT_EQ(a.nestingCount(), 2);
    }
    EXPECT_TRUE(freeForOthers(a));
    // Releasing a lock this thread does not hold raises rather than driving the count below zero.
    EXPECT_THROW(a.releaseReadWriteLock(), Foundation::Exception);
}

namespace {

// A client that writes its letter into a shared log when it drops out, followed by a plus if the
// list still held it at that moment and a minus if not. The log is a reference and must outlive
// the client.
struct Named : LumoLRUClient {
    explicit Named(char n, std::string& l) : name(n), log(l) {}
    void removedFromLRU(LumoLRU& lru) override
    {
        // Told while still listed.
        bool const listed = std::any_of(lru.objects().begin(), lru.objects().end(),
                                        [&](auto const& o) { return o.get() == this; });
        log += std::string(1, name) + (listed ? "+" : "-");
    }
    char name;
    std::string& log;
};

// The letters from the front of the list to its back, newest first. The cast holds only while the
// list contains nothing but Named objects.
std::string names(LumoLRU const& lru)
{
    std::string text;
    for (auto const& object : lru.objects())
        text += static_cast<Named const&>(*object).name;
    return text;
}

} // namespace

// The steps run on one list of at most two objects, and both the list and the log carry over from
// step to step. The told text is therefore the whole log so far: a repeated A+ means that nobody
// new dropped out.
TEST(LumoLRU, KeepsTheMostRecentAndTellsThoseThatDropOut)
{
    std::string told;
    auto const a = std::make_shared<Named>('A', told), b = std::make_shared<Named>('B', told),
               c = std::make_shared<Named>('C', told), d = std::make_shared<Named>('D', told);
    LumoLRU lru(2);
    struct Step {
        std::vector<std::shared_ptr<LumoLRUClient>> added;
        std::string list, told;
    } const steps[] = {
        {{a, b, c}, "CB", "A+"},
        {{b}, "BC", "A+"},
        {{b, b}, "BC", "A+"},
        {{nullptr}, "BC", "A+"},
        {{d, a}, "AD", "A+B+C+"},
    };
    // The last step shows that purging waits until the whole batch is in. BC with D and then A
    // added is ADBC, and the tail is told from the front, B before C. Purging after each single
    // addition would have told C first. Adding B again only moves it to the front, and a null
    // entry is skipped.
    for (Step const& step : steps) {
        lru.addObjectsAndPurge(step.added);
        EXPECT_EQ(names(lru), step.list);
        EXPECT_EQ(told, step.told);
    }
    lru.addObjectAndPurge(nullptr);
    EXPECT_EQ(names(lru), "AD");
}

// The coalescer collects objects and hands them to the callback from one run-loop timer. The first
// part checks the limit, the second the repeating flag, the third removal and destruction.
TEST(LumoDeferredTasks, HandsBatchesOverOnePassAtATime)
{
    Foundation::RunLoop loop;
    // The clock is never moved on in this test, so the passes must find the timer due without time
    // going by.
    loop.setClock(std::make_shared<Foundation::ManualRunLoopClock>());
    std::vector<std::vector<int>> batches;
    LumoDeferredTasks<int> tasks([&](std::vector<int> const& batch) { batches.push_back(batch); }, loop);
    // At most one object a batch, so three queued objects need three passes.
    tasks.setLimit(1);
    for (int object : {1, 2, 3})
        tasks.restartWithObject(object);
    // Restarting with more objects reuses the one timer rather than adding one for each.
    EXPECT_EQ(loop.timerCount(), 1u);
    for (int pass = 0; pass < 3; ++pass)
        loop.runPending();
    EXPECT_EQ(batches, (std::vector<std::vector<int>>{{1}, {2}, {3}}));
    // The queue is already empty here, but the timer has not yet had a pass to notice it.
    EXPECT_TRUE(tasks.running());
    // The pass that finds the queue empty stops the timer.
    loop.runPending();
    EXPECT_FALSE(tasks.running());
    EXPECT_EQ(loop.timerCount(), 0u);

    // Repeating: the same batch every pass until the flag is cleared.
    batches.clear();
    // A limit of zero means no limit: the whole queue goes out in one batch.
    tasks.setLimit(0);
    tasks.callSelectorRepeatedly();
    tasks.restartWithObject(7);
    tasks.restartWithObject(8);
    // The second 7 is kept, as the queue does not fold equal objects together.
    tasks.restartWithObject(7);
    loop.runPending();
    loop.runPending();
    // The two passes before this left the queue in place. The third hands the same batch over once
    // more and empties it, and the fourth finds nothing, which makes three batches in all.
    tasks.removeCallSelectorRepeatedly();
    loop.runPending();
    loop.runPending();
    EXPECT_EQ(batches, (std::vector<std::vector<int>>{{7, 8, 7}, {7, 8, 7}, {7, 8, 7}}));
    EXPECT_EQ(tasks.count(), 0u);

    // Removing takes every equal entry; a destroyed coalescer's timer goes.
    {
        LumoDeferredTasks<int> other([&](std::vector<int> const& batch) { batches.push_back(batch); }, loop);
        other.restartWithObject(5);
        other.restartWithObject(6);
        other.restartWithObject(5);
        // 5 was queued twice and both go, leaving only the 6.
        other.removeObject(5);
        EXPECT_EQ(other.count(), 1u);
    }
    // The 6 was still queued when the coalescer went. A timer left behind would call into a
    // destroyed object.
    EXPECT_EQ(loop.timerCount(), 0u);
}

namespace {

// Counts its firings and notes the thread of the latest, so a test can tell both how often and
// where the callback ran.
class CountingClient : public LumoUpdateTimerClient {
public:
    explicit CountingClient(Foundation::RunLoop& loop) : LumoUpdateTimerClient(loop) {}
    // A quarter of a second, exact in binary, so the steps of the test can land right on the due
    // time.
    float timerInterval() const override { return 0.25f; }
    int fired = 0;
    pid_t firedOn = 0;

protected:
    void updateTimerFired() override
    {
        ++fired;
        firedOn = ::gettid();
    }
};

} // namespace

// A restart from another thread is passed to the loop, and a restart while the timer is pending
// pushes the due time back instead of adding a second firing.
TEST(LumoUpdateTimerClient, RunsOnceAfterTheLastRestartOnTheLoopsThread)
{
    Foundation::RunLoop loop;
    auto const clock = std::make_shared<Foundation::ManualRunLoopClock>();
    loop.setClock(clock);
    auto const client = std::make_shared<CountingClient>(loop);
    // Joined at once, so the request has been made for certain before the next check; it still has
    // no effect until the loop runs.
    std::thread([&] { client->restartUpdateTimer(); }).join();
    EXPECT_FALSE(client->updateTimerPending());
    loop.runPending(); // the restart arrives from the other thread
    EXPECT_TRUE(client->updateTimerPending());

    // The timer is armed at 0 ms and due at 250. At 200 it is restarted and due at 450, so nothing
    // happens at 400 and it fires at 450. The last second shows that it does not repeat.
    struct Step {
        std::chrono::milliseconds advance;
        bool restart;
        int fired;
    } const steps[] = {{200ms, true, 0}, {200ms, false, 0}, {50ms, false, 1}, {1s, false, 1}};
    for (Step const& step : steps) {
        clock->advance(step.advance);
        // Modal panels do not hold it up.
        loop.runPending(Foundation::ModalPanelRunLoopMode);
        if (step.restart)
            client->restartUpdateTimer();
        EXPECT_EQ(client->fired, step.fired);
    }
    // The first restart came from another thread, yet the callback runs on the one that runs the
    // loop.
    EXPECT_EQ(client->firedOn, ::gettid());
    EXPECT_FALSE(client->updateTimerPending());
}

TEST(LumoExtensions, ArrayTestsAndFilters)
{
    using namespace LumoExtensions;
    auto const positive = [](int v) { return v > 0; };
    std::vector<int> const none, mixed{3, -1, 4, -1, 5};
    // With no elements, the test for all holds and the test for any does not.
    EXPECT_TRUE(trueForAll(none, positive));
    EXPECT_FALSE(trueForAny(none, positive));
    EXPECT_FALSE(trueForAll(mixed, positive));
    EXPECT_TRUE(trueForAny(mixed, positive));

    // An empty prefix matches, and one longer than the array does not, even though its first five
    // elements agree.
    struct Prefix {
        std::vector<int> prefix;
        bool starts;
    } const prefixes[] = {{{}, true}, {{3, -1}, true}, {{3, 1}, false}, {{3, -1, 4, -1, 5, 9}, false}};
    for (Prefix const& p : prefixes)
        EXPECT_EQ(arrayStartsWithArray(mixed, p.prefix), p.starts);

    // The first element comes back as a pointer, null for an empty array, so it has to be checked
    // before it is dereferenced.
    EXPECT_EQ(firstObject(none), nullptr);
    EXPECT_EQ(*firstObject(mixed), 3);
    // Order and repeats are those of the first array: both -1 entries stay, and the 8, found only
    // in the second, is left out.
    EXPECT_EQ(intersectionWithArray(mixed, {-1, 5, 8}), (std::vector<int>{-1, -1, 5}));
    std::vector<int> handed;
    makeObjectPerformSelector(mixed, [&](int v) { handed.push_back(v); });
    EXPECT_EQ(handed, mixed);
    EXPECT_EQ(subarrayFilteredUsingSelector(mixed, positive), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(subarrayFilteredUsingNotSelector(mixed, positive), (std::vector<int>{-1, -1}));
    // Gives no value for odd numbers, and such elements are dropped from the result: 4, 3, 4, 2
    // becomes 2, 2, 1 as an array and 1, 2 as a set.
    auto const evenHalf = [](int v) { return v % 2 == 0 ? std::optional<int>(v / 2) : std::nullopt; };
    EXPECT_EQ(arrayWithValuesForKeyPath(std::vector<int>{4, 3, 4, 2}, evenHalf), (std::vector<int>{2, 2, 1}));
    EXPECT_EQ(setWithValuesForKeyPath(std::vector<int>{4, 3, 4, 2}, evenHalf), (std::set<int>{1, 2}));

    // Compared as numbers: as texts, 10 would sort before 2. The next line shows that fractions
    // count too, since 2.5 cut to an integer would tie with 2.
    EXPECT_EQ(compareIdentifiers({{"index", 2}}, {{"index", 10}}), -1);
    EXPECT_EQ(compareIdentifiers({{"index", 2.5}}, {{"index", 2}}), 1);
    Foundation::Dictionary entry{{"enabled", true}};
    // Setting an empty value takes the key out rather than storing an empty entry.
    LumoOfflineSourcesControllerExtensions::setEnabledKey(entry, {});
    EXPECT_TRUE(entry.empty());
}

// Decompressing needs the exact length of the plain data beside the block, and any disagreement
// between the two gives no result instead of a partial one.
TEST(LumoCompression, RoundTripsAndRefusesWhatIsNotWhole)
{
    std::string const text =
        "Skiffa keeps every clip it reads. Skiffa keeps every clip it reads. Skiffa keeps every clip it reads.";
    Foundation::Data const plain(text.begin(), text.end());
    // zlib's level 9 of the text, as Python's zlib.compress(text, 9) makes it.
    Foundation::Data const expected{0x78, 0xda, 0x0b, 0xce, 0xce, 0x4c, 0x4b, 0x4b, 0x54, 0xc8, 0x4e, 0x4d, 0x2d, 0x28,
                                    0x56, 0x48, 0x2d, 0x4b, 0x2d, 0xaa, 0x54, 0x48, 0xce, 0xc9, 0x2c, 0x50, 0xc8, 0x2c,
                                    0x51, 0x28, 0x4a, 0x4d, 0x4c, 0x29, 0xd6, 0x53, 0x08, 0xa6, 0x5c, 0x05, 0x00, 0x3d,
                                    0xa5, 0x24, 0x2c};
    std::optional<Foundation::Data> const packed = LumoCompression::compress(plain);
    ASSERT_TRUE(packed);
    // Compared byte for byte, so a change of compression level or library settings shows here even
    // if the round trip still works.
    EXPECT_EQ(*packed, expected);
    EXPECT_EQ(LumoCompression::decompress(*packed, plain.size()), plain);

    // Five bytes reach past the four-byte checksum that ends a zlib stream, so the compressed data
    // itself is cut as well.
    Foundation::Data const cut(expected.begin(), expected.end() - 5);
    // The expected length is wrong by one in each direction, so neither a short nor a long result
    // may pass. The empty block is refused although it expects nothing, and the last length, 2 to
    // the power of 40, is far more than deflate can pack into 45 bytes.
    struct Case {
        char const* what;
        Foundation::Data block;
        std::uint64_t expectedLength;
    } const refused[] = {
        {"truncated", cut, plain.size()},
        {"fewer bytes than expected", expected, plain.size() + 1},
        {"more bytes than expected", expected, plain.size() - 1},
        {"not zlib", Foundation::Data{1, 2, 3, 4}, 4},
        {"empty", Foundation::Data{}, 0},
        {"a length no block of its size holds", expected, std::uint64_t{1} << 40},
    };
    for (Case const& c : refused)
        EXPECT_FALSE(LumoCompression::decompress(c.block, c.expectedLength)) << c.what;
}

TEST(LumoMachineUtilities, TheSystemCountsAsLeopard)
{
    EXPECT_TRUE(LumoMachineUtilities::runningOnLeopard());
    EXPECT_FALSE(LumoMachineUtilities::runningOnTiger());
}

// Lays out three data folders with overlapping entries, so that each case can tell whether the
// order of the folders or the kind of match decided.
TEST(LumoApplicationLocator, LooksInTheXDGFoldersInOrder)
{
    fs::path const root = freshFolder("locator");
    writeFile(root / "home/applications/Editor.app/marker", "");
    writeFile(root / "local/applications/Editor.app/marker", "");
    writeFile(root / "local/applications/com.example.viewer.desktop", "");
    // This one is a plain file, not a folder, and is found by its name all the same.
    writeFile(root / "system/applications/Viewer.app", "");
    writeFile(root / "system/applications/com.example.viewer.desktop", "");
    writeFile(root / "local/applications/com.example.mixer.desktop", "");
    writeFile(root / "system/applications/mixer.desktop", "");

    char const* const saved[] = {std::getenv("XDG_DATA_HOME"), std::getenv("XDG_DATA_DIRS")};
    // Copied before the variables are changed, because setenv may invalidate what getenv returned.
    // The old pointers serve afterwards only to tell an unset variable from an empty one.
    std::string const restore[] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : ""};
    setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
    // The relative entry in the middle must be skipped, so it is missing from the expected
    // folders.
    setenv("XDG_DATA_DIRS", ((root / "local").string() + ":relative:" + (root / "system").string()).c_str(), 1);
    std::vector<std::string> const folders = LumoApplicationLocator::applicationFolders();
    // The build tree's own desktop entry comes last, as an installation's.
    std::string const installed = Foundation::InstallLayout::applicationsFolder();
    EXPECT_EQ(folders, (std::vector<std::string>{(root / "home/applications").string(),
                                                  (root / "local/applications").string(),
                                                  (root / "system/applications").string(), installed}));
    // The name is tried in every folder before the bundle identifier: Viewer.app in the last XDG
    // folder wins over the identifier's entry in an earlier one. A desktop entry named after the
    // application in lower case also comes before the identifier, as Mixer.app shows. With neither
    // a name nor an identifier left to look for, nothing is found.
    struct Case {
        std::string name, bundleID;
        std::optional<fs::path> found;
    } const cases[] = {
        {"Editor.app", "com.example.editor", root / "home/applications/Editor.app"},
        {"Viewer.app", "com.example.viewer", root / "system/applications/Viewer.app"},
        {"Gone.app", "com.example.viewer", root / "local/applications/com.example.viewer.desktop"},
        {"Gone.app", "com.example.gone", std::nullopt},
        {"Gone.app", "", std::nullopt},
        {"Mixer.app", "com.example.mixer", root / "system/applications/mixer.desktop"},
        {"Skiffa.app", "com.vorn.quel.skiffa", fs::path(installed) / "skiffa.desktop"},
        {".app", "", std::nullopt},
    };
    for (Case const& c : cases) {
        std::optional<std::string> const found = LumoApplicationLocator::locateApplicationWithName(c.name, c.bundleID);
        EXPECT_EQ(found, c.found ? std::optional<std::string>(c.found->string()) : std::nullopt) << c.name;
    }
    // A variable that was unset is removed again, as an empty value would not be the same to other
    // readers.
    for (int i = 0; i < 2; ++i) {
        char const* const name = i == 0 ? "XDG_DATA_HOME" : "XDG_DATA_DIRS";
        if (saved[i] != nullptr)
            setenv(name, restore[i].c_str(), 1);
        else
            unsetenv(name);
    }
    fs::remove_all(root);
}

namespace {

// Keeps the latest progress and the number of reports, but the status only from a report marked
// complete. An empty final status therefore means that the copy has not ended.
struct CopyReports : LumoFileCopyDelegate {
    void fileCopyOperationProgress(float progress, bool complete, std::int32_t status, LumoFileCopyOperation&) override
    {
        last = progress;
        if (complete)
            finalStatus = status;
        ++reports;
    }
    float last = 0;
    int reports = 0;
    std::optional<std::int32_t> finalStatus;
};

// Starts the copy and runs the loop until the final report, for at most a minute. Without one it
// returns 1, which neither caller expects. Each call needs fresh reports, since an old final
// status would end the wait at once.
std::int32_t copyAndWait(Foundation::RunLoop& loop, std::shared_ptr<LumoFileCopyOperation> const& copier,
                         CopyReports& reports)
{
    EXPECT_TRUE(copier->copy());
    EXPECT_TRUE(loop.runUntil(loop.now() + 60s, [&] { return reports.finalStatus.has_value(); }));
    return reports.finalStatus.value_or(1);
}

} // namespace

TEST(LumoFileCopyOperation, ReplacesTheDestinationOnlyWithAWholeCopy)
{
    fs::path const root = freshFolder("copy");
    writeFile(root / "tree/a.txt", "alpha");
    writeFile(root / "tree/sub/b.txt", std::string(3000, 'b'));
    fs::create_symlink("a.txt", root / "tree/link");
    // An older destination that shares no file with the source, so replacing can be told from
    // merging.
    writeFile(root / "out/tree/old.txt", "old");
    Foundation::RunLoop loop;

    // Cancelled half way: the destination stays as it was, nothing beside.
    {
        CopyReports reports;
        auto const copier = std::make_shared<LumoFileCopyOperation>(&reports, loop);
        copier->setSource((root / "tree").string());
        copier->setDestination((root / "out/tree").string());
        int copied = 0;
        // Cancels at the second entry, when part of the tree has been copied. The copier is
        // captured by reference: a copy of the shared pointer inside its own observer would keep
        // it alive for good.
        copier->setEntryCopiedObserver([&](std::string const&) {
            if (++copied == 2)
                copier->cancel();
        });
        EXPECT_EQ(copyAndWait(loop, copier, reports), LumoFileCopyOperation::userCanceledErr);
        EXPECT_EQ(readFile(root / "out/tree/old.txt"), "old");
        // A single entry means that no partial copy was left next to the destination.
        EXPECT_EQ(std::distance(fs::directory_iterator(root / "out"), fs::directory_iterator()), 1);
        EXPECT_EQ(std::distance(fs::directory_iterator(root / "out/tree"), fs::directory_iterator()), 1);
    }
    // Whole: it replaces the destination, links as links.
    {
        CopyReports reports;
        auto const copier = std::make_shared<LumoFileCopyOperation>(&reports, loop);
        copier->setSource((root / "tree").string());
        copier->setDestination((root / "out/tree").string());
        EXPECT_EQ(copyAndWait(loop, copier, reports), 0);
        EXPECT_FLOAT_EQ(reports.last, 1.0f);
        // Gone, so the new tree took the place of the old one and was not written into it.
        EXPECT_FALSE(fs::exists(root / "out/tree/old.txt"));
        EXPECT_EQ(readFile(root / "out/tree/sub/b.txt"), std::string(3000, 'b'));
        EXPECT_TRUE(fs::is_symlink(root / "out/tree/link"));
        // The target is still the relative text, so the copied link leads to the copied file and
        // not back into the source.
        EXPECT_EQ(fs::read_symlink(root / "out/tree/link"), "a.txt");
        EXPECT_EQ(std::distance(fs::directory_iterator(root / "out"), fs::directory_iterator()), 1);
    }
    // A missing source is told at once.
    {
        CopyReports reports;
        auto const copier = std::make_shared<LumoFileCopyOperation>(&reports, loop);
        copier->setSource((root / "missing").string());
        copier->setDestination((root / "out/missing").string());
        // The wait helper is not used here: no complete report comes, so it would run until its
        // time limit.
        EXPECT_FALSE(copier->copy());
        EXPECT_EQ(reports.reports, 1);
        EXPECT_FALSE(reports.finalStatus);
    }
    fs::remove_all(root);
}

// Copies and removes a tree whose links lead out of it, and reads the handler after each step:
// empty while all goes well, then the paths and message of the failure.
TEST(LumoFileManagerHandler, KeepsTheFirstFailureOfEachOperationWithItsPaths)
{
    fs::path const root = freshFolder("manager");
    writeFile(root / "tree/a.txt", "alpha");
    writeFile(root / "tree/sub/b.txt", "beta");
    writeFile(root / "canary.txt", "keep");
    fs::create_symlink("../canary.txt", root / "tree/link");
    // Leads back to the root that holds the tree. A copy that followed it would go round in
    // circles, and a removal that did would delete the canary.
    fs::create_symlink(root, root / "tree/sub/up");
    // Unusual permissions, so that a copy which merely used the defaults would not match by
    // chance.
    fs::permissions(root / "tree/sub", fs::perms::owner_all | fs::perms::group_read);

    LumoFileManagerHandler handler;
    EXPECT_EQ(handler.error(), std::nullopt);
    ASSERT_TRUE(LumoFileManager::copyItemAtPath((root / "tree").string(), (root / "copy").string(), &handler));
    EXPECT_EQ(readFile(root / "copy/sub/b.txt"), "beta");
    EXPECT_EQ(fs::read_symlink(root / "copy/link"), "../canary.txt");
    EXPECT_EQ(fs::status(root / "copy/sub").permissions(), fs::perms::owner_all | fs::perms::group_read);
    EXPECT_EQ(handler.error(), std::nullopt);

    // The same copy again: a destination that exists is refused, not replaced or merged.
    EXPECT_FALSE(LumoFileManager::copyItemAtPath((root / "tree").string(), (root / "copy").string(), &handler));
    EXPECT_EQ(handler.path(), (root / "tree").string());
    EXPECT_EQ(handler.toPath(), (root / "copy").string());
    EXPECT_EQ(handler.error(), std::generic_category().message(EEXIST));
    // The handler is optional; a failure without one is told by the return value alone.
    EXPECT_FALSE(LumoFileManager::copyItemAtPath((root / "none").string(), (root / "x").string(), nullptr));
    EXPECT_FALSE(fs::exists(root / "x"));

    // Links are removed, never followed: the canary and the root stay.
    for (char const* tree : {"tree", "copy"})
        EXPECT_TRUE(LumoFileManager::removeItemAtPath((root / tree).string(), &handler)) << tree;
    EXPECT_FALSE(fs::exists(root / "tree"));
    EXPECT_EQ(readFile(root / "canary.txt"), "keep");
    EXPECT_FALSE(LumoFileManager::removeItemAtPath((root / "tree").string(), &handler));
    EXPECT_EQ(handler.path(), (root / "tree").string()) << "a later failure replaces the earlier one";
    // A removal has one path only, so the destination kept from the failed copy must be cleared
    // too.
    EXPECT_EQ(handler.toPath(), std::nullopt);
    EXPECT_EQ(handler.error(), std::generic_category().message(ENOENT));
    fs::remove_all(root);
}

namespace {
// A friend keeping its values by key, as the bound objects do.
struct ForwarderFriend {
    std::map<std::string, int> values;
    // Looks the key up without the subscript operator, which would insert a missing key with 0 and
    // make it seem set.
    std::optional<int> valueForKey(std::string const& key) const
    {
        auto const found = values.find(key);
        return found != values.end() ? std::optional<int>(found->second) : std::nullopt;
    }
    void setValue(int value, std::string const& key) { values[key] = value; }
};
} // namespace

TEST(LumoForwarder, PassesKeyValueAccessToItsFriend)
{
    auto const first = std::make_shared<ForwarderFriend>();
    first->values["count"] = 3;
    LumoForwarder<ForwarderFriend> forwarder(first);
    EXPECT_EQ(forwarder.valueForKey("count"), 3);
    EXPECT_EQ(forwarder.valueForKey("missing"), std::nullopt);
    forwarder.setValue(7, "count");
    EXPECT_EQ(first->values["count"], 7);

    // Another friend behind the same forwarder; none answers nothing.
    auto const second = std::make_shared<ForwarderFriend>();
    forwarder.setFriendObject(second);
    // The second friend starts empty, so the 3 or 7 of the first must not show through.
    EXPECT_EQ(forwarder.valueForKey("count"), std::nullopt);
    forwarder.setValue(1, "count");
    EXPECT_EQ(second->values["count"], 1);
    EXPECT_EQ(first->values["count"], 7);
    forwarder.setFriendObject(nullptr);
    EXPECT_EQ(forwarder.valueForKey("count"), std::nullopt);
    // With no friend the value is dropped; the call only has to return.
    forwarder.setValue(2, "count");
}
