// The exported file functions over a mounted disc folder: their checks in
// order with handles of every wrong kind, a clip file read whole as the
// assembled file, seeking, the refused operations, text through a caller's
// buffer, and files left open when their volume is closed.
#include "ZentSDK/API/ZentSDKAPI.h"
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

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace ZENTCORE;

namespace {

using Bytes = std::vector<char>;

std::string const unsupported = "API call was not supported on the supplied handle (";

// A disc of one clip with essence, C0001, and a file under General.
struct Disc {
    TemporaryFolder folder;
    DiscVolume disc;
    Disc()
    {
        DiscVolumeSpec spec;
        DiscVolumeClip clip;
        clip.id = L"C0001";
        clip.essence = discClipFixtureSpec("hd_2997_2ch", FIXTURE_DIR);
        spec.clips = {clip};
        spec.general = {{"notes.txt", "notes"}};
        disc = makeDiscVolume(spec, folder.path());
    }
    wchar_t const* path() const { return disc.root.c_str(); }
};

Bytes fileBytes(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr unsigned int Read = _ZENT_ACCESS_READ;

} // namespace

TEST(FileAPI, ChecksInOrder)
{
    Disc const disc;
    object_map map;
    auto const disks = std::make_shared<VolumeManager>();
    auto mounted = disks->CreateVolume(disc.disc.root, _ZENT_NAMING_CANONICAL);
    std::int32_t const volume = map.insert(mounted);
    std::int32_t const file = _ZENT_CreateFile(&map, volume, L"/INDEX.XML", Read, 0, nullptr, 0, 0, nullptr);
    ASSERT_GE(file, 0);
    _ZENT_FIND_DATA record;
    std::int32_t const find = map.insert(mounted->FindFirstFile(L"/*", &record));

    char bytes[8];
    unsigned int count = 7;
    long long wide = 7;
    wchar_t text[8];
    struct Case {
        char const* name;
        std::function<std::int32_t()> call;
        std::int32_t code;
        std::string message;
    };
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
                             return _ZENT_CreateFile(&map, volume, L"/INDEX.XML", access, 0, nullptr, 0, 0, nullptr);
                         },
                         -5, "unsupported desiredAccess"});
    // Every function refuses the kinds of handle it does not take, each with
    // its own message.
    for (std::int32_t const wrong : {find, file}) {
        cases.push_back({"create: wrong kind",
                         [&map, wrong] { return _ZENT_CreateFile(&map, wrong, L"/", Read, 0, nullptr, 0, 0, nullptr); },
                         -4, "invalid volume handle"});
        cases.push_back({"drel: wrong kind",
                         [&map, wrong] { return _ZENT_GetDrelPath(&map, wrong, L"/", nullptr, 0, nullptr); }, -4,
                         "invalid volume handle"});
    }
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
    std::string const filePlace = placeOf("_ZentSDKFileAPI.cpp");
    std::string const miscPlace = placeOf("_ZentSDKMiscAPI.cpp");
    for (Case const& c : cases) {
        std::string const name = std::string(c.name) + " (" + c.message + ")";
        bool const creates = name.starts_with("create");
        EXPECT_EQ(c.call(), creates ? _ZENT_NO_HANDLE : _ZENT_FAILURE) << name;
        LastError const error = lastError();
        EXPECT_EQ(error.code, c.code) << name;
        EXPECT_EQ(error.text, (c.code == -4 ? invalidHandle : invalidParameter) + c.message + ")") << name;
        std::string const& place = name.starts_with("clip id") ? miscPlace : filePlace;
        EXPECT_EQ(error.place.rfind(place, 0), 0u) << name << ": " << error.place;
    }
    // Outputs of failed calls stay as they were.
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(wide, 7);

    EXPECT_EQ(_ZENT_CloseHandle(&map, file), _ZENT_SUCCESS);
    // Closed: the second close finds no handle.
    EXPECT_EQ(_ZENT_CloseHandle(&map, file), _ZENT_FAILURE);
    EXPECT_EQ(lastError().text, invalidHandle + "handle not found)");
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
    std::string const assembled = scratch.path() + "/clip.mxf";
    assembleClipFile(disc.disc.essenceClips.at(0), assembled);
    Bytes const expected = fileBytes(assembled);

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
    Bytes piece(64 * 1024);
    unsigned int got = 0;
    do {
        ASSERT_EQ(::_ZENT_ReadFile(clip, piece.data(), static_cast<unsigned>(piece.size()), &got), _ZENT_SUCCESS);
        read.insert(read.end(), piece.begin(), piece.begin() + got);
    } while (got == piece.size());
    EXPECT_TRUE(read == expected);
    // At the end: a success that reads nothing.
    got = 99;
    EXPECT_EQ(::_ZENT_ReadFile(clip, piece.data(), 16, &got), _ZENT_SUCCESS);
    EXPECT_EQ(got, 0u);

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
        long long position = -5;
        EXPECT_EQ(::_ZENT_SetFilePointer(clip, s.distance, &position, s.whence), _ZENT_SUCCESS) << s.distance;
        EXPECT_EQ(position, s.position) << s.distance;
    }
    // A null count and a null position pointer are accepted.
    EXPECT_EQ(::_ZENT_ReadFile(clip, piece.data(), 4, nullptr), _ZENT_SUCCESS);
    EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + 4, expected.begin() + 100));
    EXPECT_EQ(::_ZENT_SetFilePointer(clip, 0, nullptr, _ZENT_SEEK_CURRENT), _ZENT_SUCCESS);

    unsigned int type = 0;
    EXPECT_EQ(::_ZENT_GetFileType(clip, &type), _ZENT_SUCCESS);
    EXPECT_EQ(type, 1u);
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
    needed = 0;
    EXPECT_EQ(::_ZENT_GetClipId(index, id, 8, &needed), _ZENT_FAILURE);
    EXPECT_EQ(lastError().text, unsupported + "GetClipId)");
    EXPECT_EQ(needed, 0u);
    for (std::int32_t const handle : {clip, index, general}) {
        unsigned int written = 3;
        EXPECT_EQ(::_ZENT_WriteFile(handle, "x", 1, &written), _ZENT_FAILURE) << handle;
        EXPECT_EQ(lastError().code, -6) << handle;
        EXPECT_EQ(lastError().text, unsupported + "Write)") << handle;
        EXPECT_EQ(written, 3u) << handle;
    }

    // The real path behind a virtual one: the needed size alone, then cut.
    std::wstring const real = disc.disc.root + L"/MIDUN/CLPR/C0001";
    EXPECT_EQ(::_ZENT_GetDrelPath(volume, L"/Clip/C0001.MXF", nullptr, 0, &needed), _ZENT_SUCCESS);
    EXPECT_EQ(needed, real.size() + 1);
    std::vector<wchar_t> path(needed);
    EXPECT_EQ(::_ZENT_GetDrelPath(volume, L"/Clip/C0001.MXF", path.data(), needed, nullptr), _ZENT_SUCCESS);
    EXPECT_EQ(std::wstring(path.data()), real);
    // A path that leads nowhere opens nothing.
    EXPECT_EQ(::_ZENT_CreateFile(volume, L"/Clip/C0009.MXF", Read, 0, nullptr, 0, 0, nullptr), _ZENT_NO_HANDLE);
    EXPECT_NE(lastError().code, 0);

    for (std::int32_t const handle : {clip, index, general})
        EXPECT_EQ(::_ZENT_CloseHandle(handle), _ZENT_SUCCESS) << handle;
    EXPECT_EQ(::_ZENT_CloseVolume(volume), _ZENT_SUCCESS);
}

// A volume closed with a file and a search still open: both handles answer
// that their object is gone, and closing them clears them.
TEST(FileAPI, FilesOfAClosedVolume)
{
    Disc const disc;
    object_map map;
    auto const disks = std::make_shared<VolumeManager>();
    auto mounted = disks->CreateVolume(disc.disc.root, _ZENT_NAMING_CANONICAL);
    std::int32_t const volume = map.insert(mounted);
    std::int32_t const file = _ZENT_CreateFile(&map, volume, L"/Clip/C0001.MXF", Read, 0, nullptr, 0, 0, nullptr);
    ASSERT_GE(file, 0);
    _ZENT_FIND_DATA record;
    std::int32_t const find = map.insert(mounted->FindFirstFile(L"/*", &record));
    mounted->Close();
    mounted.reset();
    map.erase(volume);

    char bytes[4];
    long long size = 0;
    EXPECT_EQ(_ZENT_ReadFile(&map, file, bytes, 4, nullptr), _ZENT_FAILURE);
    EXPECT_EQ(lastError().text, invalidHandle + "handle specifies invalid object)");
    EXPECT_EQ(_ZENT_GetFileSize(&map, file, &size), _ZENT_FAILURE);
    EXPECT_EQ(lastError().code, -4);
    EXPECT_EQ(_ZENT_CloseHandle(&map, file), _ZENT_FAILURE);
    EXPECT_EQ(lastError().text, invalidHandle + "handle specifies invalid object)");
    EXPECT_EQ(_ZENT_CloseHandle(&map, file), _ZENT_FAILURE);
    EXPECT_EQ(lastError().text, invalidHandle + "handle not found)");
    EXPECT_TRUE(map.eraseIfDead(find));
    EXPECT_TRUE(map.empty());
}
