// The kinds of file handle on their own: documents in memory, real files
// through a stream and through a descriptor, virtual folders; their seeks,
// reads at the end, refusals and closing.
#include "TestSupport/TemporaryFolder.h"
#include "ZentSDK/Reader/FileReader.h"
#include "ZentSDK/Reader/VirtualDirectoryReader.h"
#include "ZentSDK/Reader/VirtualFileReader.h"
#include "ZentSDK/SDKCommon/RealReaderWriter.h"
#include "ZentSDK/SDKCommon/StringUtils.h"
#include "ZentSDK/TestSupport/XMLFailure.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

using namespace ZENTCORE;

namespace {

// Each byte equals its own offset, 0 to 99, so a value read tells the position it came from.
std::shared_ptr<std::vector<unsigned char> const> hundredBytes()
{
    auto bytes = std::make_shared<std::vector<unsigned char>>(100);
    std::iota(bytes->begin(), bytes->end(), 0);
    return bytes;
}

long long seek(GenericReaderWriter& handle, long long distance, _ZENT_WHENCE whence)
{
    // No case expects -99, so a Seek that returns without storing a position shows up as a
    // mismatch.
    long long position = -99;
    handle.Seek(distance, &position, whence);
    return position;
}

unsigned readCount(GenericReaderWriter& handle, unsigned count)
{
    // The spare byte gives the vector storage, and so a non-null pointer, even for a count of 0.
    std::vector<char> buffer(count + 1);
    // Larger than any count asked for here, so a Read that does not store its count fails the
    // comparison.
    unsigned got = 12345;
    handle.Read(buffer.data(), count, &got);
    return got;
}

// A disc folder with General/<name> holding `content`.
struct GeneralFile {
    TemporaryFolder folder;
    std::wstring root;
    explicit GeneralFile(std::string const& content)
    {
        std::filesystem::create_directory(folder.path() + "/General");
        folder.write("General/file.bin", content);
        root = util::widen(folder.path());
    }
    std::shared_ptr<RealReaderWriter> open() const
    {
        // Opened for reading and without a volume; the file is named by its path below the root,
        // with a leading slash.
        return RealReaderWriter::create(nullptr, root, L"/General/file.bin", _ZENT_ACCESS_READ, 0, nullptr, 0, 0,
                                        nullptr);
    }
};

} // namespace

// Seeks in a memory document are clamped to 0 to 100 instead of refused: 31 from 70 would be 101
// and gives 100, -130 from the end would be -30 and gives 0. The LLONG_MAX and LLONG_MIN cases
// hold only if the clamping avoids an overflowing sum.
TEST(FileHandles, DocumentInMemorySeeksStayWithinItsBytes)
{
    auto const handle = VirtualFileReader::create(nullptr, hundredBytes(), L"/MIDUN", _ZENT_NAMING_CANONICAL);
    EXPECT_EQ(handle->GetFileSize(), 100);
    struct Case {
        long long from;
        long long distance;
        _ZENT_WHENCE whence;
        long long position;
    } const cases[] = {
        {50, -5, _ZENT_SEEK_BEGIN, 0},
        {50, 150, _ZENT_SEEK_BEGIN, 100},
        {50, 10, _ZENT_SEEK_END, 100},
        {50, -30, _ZENT_SEEK_END, 70},
        {50, -130, _ZENT_SEEK_END, 0},
        {70, -200, _ZENT_SEEK_CURRENT, 0},
        {70, 20, _ZENT_SEEK_CURRENT, 90},
        {70, 31, _ZENT_SEEK_CURRENT, 100},
        {70, LLONG_MAX, _ZENT_SEEK_CURRENT, 100},
        {70, LLONG_MIN, _ZENT_SEEK_CURRENT, 0},
        {70, LLONG_MIN, _ZENT_SEEK_END, 0},
    };
    for (auto const& c : cases) {
        // An absolute seek starts each case, so none depends on where the one before it ended.
        seek(*handle, c.from, _ZENT_SEEK_BEGIN);
        EXPECT_EQ(seek(*handle, c.distance, c.whence), c.position) << c.from << " " << c.distance << " " << c.whence;
    }
    // From 70 only 30 bytes remain, so a request for 50 gets bytes 70 to 99. The next read starts
    // at the end and returns 0 without an error.
    seek(*handle, 70, _ZENT_SEEK_BEGIN);
    std::vector<unsigned char> buffer(50);
    unsigned got = 0;
    handle->Read(buffer.data(), 50, &got);
    EXPECT_EQ(got, 30u);
    EXPECT_EQ(buffer[0], 70);
    EXPECT_EQ(buffer[29], 99);
    EXPECT_EQ(readCount(*handle, 50), 0u);

    SDKFailure const failure = sdkFailure([&] { seek(*handle, 1, 3); });
    EXPECT_EQ(failure.code, -5);
    EXPECT_NE(failure.text.find("(seek reference = 3)"), std::string::npos) << failure.text;
    // The refused seek must leave the position where the reads had brought it, at 100.
    EXPECT_EQ(seek(*handle, 0, _ZENT_SEEK_CURRENT), 100);
    // A null buffer is refused even here at the end, where no byte would be copied.
    EXPECT_EQ(sdkFailure([&] { handle->Read(nullptr, 1, &got); }).code, -5);
}

TEST(FileHandles, DocumentInMemoryKeepsItsBytes)
{
    auto bytes = hundredBytes();
    auto const handle = VirtualFileReader::create(nullptr, bytes, L"/MIDUN", _ZENT_NAMING_CANONICAL);
    // Drops the test's own reference, so from here on only the handle keeps the bytes alive.
    bytes.reset();
    seek(*handle, 99, _ZENT_SEEK_BEGIN);
    unsigned char last = 0;
    // The count pointer may be null when the caller does not want the count.
    handle->Read(&last, 1, nullptr);
    EXPECT_EQ(last, 99);
    handle->Close(); // no volume: nothing to tell
}

// Unlike a memory document, a real file lets the position pass its end and refuses one before its
// start.
TEST(FileHandles, RealFileThroughAStream)
{
    TemporaryFolder folder;
    std::string const path = folder.write("file.bin", std::string(20, 'x'));
    auto const handle = FileReader::create(nullptr, util::widen(folder.path()), util::widen(path));
    EXPECT_EQ(handle->GetFileSize(), 20);

    SDKFailure failure = sdkFailure([&] { seek(*handle, -1, _ZENT_SEEK_BEGIN); });
    EXPECT_EQ(failure.code, -5);
    EXPECT_NE(failure.text.find("(negative seek position)"), std::string::npos);
    // 20 plus LLONG_MIN is far below zero; it must be refused like any negative position, not wrap
    // round.
    EXPECT_EQ(sdkFailure([&] { seek(*handle, LLONG_MIN, _ZENT_SEEK_END); }).code, -5);
    EXPECT_EQ(seek(*handle, 0, _ZENT_SEEK_END), 20);
    EXPECT_EQ(seek(*handle, -4, _ZENT_SEEK_END), 16);
    EXPECT_EQ(readCount(*handle, 10), 4u); // short at the end, no error
    EXPECT_EQ(seek(*handle, 0, _ZENT_SEEK_CURRENT), 20);
    EXPECT_EQ(seek(*handle, 50, _ZENT_SEEK_BEGIN), 50);
    EXPECT_EQ(readCount(*handle, 10), 0u);
    // 50 - 45 = 5. The read before it hit the end, so this also shows that the end state of the
    // stream does not stick; the 15 bytes from 5 to 20 can then be read.
    EXPECT_EQ(seek(*handle, -45, _ZENT_SEEK_CURRENT), 5);
    EXPECT_EQ(readCount(*handle, 100), 15u);
    EXPECT_EQ(handle->GetFileSize(), 20);

    failure = sdkFailure([&] { seek(*handle, 0, 7); });
    EXPECT_EQ(failure.code, -5);
    EXPECT_NE(failure.text.find("(seek ref = 7)"), std::string::npos) << failure.text;

    failure = sdkFailure(
        [&] { FileReader::create(nullptr, util::widen(folder.path()), util::widen(folder.path() + "/missing")); });
    // The text must carry the full path and the system's own reason, not just the code.
    EXPECT_EQ(failure.code, -1000);
    EXPECT_NE(failure.text.find("(file open error: " + folder.path() + "/missing: No such file or directory)"), std::string::npos)
        << failure.text;
}

TEST(FileHandles, RealFileThroughADescriptor)
{
    GeneralFile const file("0123456789");
    auto const handle = file.open();
    EXPECT_EQ(handle->GetFileSize(), 10);
    // 10 - 3 = 7, which leaves the 3 bytes that the next read gets although it asks for 10.
    EXPECT_EQ(seek(*handle, -3, _ZENT_SEEK_END), 7);
    EXPECT_EQ(readCount(*handle, 10), 3u);
    EXPECT_EQ(readCount(*handle, 10), 0u);
    EXPECT_EQ(seek(*handle, 20, _ZENT_SEEK_BEGIN), 20);
    // The position had passed the end to 20 and was kept there, so 18 back gives 2.
    EXPECT_EQ(seek(*handle, -18, _ZENT_SEEK_CURRENT), 2);
    SDKFailure failure = sdkFailure([&] { seek(*handle, -5, _ZENT_SEEK_BEGIN); });
    // A negative position gives -1000 here, where the stream handle gives -5: callers cannot rely
    // on one code for both kinds.
    EXPECT_EQ(failure.code, -1000);
    failure = sdkFailure([&] { seek(*handle, 0, -1); });
    EXPECT_EQ(failure.code, -5);
    EXPECT_NE(failure.text.find("(invalid ZENT_Whence value)"), std::string::npos);
    EXPECT_EQ(sdkFailure([&] { handle->Read(nullptr, 1, nullptr); }).code, -5);
    // The null buffer is noticed before the write itself is refused; with a real buffer the same
    // call gives -6.
    EXPECT_EQ(sdkFailure([&] { handle->Write(nullptr, 1, nullptr); }).code, -5);

    handle->Close();
    std::string const place = placeOf("RealReaderWriter.cpp");
    // Once closed, every call listed fails with -1, a second Close included. Write gives -1 too,
    // not its usual -6, so the check for a closed handle comes first.
    std::vector<std::function<void()>> const afterClose{
        [&] { handle->Close(); },
        [&] { handle->GetFileSize(); },
        [&] { readCount(*handle, 1); },
        [&] { seek(*handle, 0, _ZENT_SEEK_BEGIN); },
        [&] { handle->Write("x", 1, nullptr); },
    };
    for (auto const& call : afterClose) {
        failure = sdkFailure(call);
        EXPECT_EQ(failure.code, -1);
        EXPECT_NE(failure.text.find("(invalid handle value)"), std::string::npos) << failure.text;
        // Checks that the failure was raised in the source file of this kind of handle, not
        // further down.
        EXPECT_TRUE(failure.place.starts_with(place));
    }
}

TEST(FileHandles, VirtualFolder)
{
    auto const handle = VirtualDirectoryReader::create(nullptr);
    EXPECT_EQ(handle->GetFileSize(), 0);
    // Even 3 and -1, which the file handles refuse, are accepted; the 0 was really stored, as the
    // helper would otherwise return -99.
    for (_ZENT_WHENCE const whence : {0, 1, 2, 3, -1})
        EXPECT_EQ(seek(*handle, 12345, whence), 0);
    SDKFailure const failure = sdkFailure([&] { readCount(*handle, 1); });
    EXPECT_EQ(failure.code, -6);
    EXPECT_NE(failure.text.find("(Read)"), std::string::npos);
}

// Every kind but a clip has no clip id, and none writes.
TEST(FileHandles, ClipIdAndWriteAreRefusedByEveryKind)
{
    TemporaryFolder folder;
    GeneralFile const general("data");
    // The folders are declared before this vector, so they outlive the handles opened in them.
    std::vector<std::shared_ptr<GenericReaderWriter>> const handles{
        VirtualFileReader::create(nullptr, hundredBytes(), L"/MIDUN", _ZENT_NAMING_ARBITRARY),
        FileReader::create(nullptr, util::widen(folder.path()), util::widen(folder.write("f", std::string("data")))),
        general.open(),
        VirtualDirectoryReader::create(nullptr),
    };
    for (auto const& handle : handles) {
        SDKFailure failure = sdkFailure([&] { handle->GetClipId(); });
        EXPECT_EQ(failure.code, -6);
        EXPECT_NE(failure.text.find("(GetClipId)"), std::string::npos) << failure.text;
        // Neither 0 nor the 3 bytes offered, so the check below proves that a refused Write leaves
        // the caller's count untouched.
        unsigned written = 7;
        failure = sdkFailure([&] { handle->Write("abc", 3, &written); });
        EXPECT_EQ(failure.code, -6);
        EXPECT_NE(failure.text.find("(Write)"), std::string::npos) << failure.text;
        EXPECT_EQ(written, 7u);
        // The virtual folder reports the same type as the three kinds of file, so the type does
        // not tell them apart.
        EXPECT_EQ(handle->GetFileType(), 1u);
    }
}
