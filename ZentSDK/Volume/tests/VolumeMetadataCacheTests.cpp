// The volume's cache of small documents: what a mount reads and refuses, the
// per-material files looked for again on demand, and files that are too
// large, not files, or shrink while they are read.
#include "ZentSDK/Volume/VolumeMetadataCache.h"

#include "TestSupport/TemporaryFolder.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/XMLFailure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using ZENTCORE::VolumeMetadataCache;
using ZENTCORE::FSM::NRTFileCache;
namespace FSM = ZENTCORE::FSM;

namespace {

// A failure's place must begin with this prefix when the cache's own source raised it. The tests
// check that with rfind(here, 0), which looks at position 0 alone and gives 0 on a match, so
// whatever follows the file name is free to change.
std::string const here = placeOf("VolumeMetadataCache.cpp");

// Reads from the stream's current position to its end, so a second call on the same stream gives
// an empty string.
std::string text(std::istream& in)
{
    // istreambuf_iterator takes raw bytes from the stream's buffer: white space is kept and the
    // stream's state flags are not updated. A read that stops early therefore looks like an
    // ordinary end here.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A disc folder with the documents named, each holding its own name.
struct Disc {
    TemporaryFolder folder;
    // Must stay below folder: members are built in declaration order, and this one reads
    // folder.path().
    std::wstring root = util::widen(folder.path());

    // Makes folders for C0001 and E0001 alone; a test that puts files under another id creates
    // that folder itself.
    explicit Disc(std::initializer_list<std::string> files)
    {
        std::filesystem::create_directories(folder.path() + "/MIDUN/CLPR/C0001");
        std::filesystem::create_directories(folder.path() + "/MIDUN/EDTR/E0001");
        // Because content equals name, an expected text is also the path relative to MIDUN, and
        // its length is the expected size: INDEX.XML holds 9 bytes.
        for (auto const& file : files)
            put(file, file);
    }
    // Const because it changes the disc and not this object, so tests can hold a Disc const and
    // still replace or add documents after the mount.
    void put(std::string const& file, std::string const& content) const
    {
        folder.write("MIDUN/" + file, content);
    }
};

} // namespace

TEST(VolumeMetadataCache, MountNeedsIndexAndDiscMetaAndReadsAliasWhenPresent)
{
    // A code of 0 stands for a mount that succeeds. The files lists refer to arrays that live as
    // long as cases does, so a Case copied out of this function would be left with a dangling
    // list.
    struct Case {
        char const* name;
        std::initializer_list<std::string> files;
        std::int32_t code;
    } const cases[] = {
        {"all three", {"INDEX.XML", "DISCMETA.XML", "ALIAS.XML"}, 0},
        {"no alias list", {"INDEX.XML", "DISCMETA.XML"}, 0},
        {"no index", {"DISCMETA.XML", "ALIAS.XML"}, -1000},
        {"no disc metadata", {"INDEX.XML"}, -1000},
    };
    for (Case const& c : cases) {
        Disc const disc(c.files);
        std::shared_ptr<VolumeMetadataCache> cache;
        // The cache is assigned inside the callable, so it stays null when create throws, and the
        // index is read only in the branch where a code of 0 was expected.
        SDKFailure const failure = sdkFailure([&] { cache = VolumeMetadataCache::create(disc.root); });
        EXPECT_EQ(failure.code, c.code) << c.name << ": " << failure.text;
        if (c.code == 0)
            EXPECT_EQ(text(*cache->getIndexStream()), "INDEX.XML") << c.name;
        else
            EXPECT_NE(failure.text.find(" open error"), std::string::npos) << c.name;
    }

    // An alias list that exists but cannot be read fails the mount too.
    Disc const unreadable({"INDEX.XML", "DISCMETA.XML"});
    // A directory in the file's place fails for any user, root included, whereas taking away read
    // permission would not stop root. It also differs from the missing list, which the second case
    // above accepts.
    std::filesystem::create_directory(unreadable.folder.path() + "/MIDUN/ALIAS.XML");
    EXPECT_EQ(sdkFailure([&] { VolumeMetadataCache::create(unreadable.root); }).code, -1000);
    // ... and so does one that is a FIFO, without waiting for a writer.
    Disc const fifo({"INDEX.XML", "DISCMETA.XML"});
    // Opening a FIFO for reading normally blocks until something opens it for writing, so a mount
    // that opened it plainly would hang here instead of failing. The assert matters: without the
    // FIFO the list would merely be missing, and the mount would succeed.
    ASSERT_EQ(::mkfifo((fifo.folder.path() + "/MIDUN/ALIAS.XML").c_str(), 0600), 0);
    EXPECT_EQ(sdkFailure([&] { VolumeMetadataCache::create(fifo.root); }).code, -1000);
}

TEST(VolumeMetadataCache, MaterialsAreCachedWhenPresentAndLookedForAgainOnDemand)
{
    Disc const disc({"INDEX.XML", "DISCMETA.XML", "CLPR/C0001/C0001M01.XML", "CLPR/C0001/C0001I01.PPN",
                     "EDTR/E0001/E0001M01.XML"});
    auto const cache = VolumeMetadataCache::create(disc.root);
    // The id's first letter goes with the folder: C0001 is found under CLPR, with metadata and
    // picture pointers, and E0001 under EDTR, with metadata.
    cache->addMaterial(L"C0001");
    cache->addMaterial(L"E0001");
    cache->addMaterial(L"C0002"); // nothing on the disc: stays uncached

    std::string const content = "CLPR/C0001/C0001M01.XML";
    // An assert and not an expectation, because the next line reads content.size() bytes (23)
    // through the raw pointer and would run past a shorter or null buffer.
    ASSERT_EQ(cache->getNrtMetaSize(L"C0001"), content.size());
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(cache->getNrtMetaData(L"C0001")), content.size()), content);
    EXPECT_EQ(text(*cache->getPictPtrStream(L"C0001")), "CLPR/C0001/C0001I01.PPN");
    EXPECT_EQ(text(*cache->getNrtMetaStream(L"E0001")), "EDTR/E0001/E0001M01.XML");
    // For an uncached document the size and data getters answer 0 and null without failing, while
    // the stream getters below throw. Callers that need a reason for the absence have to ask for
    // the stream.
    EXPECT_EQ(cache->getNrtMetaSize(L"C0002"), 0u);
    EXPECT_EQ(cache->getNrtMetaData(L"C0002"), nullptr);

    // Each kind of document has its own failure code: -1006 for metadata and -1007 for picture
    // pointers, with the id named in the text.
    SDKFailure const nrt = sdkFailure([&] { cache->getNrtMetaStream(L"C0002"); });
    EXPECT_EQ(nrt.code, -1006);
    EXPECT_EQ(nrt.text, "File I/O error: non-real time metadata (cannot read nrt metadata for C0002)");
    EXPECT_EQ(nrt.place.rfind(here, 0), 0u);
    SDKFailure const pp = sdkFailure([&] { cache->getPictPtrStream(L"C0002"); });
    EXPECT_EQ(pp.code, -1007);
    EXPECT_EQ(pp.text, "File I/O error: picture pointer (cannot read picture pointer for C0002)");

    // Files that appear after the mount are read when first asked for, and
    // kept.
    std::filesystem::create_directories(disc.folder.path() + "/MIDUN/CLPR/C0002");
    disc.put("CLPR/C0002/C0002M01.XML", "late");
    disc.put("CLPR/C0002/C0002I01.PPN", "pointers");
    EXPECT_EQ(text(*cache->getNrtMetaStream(L"C0002")), "late");
    EXPECT_EQ(text(*cache->getPictPtrStream(L"C0002")), "pointers");
    // The size was 0 before the stream was asked for; 4, the length of "late", shows that the
    // stream call stored what it read.
    EXPECT_EQ(cache->getNrtMetaSize(L"C0002"), 4u);

    // A stream keeps its bytes while the document is reloaded under it.
    auto const stream = cache->getNrtMetaStream(L"C0002");
    disc.put("CLPR/C0002/C0002M01.XML", "replaced");
    // Reads the file again although the document is already cached; streams asked for from now on
    // give the new bytes.
    cache->updateNrtMeta(L"C0002");
    EXPECT_EQ(text(*stream), "late");
    EXPECT_EQ(text(*cache->getNrtMetaStream(L"C0002")), "replaced");
}

TEST(NRTFileCache, RefusesWhatItCannotHoldWhole)
{
    TemporaryFolder const folder;
    std::filesystem::create_directory(folder.path() + "/folder");
    std::string const big = folder.path() + "/big";
    // resize_file extends the empty file with zero bytes, so no large buffer is needed. The two
    // files sit on either side of the limit: MaximumSize is accepted, and one byte more is
    // refused.
    std::filesystem::resize_file(folder.write("big", std::string()), NRTFileCache::MaximumSize + 1);
    std::string const fits = folder.path() + "/fits";
    std::filesystem::resize_file(folder.write("fits", std::string()), NRTFileCache::MaximumSize);
    std::string const empty = folder.write("empty", std::string());

    // The text is compared whole, including the system's own wording for a failed open. A file
    // that cannot be opened gives -1000, and one that opens but is too large gives -1300.
    struct Case {
        std::string path;
        std::int32_t code;
        std::string text;
    } const cases[] = {
        {folder.path() + "/missing", -1000, "File I/O error (" + folder.path() + "/missing open error: No such file or directory)"},
        {folder.path() + "/folder", -1000, "File I/O error (" + folder.path() + "/folder open error: Is a directory)"},
        {big, -1300, "File read error (" + big + " too large)"},
        {fits, 0, ""},
        {empty, 0, ""},
    };
    for (Case const& c : cases) {
        std::shared_ptr<NRTFileCache> cache;
        SDKFailure const failure = sdkFailure([&] { cache = NRTFileCache::create(util::widen(folder.path()), util::widen(c.path)); });
        EXPECT_EQ(failure.code, c.code) << c.path;
        EXPECT_EQ(failure.text, c.text) << c.path;
        if (c.code == 0) {
            EXPECT_EQ(cache->getSize(), std::filesystem::file_size(c.path));
        }
    }
    // An empty file is a valid document of size 0, and its data pointer is null, so a null pointer
    // by itself does not mean that loading failed.
    EXPECT_EQ(NRTFileCache::create(util::widen(folder.path()), util::widen(empty))->getData(), nullptr);
}

TEST(NRTFileCache, AShortReadFailsAndAFifoIsRefusedWithoutWaiting)
{
    // A file that shrinks between its size and its read delivers fewer bytes
    // than asked for: a pipe with fewer bytes than that, then closed.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The write end is closed right after this. Otherwise the reader would wait for a fourth byte
    // instead of seeing the end of the data.
    ASSERT_EQ(::write(ends[1], "abc", 3), 3);
    ::close(ends[1]);
    // The buffer's size is the number of bytes asked for: 4, against the 3 in the pipe.
    std::vector<unsigned char> bytes(4);
    // The bytes come from the descriptor; the path only names the document in the failure text.
    SDKFailure const shortRead = sdkFailure([&] { ZENTCORE::FSM::readFully(ends[0], bytes, L"/MIDUN/CLPR/C0001/C0001M01.XML"); });
    ::close(ends[0]);
    EXPECT_EQ(shortRead.code, -1300);
    // Running out of data is not a system error, so the text gives no system reason, unlike the
    // open failures in the test above.
    EXPECT_EQ(shortRead.text, "File read error (/MIDUN/CLPR/C0001/C0001M01.XML read error)");
    EXPECT_EQ(shortRead.place.rfind(placeOf("NRTFileCache.cpp"), 0), 0u);

    TemporaryFolder const folder;
    std::string const fifo = folder.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(sdkFailure([&] { NRTFileCache::create(util::widen(folder.path()), util::widen(fifo)); }).code, -1000);
}

namespace {

// A cache with nothing read, as before a mount fills it.
struct Unfilled : VolumeMetadataCache {
    // Goes straight to the base constructor, bypassing create, which is what reads the documents.
    // Nothing is looked up here, so the root need not even exist.
    explicit Unfilled(std::wstring root) : VolumeMetadataCache(std::move(root)) {}
};

// Copies a buffer into a string so that it can be compared with a literal; an empty buffer gives
// an empty string.
std::string bytes(std::vector<unsigned char> const& buffer)
{
    return {buffer.begin(), buffer.end()};
}

} // namespace

TEST(VolumeMetadataCache, EachDocumentAnswersItsSizeDataAndBufferOnlyWhenCached)
{
    // DISCMETA.XML is empty; there is no ALIAS.XML; a picture pointer file
    // where a clip named like the edit list would keep it is never read for
    // the edit list.
    Disc const disc({"INDEX.XML", "CLPR/C0001/C0001M01.XML", "CLPR/C0001/C0001I01.PPN", "EDTR/E0001/E0001M01.XML"});
    disc.put("DISCMETA.XML", "");
    std::filesystem::create_directories(disc.folder.path() + "/MIDUN/CLPR/E0001");
    // If this file were absent, the edit list's picture pointers would be uncached for that reason
    // alone and the check below would prove nothing.
    disc.put("CLPR/E0001/E0001I01.PPN", "not for an edit list");
    auto const cache = VolumeMetadataCache::create(disc.root);
    cache->addMaterials({L"C0001", L"E0001", L"E0002"});
    Unfilled const unfilled(disc.root);

    using Buffer = std::vector<unsigned char> const&;
    // cached, size and data are evaluated while the table is built, but buffer is a deferred call
    // because it throws for an uncached document.
    struct Case {
        char const* name;
        bool expected; // cached
        bool cached;
        std::uint64_t size;
        unsigned char const* data;
        // The lambdas must spell out their reference return type. Without it they would return a
        // copy of the vector, the reference would dangle, and the address comparison below would
        // lose its meaning.
        std::function<Buffer()> buffer;
        std::string content; // when cached, else the -1 message
    };
    // Going through a const reference shows that these getters work on a const cache. The data
    // pointers kept in the table point into the cache, so it must not be changed before the loop
    // has used them.
    auto const& c = *cache;
    Case const cases[] = {
        {"index", true, c.isIndexCached(), c.getIndexSize(), c.getIndexData(),
         [&]() -> Buffer { return c.getIndexVectorBuffer(); }, "INDEX.XML"},
        {"clip metadata", true, c.isNrtMetaCached(L"C0001"), c.getNrtMetaSize(L"C0001"),
         c.getNrtMetaData(L"C0001"),
         [&]() -> Buffer { return c.getNrtMetaVectorBuffer(L"C0001"); }, "CLPR/C0001/C0001M01.XML"},
        {"clip picture pointers", true, c.isPictPtrCached(L"C0001"), c.getPictPtrSize(L"C0001"),
         c.getPictPtrData(L"C0001"),
         [&]() -> Buffer { return c.getPictPtrVectorBuffer(L"C0001"); }, "CLPR/C0001/C0001I01.PPN"},
        {"edit list metadata", true, c.isNrtMetaCached(L"E0001"), c.getNrtMetaSize(L"E0001"),
         c.getNrtMetaData(L"E0001"),
         [&]() -> Buffer { return c.getNrtMetaVectorBuffer(L"E0001"); }, "EDTR/E0001/E0001M01.XML"},
        {"edit list picture pointers", false, c.isPictPtrCached(L"E0001"), c.getPictPtrSize(L"E0001"),
         c.getPictPtrData(L"E0001"), [&]() -> Buffer { return c.getPictPtrVectorBuffer(L"E0001"); },
         "picture pointer for E0001 not cached"},
        {"edit list without metadata", false, c.isNrtMetaCached(L"E0002"), c.getNrtMetaSize(L"E0002"),
         c.getNrtMetaData(L"E0002"), [&]() -> Buffer { return c.getNrtMetaVectorBuffer(L"E0002"); },
         "nrt metadata for E0002 not cached"},
        {"unfilled index", false, unfilled.isIndexCached(), unfilled.getIndexSize(), unfilled.getIndexData(),
         [&]() -> Buffer { return unfilled.getIndexVectorBuffer(); }, "index not cached"},
    };
    for (Case const& k : cases) {
        EXPECT_EQ(k.cached, k.expected) << k.name;
        if (k.expected) {
            EXPECT_EQ(k.size, k.content.size()) << k.name;
            EXPECT_EQ(bytes(k.buffer()), k.content) << k.name;
            unsigned char const* const first = k.content.empty() ? nullptr : k.buffer().data();
            // Compares addresses, not bytes: data and buffer have to expose the same storage.
            EXPECT_EQ(k.data, first) << k.name << ": served in place, null when empty";
        } else {
            EXPECT_EQ(k.size, 0u) << k.name;
            EXPECT_EQ(k.data, nullptr) << k.name;
            // Asking for an uncached buffer is an internal error, -1, and not one of the file
            // codes that the streams give for a missing document.
            SDKFailure const failure = sdkFailure([&] { k.buffer(); });
            EXPECT_EQ(failure.code, -1) << k.name;
            EXPECT_EQ(failure.text, "Internal ZentSDK error (" + k.content + ")") << k.name;
            EXPECT_EQ(failure.place.rfind(here, 0), 0u) << k.name;
        }
    }
    // DISCMETA.XML and ALIAS.XML are kept open, not read: only their sizes.
    EXPECT_TRUE(c.isDiscMetaCached());
    // Size 0 has two meanings: this document is cached but empty, while the alias list below is
    // not cached at all. Only the is...Cached calls tell them apart.
    EXPECT_EQ(c.getDiscMetaSize(), 0u);
    EXPECT_FALSE(c.isAliasCached());
    EXPECT_EQ(c.getAliasSize(), 0u);
    EXPECT_FALSE(unfilled.isDiscMetaCached());
    EXPECT_EQ(unfilled.getDiscMetaSize(), 0u);
    EXPECT_EQ(text(*cache->getDiscMetaStream()), "") << "an empty file's stream ends at once";
}

TEST(VolumeMetadataCache, StreamsOfMissingDocumentsFailAndALateAliasListIsFound)
{
    Disc const disc({"INDEX.XML", "DISCMETA.XML"});
    auto const cache = VolumeMetadataCache::create(disc.root);
    Unfilled unfilled(disc.root + L"/elsewhere");

    // The index and disc metadata are required by a mount, so lacking them gives the internal code
    // -1. The alias list is optional, and its absence is reported as a file failure, -1003.
    struct Case {
        char const* name;
        std::function<void()> call;
        std::int32_t code;
        std::string message;
    } const cases[] = {
        {"index of an unfilled cache", [&] { unfilled.getIndexStream(); }, -1, "index not cached"},
        {"disc metadata of an unfilled cache", [&] { unfilled.getDiscMetaStream(); }, -1, "discmeta not cached"},
        {"alias list of a disc without one", [&] { cache->getAliasStream(); }, -1003, "cannot read alias"},
    };
    for (Case const& c : cases) {
        SDKFailure const failure = sdkFailure(c.call);
        EXPECT_EQ(failure.code, c.code) << c.name;
        // The parentheses are part of the search, so the message must be the whole detail and not
        // a piece of a longer one.
        EXPECT_NE(failure.text.find("(" + c.message + ")"), std::string::npos) << c.name << ": " << failure.text;
        EXPECT_EQ(failure.place.rfind(here, 0), 0u) << c.name;
    }
    // The failed stream call above must not leave a half-made entry behind that would block the
    // later lookup.
    EXPECT_FALSE(cache->isAliasCached());

    // The stream looks for the file once more and keeps what it finds.
    disc.put("ALIAS.XML", "late alias");
    EXPECT_EQ(text(*cache->getAliasStream()), "late alias");
    EXPECT_TRUE(cache->isAliasCached());
    EXPECT_EQ(cache->getAliasSize(), 10u);
}

TEST(VolumeMetadataCache, ErasingForgetsAMaterialsFilesAndIgnoresUnknownIds)
{
    Disc const disc({"INDEX.XML", "DISCMETA.XML", "CLPR/C0001/C0001M01.XML", "CLPR/C0001/C0001I01.PPN",
                     "EDTR/E0001/E0001M01.XML"});
    auto const cache = VolumeMetadataCache::create(disc.root);
    cache->addMaterials({L"C0001", L"E0001"});

    // An unknown id is ignored both by itself and in a list, where E0077 must not keep C0001 from
    // being erased.
    cache->eraseMaterial(L"C0009");
    cache->eraseMaterials({L"C0001", L"E0077"});
    EXPECT_FALSE(cache->isNrtMetaCached(L"C0001"));
    EXPECT_FALSE(cache->isPictPtrCached(L"C0001"));
    EXPECT_TRUE(cache->isNrtMetaCached(L"E0001")) << "other materials stay";

    // Reloading reads the files as they stand now.
    disc.put("CLPR/C0001/C0001M01.XML", "new");
    cache->addMaterials({L"C0001"});
    EXPECT_EQ(bytes(cache->getNrtMetaVectorBuffer(L"C0001")), "new");
    // Erasing drops what the cache holds and leaves the disc alone, so the untouched picture
    // pointer file is found again.
    EXPECT_TRUE(cache->isPictPtrCached(L"C0001"));
}

// DISCMETA.XML and ALIAS.XML are read from their files as their streams
// are read, a piece (64 KiB) at a time: each stream gives the bytes the file
// had when it was opened, whatever size it has since; one that ends first
// keeps the read error for checkRead, and a stream never read to a failure
// has none.
TEST(VolumeMetadataCache, TheDiscDocumentsStreamsGiveTheBytesTheirFilesHadWhenOpened)
{
    // At least 204800 bytes, more than three pieces of 65536, so reading needs a fourth. The line
    // numbers make a skipped or repeated piece show up in the comparison, and the multi-byte
    // characters check that bytes pass through unchanged.
    std::string whole;
    for (int n = 0; whole.size() < 200 * 1024; ++n)
        whole += "line " + std::to_string(n) + " \xC3\xA9\xE2\x82\xAC\n";
    struct Case {
        char const* name;
        std::function<void(std::string const& path)> change; // after the cache opened the file
        // The cut to 102400 bytes leaves one full piece of 65536 and 36864 bytes of the second.
        // Those are still delivered before the stream ends. Bytes appended later are left out,
        // because the size at opening sets the limit.
        std::string expected;                                 // the stream's bytes
        bool readError;
    } const cases[] = {
        {"unchanged", [](std::string const&) {}, whole, false},
        {"grown", [](std::string const& path) { std::ofstream(path, std::ios::app) << "more"; }, whole, false},
        {"cut within the second piece",
         [](std::string const& path) { std::filesystem::resize_file(path, 100 * 1024); }, whole.substr(0, 100 * 1024),
         true},
        {"cut to nothing", [](std::string const& path) { std::filesystem::resize_file(path, 0); }, "", true},
        {"replaced by another file", [&](std::string const& path) {
             // Removing the name does not remove a file that is still open: the cache goes on
             // reading the old one, and the new file under the same path is a different one.
             std::filesystem::remove(path);
             std::ofstream(path) << "other";
         }, whole, false},
    };
    for (Case const& c : cases) {
        for (char const* name : {"DISCMETA.XML", "ALIAS.XML"}) {
            // A fresh disc for each document and case, since the change damages the files.
            Disc const disc({"INDEX.XML"});
            disc.put("DISCMETA.XML", whole);
            disc.put("ALIAS.XML", whole);
            auto const cache = VolumeMetadataCache::create(disc.root);
            // Has to come after create, which opens both files, and before the stream is taken and
            // read.
            c.change(disc.folder.path() + "/MIDUN/" + name);
            bool const discMeta = std::string(name) == "DISCMETA.XML";
            // The size is the one found at opening, even when the file has since been cut to
            // nothing.
            EXPECT_EQ(discMeta ? cache->getDiscMetaSize() : cache->getAliasSize(), whole.size()) << c.name;
            std::shared_ptr<std::istream> const stream = discMeta ? cache->getDiscMetaStream() : cache->getAliasStream();
            EXPECT_EQ(text(*stream), c.expected) << c.name << ", " << name;
            // Must follow the full read above. A cut file's stream just ends early, with no
            // exception from text, and checkRead is what turns the kept error into a failure.
            SDKFailure const failure = sdkFailure([&] { FSM::DocumentFile::checkRead(*stream); });
            if (c.readError) {
                EXPECT_EQ(failure.code, -1300) << c.name << ", " << name;
                EXPECT_NE(failure.text.find(std::string(name) + " read error"), std::string::npos) << failure.text;
            } else {
                EXPECT_EQ(failure.code, 0) << c.name << ", " << name << ": " << failure.text;
            }
        }
    }
}
