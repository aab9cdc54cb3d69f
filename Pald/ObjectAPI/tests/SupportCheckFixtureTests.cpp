#include "ObjectAPI/PaldMXFReaders.h"

#include "MemoryStream.h"
#include "ObjectFixtureSupport.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Offsets in ffmpeg's header partition pack, which starts the file: the
// value follows the 16-octet key and a 4-octet length.
constexpr std::size_t MajorVersionOffset = 20;
constexpr std::size_t MinorVersionOffset = 22;
constexpr std::size_t OperationalPatternOffset = 84;

// ffmpeg writes partition packs of version 1.3; the house's are 1.2.
Bytes withVersion(Bytes bytes, std::uint8_t major, std::uint8_t minor)
{
    bytes.at(MajorVersionOffset + 1) = major;
    bytes.at(MinorVersionOffset + 1) = minor;
    return bytes;
}

Bytes withPatternQualifier(Bytes bytes, std::uint8_t qualifier)
{
    bytes.at(OperationalPatternOffset + 14) = qualifier;
    return bytes;
}

Bytes truncated(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

Bytes garbage(std::size_t size)
{
    std::mt19937 random(15);
    Bytes bytes(size);
    for (std::uint8_t& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

} // namespace

TEST(SupportCheckFixture, OnlyAClipThatOpensWithAHousePartitionPackIsSupported)
{
    Bytes const asMade = readFileBytes(fixturePath(openableFixture));
    Bytes const house = withVersion(asMade, 1, 2);
    ASSERT_EQ(house.at(OperationalPatternOffset + 14), 0x09);
    struct Case {
        std::string what;
        Bytes bytes;
        bool supported;
    };
    std::vector<Case> cases = {
        {"D-10 with a 1.2 partition pack", house, true},
        {"D-10 as ffmpeg makes it: a later minor version", asMade, false},
        {"D-10 with an earlier minor version", withVersion(asMade, 1, 1), false},
        // Not a finding the check watches.
        {"D-10 with major version 2", withVersion(asMade, 2, 2), true},
        {"D-10 with OP1a qualifier 01", withPatternQualifier(house, 0x01), false},
        {"empty", {}, false},
        {"text", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'c', 'l', 'i', 'p'}, false},
        {"random bytes", garbage(4096), false},
        {"a partition key followed by random bytes", [&] {
             Bytes bytes = truncated(house, 16);
             Bytes const tail = garbage(4096);
             bytes.insert(bytes.end(), tail.begin(), tail.end());
             return bytes;
         }(), false},
        // The check looks no further than the header: essence cut short
        // does not show.
        {"truncated in the essence", truncated(house, house.size() / 2), true},
    };
    // Cut short anywhere in the partition pack or the header metadata.
    for (std::size_t size : {0, 10, 19, 60, 123, 124, 1000, 4000, 5700})
        cases.push_back({"truncated to " + std::to_string(size), truncated(house, size), false});
    // With the house's partition pack too, the other clips are refused as
    // they are opened.
    for (std::string const name : FixtureClips)
        if (name != openableFixture)
            cases.push_back(
                {name + " with a 1.2 partition pack", withVersion(readFileBytes(fixturePath(name)), 1, 2), false});

    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PaldObjCAPI::checkSupportedStream(std::make_shared<MemoryStream>(c.bytes)), c.supported);
    }
}

// A folder scan checks many files: one that its partition pack refuses is
// not read further, its header metadata included.
TEST(SupportCheckFixture, AFileRefusedByItsPartitionPackIsReadNoFurther)
{
    struct FarthestRead : MemoryStream {
        using MemoryStream::MemoryStream;
        long long farthest = 0;
        int optimalBufferSize() override { return 512; }
        long long read(char* buffer, long long count) override
        {
            long long const got = MemoryStream::read(buffer, count);
            farthest = std::max(farthest, seek(0, 1));
            return got;
        }
    };
    Bytes const house = withVersion(readFileBytes(fixturePath(openableFixture)), 1, 2);
    struct Case {
        char const* what;
        Bytes bytes;
        bool supported;
    } const cases[] = {
        {"supported", house, true},
        {"a later minor version", withVersion(house, 1, 3), false},
        {"another operational pattern", withPatternQualifier(house, 0x01), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const stream = std::make_shared<FarthestRead>(c.bytes);
        EXPECT_EQ(PaldObjCAPI::checkSupportedStream(stream), c.supported);
        // The header metadata takes some kilobytes after the pack.
        if (c.supported)
            EXPECT_GT(stream->farthest, 4096);
        else
            EXPECT_LE(stream->farthest, 1024);
    }
}

TEST(SupportCheckFixture, TheReaderTellsWhyAFileIsNotSupported)
{
    Bytes const house = withVersion(readFileBytes(fixturePath(openableFixture)), 1, 2);
    struct Case {
        char const* what;
        Bytes bytes;
        std::optional<std::string> reason;
    } const cases[] = {
        {"supported", house, std::nullopt},
        // A finding of the check says what the file is, in words.
        {"a watched finding", withVersion(house, 1, 3),
         "The file '<Unknown>' is an MXF file of version 1.3, which is not a clip this system reads: it reads clips "
         "of MXF version 1.2, as the camcorders write them"},
        // Validation reports the pattern before the callbacks see the pack.
        {"another operational pattern", withPatternQualifier(house, 0x01),
         "The file is not an MXF clip of operational pattern OP1a, the only kind this system reads"},
        {"a broken partition pack", truncated(house, 60),
         "Error checking file was supported '<Unknown>' (unsuccessful read())"},
        // Text named like a clip, and nothing at all.
        {"no MXF at its start", Bytes(std::string_view("Shot list: pier, harbour, gulls.\n").begin(),
                                       std::string_view("Shot list: pier, harbour, gulls.\n").end()),
         "The file '<Unknown>' is not an MXF file: it does not begin with an MXF partition"},
        {"empty", Bytes{}, "The file '<Unknown>' is not an MXF file: it does not begin with an MXF partition"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const mxf = PaldMXFImpl::create();
        mxf->setStream(std::make_shared<MemoryStream>(c.bytes));
        PaldMXFSequentialReaderImpl reader(mxf);
        std::optional<Foundation::Exception> const failure = reader.checkSupportedImpl();
        // The object interface tells the same reason.
        EXPECT_EQ(PaldObjCAPI::supportRefusalOfStream(std::make_shared<MemoryStream>(c.bytes)), c.reason);
        ASSERT_EQ(failure.has_value(), c.reason.has_value());
        if (failure) {
            EXPECT_EQ(failure->name(), "Exception checking support");
            EXPECT_EQ(failure->reason(), *c.reason);
        }
    }

    // The pattern that the check refuses also ends a whole read.
    auto const mxf = PaldMXFImpl::create();
    mxf->setStream(std::make_shared<MemoryStream>(withPatternQualifier(house, 0x01)));
    try {
        mxf->createSequentialReader()->startReading();
        ADD_FAILURE() << "no exception";
    } catch (Foundation::Exception const& failure) {
        EXPECT_EQ(failure.name(), "Exception reading file");
        EXPECT_EQ(failure.reason(),
                  "Error reading file '<Unknown>' (The file is not an MXF clip of operational pattern OP1a, the "
                  "only kind this system reads)");
    }
}

TEST(SupportCheckFixture, FilesThatCannotBeReadAreNotSupported)
{
    TemporaryFolder const temporary;
    std::string const& folder = temporary.path();
    std::string const house =
        temporary.write("house.mxf", withVersion(readFileBytes(fixturePath(openableFixture)), 1, 2));
    struct Case {
        std::string path;
        bool supported;
    } const cases[] = {
        {house, true},
        {fixturePath(openableFixture), false},
        {folder + "/missing.mxf", false},
        {folder, false},
        {"", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PaldObjCAPI::checkSupportedFile(c.path), c.supported);
        std::shared_ptr<PaldMXF> opened;
        std::optional<std::string> const refusal = PaldObjCAPI::supportRefusalOfFile(c.path, &opened);
        EXPECT_EQ(refusal.has_value(), !c.supported) << refusal.value_or("");
        EXPECT_EQ(opened != nullptr, c.supported);
    }
}
