// The library exception's text and code, the numbers of its source files,
// and assertionCheck.
#include "ZentSDK/SDKCommon/SDKException.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>

using ZENTCORE::SDKException;

// The text is built as the error's wording, the message in parentheses, then @, the source file's
// id, a colon and the line number. An empty message leaves out the parentheses as well.
TEST(SDKException, FormatsCodeTextMessageAndPlace)
{
    struct Case {
        // The code alone picks the wording, and a gap in the numbers falls back to "Undefined
        // error": -1512 is a seek error on the playlist, while -1513 has no entry.
        std::int32_t code;
        // A listed file shows its number whatever its folder or case, as /x/Object_Map.CPP gives
        // 3007. An unlisted one shows what follows the last slash, which is nothing for "dir/",
        // and null shows 0.
        char const* file;
        char const* message;
        char const* text;
    } const cases[] = {
        {0, "a/b/SDKPath.cpp", "", "No error @12023:12"},
        {-1, "Unlisted.cpp", "no root element", "Internal ZentSDK error (no root element) @Unlisted.cpp:12"},
        {-4, "/x/Object_Map.CPP", "handle not found", "API call was passed an invalid handle (handle not found) @3007:12"},
        {-5, nullptr, "", "API call was passed some other invalid parameter @0:12"},
        {-7, "f", "", "API call was called while another operation was in progress on the supplied handle @f:12"},
        {-1000, "f", "", "File I/O error @f:12"},
        {-1108, "f", "", "File open error: video @f:12"},
        {-1300, "f", "", "File read error @f:12"},
        {-1400, "f", "DISCMETA", "File write error (DISCMETA) @f:12"},
        {-1512, "f", "", "File seek error: playlist @f:12"},
        {-1513, "f", "", "Undefined error @f:12"},
        {-1600, "f", "", "Undefined error @f:12"},
        {-2000, "f", "", "Error in data content @f:12"},
        {-2009, "f", "", "Error inaudio content @f:12"},
        {-2014, "f", "", "Error in MediaProfile content @f:12"},
        {-2015, "f", "x", "Undefined error (x) @f:12"},
        {-3000, "f", "", "No object found @f:12"},
        {-9999, "f", "", "Not implemented @f:12"},
        {42, "dir/", "", "Undefined error @:12"},
        {INT32_MIN, "f", "", "Undefined error @f:12"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(SDKException::format(c.file, 12, c.code, c.message), c.text);
        // The message goes in as a std::string here; the next test takes the wide constructor.
        // Both the static format and the constructed exception must give the same text.
        SDKException const exception(c.file, 12, c.code, std::string(c.message));
        EXPECT_STREQ(exception.what(), c.text);
        EXPECT_EQ(exception.error(), c.code);
    }
}

TEST(SDKException, WideMessageIsCarriedAsUtf8AndCopiesKeepCodeAndText)
{
    // The accented letter takes two bytes in UTF-8, C3 A9, and the character above U+FFFF takes
    // four, F0 9F 98 80.
    SDKException const wide("f", 3, -2002, std::wstring(L"unknown attribute: caf\u00e9\U0001F600"));
    EXPECT_STREQ(wide.what(), "Error in DISCMETA.XML content (unknown attribute: caf\xC3\xA9\xF0\x9F\x98\x80) @f:3");
    SDKException const copy = wide;
    EXPECT_EQ(copy.error(), -2002);
    EXPECT_STREQ(copy.what(), wide.what());
}

TEST(SDKException, SystemFailuresKeepTheCallersTextFirstAndErrnoUnlessTold)
{
    // The result has the character type of the caller's text, narrow here and wide in the next
    // check. An error number passed in is used in place of errno.
    EXPECT_EQ(ZENTCORE::systemFailure("open() failed", ENOENT), "open() failed: No such file or directory");
    EXPECT_EQ(ZENTCORE::systemFailure(std::wstring(L"/x open error"), EISDIR), L"/x open error: Is a directory");
    // Set directly before the call, since the form without a number reads errno and a library call
    // in between could change it.
    errno = EACCES;
    EXPECT_EQ(ZENTCORE::systemFailure("lseek"), "lseek: Permission denied");
    // The disc's files are opened confined to its folder: a way out says so.
    EXPECT_EQ(ZENTCORE::systemFailure(std::wstring(L"/x/C0001M01.XML open error"), EXDEV),
              L"/x/C0001M01.XML open error: the path or a link on it leads out of the disc folder");
}

TEST(SDKException, AssertionCheckThrowsOnlyWhenTheConditionFails)
{
    EXPECT_NO_THROW(ZENTCORE::assertionCheck("f", 1, true, -1, "never"));
    try {
        // The folder is stripped from the file name, and this name has no number in the table, so
        // the place reads GenericXMLManager.cpp:31.
        ZENTCORE::assertionCheck("dir/GenericXMLManager.cpp", 31, false, -2014, "no root element");
        // FAIL leaves the whole test, so the wide-message part below does not run when nothing was
        // thrown.
        FAIL() << "no exception";
    } catch (SDKException const& exception) {
        EXPECT_EQ(exception.error(), -2014);
        EXPECT_STREQ(exception.what(), "Error in MediaProfile content (no root element) @GenericXMLManager.cpp:31");
    }
    try {
        // The wide overload converts its message to UTF-8 too: U+4E2D becomes the three bytes E4
        // B8 AD.
        ZENTCORE::assertionCheck("f", 2, false, -1, std::wstring(L"\u4e2d"));
        FAIL() << "no exception";
    } catch (SDKException const& exception) {
        EXPECT_STREQ(exception.what(), "Internal ZentSDK error (\xE4\xB8\xAD) @f:2");
    }
}

// A file's number is its group times 1000 plus its place in the group, counted from 1. A file
// added in the middle of a group therefore moves the numbers after it, and the counts here have to
// follow any change of the table.
TEST(SDKException, SourceFilesAreNumberedByGroup)
{
    // Rows per folder group, 1 to 24.
    std::array<std::size_t, 24> const groupSizes{17, 13, 25, 7, 1, 9, 3, 9, 46, 21, 26, 28,
                                                 2,  1,  22, 11, 25, 23, 29, 27, 91, 21, 3, 18};
    std::array<std::size_t, 24> counted{};
    // Zero belongs to no group, so the first row is held to the rule for the first file of a
    // group.
    std::int32_t previous = 0;
    for (ZENTCORE::SourceFileId const& row : ZENTCORE::sourceFileIds()) {
        std::int32_t const group = row.number / 1000;
        // These two checks must stop the test, because group - 1 is used as an index into counted
        // below.
        ASSERT_GE(group, 1);
        ASSERT_LE(group, 24);
        // Consecutive from group * 1000 + 1.
        EXPECT_EQ(row.number, group == previous / 1000 ? previous + 1 : group * 1000 + 1) << row.name;
        previous = row.number;
        ++counted[group - 1];
    }
    // The sizes by group add up to the total of 478 checked next, so the two expectations have to
    // be changed together.
    EXPECT_EQ(counted, groupSizes);
    EXPECT_EQ(ZENTCORE::sourceFileIds().size(), 478u);

    // Lookup goes by base name without regard to case, and the extension counts: object_map.cpp is
    // 3007, object_map.h is 3008 and a bare object_map is not found. 12028, 1017 and 24018 are the
    // last places of groups with 28, 17 and 18 files.
    struct Case {
        char const* file;
        char const* id;
    } const cases[] = {
        {"object_map.cpp", "3007"},
        {"object_map.h", "3008"},
        {"/a/b/Object_Map.CPP", "3007"},
        {"ZentSDK/API/_ZentSDKMiscAPI.cpp", "3020"},
        {"SDKException.cpp", "12018"},
        {"xtraits.h", "24018"},
        {"realfinder.h", "1001"},
        {"AliasElement.cpp", "16001"},  // first of three groups
        {"DescriptionElement.h", "18004"}, // never 21022
        {"RealFinder.cpp", "1017"},           // our own files follow their group's listed ones
        {"RealReaderWriter.cpp", "12028"},
        {"Unlisted.cpp", "Unlisted.cpp"},     // unlisted: its base name as written
        {"dir/", ""},
        {"object_map", "object_map"},
        {nullptr, "0"},
    };
    // A null file is passed to the function under test but must not be streamed as a C string,
    // hence the substitute text.
    for (Case const& c : cases)
        EXPECT_EQ(ZENTCORE::getSourceFileId(c.file), c.id) << (c.file ? c.file : "null");
}
