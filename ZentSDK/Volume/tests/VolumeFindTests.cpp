// Listing a mounted volume: wildcard patterns over the virtual tree and into
// General, the order and resumption of a listing, the records of every kind
// of entry against the file system, clip records, patterns refused, and a
// failure inside a subtree.
#include "MountedDisc.h"

#include "TestSupport/Command.h"
#include "ZentSDK/SDKCommon/SDKPath.h"
#include "ZentSDK/SDKCommon/SDKTimeStamp.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/VFS/RealFinder.h"
#include "ZentSDK/VFS/VFSFinder.h"
#include "ZentSDK/Volume/Finder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

using namespace ZENTCORE;
using namespace ZENTCORE::VFS;

namespace {

std::string nameOf(_ZENT_FIND_DATA const& record)
{
    return util::narrow(std::wstring(record.name));
}

// Every record of a search, to its end.
std::vector<_ZENT_FIND_DATA> listAll(FileStructureManager& volume, std::wstring const& pattern)
{
    std::vector<_ZENT_FIND_DATA> records;
    _ZENT_FIND_DATA record;
    std::shared_ptr<FSM::Finder> finder;
    try {
        finder = volume.FindFirstFile(pattern, &record);
    } catch (VFSNotFound const&) {
        return records;
    }
    records.push_back(record);
    for (;;) {
        try {
            finder->Find(&record);
        } catch (VFSNotFound const&) {
            break;
        }
        records.push_back(record);
    }
    finder->Close();
    return records;
}

std::vector<std::string> namesOf(std::vector<_ZENT_FIND_DATA> const& records)
{
    std::vector<std::string> names;
    for (auto const& record : records)
        names.push_back(nameOf(record));
    return names;
}

std::string stampText(_ZENT_TIMESTAMP const& stamp)
{
    return std::to_string(NS_TIMESTAMP::secondsSince1970(stamp));
}

// "size mode ctime atime mtime" as stat prints them, from the record: the
// mode only as "owner may write or not".
std::string recordAsStat(_ZENT_FIND_DATA const& record)
{
    return std::to_string(record.size) + " " + ((record.attributes & _ZENT_ATTRIBUTE_READONLY) ? "r" : "w") + " " +
           stampText(record.creationTime) + " " + stampText(record.lastAccessTime) + " " +
           stampText(record.lastWriteTime);
}

std::string statOf(std::string const& path)
{
    CommandOutput const out = runCommand("stat -L -c '%s %a %Z %X %Y' '" + path + "'");
    EXPECT_EQ(out.status, 0) << path;
    std::vector<std::string> fields = splitText(out.lines.at(0), ' ');
    fields[1] = (std::stoi(fields[1], nullptr, 8) & 0200) ? "w" : "r";
    return fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3] + " " + fields[4];
}

std::string inDisc(MountedDisc const& disc, std::string const& relative)
{
    return util::narrow(disc.disc.root) + relative;
}

// The three-clip disc with General files and an empty Edit folder variant.
DiscVolumeSpec listingDisc(bool editlists)
{
    DiscVolumeSpec spec = threeClipDisc(true);
    if (!editlists)
        spec.editlists.clear();
    spec.clips[0].proxyFile = proxyFixture();
    spec.general = {{"sub/file.txt", "twelve bytes"}, {"top.txt", "x"}};
    return spec;
}

} // namespace

TEST(VolumeFind, PatternsOverTheTree)
{
    MountedDisc const disc(listingDisc(false));
    auto const canonical = disc.mount(1);
    auto const arbitrary = disc.mount(2);
    struct Case {
        FileStructureManager* volume;
        std::wstring pattern;
        std::vector<std::string> names;
    } const cases[] = {
        // The root once, in listing order; no ALIAS.XML in canonical naming.
        {canonical.get(), L"*", {"Clip", "DISCMETA.XML", "Edit", "General", "INDEX.XML", "MEDIAPRO.XML", "Sub"}},
        {arbitrary.get(), L"/*",
         {"ALIAS.XML", "Clip", "DISCMETA.XML", "Edit", "General", "INDEX.XML", "MEDIAPRO.XML", "Sub"}},
        // Clip files only, each under its own name, whatever the case.
        {canonical.get(), L"Clip/*.MXF", {"C0001.MXF", "C0002.MXF", "C0003.MXF"}},
        {arbitrary.get(), L"clip/*.mxf", {"C0002.MXF", "Harbour.MXF", "Night.MXF"}},
        {arbitrary.get(), L"Clip\\*M01.XML", {"HarbourM01.XML", "NightM01.XML"}},
        // "?" is one character but not a dot.
        {canonical.get(), L"Clip/C000?.MXF", {"C0001.MXF", "C0002.MXF", "C0003.MXF"}},
        {canonical.get(), L"Clip/C0001?MXF", {}},
        // Other metacharacters stand for themselves.
        {canonical.get(), L"Clip/C000[12].MXF", {}},
        {canonical.get(), L"Clip/C0001.MX+", {}},
        // A trailing delimiter: the folder's own record.
        {canonical.get(), L"Clip/", {"Clip"}},
        // Clip, Edit (empty: passed over), General's own entries, Sub (the
        // one clip whose proxy file is there).
        {canonical.get(), L"*/*",
         {"C0001.MXF", "C0001M01.XML", "C0002.MXF", "C0003.MXF", "C0003M01.XML", "sub", "top.txt", "C0001S01.MXF"}},
        // General's entries match as the tree's do, at every level.
        {canonical.get(), L"General/*", {"sub", "top.txt"}},
        {canonical.get(), L"General/TOP.TXT", {"top.txt"}},
        {canonical.get(), L"General/*/*.txt", {"file.txt"}},
        {arbitrary.get(), L"*/s*/*", {"file.txt"}},
        {canonical.get(), L"General/missing.txt", {}},
        {canonical.get(), L"General/top.txt/x", {}},
        {canonical.get(), L"Nothing*", {}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(namesOf(listAll(*c.volume, c.pattern)), c.names) << util::narrow(c.pattern);
}

TEST(VolumeFind, PatternsRefused)
{
    MountedDisc const disc(listingDisc(false));
    auto const volume = disc.mount(2);
    std::string const place = placeOf("Finder.cpp");
    struct Case {
        std::wstring pattern;
        char const* text;
    } const cases[] = {
        {L"", "no search criteria"},
        {L"/", "no valid search criteria"},
        {L"Clip//x", "invalid search criteria"},
        {L"General/../../canary", "invalid search criteria"},
        {L"General/./x", "invalid search criteria"},
        {L"General//x", "invalid search criteria"},
        {L"General\\..\\..\\canary", "invalid search criteria"},
        {L"Clip/../General/x", "invalid search criteria"},
        {L"..", "invalid search criteria"},
    };
    for (auto const& c : cases) {
        _ZENT_FIND_DATA record;
        SDKFailure const failure = sdkFailure([&] { volume->FindFirstFile(c.pattern, &record); });
        EXPECT_EQ(failure.code, -5) << util::narrow(c.pattern);
        EXPECT_NE(failure.text.find(c.text), std::string::npos) << failure.text;
        EXPECT_TRUE(failure.place.starts_with(place)) << failure.place;
    }
    EXPECT_EQ(volume->openFinderCount(), 0u);
}

TEST(VolumeFind, ExpressionsOfPatternComponents)
{
    EXPECT_EQ(VFSFinder::criterion2RegEx(L"C000?.MXF"), L"C000[^\\.]\\.MXF");
    EXPECT_EQ(VFSFinder::criterion2RegEx(L"*a$()[]{}+-^|"), L".*a\\$\\(\\)\\[\\]\\{\\}\\+\\-\\^\\|");
    // A run of asterisks is one.
    EXPECT_EQ(VFSFinder::criterion2RegEx(L"a***b**"), L"a.*b.*");
}

TEST(VolumeFind, AFindThatMatchesNothingRegistersNothingAndEndsWithNotFound)
{
    MountedDisc const disc(listingDisc(false));
    auto const volume = disc.mount(1);
    _ZENT_FIND_DATA record;
    EXPECT_THROW(volume->FindFirstFile(L"Nothing", &record), VFSNotFound);
    EXPECT_EQ(volume->openFinderCount(), 0u);

    auto const finder = volume->FindFirstFile(L"*", &record);
    EXPECT_EQ(volume->openFinderCount(), 1u);
    for (int i = 0; i < 6; ++i)
        finder->Find(&record);
    EXPECT_EQ(nameOf(record), "Sub");
    EXPECT_THROW(finder->Find(&record), VFSNotFound);
    EXPECT_THROW(finder->Find(&record), VFSNotFound);
    finder->Close();
    EXPECT_EQ(volume->openFinderCount(), 0u);
}

// Entries inserted and erased between two calls: nothing after the last
// name is repeated or skipped.
TEST(VolumeFind, ResumesAfterTheLastNameWhenTheDirectoryChanged)
{
    MountedDisc const disc(listingDisc(false));
    auto const volume = disc.mount(1);
    auto const root = volume->getRoot();
    auto const folder = root->insert(L"Extra", L"/MIDUN", VFS_EDIT_DIRECTORY);
    for (wchar_t const* name : {L"b", L"d", L"f", L"h"})
        folder->insert(name, L"/MIDUN/INDEX.XML", VFS_INDEX_FILE);

    _ZENT_FIND_DATA record;
    auto const finder = volume->FindFirstFile(L"Extra/*", &record);
    EXPECT_EQ(nameOf(record), "b");
    finder->Find(&record);
    EXPECT_EQ(nameOf(record), "d");
    folder->insert(L"a", L"/MIDUN/INDEX.XML", VFS_INDEX_FILE); // before: not listed
    folder->insert(L"e", L"/MIDUN/INDEX.XML", VFS_INDEX_FILE); // after: listed
    folder->erase(L"d", 1);                                     // the last name gone
    folder->erase(L"f", 1);                                     // one after it gone
    std::vector<std::string> rest;
    for (;;) {
        try {
            finder->Find(&record);
        } catch (VFSNotFound const&) {
            break;
        }
        rest.push_back(nameOf(record));
    }
    EXPECT_EQ(rest, (std::vector<std::string>{"e", "h"}));
}

TEST(VolumeFind, RecordsAgainstTheFileSystem)
{
    MountedDisc const disc(listingDisc(true));
    auto const volume = disc.mount(2);
    // The disc's documents are written read-only by the camera; one made so.
    std::filesystem::permissions(inDisc(disc, "/MIDUN/DISCMETA.XML"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);

    struct Case {
        std::wstring pattern;
        std::string path;
        std::uint32_t extra; // attribute bits beyond the file system's
    } const cases[] = {
        {L"INDEX.XML", "/MIDUN/INDEX.XML", _ZENT_ATTRIBUTE_READONLY},
        {L"DISCMETA.XML", "/MIDUN/DISCMETA.XML", 0},
        {L"ALIAS.XML", "/MIDUN/ALIAS.XML", 0},
        {L"Clip/HarbourM01.XML", "/MIDUN/CLPR/C0001/C0001M01.XML", 0},
        {L"Sub/HarbourS01.MXF", "/MIDUN/CLPR/C0001/C0001S01.MXF", _ZENT_ATTRIBUTE_READONLY},
        {L"Edit/Cut.SMI", "/MIDUN/EDTR/E0001/E0001E01.SMI", 0},
        {L"General", "/General", 0},
        {L"General/sub/file.txt", "/General/sub/file.txt", 0},
        // The tree's folders alike: virtual and, as the volume, read-only.
        {L"Clip", "/MIDUN/CLPR", _ZENT_ATTRIBUTE_VIRTUAL | _ZENT_ATTRIBUTE_READONLY},
        {L"Sub", "/MIDUN/CLPR", _ZENT_ATTRIBUTE_VIRTUAL | _ZENT_ATTRIBUTE_READONLY},
        {L"Edit", "/MIDUN/EDTR", _ZENT_ATTRIBUTE_VIRTUAL | _ZENT_ATTRIBUTE_READONLY},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(util::narrow(c.pattern));
        auto const records = listAll(*volume, c.pattern);
        ASSERT_EQ(records.size(), 1u);
        _ZENT_FIND_DATA const& record = records[0];
        std::string expected = statOf(inDisc(disc, c.path));
        if (c.extra & _ZENT_ATTRIBUTE_READONLY)
            expected.replace(expected.find(' ') + 1, 1, "r");
        EXPECT_EQ(recordAsStat(record), expected);
        std::uint32_t const fsReadOnly = expected.find(" r ") != std::string::npos ? _ZENT_ATTRIBUTE_READONLY : 0;
        EXPECT_EQ(record.attributes, fsReadOnly | c.extra);
        for (_ZENT_TIMESTAMP const* stamp : {&record.creationTime, &record.lastAccessTime, &record.lastWriteTime}) {
            EXPECT_EQ(stamp->timeZone, 0);
            EXPECT_EQ(stamp->milliseconds, 0);
        }
    }

    // Generated: the document's own size, virtual and read-only.
    auto const profile = listAll(*volume, L"MEDIAPRO.XML").at(0);
    EXPECT_EQ(std::uint64_t{profile.size}, volume->getMediaProfileBytes()->size());
    EXPECT_EQ(profile.attributes, _ZENT_ATTRIBUTE_VIRTUAL | _ZENT_ATTRIBUTE_READONLY);
    DiscVolumeSpec noAliasList = listingDisc(false);
    noAliasList.aliasList = false;
    MountedDisc const withoutAliases(noAliasList);
    auto const generated = withoutAliases.mount(2);
    auto const aliasList = listAll(*generated, L"ALIAS.XML").at(0);
    EXPECT_EQ(std::uint64_t{aliasList.size}, generated->getAliasListSize());
    EXPECT_EQ(aliasList.attributes, _ZENT_ATTRIBUTE_VIRTUAL | _ZENT_ATTRIBUTE_READONLY);
    // Its times are those of INDEX.XML.
    auto const times = [](std::string const& text) { return splitText(text, ' ').at(2) + splitText(text, ' ').at(4); };
    EXPECT_EQ(times(recordAsStat(aliasList)), times(statOf(inDisc(withoutAliases, "/MIDUN/INDEX.XML"))));
}

TEST(VolumeFind, StampsAreCalendarValuesInUTC)
{
    TemporaryFolder folder;
    std::string const file = folder.write("f", std::string("x"));
    ASSERT_EQ(runCommand("touch -m -d '2008-01-05 10:20:30 UTC' '" + file + "'").status, 0);
    struct stat status;
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    _ZENT_TIMESTAMP stamp{};
    time2ts(status.st_mtime, stamp);
    EXPECT_EQ(stamp.timeZone, 0);
    EXPECT_EQ(stamp.year, 2008);
    EXPECT_EQ(stamp.month, 1);
    EXPECT_EQ(stamp.day, 5);
    EXPECT_EQ(stamp.hour, 10);
    EXPECT_EQ(stamp.minute, 20);
    EXPECT_EQ(stamp.second, 30);
    EXPECT_EQ(stamp.milliseconds, 0);
}

TEST(VolumeFind, ALongAliasGivesWholeNames)
{
    DiscVolumeSpec spec = listingDisc(false);
    spec.clips[0].alias = std::wstring(56, L'a');
    MountedDisc const disc(spec);
    auto const volume = disc.mount(2);
    auto const names = namesOf(listAll(*volume, L"Sub/a*"));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], std::string(56, 'a') + "S01.MXF");
    EXPECT_EQ(names[0].size(), 63u);

    // Wildcards that would make the matcher backtrack without end: a long
    // run is one, and many between literals are refused once the matcher's
    // bound on its work is reached.
    EXPECT_EQ(namesOf(listAll(*volume, L"Sub/a" + std::wstring(5000, L'*') + L"S01.MXF")), names);
    std::wstring many = L"Sub/";
    for (int i = 0; i < 40; ++i)
        many += L"*a";
    many += L"*Z";
    _ZENT_FIND_DATA record;
    SDKFailure const failure = sdkFailure([&] {
        try {
            volume->FindFirstFile(many, &record);
        } catch (VFSNotFound const&) {
        }
    });
    EXPECT_EQ(failure.code, -5);
    EXPECT_NE(failure.text.find("invalid search criteria"), std::string::npos) << failure.text;
}

// A clip's channel count is the index document's word, checked against its
// audio files only when the clip opens: a listing looks at no more channels
// than the clip has audio files, however many the count claims.
TEST(VolumeFind, AClipsRecordLooksOnlyAtTheAudioFilesItHas)
{
    MountedDisc const disc(listingDisc(false));
    std::ifstream in(disc.disc.indexPath, std::ios::binary);
    std::string index((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t const clip = index.find("<clip clipId=\"C0002\"");
    ASSERT_NE(clip, std::string::npos);
    std::size_t const ch = index.find(" ch=\"", clip) + 5;
    index.replace(ch, index.find('"', ch) - ch, "4294967295");
    std::ofstream(disc.disc.indexPath, std::ios::binary | std::ios::trunc) << index;
    auto const volume = disc.mount(1);
    EXPECT_EQ(namesOf(listAll(*volume, L"Clip/C0002.MXF")), std::vector<std::string>{"C0002.MXF"});
}

// A node the test adds under Clip with no INDEX.XML entry fails its record;
// the listing stops there once and goes on after it, at the leaf and one
// level up.
TEST(VolumeFind, ASubtreesFailureLeavesTheFindAndTheNextGoesOn)
{
    MountedDisc const disc(listingDisc(false));
    for (std::wstring const pattern : {L"Clip/*.MXF", L"*/*"}) {
        SCOPED_TRACE(util::narrow(pattern));
        auto const volume = disc.mount(1);
        volume->getRoot()->find(L"Clip", 1)->insert(L"C0009.MXF", PATH::DrelClipDirPath(L"", L"C0009"), VFS_CLIP);
        _ZENT_FIND_DATA record;
        auto const finder = volume->FindFirstFile(pattern, &record);
        std::vector<std::string> names{nameOf(record)};
        int failures = 0;
        for (;;) {
            try {
                finder->Find(&record);
            } catch (VFSNotFound const&) {
                break;
            } catch (SDKException const&) {
                names.push_back("(failed)");
                ++failures;
                continue;
            }
            names.push_back(nameOf(record));
        }
        EXPECT_EQ(failures, 1);
        std::vector<std::string> expected{"C0001.MXF", "C0002.MXF", "C0003.MXF", "(failed)"};
        if (pattern == L"*/*")
            expected = {"C0001.MXF", "C0001M01.XML", "C0002.MXF", "C0003.MXF", "C0003M01.XML", "(failed)", "sub",
                        "top.txt", "C0001S01.MXF"};
        EXPECT_EQ(names, expected);
    }
}

TEST(VolumeFind, ASearchWhoseVolumeIsGoneEnds)
{
    MountedDisc const disc(listingDisc(false));
    auto volume = disc.mount(1);
    _ZENT_FIND_DATA record;
    auto const finder = volume->FindFirstFile(L"*", &record);
    volume->Close();
    volume.reset();
    EXPECT_THROW(finder->Find(&record), VFSNotFound);
    finder->Close();
}

TEST(VolumeFind, Attributes)
{
    MountedDisc const disc(listingDisc(false));
    auto const volume = disc.mount(2);
    std::string const place = placeOf("FileStructureManager.cpp");
    std::uint32_t attributes = 7;
    SDKFailure failure;
    for (wchar_t const* folder : {L"Clip", L"Edit", L"Sub"}) {
        volume->GetFileAttributes(folder, &attributes);
        EXPECT_EQ(attributes, _ZENT_ATTRIBUTE_VIRTUAL | _ZENT_ATTRIBUTE_READONLY) << util::narrow(folder);
    }
    volume->GetFileAttributes(L"/Sub/HarbourS01.MXF", &attributes);
    EXPECT_EQ(attributes, _ZENT_ATTRIBUTE_READONLY);
    // An absent General file is not found like any other name.
    failure = sdkFailure([&] { volume->GetFileAttributes(L"General/missing.txt", &attributes); });
    EXPECT_EQ(failure.code, -5);

    failure = sdkFailure([&] { volume->GetFileAttributes(L"Clip/Missing.MXF", &attributes); });
    EXPECT_EQ(failure.code, -5);
    EXPECT_NE(failure.text.find("(Clip/Missing.MXF not found)"), std::string::npos) << failure.text;
    EXPECT_TRUE(failure.place.starts_with(place));
    failure = sdkFailure([&] { volume->GetFileAttributes(L"Clip", nullptr); });
    EXPECT_EQ(failure.code, -1);
    EXPECT_TRUE(failure.place.starts_with(place));
    EXPECT_EQ(sdkFailure([&] { volume->GetFileAttributes(L"", &attributes); }).code, -5);
    EXPECT_EQ(volume->openFinderCount(), 0u);
}
