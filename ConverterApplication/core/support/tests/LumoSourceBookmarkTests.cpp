// A folder source's bookmark: the folder is found again where it was
// renamed or moved near its old place, by its identity, not by its name.
#include "ConverterApplication/core/support/LumoSourceBookmark.h"
#include "QuickTime/Alias.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Each case makes a real folder, bookmarks it, changes the disk and resolves the same record
// again, so the record alone has to lead to the new place.
TEST(LumoSourceBookmark, FindsTheSameFolderWhereItWasRenamedOrMovedNearby)
{
    namespace fs = std::filesystem;
    struct Case {
        char const* name;
        // Done to "<root>/shoot/Reel" after the bookmark was made.
        std::function<void(std::string const& root)> change;
        // Relative to the root; empty: not found.
        std::string found;
    };
    Case const cases[] = {
        {"left alone", [](std::string const&) {}, "shoot/Reel"},
        {"renamed in its folder", [](std::string const& r) { fs::rename(r + "/shoot/Reel", r + "/shoot/Reel 2"); },
         "shoot/Reel 2"},
        {"moved into a sibling folder",
         [](std::string const& r) {
             fs::create_directories(r + "/shoot/done");
             // A rename keeps the folder's identity on the file system, here also with a new
             // parent.
             fs::rename(r + "/shoot/Reel", r + "/shoot/done/Reel");
         },
         "shoot/done/Reel"},
        {"its folder renamed too",
         [](std::string const& r) {
             // The inner rename comes first, while the old parent path is still valid; afterwards
             // neither part of the bookmarked path exists.
             fs::rename(r + "/shoot/Reel", r + "/shoot/Day 1");
             fs::rename(r + "/shoot", r + "/shot");
         },
         "shot/Day 1"},
        {"another folder now at its place",
         [](std::string const& r) {
             fs::rename(r + "/shoot/Reel", r + "/shoot/Old");
             // The newcomer has the old path and name but another identity, so a lookup by path
             // alone would wrongly return it.
             fs::create_directories(r + "/shoot/Reel");
         },
         "shoot/Old"},
        {"copied away and removed",
         [](std::string const& r) {
             // A copy is a new folder with an identity of its own; once the original is removed
             // nothing is left to find.
             fs::copy(r + "/shoot/Reel", r + "/copy", fs::copy_options::recursive);
             fs::remove_all(r + "/shoot/Reel");
         },
         ""},
    };
    for (Case const& c : cases) {
        // A new root for each case keeps one case's leftovers from being found in the next.
        TemporaryFolder folder;
        std::string const reel = folder.path() + "/shoot/Reel";
        fs::create_directories(reel + "/Clip");
        std::optional<Foundation::Data> const record = LumoSourceBookmark::bookmark(reel);
        // Asserted, since the record is dereferenced right after.
        ASSERT_TRUE(record) << c.name;
        EXPECT_EQ(LumoSourceBookmark::parse(*record)->path, reel) << c.name;
        c.change(folder.path());
        std::optional<std::string> const found = LumoSourceBookmark::resolve(*record);
        // Not found and an empty expectation both become the empty string, so one comparison
        // serves both outcomes.
        EXPECT_EQ(found.value_or(""), c.found.empty() ? "" : folder.path() + "/" + c.found) << c.name;
    }
}

TEST(LumoSourceBookmark, AnOlderAliasRecordResolvesByPathAndDamagedRecordsNotAtAll)
{
    TemporaryFolder folder;
    // A plain alias record, not made by the bookmark class, is still accepted by resolve as long
    // as its path exists.
    std::vector<std::uint8_t> const plain = QuickTime::NewAliasRecord(folder.path());
    EXPECT_EQ(LumoSourceBookmark::resolve(Foundation::Data(plain)), folder.path());
    EXPECT_FALSE(LumoSourceBookmark::resolve(Foundation::Data(QuickTime::NewAliasRecord(folder.path() + "/gone"))));
    // There is no identity to record for a folder that does not exist, so no bookmark is made.
    EXPECT_FALSE(LumoSourceBookmark::bookmark(folder.path() + "/gone"));

    Foundation::Data const made = *LumoSourceBookmark::bookmark(folder.path());
    // Cuts at nothing at all, at 4 and at 21 bytes must each be refused by parse.
    for (std::size_t cut : {std::size_t(0), std::size_t(4), std::size_t(21)})
        EXPECT_FALSE(LumoSourceBookmark::parse(Foundation::Data(made.begin(), made.begin() + cut))) << cut;
}

} // namespace
