// Import requests over a recording delegate: which clips the modifiers
// choose, the packages of the checked entries in the in/out table's order,
// the button's title and conditions, and the checks that stop a request
// (destination, codecs, presence, free space, limit) leaving nothing queued
// and no placeholder of theirs, and the queueing itself.
#include "ConverterApplication/core/actions/LumoImportCategory.h"

#include "ConverterApplication/TestSupport/FakeAppDelegate.h"
#include "ConverterApplication/TestSupport/FakeFileSource.h"
#include "ConverterApplication/core/store/catalogue/tests/CatalogueTestSupport.h"
#include "ConverterApplication/core/media/clips/LumoClipProperties.h"
#include "ConverterApplication/core/media/clips/LumoKlobClipMedia.h"
#include "ConverterApplication/core/store/settings/LumoDefaults.h"
#include "ConverterApplication/core/store/settings/tests/TestHome.h"
#include "ConverterApplication/core/support/LumoAlertUtilities.h"
#include "ConverterApplication/core/media/tasks/LumoConversionWorker.h"
#include "ConverterApplication/core/media/tasks/LumoImportWorkItem.h"
#include "ConverterLibrary/LumoSubclip.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <tuple>

namespace fs = std::filesystem;
using Foundation::Value;

namespace {

using RequestAlerts = ScriptedAlertPresenter;

// Puts one value into the shared user defaults for the length of a scope. The destructor removes
// the key instead of putting an earlier value back, so two of these on the same key must not be
// nested: the inner one would take the outer one's value with it. Copying is deleted because a
// copy's destructor would remove the key while the original still relied on it.
struct RequestSetting {
    RequestSetting(char const* key, Value value) : key_(key)
    {
        // Uses key_ and not the parameter, which is fine here because the initialiser list has
        // already filled key_. The value is moved in, so nothing of it is kept for later.
        LumoDefaults::sharedDefaults().userDefaults().setObject(std::move(value), key_);
    }
    ~RequestSetting() { LumoDefaults::sharedDefaults().userDefaults().removeObject(key_); }
    RequestSetting(RequestSetting const&) = delete;
    RequestSetting& operator=(RequestSetting const&) = delete;

private:
    std::string key_;
};

// A folder source whose clips' proxies, where there are any, lie beside
// them as "<clip file>.proxy".
struct RequestProxySource : FakeFileSource {
    using FakeFileSource::FakeFileSource;
    // Names the proxy without asking whether it exists. A test turns a clip into one with a proxy
    // by creating that file, as the stop checks do with "A.MXF.proxy". A null clip path gives
    // null.
    std::optional<std::string> proxyPathFromClipPath(std::optional<std::string> const& clipPath) const override
    {
        return clipPath ? std::optional<std::string>(*clipPath + ".proxy") : std::nullopt;
    }
};

// Clips of one folder source, each with its file, metadata of an hour at 25
// (90000 frames) and a size.
struct RequestMedia {
    explicit RequestMedia(std::string root)
        : root_(std::move(root)), source(std::make_shared<RequestProxySource>(root_))
    {
        source->setName("Media");
    }
    // Stops the worker while the media folder still exists: tests declare the TemporaryFolder
    // before the RequestMedia, so it is destroyed after it, and no queued item can run against
    // files already removed.
    ~RequestMedia() { source->stopWorkerAndWait(); }
    // Builds a clip and adds it to the source. With the default size an hour of material is 6 GB,
    // so the space needed by a part follows from its share of the 90000 frames: 15000 frames are a
    // sixth, or 1 GB. With `present` false the clip is added all the same, but no file is written.
    std::shared_ptr<FakeClip> clip(std::string const& name, bool present = true, std::int64_t size = 6'000'000'000)
    {
        std::string const path = root_ + "/" + name + ".MXF";
        if (present) {
            std::ofstream(path) << "essence";
            // The length is set after the few bytes are written, so the file reports 6 GB while
            // hardly using the disk.
            fs::resize_file(path, std::uintmax_t(size)); // sparse
        }
        auto const clip = std::make_shared<FakeClip>(path);
        source->addClip(clip);
        clip->setRelativePath("/" + name + ".MXF");
        // 90000 frames at 25/1 make 3600 seconds. The UMID is the same 64 letters for each clip
        // made here, so clips must be told apart by object or path, not by UMID.
        clip->setMetadataPackage(LumoMetadataPackage{
            Foundation::Dictionary{{"EditRateNumerator", Value(25)},
                                   {"EditRateDenominator", Value(1)},
                                   {"Duration", Value(90000)},
                                   {"UMID", Value(std::string(64, 'a'))}},
            nullptr, {}, {}});
        clip->setDisplayPropertiesFromDictionary({{"MXFClipDisplayTitle", Value(name)}}, std::nullopt, false);
        return clip;
    }
    // A checked subclip of the clip.
    static std::shared_ptr<LumoSubclip> subclip(LumoMediaObject& clip, std::int64_t in, std::int64_t out, int index,
                                                bool checked = true)
    {
        auto const entry = LumoSubclip::subclipWithDictionary(
            LumoProperties{{LumoSubclipKeys::kMarkFrameInKey, Value(in)}, {LumoSubclipKeys::kMarkFrameOutKey, Value(out)}});
        // The clip is set before the entry is added. An entry added without one is given the clip
        // it is added to, as the take test shows, so the order matters where clip and owner
        // differ.
        entry->setClip(clip.mediaObject());
        clip.properties()->addInOutPoint(entry);
        entry->setIndexWithInt(index);
        entry->setEnabledWithBool(checked);
        return entry;
    }
    // Must stay declared before `source`: members are initialised in order of declaration, and the
    // source is built from root_ after the parameter has been moved into it.
    std::string root_;
    std::shared_ptr<RequestProxySource> source;
};

// A card take whose second part, frames 1000 to 1999 of the take, lies on a
// card that is not there (or is, when `missing` is cleared).
struct RequestTake : LumoKlobTakeMedia {
    using LumoKlobTakeMedia::LumoKlobTakeMedia;
    bool missing = true;
    // Answers whether the range stays clear of the missing part, both ends inclusive. With
    // `missing` set, 100 to 200 is available since 200 < 1000. 900 to 1100 is not, because it
    // reaches into the part, and neither is 1500 to 1600, which lies inside it.
    bool subclipHasAvailableMedia(std::uint64_t frameIn, std::uint64_t frameOut) override
    {
        return !missing || frameOut < 1000 || frameIn > 1999;
    }
};

// Routes alerts to a scripted presenter for a scope, then resets the presenter to null and not to
// an earlier one, so only one of these should be alive at a time. The presenter records what was
// shown and takes its replies from `answers`; the cases whose names say OK leave that queue empty
// and get the default button.
struct InstalledAlerts {
    InstalledAlerts() : alerts(std::make_shared<RequestAlerts>()) { LumoAlertUtilities::setPresenter(alerts); }
    ~InstalledAlerts() { LumoAlertUtilities::setPresenter(nullptr); }
    std::shared_ptr<RequestAlerts> alerts;
};

// Searches subfolders too, since a destination may be a folder below the import directory. The
// folder itself must exist: the iterator throws on a missing path, so callers pass one that is
// there.
std::vector<std::string> placeholdersIn(std::string const& folder)
{
    std::vector<std::string> found;
    for (auto const& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().starts_with("InProgress-"))
            found.push_back(entry.path().filename().string());
    return found;
}

// Holds the worker's thread until released, so that what is queued stays.
struct BlockingItem : LumoWorkItem {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    // Atomic because holdWorker polls it from the test's thread without taking the mutex.
    std::atomic<bool> started{false};
    void perform() override
    {
        started = true;
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return released; });
    }
    void release()
    {
        std::lock_guard<std::mutex> const lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// The source's worker held by a blocking item that is running.
std::shared_ptr<BlockingItem> holdWorker(MXFSource& source)
{
    auto const blocker = std::make_shared<BlockingItem>();
    source.worker()->scheduleWorkItem(blocker);
    for (int wait = 0; wait < 1000 && !blocker->started; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(blocker->started);
    return blocker;
}

} // namespace

using ImportRequests = CatalogueTest;

// Runs the clip filter over five arranged clips, of which A and B are selected and B and D have
// in/out points. The three sets differ, so each expected result can come from one rule only.
TEST_F(ImportRequests, TheModifiersChooseTheClips)
{
    TemporaryFolder const media;
    RequestMedia m(media.path());
    FakeAppDelegate delegate;
    LumoAppDelegateServices::Clips all;
    for (char const* name : {"A", "B", "C", "D", "E"})
        all.push_back(m.clip(name));
    // Marks B and D, indexes 1 and 3. B is selected and D is not, which separates "marked among
    // the arranged clips" (B, D) from "marked among the selection" (B alone).
    RequestMedia::subclip(*all[1], 10, 20, 1);
    RequestMedia::subclip(*all[3], 10, 20, 1);
    delegate.files = all;
    delegate.selectedFiles = {all[0], all[1]};
    LumoImportCategory category(delegate);
    struct Case {
        char const* name;
        std::uint64_t flags;
        std::vector<std::size_t> chosen;
    };
    // The flags are single bits: 0x80000 for Option, 0x20000 for Shift, 0x40000 for Control.
    // 0xA0000 is Option and Shift together, and the pair cancels out to the plain selection
    // instead of combining the two filters.
    Case const cases[] = {
        {"no keys: the selection", 0, {0, 1}},
        {"Option: every arranged clip", 0x80000, {0, 1, 2, 3, 4}},
        {"Shift: the arranged clips with in/out points", 0x20000, {1, 3}},
        {"Option and Shift: the selection", 0xA0000, {0, 1}},
        {"Control: the selection", 0x40000, {0, 1}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        LumoAppDelegateServices::Clips expected;
        for (std::size_t index : c.chosen)
            expected.push_back(all[index]);
        EXPECT_EQ(category.filterClipsUsingModifiers(c.flags), expected);
    }
    EXPECT_EQ(LumoImportCategory::filterMarkedClipsForImport(delegate.selectedFiles),
              (LumoAppDelegateServices::Clips{all[1]}));
    // Nothing selected: nothing happens, nothing is shown.
    InstalledAlerts const installed;
    // The empty selection has to end the request quietly: no alert, and no update of the task
    // manager, which is otherwise told when something is queued.
    delegate.selectedFiles.clear();
    category.importSelectedClips();
    EXPECT_TRUE(installed.alerts->shown.empty());
    EXPECT_EQ(delegate.taskManagerUpdates, 0);
}

// Entries are added out of order, 500 before 100, so packages that merely followed the order of
// adding would fail. The unchecked entry at 300 lies between the two checked ones and has to be
// left out in both directions.
TEST_F(ImportRequests, CheckedEntriesBecomePackagesInTheTablesOrder)
{
    TemporaryFolder const media;
    RequestMedia m(media.path());
    FakeAppDelegate delegate;
    LumoImportCategory category(delegate);
    std::shared_ptr<FakeClip> const clip = m.clip("A");
    auto const late = RequestMedia::subclip(*clip, 500, 600, 2);
    auto const early = RequestMedia::subclip(*clip, 100, 200, 1);
    RequestMedia::subclip(*clip, 300, 400, 3, false);
    std::shared_ptr<LumoSubclip> const whole = clip->properties()->wholeClipSelection();
    ASSERT_NE(whole, nullptr);
    // The whole clip counts as an entry of its own and must be checked like the others. It sorts
    // by its start, before the entry at 100, so it comes first ascending and last descending, and
    // its package carries a null selection.
    whole->setEnabledWithBool(true);
    struct Case {
        bool ascending;
        std::vector<std::shared_ptr<LumoSubclip>> selections; // null: the whole clip
    };
    for (Case const& c : {Case{true, {nullptr, early, late}}, Case{false, {late, early, nullptr}}}) {
        SCOPED_TRACE(c.ascending);
        // The direction is read from the delegate when the packages are built, so one category
        // serves both cases.
        delegate.sortByStartAscending = c.ascending;
        std::vector<LumoImportPackage> const packages = category.buildImportPackages({clip}, 2);
        ASSERT_EQ(packages.size(), c.selections.size());
        for (std::size_t index = 0; index < packages.size(); ++index) {
            EXPECT_EQ(packages[index].clip, clip);
            EXPECT_EQ(packages[index].format, 2);
            EXPECT_EQ(packages[index].selection, c.selections[index]) << index;
        }
    }
    // Nothing checked: no package, and a request of it does nothing.
    for (auto const& entry : clip->properties()->inOutPoints())
        entry->setEnabledWithBool(false);
    // With each entry unchecked the clip itself is not imported as a fallback. The request below
    // ends without an alert and leaves the source's worker with no items.
    EXPECT_TRUE(category.buildImportPackages({clip}, 1).empty());
    InstalledAlerts const installed;
    EXPECT_TRUE(category.importClips({clip}, 1).empty());
    EXPECT_TRUE(installed.alerts->shown.empty());
    EXPECT_EQ(m.source->countWorkItems(), 0);
}

// A take owns entries whose clip is one of its parts. Each entry is judged by whether the media
// for its own frame range is present, and what gets imported is the take with that entry as
// selection.
TEST_F(ImportRequests, ATakesEntriesImportTheTakeWhereAllItsPartsArePresent)
{
    TemporaryFolder const media;
    RequestMedia m(media.path());
    FakeAppDelegate delegate;
    LumoImportCategory category(delegate);
    auto const take = std::make_shared<RequestTake>(media.path() + "/TAKE.SMI");
    take->setMetadataPackage(LumoMetadataPackage{
        Foundation::Dictionary{{"EditRateNumerator", Value(25)}, {"EditRateDenominator", Value(1)},
                               {"Duration", Value(2000)}, {"UMID", Value(std::string(64, 't'))}},
        nullptr, {}, {}});
    // The parts the entries begin in; the take owns the entries.
    std::shared_ptr<FakeClip> const first = m.clip("P1"), second = m.clip("P2");
    // Makes an entry owned by the take but pointing at a part. The part is set before adding so
    // that adding does not fill in the take. For the entry without a clip the order is reversed:
    // it is cleared afterwards, because adding would otherwise have given it one.
    auto const entry = [&](LumoMediaObject* part, std::int64_t in, std::int64_t out) {
        auto const made = LumoSubclip::subclipWithDictionary(LumoProperties{
            {LumoSubclipKeys::kMarkFrameInKey, Value(in)}, {LumoSubclipKeys::kMarkFrameOutKey, Value(out)}});
        if (part != nullptr)
            made->setClip(part->mediaObject());
        take->properties()->addInOutPoint(made);
        if (part == nullptr)
            made->setClip(nullptr); // adding gave it the take
        made->setEnabledWithBool(true);
        return made;
    };
    std::shared_ptr<LumoSubclip> const inFirst = entry(first.get(), 100, 200);
    // Begins in the first part and ends in the second, so it shows that the full range is tested
    // and not merely the part the entry begins in.
    std::shared_ptr<LumoSubclip> const across = entry(first.get(), 900, 1100);
    std::shared_ptr<LumoSubclip> const inSecond = entry(second.get(), 1500, 1600);
    entry(nullptr, 300, 400); // present, but without a clip: never imported
    std::shared_ptr<LumoSubclip> const whole = take->properties()->wholeClipSelection();
    ASSERT_NE(whole, nullptr);
    whole->setEnabledWithBool(true);
    // Confirms the arrangement the cases rely on: the entry's clip is the part, while its owner is
    // the take.
    ASSERT_EQ(inFirst->owner(), take->mediaObject());
    struct Case {
        char const* name;
        bool missing;
        std::vector<std::shared_ptr<LumoSubclip>> selections; // null: the whole take
    };
    // With the second part gone, the whole take (2000 frames) and the entries at 900 and 1500
    // touch missing frames, which leaves only 100 to 200. With it back, the order is by start:
    // whole take, 100, 900, 1500. The entry at 300 is absent both times, although its frames are
    // there.
    Case const cases[] = {
        {"the second card gone: only the entry within the first part", true, {inFirst}},
        {"every card there: the whole take and each entry with a clip", false,
         {nullptr, inFirst, across, inSecond}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The same take and entries serve both cases; only the presence of the second part changes
        // between them.
        take->missing = c.missing;
        std::vector<LumoImportPackage> const packages = category.buildImportPackages({take}, 1);
        ASSERT_EQ(packages.size(), c.selections.size());
        for (std::size_t index = 0; index < packages.size(); ++index) {
            EXPECT_EQ(packages[index].clip, take) << "the take, never the part, is imported: " << index;
            EXPECT_EQ(packages[index].selection, c.selections[index]) << index;
        }
    }
}

// Checks the button in two steps: the modifiers and the format select a title and a list of
// conditions, and those conditions are then evaluated against the selection. The button is enabled
// when the conditions in its setup hold.
TEST_F(ImportRequests, TheButtonsTitleAndConditionsFollowTheModifiers)
{
    using Condition = LumoImportButtonSetup::Condition;
    TemporaryFolder const media;
    RequestMedia m(media.path());
    FakeAppDelegate delegate;
    LumoImportCategory category(delegate);
    struct Case {
        std::uint64_t flags;
        std::int64_t format;
        char const* title;
        std::vector<Condition> conditions;
    };
    // With a modifier that widens the choice, one condition about the arranged clips replaces
    // those about the selection. Without one the selection's conditions apply, and
    // SelectionIsSupported is among them for format 1 but not for format 2.
    Case const cases[] = {
        {0x80000, 1, "<not localized - Import All Clips>", {Condition::ImportAllCheckedClipsMenuItemEnabled}},
        {0x20000, 1, "<not localized - Import All Subclips>", {Condition::ImportAllCheckedSubclipsMenuItemEnabled}},
        {0, 1, "<not localized - Import>",
         {Condition::SelectionCount, Condition::SourcesSelectionIsAvailable, Condition::SelectionIsAvailableForImport,
          Condition::SelectionIsSupported}},
        {0xA0000, 2, "<not localized - Import>",
         {Condition::SelectionCount, Condition::SourcesSelectionIsAvailable,
          Condition::SelectionIsAvailableForImport}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        // Has to be in place before the setup is asked for, as the format is read from the
        // defaults and is not a parameter. It goes at the end of each round, so the setup made
        // further down does not see the last case's format.
        RequestSetting const format("ImportFormat", Value(c.format));
        LumoImportButtonSetup const setup = category.setupImportButtonForModifiers(c.flags);
        EXPECT_EQ(setup.titleKey, c.title);
        EXPECT_EQ(setup.conditions, c.conditions);
    }
    // Over the selection: none, or differing values, hold as the bindings'
    // placeholders do; one clip answers its own.
    std::shared_ptr<FakeClip> const supported = m.clip("A");
    std::shared_ptr<FakeClip> const unsupported = m.clip("B");
    unsupported->supported = false;
    struct Selection {
        char const* name;
        LumoAppDelegateServices::Clips clips;
        bool count, isSupported, enabled;
    };
    // "none" holds for SelectionIsSupported, since there is no value to say otherwise, and it is
    // the count that disables the button. "both" has differing values and holds too, so the button
    // stays enabled and importClips deals with the unsupported clip through its alert.
    Selection const selections[] = {
        {"none", {}, false, true, false},
        {"a supported clip", {supported}, true, true, true},
        {"an unsupported clip", {unsupported}, true, false, false},
        {"both", {supported, unsupported}, true, true, true},
    };
    LumoImportButtonSetup const setup = category.setupImportButtonForModifiers(0);
    for (Selection const& s : selections) {
        SCOPED_TRACE(s.name);
        delegate.selectedFiles = s.clips;
        EXPECT_EQ(category.conditionHolds(Condition::SelectionCount), s.count);
        EXPECT_EQ(category.conditionHolds(Condition::SelectionIsSupported), s.isSupported);
        EXPECT_EQ(category.importButtonEnabled(setup), s.enabled);
    }
    delegate.selectedFiles = {supported};
    EXPECT_TRUE(category.importMenuItemEnabled());
    EXPECT_FALSE(category.importAllCheckedSubclipsMenuItemEnabled()) << "no clip with in/out points";
}

// Runs importClips through each check in turn and compares alerts, returned items, the worker's
// count and the placeholders on disk. The cases build on each other: each `arrange` changes only
// what differs from the state left by the one before, so they cannot be reordered or run singly.
TEST_F(ImportRequests, EveryCheckThatStopsLeavesNothingBehind)
{
    TemporaryFolder const media, base, elsewhere;
    RequestSetting const directory("ImportDirectory", Value(base.path()));
    RequestSetting const noFolder("UseDiscNameForClipsFolder", Value(false));
    RequestMedia m(media.path());
    // A clip of a medium that is not there: its source offline, its file gone.
    RequestMedia offline(elsewhere.path());
    // This source is also left out of delegate.sources. Its clip is dropped silently, unlike a
    // missing file on an available source, which raises an alert.
    offline.source->setAvailable(false);
    std::shared_ptr<FakeClip> const stranded = offline.clip("X", false);
    FakeAppDelegate delegate;
    delegate.sources = {m.source};
    LumoImportCategory category(delegate);
    // Captured by reference in the query below, so a case changes the free space by assigning it.
    // It starts at 0, and the first three cases still show only the format alert: the space alert
    // does not appear for a request that ends at the format check.
    std::uint64_t available = 0;
    category.setVolumeQueries({[](std::string const&) { return std::optional<std::string>("/volume"); },
                               [&](std::string const&) { return std::optional<std::uint64_t>(available); }});
    std::shared_ptr<FakeClip> const a = m.clip("A"), b = m.clip("B"), c = m.clip("C");
    // A file named like a placeholder that no request made stays.
    std::ofstream(base.path() + "/InProgress-999999-A.mov") << "someone else's";

    struct Case {
        char const* name;
        std::function<void()> arrange;
        LumoAppDelegateServices::Clips clips;
        std::deque<int> answers;
        std::vector<std::string> titles;
        std::size_t queued;
        int format = 1;
        char const* message = nullptr; // of the first alert, when checked
    };
    std::uint64_t const gigabyte = 1'000'000'000;
    // Unchecks what earlier calls left on the clip, then adds a checked entry of 15000 frames. At
    // 25 frames a second that is 600 seconds.
    auto const tenMinutes = [&](LumoMediaObject& clip, std::int64_t start) {
        for (auto const& entry : clip.properties()->inOutPoints())
            entry->setEnabledWithBool(false);
        RequestMedia::subclip(clip, start, start + 15000, 1);
    };
    // The sizes in the last two cases: each subclip is 15000 of 90000 frames of 6 GB, or 1 GB, and
    // two make 2 GB. Exactly 2 GB free is refused, so the space must exceed the need. One byte
    // more passes, which also fixes the length as out minus in: counting one frame more would add
    // about 66,667 bytes and fail.
    Case cases[] = {
        {"every clip unsupported", [&] { a->supported = b->supported = false; }, {a, b}, {},
         {"<not localized - Unsupported Format>"}, 0},
        {"the proxy format without proxies, whatever the default", [&] {}, {a, b}, {},
         {"<not localized - Unsupported Format>"}, 0, 2,
         "<not localized - Importing as MPEG-4 Proxy is only supported where the original Ombra Proxy is "
         "available.>"},
        {"one unsupported, Cancel", [&] { a->supported = true; }, {a, b}, {LumoAlertOtherReturn},
         {"<not localized - Unsupported Format>"}, 0},
        {"one unsupported, OK: the other imported", [&] { available = 100 * gigabyte; }, {a, b}, {},
         {"<not localized - Unsupported Format>"}, 1},
        {"the proxy format with a proxy for one clip, OK: that one imported",
         [&] { std::ofstream(media.path() + "/A.MXF.proxy") << "proxy"; }, {a, b}, {},
         {"<not localized - Unsupported Format>"}, 1, 2,
         "<not localized - Importing as MPEG-4 Proxy is only supported where the original Ombra Proxy is "
         "available. Do you want to continue and import the clips that are supported?>"},
        {"a clip of an offline source passed over without a word", [&] {}, {stranded, a}, {}, {}, 1},
        {"two missing files, Cancel on the second: the first present one goes",
         [&] {
             b->supported = true;
             fs::remove(media.path() + "/B.MXF");
             fs::remove(media.path() + "/C.MXF");
         },
         {b, a, c}, {LumoAlertDefaultReturn, LumoAlertOtherReturn},
         {"<not localized - Missing High-Resolution File>", "<not localized - Missing High-Resolution File>"}, 1},
        {"two 10-minute subclips of 6 GB an hour need 2 GB: 2 GB is too little",
         [&] {
             tenMinutes(*a, 0);
             RequestMedia::subclip(*a, 30000, 45000, 2);
             available = 2 * gigabyte;
         },
         {a}, {}, {"<not localized - Insufficient Disk Space>"}, 0},
        {"2 GB and a byte is enough", [&] { available = 2 * gigabyte + 1; }, {a}, {}, {}, 2},
    };
    for (Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.arrange();
        // Waits for the blocker and the cancelled items of the round before, so that the count
        // further down holds this case's items only.
        m.source->stopWorkerAndWait();
        InstalledAlerts const installed;
        // Answers are consumed in the order of the alerts. In the case of two missing files, the
        // first reply passes over B and the second cancels at C, yet A, which stood between them,
        // is still queued.
        installed.alerts->answers = k.answers;
        // Queued behind an item that holds the worker.
        std::shared_ptr<BlockingItem> const blocker = holdWorker(*m.source);
        std::vector<std::shared_ptr<LumoImportWorkItem>> const items = category.importClips(k.clips, k.format);
        EXPECT_EQ(installed.alerts->titles(), k.titles);
        if (k.message != nullptr && !installed.alerts->shown.empty()) {
            EXPECT_EQ(installed.alerts->shown.front().informativeText, k.message);
        }
        EXPECT_EQ(items.size(), k.queued);
        for (auto const& item : items)
            EXPECT_EQ(item->importFormat(), k.format);
        // Counts by class, so the blocker is not included. The number on the worker must match the
        // returned items: a refused request may not leave an item queued that the caller never
        // hears of.
        EXPECT_EQ(m.source->worker()->countWorkingItemsOfClass(&LumoImportWorkItem::itemClass), int(k.queued));
        std::vector<std::string> placeholders = placeholdersIn(base.path());
        EXPECT_EQ(placeholders.size(), k.queued + 1) << "the stranger's and the queued items'";
        EXPECT_TRUE(fs::exists(base.path() + "/InProgress-999999-A.mov"));
        // The queued imports are cancelled before the blocker is released. The other way round,
        // the worker could begin a real import between the two calls.
        m.source->worker()->cancelAllWorkItemsOfClass(&LumoImportWorkItem::itemClass);
        blocker->release();
        // Clears this round's placeholders so that the next count starts again from the stranger's
        // file alone. fs::remove only returns false for a file that is already gone, so it does
        // not matter whether cancelling removed it.
        for (auto const& item : items)
            fs::remove(item->importedFilePlaceholderPath());
    }
    m.source->stopWorkerAndWait();
}

// One worker is filled with a blocker, three imports and a preview, and requests are then made
// under different limits. Each accepted request must land between the earlier imports and the
// preview.
TEST_F(ImportRequests, TheLimitAndTheQueueOrder)
{
    TemporaryFolder const media, base;
    RequestSetting const directory("ImportDirectory", Value(base.path()));
    RequestMedia m(media.path());
    FakeAppDelegate delegate;
    delegate.sources = {m.source};
    LumoImportCategory category(delegate);
    // Reports 2^50 bytes free, so that the limit is the one check in play here.
    category.setVolumeQueries({[](std::string const&) { return std::optional<std::string>("/volume"); },
                               [](std::string const&) { return std::optional<std::uint64_t>(1ull << 50); }});
    std::shared_ptr<FakeClip> const a = m.clip("A"), b = m.clip("B");
    std::shared_ptr<BlockingItem> const blocker = holdWorker(*m.source);
    std::shared_ptr<LumoConversionWorker> const worker = m.source->worker();
    // Three imports queued, and a preview behind them.
    for (int i = 0; i < 3; ++i) {
        // Put on the worker directly and not through the category, so these three count towards
        // the limit but have no placeholders.
        auto const queued = LumoFullResConversionWorkItem::workItemWithFile(a);
        worker->scheduleHighPriorityWorkItem(queued);
    }
    auto const preview = std::make_shared<LumoWorkItem>(a);
    worker->scheduleWorkItem(preview);
    // The blocker and the preview are on the same worker but are not imports, so they are not
    // counted.
    EXPECT_EQ(category.countCurrentImportWorkItems(), 3);
    struct Case {
        char const* name;
        std::int64_t limit;
        LumoAppDelegateServices::Clips clips;
        std::vector<std::string> titles;
        std::size_t queued;
        char const* message = nullptr;
    };
    // The limit is compared with queued plus requested. 3 + 2 = 5 exceeds 4, and the request is
    // refused as a whole instead of being cut down to one clip. 3 + 1 = 4 is still allowed. The
    // last case then starts from 4 queued and ends at 6.
    Case const cases[] = {
        {"4 with 3 queued: 2 more refused", 4, {a, b}, {"<not localized - Too Many Import Tasks>"}, 0,
         "<not localized - You can only have 4 active import tasks at a time. Please try importing a smaller "
         "selection of clips or subclips.>"},
        {"4 with 3 queued: 1 more scheduled", 4, {b}, {}, 1},
        {"0 is no limit: 2 more with 4 queued", 0, {a, b}, {}, 2},
    };
    std::size_t imports = 3; // queued on the worker
    int updates = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RequestSetting const limit("ImportWorkItemsLimit", Value(c.limit));
        InstalledAlerts const installed;
        std::vector<std::shared_ptr<LumoImportWorkItem>> const items = category.importClips(c.clips, 1);
        EXPECT_EQ(installed.alerts->titles(), c.titles);
        if (c.message != nullptr && !installed.alerts->shown.empty()) {
            EXPECT_EQ(installed.alerts->shown.front().informativeText, c.message);
        }
        EXPECT_EQ(items.size(), c.queued);
        // The task manager is told once per request that queued something, not once per item: the
        // expected totals after the three cases are 0, 1 and 2.
        updates += c.queued > 0 ? 1 : 0;
        EXPECT_EQ(delegate.taskManagerUpdates, updates);
        // After the queued imports, before the preview.
        for (std::size_t index = 0; index < items.size(); ++index) {
            // Index 0 is the blocker and the next `imports` places hold the earlier imports. In
            // the second case the new item is at 1 + 3 = 4 and the preview moves to 5; in the
            // third the two items are at 5 and 6 and the preview at 7.
            EXPECT_EQ(worker->workItemAtIndex(long(1 + imports + index)).get(), items[index].get()) << index;
            EXPECT_EQ(items[index]->importFormat(), 1);
        }
        imports += c.queued;
        EXPECT_EQ(worker->workItemAtIndex(long(1 + imports)).get(), preview.get());
        // Takes off the three items scheduled by hand, which made no placeholder, leaving 0, 1 and
        // 3 for the cases.
        EXPECT_EQ(placeholdersIn(base.path()).size(), imports - 3) << "the scheduled items' only";
    }
    worker->cancelAllWorkItemsOfClass(nullptr);
    blocker->release();
    m.source->stopWorkerAndWait();
}

// The factory's import folder of a fresh home is made at the first import,
// not asked for.
TEST_F(ImportRequests, TheFactoryImportFolderOfAFreshHomeIsMade)
{
    TemporaryFolder const media;
    RequestSetting const directory("ImportDirectory", Value(LumoDefaults::factoryDefaultImportDirectory()));
    std::string const folder = LumoDefaults::expandingTilde(LumoDefaults::factoryDefaultImportDirectory());
    // Removed first, so that a folder found after the request must have been made by it.
    fs::remove_all(folder);
    RequestMedia m(media.path());
    FakeAppDelegate delegate;
    LumoImportCategory category(delegate);
    InstalledAlerts const installed;
    // A file of 1000 bytes, because the volume queries are not replaced in this test and the free
    // space is whatever the machine reports.
    std::vector<std::shared_ptr<LumoImportWorkItem>> const items = category.importClips({m.clip("A", true, 1000)}, 1);
    EXPECT_TRUE(fs::is_directory(folder));
    // Only the missing-folder alert is ruled out. Whether the import is queued is left open, which
    // is why the loop below copes with an empty list.
    for (std::string const& title : installed.alerts->titles())
        EXPECT_NE(title, "<not localized - Missing Import Location>");
    // The worker is not held here, so an item may already be running; it is cancelled before the
    // source's worker is stopped on leaving the test.
    for (std::shared_ptr<LumoImportWorkItem> const& item : items)
        item->cancel();
}

// No alias is stored, so there is nothing to look for and a single alert follows, then the
// Preferences. The second half keeps the same missing folder stored but turns its use off.
TEST_F(ImportRequests, AMissingImportFolderStopsTheRequestAtThePreferences)
{
    TemporaryFolder const media;
    RequestSetting const directory("ImportDirectory", Value(media.path() + "/gone"));
    RequestMedia m(media.path());
    FakeAppDelegate delegate;
    LumoImportCategory category(delegate);
    InstalledAlerts const installed;
    EXPECT_TRUE(category.importClips({m.clip("A")}, 1).empty());
    EXPECT_EQ(installed.alerts->titles(), (std::vector<std::string>{"<not localized - Missing Import Location>"}));
    ASSERT_EQ(installed.alerts->shown.size(), 1u);
    EXPECT_EQ(installed.alerts->shown.front().informativeText,
              "<not localized - The import location at \"" + media.path() +
                  "/gone\" cannot be found.> <not localized - Please select a new location in the Preferences "
                  "window.>");
    EXPECT_EQ(delegate.preferencesTabsShown, (std::vector<int>{2}));
    EXPECT_EQ(m.source->countWorkItems(), 0);
    // Without the import folder in use, no check: the movies go beside the
    // clips.
    RequestSetting const beside("ConvertToOutputDirectory", Value(false));
    RequestSetting const noFolder("UseDiscNameForClipsFolder", Value(false));
    category.setVolumeQueries({[](std::string const&) { return std::optional<std::string>("/volume"); },
                               [](std::string const&) { return std::optional<std::uint64_t>(1ull << 50); }});
    std::shared_ptr<BlockingItem> const blocker = holdWorker(*m.source);
    std::vector<std::shared_ptr<LumoImportWorkItem>> const items = category.importClips({m.clip("B")}, 1);
    ASSERT_EQ(items.size(), 1u);
    // The movie takes the clip file's own folder and base name: B.MXF gives B.mov next to it.
    EXPECT_EQ(items.front()->absoluteImportedFilePath(), media.path() + "/B.mov");
    m.source->worker()->cancelAllWorkItemsOfClass(nullptr);
    blocker->release();
    m.source->stopWorkerAndWait();
}

// Each clip needs 6 GB and each volume reports 7 GB free. Whether the request passes therefore
// depends only on whether the two destinations are added up on one volume or on two.
TEST_F(ImportRequests, SpaceIsCountedPerVolumeAndADestinationNeedsOne)
{
    TemporaryFolder const first, second, base;
    RequestSetting const directory("ImportDirectory", Value(base.path()));
    RequestMedia a(first.path()), b(second.path());
    // The names decide the destinations: the folders are base/A and base/B, and the volume query
    // below tells them apart by the ending "/A".
    a.source->setName("A");
    b.source->setName("B");
    FakeAppDelegate delegate;
    delegate.sources = {a.source, b.source};
    LumoImportCategory category(delegate);
    // Each medium's folder on a volume of its own, or on none.
    std::optional<std::string> secondVolume = "/volume-b";
    category.setVolumeQueries(
        {[&](std::string const& path) {
             return path.ends_with("/A") ? std::optional<std::string>("/volume-a") : secondVolume;
         },
         [](std::string const&) { return std::optional<std::uint64_t>(7'000'000'000); }});
    std::shared_ptr<FakeClip> const one = a.clip("One"), two = b.clip("Two");
    struct Case {
        char const* name;
        std::optional<std::string> volume;
        std::size_t queued;
        std::vector<std::string> titles;
    };
    // 6 GB is below 7 GB on each of two volumes, while 12 GB on one is not. In the last case the
    // first clip would fit by itself, but it is not queued either: the request succeeds or fails
    // as one.
    Case const cases[] = {
        {"two volumes: 6 GB on each", "/volume-b", 2, {}},
        {"one volume: 12 GB on it", "/volume-a", 0, {"<not localized - Insufficient Disk Space>"}},
        {"no volume for the second", std::nullopt, 0, {"<not localized - Import Error>"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        secondVolume = c.volume;
        std::shared_ptr<BlockingItem> const heldA = holdWorker(*a.source), heldB = holdWorker(*b.source);
        // Other work queued on each worker behind its holder.
        auto const previewA = std::make_shared<LumoWorkItem>(one), previewB = std::make_shared<LumoWorkItem>(two);
        a.source->worker()->scheduleWorkItem(previewA);
        b.source->worker()->scheduleWorkItem(previewB);
        InstalledAlerts const installed;
        std::vector<std::shared_ptr<LumoImportWorkItem>> const items = category.importClips({one, two}, 1);
        EXPECT_EQ(items.size(), c.queued);
        EXPECT_EQ(installed.alerts->titles(), c.titles);
        // Each item on its own clip's source's worker, at high priority:
        // before the other work there.
        for (auto const& [index, media, preview] :
             {std::tuple{std::size_t(0), &a, previewA}, std::tuple{std::size_t(1), &b, previewB}}) {
            std::shared_ptr<LumoConversionWorker> const worker = media->source->worker();
            if (items.size() != 2) {
                // Refused: the preview directly behind the holder shows that nothing was slipped
                // in on either worker, including that of the clip whose destination was fine.
                EXPECT_EQ(worker->workItemAtIndex(1).get(), preview.get()) << index;
                continue;
            }
            EXPECT_EQ(worker->workItemAtIndex(1).get(), items[index].get()) << index;
            EXPECT_EQ(items[index]->file().get(), index == 0 ? one.get() : two.get());
            EXPECT_TRUE(items[index]->highPriority()) << index;
            EXPECT_EQ(worker->workItemAtIndex(2).get(), preview.get()) << index;
        }
        if (!c.volume) {
            ASSERT_EQ(installed.alerts->shown.size(), 1u);
            EXPECT_EQ(installed.alerts->shown.front().informativeText,
                      LumoImportCategory::importLocationMissingString(base.path() + "/B", false, false));
        }
        // Counted below the common base, so a placeholder made for the first clip before the
        // second one failed would show up here.
        EXPECT_EQ(placeholdersIn(base.path()).size(), c.queued);
        for (RequestMedia* m : {&a, &b}) {
            // Cancelled while the holder still blocks, then released, then waited for. Waiting
            // before the release would not return, as the holder is still performing.
            m->source->worker()->cancelAllWorkItemsOfClass(nullptr);
            (m == &a ? heldA : heldB)->release();
            m->source->stopWorkerAndWait();
        }
        for (auto const& entry : fs::recursive_directory_iterator(base.path()))
            if (entry.path().filename().string().starts_with("InProgress-"))
                fs::remove(entry.path());
    }
}

// When the stored folder is missing but an alias exists, the user is offered to look for it. The
// cases vary the reply and what has become of the folder the alias names: there, in the Trash, or
// gone.
TEST_F(ImportRequests, AMissingImportFolderIsLookedForThroughItsAlias)
{
    TemporaryFolder const media, found, home;
    // The user's Trash, with a folder moved there as the desktop does it.
    ScopedEnvironment const data("XDG_DATA_HOME", home.path() + "/data");
    std::string const trashed = home.path() + "/data/Trash/files/Imports";
    fs::create_directories(trashed);
    fs::create_directories(home.path() + "/data/Trash/info");
    std::ofstream(home.path() + "/data/Trash/info/Imports.trashinfo")
        << "[Trash Info]\nPath=" << found.path() << "/Imports\nDeletionDate=2026-12-19T10:00:00\n";
    std::string const vanished = found.path() + "/vanished";
    RequestMedia m(media.path());
    FakeAppDelegate delegate;
    LumoImportCategory category(delegate);
    category.setVolumeQueries({[](std::string const&) { return std::optional<std::string>("/volume"); },
                               [](std::string const&) { return std::optional<std::uint64_t>(1ull << 50); }});
    std::shared_ptr<FakeClip> const clip = m.clip("A");
    Foundation::UserDefaults& defaults = LumoDefaults::sharedDefaults().userDefaults();
    // Both gone again however the test ends.
    RequestSetting const storedDirectory("ImportDirectory", Value(media.path() + "/gone"));
    // Starts with an empty value. It is here for its destructor: the loop stores aliases through
    // setImportDirectory, and this removes the last one.
    RequestSetting const storedAlias("ImportDirectoryAlias", Value());
    // The same title appears twice because two alerts share it: first the offer to look, then the
    // notice that leads to the Preferences when looking was declined or came to nothing.
    std::vector<std::string> const missingTwice{"<not localized - Missing Import Location>",
                                                "<not localized - Missing Import Location>"};
    struct Case {
        char const* name;
        std::string aliased; // the folder the alias was made of
        int answer;
        std::size_t queued;
        std::vector<std::string> titles;
        bool adopted; // else the missing folder stays stored
    };
    Case const cases[] = {
        {"Look: the alias's folder adopted and stored", found.path(), LumoAlertDefaultReturn, 1,
         {"<not localized - Missing Import Location>"}, true},
        {"Don't Look: the missing alert and the Preferences", found.path(), LumoAlertAlternateReturn, 0, missingTwice,
         false},
        {"Look: the alias's folder is in the Trash, not adopted", trashed, LumoAlertDefaultReturn, 0, missingTwice,
         false},
        {"Look: the alias's folder is gone", vanished, LumoAlertDefaultReturn, 0, missingTwice, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The alias names the folder; the path stored is gone.
        fs::create_directories(c.aliased);
        // Stores the path together with an alias, so the folder has to exist at this moment. For
        // the vanished case it is deleted only afterwards.
        LumoDefaults::sharedDefaults().setImportDirectory(c.aliased);
        ASSERT_TRUE(LumoDefaults::sharedDefaults().importDirectoryAlias());
        if (c.aliased == vanished)
            fs::remove(vanished);
        // Written straight to the defaults so that only the path changes. Going through
        // setImportDirectory again would replace the alias as well. It also undoes the adoption
        // made by the first case.
        defaults.setObject(Value(media.path() + "/gone"), "ImportDirectory");
        delegate.preferencesTabsShown.clear();
        std::shared_ptr<BlockingItem> const held = holdWorker(*m.source);
        InstalledAlerts const installed;
        // One scripted reply, for the offer to look. The second alert, where there is one, finds
        // the queue empty.
        installed.alerts->answers = {c.answer};
        std::vector<std::shared_ptr<LumoImportWorkItem>> const items = category.importClips({clip}, 1);
        EXPECT_EQ(items.size(), c.queued);
        EXPECT_EQ(installed.alerts->titles(), c.titles);
        if (!installed.alerts->shown.empty()) {
            EXPECT_EQ(installed.alerts->shown.front().defaultButton, "<not localized - Look>");
            EXPECT_EQ(installed.alerts->shown.front().alternateButton, "<not localized - Don't Look>");
        }
        // Only an adopted folder replaces the stored path. After a fruitless search the missing
        // path stays as it was, and the alias's folder in the Trash is not stored.
        EXPECT_EQ(LumoDefaults::sharedDefaults().importDirectory(), c.adopted ? c.aliased : media.path() + "/gone");
        EXPECT_EQ(delegate.preferencesTabsShown, c.adopted ? std::vector<int>{} : std::vector<int>{2});
        // The vanished folder cannot be iterated, so its parent is searched instead. That parent
        // is also the folder adopted in the first case, so the count of 0 relies on that case's
        // placeholder having been removed at the end of its round.
        EXPECT_EQ(placeholdersIn(c.aliased == vanished ? found.path() : c.aliased).size(), c.queued);
        m.source->worker()->cancelAllWorkItemsOfClass(nullptr);
        held->release();
        m.source->stopWorkerAndWait();
        for (auto const& item : items)
            fs::remove(item->importedFilePlaceholderPath());
    }

    // An import folder that is there but in the Trash is refused at once.
    LumoDefaults::sharedDefaults().setImportDirectory(trashed);
    delegate.preferencesTabsShown.clear();
    {
        InstalledAlerts const installed;
        EXPECT_TRUE(category.importClips({clip}, 1).empty());
        EXPECT_EQ(installed.alerts->titles(), (std::vector<std::string>{"<not localized - Invalid Import Location>"}));
        ASSERT_EQ(installed.alerts->shown.size(), 1u);
        EXPECT_EQ(installed.alerts->shown.front().informativeText,
                  "<not localized - The clip import directory is in the Trash. <not localized - Please select a new "
                  "location in the Preferences window.>>");
        EXPECT_EQ(delegate.preferencesTabsShown, (std::vector<int>{2}));
        EXPECT_EQ(m.source->countWorkItems(), 0);
        EXPECT_TRUE(placeholdersIn(trashed).empty());
    }
}
