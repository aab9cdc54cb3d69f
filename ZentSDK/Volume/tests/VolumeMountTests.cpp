// Mounting disc folders: the virtual tree in both naming modes, with and
// without the disc's alias list, the lookup of nodes by path, name
// conflicts, aliases that may not become names, damaged documents, the
// volume's registries and its refusals.
#include "MountedDisc.h"

#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/VFS/VFSUtils.h"
#include "ZentSDK/Volume/VolumeHandle.h"
#include "ZentSDK/XML/DiscMetaManager.h"
#include "ZentSDK/XML/IndexFileManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace ZENTCORE;
using namespace ZENTCORE::VFS;

namespace {

// Failure places are compared with this as a prefix, so the refusal checks in LabelAndRefusals pin
// the throwing header and not the position within it.
std::string const volumePlace = placeOf("FileStructureManager.h");

// An empty list gives an empty vector and not a null pointer; findVFSNode then answers with the
// root, as the last case of FindingNodesByPath expects.
std::shared_ptr<std::vector<std::wstring>> tokens(std::initializer_list<std::wstring> names)
{
    return std::make_shared<std::vector<std::wstring>>(names);
}

// Everything a mounted volume shows as names, in both modes, and the bytes
// of its generated documents.
std::string allNames(FileStructureManager const& volume)
{
    // The dump covers both name columns of the tree. The profile is appended because it carries
    // names of its own, so one search of the result shows that a refused alias leaked into
    // neither.
    std::string const dump = dumpTree(volume);
    auto const& bytes = *volume.getMediaProfileBytes();
    return dump + std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(VolumeMount, TreeInBothNamingModesWithAndWithoutTheDiscsAliasList)
{
    // Each row of a tree is the canonical name, a bar, the arbitrary name, the path on the disc
    // and the node's number, indented two spaces a level. The root has two empty names, so its row
    // starts with the bar.
    struct Case {
        bool aliasList;
        std::uint32_t mode;
        char const* tree;
    } const cases[] = {
        // Sub lists the one clip whose proxy file is there.
        {true, 1,
         "| /MIDUN 1\n"
         "  Clip|Clip /MIDUN/CLPR 2\n"
         "    C0001.MXF|Harbour.MXF /MIDUN/CLPR/C0001 11\n"
         "    C0001M01.XML|HarbourM01.XML /MIDUN/CLPR/C0001/C0001M01.XML 12\n"
         "    C0002.MXF|C0002.MXF /MIDUN/CLPR/C0002 11\n"
         "    C0003.MXF|Night.MXF /MIDUN/CLPR/C0003 11\n"
         "    C0003M01.XML|NightM01.XML /MIDUN/CLPR/C0003/C0003M01.XML 12\n"
         "  DISCMETA.XML|DISCMETA.XML /MIDUN/DISCMETA.XML 7\n"
         "  Edit|Edit /MIDUN/EDTR 3\n"
         "    E0001E01.SMI|Cut.SMI /MIDUN/EDTR/E0001/E0001E01.SMI 13\n"
         "    E0001M01.XML|CutM01.XML /MIDUN/EDTR/E0001/E0001M01.XML 14\n"
         "    E0002E01.SMI|E0002E01.SMI /MIDUN/EDTR/E0002/E0002E01.SMI 13\n"
         "    E0002M01.XML|E0002M01.XML /MIDUN/EDTR/E0002/E0002M01.XML 14\n"
         "  General|General /General 5\n"
         "  INDEX.XML|INDEX.XML /MIDUN/INDEX.XML 6\n"
         "  MEDIAPRO.XML|MEDIAPRO.XML /MIDUN/INDEX.XML 10\n"
         "  Sub|Sub /MIDUN/CLPR 4\n"
         "    C0001S01.MXF|HarbourS01.MXF /MIDUN/CLPR/C0001/C0001S01.MXF 15\n"},
        {true, 2,
         "| /MIDUN 1\n"
         "  ALIAS.XML|ALIAS.XML /MIDUN/ALIAS.XML 8\n"
         "  Clip|Clip /MIDUN/CLPR 2\n"
         "    C0002.MXF|C0002.MXF /MIDUN/CLPR/C0002 11\n"
         "    C0001.MXF|Harbour.MXF /MIDUN/CLPR/C0001 11\n"
         "    C0001M01.XML|HarbourM01.XML /MIDUN/CLPR/C0001/C0001M01.XML 12\n"
         "    C0003.MXF|Night.MXF /MIDUN/CLPR/C0003 11\n"
         "    C0003M01.XML|NightM01.XML /MIDUN/CLPR/C0003/C0003M01.XML 12\n"
         "  DISCMETA.XML|DISCMETA.XML /MIDUN/DISCMETA.XML 7\n"
         "  Edit|Edit /MIDUN/EDTR 3\n"
         "    E0001E01.SMI|Cut.SMI /MIDUN/EDTR/E0001/E0001E01.SMI 13\n"
         "    E0001M01.XML|CutM01.XML /MIDUN/EDTR/E0001/E0001M01.XML 14\n"
         "    E0002E01.SMI|E0002E01.SMI /MIDUN/EDTR/E0002/E0002E01.SMI 13\n"
         "    E0002M01.XML|E0002M01.XML /MIDUN/EDTR/E0002/E0002M01.XML 14\n"
         "  General|General /General 5\n"
         "  INDEX.XML|INDEX.XML /MIDUN/INDEX.XML 6\n"
         "  MEDIAPRO.XML|MEDIAPRO.XML /MIDUN/INDEX.XML 10\n"
         "  Sub|Sub /MIDUN/CLPR 4\n"
         "    C0001S01.MXF|HarbourS01.MXF /MIDUN/CLPR/C0001/C0001S01.MXF 15\n"},
        {false, 1,
         "| /MIDUN 1\n"
         "  Clip|Clip /MIDUN/CLPR 2\n"
         "    C0001.MXF|C0001.MXF /MIDUN/CLPR/C0001 11\n"
         "    C0001M01.XML|C0001M01.XML /MIDUN/CLPR/C0001/C0001M01.XML 12\n"
         "    C0002.MXF|C0002.MXF /MIDUN/CLPR/C0002 11\n"
         "    C0003.MXF|C0003.MXF /MIDUN/CLPR/C0003 11\n"
         "    C0003M01.XML|C0003M01.XML /MIDUN/CLPR/C0003/C0003M01.XML 12\n"
         "  DISCMETA.XML|DISCMETA.XML /MIDUN/DISCMETA.XML 7\n"
         "  Edit|Edit /MIDUN/EDTR 3\n"
         "    E0001E01.SMI|E0001E01.SMI /MIDUN/EDTR/E0001/E0001E01.SMI 13\n"
         "    E0001M01.XML|E0001M01.XML /MIDUN/EDTR/E0001/E0001M01.XML 14\n"
         "    E0002E01.SMI|E0002E01.SMI /MIDUN/EDTR/E0002/E0002E01.SMI 13\n"
         "    E0002M01.XML|E0002M01.XML /MIDUN/EDTR/E0002/E0002M01.XML 14\n"
         "  General|General /General 5\n"
         "  INDEX.XML|INDEX.XML /MIDUN/INDEX.XML 6\n"
         "  MEDIAPRO.XML|MEDIAPRO.XML /MIDUN/INDEX.XML 10\n"
         "  Sub|Sub /MIDUN/CLPR 4\n"
         "    C0001S01.MXF|C0001S01.MXF /MIDUN/CLPR/C0001/C0001S01.MXF 15\n"},
        // Without the disc's list the generated one stands in, over INDEX.XML.
        {false, 2,
         "| /MIDUN 1\n"
         "  ALIAS.XML|ALIAS.XML /MIDUN/INDEX.XML 9\n"
         "  Clip|Clip /MIDUN/CLPR 2\n"
         "    C0001.MXF|C0001.MXF /MIDUN/CLPR/C0001 11\n"
         "    C0001M01.XML|C0001M01.XML /MIDUN/CLPR/C0001/C0001M01.XML 12\n"
         "    C0002.MXF|C0002.MXF /MIDUN/CLPR/C0002 11\n"
         "    C0003.MXF|C0003.MXF /MIDUN/CLPR/C0003 11\n"
         "    C0003M01.XML|C0003M01.XML /MIDUN/CLPR/C0003/C0003M01.XML 12\n"
         "  DISCMETA.XML|DISCMETA.XML /MIDUN/DISCMETA.XML 7\n"
         "  Edit|Edit /MIDUN/EDTR 3\n"
         "    E0001E01.SMI|E0001E01.SMI /MIDUN/EDTR/E0001/E0001E01.SMI 13\n"
         "    E0001M01.XML|E0001M01.XML /MIDUN/EDTR/E0001/E0001M01.XML 14\n"
         "    E0002E01.SMI|E0002E01.SMI /MIDUN/EDTR/E0002/E0002E01.SMI 13\n"
         "    E0002M01.XML|E0002M01.XML /MIDUN/EDTR/E0002/E0002M01.XML 14\n"
         "  General|General /General 5\n"
         "  INDEX.XML|INDEX.XML /MIDUN/INDEX.XML 6\n"
         "  MEDIAPRO.XML|MEDIAPRO.XML /MIDUN/INDEX.XML 10\n"
         "  Sub|Sub /MIDUN/CLPR 4\n"
         "    C0001S01.MXF|C0001S01.MXF /MIDUN/CLPR/C0001/C0001S01.MXF 15\n"},
    };
    // Each disc is made once and mounted by two of the cases, so the second mount also shows that
    // the first left the disc's folder usable.
    MountedDisc const withList(threeClipDisc(true));
    MountedDisc const withoutList(threeClipDisc(false));
    for (Case const& c : cases) {
        MountedDisc const& disc = c.aliasList ? withList : withoutList;
        auto const volume = disc.mount(c.mode);
        std::string const label = std::string(c.aliasList ? "with" : "without") + " list, mode " +
                                  std::to_string(c.mode);
        EXPECT_EQ(dumpTree(*volume), c.tree) << label;
        EXPECT_EQ(volume->IsRealAlias(), c.aliasList) << label;
        EXPECT_EQ(volume->getNamingMode(), c.mode) << label;
        // Modes 1 and 2 leave the top bit clear, so the data-item mode reads as zero.
        EXPECT_EQ(volume->getDataItemMode(), 0u) << label;
        EXPECT_EQ(volume->getRoot()->getBasePath(), disc.disc.root) << label;
        // The root must lead back to the very object that mount() returned, as shared pointers are
        // equal only when they hold the same address.
        EXPECT_EQ(volume->getRoot()->getVolume(), volume) << label;
        // The generated list is made in both modes, and only when the disc has
        // none.
        EXPECT_EQ(volume->getAliasListSize() == 0, c.aliasList) << label;
        EXPECT_GT(volume->getMediaProfileSize(), 0u) << label;
        // C0001 has a C0001M01.XML in the trees above and C0002 has none; the question is asked
        // with the canonical id even when the volume shows aliases.
        EXPECT_TRUE(volume->testNRTMetadata(L"C0001")) << label;
        EXPECT_FALSE(volume->testNRTMetadata(L"C0002")) << label;
    }
}

TEST(VolumeMount, DiscWithoutMaterialsAndDataItemMode)
{
    // A default spec has no clips, edit lists or general files, so Clip, Edit and Sub must still
    // appear, as empty folders.
    MountedDisc const disc(DiscVolumeSpec{});
    auto const canonical = disc.mount(1);
    EXPECT_EQ(dumpTree(*canonical), "| /MIDUN 1\n"
                                    "  Clip|Clip /MIDUN/CLPR 2\n"
                                    "  DISCMETA.XML|DISCMETA.XML /MIDUN/DISCMETA.XML 7\n"
                                    "  Edit|Edit /MIDUN/EDTR 3\n"
                                    "  General|General /General 5\n"
                                    "  INDEX.XML|INDEX.XML /MIDUN/INDEX.XML 6\n"
                                    "  MEDIAPRO.XML|MEDIAPRO.XML /MIDUN/INDEX.XML 10\n"
                                    "  Sub|Sub /MIDUN/CLPR 4\n");
    // Data-item mode is kept beside the naming mode; bits 3 to 30 are dropped.
    auto const dataItems = disc.mount(0x80000002u | 0x7FFFFFF8u);
    // The two operands join to 0xFFFFFFFA: its low three bits are 010, which gives naming mode 2,
    // and its top bit gives 0x80000000 as the data-item mode.
    EXPECT_EQ(dataItems->getNamingMode(), 2u);
    EXPECT_EQ(dataItems->getDataItemMode(), 0x80000000u);
    // Mounting the same folder twice registers two volumes, one for each call, instead of sharing
    // the first.
    EXPECT_EQ(disc.manager->size(), 2u);
}

// The test support's whole disc: a clip with essence (the clip reader's
// family) beside one of documents only, a proxy, files under General.
TEST(VolumeMount, ClipWithEssenceBesideAClipOfDocuments)
{
    DiscVolumeSpec spec;
    spec.aliasList = true;
    DiscVolumeClip real;
    real.id = L"C0001";
    real.alias = L"Real";
    real.essence = discClipFixtureSpec("hd_2997_2ch", FIXTURE_DIR);
    real.proxyFile = proxyFixture();
    // This clip gets no alias and no essence, so its id has to serve as its arbitrary name in the
    // listing and in the profile.
    DiscVolumeClip paper;
    paper.id = L"C0002";
    spec.clips = {real, paper};
    spec.general = {{"sub/notes.txt", "notes"}};
    MountedDisc const disc(spec);
    ASSERT_EQ(disc.disc.essenceClips.size(), 1u);
    DiscClip const& clip = disc.disc.essenceClips[0];

    auto const volume = disc.mount(2);
    auto const clips = volume->getRoot()->find(L"Clip", 2);
    std::vector<std::wstring> names;
    for (auto const& node : clips->getSortedEntries(2))
        names.push_back(node->getArbitraryName());
    // The order is that of the arbitrary names: C0002 comes before Real although C0001, the clip
    // called Real, has the lower id.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"C0002.MXF", L"C0002M01.XML", L"Real.MXF", L"RealM01.XML"}));
    // The duration in the index must be the one of the essence that was put on the disc, so the
    // two cannot drift apart in the test support.
    EXPECT_EQ(volume->getIndexFileManager()->getClipDur(L"C0001"), clip.duration);
    // The index keeps canonical ids in its own order; the alias Real must not show up here.
    EXPECT_EQ(volume->getIndexFileManager()->getClipIds(), (std::vector<std::wstring>{L"C0001", L"C0002"}));
    EXPECT_TRUE(std::filesystem::exists(clip.videoPath));
    std::string const proxy = util::narrow(disc.disc.root) + "/MIDUN/CLPR/C0001/C0001S01.MXF";
    // Compares sizes only, which is enough to tell the copied proxy from an empty or cut file.
    EXPECT_EQ(std::filesystem::file_size(proxy), std::filesystem::file_size(proxyFixture()));
    EXPECT_TRUE(std::filesystem::exists(util::narrow(disc.disc.root) + "/General/sub/notes.txt"));
    std::string const profile(volume->getMediaProfileBytes()->begin(), volume->getMediaProfileBytes()->end());
    // In mode 2 the profile's uri is built from the arbitrary name, so that a path read from it
    // can be found in this volume's tree. The clip without an alias keeps its id there.
    EXPECT_NE(profile.find("uri=\"/Clip/Real.MXF\""), std::string::npos);
    EXPECT_NE(profile.find("uri=\"/Clip/C0002.MXF\""), std::string::npos);
}

// A volume looks names up in its own naming mode only: Harbour.MXF is found in mode 2 and not in
// mode 1, and C0001.MXF the other way round. Letter case counts, and a name that is absent gives a
// null node instead of a failure, even below the empty folder General.
TEST(VolumeMount, FindingNodesByPath)
{
    MountedDisc const disc(threeClipDisc(true));
    auto const canonical = disc.mount(1);
    auto const arbitrary = disc.mount(2);
    // The root's canonical name is empty, so a null node needs a text of its own; otherwise the
    // empty path could not be told from a lookup that found nothing.
    auto name = [](std::shared_ptr<VFSNode> const& node) {
        return node ? util::narrow(node->getCanonicalName()) : std::string("(none)");
    };
    struct Case {
        FileStructureManager const* volume;
        // An initializer_list only refers to its strings. They live as long as the cases array
        // because they are written directly in its initializer; a Case copied out of this scope
        // would be left pointing at destroyed strings.
        std::initializer_list<std::wstring> path;
        char const* found;
    } const cases[] = {
        {canonical.get(), {L"Clip", L"C0001.MXF"}, "C0001.MXF"},
        {arbitrary.get(), {L"Clip", L"C0001.MXF"}, "(none)"},
        {arbitrary.get(), {L"Clip", L"Harbour.MXF"}, "C0001.MXF"},
        {canonical.get(), {L"Clip", L"Harbour.MXF"}, "(none)"},
        {arbitrary.get(), {L"Edit", L"Cut.SMI"}, "E0001E01.SMI"},
        {canonical.get(), {L"General"}, "General"},
        {canonical.get(), {L"General", L"anything"}, "(none)"},
        {canonical.get(), {L"clip"}, "(none)"},
        {canonical.get(), {L"ALIAS.XML"}, "(none)"},
        {arbitrary.get(), {L"ALIAS.XML"}, "ALIAS.XML"},
        {canonical.get(), {}, ""},
    };
    for (Case const& c : cases)
        EXPECT_EQ(name(c.volume->findVFSNode(tokens(c.path))), c.found);

    // Below a file: the node's own refusal, not an absent name.
    SDKFailure const below = sdkFailure([&] { canonical->findVFSNode(tokens({L"Clip", L"C0001.MXF", L"x"})); });
    // The path goes one step past C0001.MXF, which is a file. The code, the text and the header
    // together show that the node threw, where a mere miss would have returned null.
    EXPECT_EQ(below.code, -1);
    EXPECT_EQ(below.text, "Internal ZentSDK error");
    // Calling rfind with position 0 can match only at the start, so a result of 0 means that the
    // place begins with the expected text.
    EXPECT_EQ(below.place.rfind(placeOf("VFSNode.h"), 0), 0u);
}

// Arbitrary names are checked while the tree is built, whichever mode is asked for. A clip without
// an alias takes part with its id, so an alias of C0001 on the second clip collides with the first
// clip's C0001.MXF.
TEST(VolumeMount, AliasesThatNameTwoFilesAlikeFailTheMountInBothModes)
{
    DiscVolumeClip first;
    first.id = L"C0001";
    DiscVolumeClip second;
    second.id = L"C0002";
    struct Case {
        char const* name;
        std::optional<std::wstring> firstAlias, secondAlias;
    } const cases[] = {
        {"one alias for two clips", L"Same", L"Same"},
        {"an alias equal to another clip's id", std::nullopt, L"C0001"},
    };
    for (Case const& c : cases) {
        DiscVolumeSpec spec;
        spec.aliasList = true;
        // The two clips are reused from case to case, so both aliases are assigned each time;
        // nullopt also clears what the case before left behind.
        first.alias = c.firstAlias;
        second.alias = c.secondAlias;
        spec.clips = {first, second};
        MountedDisc const disc(spec);
        for (std::uint32_t const mode : {1u, 2u}) {
            SDKFailure const failure = sdkFailure([&] { disc.mount(mode); });
            EXPECT_EQ(failure.code, -5) << c.name << ", mode " << mode;
            EXPECT_EQ(failure.text, "API call was passed some other invalid parameter (arbitrary file name conflict)")
                << c.name;
            // The manager is asked after each failed mount, so a volume registered before its tree
            // was complete would be caught here.
            EXPECT_EQ(disc.manager->size(), 0u) << c.name;
        }
    }
}

// A refused alias does not fail the mount: it is reported on stderr and the clip goes by its id in
// the names of its essence, metadata and proxy alike. The longest accepted alias has 56
// characters, which makes 63 with a seven-character ending such as M01.XML.
TEST(VolumeMount, AnAliasThatCannotBeANameLeavesItsClipUnderItsId)
{
    std::wstring const longest(56, L'n');
    struct Case {
        char const* name;
        std::wstring alias;
        bool used;
    } const cases[] = {
        {"leaves the folder", L"../../etc/passwd", false},
        {"a delimiter", L"a/b", false},
        {"a backslash", L"a\\b", false},
        {"the parent", L"..", false},
        {"the folder itself", L".", false},
        {"empty", L"", false},
        {"a tab", L"a\tb", false},
        {"a colon", L"a:b", false},
        {"57 characters", std::wstring(57, L'n'), false},
        {"56 characters", longest, true},
    };
    for (Case const& c : cases) {
        DiscVolumeSpec spec = threeClipDisc(true);
        // Replaces the alias Harbour of C0001; the remaining materials stay as they were, so they
        // can show that one bad alias does not spoil the others.
        spec.clips[0].alias = c.alias;
        MountedDisc const disc(spec);
        for (std::uint32_t const mode : {1u, 2u}) {
            // GoogleTest allows one stderr capture at a time, so it is started right before the
            // mount and ended right after it. Leaving one open would abort the next turn of the
            // loop.
            testing::internal::CaptureStderr();
            auto const volume = disc.mount(mode);
            std::string const log = testing::internal::GetCapturedStderr();
            std::string const label = std::string(c.name) + ", mode " + std::to_string(mode);
            // Both directions are checked: a refused alias must be reported, and an accepted one
            // must not be.
            EXPECT_EQ(log.find("invalid alias for C0001") != std::string::npos, !c.used) << label;
            std::wstring const shown = c.used ? c.alias : L"C0001";
            auto const clip = volume->getRoot()->find(L"Clip", mode);
            // The lookup passes mode 1 whatever mode the volume has, because the canonical name is
            // the one that the alias under test cannot change.
            EXPECT_EQ(clip->find(L"C0001.MXF", 1)->getArbitraryName(), shown + L".MXF") << label;
            EXPECT_EQ(clip->find(L"C0001M01.XML", 1)->getArbitraryName(), shown + L"M01.XML") << label;
            EXPECT_EQ(volume->getRoot()->find(L"Sub", mode)->find(L"C0001S01.MXF", 1)->getArbitraryName(),
                      shown + L"S01.MXF")
                << label;
            // The other clips keep their aliases.
            EXPECT_EQ(clip->find(L"C0003.MXF", 1)->getArbitraryName(), L"Night.MXF") << label;
            // (A lone "." is in every extension.)
            if (!c.used && c.alias.size() > 1) {
                // The size test above leaves out an empty alias too, since searching for an empty
                // string succeeds at position 0 of any text.
                EXPECT_EQ(allNames(*volume).find(util::narrow(c.alias)), std::string::npos) << label;
            }
        }
    }
}

// The rule for clips holds for edit lists as well. Both files of E0001, which threeClipDisc
// otherwise shows as Cut, must fall back to the id.
TEST(VolumeMount, AnEditListsUnusableAliasNamesItByItsId)
{
    DiscVolumeSpec spec = threeClipDisc(true);
    spec.editlists[0].alias = L"../x";
    MountedDisc const disc(spec);
    testing::internal::CaptureStderr();
    auto const volume = disc.mount(2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("invalid alias for E0001"), std::string::npos);
    auto const edit = volume->getRoot()->find(L"Edit", 2);
    // The search runs in mode 2, so finding the node already proves that its arbitrary name is the
    // id; a null result would crash here instead of failing politely.
    EXPECT_EQ(edit->find(L"E0001E01.SMI", 2)->getCanonicalName(), L"E0001E01.SMI");
    EXPECT_EQ(edit->find(L"E0001M01.XML", 2)->getCanonicalName(), L"E0001M01.XML");
    EXPECT_EQ(allNames(*volume).find("../x"), std::string::npos);
}

// Each of the three documents has a failure code of its own, and a file that is not there has
// another. The damage is done in three ways: replacement text through the spec, halving INDEX.XML,
// or deleting DISCMETA.XML.
TEST(VolumeMount, DamagedDocumentsFailTheMountAndRegisterNothing)
{
    struct Case {
        char const* name;
        std::string document;
        std::string text;
        std::int32_t code;
    } const cases[] = {
        {"INDEX.XML cut in half", "INDEX.XML", "", -2001},
        {"DISCMETA.XML not XML", "DISCMETA.XML", "not XML", -2002},
        {"ALIAS.XML not XML", "ALIAS.XML", "{}", -2003},
        {"no DISCMETA.XML", "", "", -1000},
    };
    for (Case const& c : cases) {
        DiscVolumeSpec spec = threeClipDisc(true);
        // An empty text means that the spec damages nothing; those cases change the files after
        // the disc has been written.
        if (!c.text.empty())
            spec.damaged[c.document] = c.text;
        MountedDisc const disc(spec);
        if (c.document.empty())
            std::filesystem::remove(disc.disc.discMetaPath);
        // Half of the document's bytes are kept, so parsing starts normally and fails at the early
        // end.
        if (c.document == "INDEX.XML")
            std::filesystem::resize_file(disc.disc.indexPath, std::filesystem::file_size(disc.disc.indexPath) / 2);
        EXPECT_EQ(sdkFailure([&] { disc.mount(2); }).code, c.code) << c.name;
        EXPECT_EQ(disc.manager->size(), 0u) << c.name;
    }
    // A material's metadata that does not parse fails when its title is read.
    DiscVolumeSpec spec = threeClipDisc(true);
    // An unfinished start tag is not well-formed XML. The failure comes out of the mount itself,
    // so metadata is read while the volume is being built and not at the first call of getTitle.
    spec.clips[2].nrtMetaText = "<NonRealTimeMeta";
    MountedDisc const disc(spec);
    EXPECT_EQ(sdkFailure([&] { disc.mount(1); }).code, -2006);
    EXPECT_EQ(disc.manager->size(), 0u);
}

// The label is the disc's user id, or empty when it has none. The capacity query and the calls
// that would change the disc are refused with code -6, and the text names the call and its paths.
TEST(VolumeMount, LabelAndRefusals)
{
    for (std::optional<std::wstring> const& id : {std::optional<std::wstring>(L"Harbour 2009"),
                                                  std::optional<std::wstring>()}) {
        DiscVolumeSpec spec;
        spec.userDiscId = id;
        MountedDisc const disc(spec);
        // Filled beforehand so that a GetVolumeLabel which leaves its argument alone when there is
        // no id would be noticed.
        std::wstring label = L"left over";
        disc.mount(1)->GetVolumeLabel(label);
        EXPECT_EQ(label, id.value_or(L""));
    }

    MountedDisc const disc(threeClipDisc(true));
    auto const volume = disc.mount(1);
    // Two different values that a refused call must leave untouched; zeros could not tell an
    // untouched output from a cleared one.
    std::uint64_t total = 7, free = 9;
    SDKFailure const capacity = sdkFailure([&] { volume->GetVolumeCapacity(total, free); });
    EXPECT_EQ(capacity.code, -6);
    EXPECT_EQ(capacity.text, "API call was not supported on the supplied handle (GetVolumeCapacity)");
    EXPECT_EQ(total, 7u);
    EXPECT_EQ(free, 9u);

    // Each expected message completes this text up to the closing bracket, for example with
    // "RemoveDirectory /Clip)". For ReplaceFile it names the replaced and the replacing path but
    // not the backup.
    std::string const refused = "API call was not supported on the supplied handle (";
    struct Case {
        // The calls are stored here and run later inside sdkFailure. They hold the volume by
        // reference, so it has to outlive the array.
        std::function<void()> call;
        char const* message;
    } const cases[] = {
        {[&] { volume->CreateDirectory(L"/Clip/x", nullptr); }, "CreateDirectory /Clip/x)"},
        {[&] { volume->RemoveDirectory(L"/Clip"); }, "RemoveDirectory /Clip)"},
        {[&] { volume->DeleteFile(L"/Clip/C0001.MXF"); }, "DeleteFile /Clip/C0001.MXF)"},
        {[&] { volume->MoveFile(L"/Clip/C0001.MXF", L"/Clip/X.MXF"); }, "MoveFile /Clip/C0001.MXF -> /Clip/X.MXF)"},
        {[&] { volume->ReplaceFile(L"/INDEX.XML", L"/General/i", L"/General/b", 0, nullptr, nullptr); },
         "ReplaceFile /INDEX.XML <- /General/i)"},
        {[&] { volume->SetFileAttributes(L"/INDEX.XML", 0); }, "SetFileAttributes /INDEX.XML)"},
    };
    for (Case const& c : cases) {
        SDKFailure const failure = sdkFailure(c.call);
        EXPECT_EQ(failure.code, -6) << c.message;
        EXPECT_EQ(failure.text, refused + c.message);
        // The refusal must come from the volume's own header, not from a node or a lookup that
        // happened to fail on the path.
        EXPECT_EQ(failure.place.rfind(volumePlace, 0), 0u) << c.message;
    }
    // Two of the refused calls named INDEX.XML, so its file must still be on the disc.
    EXPECT_TRUE(std::filesystem::exists(disc.disc.indexPath));
}

namespace {

// A handle that records the order in which it was closed, and leaves its
// volume through the volume's own unregistering, as real handles do.
struct RecordingHandle : VolumeHandle {
    // Weak, so that a handle held by a test does not keep its volume alive. Close() then skips the
    // unregistering when the volume is gone.
    std::weak_ptr<FileStructureManager> volume;
    // Not owned: the vector must outlive the last Close(), which writes to it without a null
    // check.
    std::vector<std::string>* log;
    std::string name;
    // Must agree with the registry that the handle was put in, because it chooses between
    // FindClose and CloseHandle; with the wrong one the handle would stay registered.
    bool finder;
    // Closed along with this one, as another thread could.
    std::shared_ptr<RecordingHandle> also;

    void Close() override
    {
        // Logged before anything else, so the log gives the order in which the closes began, and a
        // handle precedes the one it closes through also.
        log->push_back(name);
        if (also) {
            // The other handle is closed with its mutex held, the same way the thread test calls
            // Close().
            std::lock_guard const lock(also->mutex());
            also->Close();
        }
        // Needs a handle owned by a shared_ptr. The local copy also keeps this object alive until
        // Close() returns, even if unregistering drops another owner.
        auto const self = std::static_pointer_cast<VolumeHandle>(shared_from_this());
        if (auto const owner = volume.lock())
            finder ? owner->FindClose(self) : owner->CloseHandle(self);
    }
};

// Fills in the fields before registering, since from then on a volume's Close() may call the
// handle. The log is kept by address, so a test declares it where it outlives the handle's use.
std::shared_ptr<RecordingHandle> handle(std::shared_ptr<FileStructureManager> const& volume,
                                        std::vector<std::string>& log, std::string name, bool finder)
{
    auto h = std::make_shared<RecordingHandle>();
    h->volume = volume;
    h->log = &log;
    h->name = std::move(name);
    h->finder = finder;
    finder ? volume->registerFinder(h) : volume->registerFile(h);
    return h;
}

} // namespace

// Closing goes by kind and not by age: the finder is registered first and still closes last. A
// second Close() finds no handles and fails in the manager, which no longer knows the volume.
TEST(VolumeMount, CloseClosesFilesThenFindersThenLeavesTheManager)
{
    MountedDisc const disc(threeClipDisc(false));
    auto const volume = disc.mount(2);
    std::vector<std::string> log;
    auto const finder = handle(volume, log, "finder", true);
    auto const first = handle(volume, log, "file", false);
    // Both files share one name because the order between them is not laid down by this test.
    auto const second = handle(volume, log, "file", false);

    // Unregistering what is not registered changes nothing.
    auto const stranger = std::make_shared<RecordingHandle>();
    // The stranger has no log, so the volume must not call its Close() either; that would write
    // through a null pointer.
    volume->CloseHandle(stranger);
    // The handle first is registered as a file, so asking the finder registry to drop it must
    // leave both counts, 2 and 1, as they were.
    volume->FindClose(first);
    EXPECT_EQ(volume->openFileCount(), 2u);
    EXPECT_EQ(volume->openFinderCount(), 1u);

    volume->Close();
    EXPECT_EQ(log, (std::vector<std::string>{"file", "file", "finder"}));
    EXPECT_EQ(volume->openFileCount(), 0u);
    EXPECT_EQ(volume->openFinderCount(), 0u);
    EXPECT_EQ(disc.manager->size(), 0u);

    SDKFailure const again = sdkFailure([&] { volume->Close(); });
    EXPECT_EQ(again.code, -3);
    EXPECT_EQ(again.text, "General error (volume not found)");
    EXPECT_EQ(again.place.rfind(placeOf("VolumeManager.cpp"), 0), 0u);
}

// Files go first, and closing this one closes the finder as well. By the time the volume comes to
// its finders that one has unregistered itself; closing it again from a stale list would log
// "finder" twice.
TEST(VolumeMount, CloseSkipsAHandleClosedMeanwhile)
{
    MountedDisc const disc(DiscVolumeSpec{});
    auto const volume = disc.mount(1);
    std::vector<std::string> log;
    auto const file = handle(volume, log, "file", false);
    auto const finder = handle(volume, log, "finder", true);
    file->also = finder;
    volume->Close();
    EXPECT_EQ(log, (std::vector<std::string>{"file", "finder"}));
    EXPECT_EQ(volume->openFinderCount(), 0u);
}

// With the manager gone there is nothing to leave, so Close() must neither throw nor stop before
// the handles are closed. This differs from a second Close() with a living manager, which fails
// with "volume not found".
TEST(VolumeMount, CloseWithoutItsManagerStillClosesItsHandles)
{
    // Not const like the other discs, because the test resets its manager while the volume is
    // still held.
    MountedDisc disc(DiscVolumeSpec{});
    auto const volume = disc.mount(1);
    std::vector<std::string> log;
    auto const file = handle(volume, log, "file", false);
    disc.manager.reset();
    volume->Close();
    EXPECT_EQ(log, std::vector<std::string>{"file"});
    EXPECT_EQ(volume->openFileCount(), 0u);
}

// Handles opened and closed on one volume from several threads while it
// reads titles and its label: clean under the sanitizers.
TEST(VolumeMount, OneVolumeSharedByThreads)
{
    MountedDisc const disc(threeClipDisc(true));
    auto const volume = disc.mount(2);
    std::vector<std::thread> threads;
    // Four threads of 50 turns make 200 handles, half of them finders since an even i picks that
    // kind. Both registries are thus changed while other threads use them.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                auto h = std::make_shared<RecordingHandle>();
                // One log for each turn, so no two threads write to the same vector and a race
                // reported here belongs to the volume.
                std::vector<std::string> own;
                h->volume = volume;
                h->log = &own;
                h->finder = i % 2 == 0;
                h->finder ? volume->registerFinder(h) : volume->registerFile(h);
                std::wstring label;
                volume->GetVolumeLabel(label);
                EXPECT_EQ(volume->getTitle(L"C0001"), L"Harbour at dawn");
                // Declared after h, so the lock is released before h is destroyed at the end of
                // the turn.
                std::lock_guard const lock(h->mutex());
                h->Close();
            }
        });
    // The threads refer to the local volume, and the counts are settled only when the last of them
    // has ended, so the joins come before both checks.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(volume->openFileCount(), 0u);
    EXPECT_EQ(volume->openFinderCount(), 0u);
}

namespace {

// Read in binary so that the text has the same offsets and length as the file; the boundary and
// padding sums below depend on that.
std::string fileText(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The disc metadata the disc was made with, `inside` put just before its
// end tag.
std::string discMetaWith(std::string const& original, std::string const& inside)
{
    std::string text = original;
    // The original must contain the end tag: without it rfind gives npos and the insert throws
    // out_of_range.
    std::size_t const end = text.rfind("</DiscMeta>");
    return text.insert(end, inside);
}

// A Description whose text puts `character` across the stream's piece
// boundary (64 KiB) when it is inserted into `original`, and the text.
std::pair<std::string, std::string> descriptionAcross(std::string const& original, std::string const& character,
                                                      std::size_t boundary)
{
    // The offset of the first text byte once the element is inserted. It has to lie below the
    // boundary, or the unsigned subtraction in the next line wraps round.
    std::size_t const textStarts = original.rfind("</DiscMeta>") + std::string("<Description>").size();
    // Filler takes the bytes up to boundary - 2, so the character's first byte is the last of its
    // piece and the rest opens the next one. For 65536 that is byte 65535, followed by 65536.
    std::string text(boundary - textStarts - 1, 'd');
    text += character + "tail";
    return {"<Description>" + text + "</Description>\n", text};
}

} // namespace

// DISCMETA.XML is read from its file a piece at a time: what the mount gives
// (the label, the media profile's copy of the values, or the failure) is
// what the whole text read from memory gives, at the edges of the pieces
// and of every limit.
TEST(VolumeMount, TheDiscMetadataReadInPiecesGivesWhatItsWholeTextGives)
{
    DiscVolumeSpec spec;
    spec.userDiscId = L"Harbour 2009";
    // Made only to read the text that the spec produces; it is never mounted.
    MountedDisc const probe(spec);
    std::string const original = fileText(probe.disc.discMetaPath);
    std::size_t const limit = 64u << 20;

    // A three-byte character has one byte before the boundary and two after it; the four-byte one
    // below has one and three, at the end of the second piece.
    auto const [threeByte, threeByteText] = descriptionAcross(original, "\xE2\x82\xAC", 64 * 1024);
    auto const [fourByte, fourByteText] = descriptionAcross(original, "\xF0\x9F\x98\x80", 2 * 64 * 1024);
    std::string nested255, nested256;
    // The document's root element counts as a level too, so 255 open tags inside it make 256
    // levels and one more makes 257.
    for (int depth = 0; depth < 255; ++depth)
        nested255 += "<UserDiscId>";
    nested256 = nested255 + "<UserDiscId>";
    // The value has 1048577 characters, one more than the limit named in the refusal.
    std::string const longTitle = "<MainTitle usAscii=\"" + std::string((1u << 20) + 1, 't') + "\"/>\n";
    // Spaces after the root's end tag are legal XML, so the text grows to exactly 67108864 bytes
    // without a change in meaning, and one more space crosses the limit.
    std::string const padded = discMetaWith(original, "") + std::string(limit - original.size(), ' ');

    struct Case {
        char const* name;
        std::string text;
        std::string value;   // in the media profile, when the mount succeeds
        std::string refusal; // in the failure's text, when it fails
        std::int32_t code;
    } const cases[] = {
        {"a three-byte character across the first piece's end", discMetaWith(original, threeByte), threeByteText,
         "", 0},
        {"a four-byte character across the second piece's end", discMetaWith(original, fourByte), fourByteText, "",
         0},
        {"cut short", original.substr(0, original.size() - 8), "", "unknown error on parsing DISCMETA", -2002},
        // The disc metadata's reader refuses a nested item before the depth
        // bound is reached: the same refusal from the file and from memory.
        {"nested 256 levels", discMetaWith(original, nested255), "", "no value in UserDiscId", -2002},
        {"nested 257 levels", discMetaWith(original, nested256), "", "no value in UserDiscId", -2002},
        {"a value over its limit", discMetaWith(original, longTitle), "",
         "the value of attribute usAscii longer than 1048576 characters", -2002},
        {"at the size limit", padded, "Harbour 2009", "", 0},
        {"one byte past it", padded + " ", "", "DISCMETA.XML too large", -1300},
    };
    for (Case const& c : cases) {
        MountedDisc const disc(spec);
        // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
        // closed before the mount opens it.
        std::ofstream(disc.disc.discMetaPath, std::ios::binary | std::ios::trunc) << c.text;
        // The reference result: the same bytes parsed from memory. Its text is compared with the
        // mount's, also on success, where neither reports a failure.
        SDKFailure const whole = sdkFailure([&] {
            std::istringstream in(c.text);
            GDXML::DiscMetaManager().parse(in);
        });
        std::shared_ptr<FileStructureManager> volume;
        SDKFailure const mounted = sdkFailure([&] { volume = disc.mount(1); });
        EXPECT_EQ(mounted.code, c.code) << c.name << ": " << mounted.text;
        if (c.code == 0) {
            ASSERT_TRUE(volume) << c.name;
            std::wstring label;
            volume->GetVolumeLabel(label);
            EXPECT_EQ(label, L"Harbour 2009") << c.name;
            auto const& bytes = *volume->getMediaProfileBytes();
            // The whole value is looked for, so a byte lost at the boundary or a character broken
            // in two makes the search fail.
            EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(c.value), std::string::npos) << c.name;
        } else {
            EXPECT_NE(mounted.text.find(c.refusal), std::string::npos) << c.name << ": " << mounted.text;
            EXPECT_EQ(disc.manager->size(), 0u) << c.name;
        }
        if (c.code != -1300) // the whole text's stream stops at the limit itself
            EXPECT_EQ(mounted.text, whole.text) << c.name;
    }
}
