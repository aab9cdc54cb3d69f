// Identifiers and the virtual paths of a clip and an edit list.
#include "ZentSDK/SDKCommon/SDKPath.h"

#include "ZentSDK/SDKCommon/SDKException.h"

#include <gtest/gtest.h>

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
