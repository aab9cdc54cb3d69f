// Opening a mounted volume's files by path: the kind of handle for every
// place of the tree and the bytes it reads, the refusals, real paths, and
// paths that try to leave the disc folder.
#include "MountedDisc.h"

#include "TestSupport/Fixtures.h"
#include "ZentSDK/Reader/VirtualFileReader.h"
#include "ZentSDK/SDKCommon/GenericReaderWriter.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/XMLFailure.h"
#include "ZentSDK/Volume/Finder.h"
#include "ZentSDK/Volume/VolumeMetadataCache.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace ZENTCORE;
using namespace ZENTCORE::VFS;

namespace {

std::string const volumePlace = placeOf("FileStructureManager.cpp");

std::string fileBytes(std::string const& path)
{
    return readFileText(path);
}

// The handle's bytes, read to the end in pieces of `piece`.
std::string readAll(GenericReaderWriter& handle, unsigned piece = 4096)
{
    std::string bytes;
    std::vector<char> buffer(piece);
    for (;;) {
        unsigned got = 0;
        handle.Read(buffer.data(), piece, &got);
        if (got == 0)
            return bytes;
        bytes.append(buffer.data(), got);
    }
}

std::string open(FileStructureManager& volume, std::wstring const& path)
{
    auto const handle = volume.CreateFile(path, _ZENT_ACCESS_READ, 0, nullptr, 0, 0, nullptr);
    std::string const bytes = readAll(*handle);
    EXPECT_EQ(handle->GetFileSize(), static_cast<long long>(bytes.size())) << util::narrow(path);
    handle->Close();
    return bytes;
}

std::string asText(std::shared_ptr<std::vector<unsigned char> const> const& bytes)
{
    return {bytes->begin(), bytes->end()};
}

// Clips of documents only, aliases, a proxy, edit lists and General files.
DiscVolumeSpec filesDisc(bool aliasList)
{
    DiscVolumeSpec spec = threeClipDisc(aliasList);
    spec.clips[0].proxyFile = proxyFixture();
    spec.general = {{"sub/file.txt", "a real file"}, {"top.txt", "top"}};
    return spec;
}

} // namespace

TEST(VolumeFiles, EachPlaceOfTheTreeOpensAsItsKind)
{
    MountedDisc const disc(filesDisc(true));
    auto const arbitrary = disc.mount(2);
    auto const canonical = disc.mount(1);
    std::string const root = util::narrow(disc.disc.root);
    struct Case {
        FileStructureManager* volume;
        std::wstring path;
        std::string expected;
    } const cases[] = {
        {arbitrary.get(), L"/INDEX.XML", fileBytes(disc.disc.indexPath)},
        {canonical.get(), L"DISCMETA.XML", fileBytes(disc.disc.discMetaPath)},
        {arbitrary.get(), L"/ALIAS.XML", fileBytes(disc.disc.aliasPath)},
        {arbitrary.get(), L"/Clip/HarbourM01.XML", fileBytes(root + "/MIDUN/CLPR/C0001/C0001M01.XML")},
        {canonical.get(), L"\\Clip\\C0003M01.XML", fileBytes(root + "/MIDUN/CLPR/C0003/C0003M01.XML")},
        {arbitrary.get(), L"/Edit/CutM01.XML", fileBytes(root + "/MIDUN/EDTR/E0001/E0001M01.XML")},
        {arbitrary.get(), L"/MEDIAPRO.XML", asText(arbitrary->getMediaProfileBytes())},
        {canonical.get(), L"/MEDIAPRO.XML", asText(canonical->getMediaProfileBytes())},
        {arbitrary.get(), L"/Sub/HarbourS01.MXF", fileBytes(proxyFixture())},
        {arbitrary.get(), L"/Edit/Cut.SMI", fileBytes(root + "/MIDUN/EDTR/E0001/E0001E01.SMI")},
        {canonical.get(), L"/Edit/E0002E01.SMI", fileBytes(root + "/MIDUN/EDTR/E0002/E0002E01.SMI")},
        {arbitrary.get(), L"/General/sub/file.txt", "a real file"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(util::narrow(c.path));
        EXPECT_EQ(open(*c.volume, c.path), c.expected);
    }
    // The folders of the tree open as folders.
    for (std::wstring const path : {L"/", L"/Clip", L"Edit", L"Sub/"}) {
        SCOPED_TRACE(util::narrow(path));
        auto const handle = canonical->CreateFile(path, _ZENT_ACCESS_READ, 0, nullptr, 0, 0, nullptr);
        EXPECT_EQ(handle->GetFileSize(), 0);
        EXPECT_EQ(sdkFailure([&] { readAll(*handle); }).code, -6);
        EXPECT_EQ(canonical->openFileCount(), 1u);
        handle->Close();
    }
    EXPECT_EQ(arbitrary->openFileCount(), 0u);
    // The disc's own DISCMETA.XML and ALIAS.XML were read from their files
    // above: the mount keeps no copy of them once parsed.
    for (FileStructureManager const* volume : {arbitrary.get(), canonical.get()}) {
        EXPECT_FALSE(volume->getVolumeMetadataCache()->isDiscMetaCached());
        EXPECT_FALSE(volume->getVolumeMetadataCache()->isAliasCached());
        EXPECT_TRUE(volume->IsRealAlias());
    }

    // The generated alias list when the disc has none.
    MountedDisc const plain(filesDisc(false));
    auto const generated = plain.mount(2);
    EXPECT_EQ(open(*generated, L"ALIAS.XML"), asText(generated->getAliasListBytes()));
}

TEST(VolumeFiles, Refusals)
{
    MountedDisc const disc(filesDisc(true));
    auto const arbitrary = disc.mount(2);
    auto const canonical = disc.mount(1);
    // A virtual file three levels down, which the disc's own tree never has.
    auto const extra = canonical->getRoot()->find(L"Clip", 1)->insert(L"Extra", L"/MIDUN", VFS_EDIT_DIRECTORY);
    extra->insert(L"MEDIAPRO.XML", L"/MIDUN/INDEX.XML", VFS_MEDIA_PROFILE);
    canonical->getRoot()->insert(L"OTHER.XML", L"/MIDUN/INDEX.XML", VFS_MEDIA_PROFILE);
    struct Case {
        FileStructureManager* volume;
        std::wstring path;
        std::uint32_t access;
        std::int32_t code;
        std::string text; // the detail, within brackets
        std::string place;
    } const cases[] = {
        {arbitrary.get(), L"/General", _ZENT_ACCESS_READ, -6, "/General", volumePlace},
        {canonical.get(), L"/ALIAS.XML", _ZENT_ACCESS_READ, -3000, "/ALIAS.XML", volumePlace},
        {arbitrary.get(), L"/Harbour.MXF", _ZENT_ACCESS_READ, -3000, "/Harbour.MXF", volumePlace},
        {canonical.get(), L"/Clip/Harbour.MXF", _ZENT_ACCESS_READ, -3000, "/Clip/Harbour.MXF", volumePlace},
        {arbitrary.get(), L"/INDEX.XML", _ZENT_ACCESS_WRITE, -6, "/INDEX.XML", volumePlace},
        {arbitrary.get(), L"/INDEX.XML", 0xC0000000u, -5, "desired access = 0XC0000000", volumePlace},
        {arbitrary.get(), L"/INDEX.XML", 0, -5, "desired access = 0", volumePlace},
        {canonical.get(), L"/Clip/Extra/MEDIAPRO.XML", _ZENT_ACCESS_READ, -5, "/Clip/Extra/MEDIAPRO.XML",
         volumePlace},
        {canonical.get(), L"/OTHER.XML", _ZENT_ACCESS_READ, -5, "/OTHER.XML", volumePlace},
        {arbitrary.get(), L"/Clip/Harbour.MXF/x", _ZENT_ACCESS_READ, -1, "", placeOf("VFSNode.h")},
        {arbitrary.get(), L"/General/missing.txt", _ZENT_ACCESS_READ, -1000, "open() failed: No such file or directory",
         placeOf("RealReaderWriter.cpp")},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(util::narrow(c.path));
        SDKFailure const failure =
            sdkFailure([&] { c.volume->CreateFile(c.path, c.access, 0, nullptr, 0, 0, nullptr); });
        EXPECT_EQ(failure.code, c.code);
        if (!c.text.empty()) {
            EXPECT_NE(failure.text.find("(" + c.text + ")"), std::string::npos) << failure.text;
        }
        EXPECT_TRUE(failure.place.starts_with(c.place)) << failure.place;
        EXPECT_EQ(c.volume->openFileCount(), 0u);
    }
    // A FIFO in place of a real file, General or the disc's own, is refused
    // at once, not waited on.
    std::string const root = util::narrow(disc.disc.root);
    std::string const proxy = root + "/MIDUN/CLPR/C0001/C0001S01.MXF";
    std::filesystem::remove(proxy);
    ASSERT_EQ(::mkfifo(proxy.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((root + "/General/pipe").c_str(), 0600), 0);
    for (std::wstring const path : {L"/Sub/HarbourS01.MXF", L"/General/pipe"}) {
        SCOPED_TRACE(util::narrow(path));
        EXPECT_EQ(sdkFailure([&] { arbitrary->CreateFile(path, _ZENT_ACCESS_READ, 0, nullptr, 0, 0, nullptr); }).code,
                  -1000);
        EXPECT_EQ(arbitrary->openFileCount(), 0u);
    }
    // A General file takes any access and is still only read.
    auto const handle = arbitrary->CreateFile(L"General/top.txt", _ZENT_ACCESS_WRITE, 0, nullptr, 0, 0, nullptr);
    EXPECT_EQ(readAll(*handle), "top");
    unsigned written = 5;
    EXPECT_EQ(sdkFailure([&] { handle->Write("x", 1, &written); }).code, -6);
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(fileBytes(util::narrow(disc.disc.root) + "/General/top.txt"), "top");
}

TEST(VolumeFiles, RealPaths)
{
    MountedDisc const disc(filesDisc(true));
    auto const volume = disc.mount(2);
    std::wstring const root = disc.disc.root;
    struct Case {
        std::wstring path;
        std::wstring real;
    } const cases[] = {
        {L"/", root + L"/MIDUN"},
        {L"/Clip/Harbour.MXF", root + L"/MIDUN/CLPR/C0001"},
        {L"/Clip/HarbourM01.XML", root + L"/MIDUN/CLPR/C0001/C0001M01.XML"},
        {L"/MEDIAPRO.XML", root + L"/MIDUN/INDEX.XML"},
        {L"/Sub/HarbourS01.MXF", root + L"/MIDUN/CLPR/C0001/C0001S01.MXF"},
        {L"/Edit/Cut.SMI", root + L"/MIDUN/EDTR/E0001/E0001E01.SMI"},
        {L"/General/sub/file.txt", root + L"/General/sub/file.txt"},
        // Below General, as written: an absent file is still answered.
        {L"General/new.txt", root + L"/General/new.txt"},
    };
    for (auto const& c : cases) {
        std::wstring real;
        volume->GetDrelPath(c.path, real);
        EXPECT_EQ(real, c.real) << util::narrow(c.path);
    }
    std::wstring real = L"unchanged";
    SDKFailure const failure = sdkFailure([&] { volume->GetDrelPath(L"/Clip/C0001.MXF", real); });
    EXPECT_EQ(failure.code, -3000);
    EXPECT_TRUE(failure.place.starts_with(volumePlace));
    EXPECT_EQ(real, L"unchanged");
}

// Paths that try to leave the disc folder: nothing outside it is opened,
// answered or described, and a canary beside the disc never shows; a link
// whose target stays inside the disc folder is followed, in General too.
TEST(VolumeFiles, HostilePathsStayInsideTheDiscFolder)
{
    MountedDisc const disc(filesDisc(true));
    std::string const root = util::narrow(disc.disc.root);
    std::string const canary = std::filesystem::path(root).parent_path().string() + "/canary";
    std::ofstream(canary) << "canary bytes";
    auto const volume = disc.mount(2);
    // Swapped in after the mount: the proxy was a file when Sub was made.
    std::filesystem::create_symlink(canary, root + "/General/link");
    std::filesystem::create_symlink("../../../canary", root + "/General/sub/relative");
    std::string const proxy = root + "/MIDUN/CLPR/C0001/C0001S01.MXF";
    std::filesystem::remove(proxy);
    std::filesystem::create_symlink(canary, proxy);

    enum Listing { Refused, NotListed, ListedAsAbsent };
    struct Case {
        std::wstring path;
        Listing listing;
    } const cases[] = {
        {L"General/../../canary", Refused},
        {L"General/./x", Refused},
        {L"General//x", Refused},
        {L"General\\..\\..\\canary", Refused},
        {L"Clip/../General/x", Refused},
        {L"/General/sub/../../../canary", Refused},
        {L"General/link", NotListed},
        {L"General/sub/relative", NotListed},
        {L"Sub/HarbourS01.MXF", ListedAsAbsent},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(util::narrow(c.path));
        SDKFailure failure =
            sdkFailure([&] { volume->CreateFile(c.path, _ZENT_ACCESS_READ, 0, nullptr, 0, 0, nullptr); });
        EXPECT_EQ(failure.code, -5);
        EXPECT_NE(failure.text.find("(" + util::narrow(c.path) + ")"), std::string::npos) << failure.text;
        std::wstring real = L"unchanged";
        failure = sdkFailure([&] { volume->GetDrelPath(c.path, real); });
        EXPECT_EQ(failure.code, -5);
        EXPECT_EQ(real, L"unchanged");

        _ZENT_FIND_DATA record;
        std::memset(&record, 0x55, sizeof record);
        bool listed = false;
        failure = sdkFailure([&] {
            try {
                volume->FindFirstFile(c.path, &record)->Close();
                listed = true;
            } catch (VFSNotFound const&) {
            }
        });
        if (c.listing == Refused) {
            EXPECT_EQ(failure.code, -5);
            EXPECT_NE(failure.text.find("invalid search criteria"), std::string::npos) << failure.text;
        } else {
            EXPECT_EQ(failure.code, 0) << failure.text;
            EXPECT_EQ(listed, c.listing == ListedAsAbsent);
        }
        if (c.listing == ListedAsAbsent) {
            EXPECT_EQ(std::uint64_t{record.size}, 0u);
            _ZENT_TIMESTAMP zero;
            std::memset(&zero, 0, sizeof zero);
            EXPECT_EQ(std::memcmp(&record.lastWriteTime, &zero, sizeof zero), 0);
            EXPECT_EQ(std::memcmp(&record.creationTime, &zero, sizeof zero), 0);
        }
    }
    EXPECT_EQ(volume->openFileCount(), 0u);

    // A real file below General opens, reads and is described.
    EXPECT_EQ(open(*volume, L"General/sub/file.txt"), "a real file");
    _ZENT_FIND_DATA record;
    volume->FindFirstFile(L"General/sub/file.txt", &record)->Close();
    EXPECT_EQ(std::uint64_t{record.size}, 11u);
    // A link in General to a file elsewhere in the disc folder is that file.
    std::filesystem::create_symlink("../MIDUN/INDEX.XML", root + "/General/index");
    EXPECT_EQ(open(*volume, L"General/index"), fileBytes(disc.disc.indexPath));
    volume->FindFirstFile(L"General/index", &record)->Close();
    EXPECT_EQ(std::uint64_t{record.size}, std::filesystem::file_size(disc.disc.indexPath));
    std::wstring real;
    volume->GetDrelPath(L"General/index", real);
    EXPECT_EQ(real, disc.disc.root + L"/General/index");
    // A General folder that is itself a link out of the disc is refused.
    std::filesystem::rename(root + "/General", root + "/General.real");
    std::filesystem::create_symlink(std::filesystem::path(canary).parent_path(), root + "/General");
    EXPECT_EQ(sdkFailure([&] { volume->GetDrelPath(L"General/canary", real); }).code, -5);
    EXPECT_EQ(sdkFailure([&] { volume->CreateFile(L"General/canary", _ZENT_ACCESS_READ, 0, nullptr, 0, 0, nullptr); })
                  .code,
              -5);
    EXPECT_THROW(volume->FindFirstFile(L"General/*", &record), VFSNotFound);
}

// A handle of a generated or cached document keeps its bytes: a read after
// its volume went still reads them, and its close then succeeds.
TEST(VolumeFiles, DocumentHandlesOutliveTheirVolume)
{
    MountedDisc const disc(filesDisc(true));
    auto volume = disc.mount(2);
    std::string const profile = asText(volume->getMediaProfileBytes());
    auto const generated = volume->CreateFile(L"MEDIAPRO.XML", _ZENT_ACCESS_READ, 0, nullptr, 0, 0, nullptr);
    auto const cached = volume->CreateFile(L"Clip/HarbourM01.XML", _ZENT_ACCESS_READ, 0, nullptr, 0, 0, nullptr);
    std::weak_ptr<FileStructureManager> const gone = volume;
    disc.manager->CloseVolume(volume);
    volume.reset();
    ASSERT_TRUE(gone.expired());
    EXPECT_EQ(readAll(*generated, 1000), profile);
    EXPECT_EQ(readAll(*cached), fileBytes(util::narrow(disc.disc.root) + "/MIDUN/CLPR/C0001/C0001M01.XML"));
    generated->Close();
    cached->Close();
}
