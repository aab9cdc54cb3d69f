// Identifiers, the virtual paths of a clip and an edit list, and the
// disc layout's paths.
#include "ZentSDK/SDKCommon/SDKPath.h"

#include "ZentSDK/SDKCommon/GetEUI64Address.h"

#include "TestSupport/TemporaryFolder.h"
#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/StringUtils.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

using namespace ZENTCORE::PATH;

// A canonical id is an upper-case C or E and exactly four digits other than 0000. The clip id test
// is looser: it takes Cats, which is not canonical, but refuses an empty name and E0001.
TEST(SDKPath, CanonicalIdsAndClipIds)
{
    for (wchar_t const* id : {L"C0001", L"E9999", L"C1000"})
        EXPECT_TRUE(isCanonical(id)) << id;
    // Each id breaks one part of the form: the number zero, a small letter, too few or too many
    // digits, another first letter, a letter among the digits, and no text at all.
    for (wchar_t const* id : {L"C0000", L"E0000", L"c0001", L"C001", L"C00010", L"X0001", L"C00A1", L""})
        EXPECT_FALSE(isCanonical(id)) << id;
    EXPECT_TRUE(isClipId(L"C0001"));
    EXPECT_TRUE(isClipId(L"Cats"));
    EXPECT_FALSE(isClipId(L""));
    EXPECT_FALSE(isClipId(L"E0001"));
}

// Virtual paths are flat: a clip's files lie directly in Clip or Sub and are told apart by a
// suffix such as S01 or M01. The edit list's relatives path stops at the id, without suffix or
// extension.
TEST(SDKPath, VirtualPaths)
{
    EXPECT_EQ(LyrnClipPath(L"C0001", L'/'), L"/Clip/C0001.MXF");
    EXPECT_EQ(LyrnProxyPath(L"C0001", L'/'), L"/Sub/C0001S01.MXF");
    EXPECT_EQ(LyrnClipNRTMetaPath(L"C0001", L'/'), L"/Clip/C0001M01.XML");
    EXPECT_EQ(LyrnEditlistRelatives(L"E0001", L'/'), L"/Edit/E0001");
    EXPECT_EQ(LyrnClipPath(L"Interview", DEFAULT_PATH_DELIMITER), L"/Clip/Interview.MXF");
}

TEST(SDKPath, AnotherDelimiterIsRefused)
{
    // The lambdas fix the id so that functions of an id and a delimiter share one signature with
    // the folder functions, and a single loop can run them all.
    std::function<std::wstring(wchar_t)> const paths[] = {
        [](wchar_t d) { return LyrnClipPath(L"C0001", d); },
        [](wchar_t d) { return LyrnProxyPath(L"C0001", d); },
        [](wchar_t d) { return LyrnClipNRTMetaPath(L"C0001", d); },
        [](wchar_t d) { return LyrnEditlistRelatives(L"E0001", d); },
        [](wchar_t d) { return LyrnEditlistPath(L"E0001", d); },
        [](wchar_t d) { return LyrnEditlistNRTMetaPath(L"E0001", d); },
        LyrnClipDirPath,
        LyrnEditDirPath,
        LyrnSubDirPath,
        LyrnGeneralDirPath,
    };
    for (auto const& path : paths) {
        // The accepted delimiter is tried first, so a function that refused everything would not
        // pass.
        EXPECT_EQ(path(SYSTEM_PATH_DELIMITER).front(), L'/');
        try {
            path(L'\\');
            // ADD_FAILURE does not leave the test, so the remaining functions are still tried
            // after one fails to throw.
            ADD_FAILURE() << "no exception";
        } catch (ZENTCORE::SDKException const& exception) {
            EXPECT_EQ(exception.error(), -1);
            // Only the text up to the @ is compared. What follows is the file and line of the
            // check, which may move when the source changes.
            EXPECT_TRUE(std::string(exception.what())
                            .starts_with("Internal ZentSDK error ((DEFAULT_PATH_DELIMITER == delimiter_) || "
                                         "(SYSTEM_PATH_DELIMITER == delimiter_)) @"));
        }
    }
}

// On the disc each clip or edit list has a folder of its own, named after its id, and its files
// repeat the id before their suffix. A slash at the end of the disc path is not doubled, and an
// empty disc path gives a path from the root.
TEST(SDKPath, DiscLayoutPaths)
{
    std::wstring const disc = L"/Volumes/DISC";
    struct Case {
        // The audio index counts from 0 while the file name counts from 1 in two digits: 0 gives
        // A01, 7 gives A08 and 9 gives A10. An index with no two-digit number left, such as 99 or
        // 0xFFFFFFFF, gives A00.
        std::wstring path;
        wchar_t const* expected;
    } const cases[] = {
        {DrelMidunPath(disc), L"/Volumes/DISC/MIDUN"},
        {DrelMidunPath(L"/Volumes/DISC/"), L"/Volumes/DISC/MIDUN"},
        {DrelMidunPath(L""), L"/MIDUN"},
        {DrelMidunPath(L"disc"), L"disc/MIDUN"},
        {DrelClprPath(disc), L"/Volumes/DISC/MIDUN/CLPR"},
        {DrelEdtrPath(disc), L"/Volumes/DISC/MIDUN/EDTR"},
        {DrelIndexPath(disc), L"/Volumes/DISC/MIDUN/INDEX.XML"},
        {DrelDiscMetaPath(disc), L"/Volumes/DISC/MIDUN/DISCMETA.XML"},
        {DrelAliasListPath(disc), L"/Volumes/DISC/MIDUN/ALIAS.XML"},
        {DrelClipDirPath(disc, L"C0001"), L"/Volumes/DISC/MIDUN/CLPR/C0001"},
        {DrelEditDirPath(disc, L"E0002"), L"/Volumes/DISC/MIDUN/EDTR/E0002"},
        {DrelVideoPath(disc, L"C0001"), L"/Volumes/DISC/MIDUN/CLPR/C0001/C0001V01.MXF"},
        {DrelAudioPath(disc, L"C0001", 0), L"/Volumes/DISC/MIDUN/CLPR/C0001/C0001A01.MXF"},
        {DrelAudioPath(disc, L"C0001", 7), L"/Volumes/DISC/MIDUN/CLPR/C0001/C0001A08.MXF"},
        {DrelAudioPath(disc, L"C0001", 9), L"/Volumes/DISC/MIDUN/CLPR/C0001/C0001A10.MXF"},
        {DrelAudioPath(disc, L"C0001", 99), L"/Volumes/DISC/MIDUN/CLPR/C0001/C0001A00.MXF"},
        {DrelAudioPath(disc, L"C0001", 0xFFFFFFFF), L"/Volumes/DISC/MIDUN/CLPR/C0001/C0001A00.MXF"},
        {DrelSubStreamPath(disc, L"C0003"), L"/Volumes/DISC/MIDUN/CLPR/C0003/C0003S01.MXF"},
        {DrelPictPtrPath(disc, L"C0001"), L"/Volumes/DISC/MIDUN/CLPR/C0001/C0001I01.PPN"},
        {DrelNRTMetaPath(disc, L"C0001"), L"/Volumes/DISC/MIDUN/CLPR/C0001/C0001M01.XML"},
        {DrelRTMetaPath(disc, L"C0001"), L"/Volumes/DISC/MIDUN/CLPR/C0001/C0001R01.BIM"},
        // Only a clip id picks the clip folder: an edit list and an
        // arbitrary name go to the edit-list folder.
        {DrelNRTMetaPath(disc, L"E0002"), L"/Volumes/DISC/MIDUN/EDTR/E0002/E0002M01.XML"},
        {DrelNRTMetaPath(disc, L"Interview"), L"/Volumes/DISC/MIDUN/EDTR/Interview/InterviewM01.XML"},
        {DrelRTMetaPath(disc, L"E0002"), L"/Volumes/DISC/MIDUN/EDTR/E0002/E0002R01.BIM"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.path, c.expected);
}

// The first argument is the disc folder that confines the lookup, the second the full path of the
// file. A missing file, an empty path, an unreadable file and a link leading out of the folder all
// count as not existing.
TEST(SDKPath, FileExistsWhenItOpensForReading)
{
    TemporaryFolder folder;
    std::string const readable = folder.write("C0001M01.XML", std::string("<x/>"));
    std::string const unreadable = folder.write("C0002M01.XML", std::string("<x/>"));
    // The file stays in its folder but loses all permissions, which separates being there from
    // being readable.
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    std::wstring const root = util::widen(folder.path());
    EXPECT_TRUE(DrelFileExists(root, util::widen(readable)));
    EXPECT_FALSE(DrelFileExists(root, util::widen(folder.path() + "/missing.XML")));
    EXPECT_FALSE(DrelFileExists(root, L""));
    // Without read permission (root reads anything, so only when not root).
    if (::geteuid() != 0) {
        EXPECT_FALSE(DrelFileExists(root, util::widen(unreadable)));
    }
    // Only inside the disc folder: the same file seen from a folder below.
    std::filesystem::create_directory(folder.path() + "/disc");
    // The link's target is resolved from the link's own folder, so it names the very file that was
    // found above when the outer folder was the root.
    std::filesystem::create_symlink("../C0001M01.XML", folder.path() + "/disc/up");
    // The result is false only because the root is now the disc folder and the target lies above
    // it.
    EXPECT_FALSE(DrelFileExists(util::widen(folder.path() + "/disc"), util::widen(folder.path() + "/disc/up")));
}

TEST(SDKPath, NameTestsAndExtensions)
{
    // Directory names are exact; documents and extensions ignore ASCII case.
    struct Case {
        // A function pointer in each row lets one table drive all the name tests, which share this
        // signature.
        bool (*test)(std::wstring const&);
        // The edit-list test is looser than the canonical form, as Edgar passes it. A name counts
        // as arbitrary when it is not canonical, which takes in E0000 and the empty name.
        wchar_t const* name;
        bool expected;
    } const cases[] = {
        {isEditlistId, L"E0001", true},     {isEditlistId, L"Edgar", true},
        {isEditlistId, L"", false},         {isEditlistId, L"C0001", false},
        {isArbitrary, L"Interview", true},  {isArbitrary, L"E0000", true},
        {isArbitrary, L"C0001", false},     {isArbitrary, L"", true},
        {isClipDirectory, L"Clip", true},   {isClipDirectory, L"clip", false},
        {isEditDirectory, L"Edit", true},   {isEditDirectory, L"EDIT", false},
        {isSubDirectory, L"Sub", true},     {isSubDirectory, L"Sub/", false},
        {isGeneralDirectory, L"General", true}, {isGeneralDirectory, L"general", false},
        {isAliasListFile, L"alias.xml", true},  {isAliasListFile, L"ALIAS.XML", true},
        {isAliasListFile, L"/ALIAS.XML", false},
        {isMediaProfileFile, L"MediaPro.Xml", true}, {isMediaProfileFile, L"MEDIAPRO.XM", false},
        {isMXFExtension, L"c0001.mxf", true},   {isMXFExtension, L"C0001", false},
        {isMXFExtension, L"a.mxf/b", false},
        {isXMLExtension, L"C0001M01.XML", true}, {isXMLExtension, L".xml", true},
        {isSMILExtension, L"E0001E01.smi", true}, {isSMILExtension, L"E0001E01.SMIL", false},
        // Folding is ASCII only: neither a dotless i nor a long s is folded.
        {isSMILExtension, L"e.sm\u0131", false}, {isSMILExtension, L"e.\u017fmi", false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.test(c.name), c.expected) << c.name;

    // The extension begins at the last dot and includes it, and the rest is what stands before, so
    // the two joined give the path back. Slashes play no part: a.b/c splits into a and .b/c.
    // Without a dot the extension is empty and the rest is the whole path.
    struct Split {
        wchar_t const* path;
        wchar_t const* extension;
        wchar_t const* rest;
    } const splits[] = {
        {L"C0001", L"", L"C0001"},
        {L"C0001.MXF", L".MXF", L"C0001"},
        {L"a.b/c", L".b/c", L"a"},
        {L"x.tar.gz", L".gz", L"x.tar"},
        {L".XML", L".XML", L""},
        {L"", L"", L""},
    };
    for (Split const& s : splits) {
        EXPECT_EQ(getExtension(s.path), s.extension) << s.path;
        EXPECT_EQ(removeExtension(s.path), s.rest) << s.path;
    }
}

// DrelFullPath adds a slash only when neither side brings one and the second part is not empty,
// and it removes none: DISC/ with /MIDUN keeps both. An empty first part acts as the root, so it
// gives /MIDUN for MIDUN and //MIDUN for /MIDUN.
TEST(SDKPath, GeneralEditListAndJoinedPaths)
{
    struct Case {
        // The virtual edit-list path adds E01 for a canonical id only: E0001 becomes E0001E01.SMI,
        // while Interview and E0000 just get the extension.
        std::wstring path;
        wchar_t const* expected;
    } const cases[] = {
        {DrelGeneralPath(L"/Volumes/DISC"), L"/Volumes/DISC/General"},
        {DrelGeneralPath(L"/Volumes/DISC/"), L"/Volumes/DISC/General"},
        {DrelGeneralPath(L""), L"/General"},
        {DrelEditlistPath(L"/Volumes/DISC", L"E0001"), L"/Volumes/DISC/MIDUN/EDTR/E0001/E0001E01.SMI"},
        {DrelFullPath(L"/Volumes/DISC", L"MIDUN"), L"/Volumes/DISC/MIDUN"},
        {DrelFullPath(L"/Volumes/DISC", L"/MIDUN"), L"/Volumes/DISC/MIDUN"},
        {DrelFullPath(L"/Volumes/DISC/", L"MIDUN"), L"/Volumes/DISC/MIDUN"},
        {DrelFullPath(L"/Volumes/DISC/", L"/MIDUN"), L"/Volumes/DISC//MIDUN"},
        {DrelFullPath(L"", L"/MIDUN"), L"//MIDUN"},
        {DrelFullPath(L"", L"MIDUN"), L"/MIDUN"},
        {DrelFullPath(L"/Volumes/DISC", L""), L"/Volumes/DISC"},
        {DrelFullPath(L"", L""), L"/"},
        {LyrnClipDirPath(L'/'), L"/Clip"},
        {LyrnEditDirPath(L'/'), L"/Edit"},
        {LyrnSubDirPath(L'/'), L"/Sub"},
        {LyrnGeneralDirPath(L'/'), L"/General"},
        {LyrnEditlistPath(L"E0001", L'/'), L"/Edit/E0001E01.SMI"},
        {LyrnEditlistPath(L"Interview", L'/'), L"/Edit/Interview.SMI"},
        {LyrnEditlistPath(L"E0000", L'/'), L"/Edit/E0000.SMI"},
        {LyrnEditlistNRTMetaPath(L"E0001", L'/'), L"/Edit/E0001M01.XML"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.path, c.expected);
}

TEST(SDKPath, UpperCasingAndTheSystemAddress)
{
    std::wstring text = L"abz-AZ_\u00e9\u00df\u0131";
    // The text is changed in place and also returned, which is why the variable is checked again
    // afterwards. Only a to z are raised; the accented letter, the sharp s and the dotless i stay
    // as they are.
    EXPECT_EQ(util::toupper(text), L"ABZ-AZ_\u00e9\u00df\u0131");
    EXPECT_EQ(text, L"ABZ-AZ_\u00e9\u00df\u0131");
    EXPECT_EQ(ZENTCORE::GetEUI64Address(), std::vector<unsigned char>(8, 0));
}
