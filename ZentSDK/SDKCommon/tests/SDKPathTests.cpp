// Identifiers, the virtual paths of a clip and an edit list, and the
// disc layout's paths.
#include "ZentSDK/SDKCommon/SDKPath.h"

#include "TestSupport/TemporaryFolder.h"
#include "ZentSDK/SDKCommon/SDKException.h"
#include "ZentSDK/SDKCommon/StringUtils.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

using namespace ZENTCORE::PATH;

TEST(SDKPath, CanonicalIdsAndClipIds)
{
    for (wchar_t const* id : {L"C0001", L"E9999", L"C1000"})
        EXPECT_TRUE(isCanonical(id)) << id;
    for (wchar_t const* id : {L"C0000", L"E0000", L"c0001", L"C001", L"C00010", L"X0001", L"C00A1", L""})
        EXPECT_FALSE(isCanonical(id)) << id;
    EXPECT_TRUE(isClipId(L"C0001"));
    EXPECT_TRUE(isClipId(L"Cats"));
    EXPECT_FALSE(isClipId(L""));
    EXPECT_FALSE(isClipId(L"E0001"));
}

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
    for (auto const path : {LyrnClipPath, LyrnProxyPath, LyrnClipNRTMetaPath, LyrnEditlistRelatives}) {
        try {
            path(L"C0001", L'\\');
            ADD_FAILURE() << "no exception";
        } catch (ZENTCORE::SDKException const& exception) {
            EXPECT_EQ(exception.error(), -1);
            EXPECT_TRUE(std::string(exception.what())
                            .starts_with("Internal ZentSDK error ((DEFAULT_PATH_DELIMITER == delimiter_) || "
                                         "(SYSTEM_PATH_DELIMITER == delimiter_)) @"));
        }
    }
}

TEST(SDKPath, DiscLayoutPaths)
{
    std::wstring const disc = L"/Volumes/DISC";
    struct Case {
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

TEST(SDKPath, FileExistsWhenItOpensForReading)
{
    TemporaryFolder folder;
    std::string const readable = folder.write("C0001M01.XML", std::string("<x/>"));
    std::string const unreadable = folder.write("C0002M01.XML", std::string("<x/>"));
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    EXPECT_TRUE(DrelFileExists(util::widen(readable)));
    EXPECT_FALSE(DrelFileExists(util::widen(folder.path() + "/missing.XML")));
    EXPECT_FALSE(DrelFileExists(L""));
    // Without read permission (root reads anything, so only when not root).
    if (::geteuid() != 0) {
        EXPECT_FALSE(DrelFileExists(util::widen(unreadable)));
    }
}
