// Damaged copies of the test clips, every reading path over them: each read
// ends normally or with an exception of its own kind, never in a crash (the
// test build runs with the address and undefined-behaviour checks on).
#include "FrontEnd/PaldReader.h"
#include "ObjectAPI/PaldObjCAPI.h"
#include "TestSupport/Fixtures.h"
#include "TestSupport/KLVRecorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace {

struct NullMetadata : PaldMetadataHandler {
    void startMetadata() override {}
    void endMetadata() override {}
    void model(MetadataModel const&) override {}
    void xmlMetadata(unsigned char const*, unsigned long) override {}
};

struct NullIndex : MXFIndexHandler {
    void startIndex() override {}
    void endIndex() override {}
    void handle(MXFIndexTableSegment const&) override {}
};

struct Counter : PaldMXFReaderDelegate {
    bool editUnitDidEnd(Foundation::Dictionary const&) override { return true; }
};

// The partition packs of ffmpeg's clips say version 1.3; 1.2 lets the object
// interface go past its support check, so the deeper paths are exercised.
void claimVersion12(std::string& bytes)
{
    std::string const partitionKey("\x06\x0E\x2B\x34\x02\x05\x01\x01\x0D\x01\x02\x01\x01", 13);
    for (std::size_t at = bytes.find(partitionKey); at != std::string::npos; at = bytes.find(partitionKey, at + 16))
        if (static_cast<unsigned char>(bytes[at + 16]) == 0x83 && at + 24 <= bytes.size())
            bytes[at + 23] = 2;
}

// Every way in: the validating sequential reader, then the object interface
// (open, metadata, support check, a sequential read and a few random units).
void readEveryWay(std::string const& bytes, std::string const& path)
{
    try {
        PaldReaderImpl reader(std::make_shared<std::istringstream>(bytes));
        reader.setStructureHandler(std::make_shared<DullMXFStructureHandler>());
        reader.setMetadataHandler(std::make_shared<NullMetadata>());
        reader.setIndexHandler(std::make_shared<NullIndex>());
        reader.setErrorHandler(std::make_shared<RecordingErrorHandler>());
        reader.read();
    } catch (std::exception const&) {
    }
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    PaldObjCAPI::checkSupportedFile(path);
    try {
        std::shared_ptr<PaldMXF> const file = PaldObjCAPI::createWithFile(path);
        Counter counter;
        auto const sequential = file->createSequentialReader();
        sequential->setDelegate(&counter);
        try {
            sequential->startReading();
        } catch (std::exception const&) {
        }
        auto const random = file->createRandomReader();
        random->setDelegate(&counter);
        for (unsigned long long unit : {0ULL, 3ULL, 1000000ULL}) {
            try {
                random->getEssenceAtIndex(unit);
            } catch (std::exception const&) {
            }
        }
    } catch (std::exception const&) {
    }
}

} // namespace

TEST(CorruptedCopies, NeverCrashAReader)
{
    std::string const path = ::testing::TempDir() + "corrupted-copy.mxf";
    std::mt19937 random(20261217);
    for (char const* name : FixtureClips) {
        SCOPED_TRACE(name);
        std::string original = readFileText(fixturePath(name));
        ASSERT_FALSE(original.empty());
        claimVersion12(original);
        for (int copy = 0; copy < 40; ++copy) {
            std::string bytes = original;
            // Most damage in the structure and header metadata, some anywhere.
            std::size_t const region = copy % 4 == 0 ? bytes.size() : std::min<std::size_t>(bytes.size(), 24000);
            for (unsigned flips = 1 + random() % 8; flips > 0; --flips)
                bytes[random() % region] = static_cast<char>(random());
            if (copy % 5 == 0)
                bytes.resize(random() % bytes.size());
            readEveryWay(bytes, path);
        }
    }
    std::remove(path.c_str());
}
