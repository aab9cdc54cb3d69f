/*
 * Checks the tree of virtual nodes and the path helpers through their public calls. The node tests
 * build a root with makeRoot, insert children and look them up by canonical and arbitrary name.
 * The modification count serves as a witness: it must grow by one for a successful insert, erase
 * or rename to a new name, and stay put after a refusal. Expected SDK errors are caught by
 * sdkFailure and compared in expectRefusal, while an absent name is expected as VFSNotFound.
 */
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/VFS/VFSDirectory.h"
#include "ZentSDK/VFS/VFSRealDirectory.h"
#include "ZentSDK/VFS/VFSUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <functional>
#include <vector>

using namespace ZENTCORE::VFS;

namespace {

constexpr _ZENT_NAMING_MODE Canonical = _ZENT_NAMING_CANONICAL;
constexpr _ZENT_NAMING_MODE Arbitrary = _ZENT_NAMING_ARBITRARY;

// The volume is null, which is enough for tests that work on the tree alone; getVolume is expected
// to give that null back.
std::shared_ptr<VFSDirectory> makeRoot()
{
    return VFSDirectory::createRoot(nullptr, L"/Volumes/DISC", L"/MIDUN", VFS_ROOT);
}

// Lists and names with the same mode, so the result shows both the order of that mode and the
// names it gives.
std::vector<std::wstring> names(VFSNode const& directory, _ZENT_NAMING_MODE mode)
{
    std::vector<std::wstring> result;
    for (auto const& entry : directory.getSortedEntries(mode))
        result.push_back(entry->getName(mode));
    return result;
}

// The text of a refusal and whether its place is the given source file.
void expectRefusal(SDKFailure const& failure, std::int32_t code, std::string const& text, std::string const& file)
{
    EXPECT_EQ(failure.code, code);
    EXPECT_EQ(failure.text, text);
    // Just the start of the place is compared, so whatever follows the file in it may change
    // without breaking the tests.
    EXPECT_TRUE(failure.place.starts_with(placeOf(file))) << failure.place;
}

} // namespace

// These inserts give one name for both modes, so both listings must be equal. The first letters A,
// C, D, E, G, I, M and S already settle the order.
TEST(VFSNode, RootEntriesComeInCodePointOrderInBothModes)
{
    auto const root = makeRoot();
    // Inserted out of order, with the classes the tree construction uses.
    root->insert(L"Sub", L"/MIDUN/CLPR", VFS_SUB_DIRECTORY);
    // Has the same medium path as INDEX.XML below, as Sub has the same as Clip: names must be
    // unique within a folder, paths need not be.
    root->insert(L"MEDIAPRO.XML", L"/MIDUN/INDEX.XML", VFS_MEDIA_PROFILE);
    root->insert(L"General", L"/General", VFS_GENERAL_DIRECTORY);
    root->insert(L"INDEX.XML", L"/MIDUN/INDEX.XML", VFS_INDEX_FILE);
    root->insert(L"Clip", L"/MIDUN/CLPR", VFS_CLIP_DIRECTORY);
    root->insert(L"ALIAS.XML", L"/MIDUN/ALIAS.XML", VFS_REAL_ALIAS_LIST);
    root->insert(L"Edit", L"/MIDUN/EDTR", VFS_EDIT_DIRECTORY);
    root->insert(L"DISCMETA.XML", L"/MIDUN/DISCMETA.XML", VFS_DISCMETA_FILE);

    std::vector<std::wstring> const expected{L"ALIAS.XML", L"Clip",      L"DISCMETA.XML", L"Edit",
                                             L"General",   L"INDEX.XML", L"MEDIAPRO.XML", L"Sub"};
    EXPECT_EQ(names(*root, Canonical), expected);
    EXPECT_EQ(names(*root, Arbitrary), expected);
    // A new folder starts at 1 and each of the eight inserts adds 1, which gives 9.
    EXPECT_EQ(root->getModificationCount(), 9u);

    // Being a folder and being virtual are independent of each other: General is a real folder and
    // MEDIAPRO.XML a virtual file.
    struct Kind {
        std::wstring name;
        bool directory;
        bool isVirtual;
    } const kinds[] = {
        {L"Clip", true, true},       {L"General", true, false},    {L"MEDIAPRO.XML", false, true},
        {L"INDEX.XML", false, false}, {L"ALIAS.XML", false, false},
    };
    for (Kind const& kind : kinds) {
        auto const node = root->find(kind.name, Canonical);
        EXPECT_EQ(node->isDirectory(), kind.directory) << node->getPath();
        EXPECT_EQ(node->isFile(), !kind.directory);
        EXPECT_EQ(node->isVirtual(), kind.isVirtual);
        EXPECT_EQ(node->isReal(), !kind.isVirtual);
        EXPECT_FALSE(node->isRoot());
    }
}

// Uses a chain of root, Clip and one file, so that the answers taken from the root are checked at
// three depths.
TEST(VFSNode, EveryNodeAnswersWithItsRoot)
{
    auto const root = makeRoot();
    auto const clip = root->insert(L"Clip", L"/MIDUN/CLPR", VFS_CLIP_DIRECTORY);
    auto const file = clip->insert(L"C0001.MXF", L"Take.MXF", L"/MIDUN/CLPR/C0001", VFS_CLIP);

    EXPECT_TRUE(root->isRoot());
    // The root is its own parent, so a walk upwards must stop at isRoot and not wait for a null
    // parent.
    EXPECT_EQ(root->getParent(), root);
    EXPECT_EQ(file->getParent(), clip);
    // The first element is converted by hand because a braced list needs a single element type,
    // and root is a VFSDirectory pointer.
    for (auto const& node : {std::shared_ptr<VFSNode>(root), clip, file}) {
        EXPECT_EQ(node->getRoot(), root);
        EXPECT_EQ(node->getBasePath(), L"/Volumes/DISC");
        EXPECT_EQ(node->getVolume(), nullptr);
    }
    EXPECT_EQ(root->getName(Canonical), L"");
    EXPECT_EQ(file->getName(Arbitrary), L"Take.MXF");
    EXPECT_EQ(root->getPath(), L"/MIDUN");
    EXPECT_EQ(file->getType(), VFS_CLIP);
}

// Each row offers two names and a type to a Clip folder that already holds C0001.MXF, shown as
// Take.MXF. The last row breaks two rules at once, and its expected text shows that the name is
// checked first.
TEST(VFSNode, InsertChecksNamesBeforeTheType)
{
    struct Case {
        char const* what;
        std::wstring canonical;
        std::wstring arbitrary;
        std::uint32_t type;
        std::int32_t code; // 0: accepted
        std::string text;
    } const cases[] = {
        {"canonical name taken, arbitrary free", L"C0001.MXF", L"Other.MXF", VFS_CLIP, -5,
         "API call was passed some other invalid parameter (canonical file name conflict)"},
        {"arbitrary name taken", L"C0003.MXF", L"Take.MXF", VFS_CLIP, -5,
         "API call was passed some other invalid parameter (arbitrary file name conflict)"},
        {"arbitrary name is another child's canonical", L"C0003.MXF", L"C0001.MXF", VFS_CLIP, 0, ""},
        {"unknown type", L"C0003.MXF", L"C0003.MXF", VFS_UNKNOWN, -1, "Internal ZentSDK error (unknown node type)"},
        {"root type", L"C0003.MXF", L"C0003.MXF", VFS_ROOT, -1,
         "Internal ZentSDK error (unexpected node type: root)"},
        {"undefined type", L"C0003.MXF", L"C0003.MXF", 16, -1, "Internal ZentSDK error (undefined node type)"},
        {"conflict before a bad type", L"C0001.MXF", L"C0003.MXF", 16, -5,
         "API call was passed some other invalid parameter (canonical file name conflict)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree for every row keeps the one accepted insert from changing what the later rows
        // find.
        auto const root = makeRoot();
        auto const clip = root->insert(L"Clip", L"/MIDUN/CLPR", VFS_CLIP_DIRECTORY);
        clip->insert(L"C0001.MXF", L"Take.MXF", L"/MIDUN/CLPR/C0001", VFS_CLIP);
        std::uint32_t const count = clip->getModificationCount();

        // The cast lets a row pass a number such as 16, which insert is expected to refuse as
        // undefined.
        SDKFailure const failure =
            sdkFailure([&] { clip->insert(c.canonical, c.arbitrary, L"/x", static_cast<VFSFileType>(c.type)); });
        if (c.code == 0) {
            EXPECT_EQ(failure.code, 0) << failure.text;
            // The text C0001.MXF now leads to two files: the new C0003.MXF in arbitrary mode, and
            // the old one, shown as Take.MXF, in canonical mode. The two modes must therefore keep
            // separate sets of names.
            EXPECT_EQ(clip->find(c.arbitrary, Arbitrary)->getCanonicalName(), c.canonical);
            EXPECT_EQ(clip->find(c.arbitrary, Canonical)->getArbitraryName(), L"Take.MXF");
            EXPECT_EQ(clip->getModificationCount(), count + 1);
            continue;
        }
        expectRefusal(failure, c.code, c.text, "VFSDirectory.cpp");
        // A failed insert changes nothing.
        EXPECT_EQ(clip->getModificationCount(), count);
        // Both listings are read, since a child left behind in one of them would not show in the
        // other.
        EXPECT_EQ(names(*clip, Canonical), std::vector<std::wstring>{L"C0001.MXF"});
        EXPECT_EQ(names(*clip, Arbitrary), std::vector<std::wstring>{L"Take.MXF"});
    }
}

// The expected source file tells who refused: VFSDirectory.cpp when a folder rejects the mode,
// VFSNode.h when the node's class does not offer the operation. General is such a case, as
// VFSRealDirectory overrides neither insert nor the sorted listing.
TEST(VFSNode, RefusalsOfModesAndOfOperationsANodeLacks)
{
    auto const root = makeRoot();
    auto const general = root->insert(L"General", L"/General", VFS_GENERAL_DIRECTORY);
    auto const index = root->insert(L"INDEX.XML", L"/MIDUN/INDEX.XML", VFS_INDEX_FILE);
    std::string const internal = "Internal ZentSDK error";
    struct Case {
        char const* what;
        std::function<void()> action;
        std::int32_t code;
        std::string text;
        std::string file;
    } const cases[] = {
        {"getName (3)", [&] { index->getName(3); }, -1, internal + " (naming mode = 3)", "VFSNode.h"},
        {"find in mode 0", [&] { root->find(L"General", 0); }, -1, internal + " (naming mode = 0)",
         "VFSDirectory.cpp"},
        {"listing in mode 3", [&] { root->getSortedEntries(3); }, -1, internal + " (naming mode = 3)",
         "VFSDirectory.cpp"},
        {"find on a file", [&] { index->find(L"x", Canonical); }, -1, internal, "VFSNode.h"},
        {"insert into a file", [&] { index->insert(L"x", L"/x", VFS_CLIP); }, -1, internal, "VFSNode.h"},
        {"insert into General", [&] { general->insert(L"x", L"/x", VFS_CLIP); }, -1, internal, "VFSNode.h"},
        {"listing of General", [&] { general->getSortedEntries(Canonical); }, -1, internal, "VFSNode.h"},
        {"erase in a file", [&] { index->erase(L"x", Canonical); }, -1, internal, "VFSNode.h"},
        {"count of a file", [&] { index->getModificationCount(); }, -1, internal, "VFSNode.h"},
        {"renaming the root", [&] { root->setArbitraryName(L"x"); }, -6,
         "API call was not supported on the supplied handle (root cannot be renamed)", "VFSNode.h"},
    };
    // The rows can share one tree because every action is expected to fail and so to leave nothing
    // behind.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        expectRefusal(sdkFailure(c.action), c.code, c.text, c.file);
    }
}

// Absence is reported by the type VFSNotFound and not by an SDK code, so callers can tell it from
// other failures. FileStructureManager::findVFSNode relies on this to turn it into a null node.
TEST(VFSNode, AbsentNamesAreNotFound)
{
    auto const root = makeRoot();
    auto const general = root->insert(L"General", L"/General", VFS_GENERAL_DIRECTORY);
    auto const clip = root->insert(L"Clip", L"/MIDUN/CLPR", VFS_CLIP_DIRECTORY);
    clip->insert(L"C0001.MXF", L"Take.MXF", L"/MIDUN/CLPR/C0001", VFS_CLIP);

    struct Case {
        char const* what;
        std::shared_ptr<VFSNode> directory;
        std::wstring name;
        _ZENT_NAMING_MODE mode;
    } const cases[] = {
        {"anything below General", general, L"NOTE.TXT", Canonical},
        {"the empty name below General", general, L"", Arbitrary},
        {"a canonical name in arbitrary mode", clip, L"C0001.MXF", Arbitrary},
        {"an arbitrary name in canonical mode", clip, L"Take.MXF", Canonical},
        {"names compare case-sensitively", clip, L"c0001.mxf", Canonical},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(c.directory->find(c.name, c.mode), VFSNotFound);
    }
    EXPECT_THROW(clip->erase(L"C0002.MXF", Canonical), VFSNotFound);

    // Starts with one entry, so that the check proves that getEntries clears the list and does not
    // merely leave it alone.
    VFSNode::Entries entries{clip};
    // The cast is unchecked and relies on insert building a VFSRealDirectory for
    // VFS_GENERAL_DIRECTORY.
    std::static_pointer_cast<VFSRealDirectory>(general)->getEntries(entries);
    EXPECT_TRUE(entries.empty());
}

// Erases by the arbitrary name and then looks for the canonical one, because a child left under
// its other name would still be found and would block a new insert.
TEST(VFSNode, EraseRemovesTheChildFromBothModes)
{
    auto const root = makeRoot();
    auto const clip = root->insert(L"Clip", L"/MIDUN/CLPR", VFS_CLIP_DIRECTORY);
    clip->insert(L"C0001.MXF", L"Take.MXF", L"/MIDUN/CLPR/C0001", VFS_CLIP);
    clip->insert(L"C0002.MXF", L"Alpha.MXF", L"/MIDUN/CLPR/C0002", VFS_CLIP);

    clip->erase(L"Take.MXF", Arbitrary);
    EXPECT_EQ(names(*clip, Canonical), std::vector<std::wstring>{L"C0002.MXF"});
    EXPECT_EQ(names(*clip, Arbitrary), std::vector<std::wstring>{L"Alpha.MXF"});
    EXPECT_THROW(clip->find(L"C0001.MXF", Canonical), VFSNotFound);
    // 1 for the new folder, 2 for the inserts and 1 for the erase.
    EXPECT_EQ(clip->getModificationCount(), 4u);
    // The names are free again.
    clip->insert(L"C0001.MXF", L"Take.MXF", L"/MIDUN/CLPR/C0001", VFS_CLIP);
}

// The rename is called on the node but must also move its key in the parent, or find and the
// sorted listing would go on answering to the old name.
TEST(VFSNode, RenamingReKeysTheParentAfterTheConflictCheck)
{
    auto const root = makeRoot();
    auto const clip = root->insert(L"Clip", L"/MIDUN/CLPR", VFS_CLIP_DIRECTORY);
    auto const first = clip->insert(L"C0001.MXF", L"Beta.MXF", L"/MIDUN/CLPR/C0001", VFS_CLIP);
    clip->insert(L"C0002.MXF", L"Gamma.MXF", L"/MIDUN/CLPR/C0002", VFS_CLIP);
    std::uint32_t const count = clip->getModificationCount();

    first->setArbitraryName(L"Zeta.MXF");
    EXPECT_EQ(first->getArbitraryName(), L"Zeta.MXF");
    EXPECT_EQ(clip->find(L"Zeta.MXF", Arbitrary), first);
    EXPECT_THROW(clip->find(L"Beta.MXF", Arbitrary), VFSNotFound);
    // Beta stood before Gamma; as Zeta the same node comes after it. The canonical order does not
    // depend on the rename and stays as it was.
    EXPECT_EQ(names(*clip, Arbitrary), (std::vector<std::wstring>{L"Gamma.MXF", L"Zeta.MXF"}));
    EXPECT_EQ(names(*clip, Canonical), (std::vector<std::wstring>{L"C0001.MXF", L"C0002.MXF"}));
    EXPECT_EQ(clip->getModificationCount(), count + 1);

    // Another child's name is refused and nothing moves; the node's own name
    // is accepted.
    expectRefusal(sdkFailure([&] { first->setArbitraryName(L"Gamma.MXF"); }), -5,
                  "API call was passed some other invalid parameter (arbitrary file name conflict)",
                  "VFSDirectory.cpp");
    EXPECT_EQ(first->getArbitraryName(), L"Zeta.MXF");
    EXPECT_EQ(names(*clip, Arbitrary), (std::vector<std::wstring>{L"Gamma.MXF", L"Zeta.MXF"}));
    EXPECT_EQ(clip->getModificationCount(), count + 1);
    // The name is already taken in the parent, but by this same node, so it must not count as a
    // conflict.
    first->setArbitraryName(L"Zeta.MXF");
    EXPECT_EQ(clip->find(L"Zeta.MXF", Arbitrary), first);
}

// In "//X" the first slash is skipped and the second ends an empty component. In "Clip/X//" the
// first closing slash ends X and the second ends an empty component, which is why an empty name
// stands last.
TEST(VFSUtils, TokenizePath)
{
    using Components = std::vector<std::wstring>;
    struct Case {
        std::wstring path;
        Components expected;
    } const cases[] = {
        {L"/Clip/C0001.MXF", {L"Clip", L"C0001.MXF"}},
        {L"\\Clip\\C0001.MXF", {L"Clip", L"C0001.MXF"}},
        {L"Clip/C0001.MXF/", {L"Clip", L"C0001.MXF"}},
        {L"/Clip\\C0001.MXF", {L"Clip", L"C0001.MXF"}},
        {L"Clip//X", {L"Clip", L"", L"X"}},
        {L"//X", {L"", L"X"}},
        {L"Clip/X//", {L"Clip", L"X", L""}},
        {L"General", {L"General"}},
        {L"", {}},
        {L"/", {}},
        {L"\\", {}},
    };
    // The iterators narrow the path character by character, which suits these ASCII texts and
    // touches the failure message alone.
    for (Case const& c : cases)
        EXPECT_EQ(*tokenizePath(c.path), c.expected) << std::string(c.path.begin(), c.path.end());
}

// Each name is tried with delimiters allowed and refused, and just a slash or backslash makes the
// answers differ. The name ".." is valid in both, as its characters are; refusing it is the task
// of isTraversal.
TEST(VFSUtils, ValidateCharacters)
{
    struct Case {
        std::wstring name;
        bool valid;            // delimiters allowed
        bool validNoDelimiter; // delimiters refused
    } const cases[] = {
        {L"", true, true},
        {L"Take 1.MXF", true, true},
        {L"a/b", true, false},
        {L"a\\b", true, false},
        {L"..", true, true},
        {L"a\tb", false, false},
        {std::wstring(1, L'\x1f'), false, false},
        {L"a\x7f", false, false},
        {L"a\"b", false, false},
        {L"a*", false, false},
        {L"C:", false, false},
        {L"<a>", false, false},
        {L"a?", false, false},
        {L"a|b", false, false},
        {L"\u00e9t\u00e9 \u65e5\u672c", true, true},
    };
    for (Case const& c : cases) {
        std::string const shown(c.name.begin(), c.name.end());
        EXPECT_EQ(validateCharacters(c.name, false), c.valid) << shown;
        EXPECT_EQ(validateCharacters(c.name, true), c.validNoDelimiter) << shown;
    }
}
