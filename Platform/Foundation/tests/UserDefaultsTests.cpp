// Settings kept in a property list per domain: value kinds and how the typed
// reads take them, registered values under stored ones, observers, other
// processes' writes and a damaged file.
#include "Foundation/UserDefaults.h"

#include "Foundation/Exception.h"
#include "Foundation/PropertyList.h"
#include "TestSupport/Command.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace Foundation;

namespace {

constexpr char Domain[] = "com.example.settings";

// Serves both as what is written and as what is expected, so a kind that changes on its way
// through the file breaks the equality. The name holds a UTF-8 letter outside ASCII and the
// characters <, & and >, of which XML text must escape at least < and &. 0.25 is exact in binary,
// so no rounding can blur the comparison.
Value everyKindOfSetting()
{
    return Value(Dictionary{
        {"flag", Value(true)},
        {"count", Value(-42)},
        {"ratio", Value(0.25)},
        {"name", Value("Mat\xC3\xA9riel <&>")},
        {"bytes", Value(Data{0, 1, 0xFF})},
        {"when", Value(Date(std::chrono::seconds(1172750400)))},
        {"list", Value(Array{Value(1), Value(Dictionary{{"DiscID", Value("x")}})})},
    });
}

} // namespace

TEST(UserDefaults, EveryKindIsWrittenAtOnceAndReadBackByAnotherObject)
{
    TemporaryFolder folder;
    {
        UserDefaults defaults(Domain, folder.path());
        Value const values = everyKindOfSetting();
        for (auto const& [key, value] : values.as<Dictionary>())
            ASSERT_TRUE(defaults.setObject(value, key)) << key;
    }
    // The writing object is already destroyed, so these values can only have come from the file.
    UserDefaults again(Domain, folder.path());
    EXPECT_EQ(Value(again.persistentDomain()), everyKindOfSetting());
    EXPECT_EQ(again.path(), folder.path() + "/" + Domain + ".plist");
    // An outside parser has to accept the file as well formed, so the test needs xmllint on the
    // machine.
    EXPECT_EQ(runCommand("xmllint --noout '" + again.path() + "'", true).status, 0);
    // Only the document and its lock file: nothing left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
    EXPECT_TRUE(again.removeObject("flag"));
    // Read by a third object while the second is still alive: the removal has to reach the file
    // without waiting for a destructor or a synchronize.
    EXPECT_TRUE(UserDefaults(Domain, folder.path()).objectForKey("flag").isNull());
}

TEST(UserDefaults, TypedReadsTakeNumbersByValueAndStoredValuesHideRegisteredOnes)
{
    TemporaryFolder folder;
    UserDefaults defaults(Domain, folder.path());
    // "over" is registered as 5 and then stored as 7. Reads give 7 until the stored value is
    // removed, and then 5 shows again.
    defaults.registerDefaults({{"registered", Value(true)}, {"over", Value(5)}});
    ASSERT_TRUE(defaults.setObject(Value(7), "over"));
    EXPECT_TRUE(defaults.boolForKey("registered"));
    EXPECT_EQ(defaults.integerForKey("over"), 7);
    EXPECT_FALSE(defaults.persistentDomain().contains("registered"));
    ASSERT_TRUE(defaults.removeObject("over"));
    EXPECT_EQ(defaults.integerForKey("over"), 5);

    // One value stored under "key" and what each typed read makes of it. Integers drop the
    // fraction, so -2.75 gives -2, and 0.5 gives 0 although it is true as a flag. Among the
    // strings "1" is true but "2" is false, even though it reads as the number 2. " 60.5s" shows
    // that leading space is skipped and reading stops at the first character that is no part of
    // the number.
    struct Case {
        Value value;
        bool flag;
        std::int64_t integer;
        double real;
        bool isString;
    };
    Case const cases[] = {
        {Value(), false, 0, 0.0, false},
        {Value(true), true, 1, 1.0, false},
        {Value(0), false, 0, 0.0, false},
        {Value(3), true, 3, 3.0, false},
        {Value(0.5), true, 0, 0.5, false},
        {Value(-2.75), true, -2, -2.75, false},
        {Value("YES"), true, 0, 0.0, true},
        {Value("yes"), true, 0, 0.0, true},
        {Value("TRUE"), true, 0, 0.0, true},
        {Value("1"), true, 1, 1.0, true},
        {Value("no"), false, 0, 0.0, true},
        {Value("2"), false, 2, 2.0, true},
        {Value(" 60.5s"), false, 60, 60.5, true},
        {Value(Data{1}), false, 0, 0.0, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.flag) + " " + std::to_string(c.integer));
        // A null row stands for an absent key. It comes first, when "key" has never been stored,
        // so removing what is not there must succeed too.
        if (c.value.isNull())
            ASSERT_TRUE(defaults.removeObject("key"));
        else
            ASSERT_TRUE(defaults.setObject(c.value, "key"));
        EXPECT_EQ(defaults.boolForKey("key"), c.flag);
        EXPECT_EQ(defaults.integerForKey("key"), c.integer);
        EXPECT_DOUBLE_EQ(defaults.doubleForKey("key"), c.real);
        // Numbers, flags and data are not turned into strings here: only a stored string gives a
        // value.
        EXPECT_EQ(defaults.stringForKey("key").has_value(), c.isString);
    }
    // The registered value is a flag, so reads for data and for an array find nothing instead of
    // converting it.
    EXPECT_FALSE(defaults.dataForKey("registered"));
    EXPECT_FALSE(defaults.arrayForKey("registered"));
}

TEST(UserDefaults, ObserversHearOldAndNewValuesAlsoOfAnotherWriter)
{
    TemporaryFolder folder;
    UserDefaults defaults(Domain, folder.path());
    defaults.registerDefaults({{"Mode", Value("Image")}});
    std::vector<UserDefaults::Change> heard;
    // The callbacks write to heard by reference. It is declared before both observations and so is
    // destroyed after them.
    UserDefaults::Observation const observation =
        defaults.addObserver("Mode", [&](UserDefaults::Change const& change) { heard.push_back(change); });
    UserDefaults::Observation const other =
        defaults.addObserver("Other", [&](UserDefaults::Change const& change) { heard.push_back(change); });

    ASSERT_TRUE(defaults.setObject(Value("List"), "Mode"));
    ASSERT_TRUE(defaults.setObject(Value("List"), "Mode")); // no change, nothing heard
    UserDefaults elsewhere(Domain, folder.path());
    ASSERT_TRUE(elsewhere.setObject(Value("ClipList"), "Mode"));
    // The other object's write is not pushed to this one: only the change from Image to List has
    // been heard until defaults synchronizes.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(defaults.synchronize());
    ASSERT_TRUE(elsewhere.removeObject("Mode"));
    // A write of another key takes in the other writer's change first.
    ASSERT_TRUE(defaults.setObject(Value(1), "Other"));

    struct Expected {
        char const* key;
        Value oldValue;
        Value newValue;
    };
    // Changes are told in terms of what a read would give. The first old value and the third new
    // value are therefore the registered "Image", while "Other" starts from null because nothing
    // is registered for it.
    Expected const expected[] = {
        {"Mode", Value("Image"), Value("List")},
        {"Mode", Value("List"), Value("ClipList")},
        {"Mode", Value("ClipList"), Value("Image")},
        {"Other", Value(), Value(1)},
    };
    ASSERT_EQ(heard.size(), std::size(expected));
    for (std::size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(heard[i].key, expected[i].key);
        EXPECT_EQ(heard[i].oldValue, expected[i].oldValue);
        EXPECT_EQ(heard[i].newValue, expected[i].newValue);
    }
}

TEST(UserDefaults, TwoProcessesWritingAtOnceKeepEachOthersKeys)
{
    TemporaryFolder folder;
    constexpr int Writes = 200;
    // Each process builds its own object after the fork, so the two share only the folder. A write
    // that put back a stale copy of the whole dictionary would drop keys of the other process.
    auto const writeKeys = [&](char const* prefix) {
        UserDefaults defaults(Domain, folder.path());
        for (int i = 0; i < Writes; ++i)
            if (!defaults.setObject(Value(i), prefix + std::to_string(i)))
                return false;
        return true;
    };
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    // _exit leaves without running destructors or exit handlers, so the child neither destroys its
    // copy of the parent's folder object nor goes on into the remaining tests.
    if (child == 0)
        ::_exit(writeKeys("child-") ? 0 : 1);
    // The result is only checked after waitpid, so the child is reaped even when the parent's
    // writes fail.
    bool const parentWrote = writeKeys("parent-");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(parentWrote);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Dictionary const stored = UserDefaults(Domain, folder.path()).persistentDomain();
    // 200 keys from each side make 400. The prefixes keep them apart, so a smaller count means a
    // lost write.
    EXPECT_EQ(stored.size(), std::size_t{2 * Writes});
    for (int i = 0; i < Writes; ++i) {
        EXPECT_EQ(valueForKey(stored, "child-" + std::to_string(i)), Value(i));
        EXPECT_EQ(valueForKey(stored, "parent-" + std::to_string(i)), Value(i));
    }
}

TEST(UserDefaults, AnUnreadableFileReadsAsEmptyAndIsKeptAsideBeforeTheFirstWrite)
{
    TemporaryFolder folder;
    std::string const path = folder.path() + "/" + Domain + ".plist";
    // The stream is a temporary and closes at the end of the statement, so the cut-off text is in
    // the file before defaults reads it.
    std::ofstream(path) << "<?xml version=\"1.0\"?><plist><dict><key>cut";
    UserDefaults defaults(Domain, folder.path());
    EXPECT_TRUE(defaults.persistentDomain().empty());
    EXPECT_FALSE(defaults.synchronize());
    // Reading and synchronizing leave the damaged file where it is; only the write below moves its
    // text aside.
    EXPECT_FALSE(std::filesystem::exists(path + ".unreadable"));
    ASSERT_TRUE(defaults.setObject(Value(1), "DefaultsVersion"));
    std::ifstream aside(path + ".unreadable");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), "<?xml version=\"1.0\"?><plist><dict><key>cut");
    EXPECT_EQ(PropertyList::fromFile(path), Value(Dictionary{{"DefaultsVersion", Value(1)}}));
    // A document of another kind than a dictionary is no settings either.
    ASSERT_TRUE(PropertyList::toFile(Value(Array{Value(1)}), path, PropertyList::Format::XML));
    EXPECT_TRUE(UserDefaults(Domain, folder.path()).persistentDomain().empty());
}

TEST(UserDefaults, DomainsThatAreNoFileNameAreRefused)
{
    TemporaryFolder folder;
    for (char const* domain : {"", ".", "..", "../com.example", "com/example"}) {
        SCOPED_TRACE(domain);
        EXPECT_THROW(UserDefaults(domain, folder.path()), Exception);
    }
    // The refusal comes before anything is created, a lock file included.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(UserDefaults, AFolderThatCannotBeWrittenLeavesTheValueUnchanged)
{
    TemporaryFolder folder;
    // A plain file stands where the folder should be. Creating anything below it fails even for
    // root, which a missing write permission would not ensure.
    std::string const file = folder.path() + "/not-a-folder";
    std::ofstream(file) << "x";
    UserDefaults defaults(Domain, file);
    EXPECT_FALSE(defaults.setObject(Value(1), "key"));
    // A value that could not be written is not kept in memory either, so reads agree with what is
    // stored.
    EXPECT_TRUE(defaults.objectForKey("key").isNull());
}
