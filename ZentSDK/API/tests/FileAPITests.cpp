// The exported file, find, attribute and modification functions over a
// mounted disc folder: their checks in order with handles of every wrong
// kind, a clip file read whole as the assembled file, seeking, searches and
// their records, the refused operations, text through a caller's buffer, and
// files and searches left open when their volume is closed.
#include "ZentSDK/API/ZentSDKAPI.h"
#include "TestSupport/Fixtures.h"
#include "ZentSDK/API/tests/LastError.h"
#include "ZentSDK/API/_ZentSDKFileAPI.h"

#include "TestSupport/TemporaryFolder.h"
#include "ZentSDK/SDKCommon/GenericReaderWriter.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/AssembleClipFile.h"
#include "ZentSDK/TestSupport/DiscVolumeFolder.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/Volume/FileStructureManager.h"
#include "ZentSDK/Volume/Finder.h"
#include "ZentSDK/Volume/VolumeManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace ZENTCORE;

namespace {

using Bytes = std::vector<char>;

// The text stops at an open parenthesis. Each expectation adds the operation and the closing one,
// so a refused write is compared with this prefix followed by "Write)".
std::string const unsupported = "API call was not supported on the supplied handle (";

// A disc of one clip with essence, C0001, and a file under General.
struct Disc {
    // Declared before disc because members are destroyed in reverse order: the folder that holds
    // the files outlives the object describing them. The constructor also needs folder.path() to
    // be ready when it builds the disc.
    TemporaryFolder folder;
    DiscVolume disc;
    Disc()
    {
        DiscVolumeSpec spec;
        DiscVolumeClip clip;
        clip.id = L"C0001";
        // The one clip with essence becomes entry 0 of essenceClips, which the read test assembles
        // into its expected file. Adding a clip ahead of it would shift that entry.
        clip.essence = discClipFixtureSpec("hd_2997_2ch", FIXTURE_DIR);
        spec.clips = {clip};
        spec.general = {{"notes.txt", "notes"}};
        disc = makeDiscVolume(spec, folder.path());
    }
    // The pointer leads into disc.root, so it holds while this Disc lives and its root is
    // unchanged.
    wchar_t const* path() const { return disc.root.c_str(); }
};

// Copies by iterators rather than through a C string, so zero bytes inside a binary file are kept
// and the result can be compared directly with what the API read.
Bytes fileBytes(std::string const& path)
{
    std::string const text = readFileText(path);
    return Bytes(text.begin(), text.end());
}

constexpr unsigned int Read = _ZENT_ACCESS_READ;

// The disc mounted into a handle table of the test's own, with a file
// (/INDEX.XML) and a search (/*) open on it: a handle of each kind.
struct Handles {
    // The order of these members matters, since each initialiser uses the ones above it: the mount
    // needs the disc and the manager, the volume handle needs the map and the mount, and the file
    // handle needs the map and the volume handle. Moving one up would make it read members not yet
    // initialised.
    Disc disc;
    object_map map;
    std::shared_ptr<VolumeManager> disks = std::make_shared<VolumeManager>();
    std::shared_ptr<FileStructureManager> mounted = disks->CreateVolume(disc.disc.root, _ZENT_NAMING_CANONICAL);
    std::int32_t volume = map.insert(mounted);
    // This form takes the handle table as its first argument, where the exported form called with
    // a leading :: takes none. A failed open leaves a negative number here; ASSERT_GE cannot be
    // used in a constructor, so each test checks the handle itself before it goes on.
    std::int32_t file = _ZENT_CreateFile(&map, volume, L"/INDEX.XML", Read, 0, nullptr, 0, 0, nullptr);
    std::int32_t find = -1;
    Handles()
    {
        _ZENT_FIND_DATA record;
        // The search is started on the volume object and inserted by hand, so this handle does not
        // depend on the find function under test. The record is needed just for the call and is
        // dropped.
        find = map.insert(mounted->FindFirstFile(L"/*", &record));
    }
};

// One check of a body: the call fails it, with this code and message.
struct Case {
    // More than a label: expectChecks picks the expected return value and source file from how the
    // name begins, so renaming a row can change what is expected of it.
    char const* name;
    std::function<std::int32_t()> call;
    std::int32_t code;
    // The inner part of the error text, without the prefix and closing parenthesis that
    // expectChecks adds according to the code.
    std::string message;
};

// Each call fails with its failure result (-1 for the bodies that make a
// handle, whose rows are named "create" or "find first"), its code and
// message, at a place in the source of its body.
void expectChecks(std::vector<Case> const& cases)
{
    std::string const filePlace = placeOf("_ZentSDKFileAPI.cpp");
    std::string const miscPlace = placeOf("_ZentSDKMiscAPI.cpp");
    for (Case const& c : cases) {
        std::string const name = std::string(c.name) + " (" + c.message + ")";
        // "find first" is matched in full because "find next" and "find close" return the ordinary
        // failure value. "create: -1" therefore expects _ZENT_NO_HANDLE, while "find next: -1"
        // expects _ZENT_FAILURE.
        bool const creates = name.starts_with("create") || name.starts_with("find first");
        // The call has to come before lastError(), which is then read once into a copy, so the
        // code, text and place all belong to this row.
        EXPECT_EQ(c.call(), creates ? _ZENT_NO_HANDLE : _ZENT_FAILURE) << name;
        LastError const error = lastError();
        EXPECT_EQ(error.code, c.code) << name;
        // Two codes are provided for: -4 selects the invalid handle prefix, and whatever else is
        // taken as an invalid parameter. A row with -5 and "null filename" expects
        // invalidParameter followed by "null filename)". A row with a third code would need its
        // own prefix here.
        EXPECT_EQ(error.text, (c.code == -4 ? invalidHandle : invalidParameter) + c.message + ")") << name;
        std::string const& place = name.starts_with("clip id") ? miscPlace : filePlace;
        // rfind with position 0 can match at the very start alone, so it returns 0 when the
        // recorded place begins with the expected file and npos otherwise. What follows the file
        // in the place is left open.
        EXPECT_EQ(error.place.rfind(place, 0), 0u) << name << ": " << error.place;
    }
}

} // namespace

// The order of checks is proved by giving a call several bad arguments and expecting the message
// of the first. "drel: empty path", for instance, also passes a null buffer with size 8, which
// alone would be "invalid buffer", yet the path must be reported. Moving a check in a body
// therefore breaks rows here even if every check is still made.
TEST(FileAPI, ChecksInOrder)
{
    Handles handles;
    object_map& map = handles.map;
    // A reference, not a copy: the reset near the end must let go of the pointer that handles
    // owns. A copy would remain a second owner and keep the volume object alive.
    std::shared_ptr<FileStructureManager>& mounted = handles.mounted;
    std::int32_t const volume = handles.volume;
    std::int32_t const file = handles.file;
    std::int32_t const find = handles.find;
    // With a failed open the rows meant for a file handle of the wrong kind would pass a negative
    // handle and fail for another reason, so the test stops here.
    ASSERT_GE(file, 0);

    char bytes[8];
    // The 7 is a marker. Failing rows receive pointers to count and wide, and the checks after
    // expectChecks would notice if one of them had written a result or a zero.
    unsigned int count = 7;
    long long wide = 7;
    wchar_t text[8];
    // The rows are only stored here; nothing runs until expectChecks. The lambdas refer to the map
    // and the locals by reference, so these must stay in scope until then.
    std::vector<Case> cases = {
        {"create: no table", [&] { return _ZENT_CreateFile(nullptr, -1, nullptr, 0, 0, nullptr, 0, 0, nullptr); }, -5,
         "null object map"},
        {"create: -1", [&] { return _ZENT_CreateFile(&map, -1, nullptr, 0, 0, nullptr, 0, 0, nullptr); }, -5,
         "invalid volume handle"},
        {"create: null path before the access",
         [&] { return _ZENT_CreateFile(&map, volume, nullptr, 0, 0, nullptr, 0, 0, nullptr); }, -5, "null filename"},
        {"create: empty path", [&] { return _ZENT_CreateFile(&map, volume, L"", 0, 0, nullptr, 0, 0, nullptr); }, -5,
         "invalid filename"},
        {"close: no table", [&] { return _ZENT_CloseHandle(nullptr, -1); }, -5, "null object map"},
        {"close: -1", [&] { return _ZENT_CloseHandle(&map, -1); }, -5, "invalid handle"},
        {"read: no table", [&] { return _ZENT_ReadFile(nullptr, -1, nullptr, 0, nullptr); }, -5, "null object map"},
        {"read: -1", [&] { return _ZENT_ReadFile(&map, -1, nullptr, 0, nullptr); }, -5, "invalid file handle"},
        {"read: null buffer, count 0", [&] { return _ZENT_ReadFile(&map, file, nullptr, 0, &count); }, -5,
         "null buffer"},
        {"seek: no table", [&] { return _ZENT_SetFilePointer(nullptr, -1, 0, nullptr, 3); }, -5, "null object map"},
        {"seek: -1", [&] { return _ZENT_SetFilePointer(&map, -1, 0, nullptr, 3); }, -5, "invalid file handle"},
        {"seek: origin 3", [&] { return _ZENT_SetFilePointer(&map, file, 0, &wide, 3); }, -5,
         "invalid seek reference"},
        {"seek: origin 0xFFFFFFFF", [&] { return _ZENT_SetFilePointer(&map, file, 0, &wide, -1); }, -5,
         "invalid seek reference"},
        {"write: no table", [&] { return _ZENT_WriteFile(nullptr, -1, nullptr, 0, nullptr); }, -5, "null object map"},
        {"write: -1", [&] { return _ZENT_WriteFile(&map, -1, nullptr, 0, nullptr); }, -5, "invalid file handle"},
        {"write: null buffer", [&] { return _ZENT_WriteFile(&map, file, nullptr, 0, &count); }, -5, "null buffer"},
        {"size: no table", [&] { return _ZENT_GetFileSize(nullptr, -1, nullptr); }, -5, "null object map"},
        {"size: -1", [&] { return _ZENT_GetFileSize(&map, -1, nullptr); }, -5, "invalid file handle"},
        {"size: null pointer", [&] { return _ZENT_GetFileSize(&map, file, nullptr); }, -5, "null file size pointer"},
        {"type: no table", [&] { return _ZENT_GetFileType(nullptr, -1, nullptr); }, -5, "null object map"},
        {"type: -1", [&] { return _ZENT_GetFileType(&map, -1, nullptr); }, -5, "invalid file handle"},
        {"type: null pointer", [&] { return _ZENT_GetFileType(&map, file, nullptr); }, -5, "null file type pointer"},
        {"drel: no table", [&] { return _ZENT_GetDrelPath(nullptr, -1, nullptr, nullptr, 8, nullptr); }, -5,
         "null object map"},
        {"drel: -1", [&] { return _ZENT_GetDrelPath(&map, -1, nullptr, nullptr, 8, nullptr); }, -5,
         "invalid volume handle"},
        {"drel: null path", [&] { return _ZENT_GetDrelPath(&map, volume, nullptr, nullptr, 8, nullptr); }, -5,
         "null ZENT path"},
        {"drel: empty path", [&] { return _ZENT_GetDrelPath(&map, volume, L"", nullptr, 8, nullptr); }, -5,
         "invalid ZENT path"},
        {"drel: buffer", [&] { return _ZENT_GetDrelPath(&map, volume, L"/", nullptr, 8, nullptr); }, -5,
         "invalid buffer"},
        {"clip id: buffer before the table", [&] { return _ZENT_GetClipId(nullptr, -1, nullptr, 8, nullptr); }, -5,
         "null clipid buffer specified"},
        {"clip id: no table", [&] { return _ZENT_GetClipId(nullptr, -1, nullptr, 0, nullptr); }, -5,
         "null object map"},
        {"clip id: -1", [&] { return _ZENT_GetClipId(&map, -1, nullptr, 0, nullptr); }, -5, "invalid handle"},
    };
    // Access is checked last; 0, write and read-and-write are all refused.
    for (unsigned int const access : {0u, 0x40000000u, 0xC0000000u})
        cases.push_back({"create: access", [&map, volume, access] {
                             // The access value is captured by copy, because the loop variable is
                             // gone by the time the row runs. Table, volume and path are valid
                             // here, which leaves the access as the one thing to refuse.
                             return _ZENT_CreateFile(&map, volume, L"/INDEX.XML", access, 0, nullptr, 0, 0, nullptr);
                         },
                         -5, "unsupported desiredAccess"});
    // Every function refuses the kinds of handle it does not take, each with
    // its own message.
    for (std::int32_t const wrong : {find, file}) {
        // The other arguments are valid, so the kind of handle decides. Both handles are live
        // entries of the table, which is why the code is -4 and not the -5 given for a handle of
        // -1.
        cases.push_back({"create: wrong kind",
                         [&map, wrong] { return _ZENT_CreateFile(&map, wrong, L"/", Read, 0, nullptr, 0, 0, nullptr); },
                         -4, "invalid volume handle"});
        // A null buffer goes with size 0 here, a pair the function accepts as a question for the
        // needed size. With size 8 the row would stop at "invalid buffer" before reaching the
        // handle.
        cases.push_back({"drel: wrong kind",
                         [&map, wrong] { return _ZENT_GetDrelPath(&map, wrong, L"/", nullptr, 0, nullptr); }, -4,
                         "invalid volume handle"});
    }
    // The file handle is left out because these functions accept it. The close rows must fail
    // without removing anything: the search and volume handles are still expected in the table at
    // the end of the test.
    for (std::int32_t const wrong : {find, volume}) {
        cases.insert(
            cases.end(),
            {
                {"close: wrong kind", [&map, wrong] { return _ZENT_CloseHandle(&map, wrong); }, -4,
                 "invalid file handle"},
                {"read: wrong kind", [&, wrong] { return _ZENT_ReadFile(&map, wrong, bytes, 8, &count); }, -4,
                 "invalid reader handle"},
                {"seek: wrong kind", [&, wrong] { return _ZENT_SetFilePointer(&map, wrong, 0, &wide, 0); }, -4,
                 "invalid volume handle"},
                {"write: wrong kind", [&, wrong] { return _ZENT_WriteFile(&map, wrong, bytes, 8, &count); }, -4,
                 "invalid volume handle"},
                {"size: wrong kind", [&, wrong] { return _ZENT_GetFileSize(&map, wrong, &wide); }, -4,
                 "invalid file handle"},
                {"type: wrong kind", [&, wrong] { return _ZENT_GetFileType(&map, wrong, &count); }, -4,
                 "invalid readerwriter handle"},
                {"clip id: wrong kind", [&, wrong] { return _ZENT_GetClipId(&map, wrong, text, 8, &count); }, -4,
                 "invalid reader writer"},
            });
    }
    // The table must still be as Handles built it, with all three objects alive, or the rows for a
    // wrong kind would meet a missing or dead handle instead.
    expectChecks(cases);
    // Outputs of failed calls stay as they were.
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(wide, 7);

    // Run after the rows, since many of them need the file handle to be live.
    EXPECT_EQ(_ZENT_CloseHandle(&map, file), _ZENT_SUCCESS);
    // Closed: the second close finds no handle.
    EXPECT_EQ(_ZENT_CloseHandle(&map, file), _ZENT_FAILURE);
    EXPECT_EQ(lastError().text, invalidHandle + "handle not found)");
    // The volume is closed, then its last pointer here is dropped, and only then are the entries
    // tested. The search was never closed by handle, so eraseIfDead(find) shows that it went away
    // with its volume. The empty table also shows that no failed create or close row left an entry
    // behind.
    mounted->Close();
    mounted.reset();
    EXPECT_TRUE(map.eraseIfDead(find));
    EXPECT_TRUE(map.eraseIfDead(volume));
    EXPECT_TRUE(map.empty());
}

// A clip file read through the exported functions in 64 KiB pieces gives the
// assembled file; seeks stay inside the file; only a clip has a clip id;
// every handle is read-only.
TEST(FileAPI, ReadsSeeksAndRefusesThroughTheExportedFunctions)
{
    Disc const disc;
    TemporaryFolder scratch;
    // The expected bytes are assembled straight from the clip's description into a separate
    // folder, without the mounted volume, so the comparison sets two ways of producing the clip
    // file against each other.
    std::string const assembled = scratch.path() + "/clip.mxf";
    assembleClipFile(disc.disc.essenceClips.at(0), assembled);
    Bytes const expected = fileBytes(assembled);

    // The exported functions take no table, so the handles made from here on are not held by an
    // object of the test. They have to be closed by hand at the end, files first and then the
    // volume.
    std::int32_t const volume = ::_ZENT_CreateVolume(disc.path(), _ZENT_NAMING_CANONICAL | _ZENT_DATA_ITEM_MODE_ON);
    ASSERT_GE(volume, 0);
    // Share mode, disposition, flags and the two pointers are not looked at.
    int anything = 0;
    std::int32_t const clip =
        ::_ZENT_CreateFile(volume, L"/Clip/C0001.MXF", Read, 7, &anything, 3, 0x80, &anything);
    ASSERT_GE(clip, 0);

    long long size = 0;
    EXPECT_EQ(::_ZENT_GetFileSize(clip, &size), _ZENT_SUCCESS);
    EXPECT_EQ(size, static_cast<long long>(expected.size()));
    Bytes read;
    // One buffer is reused for all the reads, so the bytes behind the first got of them may be
    // left over from an earlier piece and must not be appended.
    Bytes piece(64 * 1024);
    unsigned int got = 0;
    // A piece shorter than the buffer marks the end. A file of 150000 bytes would come as 65536,
    // 65536 and 18928. If the length were an exact multiple of 65536, one more read would return 0
    // bytes and end the loop.
    do {
        // A fatal check, because a read that keeps failing could leave got at the full piece size
        // and the loop would never end.
        ASSERT_EQ(::_ZENT_ReadFile(clip, piece.data(), static_cast<unsigned>(piece.size()), &got), _ZENT_SUCCESS);
        read.insert(read.end(), piece.begin(), piece.begin() + got);
    } while (got == piece.size());
    EXPECT_TRUE(read == expected);
    // At the end: a success that reads nothing.
    got = 99;
    EXPECT_EQ(::_ZENT_ReadFile(clip, piece.data(), 16, &got), _ZENT_SUCCESS);
    EXPECT_EQ(got, 0u);

    // The rows depend on their order, since a seek from the current position starts where the row
    // before it stopped: 10 before the end, then 4 forward, gives size - 6. The first two rows aim
    // outside the file and land on 0 and on size. The last one leaves the position at 100 for the
    // read that follows.
    struct Seek {
        long long distance;
        _ZENT_WHENCE whence;
        long long position;
    } const seeks[] = {
        {-1, _ZENT_SEEK_BEGIN, 0},
        {size + 100, _ZENT_SEEK_BEGIN, size},
        {-10, _ZENT_SEEK_END, size - 10},
        {4, _ZENT_SEEK_CURRENT, size - 6},
        {100, _ZENT_SEEK_BEGIN, 100},
    };
    for (Seek const& s : seeks) {
        // No row expects -5, so a call that reports success without storing the position is
        // noticed.
        long long position = -5;
        EXPECT_EQ(::_ZENT_SetFilePointer(clip, s.distance, &position, s.whence), _ZENT_SUCCESS) << s.distance;
        EXPECT_EQ(position, s.position) << s.distance;
    }
    // A null count and a null position pointer are accepted.
    EXPECT_EQ(::_ZENT_ReadFile(clip, piece.data(), 4, nullptr), _ZENT_SUCCESS);
    // The four bytes must be those at offsets 100 to 103, which ties the position reported by the
    // last seek to the place a read really starts from.
    EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + 4, expected.begin() + 100));
    EXPECT_EQ(::_ZENT_SetFilePointer(clip, 0, nullptr, _ZENT_SEEK_CURRENT), _ZENT_SUCCESS);

    unsigned int type = 0;
    EXPECT_EQ(::_ZENT_GetFileType(clip, &type), _ZENT_SUCCESS);
    EXPECT_EQ(type, 1u);
    // Eight characters are enough for "C0001" and its terminator. The needed size counts the
    // terminator too, hence 6 for a name of five.
    wchar_t id[8];
    unsigned int needed = 0;
    EXPECT_EQ(::_ZENT_GetClipId(clip, id, 8, &needed), _ZENT_SUCCESS);
    EXPECT_EQ(std::wstring(id), L"C0001");
    EXPECT_EQ(needed, 6u);

    std::int32_t const index = ::_ZENT_CreateFile(volume, L"/INDEX.XML", Read, 0, nullptr, 0, 0, nullptr);
    std::int32_t const general = ::_ZENT_CreateFile(volume, L"/General/notes.txt", Read, 0, nullptr, 0, 0, nullptr);
    ASSERT_GE(index, 0);
    ASSERT_GE(general, 0);
    EXPECT_EQ(::_ZENT_GetFileType(general, &type), _ZENT_SUCCESS);
    EXPECT_EQ(type, 1u);
    // Cleared because the successful call above left 6 in it; the check after the failure then
    // shows that a refused call writes no size.
    needed = 0;
    EXPECT_EQ(::_ZENT_GetClipId(index, id, 8, &needed), _ZENT_FAILURE);
    EXPECT_EQ(lastError().text, unsupported + "GetClipId)");
    EXPECT_EQ(needed, 0u);
    for (std::int32_t const handle : {clip, index, general}) {
        // The buffer and count are valid, so the refusal comes from the handle's object and not
        // from a parameter check. The 3 must survive, which shows that a refused write does not
        // even report zero bytes written.
        unsigned int written = 3;
        EXPECT_EQ(::_ZENT_WriteFile(handle, "x", 1, &written), _ZENT_FAILURE) << handle;
        EXPECT_EQ(lastError().code, -6) << handle;
        EXPECT_EQ(lastError().text, unsupported + "Write)") << handle;
        EXPECT_EQ(written, 3u) << handle;
    }

    // The real path behind a virtual one: the needed size alone, then cut.
    std::wstring const real = disc.disc.root + L"/MIDUN/CLPR/C0001";
    // A null buffer of size 0 is not an error but asks for the size, in characters and with the
    // terminator. The vector is then made exactly that long, so the second call also tests a
    // buffer with no room to spare.
    EXPECT_EQ(::_ZENT_GetDrelPath(volume, L"/Clip/C0001.MXF", nullptr, 0, &needed), _ZENT_SUCCESS);
    EXPECT_EQ(needed, real.size() + 1);
    std::vector<wchar_t> path(needed);
    EXPECT_EQ(::_ZENT_GetDrelPath(volume, L"/Clip/C0001.MXF", path.data(), needed, nullptr), _ZENT_SUCCESS);
    EXPECT_EQ(std::wstring(path.data()), real);
    // A path that leads nowhere opens nothing.
    EXPECT_EQ(::_ZENT_CreateFile(volume, L"/Clip/C0009.MXF", Read, 0, nullptr, 0, 0, nullptr), _ZENT_NO_HANDLE);
    // Just the presence of an error is checked here; which code a missing path gives is not fixed
    // by this test.
    EXPECT_NE(lastError().code, 0);

    for (std::int32_t const handle : {clip, index, general})
        EXPECT_EQ(::_ZENT_CloseHandle(handle), _ZENT_SUCCESS) << handle;
    EXPECT_EQ(::_ZENT_CloseVolume(volume), _ZENT_SUCCESS);
}

// A volume closed with a file and a search still open: both handles answer
// that their object is gone, and closing them clears them.
TEST(FileAPI, FilesOfAClosedVolume)
{
    // Uses a table of its own instead of the exported functions, so that it can remove the
    // volume's entry separately and look at what remains in the table.
    Disc const disc;
    object_map map;
    auto const disks = std::make_shared<VolumeManager>();
    auto mounted = disks->CreateVolume(disc.disc.root, _ZENT_NAMING_CANONICAL);
    std::int32_t const volume = map.insert(mounted);
    std::int32_t const file = _ZENT_CreateFile(&map, volume, L"/Clip/C0001.MXF", Read, 0, nullptr, 0, 0, nullptr);
    ASSERT_GE(file, 0);
    _ZENT_FIND_DATA record;
    std::int32_t const find = _ZENT_FindFirstFile(&map, volume, L"/*", &record);
    ASSERT_GE(find, 0);
    // The volume object is closed directly and its pointer dropped, then the volume's handle is
    // erased. The entries of the file and the search stay in the table but lead to objects that no
    // longer exist, which is the state the rest of the test examines.
    mounted->Close();
    mounted.reset();
    map.erase(volume);

    char bytes[4];
    long long size = 0;
    // The buffer and count are valid, so the failure can come from the handle alone. Neither this
    // call nor the size query removes the entry: the first close below still finds it and reports
    // the dead object.
    EXPECT_EQ(_ZENT_ReadFile(&map, file, bytes, 4, nullptr), _ZENT_FAILURE);
    EXPECT_EQ(lastError().text, invalidHandle + "handle specifies invalid object)");
    EXPECT_EQ(_ZENT_GetFileSize(&map, file, &size), _ZENT_FAILURE);
    EXPECT_EQ(lastError().code, -4);
    // Closing a dead handle reports a failure and yet takes the entry out, so the second close has
    // a different message. A caller must not read the first failure as a sign that the handle is
    // still in the table.
    EXPECT_EQ(_ZENT_CloseHandle(&map, file), _ZENT_FAILURE);
    EXPECT_EQ(lastError().text, invalidHandle + "handle specifies invalid object)");
    EXPECT_EQ(_ZENT_CloseHandle(&map, file), _ZENT_FAILURE);
    EXPECT_EQ(lastError().text, invalidHandle + "handle not found)");
    // Searches follow the same pattern as files: stepping leaves the dead entry in place, the
    // first close reports it and removes it, and the second finds nothing.
    EXPECT_EQ(_ZENT_FindNextFile(&map, find, &record), _ZENT_FAILURE);
    EXPECT_EQ(lastError().text, invalidHandle + "handle specifies invalid object)");
    EXPECT_EQ(_ZENT_FindClose(&map, find), _ZENT_FAILURE);
    EXPECT_EQ(lastError().text, invalidHandle + "handle specifies invalid object)");
    EXPECT_EQ(_ZENT_FindClose(&map, find), _ZENT_FAILURE);
    EXPECT_EQ(lastError().text, invalidHandle + "handle not found)");
    EXPECT_TRUE(map.empty());
}

TEST(FindAPI, ChecksInOrder)
{
    Handles handles;
    object_map& map = handles.map;
    std::int32_t const volume = handles.volume;
    std::int32_t const file = handles.file;
    std::int32_t const find = handles.find;
    ASSERT_GE(file, 0);

    // A check that fails leaves the record as it was.
    _ZENT_FIND_DATA record;
    // A non-zero fill, so that clearing the record would be noticed as well as filling it in. A
    // search that has passed its checks and found nothing does zero the record, so this separates
    // the two kinds of failure.
    std::memset(&record, 0xAB, sizeof record);
    _ZENT_FIND_DATA const before = record;
    unsigned int attributes = 7;
    // Each row makes every later argument invalid too: the first failing check
    // decides.
    std::vector<Case> cases = {
        {"find first: no table", [&] { return _ZENT_FindFirstFile(nullptr, -1, nullptr, nullptr); }, -5,
         "null object map"},
        {"find first: -1", [&] { return _ZENT_FindFirstFile(&map, -1, nullptr, nullptr); }, -5,
         "invalid volume handle"},
        {"find first: null pattern", [&] { return _ZENT_FindFirstFile(&map, volume, nullptr, nullptr); }, -5,
         "null filename"},
        {"find first: empty pattern", [&] { return _ZENT_FindFirstFile(&map, volume, L"", nullptr); }, -5,
         "invalid filename"},
        {"find first: null record", [&] { return _ZENT_FindFirstFile(&map, volume, L"/*", nullptr); }, -5,
         "null finddata structure"},
        {"find next: no table", [&] { return _ZENT_FindNextFile(nullptr, -1, nullptr); }, -5, "null object map"},
        {"find next: -1", [&] { return _ZENT_FindNextFile(&map, -1, nullptr); }, -5, "invalid handle"},
        {"find next: null record", [&] { return _ZENT_FindNextFile(&map, find, nullptr); }, -5,
         "null finddata structure"},
        {"find close: no table", [&] { return _ZENT_FindClose(nullptr, -1); }, -5, "null object map"},
        {"find close: -1", [&] { return _ZENT_FindClose(&map, -1); }, -5, "invalid handle"},
        {"attributes: no table", [&] { return _ZENT_GetFileAttributes(nullptr, -1, nullptr, nullptr); }, -5,
         "null object map"},
        {"attributes: -1", [&] { return _ZENT_GetFileAttributes(&map, -1, nullptr, nullptr); }, -5,
         "invalid volume handle"},
        {"attributes: null path", [&] { return _ZENT_GetFileAttributes(&map, volume, nullptr, nullptr); }, -5,
         "null filename"},
        {"attributes: empty path", [&] { return _ZENT_GetFileAttributes(&map, volume, L"", nullptr); }, -5,
         "invalid filename"},
        {"attributes: null pointer for an existing path",
         [&] { return _ZENT_GetFileAttributes(&map, volume, L"/INDEX.XML", nullptr); }, -5,
         "invalid fileAttributes structure"},
        {"mkdir: no table", [&] { return _ZENT_CreateDirectory(nullptr, -1, nullptr, nullptr); }, -5,
         "null object map"},
        {"mkdir: -1", [&] { return _ZENT_CreateDirectory(&map, -1, nullptr, nullptr); }, -5, "invalid handle"},
        {"mkdir: null path", [&] { return _ZENT_CreateDirectory(&map, volume, nullptr, nullptr); }, -5,
         "null pathname"},
        {"mkdir: empty path", [&] { return _ZENT_CreateDirectory(&map, volume, L"", nullptr); }, -5,
         "invalid pathname"},
        {"delete: no table", [&] { return _ZENT_DeleteFile(nullptr, -1, nullptr); }, -5, "null object map"},
        {"delete: -1", [&] { return _ZENT_DeleteFile(&map, -1, nullptr); }, -5, "invalid volume handle"},
        {"delete: null name", [&] { return _ZENT_DeleteFile(&map, volume, nullptr); }, -5, "null filename"},
        {"delete: empty name", [&] { return _ZENT_DeleteFile(&map, volume, L""); }, -5, "invalid filename"},
        {"move: no table", [&] { return _ZENT_MoveFile(nullptr, -1, nullptr, nullptr); }, -5, "null object map"},
        {"move: -1", [&] { return _ZENT_MoveFile(&map, -1, nullptr, nullptr); }, -5, "invalid volume handle"},
        {"move: null existing", [&] { return _ZENT_MoveFile(&map, volume, nullptr, nullptr); }, -5,
         "null existing filename"},
        {"move: empty existing", [&] { return _ZENT_MoveFile(&map, volume, L"", nullptr); }, -5,
         "invalid existing filename"},
        {"move: null new", [&] { return _ZENT_MoveFile(&map, volume, L"/a", nullptr); }, -5,
         "null existing newfilename"},
        {"move: empty new, before the volume", [&] { return _ZENT_MoveFile(&map, file, L"/a", L""); }, -5,
         "invalid existing newfilename"},
        {"rmdir: no table", [&] { return _ZENT_RemoveDirectory(nullptr, -1, nullptr); }, -5, "null object map"},
        {"rmdir: -1", [&] { return _ZENT_RemoveDirectory(&map, -1, nullptr); }, -5, "invalid volume handle"},
        {"rmdir: null path", [&] { return _ZENT_RemoveDirectory(&map, volume, nullptr); }, -5, "null pathname"},
        {"rmdir: empty path", [&] { return _ZENT_RemoveDirectory(&map, volume, L""); }, -5, "invalid pathname"},
        {"replace: no table",
         [&] { return _ZENT_ReplaceFile(nullptr, -1, nullptr, nullptr, nullptr, 0, nullptr, nullptr); }, -5,
         "null object map"},
        {"replace: -1", [&] { return _ZENT_ReplaceFile(&map, -1, nullptr, nullptr, nullptr, 0, nullptr, nullptr); },
         -5, "invalid volume handle"},
        {"replace: null replaced",
         [&] { return _ZENT_ReplaceFile(&map, volume, nullptr, nullptr, nullptr, 0, nullptr, nullptr); }, -5,
         "null replaced file"},
        {"replace: empty replaced",
         [&] { return _ZENT_ReplaceFile(&map, volume, L"", nullptr, nullptr, 0, nullptr, nullptr); }, -5,
         "invalid replaced file"},
        {"replace: null replacement",
         [&] { return _ZENT_ReplaceFile(&map, volume, L"/a", nullptr, nullptr, 0, nullptr, nullptr); }, -5,
         "null replacement file"},
        {"replace: empty replacement",
         [&] { return _ZENT_ReplaceFile(&map, volume, L"/a", L"", nullptr, 0, nullptr, nullptr); }, -5,
         "invalid replacement file"},
        {"set attributes: no table", [&] { return _ZENT_SetFileAttributes(nullptr, -1, nullptr, 0); }, -5,
         "null object map"},
        {"set attributes: -1", [&] { return _ZENT_SetFileAttributes(&map, -1, nullptr, 0); }, -5,
         "invalid volume handle"},
        {"set attributes: null name", [&] { return _ZENT_SetFileAttributes(&map, volume, nullptr, 0); }, -5,
         "null filename"},
        {"set attributes: empty name", [&] { return _ZENT_SetFileAttributes(&map, volume, L"", 0); }, -5,
         "invalid filename"},
    };
    // The volume functions refuse a search and a file; the search functions a
    // volume and a file.
    for (std::int32_t const wrong : {find, file}) {
        // The names are valid but need not exist, because the handle is refused before a path is
        // looked up. The pointers to record and attributes are real ones, and the checks after
        // expectChecks confirm that they were not written through.
        cases.insert(
            cases.end(),
            {
                {"find first: wrong kind", [&, wrong] { return _ZENT_FindFirstFile(&map, wrong, L"/*", &record); },
                 -4, "invalid volume handle"},
                {"attributes: wrong kind",
                 [&, wrong] { return _ZENT_GetFileAttributes(&map, wrong, L"/INDEX.XML", &attributes); }, -4,
                 "invalid volume handle"},
                {"mkdir: wrong kind", [&, wrong] { return _ZENT_CreateDirectory(&map, wrong, L"/a", nullptr); }, -4,
                 "invalid volume handle"},
                {"delete: wrong kind", [&, wrong] { return _ZENT_DeleteFile(&map, wrong, L"/a"); }, -4,
                 "invalid volume handle"},
                {"move: wrong kind", [&, wrong] { return _ZENT_MoveFile(&map, wrong, L"/a", L"/b"); }, -4,
                 "invalid volume handle"},
                {"rmdir: wrong kind", [&, wrong] { return _ZENT_RemoveDirectory(&map, wrong, L"/a"); }, -4,
                 "invalid volume handle"},
                {"replace: wrong kind",
                 [&, wrong] { return _ZENT_ReplaceFile(&map, wrong, L"/a", L"/b", nullptr, 0, nullptr, nullptr); },
                 -4, "invalid volume handle"},
                {"set attributes: wrong kind", [&, wrong] { return _ZENT_SetFileAttributes(&map, wrong, L"/a", 0); },
                 -4, "invalid volume handle"},
            });
    }
    // The search handle is the one kind accepted here, so the two others are tried. The close rows
    // must leave the volume and the file in the table, as both are used again below.
    for (std::int32_t const wrong : {volume, file}) {
        cases.push_back({"find next: wrong kind", [&, wrong] { return _ZENT_FindNextFile(&map, wrong, &record); }, -4,
                         "invalid find handle"});
        cases.push_back(
            {"find close: wrong kind", [&, wrong] { return _ZENT_FindClose(&map, wrong); }, -4, "invalid find handle"});
    }
    expectChecks(cases);
    // Compared after all the rows, so a single failing call that touched the record would show
    // here, though not which one it was.
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    EXPECT_EQ(attributes, 7u);

    // The wrong closes left both handles working.
    EXPECT_EQ(_ZENT_FindNextFile(&map, find, &record), _ZENT_SUCCESS);
    EXPECT_EQ(_ZENT_FindClose(&map, find), _ZENT_SUCCESS);
    EXPECT_EQ(_ZENT_FindClose(&map, find), _ZENT_FAILURE);
    EXPECT_EQ(lastError().text, invalidHandle + "handle not found)");
    EXPECT_EQ(_ZENT_CloseHandle(&map, file), _ZENT_SUCCESS);
    // The volume keeps its own count of open searches. Zero shows that closing the handle released
    // the search in the volume too, and did not merely remove the table entry.
    EXPECT_EQ(handles.mounted->openFinderCount(), 0u);
    handles.mounted->Close();
    handles.mounted.reset();
    EXPECT_TRUE(map.eraseIfDead(volume));
    EXPECT_TRUE(map.empty());
}

namespace {

// Looks at the raw bytes of the whole record, so it also covers what lies behind the end of the
// name, where a check of single fields would miss leftovers.
bool allZero(_ZENT_FIND_DATA const& record)
{
    auto const* bytes = reinterpret_cast<unsigned char const*>(&record);
    return std::all_of(bytes, bytes + sizeof record, [](unsigned char b) { return b == 0; });
}

// Leaves no zero byte anywhere, so allZero can succeed afterwards only if the call under test has
// cleared the record itself.
void scribble(_ZENT_FIND_DATA& record)
{
    std::memset(&record, 0xAB, sizeof record);
}

} // namespace

// A search through the exported functions: every step starts from a zeroed
// record, the end leaves it all zero with -3000; attributes are those the
// search reports; every modification is refused with its paths.
TEST(FindAPI, SearchesAttributesAndRefusedModifications)
{
    Disc const disc;
    std::int32_t const volume = ::_ZENT_CreateVolume(disc.path(), _ZENT_NAMING_CANONICAL);
    ASSERT_GE(volume, 0);

    _ZENT_FIND_DATA record;
    scribble(record);
    std::int32_t const find = ::_ZENT_FindFirstFile(volume, L"/*", &record);
    ASSERT_GE(find, 0);
    std::vector<std::string> names;
    // The first record comes from the call that opened the search, so it is handled before the
    // first step. Each name is copied out before the record is scribbled over for the next call.
    do {
        // Nothing of the scribble survives behind the name.
        std::size_t const length = std::wcslen(record.name);
        // Keeps the range below within the 64 characters of the name. For "Clip" the length is 4,
        // and the characters from 4 to 63 must then all be zero.
        ASSERT_LT(length, 64u);
        EXPECT_TRUE(std::all_of(record.name + length, record.name + 64, [](wchar_t c) { return c == 0; }))
            << util::narrow(record.name);
        names.push_back(util::narrow(record.name));
        scribble(record);
    } while (::_ZENT_FindNextFile(find, &record) == _ZENT_SUCCESS);
    // Belongs to the step that ended the loop, so no other API call may be put between the two.
    // The code tells an ordinary end of the search from a real failure, which returns the same
    // _ZENT_FAILURE.
    EXPECT_EQ(lastError().code, -3000);
    EXPECT_EQ(lastError().text, "File not found");
    EXPECT_TRUE(allZero(record));
    // Sorted so that the test fixes which entries the root has, but not the order in which a
    // search returns them.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Clip", "DISCMETA.XML", "Edit", "General", "INDEX.XML",
                                               "MEDIAPRO.XML", "Sub"}));
    // Past the end it stays there; the search still closes.
    scribble(record);
    // A search that has reached its end keeps its handle until it is closed, so asking again is
    // allowed and gives the same cleared record.
    EXPECT_EQ(::_ZENT_FindNextFile(find, &record), _ZENT_FAILURE);
    EXPECT_TRUE(allZero(record));
    EXPECT_EQ(::_ZENT_FindClose(find), _ZENT_SUCCESS);

    // Nothing matches: no handle, -3000 and an all-zero record.
    scribble(record);
    EXPECT_EQ(::_ZENT_FindFirstFile(volume, L"/Clip/C0009.MXF", &record), _ZENT_NO_HANDLE);
    EXPECT_EQ(lastError().code, -3000);
    EXPECT_EQ(lastError().text, "File not found");
    EXPECT_TRUE(allZero(record));
    // A pattern the search cannot parse keeps its own error.
    EXPECT_EQ(::_ZENT_FindFirstFile(volume, L"/Clip/../*", &record), _ZENT_NO_HANDLE);
    // A caller can thus tell a bad pattern, -5, from a good one that matches nothing, -3000,
    // although both return _ZENT_NO_HANDLE.
    EXPECT_EQ(lastError().code, -5);

    // Attributes: those of the entry the search finds.
    for (wchar_t const* path : {L"/Clip/C0001.MXF", L"/INDEX.XML", L"/General/notes.txt", L"/Clip"}) {
        // A path without a wildcard serves as a pattern that finds just that entry, so its record
        // can be set against the attribute query for the same path. The search is closed on each
        // pass, so that none is left open when the volume closes.
        std::int32_t const one = ::_ZENT_FindFirstFile(volume, path, &record);
        ASSERT_GE(one, 0) << util::narrow(path);
        unsigned int attributes = 0;
        EXPECT_EQ(::_ZENT_GetFileAttributes(volume, path, &attributes), _ZENT_SUCCESS) << util::narrow(path);
        EXPECT_EQ(attributes, record.attributes) << util::narrow(path);
        EXPECT_EQ(::_ZENT_FindClose(one), _ZENT_SUCCESS);
    }
    unsigned int attributes = 7;
    // A missing path is reported differently here than by a search: as an invalid parameter whose
    // text names the path, with the output left at its old value instead of being cleared.
    EXPECT_EQ(::_ZENT_GetFileAttributes(volume, L"/Clip/C0009.MXF", &attributes), _ZENT_FAILURE);
    EXPECT_EQ(lastError().text, invalidParameter + "/Clip/C0009.MXF not found)");
    EXPECT_EQ(attributes, 7u);

    // Every modification is refused, for paths that exist and paths that do
    // not; a null backup name is accepted.
    struct Refusal {
        std::function<int()> call;
        // The operation and its paths as they stand in the error text. A move is written from the
        // old name to the new one, a replacement with the arrow pointing from the replacement to
        // the replaced file.
        std::string message;
    } const refusals[] = {
        {[&] { return ::_ZENT_CreateDirectory(volume, L"/Clip/New", nullptr); }, "CreateDirectory /Clip/New"},
        {[&] { return ::_ZENT_RemoveDirectory(volume, L"/Clip"); }, "RemoveDirectory /Clip"},
        {[&] { return ::_ZENT_DeleteFile(volume, L"/INDEX.XML"); }, "DeleteFile /INDEX.XML"},
        {[&] { return ::_ZENT_MoveFile(volume, L"a", L"b"); }, "MoveFile a -> b"},
        {[&] { return ::_ZENT_ReplaceFile(volume, L"a", L"b", nullptr, 0, nullptr, nullptr); }, "ReplaceFile a <- b"},
        {[&] { return ::_ZENT_ReplaceFile(volume, L"/INDEX.XML", L"/DISCMETA.XML", L"c", 3, nullptr, nullptr); },
         "ReplaceFile /INDEX.XML <- /DISCMETA.XML"},
        {[&] { return ::_ZENT_SetFileAttributes(volume, L"/General/notes.txt", 0); },
         "SetFileAttributes /General/notes.txt"},
    };
    // The move of "a" to "b" expects the unsupported prefix followed by "MoveFile a -> b)". Names
    // without a leading slash get the same refusal as full paths, and so do files that exist,
    // which shows that the refusal does not depend on finding the file.
    for (Refusal const& r : refusals) {
        EXPECT_EQ(r.call(), _ZENT_FAILURE) << r.message;
        EXPECT_EQ(lastError().code, -6) << r.message;
        EXPECT_EQ(lastError().text, unsupported + r.message + ")");
    }
    // Succeeds after all the refusals, so none of them has harmed the volume handle.
    EXPECT_EQ(::_ZENT_CloseVolume(volume), _ZENT_SUCCESS);
}
